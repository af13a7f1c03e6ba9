#!/usr/bin/env bash
# Coverage-guided fuzzing of the real ruxpost binary with AFL++, one process
# per input (the program ends its process on every error, so nothing is run
# in process and the program is not changed for fuzzing).
#
#   fuzz/run.sh TARGET [SECONDS]   build the instrumented binary, fuzz TARGET
#                                  for SECONDS (default 60), exit 1 on a finding
#   fuzz/run.sh build              only build the instrumented binary
#   fuzz/run.sh list               print the targets
#
# Targets (the fuzzed file is the input AFL++ writes, shown as INPUT):
#   sym       INPUT.sym fixed.dat -p -u -t -x -j to /dev/null  (loader + every report)
#   mcdc      the same under the MC/DC view (-fmcdc: independence pairs)
#   dat       fixed.sym INPUT.dat -p -u -t -x -j to /dev/null  (data reader, report mode)
#   contents  -L INPUT.dat                                     (contents mode)
#   add       INPUT.dat -a out/out.dat                         (add mode)
#   options   @ INPUT                                          (options-file reader)
#   config    -c INPUT -V                                      (configuration reader)
#
# Exit status 1 with an error message is normal behaviour; only crashes
# (signals, sanitizer reports, leaks) and hangs are findings.
#
# Environment:
#   RUXPOST_FUZZ_BUILD     build directory (default: build-fuzz in the project)
#   RUXPOST_FUZZ_WORK      directory for the runs (default: BUILD/runs)
#   RUXPOST_FUZZ_NO_BUILD  1: use the binary already built
#
# When run as root, the fuzzed program runs as the user nobody: a fuzzed
# options file can name any report or target file, and as nobody it can only
# write where everyone may.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${RUXPOST_FUZZ_BUILD:-$root/build-fuzz}
runs=${RUXPOST_FUZZ_WORK:-$build/runs}
targets=(sym mcdc dat contents add options config)

die() { echo "fuzz: $*" >&2; exit 2; }

build_binary() {
    command -v afl-clang-fast++ >/dev/null 2>&1 || die "afl-clang-fast++ not found (apt-get install afl++)"
    mkdir -p "$build"
    (
        flock 9
        if [ ! -f "$build/build.ninja" ]; then
            CC=afl-clang-fast CXX=afl-clang-fast++ cmake -S "$root" -B "$build" -G Ninja \
                -DRUXPOST_SANITIZE=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        fi
        AFL_QUIET=1 ninja -C "$build" ruxpost >/dev/null
    ) 9>"$build/.fuzz-build-lock"
}

case "${1:-}" in
    list) printf '%s\n' "${targets[@]}"; exit 0 ;;
    build) build_binary; exit 0 ;;
    "") die "usage: fuzz/run.sh TARGET [SECONDS] | build | list" ;;
esac

target=$1
seconds=${2:-60}
[[ " ${targets[*]} " == *" $target "* ]] || die "unknown target '$target' (targets: ${targets[*]})"
[[ "$seconds" =~ ^[0-9]+$ ]] || die "bad time '$seconds'"

command -v afl-fuzz >/dev/null 2>&1 || die "afl-fuzz not found (apt-get install afl++)"
[ "${RUXPOST_FUZZ_NO_BUILD:-0}" = 1 ] || build_binary
binary=$build/ruxpost
[ -x "$binary" ] || die "no instrumented binary at $binary"

# The fixed inputs come from the sample run.
fixed_sym=$root/examples/calc.sym
fixed_dat=$root/examples/calc.dat
fixed_ini=$root/examples/rux.ini

case "$target" in
    sym)      ext=sym; args=(@@ fixed.dat -p /dev/null -u /dev/null -t /dev/null -x /dev/null -j /dev/null) ;;
    mcdc)     ext=sym; args=(@@ fixed.dat -p /dev/null -u /dev/null -x /dev/null -j /dev/null -fmcdc) ;;
    dat)      ext=dat; args=(fixed.sym @@ -p /dev/null -u /dev/null -t /dev/null -x /dev/null -j /dev/null) ;;
    contents) ext=dat; args=(-L @@) ;;
    add)      ext=dat; args=(@@ -a out/out.dat) ;;
    options)  ext="";  args=(@ @@) ;;
    config)   ext="";  args=(-c @@ -V) ;;
esac

as_user=()
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1; then
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi

# Layout of one run: the binary, the seeds and the dictionary copied in (so
# that the user nobody can reach them), work/ as the program's current
# directory with the fixed inputs read-only and out/ as the only place it may
# write, and findings/ as AFL++'s output directory.
# Where nobody cannot reach it, the runs go under /tmp, in a directory of
# this build's own, so that the fuzzing of two trees at once never meets.
mkdir -p "$runs"
if [ ${#as_user[@]} -gt 0 ] && ! "${as_user[@]}" test -x "$runs"; then
    runs=/tmp/ruxpost-fuzz/$(printf '%s' "$build" | cksum | cut -d' ' -f1)
    mkdir -p "$runs"
    chmod 755 /tmp/ruxpost-fuzz "$runs"
fi
run=$runs/$target
rm -rf "$run"
mkdir -p "$run/work/out" "$run/findings" "$run/seeds"
cp "$binary" "$run/ruxpost"
binary=$run/ruxpost
cp "$fixed_sym" "$run/work/fixed.sym"
cp "$fixed_dat" "$run/work/fixed.dat"
cp "$fixed_ini" "$run/work/rux.ini"
# Options files that fuzzed options files may name.
cp "$root"/fuzz/handmade/*.opt "$run/work/"
chmod 444 "$run/work"/*.*

# The MC/DC target mutates symbol files like the symbol-file target.
corpus=$target
[ "$target" = mcdc ] && corpus=sym
[ -d "$root/fuzz/seeds/$corpus" ] && [ -n "$(ls -A "$root/fuzz/seeds/$corpus")" ] ||
    die "no seeds in fuzz/seeds/$corpus"
cp "$root/fuzz/seeds/$corpus"/* "$run/seeds/"
seeds=$run/seeds
dict=""
if [ -f "$root/fuzz/dict/$corpus.dict" ]; then
    cp "$root/fuzz/dict/$corpus.dict" "$run/"
    dict=$run/$corpus.dict
fi
chmod -R a+rX "$run"
if [ ${#as_user[@]} -gt 0 ]; then
    chown nobody "$run/work/out" "$run/findings"
fi

export AFL_SKIP_CPUFREQ=1
export AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
export AFL_NO_UI=1
export AFL_TRY_AFFINITY=1
export AFL_FAST_CAL=1
export AFL_NO_WARN_INSTABILITY=1
# A run that passes the 2 s of -t is run once more with this bound before it
# counts as a hang: a busy machine slows a run down, a hang never ends.
export AFL_HANG_TMOUT=30000
# A huge allocation from a small input is a finding (no allocation may grow
# with a size field of a file beyond the file itself), so allocations above
# 1 GiB abort instead of returning null.
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=1:allocator_may_return_null=0:max_allocation_size_mb=1024:detect_stack_use_after_return=0
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1:symbolize=0
export TZ=UTC
unset RUXHOME RUXINIT

# Runs the binary on one file the way AFL++ does; prints what a person needs
# to see and gives 0 for normal behaviour, 1 for a crash or sanitizer report.
replay() {
    local input=$1 copy="$run/findings/replay${ext:+.$ext}" out status
    cp "$input" "$copy"
    chmod 644 "$copy"
    local argv=()
    for a in "${args[@]}"; do [ "$a" = @@ ] && argv+=("$copy") || argv+=("$a"); done
    set +e
    out=$(cd "$run/work" && ASAN_OPTIONS=${ASAN_OPTIONS/symbolize=0/symbolize=1} \
          UBSAN_OPTIONS=${UBSAN_OPTIONS/symbolize=0/symbolize=1} \
          timeout 10 "${as_user[@]}" "$binary" "${argv[@]}" 2>&1 >/dev/null)
    status=$?
    set -e
    rm -f "$copy"
    if [ "$status" -gt 1 ] || grep -q 'Sanitizer\|runtime error:' <<<"$out"; then
        echo "  exit status $status"
        sed 's/^/  | /' <<<"$out" | head -60
        return 1
    fi
    return 0
}

show_input() {
    echo "--- $1 ($(stat -c %s "$1") bytes)"
    od -A d -c "$1" | head -40
}

# Seeds that already fail would stop afl-fuzz at its start: check them first.
bad_seeds=0
for seed in "$seeds"/*; do
    if ! replay "$seed" >"$run/replay.txt"; then
        show_input "$seed"
        cat "$run/replay.txt"
        bad_seeds=$((bad_seeds + 1))
    fi
done
if [ "$bad_seeds" -gt 0 ]; then
    echo "fuzz $target: $bad_seeds seed input(s) crash the program" >&2
    exit 1
fi

afl_args=(-i "$seeds" -o "$run/findings" -m none -t 2000 -V "$seconds")
[ -n "$ext" ] && afl_args+=(-e "$ext")
[ -n "$dict" ] && afl_args+=(-x "$dict")

echo "fuzz $target: ${seconds}s, ruxpost ${args[*]}"
set +e
(cd "$run/work" && "${as_user[@]}" afl-fuzz "${afl_args[@]}" -- "$binary" "${args[@]}") >"$run/afl.log" 2>&1
afl_status=$?
set -e
if [ "$afl_status" -ne 0 ]; then
    tail -40 "$run/afl.log"
    echo "fuzz $target: afl-fuzz failed (status $afl_status)" >&2
    exit 1
fi

stats=$run/findings/default/fuzzer_stats
if [ -f "$stats" ]; then
    awk -F' *: *' '/^(run_time|execs_done|execs_per_sec|corpus_count|bitmap_cvg|saved_crashes|saved_hangs) /{printf "  %s %s\n", $1, $2}' "$stats"
fi

findings=0
for kind in crashes hangs; do
    for input in "$run/findings/default/$kind"/id:*; do
        [ -e "$input" ] || continue
        findings=$((findings + 1))
        echo "=== $kind: $(basename "$input")"
        show_input "$input"
        replay "$input" || true
    done
done
if [ "$findings" -gt 0 ]; then
    echo "fuzz $target: $findings finding(s); inputs under $run/findings/default" >&2
    exit 1
fi
echo "fuzz $target: no crash, no hang"
