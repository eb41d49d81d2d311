#!/bin/bash
# --autoupdate to the port that --list-outputs names, first with the built-in
# image, then with a --file image: every byte arrives unchanged and paced,
# the program quits by itself with status 0, and its one outcome line names
# the image with the SHA-256 of exactly the bytes that arrived, the output,
# and every message and byte as sent. Then a refused image (nothing sent,
# its own status), an update asked to quit halfway (status 9, whole
# messages only), and a person's way in the program's own window, built
# in-process by the unit tests' binary. One VM for all.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
: "${E2E_VM_TIMEOUT:=360}"

host_prepare() {
    make_other_image "$OUT/other.syx"
    head -c 5998 "$BUILTIN_IMAGE" >"$OUT/bad.syx" # ten whole messages and one without its F7
}

# The unit tests' binary, for the person's way through the real window
# (RealMidiPanel.*), passed on into the VM.
[ -z "${NIMBO_TESTS:-}" ] || VM_ARGS=(--env "NIMBO_TESTS=$NIMBO_TESTS")

# update NAME IMAGE MESSAGES LINE-START ARGS...: one unattended update, its
# delivery kept as NAME.raw / NAME.report
update() {
    local name=$1 image=$2 messages=$3 start=$4 id rc=0 t0 line
    shift 4
    rm -f "$WORK/rx.ready" "$WORK/rx.progress"
    start_receiver --wait-timeout 120
    id=$(output_id) || exit 1
    # "Midi Through" is listed first, so a program that ignored --outputid
    # would send elsewhere and the receiver would get nothing.
    [ "$id" != 1 ] || fail "the receiver is output 1; the test cannot tell --outputid from the default"
    t0=$SECONDS
    timeout 120 "$APP" --autoupdate --outputid "$id" "$@" >"$OUT/$name.out" 2>"$OUT/$name.err" || rc=$?
    [ $rc = 0 ] || fail "$name: the program exited with $rc ($([ $rc = 124 ] && echo 'still running after 120 s'))"
    note "$name: the program quit by itself with 0 after $((SECONDS - t0)) s"
    wait_receiver
    mv "$OUT/rx.raw" "$OUT/$name.raw"
    mv "$OUT/rx.report" "$OUT/$name.report"
    check_delivery "$image" "$messages" "$name"

    line=$(outcome_lines "$OUT/$name.out")
    note "$name: $line"
    [ "$(echo "$line" | wc -l)" = 1 ] || fail "$name: more than one outcome line"
    local bytes sum
    bytes=$(stat -c %s "$image")
    sum=$(sha256sum "$OUT/$name.raw" | cut -d' ' -f1)
    [ "$line" = "$start size=$bytes sha256=$sum $(file_field "$@") output=$id output_name=\"$RECEIVER_NAME\" messages=$messages bytes=$bytes" ] ||
        fail "$name: the outcome line is not: $start size=$bytes sha256=$sum ... output=$id ... messages=$messages bytes=$bytes"
}

file_field() { [ $# = 0 ] && echo "file=-" || echo "file=\"$2\""; }

guest_test() {
    update builtin "$BUILTIN_IMAGE" 495 \
        'NimboSwUpdater: outcome=completed status=0 image="Tremoran Roduza Delay" version="1.0.01" revision=473'
    local median total
    median=$(report_value gap_ms_median "$OUT/builtin.report")
    total=$(report_value first_to_last_s "$OUT/builtin.report")
    # Gaps are stamped by the guest kernel's sequencer clock, which under
    # emulation jitters and, when the VM is starved, even steps back now and
    # then: single gaps prove nothing, the median must hold. The whole run
    # must hold 494 gaps of 15 ms, less 2 % for the clock's own losses.
    awk -v m="$median" 'BEGIN { exit !(m >= 15) }' || fail "median gap $median ms, at least 15 ms expected"
    awk -v t="$total" 'BEGIN { exit !(t >= 494 * 0.015 * 0.98) }' || fail "first to last byte took $total s, less than 494 x 15 ms"

    update other "$OUT/other.syx" 20 \
        'NimboSwUpdater: outcome=completed status=0 image="other" version="" revision=0' --file "$OUT/other.syx"

    refused
    interrupted
    by_hand
}

# A refused image: its line comes once nothing can be sent any more, the
# window stays open for a person, and SIGINT ends the run with the refusal's
# status. What the receiver holds once the program is gone is all it got.
refused() {
    local id line
    rm -f "$WORK/rx.ready" "$WORK/rx.progress"
    start_receiver
    id=$(output_id) || exit 1
    "$APP" --autoupdate --outputid "$id" --file "$OUT/bad.syx" >"$OUT/refused.out" 2>"$OUT/refused.err" &
    APP_PID=$!
    wait_until 60 eval '[ -n "$(outcome_lines "$OUT/refused.out")" ]' || fail "refused: no outcome line within 60 s"
    line=$(outcome_lines "$OUT/refused.out")
    note "refused: $line"
    case "$line" in
        "${OUTCOME_PREFIX}refused-image status=4 image=\"bad\" version=\"\" revision=0 size=5998 sha256=$(sha256sum "$OUT/bad.syx" | cut -d' ' -f1) file=\"$OUT/bad.syx\" output=$id output_name=\"$RECEIVER_NAME\" messages=0 bytes=0") ;;
        *) fail "refused: not the outcome line of a refused image" ;;
    esac
    kill -INT "$APP_PID"
    wait_exit "$APP_PID" 30
    APP_PID=
    [ "$EXIT_STATUS" = 4 ] || fail "refused: status $EXIT_STATUS after SIGINT, 4 expected"
    stop_receiver
    check_nothing_received
}

# Asked to quit in the middle of an upload (SIGINT, as the close button
# asks): the worker stops, the line says closed with at least what had
# arrived, only whole messages arrived, and the status is 9.
interrupted() {
    local id line at messages t0
    rm -f "$WORK/rx.ready" "$WORK/rx.progress"
    start_receiver --wait-timeout 120
    id=$(output_id) || exit 1
    "$APP" --autoupdate --outputid "$id" >"$OUT/interrupted.out" 2>"$OUT/interrupted.err" &
    APP_PID=$!
    wait_until 120 received_at_least 100 || fail "interrupted: $(received_messages) messages arrived within 120 s"
    at=$(received_messages)
    t0=$(date +%s%N)
    kill -INT "$APP_PID"
    wait_exit "$APP_PID" 30
    APP_PID=
    note "interrupted: ended $((($(date +%s%N) - t0) / 1000000)) ms after SIGINT at message $at, status $EXIT_STATUS"
    [ "$EXIT_STATUS" = 9 ] || fail "interrupted: status $EXIT_STATUS after SIGINT, 9 expected"
    wait_receiver
    line=$(outcome_lines "$OUT/interrupted.out")
    note "interrupted: $line"
    case "$line" in
        "${OUTCOME_PREFIX}closed status=9 image=\"Tremoran Roduza Delay\" "*" output=$id output_name=\"$RECEIVER_NAME\" messages="*) ;;
        *) fail "interrupted: not the outcome line of an update closed before completion" ;;
    esac
    messages=$(sed 's/.* messages=\([0-9]*\) .*/\1/' <<<"$line")
    [ "$messages" -ge "$at" ] && [ "$messages" -lt 495 ] || fail "interrupted: the line says $messages messages; $at had arrived at the signal"
    [ "$(report_value messages "$OUT/rx.report")" = "$messages" ] ||
        fail "interrupted: $(report_value messages "$OUT/rx.report") messages arrived, the line says $messages"
    [ "$(report_value framed "$OUT/rx.report")" = yes ] || fail "interrupted: a message arrived cut"
}

# A person's way, in the program's own window on this sequencer: the
# receiver chosen in the list, update clicked (RealMidiPanel.*).
by_hand() {
    [ -n "${NIMBO_TESTS:-}" ] || fail "NIMBO_TESTS does not name the unit tests' binary"
    rm -f "$WORK/rx.ready" "$WORK/rx.progress"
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
