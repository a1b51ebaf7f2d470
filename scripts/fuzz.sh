#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time over its committed seed corpus
# (tests/fuzz/corpus/<target>), under AddressSanitizer and
# UndefinedBehaviorSanitizer: the picture reader (pcx), the capture tool's
# command line (options) and a short show on the fuzzer's pictures (show).
# Builds the targets with clang first, in build-fuzz unless BUILD names
# another folder (a clang build configured with -DQUEXAL_FUZZ=ON serves).
# Fails at the first crash, hang, leak or sanitizer report; the input that
# caused it is left in BUILD/fuzz-artifacts/<target>/.
#
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 20)
#   BUILD=DIR       the build directory (default build-fuzz)
#   JOBS=N          compile jobs (default: every core)
#   TARGETS="A B"   the targets to run (default: pcx options show)
# The inputs found along the way are kept in BUILD/fuzz-corpus/<target>, so
# that a later run goes on from them; the committed corpus is only read. To
# fold into it those that reach code it does not:
#   BUILD/tests/quexal_fuzz_<target> -merge=1 tests/fuzz/corpus/<target> \
#       BUILD/fuzz-corpus/<target>
usage="scripts/fuzz.sh [SECONDS_PER_TARGET]"
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
case "${1:-}" in
    -h | --help) no_arguments "$1" ;;
esac
[ $# -le 1 ] || refuse "one argument at most"
seconds=${1:-20}
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || refuse "'$seconds' is not a positive whole number of seconds"
build=$(realpath -m "${BUILD:-$root/build-fuzz}")
read -ra targets <<<"${TARGETS:-pcx options show}"
for t in "${targets[@]}"; do
    [ -f "$root/tests/fuzz/$t.cpp" ] || refuse "no fuzz target '$t' in TARGETS"
done

install_deps
quiet_build "$build" "${targets[*]/#/quexal_fuzz_}" -- -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DQUEXAL_WERROR=ON -DQUEXAL_SANITIZE=ON -DQUEXAL_FUZZ=ON \
    -DQUEXAL_WINDOW=OFF

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for t in "${targets[@]}"; do
    corpus="$build/fuzz-corpus/$t"
    artifacts="$build/fuzz-artifacts/$t"
    log="$build/fuzz-$t.log"
    mkdir -p "$corpus" "$artifacts"
    echo "== fuzz $t, $seconds s"
    if ! "$build/tests/quexal_fuzz_$t" -max_total_time="$seconds" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" \
        "$root/tests/fuzz/corpus/$t" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz $t failed: the input is in $artifacts/, the whole log in $log" >&2
        exit 1
    fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)
    echo "$execs inputs; ${done_line#*DONE }"
done
