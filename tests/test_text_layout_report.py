"""Presentation.text_layout: every text frame of every slide's own tree,
laid out as the exports draw it and reported in page points."""

import math
import re

import pytest

import quarn
from quarn import Presentation
from fit_decks import LONG_WORD_BOX, LONG_WORDS, NARROW_BOX, NARROW_WORDS, box, deck_bytes, group, with_part_shapes
from package_entries import entries, rewrite
from slide_decks import SlideSpec
from test_presentation_corpus import DECKS, opened

PT = 12700


def frames_of(slides, **kwargs):
    return Presentation.from_bytes(deck_bytes(slides)).text_layout(**kwargs)


@pytest.mark.parametrize("factor, shown", [
    (0, "0"), (-1.5, "-1.5"), (float("inf"), "inf"), (float("nan"), "NaN"), (-1, "-1"),
])
def test_width_factor_outside_the_range_names_the_value(factor, shown):
    with pytest.raises(quarn.QuarnError) as raised:
        frames_of([box(2, "text")], width_factor=factor)
    assert str(raised.value) == ("presentation render failed: text layout width factor must be "
                                 f"finite and positive, found {shown}")


def test_width_factor_must_convert_to_float():
    with pytest.raises(TypeError):
        frames_of([box(2, "text")], width_factor="wide")


def test_width_factor_narrows_the_wrap_width():
    text = "one two three four five six seven eight"
    wide, = frames_of([box(2, text)], width_factor=2)
    base, = frames_of([box(2, text)])
    narrow, = frames_of([box(2, text)], width_factor=0.5)
    as_int, = frames_of([box(2, text)], width_factor=2.0)
    assert len(wide.lines) < len(base.lines) < len(narrow.lines)
    assert narrow.usable.width == pytest.approx(base.usable.width / 2)
    assert narrow.usable.height == base.usable.height
    assert as_int == wide


def test_frame_facts_and_lines_in_page_points():
    frame, = frames_of([box(7, "Hello\nworld", x=10 * PT, y=20 * PT, cx=200 * PT, cy=100 * PT)])
    assert (frame.slide_index, frame.shape_id, frame.name, frame.autofit) == (0, 7, "Box 7", "none")
    assert (frame.frame.x, frame.frame.y, frame.frame.width, frame.frame.height) == (10, 20, 200, 100)
    # Default insets: 7.2 pt left and right, 3.6 pt top and bottom.
    assert frame.usable.x == pytest.approx(17.2) and frame.usable.y == pytest.approx(23.6)
    assert frame.usable.width == pytest.approx(185.6) and frame.usable.height == pytest.approx(92.8)
    assert [(line.text, line.paragraph_index, line.font_size) for line in frame.lines] == [
        ("Hello", 0, 18.0), ("world", 1, 18.0)]
    first, second = frame.lines
    assert first.bounds.y == pytest.approx(23.6)
    assert first.bounds.y < first.baseline < second.bounds.y < second.baseline
    assert frame.height == pytest.approx(second.bounds.y + second.bounds.height - first.bounds.y)
    assert frame.font_scale == 1.0 and frame.overflow is False


def without_stated_directions(data):
    """The deck as writers leave it that state no paragraph direction."""
    parts = entries(data)
    return rewrite(data, {name: re.sub(rb' rtl="[01]"', b"", parts[name]) for name in parts
                          if name == "ppt/presentation.xml" or name.startswith(("ppt/slideMasters/", "ppt/slideLayouts/"))})


# One word in two runs, as a language or a first letter set apart splits it.
SPLIT_WORDS = [
    ("languages", [("en-US", "", "Menunda pengguguran daun. m"), ("id-ID", "", "erangsang pembelahan sel")]),
    ("a bold first letter", [("en-US", ' b="1"', "Ein H"), ("en-US", "", "aus am See und ein Garten")]),
]


@pytest.mark.parametrize("stated", [False, True], ids=["no direction stated", "left to right"])
@pytest.mark.parametrize("name, runs", SPLIT_WORDS, ids=[w[0] for w in SPLIT_WORDS])
def test_a_word_split_into_runs_is_never_broken_where_the_runs_meet(name, runs, stated):
    paragraph = "<a:p>" + "".join(f'<a:r><a:rPr lang="{lang}" sz="1800"{extra}/><a:t>{text}</a:t></a:r>'
                                  for lang, extra, text in runs) + "</a:p>"
    tail = runs[0][2].split()[-1]
    # One box per width, from where every word has a line of its own to
    # where the text takes one line.
    widths = range(600000, 3000000, 25000)
    shapes = "".join(re.sub(r"<a:p>.*</a:p>", paragraph, box(2 + k, "x", cx=width)) for k, width in enumerate(widths))
    data = deck_bytes([SlideSpec(shapes)])
    frames = Presentation.from_bytes(data if stated else without_stated_directions(data)).text_layout()
    assert len(frames) == len(widths)
    for width, frame in zip(widths, frames):
        texts = [line.text for line in frame.lines]
        assert not any(text.endswith(" " + tail) for text in texts), (width, texts)
        assert "".join(texts) == "".join(text for _, _, text in runs)


# Liberation Mono, drawn for Courier New, advances every character 1229/2048 em.
MONO_ADVANCE = 1229 / 2048


@pytest.mark.parametrize("stated", [False, True], ids=["no direction stated", "left to right"])
def test_a_ten_thousand_letter_word_breaks_as_greedy_breaking_by_hand(stated):
    word = ("Unbreakable" * 1000)[:10000]
    data = deck_bytes([SlideSpec(box(2, word, cx=4572000, cy=2743200, font="Courier New"))])
    frame, = Presentation.from_bytes(data if stated else without_stated_directions(data)).text_layout()
    advance, per_line, filled = 18 * MONO_ADVANCE, 0, 0.0
    while filled + advance <= frame.usable.width + 0.01:
        filled, per_line = filled + advance, per_line + 1
    assert per_line > 10
    assert [line.text for line in frame.lines] == [word[i:i + per_line] for i in range(0, len(word), per_line)]


@pytest.mark.parametrize("word, rtl", [(word, rtl) for _, word, rtl in LONG_WORDS], ids=[w[0] for w in LONG_WORDS])
def test_a_word_wider_than_its_box_is_broken_within_it(word, rtl):
    frame, = frames_of([box(2, word, cx=LONG_WORD_BOX, cy=300 * PT, rtl=rtl)])
    usable = frame.usable
    assert len(frame.lines) > 1 and frame.overflow is False
    assert "".join(line.text for line in frame.lines) == word
    for line in frame.lines:
        assert usable.x - 0.01 <= line.bounds.x
        assert line.bounds.x + line.bounds.width <= usable.x + usable.width + 0.01
        if rtl:
            assert line.bounds.x + line.bounds.width == pytest.approx(usable.x + usable.width)


@pytest.mark.parametrize("bullet", [False, True], ids=["alone", "after a bullet"])
@pytest.mark.parametrize("word, rtl, lines", [w[1:] for w in NARROW_WORDS], ids=[w[0] for w in NARROW_WORDS])
def test_a_grapheme_wider_than_its_box_stands_alone_on_a_line(word, rtl, lines, bullet):
    # Each line holds one grapheme, the first one beside the bullet, from the
    # box's start edge: its right edge for a right-to-left paragraph.
    frame, = frames_of([box(2, word, cx=NARROW_BOX, cy=300 * PT, rtl=rtl, bullet=bullet)])
    assert [line.text for line in frame.lines] == lines
    assert frame.overflow is True
    usable = frame.usable
    for line in frame.lines:
        if rtl:
            assert line.bounds.x + line.bounds.width == pytest.approx(usable.x + usable.width)
        else:
            assert line.bounds.x == pytest.approx(usable.x)


# Words of the scripts whose graphemes are about as wide as 14 points, at
# 14 points in a column of 0.4 inch, 14.4 points inside.
NARROW_COLUMN_WORDS = {
    "Tamil": "தமிழ்நாட்டுப்பல்கலைக்கழகங்களுக்கானவை",
    "Khmer": "ព្រះរាជាណាចក្រ",
}


@pytest.mark.parametrize("word", NARROW_COLUMN_WORDS.values(), ids=NARROW_COLUMN_WORDS.keys())
def test_a_word_runs_past_a_column_narrower_than_its_graphemes_by_one_at_most(word):
    # The lines that do not fit hold one grapheme alone: each of them a line
    # of the word set 1 point wide.
    column = round(0.4 * 914400)
    frame, = frames_of([box(2, word, cx=column, cy=600 * PT, size=1400)])
    graphemes, = frames_of([box(2, word, cx=round(15.4 * PT), cy=600 * PT, size=1400)])
    alone = {line.text for line in graphemes.lines}
    assert "".join(line.text for line in frame.lines) == word
    wide = [line.text for line in frame.lines if line.bounds.width > frame.usable.width + 0.01]
    assert wide and set(wide) <= alone


def test_reads_are_equal_but_new_objects():
    frame, = frames_of([box(2, "a\nb")])
    assert frame.lines == frame.lines and frame.lines is not frame.lines
    assert frame.lines[0] is not frame.lines[0] and frame.frame == frame.frame
    assert frame.lines[0] != frame.lines[1]
    with pytest.raises(AttributeError):
        frame.height = 3
    with pytest.raises(TypeError):
        type(frame)()


@pytest.mark.parametrize("body, mode", [
    ("<a:bodyPr/>", "none"),
    ("<a:bodyPr><a:normAutofit/></a:bodyPr>", "normal"),
    ('<a:bodyPr><a:normAutofit fontScale="50000"/></a:bodyPr>', "normal"),
    ("<a:bodyPr><a:spAutoFit/></a:bodyPr>", "shape"),
    ("<a:bodyPr><a:noAutofit/></a:bodyPr>", "none"),
])
def test_autofit_mode_as_resolved(body, mode):
    frame, = frames_of([box(2, "text", body=body)])
    assert frame.autofit == mode


def test_stored_font_scale_is_applied():
    frame, = frames_of([box(2, "text", body='<a:bodyPr><a:normAutofit fontScale="50000"/></a:bodyPr>')])
    assert frame.font_scale == 0.5 and frame.lines[0].font_size == 9.0


def test_only_the_slides_own_visible_text_is_reported():
    white = box(3, " \n  ")
    data = deck_bytes([SlideSpec(white, layout=2), "", box(4, "third")])
    # A layout text box that every slide of that layout draws is not the slide's own.
    data = with_part_shapes(data, "ppt/slideLayouts/slideLayout2.xml", box(90, "layout text"))
    data = with_part_shapes(data, "ppt/slideMasters/slideMaster1.xml", box(91, "master text"))
    frames = Presentation.from_bytes(data).text_layout()
    assert [(f.slide_index, f.shape_id) for f in frames] == [(2, 4)]


def test_slide_placeholder_that_overrides_the_layout_is_reported():
    title = box(2, "My title", x=None, ph='type="title"', name="Title 1")
    frames = frames_of([title, ""])
    assert [(f.slide_index, f.name, [l.text for l in f.lines]) for f in frames] == [
        (0, "Title 1", ["My title"])]


def test_frames_order_by_slide_then_drawing_order():
    frames = frames_of([box(5, "a") + box(3, "b"), "", box(2, "c")])
    assert [(f.slide_index, f.shape_id) for f in frames] == [(0, 5), (0, 3), (2, 2)]


def test_half_scaled_group_halves_the_frame_around_the_placed_centre():
    child = box(3, "grouped", x=1000 * PT // 10, y=400 * PT // 10, cx=200 * PT, cy=80 * PT)
    grouped = group(2, (2000 * PT, 1000 * PT), (1000 * PT, 500 * PT), child, offset=(10 * PT, 30 * PT))
    frame, = frames_of([grouped])
    # Child centre (200, 80) in child space lands at 10 + 100, 30 + 40.
    assert frame.frame.width == pytest.approx(100) and frame.frame.height == pytest.approx(40)
    assert frame.frame.x + frame.frame.width / 2 == pytest.approx(110)
    assert frame.frame.y + frame.frame.height / 2 == pytest.approx(70)


def test_rotated_shape_reports_an_unrotated_frame():
    plain, = frames_of([box(2, "turn", x=100 * PT, y=100 * PT, cx=200 * PT, cy=50 * PT)])
    turned_xml = box(2, "turn", x=100 * PT, y=100 * PT, cx=200 * PT, cy=50 * PT).replace(
        "<a:xfrm>", '<a:xfrm rot="5400000">')
    turned, = frames_of([turned_xml])
    assert (turned.frame.x, turned.frame.y, turned.frame.width, turned.frame.height) == pytest.approx(
        (plain.frame.x, plain.frame.y, plain.frame.width, plain.frame.height))
    assert [l.bounds.y for l in turned.lines] == pytest.approx([l.bounds.y for l in plain.lines])


def test_overflow_allows_a_hundredth_of_a_point():
    body = '<a:bodyPr lIns="0" tIns="0" rIns="0" bIns="0"/>'
    probe, = frames_of([box(2, "one line", cy=200 * PT, body=body)])
    height = probe.height
    for excess, overflow in [(0.005, False), (0.02, True), (-1, False)]:
        cy = round((height - excess) * PT)
        frame, = frames_of([box(2, "one line", cy=cy, body=body)])
        assert frame.height == pytest.approx(height)
        assert frame.overflow is overflow, excess


def test_a_line_wider_than_the_frame_overflows():
    body = '<a:bodyPr wrap="none"/>'
    frame, = frames_of([box(2, "a very long unwrapped line of text", cx=40 * PT, cy=400 * PT, body=body)])
    assert frame.overflow is True and len(frame.lines) == 1


def test_a_presentation_without_text_reports_nothing():
    assert Presentation().text_layout() == ()
    assert frames_of(["", ""]) == ()


SLIDE_DECKS = [deck for deck in DECKS if deck.suffix.lower() == ".pptx"]


@pytest.mark.skipif(not SLIDE_DECKS, reason="no deck corpus")
@pytest.mark.parametrize("path", SLIDE_DECKS, ids=[deck.name for deck in SLIDE_DECKS])
def test_corpus_deck_text_layout(path):
    deck = opened(path)
    if deck is None:
        pytest.skip("the deck does not open")
    frames = deck.text_layout()
    count = len(deck.slides)
    assert all(0 <= f.slide_index < count for f in frames)
    assert [f.slide_index for f in frames] == sorted(f.slide_index for f in frames)
    for f in frames:
        assert f.lines and any(line.text.strip() for line in f.lines)
        assert f.autofit in ("none", "normal", "shape")
        assert all(math.isfinite(v) for v in (f.frame.x, f.frame.y, f.usable.width, f.height))
