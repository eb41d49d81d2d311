#!/bin/bash
# A technician's batch on the real ALSA sequencer: outputs chosen by name,
# unattended runs that end by themselves, progress a script reads, and a
# stdout whose reader has gone. Receivers named "Nimbo Pedal", "Nimbo Pedal
# 2" and one with U+202E (right-to-left override) in its name:
# --list-outputs prints that one escaped, so that it cannot reorder what a
# terminal shows; --outputname "Nimbo Pedal" takes the exact name over the
# longer one; "nimbo pedal", which both names hold, sends nothing to either
# and ends with 12, naming them; a pedal plugged in seconds after the start
# is waited for and updated, with --progress lines that never go down and
# end at 100 right before the outcome line; a name nobody has ends with 5
# once the 30 s wait is over, naming what was listed; an update whose
# receiver goes away halfway ends by itself with 8; and with stdout's reader
# gone, --list-outputs ends with 14 and a completed update with 0, each
# saying so on stderr. One VM.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
: "${E2E_VM_TIMEOUT:=420}"

RECEIVER_NAMES[exact]="Nimbo Pedal"
RECEIVER_NAMES[longer]="Nimbo Pedal 2"
RECEIVER_NAMES[rlo]=$'Nimbo\xe2\x80\xaeLatot'
RECEIVER_NAMES[late]="Late Pedal"

# How long an automatic update waits for its output (ContentComp).
LIST_WAIT_S=30

host_prepare() { make_other_image "$OUT/other.syx"; }

# unattended NAME SEC ARGS...: an unattended automatic update with ARGS, its
# stdout in NAME.out and stderr in NAME.err, that must end by itself within
# SEC s; sets EXIT_STATUS and ELAPSED (s)
unattended() {
    local name=$1 limit=$2 t0
    shift 2
    fresh "$OUT/$name.out" "$OUT/$name.err"
    t0=$(date +%s%N)
    "$APP" --autoupdate --unattended "$@" >"$OUT/$name.out" 2>"$OUT/$name.err" &
    APP_PID=$!
    wait_exit "$APP_PID" "$limit"
    ELAPSED=$(awk -v ns=$(($(date +%s%N) - t0)) 'BEGIN { printf "%.1f", ns / 1e9 }')
    [ "$EXIT_STATUS" != running ] || fail "$name: still running after $limit s: $(tail -n 3 "$OUT/$name.err")"
    APP_PID=
}

# expect_status NAME STATUS
expect_status() {
    [ "$EXIT_STATUS" = "$2" ] ||
        fail "$1: status $EXIT_STATUS, $2 expected: $(outcome_lines "$OUT/$1.out") $(tail -n 3 "$OUT/$1.err")"
}

# A name with a bidirectional control is listed escaped.
listed_escaped() {
    timeout 60 "$APP" --list-outputs >"$OUT/outputs.txt" 2>"$OUT/list-outputs.err" ||
        fail "--list-outputs: $(cat "$OUT/list-outputs.err")"
    [ "$(awk -F'\t' '$2 == "Nimbo\\u202eLatot"' "$OUT/outputs.txt" | wc -l)" = 1 ] ||
        fail "the name with U+202E is not listed escaped: $(od -c "$OUT/outputs.txt" | head -20)"
    ! grep -q $'\xe2\x80\xae' "$OUT/outputs.txt" || fail "--list-outputs printed U+202E as it is"
    note "outputs: $(tr '\t\n' ' ;' <"$OUT/outputs.txt")"
}

# The exact name wins over a longer one that holds it.
exact_beats_partial() {
    unattended exact 60 --outputname "Nimbo Pedal" --file "$OUT/other.syx"
    expect_status exact 0
    wait_receiver exact
    check_delivery "$OUT/other.syx" "$OTHER_IMAGE_MESSAGES" exact
    [ "$(received_messages longer)" = "" ] || [ "$(received_messages longer)" = 0 ] ||
        fail "exact: \"Nimbo Pedal 2\" got messages too"
    case "$(outcome_lines "$OUT/exact.out")" in
        "${OUTCOME_PREFIX}completed status=0 "*" output_name=\"Nimbo Pedal\" "*) ;;
        *) fail "exact: not the completed line naming \"Nimbo Pedal\": $(outcome_lines "$OUT/exact.out")" ;;
    esac
    note "exact: \"Nimbo Pedal\" took the image in $ELAPSED s, \"Nimbo Pedal 2\" nothing"
}

# A name that two outputs hold: nothing is sent, and both are named.
ambiguous() {
    start_receiver exact
    unattended ambiguous 60 --outputname "nimbo pedal" --file "$OUT/other.syx"
    expect_status ambiguous 12
    case "$(outcome_lines "$OUT/ambiguous.out")" in
        "${OUTCOME_PREFIX}usage-error status=12 "*" output=- output_name=- messages=0 bytes=0 midi=-") ;;
        *) fail "ambiguous: not the usage-error line: $(outcome_lines "$OUT/ambiguous.out")" ;;
    esac
    grep -qF '("Nimbo Pedal", "Nimbo Pedal 2")' "$OUT/ambiguous.err" ||
        fail "ambiguous: the outputs are not named: $(cat "$OUT/ambiguous.err")"
    stop_receiver exact
    stop_receiver longer
    check_nothing_received exact
    check_nothing_received longer
    note "ambiguous: status 12 after $ELAPSED s: $(grep -F 'Nimbo Pedal 2' "$OUT/ambiguous.err")"
}

# The pedal is plugged in seconds after the script started: the update waits
# for it, and its progress lines come before its outcome line.
plugged_late() {
    local lines percents
    fresh "$OUT/late.all"
    "$APP" --autoupdate --unattended --progress --outputname "late pedal" >"$OUT/late.all" 2>&1 &
    APP_PID=$!
    wait_instance "$APP_PID" 60
    sleep 3 # the technician plugs the pedal in: its port comes after the first lists
    [ -z "$(outcome_lines "$OUT/late.all")" ] || fail "late: ended before the pedal came: $(cat "$OUT/late.all")"
    start_receiver late
    wait_exit "$APP_PID" 60
    APP_PID=
    expect_status late 0
    wait_receiver late
    check_delivery "$BUILTIN_IMAGE" 495 late
    lines=$(grep -E "^NimboSwUpdater: (progress|outcome)" "$OUT/late.all")
    percents=$(sed -n 's/^NimboSwUpdater: progress percent=\([0-9]*\) .*/\1/p' <<<"$lines")
    sort -n -c <<<"$percents" || fail "late: a progress line went down: $(tr '\n' ' ' <<<"$percents")"
    [ "$(tail -n 2 <<<"$lines" | head -n 1)" = "NimboSwUpdater: progress percent=100 bytes=295325 size=295325 messages=495 left_s=0.0" ] ||
        fail "late: the line before the outcome line is not the progress at 100: $(tail -n 2 <<<"$lines")"
    [[ "$(tail -n 1 <<<"$lines")" == "${OUTCOME_PREFIX}completed status=0 "*" output_name=\"Late Pedal\" "* ]] ||
        fail "late: not the completed line last: $(tail -n 1 <<<"$lines")"
    [ "$(grep -cE ' percent=(10|20|30|40|50|60|70|80|90|100) ' <<<"$lines")" -ge 10 ] ||
        fail "late: not a line at every tenth: $(tr '\n' ' ' <<<"$percents")"
    note "late: the pedal came 3 s after the start and took the image; $(wc -l <<<"$percents") progress lines: $(tr '\n' ' ' <<<"$percents")"
}

# A name nobody has: the update waits as long as for the list, then ends
# with 5, naming what was listed meanwhile.
nobody_has_it() {
    start_receiver rx
    unattended nowhere $((LIST_WAIT_S + 30)) --outputname "Nowhere"
    expect_status nowhere 5
    awk -v t="$ELAPSED" -v w="$LIST_WAIT_S" 'BEGIN { exit !(t >= w && t <= w + 10) }' ||
        fail "nowhere: ended after $ELAPSED s, not within the $LIST_WAIT_S s wait and 10 s more"
    grep -qF '"Nimbo Test Receiver"' "$OUT/nowhere.err" ||
        fail "nowhere: the outputs listed are not named: $(cat "$OUT/nowhere.err")"
    stop_receiver rx
    check_nothing_received rx
    note "nowhere: status 5 after $ELAPSED s: $(grep -F 'Nowhere' "$OUT/nowhere.err")"
}

# The receiver goes away halfway: the unattended update fails and ends by itself.
receiver_gone() {
    local id
    start_receiver rx --wait-timeout 120
    id=$(output_id) || exit 1
    fresh "$OUT/gone.out" "$OUT/gone.err"
    "$APP" --autoupdate --unattended --outputid "$id" >"$OUT/gone.out" 2>"$OUT/gone.err" &
    APP_PID=$!
    wait_until 120 received_at_least 100 || fail "gone: $(received_messages) messages arrived within 120 s"
    stop_receiver rx
    wait_exit "$APP_PID" 30
    APP_PID=
    expect_status gone 8
    note "gone: ended by itself with 8: $(outcome_lines "$OUT/gone.out")"
}

# Stdout's reader has gone (`| true`): never 141; stderr says what was lost.
reader_went_away() {
    local rc=0
    reader_gone "$APP" --list-outputs 2>"$OUT/list-gone.err" || rc=$?
    [ "$rc" = 14 ] || fail "--list-outputs with stdout's reader gone: status $rc, 14 expected"
    grep -q "could not be written" "$OUT/list-gone.err" || fail "--list-outputs: nothing said: $(cat "$OUT/list-gone.err")"
    start_receiver exact
    rc=0
    reader_gone "$APP" --autoupdate --outputname "Nimbo Pedal" --file "$OUT/other.syx" 2>"$OUT/update-gone.err" || rc=$?
    [ "$rc" = 0 ] || fail "a completed update with stdout's reader gone: status $rc, 0 expected"
    grep -q "^NimboSwUpdater: the outcome line could not be written to stdout: ${OUTCOME_PREFIX}completed status=0 " \
        "$OUT/update-gone.err" || fail "the update: its line is not said on stderr: $(cat "$OUT/update-gone.err")"
    wait_receiver exact
    check_delivery "$OUT/other.syx" "$OTHER_IMAGE_MESSAGES" exact
    note "stdout's reader gone: --list-outputs 14, a completed update 0, each said on stderr"
}

guest_test() {
    local tag
    for tag in exact longer rlo; do start_receiver "$tag"; done
    listed_escaped
    exact_beats_partial
    ambiguous
    plugged_late
    nobody_has_it
    receiver_gone
    reader_went_away
}

e2e_main "$@"
