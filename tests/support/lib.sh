# Sourced by every test script, wherever it runs (the process tests on Xvfb, the
# end-to-end and USB tests inside the VM, the Windows tests under Wine, the
# package test): the program's texts that the tests look for, written once,
# and the helpers they all use the same way. A failed check ends the script
# at once with one line on stderr that starts with "FAIL: ".

SUPPORT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SOURCE_DIR=$(cd "$SUPPORT_DIR/../.." && pwd)

# The image the program carries, and the titles and lines it shows for it.
BUILTIN_IMAGE=$SOURCE_DIR/firmware/data/NimboDelay-1.0.01-R473.syx
MAIN_TITLE='Tremoran Roduza Delay version 1.0.01 - R473'
HELP_TITLE='Firmware Update Help'
# project_version: the version CMake gives the project, which the program,
# its package and the Windows resources all carry
project_version() {
    local version
    version=$(sed -n 's/^project(NimboSwUpdater VERSION \([0-9.]*\).*/\1/p' "$SOURCE_DIR/CMakeLists.txt")
    [ -n "$version" ] || fail "no project(NimboSwUpdater VERSION ...) in $SOURCE_DIR/CMakeLists.txt"
    echo "$version"
}
# version_line: the first line --version prints
version_line() { echo "NimboSwUpdater $(project_version) (Pedaloft by Morvane)"; }
OUTCOME_PREFIX='NimboSwUpdater: outcome='

# newest_log [FOLDER]: the newest run log the program made in FOLDER (by
# default where it keeps them: under $XDG_STATE_HOME, or ~/.local/state)
newest_log() {
    local folder=${1:-${XDG_STATE_HOME:-$HOME/.local/state}/NimboSwUpdater}
    find "$folder" -maxdepth 1 -name '20*Z.log' 2>/dev/null | sort | tail -n 1
}

# log_holds_line LOG FILE: LOG holds the outcome line printed to FILE exactly,
# after its time stamp
log_holds_line() { sed 's/^[0-9]*\.[0-9]* //' "$1" | grep -qxF -- "$(outcome_lines "$2")"; }
# The Python helpers read it from here.
export MAIN_TITLE

# What JUCE prints, in a build with its assertions on, for a failed jassert
# and for objects still alive at exit: printed only, so a test looks for it.
JUCE_COMPLAINTS='JUCE Assertion failure|Leaked objects detected'

fail() { echo "FAIL: $*" >&2; exit 1; }

# sanitized PROGRAM: built with a sanitizer (make test-asan), whose runtime
# opens files and libraries of its own
sanitized() { ldd "$1" 2>/dev/null | grep -qE 'lib(a|t|ub)san'; }

# Under set -e a command that fails where no check expected it ends the script
# without a FAIL line (a VM test then only says that it failed); this names
# the command and its line. Command substitutions run without -e, and only
# what ends the script is told.
if [[ $- == *e* ]]; then
    set -E
    failed_unchecked() {
        local rc=$?
        [[ $- != *e* ]] || echo "FAIL: status $rc from \"$1\" (${BASH_SOURCE[1]##*/}:$2)" >&2
    }
    trap 'failed_unchecked "$BASH_COMMAND" "$LINENO"' ERR
fi

# note TEXT...: a line of what a test measured or saw, tagged with TEST_TAG
note() { echo "${TEST_TAG:-test}: $*"; }

# wait_until SEC COMMAND...: polls COMMAND every 0.1 s; status 1 on timeout
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# start_display LOG [ARG...]: a display of our own on Xvfb (with those
# arguments), exported as DISPLAY, its server's process in XVFB_PID and its
# messages in LOG. -displayfd takes the first free number (inside the VM the
# host's X lock files are visible through the shared root). The tests in the
# VM pass -noreset: every client that comes and goes (the soak tier's xdotool) and a
# server that resets whenever its last client leaves drops a connection still
# being set up, such as the program's first.
start_display() {
    local number
    number=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "${@:2}" 3>"$number" >"$1" 2>&1 &
    XVFB_PID=$!
    wait_until 30 test -s "$number" || fail "Xvfb did not start: $(cat "$1")"
    export DISPLAY=":$(head -n 1 "$number")"
    rm -f "$number"
}

# fresh FILE...: empties the files a program started in the background is to
# write, before it starts: its shell empties them only when it gets to it,
# and a line an earlier run left there would pass for this one's.
fresh() {
    local file
    for file in "$@"; do : >"$file"; done
}

# reader_gone COMMAND...: COMMAND with its stdout a pipe whose reader has
# gone, as after `| true` once true has ended, every time: a write there
# fails and raises SIGPIPE (Python ignores it, and an exec would pass that on,
# so its default comes back first)
reader_gone() {
    /usr/bin/python3 -c 'import os, signal, sys
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
r, w = os.pipe()
os.close(r)
os.dup2(w, 1)
os.execvp(sys.argv[1], sys.argv[1:])' "$@"
}

# outcome_lines FILE: the outcome lines the program printed in FILE
outcome_lines() { grep "^$OUTCOME_PREFIX" "$1" 2>/dev/null || true; }

# wait_exit PID SEC: waits for the program to end; sets EXIT_STATUS to its
# exit status, "signal-N" or "running". Not in a subshell: only the shell
# that started the program can collect its status.
wait_exit() {
    local rc=0
    EXIT_STATUS=running
    wait_until "$2" eval '! kill -0 '"$1"' 2>/dev/null' || return 0
    wait "$1" || rc=$?
    if [ $rc -le 128 ]; then EXIT_STATUS=$rc; else EXIT_STATUS=signal-$((rc - 128)); fi
}

# The file through which a running updater keeps a second one from starting
# (JUCE's single-instance lock, named after the application).
INSTANCE_LOCK=/var/tmp/"juceAppLock_Pedaloft by Morvane"
[ -d /var/tmp ] || INSTANCE_LOCK=/tmp/"juceAppLock_Pedaloft by Morvane"

# instance_holder: the process that holds that lock, or 0. Asked with F_GETLK,
# which takes no lock itself: taking it, even for an instant, could make a
# starting updater believe another one runs.
instance_holder() {
    /usr/bin/python3 - "$INSTANCE_LOCK" <<'PY'
import fcntl, os, struct, sys
try:
    fd = os.open(sys.argv[1], os.O_RDWR)
except OSError:
    print(0); sys.exit()
probe = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
kind, _, _, _, pid = struct.unpack("hhqqi4x", fcntl.fcntl(fd, fcntl.F_GETLK, probe))
print(0 if kind == fcntl.F_UNLCK else pid)
PY
}

# wait_instance PID SEC: until the program PID holds the single-instance lock,
# which it takes after JUCE is set up (SIGINT then reaches its quit path) and
# before it builds its window; fails when it ends or SEC s pass first
wait_instance() {
    local deadline=$((SECONDS + $2))
    until [ "$(instance_holder)" = "$1" ]; do
        kill -0 "$1" 2>/dev/null || fail "the program ended before it held the single-instance lock"
        [ $SECONDS -lt $deadline ] || fail "the program did not take the single-instance lock within $2 s"
        sleep 0.05
    done
}
