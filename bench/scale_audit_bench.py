"""Audits how the Python API's reads, edits and jobs scale with the deck.

Run from the source tree after a build (the extension in python/quarn):

    .venv/bin/python bench/scale_audit_bench.py [--extension DIR/_quarn.abi3.so]
        [--only WORD ...] [--single | --jobs]

Every deck is made of report slides (bench/content_decks.py: a title, five
text boxes and a 4x3 table each). The single calls are reads and edits of
the members that the other benches leave out, each on the middle slide of a
deck of 10 and of 500 slides (the reads of sections on decks in sections
of 20 slides): the median of the calling thread's CPU time
over repeated single calls in a session's steady state (content_decks'
`median_edit_ms`; a read, a few microseconds, is timed over 20 calls in a
row and given per call), and the ratio 500/10, which stays near 1 when a call
costs what it touches. The jobs over the deck (open, save, validate, the
fit and layout reports, the exports, signing, a deck imported into another,
replacements, a walk over every slide) give their CPU time per slide on
decks of 50, 200 and 400 slides, each the median of a few runs on a deck
as opened, and the ratio 400/50, which stays near 1 when a job is linear.
`--only` keeps the members whose name holds one of the words.
"""

import argparse
import datetime
import itertools
import statistics
import sys

from quarn_loader import ROOT, load_quarn

from content_decks import content_deck_bytes, median_edit_ms, png, sectioned_deck_bytes, thread_ms

sys.path.append(str(ROOT / "tests"))

INCH = 914400
AUTHOR = "{11111111-2222-4333-8444-555555555555}"
CREATED = "2024-05-01T10:20:30Z"
COUNTER = itertools.count(1)


def comment_id():
    n = next(COUNTER)
    return "{%08X-0000-4000-8000-%012X}" % (n, n)


class ChartData:
    """What add_chart and Chart.replace_data read."""

    def __init__(self, step=0):
        self.step = step

    def _data(self):
        return ["A", "B", "C"], [("S", [1.0 + self.step, 2.0, 3.0]), ("T", [4.0, 5.0, 6.0 + self.step])], None


def middle(prs):
    return prs.slides[len(prs.slides) // 2]


def with_author(prs):
    prs.add_comment_author(id=AUTHOR, name="Ann", user_id="ann", provider_id="None")


def commented(prs):
    with_author(prs)
    slide = middle(prs)
    first = comment_id()
    slide.add_comment(id=first, author_id=AUTHOR, created=CREATED, text="first")
    return first


def charted(prs):
    return middle(prs).shapes.add_chart(51, INCH, INCH, INCH * 4, INCH * 3, ChartData())


def pictured(prs):
    return middle(prs).shapes.add_picture(png(1), INCH, INCH)


def linked(prs):
    run = middle(prs).shapes[1].text_frame.paragraphs[0].runs[0]
    run.hyperlink.address = "https://example.com/start"
    return run


def nothing(prs):
    return None


def with_transition(prs):
    middle(prs).transition.type = "fade"


def add_comment(prs, state, step):
    middle(prs).add_comment(id=comment_id(), author_id=AUTHOR, created=CREATED, text=f"note {step}")


def remove_comment(prs, state, step):
    slide = middle(prs)
    made = comment_id()
    slide.add_comment(id=made, author_id=AUTHOR, created=CREATED, text="gone")
    slide.remove_comment(made)


def group_ungroup(prs, state, step):
    shapes = middle(prs).shapes
    shapes.group(list(shapes)[1:3]).ungroup()


def single_calls(quarn, theme_bytes):
    """(name, setup, call) of each single read or edit: `setup(prs)` makes
    what the call needs, untimed; `call(prs, state, step)` is timed."""
    text = lambda prs, state, step: middle(prs).shapes[1].text_frame.text  # noqa: E731
    return [
        # reads
        ("read len(slides)", nothing, lambda prs, s, n: len(prs.slides)),
        ("read slides[middle]", nothing, lambda prs, s, n: middle(prs)),
        ("read slides[-1]", nothing, lambda prs, s, n: prs.slides[-1]),
        ("read slide.slide_id", nothing, lambda prs, s, n: middle(prs).slide_id),
        ("read len(shapes)", nothing, lambda prs, s, n: len(middle(prs).shapes)),
        ("read shapes[3].name", nothing, lambda prs, s, n: middle(prs).shapes[3].name),
        ("read shapes.title", nothing, lambda prs, s, n: middle(prs).shapes.title),
        ("read len(placeholders)", nothing, lambda prs, s, n: len(middle(prs).placeholders)),
        ("read slide_layout.name", nothing, lambda prs, s, n: middle(prs).slide_layout.name),
        ("read notes_text", nothing, lambda prs, s, n: middle(prs).notes_text),
        ("read has_notes_slide", nothing, lambda prs, s, n: middle(prs).has_notes_slide),
        ("read comments", commented, lambda prs, s, n: [c.text for c in middle(prs).comments]),
        ("read comment_authors", with_author, lambda prs, s, n: list(prs.comment_authors)),
        ("read sections", nothing, lambda prs, s, n: list(prs.sections)),
        ("read core_properties.title", nothing, lambda prs, s, n: prs.core_properties.title),
        ("read app_properties.company", nothing, lambda prs, s, n: prs.app_properties.company),
        ("read app_properties.slides", nothing, lambda prs, s, n: prs.app_properties.slides),
        ("read custom_properties.get", nothing, lambda prs, s, n: prs.custom_properties.get("x")),
        ("read theme.colors[accent1]", nothing, lambda prs, s, n: prs.slide_master.theme.colors["accent1"]),
        ("read theme.fonts.major.latin", nothing, lambda prs, s, n: prs.slide_master.theme.fonts.major.latin),
        ("read embedded_fonts", nothing, lambda prs, s, n: list(prs.embedded_fonts)),
        ("read run.hyperlink.address", linked, lambda prs, s, n: s.hyperlink.address),
        ("read click_action", nothing, lambda prs, s, n: middle(prs).shapes[1].click_action.hyperlink.address),
        ("read chart.categories", charted, lambda prs, s, n: middle(prs).shapes[-1].chart.categories),
        ("read chart.series values", charted,
         lambda prs, s, n: [x.values for x in middle(prs).shapes[-1].chart.series]),
        ("read table.cell(2,1).text", nothing, lambda prs, s, n: middle(prs).shapes[6].table.cell(2, 1).text),
        ("read text_frame.text", nothing, text),
        ("read shape.text", nothing, lambda prs, s, n: middle(prs).shapes[2].text),
        ("read transition.type", nothing, lambda prs, s, n: middle(prs).transition.type),
        ("read background.fill.type", nothing, lambda prs, s, n: middle(prs).background.fill.type),
        ("read header_footer.footer", nothing, lambda prs, s, n: middle(prs).header_footer.footer),
        ("read slide.media", nothing, lambda prs, s, n: middle(prs).media),
        ("read slide.hidden", nothing, lambda prs, s, n: middle(prs).hidden),
        ("read image.blob", pictured, lambda prs, s, n: len(middle(prs).shapes[-1].image.blob)),
        ("read slide.element.xml", nothing, lambda prs, s, n: middle(prs).element.xml),
        ("read slide_masters[0]", nothing, lambda prs, s, n: prs.slide_masters[0].slide_layouts[0].name),
        ("read try_replace_text miss", nothing, lambda prs, s, n: middle(prs).try_replace_text("absent", "x")),
        # edits
        ("edit notes_text =", nothing, lambda prs, s, n: setattr(middle(prs), "notes_text", f"notes {n}")),
        ("edit add_comment", with_author, add_comment),
        ("edit add+remove_comment", with_author, remove_comment),
        ("edit reply_to_comment", commented,
         lambda prs, s, n: middle(prs).reply_to_comment(s, id=comment_id(), author_id=AUTHOR, created=CREATED,
                                                        text=f"re {n}")),
        ("edit add_comment_author", nothing,
         lambda prs, s, n: prs.add_comment_author(id=comment_id(), name=f"A{n}", user_id="u", provider_id="None")),
        ("edit transition.duration =", with_transition,
         lambda prs, s, n: setattr(middle(prs).transition, "duration", 100 + n)),
        ("edit slide.hidden =", nothing, lambda prs, s, n: setattr(middle(prs), "hidden", n % 2 == 1)),
        ("edit run.hyperlink.address =", linked,
         lambda prs, s, n: setattr(s.hyperlink, "address", f"https://example.com/{n}")),
        ("edit click_action address =", nothing,
         lambda prs, s, n: setattr(middle(prs).shapes[1].click_action.hyperlink, "address",
                                   f"https://example.com/{n}")),
        ("edit chart.replace_data", charted, lambda prs, s, n: middle(prs).shapes[-1].chart.replace_data(ChartData(n))),
        ("edit theme.colors[] =", nothing,
         lambda prs, s, n: prs.slide_master.theme.colors.__setitem__("accent1", f"{n:06X}")),
        ("edit apply_theme", nothing, lambda prs, s, n: prs.apply_theme(theme_bytes[n % 2])),
        ("edit core_properties.title =", nothing, lambda prs, s, n: setattr(prs.core_properties, "title", f"T{n}")),
        ("edit app_properties.company =", nothing,
         lambda prs, s, n: setattr(prs.app_properties, "company", f"C{n}")),
        ("edit custom_properties.set", nothing, lambda prs, s, n: prs.custom_properties.set("k", f"v{n}")),
        ("edit group+ungroup", nothing, group_ungroup),
        ("edit shapes.move (z-order)", nothing, lambda prs, s, n: middle(prs).shapes.move(-1, 1)),
        ("edit title text =", nothing, lambda prs, s, n: setattr(middle(prs).shapes.title, "text", f"Title {n}")),
        ("edit replace_image", pictured, lambda prs, s, n: middle(prs).shapes[-1].replace_image(png(n + 2))),
        ("edit background solid rgb", nothing,
         lambda prs, s, n: setattr(background_solid(middle(prs)).fore_color, "rgb", quarn.RGBColor(n % 256, 3, 4))),
        ("edit layout name =", nothing, lambda prs, s, n: setattr(middle(prs).slide_layout, "name", f"L{n}")),
        ("edit slide_number_start =", nothing, lambda prs, s, n: setattr(prs, "slide_number_start", n + 1)),
        ("edit try_replace_text hit", nothing,
         lambda prs, s, n: middle(prs).try_replace_text(f"Figure {(n - 1) % 5} of", f"Figure {(n - 1) % 5} of")),
        ("edit slide replace_xml", nothing,
         lambda prs, s, n: middle(prs).element.replace_xml(middle(prs).element.xml)),
    ]


# A read is timed over this many calls in a row and given per call: one
# read is a few microseconds, near the clock's noise.
READS = 20


def repeated(read):
    def reads(prs, state, step):
        for _ in range(READS):
            read(prs, state, step)
    return reads


# Reads of a deck in sections of 20 slides.
SECTIONED_READS = [
    ("read sections, 20 slides each", lambda prs, s, n: [x.slide_indices for x in prs.sections]),
]


def background_solid(slide):
    fill = slide.background.fill
    fill.solid()
    return fill


# ---- jobs over the deck -------------------------------------------------------------------------------------------


def signer_pems():
    try:
        from test_signatures import Signer  # noqa: PLC0415
    except Exception:  # noqa: BLE001  no cryptography: no signing jobs
        return None
    made = Signer()
    return made.key_pem, made.cert_pem


def walk(prs):
    for slide in prs.slides:
        for shape in slide.shapes:
            shape.name
            if shape.has_text_frame:
                shape.text_frame.text


def apply_fade_to_all(prs):
    transition = prs.slides[0].transition
    transition.type = "fade"
    transition.apply_to_all()


def edit_every_slide(prs):
    for slide in prs.slides:
        slide.shapes[1].text_frame.text = "Edited"


def jobs(quarn, decks, pems):
    """(name, job(prs, count)) of each job over the deck; `decks[count]`
    holds the bytes of the deck of `count` slides."""
    found = [
        ("open", lambda prs, n: quarn.Presentation.from_bytes(decks[n])),
        ("to_bytes as opened", lambda prs, n: prs.to_bytes()),
        ("validate", lambda prs, n: prs.validate()),
        ("fit_report", lambda prs, n: prs.fit_report()),
        ("text_layout", lambda prs, n: prs.text_layout()),
        ("refresh_autofit", lambda prs, n: prs.refresh_autofit()),
        ("to_pdf", lambda prs, n: prs.to_pdf()),
        ("to_markdown", lambda prs, n: prs.to_markdown()),
        ("to_html", lambda prs, n: prs.to_html()),
        ("to_odp", lambda prs, n: prs.to_odp()),
        ("walk shapes and text", lambda prs, n: walk(prs)),
        ("edit every slide", lambda prs, n: edit_every_slide(prs)),
        ("edit every slide + to_bytes", lambda prs, n: (edit_every_slide(prs), prs.to_bytes())),
        ("replace_text every slide", lambda prs, n: prs.replace_text("Figure 2 of", "Figure 2 on")),
        ("try_replace_text miss", lambda prs, n: prs.try_replace_text("absent", "x")),
        ("set_sections of 20", lambda prs, n: prs.set_sections(
            [(f"S{k}", list(range(k, min(k + 20, n)))) for k in range(0, n, 20)])),
        ("notes on every slide", lambda prs, n: [setattr(s, "notes_text", "Notes") for s in prs.slides]),
        ("transition apply_to_all", lambda prs, n: apply_fade_to_all(prs)),
        ("import_slides big into big", lambda prs, n: prs.slides.import_slides(quarn.Presentation.from_bytes(decks[n]))),
    ]
    if pems:
        key, cert = pems
        def verify(prs, n):
            prs.verify_signatures()

        found += [("sign", lambda prs, n: prs.sign(key, cert)), ("verify_signatures", verify)]
    return found


def job_per_slide_ms(quarn, decks, count, job, runs, pems):
    times = []
    for _ in range(runs):
        prs = quarn.Presentation.from_bytes(decks[count])
        if job[0] == "verify_signatures":
            prs.sign(*pems)
            prs = quarn.Presentation.from_bytes(prs.to_bytes())
        times.append(thread_ms(lambda prs=prs: job[1](prs, count)) / count)
    return statistics.median(times)


def theme_packages(quarn):
    """Two packages whose themes differ in one colour, for apply_theme."""
    made = []
    for accent in ("123456", "654321"):
        prs = quarn.Presentation()
        prs.slide_master.theme.colors["accent1"] = accent
        made.append(prs.to_bytes())
    return made


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--extension", help="a built _quarn extension to load")
    parser.add_argument("--only", nargs="*", default=[], help="members whose name holds one of these words")
    parser.add_argument("--single", action="store_true", help="the single calls alone")
    parser.add_argument("--jobs", action="store_true", help="the jobs alone")
    parser.add_argument("--runs", type=int, default=3, help="runs of each job at each size")
    parser.add_argument("--calls", type=int, default=12, help="timed calls on each deck of a single call")
    args = parser.parse_args()
    quarn = load_quarn(args.extension)
    chosen = lambda name: not args.only or any(word in name for word in args.only)  # noqa: E731
    print(f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC, CPU ms of the calling thread")
    if not args.jobs:
        decks = {count: content_deck_bytes(count) for count in (10, 500)}
        print(f"{'single call':<40}{'10 slides':>10}{'500 slides':>11}{'ratio':>7}")
        for name, setup, call in single_calls(quarn, theme_packages(quarn)):
            if not chosen(name):
                continue
            if name.startswith("read "):
                call = repeated(call)
            try:
                small, large = (median_edit_ms(quarn, decks[n], setup, call, args.calls, 3) / READS
                                if name.startswith("read ") else
                                median_edit_ms(quarn, decks[n], setup, call, args.calls, 3) for n in (10, 500))
            except Exception as error:  # noqa: BLE001  one member's failure does not stop the audit
                print(f"  {name:<38}failed: {type(error).__name__}: {error}", flush=True)
                continue
            print(f"  {name:<38}{small:10.4f}{large:11.4f}{large / small:7.2f}", flush=True)
        sectioned = {count: sectioned_deck_bytes(count) for count in (10, 500)}
        for name, read in SECTIONED_READS:
            if chosen(name):
                small, large = (median_edit_ms(quarn, sectioned[n], nothing, repeated(read), args.calls, 3) / READS
                                for n in (10, 500))
                print(f"  {name:<38}{small:10.4f}{large:11.4f}{large / small:7.2f}", flush=True)
    if not args.single:
        sizes = (50, 200, 400)
        decks = {count: content_deck_bytes(count) for count in sizes}
        pems = signer_pems()
        print(f"{'job, ms per slide':<40}" + "".join(f"{n:>8}" for n in sizes) + f"{'ratio':>7}")
        for job in jobs(quarn, decks, pems):
            if not chosen(job[0]):
                continue
            try:
                per = [job_per_slide_ms(quarn, decks, n, job, args.runs, pems) for n in sizes]
            except Exception as error:  # noqa: BLE001  one job's failure does not stop the audit
                print(f"  {job[0]:<38}failed: {type(error).__name__}: {error}", flush=True)
                continue
            print(f"  {job[0]:<38}" + "".join(f"{v:8.3f}" for v in per) + f"{per[-1] / per[0]:7.2f}", flush=True)


if __name__ == "__main__":
    main()
