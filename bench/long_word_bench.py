"""Times one very long word without break opportunities through the four
calls that lay text out, with each call's peak resident memory.

One slide holds a 5 x 3 inch text box with a word of N letters (the
alphabet repeated, 18 pt in the theme's face): `render_slide_to_png` at
150 dpi, `to_pdf`, `text_layout` and `fit_report`. Each length and call
runs in a child process of its own, so that its peak (the child's maximum
resident set, as /usr/bin/time -v reports it) is its own; the figure of
time is the call alone, without building the deck. A child that passes
--timeout seconds is stopped and reported so; one whose address space
passes --memory-limit gigabytes (a guard for a shared machine) fails with
MemoryError as the call would once memory runs out. With --words the same
length in ordinary words of six letters is timed as well, for reference.
With --width the box is that many points wide inside (1 makes a box
narrower than every letter, each letter then a line of its own) and as
tall as the slide.

Compare an old and a new build in one run: each row runs under every
--extension in turn, for example

    .venv/bin/python bench/long_word_bench.py --extension old/_quarn.abi3.so \
        --extension build/release/src/py/_quarn.abi3.so
"""

import argparse
import sys
import time

from bounded_child import run_bounded
from quarn_loader import ROOT, load_quarn

sys.path.append(str(ROOT / "tests"))

CALLS = ("render_slide_to_png", "to_pdf", "text_layout", "fit_report")


def word_text(length, words):
    if words:
        return ("abcdef " * (length // 7 + 1))[:length]
    return ("abcdefghijklmnopqrstuvwxyz" * (length // 26 + 1))[:length]


def child(args):
    """Runs one call and prints its time in seconds."""
    quarn = load_quarn(args.extension)  # before the deck helpers import it
    from fit_decks import box, deck_bytes  # noqa: PLC0415
    from slide_decks import SlideSpec  # noqa: PLC0415

    text = word_text(args.length, args.words)
    extent = dict(cx=4572000, cy=2743200) if args.width is None else dict(cx=round((args.width + 14.4) * 12700),
                                                                          cy=6858000, y=0)
    deck = quarn.Presentation.from_bytes(deck_bytes([SlideSpec(box(2, text, **extent))]))
    calls = {
        "render_slide_to_png": lambda: deck.render_slide_to_png(0, 150),
        "to_pdf": deck.to_pdf,
        "text_layout": deck.text_layout,
        "fit_report": deck.fit_report,
    }
    start = time.perf_counter()
    try:
        calls[args.call]()
    except MemoryError:
        print(f"MemoryError {time.perf_counter() - start:.3f}")
        return
    print(f"ok {time.perf_counter() - start:.3f}")


def measure(args, extension, length, call, words):
    command = [sys.executable, __file__, "--child", "--length", str(length), "--call", call]
    if extension:
        command += ["--extension", extension]
    if words:
        command.append("--words")
    if args.width is not None:
        command += ["--width", str(args.width)]
    out, status, peak = run_bounded(command, args.memory_limit, args.timeout)
    if out is None:
        return f"> {args.timeout:.0f} s (stopped)", peak
    if not out:
        return f"failed (status {status})", peak
    if out[0] == "MemoryError":
        return f"MemoryError after {float(out[1]):.2f} s", peak
    return f"{float(out[1]):.2f} s", peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--extension", action="append",
                        help="a built _quarn module to use instead of python/quarn's; may be repeated")
    parser.add_argument("--lengths", type=int, nargs="+", default=[300000, 1000000])
    parser.add_argument("--calls", nargs="+", choices=CALLS, default=list(CALLS))
    parser.add_argument("--timeout", type=float, default=300)
    parser.add_argument("--memory-limit", type=float, default=6, help="gigabytes of address space per child")
    parser.add_argument("--words", action="store_true", help="also the same length in ordinary words")
    parser.add_argument("--width", type=float, help="points inside the box, instead of a 5 x 3 inch box")
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--length", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--call", choices=CALLS, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        args.extension = args.extension[0] if args.extension else None
        child(args)
        return
    extensions = args.extension or [None]
    for number, extension in enumerate(extensions, 1):
        print(f"[{number}] {extension or 'python/quarn'}")
    for words in (False, True) if args.words else (False,):
        kind = "words" if words else "one word"
        for length in args.lengths:
            for call in args.calls:
                for number, extension in enumerate(extensions, 1):
                    figure, peak = measure(args, extension, length, call, words)
                    print(f"[{number}] {kind:8} {length:>9} {call:20} {figure:>28}  peak {peak:8.0f} MB", flush=True)


if __name__ == "__main__":
    main()
