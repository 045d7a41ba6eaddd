"""Slides and the three collections: slide properties, indexing and argument
errors, equality, borrows, and which setters publish a revision."""

import re

import pytest

import quarn
from quarn import Presentation
from quarn import _quarn_testing as t

from package_entries import entries
from slide_decks import SlideSpec, deck, sp


def three_slides():
    return deck([
        SlideSpec(sp(2, "one")),
        SlideSpec(sp(2, "two"), attributes=' show="0" showMasterSp="0"', background=True),
        SlideSpec(sp(2, "three"), layout=3, attributes=' show="1" showMasterSp="1"'),
    ])


def slide_root(data, number):
    return re.search(rb"<p:sld [^>]*>", entries(data)[f"ppt/slides/slide{number}.xml"]).group(0)


def test_slide_properties():
    prs = three_slides()
    rows = [(s.slide_id, s.hidden, s.show_master_shapes, s.follow_master_background,
             s.slide_layout.name) for s in prs.slides]
    assert rows == [
        (256, False, None, True, "Title and Content"),
        (257, True, False, False, "Title and Content"),
        (258, False, True, True, "Section Header"),
    ]


def test_hidden_writes_in_place_and_reaches_the_package():
    prs = three_slides()
    slide, slides = prs.slides[0], prs.slides
    revision = t.document_revision(prs)
    slide.hidden = True
    prs.slides[1].hidden = False
    assert (slide.hidden, prs.slides[1].hidden) == (True, False)
    assert t.document_revision(prs) == revision
    assert len(slides) == 3 and slide.slide_id == 256  # nothing went stale
    data = prs.to_bytes()
    assert b'show="0"' in slide_root(data, 1)
    assert b'show="1"' in slide_root(data, 2)  # explicit, no longer absent
    reopened = Presentation.from_bytes(data)
    assert [s.hidden for s in reopened.slides] == [True, False, False]
    with pytest.raises(TypeError):
        slide.hidden = 1


def test_show_master_shapes_publishes_every_assignment():
    prs = three_slides()
    slide = prs.slides[0]
    revision = t.document_revision(prs)
    slide.show_master_shapes = None  # already absent
    assert t.document_revision(prs) == revision + 1
    slide.show_master_shapes = True
    assert slide.show_master_shapes is True
    assert b'showMasterSp="1"' in slide_root(prs.to_bytes(), 1)
    prs.slides[1].show_master_shapes = None
    assert b"showMasterSp" not in slide_root(prs.to_bytes(), 2)
    assert t.document_revision(prs) == revision + 3


def test_slide_equality_and_hashing():
    prs = three_slides()
    a, b = prs.slides[0], prs.slides[0]
    assert a == b and not (a != b) and a is not b
    assert a != prs.slides[1]
    other = Presentation.from_bytes(prs.to_bytes())
    assert a != other.slides[0]
    for value in (None, 0, "slide", prs.slide_layouts[0]):
        assert (a == value, a != value) == (False, True)
    for handle in (a, prs.slide_layouts[0], prs.slide_master):
        with pytest.raises(TypeError):
            hash(handle)
    with pytest.raises(TypeError):
        a < b  # noqa: B015
    assert prs.slide_masters[0] == prs.slide_master
    assert prs.slide_masters[0] != other.slide_master


COLLECTIONS = [
    ("slides", "slide", 3),
    ("slide_layouts", "slide layout", 11),
    ("slide_masters", "slide master", 1),
]


@pytest.mark.parametrize("name,word,count", COLLECTIONS)
def test_collection_indexing(name, word, count):
    prs = three_slides()
    collection = getattr(prs, name)
    assert len(collection) == count
    items = list(collection)
    assert collection[-1] == items[-1]
    assert collection[True] == items[1 % count] if count > 1 else True
    assert collection[::-1] == items[::-1]
    assert collection[5:2] == []
    assert collection[:] == items
    for key in (count, -count - 1):
        with pytest.raises(IndexError, match=f"^{word} index out of range$"):
            collection[key]
    for key in ("0", 1.5, 2**64, None):
        with pytest.raises(TypeError, match=f"^{word} indices must be integers or slices$"):
            collection[key]
    assert getattr(prs, name) is not collection


def test_empty_collection_slices():
    prs = Presentation()
    assert prs.slides[:] == [] and prs.slides[::-1] == [] and list(prs.slides) == []
    with pytest.raises(IndexError, match="^slide index out of range$"):
        prs.slides[0]


def test_slide_id_list_is_refused():
    prs = three_slides()
    with pytest.raises(NotImplementedError, match=re.escape(
            "use prs.slides.remove(slide) to delete a slide and "
            "prs.slides.move(old_index, new_index) to reorder")):
        prs.slides._sldIdLst


def test_master_collection_iterates_a_snapshot():
    prs = three_slides()
    masters = iter(prs.slide_masters)
    prs.slide_layouts.duplicate(prs.slide_layouts[0])  # retires the layout inventory only
    assert list(masters) == [prs.slide_master]


READERS = [
    lambda prs: len(prs.slides),
    lambda prs: prs.slides[0].slide_id,
    lambda prs: prs.slide_layouts[0].name,
    lambda prs: prs.slide_master.slide_layouts,
    lambda prs: prs.slides[0].notes_text,
]
WRITERS = [
    lambda prs: setattr(prs.slides[0], "hidden", True),
    lambda prs: setattr(prs.slide_layouts[0], "name", "x"),
    lambda prs: prs.slide_layouts.duplicate(prs.slide_layouts[0]),
    lambda prs: prs.replace_text("one", "two"),
    lambda prs: prs.slides[0].try_replace_text("one", "two"),
]


@pytest.mark.parametrize("work", READERS + WRITERS)
def test_borrow_conflicts(work):
    prs = three_slides()
    # Handles made beforehand: making them also borrows the presentation.
    handles = (prs.slides[0], prs.slide_layouts[0])
    expected = "Already mutably borrowed" if work in READERS else "Already borrowed"

    def attempt():
        with pytest.raises(RuntimeError, match=expected):
            work(prs)

    t.while_borrowed(prs, work in READERS, attempt)
    assert handles



def slide_background(data, part):
    # The copy may carry the bindings it was written under; compare what it holds.
    match = re.search(rb"<p:bg\b[^>]*>(.*?)</p:bg>", entries(data)[part], re.S)
    return match and match.group(1)


def test_follow_master_background_copies_and_drops_the_own_background():
    prs = three_slides()
    slide, own = prs.slides[0], prs.slides[1]
    revision = t.document_revision(prs)
    slide.follow_master_background = True  # already follows: published all the same
    assert t.document_revision(prs) == revision + 1
    assert slide_background(prs.to_bytes(), "ppt/slides/slide1.xml") is None
    slide.follow_master_background = False  # takes what it inherited as its own
    data = prs.to_bytes()
    copied = slide_background(data, "ppt/slides/slide1.xml")
    master = slide_background(data, "ppt/slideMasters/slideMaster1.xml")
    assert slide.follow_master_background is False and copied == master
    own.follow_master_background = True
    assert own.follow_master_background is True
    assert slide_background(prs.to_bytes(), "ppt/slides/slide2.xml") is None
    layout = prs.slide_layouts[1]
    layout.follow_master_background = False
    assert layout.follow_master_background is False
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert [s.follow_master_background for s in reopened.slides] == [False, True, True]
    assert reopened.slide_layouts[1].follow_master_background is False
    assert t.document_revision(prs) == revision + 4
    with pytest.raises(TypeError):
        slide.follow_master_background = 1


def revision_change(prs, action):
    before = t.document_revision(prs)
    action(prs)
    return t.document_revision(prs) - before


PUBLICATIONS = [
    ("hidden", lambda prs: setattr(prs.slides[0], "hidden", False), 0),
    ("layout name kept", lambda prs: setattr(prs.slide_layouts[1], "name", "Title and Content"), 0),
    ("layout name changed", lambda prs: setattr(prs.slide_layouts[1], "name", "Other"), 0),
    ("slide show master shapes same", lambda prs: setattr(prs.slides[0], "show_master_shapes", None), 1),
    ("layout show master shapes same",
     lambda prs: setattr(prs.slide_layouts[1], "show_master_shapes", None), 1),
    ("replacement finding nothing", lambda prs: prs.replace_text("absent", "x"), 0),
    ("replacement by itself", lambda prs: prs.replace_text("one", "one"), 1),
    ("empty batch", lambda prs: prs.replace_all([]), 0),
    ("slide replacement finding nothing", lambda prs: prs.slides[0].try_replace_text("x", "y"), 0),
    ("slide replacement", lambda prs: prs.slides[0].try_replace_text("one", "1"), 1),
    ("layout duplicate", lambda prs: prs.slide_layouts.duplicate(prs.slide_layouts[0]), 1),
]


@pytest.mark.parametrize("name,action,published", PUBLICATIONS, ids=[p[0] for p in PUBLICATIONS])
def test_publication_accounting(name, action, published):
    prs = three_slides()
    assert revision_change(prs, action) == published


def test_a_batch_that_writes_the_same_bytes_publishes_nothing():
    prs = three_slides()
    # The first replacement writes the slide in the deck's own form; from then
    # on the same text writes the same bytes.
    assert revision_change(prs, lambda d: d.replace_text("one", "one")) == 1
    assert prs.replace_all([("one", "one")]) == (1,)
    assert revision_change(prs, lambda d: d.replace_all([("one", "one")])) == 0
    # Pairs that undo each other leave the same bytes; one that does not publishes.
    before = prs.to_bytes()
    assert revision_change(prs, lambda d: d.replace_all([("one", "uno"), ("uno", "one")])) == 0
    assert prs.to_bytes() == before
    assert revision_change(prs, lambda d: d.replace_all([("one", "uno"), ("uno", "eins")])) == 1
    assert revision_change(prs, lambda d: d.replace_text("eins", "eins")) == 1


def test_in_place_edits_survive_save():
    prs = three_slides()
    prs.slides[2].hidden = True
    prs.slide_layouts[1].name = "Renamed"
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert reopened.slides[2].hidden is True
    assert reopened.slides[0].slide_layout.name == "Renamed"


def test_views_are_new_objects_each_time():
    prs = three_slides()
    slide = prs.slides[0]
    for name in ("shapes", "placeholders", "background", "transition"):
        assert getattr(slide, name) is not getattr(slide, name)
        assert type(getattr(slide, name)).__name__ in (
            "ShapeCollection", "PlaceholderCollection", "Background", "SlideTransition")
    fill = slide.background.fill
    assert type(fill).__name__ == "FillFormat"
    assert slide.background.fill is not fill
    master = prs.slide_master
    assert type(master.theme).__name__ == "Theme"
    assert type(master.text_styles).__name__ == "MasterTextStyles"
    assert type(prs.slide_layouts[0].background).__name__ == "Background"


def test_collections_go_stale_after_list_edits_and_live_across_text_edits():
    prs = three_slides()
    slides, layouts, masters = prs.slides, prs.slide_layouts, prs.slide_masters
    slide_iter, layout_iter = iter(slides), iter(layouts)
    next(slide_iter), next(layout_iter)
    prs.replace_text("one", "uno")
    prs.slide_layouts[0].show_master_shapes = False
    assert (len(slides), len(layouts), len(masters)) == (3, 11, 1)
    assert next(slide_iter).slide_id == 257 and next(layout_iter) == prs.slide_layouts[1]

    prs.slide_layouts.remove(prs.slide_layouts[4])
    assert len(slides) == 3 and len(masters) == 1
    for stale in (lambda: len(layouts), lambda: layouts[0], lambda: iter(layouts),
                  lambda: next(layout_iter)):
        with pytest.raises(quarn.StaleElementError, match=re.escape(
                "stale slide layout collection handle was created at document revision")) as info:
            stale()
        assert str(info.value).endswith(
            "First invalidated by SlideLayoutCollection.remove at committed revision 3. "
            "Re-fetch it with prs.slide_layouts.")
    assert next(slide_iter).slide_id == 258
    with pytest.raises(StopIteration):
        next(slide_iter)
