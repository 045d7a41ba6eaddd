"""Every shape of every slide, layout and master of the corpus decks that
open, read through the Shape members: each member answers or raises one of
its documented exception classes, and the collections agree with their
own iteration."""

import pytest

import quarn

from test_presentation_corpus import DECKS, opened

DOCUMENTED = (ValueError, IndexError, NotImplementedError, quarn.QuarnError, quarn.XmlError,
              quarn.PackageError)
READS = ("shape_id", "name", "shape_type", "left", "top", "width", "height", "rotation", "flip_h",
         "flip_v", "text", "alt_text", "alt_title", "decorative", "xml", "theme_effect_index",
         "auto_shape_type", "has_text_frame", "has_chart", "has_table", "is_placeholder")


def read(shape, member):
    try:
        value = getattr(shape, member)
        return value() if callable(value) else value
    except DOCUMENTED as error:
        return error


def walk(shapes, depth=0):
    """Every member of a collection and, through `shapes`, of its groups."""
    listed = list(shapes)
    assert len(listed) == len(shapes)
    assert [s.shape_id for s in listed] == [shapes[i].shape_id for i in range(len(listed))]
    for shape in listed:
        yield shape
        if depth < 40 and len(shape.shapes):
            yield from walk(shape.shapes, depth + 1)


@pytest.mark.skipif(not DECKS, reason="no deck corpus")
@pytest.mark.parametrize("path", DECKS, ids=[deck.name for deck in DECKS])
def test_corpus_shapes_read(path):
    deck = opened(path)
    if deck is None:
        return
    owners = list(deck.slides) + list(deck.slide_layouts) + list(deck.slide_masters)
    for owner in owners:
        try:
            shapes = owner.shapes
        except DOCUMENTED:
            continue
        for shape in walk(shapes):
            values = {member: read(shape, member) for member in READS}
            geometry = read(shape, "effective_geometry")
            if values["is_placeholder"] is True:
                assert type(shape.placeholder_format.idx) is int
            if isinstance(values["xml"], bytes):
                assert values["xml"].startswith(b"<")
            if not isinstance(geometry, Exception) and geometry is not None:
                assert len(geometry) == 4 and geometry[2] >= 0 and geometry[3] >= 0
            if values["shape_type"] is not None and not isinstance(values["shape_type"], Exception):
                assert int(values["shape_type"]) in {1, 3, 5, 6, 7, 9, 10, 13, 14, 16, 17, 19}
            adjustments = read(shape, "adjustments")
            if not isinstance(adjustments, Exception):
                assert all(isinstance(v, float) for v in adjustments)
