"""Adding auto shapes, text boxes, connectors and groups: ids and names,
default styles, frames and their range checks, nesting limits, adding into
groups, and one revision per add."""

import re

import pytest

import quarn
from quarn import _quarn_testing as t
from quarn.enum.shapes import MSO_SHAPE, MSO_SHAPE_TYPE

from package_entries import entries
from png_files import png_file
import shape_fixtures as f
from slide_decks import deck

MAX = 27273042316900
MIN = -27273042329600


def empty_slide():
    prs = deck([""])
    return prs, prs.slides[0].shapes


def test_ids_names_and_kinds():
    prs, shapes = empty_slide()
    added = [
        shapes.add_shape("roundRect", 1, 2, 3, 4),
        shapes.add_textbox(5, 6, 7, 8),
        shapes.add_connector(2, 0, 0, 10, 10),
        shapes.add_group_shape(),
    ]
    rows = [(s.shape_id, s.name, s.shape_type) for s in added]
    assert rows == [(2, "Shape 2", MSO_SHAPE_TYPE.AUTO_SHAPE), (3, "TextBox 3", MSO_SHAPE_TYPE.TEXT_BOX),
                    (4, "Connector 4", MSO_SHAPE_TYPE.LINE), (5, "Group 5", MSO_SHAPE_TYPE.GROUP)]
    assert [s.shape_id for s in shapes] == [2, 3, 4, 5]
    assert added[0].adjustments[0] == pytest.approx(0.16667)
    assert (added[1].left, added[1].top, added[1].width, added[1].height) == (5, 6, 7, 8)
    assert added[1].text == "" and added[0].text == ""
    # The auto shape and the connector carry the theme style; the text box none.
    assert (added[0].theme_effect_index, added[1].theme_effect_index,
            added[2].theme_effect_index) == (2, None, 1)
    part = entries(prs.to_bytes())["ppt/slides/slide1.xml"].decode()
    assert part.count("<p:style>") == 2 and '<p:cNvSpPr txBox="1"/>' in part
    assert '<a:fontRef idx="minor"><a:schemeClr val="tx1"/>' in part
    reopened = quarn.Presentation.from_bytes(prs.to_bytes()).slides[0].shapes
    assert [(s.shape_id, s.name) for s in reopened] == [(s.shape_id, s.name) for s in added]


def test_the_smallest_free_id_counts_ids_inside_groups():
    prs = deck([f.sp(2) + f.group(3, f.sp(5))])
    added = prs.slides[0].shapes.add_shape("rect", 0, 0, 1, 1)
    assert (added.shape_id, added.name) == (4, "Shape 4")
    assert prs.slides[0].shapes.add_textbox(0, 0, 1, 1).shape_id == 6


def test_preset_names_and_members_write_the_same_shape():
    prs, shapes = empty_slide()
    by_name = shapes.add_shape("ellipse", 0, 0, 10, 10)
    by_member = shapes.add_shape(MSO_SHAPE.from_xml("ellipse"), 0, 0, 10, 10)
    assert by_name.xml.replace(b"Shape 2", b"Shape 3").replace(b'id="2"', b'id="3"') == by_member.xml


@pytest.mark.parametrize("args, frame", [
    ((1, 100, 200, 50, 20), (50, 20, 50, 180, True, True)),
    ((2, 10, 10, 10, 10), (10, 10, 0, 0, False, False)),
    ((3, 0, 50, 70, 0), (0, 0, 70, 50, False, True)),
    ((1, MIN, MIN, MAX, MAX), (MIN, MIN, MAX - MIN, MAX - MIN, False, False)),
])
def test_connector_frames(args, frame):
    _, shapes = empty_slide()
    connector = shapes.add_connector(*args)
    assert (connector.left, connector.top, connector.width, connector.height, connector.flip_h,
            connector.flip_v) == frame
    assert ((connector.begin_x, connector.begin_y), (connector.end_x, connector.end_y)) == (
        args[1:3], args[3:5])


@pytest.mark.parametrize("call, error, message", [
    (lambda s: s.add_shape("rect", 0, 0, -1, 10), ValueError,
     f"width must be between 0 and {MAX} EMU, got -1"),
    (lambda s: s.add_shape("rect", MAX + 1, 0, 1, 1), ValueError,
     f"left must be between {MIN} and {MAX} EMU, got {MAX + 1}"),
    (lambda s: s.add_textbox(0, MIN - 1, 1, 1), ValueError,
     f"top must be between {MIN} and {MAX} EMU, got {MIN - 1}"),
    (lambda s: s.add_textbox(0, 0, 1, MAX + 1), ValueError,
     f"height must be between 0 and {MAX} EMU, got {MAX + 1}"),
    (lambda s: s.add_connector(1, 0, 0, MAX + 1, 0), ValueError,
     f"end_x must be between {MIN} and {MAX} EMU, got {MAX + 1}"),
    (lambda s: s.add_connector(0, 0, 0, 1, 1), ValueError, "unsupported MSO_CONNECTOR value"),
    (lambda s: s.add_connector(4, 0, 0, 1, 1), ValueError, "unsupported MSO_CONNECTOR value"),
    (lambda s: s.add_shape(10 ** 6, 0, 0, 1, 1), ValueError, "unsupported MSO_SHAPE value"),
])
def test_argument_refusals_come_before_the_collection(call, error, message):
    prs = deck([f.sp(2), f.sp(2)])
    shapes = prs.slides[0].shapes
    prs.slides.remove(prs.slides[0])
    with pytest.raises(error, match=f"^{re.escape(message)}$"):
        call(shapes)
    live = prs.slides[0].shapes
    revision = t.document_revision(prs)
    with pytest.raises(error, match=f"^{re.escape(message)}$"):
        call(live)
    assert t.document_revision(prs) == revision and len(live) == 1


def test_unknown_preset_and_stale_collection():
    prs = deck([f.sp(2), f.sp(2)])
    shapes = prs.slides[0].shapes
    revision = t.document_revision(prs)
    with pytest.raises(quarn.QuarnError, match=re.escape(
            "add shape failed: invalid value: unknown DrawingML preset geometry: notAPreset")):
        shapes.add_shape("notAPreset", 0, 0, 1, 1)
    assert t.document_revision(prs) == revision and len(shapes) == 1
    prs.slides.remove(prs.slides[0])
    with pytest.raises(quarn.StaleElementError, match=r"Re-fetch it with prs\.slides\[0\]\.shapes\.$"):
        shapes.add_textbox(0, 0, 1, 1)
    with pytest.raises(TypeError) as info:
        prs.slides[0].shapes.add_textbox(0, 0, 1.5, 1)
    assert info.value.__notes__ == ["while processing 'width'"]


def test_each_add_publishes_one_revision_and_keeps_handles():
    prs = deck([f.sp(2)])
    shapes = prs.slides[0].shapes
    first = shapes[0]
    walk = iter(shapes)
    for n, add in enumerate([lambda: shapes.add_shape("rect", 0, 0, 1, 1),
                             lambda: shapes.add_group_shape(),
                             lambda: shapes.add_connector(1, 0, 0, 1, 1)]):
        revision = t.document_revision(prs)
        shape = add()
        assert t.document_revision(prs) == revision + 1
        assert len(shapes) == n + 2 and shapes[-1].shape_id == shape.shape_id
    assert first.name == "Shape 2"
    assert [s.shape_id for s in walk] == [2, 3, 4, 5]


def test_adding_into_groups_refits_them():
    prs, shapes = empty_slide()
    outer = shapes.add_group_shape()
    assert outer.left is None
    inner = outer.shapes.add_group_shape()
    member = inner.shapes.add_shape("rect", 100, 200, 300, 400)
    assert member.shape_id == 4 and inner.shapes[0].shape_id == 4
    assert (inner.left, inner.top, inner.width, inner.height) == (100, 200, 300, 400)
    other = outer.shapes.add_textbox(0, 0, 50, 50)
    assert (outer.left, outer.top, outer.width, outer.height) == (0, 0, 400, 600)
    assert [s.shape_id for s in outer.shapes] == [3, 5] and other.shape_id == 5
    reopened = quarn.Presentation.from_bytes(prs.to_bytes()).slides[0].shapes[0]
    assert reopened.shapes[0].shapes[0].name == "Shape 4"


def nested(depth):
    inner = f.sp(100)
    for level in range(depth, 0, -1):
        inner = f.group(1 + level, inner)
    return inner


def test_nesting_limit():
    prs = deck([nested(32)])
    collection = prs.slides[0].shapes
    for _ in range(32):
        collection = collection[0].shapes
    assert collection[0].shape_id == 100
    added = collection.add_shape("rect", 0, 0, 1, 1)
    assert added.name == "Shape 34"
    with pytest.raises(quarn.QuarnError, match=re.escape(
            "append shape failed: group and alternate content nesting exceeds limit 32, "
            "offending depth 33")):
        collection.add_group_shape()


@pytest.mark.parametrize("shape_xml, path, message", [
    (f.sp(2), [0], "shape is not a group"),
    (f.alternate(f.sp(90), f.group(3, f.sp(4))), [0, 0],
     "a group inside an mc:AlternateContent fallback cannot take new shapes"),
])
def test_collections_that_take_no_shapes(shape_xml, path, message):
    prs = deck([shape_xml])
    collection = prs.slides[0].shapes
    for index in path:
        collection = collection[index].shapes
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        collection.add_textbox(0, 0, 1, 1)


def test_layouts_and_masters_take_shapes():
    prs = deck([""])
    for owner in (prs.slide_layouts[0], prs.slide_masters[0]):
        count = len(owner.shapes)
        shape = owner.shapes.add_textbox(0, 0, 10, 10)
        assert len(owner.shapes) == count + 1 and owner.shapes[-1].name == shape.name
    reopened = quarn.Presentation.from_bytes(prs.to_bytes())
    assert reopened.slide_layouts[0].shapes[-1].shape_type == MSO_SHAPE_TYPE.TEXT_BOX


def test_add_table():
    prs, shapes = empty_slide()
    table = shapes.add_table(3, 4, 0, 0, 10, 7)
    assert (table.shape_id, table.name, table.shape_type) == (2, "Table 2", MSO_SHAPE_TYPE.TABLE)
    assert table.has_table and table.text == "\t\t\t\n\t\t\t\n\t\t\t"
    part = entries(prs.to_bytes())["ppt/slides/slide1.xml"].decode()
    assert re.findall(r'<a:gridCol w="(\d+)"', part) == ["2", "2", "2", "4"]
    assert re.findall(r'<a:tr h="(\d+)"', part) == ["2", "2", "3"]
    revision = t.document_revision(prs)
    cases = [
        ((2, 2, 0, 0, 1, 1), quarn.QuarnError, "add table failed: invalid value: table extent is too "
                                               "small for its row or column count"),
        ((0, 2, 0, 0, 10, 10), quarn.QuarnError, "add table failed: invalid value: table requires at "
                                                 "least one row and one column"),
        ((1, 1, 0, 0, -1, 10), ValueError, f"width must be between 0 and {MAX} EMU, got -1"),
    ]
    for args, error, message in cases:
        with pytest.raises(error, match=f"^{re.escape(message)}$"):
            shapes.add_table(*args)
    with pytest.raises(OverflowError):
        shapes.add_table(-1, 1, 0, 0, 1, 1)
    assert t.document_revision(prs) == revision and len(shapes) == 1


def png(width, height, pixels_per_metre=None):
    import zlib

    rows = b"".join(b"\x00" + b"\x00" * width for _ in range(height))
    return png_file(width, height, zlib.compress(rows), colour_type=0, pixels_per_metre=pixels_per_metre)


def jpeg(width, height, dpi):
    import struct
    app0 = b"JFIF\x00\x01\x01\x01" + struct.pack(">HH", dpi, dpi) + b"\x00\x00"
    sof = struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00"
    return (b"\xff\xd8" + b"\xff\xe0" + struct.pack(">H", len(app0) + 2) + app0
            + b"\xff\xc0" + struct.pack(">H", len(sof) + 2) + sof + b"\xff\xd9")


@pytest.mark.parametrize("image, width, height, expected", [
    (png(100, 50), None, None, (1270000, 635000)),
    (png(100, 50, 3780), None, None, (int(100 * 914400 / (3780 * 0.0254)), int(50 * 914400 / (3780 * 0.0254)))),
    (jpeg(100, 50, 96), None, None, (952500, 476250)),
    (png(100, 50), 200, None, (200, 100)),
    (png(100, 50), None, 1, (2, 1)),
    (b"II*\x00" + b"\x00" * 16, 10, 20, (10, 20)),
])
def test_add_picture_sizes(image, width, height, expected):
    prs, shapes = empty_slide()
    picture = shapes.add_picture(image, 5, 6, width, height)
    assert (picture.name, picture.shape_type) == ("Picture 2", MSO_SHAPE_TYPE.PICTURE)
    assert (picture.left, picture.top, picture.width, picture.height) == (5, 6, *expected)


def test_add_picture_refusals_and_one_media_part(tmp_path):
    prs, shapes = empty_slide()
    revision = t.document_revision(prs)
    with pytest.raises(quarn.QuarnError, match="^picture image has no usable native dimensions$"):
        shapes.add_picture(b"II*\x00" + b"\x00" * 16, 0, 0)
    with pytest.raises(ValueError, match=f"^height must be between 0 and {MAX} EMU, got -1$"):
        shapes.add_picture(png(1, 1), 0, 0, None, -1)
    assert t.document_revision(prs) == revision and len(shapes) == 0
    path = tmp_path / "dot.png"
    path.write_bytes(png(4, 4))
    shapes.add_picture(str(path), 0, 0)
    shapes.add_picture(png(4, 4), 0, 0)
    media = [n for n in entries(prs.to_bytes()) if n.startswith("ppt/media/")]
    assert len(media) == 1 and len(shapes) == 2
