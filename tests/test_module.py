"""The surface of the extension module: its classes, their order, names,
docstrings and text signatures, and what Python may do with them."""

import importlib
import sys

import pytest

import quarn
from quarn import _quarn

CLASSES = [
    "Presentation", "NotesSlide", "NotesTextFrame", "Element", "FontEmbeddingLicense",
    "EmbeddedFont", "EmbeddedFontFace", "EmbeddedTypeface", "PresentationTextExport",
    "CoreProperties", "AppProperties", "CustomFileTime", "CustomProperty", "CustomProperties",
    "Section", "CommentAuthor", "Comment", "CommentReply", "ValidationIssue",
    "SlideMaster", "SlideMasterCollection", "Theme", "ThemeColors", "ThemeFonts",
    "ThemeFontSet", "HeaderFooter", "SlideTransition", "SlideLayout", "SlideLayoutCollection",
    "Slide", "MediaInfo", "SlideCollection", "Background",
    "PlaceholderFormat", "Shape", "Chart", "ChartSeries", "ShapeClickAction", "ShapeHyperlink",
    "ShapeCollection", "PlaceholderCollection", "Image", "AdjustmentCollection",
    "FillFormat", "GradientStops", "GradientStop", "LineFormat", "LineEndFormat",
    "ColorFormat", "ShadowFormat",
    "TextFrame", "Paragraph", "ParagraphCollection", "Run", "RunCollection", "Hyperlink",
    "Font", "MasterTextStyles", "TextStyleList",
    "Table", "Column", "ColumnCollection", "Row", "RowCollection", "Cell",
    "BoundingBox", "TextLineLayout", "TextFrameLayout", "AutofitUpdate",
    "AutofitRefreshResult", "FitTrial", "FitFrameReport", "FitReport",
]

HAVE_GC = 1 << 14
BASETYPE = 1 << 10

CONSTRUCTIBLE = {"Presentation", "EmbeddedFont", "FontEmbeddingLicense", "CustomFileTime"}

ITERATORS = [
    "PySlideIterator", "PySlideLayoutIterator", "PyShapeIterator", "PyParagraphIterator",
    "PyRunIterator", "PyRowIterator", "PyColumnIterator",
]

BY_VALUE = {
    "FontEmbeddingLicense", "Section", "CommentAuthor", "Comment", "CommentReply",
    "ValidationIssue", "BoundingBox", "TextLineLayout", "TextFrameLayout", "AutofitUpdate",
    "AutofitRefreshResult", "FitTrial", "FitFrameReport", "FitReport",
}
OWN_EQUALITY = {"SlideMaster", "SlideLayout", "Slide"}

DOCSTRINGS = {
    "FontEmbeddingLicense": "FontEmbeddingLicense(*, authorized, identity)\n--\n\n"
    "Caller authorization is required independently of the font's own fsType bits.",
    "Element": "A checked physical XML owner. Snapshots are detached strings, while writes\n"
    "stage the native package and all owner tokens before one publication.",
    "NotesSlide": "The notes owner of one checked physical slide.",
    "NotesTextFrame": "A scalar frame admitted only for one exact direct notes-body owner.",
    "PresentationTextExport": "Detached semantic text, owned image bytes, and loss diagnostics.",
    "Section": "One presentation section: a named, contiguous run of slides.",
    "ValidationIssue": "One issue `Presentation::validate` reports, with the snake_case variant\n"
    "name and the line `quarn validate` prints for it.",
    "Theme": "A live view that resolves its original master part on every access.",
    "ThemeColors": "Live access to the twelve concrete color-scheme slots of the owning theme.",
    "ThemeFonts": "The owning theme's heading and body font collections.",
    "ThemeFontSet": "Live typefaces in one theme collection, empty when the source names none.",
    "SlideTransition": "One slide's transition, read and written live (quarn extension).\n\n"
    "`type` is one of `fade`, `push`, `wipe`, `split`, `cover`, `uncover`,\n"
    "`cut`, `zoom`, or `None`. Another producer's effect reads as its element\n"
    "name and cannot be assigned. Durations are in seconds.",
    "MediaInfo": "An immutable media inventory snapshot in slide draw order.",
    "PlaceholderFormat": "Read-only placeholder metadata bound to its current causal shape owner.",
    "FillFormat": "A live view of one shape fill, line fill, or slide background fill.",
    "LineFormat": "A live view of the outline of one shape, picture, or connector, or of one\n"
    "table cell border.",
    "ColorFormat": "A live view of the foreground colour of one fill, or of a shadow colour.",
    "TextStyleList": "Nine master levels with the existing paragraph-format editing interface.",
    "MasterTextStyles": "Master title, body and other styles, bound to the existing physical owner.",
    "FitTrial": "One shared solver trial. Dimensions and heights are in points.",
    "AutofitUpdate": "Historical snapshot, never a mutable native owner selector.",
    "FitFrameReport": "Read-only physical owner facts from the common native fit provider.",
}

# Docstrings whose content is fixed in words: their first line and what the
# rest must say.
WORDED_DOCSTRINGS = {
    "Background": ("The background of one slide.", []),
    "Hyperlink": ("The click hyperlink of one run.", []),
    "Image": ("A snapshot of the image that one picture shows.", []),
    "AdjustmentCollection": (
        "The preset adjustments of one shape.",
        ["Values are normalized so that 1.0 is the raw guide value 100000."],
    ),
    "LineEndFormat": (
        "A live view of one end of a line, its `a:headEnd` or `a:tailEnd`.",
        ["`None`", "removes the attribute", "is removed", "is kept"],
    ),
    "ShadowFormat": (
        "A live view of the shadow of one shape, picture, connector, or group.",
        ["`inherit`", "`a:effectLst`", "`a:outerShdw`", "schema default",
         "Offset Diagonal Bottom Right", "40% opacity", "4 pt blur", "3 pt away", "45 degrees"],
    ),
}

TEXT_SIGNATURES = {
    "Presentation": "(path=None)",
    "EmbeddedFont": '(font, kind="regular", *, license)',
    "CustomFileTime": "(value)",
    "FontEmbeddingLicense": "(*, authorized, identity)",
}


def test_all_lists_the_classes_in_table_order():
    assert _quarn.__all__ == CLASSES
    assert _quarn.__doc__ == ""


def test_module_holds_only_the_classes():
    public = [name for name in vars(_quarn) if not name.startswith("__")]
    assert sorted(public) == sorted(CLASSES)
    for name in ITERATORS:
        assert not hasattr(_quarn, name)


@pytest.mark.parametrize("name", CLASSES)
def test_class_names_and_module(name):
    cls = getattr(_quarn, name)
    assert isinstance(cls, type)
    assert cls.__module__ == "builtins"
    assert cls.__name__ == name
    assert cls.__qualname__ == name
    assert cls.__bases__ == (object,)
    # Default flags only: no instance dict, no weak references, no GC.
    assert "__dict__" not in cls.__dict__
    assert "__weakref__" not in cls.__dict__
    assert cls.__flags__ & HAVE_GC == 0
    assert cls.__flags__ & BASETYPE == 0


@pytest.mark.parametrize("name", CLASSES)
def test_docstrings(name):
    cls = getattr(_quarn, name)
    if name in TEXT_SIGNATURES:
        assert cls.__text_signature__ == TEXT_SIGNATURES[name]
    else:
        assert cls.__text_signature__ is None
    if name in DOCSTRINGS:
        doc = DOCSTRINGS[name]
        if "\n--\n\n" in doc:
            doc = doc.split("\n--\n\n", 1)[1]
        assert cls.__doc__ == doc
    elif name in WORDED_DOCSTRINGS:
        first, phrases = WORDED_DOCSTRINGS[name]
        assert cls.__doc__.split("\n")[0] == first
        assert not cls.__doc__.endswith("\n")
        if phrases:
            assert cls.__doc__.split("\n")[1] == ""
        for phrase in phrases:
            assert phrase in cls.__doc__.replace("\n", " ")
    elif name not in TEXT_SIGNATURES:
        assert cls.__doc__ is None


@pytest.mark.parametrize("name", sorted(set(CLASSES) - CONSTRUCTIBLE))
def test_classes_without_constructor_refuse_to_be_called(name):
    cls = getattr(_quarn, name)
    with pytest.raises(TypeError) as raised:
        cls()
    assert str(raised.value) == f"cannot create 'builtins.{name}' instances"
    with pytest.raises(TypeError):
        cls(1, key=2)
    with pytest.raises(TypeError):
        cls.__new__(cls)


@pytest.mark.parametrize("name", CLASSES)
def test_no_class_can_be_subclassed(name):
    with pytest.raises(TypeError):
        type("Derived", (getattr(_quarn, name),), {})


@pytest.mark.parametrize("name", CLASSES)
def test_equality_kinds_decide_hashability(name):
    cls = getattr(_quarn, name)
    if name in BY_VALUE or name in OWN_EQUALITY:
        assert cls.__hash__ is None
        assert cls.__eq__ is not object.__eq__
    else:
        assert cls.__hash__ is object.__hash__
        assert cls.__eq__ is object.__eq__


def test_second_import_gives_the_same_classes():
    first = {name: getattr(_quarn, name) for name in CLASSES}
    del sys.modules["quarn._quarn"]
    try:
        again = importlib.import_module("quarn._quarn")
        assert again is not _quarn
        assert again.__all__ == CLASSES
        for name in CLASSES:
            assert getattr(again, name) is first[name]
    finally:
        sys.modules["quarn._quarn"] = _quarn


def test_import_fetches_nothing_from_the_package(monkeypatch):
    # Import must not look anything up in quarn: with the package's names
    # gone, the module still loads.
    for name in ["PackageError", "XmlError", "QuarnError", "StaleElementError",
                 "ReplacementCountError", "Length"]:
        monkeypatch.delattr(quarn, name)
    monkeypatch.delitem(sys.modules, "quarn._quarn")
    module = importlib.import_module("quarn._quarn")
    assert module.__all__ == CLASSES
