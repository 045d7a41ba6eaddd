#!/usr/bin/env bash
# Configures (once) and builds the native tree in build/dev, incrementally,
# with the extension copied into python/quarn for in-tree runs.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${QUARN_BUILD_DIR:-build/dev}
# Let checkouts at different paths share ccache entries.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DQUARN_INPLACE=ON \
    -DPython_EXECUTABLE="$PWD/.venv/bin/python" >/dev/null
fi
cmake --build "$BUILD" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
