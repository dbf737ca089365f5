#!/usr/bin/env bash
# Runs clang-tidy over the product's sources: the portable ones as the native build compiles them,
# and the rest as the Windows build does.
#
#   scripts/tidy.sh [pattern]      only the files whose path matches
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh native windows analysis
sources_of() {
    cmake --preset "$1" --log-level=WARNING >/dev/null
    sed -n "s|^ *\"file\": \"$PWD/\(.*\.cpp\)\",\?$|\1|p" "build/$1/compile_commands.json" |
        grep -v '^tests/' | grep -E "$pattern" | sort -u || true
}
# The commands are GCC's; what clang does not know of them is left out or passed over.
tidy() {
    mkdir -p "build/$1/tidy"
    sed 's/ -fno-keep-inline-dllexport//' "build/$1/compile_commands.json" >"build/$1/tidy/compile_commands.json"
    xargs -r -n 1 -P "$(nproc)" clang-tidy-16 --quiet -p "build/$1/tidy" --extra-arg=-Wno-unknown-warning-option \
        --extra-arg=-Wno-ignored-attributes --extra-arg=-Wno-c++11-narrowing --extra-arg=-fno-caret-diagnostics "${@:2}"
}

pattern=${1:-.}
native=$(sources_of native)
windows=$(comm -13 <(echo "$native") <(sources_of windows))
mingw=$(x86_64-w64-mingw32-g++-posix -print-file-name=include)/c++

status=0
tidy native <<<"$native" || status=1
tidy windows "--extra-arg=-isystem$mingw" "--extra-arg=-isystem$mingw/x86_64-w64-mingw32" \
    <<<"$windows" || status=1
exit $status
