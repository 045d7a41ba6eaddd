"""Times Presentation.to_pdf over the deck corpus, in milliseconds per slide.

Build a release tree first and run with its extension, for example:

    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \\
        -DPython_EXECUTABLE=$PWD/.venv/bin/python
    cmake --build build/release --target _quarn
    .venv/bin/python bench/render_bench.py --extension build/release/src/py/_quarn*.so

Every deck that opens is exported RUNS times; the figure per deck is the
fastest run, and the total is the sum of those over the sum of slides.
`render_all_slides(150)` is timed on every deck within the decoded-output
budget. With --libreoffice the same decks go through
`soffice --headless --convert-to pdf` (one process per deck, so its start-up
is part of its figure, as it is for a caller), then `pdftoppm -r 150 -png`
of each PDF, and the ratios are printed, the raster one over the decks
`render_all_slides` rendered.

Last, one slide of decks of 10 and 500 report slides (bench/content_decks.py)
as `render_slide_to_png` and `render_slides(slides=[k])` at 48 dpi, the
median of several calls, then `render_slide_to_png` again after a text edit
of every slide: a picture of one slide draws and writes that slide alone,
so the two sizes cost about the same.
"""

import argparse
import os
import statistics
import pathlib
import shutil
import subprocess
import tempfile
import time

from quarn_loader import load_quarn

ROOT = pathlib.Path(__file__).resolve().parents[1]
CORPUS = pathlib.Path(os.environ.get("QUARN_CORPUS_DIR", ROOT.parent / "shared" / "corpus"))
RUNS = 3


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--extension", help="a built _quarn module to use instead of python/quarn's")
    parser.add_argument("--libreoffice", action="store_true", help="also time soffice on the same decks")
    parser.add_argument("--limit", type=int, default=0, help="only the first N decks")
    parser.add_argument("--one-slide", action="store_true", help="only the figures of one slide")
    args = parser.parse_args()
    quarn = load_quarn(args.extension)
    if args.one_slide:
        one_slide_figures(quarn)
        return

    decks = sorted(p for p in CORPUS.iterdir() if p.suffix.lower() in (".pptx", ".pptm"))
    if args.limit:
        decks = decks[: args.limit]
    timed = []
    for path in decks:
        try:
            deck = quarn.Presentation(path)
            slides = len(deck.slides)
            best = None
            for _ in range(RUNS):
                start = time.perf_counter()
                deck.to_pdf()
                elapsed = time.perf_counter() - start
                best = elapsed if best is None else min(best, elapsed)
        except quarn.QuarnError:
            continue
        except quarn.PackageError:
            continue
        if slides:
            timed.append((path, slides, best))
    total_slides = sum(s for _, s, _ in timed)
    total = sum(t for _, _, t in timed)
    ours = 1000 * total / total_slides
    print(f"to_pdf: {len(timed)} decks, {total_slides} slides, {ours:.3f} ms per slide")

    # Slide images at 150 dpi: one render of each deck, every slide painted.
    raster = 0.0
    raster_slides = 0
    rastered = []
    for path, slides, _ in timed:
        deck = quarn.Presentation(path)
        try:
            start = time.perf_counter()
            deck.render_all_slides(150)
            raster += time.perf_counter() - start
            raster_slides += slides
            rastered.append(path)
        except quarn.QuarnError:
            continue  # over the decoded-output budget
    png_ms = 1000 * raster / max(raster_slides, 1)
    print(f"render_all_slides at 150 dpi: {raster_slides} slides, {png_ms:.3f} ms per slide")

    one_slide_figures(quarn)

    if args.libreoffice:
        soffice = shutil.which("soffice") or shutil.which("libreoffice")
        if not soffice:
            print("soffice not found")
            return
        pdftoppm = shutil.which("pdftoppm")
        converted = {}  # deck -> seconds of soffice, and of pdftoppm after it
        with tempfile.TemporaryDirectory() as out:
            profile = pathlib.Path(out) / "profile"
            for path, _, _ in timed:
                start = time.perf_counter()
                subprocess.run([soffice, f"-env:UserInstallation=file://{profile}", "--headless",
                                "--convert-to", "pdf", "--outdir", out, str(path)],
                               capture_output=True, check=False)
                converted[path] = [time.perf_counter() - start, 0.0]
                pdf = pathlib.Path(out) / (path.stem + ".pdf")
                if pdftoppm and pdf.exists():
                    start = time.perf_counter()
                    subprocess.run([pdftoppm, "-r", "150", "-png", str(pdf), str(pdf.with_suffix(""))],
                                   capture_output=True, check=False)
                    converted[path][1] = time.perf_counter() - start
                    for image in pathlib.Path(out).glob(path.stem + "-*.png"):
                        image.unlink()
        theirs = 1000 * sum(c[0] for c in converted.values()) / total_slides
        print(f"soffice: {theirs:.3f} ms per slide; to_pdf is {theirs / ours:.1f}x faster")
        if pdftoppm:
            # The same decks as render_all_slides above.
            images = 1000 * sum(sum(converted[p]) for p in rastered) / max(raster_slides, 1)
            print(f"soffice + pdftoppm -r 150 on those {len(rastered)} decks: {images:.3f} ms per slide;"
                  f" render_all_slides is {images / png_ms:.1f}x faster")


def one_slide_figures(quarn):
    from content_decks import content_deck_bytes  # noqa: PLC0415

    print(f"one slide of report slides, ms{'10 slides':>12}{'500 slides':>12}")
    decks = {count: quarn.Presentation.from_bytes(content_deck_bytes(count)) for count in (10, 500)}
    for name, call in [("render_slide_to_png", lambda deck, k: deck.render_slide_to_png(k, 48)),
                       ("render_slides(slides=[k])", lambda deck, k: deck.render_slides(dpi=48, slides=[k]))]:
        figures = []
        for count, deck in decks.items():
            call(deck, 0)
            times = []
            for k in range(5):
                start = time.perf_counter()
                call(deck, (count // 2 + k) % count)
                times.append(time.perf_counter() - start)
            figures.append(1000 * statistics.median(times))
        print(f"  {name:<28}" + "".join(f"{f:12.2f}" for f in figures))
    # The deck's other edits are not written for the picture of one slide.
    for deck in decks.values():
        for k, slide in enumerate(deck.slides):
            slide.shapes[2].text_frame.text = f"Edited {k}"
    figures = []
    for count, deck in decks.items():
        times = []
        for k in range(5):
            start = time.perf_counter()
            deck.render_slide_to_png((count // 2 + k) % count, 48)
            times.append(time.perf_counter() - start)
        figures.append(1000 * statistics.median(times))
    print(f"  {'... every slide edited':<28}" + "".join(f"{f:12.2f}" for f in figures))


if __name__ == "__main__":
    main()
