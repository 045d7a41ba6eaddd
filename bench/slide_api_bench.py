"""Times the slide API from Python on decks of 10 and 500 slides with notes.

Run from the source tree after a build (the extension in python/quarn):

    .venv/bin/python bench/slide_api_bench.py [--extension build/rel/src/py/_quarn*.so]

Each deck is written as a package first (slides on the template's second
layout, each with a title, a body and notes, every other one with a push
transition), opened, and then: one walk over every slide reading its id,
its layout's name, its notes text and its transition's type, a read of the
twelve theme colours, and one of each edit. Every figure is the median of several runs on a fresh deck.

A commit writes and reads back only the entries the edit changed; the
proof that the package as opened reads back as itself, which lets the first
commit do so too, is made at open. Each edit is timed twice: as the first
commit of a freshly opened deck, and after one earlier commit (the steady
state of an editing session).

Then decks of 10 and 500 report slides (bench/content_decks.py: a title,
five text boxes and a 4x3 table each) take the slide list edits, each the
median CPU time of the calling thread over single edits in a session's
steady state: the 500-slide figure should stay within a small factor of
the 10-slide one. The same decks with a section of every 20 slides take
the same edits, which change one section each. Last, the report decks
take Presentation.replace_text with one hit and with none: a call costs
its search and the publication of the slides it changed. Then the jobs that
change every slide (a replacement, a batch of two, the footers, notes on
each slide) give their CPU time per slide, on each deck as opened.
"""

import statistics
import sys
import time

from quarn_loader import ROOT, extension_from_argv, load_quarn

quarn = load_quarn(extension_from_argv())
sys.path.append(str(ROOT / "tests"))

from quarn import Presentation  # noqa: E402

from content_decks import (TITLE_ONLY, bench_arguments, content_deck_bytes, print_size_ratios,  # noqa: E402
                           sectioned_deck_bytes, thread_ms)
from slide_decks import SlideSpec, deck_bytes, notes_body, sp  # noqa: E402

RUNS = 7
PUSH = '<p:transition><p:push dir="u"/></p:transition>'


def deck_package(count):
    return deck_bytes([
        SlideSpec(sp(2, f"Slide {i}", 'type="title"') + sp(3, f"Body of slide {i}", 'idx="1"'),
                  transition=PUSH if i % 2 else "", notes=notes_body(f"Notes of slide {i}\nsecond"))
        for i in range(count)])


def walk(prs):
    for slide in prs.slides:
        slide.slide_id, slide.slide_layout.name, slide.notes_text, slide.transition.type


SLOTS = ("dk1", "lt1", "dk2", "lt2", "accent1", "accent2", "accent3", "accent4",
         "accent5", "accent6", "hlink", "folHlink")


def read_colours(prs):
    colors = prs.slide_master.theme.colors
    for slot in SLOTS:
        colors[slot]


def edits():
    """Name and action of each timed edit (each on a fresh deck)."""
    other = Presentation().to_bytes()
    return [
        ("add_slide", lambda prs: prs.slides.add_slide(prs.slide_layouts[1])),
        ("move", lambda prs: prs.slides.move(0, len(prs.slides) - 1)),
        ("remove", lambda prs: prs.slides.remove(prs.slides[len(prs.slides) // 2])),
        ("notes_text =", lambda prs: setattr(prs.slides[0], "notes_text", "New notes")),
        ("SlideLayout.name =", lambda prs: setattr(prs.slide_layouts[1], "name", "Renamed")),
        ("Theme.colors[] =", lambda prs: prs.slide_master.theme.colors.__setitem__("accent1", "123456")),
        ("apply_theme", lambda prs: prs.apply_theme(other)),
        ("HeaderFooter.footer =", lambda prs: setattr(prs.slides[len(prs.slides) // 2].header_footer,
                                                      "footer", "Confidential")),
        ("set_header_footer", lambda prs: prs.set_header_footer(footer="Team", date="auto")),
    ]


def median_ms(data, action, warm=False):
    times = []
    for _ in range(RUNS):
        prs = Presentation.from_bytes(data)
        if warm:
            prs.slide_number_start = 2  # one commit, not timed
        start = time.perf_counter()
        action(prs)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def content_edits():
    """Name, setup, edit and number of timed calls of each slide list edit
    on the report decks (removals are fewer, so that the small deck keeps
    slides)."""
    def layout(prs):
        return prs.slide_layouts[TITLE_ONLY - 1]

    def nothing(prs):
        return None

    # The slide collection handle goes stale with each list edit: fetched anew.
    def remove(prs, state, step):
        slides = prs.slides
        slides.remove(slides[len(slides) // 2])

    def move(prs, state, step):
        slides = prs.slides
        slides.move(len(slides) // 2, len(slides) // 2 + 1)

    def duplicate(prs, state, step):
        slides = prs.slides
        slides.duplicate(slides[len(slides) // 2])

    return [
        ("add_slide", layout, lambda prs, lay, step: prs.slides.add_slide(lay), 15),
        ("slides.remove", nothing, remove, 4),
        ("slides.move", nothing, move, 15),
        ("slides.duplicate", nothing, duplicate, 15),
    ]


def replacement_edits():
    """Name, setup, edit and number of timed calls of the deck-wide text
    replacements on the report decks: one hit on the middle slide (its text
    replaced by itself, which still publishes) and no hit anywhere."""
    def figure(prs):
        # Pages count from 1: the middle slide's page holds no other page's
        # number as its start.
        return f"Figure 1 of page {len(prs.slides) // 2 + 1}"

    def nothing(prs):
        return None

    return [
        ("replace_text, one hit", figure, lambda prs, text, step: prs.replace_text(text, text, expect=1), 15),
        ("replace_text, no hit", nothing, lambda prs, state, step: prs.replace_text("{absent}", "x", expect=0), 15),
    ]


def deck_wide_jobs():
    """Name and action of each job that changes every slide of a deck."""
    def notes_everywhere(prs):
        for slide in prs.slides:
            slide.notes_text = "Speaker notes"

    return [
        ("replace_text, a hit on every slide", lambda prs: prs.replace_text("Report page", "Page")),
        ("replace_all, two pairs", lambda prs: prs.replace_all([("Figure", "Chart"), ("of page", "on page")])),
        ("set_header_footer", lambda prs: prs.set_header_footer(footer="Team", date="auto")),
        ("notes_text = on every slide", notes_everywhere),
    ]


def print_deck_wide_jobs(rounds=5):
    """Each deck-wide job's median CPU time per slide on freshly opened
    report decks of 10 and 500 slides: the two should be alike."""
    decks = {count: content_deck_bytes(count) for count in (10, 500)}
    print(f"{'report slides: deck-wide jobs, CPU ms a slide':<46}{'10 slides':>9}{'500 slides':>12}{'ratio':>8}")
    for name, job in deck_wide_jobs():
        per_slide = []
        for count in (10, 500):
            times = []
            for _ in range(rounds):
                prs = None
                prs = Presentation.from_bytes(decks[count])
                times.append(thread_ms(lambda prs=prs: job(prs)) / count)
            per_slide.append(statistics.median(times))
        small, large = per_slide
        print(f"  {name:<44}{small:9.3f}{large:12.3f}{large / small:8.2f}")


def main():
    args = bench_arguments(__doc__)
    if not args.content_only:
        for count in (10, 500):
            data = deck_package(count)
            print(f"{count} slides ({len(data)} bytes)")
            print(f"  {'walk of every slide':<24}{median_ms(data, walk):9.2f} ms")
            print(f"  {'twelve theme colours':<24}{median_ms(data, read_colours):9.2f} ms")
            print(f"  {'edit':<24}{'first':>9}    {'later':>9}")
            for name, action in edits():
                first, later = median_ms(data, action), median_ms(data, action, warm=True)
                print(f"  {name:<24}{first:9.2f} ms {later:9.2f} ms")
    print_size_ratios(quarn, "report slides: slide list edits, CPU ms", content_edits())
    print_size_ratios(quarn, "in sections of 20 slides, CPU ms", content_edits(), sectioned_deck_bytes)
    print_size_ratios(quarn, "report slides: text replacement, CPU ms", replacement_edits())
    print_deck_wide_jobs()


if __name__ == "__main__":
    main()
