#!/usr/bin/env bash
# Configures (once) and builds the native tree in build/dev, incrementally,
# with the extension copied into python/quarn for in-tree runs.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${QUARN_BUILD_DIR:-build/dev}
# Let checkouts at different paths share ccache entries.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  places=()
  [ -n "${QUARN_SHARED_DATA_DIR:-}" ] && places+=(-DQUARN_SHARED_DATA_DIR="$QUARN_SHARED_DATA_DIR")
  [ -n "${QUARN_CORPUS_DIR:-}" ] && places+=(-DQUARN_CORPUS_DIR="$QUARN_CORPUS_DIR")
  cmake -S . -B "$BUILD" -G Ninja -DQUARN_INPLACE=ON \
    -DPython_EXECUTABLE="$PWD/.venv/bin/python" "${places[@]}" >/dev/null
  echo "build: the first build compiles the core, a few minutes on a few cores" >&2
fi
cmake --build "$BUILD" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
