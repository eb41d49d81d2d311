# Sourced by the soak tier's USB scripts only, after lib.sh: the panel as the
# screen shows it (screen.py), compared with what it showed at start-up.
source "$E2E_DIR/window.sh"

# grab_start_panel: for a program just started without options, its window
# at 0,0: keeps what the output list and the update button show before
# anything is chosen ("(Disconnected)", light red and disabled), for
# panel_as_at_start
grab_start_panel() {
    wait_until 20 button_is_red || fail "the update button is not red at start (see at-failure.png)"
    screenshot "$OUT/start.png"
    /usr/bin/python3 "$SCREEN" grab "$SELECTOR_AREA" "$OUT/selector.ref" "$BUTTON_AREA" "$OUT/button.ref" \
        "$BAR_AREA" "$OUT/bar.ref" "$ARROW_AREA" "$OUT/arrow.ref"
}

# grab_ready_button: with the pedal chosen and the button green, keeps how
# the enabled button looks, for watch_button_disabled
grab_ready_button() {
    /usr/bin/python3 "$SCREEN" grab "$BUTTON_AREA" "$OUT/button-ready.ref"
}

# watch_button_disabled / check_button_stayed_disabled: from an upload's
# first bytes to near its end the update button must never look enabled
watch_button_disabled() {
    WATCH_T0=$(/usr/bin/python3 -c 'import time; print(time.monotonic())')
    /usr/bin/python3 "$SCREEN" never-match 600 enabled="$BUTTON_AREA=$OUT/button-ready.ref" >"$OUT/button-watch.txt" &
    BUTTON_WATCH=$!
}

check_button_stayed_disabled() {
    kill "$BUTTON_WATCH" 2>/dev/null || true
    wait "$BUTTON_WATCH" 2>/dev/null || true
    # It prints only when it has seen the button enabled. Once the upload has
    # ended the button is usable again, and the caption that says so is set
    # before the window shows the button: a sighting counts only before that.
    if [ -s "$OUT/button-watch.txt" ]; then
        local seen ended
        seen=$(cut -d' ' -f2 "$OUT/button-watch.txt")
        ended=$(captions | awk -F'\t' -v t="$WATCH_T0" '!found && $1 > t && $2 !~ /^Update progress: ?(Uploading firmware)?$/ { print $1; found = 1 }')
        [ -n "$ended" ] && awk -v s="$seen" -v e="$ended" 'BEGIN { exit !(s >= e) }' ||
            fail "the update button was enabled during the upload (seen at $seen, the upload ended at ${ended:-no time yet}, $(received_messages) messages in)"
    fi
    note "the update button stayed disabled during the upload"
}

# start_panel_reference ROW: grab_start_panel and grab_ready_button (with
# entry ROW of the list chosen) for a test whose program starts with
# --autoupdate, from a run of its own
start_panel_reference() {
    start_by_hand "$OUT/reference-app.log"
    choose_and_rest "$1"
    wait_until 10 button_is_green || fail "the update button did not turn green in the reference run"
    grab_ready_button
    kill -TERM "$APP_PID"
    wait "$APP_PID" || true
    APP_PID=
}

# start_by_hand LOG: the program started without options (APP_PID), its
# window (WINDOW) at 0,0, and what its panel shows before anything is chosen
# grabbed (grab_start_panel)
start_by_hand() {
    "$APP" >"$1" 2>&1 &
    APP_PID=$!
    WINDOW=$(find_window "^$MAIN_TITLE\$" 60) || exit 1
    window_to_origin "$WINDOW"
    grab_start_panel
}

# choose_and_rest ROW: entry ROW of the output list chosen, then the pointer
# out of the way of what the tests compare on the screen
choose_and_rest() {
    choose_output "$1"
    xdotool mousemove --window "$WINDOW" 300 40
}

# panel_as_at_start SEC: waits up to SEC s until the list and the button look
# as grab_start_panel saw them; prints "selector T" and "button T" with the
# CLOCK_MONOTONIC time each first did, or what differs
panel_as_at_start() {
    /usr/bin/python3 "$SCREEN" wait-match "$1" selector="$SELECTOR_AREA=$OUT/selector.ref" \
        button="$BUTTON_AREA=$OUT/button.ref" && return 0
    # What differed, beside what was expected, to be looked at.
    seen_png selector "$SELECTOR_AREA"
    seen_png button "$BUTTON_AREA"
    return 1
}

# seen_png NAME AREA: NAME.ref and what wait-match last saw instead, as
# NAME-expected.png and NAME-seen.png
seen_png() {
    local size
    size=$(echo "$2" | awk -F, '{ print $3 "x" $4 }')
    [ -f "$OUT/$1.ref.seen" ] || return 0
    convert -size "$size" -depth 8 "rgb:$OUT/$1.ref" "$OUT/$1-expected.png" 2>/dev/null || true
    convert -size "$size" -depth 8 "rgb:$OUT/$1.ref.seen" "$OUT/$1-seen.png" 2>/dev/null || true
}

# watch_start_panel FILE [OPTION...]: from now on, writes to FILE when the
# list, the button, the empty progress bar and the list's arrows come to
# look as grab_start_panel saw them, and when they stop (see screen.py
# watch-match, which also takes the options); returns once it is looking.
# Its pid: PANEL_WATCH.
watch_start_panel() {
    local file=$1
    shift
    /usr/bin/python3 "$SCREEN" watch-match 600 "$@" selector="$SELECTOR_AREA=$OUT/selector.ref" \
        button="$BUTTON_AREA=$OUT/button.ref" bar="$BAR_AREA=$OUT/bar.ref" arrow="$ARROW_AREA=$OUT/arrow.ref" >"$file" &
    PANEL_WATCH=$!
    wait_until 60 grep -q '^ready ' "$file" || fail "the screen watch did not start within 60 s"
}

# panel_at NAME T FILE: what NAME of watch_start_panel's FILE showed at T,
# as the watch's last look before T saw it ("shows" or "left", empty before
# its first look), and since when: the watch's own looks, not the one look
# that happens to fall nearest to a moment the test picks
panel_at() { awk -v n="$1" -v t="$2" '$1 == n && $3 <= t { s = $2 " " $3 } END { print s }' "$3"; }

# shown_since NAME SINCE FILE: when NAME of watch_start_panel's FILE last
# came to show its reference after SINCE, if it still does
shown_since() {
    awk -v n="$1" -v t="$2" '$1 == n && $3 > t { at = ($2 == "shows") ? $3 : "" } END { print at }' "$3"
}

# wait_start_panel_shown SINCE FILE SEC: waits up to SEC s for both to show
start_panel_shown() { [ -n "$(shown_since selector "$1" "$2")" ] && [ -n "$(shown_since button "$1" "$2")" ]; }

wait_start_panel_shown() {
    local shown=0
    wait_until "$3" start_panel_shown "$1" "$2" && shown=1
    kill "$PANEL_WATCH" 2>/dev/null || true
    wait "$PANEL_WATCH" 2>/dev/null || true
    [ $shown = 1 ] || fail "the list and the button did not come back as at start-up within $3 s: $(paste -sd' ' "$2")"
}

# failure_caption SINCE: the first status caption set after SINCE (CLOCK_MONOTONIC)
# that tells of a failure, as "TIME<TAB>TEXT"
failure_caption() {
    captions | awk -F'\t' -v t="$1" '!found && $1 > t && index($2, "Update progress: Update failed:") == 1 { print; found = 1 }'
}

# check_failure_shown UNPLUGGED_AT WATCH_OUTPUT LIMIT: after the unplug, the
# caption told of the failure, and the list and the button were back as at
# start-up (WATCH_OUTPUT of watch_start_panel), each within LIMIT s
check_failure_shown() {
    local t=$1 watch=$2 limit=$3 caption t_caption t_selector t_button t_set
    caption=$(failure_caption "$t")
    [ -n "$caption" ] || fail "no failure caption after the unplug; the last captions: $(captions | tail -3 | cut -f2 | paste -sd'|')"
    t_caption=${caption%%$'\t'*}
    FAILED_TEXT=${caption#*$'\t'}
    within "$(awk '$1 == "ready" { print $2 }' "$watch")" "$t" || fail "the screen watch started only after the unplug"
    t_selector=$(shown_since selector "$t" "$watch")
    t_button=$(shown_since button "$t" "$watch")
    [ -n "$t_selector" ] && [ -n "$t_button" ] || fail "the panel did not come back as at start-up: $(paste -sd' ' "$watch") (see at-failure.png)"
    t_set=$(logged_at output-closed "$t")
    [ -z "$t_set" ] || t_set="after $(seconds "$t" "$t_set") s"
    note "after the unplug: the caption \"$FAILED_TEXT\" after $(seconds "$t" "$t_caption") s," \
         "the list given \"(Disconnected)\" ${t_set:-never} and showing it after $(seconds "$t" "$t_selector") s," \
         "the light red disabled button after $(seconds "$t" "$t_button") s"
    within "$(seconds "$t" "$t_caption")" "$limit" || fail "the failure caption came later than $limit s after the unplug"
    within "$(seconds "$t" "$t_selector")" "$limit" || fail "\"(Disconnected)\" came later than $limit s after the unplug"
    within "$(seconds "$t" "$t_button")" "$limit" || fail "the light red disabled button came later than $limit s after the unplug"
}
