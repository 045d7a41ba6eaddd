"""Times the shape API from Python on decks of 10 and 500 slides of five
shapes with text each.

Run from the source tree after a build (the extension in python/quarn):

    PYTHONPATH=python .venv/bin/python bench/shape_api_bench.py

Each deck is written as a package first, opened, and then: one walk over
every shape of every slide reading its name, left and shape type (reported
per shape, so the two sizes compare directly), and single edits of one
shape. An edit that changes nothing must cost about the same on both
sizes: it compares the edited tree with the current one and publishes
nothing. Every figure is the median of several runs on a fresh deck, each
edit timed after one earlier commit (the steady state of a session).
"""

import pathlib
import statistics
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path[:0] = [str(ROOT / "python"), str(ROOT / "tests")]

from quarn import Presentation  # noqa: E402

from shape_fixtures import sp, xfrm  # noqa: E402
from slide_decks import deck_bytes  # noqa: E402

RUNS = 7


def deck_package(count):
    return deck_bytes(["".join(sp(2 + k, transform=xfrm((k * 100000, 0), (90000, 90000)),
                                  text=f"Shape {k} of slide {i}") for k in range(5))
                       for i in range(count)])


def walk(prs):
    shapes = 0
    for slide in prs.slides:
        for shape in slide.shapes:
            shape.name, shape.left, shape.shape_type
            shapes += 1
    return shapes


def first_shape(prs):
    return prs.slides[len(prs.slides) // 2].shapes[2]


def changed_left(prs):
    shape = first_shape(prs)
    shape.left = shape.left + 12700


def edits():
    return [
        ("unchanged name", lambda prs: setattr(first_shape(prs), "name", first_shape(prs).name)),
        ("changed name", lambda prs: setattr(first_shape(prs), "name", "Renamed")),
        ("unchanged left", lambda prs: setattr(first_shape(prs), "left", first_shape(prs).left)),
        ("changed left", changed_left),
        ("changed text", lambda prs: setattr(first_shape(prs), "text", "new text")),
        ("adjustment", lambda prs: first_shape(prs).adjustments.__len__()),
    ]


def median_ms(data, action, per=None):
    times = []
    for _ in range(RUNS):
        prs = Presentation.from_bytes(data)
        prs.slide_number_start = 2  # one commit, not timed
        start = time.perf_counter()
        result = action(prs)
        elapsed = (time.perf_counter() - start) * 1000
        times.append(elapsed / result if per else elapsed)
    return statistics.median(times)


def main():
    for count in (10, 500):
        data = deck_package(count)
        print(f"{count} slides ({len(data)} bytes)")
        print(f"  {'walk, per shape':<24}{median_ms(data, walk, per=True) * 1000:9.2f} us")
        for name, action in edits():
            print(f"  {name:<24}{median_ms(data, action):9.2f} ms")


if __name__ == "__main__":
    main()
