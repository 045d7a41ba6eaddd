"""Owner paths, owner scopes and handle identities."""

import pytest

from quarn import _quarn_testing as t

SLIDE, LAYOUT, MASTER, TEXT_STYLES, SHAPE, BODY, ROW, COLUMN, PARAGRAPH, RUN = range(10)
DOCUMENT, OWNER, GRID, TEXT = range(4)


@pytest.mark.parametrize("segments, suffix, text", [
    ([(SLIDE, 0), (SHAPE, 2)], "", "prs.slides[0].shapes[2]"),
    ([(SLIDE, 0), (SHAPE, 3), (ROW, 1), (COLUMN, 2)], "", "prs.slides[0].shapes[3].table.cell(1, 2)"),
    ([(SLIDE, 0), (SHAPE, 3), (ROW, 1)], "", "prs.slides[0].shapes[3].table.rows[1]"),
    ([(SLIDE, 0), (SHAPE, 3), (COLUMN, 4)], "", "prs.slides[0].shapes[3].table.columns[4]"),
    ([(SLIDE, 0), (SHAPE, 3), (ROW, 1), (ROW, 5), (COLUMN, 2)], "",
     "prs.slides[0].shapes[3].table.cell(5, 2)"),
    ([(SLIDE, 1), (SHAPE, 0), (ROW, 2), (PARAGRAPH, 0)], ".runs",
     "prs.slides[1].shapes[0].text_frame.paragraphs[0].table.rows[2].runs"),
    ([(MASTER, 0), (TEXT_STYLES, 1)], "", "prs.slide_masters[0].text_styles.body"),
    ([(MASTER, 0), (TEXT_STYLES, 0)], "", "prs.slide_masters[0].text_styles.title"),
    ([(MASTER, 0), (TEXT_STYLES, 2)], "", "prs.slide_masters[0].text_styles.other"),
    ([(MASTER, 0), (TEXT_STYLES, 3)], "", "prs.slide_masters[0].text_styles.invalid"),
    ([(LAYOUT, 4), (SHAPE, 1), (BODY, 0)], ".element", "prs.slide_layouts[4].shapes[1].body[0].element"),
    ([(SLIDE, 0), (SHAPE, 1), (SHAPE, 2), (PARAGRAPH, 3), (RUN, 4), (RUN, 5)], "",
     "prs.slides[0].shapes[1].shapes[2].text_frame.paragraphs[3].runs[4].runs[5]"),
    ([], ".shapes", "prs.shapes"),
])
def test_path_text(segments, suffix, text):
    assert t.owner_path_text(segments, suffix) == text


@pytest.mark.parametrize("a, b, equal", [
    ([(SLIDE, 0), (SHAPE, 2)], [(SLIDE, 0), (SHAPE, 2)], True),
    ([(SLIDE, 0), (SHAPE, 2)], [(SLIDE, 0)], False),
    ([(SLIDE, 0)], [(SLIDE, 0), (SHAPE, 2)], False),
    ([(SLIDE, 0), (SHAPE, 2)], [(SLIDE, 0), (SHAPE, 3)], False),
    ([(SLIDE, 0)], [(LAYOUT, 0)], False),
    ([], [], True),
    # Past the five inline places the path moves to the heap.
    ([(SHAPE, i) for i in range(9)], [(SHAPE, i) for i in range(9)], True),
    ([(SHAPE, i) for i in range(9)], [(SHAPE, i) for i in range(8)], False),
])
def test_path_equality(a, b, equal):
    assert t.paths_equal(a, b) is equal


@pytest.mark.parametrize("scopes, expected", [
    # A cell: Owner scopes of slide, frame and cell, then the frame's Grid.
    ([(OWNER, 1), (OWNER, 5), (OWNER, 9), (GRID, 6)], 9),
    ([(OWNER, 1), (TEXT, 2), (TEXT, 3)], 1),
    ([(DOCUMENT, 0)], None),
    ([], None),
    (None, None),  # an explicit numeric selector
    ([(OWNER, i) for i in range(1, 8)], 7),  # beyond the inline places
])
def test_innermost_owner_scope_id(scopes, expected):
    assert t.innermost_owner_scope_id(scopes) == expected


def test_a_scope_is_retired_once():
    live_before, first, second, serial, operation = t.retire_scope_twice("Shape.left")
    assert live_before and first and not second
    assert (serial, operation) == (3, "Shape.left")
