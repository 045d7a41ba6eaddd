"""Times the shape API from Python on decks of 10 and 500 slides of five
shapes with text each.

Run from the source tree after a build (the extension in python/quarn):

    PYTHONPATH=python .venv/bin/python bench/shape_api_bench.py

Each deck is written as a package first, opened, and then: one walk over
every shape of every slide reading its name, left and shape type (reported
per shape, so the two sizes compare directly), and single edits of one
shape. An edit that changes nothing must cost about the same on both
sizes: it compares the edited tree with the current one and publishes
nothing. The walk is the median of several runs on fresh decks; each edit the
median of single calls on one deck in the steady state of a session.
An edit that changes the document publishes a revision, and publication
takes an inventory of every owner of the deck: that part grows with the
deck.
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


def edits():
    """Name and action of each timed edit (`step` counts the calls, so that
    a changing edit changes something every time)."""
    return [
        ("unchanged name", lambda shape, step: setattr(shape, "name", shape.name)),
        ("changed name", lambda shape, step: setattr(shape, "name", f"Renamed {step}")),
        ("unchanged left", lambda shape, step: setattr(shape, "left", shape.left)),
        ("changed left", lambda shape, step: setattr(shape, "left", 12700 * step)),
        ("changed text", lambda shape, step: setattr(shape, "text", f"new text {step}")),
        ("adjustments read", lambda shape, step: len(shape.adjustments)),
    ]


def walk_us(data):
    times = []
    for _ in range(RUNS):
        prs = Presentation.from_bytes(data)
        start = time.perf_counter()
        shapes = walk(prs)
        times.append((time.perf_counter() - start) * 1e6 / shapes)
    return statistics.median(times)


def edit_ms(data, action):
    """The median of single calls on one deck, after one earlier commit and
    one read of the shape (its slide's tree parsed): a session's steady
    state."""
    prs = Presentation.from_bytes(data)
    prs.slide_number_start = 2
    shape = first_shape(prs)
    shape.name
    times = []
    for step in range(1, 4 * RUNS):
        start = time.perf_counter()
        action(shape, step)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def main():
    for count in (10, 500):
        data = deck_package(count)
        print(f"{count} slides ({len(data)} bytes)")
        print(f"  {'walk, per shape':<24}{walk_us(data):9.2f} us")
        for name, action in edits():
            print(f"  {name:<24}{edit_ms(data, action):9.3f} ms")


if __name__ == "__main__":
    main()
