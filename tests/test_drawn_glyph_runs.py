"""The testing module's drawn_glyph_runs gives each drawn run's face, level
and glyph origins on the page as the painters place them, and drawn_faces
the font bytes that each face's digest names: what tools/shaping_check.py
compares with HarfBuzz."""

import hashlib
import json
import math
import shutil
import subprocess

import pytest

from quarn import Inches, Presentation
from quarn import _quarn_testing as testing

HB_SHAPE = shutil.which("hb-shape")
TTLib = pytest.importorskip("fontTools.ttLib")


def text_box_deck(text, rotation=0):
    prs = Presentation()
    slide = prs.slides.add_slide(prs.slide_layouts[6])
    box = slide.shapes.add_textbox(Inches(1), Inches(1), Inches(8), Inches(2))
    box.text_frame.text = text
    box.rotation = rotation
    return prs.to_bytes()


def origins(runs):
    return [point for run in runs for point in run["origins"]]


def flat(points):
    return [value for point in points for value in point]


@pytest.mark.skipif(HB_SHAPE is None, reason="hb-shape is not installed")
def test_a_latin_line_is_harfbuzz_shaping_of_its_text_placed_from_its_pen(tmp_path):
    text = "office affine Wave"
    data = text_box_deck(text)
    runs, = testing.drawn_glyph_runs(data)
    faces = testing.drawn_faces(data)
    assert "".join(r["text"] for r in runs) == text
    assert {(r["family"], r["level"], r["size"]) for r in runs} == {("Carlito", 0, 18.0)}
    digest, = {r["digest"] for r in runs}
    assert hashlib.sha256(faces[digest]).hexdigest() == digest
    font = tmp_path / "face.ttf"
    font.write_bytes(faces[digest])
    out = subprocess.run([HB_SHAPE, "--no-glyph-names", "-O", "json", "--language=en-us",
                          "-u", ",".join("%X" % ord(c) for c in text), str(font)],
                         capture_output=True, text=True, check=True, env={"LC_ALL": "C"}).stdout
    shaped = json.loads(out)
    scale = 18.0 / TTLib.TTFont(str(font), lazy=True)["head"].unitsPerEm
    # The words are shaped apart, but with the kerning across their spaces
    # and the ligatures within them, so the line is the whole text shaped.
    assert [g for r in runs for g in r["glyphs"]] == [g["g"] for g in shaped]
    pen_x, baseline = runs[0]["pen"]
    expected, x = [], 0
    for glyph in shaped:
        expected.append((pen_x + (x + glyph["dx"]) * scale, baseline - glyph["dy"] * scale))
        x += glyph["ax"]
    assert flat(origins(runs)) == pytest.approx(flat(expected), abs=1e-9)
    # Each run's pen starts where the glyphs before it end; the box only
    # moves its text.
    first_glyph, pen_advance = [0], [0]
    for run in runs:
        first_glyph.append(first_glyph[-1] + len(run["glyphs"]))
    for glyph in shaped:
        pen_advance.append(pen_advance[-1] + glyph["ax"])
    assert [r["pen"][0] for r in runs] == \
        pytest.approx([pen_x + pen_advance[k] * scale for k in first_glyph[:-1]], abs=1e-9)
    assert {r["transform"][:4] for r in runs} == {(1, 0, 0, 1)}


def test_the_origins_of_a_turned_box_are_turned_through_its_transform():
    text = "مرحبا Hello"
    straight, = testing.drawn_glyph_runs(text_box_deck(text))
    turned, = testing.drawn_glyph_runs(text_box_deck(text, rotation=90))
    assert [(r["text"], r["glyphs"], r["level"]) for r in turned] == \
        [(r["text"], r["glyphs"], r["level"]) for r in straight]
    # The Arabic word is drawn right to left, the Latin one left to right.
    assert [r["level"] for r in straight if r["text"].strip()] == [1, 0]
    # A quarter turn clockwise about the box's centre, y downwards.
    cx, cy = 72 + 8 * 72 / 2, 72 + 2 * 72 / 2
    quarter = [(cx - (y - cy), cy + (x - cx)) for x, y in origins(straight)]
    assert flat(origins(turned)) == pytest.approx(flat(quarter), abs=1e-6)
    sx, ky, kx, sy, _, _ = turned[0]["transform"]
    assert (sx, ky, kx, sy) == pytest.approx((0, 1, -1, 0), abs=1e-12)
    assert not math.isclose(turned[0]["pen"][0], straight[0]["pen"][0])
