"""TextFrame, ParagraphCollection and the roads every text member takes:
reads, in-place edits (no revision), text transactions (published, handles
retired) and master level transactions (published once)."""

import pytest

from quarn import Presentation, QuarnError, ReplacementCountError, StaleElementError
from quarn import _quarn_testing as t
from quarn.util import Pt

from text_fixtures import element, plain_body, rich_deck, slide_xml_of, text_shape, deck

# (value set, TextFrame.text read back, Paragraph.text of paragraph 0 after
# Paragraph.text = value, Run.text read back after Run.text = value)
TEXTS = [
    ("a\r\nb", "a\nb", "a\vb", "a\r\nb"),
    ("a\nb", "a\nb", "a\vb", "a\nb"),
    ("a\rb", "a\rb", "a\rb", "a\rb"),
    ("a\vb", "a\nb", "a\vb", "a_x000B_b"),
    ("a\x01b", "a_x0001_b", "a_x0001_b", "a_x0001_b"),
    ("", "", "", ""),
]


def frame_of(prs):
    return prs.slides[0].shapes[0].text_frame


@pytest.mark.parametrize("value, frame_text, paragraph_text, run_text", TEXTS)
def test_texts_through_frame_paragraph_and_run(value, frame_text, paragraph_text, run_text):
    prs = deck([text_shape(2, plain_body("one", "two"))])
    frame_of(prs).text = value
    assert frame_of(prs).text == frame_text
    prs = deck([text_shape(2, plain_body("one", "two"))])
    frame_of(prs).paragraphs[0].text = value
    assert frame_of(prs).paragraphs[0].text == paragraph_text
    run = frame_of(prs).paragraphs[1].runs[0]
    run.text = value
    assert run.text == run_text
    reopened = Presentation.from_bytes(prs.to_bytes())
    paragraphs = frame_of(reopened).paragraphs
    assert paragraphs[0].text == paragraph_text
    assert paragraphs[1].runs[0].text == run_text


def test_frame_text_splits_lines_into_paragraphs_keeping_first_paragraph_format():
    prs = rich_deck()
    frame = frame_of(prs)
    frame.text = "a\r\nb\nc\rd"
    paragraphs = list(frame.paragraphs)
    assert [p.text for p in paragraphs] == ["a", "b", "c\rd"]
    # Every new paragraph keeps the first paragraph's a:pPr and its first run's a:rPr.
    assert all(p.left_indent == 342900 for p in paragraphs)
    assert all(p.runs[0].font.small_caps is True for p in paragraphs)
    frame.text = "x\vy"
    assert len(frame.paragraphs) == 1 and len(frame.paragraphs[0].runs) == 2


def test_in_place_setters_keep_revision_and_handles():
    prs = rich_deck()
    frame = frame_of(prs)
    paragraph = frame.paragraphs[0]
    run = paragraph.runs[1]
    before = t.document_revision(prs)
    run.font.italic = True
    run.text = "changed"
    paragraph.alignment = 2
    frame.margin_bottom = 12700
    assert t.document_revision(prs) == before
    assert run.text == "changed" and run.font.italic is True and paragraph.alignment == 2
    assert "changed" in slide_xml_of(prs)


def test_transaction_retires_paragraph_and_run_handles_with_cause():
    prs = rich_deck()
    frame = frame_of(prs)
    paragraph = frame.paragraphs[0]
    run = paragraph.runs[0]
    before = t.document_revision(prs)
    frame.text = "new"
    committed = before + 1
    assert t.document_revision(prs) == committed
    for handle, read in ((paragraph, lambda: paragraph.text), (run, lambda: run.text)):
        with pytest.raises(StaleElementError) as failure:
            read()
        assert f"First invalidated by TextFrame.text at committed revision {committed}." in str(failure.value)
    # The frame itself survives and the unchanged text still publishes.
    frame.text = "new"
    assert t.document_revision(prs) == committed + 1
    assert frame.text == "new"


def test_stale_frame_names_its_refetch_path():
    prs = deck([text_shape(2, plain_body("a")), text_shape(3, plain_body("b"))])
    frame = prs.slides[1].shapes[0].text_frame
    prs.slides.remove(prs.slides[1])
    pattern = r"stale text frame handle .* Re-fetch it with prs\.slides\[1\]\.shapes\[0\]\.text_frame\.$"
    with pytest.raises(StaleElementError, match=pattern):
        frame.text
    with pytest.raises(StaleElementError):
        frame._txBody


def test_add_paragraph_goes_before_trailing_ext_list():
    prs = rich_deck()
    frame = frame_of(prs)
    added = frame.add_paragraph()
    assert len(frame.paragraphs) == 3 and added.text == ""
    added.text = "third"
    body = element(slide_xml_of(prs), "p:txBody")
    assert body.index("third") < body.index("<a:extLst>")
    assert body.rstrip().endswith("</a:extLst></p:txBody>")


def test_paragraph_collection_indexing_and_live_iteration():
    prs = deck([text_shape(2, plain_body("a", "b", "c"))])
    paragraphs = frame_of(prs).paragraphs
    assert paragraphs[-1].text == "c"
    assert [p.text for p in paragraphs[::-1]] == ["c", "b", "a"]
    with pytest.raises(IndexError, match="paragraph index out of range"):
        paragraphs[5]
    with pytest.raises(TypeError, match="paragraph indices must be integers or slices"):
        paragraphs["0"]
    seen = []
    for paragraph in frame_of(prs).paragraphs:
        seen.append(paragraph.text)
        if len(seen) == 1:
            frame_of(prs).add_paragraph()
    assert seen == ["a", "b", "c", ""]


@pytest.mark.parametrize("placeholder, replacement, expect, result, text", [
    ("ABCD", "-", None, 1, "x-y\n3tail\nsecond"),
    ("zzz", "-", None, 0, "xABCDy\n3tail\nsecond"),
    ("ytail", "-", None, 0, "xABCDy\n3tail\nsecond"),  # a break ends the searchable text
    ("second", "2nd", 1, 1, "xABCDy\n3tail\n2nd"),
])
def test_try_replace_text(placeholder, replacement, expect, result, text):
    prs = rich_deck()
    frame = frame_of(prs)
    before = t.document_revision(prs)
    assert frame.try_replace_text(placeholder, replacement, expect=expect) == result
    assert frame.text == text
    assert t.document_revision(prs) == before + (1 if result else 0)
    if placeholder == "ABCD":
        runs = frame.paragraphs[0].runs
        assert (runs[0].text, runs[1].text) == ("x-", "y")
        assert runs[1].font.bold is True


def test_try_replace_text_refusals_change_nothing():
    prs = rich_deck()
    frame = frame_of(prs)
    with pytest.raises(QuarnError, match="placeholder must not be empty"):
        frame.try_replace_text("", "x")
    with pytest.raises(ReplacementCountError) as failure:
        frame.try_replace_text("second", "x", expect=3)
    assert (failure.value.expected, failure.value.found) == (3, 1)
    assert frame.text == "xABCDy\n3tail\nsecond"
    assert t.document_revision(prs) == 0


def test_autofit_and_tx_body():
    prs = rich_deck()
    frame = frame_of(prs)
    assert frame.autofit == "normal"
    with pytest.raises(NotImplementedError, match="does not expose lxml"):
        frame._txBody


# ------------------------------------------------------------ body properties

@pytest.mark.parametrize("member, value, read, attribute", [
    ("margin_top", 0, 0, 'lIns="91440"'),  # a unit inset becomes its integer
    ("margin_top", Pt(1), 12700, 'tIns="12700"'),
    ("margin_left", -2147483648, -2147483648, 'lIns="-2147483648"'),
    ("margin_left", None, None, None),
])
def test_margins(member, value, read, attribute):
    prs = rich_deck()
    frame = frame_of(prs)
    assert frame.margin_left == 91440 and frame.margin_right is None and frame.margin_top == 45720
    setattr(frame, member, value)
    assert getattr(frame, member) == read
    body = element(slide_xml_of(prs), "a:bodyPr")
    if attribute:
        assert attribute in body
    else:
        assert "lIns" not in body


@pytest.mark.parametrize("member, value, error, message", [
    ("margin_left", 2147483648, ValueError, "text frame margin must fit a 32-bit EMU coordinate"),
    ("margin_left", 1.5, TypeError, None),
    ("vertical_anchor", 2, ValueError, "vertical anchor must be an MSO_ANCHOR member"),
    ("vertical_anchor", 5, ValueError, "vertical anchor must be an MSO_ANCHOR member"),
    ("auto_size", -2, ValueError, "auto size must be an MSO_AUTO_SIZE member"),
    ("auto_size", 3, ValueError, "auto size must be an MSO_AUTO_SIZE member"),
    ("word_wrap", 1, TypeError, None),
])
def test_body_property_refusals(member, value, error, message):
    prs = rich_deck()
    with pytest.raises(error, match=message):
        setattr(frame_of(prs), member, value)
    assert 'anchor="ctr"' in slide_xml_of(prs)


@pytest.mark.parametrize("member, value, read, xml", [
    ("vertical_anchor", 3, 3, 'anchor="ctr"'),
    ("vertical_anchor", 7, 7, 'anchor="dist"'),
    ("word_wrap", False, False, 'wrap="none"'),
    ("auto_size", 2, 2, '<a:normAutofit fontScale="90000"/>'),
    ("auto_size", 1, 1, "<a:spAutoFit/>"),
    ("auto_size", 0, 0, "<a:noAutofit/>"),
])
def test_body_property_values(member, value, read, xml):
    prs = rich_deck()
    frame = frame_of(prs)
    setattr(frame, member, value)
    assert getattr(frame, member) == read
    assert xml in element(slide_xml_of(prs), "a:bodyPr")


def test_auto_size_normal_from_shape_fit_is_bare():
    prs = deck([text_shape(2, '<p:txBody><a:bodyPr><a:spAutoFit/></a:bodyPr><a:p/></p:txBody>')])
    frame = frame_of(prs)
    frame.auto_size = 2
    assert "<a:normAutofit/>" in element(slide_xml_of(prs), "a:bodyPr")
    frame.auto_size = None
    assert frame.auto_size is None and frame.autofit is None


def test_shape_without_text_body():
    prs = deck(['<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="2" name="c"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr>'
                '<p:spPr/></p:cxnSp>'])
    with pytest.raises(ValueError, match="shape has no text frame"):
        prs.slides[0].shapes[0].text_frame


def test_element_views_of_frame_paragraph_and_run():
    prs = rich_deck()
    frame = frame_of(prs)
    assert frame.element.xml.lstrip().startswith("<p:txBody")
    paragraph = frame.paragraphs[1]
    assert "second" in paragraph.element.xml and "xAB" not in paragraph.element.xml
    assert "CDy" in paragraph.runs[0].element.xml or "second" in paragraph.runs[0].element.xml


def test_an_edit_leaves_the_twins_of_a_shape_and_of_its_text_as_read():
    # Shapes and text bodies read from the same bytes share one record: the
    # shapes of the first two slides are twins whole, the third repeats only
    # the body.
    twin = text_shape(2, plain_body("one", "two"), name="Twin")
    prs = deck([twin, twin, text_shape(3, plain_body("one", "two"))])
    shape = prs.slides[0].shapes[0]
    shape.text_frame.paragraphs[0].runs[0].text = "changed"
    shape.text_frame.paragraphs[1].runs[0].font.bold = True
    shape.left = 12700
    shape.name = "Renamed"
    for prs in (prs, Presentation.from_bytes(prs.to_bytes())):
        first, second, third = (slide.shapes[0] for slide in prs.slides)
        assert first.text_frame.text == "changed\ntwo"
        assert first.text_frame.paragraphs[1].runs[0].font.bold is True
        assert (first.left, first.name) == (12700, "Renamed")
        for other in (second, third):
            assert other.text_frame.text == "one\ntwo"
            assert other.text_frame.paragraphs[1].runs[0].font.bold is None
            assert other.left == 0
        assert second.name == "Twin"
