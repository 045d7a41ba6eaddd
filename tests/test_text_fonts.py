"""Font members on runs, paragraphs and master text-style levels, and the
master text styles themselves."""

import pytest

from quarn import Length, Presentation, QuarnError, StaleElementError
from quarn import _quarn_testing as t
from quarn.dml.color import RGBColor
from quarn.util import Pt

from text_fixtures import deck, element, part_xml, plain_body, rich_deck, slide_xml_of, text_shape


def run(prs, paragraph=0, index=0):
    return prs.slides[0].shapes[0].text_frame.paragraphs[paragraph].runs[index]


def first_rpr(prs):
    return element(slide_xml_of(prs), "a:rPr")


def test_stored_character_properties_read_as_written():
    font = run(rich_deck()).font
    assert (font.small_caps, font.all_caps) == (True, None)
    assert font.spacing == 54000  # 1.5mm
    assert font.baseline == pytest.approx(0.3)  # 30%
    assert font.name == "Arial" and font.language == "en-GB"
    assert run(rich_deck(), 1, 0).font.strike is True  # dblStrike


@pytest.mark.parametrize("member, value, read, xml", [
    ("bold", True, True, 'b="1"'),
    ("italic", False, False, 'i="0"'),
    ("all_caps", False, False, 'cap="none"'),  # small caps read from the source is unset
    ("all_caps", True, True, 'cap="all"'),
    ("size", Pt(12), 152400, 'sz="1200"'),
    ("size", 152399, 152273, 'sz="1199"'),
    ("size", 50800126, 50800000, 'sz="400000"'),
    ("spacing", Pt(2), 25400, 'spc="200"'),
    ("spacing", -200, -127, 'spc="-1"'),
    ("spacing", 0, 0, 'spc="0"'),
    ("baseline", 0.3, 0.3, 'baseline="30000"'),
    ("baseline", 0.29, 0.28999, 'baseline="28999"'),
    ("baseline", -0.25, -0.25, 'baseline="-25000"'),
    ("name", "Calibri", "Calibri", '<a:latin typeface="Calibri" panose="020B0604020202020204"/>'),
    ("underline", True, True, 'u="sng"'),
    ("underline", False, False, 'u="none"'),
    ("underline", 17, 17, 'u="wavyDbl"'),
    ("language", "fr-FR", "fr-FR", 'lang="fr-FR"'),
    ("east_asian_name", "MS Mincho", "MS Mincho", '<a:ea typeface="MS Mincho"/>'),
])
def test_font_setters(member, value, read, xml):
    prs = rich_deck()
    font = run(prs).font
    setattr(font, member, value)
    got = getattr(font, member)
    if isinstance(read, float):
        assert got == pytest.approx(read)
    else:
        assert got == read
    assert xml in first_rpr(prs)
    assert t.document_revision(prs) == 0


@pytest.mark.parametrize("member, value, error, message", [
    ("bold", 1, TypeError, None),
    ("size", 12, ValueError, "font size must be from 1 to 4000 points"),
    ("size", 50800127, ValueError, "font size must be from 1 to 4000 points"),
    ("size", 1.5, TypeError, None),
    ("spacing", 2, ValueError, "character spacing bare int is EMU"),
    ("spacing", True, TypeError, "character spacing rejects bool"),
    ("spacing", 50800127, ValueError, "character spacing must be from -4000 to 4000 points"),
    ("baseline", 1.5, ValueError, "baseline must be from -1.0 to 1.0, got 1.5$"),
    ("baseline", 2.0, ValueError, "baseline must be from -1.0 to 1.0, got 2$"),
    ("baseline", float("nan"), ValueError, "got NaN$"),
    ("name", "", ValueError, "font name must not be empty"),
    ("name", "a\x01", ValueError, "font name must not be empty"),
    ("underline", 18, ValueError, "underline must be True, False, None, or an MSO_UNDERLINE member"),
    ("underline", -1, ValueError, "underline must be True, False, None, or an MSO_UNDERLINE member"),
    ("underline", "sng", TypeError, None),
    ("language", "en US", ValueError, 'language must be a tag such as "en-US", got "en US"'),
    ("language", "", ValueError, "language must be a tag"),
    ("color", "#12345", ValueError, "Font.color must contain exactly six"),
    ("color", (256, 0, 0), ValueError, "Font.color channels must be integers from 0 to 255"),
    ("color", [1, 2, 3], TypeError, "got list$"),
    ("highlight_color", "nope", ValueError, "^Font.highlight_color must contain"),
])
def test_font_refusals(member, value, error, message):
    prs = rich_deck()
    before = slide_xml_of(prs)
    with pytest.raises(error, match=message):
        setattr(run(prs).font, member, value)
    assert slide_xml_of(prs) == before


def test_none_removes_and_keeps_the_element():
    prs = deck([text_shape(2, '<p:txBody><a:bodyPr/><a:p><a:r><a:rPr b="1"/><a:t>x</a:t></a:r></a:p></p:txBody>')])
    font = run(prs).font
    font.bold = None
    assert "<a:rPr/>" in slide_xml_of(prs)
    font.italic = None
    assert font.italic is None


def test_caps_exclude_each_other_and_strike_keeps_double():
    prs = deck([text_shape(2, plain_body("x"))])
    font = run(prs).font
    font.small_caps = True
    font.all_caps = True
    assert (font.small_caps, font.all_caps) == (None, True)
    assert 'cap="all"' in first_rpr(prs)
    font.strike = True
    assert 'strike="sngStrike"' in first_rpr(prs)
    font.strike = False
    assert font.strike is False
    prs = rich_deck()
    run(prs, 1, 0).font.strike = True
    assert 'strike="dblStrike"' in slide_xml_of(prs)


def test_paragraph_font_is_default_run_properties():
    prs = deck([text_shape(2, '<p:txBody><a:bodyPr/><a:p><a:r><a:rPr b="1"/><a:t>x</a:t></a:r>'
                              '<a:endParaRPr lang="en-US"/></a:p></p:txBody>')])
    paragraph = prs.slides[0].shapes[0].text_frame.paragraphs[0]
    assert paragraph.font.bold is None
    paragraph.font.size = Pt(18)
    xml = slide_xml_of(prs)
    assert '<a:pPr><a:defRPr sz="1800"/></a:pPr>' in xml
    assert '<a:endParaRPr lang="en-US"/>' in xml and '<a:rPr b="1"/>' in xml
    assert run(prs).font.size is None


@pytest.mark.parametrize("value", [(255, 0, 0), RGBColor(255, 0, 0), "#ff0000", "FF0000"])
def test_color_forms_store_one_srgb_fill(value):
    prs = deck([text_shape(2, plain_body("x"))])
    run(prs).font.color = value
    assert '<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>' in first_rpr(prs)


def test_color_replaces_an_unmodelled_colour_instead_of_writing_two():
    prs = rich_deck()
    run(prs).font.color = (0, 0, 255)
    fill = element(first_rpr(prs), "a:solidFill")
    assert fill == '<a:solidFill><a:srgbClr val="0000FF"/></a:solidFill>'
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert run(reopened).text == "xAB"


def test_color_keeps_transforms_and_none_removes_any_fill():
    body = ('<p:txBody><a:bodyPr/><a:p><a:r><a:rPr><a:solidFill><a:srgbClr val="00FF00"><a:alpha val="50000"/>'
            '</a:srgbClr></a:solidFill></a:rPr><a:t>x</a:t></a:r><a:r><a:rPr><a:gradFill><a:gsLst>'
            '<a:gs pos="0"><a:srgbClr val="000000"/></a:gs></a:gsLst></a:gradFill></a:rPr><a:t>y</a:t></a:r>'
            '</a:p></p:txBody>')
    prs = deck([text_shape(2, body)])
    run(prs).font.color = "112233"
    assert '<a:srgbClr val="112233"><a:alpha val="50000"/></a:srgbClr>' in slide_xml_of(prs)
    run(prs, 0, 1).font.color = None
    assert "gradFill" not in slide_xml_of(prs)


def test_highlight_views_share_the_element():
    prs = deck([text_shape(2, plain_body("x"))])
    font = run(prs).font
    assert font.highlight is not font.highlight
    font.highlight = "FFFF00"
    highlight = element(first_rpr(prs), "a:highlight")
    assert highlight.endswith('><a:srgbClr val="FFFF00"/></a:highlight>')
    font.highlight_color = None
    assert "highlight" not in first_rpr(prs)


def test_language_id_goes_through_the_tag_functions(monkeypatch):
    import quarn.enum.lang as lang
    prs = deck([text_shape(2, plain_body("x"))])
    font = run(prs).font
    monkeypatch.setattr(lang, "_to_tag", lambda value: "x y" if value == 1 else None, raising=False)
    monkeypatch.setattr(lang, "_from_tag", lambda tag: ("tag", tag), raising=False)
    font.language_id = 1
    assert font.language == "x y"  # stored as returned, unchecked
    assert font.language_id == ("tag", "x y")
    monkeypatch.setattr(lang, "_to_tag", lambda value: "a\x01", raising=False)
    with pytest.raises(ValueError, match="^language tag holds U\\+0001 at character 2"):
        font.language_id = 2
    assert font.language == "x y"
    monkeypatch.setattr(lang, "_to_tag", lambda value: None, raising=False)
    font.language_id = 3
    assert font.language is None


def test_font_of_vanished_run_reads_none_and_refuses_writes():
    prs = deck([text_shape(2, plain_body("x"))])
    paragraph = prs.slides[0].shapes[0].text_frame.paragraphs[0]
    ghost = paragraph.add_run("y")
    font = ghost.font
    paragraph.runs[0].text = "x"  # in place: the handle stays live
    assert font.bold is None
    paragraph.text = "only"
    with pytest.raises(StaleElementError):
        font.bold


# ------------------------------------------------------------ master styles

def test_master_text_styles_levels():
    prs = Presentation()
    styles = prs.slide_master.text_styles
    body = styles.body
    assert len(body) == 9 and len(styles.other) == 9
    with pytest.raises(ValueError, match="level must be from 1 through 9"):
        body.level(0)
    with pytest.raises(ValueError, match="level must be from 1 through 9"):
        body.level(10)
    with pytest.raises(IndexError, match="text style level index out of range"):
        body[9]
    body[-1].alignment = 3
    assert body.level(9).alignment == 3
    assert body[0].line_spacing == body.level(1).line_spacing


def test_master_level_edits_publish_once_and_reach_the_master_part():
    prs = deck([text_shape(2, plain_body("x"))])
    slide_paragraph = prs.slides[0].shapes[0].text_frame.paragraphs[0]
    title = prs.slide_master.text_styles.title
    before = t.document_revision(prs)
    title.font.bold = True
    assert t.document_revision(prs) == before + 1
    title.font.bold = True
    title.level(1).font.bold = True
    assert t.document_revision(prs) == before + 1
    assert title.level(1).font.bold is True
    assert slide_paragraph.text == "x"  # survives the master edit
    master = part_xml(prs.to_bytes(), "ppt/slideMasters/slideMaster1.xml")
    assert 'b="1"' in element(element(master, "p:titleStyle"), "a:lvl1pPr")


def test_layout_placeholder_edit_reaches_the_saved_layout():
    prs = Presentation()
    layout = prs.slide_layouts[0]
    shape = next(s for s in layout.shapes if s.has_text_frame)
    paragraph = shape.text_frame.paragraphs[0]
    paragraph.runs[0].font.bold = True if len(paragraph.runs) else None
    if not len(paragraph.runs):
        paragraph.font.bold = True
    shape.text_frame.paragraphs[0].alignment = 3
    data = prs.to_bytes()
    reopened = Presentation.from_bytes(data)
    again = next(s for s in reopened.slide_layouts[0].shapes if s.has_text_frame).text_frame.paragraphs[0]
    assert again.alignment == 3
    assert (again.runs[0].font.bold if len(again.runs) else again.font.bold) is True


def test_layout_placeholder_text_reaches_the_saved_layout():
    prs = Presentation()
    shape = next(s for s in prs.slide_layouts[0].shapes if s.has_text_frame)
    shape.text_frame.text = "Layout title"
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert next(s for s in reopened.slide_layouts[0].shapes if s.has_text_frame).text_frame.text == "Layout title"


def test_stale_font_reports_bad_value_first():
    prs = deck([text_shape(2, plain_body("x")), text_shape(3, plain_body("y"))])
    font = prs.slides[1].shapes[0].text_frame.paragraphs[0].runs[0].font
    prs.slides.remove(prs.slides[1])
    with pytest.raises(ValueError, match="font size"):
        font.size = 1
    with pytest.raises(StaleElementError, match=r"stale font handle .*\.runs\[0\]\.font\.$"):
        font.size = Pt(12)
    assert isinstance(Length(1), int)
