"""Owner path resolution, rebasing and qualified shape ids."""

import pytest

from quarn import _quarn_testing as t

from frame_shapes import (COLUMN, LAYOUT, MASTER, PARAGRAPH, ROW, RUN, SHAPE, SLIDE, alternate,
                          cxn, group, runs, sp, table)

SP, PIC, FRAME, GROUP, CXN, ALTERNATE = range(6)


@pytest.fixture(scope="module")
def doc():
    return t.FrameDocument.build([
        group(9, sp(2), group(8, sp(3), cxn(4))) + table(5, [["a", "b"], ["c"]], 2)
        + alternate(sp(6, runs("f"))) + sp(7, runs("x")),
        "",
    ])


@pytest.mark.parametrize("path, read, edit", [
    ([(SLIDE, 0)], None, None),  # no shape segment
    ([(SHAPE, 0)], None, None),  # no part owner
    ([(SLIDE, 0), (SHAPE, 0)], GROUP, GROUP),
    ([(SLIDE, 0), (SHAPE, 0), (SHAPE, 1), (SHAPE, 1)], CXN, CXN),  # through two groups
    ([(SLIDE, 0), (SHAPE, 0), (SHAPE, 0), (SHAPE, 0)], None, None),  # below a non-container
    ([(SLIDE, 0), (SHAPE, 0), (SHAPE, 2)], None, None),  # past the group's children
    ([(SLIDE, 0), (SHAPE, 2), (SHAPE, 0)], SP, None),  # alternate content: reading only
    ([(SLIDE, 0), (SHAPE, 1), (ROW, 0), (COLUMN, 1)], FRAME, FRAME),
    ([(SLIDE, 0), (SHAPE, 3), (PARAGRAPH, 0), (RUN, 0)], SP, SP),  # text segments ignored
    ([(SLIDE, 2), (SHAPE, 0)], None, None),  # slide index equal to the count
    ([(SLIDE, 1), (SHAPE, 0)], None, None),  # empty shape tree
    ([(SLIDE, 0), (SHAPE, 3), (SLIDE, 1)], SP, SP),  # the first root counts
    ([(LAYOUT, 0), (SHAPE, 0)], SP, SP),
    ([(MASTER, 0), (SHAPE, 0)], SP, SP),
    ([(MASTER, 1), (SHAPE, 0)], None, None),
])
def test_shape_resolution(doc, path, read, edit):
    assert doc.resolve(path) == read
    assert doc.resolve(path, mut=True) == edit


@pytest.mark.parametrize("path, found", [
    ([(SLIDE, 0), (SHAPE, 1), (ROW, 0), (COLUMN, 1)], True),
    ([(SLIDE, 0), (SHAPE, 1), (ROW, 1), (COLUMN, 1)], False),  # row 1 has one cell
    ([(SLIDE, 0), (SHAPE, 1), (ROW, 0)], False),  # no column
    ([(SLIDE, 0), (SHAPE, 1), (ROW, 1), (ROW, 0), (COLUMN, 5), (COLUMN, 1)], False),
    ([(SLIDE, 0), (SHAPE, 1), (ROW, 0), (ROW, 1), (COLUMN, 5), (COLUMN, 0)], True),
    ([(SLIDE, 0), (SHAPE, 3), (ROW, 0), (COLUMN, 0)], False),  # not a table
])
def test_cell_resolution(doc, path, found):
    assert doc.resolve_cell(path) is found


@pytest.mark.parametrize("function, path, result", [
    (t.owner_path_root, [(SHAPE, 1), (LAYOUT, 3), (SLIDE, 0)], (1, 3)),
    (t.owner_path_slide_index, [(LAYOUT, 3), (SLIDE, 4)], 4),
    (t.path_shape_indices, [(SLIDE, 0), (SHAPE, 1), (ROW, 0), (SHAPE, 2), (PARAGRAPH, 0)], [1, 2]),
    (t.path_shape_indices, [(SLIDE, 0)], []),
])
def test_path_parts(function, path, result):
    assert function(path) == result


@pytest.mark.parametrize("function, path, message", [
    (t.owner_path_root, [(SHAPE, 1)], "shape part owner is missing"),
    (t.owner_path_slide_index, [(LAYOUT, 3), (SHAPE, 1)], "slide index is missing"),
])
def test_path_part_errors(function, path, message):
    with pytest.raises(IndexError, match=f"^{message}$"):
        function(path)


def test_cell_handles_follow_their_table():
    doc = t.FrameDocument.build([sp(2) + table(5, [["a", "b"]], 2)])
    cell = doc.capture([(SLIDE, 0), (SHAPE, 1), (ROW, 0), (COLUMN, 1)])
    assert cell.cell() == [0, 1]
    doc.edit("ShapeCollection.move", slides=[(0, table(5, [["a", "b"]], 2) + sp(2))],
             proofs=("move", [(SLIDE, 0)], 1, 0))
    assert cell.check("cell", "") == [(SLIDE, 0), (SHAPE, 0), (ROW, 0), (COLUMN, 1)]
    assert cell.cell() == [0, 1]
    other = t.FrameDocument.build([table(5, [["a", "b"]], 2)])
    foreign = other.capture([(SLIDE, 0), (SHAPE, 0), (ROW, 0), (COLUMN, 0)])
    assert foreign.cell() == [0, 0]


def test_cell_text_body_rebase_needs_the_body():
    doc = t.FrameDocument.build([table(5, [["a", "b"]], 2)])
    body = doc.capture([(SLIDE, 0), (SHAPE, 0), (ROW, 0), (COLUMN, 1)], require_text_body=True)
    assert body.check("text frame", "") == [(SLIDE, 0), (SHAPE, 0), (ROW, 0), (COLUMN, 1)]
    cell = doc.capture([(SLIDE, 0), (SHAPE, 0), (ROW, 0), (COLUMN, 1)])
    # The cell loses its body without a publication: the body's record is
    # still there, and rebasing must notice that the body itself is gone.
    doc.edit_in_place([(0, table(5, [["a", None]], 2))])
    assert body.check("text frame", "") is None
    assert cell.check("cell", "") == [(SLIDE, 0), (SHAPE, 0), (ROW, 0), (COLUMN, 1)]
    doc.edit_in_place([(0, table(5, [["a"]], 1))])  # the table shrank below the cell
    assert body.check("text frame", "") is None


@pytest.mark.parametrize("trees, path, result", [
    ([sp(2) + sp(3)], [(SLIDE, 0), (SHAPE, 1)], 3),
    ([sp(2) + sp(2)], [(SLIDE, 0), (SHAPE, 1)], ValueError("shape id is ambiguous or read-only")),
    ([sp(2), sp(2)], [(SLIDE, 1), (SHAPE, 0)], 2),  # same id on another slide
    ([alternate(sp(6))], [(SLIDE, 0), (SHAPE, 0)], ValueError("shape id is ambiguous or read-only")),
    ([sp(None)], [(SLIDE, 0), (SHAPE, 0)], ValueError("shape has no qualified id")),
    ([group(9, sp(4))], [(SLIDE, 0), (SHAPE, 0), (SHAPE, 0)], 4),
])
def test_qualified_shape_id(trees, path, result):
    doc = t.FrameDocument.build(trees)
    handle = doc.capture(path)
    if isinstance(result, Exception):
        with pytest.raises(type(result), match=f"^{result}$"):
            handle.qualified_shape_id()
    else:
        assert handle.qualified_shape_id() == result


def test_qualified_shape_id_of_a_slide_is_refused():
    doc = t.FrameDocument.build([sp(2)])
    with pytest.raises(ValueError, match="^shape has no qualified id$"):
        doc.capture([(SLIDE, 0)]).qualified_shape_id()
