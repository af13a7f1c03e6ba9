#!/usr/bin/env python3
"""Worker-count test: the same runs with one worker and with many must do
exactly the same thing. RUXPOST_WORKERS (read only by the tests and the
benchmark) sets the number of worker threads of the report run; every run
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
  found), and loaded twice in one run.

    workers_test.py RUXPOST SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import robust_common as rc  # noqa: E402

WORKER_COUNTS = ("1", "3", "8")
VIEWS = ([], ["-ff"], ["-fd"], ["-fc"], ["-fmcdc"])
REPORTS = ["-p", "p.txt", "-u", "u.txt", "-t", "t.txt", "-x", "r.xml", "-j", "j.json"]
GENERATED = (  # name, gen.py options
    ("function", ["--mode", "function"]),
    ("decision", ["--mode", "decision"]),
    ("multicondition", ["--mode", "multicondition"]),
    ("mixed", ["--mode", "mixed"]),
    ("timed", ["--mode", "mixed", "--timing"]),
)
GENERATED_FILES = 40
TIMEOUT = 300  # seconds per run; generous for the sanitizer builds
DATE = re.compile(rb"[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}")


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
    return DATE.sub(lambda m: b"<NOW>" if m.group(0) in texts else m.group(0), content)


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


def run_in(binary, args, env, inputs, workers, zone=None):
    """Runs binary with args in a new scratch directory filled by
    inputs(scratch). Returns (status, stdout, stderr, entries)."""
    scratch = tempfile.mkdtemp(prefix="ruxpost_workers_")
    try:
        inputs(scratch)
        full_env = rc.environment(env)
        full_env["RUXPOST_WORKERS"] = workers
        start = time.time()
        try:
            done = subprocess.run([binary] + args, cwd=scratch, env=full_env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
            status, out, err = done.returncode, done.stdout, done.stderr
        except subprocess.TimeoutExpired as expired:
            status, out, err = None, expired.stdout or b"", expired.stderr or b""
        texts = now_texts(start, time.time(), zone)
        return status, mask_now(out, texts), mask_now(err, texts), snapshot(scratch, texts)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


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
            problems.append(f"no end within {TIMEOUT} s with {count} workers")
        elif rc.SANITIZER.search(run[2].decode("latin-1")):
            problems.append(f"sanitizer report with {count} workers: {shorten(run[2])}")
    return problems


def shorten(value):
    text = repr(value)
    return text if len(text) <= 300 else text[:300] + "..."


def compare(binary, args, env, inputs, zone=None, expect=None):
    """Runs with one worker and with many; returns the problems found. With
    expect ("success" or "error"), the run with one worker must end so."""
    one = run_in(binary, args, env, inputs, WORKER_COUNTS[0], zone)
    problems = []
    for count in WORKER_COUNTS[1:]:
        many = run_in(binary, args, env, inputs, count, zone)
        problems += [f"with {count} workers: {problem}" for problem in differences(one, many, count)]
    if expect == "success" and (one[0] != 0 or one[2]):
        problems.append(f"want success, got status {one[0]}: {shorten(one[2])}")
    if expect == "error":
        lines = one[2].decode("latin-1").splitlines()
        if one[0] != 1 or not lines or not rc.ERROR_LINE.fullmatch(lines[-1]):
            problems.append(f"want an error, got status {one[0]}: {shorten(one[2])}")
    return problems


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

def generate(gen, root):
    """Writes the generated inputs under root/<name>/; returns the names."""
    def one(entry):
        name, options = entry
        out = os.path.join(root, name)
        subprocess.run([sys.executable, gen, "--files", str(GENERATED_FILES), "--out", out, "--jobs", "1"]
                       + options, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return name
    with ThreadPoolExecutor(max_workers=len(GENERATED)) as pool:
        return list(pool.map(one, GENERATED))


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


def generated_jobs(binary, root, names):
    jobs = []
    for name in names:
        symbols = read(os.path.join(root, name, "big.sym"))
        data = read(os.path.join(root, name, "big.dat"))
        for damage, change, expect in DAMAGES:
            files = {"rux.ini": rc.RUX_INI.encode(), "big.sym": change(symbols), "big.dat": data}

            inputs = inputs_writer(files)
            for view in VIEWS:
                args = ["big.sym", "big.dat"] + view + REPORTS
                label = f"generated {name} {damage} {' '.join(view) or 'default view'}"
                jobs.append((label, lambda a=args, i=inputs, e=expect: compare(binary, a, {}, i, expect=e)))
    return jobs


OLD_TEXT = b"the report of an earlier run\n"


def existing_jobs(binary, root, name, cases):
    """The five reports over files that exist, and reports that share a file."""
    symbols = read(os.path.join(root, name, "big.sym"))
    data = read(os.path.join(root, name, "big.dat"))
    jobs = []
    # A probe before the first function of a file: loaded, then refused by
    # the walk of every report, the first of which fails.
    misplaced = read(os.path.join(cases, "lst_probe_before_function", "input", "p.sym"))
    files = {"rux.ini": rc.RUX_INI.encode(), "p.sym": misplaced}
    for report in REPORTS[1::2]:
        files[report] = OLD_TEXT
    jobs.append(("existing reports, a report walk that fails",
                 lambda i=inputs_writer(files): compare(binary, ["p.sym"] + REPORTS, {}, i, expect="error")))
    # The same far into a generated input, whose reports write megabytes
    # before it: the time listing passes the untimed files by and is
    # complete, the XML report fails part-way, the JSON report's file stays
    # as it was (and the same with the JSON report first, the two reports
    # being formed in one walk); and the first report written to a full
    # device, whose failure to write comes before the record that fails when
    # the report writes more than a chunk before it, and after it when not.
    generated = with_misplaced_probe(read(os.path.join(root, "mixed", "big.sym")), 0.7)
    files = {"rux.ini": rc.RUX_INI.encode(), "big.sym": generated, "t.txt": OLD_TEXT, "r.xml": OLD_TEXT,
             "j.json": OLD_TEXT}
    for label, reports in (("the XML report fails after a complete one", ["-t", "t.txt", "-x", "r.xml", "-j", "j.json"]),
                           ("the JSON report fails before the XML report", ["-t", "t.txt", "-j", "j.json", "-x", "r.xml"]),
                           ("a full device, written to first", ["-x", "/dev/full", "-j", "j.json"]),
                           ("a full device, failing first", ["-p", "/dev/full", "-x", "r.xml"])):
        jobs.append((f"existing reports, {label}",
                     lambda r=reports, i=inputs_writer(files): compare(binary, ["big.sym"] + r, {}, i,
                                                                         expect="error")))
    for damage, change, expect in DAMAGES[:1] + DAMAGES[3:4]:
        files = {"rux.ini": rc.RUX_INI.encode(), "big.sym": change(symbols), "big.dat": data}
        for report in REPORTS[1::2]:
            files[report] = OLD_TEXT
        inputs = inputs_writer(files)
        jobs.append((f"existing reports {name} {damage}",
                     lambda i=inputs, e=expect: compare(binary, ["big.sym", "big.dat"] + REPORTS, {}, i, expect=e)))

    def linked(scratch):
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


def long_jobs(binary, gen, root):
    out = os.path.join(root, "long")
    subprocess.run([sys.executable, gen, "--files", str(LONG_FILES), "--out", out, "--jobs", "1"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    symbols = read(os.path.join(out, "big.sym"))
    data = read(os.path.join(out, "big.dat"))
    jobs = []
    once = ["big.sym", "big.dat", "-p", "p.txt"]
    # Loaded twice, every description is repeated: the lines loaded first are
    # dropped and their memory given back while loading goes on.
    twice = ["big.sym", "big.sym", "big.dat", "-p", "p.txt"]
    for damage, change, args, expect in (("intact", lambda c: c, once, "success"),
                                         ("refused-early", lambda c: with_refused_line(c, 0.05), once, "error"),
                                         ("loaded-twice", lambda c: c, twice, "success")):
        files = {"rux.ini": rc.RUX_INI.encode(), "big.sym": change(symbols), "big.dat": data}

        inputs = inputs_writer(files)
        jobs.append((f"long {damage}", lambda a=args, i=inputs, e=expect: compare(binary, a, {}, i, expect=e)))
    return jobs


def main(argv):
    args = argv[1:]
    if len(args) != 2:
        print(__doc__)
        return 2
    binary, source_dir = os.path.abspath(args[0]), os.path.abspath(args[1])
    gen = os.path.join(source_dir, "bench", "gen.py")

    cases = os.path.join(source_dir, "tests", "e2e", "cases")
    jobs = [("case " + name, e2e_job(binary, os.path.join(cases, name)))
            for name in sorted(os.listdir(cases)) if os.path.isdir(os.path.join(cases, name))]

    root = tempfile.mkdtemp(prefix="ruxpost_workers_gen_")
    try:
        names = generate(gen, root)
        jobs += generated_jobs(binary, root, names)
        jobs += existing_jobs(binary, root, names[-1], cases)
        jobs += long_jobs(binary, gen, root)
        with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            results = list(pool.map(lambda job: (job[0], job[1]()), jobs))
    finally:
        shutil.rmtree(root, ignore_errors=True)

    failed = 0
    for label, problems in results:
        if problems:
            failed += 1
            print(f"FAIL {label}:")
            for problem in problems:
                print("    " + problem)
    print(f"{len(results) - failed} of {len(results)} runs agree with {WORKER_COUNTS[0]} and "
          f"{' and '.join(WORKER_COUNTS[1:])} workers")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
