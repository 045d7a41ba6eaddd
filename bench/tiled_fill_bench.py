"""PDF bytes and milliseconds per slide of decks whose backgrounds tile a
picture, and `to_pdf` per slide over the whole corpus.

Build a release tree first and run with its extension, for example:

    cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_BENCH=ON \\
        -DQUARN_INPLACE=ON -DPython_EXECUTABLE=$PWD/.venv/bin/python
    cmake --build build/rel --target _quarn
    .venv/bin/python bench/tiled_fill_bench.py --extension build/rel/src/py/_quarn*.so

Two decks are built here (tests/tiled_decks.py), each of 11 slides with a
title, whose master tiles a small texture at 35 % x 40 % over the 16:9
slide: a 12-pixel texture at 96 dpi (45,750 tiles a slide) and a 16 x 12
pixel one at 144 dpi (77,175 tiles). Then every corpus deck that holds an
`a:tile`, and last the whole corpus. Each figure is the fastest of RUNS
exports; the corpus total is the sum of those over the sum of slides, as
bench/render_bench.py counts it. `--raster` also times render_all_slides
at 150 dpi on the built decks and the tiled corpus decks.
"""

import argparse
import os
import pathlib
import re
import sys
import time
import zipfile

from quarn_loader import ROOT, load_quarn

CORPUS = pathlib.Path(os.environ.get("QUARN_CORPUS_DIR", ROOT.parent / "shared" / "corpus"))
SUFFIXES = (".pptx", ".pptm", ".potx", ".ppsx", ".ppsm")
RUNS = 3


def fastest(call):
    best = None
    for _ in range(RUNS):
        start = time.perf_counter()
        result = call()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def tiles_in(path):
    """Whether any XML part of the deck holds a tiled fill."""
    try:
        with zipfile.ZipFile(path) as z:
            return any(re.search(rb"<a:tile[ />]", z.read(n)) for n in z.namelist() if n.endswith(".xml"))
    except (zipfile.BadZipFile, OSError, KeyError):
        return False


def report(quarn, name, deck, raster):
    slides = len(deck.slides)
    seconds, (pdf, diagnostics) = fastest(deck.to_pdf_with_diagnostics)
    dropped = sum("tile" in d for d in diagnostics)
    line = (f"{name:58s} {slides:3d} slides  {len(pdf) / 1e6:8.3f} MB  "
            f"{1000 * seconds / max(slides, 1):8.2f} ms/slide  tile diagnostics {dropped}")
    if raster:
        try:
            seconds, _ = fastest(lambda: deck.render_all_slides(150))
            line += f"  raster {1000 * seconds / max(slides, 1):7.2f} ms/slide"
        except quarn.QuarnError:
            line += "  raster over the decoded-output budget"
    print(line, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--extension", help="a built _quarn module to use instead of python/quarn's")
    parser.add_argument("--raster", action="store_true", help="also time render_all_slides at 150 dpi")
    parser.add_argument("--no-corpus", action="store_true", help="skip the whole-corpus figure")
    args = parser.parse_args()
    quarn = load_quarn(args.extension)
    sys.path.append(str(ROOT / "tests"))
    from tiled_decks import texture, tile_fill, tiled_background_deck  # noqa: PLC0415

    built = {
        "built: 12 px texture at 35 % x 40 % (45,750 tiles)": texture(12, 12, 96),
        "built: 16 x 12 px texture at 144 dpi, 35 % x 40 % (77,175 tiles)": texture(16, 12, 144),
    }
    for name, picture in built.items():
        data = tiled_background_deck(picture, tile_fill(35000, 40000), slides=11)
        report(quarn, name, quarn.Presentation.from_bytes(data), args.raster)

    decks = sorted(p for p in CORPUS.iterdir() if p.suffix.lower() in SUFFIXES)
    for path in decks:
        if not tiles_in(path):
            continue
        try:
            deck = quarn.Presentation(path)
        except (quarn.QuarnError, quarn.PackageError):
            continue
        report(quarn, path.name, deck, args.raster)

    if args.no_corpus:
        return
    total, total_slides, counted = 0.0, 0, 0
    for path in decks:
        try:
            deck = quarn.Presentation(path)
            slides = len(deck.slides)
            seconds, _ = fastest(deck.to_pdf)
        except (quarn.QuarnError, quarn.PackageError):
            continue
        if slides:
            total += seconds
            total_slides += slides
            counted += 1
    print(f"corpus to_pdf: {counted} decks, {total_slides} slides, {1000 * total / total_slides:.3f} ms per slide")


if __name__ == "__main__":
    main()
