"""Shared helpers of the robustness tests: running the real program in a
scratch directory and judging what it left on standard error and on disk,
splitting a test's cases into groups that run side by side, and inputs made
by the source tree's generator, made once and shared."""
import fcntl
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
from dataclasses import dataclass, field

ERROR_LINE = re.compile(r"RUXPost error (\d+): (.*)")
NOTICE_LINE = re.compile(r"RUXPost notice: .*")
SANITIZER = re.compile(r"Sanitizer|runtime error:|terminate called|Segmentation fault")

RUX_INI = "TICK = 1\n"


@dataclass
class Run:
    status: int  # negative: ended by that signal; None: did not end in time
    out: bytes
    err: str
    files: dict = field(default_factory=dict)  # name -> bytes after the run
    problems: list = field(default_factory=list)  # found by the caller's check


def environment(extra=None):
    env = {"PATH": "/usr/bin:/bin", "TZ": "UTC"}
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    if extra:
        env.update(extra)
    return env


def run_program(binary, args, files, timeout=30, env=None, collect=(), pre_exec=None, setup=None, check=None,
                stdout_name=None):
    """Runs the binary with args in a new scratch directory holding `files`
    (name -> bytes, or None for a directory). `setup(scratch)` runs before
    the program, `check(scratch)` after it (its list of problems lands in
    Run.problems); `stdout_name` sends standard output to that path in the
    scratch directory. Returns a Run with the files named in `collect` read
    back afterwards (missing ones absent)."""
    scratch = tempfile.mkdtemp(prefix="ruxpost_robust_")
    try:
        for name, content in files.items():
            path = os.path.join(scratch, name)
            if content is None:
                os.makedirs(path, exist_ok=True)
            else:
                with open(path, "wb") as handle:
                    handle.write(content)
        if setup:
            setup(scratch)
        stdout = open(os.path.join(scratch, stdout_name), "wb") if stdout_name else subprocess.PIPE
        try:
            done = subprocess.run([binary] + list(args), cwd=scratch, env=environment(env),
                                  stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                                  timeout=timeout, preexec_fn=pre_exec)
            status, out, err = done.returncode, done.stdout or b"", done.stderr
        except subprocess.TimeoutExpired as expired:
            status, out, err = None, expired.stdout or b"", expired.stderr or b""
        finally:
            if stdout_name:
                stdout.close()
        run = Run(status, out, err.decode("latin-1"))
        for name in collect:
            path = os.path.join(scratch, name)
            if os.path.isfile(path):
                with open(path, "rb") as handle:
                    run.files[name] = handle.read()
        run.files["<listing>"] = sorted(os.listdir(scratch))
        run.problems = check(scratch) if check else []
        return run
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def describe(run):
    status = "no end within the time limit" if run.status is None else f"status {run.status}"
    err = run.err if len(run.err) < 2000 else run.err[:2000] + "..."
    return f"{status}\n--- stderr ---\n{err}--- end ---"


def judge_stderr(run, allow_error_on_success=False):
    """The common rules: the run ended by itself with status 0 or 1, without
    a sanitizer report; standard error holds only notices and at most one
    numbered error, which is its last line; status 1 comes with exactly one
    error. Returns (problems, error code or None)."""
    problems = []
    if run.status is None:
        return ["hang: the program did not end"], None
    if run.status < 0:
        problems.append(f"ended by signal {-run.status}")
    elif run.status not in (0, 1):
        problems.append(f"exit status {run.status}")
    if SANITIZER.search(run.err):
        problems.append("sanitizer or runtime report on standard error")
    lines = run.err.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    errors = []
    for number, line in enumerate(lines):
        match = ERROR_LINE.fullmatch(line)
        if match:
            errors.append((number, int(match.group(1))))
        elif not NOTICE_LINE.fullmatch(line):
            problems.append(f"unexpected line on standard error: {line!r}")
    code = errors[0][1] if errors else None
    if len(errors) > 1:
        problems.append(f"{len(errors)} error lines")
    if run.status == 1:
        if not errors:
            problems.append("status 1 without an error line")
        elif errors[-1][0] != len(lines) - 1:
            problems.append("the error line is not the last line")
    if run.status == 0 and errors and not allow_error_on_success:
        problems.append("status 0 with an error line")
    return problems, code


# --- Data files ---

HEADER = 48
TRAILER = b"[EOF DATAFILE]"


def data_records_end(content):
    """Offset just after the last record of a valid data file."""
    count = struct.unpack_from("<I", content, 44)[0]
    offset = HEADER
    for _ in range(count):
        words = struct.unpack_from("<10I", content, offset)
        f, j, d, c, t = words[5:10]
        offset += 40 + words[1] + 4 * (f + j + 2 * d + c + 2 * t)
    return offset


def data_file_problems(content):
    """Reasons why `content` is not one complete data file as this system
    writes it (empty list when it is one)."""
    if len(content) < HEADER + len(TRAILER):
        return [f"only {len(content)} bytes"]
    problems = []
    if content[:12] != b"RUX++ dat 8|":
        problems.append("identification text")
    if struct.unpack_from("<2I", content, 36) != (0x12345678, 0x9ABCDEF0):
        problems.append("number-format check words")
    count = struct.unpack_from("<I", content, 44)[0]
    offset = HEADER
    for index in range(count):
        if offset + 40 > len(content):
            return problems + [f"record {index} cut short"]
        words = struct.unpack_from("<10I", content, offset)
        marker, name_length, instr_time = words[0], words[1], words[2]
        f, j, d, c, t = words[5:10]
        if marker != 0x12345678 or not 1 <= name_length <= 261 or instr_time == 0 or f == 0:
            return problems + [f"record {index} invalid"]
        offset += 40 + name_length + 4 * (f + j + 2 * d + c + 2 * t)
    if content[offset:] != TRAILER:
        problems.append("trailer missing or followed by more bytes")
    return problems


# --- Groups of cases ---
#
# A long test is split into groups that run as separate processes (one test
# entry each), so that they spread over the cores. `--group I/N` picks the
# I-th of N groups (from 1). The test's list of cases is the same in every
# group and is dealt out the same way in each, so the N groups together run
# each case exactly once.

def take_group(argv):
    """argv without `--group I/N`, and (I, N): (1, 1) when not given."""
    rest, group = [], (1, 1)
    arguments = iter(argv)
    for arg in arguments:
        if arg == "--group":
            text = next(arguments, "")
            index, _, count = text.partition("/")
            if not (index.isdigit() and count.isdigit() and 1 <= int(index) <= int(count)):
                raise SystemExit(f"--group wants I/N with 1 <= I <= N, not {text!r}")
            group = (int(index), int(count))
        else:
            rest.append(arg)
    return rest, group


def of_group(cases, group, cost=None):
    """The cases of the group. Each case in turn goes to the group that has
    the least cost so far (the first of equals), cost(case) being a rough
    whole number (1 each without it, which deals them out in turn). With
    the longest cases first in the list, the groups come out about equally
    long."""
    index, count = group
    totals = [0] * count
    mine = []
    for case in cases:
        least = totals.index(min(totals))
        totals[least] += cost(case) if cost else 1
        if least == index - 1:
            mine.append(case)
    return mine


def group_threads(group):
    """Threads for running a group's cases side by side: the groups of a
    test share the cores between them."""
    return max(1, (os.cpu_count() or 2) // group[1])


def group_text(group):
    return "" if group == (1, 1) else f" (group {group[0]} of {group[1]})"


class Once:
    """A value made by the first caller that asks and then shared; callers
    that ask meanwhile wait for it."""

    def __init__(self, make):
        self._make = make
        self._lock = threading.Lock()
        self._done = False
        self._value = None

    def __call__(self):
        with self._lock:
            if not self._done:
                self._value = self._make()
                self._done = True
            return self._value


# --- Generated inputs ---

def take_inputs_dir(argv):
    """argv without `--inputs DIR`, and DIR (None when not given): where
    generated inputs are kept for the next run and the other groups."""
    rest, directory = [], None
    arguments = iter(argv)
    for arg in arguments:
        if arg == "--inputs":
            directory = os.path.abspath(next(arguments, "."))
        else:
            rest.append(arg)
    return rest, directory


def generated(gen, options, directory):
    """The directory of big.sym and big.dat that `gen options` writes.
    They are kept under `directory`, in a directory named after the
    generator's text and the options: the groups of a test and later runs
    share them, and a changed generator makes new ones. One process makes
    them while the others wait (a lock file); they are written aside and
    renamed into place, so that an interrupted run leaves no half-made
    input behind."""
    with open(gen, "rb") as handle:
        key = hashlib.sha256(handle.read() + b"\0" + "\0".join(options).encode()).hexdigest()[:20]
    os.makedirs(directory, exist_ok=True)
    final = os.path.join(directory, key)
    with open(os.path.join(directory, key + ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.isdir(final):
            aside = tempfile.mkdtemp(prefix=key + ".", dir=directory)
            try:
                subprocess.run([sys.executable, gen, "--out", aside, "--jobs", "1"] + list(options), check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                os.rename(aside, final)
            finally:
                shutil.rmtree(aside, ignore_errors=True)
    return final
