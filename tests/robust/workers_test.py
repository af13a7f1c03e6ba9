#!/usr/bin/env python3
"""Worker-count test: the same runs with one worker and with many must do
exactly the same thing. RUXPOST_WORKERS (read only by the tests and the
benchmark) sets the number of workers of the report run (the ranges of
files and the window follow it; no more threads form at once than there
are CPUs); every run
here is made with RUXPOST_WORKERS=1 and with RUXPOST_WORKERS=3 and =8, and they
must all agree byte for byte in standard output, standard error, exit status and
every file left in the scratch directory (the current date and time, which
some outputs hold, is masked in both).

The runs:
- every end-to-end case under tests/e2e/cases, run the way the end-to-end
  test runs it (its args, env and input);
- generated inputs (bench/gen.py of the source tree: small inputs of every
  mode, one of them timed) under every coverage view with all
  five reports in one run; each must succeed;
- the same inputs damaged: the symbol file cut in the middle of a function,
  a probe line with a letter in a number, a probe line of a kind no probe
  has, and that bad kind early in a file cut further on; each must fail with
  one error line, and the error path (what was written before the error,
  the message, the status) must not depend on the worker count;
- the same inputs with functions of multicondition rows alone and no end
  lines, so that row numbers go on from one file into the next;
- the reports of one run written over files that exist (with an error: the
  files of the reports after the failing one must stay as they were), and
  reports that name one file twice, through a hard link or a symbolic link;
- a symbol file of some 16 MB, intact, with a line that loading refuses
  early in it (the workers are still reading it ahead when the refusal is
  found), and loaded twice in one run;
- the world around a run, on that symbol file (one of some 5.6 MB with
  --sanitized) with the five reports, one worker against eight and against
  the number the program picks itself (RUXPOST_WORKERS unset: several on
  this input, which one run watches for where there are several cores):
  - the reports on a full device (a small tmpfs) over their old files, with
    room for the new ones only in place of the old, and on an empty one,
    where they fail part-way with error 17;
  - a report whose file is a bind mount;
  - standard output as the first report, a pipe closed after ten bytes;
  - SIGTERM while the reports are written over old ones: where they stop is
    a matter of timing, so only the layout is held to: some reports
    complete, at most one cut short, the rest as they were, no other file;
  - the symbol file a FIFO written once, which must give what the regular
    file gives; a FIFO symbol or data file named twice, and two FIFO data
    files that one writer feeds in turn, each of which must give what the
    regular files give;
  - the least address-space limit (ulimit -v, in steps of 8 MB) in which
    one worker runs: with 64 MB more the default must run too (not with
    --sanitized: the sanitizers reserve huge ranges of address space).
  A case that mounts is skipped, with the reason, where mounting is refused.

    workers_test.py RUXPOST SOURCE_DIR [--sanitized] [--group I/N] [--inputs DIR]

--group I/N runs the I-th of N groups of the runs (see robust_common);
--inputs DIR keeps the generated inputs there for the other groups and the
next run (else they are made in a temporary directory and removed).
"""
import fcntl
import os
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import robust_common as rc  # noqa: E402

WORKER_COUNTS = ("1", "3", "8")
VIEWS = ([], ["-ff"], ["-fd"], ["-fc"], ["-fmcdc"])
REPORTS = ["-p", "p.txt", "-u", "u.txt", "-t", "t.txt", "-x", "r.xml", "-j", "j.json"]
REPORT_NAMES = REPORTS[1::2]
GENERATED = (  # name, gen.py options
    ("function", ["--mode", "function"]),
    ("decision", ["--mode", "decision"]),
    ("multicondition", ["--mode", "multicondition"]),
    ("mixed", ["--mode", "mixed"]),
    ("timed", ["--mode", "mixed", "--timing"]),
)
GENERATED_FILES = 40
# Seconds per run: generous for the sanitizer builds on a busy machine (the
# longest run, the world cases' input with one worker, took 140 s under
# ThreadSanitizer on 8 cores at a load of 50).
TIMEOUT = 900


def read(path):
    with open(path, "rb") as handle:
        return handle.read()


# --- Running one command in a scratch directory ---

def now_texts(start, end, zone):
    """The date texts the program may write for 'now' during a run that lasted
    from start to end (seconds since the epoch), in the time zone `zone`."""
    texts = set()
    for second in range(int(start) - 2, int(end) + 3):
        if zone is None:
            moment = time.gmtime(second)
        else:
            from datetime import datetime
            moment = datetime.fromtimestamp(second, zone).timetuple()
        texts.add(time.asctime(moment).encode())
    return texts


def mask_now(content, texts):
    # The days of the texts are sought with a plain search: a regular
    # expression is slow on reports of a hundred megabytes.
    found = []
    for day in {text[:10] for text in texts}:
        at = content.find(day)
        while at >= 0:
            if content[at:at + 24] in texts:
                found.append(at)
            at = content.find(day, at + 1)
    view, pieces, done = memoryview(content), [], 0
    for at in sorted(found):
        pieces += [view[done:at], b"<NOW>"]
        done = at + 24
    return b"".join(pieces + [view[done:]]) if found else content


def snapshot(scratch, texts):
    """Every entry under scratch: directories as None, files as their bytes
    with the current date masked."""
    entries = {}
    for directory, subdirs, files in os.walk(scratch):
        for name in subdirs:
            entries[os.path.relpath(os.path.join(directory, name), scratch)] = None
        for name in files:
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, scratch)
            if os.path.islink(path) or not os.path.isfile(path):
                entries[relative] = "<special>"
            else:
                entries[relative] = mask_now(read(path), texts)
    return entries


def run_in(binary, args, env, inputs, workers, zone=None, drive=None, preexec=None):
    """Runs binary with args in a new scratch directory filled by
    inputs(scratch), which may return a function that undoes what it did
    (called after the snapshot). workers None leaves the number to the
    program. drive(process, scratch), when given, deals with the running
    process (and returns what it read of its standard output, if anything);
    preexec runs in the child before the program starts. Returns (status,
    stdout, stderr, entries)."""
    scratch = tempfile.mkdtemp(prefix="ruxpost_workers_")
    undo = process = None
    try:
        undo = inputs(scratch)
        full_env = rc.environment(env)
        if workers is not None:
            full_env["RUXPOST_WORKERS"] = workers
        start = time.time()
        process = subprocess.Popen([binary] + args, cwd=scratch, env=full_env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=preexec)
        head = (drive(process, scratch) if drive else None) or b""
        try:
            out, err = process.communicate(timeout=TIMEOUT)
            status = process.returncode
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            status = None
        texts = now_texts(start, time.time(), zone)
        return status, mask_now(head + out, texts), mask_now(err, texts), snapshot(scratch, texts)
    finally:
        if process and process.poll() is None:  # drive failed
            process.kill()
            process.wait()
        if undo:
            undo()
        shutil.rmtree(scratch, ignore_errors=True)


def with_workers(count):
    return {None: "the default number of workers", "1": "one worker"}.get(count, f"{count} workers")


def differences(one, many, count_many):
    """What differs between the run with one worker and the run with many."""
    problems = []
    names = ("exit status", "standard output", "standard error")
    for name, a, b in zip(names, one[:3], many[:3]):
        if a != b:
            problems.append(f"{name} differs: {shorten(a)} against {shorten(b)}")
    files_one, files_many = one[3], many[3]
    for name in sorted(set(files_one) | set(files_many)):
        if name not in files_many:
            problems.append(f"{name} written only with one worker")
        elif name not in files_one:
            problems.append(f"{name} written only with many workers")
        elif files_one[name] != files_many[name]:
            a, b = files_one[name], files_many[name]
            if a is None or b is None or isinstance(a, str) or isinstance(b, str):
                problems.append(f"{name} is of another kind")
            else:
                at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
                problems.append(f"{name} differs from byte {at} (sizes {len(a)} and {len(b)})")
    for count, run in zip((WORKER_COUNTS[0], count_many), (one, many)):
        if run[0] is None:
            problems.append(f"no end within {TIMEOUT} s with {with_workers(count)}")
        elif rc.SANITIZER.search(run[2].decode("latin-1")):
            problems.append(f"sanitizer report with {with_workers(count)}: {shorten(run[2])}")
    return problems


def shorten(value):
    text = repr(value)
    return text if len(text) <= 300 else text[:300] + "..."


def compare(binary, args, env, inputs, zone=None, expect=None, many=WORKER_COUNTS[1:], check=None, **options):
    """Runs with one worker and with each count of `many`; returns the
    problems found. With expect ("success", "error" or a pattern of the
    error line), the run with one worker must end so; check(run), when
    given, returns the problems of that run. The options go to run_in."""
    one = run_in(binary, args, env, inputs, WORKER_COUNTS[0], zone, **options)
    if one[0] is None:
        return [f"no end within {TIMEOUT} s with one worker"]
    problems = []
    for count in many:
        run = run_in(binary, args, env, inputs, count, zone, **options)
        problems += [f"with {with_workers(count)}: {problem}" for problem in differences(one, run, count)]
    if expect == "success" and (one[0] != 0 or one[2]):
        problems.append(f"want success, got status {one[0]}: {shorten(one[2])}")
    if expect is not None and expect != "success":
        pattern = rc.ERROR_LINE if expect == "error" else expect
        lines = one[2].decode("latin-1").splitlines()
        if one[0] != 1 or not lines or not pattern.fullmatch(lines[-1]):
            problems.append(f"want an error, got status {one[0]}: {shorten(one[2])}")
    return problems + (check(one) if check else [])


# --- End-to-end cases ---

def e2e_job(binary, case_dir):
    args = []
    if os.path.exists(os.path.join(case_dir, "args")):
        text = read(os.path.join(case_dir, "args"))
        if text:
            if text.endswith(b"\n"):
                text = text[:-1]
            args = text.split(b"\n")
    env = {}
    zone = None
    if os.path.exists(os.path.join(case_dir, "env")):
        for line in read(os.path.join(case_dir, "env")).decode("latin-1").split("\n"):
            if line:
                name, _, value = line.partition("=")
                env[name] = value
    if "TZ" in env:
        from zoneinfo import ZoneInfo
        try:
            zone = ZoneInfo(env["TZ"])
        except Exception:
            zone = None

    def inputs(scratch):
        source = os.path.join(case_dir, "input")
        if os.path.isdir(source):
            shutil.copytree(source, scratch, dirs_exist_ok=True)

    return lambda: compare(binary, args, env, inputs, zone)


# --- Generated inputs ---

def generated_input(gen, root, options):
    """The symbol and data file that the generator writes with these
    options (made once, under root)."""
    out = rc.generated(gen, options, root)
    return read(os.path.join(out, "big.sym")), read(os.path.join(out, "big.dat"))


def generated_inputs(gen, root):
    """For each name of GENERATED, its symbol and data file, made when a case
    first asks for them."""
    return {name: rc.Once(lambda o=options: generated_input(gen, root, ["--files", str(GENERATED_FILES)] + o))
            for name, options in GENERATED}


def function_lines(lines, start):
    """Index of the first function line (kind 0) at or after start."""
    for index in range(start, len(lines)):
        if lines[index].startswith(b"0 "):
            return index
    raise ValueError("no function line")


def probe_line(lines, start):
    """Index of the first probe line of kind 2 (a function's end) or 20 (an
    if) at or after start."""
    for index in range(start, len(lines)):
        if lines[index].startswith((b"2 ", b"20 ")):
            return index
    raise ValueError("no probe line")


def cut_in_function(content, fraction):
    """The symbol file cut in the middle of a function's probe lines, halfway
    through a line, at about fraction of its length."""
    lines = content.split(b"\n")
    at = function_lines(lines, int(len(lines) * fraction)) + 3
    return b"\n".join(lines[:at]) + b"\n" + lines[at][:len(lines[at]) // 2]


def with_letter(content, fraction):
    """A probe line at about fraction of the file with a letter in its
    line-number field."""
    lines = content.split(b"\n")
    at = probe_line(lines, int(len(lines) * fraction))
    lines[at] = lines[at].replace(b" ", b" 1z", 1)
    return b"\n".join(lines)


def with_bad_kind(content, fraction):
    """A probe line at about fraction of the file of a kind no probe has."""
    lines = content.split(b"\n")
    at = probe_line(lines, int(len(lines) * fraction))
    lines[at] = b"9" + lines[at][lines[at].index(b" "):]
    return b"\n".join(lines)


def with_refused_line(content, fraction):
    """A "#l" line, which loading refuses, before the first description that
    begins after about fraction of the file."""
    at = content.index(b"\n@", int(len(content) * fraction)) + 1
    return content[:at] + b"#l bad\n" + content[at:]


def with_misplaced_probe(content, fraction):
    """A probe line before the first function of the file at `fraction`:
    loaded, then refused by the walk of every report."""
    lines = content.split(b"\n")
    files = [i for i, line in enumerate(lines) if line.startswith(b"@")]
    at = files[int(len(files) * fraction)] + 2
    return b"\n".join(lines[:at] + [b"13 2 0 0 0 misplaced"] + lines[at:])


def rows_open_functions(content):
    """Every function that has multicondition rows keeps only its start and
    its rows, and no function has its end line: the rows then number on from
    the function and the file before."""
    rows = (b"75 ", b"76 ")
    kept = []
    block = []

    def end_block():
        marked = [i for i, line in enumerate(block) if line.startswith(rows)]
        if marked:
            kept.append(block[0])
            kept.extend(block[i] for i in marked)
        else:
            kept.extend(line for line in block if not line.startswith(b"2 "))
        block.clear()

    for line in content.split(b"\n"):
        if line.startswith((b"0 ", b"@", b"%", b"END")):
            if block:
                end_block()
            if line.startswith(b"0 "):
                block.append(line)
                continue
        if block:
            block.append(line)
        else:
            kept.append(line)
    if block:
        end_block()
    return b"\n".join(kept)


DAMAGES = (
    ("intact", lambda c: c, "success"),
    ("cut", lambda c: cut_in_function(c, 0.5), "error"),
    ("letter", lambda c: with_letter(c, 0.5), "error"),
    ("bad-kind", lambda c: with_bad_kind(c, 0.5), "error"),
    ("bad-kind-then-cut", lambda c: cut_in_function(with_bad_kind(c, 0.3), 0.7), "error"),
    ("rows-open-functions", rows_open_functions, None),
)


def inputs_writer(files):
    """A function that writes `files` (name: content) into a scratch directory."""
    def inputs(scratch):
        for file_name, content in files.items():
            with open(os.path.join(scratch, file_name), "wb") as handle:
                handle.write(content)
    return inputs


def lazy_writer(make_files):
    """Like inputs_writer, of the files that make_files() gives, made once
    when a run first needs them: a group makes only the inputs of its own
    cases."""
    files = rc.Once(make_files)
    return lambda scratch: inputs_writer(files())(scratch)


def generated_jobs(binary, small):
    jobs = []
    for name, made in small.items():
        for damage, change, expect in DAMAGES:
            inputs = lazy_writer(lambda m=made, c=change: {"rux.ini": rc.RUX_INI.encode(), "big.sym": c(m()[0]),
                                                           "big.dat": m()[1]})
            for view in VIEWS:
                args = ["big.sym", "big.dat"] + view + REPORTS
                label = f"generated {name} {damage} {' '.join(view) or 'default view'}"
                jobs.append((label, lambda a=args, i=inputs, e=expect: compare(binary, a, {}, i, expect=e)))
    return jobs


OLD_TEXT = b"the report of an earlier run\n"


def existing_jobs(binary, small, name, cases):
    """The five reports over files that exist, and reports that share a file."""
    made = small[name]
    jobs = []
    # A probe before the first function of a file: loaded, then refused by
    # the walk of every report, the first of which fails.
    misplaced = read(os.path.join(cases, "lst_probe_before_function", "input", "p.sym"))
    files = {"rux.ini": rc.RUX_INI.encode(), "p.sym": misplaced}
    for report in REPORT_NAMES:
        files[report] = OLD_TEXT
    jobs.append(("existing reports, a report walk that fails",
                 lambda i=inputs_writer(files): compare(binary, ["p.sym"] + REPORTS, {}, i, expect="error")))
    # The same far into a generated input, whose reports write megabytes
    # before it: the time listing passes the untimed files by and is
    # complete, the XML report fails part-way, the JSON report's file stays
    # as it was (and the same with the JSON report first); and the first
    # report written to a full device, whose failure to write comes before
    # the record that fails when the report writes more than a chunk before
    # it, and after it when not.
    inputs = lazy_writer(lambda: {"rux.ini": rc.RUX_INI.encode(),
                                  "big.sym": with_misplaced_probe(small["mixed"]()[0], 0.7),
                                  "t.txt": OLD_TEXT, "r.xml": OLD_TEXT, "j.json": OLD_TEXT})
    for label, reports in (("the XML report fails after a complete one", ["-t", "t.txt", "-x", "r.xml", "-j", "j.json"]),
                           ("the JSON report fails before the XML report", ["-t", "t.txt", "-j", "j.json", "-x", "r.xml"]),
                           ("a full device, written to first", ["-x", "/dev/full", "-j", "j.json"]),
                           ("a full device, failing first", ["-p", "/dev/full", "-x", "r.xml"])):
        jobs.append((f"existing reports, {label}",
                     lambda r=reports, i=inputs: compare(binary, ["big.sym"] + r, {}, i, expect="error")))
    for damage, change, expect in DAMAGES[:1] + DAMAGES[3:4]:
        inputs = lazy_writer(lambda c=change: {"rux.ini": rc.RUX_INI.encode(), "big.sym": c(made()[0]),
                                               "big.dat": made()[1], **{report: OLD_TEXT for report in REPORT_NAMES}})
        jobs.append((f"existing reports {name} {damage}",
                     lambda i=inputs, e=expect: compare(binary, ["big.sym", "big.dat"] + REPORTS, {}, i, expect=e)))

    def linked(scratch):
        symbols, data = made()
        inputs_writer({"rux.ini": rc.RUX_INI.encode(), "big.sym": symbols, "big.dat": data,
                       "p.txt": OLD_TEXT, "real.xml": OLD_TEXT})(scratch)
        os.link(os.path.join(scratch, "p.txt"), os.path.join(scratch, "hard.txt"))
        os.symlink("real.xml", os.path.join(scratch, "soft.xml"))
    for label, reports in (("one name twice", ["-p", "p.txt", "-u", "p.txt", "-x", "r.xml", "-j", "j.json"]),
                           ("a hard link", ["-p", "p.txt", "-u", "hard.txt", "-x", "r.xml", "-j", "j.json"]),
                           ("a symbolic link", ["-p", "p.txt", "-u", "u.txt", "-x", "soft.xml", "-j", "j.json"]),
                           ("a symbolic link to another", ["-p", "p.txt", "-x", "real.xml", "-j", "soft.xml"]),
                           ("standard output", ["-p", "p.txt", "-u", "-", "-x", "r.xml"])):
        jobs.append((f"reports sharing {label}",
                     lambda r=reports: compare(binary, ["big.sym", "big.dat"] + r, {}, linked, expect="success")))
    return jobs


LONG_FILES = 1500  # a symbol file of some 16 MB: loading reads many batches
# The world cases' input under the sanitizers, whose runs are slow: some
# 5.6 MB, on which the default still takes more than one worker.
SANITIZED_WORLD_FILES = 500


def large_input(gen, root, files):
    """The symbol and data file of a generated input of that many source
    files, made when a case first asks for them."""
    return rc.Once(lambda: generated_input(gen, root, ["--files", str(files)]))


def long_jobs(binary, large):
    jobs = []
    once = ["big.sym", "big.dat", "-p", "p.txt"]
    # Loaded twice, every description is repeated: the lines loaded first are
    # dropped and their memory given back while loading goes on.
    twice = ["big.sym", "big.sym", "big.dat", "-p", "p.txt"]
    for damage, change, args, expect in (("intact", lambda c: c, once, "success"),
                                         ("refused-early", lambda c: with_refused_line(c, 0.05), once, "error"),
                                         ("loaded-twice", lambda c: c, twice, "success")):
        inputs = lazy_writer(lambda c=change: {"rux.ini": rc.RUX_INI.encode(), "big.sym": c(large()[0]),
                                               "big.dat": large()[1]})
        jobs.append((f"long {damage}", lambda a=args, i=inputs, e=expect: compare(binary, a, {}, i, expect=e)))
    return jobs


# --- The world around a run: full devices, mounts, pipes, signals, limits ---
#
# Each case runs on the long input (a smaller one under the sanitizers) with
# one worker and with many, many being eight and the number the program
# picks by itself (RUXPOST_WORKERS unset), which on this input is several
# where the machine has several cores.

WORLD_MANY = ("8", None)
WORLD_INPUTS = ("rux.ini", "f.sym", "f.dat")
WORLD_ARGS = ["f.sym", "f.dat"] + REPORTS
NO_SPACE = re.compile(r"RUXPost error 17: Cannot write file [^:]*: No space left on device")


class Skipped(Exception):
    """A case that cannot run here; its text is the reason."""


class World:
    """The long input, and what a finished run with one worker leaves beside
    it (each made once, by the first case that asks)."""

    def __init__(self, binary, made, sanitized):
        self.binary = binary
        self.sanitized = sanitized
        self._files = rc.Once(lambda: dict(zip(WORLD_INPUTS, (rc.RUX_INI.encode(),) + made())))
        self._lock = threading.Lock()
        self._complete = None

    @property
    def files(self):
        return self._files()

    def complete(self):
        with self._lock:
            if self._complete is None:
                self._complete = run_in(self.binary, WORLD_ARGS, {}, inputs_writer(self.files), "1")[3]
            return self._complete

    def compare(self, args, inputs, many=WORLD_MANY, **options):
        return compare(self.binary, args, {}, inputs, many=many, **options)


def mount(*args):
    """Mounts (the last argument is the mount point); returns the unmount.
    Where mounting is not permitted, the case is skipped."""
    try:
        done = subprocess.run(["mount"] + list(args), capture_output=True, text=True)
    except OSError as error:
        raise Skipped(f"no mount command: {error}")
    if done.returncode != 0:
        reason = (done.stderr.strip().splitlines() or [f"status {done.returncode}"])[0]
        raise Skipped(f"mount {' '.join(args[:-2])} not permitted here: {reason}")
    return lambda: subprocess.run(["umount", args[-1]], check=False)


def kilobytes(files):
    """The space that files take on a tmpfs, in KiB (whole pages)."""
    return 4 * sum(-(-len(content) // 4096) for content in files.values())


def on_tmpfs(size, files):
    """Inputs: a tmpfs of size KiB mounted on the scratch directory, holding files."""
    def inputs(scratch):
        unmount = mount("-t", "tmpfs", "-o", f"size={size}k", "tmpfs", scratch)
        try:
            inputs_writer(files)(scratch)
        except BaseException:
            unmount()
            raise
        return unmount
    return inputs


def strays(entries, names):
    return [f"{name} left" for name in sorted(set(entries) - set(names))]


def begins(complete, part):
    """Whether part is complete cut short: a prefix of it, where the current
    date (masked in complete) may itself be cut short at the end."""
    return complete.startswith(part) or any(
        complete.startswith(part[:len(part) - cut]) and complete.startswith(b"<NOW>", len(part) - cut)
        for cut in range(1, min(24, len(part) + 1)))


def layout_problems(entries, complete, old):
    """What is wrong with the files a run cut short left: in their order,
    the reports must be some complete ones, then at most one cut short, then
    the rest as they were (old: their old text; None: absent); no file
    besides the inputs and the reports."""
    states = ""
    for name in REPORT_NAMES:
        left = entries.get(name)
        if left == complete.get(name):
            states += "c"
        elif left == old:
            states += "o"
        elif isinstance(left, bytes) and begins(complete.get(name) or b"", left):
            states += "p"
        else:
            states += "x"
    problems = strays(entries, WORLD_INPUTS + tuple(REPORT_NAMES))
    if not re.fullmatch("c*p?o*", states):
        problems.append(f"reports complete (c), cut short (p), as they were (o) or else (x): {states}")
    return problems


def full_device_over_old(world):
    """The tmpfs holds the old reports and a quarter more: the new ones fit
    only in their place."""
    old = {name: world.complete()[name] for name in REPORT_NAMES}
    size = kilobytes(world.files) + kilobytes(old) * 5 // 4
    return world.compare(WORLD_ARGS, on_tmpfs(size, {**world.files, **old}), expect="success")


def full_device_empty(world):
    complete = world.complete()
    size = kilobytes(world.files) + kilobytes({name: complete[name] for name in REPORT_NAMES}) // 2
    return world.compare(WORLD_ARGS, on_tmpfs(size, world.files), expect=NO_SPACE,
                         check=lambda one: layout_problems(one[3], complete, None))


def bind_mounted(world):
    complete = world.complete()

    def inputs(scratch):
        inputs_writer({**world.files, "u.txt": OLD_TEXT, "other.txt": OLD_TEXT})(scratch)
        return mount("--bind", os.path.join(scratch, "other.txt"), os.path.join(scratch, "u.txt"))

    def target_written(one):
        return [] if one[3].get("other.txt") == complete["u.txt"] else ["other.txt does not hold the report"]
    return world.compare(WORLD_ARGS, inputs, expect="success", check=target_written)


def stdout_closed_early(world):
    def read_and_close(process, scratch):
        ready = select.select([process.stdout], [], [], TIMEOUT)[0]
        head = process.stdout.read(10) if ready else b""
        process.stdout.close()
        return head
    return world.compare(["f.sym", "-p", "-", "-u", "u.txt", "-t", "t.txt"], inputs_writer(world.files),
                         drive=read_and_close,
                         check=lambda one: strays(one[3], WORLD_INPUTS + ("u.txt", "t.txt")))


def terminated(world, report, begun):
    """Runs over old reports, sent SIGTERM once report's file no longer holds
    its old text (begun: once it holds some of the new): where they stop
    depends on timing, so each run is held to the layout alone."""
    complete = world.complete()
    inputs = inputs_writer({**world.files, **{name: OLD_TEXT for name in REPORT_NAMES}})

    def terminate(process, scratch):
        deadline = time.time() + TIMEOUT
        while process.poll() is None and time.time() < deadline:
            try:
                with open(os.path.join(scratch, report), "rb") as handle:
                    head = handle.read(len(OLD_TEXT) + 1)
            except OSError:
                break  # gone: the layout tells
            if head != OLD_TEXT and (head or not begun):
                break
            time.sleep(0.001)
        process.send_signal(signal.SIGTERM)

    problems = []
    for count in (WORKER_COUNTS[0],) + WORLD_MANY:
        for _ in range(1 if world.sanitized else 3):
            status, _, err, entries = run_in(world.binary, WORLD_ARGS, {}, inputs, count, drive=terminate)
            found = layout_problems(entries, complete, OLD_TEXT)
            if status not in (0, -signal.SIGTERM) or err:
                found.append(f"status {status}: {shorten(err)}")
            problems += [f"with {with_workers(count)}: {problem}" for problem in found]
    return problems


def write_fifo(path, content):
    try:
        with open(path, "wb") as fifo:
            fifo.write(content)
    except OSError:
        pass  # the reader went away: the run's result tells


class FifoWriter:
    """One thread that writes FIFOs in turn, each once, as one program
    feeding them would: the opening of each waits for its reader, so a FIFO
    is written only once the one before it is read."""

    def __init__(self, feeds):
        self._feeds = feeds  # (path, content) in the order they are written
        self._at = None      # the FIFO being opened or written now
        self._thread = threading.Thread(target=self._write, daemon=True)
        self._thread.start()

    def _write(self):
        for path, content in self._feeds:
            self._at = path
            write_fifo(path, content)
        self._at = None

    def release(self):
        """Waits, after the run, for the writer to end. A FIFO it still waits
        on (the run ended before reading it) gets a reader that comes and
        goes at once; so does the next, until the thread is seen to end."""
        deadline = time.monotonic() + TIMEOUT
        while self._thread.is_alive() and time.monotonic() < deadline:
            path = self._at
            if path:
                try:
                    os.close(os.open(path, os.O_RDONLY | os.O_NONBLOCK))
                except OSError:
                    pass
            self._thread.join(0.1)


def fifo_inputs(files, *fifo_names):
    """A function that writes `files` into a scratch directory, those named
    fifo_names as FIFOs that one thread writes in turn, each once; it
    returns what lets that thread go after the run."""
    def inputs(scratch):
        inputs_writer({name: content for name, content in files.items() if name not in fifo_names})(scratch)
        paths = [os.path.join(scratch, name) for name in fifo_names]
        for path in paths:
            os.mkfifo(path)
        return FifoWriter([(path, files[name]) for path, name in zip(paths, fifo_names)]).release
    return inputs


def fifo_symbol_file(world):
    """The symbol file a FIFO written once: loaded as the regular file is."""
    complete = world.complete()

    inputs = fifo_inputs(world.files, "f.sym")

    def as_regular(one):
        return [f"{name} differs from what a regular f.sym gives"
                for name in sorted(set(one[3]) | set(complete))
                if name != "f.sym" and one[3].get(name) != complete.get(name)]
    return world.compare(WORLD_ARGS, inputs, expect="success", check=as_regular)


def fifos_as_regular(world, args, extra, fifo_names):
    """The files fifo_names FIFOs that one writer feeds in turn, each once
    (extra: more files beside the world's): the run gives what it gives
    with regular files."""
    files = {**world.files, **extra}
    regular = run_in(world.binary, args, {}, inputs_writer(files), "1")

    inputs = fifo_inputs(files, *fifo_names)

    def as_regular(one):
        problems = [f"{name} differs from what regular files give"
                    for name, a, b in zip(("exit status", "standard output", "standard error"), one, regular)
                    if a != b]
        return problems + [f"{name} differs from what regular files give"
                           for name in sorted(set(one[3]) | set(regular[3]))
                           if name not in fifo_names and one[3].get(name) != regular[3].get(name)]
    return world.compare(args, inputs, expect="success", check=as_regular)


def fifo_data_file(world, args, extra):
    """The data file f.dat a FIFO written once (extra: more files beside
    it): the run gives what it gives with the regular file."""
    return fifos_as_regular(world, args, extra, ("f.dat",))


def restamped(content):
    """The data file with another stamp: a file told apart from the one it
    was made of wherever the stamps are printed."""
    return content[:12] + b"Thu Jan  1 00:00:00 2026" + content[36:]


def address_space(world):
    """The default number of workers needs no more than 64 MB of address
    space beyond the least in which one worker runs."""
    if world.sanitized:
        raise Skipped("the sanitizers reserve huge ranges of address space")
    inputs = inputs_writer(world.files)

    def limited(megabytes):
        return lambda: resource.setrlimit(resource.RLIMIT_AS, (megabytes << 20, megabytes << 20))

    def runs(megabytes):
        return run_in(world.binary, WORLD_ARGS, {}, inputs, "1", preexec=limited(megabytes))[0] == 0
    # In steps of 8 MB: nothing runs in none; where one worker does not run
    # in 256 MB, the comparison fails for it.
    low, high = 0, 32
    while high - low > 1:
        middle = (low + high) // 2
        low, high = (low, middle) if runs(8 * middle) else (middle, high)
    limit = 8 * high + 64
    return [f"limited to {limit} MB: {problem}"
            for problem in world.compare(WORLD_ARGS, inputs, expect="success", many=(None,), preexec=limited(limit))]


def default_takes_workers(world):
    """On this input the program left to pick starts threads: else the
    comparisons with the default would compare one worker with one. Its
    threads, once started, stay to its end. The last report, the JSON
    report, goes to a pipe that is not read until the threads are counted:
    once its first bytes are there, every step that could have started them
    has begun, and the run cannot end before the pipe is read (the report is
    far longer than the pipe holds)."""
    if len(os.sched_getaffinity(0)) < 2:
        raise Skipped("one core: the default is one worker")
    found = []

    def count_threads(process, scratch):
        pipe = process.stdout.fileno()
        deadline = time.monotonic() + TIMEOUT
        while process.poll() is None and time.monotonic() < deadline:
            if struct.unpack("i", fcntl.ioctl(pipe, termios.FIONREAD, b"\0" * 4))[0] > 0:
                threads = len(os.listdir(f"/proc/{process.pid}/task"))
                if process.poll() is not None:
                    found.append("the run ended before its threads were counted")
                elif threads < 2:
                    found.append("the default ran on one thread alone")
                return b""
            time.sleep(0.01)
        found.append("the JSON report never reached its pipe")
        return b""
    run_in(world.binary, WORLD_ARGS[:-1] + ["-"], {}, inputs_writer(world.files), None, drive=count_threads)
    return found


WORLD_CASES = (
    ("a full device over old reports", full_device_over_old),
    ("a full device, empty", full_device_empty),
    ("a bind-mounted report", bind_mounted),
    ("standard output closed early", stdout_closed_early),
    ("SIGTERM once the first report's file is opened", lambda world: terminated(world, "p.txt", False)),
    ("SIGTERM once the XML report is begun", lambda world: terminated(world, "r.xml", True)),
    ("a FIFO symbol file", fifo_symbol_file),
    ("a FIFO data file in a report run", lambda world: fifo_data_file(world, WORLD_ARGS, {})),
    ("a FIFO data file in a contents listing",
     lambda world: fifo_data_file(world, ["f.sym", "f.dat", "-L"], {})),
    ("a FIFO data file added to another",
     lambda world: fifo_data_file(world, ["f.dat", "g.dat", "-a", "all.dat"], {"g.dat": world.files["f.dat"]})),
    # A FIFO named twice gives its contents to each naming, as a regular
    # file named twice does.
    ("a FIFO symbol file named twice",
     lambda world: fifos_as_regular(world, ["f.sym", "f.sym", "f.dat"] + REPORTS, {}, ("f.sym",))),
    ("a FIFO data file named twice in a report run",
     lambda world: fifos_as_regular(world, ["f.sym", "f.dat", "f.dat"] + REPORTS, {}, ("f.dat",))),
    ("a FIFO data file named twice, added",
     lambda world: fifos_as_regular(world, ["f.dat", "f.dat", "-a", "all.dat"], {}, ("f.dat",))),
    ("a FIFO symbol file named twice, listed",
     lambda world: fifos_as_regular(world, ["-l", "f.sym", "f.sym"], {}, ("f.sym",))),
    ("a FIFO data file named twice in a contents listing",
     lambda world: fifos_as_regular(world, ["f.dat", "f.dat", "-L"], {}, ("f.dat",))),
    # Two FIFOs fed in turn by one writer, each more than a pipe holds: the
    # second is opened only once the first is read.
    ("two FIFO data files fed in turn in a report run",
     lambda world: fifos_as_regular(world, ["f.sym", "f.dat", "g.dat"] + REPORTS,
                                    {"g.dat": restamped(world.files["f.dat"])}, ("f.dat", "g.dat"))),
    ("two FIFO data files fed in turn in a contents listing",
     lambda world: fifos_as_regular(world, ["f.dat", "g.dat", "-L"], {"g.dat": restamped(world.files["f.dat"])},
                                    ("f.dat", "g.dat"))),
    ("two FIFO data files fed in turn, added",
     lambda world: fifos_as_regular(world, ["f.dat", "g.dat", "-a", "all.dat"],
                                    {"g.dat": restamped(world.files["f.dat"])}, ("f.dat", "g.dat"))),
    ("the same address-space limit", address_space),
    ("the default takes several workers", default_takes_workers),
)


def rough_cost(job):
    """What a run of the list roughly costs, for dealing them out over the
    groups: a world case runs the long input several times over (the
    address-space case some ten times, while it searches the least limit
    of one worker), a long case three times; an end-to-end case is the
    least."""
    label = job[0]
    for prefix, cost in (("world: the same address-space limit", 300), ("world: ", 100), ("long ", 40),
                         ("case ", 1)):
        if label.startswith(prefix):
            return cost
    return 4


def outcome(job):
    """(label, problems, the reason it was skipped or None)."""
    label, run = job
    try:
        return label, run(), None
    except Skipped as reason:
        return label, [], str(reason)


def main(argv):
    sanitized = "--sanitized" in argv[1:]
    args, group = rc.take_group([arg for arg in argv[1:] if arg != "--sanitized"])
    args, inputs_dir = rc.take_inputs_dir(args)
    if len(args) != 2:
        print(__doc__)
        return 2
    binary, source_dir = os.path.abspath(args[0]), os.path.abspath(args[1])
    gen = os.path.join(source_dir, "bench", "gen.py")

    root = inputs_dir or tempfile.mkdtemp(prefix="ruxpost_workers_gen_")
    try:
        large = large_input(gen, root, LONG_FILES)
        world = World(binary, large_input(gen, root, SANITIZED_WORLD_FILES) if sanitized else large, sanitized)
        small = generated_inputs(gen, root)
        # The longest first.
        jobs = [("world: " + label, lambda case=case: case(world)) for label, case in WORLD_CASES]
        jobs += long_jobs(binary, large)
        cases = os.path.join(source_dir, "tests", "e2e", "cases")
        jobs += [("case " + name, e2e_job(binary, os.path.join(cases, name)))
                 for name in sorted(os.listdir(cases)) if os.path.isdir(os.path.join(cases, name))]
        jobs += generated_jobs(binary, small)
        jobs += existing_jobs(binary, small, GENERATED[-1][0], cases)
        with ThreadPoolExecutor(max_workers=rc.group_threads(group)) as pool:
            results = list(pool.map(outcome, rc.of_group(jobs, group, rough_cost)))
    finally:
        if not inputs_dir:
            shutil.rmtree(root, ignore_errors=True)

    failed = skipped = 0
    for label, problems, reason in results:
        if reason:
            skipped += 1
            print(f"SKIP {label}: {reason}")
        if problems:
            failed += 1
            print(f"FAIL {label}:")
            for problem in problems:
                print("    " + problem)
    print(f"{len(results) - failed - skipped} of {len(results)} runs agree with {WORKER_COUNTS[0]} and "
          f"{' and '.join(WORKER_COUNTS[1:])} workers (the world cases: with 8 and the default), {skipped} skipped"
          + rc.group_text(group))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
