"""Arranging shapes: align, distribute, group, remove, ungroup and gluing
connectors, with the handles that follow their shapes and the refusals."""

import re

import pytest

import quarn
from quarn import _quarn_testing as t

import shape_fixtures as f
from slide_decks import deck
from test_presentation_corpus import CORPUS


def boxes(*frames):
    """A slide of rectangles, one per (x, y, cx, cy), ids from 2."""
    return deck(["".join(f.sp(2 + i, transform=f.xfrm(frame[:2], frame[2:]))
                         for i, frame in enumerate(frames))])


def frames(shapes):
    return [(s.left, s.top, s.width, s.height) for s in shapes]


def revision_change(prs, action):
    before = t.document_revision(prs)
    action()
    return t.document_revision(prs) - before


# ---------------------------------------------------------------- align, distribute

@pytest.mark.parametrize("alignment, expected", [
    ("left", [(0, 0, 10, 10), (0, 50, 30, 10)]),
    ("right", [(90, 0, 10, 10), (70, 50, 30, 10)]),
    ("center", [(45, 0, 10, 10), (35, 50, 30, 10)]),
    ("top", [(0, 0, 10, 10), (70, 0, 30, 10)]),
    ("bottom", [(0, 50, 10, 10), (70, 50, 30, 10)]),
    ("middle", [(0, 25, 10, 10), (70, 25, 30, 10)]),
])
def test_align_to_the_selection(alignment, expected):
    prs = boxes((0, 0, 10, 10), (70, 50, 30, 10))
    shapes = prs.slides[0].shapes
    shapes.align(list(shapes), alignment)
    assert frames(shapes) == expected
    assert revision_change(prs, lambda: shapes.align(list(shapes), alignment)) == 0


def test_align_refusals_and_the_slide_reference():
    prs = boxes((500, 600, 10, 10), (70, 50, 30, 10))
    shapes = prs.slides[0].shapes
    one = [shapes[0]]
    cases = [
        (lambda: shapes.align(one, "left"), quarn.QuarnError,
         "align shapes failed: too few selected shapes: selection reference requires at least 2, got 1"),
        (lambda: shapes.align([], "left"), quarn.QuarnError, "align shapes failed: no shapes were given"),
        (lambda: shapes.align(one, "Left"), ValueError, "unknown alignment"),
        (lambda: shapes.align(one, "left", "slide", relative_to="selection"), ValueError,
         "reference and relative_to disagree"),
        (lambda: shapes.align(one, "left", "page"), ValueError, "unknown reference"),
        (lambda: shapes.distribute(one, "diagonal"), ValueError, "unknown direction"),
        (lambda: shapes.align([shapes[0], shapes[0]], "left"), ValueError,
         "shape selection contains duplicates"),
        (lambda: shapes.align([1], "left"), TypeError, None),
    ]
    for action, error, message in cases:
        with pytest.raises(error, match=None if message is None else f"^{re.escape(message)}$"):
            action()
    shapes.align(one, "left", "slide", relative_to="slide")
    assert shapes[0].left == 0
    shapes.distribute(one, "vertical", relative_to="slide")
    assert shapes[0].top == (prs.slide_height - 10) // 2


def test_distribute_three():
    prs = boxes((0, 0, 10, 10), (1000, 0, 10, 10), (100, 0, 10, 10))
    shapes = prs.slides[0].shapes
    shapes.distribute(list(shapes)[::-1], "horizontal")
    assert [s.left for s in shapes] == [0, 1000, 500]


def test_a_foreign_shape_is_refused():
    prs = deck([f.sp(2, transform=f.xfrm((0, 0), (1, 1))), f.sp(2)])
    other = quarn.Presentation()
    shapes = prs.slides[0].shapes
    foreign = [prs.slides[1].shapes[0], deck([f.sp(2)]).slides[0].shapes[0]]
    for shape in foreign:
        with pytest.raises(ValueError, match="^shape owner is not in this presentation collection$"):
            shapes.align([shapes[0], shape], "left")
    del other


def grouped_pair():
    """A box beside a group of two boxes 500 apart, the group's child space
    its own."""
    ext = '<a:chOff x="0" y="0"/><a:chExt cx="510" cy="10"/></a:xfrm>'
    members = f.sp(4, transform=f.xfrm((0, 0), (10, 10))) + f.sp(5, transform=f.xfrm((500, 0), (10, 10)))
    transform = f.xfrm((0, 0), (510, 10), tag="a:xfrm").replace("</a:xfrm>", ext)
    return deck([f.sp(2, transform=f.xfrm((0, 0), (10, 10))) + f.group(3, members, transform=transform)])


# Aligning inside a group moves its members, whatever edit came before: one
# that left the slide's shapes shared with the revision before it must not
# have the alignment written into that revision's group instead.
@pytest.mark.parametrize("earlier", [None, "add_textbox", "left"])
def test_align_inside_a_group_after_another_edit(earlier):
    prs = grouped_pair()
    shapes = prs.slides[0].shapes
    if earlier == "add_textbox":
        shapes.add_textbox(0, 0, 10, 10)
    elif earlier == "left":
        shapes[0].left = 100
    members = shapes[1].shapes
    members.align(list(members), "right")
    assert [m.left for m in members] == [500, 500]
    reopened = quarn.Presentation.from_bytes(prs.to_bytes())
    assert [m.left for m in reopened.slides[0].shapes[1].shapes] == [500, 500]


# ---------------------------------------------------------------- group

def test_group_readdresses_handles():
    prs = boxes(*[(i * 100, 0, 50, 50) for i in range(6)])
    shapes = prs.slides[0].shapes
    handles = list(shapes)
    group = shapes.group(shapes[2:5])
    assert (group.shape_id, group.name) == (8, "Group 8")
    assert [s.shape_id for s in shapes] == [2, 3, 8, 7]
    assert [h.shape_id for h in handles] == [2, 3, 4, 5, 6, 7]
    assert [s.shape_id for s in group.shapes] == [4, 5, 6]
    assert frames([group]) == [(200, 0, 250, 50)]
    assert frames(group.shapes) == [(200, 0, 50, 50), (300, 0, 50, 50), (400, 0, 50, 50)]


def test_group_takes_the_smallest_free_id():
    prs = deck([f.sp(3, transform=f.xfrm((0, 0), (1, 1))) + f.sp(4, transform=f.xfrm((0, 0), (1, 1)))])
    shapes = prs.slides[0].shapes
    assert shapes.group(list(shapes)).shape_id == 2


def test_group_refusals():
    prs = deck(["".join(f.sp(2 + i, transform=f.xfrm((0, 0), (1, 1))) for i in range(4))
                + f.sp(9, ph='type="title"', transform=f.xfrm((0, 0), (1, 1))) + f.sp(10)])
    shapes = prs.slides[0].shapes
    before = prs.to_bytes()
    cases = [
        ([shapes[1], shapes[3]], quarn.QuarnError, "group shapes failed: group selection must be contiguous"),
        ([shapes[4]], quarn.QuarnError,
         "group shapes failed: shape 4 is a placeholder, which PowerPoint does not group; remove it "
         "from the list"),
        ([shapes[5]], quarn.QuarnError, "group shapes failed: shape 5 has no position and size of its own"),
        ([], ValueError, "empty group selection"),
    ]
    for selection, error, message in cases:
        with pytest.raises(error, match=f"^{re.escape(message)}$"):
            shapes.group(selection)
    assert prs.to_bytes() == before


# ---------------------------------------------------------------- remove

def test_remove():
    prs = deck([f.sp(2, transform=f.xfrm((0, 0), (10, 10))) + f.sp(3)
                + f.cxn(4, transform=f.xfrm((10, 5), (100, 0)), start=(2, 3), end=(3, 1))
                + f.group(5, f.sp(6))])
    shapes = prs.slides[0].shapes
    first, second, connector, group = shapes
    shapes.remove(first)
    assert [s.shape_id for s in shapes] == [3, 4, 5]
    assert second.shape_id == 3 and connector.shape_id == 4
    assert b"stCxn" not in connector.xml and b"endCxn" in connector.xml
    assert (connector.left, connector.width) == (10, 100)
    with pytest.raises(quarn.StaleElementError, match="First invalidated by ShapeCollection.remove"):
        first.name
    cases = [
        (lambda: group.shapes.remove(group.shapes[0]), ValueError,
         "nested shape collections cannot remove or move shapes"),
        (lambda: shapes.remove(group.shapes[0]), ValueError,
         "shape owner is not in this presentation collection"),
        (lambda: shapes.remove(deck([f.sp(2)]).slides[0].shapes[0]), ValueError,
         "shape owner is not in this presentation collection"),
    ]
    for action, error, message in cases:
        with pytest.raises(error, match=f"^{re.escape(message)}$"):
            action()
    with pytest.raises(TypeError):
        shapes.remove(3)


def test_a_removed_picture_takes_its_image_with_the_last_use():
    # Removed from the edit's copy without reading the slide back: the image
    # stays while another picture shows it, and its relationship and part go
    # with the last, in the deck and in what it writes.
    from export_decks import png
    from package_entries import entries

    prs = deck([f.sp(2)])
    shapes = prs.slides[0].shapes
    image = png(3, 2)
    first, second = shapes.add_picture(image, 0, 0), shapes.add_picture(image, 10, 10)
    media = [name for name in entries(prs.to_bytes()) if name.startswith("ppt/media/")]
    assert len(media) == 1
    shapes.remove(first)
    written = entries(prs.to_bytes())
    assert media[0] in written and second.shape_id == 4
    shapes.remove(second)
    written = entries(prs.to_bytes())
    assert media[0] not in written
    assert b"relationships/image" not in written["ppt/slides/_rels/slide1.xml.rels"]
    again = quarn.Presentation.from_bytes(prs.to_bytes())
    assert [s.shape_id for s in again.slides[0].shapes] == [2] and again.validate() == ()


# ---------------------------------------------------------------- ungroup

def test_ungroup():
    prs = deck([f.sp(2) + f.sp(3)
                + f.group(4, f.sp(5, transform=f.xfrm((0, 0), (10, 10))),
                          f.sp(6, transform=f.xfrm((10, 0), (10, 10))),
                          f.sp(7, transform=f.xfrm((20, 0), (10, 10))),
                          transform=f.xfrm((100, 100), (60, 20), child=(0, 0, 30, 10)))
                + f.sp(8)])
    shapes = prs.slides[0].shapes
    group, after = shapes[2], shapes[3]
    member = group.shapes[1]
    revision = t.document_revision(prs)
    members = group.ungroup()
    assert t.document_revision(prs) == revision + 1
    assert [m.shape_id for m in members] == [5, 6, 7]
    assert [s.shape_id for s in shapes] == [2, 3, 5, 6, 7, 8]
    assert after.shape_id == 8 and member.shape_id == 6
    assert frames(members) == [(100, 100, 20, 20), (120, 100, 20, 20), (140, 100, 20, 20)]
    with pytest.raises(quarn.StaleElementError, match="First invalidated by Shape.ungroup"):
        group.name


def test_ungroup_a_nested_group_and_refusals():
    unit = f.xfrm((0, 0), (1, 1), child=(0, 0, 1, 1))
    prs = deck([f.group(2, f.group(3, f.sp(4, transform=f.xfrm((0, 0), (1, 1))), transform=unit),
                        transform=unit)
                + f.group(5, f.sp(6, transform=f.xfrm((0, 0), (1, 1))))])
    outer, bare = prs.slides[0].shapes
    members = outer.shapes[0].ungroup()
    assert [m.shape_id for m in members] == [4]
    assert [s.shape_id for s in outer.shapes] == [4]
    assert members[0].shape_id == outer.shapes[0].shape_id
    revision = t.document_revision(prs)
    with pytest.raises(quarn.QuarnError, match="^ungroup shapes failed: "):
        bare.ungroup()
    assert t.document_revision(prs) == revision


@pytest.mark.skipif(not CORPUS.is_dir(), reason="no deck corpus")
@pytest.mark.parametrize("name", ["sample_pptx_grouping_issues.pptx", "stress021.pptx"])
def test_ungrouping_every_top_level_group_of_real_decks(name):
    path = CORPUS / name
    if not path.exists():
        pytest.skip("deck not in the corpus")
    prs = quarn.Presentation(path)
    for slide in prs.slides:
        index = 0
        while index < len(slide.shapes):
            shape = slide.shapes[index]
            if shape.shape_type == quarn.enum.shapes.MSO_SHAPE_TYPE.GROUP:
                try:
                    members = shape.ungroup()
                    index += len(members)
                    continue
                except quarn.QuarnError as error:
                    assert str(error).startswith("ungroup shapes failed: ")
            index += 1
    reopened = quarn.Presentation.from_bytes(prs.to_bytes())
    assert len(reopened.slides) == len(prs.slides)


# ---------------------------------------------------------------- connectors

def glued():
    prs = deck([f.sp(2, transform=f.xfrm((0, 0), (100, 100)))
                + f.cxn(3, transform=f.xfrm((500, 500), (10, 10))), f.sp(2, transform=f.xfrm((0, 0), (1, 1)))])
    return prs, prs.slides[0].shapes


def test_end_connect_glues_to_a_site():
    prs, (box, connector) = glued()
    assert revision_change(prs, lambda: connector.end_connect(box, 3)) == 1
    assert b'<a:endCxn id="2" idx="3"/>' in connector.xml
    assert (connector.begin_x, connector.begin_y) == (500, 500)
    assert revision_change(prs, lambda: connector.end_connect(box, 3)) == 0
    connector.begin_connect(box, 1)
    assert b'<a:stCxn id="2" idx="1"/>' in connector.xml
    box.left = 1000
    assert connector.end_x >= 1000


# An arrangement that leaves every shape where it is publishes nothing, also
# after an edit that keeps its slide's tree as that edit wrote it: the edit's
# records then differ from a reading of the same bytes only in what they
# remember of their text as read.
@pytest.mark.parametrize("earlier", ["add_textbox", "text", "replace_text"])
def test_arranging_nothing_after_another_edit_publishes_nothing(earlier):
    prs, (box, connector) = glued()
    connector.end_connect(box, 3)
    shapes = prs.slides[0].shapes
    note = shapes.add_textbox(0, 500, 100, 10)
    note.text_frame.text = "one two"
    if earlier == "text":
        note.text_frame.text = "four"
    elif earlier == "replace_text":
        prs.replace_text("one", "five")
    data = prs.to_bytes()
    assert revision_change(prs, lambda: connector.end_connect(box, 3)) == 0
    assert revision_change(prs, lambda: shapes.align([box, note], "left")) == 0
    assert revision_change(prs, lambda: shapes.align([box], "top", "slide")) == 0
    assert prs.to_bytes() == data


def test_connect_refusals():
    prs, (box, connector) = glued()
    cases = [
        (lambda: connector.end_connect(box, 4), quarn.QuarnError,
         "connect connector failed: shape id 2 has 4 connection sites, 0 to 3, not 4"),
        (lambda: connector.begin_connect(connector, 0), quarn.QuarnError,
         "connect connector failed: a connector cannot connect to itself"),
        (lambda: connector.begin_connect(prs.slides[1].shapes[0], 0), ValueError,
         "connection target belongs to another slide"),
        (lambda: connector.begin_connect(deck([f.sp(2)]).slides[0].shapes[0], 0), ValueError,
         "shape belongs to another presentation"),
        (lambda: box.begin_connect(box, 0), quarn.QuarnError,
         "connect connector is not supported for Shape"),
    ]
    for action, error, message in cases:
        with pytest.raises(error, match=f"^{re.escape(message)}$"):
            action()
    with pytest.raises(OverflowError) as info:
        connector.begin_connect(box, -1)
    assert info.value.__notes__ == ["while processing 'site'"]
    with pytest.raises(TypeError):
        connector.begin_connect(3, 0)
