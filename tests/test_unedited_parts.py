"""An edit writes only what it changed: every slide, notes slide and other
part it did not touch keeps the very bytes the deck was opened with, even
where those bytes are not in the form our writer gives them (the decks
here declare their namespaces in another order than the writer does)."""

import pytest

from quarn import Presentation

import shape_fixtures as f
from package_entries import entries
from slide_decks import SlideSpec, deck_bytes, notes_body

INCH = 914400
SLIDES = 4
EDITED = 1  # the slide each edit touches
SLIDE_PART = f"ppt/slides/slide{EDITED + 1}.xml"
NOTES_PART = f"ppt/notesSlides/notesSlide{EDITED + 1}.xml"
# Parts a slide list edit rewrites besides the parts it adds.
LIST_PARTS = {"ppt/presentation.xml", "ppt/_rels/presentation.xml.rels", "[Content_Types].xml",
              "docProps/app.xml"}


@pytest.fixture(scope="module")
def source():
    slides = []
    for page in range(SLIDES):
        shapes = f.sp(2, text_box=True, transform=f.xfrm((INCH, INCH), (INCH, INCH)), text=f"Page {page}")
        shapes += f.table(3, [[f"r{r} c{c}" for c in range(2)] for r in range(2)])
        slides.append(SlideSpec(shapes, notes=notes_body(f"Notes {page}")))
    return deck_bytes(slides)


def slide(prs):
    return prs.slides[EDITED]


EDITS = [
    ("shape.left", lambda prs: setattr(slide(prs).shapes[0], "left", 2 * INCH), {SLIDE_PART}),
    ("text_frame.text", lambda prs: setattr(slide(prs).shapes[0].text_frame, "text", "new"), {SLIDE_PART}),
    ("cell.text", lambda prs: setattr(slide(prs).shapes[1].table.cell(1, 1), "text", "cell"), {SLIDE_PART}),
    ("add_textbox", lambda prs: slide(prs).shapes.add_textbox(0, 0, INCH, INCH), {SLIDE_PART}),
    ("hidden", lambda prs: setattr(slide(prs), "hidden", True), {SLIDE_PART}),
    ("notes text", lambda prs: setattr(slide(prs).notes_slide.notes_text_frame, "text", "new notes"),
     {NOTES_PART}),
    ("add_slide", lambda prs: prs.slides.add_slide(prs.slide_layouts[1]), LIST_PARTS),
    ("slides.move", lambda prs: prs.slides.move(EDITED, 0), LIST_PARTS),
]


def changed_parts(before, after):
    """The parts of `before` whose bytes `after` does not hold."""
    return {name for name, data in before.items() if after.get(name) != data}


@pytest.mark.parametrize("name, edit, may_change", EDITS, ids=[e[0] for e in EDITS])
def test_an_edit_leaves_every_part_it_did_not_touch_as_opened(source, name, edit, may_change):
    prs = Presentation.from_bytes(source)
    edit(prs)
    changed = changed_parts(entries(source), entries(prs.to_bytes()))
    assert changed <= may_change
    if may_change != LIST_PARTS:
        assert changed == may_change


def test_later_edits_keep_what_earlier_ones_wrote(source):
    prs = Presentation.from_bytes(source)
    slide(prs).shapes[0].left = 2 * INCH
    first = entries(prs.to_bytes())
    prs.slides[3].shapes[0].text_frame.text = "later"
    second = entries(prs.to_bytes())
    assert changed_parts(entries(source), first) == {SLIDE_PART}
    assert changed_parts(first, second) == {"ppt/slides/slide4.xml"}
    # Read again, the edited slides hold both edits.
    again = Presentation.from_bytes(prs.to_bytes())
    assert (again.slides[EDITED].shapes[0].left, again.slides[3].shapes[0].text_frame.text) == (2 * INCH, "later")
