#!/usr/bin/env bash
# Sets everything up, installs quarn into .venv with pip and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
.venv/bin/python -m pip install -q --disable-pip-version-check --no-build-isolation .
cd examples && ../.venv/bin/python demo.py
