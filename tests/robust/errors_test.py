#!/usr/bin/env python3
"""Numbered errors that need more than an end-to-end case can set up, each
reached through the real program with its exact text and exit status:

- write errors (17) on a full device, for every report, standard output and
  both kinds of -a target; the device stays what it was;
- close errors (6), with fclose made to fail for one file (LD_PRELOAD), for
  every file the program writes or reads;
- the replacement of an -a target, its calls recorded and failed by the same
  library: synced before it is named and renamed, the old target left by a
  failed sync or fchmod;
- a merge killed while it writes its target, stopped (LD_PRELOAD) at twelve
  points of the writing, before the new target has a name: it leaves nothing
  but the old target, with its mode and its symbolic link;
- out of memory (15) under address-space limits from the lowest one under
  which the program starts at all up to what the input needs: every run ends with
  status 0, or 1 and one error line, never by a signal (skipped under the
  sanitizers, which reserve address space of their own).

    errors_test.py RUXPOST SOURCE_DIR FAIL_CLOSE_LIBRARY [--sanitized] [--group I/N]

--group I/N runs the I-th of N groups of the sections (see robust_common;
each memory limit sweep is a section of its own).
"""
import array
import os
import re
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import robust_common as rc  # noqa: E402

FULL = "No space left on device"
IO = "Input/output error"


def read(path):
    with open(path, "rb") as handle:
        return handle.read()


class Suite:
    def __init__(self):
        self.passed = 0
        self.failed = 0
        self.skipped = 0

    def record(self, name, problems, run=None):
        if problems:
            self.failed += 1
            print(f"FAIL {name}: {'; '.join(problems)}")
            if run is not None:
                print(rc.describe(run))
        else:
            self.passed += 1
            print(f"ok   {name}")

    def skip(self, name, why):
        self.skipped += 1
        print(f"skip {name}: {why}")


def expect(run, status, stderr):
    problems = list(run.problems)
    if run.status != status:
        problems.append(f"want status {status}, got {run.status}")
    if run.err != stderr:
        problems.append(f"want stderr {stderr!r}")
    return problems


# --- Write errors on a full device ---

def make_full_device(path):
    os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 7))


def device_kept(scratch, name="full"):
    mode = os.lstat(os.path.join(scratch, name)).st_mode
    return [] if stat.S_ISCHR(mode) else [f"{name} is no longer a device"]


def write_error_cases(suite, binary, inputs):
    probe_dir = tempfile.mkdtemp(prefix="ruxpost_robust_")
    try:
        make_full_device(os.path.join(probe_dir, "full"))
    except OSError as failure:
        suite.skip("write errors", f"no device node can be made here ({failure.strerror})")
        return
    finally:
        shutil.rmtree(probe_dir, ignore_errors=True)

    def with_device(scratch):
        make_full_device(os.path.join(scratch, "full"))

    def link_to_device(link):
        def setup(scratch):
            with_device(scratch)
            os.symlink("full", os.path.join(scratch, link))
        return setup

    def link_kept(link):
        def check(scratch):
            problems = device_kept(scratch)
            if not os.path.islink(os.path.join(scratch, link)):
                problems.append(f"{link} is no longer a symbolic link")
            return problems
        return check

    reports = [("-p", "profile"), ("-u", "untested"), ("-t", "timing"), ("-x", "XML"), ("-j", "JSON")]
    for option, what in reports:
        run = rc.run_program(binary, ["calc.sym", option, "full"], inputs, setup=with_device, check=device_kept)
        suite.record(f"17 {what} report on a full device",
                     expect(run, 1, f"RUXPost error 17: Cannot write file full: {FULL}\n"), run)
        run = rc.run_program(binary, ["calc.sym", option, "-"], inputs, setup=with_device, check=device_kept,
                             stdout_name="full")
        suite.record(f"17 {what} report on standard output, a full device",
                     expect(run, 1, f"RUXPost error 17: Cannot write file stdout: {FULL}\n"), run)
    for option in ("-l", "-L"):
        run = rc.run_program(binary, [option, "calc.sym", "calc.dat"], inputs, setup=with_device,
                             check=device_kept, stdout_name="full")
        suite.record(f"17 contents listing {option} on a full device",
                     expect(run, 1, f"RUXPost error 17: Cannot write file stdout: {FULL}\n"), run)

    run = rc.run_program(binary, ["calc.dat", "-a", "t.dat"], inputs, setup=link_to_device("t.dat"),
                         check=link_kept("t.dat"))
    suite.record("17 data target linked to a full device",
                 expect(run, 1, f"RUXPost error 17: Cannot write file t.dat: {FULL}\n"), run)
    run = rc.run_program(binary, ["calc.sym", "-a", "t.sym"], inputs, setup=link_to_device("t.sym"),
                         check=link_kept("t.sym"))
    suite.record("17 symbol target linked to a full device",
                 expect(run, 1, f"RUXPost error 17: Cannot write file t.sym: {FULL}\n"), run)


# --- Special files where an input is only tried ---

def special_file_cases(suite, binary, inputs):
    """A FIFO without a writer where a partner data file, MON.dat or a
    configuration file of the search is only tried counts as a file that
    does not open, and the run goes on without it; a directory there still
    fails when it is read."""
    plain = rc.run_program(binary, ["calc.sym", "-p", "p.txt"], {"rux.ini": inputs["rux.ini"],
                                                                  "calc.sym": inputs["calc.sym"]}, collect=["p.txt"])

    def fifo(*names):
        def setup(scratch):
            for name in names:
                os.mkfifo(os.path.join(scratch, name))
        return setup

    def undated(listing):
        # The two runs may fall in different seconds: the date the listing
        # was produced at is no part of the comparison.
        if listing is None:
            return None
        return re.sub(rb"(?m)^(Listing produced at +: ).*$", rb"\1", listing)

    def same_listing(run):
        problems = [] if run.status == 0 and run.err == "" else [f"status {run.status}, stderr {run.err!r}"]
        if undated(run.files.get("p.txt")) != undated(plain.files.get("p.txt")):
            problems.append("listing differs from the run without the file")
        return problems

    cases = [
        ("partner data file", ["calc.sym", "-p", "p.txt"], {"calc.sym": inputs["calc.sym"]}, ("calc.dat",), None),
        ("MON.dat", ["-p", "p.txt"], {"MON.sym": inputs["calc.sym"]}, ("MON.dat",), None),
        ("./rux.ini", ["-c", "real.ini", "calc.sym", "-p", "p.txt"], {"calc.sym": inputs["calc.sym"]},
         ("rux.ini",), None),
        ("RUXINIT and RUXHOME files", ["calc.sym", "-p", "p.txt"], {"calc.sym": inputs["calc.sym"], "home": None},
         ("q.ini", "home/rux.ini"), {"RUXINIT": "q.ini;real.ini", "RUXHOME": "home"}),
    ]
    for what, args, files, fifos, env in cases:
        files = dict(files)
        files["real.ini" if "rux.ini" in fifos or env else "rux.ini"] = inputs["rux.ini"]
        run = rc.run_program(binary, args, files, env=env, setup=fifo(*fifos), collect=["p.txt"], timeout=20)
        if "MON.sym" in files and run.files.get("p.txt"):
            run.files["p.txt"] = run.files["p.txt"].replace(b"MON.sym", b"calc.sym")
        suite.record(f"FIFO without a writer as {what}", same_listing(run), run)

    run = rc.run_program(binary, ["calc.sym", "-p", "p.txt"], {"rux.ini": inputs["rux.ini"],
                                                                "calc.sym": inputs["calc.sym"], "calc.dat": None})
    suite.record("16 partner data file that is a directory",
                 expect(run, 1, "RUXPost error 16: Cannot read file calc.dat: Is a directory\n"), run)


# --- Close errors ---

def preloaded(library, settings):
    """The environment of a run with the test library preloaded and its settings."""
    env = dict(settings, LD_PRELOAD=library)
    # A preloaded library ahead of the sanitizer runtime is fine here.
    asan = os.environ.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
    return env


def close_error_cases(suite, binary, inputs, library):
    env = preloaded(library, {"ROBUST_FAIL_CLOSE": "close."})
    files = dict(inputs)
    files["close.sym"] = inputs["calc.sym"]
    files["close.dat"] = inputs["calc.dat"]
    files["close.opt"] = b"calc.sym -p p.txt\n"
    files["close.ini"] = b"TICK = 2\n"
    files["close.d"] = None  # the directory of the targets

    def nothing_left(*names):
        def check(scratch):
            found = os.listdir(scratch) + ["close.d/" + n for n in os.listdir(os.path.join(scratch, "close.d"))]
            left = [n for n in found if n not in files and n not in names]
            return [f"files left behind: {left}"] if left else []
        return check

    cases = [
        ("profile report", ["calc.sym", "-p", "close.txt"], "close.txt", ("close.txt",)),
        ("untested report", ["calc.sym", "-u", "close.txt"], "close.txt", ("close.txt",)),
        ("timing report", ["calc.sym", "-t", "close.txt"], "close.txt", ("close.txt",)),
        ("XML report", ["calc.sym", "-x", "close.xml"], "close.xml", ("close.xml",)),
        ("JSON report", ["calc.sym", "-j", "close.json"], "close.json", ("close.json",)),
        # A target is closed before it is named: its directory carries the name.
        ("data target", ["calc.dat", "-a", "close.d/out.dat"], "close.d/out.dat", ()),
        ("symbol target", ["calc.sym", "-a", "close.d/out.sym"], "close.d/out.sym", ()),
        ("symbol file read", ["close.sym", "-p", "p.txt"], "close.sym", ()),
        ("data file read", ["calc.sym", "close.dat", "-p", "p.txt"], "close.dat", ()),
        ("data file added", ["close.dat", "-a", "out.dat"], "close.dat", ()),
        ("options file", ["@close.opt"], "close.opt", ()),
        ("configuration file", ["-c", "close.ini", "calc.sym", "-p", "p.txt"], "close.ini", ()),
    ]
    for what, args, name, may_stay in cases:
        run = rc.run_program(binary, args, files, env=env, check=nothing_left(*may_stay))
        suite.record(f"6 close of the {what}",
                     expect(run, 1, f"RUXPost error 6: Cannot close file {name}: {IO}\n"), run)


# --- The replacement of a merge target ---

def makes_unnamed_files(directory):
    try:
        os.close(os.open(directory, getattr(os, "O_TMPFILE", 0) | os.O_WRONLY, 0o600))
        return True
    except (OSError, AttributeError):
        return False


def replacement_cases(suite, binary, inputs, library):
    """The calls that replace an -a target, recorded in order by the test
    library: the new file gets the owner and the mode, is synced, named and
    at once renamed over the target, and the directory is synced after the
    rename. A failed sync or fchmod of the new file ends the run with the
    write or create error and leaves the old target and nothing else; a
    failed sync of the directory, after the rename, or an owner the run may
    not set, still gives the new target. A dangling symbolic link whose merge
    fails leaves the link and nothing new where it leads."""
    logs = tempfile.mkdtemp(prefix="ruxpost_robust_")
    old = b"old target\n"
    mode = 0o640
    try:
        for kind, source, target, head in (("data", "calc.dat", "t.dat", b"RUX++ dat 8|"),
                                           ("symbol", "calc.sym", "t.sym", b"RUX++ sym 8\n")):
            files = {"rux.ini": inputs["rux.ini"], source: inputs[source]}

            def with_old_target(scratch, target=target):
                path = os.path.join(scratch, target)
                with open(path, "wb") as handle:
                    handle.write(old)
                os.chmod(path, mode)

            def dangling(scratch, target=target):
                os.mkdir(os.path.join(scratch, "kept"))
                os.symlink("kept/" + target, os.path.join(scratch, target))

            def outcome(scratch, new, target=target, head=head, linked=False):
                """Problems of the target and the files beside it after the run."""
                path = os.path.join(scratch, target)
                problems = []
                left = sorted(os.listdir(scratch)) + ([f"kept/{n}" for n in os.listdir(os.path.join(scratch, "kept"))]
                                                      if linked else [])
                want = sorted(list(files) + [target] + (["kept"] if linked else []))
                if left != want:
                    problems.append(f"files left: {left}")
                if linked:
                    if not os.path.islink(path):
                        problems.append(f"{target} is no longer a symbolic link")
                    return problems
                content = read(path)
                if new and not content.startswith(head):
                    problems.append(f"the target is not the new {kind} file")
                if not new and content != old:
                    problems.append("the old target changed")
                if stat.S_IMODE(os.stat(path).st_mode) != mode:
                    problems.append(f"the target's mode is {stat.S_IMODE(os.stat(path).st_mode):o}")
                return problems

            def calls(scratch, log, target=target):
                """The recorded calls, the scratch directory as D, an unnamed
                file as D/#new and a temporary name's letters as *."""
                with open(log) as handle:
                    text = handle.read()
                text = text.replace(os.path.realpath(scratch), "D")
                text = re.sub(r"#\d+ \(deleted\)", "#new", text)
                return re.sub(re.escape(target) + r"\.tmp[A-Za-z0-9]{6}", target + ".tmp*", text).splitlines()

            log = os.path.join(logs, target + ".log")
            unnamed = makes_unnamed_files(logs)
            new_file = "D/#new" if unnamed else f"D/{target}.tmp*"
            want_calls = [f"fchown {new_file}", f"fchmod {new_file}", f"fsync {new_file}"]
            want_calls += [f"linkat D/#new {target}.tmp*"] if unnamed else []
            want_calls += [f"rename {target}.tmp* {target}", "fsync D"]

            def traced(scratch, log=log):
                problems = outcome(scratch, True)
                recorded = calls(scratch, log)
                if recorded != want_calls:
                    problems.append(f"calls {recorded}, want {want_calls}")
                return problems

            run = rc.run_program(binary, [source, "-a", target], files, setup=with_old_target, check=traced,
                                 env=preloaded(library, {"ROBUST_CALL_LOG": log}))
            suite.record(f"{kind} target synced before it is named and renamed", expect(run, 0, ""), run)

            failures = [
                ("sync of the new file", "fsync", 1, f"RUXPost error 17: Cannot write file {target}: {IO}\n"),
                ("fchmod of the new file", "fchmod", 1,
                 f"RUXPost error 8: Cannot create file {target}: Operation not permitted\n"),
                ("sync of the directory after the rename", "fsync-directory", 0, ""),
                ("fchown of the new file", "fchown", 0, ""),
            ]
            for what, call, status, message in failures:
                run = rc.run_program(binary, [source, "-a", target], files, setup=with_old_target,
                                     check=lambda scratch, status=status: outcome(scratch, status == 0),
                                     env=preloaded(library, {"ROBUST_FAIL_CALL": call}))
                suite.record(f"{kind} target, failed {what}", expect(run, status, message), run)

            run = rc.run_program(binary, [source, "-a", target], files, setup=dangling,
                                 check=lambda scratch: outcome(scratch, False, linked=True),
                                 env=preloaded(library, {"ROBUST_FAIL_CALL": "fsync"}))
            suite.record(f"{kind} target, a dangling link, failed sync of the new file",
                         expect(run, 1, f"RUXPost error 17: Cannot write file {target}: {IO}\n"), run)
    finally:
        shutil.rmtree(logs, ignore_errors=True)


# --- A merge killed while it writes its target ---

KILL_SIGNALS = (signal.SIGKILL, signal.SIGTERM, signal.SIGINT)
KILLS = 12
TARGET_MODE = 0o640
# A bound on a merge run (a fraction of a second on a quiet machine), only so
# that a run that hangs is told.
RUN_BOUND = 300


def long_data_file(records, seed):
    """A valid data file of some 230 KB a record; the counters are runs of
    small numbers that begin where seed and the record's number say, so that
    two files of other seeds add up to a third content."""
    f, j, d, c = 30000, 8000, 8000, 4000
    words = f + j + 2 * d + c
    pattern = array.array("I", range(1000))
    counters = pattern * (words // len(pattern) + 2)
    out = bytearray(b"RUX++ dat 8|Mon Dec 14 12:00:00 2026")
    out += struct.pack("<3I", 0x12345678, 0x9ABCDEF0, records)
    for number in range(records):
        name = f"src/long_{number}.c".encode()
        out += struct.pack("<10I", 0x12345678, len(name), 1765000000, 0, 0, f, j, d, c, 0) + name
        start = (seed + number) % len(pattern)
        out += counters[start:start + words].tobytes()
    return bytes(out + b"[EOF DATAFILE]")


def unstamped(content):
    """A data file without the date it was written at."""
    return content[:12] + content[36:]


def new_target_descriptor(pid, directories, names):
    """The /proc path of the descriptor through which the run writes its new
    target (a file without a name, or one of a name not in names), or None."""
    fd_dir = f"/proc/{pid}/fd"
    for fd in os.listdir(fd_dir):
        try:
            directory, name = os.path.split(os.readlink(os.path.join(fd_dir, fd)))
        except OSError:
            continue
        if directory in directories and name not in names:
            return os.path.join(fd_dir, fd)
    return None


def wait_for(pid, options, seconds):
    """The status that waitpid gives for pid with options (WUNTRACED: also
    once it is stopped), or None when it gives none within seconds."""
    deadline = time.monotonic() + seconds
    while True:
        done, status = os.waitpid(pid, options | os.WNOHANG)
        if done:
            return status
        if time.monotonic() > deadline:
            return None
        time.sleep(0.01)


def default_signals():
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)


def killed_merge_cases(suite, binary, inputs, library):
    """A merge of two long data files over an old target (mode 640, for every
    second run a symbolic link into a directory), stopped by the preloaded
    library once its new target, still without a name, holds some share of
    its bytes, from none to eleven twelfths, and killed there with SIGKILL,
    SIGTERM or SIGINT. The run leaves the inputs and the old target alone,
    with its mode, and the link still a link. A merge that is not stopped
    is as wrong as one that leaves another file: the point of the kill is
    the test's choice, whatever else the machine is doing."""
    probe = tempfile.mkdtemp(prefix="ruxpost_robust_")
    try:
        if not os.path.isdir("/proc/self/fd"):
            suite.skip("merge killed while it writes", "no /proc/self/fd")
            return
        try:
            os.close(os.open(probe, getattr(os, "O_TMPFILE", 0) | os.O_WRONLY, 0o600))
        except (OSError, AttributeError) as failure:
            suite.skip("merge killed while it writes", f"the file system refuses unnamed files ({failure})")
            return
    finally:
        shutil.rmtree(probe, ignore_errors=True)

    files = {"rux.ini": inputs["rux.ini"], "a.dat": long_data_file(48, 1), "b.dat": long_data_file(48, 500)}
    old = inputs["calc.dat"]
    # The inputs are written once and linked into the scratch directory of every run.
    source = tempfile.mkdtemp(prefix="ruxpost_robust_")
    for name, content in files.items():
        with open(os.path.join(source, name), "wb") as handle:
            handle.write(content)

    def where_stopped(pid, directories, at_least):
        """What is wrong with the place where the run stopped: it must hold
        its new target open, without a name, with at_least bytes in it."""
        descriptor = new_target_descriptor(pid, directories, set(files) | {"all.dat"})
        if descriptor is None:
            return ["stopped without a new target open"]
        status = os.stat(descriptor)
        if status.st_nlink != 0 or status.st_size < at_least:
            return [f"stopped where the new target has {status.st_nlink} names and {status.st_size} bytes"]
        return []

    def run(linked, kill=None):
        """(problems, the target's content)."""
        scratch = os.path.realpath(tempfile.mkdtemp(prefix="ruxpost_robust_"))
        try:
            for name in files:
                os.link(os.path.join(source, name), os.path.join(scratch, name))
            kept = os.path.join(scratch, "kept")
            target = os.path.join(kept, "all.dat") if linked else os.path.join(scratch, "all.dat")
            if linked:
                os.makedirs(kept)
            with open(target, "wb") as handle:
                handle.write(old)
            os.chmod(target, TARGET_MODE)
            if linked:
                os.symlink("kept/all.dat", os.path.join(scratch, "all.dat"))
            env = rc.environment(preloaded(library, {"ROBUST_STOP_WRITTEN": str(kill[1])}) if kill else None)
            problems = []
            with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
                process = subprocess.Popen([binary, "a.dat", "b.dat", "-a", "all.dat"], cwd=scratch, env=env,
                                           stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                           preexec_fn=default_signals)
                # The run is waited for here, not by the Popen object.
                status = wait_for(process.pid, os.WUNTRACED if kill else 0, RUN_BOUND)
                if kill and status is not None and os.WIFSTOPPED(status):
                    problems += where_stopped(process.pid, {scratch, kept}, kill[1])
                    os.kill(process.pid, kill[0])
                    if kill[0] != signal.SIGKILL:
                        os.kill(process.pid, signal.SIGCONT)
                    status = wait_for(process.pid, 0, RUN_BOUND)
                elif kill and status is not None:
                    process.returncode = os.waitstatus_to_exitcode(status)
                    return [f"the merge was not stopped while it wrote its target (status "
                            f"{process.returncode})"], None
                if status is None:
                    os.kill(process.pid, signal.SIGKILL)
                    os.waitpid(process.pid, 0)
                    process.returncode = -signal.SIGKILL
                    return problems + [f"the run did not end within {RUN_BOUND} s"], None
                process.returncode = os.waitstatus_to_exitcode(status)
                out.seek(0)
                err.seek(0)
                output, errors = out.read(), err.read()
            want = -kill[0] if kill else 0
            if process.returncode != want or output or errors:
                problems.append(f"status {process.returncode}, stdout {output[:200]!r}, "
                                f"stderr {errors.decode('latin-1')[:500]!r}")
            left = os.listdir(scratch) + ([f"kept/{name}" for name in os.listdir(kept)] if linked else [])
            if sorted(left) != sorted(list(files) + ["all.dat"] + (["kept", "kept/all.dat"] if linked else [])):
                problems.append(f"files left: {sorted(left)}")
            if linked and not os.path.islink(os.path.join(scratch, "all.dat")):
                problems.append("all.dat is no longer a symbolic link")
            try:
                with open(target, "rb") as handle:
                    content = handle.read()
                mode = stat.S_IMODE(os.stat(target).st_mode)
            except OSError as failure:
                return problems + [f"the target is gone: {failure}"], None
            if mode != TARGET_MODE:
                problems.append(f"the target's mode is {mode:o}")
            if kill and content != old:
                problems.append("the target is not the old one")
            return problems, content
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    try:
        problems, complete = run(False)
        if complete is None or rc.data_file_problems(complete) or unstamped(complete) == unstamped(old):
            problems.append("the merge without a kill gave no new data file")
        if problems:
            suite.record("merge killed while it writes: the complete merge", problems)
            return
        for number in range(KILLS):
            sig = KILL_SIGNALS[number % len(KILL_SIGNALS)]
            at_least = len(complete) * number // KILLS
            what = f"{sig.name} at {number}/{KILLS} of the new target, {'linked' if number % 2 else 'plain'} target"
            suite.record(f"merge killed while it writes: {what}", run(number % 2 == 1, (sig, at_least))[0])
    finally:
        shutil.rmtree(source, ignore_errors=True)


# --- Out of memory ---

def big_inputs(files=400, functions=40):
    sym = ["RUX++ sym 8", "Mon Dec 14 12:00:00 2026"]
    dat = bytearray(b"RUX++ dat 8|Mon Dec 14 12:00:00 2026")
    dat += (0x12345678).to_bytes(4, "little") + (0x9ABCDEF0).to_bytes(4, "little") + files.to_bytes(4, "little")
    for number in range(files):
        name = f"src/module_{number}/file_{number}.c"
        sym += [f"@{name}", "3 1765000000 0 0"]
        for f in range(functions):
            sym += [f"0 {10 * f + 1} {f} {f} 0 function_number_{f}_of_{number}",
                    f"20 {10 * f + 2} {f} {f} 1 value_{f} > limit_{f}",
                    f"13 {10 * f + 3} {f} {f} 2 value_{f}",
                    f"2 {10 * f + 4} {f} 0 0"]
        sym.append(f"%{10 * functions},{functions},{functions},{functions},0,0")
        encoded = name.encode()
        words = [0x12345678, len(encoded), 1765000000, 0, 0, functions, functions, functions, 0, 0]
        dat += b"".join(w.to_bytes(4, "little") for w in words) + encoded
        dat += b"".join((i % 3).to_bytes(4, "little") for i in range(4 * functions))
    sym.append("END OF SYMBOLFILE")
    return ("\n".join(sym) + "\n").encode(), bytes(dat) + b"[EOF DATAFILE]"


def memory_judgement(run):
    """Status 0 or 1; on 1 the one error is "Out of memory" or a failed file
    operation whose reason is the lack of memory. None when the program did
    not start at all (the loader could not map it)."""
    if run.status == 127 and "error while loading shared libraries" in run.err:
        return None, None
    problems, code = rc.judge_stderr(run)
    if run.status == 1 and code is not None:
        last = run.err.rstrip("\n").split("\n")[-1]
        if code != 15 and not last.endswith(": Cannot allocate memory"):
            problems.append(f"error {code} under a memory limit")
    if run.status == 1 and code == 15 and run.err.rstrip("\n").split("\n")[-1] != "RUXPost error 15: Out of memory":
        problems.append("error 15 with another text")
    return problems, code


MEMORY_COMMANDS = [
    ("reports", ["big.sym", "big.dat", "-p", "p.txt", "-u", "u.txt", "-t", "t.txt", "-x", "x.xml", "-j", "j.json"]),
    ("contents", ["-L", "big.sym", "big.dat"]),
    ("data target", ["big.dat", "big.dat", "-a", "out.dat"]),
    ("symbol target", ["big.sym", "-a", "out.sym"]),
]
MEMORY_STEP = 256 * 1024


def limited_to(limit):
    def apply():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return apply


def memory_files(inputs):
    big_sym, big_dat = big_inputs()
    return {"rux.ini": inputs["rux.ini"], "big.sym": big_sym, "big.dat": big_dat}


def memory_floor(binary, files):
    """Where the sweeps start, where the program can start at all: the
    lowest limit under which it prints its banner."""
    floor = 2 * 1024 * 1024
    while floor < 256 * 1024 * 1024:
        if rc.run_program(binary, ["-V"], files, pre_exec=limited_to(floor)).status == 0:
            break
        floor += MEMORY_STEP
    return floor


def out_of_memory_sections(suite, binary, inputs, sanitized):
    """One section for each command: it runs under address-space limits
    from the floor up, until it succeeds."""
    files = rc.Once(lambda: memory_files(inputs))
    floor = rc.Once(lambda: memory_floor(binary, files()))
    return [lambda what=what, args=args: out_of_memory_case(suite, binary, files, floor, what, args, sanitized)
            for what, args in MEMORY_COMMANDS]


def out_of_memory_case(suite, binary, files, floor, what, args, sanitized):
    if sanitized:
        suite.skip(f"15 out of memory, {what}", "address-space limits do not work with the sanitizers")
        return
    files = files()
    problems = []
    reached = 0
    succeeded = False
    limit = floor()
    while limit <= 512 * 1024 * 1024 and not succeeded:
        run = rc.run_program(binary, args, files, pre_exec=limited_to(limit), timeout=60)
        found, code = memory_judgement(run)
        if found:
            problems.append(f"limit {limit // 1024} KiB: {'; '.join(found)}\n{rc.describe(run)}")
            if len(problems) >= 3:
                break
        if code == 15:
            reached += 1
        succeeded = run.status == 0
        limit += MEMORY_STEP if limit < 128 * 1024 * 1024 else 16 * MEMORY_STEP
    if not succeeded and not problems:
        problems.append("never succeeded, even with 512 MiB")
    if not reached and not problems:
        problems.append("no limit gave error 15")
    suite.record(f"15 out of memory, {what} ({reached} limits gave error 15)", problems)


def main(argv):
    args, group = rc.take_group([a for a in argv[1:] if a != "--sanitized"])
    sanitized = "--sanitized" in argv
    if len(args) != 3:
        print(__doc__)
        return 2
    binary, source, library = (os.path.abspath(a) for a in args)
    inputs = {
        "rux.ini": rc.RUX_INI.encode(),
        "calc.sym": read(os.path.join(source, "examples", "calc.sym")),
        "calc.dat": read(os.path.join(source, "examples", "calc.dat")),
    }
    suite = Suite()
    sections = [
        lambda: write_error_cases(suite, binary, inputs),
        lambda: special_file_cases(suite, binary, inputs),
        lambda: close_error_cases(suite, binary, inputs, library),
        lambda: replacement_cases(suite, binary, inputs, library),
        lambda: killed_merge_cases(suite, binary, inputs, library),
    ]
    sections += out_of_memory_sections(suite, binary, inputs, sanitized)
    for section in rc.of_group(sections, group):
        section()
    print(f"errors: {suite.passed} passed, {suite.failed} failed, {suite.skipped} skipped{rc.group_text(group)}")
    return 1 if suite.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
