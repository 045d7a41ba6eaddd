"""Every deck of the shared corpus that opens renders one page per slide,
hidden slides included, each of the deck's slide size; one notes page per
slide and ceil(n / 6) handout pages."""

import pytest

import quarn
from quarn import _quarn_testing as t
from test_presentation_corpus import DECKS, opened

SLIDE_DECKS = [deck for deck in DECKS if deck.suffix.lower() == ".pptx"]


@pytest.mark.skipif(not SLIDE_DECKS, reason="no deck corpus")
@pytest.mark.parametrize("path", SLIDE_DECKS, ids=[deck.name for deck in SLIDE_DECKS])
def test_corpus_deck_renders_every_slide(path):
    deck = opened(path)
    if deck is None:
        pytest.skip("the deck does not open")
    pages, diagnostics = t.render_deck_pages(path.read_bytes())
    assert len(pages) == len(deck.slides)
    sizes = {(round(width, 6), round(height, 6)) for width, height, _ in pages}
    assert len(sizes) <= 1
    for width, height, kinds in pages:
        assert width > 0 and height > 0
        assert all(kind for kind in kinds)
    assert all(isinstance(text, str) and text for text in diagnostics)

    count = len(deck.slides)
    handouts, _ = t.render_deck_pages(path.read_bytes(), "handouts")
    assert len(handouts) == (count + 5) // 6
    for index, (_, _, kinds) in enumerate(handouts):
        on_page = min(6, count - 6 * index)
        assert kinds.count("glyph_run") >= on_page
        assert kinds.count("line_segment") >= 4 * on_page

    notes, notes_diagnostics = t.render_deck_pages(path.read_bytes(), "notes")
    assert len(notes) == count
    assert len({(round(width, 6), round(height, 6)) for width, height, _ in notes}) <= 1
    for (_, _, page_kinds), (_, _, slide_kinds) in zip(notes, pages):
        # The slide's own items are drawn inside the notes page, over white.
        assert len(page_kinds) > len(slide_kinds)
        assert "rect" in page_kinds
    assert all(isinstance(text, str) and text for text in notes_diagnostics)


def test_render_kinds():
    with pytest.raises(ValueError, match="kind must be slides, notes or handouts"):
        t.render_deck_pages(b"", "outline")


def test_render_refuses_bytes_that_are_no_package():
    with pytest.raises(quarn.PackageError):
        t.render_deck_pages(b"not a zip")
