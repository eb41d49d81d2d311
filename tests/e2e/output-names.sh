#!/bin/bash
# A technician's batch on the real ALSA sequencer, every run unattended:
# --outputname takes the exact name ("Nimbo Pedal") over a longer one that
# holds it ("Nimbo Pedal 2"), even with stdout's reader gone (0, the line
# said on stderr; --list-outputs then ends with 14); a name both hold sends
# nothing and ends with 12, naming them; a pedal plugged in after the start
# is waited for and updated, its --progress lines never going down and the
# one at 100 right before the outcome line; a name nobody has ends with 5
# once the 30 s wait is over. One VM.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
: "${E2E_VM_TIMEOUT:=300}"

RECEIVER_NAMES[exact]="Nimbo Pedal"
RECEIVER_NAMES[longer]="Nimbo Pedal 2"
RECEIVER_NAMES[late]="Late Pedal"
LIST_WAIT_S=30 # AutomaticStart::defaultWaitMs

host_prepare() { make_other_image "$OUT/other.syx"; }

# unattended NAME STATUS ARGS...: an unattended update that must end by
# itself with STATUS, its stdout and stderr in NAME.out; ELAPSED its seconds
unattended() {
    local name=$1 status=$2 t0=$SECONDS
    shift 2
    timeout $((LIST_WAIT_S + 30)) "$APP" --autoupdate --unattended "$@" >"$OUT/$name.out" 2>&1 || EXIT_STATUS=$?
    ELAPSED=$((SECONDS - t0))
    [ "${EXIT_STATUS:-0}" = "$status" ] || fail "$name: status ${EXIT_STATUS:-0}, $status expected: $(cat "$OUT/$name.out")"
    EXIT_STATUS=
}

exact_beats_longer_with_stdout_gone() {
    local rc=0
    reader_gone "$APP" --autoupdate --unattended --outputname "Nimbo Pedal" --file "$OUT/other.syx" \
        2>"$OUT/exact.err" || rc=$?
    [ $rc = 0 ] || fail "exact: status $rc with stdout's reader gone, 0 expected: $(cat "$OUT/exact.err")"
    grep -q "to stdout: ${OUTCOME_PREFIX}completed status=0 .* output_name=\"Nimbo Pedal\" " "$OUT/exact.err" ||
        fail "exact: the lost line is not said on stderr: $(cat "$OUT/exact.err")"
    wait_receiver exact
    check_delivery "$OUT/other.syx" "$OTHER_IMAGE_MESSAGES" exact
    [ "$(received_messages longer)" = 0 ] || fail "exact: \"Nimbo Pedal 2\" got messages too"
    rc=0
    reader_gone "$APP" --list-outputs 2>"$OUT/list.err" || rc=$?
    [ $rc = 14 ] && grep -q "could not be written" "$OUT/list.err" ||
        fail "--list-outputs with stdout's reader gone: status $rc, 14 expected: $(cat "$OUT/list.err")"
    note "exact: \"Nimbo Pedal\" alone took the image; stdout's reader gone: 0 for the update, 14 for the list"
}

ambiguous() {
    start_receiver exact
    unattended ambiguous 12 --outputname "nimbo pedal" --file "$OUT/other.syx"
    [[ "$(outcome_lines "$OUT/ambiguous.out")" == "${OUTCOME_PREFIX}usage-error status=12 "*" output=- "*" reason=name-ambiguous" ]] &&
        grep -qF '("Nimbo Pedal", "Nimbo Pedal 2")' "$OUT/ambiguous.out" ||
        fail "ambiguous: not the usage-error line naming both: $(cat "$OUT/ambiguous.out")"
    stop_receiver exact
    stop_receiver longer
    check_nothing_received exact
    check_nothing_received longer
}

plugged_late() {
    local lines percents
    fresh "$OUT/late.out"
    "$APP" --autoupdate --unattended --progress --outputname "late pedal" >"$OUT/late.out" 2>&1 &
    APP_PID=$!
    wait_instance "$APP_PID" 60
    sleep 3 # the technician plugs the pedal in: its port comes after the first lists
    start_receiver late
    wait_exit "$APP_PID" 60
    APP_PID=
    [ "$EXIT_STATUS" = 0 ] || fail "late: status $EXIT_STATUS: $(tail -n 3 "$OUT/late.out")"
    wait_receiver late
    check_delivery "$BUILTIN_IMAGE" 495 late
    lines=$(grep -E "^NimboSwUpdater: (progress|outcome)" "$OUT/late.out")
    percents=$(sed -n 's/^NimboSwUpdater: progress percent=\([0-9]*\) .*/\1/p' <<<"$lines")
    sort -n -c <<<"$percents" || fail "late: a progress line went down: $(tr "\n" " " <<<"$percents")"
    [ "$(tail -n 2 <<<"$lines" | head -n 1)" = "NimboSwUpdater: progress percent=100 bytes=295325 size=295325 messages=495 left_s=0.0" ] &&
        [[ "$(tail -n 1 <<<"$lines")" == "${OUTCOME_PREFIX}completed status=0 "*" output_name=\"Late Pedal\" "* ]] ||
        fail "late: not the progress at 100, then the completed line: $(tail -n 2 <<<"$lines")"
    note "late: plugged in 3 s after the start, updated; progress: $(tr "\n" " " <<<"$percents")"
}

nobody_has_it() {
    start_receiver rx
    unattended nowhere 5 --outputname "Nowhere"
    [ $ELAPSED -ge $LIST_WAIT_S ] && [ $ELAPSED -le $((LIST_WAIT_S + 10)) ] ||
        fail "nowhere: ended after $ELAPSED s, not within 10 s after the $LIST_WAIT_S s wait"
    grep -qF '"Nimbo Test Receiver"' "$OUT/nowhere.out" || fail "nowhere: the outputs are not named: $(cat "$OUT/nowhere.out")"
    stop_receiver rx
    check_nothing_received rx
    note "nowhere: status 5 after $ELAPSED s"
}

guest_test() {
    start_receiver exact
    start_receiver longer
    exact_beats_longer_with_stdout_gone
    ambiguous
    plugged_late
    nobody_has_it
}

e2e_main "$@"
