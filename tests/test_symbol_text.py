"""Text written in a symbol font's codes, on a page without a face of that
font, is drawn as the characters the codes stand for: the page of a run of
Symbol codes (private-use or plain, as a run whose own typeface is Symbol
writes them) is the page of the same text in Unicode, in the PNG and in the
PDF; codes of a font that is no symbol font stay as they are."""

import pytest

from test_render_fills import DPI, PDFTOPPM, drawn, shape, slide_deck

pytestmark = pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
np = pytest.importorskip("numpy")


def text_slide(text, properties=""):
    body = (f'<p:txBody><a:bodyPr wrap="none"/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="4000">{properties}'
            f'</a:rPr><a:t>{text}</a:t></a:r></a:p></p:txBody>')
    return slide_deck(shape(2, 40, 40, 600, 120, after=body))


SYM = '<a:sym typeface="Symbol"/>'
LATIN = '<a:latin typeface="Symbol"/>'


@pytest.mark.parametrize("codes,properties,same", [
    # Alpha, less-or-equal, plus-minus and infinity as private-use codes.
    ("\uf061\uf0a3\uf0b1\uf0a5", SYM, True),
    # The same codes in the low byte, in a run whose own typeface is Symbol.
    ("a\u00a3\u00b1\u00a5", LATIN, True),
    # Private-use codes of a font that is no symbol font are not read as Symbol's.
    ("\uf061\uf0a3\uf0b1\uf0a5", '<a:sym typeface="Arial"/>', False),
], ids=["private-use", "low-byte", "no-symbol-font"])
def test_symbol_codes_draw_their_characters(codes, properties, same, tmp_path):
    (tmp_path / "codes").mkdir()
    (tmp_path / "unicode").mkdir()
    ours = drawn(text_slide(codes, properties), tmp_path / "codes")
    unicode = drawn(text_slide("\u03b1\u2264\u00b1\u221e"), tmp_path / "unicode")
    for form, got, expected in zip(("png", "pdf"), ours, unicode):
        # Ink must be there at all, then match the Unicode page.
        assert (got < 128).any(), form
        assert np.array_equal(got, expected) == same, form


@pytest.mark.parametrize("text,plain", [
    ("\u2060 s", " s"),
    ("\ufe0e s", " s"),
    ("\U000e0001 s", " s"),
    ("\u2060\ufe0f s", " s"),
    # After a letter that another face draws, the word joiner is a word alone.
    ("a\u2060 s", "a s"),
], ids=["word-joiner", "variation-selector", "tag", "both", "after-fallback"])
def test_invisible_word_in_a_symbol_font_draws_nothing(text, plain, tmp_path):
    # Wingdings' face has no space glyph, so shaping drops such characters;
    # a word of nothing else, before a space and a letter of another face,
    # must still be laid out, as nothing.
    def slide(words):
        # Wrapped, so the space after the word is a break.
        body = ('<p:txBody><a:bodyPr wrap="square"/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="4000">'
                f'<a:latin typeface="Wingdings"/></a:rPr><a:t>{words}</a:t></a:r></a:p></p:txBody>')
        return slide_deck(shape(2, 40, 40, 600, 120, after=body))

    (tmp_path / "hidden").mkdir()
    (tmp_path / "plain").mkdir()
    ours = drawn(slide(text), tmp_path / "hidden")
    expected = drawn(slide(plain), tmp_path / "plain")
    for form, got, want in zip(("png", "pdf"), ours, expected):
        assert (got < 128).any(), form
        assert np.array_equal(got, want), form
