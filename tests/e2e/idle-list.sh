#!/bin/bash
# A person's idle window on the real ALSA sequencer wakes nobody: for IDLE_S s
# after its list is there, the updater makes the sequencer announce no client
# or port starting, exiting or changing (each announcement wakes every program
# that follows the sequencer); and a port that comes then is in the list
# within LISTED_LIMIT s of the sequencer announcing it, as the run's log has
# it. One VM.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
: "${E2E_VM_TIMEOUT:=180}"

IDLE_S=5
LISTED_LIMIT=1.0

# listed_at NAME SINCE: when the log's output list first holds NAME after SINCE
listed_at() {
    [ -s "$LOG" ] || return 0
    log_lines "$LOG" | awk -F'\t' -v n="=\"$1\"" -v s="$2" \
        '!found && $1 > s && index($2, "outputs ") == 1 && index($2, n) { print $1; found = 1 }'
}

guest_test() {
    local idle_from during port_at listed
    LOG=$OUT/run.log ANNOUNCED=$OUT/announcements.txt
    start_receiver rx --announcements "$ANNOUNCED"
    "$APP" --log "$LOG" >"$OUT/app.out" 2>&1 &
    APP_PID=$!
    wait_until 60 eval '[ -n "$(listed_at "$RECEIVER_NAME" 0)" ]' ||
        fail "the receiver was not listed within 60 s: $(cat "$OUT/app.out")"
    idle_from=$(listed_at "$RECEIVER_NAME" 0)
    sleep "$IDLE_S" # nobody touches the window
    start_receiver late
    wait_until 10 eval '[ -n "$(listed_at "$(receiver_name late)" "$idle_from")" ]' ||
        fail "a port that came was not listed within 10 s: $(tail -n 3 "$LOG")"
    during=$(awk -v a="$idle_from" -v s="$IDLE_S" '$1 > a && $1 <= a + s' "$ANNOUNCED")
    port_at=$(awk -v p="$(cat "$WORK/late.ready")" '$2 == "port-start" && $3 == p { t = $1 } END { print t }' "$ANNOUNCED")
    listed=$(seconds "$port_at" "$(listed_at "$(receiver_name late)" "$idle_from")")
    note "idle $IDLE_S s: $(grep -c . <<<"$during" || true) clients or ports started, exited or changed;" \
         "a port that came was listed $listed s after the sequencer announced it"
    [ -z "$during" ] || fail "the idle updater made the sequencer announce: $(head -n 8 <<<"$during" | paste -sd' ')"
    within "$listed" $LISTED_LIMIT || fail "the port was listed only $listed s after it came, at most $LISTED_LIMIT s allowed"
}

e2e_main "$@"
