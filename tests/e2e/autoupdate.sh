#!/bin/bash
# --autoupdate to the port that --list-outputs names, first with the built-in
# image, then with a --file image, with two receivers listening: every byte
# arrives unchanged and paced at the one named, none at the other, the
# program quits by itself with status 0, and its one outcome line names the
# image with the SHA-256 of exactly the bytes that arrived, the output, and
# every message and byte as sent; the built-in image beside two busy loops,
# with no hand-off to the sequencer (as its log has them) less than 15 ms
# after the one before. Command lines that cannot be followed
# (status 12) and --help send nothing to any output. Then a refused image
# (nothing sent, its own status), an update asked to quit halfway by
# SIGINT, SIGTERM and SIGHUP (status 9, whole messages only), and a
# person's way in the program's own window, built in-process by the unit
# tests' binary. One VM for all.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
: "${E2E_VM_TIMEOUT:=480}"

host_prepare() {
    make_other_image "$OUT/other.syx"
    head -c 5998 "$BUILTIN_IMAGE" >"$OUT/bad.syx" # ten whole messages and one without its F7
}

# The unit tests' binary, for the person's way through the real window
# (RealMidiPanel.*), passed on into the VM.
[ -z "${NIMBO_TESTS:-}" ] || VM_ARGS=(--env "NIMBO_TESTS=$NIMBO_TESTS")

# two_receivers: starts rx and rx2 and sets FIRST and LAST, the tags of the
# one listed first and the one listed last, and FIRST_ID and LAST_ID, their
# numbers. "Midi Through" is listed first, so a program that ignored
# --outputid, or took the first receiver, leaves LAST without a byte. Each
# runs until it is stopped or 3 s after its last byte.
two_receivers() {
    local ids a b
    start_receiver rx
    start_receiver rx2
    ids=$(output_id rx rx2) || exit 1
    read -r a b <<<"$ids"
    [ "$a" != 1 ] && [ "$b" != 1 ] && [ "$a" != "$b" ] ||
        fail "the receivers are outputs $a and $b; the test cannot tell --outputid from the default"
    if [ "$a" -gt "$b" ]; then
        LAST=rx FIRST=rx2 LAST_ID=$a FIRST_ID=$b
    else
        LAST=rx2 FIRST=rx LAST_ID=$b FIRST_ID=$a
    fi
}

# update NAME IMAGE MESSAGES LINE-START OPTION ARGS...: one unattended update
# to the receiver listed last, named with OPTION N (or OPTION=N when OPTION
# ends with "="), its delivery kept as NAME.raw / NAME.report
update() {
    local name=$1 image=$2 messages=$3 start=$4 option=$5 how rc=0 t0 line
    shift 5
    two_receivers
    if [[ $option == *= ]]; then how=("$option$LAST_ID"); else how=("$option" "$LAST_ID"); fi
    t0=$SECONDS
    fresh "$OUT/$name.out"
    "$APP" --autoupdate "${how[@]}" "$@" >"$OUT/$name.out" 2>"$OUT/$name.err" &
    APP_PID=$!
    # An update that does not complete keeps its window open for a person:
    # its line is what the test fails on.
    wait_until 120 eval '[ -n "$(outcome_lines "$OUT/$name.out")" ] || ! kill -0 $APP_PID 2>/dev/null' || true
    line=$(outcome_lines "$OUT/$name.out")
    case "$line" in
        "${OUTCOME_PREFIX}completed "* | "") ;;
        *) fail "$name: the update did not complete: $line" ;;
    esac
    wait_exit "$APP_PID" 30
    APP_PID=
    rc=$EXIT_STATUS
    [ "$rc" = 0 ] || fail "$name: the program ended with $rc ($([ "$rc" = running ] && echo 'still running after 120 s'))"
    note "$name: ${how[*]}: the program quit by itself with 0 after $((SECONDS - t0)) s"
    wait_receiver "$LAST"
    stop_receiver "$FIRST"
    check_nothing_received "$FIRST"
    mv "$OUT/$LAST.raw" "$OUT/$name.raw"
    mv "$OUT/$LAST.report" "$OUT/$name.report"
    check_delivery "$image" "$messages" "$name"

    line=$(outcome_lines "$OUT/$name.out")
    note "$name: $line"
    [ "$(echo "$line" | wc -l)" = 1 ] || fail "$name: more than one outcome line"
    local bytes sum
    bytes=$(stat -c %s "$image")
    sum=$(sha256sum "$OUT/$name.raw" | cut -d' ' -f1)
    [ "$line" = "$start size=$bytes sha256=$sum $(file_field "$@") output=$LAST_ID output_name=\"$(receiver_name "$LAST")\" messages=$messages bytes=$bytes midi=alsa-sequencer reason=-" ] ||
        fail "$name: the outcome line is not: $start size=$bytes sha256=$sum ... output=$LAST_ID ... messages=$messages bytes=$bytes midi=alsa-sequencer"
}

file_field() { [ $# = 0 ] && echo "file=-" || echo "file=\"$2\""; }

# hand_off_gaps NAME: the run's log (the newest) has a line for each message
# the sequencer took, with when it took it; that log is kept as NAME.log and
# the gaps between hand-offs checked, with the outcome line as printed.
hand_off_gaps() {
    local log figures
    log=$(newest_log)
    cp "$log" "$OUT/$1.log"
    log_holds_line "$OUT/$1.log" "$OUT/$1.out" ||
        fail "$1: the log $log does not hold the outcome line as printed"
    # "<stamp> message number=N bytes=B ms=T", T from the upload's start
    figures=$(awk '$2 == "message" { split($5, m, "="); t = m[2] + 0
                     if (n++) { g = t - last; if (min == "" || g < min) min = g; if (g < 15) below++ }
                     last = t }
        END { printf "%d %.3f %d", n, min, below }' "$OUT/$1.log")
    read -r HANDOFFS MIN_GAP BELOW <<<"$figures"
    note "$1: $HANDOFFS hand-offs to the sequencer in the log beside two busy loops, shortest gap $MIN_GAP ms, $BELOW under 15 ms"
    [ "$HANDOFFS" = 495 ] || fail "$1: $HANDOFFS hand-offs logged, 495 expected"
    [ "$BELOW" = 0 ] || fail "$1: $BELOW gaps under 15 ms between hand-offs"
}

guest_test() {
    busy_loops_start
    update builtin "$BUILTIN_IMAGE" 495 \
        'NimboSwUpdater: outcome=completed status=0 image="Tremoran Roduza Delay" version="1.0.01" revision=473' --outputid=
    busy_loops_stop
    hand_off_gaps builtin
    local median total
    median=$(report_value gap_ms_median "$OUT/builtin.report")
    total=$(report_value first_to_last_s "$OUT/builtin.report")
    # Gaps are stamped by the guest kernel's sequencer clock, which under
    # emulation jitters and, when the VM is starved, even steps back now and
    # then: single gaps prove nothing, the median must hold. The whole run
    # must hold 494 gaps of 15 ms, less 2 % for the clock's own losses.
    awk -v m="$median" 'BEGIN { exit !(m >= 15) }' || fail "median gap $median ms, at least 15 ms expected"
    awk -v t="$total" 'BEGIN { exit !(t >= 494 * 0.015 * 0.98) }' || fail "first to last byte took $total s, less than 494 x 15 ms"

    # A log that cannot be written holds nothing up.
    : >"$OUT/not-a-folder"
    XDG_STATE_HOME=$OUT/not-a-folder update other "$OUT/other.syx" 20 \
        'NimboSwUpdater: outcome=completed status=0 image="other" version="" revision=0' --outputid --file "$OUT/other.syx"
    grep -q "^NimboSwUpdater: the log $OUT/not-a-folder/.* cannot be written" "$OUT/other.err" ||
        fail "other: the log that cannot be written is not said: $(cat "$OUT/other.err")"

    stalled rx 4
    stalled through 4
    stalled_too_long
    too_small_queue
    not_followed
    refused
    interrupted INT
    interrupted TERM
    interrupted HUP
    receiver_gone
    by_hand
}

# stalled_receiver NAME: the receiver (idle for up to a minute, so that a
# stop never ends it) and an automatic update to it (or, for "through", to
# Midi Through, wired to it), once 100 messages have arrived. The receiver
# asks for an input queue of 2000 cells: 86 messages of 599 bytes (23 cells
# each) fill it to 22 free cells, so a sender that counted one cell short
# would overrun it.
stalled_receiver() {
    local id
    start_receiver --wait-timeout 120 --idle-timeout 60
    id=$(output_id) || exit 1
    if [ "$1" = through ]; then
        [ "$(awk -F'\t' '$1 == 1 { print $2 }' "$OUT/outputs.txt")" = "Midi Through Port-0" ] ||
            fail "output 1 is not Midi Through: $(cat "$OUT/outputs.txt")"
        aconnect "Midi Through:0" "$(cat "$WORK/rx.ready")" || fail "cannot wire Midi Through to the receiver"
        id=1
    fi
    fresh "$OUT/$1.out"
    "$APP" --autoupdate --outputid "$id" >"$OUT/$1.out" 2>"$OUT/$1.err" &
    APP_PID=$!
    wait_until 120 received_at_least 100 || fail "$1: $(received_messages) messages arrived within 120 s"
}

# receiver_overran NAME: the receiver's kernel queue was never overrun
receiver_overran() { ! grep -q 'input pool overrun' "$OUT/rx.log" || fail "$1: the receiver's queue was overrun"; }

# stalled NAME SEC: the receiver stops reading for SEC s in the middle of the
# update; the updater waits for it, and every byte arrives.
stalled() {
    local name=stalled-$1-$2s at
    stalled_receiver "$name"
    kill -STOP "${RX_PIDS[rx]}"
    at=$(received_messages)
    sleep "$2" # the stall itself: what is tested is the updater's wait through it
    kill -CONT "${RX_PIDS[rx]}"
    wait_exit "$APP_PID" 120
    APP_PID=
    [ "$EXIT_STATUS" = 0 ] || fail "$name: status $EXIT_STATUS, 0 expected: $(outcome_lines "$OUT/$name.out")"
    wait_until 30 received_at_least 495 || fail "$name: $(received_messages) messages arrived"
    stop_receiver
    mv "$OUT/rx.raw" "$OUT/$name.raw"
    mv "$OUT/rx.report" "$OUT/$name.report"
    note "$name: the receiver stopped at message $at; longest gap $(report_value gap_ms_max "$OUT/$name.report") ms"
    check_delivery "$BUILTIN_IMAGE" 495 "$name"
    receiver_overran "$name"
}

# stalled_too_long: a receiver stopped for longer than the updater waits:
# the update fails, and what the line counts is exactly what arrives once
# the receiver reads again: nothing was lost on the way.
stalled_too_long() {
    local name=stalled-too-long at line messages bytes t0
    stalled_receiver "$name"
    kill -STOP "${RX_PIDS[rx]}"
    at=$(received_messages)
    t0=$SECONDS
    wait_until 60 eval '[ -n "$(outcome_lines "$OUT/$name.out")" ]' || fail "$name: no outcome line within 60 s"
    line=$(outcome_lines "$OUT/$name.out")
    note "$name: the receiver stopped at message $at; after $((SECONDS - t0)) s: $line"
    kill -CONT "${RX_PIDS[rx]}"
    case "$line" in
        "${OUTCOME_PREFIX}send-failed status=8 image=\"Tremoran Roduza Delay\" "*" reason=receiver-stalled") ;;
        *) fail "$name: not the outcome line of a receiver that stopped reading" ;;
    esac
    messages=$(sed 's/.* messages=\([0-9]*\) .*/\1/' <<<"$line")
    bytes=$(sed 's/.* bytes=\([0-9]*\) .*/\1/' <<<"$line")
    wait_until 30 received_at_least "$messages" || fail "$name: $(received_messages) messages arrived, the line says $messages"
    stop_receiver
    [ "$(report_value messages "$OUT/rx.report")" = "$messages" ] && [ "$(report_value bytes "$OUT/rx.report")" = "$bytes" ] ||
        fail "$name: $(report_value messages "$OUT/rx.report") messages, $(report_value bytes "$OUT/rx.report") bytes arrived; the line says $messages, $bytes"
    head -c "$bytes" "$BUILTIN_IMAGE" | cmp -s - "$OUT/rx.raw" || fail "$name: what arrived is not the start of the image"
    receiver_overran "$name"
    note "$name: $messages messages, $bytes bytes arrived, as the line says"
    kill -INT "$APP_PID"
    wait_exit "$APP_PID" 30
    APP_PID=
    [ "$EXIT_STATUS" = 8 ] || fail "$name: status $EXIT_STATUS once the window was closed, 8 expected"
}

# Command lines that cannot be followed start nothing, whatever they name.
# "Midi Through", output 1 and the one taken when no number is given, is
# wired to the first receiver, so between them the receivers hear every
# output a program could fall back on; what they got is read once the last
# program has ended.
not_followed() {
    local slowest=0 rc=0
    two_receivers
    [ "$(awk -F'\t' '$1 == 1 { print $2 }' "$OUT/outputs.txt")" = "Midi Through Port-0" ] ||
        fail "output 1 is not Midi Through: $(cat "$OUT/outputs.txt")"
    aconnect "Midi Through:0" "$(cat "$WORK/$FIRST.ready")" || fail "cannot wire Midi Through to the receiver"
    usage_error - --outputid=0
    usage_error - --outputid -2
    usage_error - --outputid abc
    usage_error - --outputid=
    usage_error - --outputid ""
    usage_error - --outputid
    usage_error "$FIRST_ID" --outputid "$FIRST_ID" --outputid "$LAST_ID"
    usage_error - --dry-run
    timeout 30 "$APP" --help --autoupdate >"$OUT/help.out" 2>"$OUT/help.err" || rc=$?
    [ $rc = 0 ] || fail "--help --autoupdate: status $rc, 0 expected"
    [ -s "$OUT/help.out" ] && [ ! -s "$OUT/help.err" ] && [ -z "$(outcome_lines "$OUT/help.out")" ] ||
        fail "--help --autoupdate: not the usage alone: $(cat "$OUT/help.out" "$OUT/help.err")"
    stop_receiver "$FIRST"
    stop_receiver "$LAST"
    check_nothing_received "$FIRST"
    check_nothing_received "$LAST"
    [ ! -s "$OUT/$FIRST.raw" ] && [ ! -s "$OUT/$LAST.raw" ] || fail "the receivers kept bytes their reports do not count"
    note "usage errors: 8 command lines with --autoupdate each ended with 12 and the usage-error line" \
         "(the slowest after $slowest ms), --help --autoupdate with 0; nothing reached outputs 1, $FIRST_ID or $LAST_ID"
}

# usage_error OUTPUT ARGS...: --autoupdate ARGS ends at once with 12, one line
# on stderr, and on stdout only the usage-error line naming OUTPUT; raises the
# caller's slowest (ms)
usage_error() {
    local output=$1 rc=0 t0 ms
    shift
    t0=$(date +%s%N)
    timeout 30 "$APP" --autoupdate "$@" >"$OUT/usage.out" 2>"$OUT/usage.err" || rc=$?
    ms=$((($(date +%s%N) - t0) / 1000000))
    [ $ms -le "$slowest" ] || slowest=$ms
    [ $rc = 12 ] || fail "--autoupdate ${*@Q}: status $rc, 12 expected: $(cat "$OUT/usage.err")"
    [ "$(cat "$OUT/usage.out")" = "${OUTCOME_PREFIX}usage-error status=12 image=- version=- revision=- size=- sha256=- file=- output=$output output_name=- messages=0 bytes=0 midi=- reason=usage" ] ||
        fail "--autoupdate ${*@Q}: not the usage-error line naming output $output alone: $(cat "$OUT/usage.out")"
    [ "$(grep -c . "$OUT/usage.err")" = 1 ] || fail "--autoupdate ${*@Q}: not one line on stderr: $(cat "$OUT/usage.err")"
}

# A refused image: its line comes once nothing can be sent any more, the
# window stays open for a person, and SIGINT ends the run with the refusal's
# status. What the receiver holds once the program is gone is all it got.
refused() {
    local id line
    start_receiver
    id=$(output_id) || exit 1
    fresh "$OUT/refused.out"
    "$APP" --autoupdate --outputid "$id" --file "$OUT/bad.syx" >"$OUT/refused.out" 2>"$OUT/refused.err" &
    APP_PID=$!
    wait_until 60 eval '[ -n "$(outcome_lines "$OUT/refused.out")" ]' || fail "refused: no outcome line within 60 s"
    line=$(outcome_lines "$OUT/refused.out")
    note "refused: $line"
    case "$line" in
        "${OUTCOME_PREFIX}refused-image status=4 image=\"bad\" version=\"\" revision=0 size=5998 sha256=$(sha256sum "$OUT/bad.syx" | cut -d' ' -f1) file=\"$OUT/bad.syx\" output=$id output_name=\"$RECEIVER_NAME\" messages=0 bytes=0 midi=alsa-sequencer reason=not-sysex") ;;
        *) fail "refused: not the outcome line of a refused image" ;;
    esac
    kill -INT "$APP_PID"
    wait_exit "$APP_PID" 30
    APP_PID=
    [ "$EXIT_STATUS" = 4 ] || fail "refused: status $EXIT_STATUS after SIGINT, 4 expected"
    stop_receiver
    check_nothing_received
}

# upload_under_way NAME: an automatic update of the built-in image to the
# receiver (its output number in UPLOAD_ID, the program in APP_PID, its
# output in NAME.out/.err), once 100 messages have arrived
upload_under_way() {
    start_receiver --wait-timeout 120
    UPLOAD_ID=$(output_id) || exit 1
    fresh "$OUT/$1.out"
    "$APP" --autoupdate --outputid "$UPLOAD_ID" >"$OUT/$1.out" 2>"$OUT/$1.err" &
    APP_PID=$!
    wait_until 120 received_at_least 100 || fail "$1: $(received_messages) messages arrived within 120 s"
}

# interrupted SIGNAL: asked to quit in the middle of an upload (SIGINT, as
# the close button asks; SIGTERM, as a service manager or kill does; SIGHUP,
# as a closed terminal does): the worker stops, the line says closed with at
# least what had arrived and exactly what the receiver got, only whole
# messages of the image arrived, and the status is 9.
interrupted() {
    local signal=$1 name=sig${1,,} id line at messages bytes t0
    upload_under_way "$name"
    id=$UPLOAD_ID
    at=$(received_messages)
    t0=$(date +%s%N)
    kill -"$signal" "$APP_PID"
    wait_exit "$APP_PID" 30
    APP_PID=
    note "$name: ended $((($(date +%s%N) - t0) / 1000000)) ms after SIG$signal at message $at, status $EXIT_STATUS"
    [ "$EXIT_STATUS" = 9 ] || fail "$name: status $EXIT_STATUS after SIG$signal, 9 expected"
    wait_receiver
    mv "$OUT/rx.raw" "$OUT/$name.raw"
    mv "$OUT/rx.report" "$OUT/$name.report"
    line=$(outcome_lines "$OUT/$name.out")
    note "$name: $line"
    [ "$(echo "$line" | wc -l)" = 1 ] || fail "$name: more than one outcome line"
    case "$line" in
        "${OUTCOME_PREFIX}closed status=9 image=\"Tremoran Roduza Delay\" "*" output=$id output_name=\"$RECEIVER_NAME\" messages="*) ;;
        *) fail "$name: not the outcome line of an update closed before completion" ;;
    esac
    messages=$(sed 's/.* messages=\([0-9]*\) .*/\1/' <<<"$line")
    bytes=$(sed 's/.* bytes=\([0-9]*\) .*/\1/' <<<"$line")
    [ "$messages" -ge "$at" ] && [ "$messages" -lt 495 ] || fail "$name: the line says $messages messages; $at had arrived at the signal"
    [ "$(report_value messages "$OUT/$name.report")" = "$messages" ] && [ "$(report_value bytes "$OUT/$name.report")" = "$bytes" ] ||
        fail "$name: $(report_value messages "$OUT/$name.report") messages, $(report_value bytes "$OUT/$name.report") bytes arrived; the line says $messages, $bytes"
    [ "$(report_value framed "$OUT/$name.report")" = yes ] || fail "$name: a message arrived cut"
    # A pipe, not <(...): the guest has no /dev/fd.
    head -c "$bytes" "$BUILTIN_IMAGE" | cmp -s - "$OUT/$name.raw" || fail "$name: what arrived is not the start of the image"
}

# too_small_queue: a receiver whose input queue holds fewer cells than a
# 599-byte message takes: that message can never be taken, which the line
# says apart from a receiver that stopped reading.
too_small_queue() {
    local id
    start_receiver --pool 20
    id=$(output_id) || exit 1
    fresh "$OUT/small-queue.out"
    "$APP" --autoupdate --outputid "$id" >"$OUT/small-queue.out" 2>"$OUT/small-queue.err" &
    APP_PID=$!
    failed_send small-queue "$id" message-too-large
    closed_with small-queue 8
    stop_receiver
}

# failed_send NAME ID REASON: NAME's one outcome line, within 60 s, is that
# of a send to output ID that failed for REASON; sets LINE
failed_send() {
    local out=$OUT/$1.out
    wait_until 60 eval '[ -n "$(outcome_lines "$out")" ]' || fail "$1: no outcome line within 60 s"
    LINE=$(outcome_lines "$OUT/$1.out")
    note "$1: $LINE"
    case "$LINE" in
        "${OUTCOME_PREFIX}send-failed status=8 image=\"Tremoran Roduza Delay\" "*" output=$2 output_name=\"$RECEIVER_NAME\" messages="*" reason=$3") ;;
        *) fail "$1: not the outcome line of a send that failed for $3" ;;
    esac
}

# closed_with NAME STATUS: SIGINT, as the window's close, ends the program with STATUS
closed_with() {
    kill -INT "$APP_PID"
    wait_exit "$APP_PID" 30
    APP_PID=
    [ "$EXIT_STATUS" = "$2" ] || fail "$1: status $EXIT_STATUS once the window was closed, $2 expected"
}

# The receiver goes away in the middle of an upload: the sequencer refuses
# every send after that, which must end the upload as failed (8) with its
# line at once, never as completed. The line counts what the sequencer took,
# which is at least what the receiver had read when it went.
receiver_gone() {
    local at messages
    upload_under_way gone
    stop_receiver
    at=$(report_value messages "$OUT/rx.report")
    note "gone: the receiver went after $at messages"
    failed_send gone "$UPLOAD_ID" output-gone
    messages=$(sed 's/.* messages=\([0-9]*\) .*/\1/' <<<"$LINE")
    [ "$messages" -ge "$at" ] && [ "$messages" -lt 495 ] || fail "gone: the line says $messages messages; $at had arrived"
    closed_with gone 8
}

# A person's way, in the program's own window on this sequencer: the
# receiver chosen in the list, update clicked (RealMidiPanel.*).
by_hand() {
    [ -n "${NIMBO_TESTS:-}" ] || fail "NIMBO_TESTS does not name the unit tests' binary"
    start_receiver --wait-timeout 120
    local name
    name=$(awk -F'\t' -v name="$RECEIVER_NAME" 'index($2, name) { print $2 }' "$OUT/outputs.txt")
    NIMBO_REAL_MIDI_OUTPUT=$name NIMBO_REAL_MIDI_CASE=takes-all \
        "$NIMBO_TESTS" --gtest_filter='RealMidiPanel.*' --gtest_brief=1 >"$OUT/by-hand.log" 2>&1 ||
        fail "by hand: $(grep -E 'Failure|error|FAILED' -A3 "$OUT/by-hand.log" | head -20)"
    grep -qx '\[  PASSED  \] 1 test\.' "$OUT/by-hand.log" ||
        fail "by hand: not the one test that runs here: $(tail -5 "$OUT/by-hand.log")"
    wait_receiver
    mv "$OUT/rx.raw" "$OUT/by-hand.raw"
    mv "$OUT/rx.report" "$OUT/by-hand.report"
    check_delivery "$BUILTIN_IMAGE" 495 by-hand
}

e2e_main "$@"
