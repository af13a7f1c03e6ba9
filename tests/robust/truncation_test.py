#!/usr/bin/env python3
"""Truncation test: valid symbol and data files cut at every length, from
the full size down to 0, and the real program run on each cut in every mode
that reads that kind of file.

For every run: the program ends by itself with status 0 or 1, no signal and
no sanitizer report, standard error holds notices and at most one numbered
error line (none on success), and the error is the one the cut calls for.
With -a, the target is afterwards either unchanged or one complete data file,
and no other file is left beside it.

Beside the cuts, a whole symbol file of overlong lines (names, descriptions,
directives, condition rows, sums) is run under every coverage view with every
report: it must succeed without an error line.

    truncation_test.py RUXPOST SOURCE_DIR [--group I/N]

--group I/N runs the I-th of N groups of the runs (see robust_common).
"""
import os
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import robust_common as rc  # noqa: E402

END_LINE = b"END OF SYMBOLFILE"


def read(path):
    with open(path, "rb") as handle:
        return handle.read()


def symbol_file_complete(content):
    """A symbol file is whole when its end line is there, complete."""
    at = content.find(b"\n" + END_LINE)
    if at < 0:
        return False
    rest = content[at + 1 + len(END_LINE):]
    return rest == b"" or rest[:1] in (b"\n", b"\r", b" ")


def check_symbol_cut(binary, fixed, content, mode):
    files = {"rux.ini": rc.RUX_INI.encode(), "fixed.dat": fixed["dat"], "cut.sym": content}
    if mode == "report":
        args = ["cut.sym", "fixed.dat", "-p", "p.txt", "-x", "x.xml", "-j", "j.json"]
    else:
        args = ["-L", "cut.sym"]
    run = rc.run_program(binary, args, files)
    problems, code = rc.judge_stderr(run)
    if symbol_file_complete(content):
        if run.status != 0:
            problems.append("a complete symbol file was refused")
    elif run.status != 1 or code != 5:
        problems.append(f"a cut symbol file must give error 5, got status {run.status} error {code}")
    return problems, run


def check_data_cut(binary, fixed, content, full, mode):
    files = {"rux.ini": rc.RUX_INI.encode(), "fixed.sym": fixed["sym"], "cut.dat": content}
    end = rc.data_records_end(full)
    header_code = 3 if len(content) < 36 else 2
    previous = fixed["target"]
    if mode == "report":
        args = ["fixed.sym", "cut.dat", "-p", "p.txt", "-x", "x.xml", "-j", "j.json"]
    elif mode == "contents":
        args = ["-L", "cut.dat"]
    else:
        args = ["cut.dat", "-a", "out.dat"]
        files["out.dat"] = previous
    run = rc.run_program(binary, args, files, collect=["out.dat"])
    problems, code = rc.judge_stderr(run, allow_error_on_success=(mode == "contents"))
    if len(content) >= end:
        want = (0, None)
    elif len(content) < rc.HEADER:
        want = (1, header_code)
    elif mode == "contents":
        want = (0, 2)  # the damaged record ends the listing of the file only
    else:
        want = (1, 2)
    if (run.status, code) != want:
        problems.append(f"want status {want[0]} error {want[1]}, got status {run.status} error {code}")
    if mode == "add":
        target = run.files.get("out.dat")
        if run.status == 0:
            if target is None:
                problems.append("no target written")
            else:
                problems += [f"target: {p}" for p in rc.data_file_problems(target)]
        elif target != previous:
            problems.append("a failed run changed the target")
        extra = [n for n in run.files["<listing>"] if n not in files]
        if extra:
            problems.append(f"files left behind: {extra}")
    return problems, run


def check_long_lines(binary, fixed, content, view):
    files = {"rux.ini": rc.RUX_INI.encode(), "fixed.dat": fixed["dat"], "long.sym": content}
    if view is None:
        args = ["long.sym", "-a", "out.sym"]
    else:
        args = ["long.sym", "fixed.dat", "-p", "p.txt", "-u", "u.txt", "-t", "t.txt", "-x", "x.xml",
                "-j", "j.json"] + ([view] if view else [])
    run = rc.run_program(binary, args, files)
    problems, code = rc.judge_stderr(run)
    if run.status != 0:
        problems.append("refused")
    return problems, run


def main(argv):
    args, group = rc.take_group(argv[1:])
    if len(args) != 2:
        print(__doc__)
        return 2
    binary, source = os.path.abspath(args[0]), os.path.abspath(args[1])
    fixed = {
        "sym": read(os.path.join(source, "examples", "calc.sym")),
        "dat": read(os.path.join(source, "examples", "calc.dat")),
        "target": read(os.path.join(source, "fuzz", "handmade", "small.dat")),
    }
    symbol_files = [os.path.join(source, "examples", "calc.sym"),
                    os.path.join(source, "fuzz", "handmade", "rich.sym")]
    data_files = [os.path.join(source, "examples", "calc.dat"),
                  os.path.join(source, "fuzz", "handmade", "notices.dat")]

    jobs = []
    for path in symbol_files:
        full = read(path)
        for length in range(len(full), -1, -1):
            for mode in ("report", "contents"):
                jobs.append((os.path.basename(path), length, mode,
                             lambda c=full[:length], m=mode: check_symbol_cut(binary, fixed, c, m)))
    for path in data_files:
        full = read(path)
        for length in range(len(full), -1, -1):
            for mode in ("report", "contents", "add"):
                jobs.append((os.path.basename(path), length, mode,
                             lambda c=full[:length], f=full, m=mode: check_data_cut(binary, fixed, c, f, m)))

    long_sym = read(os.path.join(source, "fuzz", "handmade", "long.sym"))
    for view in ("", "-ff", "-fd", "-fc", "-fmcdc"):
        jobs.append(("long.sym", len(long_sym), f"reports {view or 'as instrumented'}",
                     lambda v=view: check_long_lines(binary, fixed, long_sym, v)))
    jobs.append(("long.sym", len(long_sym), "symbol target",
                 lambda: check_long_lines(binary, fixed, long_sym, None)))

    with ThreadPoolExecutor(max_workers=rc.group_threads(group)) as pool:
        results = list(pool.map(lambda job: (job, job[3]()), rc.of_group(jobs, group)))

    failed = 0
    for (name, length, mode, _), (problems, run) in results:
        if problems:
            failed += 1
            if failed <= 20:
                print(f"FAIL {name} cut to {length} bytes, {mode}: {'; '.join(problems)}")
                print(rc.describe(run))
    if failed > 20:
        print(f"... and {failed - 20} more")
    print(f"truncation: {len(results) - failed} passed, {failed} failed{rc.group_text(group)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
