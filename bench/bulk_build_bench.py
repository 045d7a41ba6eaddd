"""Times building a deck in bulk, as a reporting script does.

For N = 50, 100, 200 and 400: a new Presentation gets N slides on the
"Title Only" layout, each with its title set, five text boxes with text and
a 4x3 table with every cell's text; then the deck is written with
`to_bytes`. The figures are the best of three runs per N, in milliseconds
per slide, of wall time and of the process's CPU time (on a shared machine
the latter says more): it stays flat when an edit costs what it touches, and grows
with N when an edit costs what the deck already holds.

Run against a release build, for example:

    cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_BENCH=ON \\
        -DPython_EXECUTABLE=$PWD/.venv/bin/python
    cmake --build build/rel --target _quarn
    .venv/bin/python bench/bulk_build_bench.py --extension build/rel/src/py/_quarn*.so

`--sizes 200` and `--runs 1` narrow the run (for a profile, say).
"""

import argparse
import time

from quarn_loader import load_quarn

EMU_PER_INCH = 914400


def build(quarn, count):
    """The deck of `count` slides, written; returns the package bytes."""
    prs = quarn.Presentation()
    layout = next(layout for layout in prs.slide_layouts if layout.name == "Title Only")
    inch = EMU_PER_INCH
    for i in range(count):
        slide = prs.slides.add_slide(layout)
        slide.shapes.title.text = f"Report page {i + 1}"
        shapes = slide.shapes
        for k in range(5):
            box = shapes.add_textbox(inch // 2 + k * inch * 3 // 2, inch * 3 // 2, inch * 5 // 4, inch // 2)
            box.text_frame.text = f"Figure {k} of page {i + 1}"
        table = shapes.add_table(4, 3, inch // 2, inch * 5 // 2, inch * 8, inch * 2).table
        for row in range(4):
            for column in range(3):
                table.cell(row, column).text = f"r{row} c{column} p{i + 1}"
    return prs.to_bytes()


def best_ms_per_slide(quarn, count, runs):
    """The best wall and CPU times of `runs` builds, per slide."""
    wall = cpu = None
    for _ in range(runs):
        start, start_cpu = time.perf_counter(), time.process_time()
        build(quarn, count)
        elapsed = (time.perf_counter() - start) * 1000 / count
        elapsed_cpu = (time.process_time() - start_cpu) * 1000 / count
        wall = elapsed if wall is None else min(wall, elapsed)
        cpu = elapsed_cpu if cpu is None else min(cpu, elapsed_cpu)
    return wall, cpu


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--extension", help="a built _quarn extension to load")
    parser.add_argument("--sizes", type=int, nargs="+", default=[50, 100, 200, 400])
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    quarn = load_quarn(args.extension)
    figures = {}
    for count in args.sizes:
        figures[count] = best_ms_per_slide(quarn, count, args.runs)
        wall, cpu = figures[count]
        print(f"{count:5d} slides {wall:9.2f} ms per slide, {cpu:9.2f} ms CPU", flush=True)
    if len(figures) > 1:
        first, last = min(figures), max(figures)
        print(f"per-slide cost at {last} / at {first}: {figures[last][0] / figures[first][0]:.2f}x wall, "
              f"{figures[last][1] / figures[first][1]:.2f}x CPU")


if __name__ == "__main__":
    main()
