"""Every shape of the corpus decks that open: its fill type (with the stops
of a gradient), line and shadow state, and every table's rows, columns and
cells (spans, text, fill, border) read without error."""

import pytest

import quarn

from test_presentation_corpus import DECKS, opened
from test_shape_corpus import walk

# Group, frame and alternate-content refusals of the views themselves.
REFUSED = (ValueError, NotImplementedError)


def read_formats(shape):
    try:
        fill = shape.fill
    except REFUSED:
        fill = None
    if fill is not None:
        kind = fill.type
        if kind is not None and int(kind) in (1, 2):
            fill.fore_color.type
        if kind is not None and int(kind) == 3:
            for stop in fill.gradient_stops:
                assert 0.0 <= stop.position <= 1.0
                stop.color.type
    try:
        line = shape.line
    except REFUSED:
        line = None
    if line is not None:
        line.width, line.dash_style, line.head_end.type, line.tail_end.length
    try:
        shadow = shape.shadow
    except REFUSED:
        shadow = None
    if shadow is not None:
        shadow.inherit, shadow.visible, shadow.alpha, shadow.distance, shadow.align


@pytest.mark.skipif(not DECKS, reason="no deck corpus")
@pytest.mark.parametrize("path", DECKS, ids=[deck.name for deck in DECKS])
def test_corpus_formats_read(path):
    deck = opened(path)
    if deck is None:
        return
    for owner in list(deck.slides) + list(deck.slide_layouts) + list(deck.slide_masters):
        try:
            shapes = owner.shapes
        except (ValueError, IndexError, quarn.QuarnError):
            continue
        for shape in walk(shapes):
            read_formats(shape)
            if not shape.has_table:
                continue
            table = shape.table
            widths = [column.width for column in table.columns]
            for row in table.rows:
                row.height
                cells = row.cells
                assert len(cells) == len(widths)
                for cell in cells:
                    cell.span_width, cell.span_height, cell.is_merge_origin, cell.is_spanned
                    assert isinstance(cell.text, str)
                    cell.fill.type
                    cell.border_left.width
