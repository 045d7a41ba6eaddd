"""Presentation.fit_report: per text owner and page, whether the text fits
as it stands and the first admitted autofit pair under which it fits on
every page that draws it."""

import pytest

import quarn
from quarn import Presentation
from fit_decks import box, deck_bytes, group, with_part_shapes, with_part_text
from package_entries import entries, rewrite
from slide_decks import SlideSpec
from test_presentation_corpus import DECKS, opened

PT = 12700
NORMAL = "<a:bodyPr><a:normAutofit/></a:bodyPr>"
MASTER = "ppt/slideMasters/slideMaster1.xml"


def report_of(slides, base=None):
    return Presentation.from_bytes(deck_bytes(slides, base)).fit_report()


def slide_frames(report):
    return [f for f in report.frames if f.update.owner_kind == "slide"]


def test_template_master_owners_are_uninstantiated():
    report = Presentation().fit_report()
    assert [(f.update.owner_part, f.update.child_path, f.context, f.update.status, f.overflow)
            for f in report.frames] == [
        ("/ppt/slideMasters/slideMaster1.xml", [0], "uninstantiated", "unsupported", True),
        ("/ppt/slideMasters/slideMaster1.xml", [1], "uninstantiated", "unsupported", True)]
    for f in report.frames:
        assert f.update.owner_kind == "uninstantiated-shared" and f.update.mode == "normal"
        assert (f.needed_scale, f.quantized_trial, f.measured_font_scale) == (None, None, None)


@pytest.mark.parametrize("text, body, pair, status, overflow", [
    ("fits", "<a:bodyPr/>", (100000, 0), "unchanged", False),
    ("fits", NORMAL, (100000, 0), "unchanged", False),
    ("word " * 400, NORMAL, (None, None), "unfit", True),
    ("word " * 400, "<a:bodyPr/>", (None, None), "unfit", True),
])
def test_needed_pair_and_status(text, body, pair, status, overflow):
    frame, = slide_frames(report_of([box(2, text, body=body, cy=60 * PT)]))
    assert (frame.needed_scale, frame.needed_reduction) == pair
    assert (frame.update.status, frame.overflow) == (status, overflow)
    assert frame.context == "/ppt/slides/slide1.xml"
    assert frame.update.slide_index == 0 and frame.update.point_size is None
    if status == "unfit":
        assert frame.quantized_trial is None and frame.persisted_trial is None
        assert frame.measured_font_scale is None
    else:
        assert frame.quantized_trial.fits and frame.persisted_trial.fits
        assert frame.quantized_trial.font_scale == 1.0 and frame.measured_font_scale == 1.0
        assert frame.current_line_spacing_reduction == 0.0


def test_text_needing_reduction_takes_a_later_ladder_step():
    lines = "\n".join(f"line {i}" for i in range(6))
    body = '<a:bodyPr tIns="0" bIns="0"/>'
    probe, = slide_frames(report_of([box(2, lines, body=body, cy=400 * PT)]))
    height = probe.quantized_trial.physical_height
    frame, = slide_frames(report_of([box(2, lines, body=body, cy=round(height * 0.9 * PT))]))
    assert frame.overflow is True
    assert (frame.needed_scale, frame.needed_reduction) != (100000, 0)
    assert frame.needed_scale in (100000, 92500) and frame.quantized_trial.fits


def test_trial_facts_in_points():
    body = '<a:bodyPr lIns="0" tIns="0" rIns="0" bIns="0"/>'
    frame, = slide_frames(report_of([box(2, "x", x=10 * PT, y=20 * PT, cx=300 * PT, cy=100 * PT,
                                          body=body)]))
    trial = frame.quantized_trial
    assert (trial.usable.width, trial.usable.height) == (300.0, 100.0)
    assert 0 < trial.physical_height <= trial.usable.height and trial.width_fits
    assert trial == frame.quantized_trial and trial is not frame.quantized_trial


def test_a_master_owner_gives_one_record_per_slide():
    report = report_of(["", "", ""])
    body = [f for f in report.frames
            if f.update.owner_part == "/ppt/slideMasters/slideMaster1.xml" and f.update.child_path == [1]]
    assert [f.context for f in body] == [f"/ppt/slides/slide{i}.xml" for i in (1, 2, 3)]
    assert all(f.update.owner_kind == "master" and f.update.slide_index is None for f in body)
    assert len({(f.needed_scale, f.needed_reduction) for f in body}) == 1


def test_frames_order_by_slide_then_part_path_and_cell():
    report = report_of([box(3, "b") + box(2, "a"), box(2, "c")])
    keys = [(f.context, f.update.owner_part, f.update.child_path) for f in report.frames]
    assert keys == sorted(keys, key=lambda k: (k[0], k[1], k[2]))
    assert [f.update.child_path for f in slide_frames(report)] == [[0], [1], [0]]


def test_requested_family_measured_with_a_substitute_is_named_once_per_owner():
    frame, = slide_frames(report_of([box(2, "one\ntwo\nthree", font="Calibri")]))
    assert frame.update.diagnostics == (
        "/ppt/slides/slide1.xml [0]: requested font Calibri measured with Carlito",)


def test_aptos_note_enters_the_report_once():
    report = report_of([box(2, "Hello", font="Aptos") + box(3, "Hi", font="aptos", y=3000000),
                        box(2, "x", font="Aptos Display")])
    note = "Font 'Aptos' is approximate: selected 'Carlito' for contributing text"
    owners = slide_frames(report)
    assert [f.update.diagnostics for f in owners] == [
        (note,), (note,), ("Font 'Aptos Display' is approximate: selected 'Carlito' for contributing text",)]
    assert report.diagnostics.count(note) == 1
    assert any(line.startswith("Font 'Aptos Display'") for line in report.diagnostics)
    assert not any("requested font Aptos" in line or "requested font aptos" in line
                   for line in report.diagnostics)


def table_frame(heights=("370840", "370840"), body="<a:bodyPr/>"):
    """A 3-column table whose rows have the given stored heights."""
    cells = "".join(
        f'<a:tr h="{h}">' + "".join(
            f"<a:tc><a:txBody>{body}<a:lstStyle/><a:p><a:r><a:t>{r}{c}</a:t></a:r></a:p></a:txBody>"
            "<a:tcPr/></a:tc>" for c in range(3)) + "</a:tr>" for r, h in enumerate(heights))
    return ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="Table 4"/><p:cNvGraphicFramePr/>'
            '<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="2743200" cy="741680"/>'
            '</p:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">'
            '<a:tbl><a:tblPr/><a:tblGrid>' + '<a:gridCol w="914400"/>' * 3 + f"</a:tblGrid>{cells}</a:tbl>"
            "</a:graphicData></a:graphic></p:graphicFrame>")


def test_table_cells_are_owners_of_their_own():
    owners = slide_frames(report_of([table_frame()]))
    assert [f.update.cell for f in owners] == [(r, c) for r in range(2) for c in range(3)]
    assert all(f.update.child_path == [0] and f.needed_scale == 100000 for f in owners)


@pytest.mark.parametrize("heights", [("0", "370840"), ("370840", "0"), ("50800", "370840")])
def test_table_rows_without_room_make_their_cells_unsupported(heights):
    # Rows written with height 0 grow to their text where they are drawn;
    # the report goes on and names those cells unsupported.
    presentation = Presentation.from_bytes(deck_bytes([table_frame(heights)]))
    owners = [f for f in presentation.fit_report().frames if f.update.owner_part == "/ppt/slides/slide1.xml"]
    assert sorted(f.update.cell for f in owners) == [(r, c) for r in range(2) for c in range(3)]
    roomless = [h != "370840" for h in heights]
    for f in owners:
        row = f.update.cell[0]
        assert f.update.status == ("unsupported" if roomless[row] else "unchanged")
        assert (f.needed_scale is None) is roomless[row]
    # With normal autofit in every cell, the refresh fills in the cells with
    # room and leaves the others.
    presentation = Presentation.from_bytes(deck_bytes([table_frame(heights, NORMAL)]))
    result = presentation.refresh_autofit()
    statuses = {tuple(u.cell): u.status for u in result.updates if u.owner_part == "/ppt/slides/slide1.xml"}
    assert statuses == {(r, c): "unsupported" if roomless[r] else "updated" for r in range(2) for c in range(3)}


@pytest.mark.parametrize("child_extent, reason_expected", [
    ((2000 * PT, 1000 * PT), False),
    ((0, 1000 * PT), True),
])
def test_group_without_a_usable_transform_makes_the_owner_unsupported(child_extent, reason_expected):
    grouped = group(2, child_extent, (1000 * PT, 500 * PT), box(3, "grouped"))
    frame, = slide_frames(report_of([grouped]))
    assert frame.update.child_path == [0, 0]
    assert (frame.update.status == "unsupported") is reason_expected
    assert frame.overflow is reason_expected


# Insets wider than the 2743200 EMU box leave its text no usable width.
CRAMPED = '<a:bodyPr lIns="1500000" rIns="1500000">{}</a:bodyPr>'
NO_ROOM = ("autofit /ppt/slides/slide1.xml [0] cell None: text layout failed: "
           "autofit usable bounds must be finite and positive")


@pytest.mark.parametrize("autofit", ["", "<a:normAutofit/>", "<a:spAutoFit/>"])
def test_owner_without_usable_room_is_unsupported_with_its_reason(autofit):
    slides = [box(2, "cramped", body=CRAMPED.format(autofit)) + box(3, "fits", y=3000000, body=NORMAL)]
    report = report_of(slides)
    cramped, fits = slide_frames(report)
    assert (cramped.update.status, cramped.overflow, cramped.needed_scale, cramped.measured_font_scale,
            cramped.quantized_trial) == ("unsupported", True, None, None, None)
    assert cramped.update.diagnostics == (NO_ROOM,) and NO_ROOM in report.diagnostics
    assert (fits.update.status, fits.needed_scale) == ("unchanged", 100000)
    # The refresh leaves the owner as it is and writes the others.
    presentation = Presentation.from_bytes(deck_bytes(slides))
    result = presentation.refresh_autofit()
    cramped, fits = [u for u in result.updates if u.owner_part == "/ppt/slides/slide1.xml"]
    if autofit:
        assert (cramped.status, cramped.font_scale, cramped.new_bounds) == ("unsupported", None, cramped.old_bounds)
        assert cramped.diagnostics == (NO_ROOM,) and NO_ROOM in result.diagnostics
    assert (fits.status, fits.font_scale) == ("updated", 100000)


def test_master_owner_inheriting_two_autofit_modes_is_unsupported():
    # The master's footer is measured on a slide of layout 1 without autofit
    # and on one of layout 2, whose footer asks for normal autofit.
    data = deck_bytes([SlideSpec("", layout=1), SlideSpec("", layout=2)])
    footer_end = '</p:txBody>\n      </p:sp>\n      <p:sp>\n        <p:nvSpPr>\n          <p:cNvPr id="6"'
    data = with_part_text(data, MASTER, '<a:p><a:endParaRPr lang="en-US"/></a:p>\n        ' + footer_end,
                          '<a:p><a:r><a:t>Footer</a:t></a:r></a:p>\n        ' + footer_end)
    data = with_part_text(data, "ppt/slideLayouts/slideLayout2.xml",
                          '<a:bodyPr/>\n          <a:lstStyle/>\n          <a:p><a:endParaRPr lang="en-US"/></a:p>'
                          '\n        </p:txBody>\n      </p:sp>\n      <p:sp>\n        <p:nvSpPr>\n'
                          '          <p:cNvPr id="6"',
                          '<a:bodyPr><a:normAutofit/></a:bodyPr>\n          <a:lstStyle/>\n          <a:p>'
                          '<a:endParaRPr lang="en-US"/></a:p>\n        </p:txBody>\n      </p:sp>\n      <p:sp>'
                          '\n        <p:nvSpPr>\n          <p:cNvPr id="6"')
    footer = [f for f in Presentation.from_bytes(data).fit_report().frames
              if f.update.owner_part == "/" + MASTER and f.update.child_path == [3]]
    assert [(f.context, f.update.status, f.overflow) for f in footer] == [
        ("/ppt/slides/slide1.xml", "unsupported", True), ("/ppt/slides/slide2.xml", "unsupported", True)]
    assert footer[0].update.diagnostics == (
        "autofit /ppt/slideMasters/slideMaster1.xml [3] cell None: inconsistent inherited autofit mode across contexts",)


def test_a_frame_of_1500_words_is_measured():
    # The font trace holds each measured piece once, well within its bound.
    words = " ".join(f"word{i % 10}" for i in range(1500))
    frame, = slide_frames(report_of([box(2, words, cx=9144000, cy=6858000, size=800, body=NORMAL)]))
    assert frame.update.status in ("unchanged", "unfit")
    assert not any("bound" in line for line in frame.update.diagnostics)
    assert frame.measured_font_scale is not None or frame.update.status == "unfit"


def test_shapes_sharing_an_id_are_each_reported():
    # LibreOffice writes layouts whose placeholders share ids; the owners
    # are told apart by their paths.
    shapes = group(9, (1000, 1000), (1000, 1000), box(5, "a")) + group(8, (1000, 1000), (1000, 1000), box(5, "b"))
    frames = slide_frames(report_of([shapes]))
    assert sorted(f.update.child_path for f in frames) == [[0, 0], [1, 0]]


def test_shapes_without_ids_do_not_clash():
    shapes = box(2, "a").replace(' id="2"', "") + box(3, "b").replace(' id="3"', "")
    assert len(slide_frames(report_of([shapes]))) == 2


def test_unused_layout_with_autofit_is_reported_uninstantiated():
    data = deck_bytes([""])
    data = with_part_shapes(data, "ppt/slideLayouts/slideLayout7.xml", box(40, "unused", body=NORMAL))
    data = with_part_shapes(data, "ppt/slideLayouts/slideLayout8.xml", box(41, "", body=NORMAL))
    data = with_part_shapes(data, "ppt/slideLayouts/slideLayout9.xml", box(42, "plain"))
    report = Presentation.from_bytes(data).fit_report()
    shared = [(f.update.owner_part, f.update.status, f.overflow, f.update.mode)
              for f in report.frames if f.update.owner_kind == "uninstantiated-shared"]
    layouts = [s for s in shared if "slideLayout" in s[0]]
    assert ("/ppt/slideLayouts/slideLayout7.xml", "unsupported", True, "normal") in layouts
    assert ("/ppt/slideLayouts/slideLayout8.xml", "empty", False, "normal") in layouts
    assert not any("slideLayout9" in s[0] for s in layouts)


def _master_text_with_level(level):
    # a master that no slide leads to: a deck without slides
    text = box(90, "x").replace("<a:p><a:r>", f'<a:p><a:pPr lvl="{level}"/><a:r>')
    return with_part_shapes(Presentation().to_bytes(), MASTER, text)


def _part_labelled_as_xml():
    data = Presentation().to_bytes()
    types = entries(data)["[Content_Types].xml"].decode().replace(
        "</Types>", '<Override PartName="/ppt/media/odd.bin" '
        'ContentType="application/vnd.openxmlformats-officedocument.presentationml.viewProps+xml"/></Types>')
    return rewrite(data, {"[Content_Types].xml": types.encode(), "ppt/media/odd.bin": b"\x89PNG&bad<"})


@pytest.mark.parametrize("make, part, reason", [
    (lambda: _master_text_with_level(99), "/ppt/slideMasters/slideMaster1.xml", "invalid @lvl: 99"),
    (_part_labelled_as_xml, "/ppt/media/odd.bin", "autofit owner XML"),
], ids=["master-without-slides", "binary-labelled-xml"])
def test_refusal_in_a_part_no_slide_leads_to_names_the_part(make, part, reason):
    prs = Presentation.from_bytes(make())
    with pytest.raises(quarn.QuarnError) as refused:
        prs.fit_report()
    assert f"{part}: " in str(refused.value) and reason in str(refused.value)


def test_reading_frames_twice_gives_equal_new_objects():
    report = report_of([box(2, "x")])
    assert report.frames == report.frames and report.frames[0] is not report.frames[0]
    assert report.frames[0].update == report.frames[0].update
    assert report.frames[0].update.child_path is not report.frames[0].update.child_path
    with pytest.raises(TypeError):
        type(report)()


SLIDE_DECKS = [deck for deck in DECKS if deck.suffix.lower() == ".pptx"]


@pytest.mark.skipif(not SLIDE_DECKS, reason="no deck corpus")
@pytest.mark.parametrize("path", SLIDE_DECKS, ids=[deck.name for deck in SLIDE_DECKS])
def test_corpus_deck_fit_report(path):
    deck = opened(path)
    if deck is None:
        pytest.skip("the deck does not open")
    try:
        report = deck.fit_report()
    except quarn.QuarnError as error:
        # A deck whose own structure the fit run refuses names the owner or part.
        assert str(error).startswith("presentation render failed: ")
        return
    for f in report.frames:
        assert f.update.status in ("unchanged", "empty", "unfit", "unsupported")
        assert f.update.mode in ("none", "normal", "shape")
        if f.needed_scale is not None:
            assert f.quantized_trial is not None and f.persisted_trial is not None
