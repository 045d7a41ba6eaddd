"""Survival proof builders: for each kind of edit, the handles of owners that
survive stay live and follow their owners; the others go stale."""

import pytest

from quarn import StaleElementError
from quarn import _quarn_testing as t

from frame_shapes import (COLUMN, GRID, LAYOUT, OWNER, PARAGRAPH, ROW, RUN, SHAPE, SLIDE, TEXT,
                          group, runs, sp, table, wait_for_borrow)


def S(*shapes, slide=0):
    return [(SLIDE, slide)] + [(SHAPE, s) for s in shapes]


def shapes(*ids):
    return "".join(sp(i, runs(f"t{i}")) for i in ids)


def state(handle):
    """The rebased path of a live handle, or the cause that retired it."""
    try:
        return handle.check("x", "")
    except StaleElementError as error:
        return "stale: " + str(error).split("First invalidated by ")[1].split(" at ")[0]


def expect(handles, expected):
    assert {name: state(h) for name, h in handles.items()} == expected


def test_move_readdresses_siblings_and_what_is_beneath():
    doc = t.FrameDocument.build([shapes(2, 3, 4, 5, 6)])
    handles = {f"s{k}": doc.capture(S(k)) for k in range(5)}
    handles["run1"] = doc.capture(S(1) + [(PARAGRAPH, 0), (RUN, 0)])
    doc.edit("ShapeCollection.move", slides=[(0, shapes(3, 4, 5, 2, 6))],
             proofs=("move", [(SLIDE, 0)], 0, 3))
    expect(handles, {"s0": S(3), "s1": S(0), "s2": S(1), "s3": S(2), "s4": S(4),
                     "run1": S(0) + [(PARAGRAPH, 0), (RUN, 0)]})


@pytest.mark.parametrize("frm, to, order, places", [
    (4, 1, (2, 6, 3, 4, 5), [0, 2, 3, 4, 1]),
    (2, 2, (2, 3, 4, 5, 6), [0, 1, 2, 3, 4]),
    (1, 2, (2, 4, 3, 5, 6), [0, 2, 1, 3, 4]),
])
def test_move_rule(frm, to, order, places):
    doc = t.FrameDocument.build([shapes(2, 3, 4, 5, 6)])
    handles = [doc.capture(S(k)) for k in range(5)]
    doc.edit("ShapeCollection.move", slides=[(0, shapes(*order))], proofs=("move", [(SLIDE, 0)], frm, to))
    assert [h.check("shape", "") for h in handles] == [S(p) for p in places]


def test_removal_inside_a_group():
    doc = t.FrameDocument.build([sp(2) + group(9, *[sp(i, runs("g")) for i in (3, 4, 5)])])
    handles = {f"c{k}": doc.capture(S(1, k)) for k in range(3)}
    handles["run2"] = doc.capture(S(1, 2) + [(PARAGRAPH, 0), (RUN, 0)])
    handles["first"] = doc.capture(S(0))
    handles["group"] = doc.capture(S(1))
    doc.edit("ShapeCollection.remove", slides=[(0, sp(2) + group(9, *[sp(i, runs("g")) for i in (3, 5)]))],
             proofs=("remove", S(1), 1))
    expect(handles, {"c0": S(1, 0), "c1": "stale: ShapeCollection.remove", "c2": S(1, 1),
                     "run2": S(1, 1) + [(PARAGRAPH, 0), (RUN, 0)], "first": S(0), "group": S(1)})


def test_ungroup_moves_children_up():
    kids = [sp(i, runs(f"k{i}")) for i in (10, 11, 12)]
    doc = t.FrameDocument.build([sp(2) + group(9, *kids) + sp(4) + sp(5)])
    handles = {"first": doc.capture(S(0)), "group": doc.capture(S(1)),
               "later4": doc.capture(S(2)), "later5": doc.capture(S(3))}
    handles.update({f"kid{k}": doc.capture(S(1, k)) for k in range(3)})
    handles["run"] = doc.capture(S(1, 2) + [(PARAGRAPH, 0), (RUN, 0)])
    doc.edit("Shape.ungroup", slides=[(0, sp(2) + "".join(kids) + sp(4) + sp(5))],
             proofs=("ungroup", [(SLIDE, 0)], 1, 3))
    expect(handles, {"first": S(0), "group": "stale: Shape.ungroup", "later4": S(4), "later5": S(5),
                     "kid0": S(1), "kid1": S(2), "kid2": S(3),
                     "run": S(3) + [(PARAGRAPH, 0), (RUN, 0)]})


@pytest.mark.parametrize("parent, group_at, children, message, error", [
    ([(SLIDE, 0)], 1, 2, "group child proof out of range", ValueError),
    ([(SLIDE, 0)], 1, 3, None, None),
])
def test_ungroup_refusals(parent, group_at, children, message, error):
    kids = [sp(i) for i in (10, 11, 12)]
    doc = t.FrameDocument.build([sp(2) + group(9, *kids)])
    kwargs = {"slides": [(0, sp(2) + "".join(kids))], "proofs": ("ungroup", parent, group_at, children)}
    if error is None:
        doc.edit("Shape.ungroup", **kwargs)
        assert doc.revision == 1
    else:
        with pytest.raises(error, match=f"^{message}$"):
            doc.edit("Shape.ungroup", **kwargs)
        assert doc.revision == 0


def test_group_moves_shapes_down():
    doc = t.FrameDocument.build([shapes(2, 3, 4, 5)])
    handles = {f"s{k}": doc.capture(S(k)) for k in range(4)}
    doc.edit("ShapeCollection.group", slides=[(0, sp(2, runs("t2")) + group(20, sp(3, runs("t3")), sp(4, runs("t4"))) + sp(5, runs("t5")))],
             proofs=("group", [(SLIDE, 0)], 1, 2))
    expect(handles, {"s0": S(0), "s1": S(1, 0), "s2": S(1, 1), "s3": S(2)})
    # The group is new: a fresh owner with fresh scopes.
    assert doc.capture(S(1)).check("shape", "") == S(1)


@pytest.mark.parametrize("change, plan, places", [
    # Removing slide 2 of four: slide 3 follows to 2.
    (("slides", "remove", 2), [0, 1, 3], [0, 1, "stale", 2]),
    (("slides", "insert", 1), [0, "<!---->", 1, 2, 3], [0, 2, 3, 4]),
    (("slides", "insert_many", 0, 2), ["", "", 0, 1, 2, 3], [2, 3, 4, 5]),
    (("slides", "move", 0, 3), [1, 2, 3, 0], [3, 0, 1, 2]),
])
def test_slide_list_changes(change, plan, places):
    doc = t.FrameDocument.build([shapes(2), shapes(3), shapes(4), shapes(5)])
    slides = [doc.capture([(SLIDE, k)]) for k in range(4)]
    runs_ = [doc.capture(S(0, slide=k) + [(PARAGRAPH, 0), (RUN, 0)]) for k in range(4)]
    collection = doc.capture([])
    doc.edit("SlideCollection.x", slides=plan, proofs=change, renew_slides=True)
    for k, place in enumerate(places):
        if place == "stale":
            assert state(slides[k]) == state(runs_[k]) == "stale: SlideCollection.x"
        else:
            assert slides[k].check("slide", "") == [(SLIDE, place)]
            assert runs_[k].check("run", "") == S(0, slide=place) + [(PARAGRAPH, 0), (RUN, 0)]
    # The slide list itself was renewed.
    assert state(collection) == "stale: SlideCollection.x"


def test_layout_removal():
    doc = t.FrameDocument.build([])
    layouts = [doc.layout(k) for k in range(11)]
    shape = doc.capture([(LAYOUT, 5), (SHAPE, 0)])
    gone = doc.capture([(LAYOUT, 3), (SHAPE, 0)])
    doc.edit("SlideLayoutCollection.remove", layouts=[k for k in range(11) if k != 3],
             proofs=("layout_remove", 3), renew_layouts=True)
    assert state(layouts[3]) == state(gone) == "stale: SlideLayoutCollection.remove"
    assert [layouts[k].check("layout", "") for k in (2, 4, 10)] == [[], [], []]
    assert shape.check("shape", "") == [(LAYOUT, 4), (SHAPE, 0)]


TABLE = [["a", "b"], ["c", "d"]]


def test_grid_change_retires_cells_and_renews_the_grid():
    doc = t.FrameDocument.build([sp(2) + table(4, TABLE, 2)])
    frame = doc.capture(S(1))
    handles = {
        "frame": frame,
        "grid": doc.capture(S(1), extra="grid"),
        "row": doc.capture(S(1) + [(ROW, 1)]),
        "cell": doc.capture(S(1) + [(ROW, 0), (COLUMN, 1)]),
        "run": doc.capture(S(1) + [(ROW, 0), (COLUMN, 1), (PARAGRAPH, 0), (RUN, 0)]),
        "other": doc.capture(S(0)),
    }
    doc.edit("RowCollection.add_row", slides=[(0, sp(2) + table(4, TABLE + [["e", "f"]], 2))],
             proofs=("grid", frame))
    expect(handles, {"frame": S(1), "grid": "stale: RowCollection.add_row",
                     "row": "stale: RowCollection.add_row", "cell": "stale: RowCollection.add_row",
                     "run": "stale: RowCollection.add_row", "other": S(0)})
    grid_scopes = [s for s in handles["grid"].scopes if s[0] == GRID]
    assert grid_scopes[0][2:] == (1, "RowCollection.add_row")


def test_merge_keeps_cells_and_retires_their_text():
    doc = t.FrameDocument.build([table(4, TABLE, 2)])
    cells = {(r, c): doc.capture(S(0) + [(ROW, r), (COLUMN, c)]) for r in (0, 1) for c in (0, 1)}
    texts = {(r, c): doc.capture(S(0) + [(ROW, r), (COLUMN, c), (PARAGRAPH, 0)]) for r in (0, 1) for c in (0, 1)}
    frame_text = doc.capture(S(0) + [(ROW, 0), (COLUMN, 0)], extra="text")
    doc.edit("Cell.merge", proofs=("merge", S(0) + [(ROW, 0), (COLUMN, 0)], 0, 0, 0, 1))
    assert all(state(h) == S(0) + [(ROW, r), (COLUMN, c)] for (r, c), h in cells.items())
    assert {k: isinstance(state(h), str) for k, h in texts.items()} == {
        (0, 0): True, (0, 1): True, (1, 0): False, (1, 1): False}
    # The cell's Text scope was renewed.
    assert state(frame_text) == "stale: Cell.merge"


def two_paragraph_shape(*first):
    return sp(2, runs(*(first or ("a", "b"))), runs("c", "d"))


@pytest.mark.parametrize("target, after, expected", [
    # TextFrame.text: the frame survives, every paragraph and run retires.
    ("frame", sp(2, runs("x")), {"frame": S(0), "p0": "stale", "p1": "stale", "r00": "stale", "r10": "stale"}),
    # Paragraph.text: the paragraph survives, its runs retire, the others stay.
    ("p0", two_paragraph_shape("x"), {"frame": S(0), "p0": S(0) + [(PARAGRAPH, 0)], "p1": S(0) + [(PARAGRAPH, 1)],
                                     "r00": "stale", "r10": S(0) + [(PARAGRAPH, 1), (RUN, 0)]}),
])
def test_text_replacement(target, after, expected):
    doc = t.FrameDocument.build([two_paragraph_shape()])
    handles = {
        "frame": doc.capture(S(0), require_text_body=True),
        "p0": doc.capture(S(0) + [(PARAGRAPH, 0)]),
        "p1": doc.capture(S(0) + [(PARAGRAPH, 1)]),
        "r00": doc.capture(S(0) + [(PARAGRAPH, 0), (RUN, 0)]),
        "r10": doc.capture(S(0) + [(PARAGRAPH, 1), (RUN, 0)]),
    }
    textual = doc.capture(S(0) + [(PARAGRAPH, 0)], extra="text")
    doc.edit("TextFrame.text", slides=[(0, after)], proofs=("text", handles[target]))
    got = {k: state(h) for k, h in handles.items()}
    assert {k: ("stale" if isinstance(v, str) else v) for k, v in got.items()} == expected
    assert state(textual) == "stale: TextFrame.text"  # the target's Text scope was renewed


def test_text_append_keeps_the_paragraph():
    doc = t.FrameDocument.build([two_paragraph_shape()])
    paragraph = doc.capture(S(0) + [(PARAGRAPH, 0)])
    run = doc.capture(S(0) + [(PARAGRAPH, 0), (RUN, 1)])
    other = doc.capture(S(0) + [(PARAGRAPH, 1), (RUN, 0)])
    doc.edit("Paragraph.add_run", slides=[(0, two_paragraph_shape("a", "b", "new"))],
             proofs=("append", paragraph))
    assert state(paragraph) == S(0) + [(PARAGRAPH, 0)]
    assert state(run) == "stale: Paragraph.add_run"
    assert state(other) == S(0) + [(PARAGRAPH, 1), (RUN, 0)]
    assert doc.capture(S(0) + [(PARAGRAPH, 0), (RUN, 2)]).check("run", "")


def test_changed_text_renews_only_changed_bodies():
    doc = t.FrameDocument.build([sp(2, runs("keep")) + sp(3, runs("old")), sp(4, runs("old"))])
    kept = doc.capture(S(0) + [(PARAGRAPH, 0), (RUN, 0)])
    changed = doc.capture(S(1) + [(PARAGRAPH, 0), (RUN, 0)])
    body = doc.capture(S(1), require_text_body=True)
    other_slide = doc.capture(S(0, slide=1) + [(PARAGRAPH, 0)])
    doc.edit("Presentation.replace_text", slides=[(0, sp(2, runs("keep")) + sp(3, runs("new"))), 1],
             proofs=("changed_text",))
    assert state(kept) == S(0) + [(PARAGRAPH, 0), (RUN, 0)]
    assert state(changed) == "stale: Presentation.replace_text"
    assert state(body) == S(1)
    assert state(other_slide) == S(0, slide=1) + [(PARAGRAPH, 0)]


def test_header_footer_matches_owners_by_identity():
    doc = t.FrameDocument.build([shapes(2, 3)])
    first = doc.capture(S(0) + [(PARAGRAPH, 0), (RUN, 0)])
    second = doc.capture(S(1))
    # A placeholder appears before the two shapes: both move on by one.
    doc.edit("Slide.header_footer", slides=[(0, sp(30, runs("footer")) + shapes(2, 3))],
             proofs=("header_footer",))
    assert state(first) == S(1) + [(PARAGRAPH, 0), (RUN, 0)]
    assert state(second) == S(2)
    # Two shapes with one id cannot be told apart: that owner retires, the
    # others are matched and the edit stands.
    doc.edit("Slide.header_footer", slides=[(0, sp(30, runs("footer")) + shapes(2, 3, 3))],
             proofs=("header_footer",))
    assert state(first) == S(1) + [(PARAGRAPH, 0), (RUN, 0)]
    assert state(second) == "stale: Slide.header_footer"


def test_header_footer_leaves_untouched_slides_in_place():
    # The second slide repeats a shape id: identity could not tell its two
    # shapes apart, but an edit of the first slide never needs to.
    doc = t.FrameDocument.build([shapes(2, 3), shapes(4, 4)])
    first = doc.capture(S(0))
    twins = [doc.capture(S(k, slide=1) + [(PARAGRAPH, 0), (RUN, 0)]) for k in (0, 1)]
    doc.edit("Slide.header_footer", slides=[(0, sp(30, runs("footer")) + shapes(2, 3)), 1],
             proofs=("header_footer",))
    assert state(first) == S(1)
    assert [state(h) for h in twins] == [S(k, slide=1) + [(PARAGRAPH, 0), (RUN, 0)] for k in (0, 1)]
    # A slide the edit did change is still matched by identity, which its
    # twins share: they retire.
    doc.edit("Slide.header_footer", slides=[0, (1, shapes(4, 4) + sp(31))],
             proofs=("header_footer",))
    assert state(first) == S(1)
    assert [state(h) for h in twins] == ["stale: Slide.header_footer"] * 2


@pytest.mark.parametrize("kind, selector, expected", [
    ("paragraph", S(0) + [(PARAGRAPH, 0)],
     {"shape": S(0), "p0": S(0) + [(PARAGRAPH, 0)], "r00": "stale", "p1": S(0) + [(PARAGRAPH, 1)]}),
    ("text_frame", S(0), {"shape": S(0), "p0": "stale", "r00": "stale", "p1": "stale"}),
    ("run", S(0) + [(PARAGRAPH, 0), (RUN, 0)],
     {"shape": S(0), "p0": S(0) + [(PARAGRAPH, 0)], "r00": S(0) + [(PARAGRAPH, 0), (RUN, 0)],
      "p1": S(0) + [(PARAGRAPH, 1)]}),
])
def test_element_replacement(kind, selector, expected):
    doc = t.FrameDocument.build([two_paragraph_shape()])
    handles = {"shape": doc.capture(S(0)), "p0": doc.capture(S(0) + [(PARAGRAPH, 0)]),
               "r00": doc.capture(S(0) + [(PARAGRAPH, 0), (RUN, 0)]),
               "p1": doc.capture(S(0) + [(PARAGRAPH, 1)])}
    element = doc.capture(selector, require_text_body=kind == "text_frame")
    xml_child = doc.capture(selector, bind_xml_child=True, require_text_body=kind == "text_frame")
    doc.edit("Element.replace_xml", proofs=("element", element, kind))
    got = {k: state(h) for k, h in handles.items()}
    assert {k: ("stale" if isinstance(v, str) else v) for k, v in got.items()} == expected
    assert state(element) == selector
    assert state(xml_child) == "stale: Element.replace_xml"


def test_insert_picture_replaces_the_placeholder():
    doc = t.FrameDocument.build([shapes(2, 3)])
    placeholder = doc.capture(S(1))
    text = doc.capture(S(1) + [(PARAGRAPH, 0)])
    other = doc.capture(S(0))
    doc.edit("Shape.insert_picture", slides=[(0, sp(2, runs("t2")) + sp(3))], proofs=("drop_under", S(1)))
    assert state(placeholder) == state(text) == "stale: Shape.insert_picture"
    assert state(other) == S(0)


def replace_deck():
    return t.FrameDocument.build([
        sp(2, runs("Hello NAME"), runs("plain")) + table(4, [["NAME", "x"]], 2),
        sp(3, runs("nothing here")),
    ])


def test_replace_text_publishes_changed_texts():
    doc = replace_deck()
    changed = doc.capture(S(0) + [(PARAGRAPH, 0), (RUN, 0)])
    sibling = doc.capture(S(0) + [(PARAGRAPH, 1)])
    cell_run = doc.capture(S(1) + [(ROW, 0), (COLUMN, 0), (PARAGRAPH, 0), (RUN, 0)])
    cell = doc.capture(S(1) + [(ROW, 0), (COLUMN, 0)])
    untouched = doc.capture(S(0, slide=1) + [(PARAGRAPH, 0), (RUN, 0)])
    assert doc.replace_text("NAME", "World", 2) == 2
    assert doc.revision == 1
    # A changed body's paragraphs and runs retire, the body and its owner stay.
    assert state(changed) == state(sibling) == state(cell_run) == "stale: Presentation.replace_text"
    assert state(cell) == S(1) + [(ROW, 0), (COLUMN, 0)]
    assert state(untouched) == S(0, slide=1) + [(PARAGRAPH, 0), (RUN, 0)]
    assert doc.replace_text("NAME", "World") == 0  # nothing left: nothing published
    assert doc.revision == 1


def test_replace_text_refusals_change_nothing():
    from quarn import QuarnError, ReplacementCountError
    doc = replace_deck()
    handle = doc.capture(S(0) + [(PARAGRAPH, 0), (RUN, 0)])
    with pytest.raises(ReplacementCountError) as raised:
        doc.replace_text("NAME", "World", 3)
    assert str(raised.value) == 'expected 3 replacement(s) of "NAME", found 2'
    with pytest.raises(QuarnError, match="^replace text failed: placeholder must not be empty$"):
        doc.replace_text("", "World")
    assert doc.revision == 0 and state(handle) == S(0) + [(PARAGRAPH, 0), (RUN, 0)]
    assert doc.replace_text("NAME", "World") == 2


def test_replace_text_holds_its_borrow_without_the_lock():
    import threading
    doc = replace_deck()
    handle = doc.capture(S(0))
    seen = []

    def reader():
        # Starts while the other thread holds the document exclusively.
        try:
            handle.check("shape", "")
        except RuntimeError as error:
            seen.append(str(error))

    holder = threading.Thread(target=doc.hold, args=(0.5,), kwargs={"exclusive": True})
    holder.start()
    wait_for_borrow(doc)
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        doc.replace_text("NAME", "World")
    reader()
    holder.join()
    assert seen == ["Already mutably borrowed"]
    assert doc.replace_text("NAME", "World") == 2
