#!/usr/bin/env python3
"""Benchmark of ruxpost on large generated input.

Generates input with bench/gen.py (once per size and shape, kept in
bench/out/, and again when gen.py is newer than it), then times ruxpost
writing the execution profile (-p) and the untested code listing (-u) to
/dev/null, all five reports in one run (-p -u -t -x -j) into /dev/null, and
all five into new files of a temporary directory, each as users run it
(RUXPOST_WORKERS unset: the program picks its own worker count) and with
one worker (RUXPOST_WORKERS=1), the two in turn in one series (A B A B
...). It prints the median wall time of each with its ratio to its floor
(`wc -l` over the input files; `cat` of the five outputs into one new file
in the same directory, the floor of writing that much), the median ratio
of the pairs, and the peak memory (maximum resident set size of the child)
against the input size. Last, -p and -x into /dev/null with 64 workers
against 8, in turn. The load average of the machine is printed before and
after.

  bench/bench.py [--files N] [--mode mixed] [--ruxpost build/ruxpost] [--repeat 5]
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


# The children run without RUXPOST_WORKERS, which only the tests set, or
# with one worker.
ENV = {name: value for name, value in os.environ.items() if name != "RUXPOST_WORKERS"}
ONE_WORKER = dict(ENV, RUXPOST_WORKERS="1")


def run(cmd, cwd, stdout_path=None, env=ENV, before=None):
    """Runs cmd (its standard output to stdout_path, or discarded), returns
    (seconds, peak RSS in bytes of that child). `before`, untimed, readies
    the run (removes the outputs of the one before)."""
    if before:
        before()
    stdout = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    try:
        with tempfile.TemporaryFile() as err:
            start = time.perf_counter()
            proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=stdout, stderr=err)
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


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def floor_time(cmd, cwd, repeat, stdout_path=None):
    """The median time of `repeat` runs of a floor command."""
    return median([run(cmd, cwd, stdout_path)[0] for _ in range(repeat)])


def paired(cmd, cwd, repeat, first=ENV, second=ONE_WORKER, before=None):
    """Runs cmd as users run it and with one worker (or in the environments
    `first` and `second`), in turn, `repeat` times each after one warm-up of
    each; gives the medians of both times, the median ratio of the pairs and
    the largest peak of each."""
    run(cmd, cwd, env=first, before=before)
    run(cmd, cwd, env=second, before=before)
    default, one, ratios = [], [], []
    peak_default = peak_one = 0
    for _ in range(repeat):
        seconds, peak = run(cmd, cwd, env=first, before=before)
        default.append(seconds)
        peak_default = max(peak_default, peak)
        seconds, peak = run(cmd, cwd, env=second, before=before)
        one.append(seconds)
        peak_one = max(peak_one, peak)
        ratios.append(default[-1] / one[-1])
    return median(default), median(one), median(ratios), peak_default, peak_one


HEADING = "%-24s %9s %9s %7s %9s %9s %9s %9s" % ("command", "default s", "1 worker", "x floor", "default/1",
                                                    "peak MB", "1 worker", "/ input")


def show(label, figures, floor, size):
    default, one, ratio, peak_default, peak_one = figures
    print("%-24s %9.3f %9.3f %7.2f %9.2f %9.1f %9.1f %9.2f" % (label, default, one, default / floor, ratio,
                                                             peak_default / 1e6, peak_one / 1e6,
                                                             peak_default / size))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--mode", default="mixed")
    parser.add_argument("--ruxpost", default=os.path.join(ROOT, "build", "ruxpost"))
    parser.add_argument("--repeat", type=int, default=5)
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

    print("load average before: %.2f %.2f %.2f" % os.getloadavg())
    wc_time = floor_time(["wc", "-l"] + inputs, out, args.repeat)
    print("input: %s, %.1f MB (symbol and data file)" % (" ".join(gen_args), size / 1e6))
    print("median of %d runs of each; x floor: the default against wc -l, or against cat for the five "
          "reports; default/1: the median ratio of the pairs" % args.repeat)
    print(HEADING)
    print("%-24s %9.3f" % ("wc -l big.sym big.dat", wc_time))
    for option in ("-p", "-u"):
        show("ruxpost " + option, paired([ruxpost, "big.sym", "big.dat", option, "/dev/null"], out, args.repeat),
             wc_time, size)

    reports = ["p.txt", "u.txt", "t.txt", "r.xml", "j.json"]
    options = ("-p", "-u", "-t", "-x", "-j")
    into_null = [ruxpost, "big.sym", "big.dat"]
    for option in options:
        into_null += [option, "/dev/null"]
    show("five reports /dev/null", paired(into_null, out, args.repeat), wc_time, size)

    # All five reports in one run, into new files (the files of the run
    # before are removed, untimed), against cat of their outputs into one
    # new file.
    scratch = tempfile.mkdtemp(prefix="ruxpost_bench_")
    try:
        five = [ruxpost, "big.sym", "big.dat"]
        for option, name in zip(options, reports):
            five += [option, os.path.join(scratch, name)]

        def remove(names):
            for name in names:
                try:
                    os.remove(os.path.join(scratch, name))
                except FileNotFoundError:
                    pass

        def remove_outputs():
            remove(reports)
        five_figures = paired(five, out, args.repeat, before=remove_outputs)
        run(five, out)
        written = sum(os.path.getsize(os.path.join(scratch, name)) for name in reports)
        cat_times = []
        for _ in range(args.repeat):
            cat_times.append(run(["cat"] + reports, scratch, os.path.join(scratch, "all.txt"),
                                 before=lambda: remove(["all.txt"]))[0])
        cat_time = median(cat_times)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("%-24s %9.3f   (the five outputs, %.1f MB, into one new file)" % ("cat", cat_time, written / 1e6))
    show("five reports new files", five_figures, cat_time, size)

    # Many workers against the cores of a common machine: the cost of the
    # pool must not grow with the number of workers.
    many = paired([ruxpost, "big.sym", "big.dat", "-p", "/dev/null", "-x", "/dev/null"], out, args.repeat,
                  first=dict(ENV, RUXPOST_WORKERS="64"), second=dict(ENV, RUXPOST_WORKERS="8"))
    print("%-24s %9s %9s %7s %9s" % ("-p -x /dev/null", "64 s", "8 s", "", "64/8"))
    print("%-24s %9.3f %9.3f %7s %9.2f" % ("ruxpost -p -x", many[0], many[1], "", many[2]))
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
