"""Text that no built-in, embedded or caller face covers is drawn in a face
of the system's (found through fontconfig), as the caller's copy of that
face would draw it, and measured in it by the layout and fit reports; text
that no face at all covers is named in the diagnostics of every page that
draws it."""

import io
import pathlib
import shutil
import subprocess

import pytest

from quarn import Inches, Presentation
from quarn import _quarn_testing as testing
from system_fonts import slide_images_without_system_fonts, without_system_fonts

Image = pytest.importorskip("PIL.Image")
np = pytest.importorskip("numpy")

PDFFONTS = shutil.which("pdffonts")
FC_MATCH = shutil.which("fc-match")
# scripts/setup.sh installs it: Chinese, Japanese kana and Korean hangul.
CJK_FOLDER = pathlib.Path("/usr/share/fonts/truetype/wqy")

# Beyond the few characters of the built-in Chinese, Japanese and Korean
# faces: of these only 中 and the spaces are built in.
CJK_TEXT = "中文 テキスト 한국어"
UNCOVERED = "U+6587, U+30C6, U+30AD, U+30B9, U+30C8, U+D55C, U+AD6D, U+C5B4"


def cjk_deck(text=CJK_TEXT, notes=True):
    """One slide with a wrapped text box of the text, and the text again in
    its notes."""
    prs = Presentation()
    slide = prs.slides.add_slide(prs.slide_layouts[6])
    box = slide.shapes.add_textbox(Inches(1), Inches(1), Inches(4), Inches(2))
    box.text_frame.word_wrap = True
    box.text_frame.text = text
    if notes:
        slide.notes_slide.notes_text_frame.text = text
    return Presentation.from_bytes(prs.to_bytes())


def pixels(data):
    with Image.open(io.BytesIO(data)) as image:
        return np.asarray(image.convert("RGB")).astype(int)


def uncovered(diagnostics):
    return [line for line in diagnostics if "no font covers" in line]


def test_a_system_face_draws_cjk_text_as_the_callers_copy_of_it_would(tmp_path):
    assert CJK_FOLDER.is_dir(), "scripts/setup.sh installs fonts-wqy-zenhei"
    deck = cjk_deck()
    png, png_diagnostics = deck.render_slide_to_png_with_diagnostics(0, 96)
    pdf, pdf_diagnostics = deck.to_pdf_with_diagnostics()
    assert uncovered(png_diagnostics) == [] and uncovered(pdf_diagnostics) == []
    # Drawn glyph for glyph as the face given by the caller draws it, where
    # without it every character but 中 was an empty box.
    given = deck.render_slide_to_png(0, 96, font_dirs=[str(CJK_FOLDER)])
    assert np.array_equal(pixels(png), pixels(given))
    bare, _, bare_diagnostics = slide_images_without_system_fonts(deck, 96, tmp_path)
    assert uncovered(bare_diagnostics) and not np.array_equal(pixels(png), pixels(bare))
    if PDFFONTS is not None:
        (tmp_path / "system.pdf").write_bytes(pdf)
        fonts = subprocess.run([PDFFONTS, str(tmp_path / "system.pdf")], check=True, capture_output=True,
                               text=True).stdout
        # The face is embedded, as every face is.
        assert any("WenQuanYi" in line and " yes " in line for line in fonts.splitlines()[2:]), fonts


def _saved(deck, tmp_path):
    path = tmp_path / "deck.pptx"
    path.write_bytes(deck.to_bytes())
    return path


def test_layout_and_fit_reports_measure_with_the_face_the_render_draws_with():
    # Long enough to wrap in its box: the lines fall where the system face's
    # advances put them, as with the caller's copy of the face.
    deck = cjk_deck(CJK_TEXT * 4, notes=False)
    given = {"font_dirs": [str(CJK_FOLDER)]}

    def lines(**fonts):
        frame, = deck.text_layout(**fonts)
        return [(line.text, line.bounds.x, line.bounds.width, line.baseline) for line in frame.lines], frame.height

    def trial(**fonts):
        frame, = [f for f in deck.fit_report(**fonts).frames if f.update.owner_part == "/ppt/slides/slide1.xml"]
        t = frame.persisted_trial
        # The notes name the face the measurement used.
        return t.fits, t.physical_height, t.line_advance_height, frame.update.diagnostics

    laid, height = lines()
    assert len(laid) > 1
    assert (laid, height) == lines(**given)
    measured = trial()
    assert any("WenQuanYi Zen Hei" in note for note in measured[-1]), measured
    assert measured == trial(**given)


SHOWN_WITHOUT_SYSTEM_FONTS = """
import json, pathlib, sys
from quarn import Presentation
deck = Presentation.from_bytes(pathlib.Path(sys.argv[1]).read_bytes())
found = {
    "to_pdf_with_diagnostics": deck.to_pdf_with_diagnostics()[1],
    "render_slide_to_png_with_diagnostics": deck.render_slide_to_png_with_diagnostics(0, 48)[1],
    "render_all_slides_with_diagnostics": deck.render_all_slides_with_diagnostics(48)[1],
    "to_notes_pdf_with_diagnostics": deck.to_notes_pdf_with_diagnostics()[1],
    "render_all_notes_with_diagnostics": deck.render_all_notes_with_diagnostics(48)[1],
}
print(json.dumps({name: [line for line in lines if "no font covers" in line] for name, lines in found.items()}))
"""


def test_text_no_face_covers_is_named_on_every_page_that_draws_it(tmp_path):
    # Where the system has no fonts either, each page names the characters it
    # draws as empty boxes, once each, in the order it draws them.
    found = without_system_fonts(SHOWN_WITHOUT_SYSTEM_FONTS, tmp_path, _saved(cjk_deck(), tmp_path))
    slide = [f"slide 1: no font covers {UNCOVERED}"]
    notes = [f"notes page 1: no font covers {UNCOVERED}"]
    assert found == {
        "to_pdf_with_diagnostics": slide,
        "render_slide_to_png_with_diagnostics": slide,
        "render_all_slides_with_diagnostics": slide,
        "to_notes_pdf_with_diagnostics": notes,
        "render_all_notes_with_diagnostics": notes,
    }


@pytest.mark.parametrize("text, named", [
    # Unassigned code points: no face has them, system fonts or not.
    ("a\u0378b\u0379", "U+0378, U+0379"),
    # Ten of them: eight by name, the rest counted.
    ("".join(chr(0x0378 + k % 2) + chr(0x0380 + k) for k in range(4)) + "\u0530\u0557\u0558\u038B",
     "U+0378, U+0380, U+0379, U+0381, U+0382, U+0383, U+0530, U+0557 and 2 more"),
])
def test_characters_no_face_has_are_named_with_system_fonts_too(text, named):
    _, diagnostics = cjk_deck(text, notes=False).to_pdf_with_diagnostics()
    assert uncovered(diagnostics) == [f"slide 1: no font covers {named}"]


# Characters none of the built-in faces has, each of a script or block
# that some system face covers; the math bracket is one the system's own
# ordering of its fonts would give to another face than its match does.
SYSTEM_CHARACTERS = "\u0BA4\u10D0\u1200\uA188\u6587\uD55C\u13A0\u0E81\u2329"
STYLES = {(False, False): "", (True, False): ":weight=200", (False, True): ":slant=100", (True, True): ":weight=200:slant=100"}


@pytest.mark.skipif(FC_MATCH is None, reason="fontconfig's fc-match is not installed")
@pytest.mark.parametrize("bold, italic", list(STYLES))
def test_a_characters_system_face_is_fontconfigs_match_for_it_alone(bold, italic):
    prs = Presentation()
    slide = prs.slides.add_slide(prs.slide_layouts[6])
    for k, c in enumerate(SYSTEM_CHARACTERS):
        frame = slide.shapes.add_textbox(Inches(1 + k), Inches(1), Inches(1), Inches(1)).text_frame
        frame.text = c
        frame.paragraphs[0].runs[0].font.bold = bold
        frame.paragraphs[0].runs[0].font.italic = italic
    families = {text: family for text, family, _ in testing.drawn_text_runs(prs.to_bytes())[0]}
    for c in SYSTEM_CHARACTERS:
        pattern = f":charset={ord(c):x}:scalable=true:color=false{STYLES[bold, italic]}"
        matched = subprocess.run([FC_MATCH, "-f", "%{family}", pattern], check=True, capture_output=True,
                                 text=True).stdout.split(",")
        assert families[c] in matched, (hex(ord(c)), families[c], matched)
