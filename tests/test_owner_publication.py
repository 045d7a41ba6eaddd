"""A publication in which every owner stays where it was keeps the registry
and lists again only the parts whose models changed. Each case runs the
same edits on two decks, one publishing that way and one taking the whole
owner inventory at every publication: both must end with the same ledger
(revision, scope counter, collection scopes, every record with its scope
ids) and the same handles live or stale."""

import pytest

import quarn
from quarn import _quarn_testing as t

import shape_fixtures as f
from slide_decks import deck


def slides():
    xf = f.xfrm((10, 20), (30, 40))
    return [
        f.sp(2, transform=xf, text="first slide"),
        f.sp(2, transform=xf, text="alpha\nbeta")
        + f.group(3, f.sp(4, transform=xf, text="inner"), f.sp(5, transform=xf),
                  transform=f.xfrm((0, 0), (100, 100)))
        + f.table(6, [["a", "b"], [None, "d"]]),
        f.sp(2, transform=xf, text="third slide") + f.sp(3, transform=xf),
    ]


def shape(prs, slide, *path):
    found = prs.slides[slide].shapes[path[0]]
    for index in path[1:]:
        found = found.shapes[index]
    return found


# Each edit: a name, and what it does to a deck. Those that keep every
# owner in place take the kept registry; the others change the inventory
# and must take the whole one on both decks.
EDITS = [
    ("left", lambda prs: setattr(shape(prs, 1, 0), "left", 12700)),
    ("size", lambda prs: setattr(shape(prs, 1, 0), "width", 500)),
    ("rotation of a group member", lambda prs: setattr(shape(prs, 1, 1, 0), "rotation", 90)),
    ("name", lambda prs: setattr(shape(prs, 2, 1), "name", "Renamed")),
    ("text of one run", lambda prs: setattr(shape(prs, 0, 0), "text", "other words")),
    ("text with more paragraphs", lambda prs: setattr(shape(prs, 1, 0), "text", "a\nb\nc")),
    ("text with fewer paragraphs", lambda prs: setattr(shape(prs, 1, 0), "text", "one")),
    ("a shape added", lambda prs: prs.slides[2].shapes.add_textbox(0, 0, 10, 10)),
    ("a shape removed", lambda prs: prs.slides[2].shapes.remove(prs.slides[2].shapes[1])),
    ("a slide's last shape moved", lambda prs: setattr(shape(prs, 2, 0), "top", 99)),
]


@pytest.fixture
def twin_decks():
    return deck(slides()), deck(slides())


def run(prs, edit, kept):
    t.keep_unchanged_registry(kept)
    try:
        edit(prs)
    finally:
        t.keep_unchanged_registry(True)


@pytest.mark.parametrize("name, edit", EDITS, ids=[name for name, _ in EDITS])
def test_each_edit_leaves_the_ledger_of_the_whole_inventory(twin_decks, name, edit):
    kept, whole = twin_decks
    before = t.document_ledger(kept)
    run(kept, edit, True)
    run(whole, edit, False)
    after = t.document_ledger(kept)
    assert after == t.document_ledger(whole)
    assert after[0] == before[0] + 1  # one publication


def test_a_sequence_of_edits_leaves_the_same_ledger_and_handles(twin_decks):
    kept, whole = twin_decks
    # Handles on another slide, inside a group, and on the shape that the
    # removal takes away, taken before any edit.
    handles = [(shape(prs, 0, 0), shape(prs, 1, 1, 0), shape(prs, 2, 1)) for prs in twin_decks]
    for _, edit in EDITS:
        run(kept, edit, True)
        run(whole, edit, False)
        assert t.document_ledger(kept) == t.document_ledger(whole)
    for first, member, removed in handles:
        assert (first.name, member.rotation) == ("Shape 2", 90)
        with pytest.raises(quarn.StaleElementError):
            removed.name


def test_an_unchanged_registry_keeps_every_scope(twin_decks):
    kept, _ = twin_decks
    revision, counter, *scopes, rows = t.document_ledger(kept)
    shape(kept, 1, 0).left = 4242
    after_revision, after_counter, *after_scopes, after_rows = t.document_ledger(kept)
    # Only the generation moved on: one new scope, every record as it was.
    assert (after_revision, after_counter) == (revision + 1, counter + 1)
    assert after_scopes == scopes
    assert after_rows == rows
    assert shape(kept, 1, 0).left == 4242
