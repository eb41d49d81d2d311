#!/bin/bash
# Outputs whose names are not plain ASCII, on the real ALSA sequencer.
# Receivers named "Pédale Åkerman" (UTF-8), "Nimbo<0x85>Receiver" (a byte
# that is no UTF-8, NEL to a Latin-1 reader) and "Nimbo<U+2028>Separator" (a
# line separator in UTF-8): --list-outputs prints one line per output,
# numbered 1..n, all of it UTF-8 that no reader splits further, the first
# name as it is, the second with U+FFFD for the byte, the third with the
# separator escaped as \u2028. The program's list holds the ports JUCE 7
# lists, in its order, and their names byte for byte (the unit tests'
# AlsaSequencerPortResolver.OnARealSequencer*, run here). --autoupdate --outputid N with each one's number delivers a --file
# image to that receiver alone, and the outcome line names the output as
# the list does. In the program's own window (RealMidiPanel.*) the accented
# name is listed as it is, chosen, and takes the built-in image. One VM.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
: "${E2E_VM_TIMEOUT:=300}"

RECEIVER_NAMES[accented]=$'P\xc3\xa9dale \xc3\x85kerman'
RECEIVER_NAMES[nel]=$'Nimbo\x85Receiver'
RECEIVER_NAMES[separator]=$'Nimbo\xe2\x80\xa8Separator'
NAMED=(accented nel separator)

# listed_name TAG: the name as --list-outputs prints it (and the outcome
# line quotes it)
listed_name() {
    case "$1" in
        nel) printf '%s\n' $'Nimbo\xef\xbf\xbdReceiver' ;;
        separator) printf '%s\n' 'Nimbo\u2028Separator' ;;
        *) receiver_name "$1" ;;
    esac
}

host_prepare() { make_other_image "$OUT/other.syx"; }

[ -z "${NIMBO_TESTS:-}" ] || VM_ARGS=(--env "NIMBO_TESTS=$NIMBO_TESTS")

# list_outputs: --list-outputs into outputs.txt, checked line by line
list_outputs() {
    local rc=0
    timeout 60 "$APP" --list-outputs >"$OUT/outputs.txt" 2>"$OUT/list-outputs.err" || rc=$?
    [ $rc = 0 ] || fail "--list-outputs failed with status $rc: $(cat "$OUT/list-outputs.err")"
    # Every line "N<TAB>name" with N counting from 1, strict UTF-8, and no
    # character in it that Python's splitlines (U+0085, U+2028, ...) would
    # break a line at.
    /usr/bin/python3 - "$OUT/outputs.txt" <<'PY' || fail "--list-outputs: not one line per output: $(od -c "$OUT/outputs.txt" | head -20)"
import sys
text = open(sys.argv[1], "rb").read().decode("utf-8")
lines = text.split("\n")
assert lines[-1] == "", "the list does not end with a line break"
lines = lines[:-1]
assert len(text.splitlines()) == len(lines), "a name holds a line break of Unicode's"
for n, line in enumerate(lines, 1):
    number, _, name = line.partition("\t")
    assert number == str(n) and "\t" not in name, repr(line)
PY
    note "outputs: $(tr '\t\n' ' ;' <"$OUT/outputs.txt")"
}

# listed_id TAG: the receiver's number in outputs.txt, which must list it once
listed_id() {
    local n
    n=$(LISTED="$(listed_name "$1")" awk -F'\t' '$2 == ENVIRON["LISTED"] { print $1 }' "$OUT/outputs.txt")
    [ "$(echo "$n" | wc -w)" = 1 ] || fail "$1 is listed $(echo "$n" | wc -w) times as $(listed_name "$1")"
    echo "$n"
}

# real_sequencer_tests: the unit tests that need the real sequencer
real_sequencer_tests() {
    "$NIMBO_TESTS" --gtest_filter='AlsaSequencerPortResolver.OnARealSequencer*' --gtest_brief=1 \
        >"$OUT/real-sequencer.log" 2>&1 ||
        fail "real sequencer: $(grep -E 'Failure|error|FAILED' -A5 "$OUT/real-sequencer.log" | head -30)"
    if ! grep -qx '\[  PASSED  \] 1 test\.' "$OUT/real-sequencer.log" || grep -q SKIPPED "$OUT/real-sequencer.log"; then
        fail "real sequencer: not the one test that runs here: $(tail -5 "$OUT/real-sequencer.log")"
    fi
    note "the list holds JUCE 7's ports in its order, their names byte for byte"
}

# upload_to TAG: the --file image to the receiver TAG by its number; the
# other receivers get nothing
upload_to() {
    local tag=$1 id line bytes sum other
    local -A before=()
    # Numbered as the list is now: a receiver that has taken its image is gone.
    list_outputs
    id=$(listed_id "$tag")
    for other in rx "${NAMED[@]}"; do before[$other]=$(received_messages "$other"); done
    fresh "$OUT/$tag.out"
    "$APP" --autoupdate --outputid "$id" --file "$OUT/other.syx" >"$OUT/$tag.out" 2>"$OUT/$tag.err" &
    APP_PID=$!
    wait_exit "$APP_PID" 120
    APP_PID=
    [ "$EXIT_STATUS" = 0 ] || fail "$tag: status $EXIT_STATUS, 0 expected: $(outcome_lines "$OUT/$tag.out")"
    wait_receiver "$tag"
    check_delivery "$OUT/other.syx" "$OTHER_IMAGE_MESSAGES" "$tag"
    for other in rx "${NAMED[@]}"; do
        [ "$other" = "$tag" ] || [ "$(received_messages "$other")" = "${before[$other]}" ] ||
            fail "$tag: $other got messages too"
    done
    line=$(outcome_lines "$OUT/$tag.out")
    bytes=$(stat -c %s "$OUT/other.syx")
    sum=$(sha256sum "$OUT/$tag.raw" | cut -d' ' -f1)
    [ "$line" = "${OUTCOME_PREFIX}completed status=0 image=\"other\" version=\"\" revision=0 size=$bytes sha256=$sum file=\"$OUT/other.syx\" output=$id output_name=\"$(listed_name "$tag")\" messages=$OTHER_IMAGE_MESSAGES bytes=$bytes midi=alsa-sequencer reason=-" ] ||
        fail "$tag: not the completed line naming output $id as listed: $line"
    note "$tag: output $id took the image; $line"
}

# in_the_window TAG: the real window lists the receiver by its name, and an
# update chosen there delivers the built-in image
in_the_window() {
    local tag=$1
    NIMBO_REAL_MIDI_OUTPUT=$(listed_name "$tag") NIMBO_REAL_MIDI_CASE=takes-all \
        "$NIMBO_TESTS" --gtest_filter='RealMidiPanel.*' --gtest_brief=1 >"$OUT/window-$tag.log" 2>&1 ||
        fail "window: $(grep -E 'Failure|error|FAILED' -A3 "$OUT/window-$tag.log" | head -20)"
    grep -qx '\[  PASSED  \] 1 test\.' "$OUT/window-$tag.log" ||
        fail "window: not the one test that runs here: $(tail -5 "$OUT/window-$tag.log")"
    wait_receiver "$tag"
    mv "$OUT/$tag.raw" "$OUT/window-$tag.raw"
    mv "$OUT/$tag.report" "$OUT/window-$tag.report"
    check_delivery "$BUILTIN_IMAGE" 495 "window-$tag"
}

guest_test() {
    [ -n "${NIMBO_TESTS:-}" ] || fail "NIMBO_TESTS does not name the unit tests' binary"
    local tag
    for tag in rx "${NAMED[@]}"; do start_receiver "$tag"; done
    list_outputs
    real_sequencer_tests
    for tag in "${NAMED[@]}"; do upload_to "$tag"; done
    stop_receiver rx
    check_nothing_received rx

    start_receiver accented
    in_the_window accented
}

e2e_main "$@"
