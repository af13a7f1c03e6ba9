#!/usr/bin/env python3
"""Scaling test: inputs of one shape at two sizes, the larger eight times
the smaller, and the processor time of the real program on each. A run
whose time grows with the square of the input (64 times here) is a program
that an unusual but valid input can hold for hours, so the test fails when
the larger input takes more than 20 times as long as the smaller one (a
linear program takes about 8 times as long).

    scaling_test.py RUXPOST
"""
import os
import struct
import subprocess
import sys
import tempfile

SIZE_FACTOR = 8
LIMIT = 20.0
TICK = b"TICK = 1\n"


def words(*values):
    return b"".join(struct.pack("<I", v & 0xFFFFFFFF) for v in values)


def data_file(records):
    out = b"RUX++ dat 8|Mon Dec 14 12:00:00 2026" + words(0x12345678, 0x9ABCDEF0, len(records))
    for name, time, functions in records:
        encoded = name.encode()
        out += words(0x12345678, len(encoded), time, 0, 0, functions, 0, 0, 0, 0) + encoded
        out += words(*([1] * functions))
    return out + b"[EOF DATAFILE]"


def symbol_file(descriptions):
    lines = ["RUX++ sym 8", "Mon Dec 14 12:00:00 2026"]
    for name, time, body in descriptions:
        lines += ["@" + name, f"3 {time} 0 0"] + body
    lines.append("END OF SYMBOLFILE")
    return ("\n".join(lines) + "\n").encode()


BODY = ["0 1 0 0 0 f", "2 2 0 0 0", "%2,1,0,0,0,0"]
REPORTS = ["s.sym", "s.dat", "-p", "p.txt", "-x", "x.xml"]


def repeated_descriptions(n):
    """One source file described n times with the same contents under n
    different instrumentation times, and a data record for each time."""
    return ({"s.sym": symbol_file([("a.c", t + 1, BODY) for t in range(n)]),
             "s.dat": data_file([("a.c", t + 1, 1) for t in range(n)])}, REPORTS)


def many_files(n):
    return ({"s.sym": symbol_file([(f"f{i}.c", 100, BODY) for i in range(n)]),
             "s.dat": data_file([(f"f{i}.c", 100, 1) for i in range(n)])}, REPORTS)


def many_headers(n):
    body = []
    for i in range(n):
        body += [f'50 1 0 0 0 "inc/h{i}.h"', "0 2 0 0 0 h", "2 3 0 0 0"]
    body += ['50 9 0 0 0 "a.c"', "%9,1,0,0,0,0"]
    return ({"s.sym": symbol_file([("a.c", 100, body)]), "s.dat": data_file([])}, REPORTS)


def shared_header(n):
    body = ['50 1 0 0 0 "inc/h.h"', "0 2 0 0 0 h", "2 3 0 0 0", '50 9 0 0 0 "x.c"', "%9,1,0,0,0,0"]
    return ({"s.sym": symbol_file([(f"s{i}.c", 100, body) for i in range(n)]), "s.dat": data_file([])}, REPORTS)


def many_functions(n):
    body = []
    for i in range(n):
        body += [f"0 {i} 0 0 0 f{i}", f"20 {i} 1 0 1 x", f"13 {i} 2 0 2 y", f"3 {i} 2 0 1", f"2 {i} 2 0 0"]
    body.append("%9,1,0,1,0,0")
    return ({"s.sym": symbol_file([("a.c", 100, body)]), "s.dat": data_file([])}, REPORTS)


def old_data_records(n):
    return ({"s.sym": symbol_file([("a.c", 10 ** 9, BODY)]),
             "s.dat": data_file([("a.c", i + 1, 1) for i in range(n)])}, REPORTS)


def added_records(n):
    records = [(f"a{i % (n // 2)}.c", i + 1, 1) for i in range(n)]
    return ({"s.dat": data_file(records)}, ["s.dat", "-a", "out.dat"])


def repeated_symbol_target(n):
    return ({"s.sym": symbol_file([("a.c", t + 1, BODY) for t in range(n)])}, ["s.sym", "-a", "out.sym"])


SHAPES = [
    ("repeated descriptions of one file", repeated_descriptions, 4000),
    ("repeated descriptions written by -a", repeated_symbol_target, 4000),
    ("many source files", many_files, 4000),
    ("many header sections in one file", many_headers, 4000),
    ("one header in many files", shared_header, 4000),
    ("many functions in one file", many_functions, 4000),
    ("many old data records of one file", old_data_records, 4000),
    ("many records added by -a", added_records, 4000),
]


def processor_time(binary, files, args):
    """User and system time of one run, in seconds (the smaller of two)."""
    best = None
    with tempfile.TemporaryDirectory(prefix="ruxpost_scaling_") as scratch:
        files = dict(files, **{"rux.ini": TICK})
        for name, content in files.items():
            with open(os.path.join(scratch, name), "wb") as handle:
                handle.write(content)
        for _ in range(2):
            process = subprocess.Popen([binary] + args, cwd=scratch, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, status, usage = os.wait4(process.pid, 0)
            process.returncode = os.waitstatus_to_exitcode(status)
            if process.returncode != 0:
                raise RuntimeError(f"status {process.returncode} for {' '.join(args)}")
            spent = usage.ru_utime + usage.ru_stime
            best = spent if best is None else min(best, spent)
    return best


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    binary = os.path.abspath(argv[1])
    passed = failed = 0
    for name, shape, size in SHAPES:
        try:
            small = processor_time(binary, *shape(size))
            large = processor_time(binary, *shape(size * SIZE_FACTOR))
        except RuntimeError as failure:
            print(f"FAIL {name}: {failure}")
            failed += 1
            continue
        ratio = large / max(small, 0.01)
        verdict = "ok  " if ratio <= LIMIT else "FAIL"
        print(f"{verdict} {name}: {size} -> {small:.3f}s, {size * SIZE_FACTOR} -> {large:.3f}s, ratio {ratio:.1f}")
        if ratio <= LIMIT:
            passed += 1
        else:
            failed += 1
    print(f"scaling: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
