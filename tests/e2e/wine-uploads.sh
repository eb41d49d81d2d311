#!/bin/bash
# The Windows .exe under Wine, against the real ALSA sequencer in the VM
# (Wine's WinMM driver maps midiOut* onto it), through the program's own
# WinMM port, all in one VM:
#   - --list-outputs names the receiver;
#   - --autoupdate --outputid N delivers the built-in image byte for byte in
#     495 messages, and the program ends by itself;
#   - the same with --file and another valid image delivers exactly that file;
#   - with --file and an image that is refused, nothing is sent, and the
#     outcome line says why;
#
#   tests/e2e/wine-uploads.sh PATH/TO/NimboSwUpdater.exe ARTIFACT_DIR
#
# Wine's exit status is not the program's in this VM: Wine's own teardown
# faults under emulation after the program has returned, in most runs. So
# "ended by itself" is judged on what the program did: its outcome line says
# "completed" with status 0, every byte arrived, and the process was gone
# within 60 s of the last byte without being signalled.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$E2E_DIR/wine-lib.sh"

guest_test() {
    wine_guest_setup

    local line
    unattended builtin 495
    check_delivery "$BUILTIN_IMAGE" 495 builtin
    line=$(the_outcome builtin)
    note "builtin: $line"
    case "$line" in
        "$OUTCOME_PREFIX"'completed status=0 image="Tremoran Roduza Delay" '*" file=- output=$ID "*" messages=495 bytes=295325 midi=winmm-legacy reason=-") ;;
        *) fail "builtin: not the outcome line of a completed update: $line" ;;
    esac

    # A relative path is taken from the working directory, as on Windows.
    unattended other "$OTHER_IMAGE_MESSAGES" --file other.syx
    check_delivery "$OUT/other.syx" "$OTHER_IMAGE_MESSAGES" other
    line=$(the_outcome other)
    note "other: $line"
    case "$line" in
        "$OUTCOME_PREFIX"'completed status=0 image="other" version="" revision=0 size='"$(stat -c %s "$OUT/other.syx")"' '*' file="other.syx" '*" messages=$OTHER_IMAGE_MESSAGES "*) ;;
        *) fail "other: not the outcome line of the other image: $line" ;;
    esac

    # The refused image: the outcome line comes at once, the window stays
    # open (until a person closes it), and nothing reaches the receiver.
    new_receiver
    fresh "$OUT/refused.out"
    wine_app 400 --autoupdate --outputid "$ID" --file bad.syx >"$OUT/refused.out" 2>"$OUT/refused.err" &
    APP_PID=$!
    wait_until 120 eval 'tr -d "\r" 2>/dev/null <"$OUT/refused.out" | grep -q "^$OUTCOME_PREFIX"' ||
        fail "refused: no outcome line within 120 s"
    line=$(the_outcome refused)
    note "refused: $line"
    case "$line" in
        "$OUTCOME_PREFIX"'refused-image status=4 image="bad" '*' file="bad.syx" '*" messages=0 bytes=0 midi=winmm-legacy reason=not-sysex") ;;
        *) fail "refused: not the outcome line of a refused image: $line" ;;
    esac
    # The line is printed once nothing can be sent any more: what the
    # receiver holds after the program is gone is all it ever got.
    kill "$APP_PID" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
    APP_PID=
    stop_receiver
    check_nothing_received
}

# Wine starts slowly under emulation, and the uploads take longer there: the
# whole run took 712 s beside two busy loops (the prefix alone took 150 s to
# copy in), 300 s on a quiet machine.
E2E_VM_TIMEOUT=${E2E_VM_TIMEOUT:-1200}
e2e_main "$@"
