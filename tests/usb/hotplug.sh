#!/bin/bash
# The output list follows the pedal, and a pedal that went away can be
# updated again without restarting, all in one process started by hand with
# no pedal plugged in:
#  1. the pedal is plugged in: within 2 s of the host having its sequencer
#     port the list shows it; chosen and updated, it gets the whole image;
#     unplugged, it leaves the list within 2 s and the panel goes back to
#     how it started ("(Disconnected)", the button light red and disabled);
#  2. plugged in again, chosen and unplugged in the middle of an upload:
#     within 1 s the caption tells of the failure, the list shows
#     "(Disconnected)" and the button is light red and disabled;
#  3. plugged in once more (a new sequencer client): listed within 2 s, the
#     caption still tells of the failure, and choosing it and pressing
#     update delivers all 495 messages byte for byte.
# Prints the plug-to-listed and unplug-to-failure times. The panel's state is
# compared with what the same areas of the screen showed at start-up
# (screen.py), the caption is read from the program's own log.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$USB_DIR/window.sh"

LISTED_LIMIT=2.0
FAILED_LIMIT=1.0
ENTRIES_WITHOUT_PEDAL=2 # "(Disconnected)" and Midi Through

# plug_and_list NAME WHAT [PEDAL OPTION...]: plugs a pedal in and waits until
# the list shows it; sets LISTED_AFTER to the seconds from its sequencer port
# to the list
plug_and_list() {
    local name=$1 what=$2
    shift 2
    plug_pedal "$name" --expect "$BUILTIN_IMAGE" --idle-timeout 3600 --wait-timeout 3600 "$@"
    list_change $((ENTRIES_WITHOUT_PEDAL + 1)) "$what"
}

# list_change ENTRIES WHAT: waits for the sequencer port to come (ENTRIES
# more than without the pedal) or go, then for the list to have ENTRIES
list_change() {
    local wanted=$1 out=$OUT/list-$2.txt t0 t1
    [ "$wanted" -gt $ENTRIES_WITHOUT_PEDAL ] || wanted=-$wanted
    /usr/bin/python3 "$SCREEN" list-entries "$MAIN_TITLE" $COMBO_X $COMBO_Y $wanted 30 "$PEDAL_PORT" >"$out" ||
        fail "$2: the list never had ${wanted#-} entries: $(cat "$out")"
    t0=$(awk '$1 == "port" { print $2 }' "$out")
    t1=$(awk '$1 == "listed" { print $2 }' "$out")
    LISTED_AFTER=$(seconds "$t0" "$t1")
    note "$2: the list changed $LISTED_AFTER s after the sequencer port did"
    within "$LISTED_AFTER" $LISTED_LIMIT || fail "$2: the list changed only $LISTED_AFTER s after the port, at most $LISTED_LIMIT s allowed"
}

# update_pedal NAME: chooses the pedal, presses update and waits for the
# image; the button must stay disabled meanwhile
update_pedal() {
    choose_output "$ROW"
    wait_until 10 button_is_green || fail "$1: the update button did not turn green (see at-failure.png)"
    grab_ready_button
    press_update "$W"
    wait_until 60 received_at_least 1 || fail "$1: nothing arrived within 60 s"
    watch_button_disabled
    wait_until 120 received_at_least 480 || fail "$1: only $(received_messages) messages arrived within 120 s"
    check_button_stayed_disabled
    wait_until 60 eval '[ "$(pedal_bytes)" -ge 295325 ]' || fail "$1: only $(pedal_bytes) bytes arrived"
}

guest_test() {
    usb_stack
    "$APP" >"$OUT/app.log" 2>&1 &
    APP_PID=$!
    W=$(find_window "^$MAIN_TITLE\$" 60) || exit 1
    window_to_origin "$W"
    grab_start_panel

    plug_and_list rx-1 "plugged in after start"
    local plugged=$LISTED_AFTER
    ROW=$(pedal_output_id) || exit 1
    update_pedal "first pedal"
    screenshot "$OUT/2-updated.png"
    # Unplugged; with the whole image read it may have gone by itself.
    kill -TERM "$PEDAL_PID" 2>/dev/null || true
    wait_pedal
    check_delivery "$BUILTIN_IMAGE" 495 rx-1
    list_change $ENTRIES_WITHOUT_PEDAL "unplugged after the update"
    local removed=$LISTED_AFTER
    panel_as_at_start 2 >"$OUT/panel-after-removal.txt" ||
        fail "the panel did not go back to its start within 2 s of the pedal leaving the list: $(cat "$OUT/panel-after-removal.txt") (see at-failure.png)"

    # This pedal unplugs itself in the middle of the upload: on a loaded
    # emulated machine this script reached a point it chose only after the
    # upload was over.
    plug_and_list rx-2 "plugged in again" --unplug-after 200
    local again=$LISTED_AFTER
    # Started before the upload, as it takes seconds to start on the emulated CPU.
    watch_start_panel "$OUT/panel-after-unplug.txt"
    choose_output "$ROW"
    wait_until 10 button_is_green || fail "second pedal: the update button did not turn green"
    press_update "$W"
    wait_until 60 received_at_least 1 || fail "nothing arrived within 60 s"
    wait_pedal
    wait_start_panel_shown "$(report_value unplugged_at "$OUT/rx-2.report")" "$OUT/panel-after-unplug.txt" 10
    screenshot "$OUT/4-failed.png"
    note "unplugged after $(report_value complete "$OUT/rx-2.report") messages"
    check_failure_shown "$(report_value unplugged_at "$OUT/rx-2.report")" "$OUT/panel-after-unplug.txt" $FAILED_LIMIT
    [ "$(report_value intact "$OUT/rx-2.report")" = "$(report_value complete "$OUT/rx-2.report")" ] ||
        fail "of the $(report_value complete "$OUT/rx-2.report") complete messages only $(report_value intact "$OUT/rx-2.report") were intact"

    plug_and_list rx-3 "replugged after the failure"
    local replugged=$LISTED_AFTER
    [ "$(captions | tail -1 | cut -f2)" = "$FAILED_TEXT" ] ||
        fail "the caption did not keep the failure: it reads \"$(captions | tail -1 | cut -f2)\""
    ROW=$(pedal_output_id) || exit 1
    update_pedal "replugged pedal"
    # Unplugged; with the whole image read it may have gone by itself.
    kill -TERM "$PEDAL_PID" 2>/dev/null || true
    wait_pedal
    screenshot "$OUT/5-updated-again.png"
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
    check_delivery "$BUILTIN_IMAGE" 495 rx-3
    [ "$(report_value intact "$OUT/rx-3.report")" = 495 ] || fail "$(report_value intact "$OUT/rx-3.report") of 495 messages arrived intact"
    note "sequencer port to list: plugged in after start $plugged s, removed $removed s, plugged in again $again s," \
         "replugged after the failure $replugged s" | tee "$OUT/summary.txt"
}

usb_main "$@"
