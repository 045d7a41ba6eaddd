"""The format views over owners beyond a slide's own shapes: in-place line,
shadow and border edits of layout and master shapes reach the written
package, a custom dash on a cell border, a layout background that refers
to the theme, and picture fills of cells and backgrounds."""

import re

import pytest

import quarn
from quarn import _quarn_testing as t
from quarn.enum.dml import MSO_FILL_TYPE

from export_decks import png
from package_entries import entries, rewrite
from test_table_format import frame, make, tbl, tc

LAYOUT = "ppt/slideLayouts/slideLayout2.xml"
MASTER = "ppt/slideMasters/slideMaster1.xml"


def layout_shape(prs):
    return prs.slide_layouts[1].shapes[1]


def master_shape(prs):
    return prs.slide_masters[0].shapes[1]


@pytest.mark.parametrize("owner, part", [(layout_shape, LAYOUT), (master_shape, MASTER)])
@pytest.mark.parametrize("edit, written", [
    (lambda s: setattr(s.line, "width", 25400), r'<a:ln w="25400"'),
    (lambda s: setattr(s.line, "dash_style", 4), r'<a:prstDash val="dash"/>'),
    (lambda s: setattr(s.line.color, "rgb", "123456"), r'<a:ln><a:solidFill><a:srgbClr val="123456"/>'),
    (lambda s: setattr(s.shadow, "distance", 50800), r'<a:outerShdw [^>]*dist="50800"'),
    (lambda s: setattr(s.shadow.color, "rgb", "654321"), r'<a:outerShdw [^>]*><a:srgbClr val="654321">'),
])
def test_in_place_edits_of_layout_and_master_shapes_are_written(owner, part, edit, written):
    prs = quarn.Presentation()
    shape = owner(prs)
    name = shape.name
    before = t.document_revision(prs)
    edit(shape)
    assert t.document_revision(prs) == before and shape.name == name
    part_xml = entries(prs.to_bytes())[part].decode()
    assert re.search(written, part_xml)
    # It reads back from the written package too.
    reopened = quarn.Presentation.from_bytes(prs.to_bytes())
    assert re.search(written, entries(reopened.to_bytes())[part].decode())


def test_cell_margins_and_anchor_of_a_layout_table_are_written():
    from quarn.enum.text import MSO_VERTICAL_ANCHOR
    data = quarn.Presentation().to_bytes()
    table = frame([[tc("x"), tc("y", tcpr="")]], columns=2).replace('id="4" name="Table 4"', 'id="99" name="T"')
    layout = entries(data)[LAYOUT].decode().replace("</p:spTree>", table + "</p:spTree>", 1)
    prs = quarn.Presentation.from_bytes(rewrite(data, {LAYOUT: layout.encode()}))
    shapes = prs.slide_layouts[1].shapes
    cell = shapes[len(shapes) - 1].table.cell(0, 1)
    before = t.document_revision(prs)
    cell.margin_top = 25400
    cell.vertical_anchor = MSO_VERTICAL_ANCHOR.BOTTOM
    assert t.document_revision(prs) == before
    assert (cell.margin_top, cell.vertical_anchor) == (25400, MSO_VERTICAL_ANCHOR.BOTTOM)
    for written in (prs.to_bytes(), quarn.Presentation.from_bytes(prs.to_bytes()).to_bytes()):
        assert re.search(r'<a:t>y</a:t>.*?<a:tcPr marT="25400" anchor="b"/></a:tc>', entries(written)[LAYOUT].decode())


CUSTOM_BORDER = ('<a:tcPr><a:lnB w="12700"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>'
                 '<a:custDash><a:ds d="100000" sp="50000"/></a:custDash></a:lnB></a:tcPr>')


def test_a_custom_dash_on_a_cell_border():
    prs, table = make([[tc("a", tcpr=CUSTOM_BORDER), tc("b"), tc("c")]])
    border = table.cell(0, 0).border_bottom
    assert (border.width, border.dash_style, str(border.color.rgb)) == (12700, None, "FF0000")
    border.width = 25400
    assert "<a:custDash>" in tbl(prs)  # a width leaves the dash alone
    border.dash_style = 4
    assert '<a:prstDash val="dash"/>' in tbl(prs) and "custDash" not in tbl(prs)
    border.dash_style = None
    assert re.search(r'<a:lnB w="25400"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:lnB>', tbl(prs))


def test_a_layout_background_that_refers_to_the_theme():
    data = quarn.Presentation().to_bytes()
    layout = entries(data)[LAYOUT].decode()
    assert "<p:bg>" not in layout
    bg_ref = '<p:bg><p:bgRef idx="1001"><a:schemeClr val="bg2"/></p:bgRef></p:bg>'
    layout = layout.replace('<p:cSld name="Title and Content">', f'<p:cSld name="Title and Content">{bg_ref}', 1)
    assert bg_ref in layout
    prs = quarn.Presentation.from_bytes(rewrite(data, {LAYOUT: layout.encode()}))
    fill = prs.slide_layouts[1].background.fill
    assert fill.type is None
    fill.solid()
    fill.fore_color.rgb = "0000FF"
    written = entries(prs.to_bytes())[LAYOUT].decode()
    assert "bgRef" not in written
    assert re.search(r'<p:bg><p:bgPr[^>]*><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill>', written)
    assert prs.slide_layouts[1].background.fill.fore_color.rgb == (0, 0, 255)


def test_picture_fills_of_cells_and_backgrounds_share_one_image():
    prs, table = make()
    image = png(4, 4)
    table.cell(1, 1).fill.picture(image)
    table.cell(2, 2).fill.picture(image)
    prs.slides[0].background.fill.picture(image)
    assert table.cell(1, 1).fill.type == MSO_FILL_TYPE.PICTURE
    assert prs.slides[0].background.fill.type == MSO_FILL_TYPE.PICTURE
    names = entries(prs.to_bytes())
    assert len([n for n in names if n.startswith("ppt/media/")]) == 1
    assert tbl(prs).count("<a:blipFill") == 2
    for cell in (table.cell(1, 1), table.cell(2, 2)):
        cell.fill.background()
    prs.slides[0].background.fill.solid()
    assert not [n for n in entries(prs.to_bytes()) if n.startswith("ppt/media/")]
