"""A publication in which every owner stays where it was keeps the registry
and lists again only the parts whose models changed. Each case runs the
same edits on two decks, one publishing that way and one taking the whole
owner inventory at every publication: both must end with the same ledger
(revision, scope counter, collection scopes, every record with its scope
ids) and the same handles live or stale."""

import re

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


def cell_fill_colour(prs):
    fill = table(prs).cell(1, 1).fill
    fill.solid()
    fill.fore_color.rgb = (4, 5, 6)


def shape(prs, slide, *path):
    found = prs.slides[slide].shapes[path[0]]
    for index in path[1:]:
        found = found.shapes[index]
    return found


def fill_colour(prs):
    fill = shape(prs, 2, 0).fill
    fill.solid()
    fill.fore_color.rgb = (1, 2, 3)


def cell_frame(prs, row, column):
    return shape(prs, 1, 2).table.cell(row, column).text_frame


def table(prs):
    return shape(prs, 1, 2).table


def remove_first(collection):
    collection.remove(collection[0])


def merge_and_split(prs):
    table(prs).cell(0, 0).merge(table(prs).cell(1, 1))
    table(prs).cell(0, 0).split()


def remove_a_jump_target(prs):
    # Set in place: no publication of its own.
    prs.slides[0].shapes[0].click_action.target_slide = prs.slides[1]
    prs.slides.remove(prs.slides[1])
    assert prs.slides[0].shapes[0].click_action.target_slide is None


def replace_xml(owner, name):
    """Replaces the owner's XML with its first name attribute changed."""
    element = owner.element
    element.replace_xml(re.sub(r'name="[^"]*"', name, element.xml, count=1))


def after_a_commit(edit):
    """The first commit after opening reads the package back as new models,
    so nothing it opened is shared with the clone: a slide list edit after a
    commit is one that can carry the slides it keeps."""
    def run(prs):
        prs.slide_number_start = (prs.slide_number_start or 1) + 1
        edit(prs)
    return run


# Each edit: a name, what it does to a deck, how many publications it makes
# and whether they are prepared from the changed parts alone (an in-place
# edit publishes nothing). Those that
# keep every owner in place take the kept registry, text renewals and fills
# the parts they changed; the others change the inventory beyond that and
# must take the whole one on both decks.
EDITS = [
    ("left", lambda prs: setattr(shape(prs, 1, 0), "left", 12700), 1, True),
    ("size", lambda prs: setattr(shape(prs, 1, 0), "width", 500), 1, True),
    ("rotation of a group member", lambda prs: setattr(shape(prs, 1, 1, 0), "rotation", 90), 1, True),
    ("name", lambda prs: setattr(shape(prs, 2, 1), "name", "Renamed"), 1, True),
    # Deck-wide replacements prepare from the slides whose text they
    # changed: two slides, a group member and a cell of one slide, and
    # notes whose slide is otherwise unchanged. (Early in the list, so that
    # the texts they find are still there in the sequence below.)
    ("text replaced on two slides", lambda prs: prs.replace_text("slide", "page"), 1, True),
    ("text replaced in a group member and a cell",
     lambda prs: prs.try_replace_text("inner", "outer") + prs.replace_text("b", "B", expect=2), 2, True),
    ("text replaced nowhere", lambda prs: prs.replace_text("absent", "x"), 0, False),
    ("text replaced by a batch", lambda prs: prs.replace_all([("alpha", "a"), ("beta", "b")]), 1, True),
    ("notes made, then their text replaced",
     lambda prs: (setattr(prs.slides[0], "notes_text", "said aloud"), prs.replace_text("aloud", "softly")),
     2, True),
    ("text of one run", lambda prs: setattr(shape(prs, 0, 0), "text", "other words"), 1, True),
    ("text with more paragraphs", lambda prs: setattr(shape(prs, 1, 0), "text", "a\nb\nc"), 1, True),
    ("text with fewer paragraphs", lambda prs: setattr(shape(prs, 1, 0), "text", "one"), 1, True),
    ("text of a shape without a body", lambda prs: setattr(shape(prs, 2, 1), "text", "new body"), 1, True),
    ("frame text, as many paragraphs",
     lambda prs: setattr(shape(prs, 1, 0).text_frame, "text", "x\ny"), 1, True),
    ("frame text of a group member",
     lambda prs: setattr(shape(prs, 1, 1, 0).text_frame, "text", "deep\ner"), 1, True),
    ("paragraph text",
     lambda prs: setattr(shape(prs, 1, 0).text_frame.paragraphs[1], "text", "gamma"), 1, True),
    ("run text, in place",
     lambda prs: setattr(shape(prs, 0, 0).text_frame.paragraphs[0].runs[0], "text", "run words"),
     0, False),
    ("a paragraph added", lambda prs: shape(prs, 2, 0).text_frame.add_paragraph(), 1, True),
    ("a run added", lambda prs: shape(prs, 0, 0).text_frame.paragraphs[0].add_run("more"), 1, True),
    ("text of a cell", lambda prs: setattr(cell_frame(prs, 0, 1), "text", "B"), 1, True),
    ("text of a cell without a body", lambda prs: setattr(cell_frame(prs, 1, 0), "text", "new"), 1, True),
    ("text of a cell, set on the cell", lambda prs: setattr(table(prs).cell(1, 1), "text", "D\nE"), 1, True),
    ("a cell emptied, set on the cell", lambda prs: setattr(table(prs).cell(0, 1), "text", ""), 1, True),
    ("text of a cell without a body, set on the cell",
     lambda prs: setattr(table(prs).cell(1, 0), "text", "x\ny\nz"), 1, True),
    ("paragraph text in a cell", lambda prs: setattr(cell_frame(prs, 1, 1).paragraphs[0], "text", "e e"), 1, True),
    ("a paragraph added in a cell", lambda prs: cell_frame(prs, 0, 0).add_paragraph(), 1, True),
    ("a run added in a cell", lambda prs: cell_frame(prs, 0, 0).paragraphs[0].add_run("more"), 1, True),
    # Cell and table formats leave the table's owners as they were, and
    # a row height is set in place.
    ("a cell's fill", lambda prs: table(prs).cell(0, 1).fill.solid(), 1, True),
    ("a cell's fill colour", cell_fill_colour, 2, True),
    ("a table flag", lambda prs: setattr(table(prs), "first_row", not table(prs).first_row), 1, True),
    ("a row height, in place", lambda prs: setattr(table(prs).rows[0], "height", 400000), 0, False),
    ("a row appended", lambda prs: table(prs).rows.add_row(), 1, True),
    ("a row inserted first", lambda prs: table(prs).rows.add_row(0), 1, True),
    ("a column inserted", lambda prs: table(prs).columns.add_column(1), 1, True),
    ("a row removed", lambda prs: remove_first(table(prs).rows), 1, True),
    # The frame is as wide as two columns: one is added first.
    ("a column added and one removed",
     lambda prs: (table(prs).columns.add_column(), remove_first(table(prs).columns)), 2, True),
    ("cells merged and split again", merge_and_split, 2, True),
    ("cells merged", lambda prs: table(prs).cell(0, 0).merge(table(prs).cell(1, 1)), 1, True),
    ("cell margin, in place", lambda prs: setattr(table(prs).cell(0, 1), "margin_left", 12345), 0, False),
    ("cell anchor, in place", lambda prs: setattr(table(prs).cell(0, 1), "vertical_anchor", 3), 0, False),
    ("solid fill", lambda prs: shape(prs, 0, 0).fill.solid(), 1, True),
    ("fill colour", fill_colour, 2, True),
    ("a shape added", lambda prs: prs.slides[2].shapes.add_textbox(0, 0, 10, 10), 1, True),
    ("a shape removed", lambda prs: prs.slides[2].shapes.remove(prs.slides[2].shapes[1]), 1, True),
    ("the first shape removed, the others readdressed",
     lambda prs: prs.slides[1].shapes.remove(prs.slides[1].shapes[0]), 1, True),
    ("two shapes grouped and ungrouped again",
     lambda prs: prs.slides[2].shapes.group([shape(prs, 2, 0), shape(prs, 2, 1)]).ungroup(), 2, True),
    ("a shape moved to the back", lambda prs: prs.slides[2].shapes.move(-1, 0), 1, True),
    ("a slide's last shape moved", lambda prs: setattr(shape(prs, 2, 0), "top", 99), 1, True),
    # In the sequence, after owners came and went on the slide before.
    ("a paragraph added after the table's slide",
     lambda prs: shape(prs, 2, 0).text_frame.add_paragraph(), 1, True),
    ("text of the first slide again", lambda prs: setattr(shape(prs, 0, 0), "text", "again"), 1, True),
    ("a field added", lambda prs: shape(prs, 0, 0).text_frame.paragraphs[0].add_field("slidenum"), 1, True),
    ("text replaced on one slide", lambda prs: prs.slides[2].try_replace_text("third", "3rd"), 1, True),
    ("notes made with their text", lambda prs: setattr(prs.slides[1], "notes_text", "said aloud"), 1, True),
    # The notes slide is made by one publication, its text set by another.
    ("notes made, then their frame's text set",
     lambda prs: setattr(prs.slides[2].notes_slide.notes_text_frame, "text", "also said"), 2, True),
    ("a slide's footer set, its placeholder added",
     lambda prs: setattr(prs.slides[1].header_footer, "footer", "Page footer"), 1, True),
    ("the footer's text changed", lambda prs: setattr(prs.slides[1].header_footer, "footer", "Other"), 1, True),
    ("the slide number shown", lambda prs: setattr(prs.slides[2].header_footer, "slide_number", True), 1, True),
    ("a shape's XML replaced", lambda prs: replace_xml(shape(prs, 2, 0), 'name="Replaced"'), 1, True),
    # Slide list edits carry every slide the clone shares by its id, and list
    # only the new ones (after a commit: see after_a_commit).
    ("a middle slide duplicated", after_a_commit(lambda prs: prs.slides.duplicate(prs.slides[1])), 2, True),
    ("a slide added last", after_a_commit(lambda prs: prs.slides.add_slide(prs.slide_layouts[0])), 2, True),
    ("a slide added first",
     after_a_commit(lambda prs: prs.slides.add_slide_at(prs.slide_layouts[1], 0)), 2, True),
    ("the last slide moved first", after_a_commit(lambda prs: prs.slides.move(-1, 0)), 2, True),
    ("the last slide removed",
     after_a_commit(lambda prs: prs.slides.remove(prs.slides[len(prs.slides) - 1])), 2, True),
    ("the first slide moved last", after_a_commit(lambda prs: prs.slides.move(0, -1)), 2, True),
    ("the slide before the last removed",
     after_a_commit(lambda prs: prs.slides.remove(prs.slides[len(prs.slides) - 2])), 2, True),
    ("a slide's copy imported between two",
     after_a_commit(lambda prs: prs.slides.import_slides(prs, [0], index=1)), 2, True),
    # Removing the slide a jump leads to drops the jump: the slide holding
    # it changed, but not its owners, and is carried all the same.
    ("a jump's target removed", after_a_commit(remove_a_jump_target), 2, True),
]


# Edits that retire owners whose handles the sequence below keeps.
RETIRING_EDITS = [
    ("a group's XML replaced, its members with it",
     lambda prs: replace_xml(shape(prs, 1, 1), 'name="Replaced group"'), 1, True),
    ("a slide's XML replaced", lambda prs: replace_xml(prs.slides[0], 'name="Replaced tree"'), 1, True),
]


@pytest.fixture
def twin_decks():
    kept, whole = deck(slides()), deck(slides())
    t.keep_unchanged_registry(whole, False)
    return kept, whole


@pytest.mark.parametrize("name, edit, publications, local", EDITS + RETIRING_EDITS,
                         ids=[e[0] for e in EDITS + RETIRING_EDITS])
def test_each_edit_leaves_the_ledger_of_the_whole_inventory(twin_decks, name, edit, publications,
                                                             local):
    kept, whole = twin_decks
    before = t.document_ledger(kept)
    edit(kept)
    edit(whole)
    # The road under test was taken on one deck only.
    assert t.local_publications(kept) == (publications if local else 0)
    assert t.local_publications(whole) == 0
    # Indexes updated in place are those rebuilt from the registry.
    assert t.ledger_index_check(kept) == (True, True, True, True)
    after = t.document_ledger(kept)
    assert after == t.document_ledger(whole)
    assert after[0] == before[0] + publications


def test_a_sequence_of_edits_leaves_the_same_ledger_and_handles(twin_decks):
    kept, whole = twin_decks
    # Handles on another slide, inside a group, and on the shape that the
    # removal takes away, taken before any edit.
    handles = [(shape(prs, 0, 0), shape(prs, 1, 1, 0), shape(prs, 2, 1)) for prs in twin_decks]
    for name, edit, _, _ in EDITS:
        edit(kept)
        edit(whole)
        assert t.document_ledger(kept) == t.document_ledger(whole), name
        assert t.ledger_index_check(kept) == (True, True, True, True), name
    assert t.local_publications(kept) == sum(n for _, _, n, local in EDITS if local)
    assert t.local_publications(whole) == 0
    for first, member, removed in handles:
        assert (first.name, member.rotation) == ("Shape 2", 90)
        with pytest.raises(quarn.StaleElementError):
            removed.name


# Runs and paragraphs added in a cell come back as handles captured from
# the cell's new records and the ledger's others; they read and edit what
# they were made for, and the ledgers agree with the whole inventory's.
def test_text_added_in_a_cell_hands_back_live_owners(twin_decks):
    kept, whole = twin_decks
    made = []
    for prs in twin_decks:
        frame = cell_frame(prs, 0, 0)
        other = cell_frame(prs, 0, 1).paragraphs[0]
        run = frame.paragraphs[0].add_run(" more")
        run.text = " run"
        ran = run.text
        paragraph = frame.add_paragraph()
        paragraph.text = "added"
        made.append((ran, paragraph.text, frame.text, other.text))
        # A paragraph added retires the body's runs, as on a shape.
        with pytest.raises(quarn.StaleElementError):
            run.text
    assert made[0] == made[1] == (" run", "added", "a run\nadded", "b")
    assert t.document_ledger(kept) == t.document_ledger(whole)
    assert t.ledger_index_check(kept) == (True, True, True, True)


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


def test_grid_edits_stale_the_same_handles_on_both_roads(twin_decks):
    kept, whole = twin_decks
    seen = []
    for prs in twin_decks:
        grid = table(prs)
        rows, columns = grid.rows, grid.columns
        before = [(grid.cell(1, 1), lambda h: h.text), (rows[1], lambda h: h.height),
                  (columns[0], lambda h: h.width), (cell_frame(prs, 0, 1).paragraphs[0], lambda h: h.text)]
        other = shape(prs, 2, 0)
        added = rows.add_row(1)
        column = columns.add_column()
        # Taken before the edits, rows, columns, cells and their text go
        # stale; the table, its collections and shapes elsewhere live on.
        for handle, read in before:
            with pytest.raises(quarn.StaleElementError):
                read(handle)
        with pytest.raises(quarn.StaleElementError):
            added.height
        added = rows[1]
        added.cells[2].text = "new"
        seen.append((len(rows), len(columns), [c.text for c in added.cells], column.width,
                     [[grid.cell(r, c).text for c in range(3)] for r in range(3)], other.name,
                     t.document_ledger(prs)))
    assert seen[0] == seen[1]
    assert seen[0][:5] == (3, 3, ["", "", "new"], 100, [["a", "b", ""], ["", "", "new"], ["", "d", ""]])
    assert (t.local_publications(kept), t.local_publications(whole)) == (3, 0)


def test_a_row_added_is_live_and_bound_like_one_taken_after(twin_decks):
    kept, whole = twin_decks
    for prs in twin_decks:
        added = table(prs).rows.add_row()
        assert [c.text for c in added.cells] == ["", ""]
        added.height = 4242
        assert table(prs).rows[2].height == 4242
        # A grid edit stales the row returned by the one before.
        table(prs).columns.add_column(0)
        with pytest.raises(quarn.StaleElementError):
            added.height
    assert t.document_ledger(kept) == t.document_ledger(whole)
    assert t.local_publications(kept) == 2


def test_slide_list_edits_carry_the_handles_of_the_slides_they_keep(twin_decks):
    kept, whole = twin_decks
    seen = []
    for prs in twin_decks:
        prs.slide_number_start = 2  # a commit first (after_a_commit)
        paragraph = shape(prs, 1, 0).text_frame.paragraphs[1]
        member = shape(prs, 1, 1, 0)
        last = prs.slides[2]
        copy = prs.slides.duplicate(prs.slides[1])
        # The copy is a slide of its own: its owners are listed, not carried.
        copy.shapes[0].text = "copied"
        prs.slides.move(1, 3)
        prs.slides.remove(prs.slides[0])
        seen.append((paragraph.text, member.name, last.shapes[0].text,
                     [s.shapes[0].text for s in prs.slides], t.document_ledger(prs)))
    assert seen[0] == seen[1]
    assert seen[0][:4] == ("beta", "Shape 4", "third slide", ["copied", "third slide", "alpha\nbeta"])
    # The duplicate, the move and the removal carried slides; the commit
    # and the text of the copy took their parts alone.
    assert (t.local_publications(kept), t.local_publications(whole)) == (5, 0)



# Slide list edits that move a slide whose shapes share an id (or have
# none): moving a slide carries its shapes along, so nothing within that
# slide is told apart by id, and the edit must not be refused.
AMBIGUOUS_SLIDE_EDITS = [
    ("the first slide duplicated", lambda prs: prs.slides.duplicate(prs.slides[0]),
     ["one", "one", "two", "x"]),
    ("the first slide removed", lambda prs: prs.slides.remove(prs.slides[0]), ["two", "x"]),
    ("a slide added first", lambda prs: prs.slides.add_slide_at(prs.slide_layouts[6], 0),
     [None, "one", "two", "x"]),
    ("the last slide moved first", lambda prs: prs.slides.move(2, 0), ["x", "one", "two"]),
]


@pytest.mark.parametrize("edit, texts", [e[1:] for e in AMBIGUOUS_SLIDE_EDITS],
                         ids=[e[0] for e in AMBIGUOUS_SLIDE_EDITS])
def test_slide_list_edits_move_slides_whose_shape_ids_repeat(edit, texts):
    xf = f.xfrm((10, 20), (30, 40))
    specs = [f.sp(2, transform=xf, text="one"), f.sp(2, transform=xf, text="two"),
             f.sp(3, transform=xf, text="x") + f.sp(3, transform=xf, text="y")]
    ledgers = []
    for whole in (False, True):
        prs = deck(specs)
        t.keep_unchanged_registry(prs, not whole)
        prs.slide_number_start = 2
        inner = shape(prs, 2, 1)
        edit(prs)
        assert [s.shapes[0].text if len(s.shapes) else None for s in prs.slides] == texts
        assert inner.text == "y"
        ledgers.append(t.document_ledger(prs))
    assert ledgers[0] == ledgers[1]


# (slide, records kept, owners added, one repeated place) per patch. A
# publication splices a part's new records into the registry and shifts
# the indexes and part ranges of the others instead of rebuilding them;
# each case must leave what rebuilding from the spliced registry gives.
SPLICES = [
    ("one slide grows", [(1, 3, 4, False)], True),
    ("one slide shrinks to its own record", [(1, 1, 0, False)], True),
    ("the first slide grows, a later one shrinks", [(0, 1, 3, False), (2, 1, 0, False)], True),
    ("the first slide shrinks, a later one grows", [(0, 1, 0, False), (2, 2, 5, False)], True),
    ("three slides at once", [(0, 2, 1, False), (1, 4, 0, False), (2, 1, 2, False)], True),
    ("the last slide grows", [(2, 3, 2, False)], True),
    # Two owners at one place: the part ranges are taken again on next use.
    ("a repeated place", [(1, 3, 0, True)], False),
    # (slide, first, count, owners added, repeated place): a span of the
    # slide's records replaced in place, the records after it moved.
    ("a span grows in place", [(1, 2, 1, 3, False)], True),
    ("a span shrinks in place", [(1, 1, 3, 0, False)], True),
    ("a span keeps its size", [(1, 2, 2, 2, False)], True),
    ("a span at the end of a slide", [(2, 5, 1, 2, False)], True),
    ("a span in the first slide, a later slide whole", [(0, 1, 0, 2, False), (2, 1, 0, False)], True),
    ("a span repeating a place kept outside it", [(1, 1, 1, 0, True)], False),
]


@pytest.mark.parametrize("changes, shifted", [s[1:] for s in SPLICES], ids=[s[0] for s in SPLICES])
def test_a_spliced_registry_indexes_as_a_rebuilt_one(changes, shifted):
    prs = deck(slides())
    same_registry, same_indexes, parts_shifted, same_ranges = t.registry_splice_check(prs, changes)
    assert (same_registry, same_indexes, parts_shifted) == (True, True, shifted)
    assert same_ranges == shifted


def varied_slides(count):
    """Slides whose owner counts differ: one to three paragraphs, and a
    group on every fourth, so that slide ranges in the registry vary."""
    xf = f.xfrm((10, 20), (30, 40))
    specs = []
    for n in range(count):
        shapes = f.sp(2, transform=xf, text="\n".join(f"s{n}p{k}" for k in range(n % 3 + 1)))
        if n % 4 == 1:
            shapes += f.group(3, f.sp(4, transform=xf, text=f"inner {n}"), transform=f.xfrm((0, 0), (100, 100)))
        specs.append(shapes)
    return specs


# Slide list edits on a deck of ten slides of differing sizes: each moves
# the records of several slides after it, each slide's by a different
# distance from its start.
SPLICES = [
    ("a middle slide duplicated", lambda prs: prs.slides.duplicate(prs.slides[4])),
    ("three slides imported into the middle", lambda prs: prs.slides.import_slides(prs, [1, 5, 8], index=3)),
    ("a slide added last", lambda prs: prs.slides.add_slide(prs.slide_layouts[0])),
    ("a slide added first", lambda prs: prs.slides.add_slide_at(prs.slide_layouts[1], 0)),
    ("a middle slide removed", lambda prs: prs.slides.remove(prs.slides[5])),
    ("the slide before the layouts removed", lambda prs: prs.slides.remove(prs.slides[len(prs.slides) - 1])),
    ("the first slide removed", lambda prs: prs.slides.remove(prs.slides[0])),
    ("a slide moved later", lambda prs: prs.slides.move(2, 7)),
    ("the last slide duplicated", lambda prs: prs.slides.duplicate(prs.slides[len(prs.slides) - 1])),
]


def test_slide_list_splices_move_every_later_record_to_its_slide():
    decks = (deck(varied_slides(10)), deck(varied_slides(10)))
    kept, whole = decks
    t.keep_unchanged_registry(whole, False)
    for prs in decks:
        prs.slide_number_start = 2
    # Every slide's first shape and, where there is one, its group member,
    # with the text each must keep wherever its slide goes.
    held = []
    for n, slide in enumerate(kept.slides):
        held.append((slide.slide_id, slide.shapes[0], "\n".join(f"s{n}p{k}" for k in range(n % 3 + 1))))
        if n % 4 == 1:
            held.append((slide.slide_id, slide.shapes[1].shapes[0], f"inner {n}"))
    local = t.local_publications(kept)
    for name, edit in SPLICES:
        edit(kept)
        edit(whole)
        local += 1
        assert t.local_publications(kept) == local, name  # the splice was taken
        assert t.document_ledger(kept) == t.document_ledger(whole), name
        assert t.ledger_index_check(kept) == (True, True, True, True), name
        present = {slide.slide_id for slide in kept.slides}
        for slide_id, shape_handle, text in held:
            if slide_id in present:
                assert shape_handle.text == text, name
            else:
                with pytest.raises(quarn.StaleElementError, match="SlideCollection.remove"):
                    shape_handle.text
    assert [s.shapes[0].text.split("\n")[0] for s in kept.slides] == \
        [s.shapes[0].text.split("\n")[0] for s in whole.slides]


def test_a_refused_slide_list_edit_leaves_ledger_and_handles():
    prs = deck(varied_slides(6))
    prs.slide_number_start = 2
    slides = prs.slides
    shape_handle = prs.slides[4].shapes[0]
    before = t.document_ledger(prs)
    with pytest.raises(quarn.QuarnError, match="slide index 7 is out of range for 7 slides"):
        slides.add_slide_at(prs.slide_layouts[0], 7)
    assert t.document_ledger(prs) == before
    assert len(slides) == 6 and shape_handle.text == "s4p0\ns4p1"
    # The next edit still splices over the unchanged registry.
    copy = slides.duplicate(prs.slides[1])
    assert prs.slides[2] == copy and shape_handle.text == "s4p0\ns4p1"
    assert t.ledger_index_check(prs) == (True, True, True, True)


def nested_slides(count):
    """Slides of differing sizes where every third holds a two-paragraph
    shape three groups down: its paragraphs' and runs' paths are longer
    than a path keeps inline, its own and its body's are not, so a splice
    moves records of both kinds past each other."""
    xf = f.xfrm((10, 20), (30, 40))
    box = f.xfrm((0, 0), (100, 100))
    specs = []
    for n in range(count):
        shapes = f.sp(2, transform=xf, text="\n".join(f"s{n}p{k}" for k in range(n % 2 + 1)))
        if n % 3 == 1:
            deep = f.sp(7, transform=xf, text=f"deep {n}\nsecond {n}")
            shapes += f.group(3, f.group(4, f.group(5, deep, transform=box), transform=box), transform=box)
        specs.append(shapes)
    return specs


def test_slide_list_splices_move_deep_and_shallow_records_alike():
    decks = (deck(nested_slides(10)), deck(nested_slides(10)))
    kept, whole = decks
    t.keep_unchanged_registry(whole, False)
    for prs in decks:
        prs.slide_number_start = 2
    # On each slide with the nested shape: the shape, its second paragraph
    # and that paragraph's run, with the text each must keep.
    held = []
    for n, slide in enumerate(kept.slides):
        if n % 3 == 1:
            inner = slide.shapes[1].shapes[0].shapes[0].shapes[0]
            paragraph = inner.text_frame.paragraphs[1]
            held += [(slide.slide_id, inner, lambda h: h.text, f"deep {n}\nsecond {n}"),
                     (slide.slide_id, paragraph, lambda h: h.text, f"second {n}"),
                     (slide.slide_id, paragraph.runs[0], lambda h: h.text, f"second {n}")]
    # The edits remove only slides they added, then a slide with the nested
    # shape goes too, taking its held owners with it.
    gone = held[3][0]
    edits = SPLICES + [("a slide with the nested shape removed",
                        lambda prs: prs.slides.remove(next(s for s in prs.slides if s.slide_id == gone)))]
    local = t.local_publications(kept)
    for name, edit in edits:
        edit(kept)
        edit(whole)
        local += 1
        assert t.local_publications(kept) == local, name
        assert t.document_ledger(kept) == t.document_ledger(whole), name
        assert t.ledger_index_check(kept) == (True, True, True, True), name
        present = {slide.slide_id for slide in kept.slides}
        for slide_id, handle, read, text in held:
            if slide_id in present:
                assert read(handle) == text, name
            else:
                with pytest.raises(quarn.StaleElementError, match="SlideCollection.remove"):
                    read(handle)
    assert [slide_id in present for slide_id, *_ in held] == [True] * 3 + [False] * 3 + [True] * 3


def text_owner_count(frame):
    """The text body, its paragraphs and their runs, as the API lists them."""
    paragraphs = frame.paragraphs
    return 1 + len(paragraphs) + sum(len(p.runs) for p in paragraphs)


def owner_count(shapes):
    """Shapes, cells and text owners below `shapes`, walked through the API."""
    count = 0
    for shape in shapes:
        count += 1
        if shape.shape_type == quarn.enum.shapes.MSO_SHAPE_TYPE.GROUP:
            count += owner_count(shape.shapes)
        elif getattr(shape, "has_table", False) and shape.has_table:
            for row in shape.table.rows:
                for cell in row.cells:
                    count += 1 + text_owner_count(cell.text_frame)
        elif shape.has_text_frame:
            count += text_owner_count(shape.text_frame)
    return count


@pytest.mark.parametrize("name", ["stress021.pptx", "aascu.org_hbcu_leadershipsummit_cooper_.pptx",
                                  "customGeo.pptx"])
def test_an_opened_registry_lists_every_owner_once_in_inventory_order(name):
    from test_presentation_corpus import CORPUS
    path = CORPUS / name
    if not path.exists():
        pytest.skip("corpus deck absent")
    prs = quarn.Presentation(str(path))
    _, counter, *inventory_scopes, rows = t.document_ledger(prs)
    # Scope ids count from 1 without a gap: the three inventories, then each
    # record's owner, text and XML-child scopes and a table's grid.
    ids = list(inventory_scopes)
    for _, _, _, owner, text, xml, grid, _, _ in rows:
        ids += [owner, text, xml] + ([] if grid is None else [grid])
    assert ids == list(range(1, counter + 1))
    # Every slide with its owners, the layouts, each layout's owners, then
    # the masters with theirs; as many owners in each as the API reaches.
    slides = [(path[0][1], tag) for path, _, tag, *_ in rows if path and path[0][0] == 0]
    assert [s for s, tag in slides if tag == "slide"] == list(range(len(prs.slides)))
    assert rows[:len(slides)] == [r for r in rows if r[0] and r[0][0][0] == 0]
    for s, slide in enumerate(prs.slides):
        assert sum(1 for at, _ in slides if at == s) == 1 + owner_count(slide.shapes)
    layouts = rows[len(slides):len(slides) + len(prs.slide_layouts)]
    assert [(index, tag) for _, index, tag, *_ in layouts] == [
        (i, "layout") for i in range(len(prs.slide_layouts))]
    rest = rows[len(slides) + len(layouts):]
    on_layout = [r[0][0][1] for r in rest if r[0][0][0] == 1]
    assert on_layout == sorted(on_layout)
    for i, layout in enumerate(prs.slide_layouts):
        assert on_layout.count(i) == owner_count(layout.shapes)
    on_master = [r for r in rest if r[0][0][0] == 2]
    assert len(on_layout) + len(on_master) == len(rest)
    assert sum(1 for r in on_master if r[2] == "master") == len(prs.slide_masters)
    assert len(on_master) == sum(1 + owner_count(m.shapes) for m in prs.slide_masters)
