"""Removing shapes and gluing connectors, with the handles that follow their
shapes and the refusals."""

import re

import pytest

import quarn
from quarn import _quarn_testing as t

import shape_fixtures as f
from slide_decks import deck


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
