"""The members of Shape that read and edit one element: placement getters,
identity and accessibility, text, the style's effect index, connector end
points, the kind of a shape and the views it hands out."""

import re

import pytest

import quarn
from quarn import _quarn_testing as t
from quarn.enum.shapes import MSO_SHAPE, MSO_SHAPE_TYPE, PP_PLACEHOLDER

from package_entries import entries
import shape_fixtures as f
from slide_decks import deck


def one(shape_xml):
    prs = deck([shape_xml])
    return prs, prs.slides[0].shapes[0]


def slide_part(prs):
    return entries(prs.to_bytes())["ppt/slides/slide1.xml"].decode()


def revision_change(prs, action):
    before = t.document_revision(prs)
    action()
    return t.document_revision(prs) - before


# ---------------------------------------------------------------- placement

@pytest.mark.parametrize("transform, expected", [
    ("", (None, None, None, None, 0.0, False, False)),
    (f.xfrm((10, 20), (30, 40)), (10, 20, 30, 40, 0.0, False, False)),
    (f.xfrm((10, 20)), (10, 20, None, None, 0.0, False, False)),
    (f.xfrm(ext=(30, 40), rot=5400000, flip_h=True), (None, None, 30, 40, 90.0, True, False)),
    (f.xfrm((0, 0), (1, 1), rot=-5400000, flip_v=True), (0, 0, 1, 1, 270.0, False, True)),
    (f.xfrm((0, 0), (1, 1), rot=21600000), (0, 0, 1, 1, 0.0, False, False)),
    (f.xfrm((-5, 0), (1, 1), rot=30), (-5, 0, 1, 1, 0.0005, False, False)),
])
def test_placement_getters(transform, expected):
    _, shape = one(f.sp(2, transform=transform))
    got = (shape.left, shape.top, shape.width, shape.height, shape.rotation, shape.flip_h,
           shape.flip_v)
    assert got == expected
    for length in got[:4]:
        assert length is None or type(length) is quarn.Length


def test_placement_of_other_kinds():
    prs = deck([f.group(2, f.sp(3), transform=f.xfrm((1, 2), (3, 4), flip_h=True))
                + f.table(4, [["a"]]) + f.alternate(f.sp(90), f.sp(5))])
    group, frame, alternate = prs.slides[0].shapes
    assert (group.left, group.top, group.width, group.flip_h) == (1, 2, 3, True)
    assert (frame.left, frame.width, frame.rotation) == (0, 100, 0.0)
    assert (alternate.left, alternate.rotation) == (None, 0.0)
    for member in ("flip_h", "flip_v"):
        with pytest.raises(ValueError, match="^opaque shape has no flip flags$"):
            getattr(alternate, member)


def test_an_inherited_placeholder_reads_its_layouts_frame():
    prs = deck([f.sp(2, ph='type="title"') + f.sp(3, transform=f.xfrm((1, 2))) + f.sp(4)])
    title, offset_only, bare = prs.slides[0].shapes
    # The layout's title inherits in turn from the master's.
    layout_title = prs.slide_layouts[1].shapes[0]
    master_title = prs.slide_masters[0].shapes[0]
    assert title.left is None and title.width is None and layout_title.left is None
    expected = (master_title.left, master_title.top, master_title.width, master_title.height)
    assert expected[0] is not None
    assert title.effective_geometry() == expected == layout_title.effective_geometry()
    assert all(type(v) is quarn.Length for v in title.effective_geometry())
    # An offset alone has no extent; nothing at all inherits nothing.
    assert offset_only.effective_geometry() is None and bare.effective_geometry() is None
    before = prs.to_bytes()
    title.effective_geometry()
    assert prs.to_bytes() == before


def test_a_removed_shape_goes_stale():
    prs = deck([f.sp(2), f.sp(2)])
    shape = prs.slides[0].shapes[0]
    prs.slides.remove(prs.slides[0])
    for read in ("left", "rotation", "name", "shape_type", "xml", "text", "adjustments"):
        with pytest.raises(quarn.StaleElementError, match=r"^stale shape handle .*"
                           r"Re-fetch it with prs\.slides\[0\]\.shapes\[0\]\.$"):
            getattr(shape, read)


# ---------------------------------------------------------------- identity

@pytest.mark.parametrize("shape_xml, shape_id, name", [
    (f.sp(2), 2, "Shape 2"),
    (f.sp("+5"), 5, "Shape +5"),
    (f.sp("x"), None, "Shape x"),
    (f.sp(4294967296), None, "Shape 4294967296"),
    (f.cxn(7, name=False), 7, None),
    (f.table(9, [["a"]]), 9, "Table 9"),
    (f.group(3, f.sp(4)), 3, "Group 3"),
])
def test_id_and_name(shape_xml, shape_id, name):
    _, shape = one(shape_xml)
    assert (shape.shape_id, shape.name) == (shape_id, name)


@pytest.mark.parametrize("shape_xml", [
    f.sp(2), f.pic(2), f.table(2, [["a"]]), f.group(2, f.sp(3)), f.cxn(2), f.cxn(2, name=False),
])
def test_name_setter_on_every_kind(shape_xml):
    prs, shape = one(shape_xml)
    assert revision_change(prs, lambda: setattr(shape, "name", "Ünïcode & <name>")) == 1
    assert shape.name == "Ünïcode & <name>"
    reopened = quarn.Presentation.from_bytes(prs.to_bytes())
    assert reopened.slides[0].shapes[0].name == "Ünïcode & <name>"
    assert revision_change(prs, lambda: setattr(shape, "name", "Ünïcode & <name>")) == 0


def test_name_setter_errors():
    prs = deck([f.sp(2) + f.alternate(f.sp(90), f.sp(3))])
    shape, alternate = prs.slides[0].shapes
    before = prs.to_bytes()
    cases = [
        (shape, "ab\x01c", quarn.QuarnError,
         "set name failed: invalid value: shape name holds U+0001 at character 3, a character "
         "XML 1.0 cannot carry"),
        (alternate, "x", quarn.QuarnError, "set name is not supported for AlternateContent"),
    ]
    for target, value, error, message in cases:
        with pytest.raises(error, match=f"^{re.escape(message)}$"):
            target.name = value
    with pytest.raises(TypeError) as info:
        shape.name = 5
    assert info.value.__notes__ == ["while processing 'value'"]
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        del shape.name
    assert prs.to_bytes() == before


def test_xml_is_the_element_alone():
    prs = deck([f.sp(2, text="hi") + f.group(3, f.sp(4)) + f.alternate(f.sp(90), f.sp(5))])
    shape, group, alternate = prs.slides[0].shapes
    xml = shape.xml
    assert type(xml) is bytes and xml.startswith(b"<p:sp ") and xml.endswith(b"</p:sp>")
    assert b"<a:t>hi</a:t>" in xml and b'xmlns:a="' in xml
    assert group.xml.count(b"<p:sp>") == 1 and group.xml.startswith(b"<p:grpSp")
    assert alternate.xml.startswith(b"<mc:AlternateContent") and b"Fallback" in alternate.xml
    with pytest.raises(NotImplementedError, match=re.escape("use shape.element.xml")):
        shape._element


@pytest.mark.parametrize("shape_xml", [
    f.sp(2), f.pic(2), f.table(2, [["a"]]), f.group(2, f.sp(3)), f.cxn(2),
])
def test_alt_text_and_title(shape_xml):
    prs, shape = one(shape_xml)
    assert (shape.alt_text, shape.alt_title) == (None, None)
    assert revision_change(prs, lambda: setattr(shape, "alt_text", None)) == 0
    assert revision_change(prs, lambda: setattr(shape, "alt_text", "line 1\nline\t2 & <3>")) == 1
    shape.alt_title = "Title"
    assert (shape.alt_text, shape.alt_title) == ("line 1\nline\t2 & <3>", "Title")
    assert revision_change(prs, lambda: setattr(shape, "alt_text", "line 1\nline\t2 & <3>")) == 0
    assert 'descr="line 1&#10;line&#9;2 &amp; &lt;3&gt;"' in slide_part(prs)
    shape.alt_text = None
    assert shape.alt_text is None and "descr=" not in slide_part(prs)
    with pytest.raises(quarn.QuarnError, match=re.escape(
            "set title failed: invalid value: shape accessibility text holds U+0002")):
        shape.alt_title = "\x02"


def test_alt_text_reads_references():
    _, shape = one(f.sp(2, cnvpr_extra=' descr="a&amp;b&#10;c" title="T&#233;"'))
    assert (shape.alt_text, shape.alt_title) == ("a&b\nc", "Té")


@pytest.mark.parametrize("shape_xml", [f.sp(2), f.pic(2), f.group(2, f.sp(3)), f.cxn(2)])
def test_decorative_flag(shape_xml):
    prs, shape = one(shape_xml)
    assert shape.decorative is False
    assert revision_change(prs, lambda: setattr(shape, "decorative", False)) == 0
    assert revision_change(prs, lambda: setattr(shape, "decorative", True)) == 1
    assert shape.decorative is True
    part = slide_part(prs)
    assert "{C183D7F6-B498-43B3-948B-1728B52AA6E4}" in part and 'val="1"' in part
    shape.decorative = False
    assert shape.decorative is False and 'val="0"' in slide_part(prs)
    with pytest.raises(TypeError):
        shape.decorative = 1


def test_decorative_written_as_true_reads_true():
    ext = ('<a:extLst><a:ext uri="{C183D7F6-B498-43B3-948B-1728B52AA6E4}"><d:decorative '
           'xmlns:d="http://schemas.microsoft.com/office/drawing/2017/decorative" val="true"/>'
           "</a:ext></a:extLst>")
    shape_xml = f.sp(2).replace('name="Shape 2"/>', f'name="Shape 2">{ext}</p:cNvPr>')
    _, shape = one(shape_xml)
    assert shape.decorative is True


# ---------------------------------------------------------------- text

@pytest.mark.parametrize("shape_xml, expected", [
    (f.sp(2, text="one\ntwo"), "one\ntwo"),
    (f.sp(2, text=""), ""),
    (f.table(2, [["a", "b"], ["c", "d"]]), "a\tb\nc\td"),
    (f.table(2, [["a", None]]), "a\t"),
])
def test_text_getter(shape_xml, expected):
    _, shape = one(shape_xml)
    assert shape.text == expected


@pytest.mark.parametrize("shape_xml", [
    f.sp(2), f.pic(2), f.group(2), f.cxn(2), f.chart_frame(2), f.alternate(f.sp(90), f.sp(3)),
])
def test_text_getter_refuses_shapes_without_text(shape_xml):
    _, shape = one(shape_xml)
    with pytest.raises(ValueError, match="^shape has no text$"):
        shape.text


def test_text_setter():
    prs = deck([f.sp(2, text="old") + f.sp(3) + f.pic(4)])
    with_body, without_body, picture = prs.slides[0].shapes
    paragraph = with_body.text_frame
    assert revision_change(prs, lambda: setattr(with_body, "text", "first\nsecond")) == 1
    assert with_body.text == "first\nsecond"
    assert revision_change(prs, lambda: setattr(with_body, "text", "first\nsecond")) == 1
    assert type(paragraph).__name__ == "TextFrame"
    without_body.text = "made"
    assert without_body.text == "made" and without_body.has_text_frame
    with pytest.raises(quarn.QuarnError, match="^set text is not supported for Picture$"):
        picture.text = "x"
    with pytest.raises(TypeError) as info:
        with_body.text = b"x"
    assert info.value.__notes__ == ["while processing 'text'"]


def test_theme_effect_index():
    prs = deck([f.sp(2, style=True) + f.sp(3) + f.cxn(4, style=True) + f.pic(5)])
    styled, plain, connector, picture = prs.slides[0].shapes
    assert [s.theme_effect_index for s in (styled, plain, connector, picture)] == [2, None, 2, None]
    assert revision_change(prs, lambda: setattr(styled, "theme_effect_index", 2)) == 0
    for shape in (styled, connector):
        assert revision_change(prs, lambda: setattr(shape, "theme_effect_index", 4)) == 1
        assert shape.theme_effect_index == 4
    assert slide_part(prs).count('<a:effectRef idx="4">') == 2
    cases = [
        (plain, quarn.QuarnError,
         "set theme effect index failed: the shape has no p:style with typed theme references"),
        (picture, quarn.QuarnError, "set theme effect index is not supported for Picture"),
    ]
    for shape, error, message in cases:
        with pytest.raises(error, match=f"^{re.escape(message)}$"):
            shape.theme_effect_index = 1
    for value in (-1, 2 ** 32):
        with pytest.raises(OverflowError) as info:
            picture.theme_effect_index = value
        assert info.value.__notes__ == ["while processing 'value'"]


# ---------------------------------------------------------------- connectors

@pytest.mark.parametrize("transform, begin, end", [
    (f.xfrm((100, 200), (1000, 500)), (100, 200), (1100, 700)),
    (f.xfrm((100, 200), (1000, 500), flip_h=True), (1100, 200), (100, 700)),
    (f.xfrm((100, 200), (1000, 500), flip_v=True), (100, 700), (1100, 200)),
    (f.xfrm((100, 200), (1000, 500), rot=5400000), (850, -50), (350, 950)),
])
def test_connector_end_points(transform, begin, end):
    _, connector = one(f.cxn(2, transform=transform))
    assert (connector.begin_x, connector.begin_y) == begin
    assert (connector.end_x, connector.end_y) == end
    assert type(connector.end_y) is quarn.Length


@pytest.mark.parametrize("shape_xml, message", [
    (f.sp(2), "read connector endpoint is not supported for Shape"),
    (f.cxn(2), "read connector endpoint failed: missing finite connector geometry"),
    (f.cxn(2, transform=f.xfrm((1, 1))), "read connector endpoint failed: missing finite connector geometry"),
])
def test_connector_end_point_errors(shape_xml, message):
    _, shape = one(shape_xml)
    with pytest.raises(quarn.QuarnError, match=f"^{re.escape(message)}$"):
        shape.begin_x


# ---------------------------------------------------------------- kinds

def test_shape_type_of_every_kind():
    diagram = f.frame(14, f.GRAPHIC + "diagram",
                      '<dgm:relIds xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/'
                      'diagram" r:dm="rId1" r:lo="rId2" r:qs="rId3" r:cs="rId4"/>')
    rows = [
        (f.sp(2, ph='type="title"', preset="custom", text_box=True), MSO_SHAPE_TYPE.PLACEHOLDER),
        (f.sp(3, preset="custom", text_box=True), MSO_SHAPE_TYPE.FREEFORM),
        (f.sp(4, text_box=True), MSO_SHAPE_TYPE.TEXT_BOX),
        (f.sp(5), MSO_SHAPE_TYPE.AUTO_SHAPE),
        (f.sp(6, preset=None), None),
        (f.pic(7, media="video"), MSO_SHAPE_TYPE.MEDIA),
        (f.pic(8, media="audio"), MSO_SHAPE_TYPE.PICTURE),
        (f.pic(9, ph='type="pic" idx="1"'), MSO_SHAPE_TYPE.PICTURE),
        (f.table(10, [["a"]]), MSO_SHAPE_TYPE.TABLE),
        (f.chart_frame(11), MSO_SHAPE_TYPE.CHART),
        (f.ole_frame(12), MSO_SHAPE_TYPE.EMBEDDED_OLE_OBJECT),
        (f.ole_frame(13, link=True), MSO_SHAPE_TYPE.LINKED_OLE_OBJECT),
        (diagram, None),
        (f.group(15, f.sp(16)), MSO_SHAPE_TYPE.GROUP),
        (f.cxn(17), MSO_SHAPE_TYPE.LINE),
        (f.alternate(f.chart_frame(18), f.pic(19)), MSO_SHAPE_TYPE.CHART),
        (f.alternate(f.sp(20), f.sp(21)), None),
    ]
    prs = deck(["".join(xml for xml, _ in rows)])
    got = [s.shape_type for s in prs.slides[0].shapes]
    assert got == [expected for _, expected in rows]
    shapes = prs.slides[0].shapes
    charts = [s.has_chart for s in shapes]
    tables = [s.has_table for s in shapes]
    assert [i for i, c in enumerate(charts) if c] == [9, 15]
    assert [i for i, c in enumerate(tables) if c] == [8]


def test_auto_shape_type():
    prs = deck([f.sp(2, preset="roundRect") + f.pic(3, preset="ellipse") + f.pic(4, preset=None)
                + f.sp(5, text_box=True) + f.sp(6, preset="custom") + f.cxn(7)
                + f.sp(8, ph='type="body" idx="1"', text_box=True)])
    shapes = prs.slides[0].shapes
    assert shapes[0].auto_shape_type == MSO_SHAPE.from_xml("roundRect")
    assert shapes[1].auto_shape_type == MSO_SHAPE.from_xml("ellipse")
    assert shapes[2].auto_shape_type is None
    for index in (3, 4, 5, 6):
        with pytest.raises(ValueError, match="^shape is not an auto shape$"):
            shapes[index].auto_shape_type


def test_placeholder_format():
    prs = deck([f.sp(2, ph="") + f.sp(3, ph='type="title"') + f.pic(4, ph='type="pic" idx="12"')
                + f.sp(5, ph='type="custom-kind" idx="1"') + f.sp(6)])
    shapes = prs.slides[0].shapes
    rows = [(0, 0, PP_PLACEHOLDER.from_xml("obj")), (1, 0, PP_PLACEHOLDER.TITLE),
            (2, 12, PP_PLACEHOLDER.PICTURE)]
    for index, idx, kind in rows:
        view = shapes[index].placeholder_format
        assert type(view).__name__ == "PlaceholderFormat"
        assert (view.idx, view.type) == (idx, kind)
    with pytest.raises(ValueError):
        shapes[3].placeholder_format.type
    assert [s.is_placeholder for s in shapes] == [True, True, True, True, False]
    with pytest.raises(ValueError, match="^shape is not a placeholder$"):
        shapes[4].placeholder_format


@pytest.mark.parametrize("shape_xml, views", [
    (f.sp(2, text="x"), {"text_frame": "TextFrame", "fill": "FillFormat", "line": "LineFormat",
                         "shadow": "ShadowFormat", "adjustments": "AdjustmentCollection"}),
    (f.pic(2), {"fill": "FillFormat", "line": "LineFormat", "shadow": "ShadowFormat"}),
    (f.cxn(2), {"fill": "FillFormat", "line": "LineFormat", "shadow": "ShadowFormat"}),
    (f.group(2), {"shadow": "ShadowFormat", "shapes": "ShapeCollection"}),
    (f.table(2, [["a"]]), {"table": "Table"}),
    (f.chart_frame(2), {"chart": "Chart"}),
])
def test_views_by_kind(shape_xml, views):
    _, shape = one(shape_xml)
    refusals = {
        "text_frame": (ValueError, "shape has no text frame"),
        "fill": (ValueError, "shape has no fill"),
        "line": (ValueError, "shape has no line"),
        "shadow": (ValueError, "shape has no shadow"),
        "adjustments": (ValueError, "shape has no adjustments"),
        "table": (ValueError, "shape has no table"),
        "chart": (ValueError, "shape has no chart"),
    }
    if shape_xml.startswith("<p:graphicFrame"):
        refusals["shadow"] = (NotImplementedError, "shadow property on GraphicFrame not yet supported")
    for member, (error, message) in refusals.items():
        if member in views:
            assert type(getattr(shape, member)).__name__ == views[member]
        else:
            with pytest.raises(error, match=f"^{re.escape(message)}$"):
                getattr(shape, member)
    assert type(shape.shapes).__name__ == "ShapeCollection"


def test_views_go_stale_with_their_shape():
    prs = deck([f.sp(2, text="x"), f.sp(2)])
    shape = prs.slides[0].shapes[0]
    adjustments, placeholder_shapes = shape.adjustments, shape.shapes
    prs.slides.remove(prs.slides[0])
    with pytest.raises(quarn.StaleElementError, match=r"^stale adjustments handle .*"
                       r"prs\.slides\[0\]\.shapes\[0\]\.adjustments\.$"):
        len(adjustments)
    with pytest.raises(quarn.StaleElementError, match=r"^stale shape collection handle"):
        len(placeholder_shapes)
