#!/bin/bash
# A display that goes away at any moment of the program's start: each trial
# starts the program on an Xvfb of its own and kills that Xvfb after a random
# 0 to MAX_MS ms. Every start must end with 13 (display lost, said on stderr,
# and the automatic update's last outcome line says display-lost) or, when
# the server was gone before the program asked for it, with 2 (no display);
# never with Xlib's 1 or a crash. Prints the statuses counted.
# The soak tier's: the moments it hits depend on the machine's load.
#
#   tests/app/display-lost-start.sh APP ARTIFACT_DIR [TRIALS [MAX_MS]]
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"

APP=$1
OUT=$2
TRIALS=${3:-100}
MAX_MS=${4:-600}
mkdir -p "$OUT"

PID=
XVFB_PID=
trap 'kill -KILL $PID $XVFB_PID 2>/dev/null || true' EXIT

declare -A counts
bad=0
for ((trial = 1; trial <= TRIALS; trial++)); do
    start_display "$OUT/xvfb.log" -noreset
    delay_ms=$((RANDOM % (MAX_MS + 1)))
    "$APP" --autoupdate --outputid 99 >"$OUT/trial.out" 2>"$OUT/trial.err" &
    PID=$!
    sleep "$(printf '0.%03d' "$delay_ms")"
    kill -KILL "$XVFB_PID"
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
    wait_exit "$PID" 30
    [ "$EXIT_STATUS" != running ] || kill -KILL "$PID"
    PID=
    counts[$EXIT_STATUS]=$((${counts[$EXIT_STATUS]:-0} + 1))
    case $EXIT_STATUS in
        13) grep -q "connection to the display was lost" "$OUT/trial.err" || EXIT_STATUS="13-unsaid"
            grep "^$OUTCOME_PREFIX" "$OUT/trial.out" | tail -n 1 | grep -q "^${OUTCOME_PREFIX}display-lost status=13 " ||
                EXIT_STATUS="13-without-its-line" ;;
        2) grep -q "needs a graphical display" "$OUT/trial.err" || EXIT_STATUS="2-unsaid" ;;
    esac
    if [ "$EXIT_STATUS" != 13 ] && [ "$EXIT_STATUS" != 2 ]; then
        bad=$((bad + 1))
        cp "$OUT/trial.err" "$OUT/bad-$trial-after-${delay_ms}ms-status-$EXIT_STATUS.err"
    fi
done

summary=
for status in $(printf '%s\n' "${!counts[@]}" | sort -n); do summary+=" status $status: ${counts[$status]};"; done
note "$TRIALS starts, display killed after 0-$MAX_MS ms:$summary"
[ "$bad" = 0 ] || fail "$bad of $TRIALS starts ended otherwise than 13 or 2 (see $OUT/bad-*)"
