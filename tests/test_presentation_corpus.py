"""Every deck of the shared corpus opens or fails with one of the package's
exception classes, and an unedited to_bytes keeps every entry's bytes."""

import io
import os
import pathlib
import zipfile

import pytest

import quarn
from quarn import Presentation

CORPUS = pathlib.Path(os.environ.get(
    "QUARN_CORPUS_DIR", pathlib.Path(__file__).resolve().parents[2] / "shared" / "corpus"))
SUFFIXES = {".pptx", ".pptm", ".potx", ".potm", ".ppsx", ".ppsm"}
DECKS = sorted(p for p in CORPUS.iterdir() if p.suffix.lower() in SUFFIXES) if CORPUS.is_dir() else []
PACKAGE_ERRORS = (quarn.PackageError, quarn.XmlError, quarn.QuarnError)


def contents(data):
    """Entry name to uncompressed bytes; entries are compared by content,
    never by their compressed form."""
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist()
                if not info.is_dir()}


def opened(path):
    """The deck, or None when it fails with one of the package's own
    exception classes (a clean refusal is an accepted outcome)."""
    try:
        return Presentation(path)
    except PACKAGE_ERRORS:
        return None


@pytest.mark.skipif(not DECKS, reason="no deck corpus at " + str(CORPUS))
@pytest.mark.parametrize("path", DECKS, ids=[deck.name for deck in DECKS])
def test_corpus_deck_opens_and_keeps_its_bytes(path):
    deck = opened(path)
    if deck is None:
        return
    written = contents(deck.to_bytes())
    original = contents(path.read_bytes())
    for name, data in original.items():
        if name in written:
            assert written[name] == data, name
    missing = set(original) - set(written)
    assert not missing, sorted(missing)
    assert isinstance(deck.validate(), tuple)


# Edits rebuild and reread the whole package, so a sample keeps the suite fast.
EDITED = [deck for deck in DECKS[::6] if deck.stat().st_size < 1_000_000]


@pytest.mark.skipif(not EDITED, reason="no deck corpus at " + str(CORPUS))
@pytest.mark.parametrize("path", EDITED, ids=[deck.name for deck in EDITED])
def test_corpus_deck_takes_edits_and_reads_them_back(path):
    deck = opened(path)
    if deck is None:
        return
    deck.core_properties.title = "Edited\r\ntitle"
    deck.app_properties.company = "Company"
    deck.custom_properties.set("quarn", 1.5)
    deck.slide_width = 9144000
    deck.slide_number_start = 2
    reopened = Presentation.from_bytes(deck.to_bytes())
    assert reopened.core_properties.title == "Edited\r\ntitle"
    assert reopened.app_properties.company == "Company"
    assert reopened.custom_properties.get("quarn").value == 1.5
    assert (reopened.slide_width, reopened.slide_number_start) == (9144000, 2)


CORE_TEXTS = ["title", "author", "subject", "comments", "keywords", "last_modified_by",
              "category", "content_status", "identifier", "language", "version"]
CORE_DATES = ["created", "modified", "last_printed"]
APP_TEXTS = ["template", "manager", "company", "presentation_format", "application"]
APP_NUMBERS = ["pages", "words", "characters", "lines", "paragraphs", "slides", "notes",
               "total_time", "hidden_slides", "multimedia_clips", "characters_with_spaces"]
APP_FLAGS = ["scale_crop", "links_up_to_date", "shared_document", "hyperlinks_changed"]


def read_every_property(deck):
    core, app = deck.core_properties, deck.app_properties
    values = {name: getattr(core, name) for name in CORE_TEXTS + CORE_DATES + ["revision"]}
    values.update({"app." + name: getattr(app, name)
                   for name in APP_TEXTS + APP_NUMBERS + APP_FLAGS + ["application_version"]})
    values["custom"] = [(p.name, p.pid, p.fmtid, p.kind, p.value) for p in deck.custom_properties]
    assert len(deck.custom_properties) == len(values["custom"])
    return values


@pytest.mark.skipif(not DECKS, reason="no deck corpus at " + str(CORPUS))
@pytest.mark.parametrize("path", DECKS, ids=[deck.name for deck in DECKS])
def test_corpus_deck_reads_every_property(path):
    deck = opened(path)
    if deck is None:
        return
    values = read_every_property(deck)
    assert all(isinstance(values[name], str) for name in CORE_TEXTS if name != "author")
    assert isinstance(values["revision"], int) and values["revision"] >= 0
    for name in APP_NUMBERS:
        assert values["app." + name] is None or -2**31 <= values["app." + name] < 2**31
    deck.sections, deck.slide_width, deck.slide_height
    try:
        deck.slide_number_start
    except quarn.XmlError:
        pass


@pytest.mark.skipif(not EDITED, reason="no deck corpus at " + str(CORPUS))
@pytest.mark.parametrize("path", EDITED[::2], ids=[deck.name for deck in EDITED[::2]])
def test_corpus_deck_takes_a_write_of_every_property(path):
    deck = opened(path)
    if deck is None:
        return
    core, app, custom = deck.core_properties, deck.app_properties, deck.custom_properties
    try:
        app.application_version = "16.0000"
    except quarn.QuarnError:
        return  # a part this edit refuses to touch (foreign spellings); nothing to check
    wanted = {}
    for i, name in enumerate(CORE_TEXTS + CORE_DATES):
        wanted[name] = f"{name} \u00e9\t{i}"
    wanted["revision"] = 42
    for i, name in enumerate(APP_TEXTS):
        wanted["app." + name] = f"{name} <{i}>"
    for i, name in enumerate(APP_NUMBERS):
        wanted["app." + name] = -i
    for i, name in enumerate(APP_FLAGS):
        wanted["app." + name] = i % 2 == 0
    wanted["app.application_version"] = "16.0000"
    for name, value in wanted.items():
        target, attribute = (app, name[4:]) if name.startswith("app.") else (core, name)
        setattr(target, attribute, value)
    custom.set("quarn text", "x")
    custom.set("quarn number", 7)
    custom.delete("quarn text")
    reopened = read_every_property(Presentation.from_bytes(deck.to_bytes()))
    assert {name: reopened[name] for name in wanted} == wanted
    assert ("quarn number", "i4", 7) in [(n, k, v) for n, _, _, k, v in reopened["custom"]]
    assert "quarn text" not in [entry[0] for entry in reopened["custom"]]


def with_part_reserialised(path, part, drawingml_by_default=False):
    """The deck with one XML part written again by ElementTree, as scripts
    that post-process decks write it: every prefix becomes ns0, ns1, ...,
    declared once on the root, and declarations lower down move there. Or,
    with `drawingml_by_default`, the part's a prefix dropped for a default
    namespace."""
    import re
    import xml.etree.ElementTree as ET

    out = io.BytesIO()
    with zipfile.ZipFile(path) as source, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as target:
        for info in source.infolist():
            data = source.read(info)
            if info.filename == part:
                if drawingml_by_default:
                    text = data.decode("utf-8").replace("xmlns:a=", "xmlns=")
                    rewritten = re.sub(r"(</?)a:", r"\1", text).encode("utf-8")
                else:
                    rewritten = ET.tostring(ET.fromstring(data), encoding="UTF-8", xml_declaration=True)
                assert b"<a:" not in rewritten
                data = rewritten
            target.writestr(info.filename, data)
    return out.getvalue()


# A part whose DrawingML is under another prefix draws as it did: each case
# lost its drawing to a name matched as written, with the declarations that
# bind it left behind on the root.
PREFIX_CASES = [
    # deck, part, what drew differently, DrawingML in the default namespace
    ("with_japanese.pptx", "ppt/slides/slide1.xml", "table cell borders", False),
    ("backgrounds.pptx", "ppt/slides/slide3.xml", "a picture fill's alphaModFix", False),
    ("chart-picture-bg.pptx", "ppt/charts/chart1.xml", "the chart title", False),
    ("themes.pptx", "ppt/theme/theme5.xml", "a background picture's duotone in phClr", False),
    ("smartart-simple.pptx", "ppt/diagrams/drawing1.xml", "a stored SmartArt drawing's picture fill", False),
    ("smartart-simple.pptx", "ppt/diagrams/drawing1.xml", "a stored SmartArt drawing's picture fill", True),
]


@pytest.mark.parametrize("deck, part, what, by_default", PREFIX_CASES,
                         ids=[case[2] + (" in the default namespace" if case[3] else "") for case in PREFIX_CASES])
def test_drawingml_under_another_prefix_draws_alike(deck, part, what, by_default):
    path = CORPUS / deck
    if not path.is_file():
        pytest.skip("no corpus deck " + deck)
    original = Presentation(path)
    again = Presentation.from_bytes(with_part_reserialised(path, part, by_default))
    assert again.render_all_slides(24) == original.render_all_slides(24), what
    assert sorted(set(again.render_all_slides_with_diagnostics(24)[1])) == \
        sorted(set(original.render_all_slides_with_diagnostics(24)[1]))
