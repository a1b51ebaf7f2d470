# Sourced by the window's tests on a virtual X server. window_test_start
# TOOL... ends the test with 77 (skipped) when a tool it needs is not
# installed, keeps LeakSanitizer quiet (see below) and sources scripts/xvfb.sh
# ($work, start_xvfb); fail MESSAGE prints a FAIL line and every log in $work
# that is not empty, and ends the test with 1.

# Under AddressSanitizer: the X, D-Bus and GL libraries that SDL loads keep
# allocations to the end, some in libraries already unloaded that no
# suppression can name. The demo's own leaks are checked by the headless runs.
window_test_start() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is not installed"
            exit 77
        fi
    done
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
    # shellcheck source=scripts/xvfb.sh
    source "$(dirname "${BASH_SOURCE[0]}")/../scripts/xvfb.sh"
}

fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log")"; cat "$log"; }
    done
    exit 1
}
