#!/bin/bash
# The idle main window under a real window manager (Openbox), on a display of
# its own: the manager may neither resize nor maximise it, and each of 100
# close requests, after 0-1000 ms without any input, ends the program within
# 1 s (close-requests.py). The soak tier's: it watches the window from outside.
#
#   tests/app/close-requests.sh APP ARTIFACT_DIR [TRIALS]
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"

APP=$1
OUT=$2
TRIALS=${3:-100}
mkdir -p "$OUT"
command -v openbox >/dev/null || fail "openbox is not installed (tests/e2e/install-deps.sh installs it)"

WM_PID=
trap 'kill "$WM_PID" "$XVFB_PID" 2>/dev/null || true' EXIT
start_display "$OUT/xvfb.log" -noreset
openbox >"$OUT/openbox.log" 2>&1 &
WM_PID=$!
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until 30 wm_ready || fail "openbox did not start: $(cat "$OUT/openbox.log")"

python3 "$(dirname "$0")/close-requests.py" "$APP" "$TRIALS" "$RANDOM" >"$OUT/trials.txt" ||
    fail "close-requests.py failed"

actions=$(sed -n 's/^allowed-actions //p' "$OUT/trials.txt")
note "the window manager allows: $actions"
for action in RESIZE MAXIMIZE_HORZ MAXIMIZE_VERT; do
    [[ " $actions " != *" $action "* ]] || fail "the window manager allows $action"
done
[[ " $actions " == *" CLOSE "* ]] || fail "the window manager does not allow CLOSE"

# IDLE_MS MILLISECONDS EXIT_STATUS, one line a trial
grep -v '^allowed-actions' "$OUT/trials.txt" >"$OUT/closes.txt" || true
awk '$2 !~ /^[0-9]+$/ || $2 > 1000 || $3 != 0 { print "late or failed (idle ms, ms, status): " $0 }' "$OUT/closes.txt"
honoured=$(awk '$2 ~ /^[0-9]+$/ && $2 <= 1000 && $3 == 0' "$OUT/closes.txt" | wc -l)
times=$(awk '$2 ~ /^[0-9]+$/ { print $2 }' "$OUT/closes.txt" | sort -n)
note "close requests honoured within 1 s: $honoured of $TRIALS;" \
    "ms median $(sed -n "$(((honoured + 1) / 2))p" <<<"$times"), max $(tail -n 1 <<<"$times")"
[ "$honoured" = "$TRIALS" ] || fail "not every close request was honoured within 1 s (see $OUT/closes.txt)"
