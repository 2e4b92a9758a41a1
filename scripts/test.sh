#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds Velmora and runs the whole test suite headless: the offscreen
# platform for widget tests, Xvfb for the tests with the real player. Then
# the suite again under AddressSanitizer with UBSan, the engine tests under
# ThreadSanitizer, and a short run of each fuzz target.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
velmora_install_deps clang libclang-rt-14-dev qt6-base-dev-tools
if ! locale -a 2>/dev/null | grep -qi '^de_DE.utf8$'; then
    sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
fi
jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

run_suite() { # name, cmake args..., then -- ctest args...
    local name="$1"; shift
    local cargs=() targs=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do cargs+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    targs=("$@")
    local build="$root/build-$name"
    echo "=== $name build"
    cmake -S "$root" -B "$build" -G Ninja "${cargs[@]}" >/dev/null
    cmake --build "$build" -j"$jobs"
    echo "=== $name tests"
    (cd "$build" && ctest --timeout 600 "${targs[@]}")
}

suites="${VELMORA_SUITES:-plain asan tsan fuzz}"
for s in $suites; do
    case "$s" in
    plain) run_suite plain -DCMAKE_BUILD_TYPE=Debug ;;
    asan)
        export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
        export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
        run_suite asan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZER=address ;;
    tsan)
        export TSAN_OPTIONS="suppressions=$root/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
        run_suite tsan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZER=thread -- -L engine ;;
    fuzz)
        # A short run of each libFuzzer target with a fixed seed, so that the
        # same commit gives the same result; exploring with new seeds and
        # for longer is for scripts/fuzz.sh.
        echo "=== fuzz"
        VELMORA_FUZZ_SEED="${VELMORA_FUZZ_SEED:-1}" bash "$root/scripts/fuzz.sh" "${VELMORA_FUZZ_SECONDS:-30}" ;;
    esac
done
echo "=== all suites passed: $suites"
