"""Every corpus deck writes the bytes, and every refused deck raises the
error, recorded in corpus_outputs: on one thread and on as many as the
machine gives, unedited and after one small edit."""

import hashlib
import os
import pathlib

import pytest

from quarn import Presentation
from quarn import _quarn_testing as t

from corpus_outputs import REFUSED, WRITTEN

CORPUS = pathlib.Path(os.environ.get(
    "QUARN_CORPUS_DIR", pathlib.Path(__file__).resolve().parents[2] / "shared" / "corpus"))
# (thread limit, spread even small decks); 0 is the machine's own count.
WORKERS = [(1, False), (8, True)]


@pytest.fixture(params=WORKERS, ids=["one-thread", "eight-threads"])
def workers(request):
    t.set_worker_limit(*request.param)
    yield request.param
    t.set_worker_limit(0)


def deck_path(name):
    path = CORPUS / name
    if not path.is_file():
        pytest.skip("no corpus deck " + name)
    return path


def digest(data):
    return hashlib.sha256(data).hexdigest()


def small_edit(deck):
    if len(deck.slides):
        deck.slides[0].hidden = not deck.slides[0].hidden
    else:
        deck.core_properties.title = "Edited"


@pytest.mark.parametrize("name", sorted(WRITTEN))
def test_corpus_deck_writes_its_recorded_bytes(name, workers):
    path = deck_path(name)
    unedited, edited = WRITTEN[name]
    deck = Presentation(path)
    assert digest(deck.to_bytes()) == unedited
    small_edit(deck)
    assert digest(deck.to_bytes()) == edited


@pytest.mark.parametrize("name", sorted(REFUSED))
def test_corpus_deck_refused_with_its_recorded_error(name, workers):
    path = deck_path(name)
    kind, message = REFUSED[name]
    for open_deck in (lambda: Presentation(path), lambda: Presentation.from_bytes(path.read_bytes())):
        with pytest.raises(Exception) as caught:
            open_deck()
        assert (type(caught.value).__name__, str(caught.value)) == (kind, message)
