"""Times the fit jobs and the jobs that share their text layout, per slide.

`fit_report()`, `refresh_autofit()` (on a fresh copy each time, its open
untimed), `fit_text()` of every text box of the first slides, `to_pdf()`
and `text_layout()`, on report decks (bench/content_decks.py) of 50 and
400 slides and over the deck corpus. Give one extension, or two with
--against to time both builds in the same run, job by job and deck by
deck, alternating, each in its own process (one process cannot load two
builds of the module):

    .venv/bin/python bench/fit_jobs_bench.py --extension new/_quarn.abi3.so \\
        --against old/_quarn.abi3.so

Each figure is the smallest of RUNS timings of the calling thread's CPU
time, in milliseconds per slide.
"""

import argparse
import json
import pathlib
import subprocess
import sys
import time

from quarn_loader import ROOT, load_quarn

JOBS = ("fit_report", "refresh_autofit", "fit_text", "to_pdf", "text_layout")
FIT_TEXT_SLIDES = 5


def deck_sources(corpus):
    from content_decks import content_deck_bytes  # noqa: PLC0415

    sources = [(f"report deck {n}", content_deck_bytes(n)) for n in (50, 400)]
    if corpus:
        sources += [(p.name, p.read_bytes()) for p in sorted(pathlib.Path(corpus).glob("*.pptx"))]
    return sources


def best_ms(action, runs, prepare=None):
    best = None
    for _ in range(runs):
        state = prepare() if prepare else None
        start = time.thread_time()
        action(state)
        spent = (time.thread_time() - start) * 1000
        best = spent if best is None else min(best, spent)
    return best


def time_jobs(quarn, data, runs):
    """Milliseconds per slide of each job on the deck, None for a job that fails."""
    deck = quarn.Presentation.from_bytes(data)
    slides = max(1, len(deck.slides))
    fresh = lambda: quarn.Presentation.from_bytes(data)  # noqa: E731
    out = {}

    def fit_text(copy):
        for slide in list(copy.slides)[:FIT_TEXT_SLIDES]:
            for shape in slide.shapes:
                frame = getattr(shape, "text_frame", None) if getattr(shape, "has_text_frame", False) else None
                if frame is not None and frame.text:
                    try:
                        frame.fit_text()
                    except Exception:  # noqa: BLE001, S112  a frame that cannot fit is skipped alike
                        continue

    actions = {
        "fit_report": (lambda _: deck.fit_report(), None, slides),
        "refresh_autofit": (lambda copy: copy.refresh_autofit(), fresh, slides),
        "fit_text": (fit_text, fresh, min(slides, FIT_TEXT_SLIDES)),
        "to_pdf": (lambda _: deck.to_pdf(), None, slides),
        "text_layout": (lambda _: deck.text_layout(), None, slides),
    }
    for job in JOBS:
        action, prepare, count = actions[job]
        try:
            out[job] = best_ms(action, runs, prepare) / count
        except Exception:  # noqa: BLE001
            out[job] = None
    return out


def child(args):
    quarn = load_quarn(args.extension)
    results = {}
    for name, data in deck_sources(args.corpus):
        if args.only and name != args.only:
            continue
        try:
            results[name] = time_jobs(quarn, data, args.runs)
        except Exception:  # noqa: BLE001  a deck that does not open
            results[name] = None
    json.dump(results, sys.stdout)


def run_child(extension, args, only):
    command = [sys.executable, __file__, "--child", "--runs", str(args.runs), "--extension", extension]
    if args.corpus:
        command += ["--corpus", args.corpus]
    command += ["--only", only]
    done = subprocess.run(command, capture_output=True, text=True, check=True, cwd=ROOT)
    return json.loads(done.stdout).get(only)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--extension", required=True, help="the built _quarn extension to time")
    parser.add_argument("--against", help="a second extension, timed in the same run")
    parser.add_argument("--corpus", default="", help="a folder of decks to time besides the report decks")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", default="", help=argparse.SUPPRESS)
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(args)
        return
    builds = [("new", args.extension)] + ([("old", args.against)] if args.against else [])
    names = [name for name, _ in deck_sources(args.corpus)]
    totals = {build: dict.fromkeys(JOBS, 0.0) for build, _ in builds}
    corpus_names = [n for n in names if not n.startswith("report deck")]
    header = "".join(f"{job:>17}" for job in JOBS)
    print(f"{'deck (ms per slide)':<34}{'build':>6}{header}")
    for index, name in enumerate(names):
        measured = {}
        # Alternating, so that a slow stretch of a shared machine hits both.
        for build, extension in (builds if index % 2 == 0 else builds[::-1]):
            measured[build] = run_child(extension, args, name)
        if any(m is None for m in measured.values()):
            print(f"{name:<34} does not open")
            continue
        for build, _ in builds:
            row = measured[build]
            cells = "".join(f"{'fails':>17}" if row[j] is None else f"{row[j]:17.3f}" for j in JOBS)
            print(f"{name[:33]:<34}{build:>6}{cells}")
            if name in corpus_names:
                for job in JOBS:
                    if all(measured[b][job] is not None for b, _ in builds):
                        totals[build][job] += row[job]
        if len(builds) == 2:
            ratios = "".join(
                f"{'':>17}" if measured['old'][j] in (None, 0) or measured['new'][j] is None
                else f"{measured['new'][j] / measured['old'][j]:16.2f}x" for j in JOBS)
            print(f"{'':<34}{'new/old':>6}{ratios}")
    if corpus_names:
        for build, _ in builds:
            cells = "".join(f"{totals[build][j]:17.3f}" for j in JOBS)
            print(f"{'corpus, sum over decks':<34}{build:>6}{cells}")
        if len(builds) == 2:
            ratios = "".join(f"{totals['new'][j] / totals['old'][j]:16.2f}x" if totals["old"][j] else f"{'':>17}"
                             for j in JOBS)
            print(f"{'':<34}{'new/old':>6}{ratios}")


if __name__ == "__main__":
    main()
