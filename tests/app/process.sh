#!/bin/bash
# The real program as a script or a service manager meets it, on a display
# of its own and without MIDI (this machine has no sequencer): a second
# start while one runs, also as another user or with a read-only /var/tmp,
# where JUCE's lock file cannot be opened, --list-outputs beside it, the
# outcome line of an automatic update that cannot start, SIGINT, SIGTERM and
# SIGHUP, which end the program as its close button does, with the same
# status, a display that goes away, an open-file limit too low to run with,
# the command lines that are answered without a window, and a person's line
# with words it ignores. Nothing here reads or drives the window.
#
#   tests/app/process.sh APP ARTIFACT_DIR
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"

APP=$1
OUT=$2
mkdir -p "$OUT"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run under xvfb-run"

# Every run's log goes under the state folder, here one of the test's own.
export XDG_STATE_HOME=$OUT/state
LOGS=$XDG_STATE_HOME/NimboSwUpdater
rm -rf "$XDG_STATE_HOME"

FIRST_PID=
trap '[ -z "$FIRST_PID" ] || kill -KILL "$FIRST_PID" 2>/dev/null || true' EXIT

# start NAME ARGS...: the program in the background (as the user RUN_AS
# names, if any), its output in NAME.out/.err
RUN_AS=()
start() {
    local name=$1
    shift
    fresh "$OUT/$name.out" "$OUT/$name.err"
    ${RUN_AS[@]+"${RUN_AS[@]}"} "$APP" "$@" >"$OUT/$name.out" 2>"$OUT/$name.err" &
    FIRST_PID=$!
}

# wait_line NAME: until the program has printed its outcome line
has_line() { [ -n "$(outcome_lines "$OUT/$1.out")" ]; }
wait_line() {
    wait_until 30 has_line "$1" ||
        fail "$1: no outcome line within 30 s: $(cat "$OUT/$1.out" "$OUT/$1.err")"
}

# interrupt NAME STATUS [SIGNAL]: SIGINT (Ctrl+C in the terminal it was
# started from), or SIGTERM (a service manager, timeout) or SIGHUP (its
# terminal closed); the program must end with STATUS and have printed at most
# one line
interrupt() {
    local signal=${3:-INT}
    kill -"$signal" "$FIRST_PID"
    wait_exit "$FIRST_PID" 30
    FIRST_PID=
    [ "$EXIT_STATUS" = "$2" ] || fail "$1: status $EXIT_STATUS after SIG$signal, $2 expected: $(tail -n 3 "$OUT/$1.err")"
    [ "$(outcome_lines "$OUT/$1.out" | wc -l)" -le 1 ] || fail "$1: more than one outcome line"
    ! grep -qE "$JUCE_COMPLAINTS" "$OUT/$1.err" || fail "$1: $(grep -E "$JUCE_COMPLAINTS" "$OUT/$1.err" | head -n 1)"
    note "$1: status $EXIT_STATUS after SIG$signal"
}

# expect_line NAME PATTERN: the one outcome line matches the glob PATTERN
expect_line() {
    local line
    line=$(outcome_lines "$OUT/$1.out")
    # shellcheck disable=SC2254
    case "$line" in
        $2) note "$1: $line" ;;
        *) fail "$1: outcome line: $line" ;;
    esac
}

BUILTIN_SHA256=$(sha256sum "$BUILTIN_IMAGE" | cut -d' ' -f1)
BUILTIN_FIELDS='image="Tremoran Roduza Delay" version="1.0.01" revision=473 size=295325 sha256='$BUILTIN_SHA256

# --- An automatic update to an output that does not exist: its line at once,
# while its box waits for a person; a second start meanwhile does nothing
# and says so, with 10 when it was an automatic update.
mkdir -p "$LOGS"
for i in $(seq 10 33); do : >"$LOGS/2001-01-01T00-00-00.0${i}Z.log"; done
: >"$LOGS/notes.txt"
start no-output --autoupdate --outputid 99
wait_line no-output
expect_line no-output "${OUTCOME_PREFIX}no-output status=5 $BUILTIN_FIELDS file=- output=99 output_name=- messages=0 bytes=0 midi=- reason=not-listed"

# While the run still waits for a person, its log holds its line.
wait_until 10 eval 'log_holds_line "$(newest_log)" "$OUT/no-output.out"' ||
    fail "no-output: the newest log in $LOGS lacks the outcome line: $(ls "$LOGS")"
NEWEST=$(newest_log)
head -n 1 "$NEWEST" | grep -qE "^NimboSwUpdater log=1 version=$(project_version) os=\"Linux [^\"]+\" midi=alsa started=[0-9T:.-]+Z clock_ms=[0-9.]+\$" ||
    fail "no-output: the log's first line: $(head -n 1 "$NEWEST")"
grep -qE '^[0-9]+\.[0-9]{3} command-line "--autoupdate" "--outputid" "99"$' "$NEWEST" || fail "no-output: no command line in $NEWEST"
[ "$(ls "$LOGS"/20*Z.log | wc -l)" = 20 ] && [ -e "$LOGS/notes.txt" ] && [ ! -e "$LOGS/2001-01-01T00-00-00.013Z.log" ] ||
    fail "no-output: not the newest 20 logs, and nothing else, kept: $(ls "$LOGS")"
note "no-output: its log, $(basename "$NEWEST"), holds its line; 20 logs kept"

# second_start NAME ARGS...: a second start (as RUN_AS says) ends at once,
# with 10 when it was an automatic update and 0 otherwise, having said in one
# line why it did nothing and printed nothing on stdout; the first goes on
second_start() {
    local name=$1 expected=0 rc=0 said
    shift
    [ $# = 0 ] || expected=10
    ${RUN_AS[@]+"${RUN_AS[@]}"} timeout 30 "$APP" "$@" >"$OUT/$name.out" 2>"$OUT/$name.err" || rc=$?
    [ "$rc" = "$expected" ] || fail "$name '$*': status $rc, $expected expected: $(cat "$OUT/$name.err")"
    # A Debug build of JUCE prints its version and its own quitting line too.
    said=$(grep -vxE 'JUCE v[0-9.]+|Another instance is running - quitting\.\.\.' "$OUT/$name.err" || true)
    [ "$(grep -c . <<<"$said")" = 1 ] && grep -q "another updater is already running" <<<"$said" ||
        fail "$name '$*' did not say in one line why it did nothing: $(cat "$OUT/$name.err")"
    [ ! -s "$OUT/$name.out" ] || fail "$name '$*' printed on stdout: $(cat "$OUT/$name.out")"
    kill -0 "$FIRST_PID" || fail "the first updater ended when a second one started"
    [ "$(instance_holder)" = "$FIRST_PID" ] || fail "the first updater no longer holds the single-instance lock"
}
second_start second
second_start second --autoupdate --outputid 1

# JUCE's lock is a file that a second start cannot always open: not as
# another user when the first updater's user made it (root's, 0644), nor on a
# read-only /var/tmp. JUCE then lets it run; the updater's own lock must not.
chmod 644 "$INSTANCE_LOCK"
NOBODY_DIR=$(mktemp -d /tmp/nimbo-nobody.XXXXXX)
chmod 755 "$NOBODY_DIR"
[ -z "${XAUTHORITY:-}" ] || { cp "$XAUTHORITY" "$NOBODY_DIR/xauthority" && chmod 644 "$NOBODY_DIR/xauthority"; }
AS_NOBODY=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp XAUTHORITY="$NOBODY_DIR/xauthority")
# beside_juces_lock NAME: second starts, as RUN_AS says, that cannot open
# JUCE's lock file
beside_juces_lock() {
    ! "${RUN_AS[@]}" test -w "$INSTANCE_LOCK" || fail "$1: JUCE's lock file can be opened for writing"
    second_start "$1" --autoupdate --outputid 1
    second_start "$1"
    note "$1: status 10 with --autoupdate, 0 without"
}
RUN_AS=("${AS_NOBODY[@]}")
beside_juces_lock second-as-nobody
# shellcheck disable=SC2016
RUN_AS=(unshare --mount sh -c 'mount --bind -o ro /var/tmp /var/tmp && exec "$0" "$@"')
beside_juces_lock second-read-only
RUN_AS=()

# --list-outputs answers beside it; a machine without an ALSA sequencer
# cannot be asked, which is a status of its own, not an empty list.
rc=0
timeout 30 "$APP" --list-outputs >"$OUT/list.out" 2>"$OUT/list.err" || rc=$?
if [ -e /dev/snd/seq ]; then
    [ "$rc" = 0 ] || fail "--list-outputs: status $rc: $(cat "$OUT/list.err")"
else
    [ "$rc" = 11 ] || fail "--list-outputs without a sequencer: status $rc, 11 expected"
    [ ! -s "$OUT/list.out" ] || fail "--list-outputs printed outputs: $(cat "$OUT/list.out")"
    grep -q "cannot ask the MIDI service" "$OUT/list.err" || fail "--list-outputs did not say why: $(cat "$OUT/list.err")"
fi

# A list that could not be written must not pass for one, nor for an empty
# one: not to a full disk, nor to a closed stdout (where the next file the
# program opened would otherwise have become its stdout). Without a
# sequencer nothing is written and the service's own status comes first.
if [ -e /dev/snd/seq ]; then
    full_expected=0
    [ ! -s "$OUT/list.out" ] || full_expected=14
    closed_expected=14
else
    full_expected=11
    closed_expected=11
fi
rc=0
timeout 30 "$APP" --list-outputs >/dev/full 2>"$OUT/list-full.err" || rc=$?
[ "$rc" = "$full_expected" ] || fail "--list-outputs >/dev/full: status $rc, $full_expected expected: $(cat "$OUT/list-full.err")"
[ "$rc" != 14 ] || [ "$(grep -c "could not be written" "$OUT/list-full.err")" = 1 ] ||
    fail "--list-outputs >/dev/full did not say in one line that the list was lost: $(cat "$OUT/list-full.err")"
rc=0
timeout 30 "$APP" --list-outputs >&- 2>"$OUT/list-closed.err" || rc=$?
[ "$rc" = "$closed_expected" ] || fail "--list-outputs with stdout closed: status $rc, $closed_expected expected: $(cat "$OUT/list-closed.err")"
note "--list-outputs: status $full_expected to a full disk, $closed_expected to a closed stdout"
interrupt no-output 5 TERM

# ends_by_itself NAME STATUS: an unattended update ends after its attempt,
# whatever its outcome, with its status and without a box that waits
ends_by_itself() {
    wait_exit "$FIRST_PID" 30
    FIRST_PID=
    [ "$EXIT_STATUS" = "$2" ] || fail "$1: status $EXIT_STATUS, $2 expected: $(tail -n 3 "$OUT/$1.err")"
    note "$1: ended by itself with $2"
}

# An outcome line that cannot be written is said on stderr; the status stays
# the update's.
fresh "$OUT/full.err"
"$APP" --autoupdate --outputid 99 >/dev/full 2>"$OUT/full.err" &
FIRST_PID=$!
wait_until 30 grep -q "^NimboSwUpdater: the outcome line could not be written to stdout: ${OUTCOME_PREFIX}no-output status=5 " "$OUT/full.err" ||
    fail "an outcome line to a full disk was lost without a word: $(cat "$OUT/full.err")"
interrupt full 5

# A reader gone from stdout, as after `| true`: no SIGPIPE ends the program
# (141); the line is said on stderr and the status stays the update's.
RUN_AS=(reader_gone)
start closed-pipe --autoupdate --unattended --outputid 99
RUN_AS=()
ends_by_itself closed-pipe 5
grep -q "^NimboSwUpdater: the outcome line could not be written to stdout: ${OUTCOME_PREFIX}no-output status=5 " "$OUT/closed-pipe.err" ||
    fail "an outcome line to a pipe without a reader was lost without a word: $(cat "$OUT/closed-pipe.err")"

# --autoupdate=1 is --autoupdate, which callers may already pass; --log
# adds the run's log to the end of the file it names.
echo "kept" >"$OUT/given.log"
start no-output-1 --autoupdate=1 --outputid 99 --log "$OUT/given.log"
wait_line no-output-1
expect_line no-output-1 "${OUTCOME_PREFIX}no-output status=5 $BUILTIN_FIELDS file=- output=99 output_name=- messages=0 bytes=0 midi=- reason=not-listed"
interrupt no-output-1 5
[ "$(head -n 1 "$OUT/given.log")" = kept ] && head -n 2 "$OUT/given.log" | tail -n 1 | grep -q "^NimboSwUpdater log=1 " &&
    log_holds_line "$OUT/given.log" "$OUT/no-output-1.out" || fail "--log: not the run's log after what the file held: $(head -n 3 "$OUT/given.log")"

# A log that cannot be written is said once, and the run goes on without it.
: >"$OUT/not-a-folder"
XDG_STATE_HOME=$OUT/not-a-folder start no-log --autoupdate --outputid 99
wait_line no-log
interrupt no-log 5
[ "$(grep -c "NimboSwUpdater: the log $OUT/not-a-folder/NimboSwUpdater/.* cannot be written (.*); the update goes on without it" "$OUT/no-log.err")" = 1 ] ||
    fail "no-log: not said once: $(cat "$OUT/no-log.err")"

# Without a sequencer the program says once what is missing, while alsa-lib,
# asked again at every refresh of the output list, says nothing.
if [ ! -e /dev/snd/seq ]; then
    said=$(grep -c "the MIDI service cannot be reached" "$OUT/no-output.err" || true)
    [ "$said" = 1 ] || fail "no-output: said $said times that the MIDI service cannot be reached: $(head -n 3 "$OUT/no-output.err")"
    ! grep -q "ALSA lib" "$OUT/no-output.err" || fail "no-output: alsa-lib printed: $(grep -m 1 "ALSA lib" "$OUT/no-output.err")"
fi

# --- Started by a person: a signal ends it as the close button does, with 0
# and no outcome line, at whatever point of its start it comes.
for signal in INT HUP; do
    start person
    wait_instance "$FIRST_PID" 30
    interrupt person 0 $signal
    [ -z "$(outcome_lines "$OUT/person.out")" ] || fail "person: an outcome line without --autoupdate"
done

# --- Files that cannot be used. A FIFO nobody writes to is refused without
# being opened (an open would block the program for good, and SIGINT would
# find it stuck).
FIFO=$OUT/pipe.syx
rm -f "$FIFO"
mkfifo "$FIFO"
MISSING="$OUT/no such.syx"
BIG=$OUT/big.syx
truncate -s $((16 * 1024 * 1024 + 1)) "$BIG"

start fifo-person --file "$FIFO"
wait_instance "$FIRST_PID" 30
interrupt fifo-person 0

# ignoring NAME STATUS TEXT ARGS...: a person's start with words it does not
# understand goes on to its window (it runs until a signal ends it, with
# STATUS and no outcome line), and one line on stderr says what it ignored
ignoring() {
    local name=$1 status=$2 text=$3
    shift 3
    start "$name" "$@"
    wait_instance "$FIRST_PID" 30
    interrupt "$name" "$status"
    [ -z "$(outcome_lines "$OUT/$name.out")" ] || fail "$name: an outcome line: $(cat "$OUT/$name.out")"
    [ "$(grep -cF "NimboSwUpdater: ignored on the command line: $text" "$OUT/$name.err")" = 1 ] ||
        fail "$name: did not say in one line what it ignored: $(cat "$OUT/$name.err")"
    note "$name: ignored $text"
}
# A word in the form of an option may be a script's typo that no near miss
# catches: a quit signal ends that run, which attempted nothing, with 9, not 0.
ignoring unknown 9 'unknown option "--autoupdate-now"' --autoupdate-now
# A file dropped on the program: its path is the whole line.
ignoring dropped 0 "the path \"$MISSING\" without --file (to send a file, start the updater with --file PATH)" "$MISSING"

# unusable NAME PATH REASON: an automatic update from a file that cannot be
# used starts nothing; its line comes while the box waits, and status 3 at the end
unusable() {
    start "$1" --autoupdate --outputid 2 --file "$2"
    wait_line "$1"
    expect_line "$1" "${OUTCOME_PREFIX}unusable-file status=3 image=- version=- revision=- size=- sha256=- file=\"$2\" output=2 output_name=- messages=0 bytes=0 midi=- reason=$3"
    interrupt "$1" 3
}
# The path as given: with only fw.syx there, $'fw.syx\n' is another file,
# and nothing is sent.
cp "$BUILTIN_IMAGE" "$OUT/fw.syx"
start newline --autoupdate --unattended --outputid 2 --file "$OUT/fw.syx"$'\n'
ends_by_itself newline 3
expect_line newline "${OUTCOME_PREFIX}unusable-file status=3 image=- version=- revision=- size=- sha256=- file=\"$OUT/fw.syx\\\\n\" output=2 output_name=- messages=0 bytes=0 midi=- reason=file-missing"
unusable fifo "$FIFO" file-not-regular
unusable missing "$MISSING" file-missing
unusable folder "$OUT" file-is-folder
unusable big "$BIG" file-too-large

# A file that the user who runs the program cannot read (root reads any), in
# the folder of /tmp that user can reach, with the display's key.
LOCKED=$NOBODY_DIR/locked.syx
cp "$BUILTIN_IMAGE" "$LOCKED"
chmod 600 "$LOCKED"
RUN_AS=("${AS_NOBODY[@]}")
! "${RUN_AS[@]}" cat "$LOCKED" >/dev/null 2>&1 || fail "nobody can read $LOCKED"
unusable unreadable "$LOCKED" file-unreadable
RUN_AS=()
rm -rf "$FIFO" "$BIG" "$NOBODY_DIR"

# --- Too few files may be open (a very low ulimit -n): rather than run deaf
# to the quit signals, or crash on a display it could not open, the program
# ends at once with a status of its own, one line on stderr and no outcome
# line, since it attempted nothing; given enough it runs, and hears SIGTERM.
# As `ulimit -n N` sets it, hard limit too (JUCE raises the soft one to the
# hard one), and with no descriptor but the standard streams, whatever the
# test runner leaves open, so that N means the same everywhere.
ULIMIT_N='import os, resource, sys
os.closerange(3, 1 << 16)
resource.setrlimit(resource.RLIMIT_NOFILE, (int(sys.argv[1]), int(sys.argv[1])))
os.execv(sys.argv[2], sys.argv[2:])'
refused='' ran=''
# A sanitizer's runtime needs descriptors of its own (and reports a false
# fault when it gets none), so only the program as shipped is tried.
sanitized "$APP" && limits=() || limits=(4 8 9 16 32 64)
for limit in ${limits[@]+"${limits[@]}"}; do
    name=ulimit-$limit
    RUN_AS=(python3 -c "$ULIMIT_N" "$limit")
    start "$name" --autoupdate --outputid 99
    RUN_AS=()
    ended_or_running() { ! kill -0 "$FIRST_PID" 2>/dev/null || [ "$(instance_holder)" = "$FIRST_PID" ]; }
    wait_until 30 ended_or_running || fail "$name: neither ended nor took the single-instance lock within 30 s"
    if kill -0 "$FIRST_PID" 2>/dev/null; then
        wait_line "$name"
        interrupt "$name" 5 TERM
        ran+=" $limit"
        continue
    fi
    wait_exit "$FIRST_PID" 30
    FIRST_PID=
    [ "$EXIT_STATUS" = 15 ] || fail "$name: status $EXIT_STATUS, 15 expected: $(cat "$OUT/$name.err")"
    [ "$(grep -c . "$OUT/$name.err")" = 1 ] && grep -q "SIGINT, SIGTERM and SIGHUP.*so it did nothing" "$OUT/$name.err" ||
        fail "$name: did not say in one line why it did nothing: $(cat "$OUT/$name.err")"
    [ ! -s "$OUT/$name.out" ] || fail "$name: printed on stdout: $(cat "$OUT/$name.out")"
    refused+=" $limit"
done
if [ ${#limits[@]} -gt 0 ]; then
    [[ "$refused " == " 4 8 9 "* ]] && [[ "$ran" == *" 64" ]] || fail "ulimit -n: refused$refused, ran$ran"
    note "ulimit -n: status 15 at$refused; ran and heard SIGTERM at$ran"
fi

# --- Answered from the command line alone, with no display to open (status 2
# would say one was looked for): --help and --version, and every line that
# cannot be followed, which starts nothing and, with --autoupdate, gives the
# line a script waits for.
# answer NAME STATUS ARGS...: the program's status and output without DISPLAY
answer() {
    local name=$1 expected=$2 rc=0
    shift 2
    env -u DISPLAY timeout 30 "$APP" "$@" >"$OUT/$name.out" 2>"$OUT/$name.err" || rc=$?
    [ "$rc" = "$expected" ] || fail "$name ($*): status $rc, $expected expected: $(cat "$OUT/$name.err")"
}
for args in --help -H --version "--help --autoupdate --bogus"; do
    # shellcheck disable=SC2086
    answer help 0 $args
    [ -s "$OUT/help.out" ] && [ ! -s "$OUT/help.err" ] || fail "$args: $(cat "$OUT/help.out" "$OUT/help.err")"
    [ -z "$(outcome_lines "$OUT/help.out")" ] || fail "$args: an outcome line"
done
answer version 0 --version
[ "$(head -n 1 "$OUT/version.out")" = "$(version_line)" ] || fail "--version: $(cat "$OUT/version.out")"
grep -q "^Built-in firmware: $MAIN_TITLE\$" "$OUT/version.out" || fail "--version: $(cat "$OUT/version.out")"

usage_error() {
    local name=$1
    shift
    answer "$name" 12 "$@"
    [ "$(grep -c . "$OUT/$name.err")" = 1 ] || fail "$name: not one line on stderr: $(cat "$OUT/$name.err")"
}
for args in "--outputid=0" "--outputid -2" "--outputid abc" "--outputid=" "--outputid" "--outputid 2 --outputid 3" \
    "--dry-run" "--outputid 2x"; do
    # shellcheck disable=SC2086
    usage_error usage --autoupdate $args
    expect_line usage "${OUTCOME_PREFIX}usage-error status=12 image=- version=- revision=- size=- sha256=- file=- output=* output_name=- messages=0 bytes=0 midi=- reason=usage"
done
usage_error usage --autoupdate --outputid ""
usage_error usage --list-outputs --bogus
[ -z "$(outcome_lines "$OUT/usage.out")" ] || fail "a line without --autoupdate: $(cat "$OUT/usage.out")"
grep -q 'unknown option "--bogus"' "$OUT/usage.err" || fail "the option is not named: $(cat "$OUT/usage.err")"
# A script's option misspelt, as typed or pasted from a document (an em dash,
# a no-break space after it), is the script's too: no window (status 2 would
# say one was looked for), and the line its script waits for.
for word in --autoupdat -autoupdate --auto-update --autoupdate1 $'\xe2\x80\x94autoupdate' $'--autoupdate\xc2\xa0'; do
    usage_error near-miss "$word"
    expect_line near-miss "${OUTCOME_PREFIX}usage-error status=12 image=- version=- revision=- size=- sha256=- file=- output=- output_name=- messages=0 bytes=0 midi=- reason=usage"
done
# Read in time proportional to its length: a quadratic reading took 10 s
# for one argument of 100,000 characters.
LONG=$(head -c 100000 /dev/zero | tr '\0' x)
rc=0
t0=$(date +%s%N)
env -u DISPLAY timeout 60 "$APP" --autoupdate --bogus"$LONG" --file "$LONG" >"$OUT/long.out" 2>"$OUT/long.err" || rc=$?
ms=$((($(date +%s%N) - t0) / 1000000))
[ "$rc" = 12 ] && [ "$(grep -c . "$OUT/long.err")" = 1 ] ||
    fail "two arguments of 100,000 characters: status $rc, 12 expected, and $(grep -c . "$OUT/long.err") lines on stderr"
[ $ms -lt 2000 ] || fail "two arguments of 100,000 characters took $ms ms to answer"
note "two arguments of 100,000 characters answered in $ms ms"
# The slip of a script that put its options after the path.
usage_error slip --outputid 1 --file x.syx --autoupdate
expect_line slip "${OUTCOME_PREFIX}usage-error status=12 image=- version=- revision=- size=- sha256=- file=\"x.syx\" output=1 output_name=- messages=0 bytes=0 midi=- reason=usage"
grep -qF '"--autoupdate" follows the path "x.syx" given with --file (options must come before --file)' "$OUT/slip.err" ||
    fail "slip: the path taken is not named: $(cat "$OUT/slip.err")"

# --- The display goes away under an automatic update's window, whose box
# waits for a person: the program says so and ends with a status of its own
# (the line of an upload it stopped is checked in-process).
start_display "$OUT/lost-display.xvfb.log"
start lost-display --autoupdate --outputid 99
wait_line lost-display
kill "$XVFB_PID"
wait_exit "$FIRST_PID" 30
FIRST_PID=
[ "$EXIT_STATUS" = 13 ] || fail "lost display: status $EXIT_STATUS, 13 expected: $(cat "$OUT/lost-display.err")"
grep -q "connection to the display was lost" "$OUT/lost-display.err" ||
    fail "lost display: nothing said: $(cat "$OUT/lost-display.err")"
note "lost display: status 13"
echo "process: ok"
