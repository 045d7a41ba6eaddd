"""Literal replacement on one slide and across the deck: counts, expected
counts, batches, argument errors and what is published."""

import pytest

import quarn
from quarn import _quarn_testing as t

from package_entries import entries
from slide_decks import SlideSpec, deck, grp, notes_body, sp, table


def nested_deck(*more):
    """Slide 0 holds {x} twice in a shape, once in a table cell and once in
    a group, and once in its notes; slide 1 once; then the slides `more`."""
    return deck([
        SlideSpec(sp(2, "{x} and {x}") + table(3, "cell {x}", "no") + grp(4, sp(5, "in {x}")),
                  notes=notes_body("note {x}")),
        SlideSpec(sp(2, "{x}")), *more,
    ])


def slide_text(prs, number):
    return entries(prs.to_bytes())[f"ppt/slides/slide{number}.xml"].decode()


def test_slide_replacement_counts_shapes_cells_groups_and_notes():
    prs = nested_deck()
    slide, revision = prs.slides[0], t.document_revision(prs)
    assert slide.try_replace_text("{x}", "A", notes=False) == 4
    assert t.document_revision(prs) == revision + 1
    assert slide.notes_text == "note {x}"
    assert slide.try_replace_text("{x}", "B") == 1  # only the notes remain
    assert slide.notes_text == "note B"
    assert "{x}" in slide_text(prs, 2)  # other slides untouched
    assert slide.slide_id == 256  # the slide stays live


def test_slide_replacement_expectations():
    prs = nested_deck()
    slide, before, revision = prs.slides[0], prs.to_bytes(), t.document_revision(prs)
    with pytest.raises(quarn.ReplacementCountError) as info:
        slide.try_replace_text("{x}", "A", expect=2)
    message = 'expected 2 replacement(s) of "{x}", found 5'
    assert str(info.value) == message and info.value.args == (message, 2, 5)
    assert slide.try_replace_text("absent", "A", expect=0) == 0
    assert slide.try_replace_text("absent", "A") == 0
    with pytest.raises(quarn.QuarnError, match="^replace text failed: placeholder must not be empty$"):
        slide.try_replace_text("", "A", expect=0)
    with pytest.raises(OverflowError):
        slide.try_replace_text("{x}", "A", expect=-1)
    with pytest.raises(TypeError):
        slide.try_replace_text(3, "A")
    assert prs.to_bytes() == before and t.document_revision(prs) == revision


def test_replacement_stores_characters_xml_cannot_carry():
    prs = deck([SlideSpec(sp(2, "a{x}b"))])
    assert prs.slides[0].try_replace_text("{x}", "\x01") == 1
    assert "a_x0001_b" in slide_text(prs, 1)


def test_deck_replacement():
    prs = nested_deck()
    revision = t.document_revision(prs)
    assert prs.replace_text("{x}", "") == 6  # an empty replacement deletes
    assert "{x}" not in slide_text(prs, 1) and prs.slides[0].notes_text == "note "
    assert t.document_revision(prs) == revision + 1
    assert prs.try_replace_text("absent", "x", expect=0) == 0
    with pytest.raises(quarn.ReplacementCountError, match='^expected 1 replacement\\(s\\) of "absent", found 0$'):
        prs.replace_text("absent", "x", expect=1)
    assert t.document_revision(prs) == revision + 1


def test_overlapping_occurrences_count_from_the_left():
    prs = deck([SlideSpec(sp(2, "aaa"))])
    assert prs.replace_text("aa", "b") == 1
    assert "ba" in slide_text(prs, 1)


def test_batch_applies_pairs_in_order():
    prs = nested_deck()
    assert prs.replace_all([("{x}", "y"), ("y", "z"), ("missing", "w", 0)]) == (6, 6, 0)
    assert prs.slides[0].notes_text == "note z"


def test_batch_stops_at_a_wrong_count_and_changes_nothing():
    prs = nested_deck()
    before, revision = prs.to_bytes(), t.document_revision(prs)
    with pytest.raises(quarn.ReplacementCountError) as info:
        prs.replace_all([("and", "&", 5), ("{x}", "y")])
    error = info.value
    assert (error.index, error.placeholder, error.expected, error.found) == (0, "and", 5, 1)
    with pytest.raises(quarn.ReplacementCountError) as info:
        prs.replace_all([("{x}", "y"), ("y", "q", 7)])
    assert (info.value.index, info.value.placeholder) == (1, "y")
    assert prs.to_bytes() == before and t.document_revision(prs) == revision


BAD_PAIRS = [
    ([["a", "b"]], 0),
    ([("a", "b"), ("a", "b", 1, 2)], 1),
    ([("a", "b"), ("c", "d"), (3, "d")], 2),
    ([("a", "b", -1)], 0),
    ([("a", "b", 1.5)], 0),
    ([("a",)], 0),
]


@pytest.mark.parametrize("pairs,position", BAD_PAIRS)
def test_batch_argument_errors(pairs, position):
    prs = nested_deck()
    before = prs.to_bytes()
    with pytest.raises(TypeError) as info:
        prs.replace_all(pairs)
    assert str(info.value) == (
        f"pair {position} must be an (old, new) or (old, new, expected) tuple, where expected is a "
        "nonnegative int or None")
    assert prs.to_bytes() == before


def test_batch_refuses_an_empty_placeholder_before_replacing():
    prs = nested_deck()
    before = prs.to_bytes()
    with pytest.raises(quarn.QuarnError, match="^replace text failed: placeholder must not be empty$"):
        prs.replace_all([("{x}", "y"), ("", "z")])
    assert prs.to_bytes() == before
    with pytest.raises(TypeError):
        prs.replace_all(5)

    def failing():
        yield ("{x}", "y")
        raise KeyError("from the iterator")

    with pytest.raises(KeyError):
        prs.replace_all(failing())
    assert prs.to_bytes() == before


def handle_states(prs):
    """Handles into a changed slide (its changed body's paragraph and run,
    a cell's paragraph, the notes frame) and into an unchanged one."""
    changed, other = prs.slides[0], prs.slides[2]
    return {
        "changed slide": changed, "changed shape": changed.shapes[0],
        "changed frame": changed.shapes[0].text_frame,
        "changed paragraph": changed.shapes[0].text_frame.paragraphs[0],
        "changed run": changed.shapes[0].text_frame.paragraphs[0].runs[0],
        "cell paragraph": changed.shapes[1].table.cell(0, 0).text_frame.paragraphs[0],
        "unchanged cell paragraph": changed.shapes[1].table.cell(0, 1).text_frame.paragraphs[0],
        "notes frame": changed.notes_slide.notes_text_frame,
        "other slide": other, "other run": other.shapes[0].text_frame.paragraphs[0].runs[0],
    }


def state_of(handle):
    try:
        handle.text if hasattr(handle, "text") else handle.slide_id
        return "live"
    except quarn.StaleElementError as error:
        return "stale: " + str(error).split("First invalidated by ")[1].split(" at ")[0]


REPLACEMENTS = [
    ("Presentation.replace_text", lambda prs: prs.replace_text("{x}", "y")),
    ("Presentation.try_replace_text", lambda prs: prs.try_replace_text("{x}", "y", expect=6)),
    ("Presentation.replace_all", lambda prs: prs.replace_all([("{x}", "y"), ("absent", "z")])),
]


# Only the owners inside the text bodies that changed retire, under the
# member's name; everything else, on the changed slide and on the others,
# stays live; as when the whole owner inventory decides.
@pytest.mark.parametrize("operation, replace", REPLACEMENTS, ids=[r[0] for r in REPLACEMENTS])
def test_a_replacement_retires_only_what_is_inside_the_changed_bodies(operation, replace):
    decks = [nested_deck(SlideSpec(sp(2, "plain"))) for _ in range(2)]
    t.keep_unchanged_registry(decks[1], False)
    states = []
    for prs in decks:
        handles = handle_states(prs)
        replace(prs)
        states.append({name: state_of(h) for name, h in handles.items()})
    stale = {"changed paragraph", "changed run", "cell paragraph"}
    assert states[0] == {name: f"stale: {operation}" if name in stale else "live" for name in states[0]}
    assert states[0] == states[1]
    assert t.document_ledger(decks[0]) == t.document_ledger(decks[1])
    assert t.local_publications(decks[0]) == 1
