"""Arguments whose conversion runs Python code that edits the deck.

An `__index__` (of a key, of a slice bound, of a value) may remove the very
slide the call is about. The call must then see the edit: the handle it was
made on is stale, and the caller hears that, not an internal failure.
"""

import collections.abc
import io
import pathlib

import pytest

import quarn
from export_decks import png
from quarn import Inches, Presentation
from test_presentation_corpus import CORPUS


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


# ---- Presentation-level calls ----------------------------------------------------

CARLITO = pathlib.Path("/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf")
LICENSE = quarn.FontEmbeddingLicense(authorized=True, identity="reentrant test")


class Plain:
    """Arguments as plain values."""

    def index(self, value):
        return value

    def float(self, value):
        return value

    def iter(self, values):
        return list(values)

    def seq(self, values):
        return list(values)

    def reader(self, data):
        return data


class Hooked:
    """The same arguments, each running `hook` while it is converted."""

    def __init__(self, hook):
        self.hook = hook
        self.runs = 0

    def run(self):
        self.runs += 1
        self.hook()

    def index(self, value):
        outer = self

        class Index:
            def __index__(self):
                outer.run()
                return value
        return Index()

    def float(self, value):
        outer = self

        class Float:
            def __float__(self):
                outer.run()
                return float(value)
        return Float()

    def iter(self, values):
        self.run()
        yield from values

    def seq(self, values):
        outer = self
        values = list(values)

        class Items(collections.abc.Sequence):
            def __len__(self):
                return len(values)

            def __getitem__(self, i):
                outer.run()
                return values[i]
        return Items()

    def reader(self, data):
        outer = self

        class Reader(io.BytesIO):
            def read(self, *args):
                outer.run()
                return super().read(*args)
        return Reader(data)


def _paragraphs(prs):
    return prs.slides[0].shapes[0].text_frame.paragraphs


# (call, as made from a deck and an argument maker)
PRESENTATION_CALLS = [
    ("replace_all iterable", lambda prs, a: prs.replace_all(a.iter([("one", "1"), ("two", "2")]))),
    ("replace_all expected", lambda prs, a: prs.replace_all([("one", "1", a.index(1))])),
    ("replace_all paragraphs", lambda prs, a: prs.replace_all(a.iter(_paragraphs(prs)))),
    ("set_sections", lambda prs, a: prs.set_sections(a.seq([("all", a.seq([a.index(0)]))]))),
    ("try_replace_text expect", lambda prs, a: prs.try_replace_text("one", "1", expect=a.index(1))),
    ("embed_font reader", lambda prs, a: prs.embed_font(
        "Carlito", a.reader(CARLITO.read_bytes()), license=LICENSE)),
    ("render_slide_to_png", lambda prs, a: prs.render_slide_to_png(a.index(0), a.float(8))),
    ("render_slides", lambda prs, a: prs.render_slides(
        dpi=a.float(8), slides=a.seq([a.index(0)]), fonts=a.seq([("Carlito", CARLITO.read_bytes())]))),
    ("to_pdf font_dirs", lambda prs, a: prs.to_pdf(font_dirs=a.seq([str(CARLITO.parent)]))),
    ("text_layout", lambda prs, a: prs.text_layout(width_factor=a.float(0.5))),
]


def _reads(prs):
    prs.to_bytes()
    [shape.name for shape in prs.slides[0].shapes]


def _edits(prs):
    # Puts a slide first, with more of the text the calls replace.
    slide = prs.slides.add_slide_at(prs.slide_layouts[6], 0)
    slide.shapes.add_textbox(0, 0, Inches(2), Inches(1)).text_frame.text = "one one"


def _outcome(call, prs, arguments):
    try:
        result = ("returned", call(prs, arguments))
    except Exception as error:  # noqa: BLE001  the error is the outcome compared
        result = (type(error), str(error))
    texts = [[shape.text_frame.text for shape in slide.shapes if shape.has_text_frame]
             for slide in prs.slides]
    sections = [(section.name, section.slide_indices) for section in prs.sections]
    fonts = [(font.typeface, [face.kind for face in font.faces]) for font in prs.embedded_fonts]
    return result, texts, sections, fonts


def _once(edit, prs):
    done = []

    def hook():
        if not done:
            done.append(True)
            edit(prs)
    return hook


@pytest.mark.parametrize("edit", [_reads, _edits], ids=["reads", "edits"])
@pytest.mark.parametrize("name, call", PRESENTATION_CALLS, ids=[c[0] for c in PRESENTATION_CALLS])
def test_presentation_argument_that_uses_the_deck(name, call, edit):
    # The call runs on the deck as the conversion left it, as if that code
    # had run first and the arguments were plain values.
    expected_deck = _new_deck()
    edit(expected_deck)
    expected = _outcome(call, expected_deck, Plain())
    assert expected[0][0] is not RuntimeError
    prs = _new_deck()
    arguments = Hooked(_once(edit, prs) if edit is _edits else lambda: edit(prs))
    assert _outcome(call, prs, arguments) == expected
    assert arguments.runs > 0
    Presentation.from_bytes(prs.to_bytes())


def _picture_call(data):
    prs = Presentation()
    slide = prs.slides.add_slide(prs.slide_layouts[6])
    picture = slide.shapes.add_picture(io.BytesIO(png(2, 2)), 0, 0)
    return prs, lambda reader: picture.replace_image(reader), lambda: picture.image.blob


def _media_call(data):
    path = CORPUS / "EmbeddedVideo.pptx"
    if not path.exists():
        pytest.skip("no corpus")
    prs = Presentation(str(path))
    slide = prs.slides[0]
    return (prs, lambda reader: slide.replace_media(2, reader, mime_type="audio/mpeg"),
            lambda: slide.extract_media(2))


# (member, new data, deck and call on its first slide, the data it now holds)
HANDLE_READERS = [
    ("replace_image", png(5, 5), _picture_call),
    ("replace_media", b"ID3\x03\0" + b"sound frames" * 4, _media_call),
]


@pytest.mark.parametrize("name, data, make", HANDLE_READERS, ids=[c[0] for c in HANDLE_READERS])
def test_reader_that_moves_the_slide(name, data, make):
    # The slide moves one place down while the data is read: the edit
    # reaches it where it now is.
    prs, call, stored = make(data)
    arguments = Hooked(_once(lambda deck: deck.slides.add_slide_at(deck.slide_layouts[0], 0), prs))
    call(arguments.reader(data))
    assert arguments.runs > 0 and len(prs.slides) == 2
    assert stored() == data
    Presentation.from_bytes(prs.to_bytes())
