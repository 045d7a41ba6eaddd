"""Times the shape API from Python on decks of 10 and 500 slides of five
shapes with text each.

Run from the source tree after a build (the extension in python/quarn):

    .venv/bin/python bench/shape_api_bench.py [--extension build/rel/src/py/_quarn*.so]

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

Then decks of 10 and 500 report slides (bench/content_decks.py: a title,
five text boxes and a 4x3 table each) take the edits of a reporting
script, each the median CPU time of the calling thread over single edits of
the middle slide: an edit costs what it touches, so the 500-slide figure
stays within a small factor of the 10-slide one. Last, the first edit
after `Presentation(path)` of each deck against a later edit of the same
kind on the same slide, and against the same edit on slides not edited
since the open: what that first edit needs is built at open or for its own
part, so the first and the fresh-slide edits cost alike. A later edit made
after other data has filled the caches shows what is left: the cost of the
edit's code and data coming back into the caches after the open. The
first edit of a second deck, opened together with the first and edited
right after it, splits that cost: its code is in the caches again, its
deck's data only as the open left it.

Last of all, edits of one table on a slide of its own, by the table's size
(every cell holding text), and the filling of a new table cell by cell: a
cell's text, a row height, a table flag or a cell's fill costs about the
copying of the table's written bytes.
"""

import os
import statistics
import sys
import tempfile
import time

from quarn_loader import ROOT, extension_from_argv, load_quarn

quarn = load_quarn(extension_from_argv())
sys.path.append(str(ROOT / "tests"))

from quarn import Presentation  # noqa: E402

from content_decks import INCH, bench_arguments, median_edit_ms, png, print_size_ratios, thread_ms  # noqa: E402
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


def middle(prs):
    return prs.slides[len(prs.slides) // 2]


def with_picture(prs):
    middle(prs).shapes.add_picture(png(1), INCH, INCH)


class ChartData:
    """What `add_chart` reads: categories, series and a number format."""

    def _data(self):
        return (["A", "B", "C"], [("Series", [1.0, 2.0, 3.0])], None)


def content_edits():
    """Name, setup and edit of each timed content edit: `setup(prs)` gives
    the state `edit(prs, state, step)` works on."""
    def shapes(prs):
        return middle(prs).shapes

    def textbox(prs):
        return middle(prs).shapes[2]

    def table(prs):
        return middle(prs).shapes[6].table

    def picture_setup(prs):
        with_picture(prs)
        return middle(prs).shapes

    return [
        ("add_textbox", shapes, lambda prs, s, step: s.add_textbox(INCH, INCH, INCH, INCH)),
        ("add_shape", shapes, lambda prs, s, step: s.add_shape("rect", INCH, INCH, INCH, INCH)),
        ("add_table", shapes, lambda prs, s, step: s.add_table(2, 2, INCH, INCH, INCH, INCH)),
        ("add_chart", shapes,
         lambda prs, s, step: s.add_chart(51, INCH, INCH, 2 * INCH, 2 * INCH, ChartData())),
        ("add_picture, known", picture_setup, lambda prs, s, step: s.add_picture(png(1), INCH, INCH)),
        ("add_picture, new", picture_setup, lambda prs, s, step: s.add_picture(png(1000 + step), INCH, INCH)),
        ("text_frame.text =", textbox, lambda prs, s, step: setattr(s.text_frame, "text", f"Value {step}")),
        ("cell.text =", table, lambda prs, s, step: setattr(s.cell(1, 1), "text", f"Cell {step}")),
        ("shape.left =", textbox, lambda prs, s, step: setattr(s, "left", 12700 * (step + 1))),
    ]


def first_edits():
    """Name and edit of each first edit after opening; `edit(prs, slide,
    step)` edits slide number `slide`."""
    return [
        ("shape.left =", lambda prs, slide, step: setattr(prs.slides[slide].shapes[2], "left", 12700 * (step + 1))),
        ("add_textbox", lambda prs, slide, step: prs.slides[slide].shapes.add_textbox(INCH, INCH, INCH, INCH)),
        ("text_frame.text =",
         lambda prs, slide, step: setattr(prs.slides[slide].shapes[3].text_frame, "text", f"V {step}")),
    ]


# Larger than any cache of these machines: touching it leaves none of the
# library's code or data cached.
EVICTION = bytearray(96 << 20)


def evict_caches():
    EVICTION[::64] = b"\1" * len(EVICTION[::64])


def first_and_later_ms(path, edit):
    """Over fresh opens of `Presentation(path)`: the median CPU time of the
    first edit (the middle slide), of the later edits of the same kind on
    that slide, of the same edit on other slides not edited since the open
    (what a first edit of each part costs), and of a later edit on the first
    slide after the caches were filled with other data (what the first
    edit costs for its code and data being out of the caches after the
    open), and of the first edit of a second deck opened after the first
    one and edited right after it (the first edit with its code in the
    caches)."""
    firsts, laters, fresh, cold, warm = [], [], [], [], []
    for _ in range(9):
        # The previous decks are released before the opens: glibc charges
        # the release of a large heap to the allocations after it, which
        # would otherwise be the first edit's.
        prs = second = None
        prs = Presentation(path)
        second = Presentation(path)
        slide = len(prs.slides) // 2
        firsts.append(thread_ms(lambda: edit(prs, slide, 0)))
        warm.append(thread_ms(lambda: edit(second, slide, 0)))
        laters.extend(thread_ms(lambda step=step: edit(prs, slide, step)) for step in range(1, 6))
        others = [(slide + k) % len(prs.slides) for k in range(1, 6)]
        fresh.extend(thread_ms(lambda other=other: edit(prs, other, 0)) for other in others)
        for step in range(6, 9):
            evict_caches()
            cold.append(thread_ms(lambda step=step: edit(prs, slide, step)))
    return tuple(statistics.median(times) for times in (firsts, laters, fresh, cold, warm))


TABLE_SIZES = ((4, 3), (20, 10), (60, 20))


def cell_colour(cell, step):
    cell.fill.solid()
    cell.fill.fore_color.rgb = (step % 256, 0, 0)


def table_package(rows, columns):
    prs = Presentation()
    table = prs.slides.add_slide(prs.slide_layouts[6]).shapes.add_table(
        rows, columns, INCH, INCH, 8 * INCH, 5 * INCH).table
    for r in range(rows):
        for c in range(columns):
            table.cell(r, c).text = f"{r}/{c}"
    return prs.to_bytes()


def print_table_size_edits():
    edits = [
        ("cell.text =", lambda prs, t, step: setattr(t.cell(step % 3, 1), "text", f"Cell {step}")),
        ("row.height =", lambda prs, t, step: setattr(t.rows[1], "height", 300000 + step)),
        ("first_row =", lambda prs, t, step: setattr(t, "first_row", bool(step % 2))),
        ("cell.fill.fore_color.rgb =", lambda prs, t, step: cell_colour(t.cell(step % 3, 1), step)),
    ]
    sizes = [f"{r}x{c}" for r, c in TABLE_SIZES]
    print(f"{'one table by its size, CPU ms':<46}" + "".join(f"{size:>9}" for size in sizes))
    packages = [table_package(*size) for size in TABLE_SIZES]

    def table(prs):
        return prs.slides[0].shapes[0].table

    for name, edit in edits:
        row = [median_edit_ms(quarn, data, table, edit, calls=9, rounds=3) for data in packages]
        print(f"  {name:<44}" + "".join(f"{ms:9.3f}" for ms in row))

    def fill_ms(rows, columns):
        prs = Presentation()
        added = prs.slides.add_slide(prs.slide_layouts[6]).shapes.add_table(
            rows, columns, INCH, INCH, 8 * INCH, 5 * INCH).table

        def fill():
            for r in range(rows):
                for c in range(columns):
                    added.cell(r, c).text = f"{r}/{c}"
        return thread_ms(fill) / (rows * columns)
    print(f"  {'a new table filled, per cell':<44}" + "".join(f"{fill_ms(*size):9.3f}" for size in TABLE_SIZES))


def main():
    args = bench_arguments(__doc__)
    if not args.content_only:
        for count in (10, 500):
            data = deck_package(count)
            print(f"{count} slides ({len(data)} bytes)")
            print(f"  {'walk, per shape':<24}{walk_us(data):9.2f} us")
            for name, action in edits():
                print(f"  {name:<24}{edit_ms(data, action):9.3f} ms")
    decks = print_size_ratios(quarn, "report slides: edit of the middle slide, CPU ms",
                              [(name, setup, edit, 15) for name, setup, edit in content_edits()])
    print(f"report slides: first edit after Presentation(path), CPU ms{'first':>9}{'later':>9}{'ratio':>8}"
          f"{'fresh':>9}{'ratio':>8}{'cold':>9}{'ratio':>8}{'warm':>9}{'ratio':>8}")
    print("  (later: the same slide again; fresh: another slide not edited since the open;")
    print("   cold: the same slide again after other data filled the caches;")
    print("   warm: the first edit of a second deck opened after the first, edited right after it)")
    with tempfile.TemporaryDirectory() as folder:
        for count, data in decks.items():
            path = os.path.join(folder, f"deck{count}.pptx")
            with open(path, "wb") as out:
                out.write(data)
            for name, edit in first_edits():
                first, later, fresh, cold, warm = first_and_later_ms(path, edit)
                print(f"  {count:3d} slides, {name:<41}{first:9.3f}{later:9.3f}{first / later:8.2f}"
                      f"{fresh:9.3f}{first / fresh:8.2f}{cold:9.3f}{first / cold:8.2f}"
                      f"{warm:9.3f}{warm / later:8.2f}")
    print_table_size_edits()


if __name__ == "__main__":
    main()
