#!/bin/bash
# The mutation run: plants faults in scratch copies of this tree, one at a time, builds
# the GCC targets each needs (incrementally: seconds a mutant), runs the tests that cover
# the changed file, and prints a table (mutant, outcome, time, tests run) and the score of
# each kind. A mutant is killed when a test fails (or runs out of time), survives when all
# pass, and counts apart when it does not build. Not part of CI.
#
#   tools/mutants.sh [-j N] [--hand] [--generated N] [--seed S] [--list] [ID...]
#     -j N            N scratch copies at once (default 1, at most 4 on a shared machine),
#                     each with its own build folder and so its own Wine sessions
#     --hand          every mutant of tools/mutants/hand.txt (the default without IDs)
#     --generated N   a repeatable sample of N mutants made by rule from nbmsg/ and picker/
#                     (tools/mutants/mutants.py; --seed S draws another sample, default 28)
#     --list          print the chosen mutants and what they change; run nothing
#     ID...           just these mutants (a hand id, or a generated one such as
#                     nbmsg/hook.cpp:99:drop-not): re-checks a survivor after a test is
#                     sharpened
# The copies live in build/mutants/copy-K (MUTANTS_DIR elsewhere; one run at a time in
# each) and are kept, so the next run builds only what changed. The table goes to
# build/mutants/table.txt too, each mutant's build and test output to build/mutants/logs/.
# Each copy starts its Wine sessions once, as CTest's fixtures would, and gives every
# mutant its prefix's registry as it was after the start; each test then starts its own
# picker as in any run of the suite.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
tool="python3 $root/tools/mutants/mutants.py"
work=${MUTANTS_DIR:-$root/build/mutants}
jobs=1
list_only=
choice=()
while [ $# -gt 0 ]; do
    case $1 in
    -j) jobs=$2; shift ;;
    -j*) jobs=${1#-j} ;;
    --list) list_only=1 ;;
    --generated | --seed) choice+=("$1" "$2"); shift ;;
    -h | --help) sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) choice+=("$1") ;;
    esac
    shift
done
[ ${#choice[@]} -gt 0 ] || choice=(--hand)
mkdir -p "$work"
$tool list "${choice[@]}" >"$work/queue.txt"
if [ -n "$list_only" ]; then
    cut -f1 "$work/queue.txt" | xargs $tool show
    exit 0
fi
total=$(wc -l <"$work/queue.txt")
[ "$total" -gt 0 ] || { echo "no mutants chosen" >&2; exit 2; }
[ "$jobs" -ge 1 ] || jobs=1
[ "$jobs" -le "$total" ] || jobs=$total
make_jobs=$(( $(nproc) / jobs > 1 ? $(nproc) / jobs : 1 ))
# Each test in a Wine session is cut after this many seconds (a mutant that hangs
# picker is killed by its timeout; the table marks such a kill). The longest test takes
# about 3 minutes on a busy machine.
export E2E_TIMEOUT=${MUTANT_TEST_TIMEOUT:-360}
unset E2E_DISPLAY
echo 0 >"$work/next"
: >"$work/results.txt"

# The next mutant's line of the queue, or nothing when all are taken.
take_next() {
    (
        flock 9
        n=$(cat "$work/next")
        echo $((n + 1)) >"$work/next"
        sed -n "$((n + 1))p" "$work/queue.txt"
    ) 9>"$work/next.lock"
}

# The copy's Wine sessions: started once, each prefix's registry kept as the start left it.
session_dir() { # BUILD LAYOUT
    # The shared desktop is the copy's pool of one (E2E_SESSIONS=1 at its configure).
    if [ "$2" = shell ]; then echo "$1/wine-session-1"; else echo "$1/wine-session-$2"; fi
}
ensure_session() { # COPY LAYOUT
    local dir
    dir=$(session_dir "$1/build" "$2")
    [ -f "$dir/env.sh" ] && return 0
    "$1/src/tests/e2e/wine-session.sh" start "$dir" "$2" >>"$1/sessions.log" 2>&1 ||
        { echo "copy $(basename "$1"): the $2 session did not start" >&2; return 1; }
    mkdir -p "$dir/registry"
    cp "$dir"/prefix/*.reg "$dir/registry/"
    echo "$2" >>"$1/layouts"
}
reset_sessions() { # COPY
    local layout dir
    [ -f "$1/layouts" ] || return 0
    for layout in $(cat "$1/layouts"); do
        dir=$(session_dir "$1/build" "$layout")
        cp "$dir"/registry/*.reg "$dir/prefix/"
    done
}
stop_sessions() { # COPY
    local layout
    [ -f "$1/layouts" ] || return 0
    for layout in $(cat "$1/layouts"); do
        "$1/src/tests/e2e/wine-session.sh" stop "$(session_dir "$1/build" "$layout")" \
            >>"$1/sessions.log" 2>&1 || true
    done
    rm -f "$1/layouts"
}
layouts_for() { # TEST
    case $1 in
    e2e.monitors) echo monitors-left monitors-right ;;
    e2e.dpi) echo dpi144 shell ;;
    e2e.*) echo shell ;;
    esac
}

# Build targets of a test: a test program of the Win32 build, or a native unit test.
win32_targets() {
    local t
    for t in "$@"; do
        case $t in
        e2e.*) [ -f "$root/tests/e2e/test_${t#e2e.}.cpp" ] && echo "test_${t#e2e.}" ;;
        esac
    done
}
native_targets() {
    local t
    for t in "$@"; do
        case $t in
        unit.sanitized.*) echo "${t#unit.sanitized.}_san" ;;
        unit.*) echo "${t#unit.}" ;;
        esac
    done
}

build_copy() { # COPY TESTS...
    local copy=$1
    shift
    local native win32
    native=$(native_targets "$@")
    win32=$(win32_targets "$@")
    if [ -n "$native" ]; then
        # shellcheck disable=SC2086
        cmake --build "$copy/build" -j"$make_jobs" --target $native >>"$copy/mutant.log" 2>&1 ||
            return 1
    fi
    # shellcheck disable=SC2086
    cmake --build "$copy/build/win32" -j"$make_jobs" --target nbmsg picker $win32 \
        >>"$copy/mutant.log" 2>&1
}

# A new copy is configured and built whole once (the GCC side only); a kept one is
# brought up to date with the tree.
prepare_copy() { # COPY
    local copy=$1
    mkdir -p "$copy/src"
    $tool sync "$root" "$copy/src"
    # A pool of one Wine session: every test of the copy runs in session 1, which is started
    # once and reset before each mutant.
    cmake -S "$copy/src" -B "$copy/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DE2E_SESSIONS=1 \
        >"$copy/prepare.log" 2>&1
    cmake --build "$copy/build" -j"$make_jobs" --target win32-run >>"$copy/prepare.log" 2>&1
    cmake --build "$copy/build/win32" -j"$make_jobs" >>"$copy/prepare.log" 2>&1
    # shellcheck disable=SC2046
    cmake --build "$copy/build" -j"$make_jobs" --target \
        $(native_targets $(grep -o 'unit\.[a-z_.]*' "$root/tools/mutants/coverage.txt" | sort -u)) \
        >>"$copy/prepare.log" 2>&1
}

run_mutant() { # COPY ID KIND
    local copy=$1 id=$2 kind=$3 file tests started outcome=survived ran=() t layout
    started=$(date +%s)
    : >"$copy/mutant.log"
    file=$($tool plant "$copy/src" "$id" "$copy/backup")
    read -r -a tests <<<"$($tool tests "$file")"
    [ ${#tests[@]} -gt 0 ] || { echo "no tests cover $file" >&2; exit 1; }
    if ! build_copy "$copy" "${tests[@]}"; then
        outcome=no-build
    else
        reset_sessions "$copy"
        for t in "${tests[@]}"; do
            for layout in $(layouts_for "$t"); do ensure_session "$copy" "$layout"; done
            ran+=("$t")
            # -FA: the copy's sessions are started already; CTest must not start others.
            if ! ctest --test-dir "$copy/build" -R "^${t//./\\.}\$" -FA '.*' --output-on-failure \
                >>"$copy/mutant.log" 2>&1; then
                outcome=killed
                ran[-1]="$t*"
                grep -q "did not finish in time" "$copy/mutant.log" && ran[-1]="$t*(timeout)"
                break
            fi
        done
    fi
    $tool unplant "$copy/src" "$id" "$copy/backup"
    mkdir -p "$work/logs"
    cp "$copy/mutant.log" "$work/logs/$(echo "$id" | tr '/:' '__').log"
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$id" "$kind" "$file" "$outcome" \
        $(($(date +%s) - started)) "${ran[*]:-}" >>"$work/results.txt"
    echo "[$(basename "$copy")] $id: $outcome ($(($(date +%s) - started)) s) ${ran[*]:-}"
}

worker() { # K
    local copy=$work/copy-$1 line id kind
    trap 'stop_sessions "$copy"' EXIT
    trap 'exit 1' INT TERM
    prepare_copy "$copy" || { echo "copy-$1 did not build: see $copy/prepare.log" >&2; exit 1; }
    while line=$(take_next) && [ -n "$line" ]; do
        IFS=$'\t' read -r id kind _ <<<"$line"
        run_mutant "$copy" "$id" "$kind"
    done
}

echo "$total mutants, $jobs scratch copies in $work (make -j$make_jobs each)"
begun=$(date +%s)
pids=()
for k in $(seq "$jobs"); do
    worker "$k" &
    pids+=($!)
done
trap 'kill "${pids[@]}" 2>/dev/null' INT TERM
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
echo
$tool report "$work/results.txt" | tee "$work/table.txt"
echo "run time: $(( ($(date +%s) - begun) / 60 )) min $(( ($(date +%s) - begun) % 60 )) s" |
    tee -a "$work/table.txt"
exit $status
