"""Slide text of every script, in every place a slide shows text, is drawn
as HarfBuzz shapes it in the same font file with its own script: vowel
signs, conjuncts, joining forms and a language's letterforms where the
script's shaper puts them; a grapheme cluster is drawn in one face, or an
emoji sequence that no face has whole in its parts; and no text that some
face has draws a missing glyph.
The texts, places and comparison are those of tools/shaping_check.py."""

import pathlib
import shutil
import sys

import pytest

from quarn import _quarn_testing as testing

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools"))
import shaping_check as check  # noqa: E402

pytest.importorskip("fontTools.ttLib")
pytestmark = pytest.mark.skipif(shutil.which("hb-shape") is None, reason="hb-shape is not installed")

# No face on the system has the woman of the emoji sequence: it is checked
# apart, below. Nor has any the skin tone modifier or the woman of the emoji
# beside right-to-left text, which the native units check against the
# emoji standing alone.
GROUPS = [(kind, group, texts) for kind, group, texts in check.GROUPS
          if group not in ("emoji ZWJ", "emoji beside right-to-left text")]
CHECKED_PLACES = [place for place in check.PLACES if place != "SmartArt" or check.CORPUS.is_dir()]


@pytest.fixture(scope="module")
def icu():
    return check.Icu()


@pytest.mark.parametrize("place", CHECKED_PLACES)
def test_every_script_in_the_place_is_drawn_as_harfbuzz_shapes_it(place, icu, tmp_path):
    import quarn  # noqa: PLC0415

    entries = [(group, text) for _, group, texts in GROUPS for text in texts]
    data, pages = check.build_deck(quarn, place, [text for _, text in entries])
    faces = check.Faces(testing, tmp_path)
    faces.add(data, pages)
    drawn = testing.drawn_glyph_runs(data, pages)
    faults = []
    for (group, text), runs in zip(entries, drawn):
        expected = check.shown(place, text.text)
        difference, split = check.check_page(icu, faces, runs, expected)
        missing = check.missing_glyphs(runs, expected)
        if difference or split or missing:
            faults.append((group, difference, split, missing))
    assert faults == []
    assert len(drawn) == len(entries)


def test_an_emoji_sequence_is_drawn_in_the_face_of_what_it_shows():
    from quarn import Inches, Presentation  # noqa: PLC0415

    prs = Presentation()
    for text in ["\U0001F469\u200d\U0001F4BB", "\U0001F4BB"]:
        slide = prs.slides.add_slide(prs.slide_layouts[6])
        slide.shapes.add_textbox(Inches(1), Inches(1), Inches(4), Inches(1)).text_frame.text = text
    (sequence,), (alone,) = testing.drawn_text_runs(prs.to_bytes())
    # The joiner does not choose the face: the computer is drawn where it is
    # drawn alone, and only the woman, which no face has, is named.
    assert sequence[1] == alone[1]
    assert alone[2][0] in sequence[2] and 0 not in alone[2]
    _, diagnostics = prs.to_pdf_with_diagnostics()
    assert [d for d in diagnostics if "no font covers" in d] == ["slide 1: no font covers U+1F469"]


def deck_of(texts, **font):
    """A slide per text, each in a text box whose run has the font's
    attributes (all_caps, small_caps, name)."""
    from quarn import Inches, Presentation  # noqa: PLC0415

    prs = Presentation()
    for text in texts:
        slide = prs.slides.add_slide(prs.slide_layouts[6])
        frame = slide.shapes.add_textbox(Inches(1), Inches(1), Inches(8), Inches(1)).text_frame
        frame.text = text
        for name, value in font.items():
            setattr(frame.paragraphs[0].runs[0].font, name, value)
    return prs


def uncovered(diagnostics):
    return [d for d in diagnostics if "no font covers" in d]


def test_an_emoji_sequence_no_face_has_whole_shows_each_part_in_a_face_that_has_it():
    prs = deck_of(["\U0001F3F3\ufe0f\u200d\u26a7\ufe0f", "\U0001F575\ufe0f\u200d\u2642\ufe0f",
                   "\u2642\u200d\u2640"])
    pages = testing.drawn_text_runs(prs.to_bytes())
    flag, detective, joined = ([(text, family) for text, family, _ in runs] for runs in pages)
    assert flag == [("\U0001F3F3\ufe0f\u200d", "Noto Sans Symbols2"), ("\u26a7\ufe0f", "DejaVu Sans")]
    assert detective == [("\U0001F575\ufe0f\u200d", "Noto Sans Symbols2"), ("\u2642\ufe0f", "Liberation Sans")]
    # A face that has the whole sequence keeps it whole.
    assert joined == [("\u2642\u200d\u2640", "Liberation Sans")]
    assert all(0 not in glyphs for runs in pages for _, _, glyphs in runs)
    _, diagnostics = prs.to_pdf_with_diagnostics()
    assert uncovered(diagnostics) == []


GEORGIAN = "\u10d2\u10d0\u10db\u10d0\u10e0\u10ef\u10dd\u10d1\u10d0"
POLYTONIC = "\u1fa0\u03b4\u1f74 \u1f08\u03b8\u1fc6\u03bd\u03b1\u03b9"


@pytest.mark.parametrize("text, caps", [
    (GEORGIAN, "small_caps"), (GEORGIAN, "all_caps"), (POLYTONIC, "all_caps"), (POLYTONIC, "small_caps"),
    ("\u0585\u0580\u0565\u0576\u0584", "all_caps"), ("\u0437\u0430\u0301\u043c\u043e\u043a", "small_caps"),
    ("Stra\u00dfe caf\u00e9", "small_caps"),
])
def test_letters_in_capitals_are_drawn_in_a_face_that_has_the_capitals(text, caps):
    prs = deck_of([text], **{caps: True})
    ((runs),) = testing.drawn_text_runs(prs.to_bytes())
    assert "".join(t for t, _, _ in runs) == text
    assert all(0 not in glyphs for _, _, glyphs in runs), runs
    _, diagnostics = prs.to_pdf_with_diagnostics()
    assert uncovered(diagnostics) == []


CAPITALS_DIAGNOSTICS = """
import json, pathlib, sys
from quarn import Inches, Presentation
prs = Presentation()
slide = prs.slides.add_slide(prs.slide_layouts[6])
frame = slide.shapes.add_textbox(Inches(1), Inches(1), Inches(8), Inches(1)).text_frame
frame.text = sys.argv[1]
frame.paragraphs[0].runs[0].font.small_caps = True
_, diagnostics = prs.to_pdf_with_diagnostics(fonts=[("DejaVu Sans", pathlib.Path(sys.argv[2]).read_bytes())])
print(json.dumps([d for d in diagnostics if "no font covers" in d]))
"""


def test_capitals_no_face_has_are_named(tmp_path):
    from system_fonts import without_system_fonts  # noqa: PLC0415

    dejavu = pathlib.Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    if not dejavu.exists():
        pytest.skip("DejaVu Sans is not installed")
    # DejaVu Sans has the Georgian letters but not their capitals, and no
    # other face is there to have them.
    named = without_system_fonts(CAPITALS_DIAGNOSTICS, tmp_path, "\u10d2\u10d0", dejavu)
    assert named == ["slide 1: no font covers U+1C92, U+1C90"]
