#!/usr/bin/env bash
# Builds the server, publishes a folder and prints the HTTP link of each file. Ctrl-C stops it.
#
#   ./run.sh            a short clip that it makes
#   ./run.sh FOLDER     the media files in and below FOLDER, which is only read
#
#   ./run.sh --console [FOLDER]     builds the Windows programs instead, and opens the console under
#                                   Wine with the server running and FOLDER as drive D:
set -euo pipefail

preset=native targets=(Ostrand) starter=quick_start.py
if [[ ${1-} == --console ]]; then
    preset=windows targets=(Ostrand Pellwick Wardlow) starter=console_start.py
    shift
fi

if (($# > 1)) || [[ ${1-} == -* ]]; then
    echo "usage: $0 [--console] [folder]" >&2
    exit 2
fi
if (($#)) && [[ ! -d $1 ]]; then
    echo "There is no folder $1" >&2
    exit 1
fi

repository=$(cd "$(dirname "$0")" && pwd)
(
    cd "$repository"
    scripts/setup.sh native "$preset"
    echo "Building ${targets[*]}"
    cmake --preset "$preset" --log-level=WARNING >/dev/null
    cmake --build --preset "$preset" --target "${targets[@]}" -- --quiet
)
exec /usr/bin/python3 "$repository/tools/$starter" "$repository/build/$preset/bin" "$@"
