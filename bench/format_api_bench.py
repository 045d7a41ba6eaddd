"""Times the formatting API from Python on decks of 10 and 500 slides of
five shapes each, written as packages and opened.

Run from the source tree after a build (the extension in python/quarn), or
with a built extension given by --extension:

    .venv/bin/python bench/format_api_bench.py [--extension build/rel/src/py/_quarn.abi3.so]

A fill colour change is one published transaction: its cost is reported
for the transaction alone and for the transaction followed by writing the
package. `add_row` on a 30x8 table on the next slide is a transaction
too (a grid edit that renews the table's cells). Line and shadow setters,
and a cell's margin and anchor, change the live model in place; each is
timed over 10,000 calls and reported per call, and should cost the same on
both sizes.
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

RUNS = 7
CALLS = 10_000


def table_frame(shape_id, rows, columns):
    grid = '<a:gridCol w="914400"/>' * columns
    cell = ("<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>{}</a:t></a:r></a:p></a:txBody>"
            "<a:tcPr/></a:tc>")
    body = "".join(f'<a:tr h="370840">{"".join(cell.format(f"{r}.{c}") for c in range(columns))}</a:tr>'
                   for r in range(rows))
    return (f'<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="{shape_id}" name="Table {shape_id}"/>'
            "<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>"
            f'<p:xfrm><a:off x="0" y="0"/><a:ext cx="{914400 * columns}" cy="{370840 * rows}"/></p:xfrm>'
            '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">'
            f"<a:tbl><a:tblGrid>{grid}</a:tblGrid>{body}</a:tbl></a:graphicData></a:graphic>"
            "</p:graphicFrame>")


def deck_package(count):
    # The slide after the middle one also carries the 30x8 table, after its
    # five shapes, so that the other measures do not rewrite it.
    return deck_bytes(["".join(sp(2 + k, transform=xfrm((k * 100000, 0), (90000, 90000)),
                                  text=f"Shape {k} of slide {i}") for k in range(5))
                       + (table_frame(9, 30, 8) if i == count // 2 + 1 else "")
                       for i in range(count)])


def middle_shape(prs):
    return prs.slides[len(prs.slides) // 2].shapes[2]


def fill_ms(data, commit):
    prs = Presentation.from_bytes(data)
    shape = middle_shape(prs)
    shape.fill.solid()
    times = []
    for step in range(RUNS):
        start = time.perf_counter()
        shape.fill.fore_color.rgb = (step, 0, 0)
        if commit:
            prs.to_bytes()
        times.append((time.perf_counter() - start) * 1e3)
    return statistics.median(times)


def add_row_ms(data):
    prs = Presentation.from_bytes(data)
    rows = prs.slides[len(prs.slides) // 2 + 1].shapes[5].table.rows
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        rows.add_row(15)
        times.append((time.perf_counter() - start) * 1e3)
    return statistics.median(times)


def in_place_us(data, name):
    prs = Presentation.from_bytes(data)
    shape = middle_shape(prs)
    line, shadow = shape.line, shape.shadow
    cell = prs.slides[len(prs.slides) // 2 + 1].shapes[5].table.cell(3, 4)
    setters = {
        "cell margin": lambda step: setattr(cell, "margin_left", 1000 + step),
        "cell anchor": lambda step: setattr(cell, "vertical_anchor", 3 if step % 2 else 4),
        "line width": lambda step: setattr(line, "width", 12700 + step),
        "line dash": lambda step: setattr(line, "dash_style", 4 if step % 2 else 1),
        "shadow distance": lambda step: setattr(shadow, "distance", 1000 + step),
        "shadow alpha": lambda step: setattr(shadow, "alpha", (step % 100) / 100),
    }
    action = setters[name]
    action(0)
    start = time.perf_counter()
    for step in range(CALLS):
        action(step)
    return (time.perf_counter() - start) * 1e6 / CALLS


def main():
    packages = {count: deck_package(count) for count in (10, 500)}
    print(f"{'measure':<28}{'10 slides':>14}{'500 slides':>14}{'ratio':>8}")
    rows = [(f"fill colour, transaction", "ms", lambda d: fill_ms(d, False)),
            (f"fill colour, with write", "ms", lambda d: fill_ms(d, True)),
            ("add_row, 30x8 table", "ms", add_row_ms)]
    for name in ("line width", "line dash", "shadow distance", "shadow alpha", "cell margin", "cell anchor"):
        rows.append((f"{name} (in place)", "us", lambda d, name=name: in_place_us(d, name)))
    for label, unit, measure in rows:
        small, large = measure(packages[10]), measure(packages[500])
        print(f"{label:<28}{small:>11.3f} {unit}{large:>11.3f} {unit}{large / small:>8.2f}")


if __name__ == "__main__":
    main()
