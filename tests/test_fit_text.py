"""TextFrame.fit_text: the largest whole point size at which a slide
frame's text fits, written into every run-property record, autofit off and
wrapping on; committed in place."""

import pytest

import quarn
from quarn import Presentation
from fit_decks import box, deck_bytes
from slide_decks import SlideSpec
from package_entries import entries

PT = 12700


def one_frame(text="Some text", **kwargs):
    deck = Presentation.from_bytes(deck_bytes([box(2, text, **kwargs)]))
    return deck, deck.slides[0].shapes[0].text_frame


def slide_xml(deck):
    return entries(deck.to_bytes())["ppt/slides/slide1.xml"].decode()


@pytest.mark.parametrize("arguments, error, message", [
    ({"max_size": True}, TypeError, "max_size must be a positive integer"),
    ({"max_size": 12.0}, TypeError, "max_size must be a positive integer"),
    ({"max_size": "12"}, TypeError, "max_size must be a positive integer"),
    ({"max_size": 0}, ValueError, "max_size must be from 1 through 4000"),
    ({"max_size": 4001}, ValueError, "max_size must be from 1 through 4000"),
    ({"max_size": -3}, ValueError, "max_size must be from 1 through 4000"),
    ({"max_size": 2 ** 70}, ValueError, "max_size must be from 1 through 4000"),
    ({"font_family": 3}, TypeError, None),
    ({"font_dir": 3}, TypeError, None),
    ({"font_family": ""}, quarn.QuarnError,
     "presentation render failed: autofit /ppt/slides/slide1.xml [0] cell None: font family must not be empty"),
])
def test_argument_table(arguments, error, message):
    deck, frame = one_frame()
    before = deck.to_bytes()
    with pytest.raises(error) as raised:
        frame.fit_text(**arguments)
    if message is not None:
        assert str(raised.value) == message
    assert deck.to_bytes() == before


def test_sizes_at_the_range_ends_are_accepted():
    sizes = []
    for max_size in (1, 18, 4000):
        deck, frame = one_frame("x", cx=200 * PT, cy=100 * PT)
        sizes.append(frame.fit_text(max_size=max_size).point_size)
    assert sizes[:2] == [1, 18] and 18 < sizes[2] < 100


def test_layout_and_master_frames_have_no_slide_index():
    deck = Presentation()
    frame = deck.slide_layouts[0].shapes[0].text_frame
    with pytest.raises(IndexError, match="^slide index is missing$"):
        frame.fit_text()
    with pytest.raises(IndexError, match="^slide index is missing$"):
        deck.slide_master.shapes[0].text_frame.fit_text()


def test_fitting_text_takes_max_size_on_every_record():
    text = "First paragraph\nSecond"
    deck, frame = one_frame(text, cx=400 * PT, cy=200 * PT, body='<a:bodyPr><a:normAutofit/></a:bodyPr>')
    run = frame.paragraphs[0].runs[0]
    update = frame.fit_text(max_size=24)
    assert (update.point_size, update.status, update.changed, update.mode) == (24, "updated", True, "none")
    assert (update.owner_part, update.child_path, update.slide_index, update.cell) == (
        "/ppt/slides/slide1.xml", [0], 0, None)
    xml = slide_xml(deck)
    assert "<a:noAutofit/>" in xml and 'wrap="square"' in xml and "normAutofit" not in xml
    # Two runs, two a:defRPr and two a:endParaRPr.
    assert xml.count('sz="2400"') == 6 and xml.count('<a:endParaRPr sz="2400"/>') == 2
    assert "<a:defRPr" in xml and "<a:pPr>" in xml
    # The run handle taken before the call still reads the frame, with the new size.
    assert run.text == "First paragraph" and run.font.size.pt == 24


def test_too_much_text_takes_a_smaller_size():
    deck, frame = one_frame("word " * 120, cx=200 * PT, cy=60 * PT)
    update = frame.fit_text(max_size=40)
    assert 1 <= update.point_size < 18
    frames = deck.text_layout()
    assert frames[0].overflow is False and frames[0].lines[0].font_size == update.point_size


def test_blank_lines_of_large_breaks_shrink_with_the_text():
    # A heading, then four breaks of 40 points: the lines they leave blank
    # are as tall as the breaks, and the fit sizes the breaks with the text.
    paragraph = ('<a:p><a:r><a:rPr lang="en-US" sz="1800"/><a:t>Heading</a:t></a:r>'
                 + '<a:br><a:rPr lang="en-US" sz="4000"/></a:br>' * 4 + '<a:endParaRPr lang="en-US" sz="1800"/></a:p>')
    shape = (f'<p:sp><p:nvSpPr><p:cNvPr id="2" name="Box"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
             f'<p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="{400 * PT}" cy="{100 * PT}"/></a:xfrm>'
             f'<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>'
             f'<p:txBody><a:bodyPr/><a:lstStyle/>{paragraph}</p:txBody></p:sp>')
    deck = Presentation.from_bytes(deck_bytes([shape]))
    update = deck.slides[0].shapes[0].text_frame.fit_text(max_size=40)
    # Five lines at 1.2 times the size in 100 points less the insets.
    assert 10 <= update.point_size <= 15
    assert slide_xml(deck).count(f'sz="{update.point_size * 100}"') >= 6
    frames = deck.text_layout()
    assert frames[0].overflow is False


def test_family_goes_into_every_typeface_slot():
    deck, frame = one_frame("one\ntwo", font="Calibri", cx=300 * PT, cy=200 * PT)
    update = frame.fit_text("Carlito", max_size=12)
    xml = slide_xml(deck)
    for slot in ("latin", "ea", "cs"):
        assert f'<a:{slot} typeface="Carlito"/>' in xml
    assert "Calibri" not in xml
    # Carlito is a built-in face: measured as asked, no substitution line.
    assert update.diagnostics == ()


def test_a_second_call_changes_nothing():
    deck, frame = one_frame("stable", cx=300 * PT, cy=100 * PT)
    frame.fit_text(max_size=20)
    before = deck.to_bytes()
    update = frame.fit_text(max_size=20)
    assert (update.status, update.changed) == ("unchanged", False)
    assert deck.to_bytes() == before


def test_text_that_fits_at_no_size_fails_and_writes_nothing():
    deck, frame = one_frame("word " * 400, cx=40 * PT, cy=10 * PT)
    before = deck.to_bytes()
    with pytest.raises(quarn.QuarnError) as raised:
        frame.fit_text(max_size=3)
    assert str(raised.value).endswith(": text does not fit at one point")
    assert deck.to_bytes() == before


def table_deck(heights):
    """A deck whose slide holds one 3-column table; cell (r, c) reads "rc"."""
    rows = "".join(
        f'<a:tr h="{h}">' + "".join(
            f'<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="1000"/><a:t>{r}{c}</a:t>'
            "</a:r></a:p></a:txBody><a:tcPr/></a:tc>" for c in range(3)) + "</a:tr>"
        for r, h in enumerate(heights))
    frame = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="Table 4"/><p:cNvGraphicFramePr/>'
             '<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="2743200" cy="741680"/>'
             '</p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">'
             '<a:tbl><a:tblPr/><a:tblGrid>' + '<a:gridCol w="914400"/>' * 3 + f"</a:tblGrid>{rows}</a:tbl>"
             "</a:graphicData></a:graphic></p:graphicFrame>")
    return Presentation.from_bytes(deck_bytes([frame]))


@pytest.mark.parametrize("row, column", [(0, 0), (1, 2)])
def test_a_table_cell_frame_takes_its_own_size(row, column):
    deck = table_deck(("370840", "370840"))
    cell = deck.slides[0].shapes[0].table.cell(row, column)
    run = cell.text_frame.paragraphs[0].runs[0]
    update = cell.text_frame.fit_text(max_size=40)
    assert (update.owner_part, update.child_path, update.cell, update.slide_index) == (
        "/ppt/slides/slide1.xml", [0], (row, column), 0)
    assert (update.status, update.changed) == ("updated", True)
    # The row is 29.2 pt high with 3.6 pt margins: well below 40 pt, above the 10 pt it had.
    assert 10 < update.point_size < 29
    xml = slide_xml(deck)
    assert xml.count(f'sz="{update.point_size * 100}"') == 3  # the run, a:defRPr and a:endParaRPr
    assert xml.count('sz="1000"') == 5  # the other cells keep theirs
    assert run.text == f"{row}{column}" and run.font.size.pt == update.point_size
    before = deck.to_bytes()
    again = cell.text_frame.fit_text(max_size=40)
    assert (again.status, again.changed, again.point_size) == ("unchanged", False, update.point_size)
    assert deck.to_bytes() == before


def test_a_cell_whose_row_has_no_room_is_refused():
    deck = table_deck(("370840", "0"))
    before = deck.to_bytes()
    with pytest.raises(quarn.QuarnError) as raised:
        deck.slides[0].shapes[0].table.cell(1, 1).text_frame.fit_text()
    assert str(raised.value) == ("presentation render failed: autofit /ppt/slides/slide1.xml [0] "
                                 "cell Some((1, 1)): physical owner has no measured context")
    assert deck.to_bytes() == before




def test_the_fit_keeps_the_other_slides_and_their_edits():
    # Committed as any edit is: the other slides keep their bytes, and an
    # edit of another slide not yet written out is written with the fit.
    deck = Presentation.from_bytes(deck_bytes([box(2, f"Slide {k} text", cx=300 * PT, cy=60 * PT)
                                               for k in range(6)]))
    before = entries(deck.to_bytes())
    deck.slides[4].shapes[0].left += PT
    update = deck.slides[1].shapes[0].text_frame.fit_text(max_size=30)
    assert (update.point_size, update.status) == (30, "updated")
    after = entries(deck.to_bytes())
    fitted = after["ppt/slides/slide2.xml"].decode()
    assert 'sz="3000"' in fitted and 'sz="1800"' not in fitted
    assert f'<a:off x="{914400 + PT}"' in after["ppt/slides/slide5.xml"].decode()
    changed = {name for name in after if after[name] != before.get(name)}
    assert changed == {"ppt/slides/slide2.xml", "ppt/slides/slide5.xml"}
    assert deck.slides[4].shapes[0].left == 914400 + PT


# The root declaring namespaces no shape uses, as LibreOffice writes slides.
EXTRA_ROOT = (' xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main"'
              ' xmlns:p15="http://schemas.microsoft.com/office/powerpoint/2012/main"')


@pytest.mark.parametrize("attributes", ["", EXTRA_ROOT])
def test_a_frame_added_in_this_session_fits_as_after_a_reopen(attributes):
    sizes = []
    for reopen in (False, True):
        deck = Presentation.from_bytes(deck_bytes([SlideSpec(box(2, "Kept"), attributes=attributes)]))
        added = deck.slides[0].shapes.add_textbox(0, 0, 200 * PT, 100 * PT)
        added.text_frame.text = "Added"
        if reopen:
            deck = Presentation.from_bytes(deck.to_bytes())
        update = deck.slides[0].shapes[1].text_frame.fit_text(max_size=30)
        assert update.status == "updated"
        sizes.append(update.point_size)
        run = Presentation.from_bytes(deck.to_bytes()).slides[0].shapes[1].text_frame.paragraphs[0].runs[0]
        assert run.font.size == 30 * PT
    assert sizes == [30, 30]
