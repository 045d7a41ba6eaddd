"""Rows and grid columns of a table: their collections, iteration and
indexing, rows and columns added and removed (also inside merges), the
last-one refusals, heights and widths, and which handles survive."""

import re

import pytest

import quarn
from quarn import _quarn_testing as t

from export_decks import png
from package_entries import entries
from slide_decks import deck, table as one_row_table
from test_presentation_corpus import CORPUS
from test_table_format import MERGED, frame, make, revision_change, tbl, tc

# Three rows: a vertical merge of rows 0 to 2 in column 0.
TALL = [
    [tc("top", ' rowSpan="3"', '<a:tcPr marL="1"/>'), tc("b"), tc("c")],
    [tc("", ' vMerge="1"'), tc("e"), tc("f")],
    [tc("", ' vMerge="1"'), tc("h"), tc("i")],
]


def spans(table):
    return [[(c.span_height, c.span_width, c.is_spanned) for c in row.cells] for row in table.rows]


def frame_height(prs):
    return prs.slides[0].shapes[0].height


# ------------------------------------------------------------ reading

@pytest.mark.parametrize("axis, count", [("rows", 3), ("columns", 3)])
def test_length_and_indexing(axis, count):
    _, table = make()
    items = getattr(table, axis)
    word = axis[:-1]
    assert len(items) == count
    last = items[-1]
    if axis == "rows":
        assert [c.text for c in last.cells] == ["", "h", "i"]
    else:
        assert last.width == 914400 and type(last.width) is int
    for key in (count, -count - 1):
        with pytest.raises(IndexError, match=f"{word} index out of range"):
            items[key]
    for key in ("0", 2**64, 1.0, None):
        with pytest.raises(TypeError, match=f"{word} indices must be integers or slices"):
            items[key]
    assert len(items[::-1]) == count and len(items[5:2]) == 0 and len(items[::2]) == 2


def test_slices_and_iteration_keep_order():
    _, table = make()
    reverse = table.rows[::-1]
    assert isinstance(reverse, list)
    assert [r.cells[2].text for r in reverse] == ["i", "f", "c"]
    assert [r.cells[2].text for r in table.rows] == ["c", "f", "i"]
    assert [c.width for c in table.columns[::2]] == [914400, 914400]
    iterator = iter(table.columns)
    assert iter(iterator) is iterator and len(list(iterator)) == 3


class IndexRaises:
    def __init__(self, error):
        self.error = error

    def __index__(self):
        raise self.error


@pytest.mark.parametrize("axis", ["rows", "columns"])
def test_only_conversion_errors_of_index_fall_back_to_the_slice_test(axis):
    _, table = make()
    items = getattr(table, axis)
    with pytest.raises(KeyError, match="own failure"):
        items[IndexRaises(KeyError("own failure"))]
    with pytest.raises(ZeroDivisionError):
        items[IndexRaises(ZeroDivisionError())]
    for error in (TypeError("no"), OverflowError("big")):
        with pytest.raises(TypeError, match=f"{axis[:-1]} indices must be integers or slices"):
            items[IndexRaises(error)]


def test_row_height_is_a_length_and_column_width_an_int():
    _, table = make()
    height = table.rows[0].height
    assert isinstance(height, quarn.Length) and height == 370840
    assert table.columns[1].width == 914400
    assert len(table.rows[0].cells) == 3  # merged or not, one per grid column


# ----------------------------------------------------- adding rows and columns

@pytest.mark.parametrize("index, at, last_column", [
    (None, 3, ["c", "f", "i", ""]),  # appended
    (0, 0, ["", "c", "f", "i"]),     # a new first row
    (-1, 2, ["c", "f", "", "i"]),    # before the last row
])
def test_add_row_positions(index, at, last_column):
    prs, table = make()
    before = frame_height(prs)
    rows = table.rows
    assert revision_change(prs, lambda: rows.add_row(index) if index is not None else rows.add_row()) == 1
    assert len(rows) == 4
    assert [c.text for c in rows[at].cells] == ["", "", ""]
    assert frame_height(prs) == before + 370840
    assert [r.cells[2].text for r in rows] == last_column


def test_add_row_returns_the_new_row_live_at_the_new_revision():
    prs, table = make()
    row = table.rows.add_row(1)
    row.height = 500000
    assert table.rows[1].height == 500000
    assert [c.text for c in row.cells] == ["", "", ""]
    assert table.rows[2].cells[1].text == "e"


def test_add_row_copies_the_template_cell_formatting_without_text():
    prs, table = make()
    table.rows.add_row(2)  # the template is row 1, whose first cell is red
    assert table.cell(2, 0).fill.fore_color.rgb == table.cell(1, 0).fill.fore_color.rgb
    assert table.cell(2, 0).text == ""


@pytest.mark.parametrize("axis, method, bad", [
    ("rows", "add_row", (4, -4)), ("columns", "add_column", (4, -4)),
])
def test_insertion_positions_out_of_range(axis, method, bad):
    prs, table = make()
    for index in bad:
        with pytest.raises(IndexError, match=f"{axis[:-1]} index out of range"):
            getattr(getattr(table, axis), method)(index)
    assert revision_change(prs, lambda: None) == 0 and len(getattr(table, axis)) == 3
    with pytest.raises(TypeError):
        getattr(getattr(table, axis), method)("1")


def test_add_row_inside_a_vertical_merge_extends_it():
    prs, table = make(TALL)
    table.rows.add_row(2)
    assert [row[0] for row in spans(table)] == [(4, 1, False), (1, 1, True), (1, 1, True), (1, 1, True)]
    assert table.cell(0, 0).text == "top"
    xml = tbl(prs)
    assert xml.count('vMerge="1"') == 3 and 'rowSpan="4"' in xml


@pytest.mark.parametrize("index", [0, 3])
def test_add_row_at_the_edges_of_a_merge_extends_nothing(index):
    _, table = make(TALL)
    table.rows.add_row(index)
    new = [(c.span_height, c.is_spanned) for c in table.rows[index].cells]
    assert new == [(1, False)] * 3
    origin = 1 if index == 0 else 0
    assert table.cell(origin, 0).span_height == 3


def test_add_column_inside_a_horizontal_merge_extends_it():
    prs, table = make()
    table.columns.add_column(1)  # inside the header merge of columns 0 and 1
    assert table.cell(0, 0).span_width == 3
    assert [c.is_spanned for c in table.rows[0].cells] == [False, True, True, False]
    assert prs.slides[0].shapes[0].width == 4 * 914400


@pytest.mark.parametrize("index, position", [(None, 3), (-1, 2), (0, 0)])
def test_add_column_positions(index, position):
    prs, table = make()
    columns = table.columns
    old = columns[0]
    added = columns.add_column(index) if index is not None else columns.add_column()
    assert len(columns) == 4
    with pytest.raises(quarn.StaleElementError):
        old.width
    added.width = 123456
    assert table.columns[position].width == 123456
    assert [c.width for c in table.columns].count(914400) == 3


# ------------------------------------------------------------ staleness

@pytest.mark.parametrize("edit", [
    lambda table: table.rows.add_row(),
    lambda table: table.rows.remove(table.rows[2]),
    lambda table: table.columns.add_column(0),
    lambda table: table.columns.remove(table.columns[2]),
])
def test_grid_edits_stale_every_row_column_and_cell_of_the_table(edit):
    prs = deck([frame(MERGED) + one_row_table(9, "x", "y")])
    table, other = prs.slides[0].shapes[0].table, prs.slides[0].shapes[1].table
    rows, columns = table.rows, table.columns
    row, column, cell = rows[0], columns[2], table.cell(0, 2)
    frame_view, paragraph = cell.text_frame, cell.text_frame.paragraphs[0]
    fill, border = table.cell(1, 0).fill, table.cell(1, 0).border_top
    other_cell, other_row = other.cell(0, 1), other.rows[0]
    assert revision_change(prs, lambda: edit(table)) == 1
    stale = [lambda: row.height, lambda: column.width, lambda: cell.text, lambda: frame_view.text,
             lambda: paragraph.text, lambda: fill.type, lambda: border.width, lambda: row.cells]
    for read in stale:
        with pytest.raises(quarn.StaleElementError):
            read()
    # The table, its collections and the other table live on.
    assert table.first_row is False and len(rows) >= 2 and len(columns) >= 2
    assert other_cell.text == "y" and other_row.height == 370840


def test_an_edit_inside_a_merge_stales_the_cells_taken_before():
    prs, table = make(TALL)
    origin, continuation = table.cell(0, 0), table.cell(2, 0)
    table.rows.add_row(1)
    for handle in (origin, continuation):
        with pytest.raises(quarn.StaleElementError, match="cell"):
            handle.span_height
    assert table.cell(0, 0).span_height == 4


def test_collections_go_stale_with_their_frame():
    prs, table = make()
    rows, columns = table.rows, table.columns
    iterator = iter(rows)
    prs.slides[0].shapes.remove(prs.slides[0].shapes[0])
    for read, suffix in ((lambda: len(rows), r"\.table\.rows"), (lambda: len(columns), r"\.table\.columns"),
                         (lambda: next(iterator), r"\.table\.rows")):
        with pytest.raises(quarn.StaleElementError, match=suffix):
            read()


def test_a_table_whose_rows_are_stored_0_high_takes_every_grid_edit():
    # Heights of 0 leave each row to its text, as some programs write them.
    prs = deck([frame(MERGED).replace('h="370840"', 'h="0"')])
    table = prs.slides[0].shapes[0].table
    before = frame_height(prs)
    table.rows.add_row()
    table = prs.slides[0].shapes[0].table
    table.columns.add_column()
    table = prs.slides[0].shapes[0].table
    table.columns[0].width = 600000
    table.rows.remove(table.rows[3])
    table = prs.slides[0].shapes[0].table
    table.columns.remove(table.columns[3])
    table = prs.slides[0].shapes[0].table
    assert [r.height for r in table.rows] == [0, 0, 0] and frame_height(prs) == before
    assert [c.text for c in table.rows[1].cells] == ["a\nb", "e", "f"]
    assert tbl(prs).count('<a:tr h="0">') == 3
    again = quarn.Presentation.from_bytes(prs.to_bytes()).slides[0].shapes[0].table
    assert [c.width for c in again.columns] == [600000, 914400, 914400]


# ------------------------------------------------------------ removing

def test_remove_a_row_shrinks_the_frame():
    prs, table = make()
    before = frame_height(prs)
    table.rows[2].height = 500000
    assert revision_change(prs, lambda: table.rows.remove(table.rows[2])) == 1
    assert len(table.rows) == 2 and frame_height(prs) == before - 370840
    assert [c.text for c in table.rows[1].cells] == ["a\nb", "e", "f"]
    assert table.cell(1, 0).span_height == 1  # the merge lost its second row


def test_removing_the_first_row_of_a_merge_moves_its_origin_down():
    prs, table = make(TALL)
    table.rows.remove(table.rows[0])
    origin = table.cell(0, 0)
    assert (origin.is_merge_origin, origin.span_height, origin.text) == (True, 2, "top")
    assert table.cell(0, 0).margin_left == 1
    assert table.cell(1, 0).is_spanned


@pytest.mark.parametrize("axis, words", [
    ("rows", "remove row failed: invalid value: a table keeps at least one row"),
    ("columns", "remove column failed: invalid value: a table keeps at least one column"),
])
def test_the_last_row_or_column_stays(axis, words):
    prs = deck([frame([[tc("only")]], columns=1)])
    table = prs.slides[0].shapes[0].table
    items = getattr(table, axis)
    before = prs.to_bytes()
    with pytest.raises(quarn.QuarnError, match=words):
        items.remove(items[0])
    assert prs.to_bytes() == before and table.cell(0, 0).text == "only"


@pytest.mark.parametrize("axis", ["rows", "columns"])
def test_remove_refuses_what_is_not_in_the_collection(axis):
    prs = deck([frame(MERGED) + one_row_table(9, "x", "y")])
    table, other = prs.slides[0].shapes[0].table, prs.slides[0].shapes[1].table
    elsewhere = make()[1]
    items = getattr(table, axis)
    word = axis[:-1]
    for foreign in (getattr(other, axis)[0], getattr(elsewhere, axis)[0]):
        with pytest.raises(ValueError, match=f"{word} is not in this collection"):
            items.remove(foreign)
    with pytest.raises(TypeError, match=f"'int' object is not an instance of '{word.title()}'"):
        items.remove(5)
    with pytest.raises(TypeError, match=f"'None' is not an instance of '{word.title()}'"):
        items.remove(None)
    kept = items[0]
    items.remove(items[1])
    with pytest.raises(quarn.StaleElementError):
        items.remove(kept)
    assert len(items) == 2


def test_iterating_while_removing_ends_at_the_shrinking_count():
    _, table = make()
    rows = table.rows
    seen = 0
    for _ in rows:
        seen += 1
        if len(rows) > 1:
            rows.remove(rows[0])
    assert seen == 2 and len(rows) == 1


# ------------------------------------------------------ heights and widths

@pytest.mark.parametrize("axis, name, attribute, frame_side", [
    ("rows", "height", "h", "height"), ("columns", "width", "w", "width"),
])
def test_sizes_are_set_in_place(axis, name, attribute, frame_side):
    prs, table = make()
    item = getattr(table, axis)[1]
    cell = table.cell(1, 1)
    assert revision_change(prs, lambda: setattr(item, name, quarn.Emu(600000))) == 0
    assert getattr(item, name) == 600000 and cell.text == "e"
    assert getattr(prs.slides[0].shapes[0], frame_side) == 2 * (370840 if axis == "rows" else 914400) + 600000
    assert f'{attribute}="600000"' in tbl(prs)
    # The same value again keeps the frame the sum of its rows or columns.
    setattr(item, name, 600000)
    assert getattr(item, name) == 600000


@pytest.mark.parametrize("axis, name, words", [
    ("rows", "height", "set row height failed: row height must be positive"),
    ("columns", "width", "set column width failed: column width must be positive"),
])
def test_sizes_must_be_positive(axis, name, words):
    prs, table = make()
    item = getattr(table, axis)[0]
    before = prs.to_bytes()
    for value in (0, -5):
        with pytest.raises(quarn.QuarnError, match=words):
            setattr(item, name, value)
    assert prs.to_bytes() == before
    with pytest.raises(TypeError) as caught:
        setattr(item, name, 1.5)
    assert any(name in note for note in caught.value.__notes__)
    with pytest.raises(AttributeError, match="property has no deleter"):
        delattr(item, name)


# The frame takes the sum of the rows or columns: that sum, not only the
# 64-bit range, must stay within the coordinate range a frame may have.
@pytest.mark.parametrize("axis, name, frame_side, words", [
    ("rows", "height", "height", "set row height failed: table height exceeds the EMU range"),
    ("columns", "width", "width", "set column width failed: table width exceeds the EMU range"),
])
def test_a_size_beyond_the_coordinate_range_is_refused(axis, name, frame_side, words):
    prs, table = make()
    items = getattr(table, axis)
    first = getattr(items[0], name)
    others = sum(getattr(item, name) for item in items) - first
    limit = 27273042316900
    before = prs.to_bytes()
    for value in (2**63 - 1, 2**62 + 2**61, limit - others + 1):
        with pytest.raises(quarn.QuarnError, match=words):
            setattr(items[0], name, value)
        assert getattr(items[0], name) == first
    assert prs.to_bytes() == before
    setattr(items[0], name, limit - others)
    assert getattr(prs.slides[0].shapes[0], frame_side) == limit
    assert quarn.Presentation.from_bytes(prs.to_bytes()).slides[0].shapes[0].table is not None


# ------------------------------------------------------------ relationships of removed cells

def media_of(prs):
    return sorted(n for n in entries(prs.to_bytes()) if n.startswith("ppt/media/"))


@pytest.mark.parametrize("axis, filled, removed, kept_media", [
    ("rows", [(1, 1)], 1, 0),                 # the only picture goes with its row
    ("columns", [(1, 1)], 1, 0),              # and with its column
    ("rows", [(1, 1), (2, 1)], 1, 1),         # the same picture in a row that stays is kept
    ("columns", [(1, 1), (1, 2)], 1, 1),
    ("rows", [(0, 0)], 1, 1),                 # a row without pictures leaves them alone
])
def test_removing_cells_drops_the_pictures_only_they_showed(axis, filled, removed, kept_media):
    prs = quarn.Presentation()
    slide = prs.slides.add_slide(prs.slide_layouts[6])
    table = slide.shapes.add_table(3, 3, 0, 0, 2743200, 1112520).table
    for r, c in filled:
        table.cell(r, c).fill.picture(png(4, 4))
    items = getattr(table, axis)
    items.remove(items[removed])
    assert prs.validate() == ()
    assert len(media_of(prs)) == kept_media
    reopened = quarn.Presentation.from_bytes(prs.to_bytes())
    assert reopened.validate() == () and len(media_of(reopened)) == kept_media


def test_removing_a_row_drops_the_hyperlinks_only_its_cells_named():
    prs = quarn.Presentation(str(CORPUS / "shapes.pptx"))  # slide 5: a table of links
    table = prs.slides[4].shapes[0].table
    links = lambda: re.findall(r'Target="([^"]+)" TargetMode="External"',
                               entries(prs.to_bytes())["ppt/slides/_rels/slide5.xml.rels"].decode())
    assert sorted(links()) == ["http://poi.apache.org/", "mailto:dev@poi.apache.org?subject=Hi%20There"]
    table.rows.remove(table.rows[1])  # "Web Page", linked to http://poi.apache.org/
    assert links() == ["mailto:dev@poi.apache.org?subject=Hi%20There"]
    assert prs.validate() == ()
    table.columns.remove(table.columns[0])
    assert links() == [] and prs.validate() == ()


def test_a_removed_row_keeps_a_link_another_shape_still_names():
    prs = quarn.Presentation(str(CORPUS / "shapes.pptx"))
    box = prs.slides[4].shapes.add_textbox(0, 0, 914400, 304800)
    box.text_frame.text = "also linked"
    run = box.text_frame.paragraphs[0].runs[0].element
    run.replace_xml(run.xml.replace("<a:t>", '<a:rPr><a:hlinkClick r:id="rId2"/></a:rPr><a:t>', 1))
    table = prs.slides[4].shapes[0].table
    table.rows.remove(table.rows[1])  # its cell named rId2 too
    assert prs.slides[4].shapes[-1].text_frame.paragraphs[0].runs[0].hyperlink.address == "http://poi.apache.org/"
    assert prs.validate() == ()
