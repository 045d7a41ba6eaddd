"""Shape collections of slides, layouts, masters and groups: indexing,
slices, iteration against a changing document, the title lookup and
placeholders by idx."""

import re

import pytest

import quarn
from quarn import _quarn_testing as t

from shape_fixtures import alternate, cxn, group, pic, sp
from slide_decks import deck


def ids(shapes):
    return [s.shape_id for s in shapes]


def five():
    return deck(["".join(sp(i) for i in range(2, 7))])


def test_indexing_and_slices():
    shapes = five().slides[0].shapes
    assert len(shapes) == 5
    assert ids(shapes) == [2, 3, 4, 5, 6]
    cases = [
        (-1, 6), (0, 2), (4, 6), (-5, 2),
    ]
    for key, expected in cases:
        assert shapes[key].shape_id == expected
    slices = [
        (slice(None, None, -1), [6, 5, 4, 3, 2]),
        (slice(1, 3), [3, 4]),
        (slice(3, 1), []),
        (slice(None, None, 2), [2, 4, 6]),
        (slice(-2, None), [5, 6]),
    ]
    for key, expected in slices:
        assert ids(shapes[key]) == expected


@pytest.mark.parametrize("key, error, message", [
    (5, IndexError, "shape index out of range"),
    (-6, IndexError, "shape index out of range"),
    ("0", TypeError, "shape indices must be integers or slices"),
    (1.0, TypeError, "shape indices must be integers or slices"),
    (2 ** 70, TypeError, "shape indices must be integers or slices"),
    (slice(None, None, 0), ValueError, "slice step cannot be zero"),
])
def test_index_errors(key, error, message):
    shapes = five().slides[0].shapes
    with pytest.raises(error, match=re.escape(message)):
        shapes[key]


def test_every_owner_lists_its_tree():
    prs = deck([sp(2) + group(3, sp(4), group(5), cxn(6)) + alternate(sp(90), sp(7), sp(8))])
    shapes = prs.slides[0].shapes
    assert ids(shapes) == [2, 3, 7]  # an alternate content answers with its first shape's id
    grouped = shapes[1].shapes
    assert ids(grouped) == [4, 5, 6]
    assert len(grouped[1].shapes) == 0 and grouped[1].shapes.title is None
    # An alternate content lists the shapes of its modelled branch; any
    # other element lists nothing.
    assert ids(shapes[2].shapes) == [7, 8]
    assert len(shapes[0].shapes) == 0
    layout = prs.slide_layouts[0].shapes
    master = prs.slide_masters[0].shapes
    assert len(layout) == 5 and layout[0].name == "Title 1"
    assert len(master) > 0 and all(s.is_placeholder for s in master)


def test_iteration_reads_the_length_at_every_step():
    prs = five()
    slide = prs.slides[0]
    walk = iter(slide.shapes)
    assert iter(walk) is walk
    assert [next(walk).shape_id for _ in range(2)] == [2, 3]
    # Renaming publishes a revision but keeps every owner: the walk goes on.
    slide.shapes[0].name = "renamed"
    assert [s.shape_id for s in walk] == [4, 5, 6]
    with pytest.raises(StopIteration):
        next(walk)


def test_collections_go_stale_with_their_slide():
    prs = deck([sp(2) + sp(3), sp(2)])
    shapes = prs.slides[0].shapes
    walk = iter(shapes)
    next(walk)
    placeholders = prs.slides[0].placeholders
    prs.slides.remove(prs.slides[0])
    cases = [
        (lambda: len(shapes), "shape collection", ".shapes"),
        (lambda: shapes[0], "shape collection", ".shapes"),
        (lambda: next(walk), "shape collection", ".shapes"),
        (lambda: shapes.title, "shape collection", ".shapes"),
        (lambda: placeholders[0], "placeholder collection", ".placeholders"),
    ]
    for action, kind, suffix in cases:
        with pytest.raises(quarn.StaleElementError) as info:
            action()
        text = str(info.value)
        assert text.startswith(f"stale {kind} handle was created at document revision 0")
        assert text.endswith(f"Re-fetch it with prs.slides[0]{suffix}.")


@pytest.mark.parametrize("shapes, expected", [
    (sp(2, ph='type="vertTitle"') + sp(3), None),
    (sp(2) + sp(3, ph='type="ctrTitle"'), 3),
    (sp(2, ph='type="body" idx="1"') + sp(3, ph='type="title"') + sp(4, ph='type="title"'), 3),
    (pic(2, ph='type="title"'), 2),
    (cxn(2) + group(3, sp(4, ph='type="title"')), None),
    ("", None),
])
def test_title(shapes, expected):
    title = deck([shapes]).slides[0].shapes.title
    assert (title.shape_id if title is not None else None) == expected


def test_placeholders_by_idx():
    prs = deck([sp(2, ph='type="title"') + sp(3, ph='type="body" idx="4"')
                + pic(4, ph='type="pic" idx="4"') + sp(5, ph='idx="9"')])
    placeholders = prs.slides[0].placeholders
    assert [placeholders[k].shape_id for k in (0, 4, 9)] == [2, 3, 5]
    with pytest.raises(IndexError, match="^placeholder index out of range$"):
        placeholders[1]
    for key, error in ((-1, OverflowError), ("0", TypeError), (2 ** 32, OverflowError)):
        with pytest.raises(error) as info:
            placeholders[key]
        assert "while processing 'placeholder_idx'" in info.value.__notes__
    layout = prs.slide_layouts[1]
    assert layout.placeholders[1].name == layout.shapes[1].name


def test_a_groups_placeholders_are_its_own_members():
    prs = deck([sp(2, ph='type="title"') + group(3, sp(4), sp(5, ph='type="body" idx="7"'))])
    grouped = prs.slides[0].shapes[1]
    member = grouped.shapes.placeholders[7]
    assert member.shape_id == 5
    assert member.name == grouped.shapes[1].name
    with pytest.raises(IndexError, match="^placeholder index out of range$"):
        grouped.shapes.placeholders[0]


def test_items_are_new_handles_that_follow_the_document():
    prs = five()
    shapes = prs.slides[0].shapes
    first = shapes[0]
    assert first is not shapes[0]
    revision = t.document_revision(prs)
    first.name = "First"
    assert t.document_revision(prs) == revision + 1
    assert shapes[0].name == "First" and first.name == "First"


@pytest.mark.parametrize("from_, to, order", [
    (0, -1, [3, 4, 5, 6, 2]),
    (4, 0, [6, 2, 3, 4, 5]),
    (1, 3, [2, 4, 5, 3, 6]),
    (-1, -2, [2, 3, 4, 6, 5]),
])
def test_move_changes_z_order_and_handles_follow(from_, to, order):
    prs = five()
    shapes = prs.slides[0].shapes
    handles = list(shapes)
    revision = t.document_revision(prs)
    shapes.move(from_, to)
    assert t.document_revision(prs) == revision + 1
    assert ids(shapes) == order
    # Every old handle still names its own shape, now at its new place.
    assert [h.shape_id for h in handles] == [2, 3, 4, 5, 6]
    assert [shapes[order.index(h.shape_id)].name for h in handles] == [h.name for h in handles]
    reopened = quarn.Presentation.from_bytes(prs.to_bytes())
    assert ids(reopened.slides[0].shapes) == order


def test_move_refusals():
    prs = deck([sp(2) + group(3, sp(4), sp(5))])
    shapes = prs.slides[0].shapes
    revision = t.document_revision(prs)
    shapes.move(1, 1)
    shapes.move(-2, 0)
    assert t.document_revision(prs) == revision
    cases = [
        (lambda: shapes.move(2, 0), IndexError, "shape index out of range"),
        (lambda: shapes.move(0, -3), IndexError, "shape index out of range"),
        (lambda: shapes[1].shapes.move(0, 1), ValueError,
         "nested shape collections cannot remove or move shapes"),
    ]
    for action, error, message in cases:
        with pytest.raises(error, match=f"^{re.escape(message)}$"):
            action()
    with pytest.raises(TypeError) as info:
        shapes.move("0", 1)
    assert "while processing 'from_'" in info.value.__notes__
    assert t.document_revision(prs) == revision
