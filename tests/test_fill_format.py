"""FillFormat and ColorFormat over shape, background and font owners: every
fill state, the built-in fills, transparency, colours, pictures and the
no-change rule."""

import re

import pytest

import quarn
from quarn import _quarn_testing as t
from quarn.dml.color import RGBColor
from quarn.enum.dml import MSO_COLOR_TYPE, MSO_FILL_TYPE, MSO_PATTERN_TYPE, MSO_THEME_COLOR

from export_decks import png
from package_entries import entries, rewrite
from slide_decks import deck, SlideSpec

SOLID = '<a:solidFill><a:srgbClr val="112233"/></a:solidFill>'
HSL = '<a:solidFill><a:hslClr hue="0" sat="100000" lum="50000"/></a:solidFill>'
SCRGB = '<a:solidFill><a:scrgbClr r="0" g="0" b="0"/></a:solidFill>'
PATTERN = ('<a:pattFill prst="dkHorz"><a:fgClr><a:schemeClr val="accent2"/></a:fgClr>'
           '<a:bgClr><a:srgbClr val="FFFFFF"/></a:bgClr></a:pattFill>')
GRADIENT = ('<a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs>'
            '<a:gs pos="50000"><a:srgbClr val="00FF00"/></a:gs>'
            '<a:gs pos="100000"><a:srgbClr val="0000FF"/></a:gs></a:gsLst>'
            '<a:lin ang="5400000" scaled="0"/></a:gradFill>')
BLIP = '<a:blipFill><a:blip r:embed="rId9"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>'


def shape(sppr="", shape_id=2):
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{shape_id}" name="Shape {shape_id}"/><p:cNvSpPr/><p:nvPr/>'
            f'</p:nvSpPr><p:spPr><a:prstGeom prst="rect"><a:avLst/></a:prstGeom>{sppr}</p:spPr></p:sp>')


def one(sppr=""):
    prs = deck([shape(sppr)])
    return prs, prs.slides[0].shapes[0]


def slide_part(prs):
    return entries(prs.to_bytes())["ppt/slides/slide1.xml"].decode()


def sp_pr(prs):
    return re.search(r"<p:spPr>(.*?)</p:spPr>", slide_part(prs)).group(1)


def revision_change(prs, action):
    before = t.document_revision(prs)
    action()
    return t.document_revision(prs) - before


# ------------------------------------------------------------------ type

@pytest.mark.parametrize("sppr, expected", [
    ("", None),
    ("<a:noFill/>", MSO_FILL_TYPE.BACKGROUND),
    (SOLID, MSO_FILL_TYPE.SOLID),
    (HSL, MSO_FILL_TYPE.SOLID),
    (GRADIENT, MSO_FILL_TYPE.GRADIENT),
    (PATTERN, MSO_FILL_TYPE.PATTERNED),
    (BLIP, MSO_FILL_TYPE.PICTURE),
])
def test_type_by_state(sppr, expected):
    _, s = one(sppr)
    assert s.fill.type == expected


# ------------------------------------------------- the changing methods

@pytest.mark.parametrize("sppr", ["", "<a:noFill/>", SOLID, GRADIENT, PATTERN, BLIP])
@pytest.mark.parametrize("method, expected, element", [
    ("solid", MSO_FILL_TYPE.SOLID, "a:solidFill"),
    ("background", MSO_FILL_TYPE.BACKGROUND, "a:noFill"),
    ("gradient", MSO_FILL_TYPE.GRADIENT, "a:gradFill"),
    ("patterned", MSO_FILL_TYPE.PATTERNED, "a:pattFill"),
])
def test_every_method_from_every_state(sppr, method, expected, element):
    prs, s = one(sppr)
    already = sppr.startswith("<" + element)
    changes = revision_change(prs, lambda: getattr(s.fill, method)())
    assert s.fill.type == expected
    assert changes == (0 if already else 1)
    # The fill handle and the shape stay live across the publication.
    assert s.fill.type == expected and s.name == "Shape 2"
    written = sp_pr(prs)
    assert len(re.findall(r"<a:(?:noFill|solidFill|gradFill|pattFill|blipFill)\b", written)) == 1, written
    if already:
        assert sppr in written


def test_solid_keeps_a_solid_and_empties_a_gradient():
    prs, s = one(SOLID)
    s.fill.solid()
    assert s.fill.fore_color.rgb == RGBColor(0x11, 0x22, 0x33)
    prs, s = one(GRADIENT)
    s.fill.solid()
    assert "<a:solidFill/>" in sp_pr(prs)
    assert s.fill.transparency == 0.0
    assert s.fill.fore_color.type is None


def test_builtin_gradient_and_pattern():
    prs, s = one()
    s.fill.gradient()
    written = sp_pr(prs)
    assert 'rotWithShape="1"' in written
    assert re.findall(r'<a:gs pos="(\d+)"><a:schemeClr val="(\w+)"', written) == [
        ("0", "accent1"), ("100000", "accent1")]
    assert '<a:lin ang="16200000" scaled="0"/>' in written
    s.fill.patterned()
    assert s.fill.pattern == MSO_PATTERN_TYPE.PERCENT_5 and s.fill.pattern == 1
    assert s.fill.fore_color.rgb == RGBColor(0, 0, 0)
    assert s.fill.back_color.rgb == RGBColor(0xFF, 0xFF, 0xFF)


@pytest.mark.parametrize("sppr, expected", [
    (PATTERN, 13),
    ('<a:pattFill><a:fgClr><a:srgbClr val="000000"/></a:fgClr></a:pattFill>', None),
    ('<a:pattFill prst="sparkles"/>', None),
])
def test_pattern_reads(sppr, expected):
    _, s = one(sppr)
    assert s.fill.pattern == expected


def test_pattern_setter_checks_the_value_before_the_fill():
    prs, s = one(SOLID)
    for bad in (0, 55, -1):
        with pytest.raises(ValueError, match="pattern must be an MSO_PATTERN_TYPE member other than MIXED"):
            s.fill.pattern = bad
    with pytest.raises(TypeError, match=r"fill type _SolidFill has no pattern, call \.patterned\(\) first"):
        s.fill.pattern = 13
    with pytest.raises(OverflowError):
        s.fill.pattern = 2**40
    prs, s = one(PATTERN)
    s.fill.pattern = MSO_PATTERN_TYPE.DIAGONAL_CROSS
    assert s.fill.pattern == 54
    written = sp_pr(prs)
    assert 'prst="diagCross"' in written and 'val="accent2"' in written


@pytest.mark.parametrize("sppr, member, message", [
    ("", "fore_color", "fill type _NoneFill has no foreground color"),
    ("<a:noFill/>", "fore_color", "fill type _NoFill has no foreground color"),
    (GRADIENT, "fore_color", "fill type _GradFill has no foreground color"),
    (BLIP, "fore_color", "fill type _BlipFill has no foreground color"),
    (SOLID, "back_color", r"fill type _SolidFill has no pattern, call \.patterned\(\) first"),
    ("", "pattern", "fill type _NoneFill has no pattern"),
])
def test_members_that_need_another_fill(sppr, member, message):
    _, s = one(sppr)
    with pytest.raises(TypeError, match=message):
        getattr(s.fill, member)


# ---------------------------------------------------------- transparency

@pytest.mark.parametrize("sppr, expected", [
    ("", None),
    (GRADIENT, None),
    (SOLID, 0.0),
    ("<a:solidFill/>", 0.0),
    ('<a:solidFill><a:srgbClr val="000000"><a:alpha val="40000"/></a:srgbClr></a:solidFill>', 0.6),
    ('<a:solidFill><a:srgbClr val="000000"><a:alpha val="80000"/><a:alphaMod val="50000"/>'
     '</a:srgbClr></a:solidFill>', 0.6),
    ('<a:solidFill><a:srgbClr val="000000"><a:alpha val="90000"/><a:alphaOff val="30000"/>'
     '</a:srgbClr></a:solidFill>', 0.0),
])
def test_transparency_reads(sppr, expected):
    _, s = one(sppr)
    assert s.fill.transparency == (None if expected is None else pytest.approx(expected))


@pytest.mark.parametrize("value, alpha", [
    (0.5, "50000"), (0.0, None), (1.0, "0"),
    # Halves to even, as the other stored fractions: truncation gave 19999 and 44999.
    (0.8, "20000"), (0.55, "45000"),
])
def test_transparency_writes(value, alpha):
    prs, s = one('<a:solidFill><a:srgbClr val="123456"><a:alphaMod val="50000"/><a:lumMod val="75000"/>'
                 '</a:srgbClr></a:solidFill>')
    s.fill.transparency = value
    written = sp_pr(prs)
    assert "alphaMod" not in written and '<a:lumMod val="75000"/>' in written
    assert re.findall(r'<a:alpha val="(\d+)"/>', written) == ([] if alpha is None else [alpha])
    assert s.fill.transparency == pytest.approx(value, abs=1e-5)


def test_transparency_on_an_empty_solid_adds_black():
    prs, s = one("<a:solidFill/>")
    s.fill.transparency = 0.25
    assert '<a:srgbClr val="000000"><a:alpha val="75000"/></a:srgbClr>' in sp_pr(prs)


@pytest.mark.parametrize("sppr, value, error, message", [
    (SOLID, float("nan"), ValueError, "transparency must be finite and from zero to one"),
    (SOLID, 1.5, ValueError, "transparency must be finite and from zero to one"),
    (SOLID, -0.1, ValueError, "transparency must be finite and from zero to one"),
    (GRADIENT, 0.5, TypeError, "transparency requires a solid fill"),
    # An unmodelled colour would otherwise get a black one beside it.
    (HSL, 0.5, ValueError, "fill colour is an a:scrgbClr or a:hslClr, which quarn does not model"),
    (SCRGB, 0.5, ValueError, "fill colour is an a:scrgbClr or a:hslClr"),
])
def test_transparency_refusals(sppr, value, error, message):
    prs, s = one(sppr)
    before = sp_pr(prs)
    with pytest.raises(error, match=message):
        s.fill.transparency = value
    assert sp_pr(prs) == before


# ---------------------------------------------------------------- colours

@pytest.mark.parametrize("sppr, rgb, kind, theme, brightness", [
    (SOLID, RGBColor(0x11, 0x22, 0x33), MSO_COLOR_TYPE.RGB, MSO_THEME_COLOR.NOT_THEME_COLOR, 0.0),
    (PATTERN, None, MSO_COLOR_TYPE.SCHEME, MSO_THEME_COLOR.ACCENT_2, 0.0),
    ('<a:solidFill><a:schemeClr val="tx1"><a:lumMod val="60000"/><a:lumOff val="40000"/></a:schemeClr>'
     '</a:solidFill>', None, MSO_COLOR_TYPE.SCHEME, MSO_THEME_COLOR.TEXT_1, 0.4),
    ('<a:solidFill><a:prstClr val="red"><a:lumMod val="75000"/></a:prstClr></a:solidFill>',
     None, MSO_COLOR_TYPE.PRESET, MSO_THEME_COLOR.NOT_THEME_COLOR, -0.25),
    ('<a:solidFill><a:sysClr val="windowText" lastClr="000000"/></a:solidFill>',
     None, MSO_COLOR_TYPE.SYSTEM, MSO_THEME_COLOR.NOT_THEME_COLOR, 0.0),
])
def test_colour_getters(sppr, rgb, kind, theme, brightness):
    _, s = one(sppr)
    color = s.fill.fore_color
    assert (color.rgb, color.type, color.theme_color) == (rgb, kind, theme)
    assert color.brightness == pytest.approx(brightness)


@pytest.mark.parametrize("sppr", [HSL, SCRGB, "<a:solidFill/>"])
def test_an_unmodelled_or_missing_colour_reads_as_none(sppr):
    _, s = one(sppr)
    color = s.fill.fore_color
    assert (color.rgb, color.type, color.brightness) == (None, None, None)
    with pytest.raises(AttributeError, match=r"FillFormat\.fore_color\.theme_color has no direct color"):
        color.theme_color
    with pytest.raises(ValueError, match=r"FillFormat\.fore_color\.brightness requires a modeled explicit colour"):
        color.brightness = 0.5


@pytest.mark.parametrize("sppr", [HSL, SCRGB])
@pytest.mark.parametrize("attribute, value, expected", [
    ("rgb", "#aBcDeF", '<a:srgbClr val="ABCDEF"/>'),
    ("theme_color", "accent3", '<a:schemeClr val="accent3"/>'),
])
def test_a_written_colour_replaces_an_unmodelled_one(sppr, attribute, value, expected):
    prs, s = one(sppr)
    setattr(s.fill.fore_color, attribute, value)
    written = sp_pr(prs)
    assert f"<a:solidFill>{expected}</a:solidFill>" in written
    assert "hslClr" not in written and "scrgbClr" not in written


def test_pattern_colours_replace_unmodelled_ones():
    prs, s = one('<a:pattFill prst="cross"><a:fgClr><a:hslClr hue="0" sat="0" lum="0"/></a:fgClr>'
                 '<a:bgClr><a:scrgbClr r="0" g="0" b="0"/></a:bgClr></a:pattFill>')
    s.fill.fore_color.rgb = (1, 2, 3)
    s.fill.back_color.rgb = RGBColor(4, 5, 6)
    written = sp_pr(prs)
    assert '<a:fgClr><a:srgbClr val="010203"/></a:fgClr><a:bgClr><a:srgbClr val="040506"/></a:bgClr>' in written


def test_rgb_keeps_srgb_transforms_and_drops_scheme_ones():
    prs, s = one('<a:solidFill><a:srgbClr val="000000"><a:alpha val="50000"/></a:srgbClr></a:solidFill>')
    s.fill.fore_color.rgb = "102030"
    assert '<a:srgbClr val="102030"><a:alpha val="50000"/></a:srgbClr>' in sp_pr(prs)
    prs, s = one('<a:solidFill><a:schemeClr val="accent1"><a:lumMod val="60000"/><a:lumOff val="40000"/>'
                 '</a:schemeClr></a:solidFill>')
    s.fill.fore_color.rgb = "102030"
    assert '<a:solidFill><a:srgbClr val="102030"/></a:solidFill>' in sp_pr(prs)


@pytest.mark.parametrize("value, error, message", [
    ("12345", ValueError, "must contain exactly six ASCII hexadecimal digits"),
    ("1234567", ValueError, "must contain exactly six ASCII hexadecimal digits"),
    ((256, 0, 0), ValueError, "channels must be integers from 0 to 255"),
    ((-1, 0, 0), ValueError, "channels must be integers from 0 to 255"),
    ([26, 43, 60], TypeError, "got list"),
    (None, TypeError, r"FillFormat\.fore_color\.rgb accepts RGBColor.*got NoneType"),
])
def test_rgb_refusals(value, error, message):
    prs, s = one(SOLID)
    with pytest.raises(error, match=message):
        s.fill.fore_color.rgb = value
    assert s.fill.fore_color.rgb == RGBColor(0x11, 0x22, 0x33)


@pytest.mark.parametrize("value, error, message", [
    (0, ValueError, r"FillFormat\.fore_color\.theme_color is not a supported MSO_THEME_COLOR"),
    (17, ValueError, "is not a supported MSO_THEME_COLOR"),
    (True, TypeError, "accepts a supported theme string or MSO_THEME_COLOR, got bool"),
    (None, TypeError, "got NoneType"),
    (2**40, TypeError, "got int"),
    ("accent9", ValueError, "is not a supported theme token"),
])
def test_theme_color_refusals(value, error, message):
    _, s = one(SOLID)
    with pytest.raises(error, match=message):
        s.fill.fore_color.theme_color = value


def test_theme_color_writes_and_the_placeholder_token():
    prs, s = one(SOLID)
    s.fill.fore_color.theme_color = MSO_THEME_COLOR.ACCENT_6
    assert s.fill.fore_color.theme_color == MSO_THEME_COLOR.ACCENT_6
    s.fill.fore_color.theme_color = "phClr"
    assert '<a:schemeClr val="phClr"/>' in sp_pr(prs)
    with pytest.raises(NotImplementedError, match="cannot project scheme token phClr"):
        s.fill.fore_color.theme_color


@pytest.mark.parametrize("value, transforms, reads", [
    (-0.25, ['lumMod val="75000"'], -0.25),
    (0.4, ['lumMod val="60000"', 'lumOff val="40000"'], 0.4),
    (0.0, [], 0.0),
    (-0.0, [], 0.0),
])
def test_brightness_writes(value, transforms, reads):
    prs, s = one('<a:solidFill><a:srgbClr val="000000"><a:lumOff val="10000"/><a:alpha val="5000"/>'
                 '<a:lumMod val="20000"/></a:srgbClr></a:solidFill>')
    s.fill.fore_color.brightness = value
    written = sp_pr(prs)
    assert re.findall(r"<a:(lum\w+ val=\"\d+\")/>", written) == transforms
    assert '<a:alpha val="5000"/>' in written
    assert s.fill.fore_color.brightness == pytest.approx(reads)


@pytest.mark.parametrize("value, error", [
    (True, TypeError), ("0.5", TypeError), (1.5, ValueError), (float("inf"), ValueError)])
def test_brightness_refusals(value, error):
    _, s = one(SOLID)
    with pytest.raises(error, match=r"FillFormat\.fore_color\.brightness"):
        s.fill.fore_color.brightness = value


def test_a_colour_equal_to_the_current_one_publishes_nothing():
    prs, s = one(SOLID)
    assert revision_change(prs, lambda: setattr(s.fill.fore_color, "rgb", "112233")) == 0
    assert revision_change(prs, lambda: setattr(s.fill.fore_color, "rgb", "112234")) == 1


def test_foreground_write_needs_a_solid_or_pattern():
    _, s = one(SOLID)
    color = s.fill.fore_color
    s.fill.gradient()
    with pytest.raises(TypeError, match="fill type _GradFill has no foreground color"):
        color.rgb = "000000"


def test_font_colour_through_the_colour_view():
    prs = deck([shape() .replace("</p:sp>", "<p:txBody><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p>"
                                 "</p:txBody></p:sp>")])
    font = prs.slides[0].shapes[0].text_frame.paragraphs[0].runs[0].font
    font.color.rgb = "0A0B0C"
    assert font.color.rgb == RGBColor(10, 11, 12) and font.color.type == MSO_COLOR_TYPE.RGB
    font.color.brightness = 0.5
    assert font.color.brightness == pytest.approx(0.5)
    font.color.theme_color = MSO_THEME_COLOR.ACCENT_1
    assert font.color.theme_color == MSO_THEME_COLOR.ACCENT_1
    font.color.rgb = None
    assert font.color.type is None


# ------------------------------------------------------------- pictures

def test_a_picture_fill_is_stored_once_and_pruned_when_replaced():
    prs = deck([shape() + shape(shape_id=3)])
    first, second = prs.slides[0].shapes
    image = png(3, 3)
    first.fill.picture(image)
    second.fill.picture(image)
    assert first.fill.type == MSO_FILL_TYPE.PICTURE
    names = entries(prs.to_bytes())
    media = [name for name in names if name.startswith("ppt/media/")]
    assert len(media) == 1
    rels = names["ppt/slides/_rels/slide1.xml.rels"].decode()
    assert rels.count("relationships/image") == 1
    first.fill.solid()
    assert [n for n in entries(prs.to_bytes()) if n.startswith("ppt/media/")] == media
    second.fill.background()
    names = entries(prs.to_bytes())
    assert not [n for n in names if n.startswith("ppt/media/")]
    assert "relationships/image" not in names["ppt/slides/_rels/slide1.xml.rels"].decode()


def test_picture_refusals():
    prs, s = one(SOLID)
    with pytest.raises(quarn.QuarnError, match="unsupported image bytes"):
        s.fill.picture(b"not an image")
    assert s.fill.type == MSO_FILL_TYPE.SOLID


# ------------------------------------------------------------ backgrounds

def test_background_fill_of_a_slide():
    prs = deck([shape()])
    fill = prs.slides[0].background.fill
    assert fill.type is None
    fill.solid()
    fill.fore_color.rgb = "00FF00"
    assert '<p:bg><p:bgPr><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill>' in slide_part(prs)
    assert prs.slides[0].background.fill.fore_color.rgb == RGBColor(0, 255, 0)


def test_a_bgref_background_reads_no_fill_and_is_replaced():
    prs = deck([SlideSpec(shape(), background=True)])
    data = slide_part(prs)
    bg_ref = ('<p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef></p:bg>')
    changed = data.replace(re.search(r"<p:bg>.*?</p:bg>", data).group(0), bg_ref)
    prs = quarn.Presentation.from_bytes(rewrite(prs.to_bytes(), {"ppt/slides/slide1.xml": changed.encode()}))
    fill = prs.slides[0].background.fill
    assert fill.type is None
    fill.patterned()
    written = slide_part(prs)
    assert "bgRef" not in written
    assert re.search(r'<p:bg><p:bgPr[^>]*><a:pattFill prst="pct5">', written)


# -------------------------------------------------------------- liveness

def test_a_fill_of_a_removed_shape_is_stale():
    prs, s = one(SOLID)
    fill, color = s.fill, s.fill.fore_color
    prs.slides[0].shapes.remove(s)
    with pytest.raises(quarn.StaleElementError, match=r"\.fill"):
        fill.type
    with pytest.raises(quarn.StaleElementError):
        fill.solid()
    with pytest.raises(quarn.StaleElementError):
        color.rgb


def test_groups_read_no_fill_and_refuse_one():
    prs = deck(['<p:grpSp><p:nvGrpSpPr><p:cNvPr id="5" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
                f'<p:grpSpPr/>{shape()}</p:grpSp>'])
    group = prs.slides[0].shapes[0]
    with pytest.raises(ValueError, match="shape has no fill"):
        group.fill
