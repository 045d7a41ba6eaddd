"""The handle frame on real model structures: the owner ledger and its
inventory, capture, the liveness check, rebasing, owner transactions and
the survival proof builders."""

import threading

import pytest

from quarn import StaleElementError
from quarn import _quarn_testing as t

from frame_shapes import (COLUMN, DOCUMENT, GRID, MASTER, OWNER, PARAGRAPH, ROW, RUN, SHAPE,
                          SLIDE, TEXT, TEXT_STYLES, alternate, cxn, group, runs, sp, table,
                          wait_for_borrow)

LAYOUTS = 11  # the template's


def slide_records(doc, slide=0):
    return [r for r in doc.registry() if r[0] and r[0][0] == (SLIDE, slide)]


def owner_id(doc, path, kind=None):
    for r in doc.registry():
        if r[0] == path and r[1] is None and (kind is None or r[2] == kind):
            return r[3]
    raise KeyError(path)


def live(handle):
    return all(cause is None for _, _, cause, _ in handle.scopes)


def five_shapes():
    return t.FrameDocument.build([
        "".join(sp(i + 2, runs(f"s{i}")) for i in range(5)),
    ])


# ------------------------------------------------------------- the ledger


def test_template_ledger_starts_with_layouts():
    doc = t.FrameDocument.build([])
    registry = doc.registry()
    assert doc.revision == 0
    assert doc.inventory_scopes() == (0, 1, 2, 3)
    # Every layout entry first, then the layouts' shapes, then the master.
    assert [r[1] for r in registry[:LAYOUTS]] == list(range(LAYOUTS))
    assert all(r[2] == "layout" and r[0] == [] for r in registry[:LAYOUTS])
    assert registry[0][3:6] == (4, 5, 6)
    assert registry[LAYOUTS][0][0] == (1, 0)  # the first layout shape
    masters = [r for r in registry if r[2] == "master"]
    assert [m[0] for m in masters] == [[(MASTER, 0)]]
    tables = sum(1 for r in registry if r[6] is not None)
    assert doc.scope_counter == 3 + 3 * len(registry) + tables


def test_initial_scope_ids_are_consecutive_per_owner():
    doc = t.FrameDocument.build([table(4, [["a", "b"]], 2) + sp(2, runs("x"))])
    expected = 4
    for path, index, kind, owner, text, xml, grid, *_ in doc.registry():
        assert (owner, text, xml) == (expected, expected + 1, expected + 2)
        expected += 3
        if grid is not None:
            assert grid == expected
            expected += 1
    assert doc.scope_counter == expected - 1


def test_slide_inventory_order_and_kinds():
    doc = t.FrameDocument.build([
        group(9, sp(2, runs("a")), group(8, sp(3))) + sp(None, runs("a", "b", "c", breaks=True))
        + alternate(sp(5, runs("f"))) + cxn(6),
    ])
    rows = [(r[0], r[2], r[7], r[8]) for r in slide_records(doc)]
    assert rows == [
        ([(SLIDE, 0)], "slide", None, 0),
        ([(SLIDE, 0), (SHAPE, 0)], "shape", 9, 3),
        ([(SLIDE, 0), (SHAPE, 0), (SHAPE, 0)], "shape", 2, 0),
        ([(SLIDE, 0), (SHAPE, 0), (SHAPE, 0)], "text_body", 2, 0),
        ([(SLIDE, 0), (SHAPE, 0), (SHAPE, 0), (PARAGRAPH, 0)], "paragraph", 2, 0),
        ([(SLIDE, 0), (SHAPE, 0), (SHAPE, 0), (PARAGRAPH, 0), (RUN, 0)], "run", 2, 0),
        ([(SLIDE, 0), (SHAPE, 0), (SHAPE, 1)], "shape", 8, 3),
        # A nested group's children carry three shape segments.
        ([(SLIDE, 0), (SHAPE, 0), (SHAPE, 1), (SHAPE, 0)], "shape", 3, 0),
        # No id attribute: no shape id. Line breaks do not count as runs.
        ([(SLIDE, 0), (SHAPE, 1)], "shape", None, 0),
        ([(SLIDE, 0), (SHAPE, 1)], "text_body", None, 0),
        ([(SLIDE, 0), (SHAPE, 1), (PARAGRAPH, 0)], "paragraph", None, 0),
        ([(SLIDE, 0), (SHAPE, 1), (PARAGRAPH, 0), (RUN, 0)], "run", None, 0),
        ([(SLIDE, 0), (SHAPE, 1), (PARAGRAPH, 0), (RUN, 1)], "run", None, 0),
        ([(SLIDE, 0), (SHAPE, 1), (PARAGRAPH, 0), (RUN, 2)], "run", None, 0),
        # An alternate content is one owner; nothing inside it is listed.
        ([(SLIDE, 0), (SHAPE, 2)], "shape", 5, 5),
        ([(SLIDE, 0), (SHAPE, 3)], "shape", 6, 4),
    ]


def test_table_cells_follow_the_grid():
    # Row 0 has more cells than the grid, row 1 fewer; a cell without text
    # has no text body owner.
    doc = t.FrameDocument.build([table(4, [["a", "b", "c"], [None]], 2)])
    rows = [(r[0][2:], r[2]) for r in slide_records(doc) if len(r[0]) > 2 and r[0][2][0] == ROW]
    assert rows == [
        ([(ROW, 0), (COLUMN, 0)], "cell"),
        ([(ROW, 0), (COLUMN, 0)], "text_body"),
        ([(ROW, 0), (COLUMN, 0), (PARAGRAPH, 0)], "paragraph"),
        ([(ROW, 0), (COLUMN, 0), (PARAGRAPH, 0), (RUN, 0)], "run"),
        ([(ROW, 0), (COLUMN, 1)], "cell"),
        ([(ROW, 0), (COLUMN, 1)], "text_body"),
        ([(ROW, 0), (COLUMN, 1), (PARAGRAPH, 0)], "paragraph"),
        ([(ROW, 0), (COLUMN, 1), (PARAGRAPH, 0), (RUN, 0)], "run"),
        ([(ROW, 1), (COLUMN, 0)], "cell"),
    ]
    frame = [r for r in slide_records(doc) if r[0] == [(SLIDE, 0), (SHAPE, 0)]][0]
    assert frame[6] == frame[5] + 1  # the Grid scope follows the XML-child scope


# ---------------------------------------------------------------- capture


def scope_list(handle):
    return [(kind, scope_id) for kind, scope_id, _, _ in handle.scopes]


def test_capture_binding_order():
    doc = t.FrameDocument.build([sp(2, runs("a", "b")) + table(4, [["x", None]], 2)])
    slide = owner_id(doc, [(SLIDE, 0)])
    shape_path = [(SLIDE, 0), (SHAPE, 0)]
    run = doc.capture(shape_path + [(PARAGRAPH, 0), (RUN, 1)])
    assert scope_list(run) == [
        (OWNER, slide),
        (OWNER, owner_id(doc, shape_path, "shape")),
        (OWNER, owner_id(doc, shape_path, "text_body")),
        (OWNER, owner_id(doc, shape_path + [(PARAGRAPH, 0)])),
        (OWNER, owner_id(doc, shape_path + [(PARAGRAPH, 0), (RUN, 1)])),
    ]
    assert run.revision == 0 and run.path == shape_path + [(PARAGRAPH, 0), (RUN, 1)]

    frame_path = [(SLIDE, 0), (SHAPE, 1)]
    frame = [r for r in doc.registry() if r[0] == frame_path][0]
    cell_path = frame_path + [(ROW, 0), (COLUMN, 0)]
    cell = doc.capture(cell_path)
    assert scope_list(cell) == [
        (OWNER, slide), (OWNER, frame[3]), (OWNER, owner_id(doc, cell_path, "cell")),
        (GRID, frame[6]),
    ]

    # A cell without a text body answers for its first paragraph: the cell's
    # Text and XML-child scopes stand in for the body.
    empty_path = frame_path + [(ROW, 0), (COLUMN, 1)]
    empty = [r for r in doc.registry() if r[0] == empty_path and r[2] == "cell"][0]
    virtual = doc.capture(empty_path + [(PARAGRAPH, 0)])
    assert scope_list(virtual) == [
        (OWNER, slide), (OWNER, frame[3]), (OWNER, empty[3]), (GRID, frame[6]),
        (TEXT, empty[4]), (TEXT, empty[5]),
    ]


def test_capture_of_master_text_styles_and_layouts():
    doc = t.FrameDocument.build([])
    master = [r for r in doc.registry() if r[2] == "master"][0]
    styles = doc.capture([(MASTER, 0), (TEXT_STYLES, 1)])
    assert scope_list(styles) == [(OWNER, master[3]), (TEXT, master[4]), (TEXT, master[5])]
    layout = [r for r in doc.registry() if r[2] == "layout" and r[1] == 3][0]
    assert scope_list(doc.layout(3)) == [(OWNER, layout[3])]
    assert doc.layout(3).path == []
    collection = doc.capture([], collection="layouts")
    assert scope_list(collection) == [(5, 2)]  # the layout inventory scope


@pytest.mark.parametrize("selector, options, error, message", [
    ([(SLIDE, 0), (SHAPE, 7)], {}, IndexError, "physical XML owner is absent"),
    ([(SLIDE, 3)], {}, IndexError, "physical XML owner is absent"),
    ([(SLIDE, 0), (SHAPE, 1)], {"require_text_body": True}, NotImplementedError,
     "TextFrame.element requires an existing physical text body, not a virtual cell or "
     "inherited text-style view"),
    ([(SLIDE, 0), (SHAPE, 1)], {"extra": "grid"}, ValueError, "owner has no table grid"),
])
def test_capture_refusals(selector, options, error, message):
    doc = t.FrameDocument.build([sp(2, runs("a")) + sp(3)])
    with pytest.raises(error) as raised:
        doc.capture(selector, **options)
    assert str(raised.value) == message
    with pytest.raises(IndexError, match="^layout owner is absent$"):
        doc.layout(LAYOUTS)


def test_capture_inside_alternate_content_binds_the_generation():
    doc = t.FrameDocument.build([alternate(sp(5, runs("f")))])
    inside = doc.capture([(SLIDE, 0), (SHAPE, 0), (SHAPE, 0)])
    assert scope_list(inside) == [(DOCUMENT, 0)]
    assert inside.check("shape", "") == [(SLIDE, 0), (SHAPE, 0), (SHAPE, 0)]
    doc.edit("Shape.name")
    with pytest.raises(StaleElementError, match="First invalidated by Shape.name at committed revision 1"):
        inside.check("shape", "")


# ------------------------------------------------------- liveness check


def test_stale_message_names_operation_and_refetch_path():
    doc = five_shapes()
    doc.edit("Shape.left")  # revision 1, every owner survives
    handle = doc.capture([(SLIDE, 0), (SHAPE, 2)])
    run = doc.capture([(SLIDE, 0), (SHAPE, 2), (PARAGRAPH, 0), (RUN, 0)])
    doc.edit("ShapeCollection.remove",
             slides=[(0, "".join(sp(i + 2, runs(f"s{i}")) for i in (0, 1, 3, 4)))],
             proofs=("remove", [(SLIDE, 0)], 2))
    with pytest.raises(StaleElementError) as raised:
        handle.check("shape", "")
    assert str(raised.value) == (
        "stale shape handle was created at document revision 1, but the document is now at "
        "revision 2 (a structural change invalidated it). First invalidated by "
        "ShapeCollection.remove at committed revision 2. Re-fetch it with prs.slides[0].shapes[2].")
    with pytest.raises(StaleElementError) as raised:
        run.check("run", ".font")
    assert str(raised.value).endswith(
        "Re-fetch it with prs.slides[0].shapes[2].text_frame.paragraphs[0].runs[0].font.")


def test_cause_is_the_earliest_retirement():
    doc = t.FrameDocument.build([sp(2, runs("a"))])
    shape = [(SLIDE, 0), (SHAPE, 0)]
    run = doc.capture(shape + [(PARAGRAPH, 0), (RUN, 0)])
    doc.edit("Paragraph.add_run", proofs=("append", doc.capture(shape + [(PARAGRAPH, 0)])))
    doc.edit("ShapeCollection.remove", slides=[(0, "")], proofs=("remove", [(SLIDE, 0)], 0))
    # The run retired at revision 1; its shape at 2.
    with pytest.raises(StaleElementError, match="First invalidated by Paragraph.add_run at committed revision 1"):
        run.check("run", "")


def test_numeric_selector_lives_for_one_revision():
    doc = five_shapes()
    numeric = doc.numeric([(SLIDE, 0), (SHAPE, 1)])
    assert numeric.check("shape", "") == [(SLIDE, 0), (SHAPE, 1)]
    doc.edit("Shape.top")
    with pytest.raises(StaleElementError) as raised:
        numeric.check("shape", ".fill")
    assert str(raised.value) == (
        "stale shape handle was created at document revision 0, but the document is now at "
        "revision 1 (a structural change invalidated it). Causal provenance is unavailable for "
        "this explicit numeric selector. Re-fetch it with prs.slides[0].shapes[1].fill.")


@pytest.mark.parametrize("make", [
    lambda doc: doc.capture([(SLIDE, 0), (SHAPE, 1)]),
    lambda doc: doc.numeric([(SLIDE, 0), (SHAPE, 1)]),
])
def test_handle_of_another_presentation_is_refused_first(make):
    one, other = five_shapes(), five_shapes()
    handle = make(one)
    # Both documents stand at revision 0 and the handle is live in its own.
    assert one.revision == other.revision == 0
    handle.check_with(one, "shape")
    with pytest.raises(ValueError, match="^handle belongs to a different presentation$"):
        handle.check_with(other, "shape")


def test_live_bound_handle_passes_at_an_older_revision():
    doc = five_shapes()
    handle = doc.capture([(SLIDE, 0), (SHAPE, 4)])
    for name in ("Shape.left", "Shape.top", "Shape.width"):
        doc.edit(name)
    assert doc.revision == 3 and handle.revision == 0
    assert handle.check("shape", "") == [(SLIDE, 0), (SHAPE, 4)]


# ------------------------------------------------------ transactions


def test_unchanged_publication_keeps_owner_handles():
    doc = t.FrameDocument.build([sp(2, runs("a")), sp(3, runs("b"))])
    counter = doc.scope_counter
    handles = [doc.capture(r[0]) for r in doc.registry() if r[1] is None and r[2] != "text_body"]
    numeric = doc.numeric([(SLIDE, 1)])
    doc.edit("Theme.name")
    assert doc.revision == 1
    assert doc.scope_counter == counter + 1  # the generation scope's successor only
    assert doc.inventory_scopes()[0] == counter + 1
    assert all(live(h) for h in handles)
    with pytest.raises(StaleElementError):
        numeric.check("slide", "")


def test_empty_proof_list_retires_every_owner():
    doc = t.FrameDocument.build([sp(2, runs("a"))])
    before = doc.registry()
    counter = doc.scope_counter
    shape = doc.capture([(SLIDE, 0), (SHAPE, 0)])
    doc.edit("Presentation.replace_all", proofs=("none",))
    after = doc.registry()
    assert [r[:3] for r in after] == [r[:3] for r in before]
    retiring = 1 + sum(4 if r[6] is not None else 3 for r in before)
    assert after[0][3] == counter + retiring + 1  # births follow every successor
    assert doc.scope_counter == counter + 2 * retiring - 1
    assert not live(shape)
    causes = {(serial, op) for _, _, serial, op in shape.scopes}
    assert causes == {(1, "Presentation.replace_all")}


def test_double_publish_is_refused():
    doc = five_shapes()
    registry = doc.registry()
    with pytest.raises(ValueError, match="^prepared transaction no longer matches the owning counter$"):
        doc.double_publish("Shape.left")
    assert doc.revision == 1
    assert [r[3:6] for r in doc.registry()] == [r[3:6] for r in registry]


def test_no_change_publishes_nothing():
    doc = five_shapes()
    numeric = doc.numeric([(SLIDE, 0)])
    assert doc.edit("Presentation.slide_number_start", compare_packages=True) is None
    assert doc.revision == 0
    numeric.check("slide", "")
    doc.edit("Shape.name", slides=[(0, sp(2, runs("changed")))], compare_packages=True,
             proofs=("none",))
    assert doc.revision == 1


def S(*segments):
    return [(SLIDE, 0)] + [(SHAPE, s) for s in segments]


@pytest.mark.parametrize("proofs, message", [
    ([(S(0), None, "shape"), (S(1), None, "shape")], "duplicate owner survival proof"),
    ([(S(0), None, 999999)], "survival proof has no current owner"),
    # Another shape's place: same kind, other shape id.
    ([(S(1), None, "shape0")], "survival proof changes physical owner identity"),
    ([(S(0), None, "shape"), (S(0), None, "shape1")], "two owners claim one destination"),
    ([(S(7), None, "shape")], "survival destination is absent"),
    ([(S(0), None, "shape", False, False, True)], "grid change on non-table"),
])
def test_prepare_refusals(proofs, message):
    doc = t.FrameDocument.build([sp(2, runs("a")) + sp(3, runs("b"))])
    ids = {"shape": owner_id(doc, S(0), "shape"), "shape0": owner_id(doc, S(0), "shape"),
           "shape1": owner_id(doc, S(1), "shape")}
    explicit = [(path, index, ids.get(owner, owner), *rest) for path, index, owner, *rest in proofs]
    registry = doc.registry()
    with pytest.raises(ValueError) as raised:
        doc.edit("Shape.left", proofs=("explicit", explicit))
    assert str(raised.value) == message
    assert doc.revision == 0 and doc.registry() == registry


def test_destination_of_another_kind_is_absent():
    doc = t.FrameDocument.build([sp(2, runs("a")) + cxn(3)])
    body = owner_id(doc, S(0), "text_body")
    with pytest.raises(ValueError, match="^survival destination is absent$"):
        doc.edit("Shape.left", proofs=("explicit", [(S(1), None, body)]))


def test_duplicate_ids_refuse_only_moved_shapes():
    # Shapes 0 and 1 share id 7, as files from other programs often do.
    trees = [sp(7, runs("a")), sp(7, runs("b")), sp(3, runs("c")), sp(4, runs("d"))]
    doc = t.FrameDocument.build(["".join(trees)])
    # Removing the last shape moves nothing: the duplicate is not in the way.
    doc.edit("ShapeCollection.remove", slides=[(0, "".join(trees[:3]))],
             proofs=("remove", [(SLIDE, 0)], 3))
    assert doc.revision == 1
    # Removing shape 0 moves the other shape with id 7: its identity cannot be told.
    with pytest.raises(ValueError, match="^structural owner proof has an ambiguous shape id$"):
        doc.edit("ShapeCollection.remove", slides=[(0, "".join(trees[1:3]))],
                 proofs=("remove", [(SLIDE, 0)], 0))
    assert doc.revision == 1


def test_moved_shape_without_id_is_refused():
    doc = t.FrameDocument.build([sp(2) + sp(None)])
    with pytest.raises(ValueError, match="^structural owner proof requires a shape id$"):
        doc.edit("ShapeCollection.remove", slides=[(0, sp(None))], proofs=("remove", [(SLIDE, 0)], 0))


def test_capture_from_the_prepared_registry():
    doc = five_shapes()
    new = doc.edit("ShapeCollection.add_shape",
                   slides=[(0, "".join(sp(i + 2, runs(f"s{i}")) for i in range(5)) + sp(9, runs("n")))],
                   capture=S(5))
    assert new.revision == 1 == doc.revision
    assert live(new) and new.check("shape", "") == S(5)


# ------------------------------------------------- borrows and threads


def test_edit_during_a_read_is_refused():
    doc = five_shapes()
    handle = doc.capture(S(0))
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        handle.conflicting_edit()
    handle.edit("Shape.left")  # both borrows were given back
    assert doc.revision == 1


@pytest.mark.parametrize("exclusive, action, message", [
    (False, lambda doc, h: h.edit("Shape.left"), "Already borrowed"),
    (True, lambda doc, h: h.check("shape", ""), "Already mutably borrowed"),
    (True, lambda doc, h: doc.edit("Shape.left"), "Already borrowed"),
    # A handle's edit wants the exclusive borrow: any held borrow refuses it
    # with the exclusive borrow's error, also while its liveness is checked.
    (True, lambda doc, h: h.edit("Shape.left"), "Already borrowed"),
])
def test_borrow_held_without_the_interpreter_lock(exclusive, action, message):
    doc = five_shapes()
    handle = doc.capture(S(0))
    holder = threading.Thread(target=doc.hold, args=(0.5,), kwargs={"exclusive": exclusive})
    holder.start()
    wait_for_borrow(doc)  # the holder runs with the interpreter lock released
    try:
        with pytest.raises(RuntimeError) as raised:
            action(doc, handle)
        assert str(raised.value) == message
    finally:
        holder.join()
    assert doc.revision == 0
    handle.edit("Shape.left")
    assert doc.revision == 1


def test_handle_edit_of_a_gone_owner():
    doc = five_shapes()
    handle = doc.capture(S(4))
    assert handle.edit("Shape.left") is None
    doc.edit("ShapeCollection.remove", slides=[(0, "".join(sp(i + 2, runs(f"s{i}")) for i in range(4)))],
             proofs=("remove", [(SLIDE, 0)], 4))
    with pytest.raises(StaleElementError):
        handle.edit("Shape.left")


def test_unreadable_master_keeps_only_its_entry():
    doc = t.FrameDocument.build([])
    master_shapes = [r for r in doc.registry() if r[0] and r[0][0] == (MASTER, 0) and len(r[0]) > 1]
    assert master_shapes
    handle = doc.capture([(MASTER, 0)])
    survivors = [(r[0], r[1], r[3]) for r in doc.registry()
                 if not (r[0] and r[0][0] == (MASTER, 0) and len(r[0]) > 1)]
    doc.edit("Presentation.apply_theme", failed_master=0, proofs=("explicit", survivors))
    rows = [r for r in doc.registry() if r[0] and r[0][0] == (MASTER, 0)]
    assert [(r[0], r[2]) for r in rows] == [([(MASTER, 0)], "master")]
    assert handle.check("master", "") == [(MASTER, 0)]


@pytest.mark.parametrize("case, error, message", [
    ("revision", OverflowError, "document transaction serial or owner generation overflowed"),
    ("counter", OverflowError, "document transaction serial or owner generation overflowed"),
    ("foreign", ValueError, "scope belongs to a different document"),
    ("retired", ValueError, "scope generation is already retired"),
    ("repeated", ValueError, "scope occurs more than once in one transaction"),
    # The generation scope is always retired first; naming it again repeats it.
    ("generation", ValueError, "scope occurs more than once in one transaction"),
    ("publish_foreign", ValueError, "scope belongs to a different document"),
    ("publish_counter", ValueError, "prepared transaction no longer matches the owning counter"),
    ("publish_generation", ValueError, "prepared transaction no longer matches the owning counter"),
    ("publish_retired", ValueError, "scope generation is already retired"),
])
def test_transaction_bookkeeping_refusals(case, error, message):
    with pytest.raises(error) as raised:
        t.transaction_refusal(case)
    assert type(raised.value) is error and str(raised.value) == message


def test_transaction_bookkeeping_publishes():
    t.transaction_refusal("none")  # ids, revision and causes checked natively


@pytest.mark.parametrize("numeric, slot, kept", [
    (False, 0, [(2, 0), (3, 1)]),  # this owner's slot 0 entries go, other owners' stay
    (False, 1, [(1, 0), (2, 1)]),
    (True, 0, [(1, 0), (2, 0), (3, 1), (4, 0)]),  # no binding: nothing dropped
])
def test_fill_owner_entries(numeric, slot, kept):
    doc = five_shapes()
    handle = doc.numeric([(SLIDE, 0), (SHAPE, 1)]) if numeric else doc.capture([(SLIDE, 0), (SHAPE, 1)])
    assert handle.drop_gradients(slot) == kept


def test_threads_contending_for_one_document():
    # Replacements run without the interpreter lock under the exclusive
    # borrow; readers and editors on other threads meet it at any moment.
    # Every call either runs or is refused at once, every borrow is given
    # back, and the revision counts exactly the publications that ran.
    doc = t.FrameDocument.build(["".join(sp(i + 2, runs(f"s{i} NAME")) for i in range(3))])
    handle = doc.capture(S(0))
    published = []
    refused = []

    def replacer():
        for n in range(30):
            try:
                published.append(doc.replace_text("NAME", "NAME"))
            except RuntimeError as error:
                refused.append(str(error))

    def editor():
        for _ in range(60):
            try:
                handle.edit("Shape.left")
                published.append(1)
            except RuntimeError as error:
                refused.append(str(error))

    def reader():
        for _ in range(60):
            try:
                assert handle.check("shape", "") == S(0)
            except RuntimeError as error:
                refused.append(str(error))

    threads = [threading.Thread(target=f) for f in (replacer, editor, reader, reader)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert set(refused) <= {"Already borrowed", "Already mutably borrowed"}
    assert doc.borrow_count == 0
    assert doc.revision == len(published)
    handle.edit("Shape.left")
    assert doc.revision == len(published) + 1 and handle.check("shape", "") == S(0)
