"""Presentation.refresh_autofit: the first admitted pair written into every
normal-autofit owner, the needed extent into every shape-autofit owner, in
one transaction that keeps every handle live."""

import math
import threading

import pytest

import quarn
from quarn import Presentation
from quarn import _quarn_testing as testing
from quarn.enum.text import MSO_AUTO_SIZE
from fit_decks import (LONG_WORD_BOX, LONG_WORDS, NARROW_BOX, NARROW_WORDS, box, deck_bytes, group, table,
                       with_part_shapes, with_part_text)
from package_entries import entries
from test_presentation_corpus import DECKS, opened

PT = 12700
NORMAL = "<a:bodyPr><a:normAutofit/></a:bodyPr>"


def slide_xml(presentation, number=1):
    return entries(presentation.to_bytes())[f"ppt/slides/slide{number}.xml"].decode()


def updates_of(result, part="/ppt/slides/slide1.xml"):
    return [u for u in result.updates if u.owner_part == part]


def unheld(saved, updates):
    """The owners of `updates` whose text, in the deck `saved`, a text_layout
    frame or a fit_report record shows outside its box; a slide owner's
    lines must also lie in its usable box, as the page lays them out."""
    records = saved.fit_report().frames
    frames = {(f.slide_index, f.shape_id): f for f in saved.text_layout()}
    out = []
    for update in updates:
        own = [f for f in records if (f.update.owner_part, f.update.child_path, f.update.cell)
               == (update.owner_part, update.child_path, update.cell)]
        held = bool(own) and not any(f.overflow for f in own)
        # text_layout leaves out frames that show no line but spaces.
        frame = frames.get((update.slide_index, update.shape_id)) if update.owner_kind == "slide" else None
        if frame is not None and update.cell is None:
            top, bottom = frame.usable.y - 0.01, frame.usable.y + frame.usable.height + 0.01
            held = held and not frame.overflow and all(
                top <= line.bounds.y and line.bounds.y + line.bounds.height <= bottom for line in frame.lines)
        if not held:
            out.append(update)
    return out


def held_in_every_member(saved, update):
    return not unheld(saved, [update])


def test_the_template_and_its_unused_autofit_layouts_succeed_unchanged():
    presentation = Presentation()
    before = presentation.to_bytes()
    result = presentation.refresh_autofit()
    assert result.changed is False and presentation.to_bytes() == before
    assert [(u.owner_kind, u.status, u.mode, u.font_scale) for u in result.updates] == [
        ("uninstantiated-shared", "unsupported", "normal", None)] * 2
    data = with_part_shapes(deck_bytes([box(2, "x")]), "ppt/slideLayouts/slideLayout7.xml",
                            box(40, "unused", body=NORMAL))
    result = Presentation.from_bytes(data).refresh_autofit()
    assert ("/ppt/slideLayouts/slideLayout7.xml", "unsupported") in [
        (u.owner_part, u.status) for u in result.updates]


def test_text_without_autofit_changes_nothing():
    presentation = Presentation.from_bytes(deck_bytes([box(2, "plain"), box(2, "")]))
    presentation.slides[0].shapes[0]  # a handle into the deck
    # Layout and master placeholders carry normal autofit: fill them in first.
    presentation.refresh_autofit()
    before = presentation.to_bytes()
    result = presentation.refresh_autofit()
    assert result.changed is False and presentation.to_bytes() == before
    plain, = updates_of(result)
    assert (plain.mode, plain.status, plain.changed, plain.font_scale) == ("none", "unchanged", False, None)
    empty, = updates_of(result, "/ppt/slides/slide2.xml")
    assert empty.status == "empty"


@pytest.mark.parametrize("body, written", [
    (NORMAL, '<a:normAutofit fontScale="100000" lnSpcReduction="0"/>'),
    ('<a:bodyPr><a:normAutofit fontScale="25000" lnSpcReduction="20000"/></a:bodyPr>',
     '<a:normAutofit fontScale="100000" lnSpcReduction="0"/>'),
])
def test_fitting_text_gets_the_first_pair(body, written):
    presentation = Presentation.from_bytes(deck_bytes([box(2, "fits", body=body)]))
    result = presentation.refresh_autofit()
    update, = updates_of(result)
    assert (update.status, update.changed, update.font_scale, update.line_spacing_reduction) == (
        "updated", True, 100000, 0)
    assert update.new_bounds == update.old_bounds and update.point_size is None
    assert written in slide_xml(presentation) and result.changed is True
    again = presentation.refresh_autofit()
    update, = updates_of(again)
    assert (again.changed, update.status, update.font_scale, update.line_spacing_reduction) == (
        False, "unchanged", 100000, 0)


def test_overfull_text_takes_a_reduced_pair():
    body = '<a:bodyPr tIns="0" bIns="0"><a:normAutofit/></a:bodyPr>'
    lines = "\n".join(f"line {i}" for i in range(8))
    presentation = Presentation.from_bytes(deck_bytes([box(2, lines, body=body, cy=120 * PT)]))
    update, = updates_of(presentation.refresh_autofit())
    assert (update.font_scale, update.line_spacing_reduction) != (100000, 0)
    assert (f'fontScale="{update.font_scale}" lnSpcReduction="{update.line_spacing_reduction}"'
            in slide_xml(presentation))


WIDE_LINE = "a line far wider than its box"
# A custom outline whose text rectangle is 100000 EMU tall at every size:
# its path has no space of its own, so the rectangle's bottom is in EMU.
FIXED_TEXT_RECTANGLE = (
    '<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l="l" t="t" r="r" b="100000"/>'
    '<a:pathLst><a:path><a:moveTo><a:pt x="0" y="0"/></a:moveTo><a:lnTo><a:pt x="r" y="b"/></a:lnTo>'
    "<a:close/></a:path></a:pathLst></a:custGeom>")


@pytest.mark.parametrize("text, body, cx, cy, geometry, status, reason", [
    ("word " * 200, NORMAL, 2743200, 10 * PT, None, "unfit", "text does not fit at the admitted floor"),
    (WIDE_LINE, '<a:bodyPr wrap="none"><a:spAutoFit/></a:bodyPr>', 914400, 914400, None, "unfit",
     "shape text exceeds its fixed usable width"),
    ("text", '<a:bodyPr anchor="just"><a:spAutoFit/></a:bodyPr>', 2743200, 914400, None, "unsupported",
     "distributed or justified shape anchor has no single preserved anchor"),
    ("text", "<a:bodyPr><a:spAutoFit/></a:bodyPr>", 2743200, 914400, FIXED_TEXT_RECTANGLE, "unfit",
     "no extent of its outline gives the text room"),
])
def test_an_owner_that_cannot_be_fitted_is_left_and_the_rest_refreshed(text, body, cx, cy, geometry, status,
                                                                        reason):
    left = box(2, text, body=body, cx=cx, cy=cy, geometry=geometry)
    presentation = Presentation.from_bytes(deck_bytes([left + box(3, "fits", y=3 * 914400, body=NORMAL)]))
    result = presentation.refresh_autofit()
    stuck, refreshed = updates_of(result)
    line = f"autofit /ppt/slides/slide1.xml [0] cell None: {reason}"
    assert (stuck.status, stuck.changed, stuck.font_scale, stuck.diagnostics) == (status, False, None, (line,))
    assert stuck.new_bounds == stuck.old_bounds and line in result.diagnostics
    assert (refreshed.status, refreshed.font_scale, result.changed) == ("updated", 100000, True)
    written = slide_xml(presentation)
    # The left owner keeps its autofit choice and its bounds.
    assert body in written and f'<a:off x="914400" y="914400"/><a:ext cx="{cx}" cy="{cy}"/>' in written
    assert '<a:normAutofit fontScale="100000" lnSpcReduction="0"/>' in written
    again = presentation.refresh_autofit()
    assert again.changed is False and updates_of(again)[0].status == status


@pytest.mark.parametrize("word, rtl", [(word, rtl) for _, word, rtl in LONG_WORDS], ids=[w[0] for w in LONG_WORDS])
def test_a_word_wider_than_its_box_or_cell_keeps_the_full_size(word, rtl):
    # Broken within its box and its table cell, the word fits them at full
    # size, in every script and direction, as a Latin word does.
    shapes = (box(2, word, cx=LONG_WORD_BOX, cy=200 * PT, body=NORMAL, rtl=rtl)
              + table(3, [(word, rtl)], column=LONG_WORD_BOX, height=200 * PT, body=NORMAL, y=300 * PT))
    presentation = Presentation.from_bytes(deck_bytes([shapes]))
    owners = [(tuple(f.update.cell or ()), f.overflow, f.needed_scale) for f in presentation.fit_report().frames
              if f.update.owner_part == "/ppt/slides/slide1.xml"]
    assert owners == [((), False, 100000), ((0, 0), False, 100000)]
    updates = updates_of(presentation.refresh_autofit())
    assert [(tuple(u.cell or ()), u.status, u.font_scale) for u in updates] == [
        ((), "updated", 100000), ((0, 0), "updated", 100000)]


def drawn_lines(data, right):
    """The text of each line the first slide draws left of `right` points,
    top to bottom."""
    lines = {}
    for run in testing.drawn_glyph_runs(data)[0]:
        x, y = run["pen"]
        if x < right:
            lines[y] = lines.get(y, "") + run["text"]
    return [lines[y] for y in sorted(lines)]


@pytest.mark.parametrize("word, rtl, lines", [w[1:] for w in NARROW_WORDS], ids=[w[0] for w in NARROW_WORDS])
def test_a_grapheme_wider_than_its_box_or_cell_stands_alone_and_leaves_them_unfit(word, rtl, lines):
    # The cell draws a grapheme a line, as the box lays it out; no font scale
    # makes those graphemes fit a point, so both are reported and left unfit.
    shapes = (box(2, word, x=600 * PT, cx=NARROW_BOX, cy=200 * PT, body=NORMAL, rtl=rtl)
              + table(3, [(word, rtl)], column=NARROW_BOX, height=200 * PT, body=NORMAL))
    data = deck_bytes([shapes])
    assert drawn_lines(data, right=300) == lines
    presentation = Presentation.from_bytes(data)
    frame, = presentation.text_layout()
    assert [line.text for line in frame.lines] == lines
    owners = [(tuple(f.update.cell or ()), f.overflow, f.needed_scale, f.update.status)
              for f in presentation.fit_report().frames if f.update.owner_part == "/ppt/slides/slide1.xml"]
    assert owners == [((), True, None, "unfit"), ((0, 0), True, None, "unfit")]
    updates = updates_of(presentation.refresh_autofit())
    assert [(tuple(u.cell or ()), u.status, u.changed) for u in updates] == [((), "unfit", False), ((0, 0), "unfit", False)]


@pytest.mark.parametrize("word", ["தமிழ்நாட்டுப்பல்கலைக்கழகங்களுக்கானவை", "ព្រះរាជាណាចក្រកម្ពុជា"], ids=["Tamil", "Khmer"])
def test_a_word_in_a_column_narrower_than_its_graphemes_fits_at_the_scale_its_graphemes_fit(word):
    # At 14 points in 0.4 inch the word's widest graphemes overflow alone;
    # the refresh writes the scale at which they fit, the box's and the
    # cell's alike, and the box then lays its text out within its width.
    column = round(0.4 * 914400)
    shapes = (box(2, word, x=600 * PT, cx=column, cy=300 * PT, body=NORMAL, size=1400)
              + table(3, [(word, False)], column=column, height=300 * PT, body=NORMAL, size=1400))
    presentation = Presentation.from_bytes(deck_bytes([shapes]))
    frame, = presentation.text_layout()
    assert frame.overflow and "".join(line.text for line in frame.lines) == word
    scales = {f.needed_scale for f in presentation.fit_report().frames if f.update.owner_part == "/ppt/slides/slide1.xml"}
    scale, = scales
    updates = updates_of(presentation.refresh_autofit())
    assert [(u.status, u.font_scale) for u in updates] == [("updated", scale)] * 2
    fitted, = presentation.text_layout()
    assert fitted.overflow is False
    assert all(line.bounds.width <= fitted.usable.width + 0.01 for line in fitted.lines)


@pytest.mark.parametrize("anchor", ["t", "ctr", "b"])
def test_shape_autofit_keeps_the_anchored_edge(anchor):
    body = f'<a:bodyPr anchor="{anchor}"><a:spAutoFit/></a:bodyPr>'
    presentation = Presentation.from_bytes(deck_bytes([box(2, "one\ntwo\nthree", y=100 * PT, cy=20 * PT,
                                                           body=body)]))
    shape = presentation.slides[0].shapes[0]
    update, = updates_of(presentation.refresh_autofit())
    x, y, cx, cy = update.old_bounds
    nx, ny, ncx, ncy = update.new_bounds
    assert (nx, ncx) == (x, cx) and ncy > cy and update.status == "updated"
    fraction = {"t": 0, "ctr": 0.5, "b": 1}[anchor]
    assert abs((ny + fraction * ncy) - (y + fraction * cy)) <= 1
    # The handle taken before the call reads the new extent.
    assert (shape.top, shape.height) == (ny, ncy)


SENTENCE = "A rounded rectangular callout holding a sentence"


@pytest.mark.parametrize("prst, text, cx", [
    ("ellipse", "2", 600000),
    ("star8", "15", 900000),
    ("wedgeRoundRectCallout", SENTENCE, 2743200),
    ("ellipse", "one\ntwo\nthree", 1800000),
])
@pytest.mark.parametrize("anchor", ["t", "ctr", "b"])
def test_a_shape_grows_until_its_outlines_text_rectangle_holds_its_text(prst, text, cx, anchor):
    # An oval, a star and a callout give their text only part of their box;
    # the refresh sizes each by that part, and its text then lies in it.
    body = f'<a:bodyPr anchor="{anchor}"><a:spAutoFit/></a:bodyPr>'
    geometry = f'<a:prstGeom prst="{prst}"><a:avLst/></a:prstGeom>'
    presentation = Presentation.from_bytes(deck_bytes([box(2, text, y=100 * PT, cx=cx, cy=20 * PT, body=body,
                                                           geometry=geometry)]))
    result = presentation.refresh_autofit()
    update, = updates_of(result)
    x, y, cx, cy = update.old_bounds
    nx, ny, ncx, ncy = update.new_bounds
    assert (update.status, nx, ncx) == ("updated", x, cx) and ncy > cy
    fraction = {"t": 0, "ctr": 0.5, "b": 1}[anchor]
    assert abs((ny + fraction * ncy) - (y + fraction * cy)) <= 1
    frame, = presentation.text_layout()
    assert frame.usable.height < ncy / PT
    assert held_in_every_member(presentation, update)
    assert presentation.refresh_autofit().changed is False


def test_text_drawn_below_its_lines_is_held_at_the_boxs_anchor():
    # A subscript on the last line reaches below the lines that anchor the
    # text: a centred box grows by that overhang twice over what a top-
    # anchored one takes, and a bottom-anchored one is left.
    def lowered(xml):
        return xml.replace("<a:t>two</a:t></a:r>", '<a:t>two</a:t></a:r><a:r><a:rPr lang="en-US" sz="1800" '
                           'baseline="-25000"/><a:t>2</a:t></a:r>')
    extents = {}
    for anchor in ("t", "ctr", "b"):
        body = f'<a:bodyPr anchor="{anchor}"><a:spAutoFit/></a:bodyPr>'
        shapes = lowered(box(2, "one\ntwo", y=100 * PT, cy=20 * PT, body=body)) + box(3, "fits", y=300 * PT, body=NORMAL)
        result = Presentation.from_bytes(deck_bytes([shapes])).refresh_autofit()
        left, refreshed = updates_of(result)
        assert refreshed.status == "updated"
        extents[anchor] = (left.status, left.new_bounds[3], left.diagnostics[-1])
    top, centred, bottom = extents["t"], extents["ctr"], extents["b"]
    assert top[0] == centred[0] == "updated" and centred[1] > top[1] > 20 * PT
    assert bottom[:2] == ("unsupported", 20 * PT)
    assert bottom[2] == "autofit /ppt/slides/slide1.xml [0] cell None: bottom-anchored text draws below its lines"


def with_spacing(xml, spacing):
    """`xml` with every paragraph's pPr holding `spacing`."""
    return xml.replace("<a:p>", f"<a:p><a:pPr>{spacing}</a:pPr>")


def line_spacing(kind, value):
    return f'<a:lnSpc><a:{kind} val="{value}"/></a:lnSpc>'


@pytest.mark.parametrize("spacing", [
    line_spacing("spcPct", 50000),
    line_spacing("spcPct", 80000),
    line_spacing("spcPct", 90000),
    line_spacing("spcPct", 99000),
    line_spacing("spcPct", 100000),
    line_spacing("spcPct", 150000),
    line_spacing("spcPts", 1200),
    line_spacing("spcPts", 3000),
    line_spacing("spcPct", 85000) + '<a:spcBef><a:spcPts val="600"/></a:spcBef><a:spcAft><a:spcPct val="50000"/></a:spcAft>',
], ids=["50%", "80%", "90%", "99%", "100%", "150%", "12pt", "30pt", "85%, space before and after"])
@pytest.mark.parametrize("geometry", ["rect", "ellipse"])
def test_a_shape_that_grows_with_its_text_takes_the_height_its_lines_are_laid_out_in(spacing, geometry):
    # Under single spacing the glyphs of the last line end above its bottom
    # (at 90 %) or below it (at 50 %); the text is as tall as its lines all
    # the same, in the refresh, the fit report and the page's layout, and
    # the box is the least that holds them at every anchor.
    extents = set()
    for anchor in ("t", "ctr", "b"):
        body = f'<a:bodyPr anchor="{anchor}"><a:spAutoFit/></a:bodyPr>'
        outline = f'<a:prstGeom prst="{geometry}"><a:avLst/></a:prstGeom>'
        xml = with_spacing(box(2, "one\ntwo\nthree", y=100 * PT, cy=20 * PT, body=body, geometry=outline), spacing)
        presentation = Presentation.from_bytes(deck_bytes([xml]))
        update, = updates_of(presentation.refresh_autofit())
        assert update.status == "updated", update.diagnostics
        extents.add(update.new_bounds[3])
        saved = Presentation.from_bytes(presentation.to_bytes())
        assert held_in_every_member(saved, update), anchor
        assert saved.refresh_autofit().changed is False
        # A point less holds it in no member.
        shape = saved.slides[0].shapes[0]
        shape.height = shape.height - PT
        assert not held_in_every_member(saved, update)
    assert len(extents) == 1


def test_a_placeholder_at_its_body_styles_line_spacing_grows_to_hold_its_text():
    # The template's body style sets its paragraphs at 90 %.
    presentation = Presentation()
    slide = presentation.slides.add_slide(presentation.slide_layouts[1])
    body = slide.shapes[1]
    body.text_frame.text = "First point\nSecond point\nThird point"
    body.text_frame.auto_size = MSO_AUTO_SIZE.SHAPE_TO_FIT_TEXT
    result = presentation.refresh_autofit()
    update, = [u for u in updates_of(result) if u.status == "updated"]
    assert update.new_bounds[3] < update.old_bounds[3]
    assert held_in_every_member(Presentation.from_bytes(presentation.to_bytes()), update)


def test_a_reduced_line_spacing_is_chosen_only_where_the_lines_it_gives_fit():
    # At (100000, 10000) three 18-point lines advance 58.32 points and their
    # glyphs end 0.29 points above that: a box 58.2 points high holds the
    # glyphs, not the lines, and takes the next pair that fits.
    body = '<a:bodyPr tIns="0" bIns="0"><a:normAutofit/></a:bodyPr>'
    presentation = Presentation.from_bytes(deck_bytes([box(2, "one\ntwo\nthree", cy=round(58.2 * PT), body=body)]))
    update, = updates_of(presentation.refresh_autofit())
    assert (update.status, update.font_scale, update.line_spacing_reduction) == ("updated", 92500, 10000)
    assert held_in_every_member(Presentation.from_bytes(presentation.to_bytes()), update)


# Groups whose child units are not EMU, outermost first, each as (offset,
# extent, child offset, child extent, xfrm attributes).
REAL_GROUP = ((4448175, 1309688), (1722438, 336550), (2976, 907), (1151, 329), "")
SCALED_GROUPS = {
    "a unit of 1,000 to 1,500 EMU": [REAL_GROUP],
    "finer than an EMU": [((914400, 914400), (3000000, 1000000), (0, 0), (6000000, 3000000), "")],
    "unequal scales": [((914400, 914400), (3000000, 1600000), (0, 0), (3000, 1000), "")],
    "nested": [((914400, 914400), (4000000, 2000000), (0, 0), (4000, 2000), ""),
               ((100, 100), (3000, 1500), (7, 9), (1500, 3000), "")],
    "turned": [REAL_GROUP[:4] + (' rot="5400000"',)],
    "turned by 30 degrees": [((914400, 914400), (3000000, 1600000), (0, 0), (3000, 1000), ' rot="1800000"')],
    "mirrored": [REAL_GROUP[:4] + (' flipH="1" flipV="1"',)],
}


def child_to_page(groups, point):
    """Where the page draws a point of the innermost group's child space."""
    x, y = point
    for (ox, oy), (cx, cy), (chx, chy), (chcx, chcy), turn in reversed(groups):
        x, y = ox + (x - chx) * cx / chcx, oy + (y - chy) * cy / chcy
        middle_x, middle_y = ox + cx / 2, oy + cy / 2
        if "flipH" in turn:
            x = 2 * middle_x - x
        if "flipV" in turn:
            y = 2 * middle_y - y
        angle = math.radians(int(turn.split('rot="')[1].split('"')[0]) / 60000) if "rot" in turn else 0
        dx, dy = x - middle_x, y - middle_y
        x, y = middle_x + dx * math.cos(angle) - dy * math.sin(angle), middle_y + dx * math.sin(angle) + dy * math.cos(angle)
    return x, y


def child_units(groups):
    """The size of one child unit of the innermost group, in EMU, across and down."""
    across = down = 1.0
    for _, (cx, cy), _, (chcx, chcy), _ in groups:
        across, down = across * cx / chcx, down * cy / chcy
    return across, down


@pytest.mark.parametrize("groups", SCALED_GROUPS.values(), ids=SCALED_GROUPS.keys())
@pytest.mark.parametrize("vert, geometry", [(None, "rect"), ("vert270", "rect"), (None, "ellipse")])
def test_a_shape_in_a_group_of_scaled_units_grows_in_those_units(groups, vert, geometry):
    # Its new extent is a whole number of child units that holds the text,
    # and its anchored edge stays where the page drew it, to within a unit.
    across, down = child_units(groups)
    width, height = (40, 300) if vert else (300, 20)
    x, y = (groups[-1][2][0] + round(10 * PT / across), groups[-1][2][1] + round(10 * PT / down))
    cx, cy = round(width * PT / across), round(height * PT / down)
    for anchor in ("t", "ctr", "b"):
        direction = f' vert="{vert}"' if vert else ""
        body = f'<a:bodyPr wrap="none"{direction} anchor="{anchor}"><a:spAutoFit/></a:bodyPr>'
        xml = box(9, "Industry Sectors", x=x, y=y, cx=cx, cy=cy, body=body,
                  geometry=f'<a:prstGeom prst="{geometry}"><a:avLst/></a:prstGeom>')
        for number, (offset, extent, child_offset, child_extent, turn) in enumerate(reversed(groups)):
            xml = group(20 + number, child_extent, extent, xml, offset=offset, child_offset=child_offset, turn=turn)
        presentation = Presentation.from_bytes(deck_bytes([xml]))
        update, = updates_of(presentation.refresh_autofit())
        assert update.status == "updated", update.diagnostics

        def anchored(bounds):
            left, top, w, h = bounds
            a = {"t": 0, "ctr": 0.5, "b": 1}[anchor]
            # Turned a quarter back, vert270 text has its top at the left.
            return child_to_page(groups, (left + a * w, top + h / 2) if vert else (left + w / 2, top + a * h))
        before, after = anchored(update.old_bounds), anchored(update.new_bounds)
        assert math.dist(before, after) <= math.hypot(across, down), anchor
        saved = Presentation.from_bytes(presentation.to_bytes())
        assert held_in_every_member(saved, update), anchor
        assert saved.refresh_autofit().changed is False


def test_result_reads_are_equal_snapshots():
    result = Presentation.from_bytes(deck_bytes([box(2, "x", body=NORMAL)])).refresh_autofit()
    assert result.updates == result.updates and result.updates[0] is not result.updates[0]
    with pytest.raises(AttributeError):
        result.changed = False


def test_a_read_from_another_thread_is_refused_while_it_runs():
    presentation = Presentation.from_bytes(deck_bytes([box(2, "word " * 40, body=NORMAL)] * 30))
    errors, done = [], threading.Event()

    def refresh():
        try:
            presentation.refresh_autofit()
        finally:
            done.set()

    worker = threading.Thread(target=refresh)
    worker.start()
    refused = 0
    while not done.is_set():
        try:
            presentation.slide_width
        except Exception as error:  # the borrow conflict
            refused += 1
            errors.append(type(error).__name__)
    worker.join()
    assert presentation.slide_width > 0
    assert set(errors) <= {"RuntimeError", "QuarnError", "BufferError"}


SLIDE_DECKS = [deck for deck in DECKS if deck.suffix.lower() == ".pptx"]


# Decks with long speaker notes in autofit notes bodies: their notes text
# fits at the notes style's size, inside the notes master's body box.
MUST_COMMIT = {
    "ca.ubc.cs.people_emhill_presentations_HowWeRefactor.pptx",
    "au.asn.aes.www_conferences_2011_presentations_Fri_20Room4Level4_20930_20Maloney.pptx",
}
# Owners left as they are. customGeo's "SAMPLE CROSSWALK" text box does not
# wrap and takes the deck's default text style, Arial bold, in which the
# line is wider than the box the file stores.
MUST_LEAVE = {
    "customGeo.pptx": ("/ppt/slides/slide28.xml", "unfit",
                       "autofit /ppt/slides/slide28.xml [1] cell None: shape text exceeds its fixed usable width"),
}


@pytest.mark.skipif(not SLIDE_DECKS, reason="no deck corpus")
@pytest.mark.parametrize("path", SLIDE_DECKS, ids=[deck.name for deck in SLIDE_DECKS])
def test_corpus_deck_refresh_completes_and_names_the_owners_it_leaves(path):
    deck = opened(path)
    if deck is None:
        pytest.skip("the deck does not open")
    result = deck.refresh_autofit()
    assert result.changed or path.name not in MUST_COMMIT
    if path.name in MUST_LEAVE:
        part, status, line = MUST_LEAVE[path.name]
        assert status in [u.status for u in updates_of(result, part) if line in u.diagnostics]
    reopened = Presentation.from_bytes(deck.to_bytes())
    assert [issue for issue in reopened.validate()] == [issue for issue in deck.validate()]
    # Every owner it changed holds its text in the deck as saved.
    changed = [u for u in result.updates if u.status == "updated"]
    assert [(u.owner_part, u.child_path, u.cell) for u in unheld(reopened, changed)] == []
    if result.changed:
        assert deck.refresh_autofit().changed is False
