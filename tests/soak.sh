#!/bin/bash
# The soak tier (ctest label soak, and the Windows .exe driven under Wine on
# this machine and in the VM), again and again, in the two conditions that
# shook flakes out before:
#   quiet  each soak test alone on an idle machine
#   busy   each soak test alone, while two busy loops keep both cores loaded
# Rounds alternate (quiet, busy, quiet, ...) unless one condition is named.
# (They never run beside `make test`: the single-instance lock and the VM's
# timing are the machine's.)
# Every result is appended to LOG as "time commit condition test status
# seconds", a failed test's output is kept beside it, and the end prints
# passed/run per test and condition from the whole LOG, earlier soaks of the
# same commit included.
#
#   tests/soak.sh [--rounds N] [--until HH:MM] [--only quiet|busy] [--log FILE] [BUILD_DIR]
#
# LOG defaults to BUILD_DIR/soak/results.tsv (BUILD_DIR: build).
#
# A round takes 20-30 minutes where the VM has no KVM. Nothing else may run
# beside a soak: the VM tests' timing is part of what they check.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

ROUNDS=1000000 UNTIL='' ONLY='' LOG='' BUILD=build
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) ROUNDS=$2; shift 2 ;;
        --until) UNTIL=$(date -d "$2" +%s) || exit 2; shift 2 ;;
        --only) ONLY=$2; shift 2 ;;
        --log) LOG=$2; shift 2 ;;
        -*) echo "usage: $0 [--rounds N] [--until HH:MM] [--only quiet|busy] [--log FILE] [BUILD_DIR]" >&2; exit 2 ;;
        *) BUILD=$1; shift ;;
    esac
done
LOG=${LOG:-$BUILD/soak/results.tsv}
case "$ONLY" in '' | quiet | busy) ;; *) echo "$0: --only takes quiet or busy" >&2; exit 2 ;; esac
mkdir -p "$(dirname "$LOG")"
LOG_DIR=$(cd "$(dirname "$LOG")" && pwd)
COMMIT=$(git rev-parse --short HEAD)
[ -z "$(git status --porcelain --untracked-files=no)" ] || COMMIT=$COMMIT+changes

XVFB=(xvfb-run -a -s "-screen 0 1024x768x24 -noreset")
WINE_EXE=build-windows/app/NimboSwUpdaterApp_artefacts/Release/NimboSwUpdater.exe

record() { # CONDITION TEST STATUS SECONDS [OUTPUT_FILE]
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$(date +%FT%T)" "$COMMIT" "$1" "$2" "$3" "$4" >> "$LOG"
    [ "$3" = 0 ] || [ -z "${5:-}" ] || cp "$5" "$LOG_DIR/fail-$1-$2-$(date +%H%M%S).log"
}

# soak_round CONDITION: every soak test once, each alone
soak_round() {
    local t rc start out=$LOG_DIR/$1.out
    for t in "${TESTS[@]}"; do
        start=$SECONDS
        "${XVFB[@]}" ctest --test-dir "$BUILD" -R "^${t//./\\.}\$" --output-on-failure >"$out" 2>&1
        rc=$?
        record "$1" "$t" "$rc" "$((SECONDS - start))" "$out"
    done
    start=$SECONDS
    tests/windows/smoke-wine.sh >"$out" 2>&1
    record "$1" wine.smoke "$?" "$((SECONDS - start))" "$out"
    start=$SECONDS
    tests/e2e/wine-by-hand.sh "$WINE_EXE" build-windows/e2e-wine >"$out" 2>&1
    record "$1" wine.by-hand "$?" "$((SECONDS - start))" "$out"
}

round_quiet() { soak_round quiet; }

round_busy() {
    yes > /dev/null &
    local y1=$!
    yes > /dev/null &
    local y2=$!
    soak_round busy
    kill "$y1" "$y2"
    wait "$y1" "$y2" 2> /dev/null
}

make build BUILD="$BUILD" > /dev/null || exit 1
make windows > /dev/null || exit 1
tests/e2e/install-deps.sh > /dev/null || exit 1
mapfile -t TESTS < <(ctest --test-dir "$BUILD" -N -L soak | sed -n 's/^ *Test *#[0-9]*: //p')

next=${ONLY:-quiet}
for ((round = 1; round <= ROUNDS; round++)); do
    [ -z "$UNTIL" ] || [ "$(date +%s)" -lt "$UNTIL" ] || break
    echo "soak: round $round ($next) at $(date +%T)"
    "round_$next"
    if [ -z "$ONLY" ]; then
        case $next in quiet) next=busy ;; *) next=quiet ;; esac
    fi
done

echo "soak: passed/run of commit $COMMIT in $LOG"
awk -F'\t' -v c="$COMMIT" '$2 == c { run[$4 FS $3]++; if ($5 == "0") ok[$4 FS $3]++ }
    END { for (k in run) { split(k, p, FS); printf "  %-26s %-5s %d/%d\n", p[1], p[2], ok[k], run[k] } }' "$LOG" | sort
