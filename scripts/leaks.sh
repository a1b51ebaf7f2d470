#!/usr/bin/env bash
# Plays whole headless shows under valgrind's memcheck and under
# LeakSanitizer, and fails on any leak or invalid access:
#   - valgrind, in a RelWithDebInfo build (build-harden-rel): the whole show
#     with seed 1 and no outputs; a show cut short by a key script; a short
#     show writing its timeline, raw frames and PNGs;
#   - LeakSanitizer, in an AddressSanitizer and UndefinedBehaviorSanitizer
#     build (build-harden): the whole show, then the key storms
#     (quexal_tests' KeyStorm cases).
# Without --video the tool loads none of FFmpeg's libraries; the one
# suppression, tests/valgrind-capture.supp, is the C++ runtime's own pool
# for exceptions, which valgrind frees only where the runtime is shared.
#
# Usage: scripts/leaks.sh
#   BUILD=DIR       the valgrind build (default build-harden-rel)
#   SAN_BUILD=DIR   the sanitizer build (default build-harden)
#   JOBS=N          compile jobs (default: every core)
usage="scripts/leaks.sh"
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
no_arguments "$@"
build=$(realpath -m "${BUILD:-$root/build-harden-rel}")
san=$(realpath -m "${SAN_BUILD:-$root/build-harden}")
install_deps
quiet_build "$build" quexal-capture -- -DQUEXAL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUEXAL_WINDOW=OFF
quiet_build "$san" "quexal-capture quexal_tests" -- -DQUEXAL_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUEXAL_WINDOW=OFF -DQUEXAL_SANITIZE=ON

work=$(mktemp -d "${TMPDIR:-/tmp}/quexal_leaks_XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

check() {  # check NAME COMMAND...: runs it from the scratch folder, timed
    local name=$1 log="$work/log" start end
    shift
    start=$(date +%s%N)
    if (cd "$work" && "$@") >"$log" 2>&1; then
        end=$(date +%s%N)
        printf '%-40s ok, %d.%d s\n' "$name" $(((end - start) / 1000000000)) \
            $(((end - start) / 100000000 % 10))
    else
        printf '%-40s FAILED\n' "$name"
        tail -n 40 "$log"
        failed=1
    fi
}

memcheck=(valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=all
    --errors-for-leak-kinds=all --track-origins=yes
    --suppressions="$root/tests/valgrind-capture.supp")
capture="$build/quexal-capture"
check "valgrind: the whole show" "${memcheck[@]}" "$capture" --seed 1 --stats
check "valgrind: a show with keys" "${memcheck[@]}" "$capture" --seed 1 \
    --keys 30:space,60:f1,90:up,400:space,700:esc --stats
check "valgrind: timeline, raw and PNGs" "${memcheck[@]}" "$capture" --seed 1 \
    --keys 200:esc --timeline "$work/timeline.tsv" --raw "$work/show.raw" --png "$work/png" \
    --scale 2 --from 0 --to refresh:150 --every 30

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
check "LeakSanitizer: the whole show" "$san/quexal-capture" --seed 1 --stats
check "LeakSanitizer: the key storms" "$san/tests/quexal_tests" --gtest_filter='*KeyStorm*'
exit $failed
