#!/bin/bash
# The Windows .exe under Wine in the VM, started without options as a person
# would: the receiver picked in the output list with the mouse and the
# update button clicked (xdotool, screen.py), it delivers the image and stays
# up. A soak-tier test: it drives the window from outside.
#
#   tests/e2e/wine-by-hand.sh PATH/TO/NimboSwUpdater.exe ARTIFACT_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$E2E_DIR/wine-lib.sh"
source "$E2E_DIR/window.sh"
# The mouse picks in the list as under Windows, where the system manages
# every window.
WINE_WINDOWS=managed

# menu_stays_closed SEC: no popup menu is shown for SEC s in a row
menu_stays_closed() {
    local until=$((SECONDS + $1))
    while [ $SECONDS -lt $until ]; do
        [ -z "$(xdotool search --onlyvisible --name '^menu$' 2>/dev/null)" ] || return 1
        sleep 0.2
    done
}

guest_test() {
    wine_guest_setup

    # A person's way: the receiver chosen in the list, the button clicked.
    new_receiver
    fresh "$OUT/by-hand.out"
    (cd "$WORK" && exec wine "$WORK/app.exe") >"$OUT/by-hand.out" 2>"$OUT/by-hand.err" &
    APP_PID=$!
    local w
    w=$(find_window "^$MAIN_TITLE\$" 120)
    window_to_origin "$w"
    wait_until 30 button_is_red || fail "by hand: the update button is not red before an output is chosen (see at-failure.png)"
    # With the mouse: under Wine here the popup took keys only after seconds,
    # then many at once. Now and then (4 of 11 opens in one count) the open
    # list also closes by itself some 10 s after it opened, with the pointer
    # resting on an entry and no click: the pick opens it again, as a person
    # would.
    NIMBO_CLICK_PATIENCE_S=30 pick_output "$ID" 90
    wait_until 30 button_is_green || fail "by hand: the update button did not turn green (see at-failure.png)"
    # A click on the list that came late would open it again over the button.
    wait_until 60 menu_stays_closed 3 || fail "by hand: the output list kept opening again (see choose.log)"
    screenshot "$OUT/by-hand-chosen.png"
    press_update "$w"
    wait_until 240 received_at_least 495 || fail "by hand: $(received_messages) of 495 messages arrived within 240 s of the click"
    kill -0 "$APP_PID" 2>/dev/null || fail "by hand: the program quit after the update; it should stay up when started by hand"
    wait_receiver
    keep_delivery by-hand
    check_delivery "$BUILTIN_IMAGE" 495 by-hand
    [ -z "$(tr -d '\r' <"$OUT/by-hand.out" | grep "^$OUTCOME_PREFIX")" ] || fail "by hand: an outcome line without --autoupdate"
}


# Wine starts slowly under emulation, and the uploads take longer there: the
# whole run took 712 s beside two busy loops (the prefix alone took 150 s to
# copy in), 300 s on a quiet machine.
E2E_VM_TIMEOUT=${E2E_VM_TIMEOUT:-1200}
e2e_main "$@"
