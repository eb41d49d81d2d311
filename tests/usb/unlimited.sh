#!/bin/bash
# The built-in image to a USB pedal that reads as fast as the bytes come:
# all 495 messages intact, 15 ms or more from one send to the next, and, on
# a real CPU (KVM), no slower than that pacing needs: no send longer than
# the pause (median), first to last byte within 7.5 s. Under an emulated CPU
# every sleep in the guest wakes late by an amount that follows the host's
# load (all vCPUs share one host thread), a plain C sender paced at 15 ms
# included: no bound on time holds there (seen: 13.6 s beside two busy
# loops), so the figures are only printed, and the speed against a minimal
# sender is make bench-vm's.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

guest_test() {
    check_full_update 0 120
    local total median send
    total=$(report_value first_to_last_s "$OUT/rx.report")
    median=$(report_value gap_ms_median "$OUT/sender.report")
    send=$(report_value send_ms_median "$OUT/sender.report")
    note "first to last byte $total s; from one send's start to the next $median ms (median), of which the send itself $send ms"
    [ "${NIMBO_E2E_ACCEL:-}" = kvm ] || return 0
    # A send that took longer than the pause would set the pace itself.
    awk -v s="$send" 'BEGIN { exit !(s < 15) }' || fail "a send took $send ms (median), longer than the 15 ms pause"
    awk -v t="$total" 'BEGIN { exit !(t <= 7.5) }' || fail "first to last byte took $total s, at most 7.5 s allowed"
}

usb_main "$@"
