"""Edits in a row on one slide give what the same edits give when the deck
is read again from its bytes between them: an edit keeps the shape tree it
wrote, and what it keeps must be what those bytes read as. Each case makes
a first edit, then a second on the same slide; the live deck and the deck
reopened after the first edit must then write the same package and read
the same shapes. Edits right after opening, which copy unchanged shapes'
bytes from those read, or from writes made in the same edit or the one
before, must leave bytes that read back as the shapes kept and write as
they do."""

import pathlib

import pytest

from quarn import Presentation
from quarn import _quarn_testing as t

from package_entries import entries
from slide_decks import SlideSpec, deck_bytes

INCH = 914400
CORPUS = pathlib.Path(__file__).resolve().parents[2] / "shared" / "corpus"
# Real decks whose first slide holds text shapes with a table, groups or
# pictures, in other programs' forms.
CORPUS_DECKS = ["shapes.pptx", "highlight-test-case.pptx", "present1.pptx", "with_japanese.pptx",
                "sample_pptx_grouping_issues.pptx", "54542_cropped_bitmap.pptx"]


def report_deck():
    """A deck of one report slide, as the bulk builder makes it."""
    prs = Presentation()
    layout = next(layout for layout in prs.slide_layouts if layout.name == "Title Only")
    slide = prs.slides.add_slide(layout)
    slide.shapes.title.text = "Report"
    for k in range(2):
        slide.shapes.add_textbox(k * INCH, INCH, INCH, INCH // 2).text_frame.text = f"Figure {k}"
    table = slide.shapes.add_table(2, 2, 0, 2 * INCH, 4 * INCH, INCH).table
    table.cell(0, 0).text = "first"
    return prs.to_bytes()


def text_shapes(slide):
    return [shape for shape in slide.shapes if shape.has_text_frame]


def tables(slide):
    return [shape for shape in slide.shapes if shape.has_table]


def set_text(slide, value):
    text_shapes(slide)[-1].text_frame.text = value


def set_cell(slide, value):
    found = tables(slide)
    if not found:
        pytest.skip("no table on the slide")
    found[0].table.cell(0, 0).text = value


def move_first(slide):
    shape = slide.shapes[0]
    shape.left = (shape.left or 0) + INCH // 4


def rename_first(slide):
    slide.shapes[0].name = "Renamed & <kept>"


def add_box(slide):
    slide.shapes.add_textbox(INCH, 3 * INCH, INCH, INCH).text_frame.text = "added"


def add_table(slide):
    slide.shapes.add_table(2, 3, INCH, 4 * INCH, 3 * INCH, INCH).table.cell(1, 2).text = "in table"


EDITS = {
    "text": lambda slide: set_text(slide, "line one\nline\ttwo\x01\v three "),
    "cell text": lambda slide: set_cell(slide, "cell\nnew"),
    "left": move_first,
    "name": rename_first,
    "add_textbox": add_box,
    "add_table": add_table,
}
PAIRS = [("text", "cell text"), ("cell text", "text"), ("left", "text"), ("add_textbox", "left"),
         ("add_table", "cell text"), ("name", "add_textbox"), ("text", "text")]


def reads(prs):
    """What the first slide's shapes read as: names, ids, places and texts."""
    out = []
    for shape in prs.slides[0].shapes:
        row = [shape.name, shape.shape_id, shape.left, shape.top]
        if shape.has_text_frame:
            row.append(shape.text_frame.text)
        if shape.has_table:
            table = shape.table
            row.append([[table.cell(r, c).text for c in range(len(table.columns))]
                        for r in range(len(table.rows))])
        out.append(row)
    return out


def check_pair(source, first, second):
    live = Presentation.from_bytes(source)
    EDITS[first](live.slides[0])
    reopened = Presentation.from_bytes(live.to_bytes())
    EDITS[second](live.slides[0])
    EDITS[second](reopened.slides[0])
    assert reads(live) == reads(reopened)
    assert entries(live.to_bytes()) == entries(reopened.to_bytes())


@pytest.fixture(scope="module")
def report():
    return report_deck()


@pytest.mark.parametrize("first, second", PAIRS, ids=[f"{a}-{b}" for a, b in PAIRS])
def test_a_second_edit_writes_what_it_writes_after_a_reopen(report, first, second):
    check_pair(report, first, second)


@pytest.mark.skipif(not CORPUS.is_dir(), reason="no corpus")
@pytest.mark.parametrize("deck", CORPUS_DECKS)
@pytest.mark.parametrize("first, second", PAIRS[:4], ids=[f"{a}-{b}" for a, b in PAIRS[:4]])
def test_real_decks_edited_twice_write_what_they_write_after_a_reopen(deck, first, second):
    check_pair((CORPUS / deck).read_bytes(), first, second)


def check_after_opening(source, edit):
    """Two edits of one kind right after opening: after each, the slide's
    bytes read back as its kept tree's shapes, and the tree they read as
    writes what the kept tree writes; the package reads as it does when
    reopened."""
    prs = Presentation.from_bytes(source)
    for _ in range(2):
        EDITS[edit](prs.slides[0])
        assert t.shape_tree_check(prs, 0) == (True, True)
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert reads(prs) == reads(reopened)
    assert entries(prs.to_bytes()) == entries(reopened.to_bytes())


# The first edit after opening copies the shapes it leaves alone from the
# text it read shape ids from (an addition) or from the bytes read; the
# second copies them from the first's bytes.
@pytest.mark.parametrize("edit", EDITS)
def test_edits_after_opening_write_what_whole_writes_give(report, edit):
    check_after_opening(report, edit)


@pytest.mark.skipif(not CORPUS.is_dir(), reason="no corpus")
@pytest.mark.parametrize("deck", CORPUS_DECKS)
@pytest.mark.parametrize("edit", ["add_textbox", "add_table", "text"])
def test_real_decks_edited_after_opening_write_what_whole_writes_give(deck, edit):
    check_after_opening((CORPUS / deck).read_bytes(), edit)


# A shape in forms our writer does not give (single quotes, blanks inside
# tags, line breaks between elements, a character reference, an empty
# element written with its end tag), beside a plain one that the edits
# change or sit next to.
ODD_SHAPE = ("<p:sp>\n  <p:nvSpPr><p:cNvPr id='3' name='Odd &amp; kept'/><p:cNvSpPr txBox='1'/><p:nvPr/>"
             "</p:nvSpPr>\n  <p:spPr><a:xfrm><a:off x='0'  y='914400'/><a:ext cx='914400' cy='914400'/>"
             "</a:xfrm><a:prstGeom prst='rect'><a:avLst></a:avLst></a:prstGeom></p:spPr>\n  <p:txBody>"
             "<a:bodyPr wrap='none' ></a:bodyPr><a:lstStyle/><a:p><a:r><a:rPr lang='en-US'/>"
             "<a:t>odd &#65;</a:t></a:r></a:p></p:txBody>\n</p:sp>")
PLAIN_SHAPE = ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Plain"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
               '<p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="914400"/></a:xfrm>'
               '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>'
               "<a:p><a:r><a:t>plain</a:t></a:r></a:p></p:txBody></p:sp>")


def plain(slide):
    return slide.shapes[1]


SIBLING_EDITS = {
    "text": (lambda slide: setattr(plain(slide).text_frame, "text", "changed"),
             lambda slide: plain(slide).text_frame.text == "changed"),
    "left": (lambda slide: setattr(plain(slide), "left", INCH),
             lambda slide: plain(slide).left == INCH),
    "name": (lambda slide: setattr(plain(slide), "name", "Renamed"),
             lambda slide: plain(slide).name == "Renamed"),
    "add_textbox": (lambda slide: slide.shapes.add_textbox(INCH, INCH, INCH, INCH),
                    lambda slide: len(slide.shapes) == 3),
}


# The first edit after opening leaves the bytes of a shape it did not touch
# as they were read, whatever their form, after a change to its sibling or
# an addition beside it; the deck reads the same when reopened.
@pytest.mark.parametrize("edit", SIBLING_EDITS)
def test_a_first_edit_keeps_the_bytes_read_of_the_shapes_it_left_alone(edit):
    change, done = SIBLING_EDITS[edit]
    source = deck_bytes([SlideSpec(ODD_SHAPE + PLAIN_SHAPE)])
    assert ODD_SHAPE.encode() in entries(source)["ppt/slides/slide1.xml"]
    prs = Presentation.from_bytes(source)
    change(prs.slides[0])
    assert done(prs.slides[0])
    written = prs.to_bytes()
    assert ODD_SHAPE.encode() in entries(written)["ppt/slides/slide1.xml"]
    reopened = Presentation.from_bytes(written)
    assert done(reopened.slides[0])
    assert reads(reopened) == reads(prs)
    assert reopened.slides[0].shapes[0].text_frame.text == "odd A"
