"""Tables whose rows do not match their grid, as decks made by other
programs hold them: rows shorter or longer than the grid, spans and merge
flags that leave it, a grid without columns and a row without cells. Reading
and drawing work on what the file holds, what is not edited is written back
as it was, and an edit the table cannot take is refused with its reason."""

import re

import pytest

from quarn import Presentation, QuarnError

from package_entries import entries
from slide_decks import deck_bytes, sp
from test_table_format import frame, tc


def cells(*texts, attributes=None):
    attributes = attributes or {}
    return [tc(t, attributes.get(k, "")) for k, t in enumerate(texts)]


# name: (rows, grid columns); each is a table a client opens.
IRREGULAR = {
    "short row": ([cells("a", "b", "c"), cells("d", "e")], 3),
    "long row": ([cells("a", "b", "c"), cells("d", "e", "f", "g")], 3),
    "span without continuations": ([cells("a", "c", attributes={0: ' gridSpan="2"'}), cells("d", "e", "f")], 3),
    "span past the grid": ([cells("a", "b", "c", attributes={2: ' gridSpan="2"'}), cells("d", "e", "f")], 3),
    "row span past the last row": ([cells("a", "b", "c"), cells("d", "e", "f", attributes={1: ' rowSpan="3"'})], 3),
    "vertical merge in the first row": ([cells("a", "b", "c", attributes={1: ' vMerge="1"'}), cells("d", "e", "f")], 3),
    "horizontal merge in the first column": ([cells("a", "b", "c"), cells("d", "e", "f", attributes={0: ' hMerge="1"'})], 3),
    "row without cells": ([cells("a", "b", "c"), []], 3),
    "grid without columns": ([cells("a", "b")], 0),
}

# The tables whose rows are short of their grid, and the grid without
# columns: their cells and views, the jobs over them.
SHORT = ["short row", "span without continuations", "row without cells", "grid without columns"]

# What each row of the table reads: one cell per a:tc that stands in a grid
# column.
READS = {
    "short row": [["a", "b", "c"], ["d", "e"]],
    "long row": [["a", "b", "c"], ["d", "e", "f"]],
    "span without continuations": [["a", "c"], ["d", "e", "f"]],
    "span past the grid": [["a", "b", "c"], ["d", "e", "f"]],
    "row span past the last row": [["a", "b", "c"], ["d", "e", "f"]],
    "vertical merge in the first row": [["a", "b", "c"], ["d", "e", "f"]],
    "horizontal merge in the first column": [["a", "b", "c"], ["d", "e", "f"]],
    "row without cells": [["a", "b", "c"], []],
    "grid without columns": [[]],
}


def deck_of(name, extra=""):
    rows, columns = IRREGULAR[name]
    return deck_bytes([frame(rows, columns=columns) + extra])


def slide_xml(data):
    return entries(data)["ppt/slides/slide1.xml"].decode()


def tbl_of(data):
    return re.search(r"<a:tbl\b.*</a:tbl>", slide_xml(data)).group(0)


@pytest.mark.parametrize("name", SHORT)
def test_rows_cells_and_columns_read_what_the_file_holds(name):
    prs = Presentation.from_bytes(deck_of(name))
    table = prs.slides[0].shapes[0].table
    assert len(table.columns) == IRREGULAR[name][1]
    assert [[c.text for c in row.cells] for row in table.rows] == READS[name]
    for r, row in enumerate(READS[name]):
        for c, text in enumerate(row):
            assert table.cell(r, c).text == text
            assert table.cell(r, c).text_frame.text == text


@pytest.mark.parametrize("name, row, held", [
    ("short row", 1, 2), ("span without continuations", 0, 2), ("row without cells", 1, 0)])
def test_a_grid_column_the_row_holds_no_cell_for_is_absent(name, row, held):
    table = Presentation.from_bytes(deck_of(name)).slides[0].shapes[0].table
    assert len(table.rows[row].cells) == held
    with pytest.raises(IndexError, match=rf"^cell index out of range: row {row} holds {held} of the 3 grid columns$"):
        table.cell(row, 2)
    with pytest.raises(IndexError, match=rf"^cell index out of range: row {row} holds {held} "):
        table.cell(row, -1)


@pytest.mark.parametrize("name", ["row without cells", "grid without columns"])
def test_unedited_table_is_written_back_byte_for_byte(name):
    data = deck_of(name, sp(9, "hello"))
    prs = Presentation.from_bytes(data)
    prs.slides[0].shapes[1].text_frame.text = "bye"
    assert tbl_of(prs.to_bytes()) == tbl_of(data)


def row_cells_xml(tbl):
    return [re.findall(r"<a:tc\b.*?</a:tc>", row) for row in re.findall(r"<a:tr\b[^>]*/>|<a:tr\b.*?</a:tr>", tbl)]


@pytest.mark.parametrize("name", ["short row", "span without continuations", "row without cells"])
def test_a_cell_edit_keeps_every_other_cell(name):
    data = deck_of(name)
    prs = Presentation.from_bytes(data)
    table = prs.slides[0].shapes[0].table
    table.rows[0].cells[1].text = "Z"
    before, after = row_cells_xml(tbl_of(data)), row_cells_xml(tbl_of(prs.to_bytes()))
    assert [len(row) for row in after] == [len(row) for row in before]
    assert after[0][1] == before[0][1].replace(f">{READS[name][0][1]}<", ">Z<")
    after[0][1] = before[0][1]
    # The extra cell of a long row and a row without cells come back too.
    assert after == before
    reread = Presentation.from_bytes(prs.to_bytes()).slides[0].shapes[0].table
    assert [[c.text for c in row.cells] for row in reread.rows] == [
        [("Z" if (r, k) == (0, 1) else t) for k, t in enumerate(row)] for r, row in enumerate(READS[name])]


@pytest.mark.parametrize("name, reason", [
    ("short row", "table does not have a rectangular explicit cell grid"),
    ("row without cells", "table does not have a rectangular explicit cell grid"),
])
def test_grid_edits_refuse_with_their_reason(name, reason):
    data = deck_of(name)
    prs = Presentation.from_bytes(data)
    table = prs.slides[0].shapes[0].table
    edits = {
        "insert row": lambda: table.rows.add_row(),
        "remove row": lambda: table.rows.remove(table.rows[0]),
        "insert column": lambda: table.columns.add_column(),
        "remove column": lambda: table.columns.remove(table.columns[0]),
    }
    for operation, edit in edits.items():
        with pytest.raises(QuarnError, match=rf"^{operation} failed: invalid value: {reason}$"):
            edit()
    if table.rows[1].cells:
        with pytest.raises(QuarnError, match=rf"^merge cells failed: {reason}$"):
            table.rows[0].cells[0].merge(table.rows[1].cells[0])
    assert tbl_of(prs.to_bytes()) == tbl_of(data)


@pytest.mark.parametrize("name", list(IRREGULAR))
def test_replacing_xml_beside_an_irregular_table(name):
    data = deck_of(name, sp(9, "hello"))
    prs = Presentation.from_bytes(data)
    shapes = prs.slides[0].shapes
    other = shapes[1].element
    other.replace_xml(other.xml.replace("hello", "bye"))
    table = shapes[0].table
    # A replacement that keeps the table's rows, cells, spans and flags is
    # an edit of what the table holds.
    table.element.replace_xml(table.element.xml.replace(">a<", ">Q<"))
    written = prs.to_bytes()
    assert "bye" in slide_xml(written) and ">Q<" in tbl_of(written)
    # One that changes them must still make a sound table.
    broken = re.sub(r"<a:tc>", '<a:tc vMerge="1">', table.element.xml, count=1)
    if broken != table.element.xml:
        with pytest.raises(QuarnError, match=r"^replace XML failed: invalid value: "):
            table.element.replace_xml(broken)


def test_a_cell_replacement_keeping_its_spans_is_taken():
    prs = Presentation.from_bytes(deck_of("short row"))
    cell = prs.slides[0].shapes[0].table.cell(0, 0)
    cell.element.replace_xml(cell.element.xml.replace(">a<", ">Q<"))
    assert cell.text == "Q"
    with pytest.raises(QuarnError, match=r"^replace XML failed: invalid value: table does not have a rectangular"):
        cell.element.replace_xml(cell.element.xml.replace("<a:tc", '<a:tc gridSpan="2"', 1))


def pipe_rows(markdown):
    return [line for line in markdown.splitlines() if line.startswith("|")]


@pytest.mark.parametrize("name, widths", [
    ("short row", 3), ("long row", 4), ("span without continuations", 3), ("row without cells", 3),
    ("grid without columns", 2)])
def test_markdown_pipe_table_keeps_every_row_as_wide_as_its_header(name, widths):
    markdown = Presentation.from_bytes(deck_of(name)).to_markdown()
    rows = pipe_rows(markdown)
    assert rows[1] == "|" + " --- |" * widths
    for row in rows:
        assert row.count("|") == widths + 1, row
    for texts in READS[name]:
        for text in texts:
            assert f" {text} |" in markdown
    if name == "long row":
        assert "| d | e | f | g |" in rows


@pytest.mark.parametrize("name", SHORT)
def test_drawing_and_exports_hold(name):
    prs = Presentation.from_bytes(deck_of(name))
    assert prs.to_pdf().startswith(b"%PDF")
    assert prs.render_slide_to_png(0, 20).startswith(b"\x89PNG")
    html = prs.to_html()
    for texts in READS[name]:
        for text in texts:
            assert f">{text}</" in html
    odp, _ = prs.to_odp()
    assert odp.startswith(b"PK")
    assert prs.validate() is not None
    prs.fit_report()
    prs.refresh_autofit()
    copy = Presentation()
    copy.slides.import_slide(prs.slides[0])
    prs.slides.duplicate(prs.slides[0])
    for deck in (copy, prs):
        again = Presentation.from_bytes(deck.to_bytes())
        table = again.slides[-1].shapes[0].table
        assert [[c.text for c in row.cells] for row in table.rows] == READS[name]
