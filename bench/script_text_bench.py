"""Times `to_pdf` and `text_layout` on a deck of many text boxes of plain
Latin and of the scripts tools/shaping_check.py checks: by default 40
slides of 10 wrapping boxes, every other box plain Latin, the others each
a paragraph of one script's words (and of the mixed runs and clusters)
in turn (with --kind, the groups of that kind only: "control" gives Latin and
the scripts of the itemiser's eight classes), so that the itemiser and the
face choice run for every run.

Make the deck once, then time it in process (median of --repeat runs of
each job, after one run that is not counted):

    .venv/bin/python bench/script_text_bench.py --make /tmp/scripts.pptx
    .venv/bin/python bench/script_text_bench.py /tmp/scripts.pptx --extension build/release/src/py/_quarn.abi3.so

With --compare OLD.so NEW.so the two builds are timed in alternating
processes (--rounds of each), and the median of the per-round ratios
NEW/OLD is printed per job. To time whole processes instead, run the
timing line of one build against the other's under any A/B timer; with
--job the process does one job alone.
"""

import argparse
import json
import pathlib
import statistics
import subprocess
import sys
import time

from quarn_loader import ROOT, load_quarn

sys.path.insert(0, str(ROOT / "tools"))

LATIN = ("The quarterly report shows that revenue grew in every region, while costs stayed close to the plan "
         "agreed in spring; the board will review the figures next week.")
JOBS = ("to_pdf", "text_layout")


def script_paragraphs(kinds=None):
    """A paragraph of each text of the shaping check's groups of these kinds
    (by default all but the controls, the scripts the table's classes name)."""
    from shaping_check import GROUPS  # noqa: PLC0415
    return [" ".join([text.text] * 4) for kind, _, texts in GROUPS
            if (kind in kinds if kinds else kind != "control") for text in texts]


def make(quarn, path, slides, boxes, kinds=None):
    inches = quarn.Inches
    paragraphs = script_paragraphs(kinds)
    prs = quarn.Presentation()
    k = 0
    for _ in range(slides):
        slide = prs.slides.add_slide(prs.slide_layouts[6])
        for b in range(boxes):
            column, row = b % 2, b // 2
            box = slide.shapes.add_textbox(inches(0.3 + 4.8 * column), inches(0.2 + 1.45 * row), inches(4.6),
                                           inches(1.4))
            box.text_frame.word_wrap = True
            if b % 2 == 0:
                box.text_frame.text = LATIN
            else:
                box.text_frame.text = paragraphs[k % len(paragraphs)]
                k += 1
            box.text_frame.paragraphs[0].runs[0].font.size = quarn.Pt(12)
    path.write_bytes(prs.to_bytes())


def time_jobs(deck_path, extension, jobs, repeat):
    quarn = load_quarn(extension)
    prs = quarn.Presentation(deck_path)
    calls = {"to_pdf": prs.to_pdf, "text_layout": prs.text_layout}
    medians = {}
    for job in jobs:
        calls[job]()
        times = []
        for _ in range(repeat):
            start = time.perf_counter()
            calls[job]()
            times.append(time.perf_counter() - start)
        medians[job] = statistics.median(times)
    return medians


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("deck", nargs="?")
    parser.add_argument("--make", help="write the deck here and stop")
    parser.add_argument("--slides", type=int, default=40)
    parser.add_argument("--boxes", type=int, default=10, help="text boxes a slide (at most 10)")
    parser.add_argument("--job", choices=JOBS, action="append", help="time only these jobs")
    parser.add_argument("--repeat", type=int, default=9)
    parser.add_argument("--extension", help="a built _quarn module to use instead of python/quarn's")
    parser.add_argument("--compare", nargs=2, metavar=("OLD", "NEW"),
                        help="two built _quarn.abi3.so files timed in turn")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--json", action="store_true", help="print the medians as JSON")
    parser.add_argument("--kind", action="append",
                        help="with --make: the shaping check's text groups of this kind fill the other boxes "
                             "(\"control\" for the scripts of the table's classes)")
    args = parser.parse_args()
    jobs = args.job or list(JOBS)
    if args.make:
        make(load_quarn(args.extension), pathlib.Path(args.make), args.slides, min(args.boxes, 10), args.kind)
        return
    if not args.deck:
        parser.error("give the deck, or --make")
    if args.compare:
        ratios = {job: [] for job in jobs}
        figures = {name: {job: [] for job in jobs} for name in ("old", "new")}
        for _ in range(args.rounds):
            round_medians = {}
            for name, extension in zip(("old", "new"), args.compare):
                command = [sys.executable, __file__, args.deck, "--extension", extension, "--json",
                           "--repeat", str(args.repeat)] + [f"--job={job}" for job in jobs]
                done = subprocess.run(command, capture_output=True, text=True)
                if done.returncode != 0:
                    sys.exit(f"the {name} build failed:\n{done.stderr}")
                round_medians[name] = json.loads(done.stdout)
                for job in jobs:
                    figures[name][job].append(round_medians[name][job])
            for job in jobs:
                ratios[job].append(round_medians["new"][job] / round_medians["old"][job])
        for job in jobs:
            print(f"{job}: old {statistics.median(figures['old'][job]) * 1000:.1f} ms, new "
                  f"{statistics.median(figures['new'][job]) * 1000:.1f} ms, new/old {statistics.median(ratios[job]):.3f} "
                  f"(median of {args.rounds} alternating rounds; ratios {min(ratios[job]):.3f} to "
                  f"{max(ratios[job]):.3f})")
        return
    medians = time_jobs(args.deck, args.extension, jobs, args.repeat)
    if args.json:
        print(json.dumps(medians))
        return
    for job, seconds in medians.items():
        print(f"{job}: {seconds * 1000:.1f} ms (median of {args.repeat})")


if __name__ == "__main__":
    main()
