# Sourced by the scripts that run the Windows .exe under Wine in the VM, after
# lib.sh: the Wine prefix and images made on the host, the program started
# from the guest's memory, and the receiver it sends to.
source "$SOURCE_DIR/tests/windows/wine-env.sh"

# Wine dies at once on a CPU with SMAP under emulation (see vm-run).
VM_ARGS=(--cpu max,-smap)

host_prepare() {
    # A prefix made once here (Wine takes seconds to make one, minutes under
    # emulation), copied into the guest's memory there.
    wine_prefix "$OUT/prefix" >/dev/null || fail "cannot make a Wine prefix: $(tail -3 "$OUT/prefix.log")"
    # Where nothing looks at the window, nothing waits for a window manager
    # the VM does not have either.
    [ "${WINE_WINDOWS:-}" = managed ] || wine_unmanaged
    make_other_image "$OUT/other.syx"
    head -c 5998 "$BUILTIN_IMAGE" >"$OUT/bad.syx" # ten whole messages and one without its F7
}

# wine_app SEC ARGS...: the .exe for at most SEC s, from the guest's memory
# (started from a 9p share, Wine maps the image with zero pages), in $WORK,
# where the images are too
wine_app() {
    local limit=$1
    shift
    (cd "$WORK" && exec timeout "$limit" wine "$WORK/app.exe" "$@")
}

# new_receiver: a receiver of its own for the next upload
new_receiver() {
    rm -f "$WORK/rx.ready" "$WORK/rx.progress"
    start_receiver --wait-timeout 300
}

# keep_delivery NAME: the last receiver's recording as NAME.raw / NAME.report
keep_delivery() {
    mv "$OUT/rx.raw" "$OUT/$1.raw"
    mv "$OUT/rx.report" "$OUT/$1.report"
}

# the_outcome NAME: the one outcome line NAME.out has, without Windows' CRs
the_outcome() {
    local line
    line=$(tr -d '\r' <"$OUT/$1.out" | grep "^$OUTCOME_PREFIX" || true)
    [ "$(echo "$line" | wc -l)" = 1 ] || fail "$1: not one outcome line: $(tr -d '\r' <"$OUT/$1.out" | head -3)"
    echo "$line"
}

# unattended NAME MESSAGES ARGS...: an automatic update that must complete
# with MESSAGES messages; the program must then end by itself
unattended() {
    local name=$1 messages=$2 t0=$SECONDS last rc=0
    shift 2
    new_receiver
    fresh "$OUT/$name.out"
    wine_app 400 --autoupdate --outputid "$ID" "$@" >"$OUT/$name.out" 2>"$OUT/$name.err" &
    APP_PID=$!
    wait_until 240 received_at_least "$messages" || fail "$name: $(received_messages) of $messages messages arrived within 240 s"
    last=$SECONDS
    wait_until 60 eval '! kill -0 "$APP_PID" 2>/dev/null' || fail "$name: the program was still running 60 s after the last byte"
    wait "$APP_PID" || rc=$?
    APP_PID=
    note "$name: the program ended by itself $((SECONDS - last)) s after the last byte, $((SECONDS - t0)) s after its start (Wine's status: $rc)"
    wait_receiver
    keep_delivery "$name"
}

# wine_guest_setup: the program, the prefix and the images in the guest's
# memory, and ID, the receiver's number in the program's --list-outputs
wine_guest_setup() {
    cp "$APP" "$WORK/app.exe"
    cp -a "$OUT/prefix" "$WORK/prefix"
    cp "$OUT/other.syx" "$OUT/bad.syx" "$WORK/"
    note "the program and the Wine prefix copied in after $SECONDS s"
    export WINEPREFIX=$WORK/prefix

    new_receiver
    wine_app 120 --list-outputs >"$OUT/outputs.txt" 2>"$OUT/list-outputs.err" || true
    tr -d '\r' <"$OUT/outputs.txt" >"$OUT/outputs.lf"
    note "outputs: $(tr '\t\n' ' ;' <"$OUT/outputs.lf")"
    ID=$(awk -F'\t' -v name="$RECEIVER_NAME" 'index($2, name) { print $1 }' "$OUT/outputs.lf")
    [ "$(echo "$ID" | wc -w)" = 1 ] || fail "the receiver is not listed once by --list-outputs"
    note "listed as output $ID after $SECONDS s"
    stop_receiver

}
