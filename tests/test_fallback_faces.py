"""A run whose face lacks a few of its characters keeps that face for every
character it has, white space included, and only the characters it lacks
are drawn from a face that has them; and the search for such faces, which
remembers what it found per character, neither depends on what earlier
pages asked for nor, when a bound stops it, says that no font covers what
it did not search for."""

import io
import shutil
import subprocess

import pytest

from quarn import Inches, Presentation
from quarn import _quarn_testing as testing
from test_chart_label_text import label_runs

Image = pytest.importorskip("PIL.Image")
np = pytest.importorskip("numpy")

PDFFONTS = shutil.which("pdffonts")
PDFTOTEXT = shutil.which("pdftotext")

# In the built-in template's theme font, Calibri, drawn in Carlito; none of
# the symbols is in Carlito.
SYMBOL_LINES = {
    "★ Key result for the quarter": "★",
    "Status: ✔ done": "✔",
    "✓ Budget approved by the board": "✓",
    "Temperature falls below 0 ☃ tonight": "☃",
}


def text_deck(texts, width=Inches(8), wrap=False):
    """One slide per text, in a text box of the template's theme font; a
    line break starts a paragraph."""
    prs = Presentation()
    for text in texts:
        slide = prs.slides.add_slide(prs.slide_layouts[6])
        box = slide.shapes.add_textbox(Inches(1), Inches(1), width, Inches(2))
        box.text_frame.word_wrap = wrap
        box.text_frame.text = text
    return prs.to_bytes()


def drawn(data):
    """Per slide, the (character, family, glyphs of its run) it draws, for
    every character of every glyph run."""
    return [[(c, family, glyphs) for text, family, glyphs in runs for c in text]
            for runs in testing.drawn_text_runs(data)]


@pytest.mark.parametrize("line", list(SYMBOL_LINES))
def test_only_the_missing_symbol_leaves_the_runs_face(line):
    symbol = SYMBOL_LINES[line]
    characters, = drawn(text_deck([line]))
    assert "".join(c for c, _, _ in characters) == line
    for c, family, glyphs in characters:
        # Nothing is drawn as the missing glyph, spaces included.
        assert 0 not in glyphs, (c, family)
        if c == symbol:
            assert family not in ("Carlito", ""), family
        else:
            assert family == "Carlito", (c, family)


@pytest.mark.skipif(PDFFONTS is None or PDFTOTEXT is None, reason="poppler-utils is not installed")
def test_the_pdf_embeds_each_face_the_lines_are_drawn_in(tmp_path):
    path = tmp_path / "lines.pdf"
    path.write_bytes(Presentation.from_bytes(text_deck(list(SYMBOL_LINES))).to_pdf())
    fonts = subprocess.run([PDFFONTS, str(path)], check=True, capture_output=True, text=True).stdout
    embedded = {line.split()[0] for line in fonts.splitlines()[2:] if " yes " in line}
    assert {"Carlito", "NotoSansSymbols2", "DejaVuSans"} <= embedded, fonts
    # Each piece's subset maps its glyphs back to the characters.
    text = subprocess.run([PDFTOTEXT, str(path), "-"], check=True, capture_output=True, text=True).stdout
    assert [line for line in text.splitlines() if line.strip("\f")] == list(SYMBOL_LINES)


def test_a_run_with_a_symbol_wraps_as_its_letters_do():
    # In a box a little narrower than the sentence, the words wrap where they
    # wrap without the symbol: drawn whole in another face, the text was
    # wider and wrapped sooner.
    words = "Key result for the quarter, as the board approved it"
    deck = Presentation.from_bytes(text_deck(["★ " + words, "* " + words], width=Inches(3.2), wrap=True))

    def lines(frame):
        return [line.text.lstrip("★* ") for line in frame.lines]

    with_symbol, with_asterisk = deck.text_layout()
    assert len(lines(with_asterisk)) > 1
    assert lines(with_symbol) == lines(with_asterisk)


def pixels(data):
    with Image.open(io.BytesIO(data)) as image:
        return np.asarray(image.convert("RGB")).astype(int)


KOREAN = "한국어"
# 300 icons of a private-use font that no face has, 25 a slide, each a
# paragraph of its own, so each is looked for on its own.
ICONS = ["\n".join(chr(0xE800 + 25 * k + i) for i in range(25)) for k in range(12)]


def test_many_characters_no_face_has_leave_later_text_its_face():
    data = text_deck(ICONS + [KOREAN])
    deck = Presentation.from_bytes(data)
    korean = drawn(data)[12]
    assert [c for c, _, _ in korean] == list(KOREAN)
    assert all(0 not in glyphs and family for _, family, glyphs in korean), korean
    images, diagnostics = deck.render_all_slides_with_diagnostics(96)
    _, pdf_diagnostics = deck.to_pdf_with_diagnostics()
    for lines in (diagnostics, pdf_diagnostics):
        assert not [line for line in lines if line.startswith("slide 13:")], lines
    # The icons are named: no face has them.
    assert [line for line in diagnostics if "no font covers" in line][0].startswith("slide 1: no font covers U+E800")
    # The slide alone is the slide among the others.
    assert np.array_equal(pixels(deck.render_slide_to_png(12, 96)), pixels(images[12]))
    alone, = Presentation.from_bytes(text_deck([KOREAN])).render_all_slides(96)
    assert np.array_equal(pixels(alone), pixels(images[12]))


# One greeting a slide in 22 scripts, each drawn from a system face of its
# own: more faces than a render would read before.
GREETINGS = ["مرحبا بكم", "שלום עולם", "नमस्ते दुनिया", "নমস্কার বিশ্ব", "வணக்கம் உலகம்", "สวัสดีชาวโลก",
             "გამარჯობა მსოფლიო", "Բարեւ աշխարհ", "ሰላም ለዓለም", "សួស្តី​ពិភពលោក", "ສະບາຍດີ ໂລກ",
             "မင်္ဂလာပါ ကမ္ဘာ", "ආයුබෝවන් ලෝකය", "నమస్కారం ప్రపంచం", "ನಮಸ್ಕಾರ ಜಗತ್ತು", "നമസ്കാരം ലോകം",
             "નમસ્તે વિશ્વ", "ਸਤ ਸ੍ਰੀ ਅਕਾਲ ਦੁਨੀਆ", "ନମସ୍କାର ବିଶ୍ୱ", "ᎣᏏᏲ ᎡᎶᎯ", "ᠰᠠᠶᠢᠨ ᠪᠠᠶᠢᠨ᠎ᠠ ᠤᠤ", "ꆈꌠꁱꂷ ꀉꂿ"]


def many_han_runs():
    # 4,400 runs, each led by a Han character of its own, 100 a slide, then
    # a slide of 12 Han characters that none of them holds.
    han = [chr(0x4E00 + k) for k in range(4412)]
    return ["\n".join(han[s * 100 + i] + " ok" for i in range(100)) for s in range(44)] + ["".join(han[4400:])]


def private_use_then_korean():
    # 20,000 characters that no face has, then Korean.
    return ["".join(chr(0xF0000 + k) for k in range(s, s + 2000)) for s in range(0, 20000, 2000)] + [KOREAN]


@pytest.mark.parametrize("texts, named", [
    (GREETINGS, 0),
    (GREETINGS[::-1], 0),
    (many_han_runs(), 0),
    (private_use_then_korean(), 10),
], ids=["22 scripts", "22 scripts reversed", "4,400 Han runs", "20,000 private-use characters"])
def test_a_page_is_drawn_the_same_whatever_the_pages_before_it_hold(texts, named):
    data = text_deck(texts, wrap=True)
    deck = Presentation.from_bytes(data)
    last = len(texts) - 1
    shown = drawn(data)
    # Every page of real text is drawn: no missing glyph, spaces included.
    for page, characters in enumerate(shown[named:], start=named):
        assert all(0 not in glyphs and family for _, family, glyphs in characters), (page, characters[:3])
    images, diagnostics = deck.render_all_slides_with_diagnostics(48)
    _, pdf_diagnostics = deck.to_pdf_with_diagnostics()
    for lines in (diagnostics, pdf_diagnostics):
        # Only the characters no face has are named, as having none.
        assert [line.split(":")[0] for line in lines] == [f"slide {k + 1}" for k in range(named)], lines
        assert all("no font covers" in line for line in lines), lines
    # The last slide alone is the slide among the others.
    assert np.array_equal(pixels(deck.render_slide_to_png(last, 48)), pixels(images[last]))
    assert np.array_equal(pixels(deck.render_slides(dpi=48, slides=[last])[0]), pixels(images[last]))
    alone, = Presentation.from_bytes(text_deck(texts[last:], wrap=True)).render_all_slides(48)
    assert np.array_equal(pixels(alone), pixels(images[last]))


class ChartData:
    def __init__(self, categories, series):
        self.categories, self.series = categories, series

    def _data(self):
        return (self.categories, self.series, None)


# Chart labels and what each of their characters is drawn in: the label's
# face (Carlito) wherever it has the character, the check mark from the
# symbol face, Hebrew letters (and the space between them) from the face
# that has them. Before, a label was one glyph run in one face, and every
# one of these drew a box.
LABEL_FACES = {
    "✓✓ ok": "SSCCC",
    "✓✓✓✓ ok": "SSSSCCC",
    "✓ Budget approved": "S" + "C" * 16,
    "שלום ✓": "LLLLLS",
    "plain": "CCCCC",
}
FAMILY = {"C": "Carlito", "S": "Noto Sans Symbols 2", "L": "Liberation Sans"}


def test_a_chart_label_draws_each_character_from_a_face_that_has_it():
    from quarn.enum.chart import XL_CHART_TYPE  # noqa: PLC0415

    prs = Presentation()
    slide = prs.slides.add_slide(prs.slide_layouts[6])
    labels = list(LABEL_FACES)
    slide.shapes.add_chart(XL_CHART_TYPE.COLUMN_CLUSTERED, Inches(1), Inches(1), Inches(8), Inches(5),
                           ChartData(labels, [("Sales", list(range(1, len(labels) + 1)))]))
    runs = testing.drawn_text_runs(prs.to_bytes())[0]
    faces = {}
    for text, family, glyphs in runs:
        assert 0 not in glyphs, (text, family, glyphs)
        for c in text:
            faces.setdefault(c, set()).add(family)
    for label, letters in LABEL_FACES.items():
        for c, letter in zip(label, letters):
            assert FAMILY[letter] in faces[c], (label, c, faces[c])
    # As the same texts are drawn in text boxes.
    for label, characters in zip(labels, drawn(text_deck(labels))):
        assert [(c, family) for c, family, _ in characters] == [
            (c, FAMILY[letter]) for c, letter in zip(label, LABEL_FACES[label])], characters
    # Each label is drawn whole, its runs one after the other in the order
    # its text reads, and placed in the order it shows: a right-to-left
    # label has its check mark at its left end.
    data = prs.to_bytes()
    for label in labels:
        label_runs(data, 0, label)
    assert [run[1] for run in sorted(label_runs(data, 0, "שלום ✓"))] == ["✓", " ", "שלום"]
    deck = Presentation.from_bytes(prs.to_bytes())
    for _, diagnostics in (deck.to_pdf_with_diagnostics(), deck.render_slide_to_png_with_diagnostics(0, 48)):
        assert not [line for line in diagnostics if "font" in line], diagnostics
