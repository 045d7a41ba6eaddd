"""Times `Presentation.from_bytes` followed by an unedited `to_bytes`, from
Python, over every deck of the corpus, against zlib on one core inflating
every entry of the same archives and deflating it again at level 6.

The Python road adds the owner registry to what the native open and save
do; the whole must stay within the cost of that plain recompression. The
figures are the sums over the corpus of each deck's best of three runs,
wall time, with the ratio.

    .venv/bin/python bench/python_roundtrip_bench.py --extension build/rel/src/py/_quarn*.so
"""

import argparse
import os
import pathlib
import struct
import time
import zipfile
import zlib

from quarn_loader import ROOT, load_quarn

CORPUS = pathlib.Path(os.environ.get("QUARN_CORPUS_DIR", ROOT.parent / "shared" / "corpus"))
RUNS = 3


def raw_entries(data):
    """The stored bytes and method of every entry of a ZIP archive."""
    out = []
    with zipfile.ZipFile(__import__("io").BytesIO(data)) as archive:
        for info in archive.infolist():
            at = info.header_offset
            name_size, extra_size = struct.unpack("<HH", data[at + 26:at + 30])
            start = at + 30 + name_size + extra_size
            out.append((info.compress_type, data[start:start + info.compress_size]))
    return out


def recompress(entries):
    for method, stored in entries:
        plain = zlib.decompress(stored, -15) if method == zipfile.ZIP_DEFLATED else stored
        packer = zlib.compressobj(6, zlib.DEFLATED, -15)
        packer.compress(plain)
        packer.flush()


def best_s(action):
    best = None
    for _ in range(RUNS):
        start = time.perf_counter()
        action()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--extension", help="a built _quarn extension to load")
    args = parser.parse_args()
    quarn = load_quarn(args.extension)
    ours = zlib_total = 0.0
    decks = 0
    for path in sorted(CORPUS.glob("*.pptx")):
        data = path.read_bytes()
        try:
            quarn.Presentation.from_bytes(data).to_bytes()
        except Exception as error:  # noqa: BLE001  (a deck we refuse is reported, not timed)
            print(f"  skipped {path.name}: {type(error).__name__}")
            continue
        entries = raw_entries(data)
        ours += best_s(lambda: quarn.Presentation.from_bytes(data).to_bytes())
        zlib_total += best_s(lambda: recompress(entries))
        decks += 1
    print(f"{decks} decks: from_bytes + to_bytes {ours * 1000:9.1f} ms, "
          f"zlib inflate + deflate level 6 {zlib_total * 1000:9.1f} ms, ratio {ours / zlib_total:.2f}")


if __name__ == "__main__":
    main()
