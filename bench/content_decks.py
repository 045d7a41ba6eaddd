"""Decks of report slides for the edit benches, and their timing.

Every slide is on the template's "Title Only" layout with its title, five
text boxes with text and a 4x3 table with text in every cell: what
bench/bulk_build_bench.py builds through the API, written here straight
into the package so that making a 500-slide deck costs the same on old and
new code. Edits are timed by the calling thread's CPU time, so that the
other work of a shared machine weighs less.
"""

import argparse
import statistics
import sys
import time

from quarn_loader import ROOT

sys.path.append(str(ROOT / "tests"))

INCH = 914400
TITLE_ONLY = 6  # slideLayout6.xml of the template


def content_shapes(page):
    """The shape XML of report slide `page`."""
    from shape_fixtures import sp, xfrm  # noqa: PLC0415

    shapes = [sp(2, "Title 1", ph='type="title"', preset=None, text=f"Report page {page}")]
    for k in range(5):
        shapes.append(sp(3 + k, f"TextBox {3 + k}", transform=xfrm((INCH // 2 + k * INCH * 3 // 2, INCH * 3 // 2),
                                                                   (INCH * 5 // 4, INCH // 2)),
                         text_box=True, text=f"Figure {k} of page {page}"))
    grid = "".join(f'<a:gridCol w="{INCH * 8 // 3}"/>' for _ in range(3))
    rows = "".join('<a:tr h="457200">' + "".join(
        f"<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>r{r} c{c} p{page}</a:t></a:r></a:p>"
        "</a:txBody><a:tcPr/></a:tc>" for c in range(3)) + "</a:tr>" for r in range(4))
    shapes.append(
        '<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="8" name="Table 8"/><p:cNvGraphicFramePr/><p:nvPr/>'
        f'</p:nvGraphicFramePr><p:xfrm><a:off x="{INCH // 2}" y="{INCH * 5 // 2}"/>'
        f'<a:ext cx="{INCH * 8}" cy="{INCH * 2}"/></p:xfrm><a:graphic>'
        '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">'
        f'<a:tbl><a:tblPr firstRow="1" bandRow="1"/><a:tblGrid>{grid}</a:tblGrid>{rows}</a:tbl>'
        "</a:graphicData></a:graphic></p:graphicFrame>")
    return "".join(shapes)


def content_deck_bytes(count):
    """The package of `count` report slides."""
    from slide_decks import SlideSpec, deck_bytes  # noqa: PLC0415

    return deck_bytes([SlideSpec(content_shapes(i + 1), layout=TITLE_ONLY) for i in range(count)])


def sectioned_deck_bytes(count, per=20):
    """The package of `count` report slides in sections of `per` slides, as
    PowerPoint writes its section list."""
    import re  # noqa: PLC0415

    from package_entries import entries, rewrite  # noqa: PLC0415

    data = content_deck_bytes(count)
    main = entries(data)["ppt/presentation.xml"].decode()
    ids = re.findall(r'<p:sldId id="(\d+)"', main)
    sections = "".join(
        f'<p14:section name="Section {k}" id="{{{k:08X}-2222-4333-8444-555555555555}}"><p14:sldIdLst>'
        + "".join(f'<p14:sldId id="{i}"/>' for i in ids[k:k + per]) + "</p14:sldIdLst></p14:section>"
        for k in range(0, len(ids), per))
    ext = ('<p:extLst><p:ext uri="{521415D9-36F7-43E2-AB2F-B90AF26B5E84}"><p14:sectionLst '
           'xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main">'
           f"{sections}</p14:sectionLst></p:ext></p:extLst>")
    return rewrite(data, {"ppt/presentation.xml": main.replace("</p:presentation>", ext + "</p:presentation>").encode()})


def png(seed):
    """A 2x2 PNG whose pixels depend on `seed`, so each seed is distinct."""
    from export_decks import png as solid_png  # noqa: PLC0415

    return solid_png(2, 2, (seed % 256, (seed // 256) % 256, 7))


def thread_ms(action):
    start = time.thread_time()
    action()
    return (time.thread_time() - start) * 1000


def median_edit_ms(quarn, data, setup, edit, calls=15, rounds=5):
    """The median CPU time of `calls` single edits on each of `rounds` decks
    opened from `data`, each after `setup(prs)` (untimed) and one untimed
    edit: a session's steady state. Several decks, so that a few slow calls
    on a shared machine do not make the median. `edit(prs, state, step)`
    makes the change."""
    times = []
    for _ in range(rounds):
        prs = None
        prs = quarn.Presentation.from_bytes(data)
        state = setup(prs)
        edit(prs, state, 0)
        times.extend(thread_ms(lambda step=step: edit(prs, state, step)) for step in range(1, calls + 1))
    return statistics.median(times)


def bench_arguments(doc):
    """The arguments of an edit bench: the extension and whether to run the
    report-slide decks alone."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--extension", help="a built _quarn extension to load")
    parser.add_argument("--content-only", action="store_true", help="only the report-slide decks")
    return parser.parse_args()


def print_size_ratios(quarn, title, edits, make=content_deck_bytes):
    """Each edit's median on the 10- and 500-slide report decks (made by
    `make`) and their ratio; `edits` holds (name, setup, edit, calls)."""
    decks = {count: make(count) for count in (10, 500)}
    print(f"{title:<46}{'10 slides':>9}{'500 slides':>12}{'ratio':>8}")
    for name, setup, edit, calls in edits:
        small, large = (median_edit_ms(quarn, decks[n], setup, edit, calls) for n in (10, 500))
        print(f"  {name:<44}{small:9.3f}{large:12.3f}{large / small:8.2f}")
    return decks
