#!/usr/bin/env bash
# Formats the C++ sources; with --check, only reports the files that would change.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=(-i)
[[ ${1:-} != --check ]] || mode=(--dry-run --Werror)
find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 -r -n 40 -P "$(nproc)" clang-format "${mode[@]}"
