#!/usr/bin/env bash
# The long form of the tests of crashes and load, with the presets side by side. It takes a quarter of an hour.
#
#   scripts/soak.sh                 native, asan and tsan
#   scripts/soak.sh tsan windows    only these
set -euo pipefail
cd "$(dirname "$0")/.."

(($#)) || set -- native asan tsan
for preset in "$@"; do
    tools=native targets=(Ostrand heap_probe)
    [[ $preset != windows ]] || tools=windows targets=(Ostrand)
    scripts/setup.sh "$tools" tests
    cmake --preset "$preset" --log-level=WARNING >/dev/null
    cmake --build --preset "$preset" --target "${targets[@]}" -- --quiet
done

runs=()
for preset in "$@"; do
    /usr/bin/python3 -m pytest tests/system/test_{soak,kills,exhaustion}.py --long --preset="$preset" -rfEP \
        >"build/$preset/soak.log" 2>&1 &
    runs+=($!)
done

status=0
for preset in "$@"; do
    wait "${runs[0]}" || status=1
    runs=("${runs[@]:1}")
    echo "== $preset (build/$preset/soak.log)"
    grep -E "^($preset: |FAILED |ERROR tests|[0-9]+ (passed|failed))" "build/$preset/soak.log" || true
done
exit $status
