"""The bookkeeping of an edit does not grow with the deck: the ledger's work
counter (owner records visited, copied, moved or given a new place, index
entries written) advances by the same amount for the same edit on a deck
of 10 report slides and on one of 500. The edits are those of building a
deck in bulk, on the newest slide, and the same edits on a slide in the
middle of the deck, whose owners have other slides' on both sides, with
the slide list edits that move every later slide."""

import itertools
import re

import pytest

from export_decks import png

from quarn import Presentation
from quarn import _quarn_testing as t

import shape_fixtures as f
from package_entries import entries, rewrite
from slide_decks import SlideSpec, deck, deck_bytes

TITLE_ONLY = 6
INCH = 914400


def report_slide(page):
    shapes = [f.sp(2, "Title 1", ph='type="title"', preset=None, text=f"Report page {page}")]
    shapes += [f.sp(3 + k, text_box=True, transform=f.xfrm((k * INCH, INCH), (INCH, INCH)),
                    text=f"Figure {k} of page {page}") for k in range(5)]
    shapes.append(f.table(8, [[f"r{r} c{c}" for c in range(3)] for r in range(4)]))
    return SlideSpec("".join(shapes), layout=TITLE_ONLY)


@pytest.fixture(scope="module")
def decks():
    return {count: [report_slide(i) for i in range(count)] for count in (10, 500)}


def last_slide(prs):
    return prs.slides[len(prs.slides) - 1]


def middle(prs):
    return len(prs.slides) // 2


def middle_slide(prs):
    return prs.slides[middle(prs)]


def middle_figure(prs):
    """A text of the middle slide found nowhere else: no page number of
    these decks begins with another's digits and goes on."""
    return f"Figure 1 of page {middle(prs)}"


IMAGE = png(3, 2)


class ChartInput:
    """What add_chart reads: categories, series and a number format."""

    def _data(self):
        return ["A", "B"], [("S", [1.0, 2.0])], None


def add_known_picture(prs):
    # The image is in the deck already after the first call.
    middle_slide(prs).shapes.add_picture(IMAGE, INCH, INCH)


# Edits that must change something on every call draw from this.
CALLS = itertools.count()


def renamed(xml):
    """The XML with its first name a new one."""
    return re.sub(r'name="[^"]*"', f'name="Renamed {next(CALLS)}"', xml, count=1)


def replace_element(element):
    element.replace_xml(renamed(element.xml))


EDITS = {
    "add_textbox": lambda prs: last_slide(prs).shapes.add_textbox(INCH, INCH, INCH, INCH),
    "add_table": lambda prs: last_slide(prs).shapes.add_table(2, 2, INCH, INCH, INCH, INCH),
    "add_slide": lambda prs: prs.slides.add_slide(prs.slide_layouts[TITLE_ONLY - 1]),
    "text_frame.text": lambda prs: setattr(last_slide(prs).shapes[2].text_frame, "text", "new\ntext"),
    "cell.text": lambda prs: setattr(last_slide(prs).shapes[6].table.cell(1, 2), "text", "cell"),
    "title text": lambda prs: setattr(last_slide(prs).shapes.title, "text", "A new title"),
    "middle add_textbox": lambda prs: middle_slide(prs).shapes.add_textbox(INCH, INCH, INCH, INCH),
    "middle add_shape": lambda prs: middle_slide(prs).shapes.add_shape("rect", INCH, INCH, INCH, INCH),
    "middle add_table": lambda prs: middle_slide(prs).shapes.add_table(2, 2, INCH, INCH, INCH, INCH),
    "middle add_picture": add_known_picture,
    "middle text_frame.text": lambda prs: setattr(middle_slide(prs).shapes[2].text_frame, "text", "new\ntext"),
    "middle add_slide_at": lambda prs: prs.slides.add_slide_at(prs.slide_layouts[TITLE_ONLY - 1], middle(prs)),
    "middle remove": lambda prs: prs.slides.remove(middle_slide(prs)),
    "middle last shape removed": lambda prs: middle_slide(prs).shapes.remove(middle_slide(prs).shapes[-1]),
    "middle first shape removed": lambda prs: middle_slide(prs).shapes.remove(middle_slide(prs).shapes[0]),
    "middle add_chart": lambda prs: middle_slide(prs).shapes.add_chart(51, INCH, INCH, INCH, INCH, ChartInput()),
    "middle shapes grouped": lambda prs: middle_slide(prs).shapes.group(list(middle_slide(prs).shapes)[1:3]),
    "middle shape moved to the back": lambda prs: middle_slide(prs).shapes.move(-1, 0),
    "middle duplicate": lambda prs: prs.slides.duplicate(middle_slide(prs)),
    "middle notes text": lambda prs: setattr(middle_slide(prs), "notes_text", "speaker notes"),
    "middle notes frame text":
        lambda prs: setattr(middle_slide(prs).notes_slide.notes_text_frame, "text", f"notes {next(CALLS)}"),
    "notes slide made": lambda prs: prs.slides[3 + next(CALLS) % 5].notes_slide,
    "middle shape replace_xml": lambda prs: replace_element(middle_slide(prs).shapes[2].element),
    "middle slide replace_xml": lambda prs: replace_element(middle_slide(prs).element),
    "middle try_replace_text": lambda prs: middle_slide(prs).try_replace_text(f"r{next(CALLS) % 4} c0", "cell"),
    "middle replace_text": lambda prs: prs.replace_text(middle_figure(prs), middle_figure(prs), expect=1),
    "middle replace_all": lambda prs: prs.replace_all([(middle_figure(prs), middle_figure(prs) + "!", 1)]),
    "middle add_field": lambda prs: middle_slide(prs).shapes[2].text_frame.paragraphs[0].add_field("slidenum"),
    "middle footer": lambda prs: setattr(middle_slide(prs).header_footer, "footer", f"Footer {next(CALLS)}"),
}

# Moves carry every slide's owners as they are: no record is visited, and
# the slides that change places learn theirs when next read.
MOVES = {
    "move to the front": lambda prs: prs.slides.move(middle(prs), 0),
    "move to the end": lambda prs: prs.slides.move(1, len(prs.slides) - 1),
}


def work_of(slides, edit):
    """The counter's advance over one edit, after one earlier edit of the
    same kind (so that what a first edit builds once is not counted)."""
    prs = deck(slides)
    edit(prs)
    before = t.ledger_work(prs)
    revision = t.document_revision(prs)
    edit(prs)
    assert t.document_revision(prs) == revision + 1
    return t.ledger_work(prs) - before


def advance_of(slides, edit, counter, earlier=1):
    """`counter`'s advance over one edit, after `earlier` edits of the same
    kind; `slides` are the deck's slides, or the bytes of a package."""
    prs = Presentation.from_bytes(slides) if isinstance(slides, bytes) else deck(slides)
    for _ in range(earlier):
        edit(prs)
    before = counter(prs)
    edit(prs)
    return counter(prs) - before


@pytest.mark.parametrize("name", EDITS)
def test_edit_work_does_not_grow_with_the_deck(decks, name):
    small, large = (work_of(decks[count], EDITS[name]) for count in (10, 500))
    assert small > 0
    assert large == small


def test_ungroup_work_does_not_grow_with_the_deck(decks):
    def work(slides):
        prs = deck(slides)
        shapes = middle_slide(prs).shapes
        shapes.group(list(shapes)[1:3]).ungroup()
        group = shapes.group(list(shapes)[1:3])
        before = t.ledger_work(prs)
        members = group.ungroup()
        assert [shape.name for shape in members] == [shapes[1].name, shapes[2].name]
        return t.ledger_work(prs) - before

    small, large = work(decks[10]), work(decks[500])
    assert small > 0
    assert large == small


@pytest.mark.parametrize("name", MOVES)
def test_a_slide_move_touches_no_owner_record(decks, name):
    assert [work_of(decks[count], MOVES[name]) for count in (10, 500)] == [0, 0]


# Every slide list edit changes the main part's list of slide relationships
# (a move changes none): its entries are shared with the last commit and
# told apart by identity, never copied or compared one by one.
SLIDE_LIST_EDITS = {name: EDITS[name] for name in (
    "add_slide", "middle add_slide_at", "middle remove", "middle duplicate")} | MOVES


@pytest.mark.parametrize("name", SLIDE_LIST_EDITS)
def test_slide_list_edits_copy_no_relationship_per_slide(decks, name):
    small, large = (advance_of(decks[count], SLIDE_LIST_EDITS[name], t.relationship_list_work) for count in (10, 500))
    assert large == small


# A slide list edit writes the entries it changed into the last bytes of the
# presentation part, and the commit keeps the model it wrote them from: no
# entry is written or read back once per slide.
@pytest.mark.parametrize("name", SLIDE_LIST_EDITS)
def test_slide_list_edits_write_and_read_no_slide_id_per_slide(decks, name):
    small, large = (advance_of(decks[count], SLIDE_LIST_EDITS[name], t.id_list_entry_work) for count in (10, 500))
    assert large == small


# Making a notes slide checks the deck's notes-master list, which lies among
# the children of the presentation part kept as read: the check writes no
# slide id, however many the deck holds.
def test_a_notes_slide_made_writes_no_slide_id_per_slide(decks):
    made = EDITS["notes slide made"]
    small, large = (advance_of(decks[count], made, t.id_list_entry_work) for count in (10, 500))
    assert large == small


# A slide list edit copies the chunks of the id list it changes and shares
# the rest with the model it was made from; the splice of the part's bytes
# steps over the shared chunks whole. (Ten slides make one chunk, where an
# edit across two places touches one chunk less: the lists compared here
# are both long.)
@pytest.mark.parametrize("name", SLIDE_LIST_EDITS)
def test_slide_list_edits_share_the_slide_id_list(decks, name):
    hundred = [report_slide(i) for i in range(100)]
    small, large = (advance_of(slides, SLIDE_LIST_EDITS[name], t.slide_id_chunks_handled)
                    for slides in (hundred, decks[500]))
    assert small > 0
    assert large == small


# An import appends its relationships to the main part's list, which a
# large deck makes hundreds long: a later import reads the part's bytes it
# appends and none it kept. (Decks of 100 and 500 slides, so that the new
# slides' names and Ids are as long on both.)
def test_a_later_import_reads_no_relationship_per_slide(decks):
    source = deck([report_slide(i) for i in range(3)])

    def import_one(prs):
        prs.slides.import_slides(source, [1], layout=prs.slide_layouts[TITLE_ONLY - 1])

    hundred = [report_slide(i) for i in range(100)]
    small, large = (advance_of(slides, import_one, t.relationships_bytes_read) for slides in (hundred, decks[500]))
    assert small > 0
    assert large == small


# The first import into a freshly opened deck reads no more of the main
# part's relationships than a later one: the layout of a part read at open
# is known as that of a part an import wrote.
def test_a_first_import_reads_no_relationship_per_slide(decks):
    source = deck([report_slide(i) for i in range(3)])

    def first_import(slides):
        prs = deck(slides)
        middle_slide(prs).shapes[2].left += 12700  # a publication, which sets the counter
        before = t.relationships_bytes_read(prs)
        prs.slides.import_slides(source, [1], layout=prs.slide_layouts[TITLE_ONLY - 1])
        return t.relationships_bytes_read(prs) - before

    hundred = [report_slide(i) for i in range(100)]
    small, large = first_import(hundred), first_import(decks[500])
    assert small > 0
    assert large == small


def sectioned(slides, per=5):
    """The deck of `slides` with a section of every `per` slides, as
    PowerPoint writes them."""
    data = deck_bytes(slides)
    main = entries(data)["ppt/presentation.xml"].decode()
    ids = re.findall(r'<p:sldId id="(\d+)"', main)
    sections = "".join(
        f'<p14:section name="Part {k}" id="{{{k:08X}-2222-4333-8444-555555555555}}"><p14:sldIdLst>'
        + "".join(f'<p14:sldId id="{i}"/>' for i in ids[k * per:(k + 1) * per]) + "</p14:sldIdLst></p14:section>"
        for k in range(len(ids) // per))
    ext = ('<p:extLst><p:ext uri="{521415D9-36F7-43E2-AB2F-B90AF26B5E84}"><p14:sectionLst '
           'xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main">'
           f"{sections}</p14:sectionLst></p:ext></p:extLst>")
    return rewrite(data, {"ppt/presentation.xml": main.replace("</p:presentation>", ext + "</p:presentation>").encode()})


SECTION_EDITS = {name: EDITS[name] for name in ("add_slide", "middle add_slide_at", "middle remove",
                                                "middle duplicate")} | MOVES
SECTION_EDITS["middle import"] = lambda prs: prs.slides.import_slides(
    deck([report_slide(0)]), [0], layout=prs.slide_layouts[TITLE_ONLY - 1], index=middle(prs))


# A slide list edit of a deck with sections reads and writes again only the
# sections it changed; the others keep the bytes they were written as, and
# read back as the sections they were (sections of 5 slides: 20 of them in
# 100 slides, 100 in 500).
@pytest.mark.parametrize("name", SECTION_EDITS)
def test_slide_list_edits_read_and_write_only_the_sections_they_change(decks, name):
    from quarn import Presentation

    hundred = [report_slide(i) for i in range(100)]
    works = []
    for slides in (hundred, decks[500]):
        prs = Presentation.from_bytes(sectioned(slides))
        SECTION_EDITS[name](prs)
        before, sections = t.section_entry_work(prs), [s.slide_ids for s in prs.sections]
        SECTION_EDITS[name](prs)
        works.append(t.section_entry_work(prs) - before)
        assert [s.slide_ids for s in prs.sections] != sections
    assert works[0] == works[1]


# A slide list edit that changes sections writes the slide entries it
# changed and the section list into the part's last bytes, and the commit
# reads back the section list alone: no slide id is written or read once
# per slide.
@pytest.mark.parametrize("name", SECTION_EDITS)
def test_section_edits_write_and_read_no_slide_id_per_slide(decks, name):
    small, large = (advance_of(sectioned(decks[count]), SECTION_EDITS[name], t.id_list_entry_work)
                    for count in (10, 500))
    assert small > 0
    assert large == small


def test_moved_slides_hold_the_ledger_a_whole_inventory_makes(decks):
    kept, whole = deck(decks[10]), deck(decks[10])
    t.keep_unchanged_registry(whole, False)
    for edit in MOVES.values():
        for prs in (kept, whole):
            edit(prs)
            edit(prs)
    # Every record at its slide's new place, and edits there land on that
    # slide.
    assert t.document_ledger(kept) == t.document_ledger(whole)
    for k, slide in enumerate(kept.slides):
        slide.shapes[2].text_frame.text = f"moved {k}"
    assert [s.shapes[2].text_frame.text for s in kept.slides] == [f"moved {k}" for k in range(10)]
    assert t.ledger_index_check(kept) == (True, True, True, True)


# The reopen after a slide list edit carries every slide entry the edit did
# not make as committed, moved or not: it resolves the new slide alone.
@pytest.mark.parametrize("name, resolved", [
    ("add_slide", 1), ("middle add_slide_at", 1), ("middle remove", 0), ("middle duplicate", 1),
    ("move to the front", 0), ("move to the end", 0)])
def test_slide_list_edits_resolve_no_slide_entry_they_kept(decks, name, resolved):
    edit = SLIDE_LIST_EDITS[name]
    assert [advance_of(decks[count], edit, t.slide_entries_resolved) for count in (10, 500)] == [resolved] * 2


# Each with the copies its first edit makes, given the shapes the slide
# held: a text, frame or grid edit copies the others from the bytes read;
# an addition copies them all into the text it reads shape ids from, and
# from there into its store.
FIRST_EDITS = {
    "add_textbox": (lambda slide: slide.shapes.add_textbox(INCH, INCH, INCH, INCH), lambda held: 2 * held),
    "text_frame.text": (lambda slide: setattr(slide.shapes[2].text_frame, "text", "new\ntext"),
                        lambda held: held - 1),
    "shape.left": (lambda slide: setattr(slide.shapes[2], "left", slide.shapes[2].left + 12700),
                   lambda held: held - 1),
    "shape.rotation": (lambda slide: setattr(slide.shapes[3], "rotation", slide.shapes[3].rotation + 1),
                       lambda held: held - 1),
    "table row": (lambda slide: slide.shapes[6].table.rows.add_row(), lambda held: held - 1),
}


def recolour(shape):
    """A solid fill of a colour other than the one it had."""
    fill = shape.fill
    fill.solid()
    fill.fore_color.rgb = "302010" if str(fill.fore_color.rgb) == "102030" else "102030"


# A frame, grid or fill edit is made on the edited copy and published as it
# stands: the slide is not written out and read back.
READ_NOTHING_BACK = {name: FIRST_EDITS[name][0] for name in ("shape.left", "shape.rotation", "table row")}
READ_NOTHING_BACK["fill colour"] = lambda slide: recolour(slide.shapes[3])
READ_NOTHING_BACK["cell fill colour"] = lambda slide: recolour(slide.shapes[6].table.cell(1, 1))
# A picture goes into the tree, its image and relationship into the package.
READ_NOTHING_BACK["picture added"] = lambda slide: slide.shapes.add_picture(IMAGE, INCH, INCH)
READ_NOTHING_BACK["new picture added"] = lambda slide: slide.shapes.add_picture(
    png(2, 2, (next(CALLS) % 256, 5, 7)), INCH, INCH)


@pytest.mark.parametrize("name", READ_NOTHING_BACK)
def test_frame_grid_and_fill_edits_read_nothing_back(decks, name):
    edit = READ_NOTHING_BACK[name]
    assert advance_of(decks[10], lambda prs: edit(middle_slide(prs)), t.read_back_bytes_scanned) == 0


def tree_writes_of(prs, index, edit):
    """The shapes the writes of slide `index`'s tree write and copy over one
    edit of it."""
    written, copied = t.shape_tree_writes(prs, index)
    edit(prs.slides[index])
    now_written, now_copied = t.shape_tree_writes(prs, index)
    return now_written - written, now_copied - copied


# The first edit of a slide after opening writes only the shape it changed
# or added, and copies the others' bytes from those it read, as a later
# edit copies them from the last write; the first edit of another slide
# does what the first did. Nothing of it depends on the rest of the deck.
@pytest.mark.parametrize("name", FIRST_EDITS)
def test_a_first_edit_writes_only_the_shape_it_changed_whatever_the_deck(decks, name):
    edit, copies = FIRST_EDITS[name]
    works = []
    for count in (10, 500):
        prs = deck(decks[count])
        index = middle(prs)
        held = len(prs.slides[index].shapes)
        first = tree_writes_of(prs, index, edit)
        later = tree_writes_of(prs, index, edit)
        other = tree_writes_of(prs, index + 1, edit)
        works.append((held, first, later, other))
    assert works[0] == works[1]
    held, first, later, other = works[0]
    assert first == (1, copies(held))
    assert later[0] == 1
    assert other == first


# Reading a shape, a table's flags, cells and rows included, changes
# nothing in the tree the document's models share: the next edit copies
# that shape's bytes as it would have without the read.
READS = {
    "table flags": lambda slide: slide.shapes[6].table.first_row,
    "cell text": lambda slide: slide.shapes[6].table.cell(1, 1).text,
    "rows": lambda slide: len(slide.shapes[6].table.rows),
    "text and position": lambda slide: (slide.shapes[2].text_frame.text, slide.shapes[2].left),
}


@pytest.mark.parametrize("name", READS)
def test_a_read_leaves_the_next_edit_copying_what_it_read(decks, name):
    works = []
    for read in (lambda slide: None, READS[name]):
        prs = deck(decks[10])
        index = middle(prs)
        read(prs.slides[index])
        works.append(tree_writes_of(prs, index, FIRST_EDITS["add_textbox"][0]))
    assert works[1] == works[0]


def test_a_table_read_and_left_alone_keeps_its_stored_form():
    # Forms the writer would not make: a lower-case colour, an empty
    # element written as a tag pair.
    cell_fill = '<a:tcPr><a:solidFill><a:srgbClr val="4472c4"/></a:solidFill></a:tcPr>'
    stored = f.table(8, [["a", "b"]]).replace("<a:tcPr/>", cell_fill).replace(
        "<a:tblGrid>", "<a:tblPr></a:tblPr><a:tblGrid>")
    prs = Presentation.from_bytes(deck_bytes([SlideSpec(stored, layout=TITLE_ONLY)]))
    table = prs.slides[0].shapes[0].table
    assert (table.first_row, table.cell(0, 1).text, len(table.rows)) == (False, "b", 1)
    prs.slides[0].shapes.add_textbox(INCH, INCH, INCH, INCH)
    written = entries(prs.to_bytes())["ppt/slides/slide1.xml"].decode()
    assert written.count(cell_fill) == 2 and "<a:tblPr></a:tblPr>" in written


def test_a_frame_declaring_its_own_alternate_content_namespace_keeps_its_bytes():
    # As PowerPoint writes an embedded object under a slide root that does
    # not bind mc.
    mc = "http://schemas.openxmlformats.org/markup-compatibility/2006"
    frame = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="2" name="Object 2"/>'
             "<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>"
             '<p:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="914400"/></p:xfrm>'
             '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/presentationml/2006/ole">'
             f'<mc:AlternateContent xmlns:mc="{mc}"><mc:Choice Requires="v"><p:oleObj name="x" r:id="rId1"/>'
             "</mc:Choice><mc:Fallback><p:oleObj name='y'></p:oleObj></mc:Fallback></mc:AlternateContent>"
             "</a:graphicData></a:graphic></p:graphicFrame>")
    data = deck_bytes([SlideSpec(frame, layout=TITLE_ONLY)])
    assert "xmlns:mc" not in entries(data)["ppt/slides/slide1.xml"].decode().split("<p:cSld>")[0]
    prs = Presentation.from_bytes(data)
    prs.slides[0].shapes.add_textbox(INCH, INCH, INCH, INCH)
    assert frame in entries(prs.to_bytes())["ppt/slides/slide1.xml"].decode()


# Edits of one frame's text and its properties, made twice: after opening,
# and after a write of the slide.
TEXT_EDITS = {
    "paragraph font": lambda frame, k: setattr(frame.paragraphs[0].font, "bold", k == 0),
    "run colour": lambda frame, k: setattr(frame.paragraphs[0].runs[0].font.color, "rgb", ("102030", "302010")[k]),
    "word wrap": lambda frame, k: setattr(frame, "word_wrap", k == 1),
    "alignment": lambda frame, k: setattr(frame.paragraphs[0], "alignment", 2 + k),
    "run text": lambda frame, k: setattr(frame.paragraphs[0].runs[0], "text", f"Figure {k}"),
    "fit_text": lambda frame, k: frame.fit_text(max_size=11 - k),
    "run hyperlink": lambda frame, k: setattr(frame.paragraphs[0].runs[0].hyperlink, "address",
                                              f"https://example.com/{k}"),
}


# A shape in forms the writer would not make: a lower-case colour, an empty
# element written as a tag pair.
KEPT_FORM = f.sp(3, transform=f.xfrm((INCH, 0), (INCH, INCH)), text="Kept").replace(
    "<a:avLst/>", '<a:avLst></a:avLst>').replace(
    "</p:spPr>", '<a:solidFill><a:srgbClr val="4472c4"/></a:solidFill></p:spPr>')


@pytest.mark.parametrize("name", TEXT_EDITS)
def test_a_text_edit_keeps_the_stored_form_of_the_shapes_beside_it(name):
    box = f.sp(2, text_box=True, transform=f.xfrm((0, 0), (INCH, INCH)), text="Figure")
    kept = KEPT_FORM
    assert "<a:avLst></a:avLst>" in kept
    # Before the frame, so that a search for it passes the kept shape.
    prs = Presentation.from_bytes(deck_bytes([SlideSpec(kept + box, layout=TITLE_ONLY)]))
    for k in range(2):
        before = entries(prs.to_bytes())["ppt/slides/slide1.xml"]
        TEXT_EDITS[name](prs.slides[0].shapes[1].text_frame, k)
        written = entries(prs.to_bytes())["ppt/slides/slide1.xml"]
        assert written != before and kept.encode() in written


# Edits that follow one made in place before the slide is written again.
LATER_EDITS = {
    "add_textbox": lambda slide: slide.shapes.add_textbox(0, 0, INCH, INCH),
    "shape.left": lambda slide: setattr(slide.shapes[1], "left", 12700),
    "text_frame.text": lambda slide: setattr(slide.shapes[1].text_frame, "text", "new"),
    "slide footer": lambda slide: setattr(slide.header_footer, "footer", "F"),
}


@pytest.mark.parametrize("name", LATER_EDITS)
def test_an_edit_after_one_made_in_place_keeps_the_stored_form_of_the_others(name):
    box = f.sp(2, text_box=True, transform=f.xfrm((0, 0), (INCH, INCH)), text="Figure")
    prs = Presentation.from_bytes(deck_bytes([SlideSpec(KEPT_FORM + box, layout=TITLE_ONLY)]))
    slide = prs.slides[0]
    slide.shapes[1].text_frame.paragraphs[0].font.bold = True
    LATER_EDITS[name](slide)
    written = entries(prs.to_bytes())["ppt/slides/slide1.xml"]
    assert KEPT_FORM.encode() in written and b' b="1"' in written


def test_a_layout_change_keeps_the_stored_form_of_the_shapes_it_leaves_alone():
    # The body placeholder has no place on the new layout: it keeps the one
    # it was shown at, and only it is written.
    body = f.sp(2, ph='type="body" idx="1"', preset=None, text="Body")
    prs = Presentation.from_bytes(deck_bytes([SlideSpec(body + f.group(4, KEPT_FORM), layout=2)]))
    before = entries(prs.to_bytes())["ppt/slides/slide1.xml"]
    prs.slides[0].slide_layout = prs.slide_layouts[TITLE_ONLY - 1]
    written = entries(prs.to_bytes())["ppt/slides/slide1.xml"]
    assert written.count(b"<a:off ") == before.count(b"<a:off ") + 1
    assert f.group(4, KEPT_FORM).encode() in written


# A replacement writes only the shapes whose text it changed and copies the
# others' bytes, after opening and later alike, and keeps the tree it wrote
# as the one the bytes read to.
@pytest.mark.parametrize("replace", [
    lambda prs, old, new: prs.replace_text(old, new, expect=1),
    lambda prs, old, new: prs.replace_all([(old, new, 1)]),
    lambda prs, old, new: prs.slides[middle(prs)].try_replace_text(old, new),
], ids=["replace_text", "replace_all", "try_replace_text"])
def test_a_replacement_writes_only_the_shapes_it_changed(decks, replace):
    prs = deck(decks[10])
    index = middle(prs)
    held = len(prs.slides[index].shapes)
    text = middle_figure(prs)
    works = []
    for k in range(2):
        works.append(tree_writes_of(prs, index, lambda _, k=k: replace(prs, text + "!" * k, text + "!" * (k + 1))))
        assert t.shape_tree_check(prs, index) == (True, True)
    assert works == [(1, held - 1)] * 2
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert text + "!!" in [shape.text_frame.text for shape in reopened.slides[index].shapes if shape.has_text_frame]


def bodies_copied_by(prs, index, edit):
    before = t.shape_tree_text_bodies_copied(prs, index)
    edit(prs.slides[index])
    return t.shape_tree_text_bodies_copied(prs, index) - before


def last_box(slide):
    return [shape for shape in slide.shapes if shape.has_text_frame][-1]


def nudge(slide):
    box = last_box(slide)
    box.left = box.left + 12700


def turn(slide):
    last_box(slide).rotation = 10


def reword(slide):
    last_box(slide).text_frame.text = "New words"


def add_box(slide):
    slide.shapes.add_textbox(INCH, INCH, INCH, INCH).text_frame.text = "Added"


# A shape written again for an edit that leaves its text alone copies its
# text body's bytes from the last write, or from the part as read for the
# first edit after opening; the text is written where it changed. What
# lands reads back as a write of the whole tree gives.
@pytest.mark.parametrize("edits, copied", [
    ([nudge, nudge, nudge], [1, 1, 1]),
    ([turn, nudge], [1, 1]),
    ([nudge, reword, nudge, nudge], [1, 0, 1, 1]),
    ([add_box, nudge], [0, 1]),
], ids=["moves", "turn then move", "text set between", "on a new box"])
def test_an_edit_that_leaves_the_text_alone_copies_the_text_body(decks, edits, copied):
    prs = deck(decks[10])
    index = middle(prs)
    counts = []
    for edit in edits:
        counts.append(bodies_copied_by(prs, index, edit))
        assert t.shape_tree_check(prs, index) == (True, True)
    assert counts == copied
    texts = [shape.text_frame.text for shape in prs.slides[index].shapes if shape.has_text_frame]
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert [shape.text_frame.text for shape in reopened.slides[index].shapes if shape.has_text_frame] == texts


# The model an edit publishes shares the layout and master entries it left
# alone with the one before: a deck merged from many others holds hundreds,
# and each edit copied them all.
def test_an_edit_shares_the_layout_and_master_entries_it_leaves_alone(decks):
    prs = deck(decks[10])
    layouts, masters = t.owner_entry_addresses(prs)
    assert (len(layouts), len(masters)) == (len(prs.slide_layouts), len(prs.slide_masters))
    nudge(middle_slide(prs))
    assert t.owner_entry_addresses(prs) == (layouts, masters)
    placeholder = prs.slide_layouts[TITLE_ONLY].shapes[0]
    placeholder.left = (placeholder.left or 0) + 12700
    now_layouts, now_masters = t.owner_entry_addresses(prs)
    assert len([k for k, (was, now) in enumerate(zip(layouts, now_layouts)) if was != now]) == 1
    assert now_masters == masters


def boxes_slide(boxes):
    """A report slide with `boxes` text boxes in all."""
    shapes = [f.sp(3 + k, text_box=True, transform=f.xfrm((k * INCH, INCH), (INCH, INCH)),
                   text=f"Figure {k}\nof many") for k in range(boxes)]
    shapes.append(f.table(3 + boxes, [[f"r{r} c{c}" for c in range(3)] for r in range(4)]))
    return SlideSpec("".join(shapes), layout=TITLE_ONLY)


# Whether an edit kept every owner is told from the shapes it changed: the
# others share their records with the slide as it was, and list as the
# registry holds them.
OWNER_CHECKS = {
    "shape.left": lambda slide: setattr(slide.shapes[1], "left", slide.shapes[1].left + 12700),
    "shape.rotation": lambda slide: setattr(slide.shapes[2], "rotation", slide.shapes[2].rotation + 1),
    "shape.name": lambda slide: setattr(slide.shapes[1], "name", slide.shapes[1].name + "x"),
    "fill colour": lambda slide: recolour(slide.shapes[2]),
}


@pytest.mark.parametrize("name", OWNER_CHECKS)
def test_the_owner_check_lists_only_the_shapes_an_edit_changed(name):
    edit = OWNER_CHECKS[name]
    listed = [advance_of([boxes_slide(boxes)], lambda prs: edit(prs.slides[0]), t.inventory_entries_listed)
              for boxes in (3, 60)]
    assert listed[0] == listed[1] > 0


# A slide list edit that appends the new slide's relationship to the main
# part's list splices its line in before the closing tag, found from the end
# of the relationships part, and the new slide's content type among the
# sorted lines found by halving: the lines of the other slides are not
# scanned.
@pytest.mark.parametrize("name", ["add_slide", "middle add_slide_at", "middle duplicate"])
def test_appended_slide_relationships_splice_without_scanning_the_list(decks, name):
    small, large = (advance_of(decks[count], SLIDE_LIST_EDITS[name], t.splice_feeds_visited) for count in (10, 500))
    assert small > 0
    assert large == small


# A removal finds the relationships that may jump to the removed slide, or
# reach the media it leaves, through the package's index of their targets,
# carried from the last removal over the sets changed since: it reads none
# of the other slides' relationships. Its splices of the main part's
# relationships and of the content types find the lines around the change
# from the pieces' counts of line feeds, not by walking to them. (The first
# splice after the open cuts the one buffer read; the second finds pieces.)
@pytest.mark.parametrize("counter", ["target_index_relationships_read", "splice_feeds_visited"])
def test_a_middle_removal_reads_no_relationship_or_line_per_slide(decks, counter):
    small, large = (advance_of(decks[count], EDITS["middle remove"], getattr(t, counter), earlier=2)
                    for count in (10, 500))
    assert large == small
    if counter == "splice_feeds_visited":
        assert small > 0


# The first removal after opening finds them the same way: the index is made
# as the package is read, and carried over the edits since, which here
# changed no relationship. (The counter stands at the first publication: a
# shape edit, then the removal.)
def test_a_first_removal_reads_no_relationship_per_slide(decks):
    def first_removal(slides):
        prs = deck(slides)
        middle_slide(prs).shapes[2].left += 12700
        before = t.target_index_relationships_read(prs)
        EDITS["middle remove"](prs)
        return t.target_index_relationships_read(prs) - before

    assert [first_removal(decks[count]) for count in (10, 500)] == [0, 0]


# A removal that leaves every picture in use hashes none: the pictures an
# open listed are looked at as listed, and hashed only once one is added or
# goes.
def test_a_removal_keeping_every_picture_hashes_none(decks):
    from quarn import Presentation

    def removal(slides):
        prs = deck(slides)
        for k, slide in enumerate(prs.slides):
            if k != middle(prs):
                slide.shapes.add_picture(png(2, 2, (k % 256, k // 256, 7)), INCH, INCH)
        prs = Presentation.from_bytes(prs.to_bytes())
        middle_slide(prs).shapes[2].left += 12700
        before = t.media_bytes_hashed(prs)
        EDITS["middle remove"](prs)
        return t.media_bytes_hashed(prs) - before

    assert [removal(decks[count]) for count in (10, 500)] == [0, 0]


# A deck-wide replacement searches every slide's text where it lies and
# takes an editable copy of the trees that hold a hit alone.
@pytest.mark.parametrize("name", ["middle replace_text", "middle replace_all"])
def test_a_replacement_copies_only_the_tree_it_hit(decks, name):
    assert [advance_of(decks[count], EDITS[name], t.shape_tree_copies) for count in (10, 500)] == [1, 1]


# A slide list edit changes a few entries of the main part's relationships:
# only those are checked against the others for a repeated Id, and no table
# of every slide's Id is built.
@pytest.mark.parametrize("name", ["add_slide", "middle add_slide_at", "middle remove", "middle duplicate"])
def test_slide_list_edits_table_no_relationship_id_per_slide(decks, name):
    small, large = (advance_of(decks[count], SLIDE_LIST_EDITS[name], t.relationship_ids_tabled) for count in (10, 500))
    assert large == small


def slide_steps_of(slides, edit):
    """The slides one slide list edit handled one by one, and the places of
    the new list whose slide is not the one that stood there before, after
    one earlier edit of the same kind."""
    prs = deck(slides)
    edit(prs)
    ids = [slide.slide_id for slide in prs.slides]
    before = t.slide_list_steps(prs)
    edit(prs)
    after = [slide.slide_id for slide in prs.slides]
    changed = sum(1 for k, slide_id in enumerate(after) if k >= len(ids) or ids[k] != slide_id)
    return t.slide_list_steps(prs) - before, changed


# A slide list edit is told by what it changed: it lists the inserted
# slides' owners, retires the removed slide's, and gives a new place to
# those slides alone whose place changed; the slides that kept their place
# are carried without a step each. An addition at the end and a move by one
# place take the same steps on any deck; an edit in the middle takes a
# fixed number beside the slides it shifts.
@pytest.mark.parametrize("name, edit", [
    ("add_slide", EDITS["add_slide"]),
    ("move by one", lambda prs: prs.slides.move(middle(prs), middle(prs) + 1)),
    ("move back by one", lambda prs: prs.slides.move(middle(prs), middle(prs) - 1)),
    ("middle add_slide_at", EDITS["middle add_slide_at"]),
    ("middle remove", EDITS["middle remove"]),
    ("middle duplicate", EDITS["middle duplicate"]),
    ("move to the front", MOVES["move to the front"]),
])
def test_slide_list_edits_step_through_the_changed_places_alone(decks, name, edit):
    (small, small_changed), (large, large_changed) = (slide_steps_of(decks[count], edit) for count in (10, 500))
    assert small > 0
    assert large - large_changed == small - small_changed
    if name in ("add_slide", "move by one", "move back by one"):
        assert large == small


# A slide list edit splices plain entries into presentation part bytes that
# were found clean when written whole: the read-back scans only the new
# slide's part, never the presentation part with every slide's entry. (A
# duplicate scans its copy of the middle slide, whose text names its page.)
@pytest.mark.parametrize("name, scanned", [
    ("add_slide", True), ("middle add_slide_at", True), ("middle remove", False),
    ("move to the front", False), ("move to the end", False)])
def test_slide_list_edits_scan_no_slide_entry_for_characters(decks, name, scanned):
    small, large = (advance_of(decks[count], SLIDE_LIST_EDITS[name], t.read_back_bytes_scanned) for count in (10, 500))
    assert large == small
    assert (small > 0) == scanned


def entries_compared_of(slides, edit):
    """The slide entries that the search for the changed parts read over the
    first edit after opening and over a second one."""
    prs = deck(slides)
    counts = [t.slide_entries_compared(prs)]
    for _ in range(2):
        edit(prs)
        counts.append(t.slide_entries_compared(prs))
    return [after - before for before, after in zip(counts, counts[1:])]


# An edit inside one slide finds the parts it changed without reading the
# slide entries that the edited list still shares with the current one: it
# reads its own slide's entry alone, first edit after opening or not.
@pytest.mark.parametrize("name", ["add_textbox", "text_frame.text", "cell.text", "middle add_picture",
                                  "middle add_table"])
def test_an_edit_in_one_slide_reads_no_other_slide_entry(decks, name):
    assert [entries_compared_of(decks[count], EDITS[name]) for count in (10, 500)] == [[1, 1]] * 2


def blocks_copied_of(slides, edit):
    """The blocks of slide entry pointers that the slide lists copied over
    the first edit after opening and over a second one."""
    prs = deck(slides)
    # The counter is the process's as of a document's last publication: a
    # publication of another document gives the count before the first edit.
    other = deck(slides[:1])
    other.slide_number_start = 2
    counts = [t.slide_list_blocks_copied(other)]
    for _ in range(2):
        edit(prs)
        counts.append(t.slide_list_blocks_copied(prs))
    return [after - before for before, after in zip(counts, counts[1:])]


# An edit that takes one slide for writing copies the block of the slide
# list that holds its entry, and shares the others with the list it was
# cloned from: it touches no other slide's entry, whatever the deck.
@pytest.mark.parametrize("name", ["add_textbox", "text_frame.text", "cell.text", "middle add_picture",
                                  "middle text_frame.text"])
def test_an_edit_in_one_slide_copies_one_block_of_the_slide_list(decks, name):
    small, large = (blocks_copied_of(decks[count], EDITS[name]) for count in (10, 500))
    assert small == large
    assert all(0 < count <= 2 for count in small)


# A slide list edit carries the slide part-name index to the new list by the
# change: it writes the names it puts in or takes out and those of the slides
# whose place changed, and copies at most the table's chunks that hold them,
# sharing the rest. Each case gives the places the edit changes on a deck of
# n slides (as it stands before it).
INDEX_EDITS = {
    "add_slide": (EDITS["add_slide"], lambda n: 0),
    "move by one": (lambda prs: prs.slides.move(middle(prs), middle(prs) + 1), lambda n: 2),
    "move back by one": (lambda prs: prs.slides.move(middle(prs) + 1, middle(prs)), lambda n: 2),
    "middle add_slide_at": (EDITS["middle add_slide_at"], lambda n: n - n // 2),
    "middle remove": (EDITS["middle remove"], lambda n: n - n // 2 - 1),
    "middle duplicate": (EDITS["middle duplicate"], lambda n: n - n // 2 - 1),
    "move to the front": (MOVES["move to the front"], lambda n: n // 2 + 1),
}


@pytest.mark.parametrize("name", INDEX_EDITS)
def test_slide_list_edits_write_the_index_entries_they_change(decks, name):
    edit, changed = INDEX_EDITS[name]
    beyond = []
    for count in (10, 500):
        prs = deck(decks[count])
        edit(prs)
        (written, copied), n = t.slide_part_index_work(prs), len(prs.slides)
        edit(prs)
        now_written, now_copied = t.slide_part_index_work(prs)
        beyond.append(now_written - written - changed(n))
        assert 0 < now_copied - copied <= now_written - written
    assert beyond[0] == beyond[1]
    assert 0 < beyond[0] <= 4


# A slide list edit changes a line or two of the main part's relationships
# and of the content types, which on 500 slides are some 70 KB each: the
# splices share the bytes around the change with the last commit's, copying
# only short runs next to it (a few KB at most, joined to the new lines so
# that the pieces stay few), never the whole document.
@pytest.mark.parametrize("name", SLIDE_LIST_EDITS)
def test_slide_list_edits_copy_no_whole_relationships_or_content_types(decks, name):
    copied = [advance_of(decks[count], SLIDE_LIST_EDITS[name], t.spliced_text_kept_bytes_copied)
              for count in (10, 500)]
    assert max(copied) <= 10_000


A14 = 'xmlns:a14="http://schemas.microsoft.com/office/drawing/2010/main"'


def table_deck(rows, columns, declared=""):
    texts = [[f"r{r}c{c}" for c in range(columns)] for r in range(rows)]
    xml = f.table(2, texts)
    if declared == "cell":
        xml = xml.replace("<a:tc>", f"<a:tc {A14}>", 1)
    elif declared == "table":
        xml = xml.replace("<a:tbl>", f"<a:tbl {A14}>", 1)
    return deck([SlideSpec(xml)])


# Once a table is written, a cell's text set writes that cell's body and
# copies every other body's bytes from the last write, whatever the table
# holds. A body under bindings of its own is written afresh each time, as
# is every body of a table that declares a binding of its own. What lands
# reads back as the texts set.
@pytest.mark.parametrize("rows, columns, declared, per_edit", [
    (3, 2, "", 1),
    (30, 12, "", 1),
    (30, 12, "cell", 2),
    (3, 2, "table", 6),
])
def test_a_cell_text_set_writes_only_that_cells_body(rows, columns, declared, per_edit):
    prs = table_deck(rows, columns, declared)
    table = prs.slides[0].shapes[0].table
    table.cell(0, 1).text = "first"
    expected = {(0, 1): "first"}
    before = t.cell_text_bodies_written(prs)
    for k in range(4):
        at = (k % rows, 1 - k % 2)
        table.cell(*at).text = f"set {k}"
        expected[at] = f"set {k}"
    assert t.cell_text_bodies_written(prs) - before == 4 * per_edit
    reopened = Presentation.from_bytes(prs.to_bytes()).slides[0].shapes[0].table
    for r in range(rows):
        for c in range(columns):
            assert reopened.cell(r, c).text == expected.get((r, c), f"r{r}c{c}")


# A row height or a column width is checked and set on the table as it is
# held: the cell bodies keep the bytes they were last written as, so the
# cell text set after them writes its own body alone, in a small table and
# a large one. Both land, and the frame takes the new sums.
@pytest.mark.parametrize("rows, columns", [(3, 2), (30, 12)])
def test_row_and_column_extents_keep_the_tables_written_cells(rows, columns):
    prs = table_deck(rows, columns)
    table = prs.slides[0].shapes[0].table
    table.cell(0, 1).text = "first"
    before = t.cell_text_bodies_written(prs)
    for k in range(3):
        table.rows[k % rows].height = 400000 + k
        table.columns[k % 2].width = 900000 + k
    table.cell(1, 0).text = "last"
    assert t.cell_text_bodies_written(prs) - before == 1
    frame = Presentation.from_bytes(prs.to_bytes()).slides[0].shapes[0]
    assert [frame.table.rows[r].height for r in range(3)] == [400000, 400001, 400002][:rows]
    assert [frame.table.columns[c].width for c in range(2)] == [900002, 900001]
    assert frame.height == sum(row.height for row in frame.table.rows)
    assert frame.width == sum(column.width for column in frame.table.columns)
    assert (frame.table.cell(0, 1).text, frame.table.cell(1, 0).text) == ("first", "last")


def set_paragraph_text(cell, text):
    for paragraph, line in zip(cell.text_frame.paragraphs, text.split("\n")):
        paragraph.text = line


def solid_red(cell):
    cell.fill.solid()
    cell.fill.fore_color.rgb = (255, 0, 0)


# A cell's fill or a table flag changes no owner: the table's owners are
# not listed again, so the ledger work is the same in a small table and a
# large one. The formats land.
@pytest.mark.parametrize("edit, check", [
    (lambda table: solid_red(table.cell(1, 1)), lambda table: table.cell(1, 1).fill.fore_color.rgb == (255, 0, 0)),
    (lambda table: setattr(table, "first_row", False), lambda table: table.first_row is False),
], ids=["cell fill", "table flag"])
def test_a_cell_format_or_table_flag_lists_no_table_owners(edit, check):
    works = []
    for rows, columns in ((3, 2), (30, 12)):
        prs = table_deck(rows, columns)
        table = prs.slides[0].shapes[0].table
        table.cell(0, 0).text = "written once"
        before = t.ledger_work(prs), t.inventory_entries_listed(prs)
        edit(table)
        works.append((t.ledger_work(prs) - before[0], t.inventory_entries_listed(prs) - before[1]))
        assert t.ledger_index_check(prs) == (True, True, True, True)
        assert check(Presentation.from_bytes(prs.to_bytes()).slides[0].shapes[0].table)
    assert works[0] == works[1]


# A text edit in a cell, once the cell has the shape of the text it takes,
# checks and replaces that cell's owners alone: its ledger work is the same
# in a small table and in a large one.
@pytest.mark.parametrize("set_text", [
    lambda cell, text: setattr(cell, "text", text),
    lambda cell, text: setattr(cell.text_frame, "text", text),
    set_paragraph_text,
], ids=["cell.text", "text_frame.text", "paragraph.text"])
def test_a_cell_text_edit_works_on_that_cells_owners_alone(set_text):
    works = []
    for rows, columns in ((3, 2), (30, 12)):
        prs = table_deck(rows, columns)
        table = prs.slides[0].shapes[0].table
        cells = [table.cell(0, 0), table.cell(rows - 1, 1), table.cell(1, 0)]
        for cell in cells:
            cell.text = "one\ntwo"
        before = t.ledger_work(prs)
        for k, cell in enumerate(cells):
            set_text(cell, f"{k}\n{k}")
        works.append(t.ledger_work(prs) - before)
        assert t.ledger_index_check(prs) == (True, True, True, True)
        assert [cell.text for cell in cells] == ["0\n0", "1\n1", "2\n2"]
    assert works[0] == works[1]


# A property edit looks up the one property part it changes: it folds no
# part name of the deck. (The counter is kept by each property edit, so an
# earlier one sets it.)
PROPERTY_EDITS = {
    "custom set": lambda prs: prs.custom_properties.set("Client", f"c{next(CALLS)}"),
    "custom delete": lambda prs: (prs.custom_properties.set("Gone", 1), prs.custom_properties.delete("Gone")),
    "app company": lambda prs: setattr(prs.app_properties, "company", f"c{next(CALLS)}"),
    "core title": lambda prs: setattr(prs.core_properties, "title", f"t{next(CALLS)}"),
}


@pytest.mark.parametrize("name", PROPERTY_EDITS)
def test_a_property_edit_folds_no_part_name(decks, name):
    assert [advance_of(decks[count], PROPERTY_EDITS[name], t.part_names_folded)
            for count in (10, 500)] == [0, 0]


# Replacing a picture's image counts the image's other uses among the
# relationship sets that may reach it, not among every set of the deck.
def test_an_image_replacement_reads_the_relationships_that_may_reach_the_image(decks):
    def replace(prs):
        picture = middle_slide(prs).shapes[-1]
        picture.replace_image(png(2, 2, (next(CALLS) % 256, 9, 9)))

    def work(slides):
        prs = deck(slides)
        add_known_picture(prs)
        return advance_of(prs.to_bytes(), replace, t.image_use_relationships_read)

    small, large = work(decks[10]), work(decks[500])
    assert small > 0
    assert large == small


def test_an_image_shown_on_another_slide_is_kept_when_one_picture_is_replaced(decks):
    prs = deck(decks[10])
    for slide in (prs.slides[2], prs.slides[7]):
        slide.shapes.add_picture(IMAGE, INCH, INCH)
    new = png(4, 4, (200, 10, 10))
    prs.slides[7].shapes[-1].replace_image(new)
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert reopened.slides[2].shapes[-1].image.blob == IMAGE
    assert reopened.slides[7].shapes[-1].image.blob == new
