"""The setters that place a shape: position and size with their ranges,
rotation, flips, connector end points and the preset geometry, and which
of them publish a revision."""

import re

import pytest

import quarn
from quarn import Length
from quarn import _quarn_testing as t
from quarn.enum.shapes import MSO_SHAPE

import shape_fixtures as f
from package_entries import entries
from slide_decks import SlideSpec, deck, deck_bytes, table

MAX = 27273042316900
MIN = -27273042329600


def revision_change(prs, action):
    before = t.document_revision(prs)
    action()
    return t.document_revision(prs) - before


def boxed():
    prs = deck([f.sp(2, transform=f.xfrm((10, 20), (30, 40)))])
    return prs, prs.slides[0].shapes[0]


@pytest.mark.parametrize("member, value, frame", [
    ("left", 914400, (914400, 20, 30, 40)),
    ("left", Length(914400), (914400, 20, 30, 40)),
    ("left", MAX, (MAX, 20, 30, 40)),
    ("left", MIN, (MIN, 20, 30, 40)),
    ("top", -5, (10, -5, 30, 40)),
    ("width", 0, (10, 20, 0, 40)),
    ("height", MAX, (10, 20, 30, MAX)),
])
def test_frame_setters(member, value, frame):
    prs, shape = boxed()
    assert revision_change(prs, lambda: setattr(shape, member, value)) == 1
    assert (shape.left, shape.top, shape.width, shape.height) == frame
    reopened = quarn.Presentation.from_bytes(prs.to_bytes()).slides[0].shapes[0]
    assert (reopened.left, reopened.top, reopened.width, reopened.height) == frame
    assert revision_change(prs, lambda: setattr(shape, member, value)) == 0


@pytest.mark.parametrize("member, value, error, message", [
    ("left", MAX + 1, ValueError, f"left must be between {MIN} and {MAX} EMU, got {MAX + 1}"),
    ("top", MIN - 1, ValueError, f"top must be between {MIN} and {MAX} EMU, got {MIN - 1}"),
    ("width", -1, ValueError, f"width must be between 0 and {MAX} EMU, got -1"),
    ("height", MAX + 1, ValueError, f"height must be between 0 and {MAX} EMU, got {MAX + 1}"),
    ("begin_x", MIN - 1, ValueError, f"begin_x must be between {MIN} and {MAX} EMU, got {MIN - 1}"),
    ("end_y", MAX + 1, ValueError, f"end_y must be between {MIN} and {MAX} EMU, got {MAX + 1}"),
    ("rotation", float("nan"), ValueError, "rotation must be a finite number of degrees"),
    ("rotation", float("-inf"), ValueError, "rotation must be a finite number of degrees"),
])
def test_value_errors_come_before_the_handle(member, value, error, message):
    prs = deck([f.sp(2, transform=f.xfrm((1, 1), (1, 1))), f.sp(2)])
    shape = prs.slides[0].shapes[0]
    prs.slides.remove(prs.slides[0])
    with pytest.raises(error, match=f"^{re.escape(message)}$"):
        setattr(shape, member, value)
    with pytest.raises(quarn.StaleElementError):
        setattr(shape, member, 0 if member != "rotation" else 1.0)


@pytest.mark.parametrize("member, value, error", [
    ("left", 1.5, TypeError), ("width", "1", TypeError), ("top", 2 ** 64, OverflowError),
    ("flip_h", 1, TypeError), ("flip_v", None, TypeError), ("rotation", "90", TypeError),
])
def test_conversion_errors_name_the_value(member, value, error):
    _, shape = boxed()
    with pytest.raises(error) as info:
        setattr(shape, member, value)
    assert info.value.__notes__ == ["while processing 'value'"]


@pytest.mark.parametrize("value, stored", [
    (360, 0.0), (-90, 270.0), (0.0000083, 0.0), (45.5, 45.5), (720.25, 0.25), (1e300, None),
])
def test_rotation(value, stored):
    prs, shape = boxed()
    shape.rotation = value
    if stored is not None:
        assert shape.rotation == stored
    assert 0.0 <= shape.rotation < 360.0
    if stored == 0.0:
        assert revision_change(prs, lambda: setattr(shape, "rotation", 0)) == 0


def test_flips_on_each_kind():
    prs = deck([f.sp(2, transform=f.xfrm((0, 0), (1, 1))) + f.group(3, f.sp(4)) + f.table(5, [["a"]])
                + f.sp(6) + f.alternate(f.sp(90), f.sp(7))])
    shape, group, frame, bare, alternate = prs.slides[0].shapes
    for target in (shape, group, frame, bare):
        assert revision_change(prs, lambda: setattr(target, "flip_h", True)) == 1
        assert (target.flip_h, target.flip_v) == (True, False)
        target.flip_v = True
        assert (target.flip_h, target.flip_v) == (True, True)
        assert revision_change(prs, lambda: setattr(target, "flip_v", True)) == 0
    with pytest.raises(ValueError, match="^opaque shape has no flip flags$"):
        alternate.flip_h = True


def test_an_inherited_title_becomes_explicit():
    prs = deck([f.sp(2, ph='type="title"')])
    title = prs.slides[0].shapes[0]
    inherited = title.effective_geometry()
    assert title.left is None
    # Assigning the current value still writes the inherited frame.
    assert revision_change(prs, lambda: setattr(title, "flip_h", False)) == 1
    assert (title.left, title.top, title.width, title.height) == inherited
    prs = deck([f.sp(2, ph='type="title"')])
    title = prs.slides[0].shapes[0]
    title.left = 5
    assert (title.left, title.top, title.width, title.height) == (5, *inherited[1:])


def test_a_shape_without_frame_gets_an_offset_only():
    prs = deck([f.sp(2)])
    shape = prs.slides[0].shapes[0]
    shape.left = 7
    assert (shape.left, shape.top, shape.width) == (7, 0, None)


def test_alternate_content_refuses_placement():
    prs = deck([f.alternate(f.sp(90), f.sp(3))])
    alternate = prs.slides[0].shapes[0]
    inner = alternate.shapes[0]
    cases = [
        ("left", 1, quarn.QuarnError, "set position is not supported for AlternateContent"),
        ("width", 1, quarn.QuarnError, "set size is not supported for AlternateContent"),
        ("rotation", 1, quarn.QuarnError, "set rotation is not supported for AlternateContent"),
    ]
    for member, value, error, message in cases:
        with pytest.raises(error, match=f"^{re.escape(message)}$"):
            setattr(alternate, member, value)
    # Shapes inside an alternate content are read, never placed.
    assert inner.shape_id == 3
    with pytest.raises(IndexError, match="^shape index out of range$"):
        inner.left = 1


# ---------------------------------------------------------------- connectors

def connector(rot=None, flip_h=False, start=(99, 1), end=(99, 2)):
    # Glued to an id no shape has: the glue stays as it is when the
    # connector moves, so the frames below are the setters' own.
    prs = deck([f.sp(9, transform=f.xfrm((0, 0), (10, 10)))
                + f.cxn(2, transform=f.xfrm((100, 200), (1000, 500), rot=rot, flip_h=flip_h),
                        start=start, end=end)])
    return prs, prs.slides[0].shapes[1]


def frame_of(shape):
    return (shape.left, shape.top, shape.width, shape.height, shape.rotation, shape.flip_h,
            shape.flip_v)


@pytest.mark.parametrize("rot, member, value, frame, points", [
    (None, "end_x", 50, (50, 200, 50, 500, 0.0, True, False), ((100, 200), (50, 700))),
    (None, "begin_y", 900, (100, 700, 1000, 200, 0.0, False, True), ((100, 900), (1100, 700))),
    # Rewriting a rotated connector unrotated keeps both of its points.
    (5400000, "begin_x", 850, (350, -50, 500, 1000, 0.0, True, False), ((850, -50), (350, 950))),
])
def test_connector_end_setters(rot, member, value, frame, points):
    prs, shape = connector(rot)
    assert revision_change(prs, lambda: setattr(shape, member, value)) == 1
    assert frame_of(shape) == frame
    assert ((shape.begin_x, shape.begin_y), (shape.end_x, shape.end_y)) == points
    glue = shape.xml
    # The moved end loses its glue; the other keeps it.
    assert (b"stCxn" in glue, b"endCxn" in glue) == (not member.startswith("begin"),
                                                      not member.startswith("end"))


def test_a_glued_end_follows_its_shape():
    prs, shape = connector(start=(9, 2))
    box = prs.slides[0].shapes[0]
    assert (shape.begin_x, shape.begin_y) == (100, 200)
    shape.end_x = 50
    # The edit re-places the glued begin on site 2 of the box, its bottom
    # centre (5, 10).
    assert (shape.begin_x, shape.begin_y, shape.end_x, shape.end_y) == (5, 10, 50, 700)
    box.left = 1000
    assert (shape.begin_x, shape.begin_y) == (1005, 10)


def test_connector_end_setter_refusals():
    prs = deck([f.sp(2) + f.cxn(3)])
    shape, bare = prs.slides[0].shapes
    with pytest.raises(quarn.QuarnError, match="^read connector endpoint is not supported for Shape$"):
        shape.end_x = 1
    with pytest.raises(quarn.QuarnError, match="^read connector endpoint failed: missing finite "
                       "connector geometry$"):
        bare.begin_y = 1


# ---------------------------------------------------------------- preset geometry

def test_auto_shape_type_setter():
    prs = deck([f.sp(2, preset="roundRect", adjust=[("adj", "val 1000")]) + f.sp(3, preset="custom")
                + f.pic(4) + f.sp(5, text_box=True) + f.sp(6, ph='type="body" idx="1"', text_box=True)
                + f.cxn(7)])
    auto, freeform, picture, text_box, placeholder_box, line = prs.slides[0].shapes
    assert revision_change(prs, lambda: setattr(auto, "auto_shape_type", "ellipse")) == 1
    assert auto.auto_shape_type == MSO_SHAPE.from_xml("ellipse") and len(auto.adjustments) == 0
    assert revision_change(prs, lambda: setattr(auto, "auto_shape_type", "ellipse")) == 0
    freeform.auto_shape_type = MSO_SHAPE.from_xml("rect")
    assert freeform.shape_type == quarn.enum.shapes.MSO_SHAPE_TYPE.AUTO_SHAPE
    picture.auto_shape_type = "roundRect"
    assert picture.auto_shape_type == MSO_SHAPE.from_xml("roundRect")
    cases = [
        (auto, "noSuchShape", quarn.QuarnError,
         "set auto shape type failed: unknown DrawingML preset geometry: noSuchShape"),
        (auto, 10 ** 6, ValueError, "unsupported MSO_SHAPE value"),
        (text_box, object(), ValueError, "shape is not an auto shape"),
        (line, "rect", ValueError, "shape is not an auto shape"),
        (placeholder_box, "rect", quarn.QuarnError,
         "set auto shape type failed: a text box is not an auto shape"),
    ]
    before = prs.to_bytes()
    for shape, value, error, message in cases:
        with pytest.raises(error, match=f"^{re.escape(message)}$"):
            shape.auto_shape_type = value
    assert prs.to_bytes() == before


# A slide root may declare prefixes its shapes do not use (LibreOffice
# declares p14 and p15). A shape written again from its record declares
# none of them itself, nor does its placeholder: the tree declares them
# once; nor does a table declare a again inside its frame. Written again
# after a reopen, the slide keeps those bytes.
def test_a_moved_shape_under_a_declaring_root_repeats_no_declaration():
    p14 = 'xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main"'
    title = f.sp(2, transform=f.xfrm((0, 0), (100, 100)), ph='type="title"')
    picture = f.pic(6).replace("<a:blip/>", '<a:blip r:embed="rId1"/>')
    # A link in a cell: the table read keeps the r it needs.
    linked_table = table(5, "cell").replace("<a:r><a:t>", '<a:r><a:rPr><a:hlinkClick r:id="rId1"/></a:rPr><a:t>')
    inner = f.sp(4, transform=f.xfrm((0, 0), (10, 10)))
    group = f.group(3, inner, transform=f.xfrm((0, 0), (10, 10), tag="a:xfrm"))
    prs = quarn.Presentation.from_bytes(deck_bytes([SlideSpec(title + group + linked_table + picture, attributes=" " + p14)]))

    def slide():
        return entries(prs.to_bytes())["ppt/slides/slide1.xml"].decode()

    shapes = prs.slides[0].shapes
    shapes[0].left = 5
    shapes[1].shapes[0].left = 5
    shapes[2].left = 5
    shapes[3].left = 5
    written = slide()
    assert written.count(p14) == 2, written  # the slide root and the tree root
    assert '<p:ph type="title"/>' in written and "<a:tbl>" in written and '<a:blip r:embed="rId1"/>' in written
    prs = quarn.Presentation.from_bytes(prs.to_bytes())
    prs.slides[0].shapes[0].left = 6
    prs.slides[0].shapes[1].shapes[0].left = 6
    prs.slides[0].shapes[2].left = 6
    prs.slides[0].shapes[3].left = 6
    assert slide() == written.replace('x="5"', 'x="6"')
