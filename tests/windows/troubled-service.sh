#!/usr/bin/env bash
# The Windows .exe under Wine against a MIDI service in trouble, played by a
# winmm.dll of our own (tests/windows/standin-winmm) beside a copy of the
# .exe: one output, "Stand-in Pedal", that is healthy, times out, hangs in
# midiOutLongMsg or takes seconds to enumerate. Each row starts the updater
# from ctrl-event.exe on a pseudo-terminal (the console Wine needs for a
# Ctrl+C), which closes it after a delay by a console Ctrl+C (the updater
# ends as its close button ends it; nothing outside drives the window), and
# reports its exit code and how long after the close it ended. Every row
# runs, and the failed ones are named at the end.
#
#   tests/windows/troubled-service.sh [EXE]
#     (default: build-windows/app/NimboSwUpdaterApp_artefacts/Release/NimboSwUpdater.exe)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
EXE=$(realpath -m "${1:-$ROOT/build-windows/app/NimboSwUpdaterApp_artefacts/Release/NimboSwUpdater.exe}")
OUT=$(dirname "$(dirname "$(dirname "$(dirname "$EXE")")")")/wine-troubled
BIN=$OUT/bin
STANDIN=$ROOT/tests/windows/standin-winmm

source "$ROOT/tests/support/lib.sh"
source "$ROOT/tests/windows/wine-env.sh"
TEST_TAG=troubled

[ -f "$EXE" ] || fail "$EXE not found (build it with tools/windows/build.sh)"
mkdir -p "$BIN"

# Never beside the build's own .exe, where every other Wine run would load it.
CC=x86_64-w64-mingw32-gcc
$CC -O2 -Wall -Wextra -Wno-unused-parameter -shared -static-libgcc -o "$BIN/winmm.dll" "$STANDIN/standin-winmm.c" "$STANDIN/standin-winmm.def"
$CC -O2 -Wall -Wextra -Wno-unused-parameter -o "$BIN/ctrl-event.exe" "$STANDIN/ctrl-event.c" -lshell32
cp "$EXE" "$BIN/NimboSwUpdater.exe"

# A WinMM import the stand-in lacks would keep the .exe from loading at all.
missing=$(comm -23 \
    <(x86_64-w64-mingw32-objdump -p "$EXE" |
        awk '/DLL Name:/ { dll = toupper($3) } dll == "WINMM.DLL" && /^\t[0-9a-f]+\t +[0-9]+ / { print $3 }' | sort) \
    <(x86_64-w64-mingw32-objdump -p "$BIN/winmm.dll" | awk '/^\t\[ *[0-9]+\] / { print $NF }' | sort))
[ -z "$missing" ] || fail "the .exe imports WinMM functions the stand-in does not export: $missing"

XVFB_PID=
cleanup() {
    wineserver -k 2>/dev/null || true
    [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

start_display "$OUT/xvfb.log"
wine_prefix "$OUT/prefix"
wine_unmanaged
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winmm=n"
LOG=$OUT/standin.log

# run_row STANDIN ARGS CLOSE WAIT_MS: one start of the updater; what it
# printed lands in row.out and row.err, the helper's report in REPORT
run_row() {
    local event=none delay=120000 command
    [ "$3" = - ] || { event=${3%@*}; delay=${3#*@}; }
    fresh "$OUT/row.out" "$OUT/row.err" "$LOG"
    command=$(printf 'cd %q && exec env STANDIN_WINMM=%q STANDIN_WINMM_LOG=%q WAIT_MS=%q wine ctrl-event.exe %q %q NimboSwUpdater.exe %s >%q 2>%q' \
        "$BIN" "$1" "Z:${LOG//\//\\}" "$4" "$delay" "$event" "$2" "$OUT/row.out" "$OUT/row.err")
    timeout $(((delay + $4) / 1000 + 60)) script -qec "$command" /dev/null </dev/null >"$OUT/pty.log" 2>&1 || true
    REPORT=$(tr -d '\r' <"$OUT/row.err" | grep '^ctrl-event: ' || true)
}

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$2"; }
trim() {
    local text=${1#"${1%%[![:space:]]*}"}
    printf '%s' "${text%"${text##*[![:space:]]}"}"
}

# close: when a Ctrl+C comes after the start (c@MS; "-": it must end by itself);
# within: the most ms from the close to the end; at the close: what the
# stand-in's last line before it says, so that the row tests what it means
# to ("-": anything); line: the outcome line after its prefix, a glob ("-":
# none at all). A failed update leaves the window open for a person to read,
# so those rows close it well after their line came.
ROWS=$(cat <<'EOF'
# row       | stand-in         | arguments                 | close      | exit | within | at the close            | line
healthy     | healthy          | --autoupdate --outputid 1 | -          | 0    | -      | -                       | completed status=0 * output_name="Stand-in Pedal" messages=495 bytes=295325 * reason=-
time-out    | timeout,after=20 | --autoupdate --outputid 1 | c@6000 | 8    | 1500   | -                       | send-failed status=8 * messages=20 * reason=service-timeout
hang        | hang,after=20    | --autoupdate --outputid 1 | c@3000 | 9    | 15000  | midiOutLongMsg hangs    | closed status=9 * messages=20 * reason=send-stuck
hang-locked | hang,after=20,lock=1 | --autoupdate --outputid 1 | c@3000 | 9 | 15000  | midiOutLongMsg hangs    | closed status=9 * messages=20 *
vanish      | vanish,after=20  | --autoupdate --outputid 1 | c@6000 | 8    | 1500   | -                       | send-failed status=8 * messages=20 * reason=output-gone
slow-auto   | slow,ms=3000     | --autoupdate --outputid 1 | c@4500 | 9    | 1500   | begin                   | closed status=9 *
slow-person | slow,ms=3000     |                           | c@6000 | 0    | 1500   | begin                   | -
ctrl-c      | healthy          | --autoupdate --outputid 1 | c@2000     | 9    | 1500   | midiOutLongMsg result=0 | closed status=9 * reason=quit
EOF
)

failed=()
while IFS='|' read -r name standin args close status within during pattern; do
    name=$(trim "$name") standin=$(trim "$standin") close=$(trim "$close") status=$(trim "$status")
    within=$(trim "$within") during=$(trim "$during") pattern=$(trim "$pattern")
    case $name in '' | '#'*) continue ;; esac

    run_row "$standin" "$args" "$close" $((${within/-/0} + 5000))
    line=$(tr -d '\r' <"$OUT/row.out" | grep "^$OUTCOME_PREFIX" || true)
    at=$(field at "$REPORT") exit=$(field exit "$REPORT") ms=$(field ms "$REPORT")
    before=$(awk -v at="${at:-0}" '$1 <= at { last = $0 } END { print last }' "$LOG")
    taken=$(tail -n 1 "$LOG" | sed -n 's/.* messages=\([0-9]*\) .*/\1/p')
    problems=()

    if [ -z "$REPORT" ]; then
        problems+=("no report from ctrl-event: $(tr -d '\r' <"$OUT/row.err" | tail -n 2)")
    elif [ ! -s "$LOG" ]; then
        problems+=("the stand-in WinMM was not loaded")
    else
        if [ "$close" = - ]; then
            [ "$(field event "$REPORT")" = - ] || problems+=("it did not end by itself")
        elif [ "$(field event "$REPORT")" = - ]; then
            problems+=("it ended before the close")
        else
            [ "$(field sent "$REPORT")" -ge 1 ] || problems+=("the close was not delivered ($REPORT)")
            [ "$during" = - ] || [[ $before == *"$during"* ]] ||
                problems+=("the close did not come at the moment the row is about: the stand-in's last line before it was \"$before\"")
            if [ "$exit" = running ]; then
                problems+=("still running $ms ms after the close")
            elif [ "$ms" -gt "$within" ]; then
                problems+=("it ended $ms ms after the close, more than $within")
            fi
        fi
        [ "$exit" = "$status" ] || problems+=("exit code $exit, not $status")
        if [ "$pattern" = - ]; then
            [ -z "$line" ] || problems+=("an outcome line: $line")
        else
            # shellcheck disable=SC2053  # the row's line is a glob
            [[ $line == "$OUTCOME_PREFIX"$pattern ]] || problems+=("outcome line \"$line\", not \"$pattern\"")
            [ -z "$line" ] || [ "$(field messages "$line")" = "$taken" ] ||
                problems+=("the line counts $(field messages "$line") messages, the stand-in took $taken")
            # The run's log, where the program keeps it on Windows: the
            # line exactly as printed, and one line per message taken.
            tr -d '\r' <"$OUT/row.out" >"$OUT/row.lines"
            runlog=$(newest_log "$(echo "$OUT"/prefix/drive_c/users/*/AppData/Local/NimboSwUpdater)")
            if [ -z "$runlog" ] || ! log_holds_line "$runlog" "$OUT/row.lines"; then
                problems+=("the newest log (${runlog:-none}) does not hold the line as printed")
            elif [ "$(grep -c '^[0-9.]* message number=' "$runlog")" != "$taken" ]; then
                problems+=("the log has $(grep -c '^[0-9.]* message number=' "$runlog") message lines, the stand-in took $taken")
            fi
        fi
    fi

    when="ended ${ms:--} ms after $close"
    [ "$exit" != running ] || when="still running ${ms:--} ms after $close, then ended by ctrl-event"
    [ "$close" != - ] || when="ended by itself"
    note "$name: exit code ${exit:--}, $when, the stand-in took ${taken:--} messages;" \
        "${line:+$(sed -E 's/^.*(outcome=[^ ]* status=[^ ]*) .*( messages=[^ ]* bytes=[^ ]*) .*/\1\2/' <<<"$line")}"
    if [ ${#problems[@]} -gt 0 ]; then
        failed+=("$name")
        printf '%s\n' "${problems[@]/#/"  $name: "}" >&2
    fi
done <<<"$ROWS"

[ ${#failed[@]} = 0 ] || fail "rows that failed: ${failed[*]}"
echo "wine troubled service: ok"
