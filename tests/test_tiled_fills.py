"""Tiled picture fills drawn as one repeating pattern. A checkerboard tiled
over the slide shows its squares where the tiles put them, mirrored where
the flip asks and cut where the crop asks, in the PNG and in the PDF drawn
by poppler; the PDF draws the picture through one tiling pattern however
many tiles the slide takes; and a texture fine enough for tens of
thousands of tiles is drawn instead of being dropped."""

import io
import re
import shutil
import subprocess

import pytest

from quarn import Presentation
from tiled_decks import DARK, LIGHT, checkerboard, texture, tile_fill, tiled_background_deck

np = pytest.importorskip("numpy")
Image = pytest.importorskip("PIL.Image")

TOOLS = all(shutil.which(tool) for tool in ("qpdf", "pdftoppm"))
pytestmark = pytest.mark.skipif(not TOOLS, reason="qpdf or poppler-utils missing")

DPI = 72  # a point is a pixel
# 4 x 4 squares of 80 pixels at 96 dpi are 240 points; at 10 % a tile is
# 24 points and a square 6.
TILE, SQUARE = 24, 6


def pixels(png):
    with Image.open(io.BytesIO(png)) as image:
        return np.asarray(image.convert("RGB"), dtype=np.int32)


def drawn(data, tmp_path, archival=False):
    """The slide as a PNG and as the PDF rasterised by poppler, and the PDF."""
    deck = Presentation.from_bytes(data)
    (image,) = deck.render_all_slides(DPI)
    pdf = deck.to_pdfa() if archival else deck.to_pdf()
    path = tmp_path / "slide.pdf"
    path.write_bytes(pdf)
    subprocess.run(["pdftoppm", "-r", str(DPI), "-png", "-singlefile", str(path), str(tmp_path / "page")],
                   check=True, capture_output=True)
    return pixels(image), pixels((tmp_path / "page.png").read_bytes()), pdf


def uncompressed(pdf, tmp_path):
    """The PDF with its streams inflated, checked by qpdf on the way."""
    source, target = tmp_path / "in.pdf", tmp_path / "qdf.pdf"
    source.write_bytes(pdf)
    assert subprocess.run(["qpdf", "--check", str(source)], capture_output=True).returncode == 0
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", str(source), str(target)], check=True)
    return target.read_bytes()


def square(x, y, flip, anchor=(0, 0), right_half=False):
    """The colour the tiles put at (x, y): squares counted from the anchor
    tile's corner, a tile mirrored when the flip mirrors its column or row
    (which turns an even checkerboard's colours over), and with the left
    half cropped away two squares stretched across each tile."""
    column, row = (x - anchor[0]) // TILE, (y - anchor[1]) // TILE
    across = (x - anchor[0]) % TILE
    i = 2 + int(across // (2 * SQUARE)) if right_half else int(across // SQUARE)
    j = int((y - anchor[1]) % TILE // SQUARE)
    mirrored = (flip in ("x", "xy") and column % 2 == 1) != (flip in ("y", "xy") and row % 2 == 1)
    return DARK if ((i + j) % 2 == 0) != mirrored else LIGHT


def centres(anchor=(0, 0)):
    """The centres of squares near the top left and bottom right corners and
    the middle of the slide."""
    dx, dy = anchor[0] % SQUARE, anchor[1] % SQUARE
    return ([(dx + 3 + 6 * k, dy + 3 + 6 * m) for k in range(8) for m in range(8)]
            + [(dx + x, dy + y) for x in (465, 471, 945, 951) for y in (255, 261, 525, 531)])

CASES = {
    "plain": dict(flip="none"),
    "flip x": dict(flip="x"),
    "flip y": dict(flip="y"),
    "flip xy": dict(flip="xy"),
    # Centred, the anchor tile's corner is at ((960 - 24) / 2 + 3, (540 - 24) / 2).
    "centred and offset": dict(flip="xy", algn="ctr", tx=38100, anchor=(471, 258)),
    "left half cropped": dict(flip="none", crop='<a:srcRect l="50000"/>', right_half=True),
}


@pytest.mark.parametrize("case", CASES.values(), ids=CASES.keys())
def test_a_tiled_checkerboard_is_drawn_through_one_pattern(case, tmp_path):
    case = dict(case)
    anchor, right_half = case.pop("anchor", (0, 0)), case.pop("right_half", False)
    data = tiled_background_deck(checkerboard(), tile_fill(10000, 10000, **case), titles=False)
    png, poppler, pdf = drawn(data, tmp_path)
    for x, y in centres(anchor):
        expected = np.array(square(x, y, case["flip"], anchor, right_half))
        for name, image in (("png", png), ("pdf", poppler)):
            assert np.abs(image[y, x] - expected).max() <= 24, (name, x, y, image[y, x].tolist(), expected)
    # 40 x 23 tiles, drawn by one pattern whose cell holds the picture once,
    # or once for each mirrored copy that makes the flip's cell.
    assert len(pdf) < 50_000
    qdf = uncompressed(pdf, tmp_path)
    assert len(re.findall(rb"/PatternType 1\b", qdf)) == 1
    copies = {"none": 1, "x": 2, "y": 2, "xy": 4}[case["flip"]]
    assert len(re.findall(rb"/Im0 Do\b", qdf)) == copies
    assert len(re.findall(rb"\bDo\b", qdf)) == copies


def test_archival_output_keeps_the_tiling_pattern(tmp_path):
    data = tiled_background_deck(checkerboard(), tile_fill(10000, 10000, flip="x"), titles=False)
    _, poppler, pdf = drawn(data, tmp_path, archival=True)
    for x, y in centres()[:16]:
        assert np.abs(poppler[y, x] - square(x, y, "x")).max() <= 24, (x, y)
    assert len(re.findall(rb"/PatternType 1\b", uncompressed(pdf, tmp_path))) == 1


@pytest.mark.parametrize("size, dpi", [((12, 12), 96), ((16, 12), 144)], ids=["45750 tiles", "77175 tiles"])
def test_a_fine_texture_over_the_slide_is_drawn(size, dpi, tmp_path):
    # 9 x 9 or 8 x 6 points tiled at 35 % x 40 % over the 960 x 540 slide:
    # the second took more tiles than a fill was allowed and was dropped.
    picture = texture(*size, dpi)
    data = tiled_background_deck(picture, tile_fill(35000, 40000), slides=3)
    deck = Presentation.from_bytes(data)
    _, diagnostics = deck.to_pdf_with_diagnostics()
    assert not [d for d in diagnostics if "tile" in d], diagnostics
    _, diagnostics = deck.render_slide_to_png_with_diagnostics(0, DPI)
    assert not [d for d in diagnostics if "tile" in d], diagnostics
    png, poppler, pdf = drawn(tiled_background_deck(picture, tile_fill(35000, 40000), titles=False), tmp_path)
    # The texture's mean colour everywhere, not the white page.
    for image in (png, poppler):
        assert np.abs(image.reshape(-1, 3).mean(axis=0) - (170, 190, 150)).max() < 12
        assert (image.reshape(-1, 3).min(axis=1) < 230).all()
    assert len(pdf) < 50_000
