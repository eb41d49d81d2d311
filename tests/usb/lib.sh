# Sourced by the USB pedal tests. A test is one bash file that defines
#   guest_test     runs inside the VM, with a display, once the pedal is built
# and ends with `usb_main "$@"`. Called as:  TEST.sh APP ARTIFACT_DIR
# Like the end-to-end tests (tests/e2e/lib.sh, whose helpers these use), the
# same file runs twice: here, where it builds the pedal and boots the VM
# (tests/e2e/vm-run), and inside the VM, where it plugs the pedal in with
# usb_plug_in and does the test. Results stay in ARTIFACT_DIR/<test name>/.
#
# The pedal (usb-pedal.c) is a real USB MIDI device on the VM's dummy USB
# controller, with flow control: snd-usb-audio makes it a sound card, so the
# updater sees a hardware port, and a pedal that reads slowly makes the host
# wait instead of taking everything.

USB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$USB_DIR/../e2e/lib.sh"
PEDAL_PORT="Nimbo Test Pedal MIDI 1"
TRACING=/sys/kernel/tracing
# The exit status of a program started with --autoupdate whose main window was
# closed before the upload had completed.
AUTOUPDATE_CLOSED_STATUS=9

TEST_TAG=usb

HARNESS_NAME=usb-pedal
HARNESS_SOURCE=$USB_DIR/usb-pedal.c
HARNESS_LIBS="-lpthread -lm"
VM_TIMEOUT_VARIABLE=USB_VM_TIMEOUT
VM_TIMEOUT_DEFAULT=270

usb_main() { vm_main "$@"; }

guest_cleanup() {
    local rc=$1
    # The kernel's view of plugging, unplugging and the MIDI driver, with its
    # timestamps (the same clock as the pedal's and the trace's).
    [ $rc = 0 ] || dmesg >"$OUT/dmesg-at-failure.txt" 2>/dev/null || true
    # Stopped properly, so that its report is written; one stuck in the
    # kernel is left to the VM's power-off.
    if [ -n "${PEDAL_PID:-}" ]; then
        kill -TERM "$PEDAL_PID" 2>/dev/null || true
        if wait_until 10 eval '! kill -0 "$PEDAL_PID" 2>/dev/null'; then wait "$PEDAL_PID" 2>/dev/null || true; fi
    fi
}

# usb_stack: loads the USB stack (the host's driver and the dummy controller
# the pedal plugs into), once
usb_stack() {
    mountpoint -q /dev/gadget 2>/dev/null && return
    modprobe snd-seq-midi && modprobe dummy_hcd is_high_speed=0 is_super_speed=0 &&
        modprobe snd-usb-audio && modprobe gadgetfs || fail "cannot load the USB modules"
    mkdir -p /dev/gadget
    mount -t gadgetfs none /dev/gadget || fail "cannot mount gadgetfs"
}

# plug_pedal NAME [PEDAL OPTION...]: starts a pedal, which plugs itself in,
# and waits until the host has configured it. It records into $OUT/NAME.raw,
# NAME.report and NAME.stamps; its live count is in $WORK/rx.progress.
plug_pedal() {
    local name=$1
    shift
    usb_stack
    rm -f "$WORK/pedal.ready" "$WORK/rx.progress"
    "$PEDAL" --raw "$OUT/$name.raw" --report "$OUT/$name.report" --stamps "$OUT/$name.stamps" \
        --progress "$WORK/rx.progress" --ready-file "$WORK/pedal.ready" "$@" 2>"$OUT/$name.log" &
    PEDAL_PID=$! PEDAL_LOG=$OUT/$name.log
    wait_until 30 test -s "$WORK/pedal.ready" || fail "the host did not take the pedal: $(cat "$OUT/$name.log")"
}

pedal_port_listed() { grep -q "\"$PEDAL_PORT\"" /proc/asound/seq/clients; }

# wait_pedal_port: until the host has made the pedal a sound card with a sequencer port
wait_pedal_port() {
    wait_until 30 pedal_port_listed || fail "the pedal has no sequencer port"
    note "pedal plugged in: $(amidi -l | grep -F "$PEDAL_PORT" | tr -s ' ')"
}

# usb_plug_in [PEDAL OPTION...]: a pedal that records into $OUT/rx.raw and
# $OUT/rx.report, with its sequencer port there
usb_plug_in() {
    plug_pedal rx "$@"
    wait_pedal_port
}

# unplug_pedal: unplugs it at once (wherever it is in a message) and waits
# until the host has let go of its sound card
unplug_pedal() {
    kill -USR1 "$PEDAL_PID"
    wait_pedal
    wait_until 30 eval '! pedal_port_listed' || fail "the host kept the pedal's sequencer port"
}

# pedal_rawmidi: the pedal's rawmidi device, e.g. /dev/snd/midiC1D0
pedal_rawmidi() {
    amidi -l | awk -v name="$PEDAL_PORT" '!found && index($0, name) { split($2, a, /[:,]/); print "/dev/snd/midiC" a[2] "D" a[3]; found = 1 }'
}

# pedal_rawmidi_status: the kernel's view of that device's output (its
# driver's byte count, and the owner and fill of an open substream)
pedal_rawmidi_status() {
    amidi -l | awk -v name="$PEDAL_PORT" '!found && index($0, name) { split($2, a, /[:,]/); print "/proc/asound/card" a[2] "/midi" a[3]; found = 1 }'
}

# hold_device: another program holds the pedal's rawmidi device open for writing
hold_device() {
    local device
    device=$(pedal_rawmidi)
    [ -n "$device" ] || fail "the pedal has no rawmidi device"
    rm -f "$WORK/held"
    /usr/bin/python3 -c 'import os, sys, time
fd = os.open(sys.argv[1], os.O_WRONLY)
open(sys.argv[2], "w").write("held\n")
time.sleep(3600)' "$device" "$WORK/held" 2>"$OUT/holder.log" &
    HOLDER_PID=$!
    wait_until 10 test -s "$WORK/held" || fail "cannot hold $device: $(cat "$OUT/holder.log")"
    note "$device is held open by process $HOLDER_PID"
}

release_device() {
    kill "$HOLDER_PID"
    wait "$HOLDER_PID" 2>/dev/null || true
    HOLDER_PID=
}

# pedal_bytes: how many bytes the pedal has read
pedal_bytes() { awk '{ print $4 }' "$WORK/rx.progress" 2>/dev/null || echo 0; }

# wait_pedal: waits until the pedal has ended by itself (all bytes, idle or
# unplugged). Every caller waits once the upload is over or under way, so a
# pedal that has not ended 60 s later is stuck, and is told with where each
# of its threads waits in the kernel.
wait_pedal() {
    wait_until 60 eval '! kill -0 "$PEDAL_PID" 2>/dev/null' ||
        fail "the pedal had not ended 60 s later: $(threads_of "$PEDAL_PID") (its log: $(tail -n 3 "$PEDAL_LOG" | paste -sd' '))"
    wait "$PEDAL_PID" || true
    PEDAL_PID=
}

# threads_of PID: each thread's name, state, and the kernel calls it waits in
threads_of() {
    local t
    for t in /proc/"$1"/task/*; do
        echo "[${t##*/} $(cat "$t/comm" 2>/dev/null) $(sed 's/.*) //' "$t/stat" 2>/dev/null | cut -d' ' -f1):" \
             "$(awk '{ print $2 }' "$t/stack" 2>/dev/null | paste -sd' ')]"
    done | paste -sd' '
}

# pedal_output_id: the number --outputid takes for the pedal, from --list-outputs
pedal_output_id() {
    "$APP" --list-outputs >"$OUT/outputs.txt" 2>"$OUT/list-outputs.err" || fail "--list-outputs failed: $(cat "$OUT/list-outputs.err")"
    local n
    n=$(awk -F'\t' -v name="$PEDAL_PORT" '$2 == name { print $1 }' "$OUT/outputs.txt")
    [ "$(echo "$n" | wc -w)" = 1 ] || fail "the pedal is listed $(echo "$n" | wc -w) times in: $(cat "$OUT/outputs.txt")"
    echo "$n"
}

# The kernel's trace of the program's writes, ioctls and polls, on the
# CLOCK_MONOTONIC clock the pedal stamps with: the sender's side of the
# timing, without touching the program. When each message was handed over
# the program's own log says (log_lines).
trace_prepare() {
    mountpoint -q "$TRACING" || mount -t tracefs nodev "$TRACING" || fail "no tracefs"
    echo 0 >"$TRACING/tracing_on"
    echo mono >"$TRACING/trace_clock"
    echo 8192 >"$TRACING/buffer_size_kb"
    echo 1 >"$TRACING/options/event-fork"
    local e
    for e in sys_enter_write sys_exit_write sys_enter_ioctl sys_exit_ioctl sys_enter_poll sys_exit_poll; do
        echo 1 >"$TRACING/events/syscalls/$e/enable"
    done
    : >"$TRACING/trace"
}

# start_update [OPTION...]: the program with --autoupdate to the pedal, traced
start_update() {
    local id
    id=$(pedal_output_id) || exit 1
    note "pedal is output $id of: $(tr '\t\n' ' ;' <"$OUT/outputs.txt")"
    trace_prepare
    # stdout alone: the outcome line must be a line of its own to a script.
    fresh "$OUT/app.log"
    "$APP" --autoupdate --outputid "$id" "$@" >"$OUT/app.log" 2>"$OUT/app.err" &
    APP_PID=$!
    # Threads the program starts from now on are traced too (event-fork);
    # the upload's thread comes seconds later.
    trace_app "$APP_PID"
    APP_T0=$SECONDS
}

# wait_app SEC: waits up to SEC s for the program to end; sets APP_RC to its
# exit status, or to "running"
wait_app() {
    APP_RC=running
    if wait_until "$1" eval '! kill -0 "$APP_PID" 2>/dev/null'; then
        APP_RC=0
        wait "$APP_PID" || APP_RC=$?
        APP_PID=
    fi
}

# check_rawmidi_sending: while the upload runs, the program must hold the
# pedal's rawmidi device open, and JUCE must not hold its sequencer port
# (that would show as a subscription to the port). Sets SENDING_PROBLEM to
# what is wrong, or leaves it empty, so that a test can go on and show what
# the pedal got all the same.
check_rawmidi_sending() {
    SENDING_PROBLEM=
    if ! wait_until 60 eval 'ls -l /proc/$APP_PID/fd 2>/dev/null | grep -q /dev/snd/midiC'; then
        SENDING_PROBLEM="the program did not open the pedal's rawmidi device"
        note "$SENDING_PROBLEM"
        return
    fi
    note "the program writes to $(ls -l /proc/"$APP_PID"/fd | grep -o '/dev/snd/midiC[0-9]*D[0-9]*')"
    cp /proc/asound/seq/clients "$OUT/seq-clients.txt"
    awk -v port="\"$PEDAL_PORT\"" 'index($0, port) { inport = 1; next } /^  Port|^Client/ { inport = 0 } inport && /Connected From/ { found = 1 } END { exit found }' \
        "$OUT/seq-clients.txt" || SENDING_PROBLEM="the pedal's sequencer port is subscribed while the program sends (see seq-clients.txt)"
}

# trace_app PID: from now on, that process and the threads it starts
trace_app() {
    echo "$1" >"$TRACING/set_event_pid"
    echo 1 >"$TRACING/tracing_on"
}

# captions: the status captions the program showed, as "TIME<TAB>TEXT"
captions() {
    log_lines | awk -F'\t' 'index($2, "caption \"") == 1 { c = substr($2, 10); print $1 "\t" substr(c, 1, length(c) - 1) }'
}

# logged_at ENTRY SINCE: when the log first has an entry that starts with
# ENTRY after SINCE. Like every awk here that reads a pipe, it reads to the
# end: leaving at the first match would end the writer with SIGPIPE, a
# failure under pipefail.
logged_at() { log_lines | awk -F'\t' -v e="$1" -v s="$2" '!found && $1 > s && index($2, e) == 1 { print $1; found = 1 }'; }

# trace_finish: stops the trace and writes $OUT/sender.report from it and
# the program's log
trace_finish() {
    echo 0 >"$TRACING/tracing_on"
    cp "$TRACING/trace" "$OUT/sender.trace"
    log_lines >"$OUT/app.log-lines"
    /usr/bin/python3 "$USB_DIR/sender-trace.py" "$OUT/sender.trace" "$OUT/app.log-lines" >"$OUT/sender.report" ||
        fail "cannot read the trace"
}

# kernel_overruns: how often the sequencer's MIDI bridge dropped data; the
# kernel rate-limits the message, so suppressed ones count too
kernel_overruns() {
    dmesg >"$OUT/dmesg.txt"
    awk '/MIDI output buffer overrun/ { n++ }
         /dump_midi: [0-9]+ callbacks suppressed/ { for (i = 1; i < NF; i++) if ($(i + 1) == "callbacks") n += $i }
         END { print n + 0 }' "$OUT/dmesg.txt"
}

# check_full_update RATE SEC: the whole built-in image, with the pedal
# reading RATE bytes/s, must arrive intact, paced and without any loss; the
# program must quit by itself within SEC s. Prints the figures first, so a
# failing run still shows what arrived.
check_full_update() {
    local rate=$1 limit=$2 overruns s=$OUT/sender.report r=$OUT/rx.report
    usb_plug_in --rate "$rate" --expect "$BUILTIN_IMAGE" --wait-timeout "$limit" --idle-timeout 10
    start_update
    check_rawmidi_sending
    wait_app "$limit"
    local took=$((SECONDS - APP_T0))
    trace_finish
    wait_pedal
    overruns=$(kernel_overruns)
    note "the program $([ "$APP_RC" = running ] && echo "was still running after $limit s" || echo "exited with $APP_RC after $took s")"
    note "pedal at $rate B/s: $(report_value intact "$r")/495 messages intact, $(report_value bytes "$r") of 295325 bytes," \
         "first->last byte $(report_value first_to_last_s "$r") s, $(report_value average_bytes_per_s "$r") B/s on average"
    note "sender: $(report_value sends "$s") sends, first->last $(report_value first_to_last_s "$s") s," \
         "start-to-start gap ms min/median/max $(report_value gap_ms_min "$s")/$(report_value gap_ms_median "$s")/$(report_value gap_ms_max "$s")," \
         "$(report_value gaps_below_15ms "$s") below 15 ms; first-write gap ms min $(report_value write_gap_ms_min "$s"), $(report_value write_gaps_below_15ms "$s") below 15 ms; a send took $(report_value send_ms_median "$s") ms (median), at most $(report_value send_ms_max "$s") ms"
    note "kernel: $overruns MIDI output buffer overruns"
    [ "$APP_RC" = 0 ] || fail "the program did not quit by itself with 0 after the update"
    check_delivery "$BUILTIN_IMAGE" 495
    [ "$(report_value intact "$r")" = 495 ] || fail "$(report_value intact "$r") of 495 messages arrived intact"
    [ "$overruns" = 0 ] || fail "the kernel dropped MIDI data $overruns times: $(grep -i midi "$OUT/dmesg.txt" | tail -3)"
    [ -z "$SENDING_PROBLEM" ] || fail "$SENDING_PROBLEM"
    [ "$(report_value sends "$s")" = 495 ] || fail "$(report_value sends "$s") sends to the rawmidi device, 495 expected"
    [ "$(report_value send_result "$s")" = ok ] || fail "a send ended $(report_value send_result "$s")"
    [ "$(report_value gaps_below_15ms "$s")" = 0 ] || fail "$(report_value gaps_below_15ms "$s") start-to-start gaps below 15 ms"
    # The device's side: the kernel's times of the messages' first writes.
    [ "$(report_value write_gaps_below_15ms "$s")" = 0 ] ||
        fail "$(report_value write_gaps_below_15ms "$s") gaps below 15 ms between the messages' first writes"
}

# check_slow_pedal RATE TIMEOUT: the whole image to a pedal reading RATE bytes/s.
check_slow_pedal() {
    local RATE=$1
    check_full_update $RATE "$2"
    local average median need
    average=$(report_value average_bytes_per_s "$OUT/rx.report")
    awk -v a="$average" -v r=$RATE 'BEGIN { exit !(a <= r * 1.02) }' || fail "the pedal read $average bytes/s, more than $RATE"
    # A 599-byte message keeps the pedal busy this long; a send that returned
    # sooner would have left the bytes for someone else to drop.
    median=$(report_value send_ms_median "$OUT/sender.report")
    need=$(awk -v r=$RATE 'BEGIN { printf "%.1f", 599 / r * 1000 }')
    awk -v m="$median" -v n="$need" 'BEGIN { exit !(m >= 0.5 * n) }' ||
        fail "a send took $median ms (median), but the pedal needs $need ms for a 599-byte message"
    note "a 599-byte message needs $need ms at $RATE B/s; the whole image $(awk -v r=$RATE 'BEGIN { printf "%.1f", 295325 / r }') s"
}

# check_no_lossy_path: the pedal's card without its control device, so that
# its rawmidi device cannot be found behind its sequencer port. The program
# must not send through the sequencer instead, whose bridge to the card drops
# what a pedal reading 3125 B/s cannot take: the output is not opened (7,
# and the box says why), and the pedal gets nothing.
check_no_lossy_path() {
    local id card control line
    usb_plug_in --rate 3125 --wait-timeout 120
    id=$(pedal_output_id) || exit 1
    card=$(pedal_rawmidi | sed 's|/dev/snd/midiC\([0-9]*\)D.*|\1|')
    control=/dev/snd/controlC$card
    [ -e "$control" ] || fail "the pedal's card $card has no $control"
    mv "$control" "$WORK/control.away"
    fresh "$OUT/unsafe.out"
    "$APP" --autoupdate --outputid "$id" >"$OUT/unsafe.out" 2>"$OUT/unsafe.err" &
    APP_PID=$!
    wait_until 60 eval '[ -n "$(outcome_lines "$OUT/unsafe.out")" ]' || fail "unsafe: no outcome line within 60 s"
    mv "$WORK/control.away" "$control"
    line=$(outcome_lines "$OUT/unsafe.out")
    note "unsafe: $line"
    case "$line" in
        "${OUTCOME_PREFIX}output-not-opened status=7 "*" output=$id output_name=\"$PEDAL_PORT\" messages=0 bytes=0 midi=alsa-rawmidi reason=open-failed") ;;
        *) fail "unsafe: not the line of an output that was not opened" ;;
    esac
    kill -INT "$APP_PID"
    wait_exit "$APP_PID" 30
    APP_PID=
    [ "$EXIT_STATUS" = 7 ] || fail "unsafe: status $EXIT_STATUS at SIGINT, 7 expected"
    unplug_pedal
    [ "$(report_value bytes "$OUT/rx.report")" = 0 ] || fail "unsafe: the pedal read $(report_value bytes "$OUT/rx.report") bytes"
    note "unsafe: the pedal read nothing"
}
