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


@pytest.mark.skipif(not DECKS, reason="no deck corpus at " + str(CORPUS))
@pytest.mark.parametrize("path", DECKS, ids=[deck.name for deck in DECKS])
def test_corpus_deck_opens_and_keeps_its_bytes(path):
    try:
        deck = Presentation(path)
    except PACKAGE_ERRORS:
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
    try:
        deck = Presentation(path)
    except PACKAGE_ERRORS:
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
