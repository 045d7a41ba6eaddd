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
