"""Importing slides from another presentation (or the same one) and
duplicating slides: arguments, handles, refusals that change nothing, and
real decks carried whole."""

import base64
import os
import pathlib
import posixpath
import re

import pytest

import quarn
from quarn import Presentation
from quarn import _quarn_testing as t

from export_decks import export_deck_bytes, para, picture, png, run, text_shape
from libreoffice_titles import assert_pages_show_titles, convert_to_pdf, visible_titles
from package_entries import entries, rewrite
from slide_decks import REL, SlideSpec, deck, deck_bytes, notes_body, rels, sp, validation_findings

CORPUS = "/work/shared/corpus/"
AUTHOR = "{11111111-2222-4333-8444-555555555555}"
COMMENT = "{00000001-0000-4000-8000-000000000001}"
have_corpus = pytest.mark.skipif(not os.path.isdir(CORPUS), reason="corpus decks are not available")


def titled(*names, notes=False):
    return deck([SlideSpec(sp(2, name), notes=notes_body(f"notes of {name}") if notes else None)
                 for name in names])


def texts(slide):
    return [shape.text for shape in slide.shapes if shape.has_text_frame]


def first_texts(prs):
    return [(texts(slide) or [None])[0] for slide in prs.slides]


def revision_change(prs, action):
    before = t.document_revision(prs)
    action(prs)
    return t.document_revision(prs) - before


# ---- duplicate ---------------------------------------------------------------

def test_duplicate_puts_the_copy_after_its_source_and_moves_later_handles():
    prs = titled("S1", "S2", notes=True)
    second = prs.slides[1]
    copy = prs.slides.duplicate(prs.slides[0])
    assert first_texts(prs) == ["S1", "S1", "S2"]
    assert copy.slide_id not in (prs.slides[0].slide_id, second.slide_id)
    assert prs.slides[1].slide_id == copy.slide_id and second.slide_id == prs.slides[2].slide_id
    assert prs.slides[1].notes_text == "notes of S1"
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert first_texts(reopened) == ["S1", "S1", "S2"] and reopened.validate() == ()
    parts = entries(prs.to_bytes())
    # Each notes slide links back to its own slide only.
    assert parts["ppt/notesSlides/_rels/notesSlide3.xml.rels"].count(b'relationships/slide"') == 1


DUPLICATE = lambda prs: prs.slides.duplicate(prs.slides[0])  # noqa: E731
IMPORT_HERE = lambda prs: prs.slides.import_slide(prs.slides[0])  # noqa: E731
IMPORT_ELSEWHERE = lambda prs: Presentation().slides.import_slide(prs.slides[0])  # noqa: E731


@pytest.mark.parametrize("copy, link", [(DUPLICATE, False), (DUPLICATE, True), (IMPORT_HERE, True),
                                        (IMPORT_ELSEWHERE, True)],
                         ids=["duplicate", "duplicate_with_link", "import_into_itself", "import_elsewhere"])
def test_a_slide_copies_after_one_of_its_pictures_was_removed(copy, link):
    # The slide's relationships part, as read, still names the removed
    # picture's image under an Id the copy gives to the other picture.
    prs = Presentation()
    slide = prs.slides.add_slide(prs.slide_layouts[6])
    slide.shapes.add_textbox(0, 0, 914400, 914400).text_frame.text = "caption"
    for colour in ((1, 2, 3), (4, 5, 6)):
        slide.shapes.add_picture(png(colour=colour), 0, 0, 914400)
    prs = Presentation.from_bytes(prs.to_bytes())
    slide = prs.slides[0]
    slide.shapes.remove(slide.shapes[1])
    if link:
        run = slide.shapes[0].text_frame.paragraphs[0].add_run()
        run.text = " more"
        run.hyperlink.address = "https://example.com/"
    made = copy(prs)
    pictures = [s for s in made.shapes if s.shape_type == 13]
    assert [p.image.blob for p in pictures] == [png(colour=(4, 5, 6))]
    links = [r.hyperlink.address for r in made.shapes[0].text_frame.paragraphs[0].runs]
    assert links == ([None, "https://example.com/"] if link else [None])
    assert Presentation.from_bytes(prs.to_bytes()).validate() == ()


@have_corpus
def test_a_duplicated_smartart_slide_owns_its_diagram_parts():
    prs = Presentation(CORPUS + "SmartArt.pptx")
    prs.slides.duplicate(prs.slides[0])
    parts = entries(prs.to_bytes())
    copy_rels = parts["ppt/slides/_rels/slide2.xml.rels"].decode()
    targets = set(re.findall(r'Target="\.\./diagrams/([^"]+)"', copy_rels))
    assert targets == {"data2.xml", "layout2.xml", "quickStyle2.xml", "colors2.xml", "drawing2.xml"}
    drawing_id = re.search(r'Id="(rId\d+)"[^>]*diagramDrawing"', copy_rels).group(1)
    assert re.findall(rb'relId="([^"]+)"', parts["ppt/diagrams/data2.xml"]) == [drawing_id.encode()]
    assert prs.validate() == ()


DRAWING_REL = ('<Relationship Id="rId6" Type="http://schemas.microsoft.com/office/2007/relationships/diagramDrawing" '
               'Target="../diagrams/drawing1.xml"/>')


@have_corpus
@pytest.mark.parametrize("drawing,refusal", [
    # LibreOffice saves a diagram without its drawing and keeps the data
    # part's drawing id: it names no relationship, or one of another kind.
    ("", None),
    ('<Relationship Id="rId6" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" '
     'Target="slide1.xml"/>', None),
    # A drawing relationship to a part the package lacks is still refused.
    (DRAWING_REL.replace("drawing1", "drawing9"), "package part is missing: /ppt/diagrams/drawing9.xml"),
])
def test_a_diagram_whose_drawing_id_names_no_drawing_imports_without_one(drawing, refusal):
    data = (pathlib.Path(CORPUS) / "SmartArt.pptx").read_bytes()
    name = "ppt/slides/_rels/slide1.xml.rels"
    listed = entries(data)[name].decode()
    assert DRAWING_REL in listed
    source = Presentation.from_bytes(rewrite(data, {name: listed.replace(DRAWING_REL, drawing).encode()}))
    for keep in (False, True):
        other = titled("D")
        if refusal:
            with pytest.raises(quarn.QuarnError, match=re.escape(refusal)):
                other.slides.import_slides(source, keep_source_formatting=keep)
            continue
        other.slides.import_slides(source, keep_source_formatting=keep)
        parts = entries(other.to_bytes())
        copied = parts["ppt/slides/_rels/slide2.xml.rels"].decode()
        assert "diagramDrawing" not in copied and "diagramData" in copied
        data_name = "ppt/diagrams/" + re.search(r'Target="\.\./diagrams/(data\d+\.xml)"', copied).group(1)
        assert re.findall(rb'relId="([^"]+)"', parts[data_name]) == [b"rId6"]
        assert len(Presentation.from_bytes(other.to_bytes()).slides) == 2


OFFICE_DRAWING_REL = DRAWING_REL.replace(
    'Id="rId6" Type="http://schemas.microsoft.com/office/2007/relationships/diagramDrawing"',
    'Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramDrawing"')


# Some decks relate a slide to its diagram's drawing under both drawing
# types; the data part names either relationship.
@have_corpus
@pytest.mark.parametrize("named", ["rId6", "rId7"])
@pytest.mark.parametrize("keep", [False, True], ids=["plain", "keep source formatting"])
def test_a_drawing_related_under_both_drawing_types_is_copied_once(named, keep):
    data = (pathlib.Path(CORPUS) / "SmartArt.pptx").read_bytes()
    name = "ppt/slides/_rels/slide1.xml.rels"
    listed = entries(data)[name].decode().replace("</Relationships>", OFFICE_DRAWING_REL + "</Relationships>")
    data_part = entries(data)["ppt/diagrams/data1.xml"].replace(b'relId="rId6"', f'relId="{named}"'.encode())
    source = Presentation.from_bytes(rewrite(data, {name: listed.encode(), "ppt/diagrams/data1.xml": data_part}))
    other = titled("D")
    other.slides.import_slides(source, keep_source_formatting=keep)
    parts = entries(other.to_bytes())
    copied = parts["ppt/slides/_rels/slide2.xml.rels"].decode()
    drawings = [n for n in parts if n.startswith("ppt/diagrams/drawing")]
    assert len(drawings) == 1
    for rid in ("rId6", "rId7"):
        target = re.search(rf'Id="{rid}"[^>]*Target="\.\./diagrams/([^"]+)"', copied).group(1)
        assert "ppt/diagrams/" + target == drawings[0]
    copied_data = "ppt/diagrams/" + re.search(r'Target="\.\./diagrams/(data\d+\.xml)"', copied).group(1)
    assert re.findall(rb'relId="([^"]+)"', parts[copied_data]) == [named.encode()]
    assert other.validate() == ()
    assert len(Presentation.from_bytes(other.to_bytes()).slides) == 2


def test_a_jump_link_whose_target_was_lost_is_carried_by_copies():
    # LibreOffice writes a slide jump whose destination it lost as an empty
    # target; copying the slide must neither fail nor drop the link.
    link = ('<p:cNvPr id="2" name="Shape 2"><a:hlinkClick r:id="rId5" action="ppaction://hlinksldjump"/>'
            "</p:cNvPr>")
    data = deck_bytes([sp(2, "S1").replace('<p:cNvPr id="2" name="Shape 2"/>', link)])
    data = rewrite(data, {"ppt/slides/_rels/slide1.xml.rels": rels(
        ("rId1", "slideLayout", "../slideLayouts/slideLayout2.xml"), ("rId5", "slide", ""))})
    prs = Presentation.from_bytes(data)
    prs.slides.duplicate(prs.slides[0])
    parts = entries(prs.to_bytes())
    empty = re.search(r'Id="(rId\d+)" Type="[^"]*/slide" Target=""', parts["ppt/slides/_rels/slide2.xml.rels"].decode())
    assert empty
    assert f'<a:hlinkClick r:id="{empty.group(1)}" action="ppaction://hlinksldjump"/>'.encode() in parts[
        "ppt/slides/slide2.xml"]
    assert first_texts(Presentation.from_bytes(prs.to_bytes())) == ["S1", "S1"]
    # An import leaves it a link to no slide of those imported, as any other.
    other = titled("D")
    other.slides.import_slides(prs)
    parts = entries(other.to_bytes())
    for copy in ("slide2", "slide3"):
        assert b'Target=""' not in parts[f"ppt/slides/_rels/{copy}.xml.rels"]
        assert b'action="ppaction://noaction"' in parts[f"ppt/slides/{copy}.xml"]
    assert first_texts(Presentation.from_bytes(other.to_bytes())) == ["D", "S1", "S1"]


def test_duplicate_refusals_change_nothing():
    prs = titled("S1")
    other = titled("S1")
    with pytest.raises(ValueError, match="slide is not in this collection"):
        prs.slides.duplicate(other.slides[0])


def commented_deck():
    prs = titled("C")
    prs.add_comment_author(id=AUTHOR, name="Ann", user_id="ann", provider_id="None")
    prs.slides[0].add_comment(id=COMMENT, author_id=AUTHOR, created="2024-05-01T10:20:30Z", text="on shape",
                              shape_id=2)
    return prs


def test_modern_comments_travel_with_imported_slides():
    source = commented_deck()
    other = titled("D")
    other.slides.import_slides(source)
    assert [(c.id, c.author_id, c.text) for c in other.slides[1].comments] == [(COMMENT, AUTHOR, "on shape")]
    assert [a.id for a in other.comment_authors] == [AUTHOR]
    # Into its own deck: the author is matched, the comment id renewed, and
    # the anchor names the new slide.
    source.slides.import_slide(source.slides[0])
    again = source.slides[1].comments
    assert [(c.id, c.author_id) for c in again] == [("{00000000-0000-4000-8000-000000000001}", AUTHOR)]
    assert [a.id for a in source.comment_authors] == [AUTHOR]
    comment = entries(source.to_bytes())["ppt/comments/comment2.xml"].decode()
    assert f'sldId="{source.slides[1].slide_id}"' in comment
    for prs in (other, source):
        assert prs.validate() == ()
        assert len(Presentation.from_bytes(prs.to_bytes()).slides[1].comments) == 1


# ---- import arguments --------------------------------------------------------

def _import(prs, source, **kw):
    return prs.slides.import_slides(source, **kw)


@pytest.mark.parametrize("call, error, message", [
    (lambda d, s: _import(d, s, indexes=[3]), IndexError, "source slide index out of range"),
    (lambda d, s: _import(d, s, indexes=[-4]), IndexError, "source slide index out of range"),
    (lambda d, s: _import(d, s, index=3), IndexError, "slide index out of range"),
    (lambda d, s: _import(d, s, index=-3), IndexError, "slide index out of range"),
    (lambda d, s: _import(d, s, slide_map=[(0, 2)]), IndexError, "destination slide index out of range"),
    (lambda d, s: _import(d, s, slide_map=[(5, 0)]), IndexError, "source slide index out of range"),
    (lambda d, s: _import(d, s, indexes="01"), TypeError, None),
    (lambda d, s: _import(d, s, slide_map=[(0, 1, 2)]), TypeError, None),
    (lambda d, s: _import(d, "deck.pptx"), TypeError, None),
    (lambda d, s: _import(d, s, keep_sections="yes"), TypeError, None),
    (lambda d, s: _import(d, s, layout=s.slide_layouts[0]), ValueError,
     "layout is not a layout of this presentation"),
    (lambda d, s: _import(d, s, indexes=[0, 2, 0]), quarn.QuarnError,
     "import slide failed: duplicate selected source slide"),
    (lambda d, s: _import(d, s, indexes=[0], slide_map=[(0, 0)]), quarn.QuarnError,
     "import slide failed: duplicate or selected existing slide mapping"),
    (lambda d, s: _import(d, s, indexes=[0], slide_map=[(1, 0), (1, 1)]), quarn.QuarnError,
     "import slide failed: duplicate or selected existing slide mapping"),
])
def test_import_arguments_are_checked_before_anything_changes(call, error, message):
    destination, source = titled("D1", "D2"), titled("A", "B", "C")
    before = destination.to_bytes()
    revision = t.document_revision(destination)
    with pytest.raises(error) as info:
        call(destination, source)
    if message is not None:
        assert str(info.value) == message
    assert destination.to_bytes() == before and t.document_revision(destination) == revision


def test_imported_slides_land_at_the_index_and_later_handles_move_past_them():
    destination, source = titled("D1", "D2"), titled("A", "B", "C")
    second = destination.slides[1]
    new, diagnostics = destination.slides.import_slides(source, index=1)
    assert diagnostics == () and len(new) == 3
    assert first_texts(destination) == ["D1", "A", "B", "C", "D2"]
    assert [destination.slides[k].slide_id for k in (1, 2, 3)] == [s.slide_id for s in new]
    assert second.slide_id == destination.slides[4].slide_id
    last = destination.slides.import_slide(source.slides[2], index=-1)
    assert first_texts(destination) == ["D1", "A", "B", "C", "C", "D2"]
    assert last.slide_id == destination.slides[4].slide_id
    assert first_texts(source) == ["A", "B", "C"] and destination.validate() == ()


def test_an_empty_selection_publishes_nothing():
    destination, source = titled("D1"), titled("A")
    result = revision_change(destination, lambda d: d.slides.import_slides(source, [], slide_map=[(0, 0), (0, 0)]))
    assert result == 0
    assert destination.slides.import_slides(source, []) == ((), ())


def test_a_refusal_at_the_third_slide_leaves_the_destination_as_it_was():
    # The third source slide names its layout "Missing", which the
    # destination lacks.
    base = deck_bytes([SlideSpec(sp(2, n)) for n in ("A", "B", "C")])
    parts = entries(base)
    layout = parts["ppt/slideLayouts/slideLayout3.xml"].decode()
    layout = re.sub(r'<p:cSld name="[^"]*"', '<p:cSld name="Missing"', layout, count=1)
    slide3_rels = parts["ppt/slides/_rels/slide3.xml.rels"].replace(b"slideLayout2.xml", b"slideLayout3.xml")
    source = Presentation.from_bytes(rewrite(base, {"ppt/slideLayouts/slideLayout3.xml": layout.encode(),
                                                    "ppt/slides/_rels/slide3.xml.rels": slide3_rels}))
    destination = titled("D1")
    before = destination.to_bytes()
    revision = t.document_revision(destination)
    with pytest.raises(quarn.QuarnError, match='no layout named "Missing", pass the destination layout'):
        destination.slides.import_slides(source)
    assert destination.to_bytes() == before and t.document_revision(destination) == revision


def test_a_slide_imported_into_its_own_presentation_keeps_its_layout():
    prs = titled("A", "B")
    layout = prs.slide_layouts[5]
    prs.slides[1].slide_layout = layout
    copy = prs.slides.import_slide(prs.slides[1])
    assert copy.slide_layout == layout and first_texts(prs) == ["A", "B", "B"]
    given = prs.slides.import_slide(prs.slides[0], prs.slide_layouts[2], 0)
    assert given.slide_layout == prs.slide_layouts[2] and first_texts(prs)[0] == "A"


def test_slide_jumps_to_slides_not_carried_are_dropped_with_a_diagnostic():
    jump = ('<p:sp><p:nvSpPr><p:cNvPr id="5" name="Jump"><a:hlinkClick r:id="rIdJ" '
            'action="ppaction://hlinksldjump"/></p:cNvPr><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>')
    base = deck_bytes([SlideSpec(sp(2, "A") + jump), SlideSpec(sp(2, "B"))])
    rels = entries(base)["ppt/slides/_rels/slide1.xml.rels"].replace(
        b"</Relationships>", b'<Relationship Id="rIdJ" Type="http://schemas.openxmlformats.org/officeDocument/'
                             b'2006/relationships/slide" Target="slide2.xml"/></Relationships>')
    source = Presentation.from_bytes(rewrite(base, {"ppt/slides/_rels/slide1.xml.rels": rels}))
    # Carried together, the jump follows its target.
    both = titled("D")
    both.slides.import_slides(source)
    parts = entries(both.to_bytes())
    assert b'Target="slide3.xml"' in parts["ppt/slides/_rels/slide2.xml.rels"]
    # Mapped, it lands on the destination slide.
    mapped = titled("D")
    _, diagnostics = mapped.slides.import_slides(source, [0], slide_map=[(1, 0)])
    assert diagnostics == ()
    assert b'Target="slide1.xml"' in entries(mapped.to_bytes())["ppt/slides/_rels/slide2.xml.rels"]
    # Alone, it is dropped and its hyperlink does nothing.
    alone = titled("D")
    _, diagnostics = alone.slides.import_slide_with_diagnostics(source.slides[0])
    assert diagnostics == ("source slide 0 owner /ppt/slides/slide1.xml relationship rIdJ target "
                           "/ppt/slides/slide2.xml: dropped unmapped slide jump",)
    parts = entries(alone.to_bytes())
    assert b'<a:hlinkClick r:id="" action="ppaction://noaction"/>' in parts["ppt/slides/slide2.xml"]
    assert b"rIdJ" not in parts["ppt/slides/_rels/slide2.xml.rels"]
    assert alone.validate() == ()


def test_notes_come_along_and_a_notes_master_is_found_for_them():
    destination, source = titled("D"), titled("A", "B", notes=True)
    destination.slides.import_slides(source)
    assert [s.notes_text for s in destination.slides][1:] == ["notes of A", "notes of B"]
    assert destination.validate() == ()


def test_sections_are_carried_around_the_destinations_own():
    destination, source = titled("D1", "D2"), titled("A", "B", "C")
    source.set_sections([("Intro", [0, 1]), ("Body", [2])])
    intro, body = source.sections
    destination.slides.import_slides(source, keep_sections=True)
    got = [(s.name, s.slide_indices) for s in destination.sections]
    assert got == [("Default Section", (0, 1)), ("Intro", (2, 3)), ("Body", (4,))]
    assert destination.sections[0].id == "{00000000-0000-4000-8000-000000000001}"
    assert (destination.sections[1].id, destination.sections[2].id) == (intro.id, body.id)
    # Imported into the middle of a section, which splits around them.
    split = titled("D1", "D2", "D3", "D4")
    split.set_sections([("A", [0, 1, 2, 3])])
    split.slides.import_slides(source, [1, 2], index=2, keep_sections=True)
    got = [(s.name, s.slide_indices) for s in split.sections]
    assert got == [("A", (0, 1)), ("Intro", (2,)), ("Body", (3,)), ("A", (4, 5))]
    assert split.sections[3].id != split.sections[0].id and split.validate() == ()


@pytest.mark.parametrize("edit, expected", [
    (lambda d, s: d.slides.duplicate(d.slides[0]), [("One", (0, 1)), ("Two", (2,))]),
    (lambda d, s: d.slides.duplicate(d.slides[1]), [("One", (0,)), ("Two", (1, 2))]),
    (lambda d, s: d.slides.import_slides(s), [("One", (0,)), ("Two", (1, 2, 3))]),
    (lambda d, s: d.slides.import_slides(s, index=0), [("One", (0, 1, 2)), ("Two", (3,))]),
    (lambda d, s: d.slides.import_slides(s, index=1, keep_sections=True), [("One", (0, 1, 2)), ("Two", (3,))]),
    (lambda d, s: d.slides.add_slide(d.slide_layouts[1]), [("One", (0,)), ("Two", (1, 2))]),
    (lambda d, s: d.slides.add_slide_at(d.slide_layouts[1], 0), [("One", (0, 1)), ("Two", (2,))]),
    (lambda d, s: d.slides.add_slide_at(d.slide_layouts[1], 1), [("One", (0, 1)), ("Two", (2,))]),
])
def test_new_slides_join_the_section_of_their_neighbour(edit, expected):
    # Without a section of their own, new slides would stand outside every
    # section of a deck that has sections.
    destination, source = titled("D1", "D2"), titled("A", "B")
    destination.set_sections([("One", [0]), ("Two", [1])])
    edit(destination, source)
    assert [(s.name, s.slide_indices) for s in destination.sections] == expected
    assert destination.validate() == ()


TWO_AND_TWO = [("One", [0, 1]), ("Two", [2, 3])]


@pytest.mark.parametrize("sections, move, expected", [
    # Within its section, or to the edge of it: it stays there.
    (TWO_AND_TWO, (0, 1), [("One", "BA"), ("Two", "CD")]),
    (TWO_AND_TWO, (3, 2), [("One", "AB"), ("Two", "DC")]),
    # Among the slides of another section: it joins that one.
    (TWO_AND_TWO, (0, 2), [("One", "B"), ("Two", "CAD")]),
    (TWO_AND_TWO, (2, 1), [("One", "ACB"), ("Two", "D")]),
    (TWO_AND_TWO, (1, 2), [("One", "A"), ("Two", "CBD")]),
    (TWO_AND_TWO, (3, 0), [("One", "DAB"), ("Two", "C")]),
    # The only slide of its section: that section stays, empty.
    ([("One", [0]), ("Two", [1, 2, 3])], (0, 3), [("One", ""), ("Two", "BCDA")]),
])
def test_a_moved_slide_lands_in_the_section_of_its_new_place(sections, move, expected):
    prs = titled("A", "B", "C", "D")
    prs.set_sections(sections)
    prs.slides.move(*move)
    names = [texts(slide)[0] for slide in prs.slides]
    assert [(s.name, "".join(names[i] for i in s.slide_indices)) for s in prs.sections] == expected
    # The deck's own sections are a list set_sections takes back.
    prs.set_sections([(s.name, list(s.slide_indices)) for s in prs.sections])
    assert prs.validate() == ()


# ---- slide ids ---------------------------------------------------------------

def _at_largest_slide_id():
    data = titled("A").to_bytes()
    main = entries(data)["ppt/presentation.xml"].replace(b'<p:sldId id="256"', b'<p:sldId id="2147483647"')
    return Presentation.from_bytes(rewrite(data, {"ppt/presentation.xml": main}))


@pytest.mark.parametrize("edit", [
    lambda p: p.slides.duplicate(p.slides[0]),
    lambda p: p.slides.import_slide(p.slides[0]),
    lambda p: p.slides.import_slides(titled("B")),
])
def test_slide_ids_run_out_at_the_largest_signed_id(edit):
    prs = _at_largest_slide_id()
    before = prs.to_bytes()
    with pytest.raises(quarn.QuarnError, match="^PowerPoint slide ids are exhausted$"):
        edit(prs)
    assert prs.to_bytes() == before


# ---- tags, customer data and 3-D models ---------------------------------------

MODEL3D = "http://schemas.microsoft.com/office/2017/06/relationships/model3d"
ONE_PIXEL = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAAAJRU5ErkJggg==")
TAGS = (b'<p:tagLst xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main">'
        b'<p:tag name="ORIGIN" val="deck"/></p:tagLst>')
CUSTOMER_DATA = b"<data><value>42</value></data>"
ITEM_PROPS = (b'<ds:datastoreItem ds:itemID="{6B5E2D1A-0000-4000-8000-000000000001}" '
              b'xmlns:ds="http://schemas.openxmlformats.org/officeDocument/2006/customXml"/>')
GLB = b"glTF\x02\x00\x00\x00" + bytes(12)
# A 3-D model with its picture for programs that do not show models.
MODEL_FRAME = (
    '<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">'
    '<mc:Choice xmlns:am3d="http://schemas.microsoft.com/office/drawing/2017/model3d" Requires="am3d">'
    '<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="5" name="3D Model 4"/><p:cNvGraphicFramePr/><p:nvPr/>'
    '</p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="914400"/></p:xfrm>'
    '<a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/drawing/2017/model3d">'
    '<am3d:model3d r:embed="rId5"/></a:graphicData></a:graphic></p:graphicFrame></mc:Choice>'
    '<mc:Fallback><p:pic><p:nvPicPr><p:cNvPr id="5" name="3D Model 4"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
    '<p:blipFill><a:blip r:embed="rId6"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
    '<p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="914400"/></a:xfrm>'
    '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic></mc:Fallback></mc:AlternateContent>')


def linked_deck(change=None):
    """One slide with tags, customer data (with its properties part) and a
    3-D model with its fallback picture."""
    data = deck_bytes([SlideSpec(sp(2, "Model", 'type="title"') + MODEL_FRAME)])
    parts = entries(data)
    slide = parts["ppt/slides/slide1.xml"].replace(
        b"</p:spTree></p:cSld>",
        b'</p:spTree><p:custDataLst><p:custData r:id="rId4"/><p:tags r:id="rId3"/></p:custDataLst></p:cSld>')
    types = parts["[Content_Types].xml"].replace(b"</Types>", (
        '<Default Extension="png" ContentType="image/png"/>'
        '<Default Extension="glb" ContentType="model/gltf-binary"/>'
        '<Override PartName="/ppt/tags/tag1.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.presentationml.tags+xml"/>'
        '<Override PartName="/customXml/itemProps1.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.customXmlProperties+xml"/></Types>').encode())
    slide_rels = parts["ppt/slides/_rels/slide1.xml.rels"].replace(b"</Relationships>", (
        f'<Relationship Id="rId3" Type="{REL}tags" Target="../tags/tag1.xml"/>'
        f'<Relationship Id="rId4" Type="{REL}customXml" Target="../../customXml/item1.xml"/>'
        f'<Relationship Id="rId5" Type="{MODEL3D}" Target="../media/model3d1.glb"/>'
        f'<Relationship Id="rId6" Type="{REL}image" Target="../media/image1.png"/></Relationships>').encode())
    changes = {"ppt/slides/slide1.xml": slide, "[Content_Types].xml": types,
               "ppt/slides/_rels/slide1.xml.rels": slide_rels, "ppt/tags/tag1.xml": TAGS,
               "customXml/item1.xml": CUSTOMER_DATA, "customXml/itemProps1.xml": ITEM_PROPS,
               "customXml/_rels/item1.xml.rels": rels(("rId1", "customXmlProps", "itemProps1.xml")),
               "ppt/media/model3d1.glb": GLB, "ppt/media/image1.png": ONE_PIXEL}
    if change:
        changes.update(change(changes))
    return rewrite(data, changes)


def related(parts, owner, rel_type):
    """The part name `owner`'s relationship of `rel_type` leads to."""
    folder, name = owner.rsplit("/", 1)
    found = re.search(rf'Type="{re.escape(rel_type)}" Target="([^"]+)"', parts[f"{folder}/_rels/{name}.rels"].decode())
    path = folder.split("/")
    for step in found.group(1).split("/"):
        path = path[:-1] if step == ".." else path + [step]
    return "/".join(p for p in path if p)


def test_slide_tags_customer_data_and_3d_models_come_along_in_parts_of_their_own():
    source = Presentation.from_bytes(linked_deck())
    prs = Presentation()
    for _ in range(2):
        new, diagnostics = prs.slides.import_slides(source)
        assert len(new) == 1 and diagnostics == ()
    assert prs.validate() == ()
    data = prs.to_bytes()
    parts = entries(data)
    carried = []
    for slide in ("ppt/slides/slide1.xml", "ppt/slides/slide2.xml"):
        tags, item, model = (related(parts, slide, REL + "tags"), related(parts, slide, REL + "customXml"),
                             related(parts, slide, MODEL3D))
        assert (parts[tags], parts[item], parts[model]) == (TAGS, CUSTOMER_DATA, GLB)
        assert parts[related(parts, item, REL + "customXmlProps")] == ITEM_PROPS
        assert b'<p:tags r:id="rId3"/>' in parts[slide] and b'r:embed="rId5"' in parts[slide]
        carried += [tags, item, model]
    # Each import copies them anew.
    assert len(set(carried)) == 6
    types = parts["[Content_Types].xml"].decode()
    assert 'Extension="glb"' in types or re.search(r'PartName="/ppt/media/model3d\d+\.glb" ContentType="model/gltf-binary"',
                                                   types)
    assert "customXmlProperties+xml" in types
    reopened = Presentation.from_bytes(data)
    assert reopened.validate() == () and [texts(s) for s in reopened.slides] == [["Model"], ["Model"]]


def assert_import_refused(source, message):
    """Importing every slide of source is refused with message, leaving the destination as it was."""
    prs = Presentation()
    before = prs.to_bytes()
    with pytest.raises(quarn.QuarnError) as info:
        prs.slides.import_slides(source)
    assert str(info.value) == "import slide failed: " + message
    assert prs.to_bytes() == before


@pytest.mark.parametrize("name, change, message", [
    ("tags that own a part", lambda parts: {"ppt/tags/_rels/tag1.xml.rels": rels(("rId1", "slide", "../slides/slide1.xml"))},
     f"/ppt/tags/tag1.xml has an internal relationship of type {REL}slide, which is not carried"),
    ("customer data owning more than its properties", lambda parts: {"customXml/_rels/item1.xml.rels": rels(
        ("rId1", "customXmlProps", "itemProps1.xml"), ("rId2", "tags", "../ppt/tags/tag1.xml"))},
     f"/customXml/item1.xml has an internal relationship of type {REL}tags, which is not carried"),
])
def test_slide_tags_and_customer_data_that_own_more_are_refused(name, change, message):
    assert_import_refused(Presentation.from_bytes(linked_deck(change)), message)


# ---- theme overrides, controls, legacy diagram text, HD Photos, links ------------

HDPHOTO = "http://schemas.microsoft.com/office/2007/relationships/hdphoto"
ACTIVEX_BINARY = "http://schemas.microsoft.com/office/2006/relationships/activeXControlBinary"
LEGACY_TEXT = "http://schemas.microsoft.com/office/2006/relationships/legacyDiagramText"
WDP = b"II\xbc\x01" + bytes(28)  # the JPEG XR signature
CONTROL_STATE = b"\xd0\xcf\x11\xe0 control state"
DIAGRAM_TEXT = b"legacy diagram text"
ATTACHMENT = b"attached notes"
VML = (b'<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office">'
       b'<o:shapelayout v:ext="edit"><o:idmap v:ext="edit" data="1"/></o:shapelayout></xml>')
ACTIVEX = (b'<ax:ocx xmlns:ax="http://schemas.microsoft.com/office/2006/activeX" '
           b'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
           b'ax:classid="{8BD21D40-EC42-11CE-9E0D-00AA006002F3}" ax:persistence="persistStorage" r:id="rId1"/>')
LINKS = ('<p:sp><p:nvSpPr><p:cNvPr id="3" name="Links"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
         '<p:spPr><a:xfrm><a:off x="0" y="2743200"/><a:ext cx="4572000" cy="457200"/></a:xfrm></p:spPr>'
         '<p:txBody><a:bodyPr/><a:lstStyle/><a:p>'
         '<a:r><a:rPr lang="en-US"><a:hlinkClick r:id="rId8"/></a:rPr><a:t>Footnote</a:t></a:r>'
         '<a:r><a:rPr lang="en-US"><a:hlinkClick r:id="rId9"/></a:rPr><a:t> Next</a:t></a:r>'
         '<a:r><a:rPr lang="en-US"><a:hlinkClick r:id="rId10"/></a:rPr><a:t> Attachment</a:t></a:r>'
         '</a:p></p:txBody></p:sp>')
PHOTO = ('<p:pic><p:nvPicPr><p:cNvPr id="4" name="Photo"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
         '<p:blipFill><a:blip r:embed="rId6"><a:extLst><a:ext uri="{BEBA8EAE-BF5A-486C-A8C5-ECC9F3942E4B}">'
         '<a14:imgProps xmlns:a14="http://schemas.microsoft.com/office/drawing/2010/main">'
         '<a14:imgLayer r:embed="rId7"/></a14:imgProps></a:ext></a:extLst></a:blip>'
         '<a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x="0" y="914400"/>'
         '<a:ext cx="914400" cy="914400"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')
# A control shows this until its program runs.
CONTROLS = (b'</p:spTree><p:controls><p:control spid="_x0000_s1025" name="Button" r:id="rId4" imgW="914400" '
            b'imgH="457200"/></p:controls></p:cSld>')


def carried_deck(change=None):
    """Two slides; the first with a theme override, an ActiveX control with
    its binary, a VML drawing with legacy diagram text, an HD Photo beside
    its picture, and internal hyperlinks to a place in the slide, to the
    second slide and to an attached part."""
    data = deck_bytes([SlideSpec(sp(2, "Carried", 'type="title"') + LINKS + PHOTO),
                       SlideSpec(sp(2, "Target", 'type="title"'))])
    parts = entries(data)
    theme = parts["ppt/theme/theme1.xml"].decode()
    override = ('<a:themeOverride xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">'
                + re.search(r"<a:themeElements>(.*)</a:themeElements>", theme, re.S).group(1)
                + "</a:themeOverride>").encode()
    slide = parts["ppt/slides/slide1.xml"].replace(b"</p:spTree></p:cSld>", CONTROLS)
    types = parts["[Content_Types].xml"].replace(b"</Types>", (
        '<Default Extension="png" ContentType="image/png"/>'
        '<Default Extension="wdp" ContentType="image/vnd.ms-photo"/>'
        '<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>'
        '<Override PartName="/ppt/theme/themeOverride1.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.themeOverride+xml"/>'
        '<Override PartName="/ppt/activeX/activeX1.xml" ContentType="application/vnd.ms-office.activeX+xml"/>'
        '<Override PartName="/ppt/activeX/activeX1.bin" ContentType="application/vnd.ms-office.activeX"/>'
        '<Override PartName="/ppt/drawings/legacyDiagramText1.bin" '
        'ContentType="application/vnd.ms-office.legacyDiagramText"/>'
        '<Override PartName="/ppt/embeddings/attachment1.txt" ContentType="text/plain"/></Types>').encode())
    slide_rels = parts["ppt/slides/_rels/slide1.xml.rels"].replace(b"</Relationships>", (
        f'<Relationship Id="rId3" Type="{REL}themeOverride" Target="../theme/themeOverride1.xml"/>'
        f'<Relationship Id="rId4" Type="{REL}control" Target="../activeX/activeX1.xml"/>'
        f'<Relationship Id="rId5" Type="{REL}vmlDrawing" Target="../drawings/vmlDrawing1.vml"/>'
        f'<Relationship Id="rId6" Type="{REL}image" Target="../media/image1.png"/>'
        f'<Relationship Id="rId7" Type="{HDPHOTO}" Target="../media/hdphoto1.wdp"/>'
        f'<Relationship Id="rId8" Type="{REL}hyperlink" Target="#_ftn1"/>'
        f'<Relationship Id="rId9" Type="{REL}hyperlink" Target="slide2.xml"/>'
        f'<Relationship Id="rId10" Type="{REL}hyperlink" Target="../embeddings/attachment1.txt"/>'
        '</Relationships>').encode())
    changes = {"ppt/slides/slide1.xml": slide, "[Content_Types].xml": types,
               "ppt/slides/_rels/slide1.xml.rels": slide_rels, "ppt/theme/themeOverride1.xml": override,
               "ppt/activeX/activeX1.xml": ACTIVEX, "ppt/activeX/activeX1.bin": CONTROL_STATE,
               "ppt/activeX/_rels/activeX1.xml.rels": rels_typed(("rId1", ACTIVEX_BINARY, "activeX1.bin")),
               "ppt/drawings/vmlDrawing1.vml": VML, "ppt/drawings/legacyDiagramText1.bin": DIAGRAM_TEXT,
               "ppt/drawings/_rels/vmlDrawing1.vml.rels": rels_typed(
                   ("rId1", LEGACY_TEXT, "legacyDiagramText1.bin")),
               "ppt/media/image1.png": ONE_PIXEL, "ppt/media/hdphoto1.wdp": WDP,
               "ppt/embeddings/attachment1.txt": ATTACHMENT}
    if change:
        changes.update(change(changes))
    return rewrite(data, changes)


def rels_typed(*relationships):
    """A relationship part whose types are given whole."""
    items = "".join(f'<Relationship Id="{rid}" Type="{kind}" Target="{target}"/>' for rid, kind, target in relationships)
    return ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f"{items}</Relationships>").encode()


def target_of(parts, owner, rid):
    """The Target text of relationship `rid` of `owner`."""
    folder, name = owner.rsplit("/", 1)
    return re.search(rf'<Relationship Id="{rid}" [^>]*Target="([^"]*)"', parts[f"{folder}/_rels/{name}.rels"].decode()).group(1)


def test_theme_overrides_controls_legacy_text_hd_photos_and_links_come_along_in_parts_of_their_own():
    source = Presentation.from_bytes(carried_deck())
    prs = Presentation()
    for _ in range(2):
        new, diagnostics = prs.slides.import_slides(source)
        assert len(new) == 2 and diagnostics == ()
    assert validation_findings(source) == (1, []) and validation_findings(prs) == (2, [])
    data = prs.to_bytes()
    parts = entries(data)
    override = entries(source.to_bytes())["ppt/theme/themeOverride1.xml"]
    carried = []
    for first, second in (("ppt/slides/slide1.xml", "slide2.xml"), ("ppt/slides/slide3.xml", "slide4.xml")):
        theme, control, drawing, photo = (related(parts, first, REL + "themeOverride"),
                                          related(parts, first, REL + "control"),
                                          related(parts, first, REL + "vmlDrawing"), related(parts, first, HDPHOTO))
        binary, text = related(parts, control, ACTIVEX_BINARY), related(parts, drawing, LEGACY_TEXT)
        assert (parts[theme], parts[control], parts[binary]) == (override, ACTIVEX, CONTROL_STATE)
        assert (parts[drawing], parts[text], parts[photo]) == (VML, DIAGRAM_TEXT, WDP)
        assert photo.endswith(".wdp")
        # The place in the slide stays as written, the jump follows its
        # slide, the attachment is a part of its own.
        assert target_of(parts, first, "rId8") == "#_ftn1"
        assert target_of(parts, first, "rId9") == second
        attachment = posixpath.normpath(posixpath.join("ppt/slides", target_of(parts, first, "rId10")))
        assert parts[attachment] == ATTACHMENT
        assert b'r:embed="rId7"' in parts[first] and b'<p:control spid="_x0000_s1025"' in parts[first]
        carried += [theme, control, binary, drawing, text, attachment]
    # Each import copies them anew; equal HD Photos are stored once.
    assert len(set(carried)) == 12
    assert related(parts, "ppt/slides/slide1.xml", HDPHOTO) == related(parts, "ppt/slides/slide3.xml", HDPHOTO)
    types = parts["[Content_Types].xml"].decode()
    for content_type in ("themeOverride+xml", "activeX+xml", "vnd.ms-office.activeX\"", "legacyDiagramText",
                         "image/vnd.ms-photo", "text/plain"):
        assert content_type in types
    reopened = Presentation.from_bytes(data)
    assert validation_findings(reopened) == (2, [])
    assert [texts(s)[0] for s in reopened.slides] == ["Carried", "Target", "Carried", "Target"]


def test_an_internal_hyperlink_jump_whose_slide_stays_behind_is_dropped_and_reported():
    source = Presentation.from_bytes(carried_deck())
    prs = Presentation()
    _, diagnostics = prs.slides.import_slides(source, [0])
    assert diagnostics == ("source slide 0 owner /ppt/slides/slide1.xml relationship rId9 target "
                           "/ppt/slides/slide2.xml: dropped unmapped slide jump",)
    parts = entries(prs.to_bytes())
    assert b'<a:hlinkClick r:id="" action="ppaction://noaction"/>' in parts["ppt/slides/slide1.xml"]
    assert 'Id="rId9"' not in parts["ppt/slides/_rels/slide1.xml.rels"].decode()
    assert target_of(parts, "ppt/slides/slide1.xml", "rId8") == "#_ftn1"
    assert validation_findings(prs) == (1, [])


@pytest.mark.parametrize("name, change, message", [
    ("a control owning more than its binary", lambda parts: {"ppt/activeX/_rels/activeX1.xml.rels": rels_typed(
        ("rId1", ACTIVEX_BINARY, "activeX1.bin"), ("rId2", REL + "tags", "../tags/tag1.xml"))},
     f"/ppt/activeX/activeX1.xml has an internal relationship of type {REL}tags, which is not carried"),
    ("a drawing owning more than its diagram text", lambda parts: {"ppt/drawings/_rels/vmlDrawing1.vml.rels": rels_typed(
        ("rId1", LEGACY_TEXT, "legacyDiagramText1.bin"), ("rId2", REL + "oleObject", "../embeddings/oleObject1.bin"))},
     f"/ppt/drawings/vmlDrawing1.vml has an internal relationship of type {REL}oleObject, which is not carried"),
    ("an HD Photo with relationships", lambda parts: {"ppt/media/_rels/hdphoto1.wdp.rels": rels(
        ("rId1", "image", "image1.png"))},
     "image part /ppt/media/hdphoto1.wdp owns relationships outside the bounded cross-presentation transfer"),
])
def test_parts_of_these_kinds_that_own_more_are_refused(name, change, message):
    assert_import_refused(Presentation.from_bytes(carried_deck(change)), message)


# ---- real decks --------------------------------------------------------------

# The last six hold a theme override, ActiveX controls, diagrams linking to
# slides, an HD Photo, internal hyperlinks and legacy diagram text.
SOURCES = ["stress021.pptx", "aascu.org_hbcu_leadershipsummit_cooper_.pptx", "45545_Comment.pptx",
           "customGeo.pptx", "SmartArt.pptx", "EmbeddedVideo.pptx", "60810.pptx", "keyframes.pptx",
           "stress022.pptx", "bug65523.pptx", "with_japanese.pptx", "PPTWithAttachments.pptm"]


@have_corpus
@pytest.mark.parametrize("destination_name", [None, "layouts.pptx"])
@pytest.mark.parametrize("name", SOURCES)
def test_every_slide_of_a_real_deck_imports_and_duplicates(name, destination_name):
    source = Presentation(CORPUS + name)
    destination = Presentation(CORPUS + destination_name) if destination_name else Presentation()
    places, others = validation_findings(source)
    assert others == [] and destination.validate() == ()
    kept = len(destination.slides)
    new, _ = destination.slides.import_slides(source, layout=destination.slide_layouts[1])
    assert len(new) == len(source.slides) and validation_findings(destination) == (places, [])
    for slide in list(new):
        destination.slides.duplicate(slide)
    assert validation_findings(destination) == (2 * places, [])
    reopened = Presentation.from_bytes(destination.to_bytes())
    assert validation_findings(reopened) == (2 * places, [])
    imported = [texts(s) for s in list(reopened.slides)[kept:]]
    expected = [texts(s) for s in source.slides]
    assert imported == [x for x in expected for _ in (0, 1)]


@have_corpus
def test_real_slides_whose_layout_name_the_destination_lacks_change_neither_deck():
    source = Presentation(CORPUS + "51187.pptx")
    destination = Presentation()
    source_bytes, destination_bytes = source.to_bytes(), destination.to_bytes()
    with pytest.raises(quarn.QuarnError) as info:
        destination.slides.import_slides(source)
    assert str(info.value) == ('import slide failed: this presentation has no layout named "Title and Table", '
                               "pass the destination layout")
    assert source.to_bytes() == source_bytes and destination.to_bytes() == destination_bytes


@have_corpus
def test_a_real_diagram_keeps_the_jumps_to_slides_that_come_along_and_drops_the_others():
    source = Presentation(CORPUS + "stress022.pptx")
    alone = Presentation()
    _, diagnostics = alone.slides.import_slides(source, [1], layout=alone.slide_layouts[1])
    # Its data part jumps to five slides that stay behind.
    jumps = [line for line in diagnostics if "owner /ppt/diagrams/data1.xml" in line]
    assert [re.search(r"target (\S+):", line).group(1) for line in jumps] == [
        "/ppt/slides/slide13.xml", "/ppt/slides/slide11.xml", "/ppt/slides/slide10.xml", "/ppt/slides/slide4.xml",
        "/ppt/slides/slide12.xml"]
    parts = entries(alone.to_bytes())
    data = related(parts, "ppt/slides/slide1.xml", REL + "diagramData")
    assert b"hlinksldjump" not in parts[data] and b'action="ppaction://noaction"' in parts[data]
    assert alone.validate() == ()
    whole = Presentation()
    _, diagnostics = whole.slides.import_slides(source, layout=whole.slide_layouts[1])
    assert not [line for line in diagnostics if "owner /ppt/diagrams/" in line]
    parts = entries(whole.to_bytes())
    data = related(parts, "ppt/slides/slide2.xml", REL + "diagramData")
    folder, name = data.rsplit("/", 1)
    assert sorted(re.findall(r'Target="\.\./slides/(slide\d+)\.xml"', parts[f"{folder}/_rels/{name}.rels"].decode())) == [
        "slide10", "slide11", "slide12", "slide13", "slide4"]
    assert whole.validate() == ()


@have_corpus
def test_a_jump_of_a_real_slide_imported_alone_is_reported():
    source = Presentation(CORPUS + "shapes.pptx")
    destination = Presentation()
    _, diagnostics = destination.slides.import_slide_with_diagnostics(source.slides[4], destination.slide_layouts[1])
    assert diagnostics == ("source slide 4 owner /ppt/slides/slide5.xml relationship rId3 target "
                           "/ppt/slides/slide2.xml: dropped unmapped slide jump",)
    assert b'<a:hlinkClick r:id="" action="ppaction://noaction"/>' in entries(destination.to_bytes())[
        "ppt/slides/slide1.xml"]


# ---- LibreOffice reads the results -------------------------------------------

# The smaller real decks: converting the two large ones would add a minute.
# The last two hold an HD Photo and internal hyperlinks to places.
CONVERTED = ["aascu.org_hbcu_leadershipsummit_cooper_.pptx", "45545_Comment.pptx", "SmartArt.pptx",
             "EmbeddedVideo.pptx", "bug65523.pptx", "with_japanese.pptx"]


def _letters(text):
    # Letters and digits only: the PDF's text may reorder marks and
    # punctuation around right-to-left words.
    return "".join(c for c in text if c.isalnum())


@pytest.fixture(scope="module")
def converted(tmp_path_factory):
    """Each import result converted to PDF by LibreOffice in one run."""
    import shutil
    if shutil.which("soffice") is None or shutil.which("pdftotext") is None:
        pytest.skip("soffice or pdftotext is not installed")
    folder = tmp_path_factory.mktemp("imported")
    results = {}
    names = [name for name in CONVERTED if os.path.exists(CORPUS + name)]
    for name in names:
        destination = Presentation()
        destination.slides.import_slides(Presentation(CORPUS + name), layout=destination.slide_layouts[1])
        path = folder / name
        destination.save(path)
        results[name] = (path, visible_titles(destination))
    own = Presentation()
    own.slides.import_slides(titled("First title", "Second title", "Third title", notes=True))
    own.save(folder / "own.pptx")
    results["own.pptx"] = (folder / "own.pptx", visible_titles(own))
    linked = Presentation()
    linked.slides.import_slides(Presentation.from_bytes(linked_deck()))
    linked.save(folder / "linked.pptx")
    results["linked.pptx"] = (folder / "linked.pptx", visible_titles(linked))
    carried = Presentation()
    carried.slides.import_slides(Presentation.from_bytes(carried_deck()))
    carried.save(folder / "carried.pptx")
    results["carried.pptx"] = (folder / "carried.pptx", visible_titles(carried))
    convert_to_pdf(folder, [path for path, _ in results.values()])
    return results


@pytest.mark.parametrize("name", [*CONVERTED, "own.pptx", "linked.pptx", "carried.pptx"])
def test_libreoffice_shows_every_imported_slide_with_its_title(converted, name):
    if name not in converted:
        pytest.skip("source deck is not available")
    path, titles = converted[name]
    assert_pages_show_titles(path.with_suffix(".pdf"), titles, _letters)


# ---- embedded fonts ------------------------------------------------------------

def _font_deck(embedded=None, active=None, typeface="Quarn Test", slides=1):
    """A deck whose slides' text uses `typeface`, with `embedded` (a list of
    (name, font bytes)) embedded and embed_true_type_fonts set to `active`."""
    from test_embedded_fonts import LICENSE
    run = (f'<p:sp><p:nvSpPr><p:cNvPr id="2" name="Text"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>'
           f'<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"><a:latin typeface="{typeface}"/>'
           f'</a:rPr><a:t>Text in {typeface}</a:t></a:r></a:p></p:txBody></p:sp>')
    prs = deck([SlideSpec(run) for _ in range(slides)])
    for name, font in embedded or []:
        prs.embed_font(name, font, license=LICENSE)
    if active is not True:
        prs.embed_true_type_fonts = active
    return prs


def _fonts():
    pytest.importorskip("fontTools")
    from test_embedded_fonts import FONT, FONT_2
    return FONT, FONT_2


@pytest.mark.parametrize("case", ["copied", "unused", "shared", "beside another"])
def test_embedded_fonts_of_used_typefaces_come_along(case):
    font, other = _fonts()
    source = _font_deck([("Quarn Test", font)], True, typeface="Unused" if case == "unused" else "Quarn Test")
    destination = {"copied": lambda: titled("D"), "unused": lambda: titled("D"),
                   "shared": lambda: _font_deck([("Quarn Test", font)], True, slides=0),
                   "beside another": lambda: _font_deck([("Other", other)], True, slides=0)}[case]()
    parts_before = [n for n in entries(destination.to_bytes()) if n.startswith("ppt/fonts/")]
    destination.slides.import_slides(source)
    parts_after = [n for n in entries(destination.to_bytes()) if n.startswith("ppt/fonts/")]
    names = [f.typeface for f in destination.embedded_fonts]
    expected = {"copied": ["Quarn Test"], "unused": [], "shared": ["Quarn Test"],
                "beside another": ["Other", "Quarn Test"]}[case]
    assert names == expected
    assert len(parts_after) - len(parts_before) == (1 if case in ("copied", "beside another") else 0)
    assert destination.embed_true_type_fonts is (None if case == "unused" else True)
    assert destination.validate() == ()


@pytest.mark.parametrize("source_fonts, source_active, destination_fonts, destination_active, message", [
    ([], None, [("Quarn Test", 0)], True,
     "inactive source font appearance conflicts with destination active stored program"),
    ([("Quarn Test", 0)], True, [("Other", 1)], None,
     "activating imported fonts would activate unrelated inactive destination programs"),
    ([("Quarn Test", 0)], True, [("Quarn Test", 1)], True,
     "imported font Quarn Test face Regular conflicts with destination stored program"),
])
def test_font_disagreements_refuse_the_import(source_fonts, source_active, destination_fonts,
                                              destination_active, message):
    fonts = _fonts()
    source = _font_deck([(n, fonts[k]) for n, k in source_fonts], source_active)
    destination = _font_deck([(n, fonts[k]) for n, k in destination_fonts], destination_active, slides=0)
    before = destination.to_bytes()
    with pytest.raises(quarn.QuarnError, match=f"^{re.escape(message)}$"):
        destination.slides.import_slides(source)
    assert destination.to_bytes() == before


# ---- classic comments ----------------------------------------------------------

@have_corpus
def test_classic_comments_merge_their_authors_and_number_on():
    source = Presentation(CORPUS + "45545_Comment.pptx")
    destination = Presentation()
    for _ in range(2):
        destination.slides.import_slides(source, layout=destination.slide_layouts[1])
    parts = entries(destination.to_bytes())
    authors = [name for name in parts if re.fullmatch(r"ppt/commentAuthors\d*\.xml", name)]
    assert authors == ["ppt/commentAuthors1.xml"]
    listed = re.findall(r'<p:cmAuthor id="(\d+)" name="([^"]+)"[^>]*lastIdx="(\d+)"', parts[authors[0]].decode())
    assert listed == [("0", "XPVMWARE01", "4")]
    numbers = sorted(int(n) for name, data in parts.items() if name.startswith("ppt/comments/")
                     for n in re.findall(rb'<p:cm authorId="0"[^>]*idx="(\d+)"', data))
    assert numbers == [1, 2, 3, 4]
    assert destination.validate() == ()


@have_corpus
@pytest.mark.parametrize("change, message", [
    ({"ppt/slides/_rels/slide1.xml.rels": lambda rels: rels.replace(
        b"</Relationships>", b'<Relationship Id="rIdC2" Type="http://schemas.openxmlformats.org/officeDocument/'
                             b'2006/relationships/comments" Target="../comments/comment2.xml"/></Relationships>')},
     "/ppt/slides/slide1.xml: found 2 relationships of type "
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments, expected at most one"),
    ({"ppt/_rels/presentation.xml.rels": lambda rels: re.sub(rb'<Relationship [^>]*commentAuthors"[^>]*/>', b"",
                                                            rels)},
     "malformed PresentationML part /ppt/presentation.xml: classic comments have no commentAuthors relationship"),
])
def test_classic_comments_the_import_cannot_merge(change, message):
    data = open(CORPUS + "45545_Comment.pptx", "rb").read()
    parts = entries(data)
    source = Presentation.from_bytes(rewrite(data, {name: edit(parts[name]) for name, edit in change.items()}))
    destination = Presentation()
    before = destination.to_bytes()
    with pytest.raises(quarn.QuarnError) as info:
        destination.slides.import_slides(source, layout=destination.slide_layouts[1])
    assert str(info.value) == message and destination.to_bytes() == before


# ---- pictures whose image part is missing ------------------------------------

def slide_part_name(parts, index):
    """The part name of slide `index`, from the presentation's own list."""
    ids = re.findall(r'<p:sldId [^>]*r:id="([^"]+)"', parts["ppt/presentation.xml"].decode())
    main_rels = parts["ppt/_rels/presentation.xml.rels"].decode()
    target = re.search(rf'<Relationship Id="{ids[index]}" [^>]*Target="([^"]*)"', main_rels).group(1)
    return posixpath.normpath(posixpath.join("/ppt", target))


def picture_target(parts, owner, rid):
    """The part relationship `rid` of `owner` resolves to."""
    return posixpath.normpath(posixpath.join(posixpath.dirname(owner), target_of(parts, owner.lstrip("/"), rid)))


def dangling_deck(target, media=None):
    """One slide whose picture rIdI0 points at `target` (none when None);
    `media` (name to bytes) adds a picture rIdI1 of each."""
    shapes = text_shape(2, para(run("T")))
    relationships = []
    if target is not None:
        shapes += picture(10, "rIdI0")
        relationships.append(("rIdI0", "image", target, False))
    for k, name in enumerate(media or {}):
        shapes += picture(11 + k, f"rIdI{k + 1}")
        relationships.append((f"rIdI{k + 1}", "image", f"../media/{name}", False))
    return export_deck_bytes([shapes], relationships={1: relationships},
                             media={f"ppt/media/{n}": b for n, b in (media or {}).items()},
                             content_types={"png": "image/png"})


def copy_of_first(job, source, destination):
    """Runs `job` on slide 0 of `source`; gives the deck holding the copy, the
    copy's index and the job's diagnostics (None when it has none)."""
    if job == "duplicate":
        copy = source.slides.duplicate(source.slides[0])
        return source, [s.slide_id for s in source.slides].index(copy.slide_id), None
    _, diagnostics = destination.slides.import_slides(source, keep_source_formatting=job == "import kept")
    return destination, len(destination.slides) - 1, diagnostics


def slide_views(prs, index):
    """What rendering and the HTML export say about slide `index`."""
    _, drawn = prs.render_slide_to_png_with_diagnostics(index, 48)
    prefix = f"slide {index + 1}/"
    exported = [line[len(prefix):] for line in prs.export_html().diagnostics if line.startswith(prefix)]
    return drawn, exported


JOBS = ["duplicate", "import", "import kept"]


@pytest.mark.parametrize("job", JOBS)
@pytest.mark.parametrize("target", ["NULL", "../media/gone.png"])
def test_a_picture_whose_image_part_is_missing_is_carried_dangling(job, target):
    source_bytes = dangling_deck(target, {"a.png": png()})
    expected = slide_views(Presentation.from_bytes(source_bytes), 0)
    assert any("missing picture media" in line for line in expected[0])
    assert any("picture image omitted" in line for line in expected[1])
    missing = posixpath.normpath(posixpath.join("/ppt/slides", target))
    prs, index, diagnostics = copy_of_first(job, Presentation.from_bytes(source_bytes), Presentation())
    parts = entries(prs.to_bytes())
    copy = slide_part_name(parts, index)
    assert picture_target(parts, copy, "rIdI0") == missing and missing.lstrip("/") not in parts
    # The picture that has its image still shows it.
    assert parts[picture_target(parts, copy, "rIdI1").lstrip("/")] == png()
    # A duplicate sits beside its source, whose views it must match there.
    if job == "duplicate":
        expected = slide_views(prs, 0)
    assert slide_views(prs, index) == expected
    pdf, drawn = prs.to_pdf_with_diagnostics()
    assert pdf.startswith(b"%PDF-") and any("missing picture media" in line for line in drawn)
    if diagnostics is not None:
        assert diagnostics == (f"source slide 0 owner /ppt/slides/slide1.xml relationship rIdI0 target {missing}: "
                               "missing picture part carried dangling",)
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert slide_views(reopened, index) == expected


def interned_name(job):
    """The part an import into a fresh deck stores the first picture in."""
    prs = Presentation()
    copy_of_first(job, Presentation.from_bytes(dangling_deck("../media/none.png", {"a.png": png()})), prs)
    parts = entries(prs.to_bytes())
    return picture_target(parts, slide_part_name(parts, len(prs.slides) - 1), "rIdI1")


@pytest.mark.parametrize("job", ["import", "import kept"])
@pytest.mark.parametrize("collision", ["held by the destination", "stored by the import"])
def test_a_dangling_picture_never_shows_a_destination_part_of_its_name(job, collision):
    if collision == "held by the destination":
        taken = "/ppt/media/gone.png"
        destination = Presentation.from_bytes(dangling_deck(None, {"gone.png": png()}))
        source = Presentation.from_bytes(dangling_deck("../media/gone.png"))
    else:
        # The import's own picture lands on the name the dangling one gives.
        taken = interned_name(job)
        destination = Presentation()
        source = Presentation.from_bytes(dangling_deck(posixpath.relpath(taken, "/ppt/slides"), {"a.png": png()}))
    expected = slide_views(source, 0)
    prs, index, diagnostics = copy_of_first(job, source, destination)
    parts = entries(prs.to_bytes())
    copy = slide_part_name(parts, index)
    moved = picture_target(parts, copy, "rIdI0")
    assert taken.lstrip("/") in parts and moved != taken and moved.lstrip("/") not in parts
    assert slide_views(prs, index)[0] == expected[0]
    assert [line.split(": ", 1)[0] for line in slide_views(prs, index)[1]] == \
        [line.split(": ", 1)[0] for line in expected[1]]
    assert diagnostics == (f"source slide 0 owner /ppt/slides/slide1.xml relationship rIdI0 target {taken}: "
                           f"missing picture part carried dangling as {moved}, since the destination has a part "
                           "of that name",)


@pytest.mark.parametrize("job", JOBS)
def test_an_hd_photo_whose_part_is_missing_is_carried_dangling_too(job):
    hdphoto = "http://schemas.microsoft.com/office/2007/relationships/hdphoto"
    data = export_deck_bytes([text_shape(2, para(run("T")))],
                             relationships={1: [("rIdH", hdphoto, "../media/gone.wdp", False)]})
    prs, index, diagnostics = copy_of_first(job, Presentation.from_bytes(data), Presentation())
    parts = entries(prs.to_bytes())
    assert picture_target(parts, slide_part_name(parts, index), "rIdH") == "/ppt/media/gone.wdp"
    assert "ppt/media/gone.wdp" not in parts
    line = "source slide 0 owner /ppt/slides/slide1.xml relationship rIdH target /ppt/media/gone.wdp: " \
           "missing picture part carried dangling"
    assert diagnostics == (None if job == "duplicate" else (line,))


@pytest.mark.parametrize("job", ["import", "import kept"])
def test_other_parts_that_are_missing_are_still_refused(job):
    chart = REL + "chart"
    data = export_deck_bytes([text_shape(2, para(run("T")))], relationships={1: [("rIdC", chart, "../charts/none.xml", False)]})
    source = Presentation.from_bytes(data)
    with pytest.raises(quarn.QuarnError, match="none.xml"):
        copy_of_first(job, source, Presentation())
