"""Slide text of every script, in every place a slide shows text, is drawn
as HarfBuzz shapes it in the same font file with its own script: vowel
signs, conjuncts, joining forms and a language's letterforms where the
script's shaper puts them; and a grapheme cluster is drawn in one face.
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
# apart, below.
GROUPS = [(kind, group, texts) for kind, group, texts in check.GROUPS if group != "emoji ZWJ"]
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
        difference, split = check.check_page(icu, faces, runs, check.shown(place, text.text))
        if difference or split:
            faults.append((group, difference, split))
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
