#!/usr/bin/env bash
# Installs what building and testing quarn needs: Debian -dev packages and a
# Python venv in .venv. Quick and silent when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

# The build reads standard data from ../shared/data and the tests and the
# demo open real decks from ../shared/corpus; without them configure passes
# and the build stops later on a bare missing file.
SHARED_DATA=${QUARN_SHARED_DATA_DIR:-$PWD/../shared/data}
CORPUS=${QUARN_CORPUS_DIR:-$PWD/../shared/corpus}
absent=()
for needed in "$SHARED_DATA/ooxml/presetShapeDefinitions.xml" "$SHARED_DATA/icc/sRGB2014.icc" \
              "$SHARED_DATA/fonts/NOTICE" "$CORPUS"; do
  [ -e "$needed" ] || absent+=("$needed")
done
if ((${#absent[@]})); then
  echo "setup: missing ${absent[*]}" >&2
  echo "setup: quarn needs the shared folder beside the checkout (../shared with data/ and corpus/)," >&2
  echo "setup: or QUARN_SHARED_DATA_DIR and QUARN_CORPUS_DIR naming those folders" >&2
  exit 1
fi

# Debian packages the build links or runs (one per line, keep sorted).
PACKAGES=(
  ccache
  cmake
  eot-utils
  fontconfig
  fonts-crosextra-caladea
  fonts-crosextra-carlito
  fonts-liberation2
  fonts-noto-core
  fonts-wqy-zenhei
  g++
  hyphen-de
  hyphen-en-us
  hyphen-es
  hyphen-fr
  libcairo2-dev
  libdeflate-dev
  libfontconfig-dev
  libgif-dev
  libgtest-dev
  libharfbuzz-bin
  libharfbuzz-dev
  libhyphen-dev
  libicu-dev
  libjpeg62-turbo-dev
  libpng-dev
  libssl-dev
  libtiff-dev
  ninja-build
  poppler-utils
  qpdf
  xmlsec1
  zlib1g-dev
)

PY=${PYTHON:-python3}
# A stock Debian python3 comes without venv and without its headers; an
# interpreter that brings its own (pyenv, a distribution of its own) needs
# neither package.
if ! "$PY" -c "import ensurepip, venv" 2>/dev/null; then
  PACKAGES+=(python3-venv)
fi
if ! "$PY" -c "import os, sysconfig; assert os.path.exists(os.path.join(sysconfig.get_paths()['include'], 'Python.h'))" 2>/dev/null; then
  PACKAGES+=(python3-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

if [ ! -x .venv/bin/python ]; then
  "$PY" -m venv .venv
fi
# Python packages the build and the tests use; pinned loosely, checked cheaply.
if ! .venv/bin/python -c "import pytest, scikit_build_core, fontTools" 2>/dev/null; then
  .venv/bin/python -m pip install -q --disable-pip-version-check \
    "pytest>=7" "scikit-build-core>=0.10" "fonttools>=4.40"
fi
# Pixel checks of the raster output read images with these.
if ! .venv/bin/python -c "import PIL, numpy" 2>/dev/null; then
  .venv/bin/python -m pip install -q --disable-pip-version-check "Pillow>=9" "numpy>=1.23"
fi
# The semantic HTML export is checked with a strict HTML parser.
if ! .venv/bin/python -c "import html5lib" 2>/dev/null; then
  .venv/bin/python -m pip install -q --disable-pip-version-check "html5lib==1.1"
fi
# The PDF text tests read our files as readers that take each glyph's
# ToUnicode text and ignore ActualText spans do.
if ! .venv/bin/python -c "import pdfminer.high_level" 2>/dev/null; then
  .venv/bin/python -m pip install -q --disable-pip-version-check "pdfminer.six>=20221105"
fi
# Keys and certificates for the signature tests are made with this.
if ! .venv/bin/python -c "import cryptography" 2>/dev/null; then
  .venv/bin/python -m pip install -q --disable-pip-version-check "cryptography>=41"
fi
