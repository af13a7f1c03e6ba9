#!/usr/bin/env python3
"""Benchmark of ruxpost on large generated input.

Generates input with ../shared/bench/gen.py (once per size and mode; kept in
bench/out/), then times `wc -l` over the input files and ruxpost writing the
execution profile (-p) and the untested code listing (-u) to /dev/null, and
prints wall time, peak memory (maximum resident set size of the child) and
their ratios to `wc -l` and to the input size.

  bench/bench.py [--files N] [--mode mixed] [--ruxpost build/ruxpost] [--repeat 3]
"""
import argparse
import os
import resource
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GEN = os.path.join(ROOT, "..", "shared", "bench", "gen.py")


def run(cmd, cwd):
    """Runs cmd, returns (seconds, peak RSS in bytes of that child)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    start = time.perf_counter()
    proc = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit("command failed (%d): %s\n%s" % (proc.returncode, " ".join(cmd), proc.stderr.decode()[:2000]))
    # ru_maxrss of RUSAGE_CHILDREN is the largest of all children so far; run the
    # big commands after the small ones so the figure is theirs.
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
    return seconds, peak


def best(cmd, cwd, repeat):
    times = []
    peak = 0
    for _ in range(repeat):
        seconds, peak = run(cmd, cwd)
        times.append(seconds)
    return min(times), peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--mode", default="mixed")
    parser.add_argument("--ruxpost", default=os.path.join(ROOT, "build", "ruxpost"))
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    out = os.path.join(HERE, "out", "%s-%d" % (args.mode, args.files))
    if not os.path.exists(os.path.join(out, "big.dat")):
        os.makedirs(out, exist_ok=True)
        subprocess.run([sys.executable, GEN, "--files", str(args.files), "--out", out, "--mode", args.mode],
                       check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(out, "rux.ini"), "w") as ini:
        ini.write("TICK = 1\n")
    inputs = ["big.sym", "big.dat"]
    size = sum(os.path.getsize(os.path.join(out, f)) for f in inputs)
    ruxpost = os.path.abspath(args.ruxpost)

    wc_time, _ = best(["wc", "-l"] + inputs, out, args.repeat)
    print("input: %d files, %s mode, %.1f MB (symbol and data file)" % (args.files, args.mode, size / 1e6))
    print("%-28s %9s %10s %12s %14s" % ("command", "seconds", "x wc -l", "peak MB", "peak / input"))
    print("%-28s %9.3f %10s %12s %14s" % ("wc -l big.sym big.dat", wc_time, "1.0", "-", "-"))
    for option in ("-p", "-u"):
        seconds, peak = best([ruxpost, "big.sym", "big.dat", option, "/dev/null"], out, args.repeat)
        print("%-28s %9.3f %10.1f %12.1f %14.2f" % ("ruxpost " + option, seconds, seconds / wc_time, peak / 1e6,
                                                   peak / size))


if __name__ == "__main__":
    main()
