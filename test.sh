#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds and runs every test.
#
#   ./test.sh                 all four presets
#   ./test.sh native asan     only these
set -euo pipefail
cd "$(dirname "$0")"

(($#)) || set -- native asan tsan windows
for preset in "$@"; do
    case $preset in
    native | asan | tsan) scripts/setup.sh native tests ;;
    windows) scripts/setup.sh windows tests ;;
    *)
        echo "usage: $0 [native] [asan] [tsan] [windows]" >&2
        exit 2
        ;;
    esac
done

scripts/format.sh --check

# Some Windows tests pair the product with a native server, so that build is needed too.
builds=("$@")
[[ " $* " != *" windows "* || " $* " == *" native "* ]] || builds+=(native)
for preset in "${builds[@]}"; do
    echo "== Building $preset"
    cmake --preset "$preset" --log-level=WARNING >/dev/null
    cmake --build --preset "$preset" -- --quiet
done

for preset in "$@"; do
    echo "== Unit tests, $preset"
    ctest --preset "$preset" --parallel "$(nproc)"
done

echo "== System tests"
/usr/bin/python3 -m pytest tests/system --numprocesses "$(nproc)" "${@/#/--preset=}"

if [[ " $* " == *" native "* ]]; then
    echo "== Benchmarks, briefly"
    bench/run.sh --quick
fi
