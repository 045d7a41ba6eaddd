"""Character spacing (`spc`) and distributed paragraphs space a text box's
grapheme clusters, as the painters place them: a mark keeps its place on
its letter, every gap between clusters opens by the spacing (or the line's
one share of its room), and letters that join in a cursive script stay
joined."""

import json
import pathlib
import shutil
import subprocess
import sys

import pytest

from quarn import Inches, Presentation, Pt
from quarn import _quarn_testing as testing
from quarn.enum.text import PP_ALIGN

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools"))
import shaping_check as check  # noqa: E402

HB_SHAPE = shutil.which("hb-shape")
pytestmark = pytest.mark.skipif(HB_SHAPE is None, reason="hb-shape is not installed")

TEXTS = {
    "Thai": "น้ำใจ ที่นี่",
    "Hebrew": "שָׁלוֹם עוֹלָם",
    "Arabic": "مُحَمَّد رَسُولُ",
    "Bengali": "আমি বাংলায়",
    "Latin marks": "x\u0301q\u0323 cafe\u0301",
}
# Text whose shaper clusters hold two graphemes (ma and its vowel sign aa, a
# letter and its subscript): spacing gives them a share each, a distributed
# line one gap a cluster.
SPREAD_TEXTS = dict(TEXTS, Myanmar="မြန်မာစာ ကျွန်တော်", Khmer="ភាសាខ្មែរ កម្ពុជា")


def letters_join(icu, text, at):
    """Whether the letters on both sides of character position `at` join:
    the nearest ones that are not marks, the one before joining forwards
    (dual, left, join-causing) and the one after backwards (dual, right,
    join-causing)."""
    transparent = 5
    before = next((c for c in reversed(text[:at]) if icu.joining_type(c) != transparent), None)
    after = next((c for c in text[at:] if icu.joining_type(c) != transparent), None)
    return before is not None and after is not None and icu.joining_type(before) in (1, 2, 3) and \
        icu.joining_type(after) in (1, 2, 4)


@pytest.fixture(scope="module")
def icu():
    return check.Icu()


def deck(text, spacing=None, alignment=None):
    prs = Presentation()
    slide = prs.slides.add_slide(prs.slide_layouts[6])
    box = slide.shapes.add_textbox(Inches(0.5), Inches(1), Inches(9), Inches(2))
    box.text_frame.word_wrap = alignment is not None
    box.text_frame.text = text
    paragraph = box.text_frame.paragraphs[0]
    if alignment is not None:
        paragraph.alignment = alignment
    paragraph.runs[0].font.size = Pt(24)
    if spacing is not None:
        paragraph.runs[0].font.spacing = Pt(spacing)
    return prs.to_bytes()


def units(data, icu, tmp_path):
    """Per run, left to right on the line: its glyphs' origins grouped by the
    grapheme their HarfBuzz cluster starts in, with that grapheme's
    character range in the run's text and the run's direction."""
    runs, = testing.drawn_glyph_runs(data)
    faces = testing.drawn_faces(data)
    out = []
    for run in sorted(runs, key=lambda r: r["pen"][0]):
        font = tmp_path / run["digest"]
        font.write_bytes(faces[run["digest"]])
        command = [HB_SHAPE, "--no-glyph-names", "-O", "json", f"--face-index={run['face_index']}",
                   "--direction=" + ("rtl" if run["level"] % 2 else "ltr"),
                   "-u", ",".join("%X" % ord(c) for c in run["text"]), str(font)]
        if run["language"]:
            command.insert(1, "--language=" + run["language"])
        shaped = json.loads(subprocess.run(command, capture_output=True, text=True, check=True).stdout)
        assert [g["g"] for g in shaped] == list(run["glyphs"]), run["text"]
        starts = [start for start, _ in icu.graphemes(run["text"])]
        grouped = []
        for glyph, (x, _) in zip(shaped, run["origins"]):
            grapheme = max(k for k, s in enumerate(starts) if s <= glyph["cl"])
            if not grouped or grouped[-1]["grapheme"] != grapheme:
                end = starts[grapheme + 1] if grapheme + 1 < len(starts) else len(run["text"])
                grouped.append({"grapheme": grapheme, "chars": (starts[grapheme], end), "xs": []})
            grouped[-1]["xs"].append(x)
        out.append((run["text"], run["level"] % 2 == 1, grouped))
    return out


def gaps(icu, plain, changed):
    """How far each glyph moved within its cluster (largest), and the change of
    each gap between neighbouring clusters, split into those between joined
    letters and the others."""
    assert [[u["grapheme"] for u in g] for _, _, g in plain] == [[u["grapheme"] for u in g] for _, _, g in changed]
    off, joined, others = 0.0, [], []
    previous = None
    for (text, rtl, groups), (_, _, moved_groups) in zip(plain, changed):
        for k, (unit, moved) in enumerate(zip(groups, moved_groups)):
            shifts = [b - a for a, b in zip(unit["xs"], moved["xs"])]
            off = max(off, max(shifts) - min(shifts))
            if previous is not None:
                opened = shifts[0] - previous[0]
                # The gap right of the unit before: its end left to right,
                # its start right to left.
                same_run, edge = previous[1], previous[2]
                (joined if same_run == text and letters_join(icu, text, edge) else others).append(opened)
            previous = (shifts[0], text, unit["chars"][0] if rtl else unit["chars"][1])
    return off, joined, others


@pytest.mark.parametrize("name", TEXTS)
def test_spacing_goes_between_clusters_and_not_between_joined_letters(name, icu, tmp_path):
    text = TEXTS[name]
    plain = units(deck(text), icu, tmp_path)
    for spacing in (3, -3):
        off, joined, others = gaps(icu, plain, units(deck(text, spacing), icu, tmp_path))
        assert off == pytest.approx(0, abs=1e-9), "a mark moved off its letter"
        assert joined == pytest.approx([0] * len(joined), abs=1e-9), "joined letters pulled apart"
        assert others == pytest.approx([spacing] * len(others), abs=1e-6)
    if name == "Arabic":
        assert joined, "the text has joined letters"


@pytest.mark.parametrize("alignment", [PP_ALIGN.DISTRIBUTE, PP_ALIGN.THAI_DISTRIBUTE])
@pytest.mark.parametrize("name", SPREAD_TEXTS)
def test_a_distributed_line_spreads_its_clusters(name, alignment, icu, tmp_path):
    text = SPREAD_TEXTS[name]
    plain = units(deck(text, alignment=PP_ALIGN.LEFT), icu, tmp_path)
    off, joined, others = gaps(icu, plain, units(deck(text, alignment=alignment), icu, tmp_path))
    assert off == pytest.approx(0, abs=1e-9), "a mark moved off its letter"
    assert joined == pytest.approx([0] * len(joined), abs=1e-9), "joined letters pulled apart"
    assert others[0] > 10
    assert others == pytest.approx([others[0]] * len(others), abs=1e-6)
