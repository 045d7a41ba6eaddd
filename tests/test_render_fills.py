"""Fills as slides show them, pixel by pixel: path gradients whatever their
fill-to rectangle, pictures a theme style holds, pictures in GIF and TIFF,
shapes that take the slide's background fill, the outline and text of a
shape in a sheared group, gradients that do not turn with their shapes,
colours written as scRGB or HSL, the heads of thin lines, translucent
patterns and table cells that turn their text. Each slide is checked at known points in the PNG and in the PDF
drawn by poppler, which must agree."""

import io
import re
import shutil
import subprocess

import pytest

from quarn import Presentation
from package_entries import entries, rewrite
from slide_decks import SlideSpec, deck_bytes, rels

np = pytest.importorskip("numpy")
Image = pytest.importorskip("PIL.Image")

PDFTOPPM = shutil.which("pdftoppm")
DPI = 36  # the template's 960 x 540 point slide: 480 x 270 pixels
RED, BLUE = "FF0000", "0000FF"
BLANK = 7  # the template's blank layout


def stops(first=RED, last=BLUE):
    return (f'<a:gsLst><a:gs pos="0"><a:srgbClr val="{first}"/></a:gs>'
            f'<a:gs pos="100000"><a:srgbClr val="{last}"/></a:gs></a:gsLst>')


def path_gradient(kind, rect='l="0" t="0" r="100000" b="100000"'):
    """Red in the centre region, which the rectangle puts at the top left by
    default, to blue at the far edges."""
    return f'<a:gradFill>{stops()}<a:path path="{kind}"><a:fillToRect {rect}/></a:path></a:gradFill>'


def shape(shape_id, x, y, w, h, sp_pr_tail="", attributes="", geometry="rect", after=""):
    """A shape at (x, y), w by h, in points."""
    emu = [round(v * 12700) for v in (x, y, w, h)]
    return (f'<p:sp{attributes}><p:nvSpPr><p:cNvPr id="{shape_id}" name="S{shape_id}"/><p:cNvSpPr/><p:nvPr/>'
            f'</p:nvSpPr><p:spPr><a:xfrm><a:off x="{emu[0]}" y="{emu[1]}"/><a:ext cx="{emu[2]}" cy="{emu[3]}"/>'
            f'</a:xfrm><a:prstGeom prst="{geometry}"><a:avLst/></a:prstGeom>{sp_pr_tail}</p:spPr>{after}</p:sp>')


def table_frame(tbl, cx, cy, shape_id=2, x=1270000, y=1270000):
    """A graphic frame holding `tbl` (the a:tbl element) at (x, y), cx by cy,
    in EMU."""
    return (f'<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="{shape_id}" name="T{shape_id}"/>'
            "<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>"
            f'<p:xfrm><a:off x="{x}" y="{y}"/><a:ext cx="{cx}" cy="{cy}"/></p:xfrm>'
            '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">'
            f"{tbl}</a:graphicData></a:graphic></p:graphicFrame>")


def one_cell_table(shape_id, x, y, w, h, tc_pr):
    emu = [round(v * 12700) for v in (x, y, w, h)]
    return table_frame(f'<a:tbl><a:tblPr/><a:tblGrid><a:gridCol w="{emu[2]}"/></a:tblGrid><a:tr h="{emu[3]}">'
                       f"<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p/></a:txBody><a:tcPr>{tc_pr}</a:tcPr></a:tc>"
                       "</a:tr></a:tbl>", emu[2], emu[3], shape_id, emu[0], emu[1])


def solid(rgb):
    return f'<a:solidFill><a:srgbClr val="{rgb}"/></a:solidFill>'


def slide_deck(shapes="", background=None, changes=None):
    """One blank slide; `background` is a whole p:bg."""
    data = deck_bytes([SlideSpec(shapes, layout=BLANK, background=background is not None)])
    extra = dict(changes or {})
    if background is not None:
        slide = entries(data)["ppt/slides/slide1.xml"]
        extra["ppt/slides/slide1.xml"] = re.sub(rb"<p:bg>.*?</p:bg>", background.encode(), slide, flags=re.S)
    return rewrite(data, extra) if extra else data


def png_pixels(data):
    with Image.open(io.BytesIO(data)) as image:
        return np.asarray(image.convert("RGB"), dtype=np.int32)


def drawn(data, tmp_path):
    """The slide as a PNG and as the PDF rasterised by poppler, as arrays."""
    deck = Presentation.from_bytes(data)
    (image,) = deck.render_all_slides(DPI)
    ours = png_pixels(image)
    pdf = tmp_path / "slide.pdf"
    pdf.write_bytes(deck.to_pdf())
    subprocess.run([PDFTOPPM, "-r", str(DPI), "-png", "-singlefile", str(pdf), str(tmp_path / "page")],
                   check=True, capture_output=True)
    return ours, png_pixels((tmp_path / "page.png").read_bytes())


def at(pixels, x, y):
    """The colour at (x, y) in points."""
    return tuple(int(v) for v in pixels[int(y * DPI / 72), int(x * DPI / 72)])


def near(colour, expected, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def check(data, tmp_path, points):
    """Each (x, y, expected colour) holds in the PNG and in the PDF."""
    png, pdf = drawn(data, tmp_path)
    for x, y, expected in points:
        assert near(at(png, x, y), expected), ("png", x, y, at(png, x, y), expected)
        assert near(at(pdf, x, y), expected), ("pdf", x, y, at(pdf, x, y), expected)
    return png, pdf


pytestmark = pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")

# Red holds at the centre region, blue at the far corner; near the top right
# corner the rectangle's form is already blue where the circle's is a mix.
FORMS = [
    ("rect", (20, 0, 255)),
    ("shape", (20, 0, 255)),
    ("circle", (134, 0, 224)),
]


@pytest.mark.parametrize("kind,top_right", FORMS, ids=[kind for kind, _ in FORMS])
def test_an_off_centre_path_gradient_background_is_drawn(kind, top_right, tmp_path):
    background = f"<p:bg><p:bgPr>{path_gradient(kind)}<a:effectLst/></p:bgPr></p:bg>"
    check(slide_deck(background=background), tmp_path, [
        (6, 6, (255, 0, 0)), (954, 534, (0, 0, 255)), (912, 27, top_right)])


@pytest.mark.parametrize("kind,top_right", FORMS, ids=[kind for kind, _ in FORMS])
def test_an_off_centre_path_gradient_shape_is_drawn(kind, top_right, tmp_path):
    # A 400 by 200 point box at (100, 100), on the white page.
    tree = shape(2, 100, 100, 400, 200, path_gradient(kind))
    check(slide_deck(tree), tmp_path, [
        (103, 103, (255, 0, 0)), (497, 297, (0, 0, 255)), (480, 110, top_right), (50, 50, (255, 255, 255))])


def test_the_fill_to_rectangle_places_the_centre_region(tmp_path):
    # The middle half of the box is all red; beyond it the colour turns blue
    # towards each edge.
    tree = shape(2, 100, 100, 400, 200, path_gradient("rect", 'l="25000" t="25000" r="25000" b="25000"'))
    check(slide_deck(tree), tmp_path, [
        (210, 160, (255, 0, 0)), (390, 240, (255, 0, 0)), (103, 200, (0, 0, 255)), (300, 297, (0, 0, 255))])


def test_an_off_centre_path_gradient_table_cell_is_drawn(tmp_path):
    tree = one_cell_table(2, 100, 100, 400, 200, path_gradient("rect"))
    check(slide_deck(tree), tmp_path, [(103, 103, (255, 0, 0)), (497, 297, (0, 0, 255))])


def test_an_off_centre_path_gradient_run_is_not_dropped(tmp_path):
    # Text takes one colour of its gradient: here the red of the centre
    # region, where a dropped fill would leave the default black.
    run = f'<a:r><a:rPr lang="en-US" sz="9600">{path_gradient("circle")}</a:rPr><a:t>MMMM</a:t></a:r>'
    body = f"<p:txBody><a:bodyPr/><a:lstStyle/><a:p>{run}</a:p></p:txBody>"
    png, pdf = drawn(slide_deck(shape(2, 40, 40, 880, 300, after=body)), tmp_path)
    for pixels in (png, pdf):
        inked = pixels[(pixels.sum(axis=2) < 600)]
        assert len(inked) > 500
        reds = (inked[:, 0] > 180) & (inked[:, 1] < 90) & (inked[:, 2] < 90)
        assert reds.mean() > 0.5, inked[:5]


def green_png(size=8):
    out = io.BytesIO()
    Image.new("RGB", (size, size), (0, 160, 0)).save(out, format="PNG")
    return out.getvalue()


def with_picture_type(data, extension):
    types = entries(data)["[Content_Types].xml"].decode()
    if f'Extension="{extension}"' not in types:
        types = types.replace("<Default ", f'<Default Extension="{extension}" ContentType="image/{extension}"/>'
                              "<Default ", 1)
    return types.encode()


STRETCH = "<a:stretch><a:fillRect/></a:stretch>"


def theme_picture_changes(data, effect="", picture=None, extension="png", placement=STRETCH):
    """The theme's third background fill style becomes a picture whose id is
    one of the theme part's own relationships; `effect` goes inside its blip
    and `placement` after it."""
    parts = entries(data)
    theme = parts["ppt/theme/theme1.xml"].decode()
    styles = re.search(r"<a:bgFillStyleLst>.*?</a:bgFillStyleLst>", theme, re.S).group(0)
    third = re.findall(r"<a:(?:solidFill|gradFill).*?</a:(?:solidFill|gradFill)>", styles, re.S)[2]
    fill = (f'<a:blipFill rotWithShape="1"><a:blip r:embed="rId1">{effect}</a:blip>'
            f'{placement}</a:blipFill>')
    return {
        "ppt/theme/theme1.xml": theme.replace(styles, styles.replace(third, fill)).encode(),
        "ppt/theme/_rels/theme1.xml.rels": (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image"'
            f' Target="../media/theme_picture.{extension}"/></Relationships>').encode(),
        f"ppt/media/theme_picture.{extension}": picture if picture is not None else green_png(),
        "[Content_Types].xml": with_picture_type(data, extension),
    }


GREEN, WHITE, DARK = (0, 160, 0), (255, 255, 255), (0x20, 0x38, 0x64)


def test_a_theme_referenced_background_picture_is_drawn(tmp_path):
    plain = slide_deck(background='<p:bg><p:bgRef idx="1003"><a:schemeClr val="bg1"/></p:bgRef></p:bg>')
    data = rewrite(plain, theme_picture_changes(plain))
    _, diagnostics = Presentation.from_bytes(data).render_slide_to_png_with_diagnostics(0, DPI)
    assert not [d for d in diagnostics if "background" in d], diagnostics
    check(data, tmp_path, [(20, 20, GREEN), (480, 270, GREEN), (940, 520, GREEN)])


def test_a_background_tiled_from_a_small_picture_is_drawn(tmp_path):
    # The stock themes tile a picture of 16 pixels at half size: 6 pt tiles,
    # 160 x 90 of them on this slide, many more than a shape's fill takes.
    plain = slide_deck(background='<p:bg><p:bgRef idx="1003"><a:schemeClr val="bg1"/></p:bgRef></p:bg>')
    tile = '<a:tile tx="0" ty="0" sx="50000" sy="50000" flip="none" algn="tl"/>'
    data = rewrite(plain, theme_picture_changes(plain, picture=green_png(16), placement=tile))
    _, diagnostics = Presentation.from_bytes(data).render_slide_to_png_with_diagnostics(0, DPI)
    assert not [d for d in diagnostics if "tile" in d], diagnostics
    check(data, tmp_path, [(20, 20, GREEN), (483, 271, GREEN), (955, 535, GREEN)])


@pytest.mark.parametrize("scale", [35000, 50000, 77777])
def test_tiles_laid_edge_to_edge_leave_no_seams(scale, tmp_path):
    # Tiles whose edges fall inside device pixels: each of two antialiased
    # edges that meet covered part of the pixel, and the white page showed
    # through as a grid of light lines.
    plain = slide_deck(background='<p:bg><p:bgRef idx="1003"><a:schemeClr val="bg1"/></p:bgRef></p:bg>')
    tile = f'<a:tile tx="3175" ty="6350" sx="{scale}" sy="{scale}" flip="none" algn="tl"/>'
    data = rewrite(plain, theme_picture_changes(plain, picture=green_png(16), placement=tile))
    for pixels in drawn(data, tmp_path):
        assert np.abs(pixels.astype(int) - GREEN).max() <= 2


def test_a_translucent_tiled_picture_fades_as_one(tmp_path):
    # Half-transparent tiles of 3 pixels: the PDF faded each tile on its
    # own, and poppler's tiles overlap by a pixel, so most of the page came
    # out three quarters green against the PNG's half.
    plain = slide_deck(background='<p:bg><p:bgRef idx="1003"><a:schemeClr val="bg1"/></p:bgRef></p:bg>')
    tile = '<a:tile tx="0" ty="0" sx="50000" sy="50000" flip="none" algn="tl"/>'
    data = rewrite(plain, theme_picture_changes(plain, effect='<a:alphaModFix amt="50000"/>',
                                                picture=green_png(16), placement=tile))
    half_green = (128, 207, 128)
    png, pdf = check(data, tmp_path, [(x, y, half_green) for x in (20, 131, 487, 903) for y in (15, 270, 533)])
    for pixels in (png, pdf):
        assert np.abs(pixels - half_green).max(axis=2).mean() < 3


def test_a_theme_referenced_shape_picture_is_drawn(tmp_path):
    style = ('<p:style><a:lnRef idx="0"><a:schemeClr val="accent1"/></a:lnRef><a:fillRef idx="1003">'
             '<a:schemeClr val="accent1"/></a:fillRef><a:effectRef idx="0"><a:schemeClr val="accent1"/></a:effectRef>'
             '<a:fontRef idx="minor"/></p:style>')
    plain = slide_deck(shape(2, 100, 100, 400, 200, after=style),
                       background=f"<p:bg><p:bgPr>{solid('FFFFFF')}<a:effectLst/></p:bgPr></p:bg>")
    data = rewrite(plain, theme_picture_changes(plain))
    check(data, tmp_path, [(110, 110, GREEN), (490, 290, GREEN), (50, 50, WHITE), (550, 200, WHITE)])


def test_a_gradient_without_stops_runs_through_its_styles_stops(tmp_path):
    # PowerPoint writes only the direction when that is all the user chose:
    # here left to right over the style's top-to-bottom red to placeholder.
    style = ('<p:style><a:lnRef idx="0"/><a:fillRef idx="3"><a:srgbClr val="0000FF"/></a:fillRef>'
             '<a:effectRef idx="0"/><a:fontRef idx="minor"/></p:style>')
    own = '<a:gradFill rotWithShape="1"><a:lin ang="0" scaled="1"/><a:tileRect/></a:gradFill>'
    plain = slide_deck(shape(2, 100, 100, 400, 200, own, after=style),
                       background=f"<p:bg><p:bgPr>{solid('FFFFFF')}<a:effectLst/></p:bgPr></p:bg>")
    theme = entries(plain)["ppt/theme/theme1.xml"].decode()
    styled = ('<a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
              '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:gradFill rotWithShape="1"><a:gsLst>'
              f'<a:gs pos="0"><a:srgbClr val="{RED}"/></a:gs><a:gs pos="100000"><a:schemeClr val="phClr"/></a:gs>'
              '</a:gsLst><a:lin ang="5400000" scaled="0"/></a:gradFill></a:fillStyleLst>')
    theme = re.sub(r"<a:fillStyleLst>.*?</a:fillStyleLst>", styled, theme, count=1, flags=re.S)
    data = rewrite(plain, {"ppt/theme/theme1.xml": theme.encode()})
    check(data, tmp_path, [(104, 200, (255, 0, 0)), (496, 200, (0, 0, 255)), (300, 104, (180, 0, 180)),
                           (50, 50, WHITE)])


def test_a_shape_using_the_background_fill_shows_the_slides_background(tmp_path):
    # The master's dark background; a white box covers the page's middle and
    # a rounded rectangle on it asks for the background's fill over its own
    # red fill and its style's.
    plain = slide_deck(
        shape(2, 100, 50, 760, 440, solid("FFFFFF"))
        + shape(3, 200, 100, 400, 300, solid(RED), attributes=' useBgFill="1"', geometry="roundRect",
                after='<p:style><a:lnRef idx="0"/><a:fillRef idx="1"><a:srgbClr val="00FF00"/></a:fillRef>'
                      '<a:effectRef idx="0"/><a:fontRef idx="minor"/></p:style>'))
    master = entries(plain)["ppt/slideMasters/slideMaster1.xml"].decode()
    master = re.sub(r"<p:bg>.*?</p:bg>", f"<p:bg><p:bgPr>{solid('203864')}<a:effectLst/></p:bgPr></p:bg>",
                    master, count=1, flags=re.S)
    data = rewrite(plain, {"ppt/slideMasters/slideMaster1.xml": master.encode()})
    check(data, tmp_path, [
        (20, 20, DARK),       # the page's own background
        (150, 250, WHITE),    # the white box
        (400, 250, DARK),     # inside the rounded rectangle
        (201, 101, WHITE),    # its box's corner lies outside its geometry
    ])


def test_each_path_of_a_geometry_takes_the_fill_and_line_it_asks_for(tmp_path):
    # An unfilled brace draws its curve only: its fill path, which closes
    # along the brace's right edge, is not stroked. A bevel's faces take
    # darker and lighter forms of its fill.
    line = '<a:noFill/><a:ln w="50800"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:ln>'
    data = slide_deck(shape(2, 100, 100, 60, 300, line, geometry="leftBrace")
                      + shape(3, 300, 100, 200, 200, solid("6496C8"), geometry="bevel"))
    png, pdf = drawn(data, tmp_path)
    points = [
        (130, 200, (0, 0, 0)),          # the brace's middle rail
        (160, 250, WHITE),              # where its fill path closes
        (400, 200, (100, 150, 200)),    # the bevel's face, as filled
        (400, 104, (131, 171, 211)),    # top: a little lighter
        (304, 200, (162, 192, 222)),    # left: lighter
        (400, 296, (80, 120, 160)),     # bottom: a little darker
        (496, 200, (60, 90, 120)),      # right: darker
    ]
    for x, y, expected in points:
        for name, pixels in (("png", png), ("pdf", pdf)):
            assert near(at(pixels, x, y), expected, tolerance=6), (name, x, y, at(pixels, x, y), expected)


def test_the_pdf_and_the_png_of_a_path_gradient_slide_agree(tmp_path):
    from raster_similarity import ssim

    # The glow of a common theme background: a centre above the page.
    glow = path_gradient("circle", 'l="50000" t="-80000" r="50000" b="180000"')
    background = f"<p:bg><p:bgPr>{glow}<a:effectLst/></p:bgPr></p:bg>"
    tree = shape(2, 100, 100, 400, 200, path_gradient("rect", 'l="100000" t="100000"'))
    png, pdf = drawn(slide_deck(tree, background=background), tmp_path)
    assert (png.sum(axis=2) < 700).mean() > 0.9, "the glow covers the page"
    grey = [image.mean(axis=2) for image in (png, pdf)]
    assert ssim(*grey) > 0.97
    assert np.abs(png - pdf).max(axis=2).mean() < 4


def two_row_table(first_row_text, first_height):
    """A 200-point wide table at (100, 100): a green row of `first_height`
    points holding the text, above an empty blue row 40 points high."""
    w, h1, h2 = (round(v * 12700) for v in (200, first_height, 40))
    cell = "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/>{}</a:txBody><a:tcPr>{}</a:tcPr></a:tc>"
    tbl = (f'<a:tbl><a:tblPr/><a:tblGrid><a:gridCol w="{w}"/></a:tblGrid>'
           f'<a:tr h="{h1}">{cell.format(first_row_text, solid("00A000"))}</a:tr>'
           f'<a:tr h="{h2}">{cell.format("<a:p/>", solid(BLUE))}</a:tr>'
           "</a:tbl>")
    return table_frame(tbl, w, h1 + h2)


def lines(count):
    """`count` lines of black 20-point text at the cell's left."""
    run = '<a:r><a:rPr lang="en-US" sz="2000"/><a:t>H</a:t></a:r>'
    return f'<a:p>{"<a:br/>".join([run] * count)}</a:p>'


@pytest.mark.parametrize("count, stored, grows", [(1, 60, False), (1, 20, True), (3, 20, True)])
def test_a_table_row_is_as_tall_as_its_text_needs(count, stored, grows, tmp_path):
    # A row's stored height is its least: where the text and its margins
    # need more, the row grows and the row below moves down, keeping its
    # own height, instead of lying under the text.
    scale = DPI / 72
    png, pdf = drawn(slide_deck(two_row_table(lines(count), stored)), tmp_path)
    tops = []
    for pixels in (png, pdf):
        column = pixels[:, round(280 * scale)]
        blue = np.nonzero((column[:, 2] > 200) & (column[:, 0] < 60) & (column[:, 1] < 60))[0]
        text = pixels[:, round(100 * scale):round(160 * scale)]
        inked = np.nonzero((text.sum(axis=2) < 200).any(axis=1))[0]
        assert len(inked) and len(blue)
        top = blue.min() / scale
        assert abs(top - (100 + stored)) <= 2 if not grows else top > 100 + stored + 2
        assert inked.max() / scale < top, "no text lies over the row below"
        assert abs((blue.max() + 1 - blue.min()) / scale - 40) <= 2 / scale  # two pixels of edge
        assert near(at(pixels, 280, top - 8), GREEN)
        tops.append(top)
    assert abs(tops[0] - tops[1]) <= 1


def tall_cell_table(tc_pr_attributes):
    """A one-cell table at (100, 100), 60 points wide and 200 high, holding
    six black 20-point H's: too many for one line across the cell."""
    w, h = round(60 * 12700), round(200 * 12700)
    run = '<a:r><a:rPr lang="en-US" sz="2000"/><a:t>H H H H H H</a:t></a:r>'
    tbl = (f'<a:tbl><a:tblPr/><a:tblGrid><a:gridCol w="{w}"/></a:tblGrid><a:tr h="{h}">'
           f'<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p>{run}</a:p></a:txBody>'
           f'<a:tcPr{tc_pr_attributes}>{solid("FFFFFF")}</a:tcPr></a:tc>'
           "</a:tr></a:tbl>")
    return table_frame(tbl, w, h)


@pytest.mark.parametrize("vert, turned, side", [
    ("", False, None),
    # Turned a quarter clockwise the line starts at the top and its first
    # line lies at the right; turned back it starts at the bottom, at the left.
    (' vert="vert"', True, "top right"),
    (' vert="vert270"', True, "bottom left"),
], ids=["across", "vert", "vert270"])
def test_a_cells_own_text_direction_turns_its_text(vert, turned, side, tmp_path):
    scale = DPI / 72
    png, pdf = drawn(slide_deck(tall_cell_table(vert)), tmp_path)
    boxes = []
    for pixels in (png, pdf):
        cell = pixels[round(100 * scale):round(300 * scale), round(100 * scale):round(160 * scale)]
        ys, xs = np.nonzero(cell.sum(axis=2) < 600)
        assert len(xs), "the text is drawn"
        left, right, top, bottom = (v / scale for v in (xs.min(), xs.max() + 1, ys.min(), ys.max() + 1))
        if turned:
            # One line along the cell's height, one glyph high across it.
            assert bottom - top > 60 and right - left < 25, (left, right, top, bottom)
            if side == "top right":
                assert top < 12 and right > 40
            else:
                assert bottom > 188 and left < 20
        else:
            # Broken into lines across the cell, starting at its top.
            assert right - left < 50 and bottom - top > 25 and top < 12, (left, right, top, bottom)
        boxes.append((left, right, top, bottom))
    assert all(abs(a - b) <= 4 for a, b in zip(*boxes)), boxes


def vertical_gradient(rect=None):
    """Red at the top to blue at the bottom: a linear gradient turned down,
    or a path gradient whose centre region is the top right corner (along
    the right edge only the distance from the top counts)."""
    if rect is None:
        return f'<a:gradFill>{stops()}<a:lin ang="5400000" scaled="0"/></a:gradFill>'
    return path_gradient("rect", rect)


def grown_row_table(fill):
    """A table at (100, 100) of two 200-point columns: the left cell spans
    both rows with a vertical gradient; the right cell of the first row,
    stored 20 points high, holds three lines of text and `fill`; the right
    cell below, 40 points high, is green. Every cell has a 2-point black
    bottom border."""
    w, h1, h2 = (round(v * 12700) for v in (200, 20, 40))
    border = '<a:lnB w="25400"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:lnB>'
    spans, merged = ' rowSpan="2"', ' vMerge="1"'
    cell = "<a:tc{}><a:txBody><a:bodyPr/><a:lstStyle/>{}</a:txBody><a:tcPr>" + border + "{}</a:tcPr></a:tc>"
    tbl = (f'<a:tbl><a:tblPr/><a:tblGrid><a:gridCol w="{w}"/><a:gridCol w="{w}"/></a:tblGrid>'
           f'<a:tr h="{h1}">{cell.format(spans, "<a:p/>", vertical_gradient())}'
           f'{cell.format("", lines(3), fill)}</a:tr>'
           f'<a:tr h="{h2}">{cell.format(merged, "<a:p/>", "")}{cell.format("", "<a:p/>", solid("00A000"))}'
           "</a:tr></a:tbl>")
    return table_frame(tbl, 2 * w, h1 + h2)


def red_to_blue(colour, fraction):
    """Whether `colour` lies about `fraction` of the way from red to blue:
    the balance of blue over red runs from -1 to 1 (the mix is eased, so
    only roughly in proportion)."""
    red, _, blue = colour
    return abs((blue - red) / 255 - (2 * fraction - 1)) < 0.3


@pytest.mark.parametrize("fill", [
    vertical_gradient(),
    vertical_gradient('l="100000" t="0" r="0" b="100000"'),
], ids=["linear", "path"])
def test_a_grown_rows_fills_and_borders_follow_its_height(fill, tmp_path):
    # The fills, their gradients and the grid lines span the row as it is
    # drawn, not as stored: the first row's gradient runs over its grown
    # height, the merged cell's over both rows, and the border between the
    # rows lies where the green row begins.
    scale = DPI / 72
    png, pdf = drawn(slide_deck(grown_row_table(fill)), tmp_path)
    for name, pixels in (("png", png), ("pdf", pdf)):
        column = pixels[:, round(450 * scale)]
        green = np.nonzero((column[:, 1] > 120) & (column[:, 0] < 60) & (column[:, 2] < 60))[0]
        assert len(green), name
        boundary = green.min() / scale  # the grown first row's bottom, below its border
        assert boundary > 140, (name, boundary)
        grown = boundary - 100
        for fraction in (0.15, 0.5, 0.85):
            y = 100 + fraction * (grown - 2)
            assert red_to_blue(at(pixels, 495, y), fraction), (name, "row", fraction, at(pixels, 495, y))
        both = boundary + 40 - 100
        for fraction in (0.15, 0.5, 0.85):
            y = 100 + fraction * both
            assert red_to_blue(at(pixels, 200, y), fraction), (name, "merged", fraction, at(pixels, 200, y))
        line = [at(pixels, 450, boundary - d) for d in (0.5, 1.5, 2.5, 3.5)]
        assert any(sum(c) < 150 for c in line), (name, "border", line)
        assert not any(sum(at(pixels, 450, y)) < 150 for y in (119, 120, 121, 122)), (name, "stored border")


def halves_picture(kind):
    """A 40 by 20 picture, red on its left half and blue on its right; the
    GIF's top right quarter is transparent, and a second GIF frame, all
    green, follows the first. "gif-offset" is a 40 by 20 GIF screen whose
    only frame, 20 by 20 and blue, lies on its right half. "gif-damaged"
    has instead a second frame whose codes end after its first pixel, a
    fault only decompressing it finds; "tiff-pages" a second image, all
    green."""
    out = io.BytesIO()
    if kind == "tiff-pages":
        first = Image.new("RGB", (40, 20), (0, 0, 255))
        first.paste((255, 0, 0), (0, 0, 20, 20))
        first.save(out, format="TIFF", save_all=True, append_images=[Image.new("RGB", (40, 20), (0, 160, 0))])
        return out.getvalue()
    if kind == "gif-offset":
        Image.new("P", (20, 20), 1).save(out, format="GIF", palette=bytes([255, 0, 0, 0, 0, 255]))
        data = bytearray(out.getvalue())
        data[6:8] = (40).to_bytes(2, "little")  # the logical screen's width
        descriptor = data.index(b"\x2c", 13 + 3 * 2 ** ((data[10] & 7) + 1))
        data[descriptor + 1:descriptor + 3] = (20).to_bytes(2, "little")  # the frame's left edge
        return bytes(data)
    if kind == "tiff":
        image = Image.new("RGB", (40, 20), (0, 0, 255))
        image.paste((255, 0, 0), (0, 0, 20, 20))
        image.save(out, format="TIFF")
        return out.getvalue()
    if kind == "tiff-translucent":
        # Red at half opacity on its left half, clear on its right.
        image = Image.new("RGBA", (40, 20), (0, 0, 255, 0))
        image.paste((255, 0, 0, 128), (0, 0, 20, 20))
        image.save(out, format="TIFF")
        return out.getvalue()
    first = Image.new("P", (40, 20), 1)
    first.putpalette([255, 0, 0, 0, 0, 255, 0, 160, 0] + [0] * 759)
    first.paste(0, (0, 0, 20, 20))
    first.paste(3, (20, 0, 40, 10))
    second = Image.new("P", (40, 20), 2)
    second.putpalette([255, 0, 0, 0, 0, 255, 0, 160, 0] + [0] * 759)
    if kind == "gif-damaged":
        first.save(out, format="GIF", transparency=3)
        frame = b"\x2c\x00\x00\x00\x00" + (40).to_bytes(2, "little") + (20).to_bytes(2, "little") + b"\x00"
        return out.getvalue()[:-1] + frame + b"\x02\x02\x44\x01\x00\x3b"
    first.save(out, format="GIF", transparency=3, save_all=True, append_images=[second], disposal=1)
    return out.getvalue()


@pytest.mark.parametrize("kind", ["gif", "tiff", "gif-offset", "tiff-translucent", "gif-damaged", "tiff-pages"])
def test_gif_and_tiff_pictures_are_drawn(kind, tmp_path):
    extension = kind.split("-")[0]
    emu = [round(v * 12700) for v in (100, 100, 400, 200)]
    picture = ('<p:pic><p:nvPicPr><p:cNvPr id="2" name="Picture"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
               '<p:blipFill><a:blip r:embed="rId2"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
               f'<p:spPr><a:xfrm><a:off x="{emu[0]}" y="{emu[1]}"/><a:ext cx="{emu[2]}" cy="{emu[3]}"/></a:xfrm>'
               '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')
    plain = slide_deck(picture)
    types = entries(plain)["[Content_Types].xml"].decode()
    if f'Extension="{extension}"' not in types:
        types = types.replace("<Default ", f'<Default Extension="{extension}" ContentType="image/{extension}"/>'
                              "<Default ", 1)
    data = rewrite(plain, {
        "ppt/slides/_rels/slide1.xml.rels": rels(("rId1", "slideLayout", f"../slideLayouts/slideLayout{BLANK}.xml"),
                                                 ("rId2", "image", f"../media/picture.{extension}")),
        f"ppt/media/picture.{extension}": halves_picture(kind),
        "[Content_Types].xml": types.encode(),
    })
    if kind == "tiff-translucent":
        # Half-opaque red over the white page is pink, not a darker red.
        check(data, tmp_path, [(150, 200, (255, 127, 127)), (450, 200, (255, 255, 255))])
        return
    # The GIF shows its first frame, and the page through its transparent
    # quarter; a frame that covers only part of its screen keeps its place.
    left = (255, 255, 255) if kind == "gif-offset" else (255, 0, 0)
    top_right = (0, 0, 255) if kind in ("tiff", "tiff-pages", "gif-offset") else (255, 255, 255)
    check(data, tmp_path, [(150, 200, left), (450, 250, (0, 0, 255)), (450, 130, top_right),
                           (50, 50, (255, 255, 255)), (550, 200, (255, 255, 255))])


# A negative edge of the fill rectangle is an outset: the picture stretches
# past its shape, which crops it. The 400 by 200 point picture at (100, 100)
# is red on its left half and blue on its right.
OUTSETS = [
    ("right", 'r="-100000"', [(150, 200, (255, 0, 0)), (450, 200, (255, 0, 0)), (550, 200, (255, 255, 255))]),
    ("left", 'l="-100000"', [(150, 200, (0, 0, 255)), (450, 200, (0, 0, 255)), (50, 200, (255, 255, 255))]),
    ("both sides", 'l="-50000" r="-150000"', [(120, 200, (255, 0, 0)), (480, 200, (255, 0, 0))]),
    ("outset and inset", 'l="-100000" r="50000"', [(150, 200, (0, 0, 255)), (400, 200, (255, 255, 255)),
                                                   (50, 200, (255, 255, 255))]),
]


def halves_png():
    image = Image.new("RGB", (40, 20), (0, 0, 255))
    image.paste((255, 0, 0), (0, 0, 20, 20))
    out = io.BytesIO()
    image.save(out, format="PNG")
    return out.getvalue()


@pytest.mark.parametrize("edges,points", [case[1:] for case in OUTSETS], ids=[case[0] for case in OUTSETS])
def test_a_fill_rectangle_with_outsets_stretches_the_picture_past_its_shape(edges, points, tmp_path):
    emu = [round(v * 12700) for v in (100, 100, 400, 200)]
    picture = ('<p:pic><p:nvPicPr><p:cNvPr id="2" name="Picture"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
               f'<p:blipFill><a:blip r:embed="rId2"/><a:stretch><a:fillRect {edges}/></a:stretch></p:blipFill>'
               f'<p:spPr><a:xfrm><a:off x="{emu[0]}" y="{emu[1]}"/><a:ext cx="{emu[2]}" cy="{emu[3]}"/></a:xfrm>'
               '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')
    plain = slide_deck(picture)
    data = rewrite(plain, {
        "ppt/slides/_rels/slide1.xml.rels": rels(("rId1", "slideLayout", f"../slideLayouts/slideLayout{BLANK}.xml"),
                                                 ("rId2", "image", "../media/picture.png")),
        "ppt/media/picture.png": halves_png(),
        "[Content_Types].xml": with_picture_type(plain, "png"),
    })
    check(data, tmp_path, points)


def test_a_sheared_groups_shape_keeps_its_line_width_and_text_size(tmp_path):
    # A group turned by 30 degrees inside a group whose child units are
    # 1/1440 and 1/1000 of a point across and down: the composed map shears.
    # Its rectangle, about 113 by 39 points round (269, 199), has a 4-point
    # red outline, no fill and 18-point black text.
    rect = ('<p:sp><p:nvSpPr><p:cNvPr id="4" name="Box"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>'
            '<a:xfrm><a:off x="0" y="0"/><a:ext cx="1000" cy="500"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/>'
            f'</a:prstGeom><a:noFill/><a:ln w="50800">{solid(RED)}</a:ln></p:spPr><p:txBody><a:bodyPr wrap="none"'
            ' anchor="ctr"/><a:lstStyle/><a:p><a:pPr algn="ctr"/><a:r><a:rPr lang="en-US" sz="1800">'
            f'{solid("000000")}</a:rPr><a:t>KISS</a:t></a:r></a:p></p:txBody></p:sp>')
    inner = ('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="3" name="Turned"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
             '<p:grpSpPr><a:xfrm rot="1800000"><a:off x="1000" y="1000"/><a:ext cx="1000" cy="500"/>'
             f'<a:chOff x="0" y="0"/><a:chExt cx="1000" cy="500"/></a:xfrm></p:grpSpPr>{rect}</p:grpSp>')
    outer = ('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="2" name="Stretched"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
             '<p:grpSpPr><a:xfrm><a:off x="1270000" y="1270000"/><a:ext cx="5080000" cy="2540000"/>'
             f'<a:chOff x="0" y="0"/><a:chExt cx="3528" cy="2540"/></a:xfrm></p:grpSpPr>{inner}</p:grpSp>')
    png, pdf = check(slide_deck(outer), tmp_path, [(269, 199, WHITE), (50, 50, WHITE), (700, 400, WHITE)])
    for pixels in (png, pdf):
        reds = (pixels[:, :, 0] > 180) & (pixels[:, :, 1] < 90) & (pixels[:, :, 2] < 90)
        ys, xs = np.nonzero(reds)
        # Only the outline is red, in a band about the box.
        assert 0 < len(xs) < 0.03 * reds.size
        assert 180 * DPI / 72 < xs.mean() < 360 * DPI / 72 and 140 * DPI / 72 < ys.mean() < 260 * DPI / 72
        black = pixels.sum(axis=2) < 200
        ys, xs = np.nonzero(black)
        # The text is an 18-point word inside the box.
        assert len(xs) > 0 and ys.max() - ys.min() < 40 * DPI / 72
        assert 200 * DPI / 72 < xs.min() and xs.max() < 340 * DPI / 72


LIGHT_STYLE_2_ACCENT_2 = "{72833802-FEF1-4C79-8D5D-14CF1EAF98D9}"
OWN_STYLE = "{11111111-2222-3333-4444-555555555555}"
EDGE = (255, 0, 0)


def banded_table(style_id):
    """A table at (100, 100) of two 200-point columns and two 100-point
    rows, banded by row, in the style `style_id`."""
    w, h = round(200 * 12700), round(100 * 12700)
    cell = "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p/></a:txBody><a:tcPr/></a:tc>"
    tbl = (f'<a:tbl><a:tblPr bandRow="1"><a:tableStyleId>{style_id}</a:tableStyleId></a:tblPr>'
           f'<a:tblGrid><a:gridCol w="{w}"/><a:gridCol w="{w}"/></a:tblGrid>'
           f'<a:tr h="{h}">{cell * 2}</a:tr><a:tr h="{h}">{cell * 2}</a:tr>'
           "</a:tbl>")
    return table_frame(tbl, 2 * w, 2 * h)


def own_table_style(left):
    """A table style of the deck's own whose whole-table left edge is
    `left` and whose other outer edges are the theme's first line."""
    edge = '<a:{0}><a:lnRef idx="1"><a:schemeClr val="accent2"/></a:lnRef></a:{0}>'
    borders = f'<a:left>{left}</a:left>' + "".join(edge.format(name) for name in ("right", "top", "bottom"))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<a:tblStyleLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
            f' def="{OWN_STYLE}"><a:tblStyle styleId="{OWN_STYLE}" styleName="Own"><a:wholeTbl><a:tcStyle>'
            f'<a:tcBdr>{borders}</a:tcBdr><a:fill><a:noFill/></a:fill></a:tcStyle></a:wholeTbl>'
            '</a:tblStyle></a:tblStyleLst>')


@pytest.mark.parametrize("style_id, table_styles, left_edge, between_rows, report", [
    # The built-in style draws its outer edges and the edges of the first
    # band's rows with the theme's first line in accent 2.
    (LIGHT_STYLE_2_ACCENT_2, None, EDGE, EDGE, False),
    (OWN_STYLE, own_table_style('<a:lnRef idx="1"><a:schemeClr val="accent2"/></a:lnRef>'), EDGE, WHITE, False),
    (OWN_STYLE, own_table_style('<a:lnRef idx="0"><a:schemeClr val="accent2"/></a:lnRef>'), WHITE, WHITE, False),
    # The theme has three line styles: the ninth names nothing, so the edge
    # is left out and reported, and the others are still drawn.
    (OWN_STYLE, own_table_style('<a:lnRef idx="9"><a:schemeClr val="accent2"/></a:lnRef>'), WHITE, WHITE, True),
], ids=["built-in", "own", "own no line", "own past the theme"])
def test_table_style_edges_that_name_a_theme_line_are_drawn(style_id, table_styles, left_edge, between_rows,
                                                            report, tmp_path):
    plain = slide_deck(banded_table(style_id))
    theme = entries(plain)["ppt/theme/theme1.xml"].decode()
    # Accent 2 red, and the first line style 4 points wide so that it shows.
    changed = re.sub(r"<a:accent2>.*?</a:accent2>", f'<a:accent2><a:srgbClr val="{RED}"/></a:accent2>', theme)
    changed = changed.replace('<a:ln w="6350"', '<a:ln w="50800"', 1)
    assert changed.count(RED) > theme.count(RED) and "50800" in changed
    changes = {"ppt/theme/theme1.xml": changed.encode()}
    if table_styles:
        changes["ppt/tableStyles.xml"] = table_styles.encode()
    data = rewrite(plain, changes)
    _, diagnostics = Presentation.from_bytes(data).render_slide_to_png_with_diagnostics(0, DPI)
    assert ("unsupported table cell border form was ignored" in diagnostics) == report, diagnostics
    check(data, tmp_path, [(100, 150, left_edge), (500, 150, EDGE), (300, 100, EDGE), (300, 300, EDGE),
                           (300, 200, between_rows), (300, 150, WHITE), (200, 250, WHITE)])


@pytest.mark.parametrize("focus, tile, near, far, drawn", [
    # The corner presets: the centre at the tile's centre, a corner of the
    # box, and the last stop at the box's opposite corner.
    ('l="100000" t="100000"', 'r="-100000" b="-100000"', (497, 297), (103, 103), True),
    ('l="100000" b="100000"', 't="-100000" r="-100000"', (497, 103), (103, 297), True),
    # A tile twice the box's size from its top left corner: the box's far
    # corner lies halfway to the tile's.
    ('r="100000" b="100000"', 'r="-100000" b="-100000"', (103, 103), None, True),
    # A tile smaller than the box repeats, which is not drawn.
    ('l="50000" t="50000" r="50000" b="50000"', 'r="50000"', None, None, False),
], ids=["from bottom right", "from top right", "halfway", "repeating"])
def test_a_path_gradient_over_a_tile_that_covers_the_box_is_drawn(focus, tile, near, far, drawn, tmp_path):
    fill = (f'<a:gradFill flip="none" rotWithShape="1">{stops()}<a:path path="circle"><a:fillToRect {focus}/>'
            f'</a:path><a:tileRect {tile}/></a:gradFill>')
    data = slide_deck(shape(2, 100, 100, 400, 200, fill))
    _, diagnostics = Presentation.from_bytes(data).render_slide_to_png_with_diagnostics(0, DPI)
    assert any("gradient tile rectangle" in d for d in diagnostics) != drawn, diagnostics
    if not drawn:
        check(data, tmp_path, [(300, 200, WHITE)])
        return
    points = [(*near, (255, 0, 0)), (50, 50, WHITE)] + ([(*far, (0, 0, 255))] if far else [])
    png, pdf = check(data, tmp_path, points)
    if far is None:
        for pixels in (png, pdf):
            red, _, blue = at(pixels, 497, 297)
            assert red > 60 and blue > 60, "the far corner is a mix of the two stops"


def turned(tree, degrees, flip=""):
    return tree.replace("<a:xfrm>", f'<a:xfrm rot="{degrees * 60000}"{flip}>', 1)


@pytest.mark.parametrize("degrees, flip", [(90, ""), (270, ""), (90, ' flipH="1"'), (180, ' flipV="1"')],
                         ids=["90", "270", "90 flipped", "180 flipped"])
def test_a_gradient_that_does_not_turn_with_its_shape_is_drawn_unturned(degrees, flip, tmp_path):
    # Red at the page's left to blue at its right, whatever the box's turn:
    # a 400 by 200 box at (100, 100) turned by 90 degrees shows as 200 by 400
    # points from (200, 0).
    fill = f'<a:gradFill rotWithShape="0">{stops()}<a:lin ang="0" scaled="1"/></a:gradFill>'
    data = slide_deck(turned(shape(2, 100, 100, 400, 200, fill), degrees, flip))
    _, diagnostics = Presentation.from_bytes(data).render_slide_to_png_with_diagnostics(0, DPI)
    assert not [d for d in diagnostics if "rotation" in d], diagnostics
    if degrees == 180:
        left, right = (110, 200), (490, 200)
    else:
        left, right = (205, 200), (395, 200)
    check(data, tmp_path, [(*left, (255, 0, 0)), (*right, (0, 0, 255)), (150, 200, WHITE) if degrees != 180
                           else (300, 50, WHITE)])


def test_a_path_gradient_that_does_not_turn_with_its_shape_keeps_its_centre_region_on_the_page(tmp_path):
    # The centre region at the page's top left corner of the turned box, which
    # is the box's own bottom left corner.
    fill = ('<a:gradFill rotWithShape="0">' + stops() +
            '<a:path path="rect"><a:fillToRect l="0" t="0" r="100000" b="100000"/></a:path></a:gradFill>')
    check(slide_deck(turned(shape(2, 100, 100, 400, 200, fill), 90)), tmp_path, [
        (203, 3, (255, 0, 0)), (397, 397, (0, 0, 255))])
    # A path turned other than by right angles has no such reading: the box
    # keeps its outline and its text, and the fill is reported.
    line = '<a:ln w="25400"><a:solidFill><a:srgbClr val="00A000"/></a:solidFill></a:ln>'
    body = ('<p:txBody><a:bodyPr anchor="ctr"/><a:lstStyle/><a:p><a:pPr algn="ctr"/><a:r><a:rPr lang="en-US" '
            'sz="8000"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:rPr><a:t>HH</a:t></a:r></a:p>'
            '</p:txBody>')
    data = slide_deck(turned(shape(2, 100, 100, 400, 200, fill + line, after=body), 30))
    _, diagnostics = Presentation.from_bytes(data).render_slide_to_png_with_diagnostics(0, DPI)
    assert "unsupported gradient independent of shape rotation retained as shape bounds" in diagnostics
    png, pdf = drawn(data, tmp_path)
    for pixels in (png, pdf):
        box = pixels[int(120 * DPI / 72):int(280 * DPI / 72), int(120 * DPI / 72):int(480 * DPI / 72)]
        greens = (box[..., 1] > 120) & (box[..., 0] < 80) & (box[..., 2] < 80)
        blacks = box.sum(axis=2) < 150
        assert greens.sum() > 20 and blacks.sum() > 20, (greens.sum(), blacks.sum())


KEPT_COLOURS = [
    # scRGB channels are linear light: a half becomes sRGB's 188.
    ('<a:scrgbClr r="0" g="0" b="100000"/>', (0, 0, 255)),
    ('<a:scrgbClr r="100000" g="50000" b="0"/>', (255, 188, 0)),
    ('<a:scrgbClr r="0" g="0" b="0"><a:alpha val="50000"/></a:scrgbClr>', (128, 128, 128)),
    ('<a:hslClr hue="14400000" sat="100000" lum="50000"/>', (0, 0, 255)),
]


@pytest.mark.parametrize("colour, expected", KEPT_COLOURS, ids=["scrgb", "scrgb half", "scrgb alpha", "hsl"])
def test_solid_fills_in_scrgb_and_hsl_colours_are_drawn(colour, expected, tmp_path):
    fill = f"<a:solidFill>{colour}</a:solidFill>"
    gradient = f'<a:gradFill><a:gsLst><a:gs pos="0">{colour}</a:gs><a:gs pos="100000">{colour}</a:gs></a:gsLst>' \
               '<a:lin ang="0"/></a:gradFill>'
    # A pattern in the colour on both sides shows it whole.
    pattern = f'<a:pattFill prst="pct50"><a:fgClr>{colour}</a:fgClr><a:bgClr>{colour}</a:bgClr></a:pattFill>'
    data = slide_deck(shape(2, 100, 100, 300, 200, fill) + shape(3, 500, 100, 300, 200, gradient) +
                      shape(4, 100, 350, 300, 150, pattern))
    _, diagnostics = Presentation.from_bytes(data).render_slide_to_png_with_diagnostics(0, DPI)
    assert not [d for d in diagnostics if "without colour" in d], diagnostics
    check(data, tmp_path, [(250, 200, expected), (650, 200, expected), (50, 50, WHITE), (250, 425, expected)])


def mean_grey(pixels, x, y, w, h):
    """The mean grey of the box at (x, y), w by h, in points."""
    box = pixels[int(y * DPI / 72):int((y + h) * DPI / 72), int(x * DPI / 72):int((x + w) * DPI / 72)]
    return float(box.mean())


# A translucent pattern is as light in the PDF as in the PNG: before, poppler
# composited each translucent cell's edges over its neighbours', and a half
# black pattern came out three quarters black (67 against 127).
def test_a_translucent_pattern_is_as_light_in_the_pdf_as_in_the_png(tmp_path):
    half_black = '<a:srgbClr val="000000"><a:alpha val="50000"/></a:srgbClr>'
    pattern = f'<a:pattFill prst="pct50"><a:fgClr>{half_black}</a:fgClr><a:bgClr>{half_black}</a:bgClr></a:pattFill>'
    png, pdf = drawn(slide_deck(shape(2, 100, 100, 400, 300, pattern)), tmp_path)
    for pixels in (png, pdf):
        assert abs(mean_grey(pixels, 150, 150, 300, 200) - 128) <= 10
        assert mean_grey(pixels, 600, 150, 100, 100) == 255


# A gradient from opaque blue to clear blue over a red ground: the PDF drew
# it opaque, its stops composited over white, so a white box hid the red
# that the PNG shows through. Fill and a 40-point line on the box's edges.
FADING = [
    ("fill", "", [(110, 200, (0, 0, 255)), (300, 200, (128, 0, 128)), (490, 200, (255, 0, 0))]),
    ("line", '<a:ln w="508000">{}</a:ln>',
     [(100, 200, (0, 0, 255)), (300, 100, (128, 0, 128)), (500, 200, (255, 0, 0)), (300, 200, (255, 0, 0))]),
]


@pytest.mark.parametrize("paints, line, points", FADING, ids=[case[0] for case in FADING])
def test_a_translucent_gradient_shows_what_lies_under_it(paints, line, points, tmp_path):
    fading = ('<a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="0000FF"/></a:gs><a:gs pos="100000">'
              '<a:srgbClr val="0000FF"><a:alpha val="0"/></a:srgbClr></a:gs></a:gsLst>'
              '<a:lin ang="0" scaled="0"/></a:gradFill>')
    tail = fading if not line else "<a:noFill/>" + line.format(fading)
    check(slide_deck(shape(2, 0, 0, 960, 540, solid(RED)) + shape(3, 100, 100, 400, 200, tail)), tmp_path, points)


def test_a_style_reference_in_an_scrgb_colour_stands_for_the_placeholder_colour(tmp_path):
    # The theme's first fill and line styles are in phClr; the reference's
    # colour replaces it, as the stored drawings of diagrams write it.
    style = ('<p:style><a:lnRef idx="2"><a:scrgbClr r="0" g="50000" b="0"/></a:lnRef><a:fillRef idx="1">'
             '<a:scrgbClr r="0" g="0" b="100000"/></a:fillRef><a:effectRef idx="0"><a:scrgbClr r="0" g="0" b="0"/>'
             '</a:effectRef><a:fontRef idx="minor"/></p:style>')
    data = slide_deck(shape(2, 100, 100, 400, 200, '<a:ln w="76200"/>', after=style))
    _, diagnostics = Presentation.from_bytes(data).render_slide_to_png_with_diagnostics(0, DPI)
    assert not [d for d in diagnostics if "unresolved" in d], diagnostics
    check(data, tmp_path, [(300, 200, (0, 0, 255)), (99, 200, (0, 188, 0)), (50, 50, WHITE)])


@pytest.mark.parametrize("kind", ["triangle", "arrow"])
def test_the_heads_of_a_thin_line_can_be_seen(kind, tmp_path):
    # A 0.75 point connector from (300, 100) down to (300, 300), with a head
    # at each end: each is as wide as on a 2 point line, 6 points, so ink
    # lies more than 1.5 points beside the axis behind each tip, and none
    # past 3 points.
    line = (f'<a:ln w="9525"><a:solidFill><a:srgbClr val="000000"/></a:solidFill><a:headEnd type="{kind}"/>'
            f'<a:tailEnd type="{kind}"/></a:ln>')
    emu = [round(v * 12700) for v in (300, 100, 0, 200)]
    connector = ('<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="2" name="C"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr>'
                 f'<a:xfrm><a:off x="{emu[0]}" y="{emu[1]}"/><a:ext cx="{emu[2]}" cy="{emu[3]}"/></a:xfrm>'
                 f'<a:prstGeom prst="straightConnector1"><a:avLst/></a:prstGeom>{line}</p:spPr></p:cxnSp>')
    deck = Presentation.from_bytes(slide_deck(connector))
    (image,) = deck.render_all_slides(144)
    pdf = tmp_path / "slide.pdf"
    pdf.write_bytes(deck.to_pdf())
    subprocess.run([PDFTOPPM, "-r", "144", "-png", "-singlefile", str(pdf), str(tmp_path / "page")],
                   check=True, capture_output=True)
    for pixels in (png_pixels(image), png_pixels((tmp_path / "page.png").read_bytes())):
        dark = pixels.sum(axis=2) < 3 * 160  # two pixels a point
        for top, bottom in ((100, 107), (293, 300)):
            rows = dark[top * 2:bottom * 2]
            for left, right in ((593, 597), (603, 607)):  # 1.5 to 3.5 points either side
                assert rows[:, left:right].sum() >= 3, (kind, top, left)
            assert not rows[:, :589].any() and not rows[:, 611:].any(), (kind, top)
        assert not dark[400, 590:597].any(), "the line between the heads is thin"


INK = (255, 0, 0)


@pytest.mark.parametrize("join, tip", [
    ('<a:miter lim="800000"/>', INK),    # the limit Office writes: 8 half widths
    ('<a:miter lim="200000"/>', WHITE),  # too short for the apex: bevelled
    ("<a:miter/>", INK),                 # no limit of its own: 10
    ("<a:bevel/>", WHITE),
], ids=["lim 8", "lim 2", "no lim", "bevel"])
def test_a_miter_join_reaches_as_far_as_its_limit_in_both_outputs(join, tip, tmp_path):
    # A tall triangle outlined 12 points wide: its apex, 17 degrees, takes
    # 6.7 half widths to mitre, reaching 40 points above the apex. The PNG
    # bevelled past 4 half widths and the PDF past 10, whatever the line.
    line = f'<a:noFill/><a:ln w="152400">{solid(RED)}{join}</a:ln>'
    data = slide_deck(shape(2, 400, 200, 60, 200, line, geometry="triangle"))
    check(data, tmp_path, [(430, 176, tip), (430, 300, WHITE), (404, 396, INK)])


def outer_shadow(blur_pt, dist_pt, direction, rgb, alpha):
    return (f'<a:effectLst><a:outerShdw blurRad="{blur_pt * 12700}" dist="{dist_pt * 12700}" dir="{direction}" '
            f'algn="tl" rotWithShape="0"><a:srgbClr val="{rgb}"><a:alpha val="{alpha}"/></a:srgbClr></a:outerShdw>'
            '</a:effectLst>')


BLUE_INK, BLACK = (0, 0, 255), (0, 0, 0)


@pytest.mark.parametrize("effect, points", [
    # Hard and opaque, 20 points down and to the right: the shadow shows
    # beyond the box's lower right corner, and stops at its own.
    (outer_shadow(0, 20, 2700000, "000000", 100000),
     [(307, 207, BLACK), (200, 150, BLUE_INK), (320, 220, WHITE), (110, 207, WHITE)]),
    # Blurred, half transparent and red, 30 points straight down: well
    # inside it the blur is spent and the red is half over the white.
    (outer_shadow(10, 30, 5400000, "FF0000", 50000),
     [(200, 214, (255, 128, 128)), (200, 150, BLUE_INK), (200, 250, WHITE), (330, 214, WHITE)]),
], ids=["hard", "blurred"])
def test_a_shadow_is_drawn_in_the_pdf_as_on_the_raster_page(effect, points, tmp_path):
    # The box spans (100, 100) to (300, 200). The PDF drew no shadow at all.
    data = slide_deck(shape(2, 100, 100, 200, 100, solid(BLUE) + effect))
    check(data, tmp_path, points)
    archival = tmp_path / "archival.pdf"
    archival.write_bytes(Presentation.from_bytes(data).to_pdfa())
    subprocess.run([PDFTOPPM, "-r", str(DPI), "-png", "-singlefile", str(archival), str(tmp_path / "archival")],
                   check=True, capture_output=True)
    pixels = png_pixels((tmp_path / "archival.png").read_bytes())
    x, y, expected = points[0]
    assert near(at(pixels, x, y), expected), at(pixels, x, y)


def half_clear_png():
    """20 by 10 pixels: the left half transparent, the right half red."""
    image = Image.new("RGBA", (20, 10), (0, 0, 0, 0))
    image.paste((255, 0, 0, 255), (10, 0, 20, 10))
    out = io.BytesIO()
    image.save(out, format="PNG")
    return out.getvalue()


@pytest.mark.parametrize("extension, picture, left", [
    ("jpeg", lambda: bands_picture("jpeg"), BLACK),  # opaque: the whole rectangle casts
    ("png", half_clear_png, WHITE),                  # only the drawn half casts
], ids=["opaque jpeg", "png with alpha"])
def test_a_picture_casts_the_shadow_of_what_it_draws(extension, picture, left, tmp_path):
    # The picture spans (100, 100) to (300, 200); a hard black shadow falls
    # 20 points straight down.
    frame = picture_shape(extension, "", (100, 100, 200, 100)).replace(
        "</a:prstGeom></p:spPr>", "</a:prstGeom>" + outer_shadow(0, 20, 5400000, "000000", 100000) + "</p:spPr>")
    plain = slide_deck(frame)
    data = rewrite(plain, {
        "ppt/slides/_rels/slide1.xml.rels": rels(("rId1", "slideLayout", f"../slideLayouts/slideLayout{BLANK}.xml"),
                                                 ("rId2", "image", f"../media/picture.{extension}")),
        f"ppt/media/picture.{extension}": picture(),
        "[Content_Types].xml": with_picture_type(plain, extension),
    })
    check(data, tmp_path, [(250, 212, BLACK), (150, 212, left), (250, 230, WHITE)])


def test_a_shape_whose_fill_colour_is_unresolved_keeps_its_outline_and_text(tmp_path):
    # phClr with nothing to stand in for it: the fill is left out and
    # reported, the green outline and the black text are drawn.
    fill = '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
    line = '<a:ln w="50800"><a:solidFill><a:srgbClr val="00A000"/></a:solidFill></a:ln>'
    body = ('<p:txBody><a:bodyPr anchor="ctr"/><a:lstStyle/><a:p><a:pPr algn="ctr"/><a:r><a:rPr lang="en-US" '
            'sz="9600"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:rPr><a:t>HH</a:t></a:r></a:p>'
            '</p:txBody>')
    data = slide_deck(shape(2, 100, 100, 400, 200, fill + line, after=body))
    _, diagnostics = Presentation.from_bytes(data).render_slide_to_png_with_diagnostics(0, DPI)
    assert "unsupported fill with an unresolved phClr placeholder colour retained as shape bounds" in diagnostics
    assert not [d for d in diagnostics if "unresolved member" in d], diagnostics
    png, pdf = check(data, tmp_path, [(100, 200, (0, 160, 0)), (300, 100, (0, 160, 0)), (130, 130, WHITE)])
    for pixels in (png, pdf):
        middle = pixels[int(160 * DPI / 72):int(240 * DPI / 72), int(200 * DPI / 72):int(400 * DPI / 72)]
        assert (middle.sum(axis=2) < 150).sum() > 50, "the text is drawn"


def bands_picture(extension):
    """Three upright bands, black, mid grey and white, 30 by 10 pixels."""
    image = Image.new("RGB", (30, 10), (0, 0, 0))
    image.paste((128, 128, 128), (10, 0, 20, 10))
    image.paste((255, 255, 255), (20, 0, 30, 10))
    out = io.BytesIO()
    image.save(out, format="JPEG" if extension == "jpeg" else "PNG", quality=95)
    return out.getvalue()


# Black takes the first colour, white the second, and the grey the colour
# half way between them.
NAVY_TO_YELLOW = '<a:duotone><a:srgbClr val="0000FF"/><a:srgbClr val="FFFF00"/></a:duotone>'
PLACEHOLDER_TO_YELLOW = '<a:duotone><a:schemeClr val="phClr"/><a:srgbClr val="FFFF00"/></a:duotone>'
BANDS_RECOLOURED = [(0, 0, 255), (128, 128, 127), (255, 255, 0)]
BANDS_AS_THEY_ARE = [(0, 0, 0), (128, 128, 128), (255, 255, 255)]
FILL_REF_1003 = ('<p:style><a:lnRef idx="0"><a:schemeClr val="accent1"/></a:lnRef><a:fillRef idx="1003">'
                 '<a:srgbClr val="0000FF"/></a:fillRef><a:effectRef idx="0"><a:schemeClr val="accent1"/>'
                 '</a:effectRef><a:fontRef idx="minor"/></p:style>')


def picture_shape(extension, effect, box):
    emu = [round(v * 12700) for v in box]
    return ('<p:pic><p:nvPicPr><p:cNvPr id="2" name="Picture"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
            f'<p:blipFill><a:blip r:embed="rId2">{effect}</a:blip><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
            f'<p:spPr><a:xfrm><a:off x="{emu[0]}" y="{emu[1]}"/><a:ext cx="{emu[2]}" cy="{emu[3]}"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')


def duotone_deck(where, extension):
    """The bands picture with a duotone, as the page's background through
    the theme, as a shape's fill through its style, or as a picture."""
    if where == "background":
        plain = slide_deck(background='<p:bg><p:bgRef idx="1003"><a:srgbClr val="0000FF"/></p:bgRef></p:bg>')
        return rewrite(plain, theme_picture_changes(plain, PLACEHOLDER_TO_YELLOW, bands_picture(extension),
                                                    extension)), (0, 0, 960, 540)
    if where == "shape":
        box = (120, 120, 720, 300)
        plain = slide_deck(shape(2, *box, after=FILL_REF_1003),
                           background=f"<p:bgPr>{solid('FFFFFF')}<a:effectLst/></p:bgPr>".join(("<p:bg>", "</p:bg>")))
        return rewrite(plain, theme_picture_changes(plain, PLACEHOLDER_TO_YELLOW, bands_picture(extension),
                                                    extension)), box
    box = (120, 120, 720, 300)
    effect = NAVY_TO_YELLOW if where == "picture" else PLACEHOLDER_TO_YELLOW
    plain = slide_deck(picture_shape(extension, effect, box))
    return rewrite(plain, {
        "ppt/slides/_rels/slide1.xml.rels": rels(("rId1", "slideLayout", f"../slideLayouts/slideLayout{BLANK}.xml"),
                                                 ("rId2", "image", f"../media/bands.{extension}")),
        f"ppt/media/bands.{extension}": bands_picture(extension),
        "[Content_Types].xml": with_picture_type(plain, extension),
    }), box


@pytest.mark.parametrize("where, extension, expected, report", [
    ("background", "png", BANDS_RECOLOURED, False),
    ("background", "jpeg", BANDS_RECOLOURED, False),
    ("shape", "png", BANDS_RECOLOURED, False),
    ("picture", "jpeg", BANDS_RECOLOURED, False),
    # A picture takes no style, so nothing stands for its phClr: it is drawn
    # as it is, and the loss reported.
    ("picture without a stand-in", "png", BANDS_AS_THEY_ARE, True),
])
def test_a_pictures_duotone_recolours_it_between_its_two_colours(where, extension, expected, report, tmp_path):
    data, (x, y, w, h) = duotone_deck(where, extension)
    _, diagnostics = Presentation.from_bytes(data).render_slide_to_png_with_diagnostics(0, DPI)
    assert any("duotone" in d for d in diagnostics) == report, diagnostics
    middle = y + h / 2
    check(data, tmp_path, [(x + w * (2 * band + 1) / 6, middle, colour) for band, colour in enumerate(expected)])
