"""LineFormat and LineEndFormat on shape outlines: width, dash and end
tables, ends created and removed, line fills and colours, in place."""

import re

import pytest

import quarn
from quarn.dml.color import RGBColor
from quarn.enum.dml import (MSO_ARROWHEAD_LENGTH, MSO_ARROWHEAD_STYLE, MSO_ARROWHEAD_WIDTH,
                            MSO_FILL_TYPE, MSO_LINE_DASH_STYLE)

from test_fill_format import one, sp_pr, revision_change

CUSTOM = '<a:ln w="9525"><a:custDash><a:ds d="100000" sp="50000"/></a:custDash></a:ln>'
ENDS = '<a:ln><a:prstDash val="dot"/><a:headEnd type="oval" w="sm"/><a:tailEnd len="lg"/></a:ln>'


def ln(prs):
    found = re.search(r"<a:ln\b[^>]*/>|<a:ln\b.*?</a:ln>", sp_pr(prs))
    return found.group(0) if found else None


def test_a_shape_without_outline():
    prs, s = one()
    line = s.line
    assert line.width == 0 and isinstance(line.width, quarn.Length)
    assert line.dash_style is None
    assert (line.head_end.type, line.tail_end.width, line.tail_end.length) == (None, None, None)
    line.dash_style = None
    line.tail_end.type = None
    assert ln(prs) is None
    assert revision_change(prs, lambda: setattr(line, "width", None)) == 0
    assert ln(prs) == '<a:ln w="0"/>'


@pytest.mark.parametrize("value, stored", [(12700, "12700"), (20116800, "20116800"), (quarn.Pt(2), "25400")])
def test_width_writes(value, stored):
    prs, s = one(CUSTOM)
    s.line.width = value
    assert f'w="{stored}"' in ln(prs) and "custDash" in ln(prs)
    assert s.line.width == int(stored)


@pytest.mark.parametrize("value, error, message", [
    (20116801, ValueError, "line width must be between 0 and 20116800 EMU, got 20116801$"),
    (-1, ValueError, "got -1$"),
    (1.5, TypeError, None),
])
def test_width_refusals(value, error, message):
    prs, s = one(CUSTOM)
    with pytest.raises(error, match=message):
        s.line.width = value
    assert ln(prs) == CUSTOM


@pytest.mark.parametrize("value, token", [
    (1, "solid"), (2, "sysDash"), (3, "sysDot"), (4, "dash"), (5, "dashDot"), (6, "lgDashDotDot"),
    (7, "lgDash"), (8, "lgDashDot"), (12, "sysDashDot"), (13, "dot"), (14, "sysDashDotDot")])
def test_every_dash_reads_back(value, token):
    prs, s = one(CUSTOM)
    s.line.dash_style = value
    assert f'<a:prstDash val="{token}"/>' in ln(prs) and "custDash" not in ln(prs)
    assert s.line.dash_style == value and isinstance(s.line.dash_style, MSO_LINE_DASH_STYLE)


@pytest.mark.parametrize("value", [0, 9, 10, 11, 15, -1, MSO_LINE_DASH_STYLE.DASH_STYLE_MIXED])
def test_dash_refusals(value):
    prs, s = one(CUSTOM)
    with pytest.raises(ValueError, match="dash style must be an MSO_LINE_DASH_STYLE member other than DASH_STYLE_MIXED"):
        s.line.dash_style = value


def test_custom_dash_reads_none_and_none_removes_any_dash():
    prs, s = one(CUSTOM)
    assert s.line.dash_style is None
    s.line.dash_style = None
    assert ln(prs) == '<a:ln w="9525"/>'


def test_ends_are_created_and_removed():
    prs, s = one()
    tail = s.line.tail_end
    tail.type = MSO_ARROWHEAD_STYLE.OPEN
    assert ln(prs) == '<a:ln><a:tailEnd type="arrow"/></a:ln>'
    tail.type = None
    assert ln(prs) == "<a:ln/>"
    prs, s = one(ENDS)
    head = s.line.head_end
    assert (head.type, head.width, head.length) == (MSO_ARROWHEAD_STYLE.OVAL, MSO_ARROWHEAD_WIDTH.NARROW, None)
    assert s.line.tail_end.length == MSO_ARROWHEAD_LENGTH.LONG
    head.width = None
    assert '<a:headEnd type="oval"/>' in ln(prs)
    head.type = None
    assert "headEnd" not in ln(prs)
    s.line.head_end.type = 1
    assert '<a:headEnd type="none"/>' in ln(prs) and s.line.head_end.type == 1


@pytest.mark.parametrize("member, value, message", [
    ("width", 0, "line end size must be an MSO_ARROWHEAD_WIDTH member"),
    ("width", 4, "MSO_ARROWHEAD_WIDTH"),
    ("length", 4, "line end size must be an MSO_ARROWHEAD_LENGTH member"),
    ("type", 7, "line end type must be an MSO_ARROWHEAD_STYLE member"),
])
def test_end_refusals_come_before_the_liveness_check(member, value, message):
    prs, s = one()
    end = s.line.head_end
    prs.slides[0].shapes.remove(s)
    with pytest.raises(ValueError, match=message):
        setattr(end, member, value)
    with pytest.raises(quarn.StaleElementError, match=r"\.line\.head_end"):
        end.type = 2


def test_line_colour_makes_the_fill_solid_and_fill_views_edit_in_place():
    prs, s = one('<a:ln><a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="000000"/></a:gs>'
                 '<a:gs pos="100000"><a:srgbClr val="FFFFFF"/></a:gs></a:gsLst></a:gradFill></a:ln>')
    with pytest.raises(TypeError, match="fill type _GradFill has no foreground color"):
        s.line.fill.fore_color
    assert revision_change(prs, lambda: setattr(s.line.color, "rgb", "FF0000")) == 0
    assert ln(prs) == '<a:ln><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:ln>'
    assert s.line.fill.type == MSO_FILL_TYPE.SOLID and s.line.color.rgb == RGBColor(255, 0, 0)
    s.line.fill.background()
    assert ln(prs) == "<a:ln><a:noFill/></a:ln>"
    with pytest.raises(TypeError, match="a line cannot take a picture fill"):
        s.line.fill.picture(b"anything")
    prs, s = one()
    s.line.fill.solid()
    assert ln(prs) == "<a:ln><a:solidFill/></a:ln>"


def test_groups_have_no_line():
    from slide_decks import deck
    from test_fill_format import shape
    prs = deck(['<p:grpSp><p:nvGrpSpPr><p:cNvPr id="5" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
                f'<p:grpSpPr/>{shape()}</p:grpSp>'])
    with pytest.raises(ValueError, match="shape has no line"):
        prs.slides[0].shapes[0].line
