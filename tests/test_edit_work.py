"""The bookkeeping of an edit does not grow with the deck: the ledger's work
counter (owner records visited, copied or moved, index entries written)
advances by the same amount for the same edit on a deck of 10 report
slides and on one of 500. The edits are those of building a deck in bulk:
they touch the newest slide, whose owners come last among the slides'."""

import pytest

from quarn import _quarn_testing as t

import shape_fixtures as f
from slide_decks import SlideSpec, deck

TITLE_ONLY = 6
INCH = 914400


def report_slide(page):
    shapes = [f.sp(2, "Title 1", ph='type="title"', preset=None, text=f"Report page {page}")]
    shapes += [f.sp(3 + k, text_box=True, transform=f.xfrm((k * INCH, INCH), (INCH, INCH)),
                    text=f"Figure {k} of page {page}") for k in range(5)]
    shapes.append(f.table(8, [[f"r{r} c{c}" for c in range(3)] for r in range(4)]))
    return SlideSpec("".join(shapes), layout=TITLE_ONLY)


@pytest.fixture(scope="module")
def decks():
    return {count: [report_slide(i) for i in range(count)] for count in (10, 500)}


def last_slide(prs):
    return prs.slides[len(prs.slides) - 1]


EDITS = {
    "add_textbox": lambda prs: last_slide(prs).shapes.add_textbox(INCH, INCH, INCH, INCH),
    "add_table": lambda prs: last_slide(prs).shapes.add_table(2, 2, INCH, INCH, INCH, INCH),
    "add_slide": lambda prs: prs.slides.add_slide(prs.slide_layouts[TITLE_ONLY - 1]),
    "text_frame.text": lambda prs: setattr(last_slide(prs).shapes[2].text_frame, "text", "new\ntext"),
    "cell.text": lambda prs: setattr(last_slide(prs).shapes[6].table.cell(1, 2), "text", "cell"),
    "title text": lambda prs: setattr(last_slide(prs).shapes.title, "text", "A new title"),
}


def work_of(slides, edit):
    """The counter's advance over one edit, after one earlier edit of the
    same kind (so that what a first edit builds once is not counted)."""
    prs = deck(slides)
    edit(prs)
    before = t.ledger_work(prs)
    revision = t.document_revision(prs)
    edit(prs)
    assert t.document_revision(prs) == revision + 1
    return t.ledger_work(prs) - before


@pytest.mark.parametrize("name", EDITS)
def test_edit_work_does_not_grow_with_the_deck(decks, name):
    small, large = (work_of(decks[count], EDITS[name]) for count in (10, 500))
    assert small > 0
    assert large == small
