#!/usr/bin/env bash
# Builds the server, publishes a folder and prints the HTTP link of each file. Ctrl-C stops it.
#
#   ./run.sh            a short clip that it makes
#   ./run.sh FOLDER     the media files in and below FOLDER, which is only read
set -euo pipefail

if (($# > 1)) || [[ ${1-} == -* ]]; then
    echo "usage: $0 [folder]" >&2
    exit 2
fi
if (($#)) && [[ ! -d $1 ]]; then
    echo "There is no folder $1" >&2
    exit 1
fi

repository=$(cd "$(dirname "$0")" && pwd)
(
    cd "$repository"
    scripts/setup.sh native
    echo "Building the server"
    cmake --preset native --log-level=WARNING >/dev/null
    cmake --build --preset native --target Ostrand -- --quiet
)
exec /usr/bin/python3 "$repository/tools/quick_start.py" "$repository/build/native/bin" "$@"
