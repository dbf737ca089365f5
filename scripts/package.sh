#!/usr/bin/env bash
# Builds the Windows product and packs it into build/windows/Vantrel-<version>.zip.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh windows
cmake --preset windows --log-level=WARNING >/dev/null
cmake --build --preset windows --target package
