"""Notes pages in the fit services: the notes master's text measured on the
notes page of every slide, a notes slide's own text on its page, with the
geometry its placeholders take from the notes master."""

import re

import pytest

import quarn
from quarn import Presentation
from fit_decks import box, deck_bytes
from package_entries import entries, rewrite

NOTES_MASTER = "ppt/notesMasters/notesMaster1.xml"
NOTES_SLIDE = "ppt/notesSlides/notesSlide1.xml"
NORMAL = "<a:bodyPr><a:normAutofit/></a:bodyPr>"
# The template notes master's body placeholder (idx 3).
MASTER_BODY = (685800, 4400550, 5486400, 3600450)


def notes_deck(slides=3, notes_on=(1,), text="Speaker notes"):
    """A deck of blank slides; the listed ones (0-based) get a notes slide."""
    presentation = Presentation()
    for _ in range(slides):
        presentation.slides.add_slide(presentation.slide_layouts[6])
    for index in notes_on:
        presentation.slides[index].notes_text = text
    return presentation.to_bytes()


def edit(data, part, change):
    """The package with `change` applied to the text of `part`."""
    xml = entries(data)[part].decode()
    changed = change(xml)
    assert changed != xml
    return rewrite(data, {part: changed.encode()})


def master_body_autofit(xml, body=NORMAL):
    """The notes master's body placeholder with its bodyPr replaced."""
    head, tail = xml.split('idx="3"/>', 1)
    start = tail.index("<a:bodyPr")
    end = tail.index("/>", start) + 2
    return head + 'idx="3"/>' + tail[:start] + body + tail[end:]


def frames_of(report, part):
    return [f for f in report.frames if f.update.owner_part == "/" + part]


def test_a_notes_master_body_is_measured_on_every_notes_page():
    data = edit(notes_deck(), NOTES_MASTER, master_body_autofit)
    frames = [f for f in frames_of(Presentation.from_bytes(data).fit_report(), NOTES_MASTER)
              if f.update.child_path == [3]]
    # Also on the pages of slides 1 and 3, which have no notes slide.
    assert [f.context for f in frames] == [f"/ppt/slides/slide{n}.xml:notes" for n in (1, 2, 3)]
    for f in frames:
        u = f.update
        assert (u.owner_kind, u.slide_index, u.mode, u.old_bounds) == ("notes-master", None, "normal", MASTER_BODY)
        assert (f.needed_scale, f.needed_reduction) == (100000, 0) and not f.overflow


def test_a_notes_slide_placeholder_takes_the_masters_geometry_but_keeps_its_own_xml():
    data = notes_deck()
    stored = entries(data)[NOTES_SLIDE].decode()
    frame, = frames_of(Presentation.from_bytes(data).fit_report(), NOTES_SLIDE)
    u = frame.update
    assert (u.owner_kind, u.slide_index, frame.context) == ("notes-slide", 1, "/ppt/slides/slide2.xml:notes")
    assert u.old_bounds == MASTER_BODY and u.name == "Notes Placeholder 2"
    assert 'idx="3"' in stored and "<a:xfrm" not in stored
    trial = frame.quantized_trial
    assert trial.usable.width < MASTER_BODY[2] / 12700 and trial.fits


def test_decks_without_a_notes_master_or_slides_measure_no_notes_page():
    plain = edit(deck_bytes([box(2, "x")]), "ppt/_rels/presentation.xml.rels",
                 lambda xml: re.sub(r'<Relationship [^>]*/notesMaster"[^>]*/>', "", xml))
    plain = rewrite(plain, {NOTES_MASTER: None, "ppt/notesMasters/_rels/notesMaster1.xml.rels": None})
    assert not any(f.context.endswith(":notes") for f in Presentation.from_bytes(plain).fit_report().frames)
    # A notes master whose deck lost its slides: its autofit body is shared
    # text that no page draws.
    presentation = Presentation.from_bytes(edit(notes_deck(1, (0,)), NOTES_MASTER, master_body_autofit))
    presentation.slides.remove(presentation.slides[0])
    frames = frames_of(presentation.fit_report(), NOTES_MASTER)
    assert [(f.update.child_path, f.update.owner_kind, f.context) for f in frames] == [
        ([3], "uninstantiated-shared", "uninstantiated")]


def test_refresh_fits_an_overfull_notes_slide_and_a_second_refresh_changes_nothing():
    data = edit(notes_deck(text="notes " * 500), NOTES_SLIDE,
                lambda xml: xml.replace("<a:bodyPr/>", NORMAL, 1))
    presentation = Presentation.from_bytes(data)
    frame, = frames_of(presentation.fit_report(), NOTES_SLIDE)
    # Nothing stored a scale yet: the text is drawn, and measured, at full
    # size, and overflows until the refresh writes the scale it needs.
    assert frame.needed_scale < 100000 and frame.measured_font_scale == 1.0 and frame.overflow
    result = presentation.refresh_autofit()
    update, = [u for u in result.updates if u.owner_part == "/" + NOTES_SLIDE]
    assert (update.status, update.changed) == ("updated", True)
    assert (update.font_scale, update.line_spacing_reduction) == (frame.needed_scale, frame.needed_reduction)
    written = entries(presentation.to_bytes())[NOTES_SLIDE].decode()
    assert (f'<a:normAutofit fontScale="{update.font_scale}" lnSpcReduction="{update.line_spacing_reduction}"/>'
            in written)
    assert "<a:xfrm" not in written  # measuring borrowed the geometry; nothing wrote it
    again = presentation.refresh_autofit()
    assert again.changed is False
    reopened = Presentation.from_bytes(presentation.to_bytes())
    frame, = frames_of(reopened.fit_report(), NOTES_SLIDE)
    assert frame.measured_font_scale == update.font_scale / 100000 and not frame.overflow


def second_master_body(idx):
    """Adds to the notes master a body-like placeholder after idx 3's."""
    ph = f'<p:ph type="obj" idx="{idx}"/>' if idx else '<p:ph type="body"/>'

    def change(xml):
        if not idx:
            xml = xml.replace('<p:ph type="body" sz="quarter" idx="3"/>', '<p:ph type="body" sz="quarter"/>')
        extra = (f'<p:sp><p:nvSpPr><p:cNvPr id="90" name="Extra"/><p:cNvSpPr/><p:nvPr>{ph}</p:nvPr></p:nvSpPr>'
                 '<p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/></a:xfrm></p:spPr></p:sp>')
        return xml.replace("</p:spTree>", extra + "</p:spTree>", 1)
    return change


@pytest.mark.parametrize("idx, notes_change, message", [
    # Two body placeholders without idx on the notes master.
    (None, None, "notes slide has ambiguous placeholder PlaceholderKey { ph_type: Body, idx: None }"),
    # Body idx 3 and obj idx 7 are distinct, but a notes body without idx
    # and without geometry matches both.
    (7, lambda xml: xml.replace('<p:ph type="body" idx="3" sz="quarter"/>', '<p:ph type="body"/>'),
     "ambiguous notes placeholder geometry"),
])
def test_ambiguous_notes_placeholders_fail_every_fit_service(idx, notes_change, message):
    data = edit(notes_deck(), NOTES_MASTER, second_master_body(idx))
    if notes_change:
        data = edit(data, NOTES_SLIDE, notes_change)
    presentation = Presentation.from_bytes(data)
    before = presentation.to_bytes()
    for call in (presentation.fit_report, presentation.refresh_autofit):
        with pytest.raises(quarn.QuarnError) as raised:
            call()
        assert str(raised.value) == "presentation render failed: " + message
    assert presentation.to_bytes() == before


def test_distinct_master_placeholders_and_a_notes_body_with_idx_pass():
    data = edit(notes_deck(), NOTES_MASTER, second_master_body(7))
    frame, = frames_of(Presentation.from_bytes(data).fit_report(), NOTES_SLIDE)
    assert frame.update.old_bounds == MASTER_BODY


def notes_style_size(size):
    """Every level of the notes master's notes style at `size` hundredths."""
    def change(xml):
        head, style = xml.split("<p:notesStyle>", 1)
        style, tail = style.split("</p:notesStyle>", 1)
        return head + "<p:notesStyle>" + re.sub(r'sz="\d+"', f'sz="{size}"', style) + "</p:notesStyle>" + tail
    return change


@pytest.mark.parametrize("size, fits", [
    # 180 words fill about two thirds of the body at 12 pt and overflow it
    # at 18 pt, the size the text had without the notes style.
    (1200, True),
    (1800, False),
])
def test_notes_text_is_measured_at_the_notes_style_size(size, fits):
    data = edit(notes_deck(text="notes " * 180), NOTES_SLIDE, lambda xml: xml.replace("<a:bodyPr/>", NORMAL, 1))
    if size != 1200:
        data = edit(data, NOTES_MASTER, notes_style_size(size))
    frame, = frames_of(Presentation.from_bytes(data).fit_report(), NOTES_SLIDE)
    assert ((frame.needed_scale, frame.needed_reduction) == (100000, 0)) is fits
    assert frame.needed_scale >= 50000  # a reduction, not a rescue of text at the wrong size
