"""Every text body of every slide, layout and master (through groups) of
the corpus decks that open, read through the text API and compared with the
model's own plain text and runs."""

import pytest

from quarn import _quarn_testing as t

from test_presentation_corpus import DECKS, opened


def owner_of(deck, kind, index):
    if kind == "slide":
        return deck.slides[index]
    if kind == "layout":
        return deck.slide_layouts[index]
    return deck.slide_masters[index]


@pytest.mark.skipif(not DECKS, reason="no deck corpus")
@pytest.mark.parametrize("path", DECKS, ids=[deck.name for deck in DECKS])
def test_corpus_text_frames_match_the_model(path):
    deck = opened(path)
    if deck is None:
        return
    for kind, index, chain, plain, runs in t.text_bodies(deck):
        shapes = owner_of(deck, kind, index).shapes
        for position in chain[:-1]:
            shapes = shapes[position].shapes
        frame = shapes[chain[-1]].text_frame
        assert frame.text == plain
        paragraphs = list(frame.paragraphs)
        assert "\n".join(p.text.replace("\v", "\n") for p in paragraphs) == plain
        assert [[r.text for r in p.runs] for p in paragraphs] == runs
