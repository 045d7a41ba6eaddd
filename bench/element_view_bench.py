"""Times the element view from Python on decks of 10 and 500 slides of five
shapes with text each.

Run from the source tree after a build (the extension in python/quarn), or
with a built extension given by --extension:

    .venv/bin/python bench/element_view_bench.py [--extension build/rel/src/py/_quarn.abi3.so]

For one shape of the middle slide and for that slide itself: reading `xml`,
handing the same text back (no checks, no publication), handing it back
with a space after the root's name (every check runs, the replacement
writes back as the owner and publishes nothing) and a renaming replacement
(a commit and a publication). Each figure is the median of single calls on
one deck.
"""

import pathlib
import re
import statistics
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path[:0] = [str(ROOT / "bench"), str(ROOT / "tests")]

from quarn_loader import extension_from_argv, load_quarn  # noqa: E402

Presentation = load_quarn(extension_from_argv()).Presentation

from shape_fixtures import sp, xfrm  # noqa: E402
from slide_decks import deck_bytes  # noqa: E402

RUNS = 9


def deck_package(count):
    return deck_bytes(["".join(sp(2 + k, transform=xfrm((k * 100000, 0), (90000, 90000)),
                                  text=f"Shape {k} of slide {i}") for k in range(5))
                       for i in range(count)])


def spaced(xml):
    name = re.match(r"<[^\s/>]+", xml).end()
    return xml[:name] + " " + xml[name:]


def cases():
    return [
        ("xml", lambda e, step: e.xml),
        ("same text", lambda e, step: e.replace_xml(e.xml)),
        ("every check, no change", lambda e, step: e.replace_xml(spaced(e.xml))),
        ("renamed", lambda e, step: e.replace_xml(
            re.sub(r'name="[^"]*"', f'name="Renamed {step}"', e.xml, count=1))),
    ]


def median_ms(element, action):
    times = []
    for step in range(RUNS):
        start = time.perf_counter()
        action(element, step)
        times.append((time.perf_counter() - start) * 1e3)
    return statistics.median(times)


def main():
    for count in (10, 500):
        prs = Presentation.from_bytes(deck_package(count))
        slide = prs.slides[count // 2]
        owners = {"shape": slide.shapes[2].element, "slide": slide.element}
        for owner, element in owners.items():
            for name, action in cases():
                print(f"{count:4d} slides  {owner:5s}  {name:24s} {median_ms(element, action):8.3f} ms")


if __name__ == "__main__":
    main()
