"""Arguments whose conversion runs Python code that edits the deck.

An `__index__` (of a key, of a slice bound, of a value) may remove the very
slide the call is about. The call must then see the edit: the handle it was
made on is stale, and the caller hears that, not an internal failure.
"""

import pytest

import quarn
from quarn import Inches, Presentation


class RemovesSlide:
    """An index that removes the first slide of the deck when read."""

    def __init__(self, prs, value=0):
        self.prs = prs
        self.value = value

    def __index__(self):
        slides = self.prs.slides
        if len(slides):
            slides.remove(slides[0])
        return self.value


def _new_deck():
    prs = Presentation()
    slide = prs.slides.add_slide(prs.slide_layouts[6])
    box = slide.shapes.add_textbox(Inches(1), Inches(1), Inches(3), Inches(1))
    box.text_frame.text = "one"
    box.text_frame.add_paragraph().text = "two"
    box.text_frame.paragraphs[0].add_run().text = "three"
    slide.shapes.add_table(2, 2, Inches(1), Inches(3), Inches(4), Inches(2))
    return prs


@pytest.fixture
def deck():
    return _new_deck()


COLLECTIONS = [
    ("slides", lambda prs: prs.slides),
    ("shapes", lambda prs: prs.slides[0].shapes),
]
KEYS = [
    ("index", lambda prs: RemovesSlide(prs)),
    ("slice start", lambda prs: slice(RemovesSlide(prs), None)),
    ("slice stop", lambda prs: slice(None, RemovesSlide(prs, 1))),
]


@pytest.mark.parametrize("key_name, key", KEYS, ids=[k[0] for k in KEYS])
@pytest.mark.parametrize("name, collection", COLLECTIONS, ids=[c[0] for c in COLLECTIONS])
def test_subscript_key_that_removes_the_slide(deck, name, collection, key_name, key):
    items = collection(deck)
    with pytest.raises(quarn.StaleElementError, match="SlideCollection.remove"):
        items[key(deck)]
    assert len(deck.slides) == 0
    Presentation.from_bytes(deck.to_bytes())


class EditsFirst:
    """An index that runs `edit` when read."""

    def __init__(self, edit, value):
        self.edit = edit
        self.value = value

    def __index__(self):
        self.edit()
        return self.value


def _text_frame(prs):
    return prs.slides[0].shapes[0].text_frame


def _table(prs):
    return prs.slides[0].shapes[1].table


# (collection, edit that shortens it to `left` items, its index error)
SHORTENED = [
    ("shapes", lambda prs: prs.slides[0].shapes,
     lambda prs: prs.slides[0].shapes.remove(prs.slides[0].shapes[1]), 1, "shape"),
    ("paragraphs", lambda prs: _text_frame(prs).paragraphs,
     lambda prs: setattr(_text_frame(prs), "text", "x"), 1, "paragraph"),
    ("rows", lambda prs: _table(prs).rows,
     lambda prs: _table(prs).rows.remove(_table(prs).rows[1]), 1, "row"),
    ("columns", lambda prs: _table(prs).columns,
     lambda prs: _table(prs).columns.remove(_table(prs).columns[1]), 1, "column"),
]


@pytest.mark.parametrize("name, collection, edit, left, word", SHORTENED, ids=[c[0] for c in SHORTENED])
def test_subscript_key_that_shortens_the_collection(deck, name, collection, edit, left, word):
    # The key is read before the items are counted, so an index past the
    # new end is out of range and a slice stops at the new end.
    items = collection(deck)
    with pytest.raises(IndexError, match=f"^{word} index out of range$"):
        items[EditsFirst(lambda: edit(deck), left)]
    fresh = _new_deck()
    items = collection(fresh)
    assert len(items[EditsFirst(lambda: edit(fresh), 0):]) == left


ITEMS = [
    ("shapes", lambda prs: prs.slides[2].shapes, lambda item: item.name),
]


@pytest.mark.parametrize("name, collection, read", ITEMS, ids=[c[0] for c in ITEMS])
def test_subscript_key_that_removes_another_slide(deck, name, collection, read):
    # Each key moves the collection's slide one place down while it is read;
    # the item comes from that slide, not from the one now at its old index.
    deck.slides.add_slide_at(deck.slide_layouts[6], 0)
    deck.slides.add_slide_at(deck.slide_layouts[6], 0)
    other = deck.slides.add_slide(deck.slide_layouts[6])
    other.shapes.add_textbox(0, 0, Inches(1), Inches(1)).text_frame.text = "other"
    items = collection(deck)
    expected = read(items[0])
    assert read(items[RemovesSlide(deck)]) == expected
    assert [read(item) for item in items[RemovesSlide(deck):]][0] == expected


class RemovesShapeFirst:
    """A number that removes the deck's first slide shape when converted."""

    def __init__(self, prs, value):
        self.prs = prs
        self.value = value

    def __float__(self):
        shapes = self.prs.slides[0].shapes
        shapes.remove(shapes[0])
        return float(self.value)


def test_adjustment_value_that_removes_the_shape():
    prs = Presentation()
    slide = prs.slides.add_slide(prs.slide_layouts[6])
    adjustments = slide.shapes.add_shape(5, 0, 0, Inches(1), Inches(1)).adjustments
    with pytest.raises(quarn.StaleElementError, match="ShapeCollection.remove"):
        adjustments[0] = RemovesShapeFirst(prs, 0.2)
    assert len(prs.slides[0].shapes) == 0
