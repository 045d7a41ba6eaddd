"""ShadowFormat: getters by effect-list state, the default shadow, in-place
setters that keep the revision, the effectDag refusals and the shadow
colour."""

import re

import pytest

import quarn
from quarn import _quarn_testing as t
from quarn.dml.color import RGBColor

from test_fill_format import shape, one, sp_pr, revision_change
from slide_decks import deck

SHADOW = ('<a:effectLst><a:glow rad="1"><a:srgbClr val="FF0000"/></a:glow>'
          '<a:outerShdw blurRad="12700" dist="25400" dir="5400000" algn="ctr" rotWithShape="0">'
          '<a:srgbClr val="000000"><a:alpha val="30000"/><a:lumMod val="50000"/><a:alpha val="70000"/>'
          '</a:srgbClr></a:outerShdw></a:effectLst>')
BARE = '<a:effectLst><a:outerShdw><a:prstClr val="black"/></a:outerShdw></a:effectLst>'
SCRGB = '<a:effectLst><a:outerShdw><a:scrgbClr r="0" g="0" b="0"/></a:outerShdw></a:effectLst>'
DAG = '<a:effectDag xmlns:x="http://schemas.openxmlformats.org/drawingml/2006/main"/>'
PREFIXED_DAG = '<d:effectDag xmlns:d="http://schemas.openxmlformats.org/drawingml/2006/main"/>'

MEMBERS = ("inherit", "visible", "alpha", "blur_radius", "distance", "direction", "align",
           "rotate_with_shape")


@pytest.mark.parametrize("sppr, expected", [
    ("", (True, False, None, None, None, None, None, None)),
    ("<a:effectLst/>", (False, False, None, None, None, None, None, None)),
    (SHADOW, (False, True, 0.7, 12700, 25400, 90.0, "ctr", False)),
    (BARE, (False, True, 1.0, 0, 0, 0.0, "b", True)),
    (SCRGB, (False, True, None, 0, 0, 0.0, "b", True)),
])
def test_getters_by_state(sppr, expected):
    _, s = one(sppr)
    shadow = s.shadow
    assert tuple(getattr(shadow, name) for name in MEMBERS) == pytest.approx(expected)
    assert type(shadow.color).__name__ == "ColorFormat"


def test_a_setter_adds_the_default_shadow_in_place():
    prs, s = one()
    shadow, fill = s.shadow, s.fill
    assert revision_change(prs, lambda: setattr(shadow, "distance", 25400)) == 0
    assert (shadow.blur_radius, shadow.distance, shadow.direction, shadow.align,
            shadow.rotate_with_shape) == (50800, 25400, 45.0, "tl", False)
    assert shadow.alpha == pytest.approx(0.4)
    assert fill.type is None  # handles stay live
    assert ('<a:effectLst><a:outerShdw blurRad="50800" dist="25400" dir="2700000" algn="tl" '
            'rotWithShape="0"><a:prstClr val="black"><a:alpha val="40000"/></a:prstClr>'
            '</a:outerShdw></a:effectLst>') in sp_pr(prs)


@pytest.mark.parametrize("value, stored", [(0.5, ["50000"]), (1.0, []), (0.0, ["0"]), (0.123456, ["12346"])])
def test_alpha_writes_one_alpha_after_the_other_transforms(value, stored):
    prs, s = one(SHADOW)
    s.shadow.alpha = value
    colour = re.search(r"<a:outerShdw[^>]*>(.*)</a:outerShdw>", sp_pr(prs)).group(1)
    assert re.findall(r'<a:alpha val="(\d+)"/>', colour) == stored
    assert colour.startswith('<a:srgbClr val="000000"><a:lumMod val="50000"/>')


@pytest.mark.parametrize("member, value, error, message", [
    ("alpha", 1.0000001, ValueError, "shadow alpha must be between 0.0 and 1.0, got 1.0000001"),
    ("alpha", float("nan"), ValueError, "got NaN"),
    ("alpha", 2.0, ValueError, "got 2$"),
    ("direction", float("inf"), ValueError, "shadow direction must be a finite number of degrees"),
    ("distance", -1, ValueError, "shadow distance must be between 0 and 27273042316900 EMU, got -1$"),
    ("blur_radius", 27273042316901, ValueError, "shadow blur_radius must be between"),
    ("distance", None, TypeError, None),
    ("distance", 1.5, TypeError, None),
    ("align", "CTR", ValueError, r'shadow align must be one of tl, t, tr, l, ctr, r, bl, b, br, got "CTR"'),
    ("rotate_with_shape", 1, TypeError, None),
])
def test_setter_refusals(member, value, error, message):
    prs, s = one()
    with pytest.raises(error, match=message):
        setattr(s.shadow, member, value)
    assert s.shadow.inherit is True


@pytest.mark.parametrize("value, stored, reads", [
    (45, "2700000", 45.0), (-90, "16200000", 270.0), (360, "0", 0.0), (720.5, "30000", 0.5)])
def test_direction_is_normalised(value, stored, reads):
    prs, s = one(BARE)
    s.shadow.direction = value
    assert f'dir="{stored}"' in sp_pr(prs)
    assert s.shadow.direction == pytest.approx(reads)


def test_length_bounds_and_alignment():
    prs, s = one(BARE)
    s.shadow.blur_radius = 27273042316900
    s.shadow.align = "br"
    s.shadow.rotate_with_shape = True
    written = sp_pr(prs)
    assert 'blurRad="27273042316900"' in written and 'algn="br"' in written and 'rotWithShape="1"' in written


def test_inherit_and_visible_transitions():
    prs, s = one(SHADOW)
    s.shadow.visible = False
    written = sp_pr(prs)
    assert "outerShdw" not in written and "<a:glow" in written
    s.shadow.visible = True
    assert s.shadow.distance == 38100
    s.shadow.inherit = True
    assert "effectLst" not in sp_pr(prs)
    s.shadow.visible = False
    assert "effectLst" not in sp_pr(prs)
    s.shadow.inherit = False
    assert "<a:effectLst/>" in sp_pr(prs)
    s.shadow.inherit = False
    assert s.shadow.inherit is False and s.shadow.visible is False


def test_scrgb_shadow_colour_refuses_alpha_until_replaced():
    prs, s = one(SCRGB)
    with pytest.raises(ValueError, match="shadow colour is an a:scrgbClr or a:hslClr"):
        s.shadow.alpha = 0.5
    s.shadow.color.rgb = "102030"
    written = sp_pr(prs)
    assert "scrgbClr" not in written and '<a:srgbClr val="102030"/>' in written
    s.shadow.alpha = 0.5
    assert s.shadow.alpha == pytest.approx(0.5)


def test_shadow_colour_on_a_shape_without_shadow():
    prs, s = one()
    s.shadow.color.rgb = RGBColor(1, 2, 3)
    assert '<a:srgbClr val="010203"><a:alpha val="40000"/></a:srgbClr>' in sp_pr(prs)
    prs, s = one()
    s.shadow.color.theme_color = "accent1"
    assert '<a:schemeClr val="accent1"><a:alpha val="40000"/></a:schemeClr>' in sp_pr(prs)
    prs, s = one()
    assert s.shadow.color.rgb is None
    with pytest.raises(ValueError, match=r"ShadowFormat\.color\.brightness requires a modeled explicit colour"):
        s.shadow.color.brightness = 0.2
    assert s.shadow.inherit is True


@pytest.mark.parametrize("dag", [DAG, PREFIXED_DAG])
def test_effect_dag_refusals(dag):
    prs, s = one(dag)
    with pytest.raises(quarn.QuarnError, match="the shape carries an a:effectDag, which excludes an a:effectLst"):
        s.shadow.visible = True
    with pytest.raises(quarn.QuarnError, match="set effects failed"):
        s.shadow.distance = 5
    s.shadow.inherit = True  # removing nothing meets no refusal
    assert "effectLst" not in sp_pr(prs)


def test_group_shadow_and_its_effect_dag():
    group = ('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="5" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
             f'<p:grpSpPr>{{}}</p:grpSpPr>{shape()}</p:grpSp>')
    prs = deck([group.format("")])
    g = prs.slides[0].shapes[0]
    g.shadow.visible = True
    assert g.shadow.distance == 38100
    prs = deck([group.format(DAG)])
    g = prs.slides[0].shapes[0]
    with pytest.raises(quarn.QuarnError, match="invalid value: p:grpSpPr carries an a:effectDag"):
        g.shadow.visible = True
    g.shadow.inherit = True
    assert g.shadow.inherit is True


def test_a_stale_shadow():
    prs, s = one(SHADOW)
    shadow = s.shadow
    prs.slides[0].shapes.remove(s)
    with pytest.raises(quarn.StaleElementError, match=r"\.shadow"):
        shadow.visible
