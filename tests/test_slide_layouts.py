"""Layouts and masters: removal, duplication, usage, names, flags and what
happens to their handles."""

import io
import pathlib
import re
import zipfile

import pytest

import quarn
from quarn import Presentation
from quarn import _quarn_testing as t

from slide_decks import SlideSpec, deck, sp
from test_presentation_corpus import CORPUS

LAYOUT_NAMES = [
    "Title Slide", "Title and Content", "Section Header", "Two Content", "Comparison",
    "Title Only", "Blank", "Content with Caption", "Picture with Caption",
    "Title and Vertical Text", "Vertical Title and Text",
]


def corpus_deck(name):
    path = pathlib.Path(CORPUS) / name
    if not path.exists():
        pytest.skip(f"no {name} in the corpus")
    return Presentation(path)


def test_master_lists_the_template_layouts():
    prs = Presentation()
    master = prs.slide_master
    assert isinstance(master.slide_layouts, tuple)
    assert [layout.name for layout in master.slide_layouts] == LAYOUT_NAMES
    assert list(master.slide_layouts) == list(prs.slide_layouts)
    assert prs.slide_layouts[3].slide_master == master
    assert [prs.slide_layouts.index(layout) for layout in master.slide_layouts] == list(range(11))


def test_index_refuses_a_layout_of_another_presentation():
    data = Presentation().to_bytes()
    prs, other = Presentation.from_bytes(data), Presentation.from_bytes(data)
    assert prs.slide_layouts.index(prs.slide_layouts[3]) == 3
    with pytest.raises(ValueError, match="^layout not in this SlideLayouts collection$"):
        prs.slide_layouts.index(other.slide_layouts[3])
    for method in (prs.slide_layouts.remove, prs.slide_layouts.duplicate):
        with pytest.raises(ValueError, match="^layout is not in this presentation$"):
            method(other.slide_layouts[3])
        with pytest.raises(TypeError):
            method(prs.slides)
    assert prs.slide_layouts[0] != other.slide_layouts[0]
    assert prs.slide_master != other.slide_master


def test_used_by_slides_in_slide_order():
    prs = deck([SlideSpec(layout=4), SlideSpec(layout=2), SlideSpec(layout=4)])
    used = prs.slide_layouts[3].used_by_slides
    assert isinstance(used, tuple)
    assert [slide.slide_id for slide in used] == [256, 258]
    assert used[0] == prs.slides[0]
    assert prs.slide_layouts[5].used_by_slides == ()


def test_a_used_layout_is_refused_and_nothing_changes():
    prs = deck([SlideSpec(layout=3)])
    before, revision = prs.to_bytes(), t.document_revision(prs)
    with pytest.raises(quarn.QuarnError, match="^remove layout failed: layout is used or has an "
                                               "unsupported inbound relationship$"):
        prs.slide_layouts.remove(prs.slide_layouts[2])
    assert prs.to_bytes() == before and t.document_revision(prs) == revision


def test_removing_an_unused_layout_retires_only_its_own_handles():
    prs = deck([SlideSpec(layout=4)])
    layouts = prs.slide_layouts
    removed, later = layouts[2], layouts[3]
    background, master = removed.background, prs.slide_master
    slide = prs.slides[0]
    layouts.remove(removed)
    assert len(prs.slide_layouts) == 10
    assert prs.slide_layouts.index(later) == 2 and later.name == "Two Content"
    assert slide.slide_layout == later
    assert [layout.name for layout in master.slide_layouts] == LAYOUT_NAMES[:2] + LAYOUT_NAMES[3:]
    for use in (lambda: removed.name, lambda: prs.slide_layouts.index(removed)):
        with pytest.raises(quarn.StaleElementError) as info:
            use()
        assert "stale slide layout handle" in str(info.value)
        assert str(info.value).endswith(
            "First invalidated by SlideLayoutCollection.remove at committed revision 1. "
            "Re-fetch it with prs.slide_layouts[2].")
    with pytest.raises(quarn.StaleElementError, match=re.escape(
            "Re-fetch it with prs.slide_layouts[2].background.")):
        background.fill
    with pytest.raises(quarn.StaleElementError, match="stale slide layout collection handle"):
        len(layouts)
    names = [n for n in zipfile.ZipFile(io.BytesIO(prs.to_bytes())).namelist() if "slideLayout" in n]
    assert "ppt/slideLayouts/slideLayout3.xml" not in names


def test_duplicate_makes_an_unused_copy_in_the_same_master():
    prs = Presentation()
    source, before = prs.slide_layouts[0], list(prs.slide_layouts)
    copy = prs.slide_layouts.duplicate(source)
    assert prs.slide_layouts.index(copy) == 11
    assert copy.name == source.name == "Title Slide"
    assert copy.slide_master == source.slide_master == prs.slide_master
    assert copy.used_by_slides == ()
    assert copy != source
    assert [prs.slide_layouts.index(layout) for layout in before] == list(range(11))
    assert prs.slide_master.slide_layouts[-1] == copy


def layout_and_master_ids(data):
    archive = zipfile.ZipFile(io.BytesIO(data))
    main = archive.read("ppt/presentation.xml").decode()
    ids = [int(i) for i in re.findall(r'<p:sldMasterId [^>]*id="(\d+)"', main)]
    for name in archive.namelist():
        if re.fullmatch(r"ppt/slideMasters/slideMaster\d+\.xml", name):
            ids += [int(i) for i in re.findall(r'<p:sldLayoutId [^>]*id="(\d+)"',
                                                archive.read(name).decode())]
    return ids


def test_duplicates_on_a_two_master_deck_keep_every_id_distinct():
    prs = corpus_deck("bug68703.pptx")
    first_master = prs.slide_masters[0]
    source = first_master.slide_layouts[0]
    names = [layout.name for layout in prs.slide_layouts]
    kept = list(prs.slide_layouts)
    one = prs.slide_layouts.duplicate(source)
    two = prs.slide_layouts.duplicate(source)
    # Copies stand with their master's layouts, before the second master's.
    assert [prs.slide_layouts.index(c) for c in (one, two)] == [1, 2]
    assert [layout.name for layout in prs.slide_layouts] == names[:1] * 3 + names[1:]
    assert [prs.slide_layouts.index(layout) for layout in kept] == [0, 3, 4]
    assert one.slide_master == two.slide_master == first_master
    ids = layout_and_master_ids(prs.to_bytes())
    assert len(ids) == len(set(ids)) == 7
    assert sorted(ids)[-2:] == [2147483656, 2147483657]


def test_layout_names_carry_line_feeds_and_refuse_what_xml_cannot():
    prs = corpus_deck("alterman_security.pptx")
    layout = prs.slide_layouts[2]
    assert layout.name == "Abschnitts-\nüberschrift"
    revision = t.document_revision(prs)
    layout.name = "Tab\there\r\nand there"
    assert layout.name == "Tab\there\r\nand there"
    with pytest.raises(quarn.QuarnError) as info:
        layout.name = "a\x01b"
    assert str(info.value) == (
        "set layout name failed: invalid value: layout name holds U+0001 at character 2, "
        "a character XML 1.0 cannot carry")
    assert layout.name == "Tab\there\r\nand there"
    layout.name = None
    assert layout.name is None
    assert t.document_revision(prs) == revision
    layout.name = "Kept\nname"
    assert Presentation.from_bytes(prs.to_bytes()).slide_layouts[2].name == "Kept\nname"
    with pytest.raises(TypeError):
        layout.name = 3


def test_layout_flags():
    prs = Presentation()
    layout = prs.slide_layouts[6]
    assert layout.follow_master_background is True
    revision = t.document_revision(prs)
    layout.show_master_shapes = False
    assert layout.show_master_shapes is False
    layout.show_master_shapes = False
    assert t.document_revision(prs) == revision + 2
    layout.show_master_shapes = None
    assert layout.show_master_shapes is None
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert reopened.slide_layouts[6].show_master_shapes is None
