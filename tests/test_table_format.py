"""Table flags and style id, cells by grid position with their spans, text,
fills and borders."""

import re

import pytest

import quarn
from quarn import _quarn_testing as t
from quarn.dml.color import RGBColor
from quarn.enum.dml import MSO_FILL_TYPE

from package_entries import entries
from slide_decks import deck

STYLE = "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}"


def tc(text, attributes="", tcpr="<a:tcPr/>"):
    body = "".join(f"<a:p><a:r><a:t>{line}</a:t></a:r></a:p>" for line in text.split("\n"))
    return f"<a:tc{attributes}><a:txBody><a:bodyPr/><a:lstStyle/>{body}</a:txBody>{tcpr}</a:tc>"


def frame(rows, tblpr="", columns=3):
    grid = '<a:gridCol w="914400"/>' * columns
    body = "".join(f'<a:tr h="370840">{"".join(row)}</a:tr>' for row in rows)
    return ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="Table 4"/>'
            "<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>"
            '<p:xfrm><a:off x="0" y="0"/><a:ext cx="2743200" cy="1112520"/></p:xfrm>'
            '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">'
            f"<a:tbl>{tblpr}<a:tblGrid>{grid}</a:tblGrid>{body}</a:tbl></a:graphicData></a:graphic>"
            "</p:graphicFrame>")


MERGED = [
    [tc("head", ' gridSpan="2"'), tc("", ' hMerge="1"'), tc("c")],
    [tc("a\nb", ' rowSpan="2"', '<a:tcPr><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:tcPr>'),
     tc("e"), tc("f", tcpr="")],
    [tc("", ' vMerge="1"'), tc("h"), tc("i")],
]


def make(rows=MERGED, tblpr=""):
    prs = deck([frame(rows, tblpr)])
    return prs, prs.slides[0].shapes[0].table


def tbl(prs):
    return re.search(r"<a:tbl\b.*</a:tbl>", entries(prs.to_bytes())["ppt/slides/slide1.xml"].decode()).group(0)


def revision_change(prs, action):
    before = t.document_revision(prs)
    action()
    return t.document_revision(prs) - before


FLAGS = ("first_row", "first_col", "last_row", "last_col", "horz_banding", "vert_banding")
ATTRIBUTES = ("firstRow", "firstCol", "lastRow", "lastCol", "bandRow", "bandCol")


def test_a_table_without_properties():
    prs, table = make()
    assert [getattr(table, name) for name in FLAGS] == [False] * 6
    assert table.style_id is None
    for name in FLAGS:
        assert revision_change(prs, lambda: setattr(table, name, False)) == 0
    assert revision_change(prs, lambda: setattr(table, "style_id", None)) == 0
    assert "tblPr" not in tbl(prs)


@pytest.mark.parametrize("name, attribute", list(zip(FLAGS, ATTRIBUTES)))
def test_each_flag_publishes_once_and_keeps_handles(name, attribute):
    prs, table = make()
    cell = table.cell(1, 1)
    assert revision_change(prs, lambda: setattr(table, name, True)) == 1
    assert getattr(table, name) is True
    assert f'<a:tblPr {attribute}="1"/>' in tbl(prs)
    assert revision_change(prs, lambda: setattr(table, name, True)) == 0
    assert cell.text == "e"
    with pytest.raises(TypeError):
        setattr(table, name, 1)


def test_style_id():
    prs, table = make(tblpr=f'<a:tblPr bandRow="1"><a:tableStyleId>{STYLE}</a:tableStyleId></a:tblPr>')
    assert table.style_id == STYLE
    table.style_id = STYLE.lower()
    assert table.style_id == STYLE.lower()
    for bad in (STYLE[1:-1], STYLE.replace("-", "x", 1), STYLE.replace("5", "g", 1)):
        with pytest.raises(quarn.QuarnError, match="set table style failed: style id must be a braced GUID"):
            table.style_id = bad
    assert table.style_id == STYLE.lower()
    table.style_id = None
    assert table.style_id is None and '<a:tblPr bandRow="1"/>' in tbl(prs)


def test_cell_indexing():
    _, table = make()
    assert table.cell(-1, -1).text == "i"
    assert table.cell(row=0, col=2).text == "c"
    with pytest.raises(IndexError, match="row index out of range"):
        table.cell(3, 0)
    with pytest.raises(IndexError, match="cell index out of range"):
        table.cell(0, 3)
    with pytest.raises(TypeError):
        table.cell(0.5, 0)


@pytest.mark.parametrize("row, col, origin, spanned, width, height, text", [
    (0, 0, True, False, 2, 1, "head"),
    (0, 1, False, True, 1, 1, ""),
    (1, 0, True, False, 1, 2, "a\nb"),
    (2, 0, False, True, 1, 1, ""),
    (2, 2, False, False, 1, 1, "i"),
])
def test_spans(row, col, origin, spanned, width, height, text):
    _, table = make()
    cell = table.cell(row, col)
    assert (cell.is_merge_origin, cell.is_spanned, cell.span_width, cell.span_height, cell.text) == (
        origin, spanned, width, height, text)


def test_cell_fill_publishes_and_reads_back():
    prs, table = make()
    assert table.cell(1, 0).fill.fore_color.rgb == RGBColor(255, 0, 0)
    fill = table.cell(1, 2).fill  # a cell without a:tcPr
    assert fill.type is None
    assert revision_change(prs, lambda: fill.solid()) == 1
    fill.fore_color.theme_color = "accent2"
    assert re.search(r'<a:tc><a:txBody>.*?<a:t>f</a:t>.*?<a:tcPr><a:solidFill><a:schemeClr val="accent2"/>',
                     tbl(prs))
    assert table.cell(1, 2).fill.type == MSO_FILL_TYPE.SOLID


def test_cell_borders_in_place():
    prs, table = make()
    border = table.cell(1, 2).border_bottom  # a cell without a:tcPr
    assert border.width == 0 and border.dash_style is None
    assert revision_change(prs, lambda: setattr(border, "width", 12700)) == 0
    border.color.rgb = "00FF00"
    written = tbl(prs)
    assert '<a:tcPr><a:lnB w="12700"><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill></a:lnB></a:tcPr>' in written
    table.cell(1, 2).border_top.tail_end.type = 2
    assert table.cell(1, 2).border_top.tail_end.type == 2
    stale = table.cell(1, 2).border_top.head_end
    prs.slides[0].shapes.remove(prs.slides[0].shapes[0])
    with pytest.raises(quarn.StaleElementError, match=r"\.border_top\.head_end"):
        stale.type


def test_a_stale_table():
    prs, table = make()
    prs.slides[0].shapes.remove(prs.slides[0].shapes[0])
    with pytest.raises(quarn.StaleElementError, match=r"\.table"):
        table.first_row


# ------------------------------------------------------- cell edits

def test_text_setter_publishes_and_keeps_a_lone_cr():
    prs, table = make()
    cell = table.cell(2, 2)
    assert revision_change(prs, lambda: setattr(cell, "text", "x\ny\rz")) == 1
    assert cell.text == "x\ny\rz"
    assert revision_change(prs, lambda: setattr(cell, "text", "x\ny\rz")) == 1
    with pytest.raises(TypeError):
        cell.text = 5


def test_text_frame_of_a_cell():
    prs, table = make()
    frame = table.cell(0, 2).text_frame
    assert frame.text == "c"
    frame.paragraphs[0].runs[0].text = "changed"
    assert table.cell(0, 2).text == "changed"


@pytest.mark.parametrize("side", ["left", "right", "top", "bottom"])
def test_margins_in_place(side):
    prs, table = make()
    cell = table.cell(1, 2)  # no a:tcPr
    name = f"margin_{side}"
    assert getattr(cell, name) is None
    assert revision_change(prs, lambda: setattr(cell, name, None)) == 0
    assert "<a:tcPr" not in re.search(r'<a:t>f</a:t>.*?</a:tc>', tbl(prs)).group(0)
    assert revision_change(prs, lambda: setattr(cell, name, quarn.Pt(1))) == 0
    attribute = {"left": "marL", "right": "marR", "top": "marT", "bottom": "marB"}[side]
    assert f'<a:tcPr {attribute}="12700"/>' in tbl(prs)
    assert getattr(cell, name) == 12700
    setattr(cell, name, -5)
    assert getattr(cell, name) == -5
    with pytest.raises(ValueError, match="cell margin must fit a 32-bit EMU coordinate"):
        setattr(cell, name, 2**31)


def test_clearing_what_a_cell_lacks_leaves_its_part_as_read():
    # A spaced grid column, which a written part would not keep.
    spaced = b'<a:gridCol  w="914400" />'
    prs = deck([frame([[tc("a"), tc("b", tcpr="")]], columns=2).replace('<a:gridCol w="914400"/>', spaced.decode())])
    cell = prs.slides[0].shapes[0].table.cell(0, 1)
    read = entries(prs.to_bytes())["ppt/slides/slide1.xml"]
    assert spaced in read
    cell.vertical_anchor = None
    cell.margin_left = None
    assert entries(prs.to_bytes())["ppt/slides/slide1.xml"] == read
    cell.margin_left = 0
    written = entries(prs.to_bytes())["ppt/slides/slide1.xml"]
    assert spaced not in written and b'<a:tcPr marL="0"/>' in written


def test_vertical_anchor():
    from quarn.enum.text import MSO_VERTICAL_ANCHOR
    prs, table = make()
    cell = table.cell(1, 2)
    cell.vertical_anchor = None
    assert "<a:tcPr" not in re.search(r'<a:t>f</a:t>.*?</a:tc>', tbl(prs)).group(0)
    cell.vertical_anchor = MSO_VERTICAL_ANCHOR.MIDDLE
    assert cell.vertical_anchor == MSO_VERTICAL_ANCHOR.MIDDLE
    assert '<a:tcPr anchor="ctr"/>' in tbl(prs)
    for bad in (0, 2, 5, 8):
        with pytest.raises(ValueError, match="vertical anchor must be an MSO_ANCHOR member"):
            cell.vertical_anchor = bad
    cell.vertical_anchor = None
    assert cell.vertical_anchor is None


def test_merge_moves_text_and_retires_text_handles():
    prs, table = make()
    origin, corner, outside = table.cell(1, 1), table.cell(2, 2), table.cell(0, 2)
    inner_frame = table.cell(2, 1).text_frame
    inner_paragraph = inner_frame.paragraphs[0]
    outer_paragraph = outside.text_frame.paragraphs[0]
    assert revision_change(prs, lambda: origin.merge(corner)) == 1
    assert (origin.is_merge_origin, origin.span_width, origin.span_height) == (True, 2, 2)
    assert corner.is_spanned and table.cell(2, 1).is_spanned
    assert origin.text.split("\n") == ["e", "f", "h", "i"]
    # Text bodies inside the rectangle survive emptied; their paragraphs do not.
    assert inner_frame.text == ""
    with pytest.raises(quarn.StaleElementError):
        inner_paragraph.text
    assert outer_paragraph.text == "c"
    origin.split()
    assert not origin.is_merge_origin and not corner.is_spanned
    assert origin.text.split("\n") == ["e", "f", "h", "i"] and corner.text == ""


def test_merge_refusals():
    prs, table = make()
    other = make()[1]
    with pytest.raises(ValueError, match="other_cell from different table"):
        table.cell(1, 1).merge(other.cell(2, 2))
    with pytest.raises(TypeError):
        table.cell(1, 1).merge("cell")
    with pytest.raises(quarn.QuarnError, match="merge cells failed"):
        table.cell(1, 1).merge(table.cell(0, 1))
    with pytest.raises(quarn.QuarnError, match="split cell failed"):
        table.cell(2, 2).split()


def test_element_views_of_table_and_cell():
    prs, table = make()
    assert table.element.xml.startswith("<a:tbl")
    cell = table.cell(2, 2)
    assert cell.element.xml.startswith("<a:tc") and "<a:t>i</a:t>" in cell.element.xml


def bodiless_cell_table():
    """A 1 x 3 table whose middle cell has no a:txBody, as the schema allows."""
    prs, table = make([[tc("a"), "<a:tc><a:tcPr/></a:tc>", tc("c")]])
    return prs, table.cell(0, 1)


def test_a_cell_without_a_text_body_reads_as_an_empty_frame():
    prs, cell = bodiless_cell_table()
    before = prs.to_bytes()
    frame = cell.text_frame
    assert (cell.text, frame.text, len(frame.paragraphs)) == ("", "", 1)
    paragraph = frame.paragraphs[0]
    assert (paragraph.text, len(paragraph.runs), paragraph.font.bold, paragraph.alignment) == ("", 0, None, None)
    assert [p.text for p in frame.paragraphs] == [""]
    assert (frame.word_wrap, frame.auto_size, frame.vertical_anchor, frame.margin_left) == (None,) * 4
    # Reading creates nothing.
    assert prs.to_bytes() == before and "<a:tc><a:tcPr/></a:tc>" in tbl(prs)


@pytest.mark.parametrize("write, body, texts", [
    (lambda frame: setattr(frame, "word_wrap", False), '<a:bodyPr wrap="none"/><a:p/>', [""]),
    (lambda frame: setattr(frame, "text", "new"), "<a:bodyPr/><a:p><a:r><a:t>new</a:t></a:r></a:p>", ["new"]),
    (lambda frame: setattr(frame.paragraphs[0], "text", "p"), "<a:bodyPr/><a:p><a:r><a:t>p</a:t></a:r></a:p>", ["p"]),
    (lambda frame: setattr(frame.paragraphs[0].font, "bold", True),
     '<a:bodyPr/><a:p><a:pPr><a:defRPr b="1"/></a:pPr></a:p>', [""]),
    (lambda frame: frame.add_paragraph(), "<a:bodyPr/><a:p/><a:p/>", ["", ""]),
], ids=["word_wrap", "text", "paragraph text", "paragraph font", "add_paragraph"])
def test_a_write_gives_a_cell_without_a_text_body_the_one_it_read_as(write, body, texts):
    prs, cell = bodiless_cell_table()
    frame = cell.text_frame
    assert [p.text for p in frame.paragraphs] == [""]
    write(frame)
    assert f"<a:tc><a:txBody>{body}</a:txBody><a:tcPr/></a:tc>" in tbl(prs)
    assert [p.text for p in cell.text_frame.paragraphs] == texts
    assert quarn.Presentation.from_bytes(prs.to_bytes()).validate() == ()
