# Sourced by the soak tier's scripts only (never by what `make test` runs):
# finding the program's windows from outside, keys for its boxes, and the
# screen read back as pixels.

# visible_windows: the ids of the visible top-level windows, sorted
visible_windows() { xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | sort; }

# find_window TITLE-REGEX [SEC]: the id of the first visible window with a
# matching title, waiting up to SEC (15) s; fails when there is none, saying
# so (with the end of APP_LOG, when set) if the program started as APP_PID has
# ended meanwhile.
find_window() {
    local id deadline=$((SECONDS + ${2:-15}))
    # Asked again until the deadline: xdotool dies with BadWindow when a
    # window it walks past vanishes (JUCE makes and drops short-lived ones
    # while a box opens), which says nothing about the window looked for.
    until id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [ -n "$id" ]; do
        if [ $SECONDS -ge $deadline ]; then
            if [ -n "${APP_PID:-}" ] && ! kill -0 "$APP_PID" 2>/dev/null; then
                fail "no window named '$1': the program had already ended${APP_LOG:+ ($(tail -n 3 "$APP_LOG" 2>/dev/null))}"
            fi
            fail "no window named '$1' within ${2:-15} s"
        fi
        sleep 0.05
    done
    echo "$id"
}

# return_to WINDOW: Return, for that window (a message box). xdotool presses
# and releases through the keyboard when the window has the focus and sends
# the key to the window otherwise, asking which for the press and again for
# the release: a box that closes on the press has lost the focus by the
# release, which then goes to a window that is gone, and the server, which
# saw only the press, repeats Return to whatever has the focus next (seen:
# the boxes of the next starts closed before a test could find them). The
# release through the keyboard afterwards ends that; the server drops the
# release of a key that is up.
return_to() {
    xdotool key --window "$1" Return 2>/dev/null || true
    xdotool keyup Return 2>/dev/null || true
}

# screenshot FILE: the whole screen of DISPLAY
screenshot() { import -display "$DISPLAY" -window root "$1"; }

# pixel X Y FILE: the colour at that point of a screenshot, as rrggbb
pixel() { convert "$3" -format "%[hex:p{$1,$2}]" info: 2>/dev/null | tr 'A-F' 'a-f' | cut -c1-6; }
