"""Paragraph content and format, runs and run collections: conversion and
error tables, and what each setter writes."""

import pytest

from quarn import QuarnError, StaleElementError
from quarn import _quarn_testing as t
from quarn.util import Pt

from text_fixtures import deck, element, plain_body, rich_deck, slide_xml_of, text_shape


def paragraph(prs, index=0):
    return prs.slides[0].shapes[0].text_frame.paragraphs[index]


def test_paragraph_text_runs_and_items():
    prs = rich_deck()
    first = paragraph(prs)
    assert first.text == "xABCDy\v3tail"
    runs = first.runs
    assert len(runs) == 3 and [r.text for r in runs] == ["xAB", "CDy", "tail"]
    assert runs[-1].text == "tail" and [r.text for r in runs[::-1]] == ["tail", "CDy", "xAB"]
    assert runs[5:2] == []
    with pytest.raises(IndexError, match="run index out of range"):
        runs[-4]
    for key in ("0", 1.0):
        with pytest.raises(TypeError, match="run indices must be integers or slices"):
            runs[key]


def test_run_subscript_passes_on_index_errors():
    class Broken:
        def __index__(self):
            raise KeyError("boom")

    class Huge:
        def __index__(self):
            return 1 << 70

    runs = paragraph(rich_deck()).runs
    with pytest.raises(KeyError):
        runs[Broken()]
    with pytest.raises(TypeError, match="run indices must be integers or slices"):
        runs[Huge()]


def test_add_run_and_field():
    prs = rich_deck()
    first = paragraph(prs)
    run = first.add_run()
    assert run.text == "" and len(first.runs) == 4
    run.text = "more"
    assert first.runs[3].text == "more"
    first.add_field("slidenum")
    assert first.text.endswith("more")  # a field without text adds nothing to the text
    with pytest.raises(QuarnError, match='field type "SlideNum" is not supported'):
        first.add_field("SlideNum")
    with pytest.raises(QuarnError, match="U\\+0001 at character 2"):
        first.add_field("slidenum", "a\x01")


@pytest.mark.parametrize("value, error, message", [
    (9, ValueError, "paragraph level must be from 0 to 8"),
    (-1, OverflowError, None),
    (256, OverflowError, None),
    (None, TypeError, None),
])
def test_level_refusals(value, error, message):
    with pytest.raises(error, match=message):
        paragraph(rich_deck(), 1).level = value


def test_level_zero_creates_properties():
    prs = deck([text_shape(2, plain_body("a"))])
    assert paragraph(prs).level == 0
    paragraph(prs).level = 0
    assert '<a:pPr lvl="0"/>' in slide_xml_of(prs)
    paragraph(prs).level = 3
    assert paragraph(prs).level == 3


@pytest.mark.parametrize("value, read, token", [
    (1, 1, 'algn="l"'), (2, 2, 'algn="ctr"'), (7, 7, 'algn="justLow"'), (None, None, None),
])
def test_alignment(value, read, token):
    prs = rich_deck()
    paragraph(prs, 1).alignment = value
    assert paragraph(prs, 1).alignment == read
    ppr = element(slide_xml_of(prs), "a:pPr")
    second = slide_xml_of(prs).split("second")[0].rsplit("<a:p>", 1)[1]
    if token:
        assert token in second
    else:
        assert "algn" not in second
    del ppr


@pytest.mark.parametrize("value", [0, 8])
def test_alignment_refusals(value):
    with pytest.raises(ValueError, match="paragraph alignment must be a PP_ALIGN member"):
        paragraph(rich_deck()).alignment = value


def test_none_on_paragraph_without_properties_adds_nothing():
    prs = deck([text_shape(2, plain_body("a"))])
    for member in ("alignment", "line_spacing", "space_before", "left_indent", "bullet_font"):
        setattr(paragraph(prs), member, None)
    assert "<a:pPr" not in slide_xml_of(prs)


# ------------------------------------------------------------ spacing

@pytest.mark.parametrize("member, value, read, xml", [
    ("line_spacing", 1.5, 1.5, '<a:lnSpc><a:spcPct val="150000"/></a:lnSpc>'),
    ("line_spacing", 2, 2.0, '<a:lnSpc><a:spcPct val="200000"/></a:lnSpc>'),
    ("line_spacing", Pt(18), 228600, '<a:lnSpc><a:spcPts val="1800"/></a:lnSpc>'),
    ("space_before", 12700, 12700, '<a:spcBef><a:spcPts val="100"/></a:spcBef>'),
    ("space_before", 1000, 889, '<a:spcBef><a:spcPts val="7"/></a:spcBef>'),
    ("space_before", 1.0, 1.0, '<a:spcBef><a:spcPct val="100000"/></a:spcBef>'),
    ("space_after", 0, 0, '<a:spcAft><a:spcPts val="0"/></a:spcAft>'),
    ("left_indent", 51206400, 51206400, 'marL="51206400"'),
    ("left_indent", True, 1, 'marL="1"'),
    ("first_line_indent", -457200, -457200, 'indent="-457200"'),
])
def test_spacing_and_indents(member, value, read, xml):
    prs = deck([text_shape(2, plain_body("a"))])
    setattr(paragraph(prs), member, value)
    assert getattr(paragraph(prs), member) == read
    assert xml in slide_xml_of(prs)


@pytest.mark.parametrize("member, value, error, message", [
    ("line_spacing", 0, ValueError, "line_spacing must store a positive value"),
    ("line_spacing", 0.000001, ValueError, "line_spacing must store a positive value"),
    ("line_spacing", Pt(0), ValueError, "line_spacing must store a positive value"),
    ("line_spacing", __import__("quarn").Length(100), ValueError, "spacing bare int is EMU"),
    ("line_spacing", 133, ValueError, "spacing must be from 0 to 132 lines"),
    ("line_spacing", -1, ValueError, "spacing must be from 0 to 132 lines"),
    ("line_spacing", float("nan"), ValueError, "spacing must be from 0 to 132 lines"),
    ("line_spacing", True, TypeError, "line_spacing rejects bool"),
    ("space_before", 100, ValueError, "spacing bare int is EMU"),
    ("space_before", -12700, ValueError, "spacing must be from 0 to 1584 points"),
    ("space_before", 20116801, ValueError, "spacing must be from 0 to 1584 points"),
    ("space_after", True, TypeError, "spacing rejects bool as EMU"),
    ("left_indent", -1, ValueError, "left indent must be from 0 to 51206400 EMU"),
    ("right_indent", 51206401, ValueError, "right indent must be from 0 to 51206400 EMU"),
    ("first_line_indent", 51206401, ValueError, "first line indent must be from -51206400 to 51206400 EMU"),
    ("left_indent", 1.5, TypeError, None),
])
def test_spacing_and_indent_refusals(member, value, error, message):
    prs = deck([text_shape(2, plain_body("a"))])
    with pytest.raises(error, match=message):
        setattr(paragraph(prs), member, value)
    assert "<a:pPr" not in slide_xml_of(prs)


def test_stored_percent_spacing_reads():
    assert paragraph(rich_deck(), 1).space_before == 1.5


# ------------------------------------------------------------ bullets

def test_bullets_read_as_stored():
    first = paragraph(rich_deck())
    assert first.bullet is True  # a picture bullet without a modelled choice
    assert first.bullet_size == 0.75
    assert first.auto_number is None and first.bullet_color is None and first.bullet_font is None


@pytest.mark.parametrize("member, value, read, present, absent", [
    ("bullet", "•", "•", ['<a:buChar char="•"/>', "<a:buSzPct"], ["<a:buBlip"]),
    ("bullet", False, False, ["<a:buNone/>"], ["<a:buBlip"]),
    ("bullet", None, None, [], ["<a:buBlip", "<a:buSzPct"]),
    ("auto_number", "romanUcPeriod", "romanUcPeriod", ['<a:buAutoNum type="romanUcPeriod"/>'], ["<a:buBlip"]),
    ("bullet_size", 1.0, 1.0, ['<a:buSzPct val="100000"/>', "<a:buBlip"], []),
    ("bullet_size", 0.755555, 0.75555, ['<a:buSzPct val="75555"/>'], []),
    ("bullet_size", None, None, ["<a:buBlip"], ["<a:buSzPct"]),  # an emptied group keeps the picture
    ("bullet_color", (255, 0, 0), (255, 0, 0), ['<a:buClr><a:srgbClr val="FF0000"/></a:buClr>', "<a:buBlip"], []),
    ("bullet_font", "Wingdings", "Wingdings", ['<a:buFont typeface="Wingdings"/>'], []),
])
def test_bullet_setters(member, value, read, present, absent):
    prs = rich_deck()
    setattr(paragraph(prs), member, value)
    got = getattr(paragraph(prs), member)
    assert (tuple(got) if member == "bullet_color" else got) == read
    ppr = element(slide_xml_of(prs), "a:pPr")
    for text in present:
        assert text in ppr
    for text in absent:
        assert text not in ppr


def test_numbering_start():
    prs = deck([text_shape(2, plain_body("a"))])
    first = paragraph(prs)
    with pytest.raises(ValueError, match="the paragraph is not numbered, set auto_number first"):
        first.auto_number_start = 3
    first.auto_number = "arabicPeriod"
    first.auto_number_start = 3
    first.auto_number = "alphaLcParenR"  # keeps the start
    assert (first.auto_number, first.auto_number_start) == ("alphaLcParenR", 3)
    assert '<a:buAutoNum type="alphaLcParenR" startAt="3"/>' in slide_xml_of(prs)
    first.bullet = "-"
    assert first.auto_number is None and first.auto_number_start is None


@pytest.mark.parametrize("member, value, error, message", [
    ("bullet", True, ValueError, "assign a bullet character, False for no bullet, or None"),
    ("bullet", "", ValueError, "bullet character must not be empty"),
    ("bullet", "\x01", ValueError, "^bullet character holds U\\+0001 at character 1, a character XML 1.0 cannot carry$"),
    ("bullet", 3, TypeError, None),
    ("auto_number", "ArabicPeriod", ValueError, 'such as "arabicPeriod", got "ArabicPeriod"'),
    ("auto_number_start", 0, ValueError, "auto number start must be from 1 to 32767"),
    ("auto_number_start", 32768, ValueError, "auto number start must be from 1 to 32767"),
    ("auto_number_start", 65536, OverflowError, None),
    ("bullet_size", 0.2, ValueError, "bullet size must be from 0.25 to 4.0"),
    ("bullet_size", float("inf"), ValueError, "bullet size must be from 0.25 to 4.0"),
    ("bullet_font", "", ValueError, "font name must not be empty"),
    ("bullet_color", "12345", ValueError, "bullet_color must contain exactly six"),
])
def test_bullet_refusals(member, value, error, message):
    prs = rich_deck()
    with pytest.raises(error, match=message):
        setattr(paragraph(prs), member, value)
    assert "<a:buBlip" in slide_xml_of(prs)


def test_bullet_character_that_xml_cannot_carry_leaves_the_deck_writable():
    prs = rich_deck()
    with pytest.raises(ValueError):
        paragraph(prs).bullet = "a\x01"
    paragraph(prs).bullet = "→"
    assert paragraph(prs).bullet == "→"
    assert "→" in slide_xml_of(prs)


# ------------------------------------------------------------ runs

def test_run_text_in_place_keeps_everything_else():
    prs = rich_deck()
    run = paragraph(prs).runs[0]
    font = run.font
    before = t.document_revision(prs)
    run.text = "a\nb"
    assert run.text == "a\nb" and len(paragraph(prs).runs) == 3
    assert t.document_revision(prs) == before and font.small_caps is True
    with pytest.raises(TypeError):
        run.text = 3
    assert run.text == "a\nb"


def test_run_of_vanished_position_reports_range():
    prs = rich_deck()
    run = paragraph(prs, 1).runs[0]
    font = run.font
    paragraph(prs, 1).runs[0].text = "kept"
    handle = prs.slides[0].shapes[0].text_frame.paragraphs[1].runs
    assert len(handle) == 1
    with pytest.raises(StaleElementError):
        prs.slides[0].shapes[0].text_frame.text = "only"
        run.text
    assert font is not None


def test_master_level_paragraph_members_fail_on_content():
    prs = rich_deck()
    level = prs.slide_master.text_styles.body.level(1)
    for read in (lambda: level.text, lambda: level.level, lambda: level.add_run()):
        with pytest.raises(IndexError, match="paragraph index out of range"):
            read()
    with pytest.raises(IndexError, match="slide index is missing"):
        level.add_field("slidenum")
