#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each of them
# for a while, starting from the seeds in fuzz/corpus/.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target: the first argument, else $VELMORA_FUZZ_SECONDS, else 30.
# TARGETs: fuzz_output, fuzz_numbers, fuzz_playerargs, fuzz_outsidename (default:
# all four).
# What a run finds is kept in build-fuzz/corpus/<target>/; a crashing input
# lands in build-fuzz/artifacts/ and the script fails.
# VELMORA_FUZZ_SEED=N fixes libFuzzer's random seed, so that a run of the same
# length on the same seeds explores the same inputs (the test suite does
# this); without it every run starts from a new seed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
velmora_install_deps clang libclang-rt-14-dev

seconds="${VELMORA_FUZZ_SECONDS:-30}"
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
    seconds="$1"
    shift
fi
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_output fuzz_numbers fuzz_playerargs fuzz_outsidename)

build="$root/build-fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVELMORA_BUILD_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$build/artifacts"
seed_arg=()
[ -n "${VELMORA_FUZZ_SEED:-}" ] && seed_arg=(-seed="$VELMORA_FUZZ_SEED")
total=0
summary=()
for t in "${targets[@]}"; do
    case "$t" in
    fuzz_output) seeds=output ;;
    fuzz_numbers) seeds=numbers ;;
    fuzz_playerargs) seeds=playerargs ;;
    fuzz_outsidename) seeds=outsidename ;;
    *) echo "unknown target $t" >&2; exit 2 ;;
    esac
    work="$build/corpus/$t"
    mkdir -p "$work"
    echo "=== $t for ${seconds}s"
    log="$build/$t.log"
    # New inputs go to the first folder; the committed seeds stay as they are.
    if ! "$build/bin/$t" -max_total_time="$seconds" -print_final_stats=1 ${seed_arg[@]+"${seed_arg[@]}"} \
        -artifact_prefix="$build/artifacts/$t-" "$work" "$root/fuzz/corpus/$seeds" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "=== $t FAILED; the input is in $build/artifacts/" >&2
        exit 1
    fi
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    total=$((total + ${runs:-0}))
    summary+=("$t: ${runs:-?} executions in ${seconds}s, corpus of $(ls "$work" | wc -l) inputs")
done
echo "=== all fuzz targets passed"
printf '%s\n' "${summary[@]}"
echo "total: $total executions"
