# Sourced by the soak tier's end-to-end scripts only, after lib.sh: the main
# window driven with xdotool and read back from the screen (screen.py).
source "$E2E_DIR/../support/window.sh"

# Window coordinates, with the main window at 0,0 (JUCE draws the title bar
# inside it): the output list and the update button, a patch well inside the
# button that stays clear of its border and label, and areas (X,Y,W,H) of
# the list's text inside its focus outline and of the whole button inside
# its border, which screen.py compares with what they showed before.
COMBO_X=325 COMBO_Y=170
BUTTON_X=588 BUTTON_Y=260
BUTTON_PATCH=60x14+558+253
SELECTOR_AREA=17,158,540,24
BUTTON_AREA=552,247,90,26
# A patch of the progress bar near its left end, which the bar fills once a
# fiftieth of the upload is done.
BAR_AREA=21,266,3,4
# The output list's arrows, which it draws only while it can be used.
ARROW_AREA=620,165,5,5
SCREEN=$E2E_DIR/screen.py

# other_windows: visible top-level windows other than the root and the main
# one (a message box has the title it is given)
other_windows() {
    local x root
    root=$(($(xwininfo -root | awk '/Window id:/ { print $4 }')))
    for x in $(visible_windows); do
        [ "$x" = "$root" ] || [ "$(xdotool getwindowname "$x" 2>/dev/null)" = "$MAIN_TITLE" ] || echo "$x"
    done
}

# window_to_origin WINDOW: moves it to 0,0 (where the tests' coordinates
# are) and the pointer into it, until it stays there: JUCE centres a window
# after showing it, which can come after a first move on a slow machine
window_to_origin() {
    local try
    for try in 1 2 3 4 5 6 7 8 9 10; do
        xdotool windowmove "$1" 0 0 mousemove --window "$1" 300 40
        sleep 0.3
        [ "$(xdotool getwindowgeometry "$1" | awk '/Position:/ { print $2 }')" = 0,0 ] && return 0
    done
    fail "the window $1 would not stay at 0,0"
}

# close_main_window TITLE: a person's click on the close button of the
# window with that title (see screen.py close); fails if it stays open
close_main_window() {
    /usr/bin/python3 "$SCREEN" close "$1" 20 >"$WORK/close.out" || fail "cannot close '$1': $(cat "$WORK/close.out")"
}

# dismiss_box WINDOW: Return on a message box until it is gone (a key JUCE
# has read but not handled takes effect with the next event)
dismiss_box() {
    local box=$1 try
    for try in 1 2 3; do
        return_to "$box"
        xdotool mousemove_relative 1 0 mousemove_relative -- -1 0 2>/dev/null || true
        wait_until 5 eval '[ -z "$(other_windows)" ]' && return 0
    done
    fail "the box $box did not go on Return"
}

# button_rgb FILE: the mean colour of the update button's patch as "R G B"
button_rgb() {
    /usr/bin/convert "$1" -crop "$BUTTON_PATCH" -resize '1x1!' -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:
}

# is_green / is_red "R G B": clearly that hue, whatever the shading
is_green() { set -- $1; [ $(($2 - $1)) -ge 25 ] && [ $(($2 - $3)) -ge 25 ]; }

is_red() { set -- $1; [ $(($1 - $2)) -ge 25 ] && [ $(($1 - $3)) -ge 25 ]; }

# button_is_green / button_is_red: what the update button shows now
button_is_green() { screenshot "$WORK/button.png" && is_green "$(button_rgb "$WORK/button.png")"; }

button_is_red() { screenshot "$WORK/button.png" && is_red "$(button_rgb "$WORK/button.png")"; }

# choose_output ROW: chooses entry ROW of the main window's output list with
# the keyboard, as a person would: 0 is "(Disconnected)", then the outputs in
# the order of --list-outputs. Every key press is checked on the popup's
# highlighted row (the popup takes keys only once it is up), and the choice
# on the popup closing; see screen.py.
choose_output() {
    NIMBO_SCREEN_LOG=1 /usr/bin/python3 "$SCREEN" choose "$MAIN_TITLE" $COMBO_X $COMBO_Y "$1" 30 >"$WORK/choose.out" 2>>"$OUT/choose.log" ||
        fail "cannot choose entry $1 of the output list: $(cat "$WORK/choose.out")"
}

# pick_output ROW [SEC]: the same with the mouse (see screen.py pick), within
# SEC (30) s; what it saw and did is in choose.log too
pick_output() {
    NIMBO_SCREEN_LOG=1 /usr/bin/python3 "$SCREEN" pick "$MAIN_TITLE" $COMBO_X $COMBO_Y "$1" "${2:-30}" >"$WORK/choose.out" 2>>"$OUT/choose.log" ||
        fail "cannot pick entry $1 of the output list: $(cat "$WORK/choose.out")"
}

# press_update WINDOW: a click on the update button, then the pointer out of
# the way, so that neither hover nor a tooltip changes what the window shows
press_update() {
    xdotool mousemove --window "$1" $BUTTON_X $BUTTON_Y click 1 mousemove --window "$1" 300 40
}
