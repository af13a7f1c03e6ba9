#!/usr/bin/env python3
"""Builds the binary .dat files of end-to-end cases from hand-written values.

A case that needs data files keeps their values in a text file `dat.txt`
in its directory; this script turns it into the files it names:

    python3 tests/e2e/make_dat.py tests/e2e/cases/<case>/dat.txt   # write
    python3 tests/e2e/make_dat.py --check <dat.txt>...              # compare

The text is read line by line; '#' starts a comment, blank lines are skipped.

    file <path>            starts a data file (path relative to the case)
    stamp <text>           the 24 stamp bytes (default below); the harness
                           does not compare them in expected files
    count <n>              the record count written (default: the records)
    trailer no             leave out the closing "[EOF DATAFILE]"
    record <name> <instr_time> <rewrite_count> <update_count>
    F|J|DT|DF|C|TS|TM <values...>
                           the counter arrays of the record above: function,
                           jump, decision true, decision false, condition,
                           timer sum, timer maximum (signed); an array left
                           out is empty. The sizes F, J, D, C and T are the
                           lengths of F, J, DT (= DF), C and TS (= TM).
    raw <hex bytes...>     bytes appended as they are (damaged files)

Words are 32-bit little-endian; nothing stands between the fields.
"""
import struct
import sys
from pathlib import Path

DEFAULT_STAMP = "Mon Dec 14 12:00:00 2026"
ARRAYS = ("F", "J", "DT", "DF", "C", "TS", "TM")


def word(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


class DataFile:
    def __init__(self, path):
        self.path = path
        self.stamp = DEFAULT_STAMP
        self.count = None
        self.trailer = True
        self.parts = []  # records (dicts) and raw byte strings, in order

    def records(self):
        return [p for p in self.parts if isinstance(p, dict)]

    def record_bytes(self, r):
        a = r["arrays"]
        if len(a["DT"]) != len(a["DF"]) or len(a["TS"]) != len(a["TM"]):
            raise ValueError(f"{self.path}: {r['name']}: DT/DF or TS/TM lengths differ")
        name = r["name"].encode("latin-1")
        head = [0x12345678, len(name), r["time"], r["rewrite"], r["update"],
                len(a["F"]), len(a["J"]), len(a["DT"]), len(a["C"]), len(a["TS"])]
        out = b"".join(word(v) for v in head) + name
        for key in ARRAYS:
            out += b"".join(word(v) for v in a[key])
        return out

    def build(self):
        stamp = self.stamp.encode("latin-1")
        if len(stamp) != 24:
            raise ValueError(f"{self.path}: the stamp must be 24 bytes")
        count = len(self.records()) if self.count is None else self.count
        out = b"RUX++ dat 8|" + stamp + word(0x12345678) + word(0x9ABCDEF0) + word(count)
        for part in self.parts:
            out += self.record_bytes(part) if isinstance(part, dict) else part
        if self.trailer:
            out += b"[EOF DATAFILE]"
        return out


def parse(spec_path):
    files = []
    current = None
    record = None
    for number, line in enumerate(spec_path.read_text().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        key, _, rest = line.partition(" ")
        words = rest.split()
        where = f"{spec_path}:{number}"
        if key == "file":
            current = DataFile(spec_path.parent / rest.strip())
            files.append(current)
            record = None
            continue
        if current is None:
            raise ValueError(f"{where}: 'file' must come first")
        if key == "stamp":
            current.stamp = rest
        elif key == "count":
            current.count = int(rest)
        elif key == "trailer":
            current.trailer = rest.strip() != "no"
        elif key == "record":
            name, time, rewrite, update = words
            record = {"name": name, "time": int(time), "rewrite": int(rewrite), "update": int(update),
                      "arrays": {k: [] for k in ARRAYS}}
            current.parts.append(record)
        elif key in ARRAYS:
            if record is None:
                raise ValueError(f"{where}: array before any record")
            record["arrays"][key] = [int(v) for v in words]
        elif key == "raw":
            current.parts.append(bytes(int(v, 16) for v in words))
            record = None
        else:
            raise ValueError(f"{where}: unknown line '{key}'")
    return files


def main(argv):
    check = "--check" in argv
    specs = [Path(a) for a in argv if a != "--check"]
    if not specs:
        print(__doc__)
        return 2
    failures = 0
    for spec in specs:
        for f in parse(spec):
            data = f.build()
            if check:
                if not f.path.exists() or f.path.read_bytes() != data:
                    print(f"differs: {f.path}")
                    failures += 1
            else:
                f.path.parent.mkdir(parents=True, exist_ok=True)
                f.path.write_bytes(data)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
