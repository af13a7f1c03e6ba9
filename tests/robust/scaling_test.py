#!/usr/bin/env python3
"""Scaling test: inputs of one shape at two sizes, the larger eight times
the smaller, and the processor time of the real program on each. A run
whose time grows with the square of the input (64 times here) is a program
that an unusual but valid input can hold for hours, so the test fails when
the larger input takes more than 20 times as long as the smaller one (a
linear program takes about 8 times as long). A shape that names a bound on
its peak memory fails too when that peak grows by more than the bound per
unit of size.

What is measured is the processor time of the program itself, which other
work on the machine hardly changes; and the two sizes are run in turns
(smaller, larger, smaller, larger), so that a change in that other work
meets both alike. The test therefore runs beside the other tests.

    scaling_test.py RUXPOST [--sanitized] [--group I/N]

--group I/N measures the I-th of N groups of the shapes (see robust_common).
"""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import robust_common as rc  # noqa: E402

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


def one_long_description(n):
    """One description of n lines of 2,000 characters: far longer than the
    blocks a symbol file is read in, which must grow without copying all they
    hold at every step."""
    body = [f"0 {i + 1} 0 0 0 " + "d" * 2000 for i in range(n)] + ["%1,1,0,0,0,0"]
    return ({"s.sym": symbol_file([("a.c", 100, body)])}, ["s.sym", "-a", "t.sym"])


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


def options_fan_out(n):
    """Options files that each name the next one twice, 20 + n/1000 deep:
    refused at the bound on the words of options files, in the same time
    however deep they go."""
    depth = 20 + n // 1000
    files = {f"o{i}": f"@o{i + 1} @o{i + 1}\n".encode() for i in range(depth)}
    files[f"o{depth}"] = b"s.sym -p p.txt\n"
    files["s.sym"] = symbol_file([("a.c", 100, BODY)])
    return files, ["@o0"], 1


def sections_of_headers(names):
    body = []
    for name in names:
        body += [f'50 1 0 0 0 "{name}"', "0 2 0 0 0 h", "2 3 0 0 0", '50 9 0 0 0 "a.c"']
    return body + ["%9,1,0,0,0,0"]


def headers_sharing_last_part(n):
    """One source with sections of n headers d0/h.h, d1/h.h, ...: names that
    share their last path part but do not match."""
    body = sections_of_headers([f"d{i}/h.h" for i in range(n)])
    return ({"s.sym": symbol_file([("a.c", 100, body)]), "s.dat": data_file([])}, REPORTS)


def sources_with_headers_sharing_last_part(n):
    body = lambda i: sections_of_headers([f"d{i}/h.h"])
    return ({"s.sym": symbol_file([(f"s{i}.c", 100, body(i)) for i in range(n)]), "s.dat": data_file([])},
            REPORTS)


def configuration_appends(n):
    return ({"s.sym": symbol_file([("a.c", 100, BODY)]), "c.ini": b"TIMER+abcdefghij\n" * n},
            ["-c", "c.ini", "s.sym", "-p", "p.txt", "-x", "x.xml"])


def configuration_sections(n):
    text = "".join(f"[s{i}]\nTICK=1\n" for i in range(n))
    return ({"s.sym": symbol_file([("a.c", 100, BODY)]), "c.ini": text.encode()},
            ["-c", "c.ini", "s.sym", "-p", "p.txt"])


def options_file_parameters(n):
    return ({"s.sym": symbol_file([("a.c", 100, BODY)]),
             "o.txt": b"-C TIMER+abcdefghij\n" * n + b"s.sym -p p.txt -x x.xml\n"}, ["@o.txt"])


def long_pattern_against_long_names(n):
    """400 source files whose names run to n/8 characters, and a -f pattern
    whose part after the '*' is half as long and stands in none of them."""
    length = n // 8
    names = [("a" * length) + f"{i}.c" for i in range(400)]
    pattern = "*" + "a" * (length // 2) + "b*"
    return ({"s.sym": symbol_file([(name, 100, BODY) for name in names])}, ["s.sym", "-f", pattern, "-p", "p.txt"])


# The data file of the notices shape is named by a path of this length.
LONG_PATH = 4000


def notices_of_a_long_named_data_file(n):
    """n records of a file the symbol file does not describe, each giving a
    notice that names the data file by a 4000-character path."""
    path = "./" * ((LONG_PATH - 5) // 2) + "s.dat"
    return ({"s.sym": symbol_file([("a.c", 100, BODY)]), "s.dat": data_file([("u.c", 100, 1)] * n)},
            ["s.sym", path, "-j", "j.json"])


SHAPES = [
    ("repeated descriptions of one file", repeated_descriptions, 4000),
    ("repeated descriptions written by -a", repeated_symbol_target, 4000),
    ("many source files", many_files, 4000),
    ("many header sections in one file", many_headers, 4000),
    ("one header in many files", shared_header, 4000),
    ("many functions in one file", many_functions, 4000),
    ("one description longer than the blocks read", one_long_description, 4000),
    ("many old data records of one file", old_data_records, 4000),
    ("many records added by -a", added_records, 4000),
    ("options files naming the next one twice", options_fan_out, 4000),
    ("header sections sharing a last path part in one file", headers_sharing_last_part, 4000),
    ("headers sharing a last path part in many files", sources_with_headers_sharing_last_part, 4000),
    ("configuration appends to one value", configuration_appends, 4000),
    ("configuration sections", configuration_sections, 4000),
    ("options file of -C appends", options_file_parameters, 4000),
    ("notices naming a data file by a long path", notices_of_a_long_named_data_file, 4000),
    ("a long -f pattern against long names", long_pattern_against_long_names, 4000),
]

# Shapes whose peak memory is bounded too: the growth of the peak from the
# smaller run to the larger one, per unit of size added, in bytes. A notice
# that kept its own copy of the 4000-character path would need more.
MEMORY_PER_UNIT = {"notices naming a data file by a long path": LONG_PATH // 4}


def processor_times(binary, inputs):
    """For each input (files, args[, expected status]): the user and system
    time of one run, in seconds (the smaller of two), and its peak memory in
    bytes (the larger of two). The inputs are run in turns, twice over."""
    best = [None] * len(inputs)
    peak = [0] * len(inputs)
    with tempfile.TemporaryDirectory(prefix="ruxpost_scaling_") as scratch:
        for index, (files, *_) in enumerate(inputs):
            os.mkdir(os.path.join(scratch, str(index)))
            for name, content in dict(files, **{"rux.ini": TICK}).items():
                with open(os.path.join(scratch, str(index), name), "wb") as handle:
                    handle.write(content)
        for _ in range(2):
            for index, (_, args, *expected) in enumerate(inputs):
                expected_status = expected[0] if expected else 0
                process = subprocess.Popen([binary] + args, cwd=os.path.join(scratch, str(index)),
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                _, status, usage = os.wait4(process.pid, 0)
                process.returncode = os.waitstatus_to_exitcode(status)
                if process.returncode != expected_status:
                    raise RuntimeError(f"status {process.returncode} for {' '.join(args)[:200]}")
                spent = usage.ru_utime + usage.ru_stime
                best[index] = spent if best[index] is None else min(best[index], spent)
                peak[index] = max(peak[index], usage.ru_maxrss * 1024)
    return list(zip(best, peak))


def main(argv):
    # Under the sanitizers freed memory waits in a quarantine and every block
    # has shadow memory beside it: the peaks are shown but not bounded there.
    sanitized = "--sanitized" in argv[2:]
    args, group = rc.take_group([a for a in argv[1:] if a != "--sanitized"])
    if len(args) != 1:
        print(__doc__)
        return 2
    binary = os.path.abspath(args[0])
    passed = failed = 0
    for name, shape, size in rc.of_group(SHAPES, group):
        try:
            (small, small_peak), (large, large_peak) = processor_times(binary, [shape(size),
                                                                                shape(size * SIZE_FACTOR)])
        except RuntimeError as failure:
            print(f"FAIL {name}: {failure}")
            failed += 1
            continue
        ratio = large / max(small, 0.01)
        fine = ratio <= LIMIT
        memory = ""
        if name in MEMORY_PER_UNIT:
            per_unit = (large_peak - small_peak) / (size * (SIZE_FACTOR - 1))
            fine = fine and (sanitized or per_unit <= MEMORY_PER_UNIT[name])
            memory = f", peak {small_peak >> 20} -> {large_peak >> 20} MiB ({per_unit:.0f} bytes per unit)"
        verdict = "ok  " if fine else "FAIL"
        print(f"{verdict} {name}: {size} -> {small:.3f}s, {size * SIZE_FACTOR} -> {large:.3f}s, ratio {ratio:.1f}"
              + memory)
        if fine:
            passed += 1
        else:
            failed += 1
    print(f"scaling: {passed} passed, {failed} failed{rc.group_text(group)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
