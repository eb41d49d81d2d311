#!/usr/bin/env bash
# The Windows .exe under Wine on a private Xvfb display, as a script sees it
# (Wine here has no MIDI at all): --list-outputs answers with no window;
# --autoupdate --outputid 99 prints its no-output line at once, while its
# box waits for a person; a second start with --autoupdate meanwhile ends
# with exit code 10 and says why on stderr, leaving the first running.
# Nothing here reads or drives the window.
#
#   tests/windows/process-wine.sh [EXE]
#     (default: build-windows/app/NimboSwUpdaterApp_artefacts/Release/NimboSwUpdater.exe)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
EXE=$(realpath -m "${1:-$ROOT/build-windows/app/NimboSwUpdaterApp_artefacts/Release/NimboSwUpdater.exe}")
OUT=$(dirname "$(dirname "$(dirname "$(dirname "$EXE")")")")/wine-process
mkdir -p "$OUT"
OUT=$(realpath "$OUT")

source "$ROOT/tests/support/lib.sh"
source "$ROOT/tests/windows/wine-env.sh"
TEST_TAG=wine

[ -f "$EXE" ] || fail "$EXE not found (build it with tools/windows/build.sh)"

APP_PID=
XVFB_PID=
cleanup() {
    [ -z "$APP_PID" ] || kill "$APP_PID" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

start_display "$OUT/xvfb.log"
wine_prefix "$OUT/prefix"

# wine_exe ARGS...: the .exe in the foreground; its output in $OUT/run.out/.err
wine_exe() { (cd "$OUT" && exec timeout 120 wine "$EXE" "$@") >"$OUT/run.out" 2>"$OUT/run.err"; }

# Windows ends lines with CR LF.
lf() { tr -d '\r' <"$1"; }

rc=0
wine_exe --list-outputs || rc=$?
[ $rc = 0 ] || fail "--list-outputs ended with $rc: $(lf "$OUT/run.err")"
[ ! -s "$OUT/run.out" ] || fail "--list-outputs listed outputs where Wine has none: $(lf "$OUT/run.out")"
note "--list-outputs: exit code 0, nothing listed"

fresh "$OUT/first.out"
(cd "$OUT" && exec wine "$EXE" --autoupdate --outputid 99) >"$OUT/first.out" 2>"$OUT/first.err" &
APP_PID=$!
has_line() { lf "$OUT/first.out" | grep -q "^$OUTCOME_PREFIX"; }
wait_until 120 has_line || fail "no outcome line within 120 s: $(lf "$OUT/first.err" | tail -n 3)"
line=$(lf "$OUT/first.out" | grep "^$OUTCOME_PREFIX")
case $line in
    "${OUTCOME_PREFIX}no-output status=5 image=\"Tremoran Roduza Delay\" "*" file=- output=99 output_name=- messages=0 bytes=0 midi=winmm-legacy reason=not-listed") ;;
    *) fail "not the outcome line of a missing output: $line" ;;
esac
note "--autoupdate --outputid 99: $line"

rc=0
wine_exe --autoupdate --outputid 1 || rc=$?
[ $rc = 10 ] || fail "a second start with --autoupdate ended with exit code $rc, not 10"
lf "$OUT/run.err" | grep -q "another updater is already running" || fail "the second start did not say why: $(lf "$OUT/run.err")"
kill -0 "$APP_PID" 2>/dev/null || fail "the first updater ended when a second one started"
note "second start: exit code 10, $(lf "$OUT/run.err" | grep "another updater")"

# Answered from the command line alone, with the first one still running:
# /? and --help, --version (Wine has no new MIDI service), and a line that
# cannot be followed.
for args in "/?" "--help"; do
    rc=0
    wine_exe "$args" || rc=$?
    [ $rc = 0 ] && lf "$OUT/run.out" | grep -q -- "--outputid N" || fail "$args: exit code $rc: $(lf "$OUT/run.out")"
done
rc=0
wine_exe --version || rc=$?
[ $rc = 0 ] && lf "$OUT/run.out" | grep -qxF "$(version_line)" &&
    [ "$(lf "$OUT/run.out" | sed -n 2p)" = "Built-in firmware: $MAIN_TITLE" ] &&
    [ "$(lf "$OUT/run.out" | sed -n 3p)" = "MIDI: WinMM on the legacy MIDI stack" ] ||
    fail "--version: exit code $rc: $(lf "$OUT/run.out")"
rc=0
wine_exe --autoupdate --outputid=0 || rc=$?
[ $rc = 12 ] || fail "--outputid=0: exit code $rc, 12 expected: $(lf "$OUT/run.err")"
lf "$OUT/run.out" | grep -q "^${OUTCOME_PREFIX}usage-error status=12 " || fail "--outputid=0: no usage-error line"
note "/?, --help, --version: exit code 0; --autoupdate --outputid=0: exit code 12, $(lf "$OUT/run.err")"

# Written for a console, also when nothing is redirected: in a terminal (a
# pseudo-terminal here) the text reaches the console Wine started the
# program from, which draws it with cursor moves (one for each blank): those
# are taken out, and the blanks with them, before it is compared.
script -qec "cd '$OUT' && timeout 120 wine '$EXE' --version" /dev/null >"$OUT/console.out" ||
    fail "--version in a terminal failed: $(cat -v "$OUT/console.out")"
drawn=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$OUT/console.out" | tr -d '\r ')
grep -qx "Built-infirmware:${MAIN_TITLE// /}" <<<"$drawn" || fail "--version in a terminal printed: $drawn"
note "--version in a terminal: $(head -n 1 <<<"$drawn")"

# What a close gives (exit code 5 here) is the window's part: the soak tier
# closes it by hand (smoke-wine.sh), and the in-process window tests run
# under Wine too (unit-wine.sh).
[ "$(lf "$OUT/first.out" | grep -c "^$OUTCOME_PREFIX")" = 1 ] || fail "more than one outcome line"
echo "wine process: ok"
