# Sourced by every end-to-end test script. A test is one bash file that defines
#   host_prepare   (optional) runs on this machine first, e.g. to write images
#   guest_test     runs inside the VM, with a display and the receiver at hand
# and ends with `e2e_main "$@"`. Called as:  TEST.sh APP ARTIFACT_DIR
# The same file runs twice: here, where it builds the receiver and boots the
# VM, and inside the VM (NIMBO_E2E_VM is set there), where it does the test.
# Results, screenshots and logs stay in ARTIFACT_DIR/<test name>/.

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$E2E_DIR/../support/lib.sh"
TEST_TAG=e2e
# Receivers are told apart by a tag, rx when none is given. The one tagged
# TAG records into $OUT/TAG.raw and TAG.report, logs into TAG.log, and keeps
# its live count in $WORK/TAG.progress.
RECEIVER_NAME="Nimbo Test Receiver"
declare -gA RX_PIDS=()

# A test may give a tag a name of its own here (any bytes but NUL).
declare -gA RECEIVER_NAMES=()

# receiver_name [TAG]: the name its client and port show. No name is part of
# another, so that scripts which find the receiver by a part of its name
# still find one.
receiver_name() {
    local tag=${1:-rx}
    if [ -n "${RECEIVER_NAMES[$tag]:-}" ]; then
        printf '%s\n' "${RECEIVER_NAMES[$tag]}"
    elif [ "$tag" = rx ]; then
        echo "$RECEIVER_NAME"
    else
        echo "Nimbo Receiver $tag"
    fi
}


# report_value KEY FILE: a value from the receiver's "key value" report
report_value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

# What the VM tests differ in, set by the library a test sources (this one,
# or tests/usb/lib.sh after it): the program of ours each runs beside the
# updater, built here from HARNESS_SOURCE with HARNESS_LIBS into
# $ART/HARNESS_NAME, the VM's time limit (the variable VM_TIMEOUT_VARIABLE
# names, else VM_TIMEOUT_DEFAULT), and guest_cleanup, what a test's own
# programs need at its end. Each test may define host_prepare too.
HARNESS_NAME=receiver
HARNESS_SOURCE=$E2E_DIR/receiver.c
HARNESS_LIBS="-lasound -lm"
VM_TIMEOUT_VARIABLE=E2E_VM_TIMEOUT
VM_TIMEOUT_DEFAULT=240

# The receivers are stopped properly, so that their reports are written.
guest_cleanup() {
    local tag
    for tag in "${!RX_PIDS[@]}"; do stop_receiver "$tag"; done
}

vm_main() {
    [ $# -eq 2 ] || { echo "usage: $0 APP ARTIFACT_DIR" >&2; exit 2; }
    APP=$1
    ART=$2
    TEST_NAME=$(basename "$0" .sh)
    # Run again inside the VM (a benchmark lives outside this folder).
    TEST_SCRIPT=$(cd "$(dirname "$0")" && pwd -P)/$(basename "$0")
    if [ -z "${NIMBO_E2E_VM:-}" ]; then
        vm_host
    else
        vm_paths
        vm_guest
    fi
}
e2e_main() { vm_main "$@"; }

# vm_paths: where the results and our own programs are, once ART is final
vm_paths() {
    OUT=$ART/$TEST_NAME
    RECEIVER=$ART/receiver
    PEDAL=$ART/usb-pedal
}

vm_host() {
    [ -x "$APP" ] || fail "no program at $APP"
    "$E2E_DIR/install-deps.sh" --check >&2 || fail "the harness is not installed: run tests/e2e/install-deps.sh"
    mkdir -p "$ART"
    ART=$(cd "$ART" && pwd -P)
    vm_paths
    # Built here, where the compiler is fast; the lock keeps tests that run
    # at the same time from writing one binary twice.
    local harness=$ART/$HARNESS_NAME
    (
        flock 9
        if [ ! -x "$harness" ] || [ "$HARNESS_SOURCE" -nt "$harness" ]; then
            # shellcheck disable=SC2086
            gcc -O2 -Wall -Wextra -o "$harness.new" "$HARNESS_SOURCE" $HARNESS_LIBS && mv "$harness.new" "$harness"
        fi
    ) 9>"$ART/.$HARNESS_NAME.lock" || fail "cannot build $HARNESS_NAME"
    rm -rf "$OUT"
    mkdir -p "$OUT"
    if declare -F host_prepare >/dev/null; then host_prepare; fi
    local app timeout=${!VM_TIMEOUT_VARIABLE:-$VM_TIMEOUT_DEFAULT}
    app=$(cd "$(dirname "$APP")" && pwd -P)/$(basename "$APP")
    # VM_ARGS: what a test needs of the VM beyond the defaults.
    exec "$E2E_DIR/vm-run" -v --timeout "$timeout" ${VM_ARGS[@]+"${VM_ARGS[@]}"} --share "$ART" \
        -- bash "$TEST_SCRIPT" "$app" "$ART"
}

vm_guest() {
    WORK=$(mktemp -d "/tmp/nimbo-$TEST_TAG.XXXXXX")   # guest-local: fast, and nothing the host needs
    trap vm_guest_cleanup EXIT
    # The program's logs of its runs stay with the test's results.
    export XDG_STATE_HOME=$OUT/state
    start_display "$WORK/xvfb.log" -noreset
    guest_test
}

vm_guest_cleanup() {
    local rc=$?
    # What the screen showed when a test failed is most of the story.
    if [ $rc != 0 ] && [ -n "${DISPLAY:-}" ] && declare -F screenshot >/dev/null; then
        screenshot "$OUT/at-failure.png" 2>/dev/null || true
    fi
    # The display server's own account, for a program that could not connect.
    [ $rc = 0 ] || cp "$WORK/xvfb.log" "$OUT/" 2>/dev/null || true
    # The VM powers off after us and takes everything with it.
    guest_cleanup "$rc"
    [ -z "${APP_PID:-}" ] || kill -KILL "$APP_PID" 2>/dev/null || true
}

# start_receiver [TAG] [RECEIVER OPTION...], e.g. --wait-timeout SEC
start_receiver() {
    local tag=rx
    if [ $# -gt 0 ] && [[ $1 != -* ]]; then tag=$1; shift; fi
    # A ready file left from the last one would let us on before the port exists.
    rm -f "$WORK/$tag.ready" "$WORK/$tag.progress"
    "$RECEIVER" --name "$(receiver_name "$tag")" --raw "$OUT/$tag.raw" --report "$OUT/$tag.report" \
        --progress "$WORK/$tag.progress" --ready-file "$WORK/$tag.ready" --idle-timeout 3 "$@" \
        2>"$OUT/$tag.log" &
    RX_PIDS[$tag]=$!
    wait_until 10 test -s "$WORK/$tag.ready" || fail "the receiver $tag did not start: $(cat "$OUT/$tag.log")"
}

# stop_receiver [TAG]: it writes its raw bytes and report as it ends
stop_receiver() {
    local tag=${1:-rx}
    kill -TERM "${RX_PIDS[$tag]:-}" 2>/dev/null || true
    wait "${RX_PIDS[$tag]:-}" 2>/dev/null || true
    unset "RX_PIDS[$tag]"
}

# wait_receiver [TAG]: after the sender is gone. The receiver stops by itself
# 3 s after the last byte; if nothing came at all, there is nothing to wait for.
wait_receiver() {
    local tag=${1:-rx}
    wait_until 3 received_at_least 1 "$tag" || true
    [ "$(received_messages "$tag")" != 0 ] || kill -TERM "${RX_PIDS[$tag]:-}" 2>/dev/null || true
    wait "${RX_PIDS[$tag]:-}" || true
    unset "RX_PIDS[$tag]"
}

# received_messages [TAG], received_at_least N [TAG]: whole messages so far
received_messages() { awk '{ print $2 }' "$WORK/${1:-rx}.progress" 2>/dev/null; }
received_at_least() { [ "$(received_messages "${2:-rx}")" -ge "$1" ]; }

# output_id [TAG...]: the number --outputid takes for each receiver (rx when
# none is named), from one --list-outputs, on one line
output_id() {
    local rc=0 tag name n ids=()
    timeout 60 "$APP" --list-outputs >"$OUT/outputs.txt" 2>"$OUT/list-outputs.err" || rc=$?
    [ $rc = 0 ] || fail "--list-outputs failed with status $rc: $(cat "$OUT/list-outputs.err")"
    note "outputs: $(tr '\t\n' ' ;' <"$OUT/outputs.txt")" >&2
    for tag in "${@:-rx}"; do
        name=$(receiver_name "$tag")
        n=$(awk -F'\t' -v name="$name" '$2 == name { print $1 }' "$OUT/outputs.txt")
        [ "$(echo "$n" | wc -w)" = 1 ] || fail "$name is listed $(echo "$n" | wc -w) times in: $(cat "$OUT/outputs.txt")"
        ids+=("$n")
    done
    echo "${ids[*]}"
}

# log_lines [LOG]: the entries of the program's log (the newest), one a
# line: CLOCK_MONOTONIC time in seconds (the clock of the receiver's
# announcements, the pedal's and the kernel trace's, from the log's clock_ms
# and each line's stamp), TAB, the entry
log_lines() {
    awk 'NR == 1 { for (i = 1; i <= NF; i++) if ($i ~ /^clock_ms=/) base = substr($i, 10) + 0; next }
         { t = $1; sub(/^[^ ]* /, ""); printf "%.6f\t%s\n", (base + t) / 1000, $0 }' "${1:-$(newest_log)}"
}

# seconds FROM TO: TO - FROM, with three decimals; within T LIMIT: T <= LIMIT
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
within() { awk -v t="$1" -v l="$2" 'BEGIN { exit !(t <= l) }'; }

# make_other_image FILE: a valid image of 20 SysEx messages of 3..599
# bytes (OTHER_IMAGE_MESSAGES), its content unlike the built-in image's
OTHER_IMAGE_MESSAGES=20
make_other_image() {
    local i j n s b
    for ((i = 0; i < OTHER_IMAGE_MESSAGES; i++)); do
        n=$(((i * 211) % 597 + 1))
        s='\xf0\x7d'
        for ((j = 1; j < n; j++)); do
            printf -v b '\\x%02x' $(((i * 13 + j * 29) & 0x7f))
            s+=$b
        done
        printf '%b' "$s\\xf7"
    done >"$1"
}

# Byte-exact delivery, framing and message count, with the figures printed.
# check_delivery EXPECTED MESSAGES [NAME]: NAME.report and NAME.raw in $OUT
# (default rx)
check_delivery() {
    local expected=$1 messages=$2 r=$OUT/${3:-rx}.report raw=$OUT/${3:-rx}.raw
    [ -f "$r" ] || fail "the receiver wrote no report"
    note "received $(report_value messages "$r") messages, $(report_value bytes "$r") bytes," \
         "first->last byte $(report_value first_to_last_s "$r") s," \
         "gap ms min/median/mean/p99/max $(report_value gap_ms_min "$r")/$(report_value gap_ms_median "$r")/$(report_value gap_ms_mean "$r")/$(report_value gap_ms_p99 "$r")/$(report_value gap_ms_max "$r")" \
         "($(report_value clock "$r") clock)"
    cmp "$expected" "$raw" || fail "the bytes received differ from $expected ($(stat -c %s "$raw") of $(stat -c %s "$expected") bytes)"
    [ "$(report_value messages "$r")" = "$messages" ] || fail "$(report_value messages "$r") messages arrived, $messages expected"
    [ "$(report_value framed "$r")" = yes ] || fail "$(report_value unframed "$r") messages were not clean F0..F7 SysEx"
}

# check_nothing_received [TAG]: once the receiver has ended
check_nothing_received() {
    local r=$OUT/${1:-rx}.report b
    [ -f "$r" ] || fail "the receiver ${1:-rx} wrote no report"
    b=$(report_value bytes "$r")
    [ "$b" = 0 ] || fail "$b bytes were sent${1:+ to $(receiver_name "$1")}, none expected"
    note "nothing was sent${1:+ to $(receiver_name "$1")}"
}

# busy_loops_start / busy_loops_stop: both CPUs kept busy, so the upload's
# thread is preempted at any point, between its clock read and its call too
busy_loops_start() {
    BUSY_PIDS=()
    local i
    for i in 1 2; do
        (while :; do :; done) &
        BUSY_PIDS+=($!)
    done
}
busy_loops_stop() {
    kill "${BUSY_PIDS[@]}"
    wait "${BUSY_PIDS[@]}" 2>/dev/null || true
}
