"""Peak memory and time of the jobs that draw pictures, on small decks whose
pictures claim far more than they hold (tests/costly_picture_decks.py): a
progressive JPEG claiming 30000 x 30000 pixels under a duotone, twelve and
fifty run-length BMPs of 66 bytes claiming 8192 x 8192, twelve 1-bit PNGs
of 8192 x 8192 in a few kilobytes each, and a 2 x 3 PNG tiled at 3 % by
1 %, mirrored, over six shapes turned by a degree; and on a 6000 x 4000 PNG
placed at eight sizes and its twin, the same picture placed eight times at
the largest of them, and the same two of a 6000 x 4000 JPEG, whose times
are compared at the end: a picture drawn at several sizes should cost
about what it costs at one (a JPEG is decoded once for each scale of its
decoder the sizes need).

Each deck and job runs in a child process of its own, so that its peak
(the child's maximum resident set) is its own; the figure of time is the
job alone, without building the deck, and the count of diagnostic lines
that name a picture left out is given beside it. A child that passes
--timeout seconds is stopped and reported so; one whose address space
passes --memory-limit gigabytes (a guard for a shared machine) reports the
MemoryError or the failure it met.

Compare an old and a new build in one run: each row runs under every
--extension in turn, for example

    .venv/bin/python bench/picture_cost_bench.py --extension old/_quarn.abi3.so \\
        --extension python/quarn/_quarn.abi3.so
"""

import argparse
import sys
import time

from bounded_child import run_bounded
from quarn_loader import ROOT, extension_from_argv, load_quarn

sys.path.append(str(ROOT / "tests"))

JOBS = ("render_slide_to_png", "render_slide_to_png_with_diagnostics", "to_pdf_with_diagnostics",
        "to_notes_pdf", "render_all_handouts")


def run_job(deck, job, dpi):
    """The job's result and its diagnostics (empty for jobs without)."""
    if job == "render_slide_to_png":
        return deck.render_slide_to_png(0, dpi), ()
    if job == "render_slide_to_png_with_diagnostics":
        return deck.render_slide_to_png_with_diagnostics(0, dpi)
    if job == "to_pdf_with_diagnostics":
        return deck.to_pdf_with_diagnostics()
    if job == "to_notes_pdf":
        return deck.to_notes_pdf(), ()
    return deck.render_all_handouts(1, dpi), ()


def child(args, quarn):
    """Runs one job and prints its time in seconds and its lines."""
    from costly_picture_decks import DECKS, MEASURED_DECKS  # noqa: PLC0415

    costly = {**DECKS, **MEASURED_DECKS}[args.deck]
    deck = quarn.Presentation.from_bytes(costly.build())
    start = time.perf_counter()
    try:
        _, diagnostics = run_job(deck, args.job, costly.dpi)
    except MemoryError:
        print(f"MemoryError {time.perf_counter() - start:.3f} 0")
        return
    except quarn.QuarnError as error:
        print(f"{type(error).__name__} {time.perf_counter() - start:.3f} 0")
        return
    named = sum(" is left out: " in line for line in diagnostics)
    print(f"ok {time.perf_counter() - start:.3f} {named}")


def measure(args, extension, deck, job):
    command = [sys.executable, __file__, "--child", "--deck", deck, "--job", job]
    if extension:
        command += ["--extension", extension]
    out, status, peak = run_bounded(command, args.memory_limit, args.timeout)
    if out is None:
        return f"> {args.timeout:.0f} s (stopped)", peak, None
    if not out:
        return f"failed (status {status})", peak, None
    if out[0] != "ok":
        return f"{out[0]} after {float(out[1]):.2f} s", peak, None
    return f"{float(out[1]):7.2f} s, {out[2]} named", peak, float(out[1])


def main():
    # The deck helpers import quarn: a child's is its own extension's, and
    # the parent's the first one's, which it only names the decks with.
    quarn = load_quarn(extension_from_argv())
    from costly_picture_decks import DECKS, MEASURED_DECKS, TWINS  # noqa: PLC0415

    decks = {**DECKS, **MEASURED_DECKS}

    parser = argparse.ArgumentParser()
    parser.add_argument("--extension", action="append",
                        help="a built _quarn module to use instead of python/quarn's; may be repeated")
    parser.add_argument("--decks", nargs="+", choices=list(decks), default=list(decks))
    parser.add_argument("--jobs", nargs="+", choices=JOBS, default=list(JOBS))
    parser.add_argument("--timeout", type=float, default=300)
    parser.add_argument("--memory-limit", type=float, default=6, help="gigabytes of address space per child")
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--deck", choices=list(decks), help=argparse.SUPPRESS)
    parser.add_argument("--job", choices=JOBS, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(args, quarn)
        return
    extensions = args.extension or [None]
    for number, extension in enumerate(extensions, 1):
        print(f"[{number}] {extension or 'python/quarn'}")
    seconds = {}
    for deck in args.decks:
        print(deck)
        for job in args.jobs:
            for number, extension in enumerate(extensions, 1):
                figure, peak, took = measure(args, extension, deck, job)
                seconds[deck, job, number] = took
                print(f"  [{number}] {job:38} {figure:>28}  peak {peak:8.0f} MB", flush=True)
    for deck, twin in TWINS:
        if deck not in args.decks or twin not in args.decks:
            continue
        print(f"{deck} / {twin}")
        for job in args.jobs:
            for number in range(1, len(extensions) + 1):
                took, twin_took = seconds[deck, job, number], seconds[twin, job, number]
                ratio = f"{took / twin_took:7.2f}" if took is not None and twin_took else "      -"
                print(f"  [{number}] {job:38} {ratio}")


if __name__ == "__main__":
    main()
