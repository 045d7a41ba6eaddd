#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: GoogleTest units through
# ctest, then the Python suite with pytest. Fails when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
BUILD=${QUARN_BUILD_DIR:-build/dev}
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)"
PYTHONPATH="$PWD/python" .venv/bin/python -m pytest -q tests "$@"
