#!/usr/bin/env bash
# Sets everything up, installs quarn into .venv with pip and runs the demo,
# which leaves what it made in demo-output/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
echo "demo: installing quarn into .venv; the first run compiles the core, a few minutes on a few cores" >&2
settings=()
[ -n "${QUARN_SHARED_DATA_DIR:-}" ] && settings+=(--config-settings=cmake.define.QUARN_SHARED_DATA_DIR="$QUARN_SHARED_DATA_DIR")
[ -n "${QUARN_CORPUS_DIR:-}" ] && settings+=(--config-settings=cmake.define.QUARN_CORPUS_DIR="$QUARN_CORPUS_DIR")
.venv/bin/python -m pip install -q --disable-pip-version-check --no-build-isolation "${settings[@]}" .
cd examples && ../.venv/bin/python demo.py
