#!/usr/bin/env python3
"""Benchmark of ruxpost on large generated input.

Generates input with bench/gen.py (once per size and shape, kept in
bench/out/, and again when gen.py is newer than it), then times `wc -l` over
the input files and ruxpost writing the execution profile (-p) and the
untested code listing (-u) to /dev/null, and -p once more pinned to one core
(taskset -c 0), and prints wall time, peak memory (maximum resident set
size of the child) and their ratios to `wc -l` and to the input size. Then
it times all five reports in one run (-p -u -t -x -j into files of a
temporary directory) against `cat` of the same five outputs into one file
there, the floor of writing that much. ruxpost runs with RUXPOST_WORKERS
unset, so it picks its own worker count.

  bench/bench.py [--files N] [--mode mixed] [--ruxpost build/ruxpost] [--repeat 3]
                 [--funcs-per-file N] [--decisions-per-func X]

The two files of SQLite's shape (1,630 functions each, 4.5 decisions a
function on average, decision instrumentation):

  bench/bench.py --files 2 --funcs-per-file 1630 --decisions-per-func 4.5 --mode decision
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GEN = os.path.join(HERE, "gen.py")


# The children run without RUXPOST_WORKERS, which only the tests set.
ENV = {name: value for name, value in os.environ.items() if name != "RUXPOST_WORKERS"}


def run(cmd, cwd, stdout_path=None):
    """Runs cmd (its standard output to stdout_path, or discarded), returns
    (seconds, peak RSS in bytes of that child)."""
    stdout = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    try:
        with tempfile.TemporaryFile() as err:
            start = time.perf_counter()
            proc = subprocess.Popen(cmd, cwd=cwd, env=ENV, stdout=stdout, stderr=err)
            # wait4 gives the resource usage of this child alone.
            _, status, usage = os.wait4(proc.pid, 0)
            seconds = time.perf_counter() - start
            proc.returncode = os.waitstatus_to_exitcode(status)
            if proc.returncode != 0:
                err.seek(0)
                sys.exit("command failed (%d): %s\n%s" % (proc.returncode, " ".join(cmd),
                                                          err.read().decode(errors="replace")[:2000]))
    finally:
        if stdout_path:
            stdout.close()
    return seconds, usage.ru_maxrss * 1024


def best(cmd, cwd, repeat, stdout_path=None):
    times = []
    peak = 0
    for _ in range(repeat):
        seconds, child_peak = run(cmd, cwd, stdout_path)
        times.append(seconds)
        peak = max(peak, child_peak)
    return min(times), peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--mode", default="mixed")
    parser.add_argument("--ruxpost", default=os.path.join(ROOT, "build", "ruxpost"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--funcs-per-file", type=int, help="passed to gen.py (its default: 20)")
    parser.add_argument("--decisions-per-func", type=float, help="passed to gen.py (its default: 5)")
    args = parser.parse_args()

    name = "%s-%d" % (args.mode, args.files)
    gen_args = ["--files", str(args.files), "--mode", args.mode]
    if args.funcs_per_file is not None:
        name += "-f%d" % args.funcs_per_file
        gen_args += ["--funcs-per-file", str(args.funcs_per_file)]
    if args.decisions_per_func is not None:
        name += "-d%g" % args.decisions_per_func
        gen_args += ["--decisions-per-func", str(args.decisions_per_func)]
    out = os.path.join(HERE, "out", name)
    made = os.path.join(out, "big.dat")
    if not os.path.exists(made) or os.path.getmtime(made) < os.path.getmtime(GEN):
        os.makedirs(out, exist_ok=True)
        subprocess.run([sys.executable, GEN, "--out", out] + gen_args, check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(out, "rux.ini"), "w") as ini:
        ini.write("TICK = 1\n")
    inputs = ["big.sym", "big.dat"]
    size = sum(os.path.getsize(os.path.join(out, f)) for f in inputs)
    ruxpost = os.path.abspath(args.ruxpost)

    wc_time, _ = best(["wc", "-l"] + inputs, out, args.repeat)
    print("input: %s, %.1f MB (symbol and data file)" % (" ".join(gen_args), size / 1e6))
    print("%-28s %9s %10s %12s %14s" % ("command", "seconds", "x wc -l", "peak MB", "peak / input"))
    print("%-28s %9.3f %10s %12s %14s" % ("wc -l big.sym big.dat", wc_time, "1.0", "-", "-"))
    for option in ("-p", "-u"):
        seconds, peak = best([ruxpost, "big.sym", "big.dat", option, "/dev/null"], out, args.repeat)
        print("%-28s %9.3f %10.1f %12.1f %14.2f" % ("ruxpost " + option, seconds, seconds / wc_time, peak / 1e6,
                                                   peak / size))
    seconds, peak = best(["taskset", "-c", "0", ruxpost, "big.sym", "big.dat", "-p", "/dev/null"], out, args.repeat)
    print("%-28s %9.3f %10.1f %12.1f %14.2f" % ("ruxpost -p, taskset -c 0", seconds, seconds / wc_time,
                                               peak / 1e6, peak / size))

    # All five reports in one run, against cat of their outputs into one file.
    scratch = tempfile.mkdtemp(prefix="ruxpost_bench_")
    try:
        reports = ["p.txt", "u.txt", "t.txt", "r.xml", "j.json"]
        five = [ruxpost, "big.sym", "big.dat"]
        for option, name in zip(("-p", "-u", "-t", "-x", "-j"), reports):
            five += [option, os.path.join(scratch, name)]
        five_time, five_peak = best(five, out, args.repeat)
        written = sum(os.path.getsize(os.path.join(scratch, name)) for name in reports)
        cat_time, _ = best(["cat"] + reports, scratch, args.repeat, os.path.join(scratch, "all.txt"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("five reports in one run, %.1f MB written" % (written / 1e6))
    print("%-28s %9s %10s %12s %14s" % ("command", "seconds", "x cat", "peak MB", "peak / input"))
    print("%-28s %9.3f %10s %12s %14s" % ("cat of the five outputs", cat_time, "1.0", "-", "-"))
    print("%-28s %9.3f %10.1f %12.1f %14.2f" % ("ruxpost -p -u -t -x -j", five_time, five_time / cat_time,
                                               five_peak / 1e6, five_peak / size))


if __name__ == "__main__":
    main()
