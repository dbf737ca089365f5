#!/usr/bin/env bash
# Runs the fuzz targets, each on a scratch machine and for so many seconds of processor time.
# What they learn is kept in build/fuzz/runs/<target>/, beside their output and any input that failed.
#
#   scripts/fuzz.sh [seconds] [target ...]      (default: 600 seconds, every target)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
targets=("${@:2}")
((${#targets[@]})) || mapfile -t targets < <(ls tests/fuzz/corpus)

scripts/setup.sh native analysis
cmake --preset fuzz --log-level=WARNING >/dev/null
cmake --build --preset fuzz -- --quiet

fuzz() {
    local run=$PWD/build/fuzz/runs/$1 status=0
    mkdir -p "$run/corpus"
    # The kernel ends the run, so a busy machine makes it take longer instead of doing less.
    (ulimit -S -c 0 -t "$seconds" && exec tests/isolate.py "build/fuzz/testbin/fuzz_$1" -timeout=120 \
        "-artifact_prefix=$run/" "$run/corpus" "$PWD/tests/fuzz/corpus/$1") >"$run/output" 2>&1 || status=$?
    if ((status != 256 - $(kill -l XCPU))); then
        echo "$1: FAILED, see $run/output"
        return 1
    fi
    echo "$1: no finding in at least $(grep -ao '^#[0-9]*' "$run/output" | tail -n 1 | tr -d '#') inputs"
}
export -f fuzz
export seconds
printf '%s\n' "${targets[@]}" | xargs -n 1 -P "$(nproc)" bash -c 'fuzz "$0"'
