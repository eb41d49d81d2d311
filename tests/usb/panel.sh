#!/bin/bash
# The USB pedal through the program's own window, built in-process by the
# unit tests' binary (RealMidiPanel.*), and through --autoupdate, all in one
# VM, with nothing driven or read from outside the program:
#  1. held open by another program: chosen by hand, the box "MIDI output in
#     use" and the list back at "(Disconnected)"; an automatic update ends
#     output-busy (6); the pedal gets nothing either way;
#  2. unplugged in the middle of an upload: by hand, the failure is told and
#     the panel freed, and the pedal plugged in again is listed by itself
#     and takes the whole image in the same run; an automatic update ends
#     send-failed (8) with fewer than 495 messages;
#  3. stalled with a send under way: by hand, the close button ends the
#     upload (the worker gone, one quit asked for, the held message not
#     counted as sent); an automatic update asked to quit (SIGINT) ends
#     closed (9).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
: "${USB_VM_TIMEOUT:=480}"

[ -z "${NIMBO_TESTS:-}" ] || VM_ARGS=(--env "NIMBO_TESTS=$NIMBO_TESTS")

# by_hand CASE: the real window's test for CASE (see RealMidiPanelTest.cpp),
# in the background: BY_HAND_PID
by_hand() {
    [ -n "${NIMBO_TESTS:-}" ] || fail "NIMBO_TESTS does not name the unit tests' binary"
    rm -rf "$SIGNALS"
    mkdir -p "$SIGNALS"
    NIMBO_REAL_MIDI_OUTPUT=$PEDAL_PORT NIMBO_REAL_MIDI_CASE=$1 NIMBO_REAL_MIDI_SIGNALS=$SIGNALS \
        "$NIMBO_TESTS" --gtest_filter='RealMidiPanel.*' --gtest_brief=1 >"$OUT/by-hand-$1.log" 2>&1 &
    BY_HAND_PID=$!
    BY_HAND_CASE=$1
}

# by_hand_passed: waits for it, which must have run its one test and passed
by_hand_passed() {
    local rc=0
    wait "$BY_HAND_PID" || rc=$?
    BY_HAND_PID=
    [ $rc = 0 ] && grep -qx '\[  PASSED  \] 1 test\.' "$OUT/by-hand-$BY_HAND_CASE.log" ||
        fail "by hand, $BY_HAND_CASE: $(grep -E 'Failure|FAILED|Skipped' -A3 "$OUT/by-hand-$BY_HAND_CASE.log" | head -20)"
    note "by hand, $BY_HAND_CASE: passed $(grep -o 'close with a held send took .*' "$OUT/by-hand-$BY_HAND_CASE.log" || true)"
}

# await_signal STEP: until the test has said that STEP is done
signalled_or_ended() { test -e "$SIGNALS/$1" || ! kill -0 "$BY_HAND_PID" 2>/dev/null; }
await_signal() {
    wait_until 120 signalled_or_ended "$1" || true
    [ -e "$SIGNALS/$1" ] || fail "by hand, $BY_HAND_CASE: no \"$1\" from the test: $(tail -n 5 "$OUT/by-hand-$BY_HAND_CASE.log")"
}

# scripted NAME STATUS WORD: --autoupdate to the pedal; its outcome line
# must say WORD and STATUS, and SIGINT then end the run with STATUS. With
# the line awaited first, unless the caller has more to do (AWAIT_LINE=0).
scripted() {
    local name=$1 status=$2 word=$3 line
    fresh "$OUT/$name.out"
    "$APP" --autoupdate --outputid "$PEDAL_ID" >"$OUT/$name.out" 2>"$OUT/$name.err" &
    APP_PID=$!
    if [ "${AWAIT_LINE:-1}" = 1 ]; then
        wait_until 120 eval '[ -n "$(outcome_lines "$OUT/$name.out")" ]' || fail "$name: no outcome line within 120 s"
    fi
    [ -z "${BEFORE_SIGINT:-}" ] || $BEFORE_SIGINT
    kill -INT "$APP_PID"
    wait_exit "$APP_PID" 30
    APP_PID=
    line=$(outcome_lines "$OUT/$name.out")
    note "$name: status $EXIT_STATUS: $line"
    [ "$EXIT_STATUS" = "$status" ] || fail "$name: status $EXIT_STATUS, $status expected"
    case "$line" in
        "${OUTCOME_PREFIX}$word status=$status "*" output=$PEDAL_ID output_name=\"$PEDAL_PORT\" "*) ;;
        *) fail "$name: not the outcome line of $word" ;;
    esac
    LINE_MESSAGES=$(sed 's/.* messages=\([0-9]*\) .*/\1/' <<<"$line")
}

# stall_pedal_when_reading: the pedal stops reading once it has read
# something; returns when it says it stalled
stall_pedal_when_reading() {
    wait_until 120 eval '[ "$(pedal_bytes)" -gt 10000 ]' || fail "the pedal read only $(pedal_bytes) bytes within 120 s"
    kill -USR2 "$PEDAL_PID"
    wait_until 30 eval 'tail -n 1 "$OUT/$PEDAL_NAME.stamps" | grep -q "^stall "' || fail "the pedal did not stall"
}

guest_test() {
    SIGNALS=$WORK/signals
    BY_HAND_PID=

    # 1. Held.
    PEDAL_NAME=held
    plug_pedal held --wait-timeout 3600
    wait_pedal_port
    PEDAL_ID=$(pedal_output_id)
    hold_device
    by_hand held
    by_hand_passed
    scripted busy 6 output-busy
    release_device
    [ "$(pedal_bytes)" = 0 ] || fail "held: the pedal read $(pedal_bytes) bytes"
    unplug_pedal

    # 2. Unplugged, then plugged in again.
    PEDAL_NAME=unplugged
    plug_pedal unplugged --unplug-after 100
    wait_pedal_port
    by_hand unplugs
    await_signal unplug-seen
    wait_pedal
    PEDAL_NAME=replugged
    plug_pedal replugged --expect "$BUILTIN_IMAGE" --wait-timeout 300
    by_hand_passed
    wait_pedal
    check_delivery "$BUILTIN_IMAGE" 495 replugged

    PEDAL_NAME=unplugged-scripted
    plug_pedal unplugged-scripted --unplug-after 100
    wait_pedal_port
    PEDAL_ID=$(pedal_output_id)
    scripted unplug 8 send-failed
    [ "$LINE_MESSAGES" -lt 495 ] || fail "unplug: the line says all 495 messages were sent"
    wait_pedal

    # 3. Stalled.
    PEDAL_NAME=stalled
    plug_pedal stalled --wait-timeout 3600 --idle-timeout 3600
    wait_pedal_port
    by_hand stalls
    await_signal stall-now
    stall_pedal_when_reading
    touch "$SIGNALS/stalled"
    await_signal closed
    by_hand_passed
    unplug_pedal

    PEDAL_NAME=stalled-scripted
    plug_pedal stalled-scripted --wait-timeout 3600 --idle-timeout 3600
    wait_pedal_port
    PEDAL_ID=$(pedal_output_id)
    AWAIT_LINE=0 BEFORE_SIGINT=stall_pedal_when_reading scripted stalled 9 closed
    [ "$LINE_MESSAGES" -lt 495 ] || fail "stalled: the line says all 495 messages were sent"
    unplug_pedal
}

usb_main "$@"
