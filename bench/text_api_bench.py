"""Times the text API from Python on decks of 10 and 500 slides of text.

Run from the source tree after a build (the extension in python/quarn), or
with a built extension given by --extension:

    .venv/bin/python bench/text_api_bench.py [--extension build/rel/src/py/_quarn.abi3.so]

Each deck is written as a package first and opened. On the middle slide it
then times 10,000 in-place font setters (alternating bold on one run, so
each call changes the run), one TextFrame.text assignment (a transaction:
clone, proofs, publication) and one save to bytes. An in-place setter edits
only its own slide, so its cost must not grow with the deck; the text
assignment publishes a revision, whose owner inventory covers the deck.
"""

import pathlib
import statistics
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path[:0] = [str(ROOT / "bench"), str(ROOT / "tests")]

from quarn_loader import extension_from_argv, load_quarn  # noqa: E402

Presentation = load_quarn(extension_from_argv()).Presentation

from shape_fixtures import sp, xfrm  # noqa: E402
from slide_decks import deck_bytes  # noqa: E402

SETTERS = 10_000
RUNS = 5


def deck_package(count):
    return deck_bytes(["".join(sp(2 + k, transform=xfrm((k * 100000, 0), (90000, 90000)),
                                  text=f"Shape {k} of slide {i}\nsecond line {k}") for k in range(5))
                       for i in range(count)])


def frame_of(prs):
    return prs.slides[len(prs.slides) // 2].shapes[2].text_frame


def setter_us(prs):
    font = frame_of(prs).paragraphs[0].runs[0].font
    font.bold = False
    start = time.perf_counter()
    for step in range(SETTERS):
        font.bold = step % 2 == 0
    return (time.perf_counter() - start) * 1e6 / SETTERS


def text_ms(prs):
    times = []
    for step in range(RUNS):
        frame = frame_of(prs)
        start = time.perf_counter()
        frame.text = f"replaced {step}\nand more"
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def save_ms(prs):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        prs.to_bytes()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def main():
    for count in (10, 500):
        data = deck_package(count)
        prs = Presentation.from_bytes(data)
        print(f"{count} slides ({len(data)} bytes)")
        print(f"  {'in-place font setter':<24}{setter_us(prs):9.2f} us")
        print(f"  {'TextFrame.text':<24}{text_ms(prs):9.3f} ms")
        print(f"  {'save':<24}{save_ms(prs):9.3f} ms")


if __name__ == "__main__":
    main()
