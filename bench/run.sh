#!/usr/bin/env bash
# Builds the native server, measures it and prints the table of docs/performance.md.
#
#   bench/run.sh                   everything, in about four minutes
#   bench/run.sh seeding idle      only these
#   bench/run.sh --quick           small sizes, once each: shows that the benchmarks work, and no more
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh native tests >&2
cmake --preset native --log-level=WARNING >/dev/null
cmake --build --preset native --target Ostrand bench_load -- --quiet >&2
PYTHONPATH=tests exec /usr/bin/python3 bench/main.py "$@"
