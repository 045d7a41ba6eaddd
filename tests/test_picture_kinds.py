"""Pictures of every common raster kind on pages and in PDF (BMP of each
depth and body, GIF and PNG with bytes after their end), a line for every
picture that is left out, in every output, and the native size of
pictures whose header states no resolution."""

import io
import shutil
import struct
import subprocess
import zlib

import numpy as np
import pytest
from PIL import Image

from quarn import Presentation
from quarn import _quarn_testing as t
from png_files import png_file
from costly_picture_decks import NAVY_TO_YELLOW, pictures_deck, progressive_jpeg
from export_decks import export_deck, jpeg, jpeg_without_density, picture, pil_image, png

PDFTOPPM = shutil.which("pdftoppm")

RED, GREEN, BLUE, WHITE = (220, 20, 20), (20, 200, 40), (30, 40, 210), (250, 250, 250)
# A 4 x 4 picture of four 2 x 2 quadrants, rows from the top, as palette
# indices; a 1-bit picture has two colours, laid the same way.
QUADRANTS = [[0, 0, 1, 1], [0, 0, 1, 1], [2, 2, 3, 3], [2, 2, 3, 3]]
FOUR = [RED, GREEN, BLUE, WHITE]
TWO = [RED, BLUE]
TWO_QUADRANTS = [[0, 0, 1, 1], [0, 0, 1, 1], [1, 1, 0, 0], [1, 1, 0, 0]]


def bmp(bits, grid, palette, compression=0, body=None):
    """A bottom-up BMP with an information header, written here: palette
    depths pack indices from the most significant bit, 24 and 32 bits store
    blue, green, red (and an unused byte); `body` replaces the pixel bytes
    (a run-length body)."""
    height, width = len(grid), len(grid[0])
    if body is None:
        body = b""
        for row in reversed(grid):
            if bits <= 8:
                value = 0
                for index in row:
                    value = value << bits | index
                used = width * bits
                packed = (value << (-used % 8)).to_bytes((used + 7) // 8, "big")
            else:
                packed = b"".join(bytes(palette[i][::-1]) + b"\x00" * (bits // 8 - 3) for i in row)
            body += packed + b"\x00" * (-len(packed) % 4)
    table = b"".join(bytes(c[::-1]) + b"\x00" for c in palette) if bits <= 8 else b""
    offset = 14 + 40 + len(table)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(body), 2835, 2835,
                         len(palette) if bits <= 8 else 0, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + header + table + body


# Run-length bodies of QUADRANTS, bottom row first, each row two runs of two
# and an end of line; the last end of line is the end of the bitmap.
RLE8 = (b"\x02\x02\x02\x03\x00\x00" * 2 + b"\x02\x00\x02\x01\x00\x00" * 2)[:-2] + b"\x00\x01"
RLE4 = (b"\x02\x22\x02\x33\x00\x00" * 2 + b"\x02\x00\x02\x11\x00\x00" * 2)[:-2] + b"\x00\x01"


def gif_quadrants():
    image = Image.new("P", (4, 4))
    image.putpalette([v for c in FOUR for v in c] + [0] * (256 - 4) * 3)
    image.putdata([i for row in QUADRANTS for i in row])
    out = io.BytesIO()
    image.save(out, "GIF")
    return out.getvalue()


def png_quadrants():
    rows = b"".join(b"\x00" + b"".join(bytes(FOUR[i]) for i in row) for row in QUADRANTS)
    return png_file(4, 4, zlib.compress(rows))


def picture_deck(name, data):
    """One slide whose picture fills the square (72, 72)-(144, 144) points."""
    return export_deck([picture(10, "rIdI0")], relationships={1: [("rIdI0", "image", f"../media/{name}", False)]},
                       media={f"ppt/media/{name}": data},
                       content_types={"png": "image/png", "jpg": "image/jpeg", "gif": "image/gif",
                                      "bmp": "image/bmp"})


def tiled_fill_deck(name, data):
    """One slide whose shape over the same square is tiled with the picture."""
    shape = ('<p:sp><p:nvSpPr><p:cNvPr id="10" name="Tiles"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>'
             '<a:xfrm><a:off x="914400" y="914400"/><a:ext cx="914400" cy="914400"/></a:xfrm>'
             '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:blipFill><a:blip r:embed="rIdI0"/><a:srcRect/>'
             '<a:tile tx="0" ty="0" sx="50000" sy="50000" flip="xy" algn="tl"/></a:blipFill></p:spPr></p:sp>')
    return export_deck([shape], relationships={1: [("rIdI0", "image", f"../media/{name}", False)]},
                       media={f"ppt/media/{name}": data}, content_types={"png": "image/png"})


def rgb(data):
    with Image.open(io.BytesIO(data)) as image:
        return np.asarray(image.convert("RGB")).astype(int)


def pdf_page(pdf, tmp_path):
    (tmp_path / "deck.pdf").write_bytes(pdf)
    subprocess.run([PDFTOPPM, "-r", "72", "-png", "-singlefile", str(tmp_path / "deck.pdf"),
                    str(tmp_path / "page")], check=True, capture_output=True)
    return rgb((tmp_path / "page.png").read_bytes())


def assert_quadrants(pixels, colours, grid):
    # The centre of each quadrant, at one pixel a point; the picture's own
    # pixels there are all of the quadrant's colour.
    for (row, column), (y, x) in {(0, 0): (90, 90), (0, 2): (90, 126), (2, 0): (126, 90),
                                  (2, 2): (126, 126)}.items():
        expected = colours[grid[row][column]]
        assert np.abs(pixels[y, x] - expected).max() <= 12, (row, column, pixels[y, x], expected)
    # Outside the picture the page stays white.
    assert np.abs(pixels[60, 60] - 255).max() <= 2


KINDS = [
    ("a.bmp", bmp(1, TWO_QUADRANTS, TWO), TWO, TWO_QUADRANTS),
    ("a.bmp", bmp(4, QUADRANTS, FOUR), FOUR, QUADRANTS),
    ("a.bmp", bmp(8, QUADRANTS, FOUR), FOUR, QUADRANTS),
    ("a.bmp", bmp(24, QUADRANTS, FOUR), FOUR, QUADRANTS),
    ("a.bmp", bmp(32, QUADRANTS, FOUR), FOUR, QUADRANTS),
    ("a.bmp", bmp(8, QUADRANTS, FOUR, compression=1, body=RLE8), FOUR, QUADRANTS),
    ("a.bmp", bmp(4, QUADRANTS, FOUR, compression=2, body=RLE4), FOUR, QUADRANTS),
    ("a.gif", gif_quadrants() + b"\x00" * 32, FOUR, QUADRANTS),
    ("a.png", png_quadrants() + b"\x00" * 32, FOUR, QUADRANTS),
]
KIND_IDS = ["bmp-1", "bmp-4", "bmp-8", "bmp-24", "bmp-32", "bmp-rle8", "bmp-rle4", "gif-trailing",
            "png-trailing"]


@pytest.mark.parametrize("name, data, colours, grid", KINDS, ids=KIND_IDS)
def test_picture_is_drawn_on_the_page(name, data, colours, grid):
    image, diagnostics = picture_deck(name, data).render_slide_to_png_with_diagnostics(0, dpi=72)
    assert not any("picture" in line for line in diagnostics), diagnostics
    assert_quadrants(rgb(image), colours, grid)


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("name, data, colours, grid", KINDS, ids=KIND_IDS)
def test_picture_is_drawn_in_the_pdf(name, data, colours, grid, tmp_path):
    pdf, diagnostics = picture_deck(name, data).to_pdf_with_diagnostics()
    assert not any("picture" in line for line in diagnostics), diagnostics
    assert b"/Subtype /Image" in pdf
    assert_quadrants(pdf_page(pdf, tmp_path), colours, grid)


def large_png(width, height):
    """A sound grey PNG of that size, deflated row by row."""
    packer = zlib.compressobj(9)
    rows = b"".join(packer.compress(b"\x00" * (width + 1)) for _ in range(height)) + packer.flush()
    return png_file(width, height, rows, colour_type=0)


def gif_header(data):
    """The screen descriptor and colour table of a GIF, without its frames."""
    flags = data[10]
    return data[:13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)]


def header_only_jpeg():
    data = jpeg()
    return data[:data.index(b"\xff\xda")] + b"\xff\xd9"


# Each picture that does not reach the page, with the line the pages and the
# PDF give and the line of the HTML export (which carries what it can).
LEFT_OUT = [
    ("a.png", large_png(8200, 8200), "its 8200 x 8200 pixels exceed the 67108864-pixel budget",
     "picture image /ppt/media/a.png written as it is: picture dimensions exceed the bounded decode limit"),
    ("a.png", png(40, 40)[:60], "its PNG image data is damaged or cut short",
     "picture image /ppt/media/a.png written as it is: invalid or unsupported picture body"),
    ("a.jpg", header_only_jpeg(), "it holds no JPEG image data",
     "picture image /ppt/media/a.jpg written as it is: invalid or unsupported picture body"),
    ("a.gif", gif_header(gif_quadrants()) + b";", "its GIF image data does not decode",
     "picture image /ppt/media/a.gif written as it is: invalid or unsupported picture body"),
    ("a.png", b"these bytes are no picture", "its bytes are in no picture format",
     "picture image omitted: invalid picture bytes in /ppt/media/a.png"),
]


@pytest.mark.parametrize("name, data, reason, exported", LEFT_OUT,
                         ids=["8200-square", "png-cut-short", "jpeg-header-only", "gif-header-only", "no-picture"])
def test_a_picture_left_out_is_named_in_every_output(name, data, reason, exported):
    deck = picture_deck(name, data)
    line = f"slide 1: picture /ppt/media/{name} is left out: {reason}"
    image, drawn = deck.render_slide_to_png_with_diagnostics(0, dpi=72)
    assert line in drawn
    assert np.abs(rgb(image)[108, 108] - 255).max() <= 2  # nothing painted where it would be
    pdf, written = deck.to_pdf_with_diagnostics()
    assert line in written and b"/Subtype /Image" not in pdf
    assert f"slide 1/shape 0: {exported}" in deck.export_html().diagnostics
    assert line in deck.render_all_slides_with_diagnostics(36)[1]


# Every output that names the pictures its pages leave out, with the name it
# gives the page.
PICTURE_LINE_OUTPUTS = [
    ("slide-png", lambda deck: deck.render_slide_to_png_with_diagnostics(0, dpi=36)[1], "slide 1"),
    ("slide-images", lambda deck: deck.render_all_slides_with_diagnostics(36)[1], "slide 1"),
    ("slide-pdf", lambda deck: deck.to_pdf_with_diagnostics()[1], "slide 1"),
    ("notes-pdf", lambda deck: deck.to_notes_pdf_with_diagnostics()[1], "notes page 1"),
    ("notes-images", lambda deck: deck.render_all_notes_with_diagnostics(36)[1], "notes page 1"),
    ("handout-pages", lambda deck: t.render_deck_pages(deck.to_bytes(), "handouts")[1], "handout page 1"),
]


# A picture whose part is empty is named as one of a single byte is, or of
# bytes in no picture format: the same line, once, in every output, as a
# picture or as a tiled fill (which has no size to tile by).
@pytest.mark.parametrize("data", [b"", b"x", b"these bytes are no picture"], ids=["empty", "one-byte", "no-picture"])
@pytest.mark.parametrize("deck", [picture_deck, tiled_fill_deck], ids=["picture", "tiled-fill"])
@pytest.mark.parametrize("output, page", [row[1:] for row in PICTURE_LINE_OUTPUTS],
                         ids=[row[0] for row in PICTURE_LINE_OUTPUTS])
def test_a_picture_of_no_bytes_is_named_as_one_of_a_byte(output, page, deck, data):
    line = f"{page}: picture /ppt/media/a.png is left out: its bytes are in no picture format"
    lines = output(deck("a.png", data))
    assert lines.count(line) == 1, lines
    assert sum(" is left out: " in text for text in lines) == 1, lines
    assert not any("picture media" in text for text in lines), lines  # never under an internal key


# Pictures whose bytes do not foretell that they cannot be drawn: image data
# behind sound chunks that does not inflate, and a progressive JPEG whose
# claimed 30000 x 30000 pixels would take libjpeg past its memory (under a
# duotone, so that the PDF decodes it too). What the back-end met is named
# on the page it met it on, in every output, once.
BACK_END_LEFT_OUT = [
    ("a.png", png_file(4, 4, b"x\x9c not deflated data"), "", "its PNG image data is damaged or cut short"),
    ("a.jpg", progressive_jpeg(30000, 30000), NAVY_TO_YELLOW,
     "decoding its JPEG data needs more than the 268435456 bytes of memory it may take"),
]


@pytest.mark.parametrize("name, data, effects, reason", BACK_END_LEFT_OUT, ids=["png-data-corrupt", "jpeg-memory"])
def test_a_picture_its_back_end_leaves_out_is_named_in_every_output(name, data, effects, reason):
    deck = Presentation.from_bytes(pictures_deck([(name, data)], effects))
    line = f"picture /ppt/media/{name} is left out: {reason}"
    image, drawn = deck.render_slide_to_png_with_diagnostics(0, dpi=72)
    assert drawn.count("slide 1: " + line) == 1, drawn
    assert np.abs(rgb(image)[64, 64] - 255).max() <= 2  # nothing painted where it would be
    pdf, written = deck.to_pdf_with_diagnostics()
    assert written.count("slide 1: " + line) == 1 and b"/Subtype /Image" not in pdf
    assert deck.render_all_slides_with_diagnostics(36)[1].count("slide 1: " + line) == 1
    assert deck.to_notes_pdf_with_diagnostics()[1].count("notes page 1: " + line) == 1
    assert deck.render_all_notes_with_diagnostics(36)[1].count("notes page 1: " + line) == 1


def wide_tile_deck():
    """A shape 720 x 100 points tiled with a red picture of 40000 x 2
    pixels at 2/3 of its size: one tile's cell is wider at 150 dpi than a
    raster image may be, and 667 rows of it cover the shape."""
    rows = (b"\x00" + bytes(RED) * 40000) * 2
    shape = ('<p:sp><p:nvSpPr><p:cNvPr id="10" name="Wide tiles"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>'
             '<a:xfrm><a:off x="0" y="914400"/><a:ext cx="9144000" cy="1270000"/></a:xfrm>'
             '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:blipFill><a:blip r:embed="rIdT"/><a:srcRect/>'
             '<a:tile tx="0" ty="0" sx="66667" sy="10000" flip="none" algn="tl"/></a:blipFill></p:spPr></p:sp>')
    return export_deck([shape], relationships={1: [("rIdT", "image", "../media/wide.png", False)]},
                       media={"ppt/media/wide.png": png_file(40000, 2, zlib.compress(rows))},
                       content_types={"png": "image/png"})


def test_a_tile_wider_than_a_raster_image_is_drawn(tmp_path):
    deck = wide_tile_deck()
    image, drawn = deck.render_slide_to_png_with_diagnostics(0, dpi=150)
    assert not any(" is left out: " in line for line in drawn), drawn
    pixels = rgb(image)
    for x in (100, 700, 1400):
        assert np.abs(pixels[290, x] - RED).max() <= 12, (x, pixels[290, x])
    pdf, written = deck.to_pdf_with_diagnostics()
    assert not any(" is left out: " in line for line in written), written
    if PDFTOPPM is not None:
        page = pdf_page(pdf, tmp_path)  # one pixel a point
        assert np.abs(page[140, 360] - RED).max() <= 12, page[140, 360]


# A JPEG whose JFIF density is 0 x 0 and a TIFF without resolution tags take
# the default 72 dots per inch; a TIFF's own resolution is used when it has one.
@pytest.mark.parametrize("data, size", [
    (jpeg_without_density(40, 20), (508000, 254000)),
    (pil_image("TIFF", 40, 20), (508000, 254000)),
    (pil_image("TIFF", 40, 20, dpi=(144, 144)), (254000, 127000)),
    (pil_image("TIFF", 40, 20, compression="tiff_lzw", dpi=(300, 150)), (121920, 121920)),
], ids=["jpeg-density-0", "tiff", "tiff-144-dpi", "tiff-lzw-300-by-150-dpi"])
def test_add_picture_takes_the_native_size(data, size):
    deck = Presentation()
    slide = deck.slides.add_slide(deck.slide_layouts[6])
    shape = slide.shapes.add_picture(io.BytesIO(data), 0, 0)
    assert (shape.width, shape.height) == size
    # The picture is drawn, in its native size, where it was placed.
    image = rgb(deck.render_slide_to_png(len(deck.slides) - 1, dpi=72))
    assert np.abs(image[5, 5] - (10, 120, 200)).max() <= 12
