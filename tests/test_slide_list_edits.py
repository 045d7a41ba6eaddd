"""Editing the slide list from Python: adding, inserting, moving and
removing slides, the layout a slide uses, notes and transitions, with the
handles that follow their slides or go stale."""

import re

import pytest

import quarn
from quarn import Presentation
from quarn import _quarn_testing as t

from package_entries import entries
from slide_decks import SlideSpec, deck, grp, notes_body, sp


def four_slides():
    return deck([SlideSpec(sp(2, f"S{n}")) for n in range(1, 5)])


def _slide_text(prs, index):
    data = entries(prs.to_bytes())
    main = data["ppt/presentation.xml"].decode()
    rels = data["ppt/_rels/presentation.xml.rels"].decode()
    rid = re.findall(r'<p:sldId [^>]*r:id="([^"]+)"', main)[index]
    target = re.search(rf'Id="{rid}"[^>]*Target="([^"]+)"|Target="([^"]+)"[^>]*Id="{rid}"', rels)
    name = "ppt/" + (target.group(1) or target.group(2))
    found = re.search(rb"<a:t>([^<]*)</a:t>", data[name])
    return found.group(1).decode() if found else None


def order(prs):
    return [_slide_text(prs, i) for i in range(len(prs.slides))]


def revision_change(prs, action):
    before = t.document_revision(prs)
    action(prs)
    return t.document_revision(prs) - before


MOVES = [
    (0, 2, ["S2", "S3", "S1", "S4"]),
    (3, 1, ["S1", "S4", "S2", "S3"]),
    (-1, 0, ["S4", "S1", "S2", "S3"]),
]


@pytest.mark.parametrize("source,target,expected", MOVES)
def test_move_reorders_and_handles_follow(source, target, expected):
    prs = four_slides()
    first = prs.slides[0]
    first_id = first.slide_id
    prs.slides.move(source, target)
    assert order(prs) == expected
    assert first.slide_id == first_id
    assert prs.slides[expected.index("S1")] == first
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert order(reopened) == expected


def test_moves_that_change_nothing_or_fall_outside():
    prs = four_slides()
    slides = prs.slides
    for source, target in ((0, 0), (-1, 3)):
        assert revision_change(prs, lambda p: slides.move(source, target)) == 0
    assert len(slides) == 4  # still live: nothing was published
    with pytest.raises(IndexError, match="^slide index out of range$"):
        slides.move(0, 4)
    with pytest.raises(TypeError):
        slides.move("0", 1)


def test_add_slide_appends_from_the_layout_and_retires_the_collection():
    prs = four_slides()
    slides = prs.slides
    layout = prs.slide_layouts[1]
    added = slides.add_slide(layout)
    assert added.slide_layout == layout
    assert added.slide_id == 260
    assert prs.slides[4] == added
    with pytest.raises(quarn.StaleElementError, match="Re-fetch it with prs.slides"):
        len(slides)
    assert len(prs.slides) == 5


def test_add_slide_at_positions():
    prs = four_slides()
    layout = prs.slide_layouts[0]
    kept = prs.slides[2]
    inserted = prs.slides.add_slide_at(layout, 1)
    assert prs.slides[1] == inserted
    assert order(prs)[0] == "S1" and order(prs)[2:] == ["S2", "S3", "S4"]
    assert prs.slides[3] == kept
    appended = prs.slides.add_slide_at(layout, len(prs.slides))
    assert prs.slides[-1] == appended
    with pytest.raises(quarn.QuarnError, match=re.escape("slide index 7 is out of range for 7 slides")):
        prs.slides.add_slide_at(layout, 7)
    with pytest.raises(OverflowError):
        prs.slides.add_slide_at(layout, -1)


def test_foreign_arguments_are_refused():
    prs, other = four_slides(), four_slides()
    with pytest.raises(ValueError, match="^layout belongs to a different presentation$"):
        prs.slides.add_slide(other.slide_layouts[0])
    with pytest.raises(ValueError, match="^layout belongs to a different presentation$"):
        prs.slides.add_slide_at(other.slide_layouts[0], 0)
    with pytest.raises(ValueError, match="^slide is not in this collection$"):
        prs.slides.remove(other.slides[0])
    with pytest.raises(TypeError):
        prs.slides.add_slide(prs.slides[0])
    assert len(prs.slides) == 4


def test_a_slide_handle_lives_until_its_own_removal():
    prs = four_slides()
    layout = prs.slide_layouts[1]
    held = prs.slides[2]  # S3, made at index 2
    held_id = held.slide_id
    notes = held.notes_slide
    transition = held.transition
    lives = [
        ("insert before", lambda: prs.slides.add_slide_at(layout, 0), 3),
        ("move it first", lambda: prs.slides.move(3, 0), 0),
        ("remove another", lambda: prs.slides.remove(prs.slides[1]), 0),
    ]
    for name, edit, index in lives:
        edit()
        assert held.slide_id == held_id, name
        assert prs.slides[index] == held, name
        assert transition.type is None and notes.notes_text_frame is not None, name
    prs.slides.remove(held)
    for stale in (lambda: held.slide_id, lambda: notes.notes_text_frame, lambda: transition.type):
        with pytest.raises(quarn.StaleElementError) as info:
            stale()
        message = str(info.value)
        assert "SlideCollection.remove" in message
        assert message.endswith("Re-fetch it with prs.slides[2].")
    assert held_id not in [s.slide_id for s in prs.slides]


def test_slide_layout_setter():
    prs = four_slides()
    slide = prs.slides[0]
    target = prs.slide_layouts[5]
    assert revision_change(prs, lambda p: setattr(slide, "slide_layout", slide.slide_layout)) == 0
    assert revision_change(prs, lambda p: setattr(slide, "slide_layout", target)) == 1
    assert slide.slide_layout == target
    assert Presentation.from_bytes(prs.to_bytes()).slides[0].slide_layout.name == target.name
    with pytest.raises(ValueError, match="^slide layout is not in this presentation$"):
        slide.slide_layout = four_slides().slide_layouts[0]
    with pytest.raises(TypeError):
        slide.slide_layout = "Title Slide"


# ---- notes -------------------------------------------------------------------

def test_notes_text_creates_the_notes_slide_and_splits_lines():
    prs = four_slides()
    slide = prs.slides[1]
    assert slide.has_notes_slide is False
    slide.notes_text = "first\r\nsecond\nthird"
    assert slide.has_notes_slide is True
    assert slide.notes_text == "first\nsecond\nthird"
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert reopened.slides[1].notes_text == "first\nsecond\nthird"
    assert reopened.slides[0].has_notes_slide is False
    # Every assignment publishes, also of the same text.
    assert revision_change(prs, lambda p: setattr(slide, "notes_text", slide.notes_text)) == 1


def test_notes_slide_is_created_once():
    prs = four_slides()
    slide = prs.slides[0]
    assert revision_change(prs, lambda p: slide.notes_slide) == 1
    assert revision_change(prs, lambda p: slide.notes_slide) == 0
    frame = slide.notes_slide.notes_text_frame
    assert frame.text == ""
    frame.text = "spoken"
    assert slide.notes_text == "spoken"
    assert revision_change(prs, lambda p: setattr(frame, "text", "spoken")) == 0


NOTES_FRAMES = [
    ("two bodies", notes_body("a", 3) + notes_body("b", 4), "quarn"),
    ("grouped body", grp(5, sp(6, "inside", 'type="body" idx="1"')), "quarn"),
    ("no body", sp(2, "image", 'type="sldImg"'), None),
    ("one body", notes_body("only", 3), "only"),
]


@pytest.mark.parametrize("name,shapes,expected", NOTES_FRAMES, ids=[n[0] for n in NOTES_FRAMES])
def test_notes_text_frame_admits_one_direct_body(name, shapes, expected):
    prs = deck([SlideSpec(notes=shapes)])
    notes = prs.slides[0].notes_slide
    if expected == "quarn":
        with pytest.raises(quarn.QuarnError, match=re.escape(
                "notes text frame failed: notes_text_frame requires one direct Body placeholder")):
            notes.notes_text_frame
    elif expected is None:
        assert notes.notes_text_frame is None
    else:
        assert notes.notes_text_frame.text == expected


def test_notes_writes_take_the_first_body_and_refuse_without_one():
    prs = deck([SlideSpec(notes=notes_body("a", 3) + notes_body("b", 4)),
                SlideSpec(notes=sp(2, "image", 'type="sldImg"'))])
    prs.slides[0].notes_text = "new"
    assert prs.slides[0].notes_text == "new\nb"
    with pytest.raises(quarn.QuarnError, match=re.escape(
            "set notes text failed: notes slide has no body placeholder")):
        prs.slides[1].notes_text = "x"
    assert prs.slides[1].notes_text == ""


# ---- transitions ---------------------------------------------------------------

def transition_deck(xml=""):
    return deck([SlideSpec(sp(2, "a"), transition=xml), SlideSpec(sp(2, "b")),
                 SlideSpec(sp(2, "c"), transition="<p:transition><p:cut/></p:transition>")])


def settings(transition):
    return (transition.type, transition.direction, transition.duration, transition.advance_after,
            transition.advance_on_click)


def test_type_changes_keep_a_direction_the_new_effect_takes():
    prs = transition_deck('<p:transition><p:push dir="u"/></p:transition>')
    view = prs.slides[0].transition
    view.type = "wipe"
    assert (view.type, view.direction) == ("wipe", "up")
    view.type = "split"
    assert (view.type, view.direction) == ("split", None)
    view.direction = "vertical-in"
    view.duration = 1.5
    view.advance_after = 2
    view.advance_on_click = False
    assert settings(view) == ("split", "vertical-in", 1.5, 2.0, False)
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert settings(reopened.slides[0].transition) == ("split", "vertical-in", 1.5, 2.0, False)
    view.type = None
    assert settings(view) == (None,) * 5
    assert revision_change(prs, lambda p: setattr(view, "type", None)) == 0


REFUSALS = [
    ("direction", "in", '<p:transition><p:push/></p:transition>',
     quarn.QuarnError, "set a slide transition failed: push does not take direction in, "
                       "use one of left, up, right, down"),
    ("direction", "left", "", quarn.QuarnError, "set a slide transition failed: no effect takes no direction"),
    ("duration", 1.0, "", quarn.QuarnError,
     "set a slide transition failed: a duration needs an effect, set a transition type first"),
    ("type", "dissolve", "", ValueError,
     'unknown transition type "dissolve", use one of fade, push, wipe, split, cover, uncover, cut, zoom'),
    ("direction", "sideways", "", ValueError,
     'unknown transition direction "sideways", use one of left, up, right, down, left-up, right-up, '
     "left-down, right-down, in, out, horizontal-in, horizontal-out, vertical-in, vertical-out"),
    ("duration", "slow", "", TypeError, None),
    ("advance_on_click", 1, "", TypeError, None),
]


@pytest.mark.parametrize("member,value,xml,error,message", REFUSALS)
def test_transition_setter_refusals(member, value, xml, error, message):
    prs = transition_deck(xml)
    view = prs.slides[0].transition
    before = settings(view)
    with pytest.raises(error) as info:
        setattr(view, member, value)
    if message is not None:
        assert str(info.value) == message
    assert settings(view) == before


SECONDS = [
    (0.0015, 0.001),
    (1.001, 1.001),
    (1.0009, 1.0),
    (-0.0, 0.0),
    (2.5e-4, 0.0),
    (12345.678, 12345.678),
    (-1, "got -1"),
    (float("inf"), "got inf"),
    (float("nan"), "got NaN"),
    (2**64 / 1000, "got 18446744073709552"),
    (1.8446744073709e13, 18446744073709.0),
]


@pytest.mark.parametrize("seconds,expected", SECONDS)
def test_seconds_become_whole_milliseconds(seconds, expected):
    prs = transition_deck("<p:transition><p:fade/></p:transition>")
    view = prs.slides[0].transition
    if isinstance(expected, str):
        with pytest.raises(ValueError) as info:
            view.duration = seconds
        assert str(info.value).startswith("duration must be finite, nonnegative and fit milliseconds, ")
        assert str(info.value).endswith(expected)
        return
    view.duration = seconds
    assert view.duration == expected
    assert Presentation.from_bytes(prs.to_bytes()).slides[0].transition.duration == expected


def test_every_whole_millisecond_below_a_minute_round_trips():
    prs = transition_deck("<p:transition><p:fade/></p:transition>")
    view = prs.slides[0].transition
    for ms in (1001, 1003, 4097, 9999, 59999, 2049, 8191):
        view.advance_after = ms / 1000
        assert view.advance_after == ms / 1000


def test_apply_to_all():
    prs = transition_deck('<p:transition advClick="0"><p:wipe dir="d"/></p:transition>')
    prs.slides[0].transition.apply_to_all()
    assert {settings(s.transition) for s in prs.slides} == {("wipe", "down", None, None, False)}
    assert revision_change(prs, lambda p: p.slides[1].transition.apply_to_all()) == 0
    prs.slides[1].transition.type = None
    prs.slides[1].transition.apply_to_all()
    assert [s.transition.type for s in prs.slides] == [None, None, None]


def test_apply_to_all_refuses_a_foreign_effect():
    morph = ('<p:transition><p:blinds dir="vert"/></p:transition>')
    prs = transition_deck(morph)
    with pytest.raises(quarn.QuarnError, match="transition blinds cannot be authored"):
        prs.slides[0].transition.apply_to_all()
    assert [s.transition.type for s in prs.slides] == ["blinds", None, "cut"]
