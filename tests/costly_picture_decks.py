"""Small decks whose pictures claim far more than they hold: a progressive
JPEG whose frame header claims 30000 x 30000 pixels under a duotone,
run-length BMPs of a few dozen bytes that claim 8192 x 8192 (twelve on one
slide, and fifty), twelve 1-bit PNGs of 8192 x 8192 in a few kilobytes
each, and a 2 x 3 PNG tiled at 3 % by 1 %, mirrored, over six shapes
turned by a degree. What they make a job cost is bounded by the
page they are drawn on, not by their headers (tests/test_picture_costs.py
holds every job to a bound, bench/picture_cost_bench.py measures them).
Beside them, a 6000 x 4000 PNG placed eight times at eight sizes, and
eight times at the largest of them: a picture drawn at several sizes
costs about what it costs at one; the bench measures the same of a JPEG
(MEASURED_DECKS)."""

import io
import struct
import zlib
from typing import Callable, NamedTuple

from export_decks import export_deck_bytes
from png_files import chunk, png_file

NAVY_TO_YELLOW = '<a:duotone><a:srgbClr val="000080"/><a:srgbClr val="FFFF00"/></a:duotone>'


def progressive_jpeg(width, height):
    """A 16 x 16 progressive JPEG whose frame header claims `width` x
    `height`: its scans hold next to nothing, a decoder that believes the
    header buffers every coefficient of the claimed frame."""
    from PIL import Image  # noqa: PLC0415
    out = io.BytesIO()
    Image.new("RGB", (16, 16), (200, 60, 30)).save(out, "JPEG", progressive=True, quality=20)
    data = bytearray(out.getvalue())
    at = data.index(b"\xff\xc2")  # the progressive frame header
    data[at + 5:at + 9] = struct.pack(">HH", height, width)
    return bytes(data)


def rle_bmp(width, height, colour):
    """An 8-bit run-length BMP of two palette colours: a run of `colour` at
    the start of its bottom row, then the end of the bitmap; the pixels no
    run reaches stay transparent."""
    palette = bytes(colour[::-1]) + b"\x00" + b"\x00\x00\x00\x00"
    body = b"\xff\x00\x00\x01"
    offset = 14 + 40 + len(palette)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(body), 2835, 2835, 2, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + header + palette + body


def picture_shape(shape_id, rid, x, y, cx, cy, effects=""):
    return (f'<p:pic><p:nvPicPr><p:cNvPr id="{shape_id}" name="Picture {shape_id}"/><p:cNvPicPr/><p:nvPr/>'
            f'</p:nvPicPr><p:blipFill><a:blip r:embed="{rid}">{effects}</a:blip><a:stretch><a:fillRect/>'
            f'</a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x="{x}" y="{y}"/><a:ext cx="{cx}" cy="{cy}"/>'
            f'</a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')


def pictures_deck(pictures, effects=""):
    """One slide of the pictures (name, bytes), each its own part, laid in
    rows of ten 0.8-inch squares."""
    shapes, relationships, media = [], [], {}
    for n, (name, data) in enumerate(pictures):
        rid = f"rIdP{n}"
        x, y = 457200 + (n % 10) * 800000, 457200 + (n // 10) * 800000
        shapes.append(picture_shape(10 + n, rid, x, y, 731520, 731520, effects))
        relationships.append((rid, "image", f"../media/{name}", False))
        media[f"ppt/media/{name}"] = data
    return export_deck_bytes(["".join(shapes)], relationships={1: relationships}, media=media,
                             content_types={"jpg": "image/jpeg", "bmp": "image/bmp", "png": "image/png"})


def jpeg_bomb_deck():
    return pictures_deck([("claims.jpg", progressive_jpeg(30000, 30000))], NAVY_TO_YELLOW)


def bmp_bombs_deck(count):
    """`count` BMPs of distinct colours, each claiming 8192 x 8192."""
    return pictures_deck([(f"claims{n}.bmp", rle_bmp(8192, 8192, (10 + n, 200 - n, 90))) for n in range(count)])


def one_bit_png(side, mark):
    """A 1-bit grey PNG of `side` x `side` pixels, black but for the byte
    `mark` at the start of each row: a few kilobytes that inflate to
    side x side / 8 bytes and decode to side x side samples."""
    rows = (b"\x00" + bytes([mark]) + b"\x00" * (side // 8 - 1)) * side
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def png_bombs_deck(count):
    """`count` 1-bit PNGs of distinct marks, each 8192 x 8192."""
    return pictures_deck([(f"claims{n}.png", one_bit_png(8192, n + 1)) for n in range(count)])


def tiny_png():
    """2 x 3 pixels of three colours, rows from the top."""
    colours = [(200, 30, 30), (30, 160, 40), (40, 40, 200)]
    rows = b"".join(b"\x00" + bytes(colours[y]) * 2 for y in range(3))
    return png_file(2, 3, zlib.compress(rows))


def tiled_shape(shape_id):
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{shape_id}" name="Tiled {shape_id}"/><p:cNvSpPr/><p:nvPr/>'
            f'</p:nvSpPr><p:spPr><a:xfrm rot="60000"><a:off x="0" y="0"/><a:ext cx="12192000" cy="6858000"/>'
            f'</a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:blipFill rotWithShape="1">'
            f'<a:blip r:embed="rIdT"/><a:srcRect/><a:tile tx="0" ty="0" sx="3000" sy="1000" flip="y" algn="tl"/>'
            f'</a:blipFill></p:spPr></p:sp>')


def fine_tiles_deck():
    """Six shapes the size of the slide turned by a degree, each tiling a
    2 x 3 PNG at 3 % across and 1 % down, every other row mirrored."""
    shapes = "".join(tiled_shape(10 + n) for n in range(6))
    return export_deck_bytes([shapes], relationships={1: [("rIdT", "image", "../media/tiny.png", False)]},
                             media={"ppt/media/tiny.png": tiny_png()}, content_types={"png": "image/png"})


def photo(width, height):
    """An RGB picture of `width` x `height` pixels in smooth gradients under
    a fine texture."""
    import numpy as np  # noqa: PLC0415
    from PIL import Image  # noqa: PLC0415
    x = np.arange(width, dtype=np.uint32)[None, :]
    y = np.arange(height, dtype=np.uint32)[:, None]
    pixels = np.empty((height, width, 3), dtype=np.uint8)
    pixels[..., 0] = (x * 255 // width + (x * y) % 7).astype(np.uint8)
    pixels[..., 1] = (y * 255 // height + (x ^ y) % 5).astype(np.uint8)
    pixels[..., 2] = ((x + 2 * y) % 256).astype(np.uint8)
    return Image.fromarray(pixels, "RGB")


def photo_png(width, height):
    """The photo as a PNG: about 10 MB for 6000 x 4000, which inflate to
    72 MB."""
    out = io.BytesIO()
    photo(width, height).save(out, "PNG", compress_level=1)
    return out.getvalue()


def photo_jpeg(width, height):
    """The photo as a baseline JPEG at quality 90, its colour subsampled as
    cameras store it."""
    out = io.BytesIO()
    photo(width, height).save(out, "JPEG", quality=90)
    return out.getvalue()


# Eight extents of a 3:2 picture, in EMU, from 8 inches across down by
# three fifths each: at 150 dpi a 6000 x 4000 picture is drawn from six
# sizes, halved once for the largest and six times for the smallest.
PHOTO_SIZES = [(int(7315200 * 0.6 ** n), int(4876800 * 0.6 ** n)) for n in range(8)]


def placed_picture_deck(data, slides, effects=""):
    """Slides of the same PNG or JPEG `data` (one part, one relationship
    per slide), one for each list of extents in `slides`: the picture placed
    at each extent in turn, each a tenth of an inch further down and to the
    right than the one before, with the blip's `effects`."""
    name, content_type = ("photo.jpg", "image/jpeg") if data.startswith(b"\xff\xd8") else ("photo.png", "image/png")
    shapes = ["".join(picture_shape(10 + n, "rIdP", 182880 + n * 91440, 182880 + n * 91440, cx, cy, effects)
                      for n, (cx, cy) in enumerate(sizes)) for sizes in slides]
    relationships = {number: [("rIdP", "image", f"../media/{name}", False)] for number in range(1, len(slides) + 1)}
    return export_deck_bytes(shapes, relationships=relationships, media={f"ppt/media/{name}": data},
                             content_types={name.rsplit(".", 1)[1]: content_type})


class CostlyDeck(NamedTuple):
    build: Callable[[], bytes]
    dpi: float  # what pages are drawn at
    images: int  # the image objects its PDF holds when every picture is embedded


# The decks by name.
DECKS = {
    "progressive JPEG claiming 30000 x 30000, duotone": CostlyDeck(jpeg_bomb_deck, 150, 0),
    # Each run-length BMP leaves pixels transparent: a picture and its mask.
    "12 run-length BMPs claiming 8192 x 8192": CostlyDeck(lambda: bmp_bombs_deck(12), 150, 24),
    "50 run-length BMPs claiming 8192 x 8192": CostlyDeck(lambda: bmp_bombs_deck(50), 150, 100),
    "12 1-bit PNGs of 8192 x 8192": CostlyDeck(lambda: png_bombs_deck(12), 150, 12),
    "2 x 3 PNG tiled at 3 % x 1 %, flipped, on six turned shapes": CostlyDeck(fine_tiles_deck, 96, 1),
    "6000 x 4000 PNG placed at eight sizes": CostlyDeck(
        lambda: placed_picture_deck(photo_png(6000, 4000), [PHOTO_SIZES]), 150, 1),
    "6000 x 4000 PNG placed eight times at one size": CostlyDeck(
        lambda: placed_picture_deck(photo_png(6000, 4000), [PHOTO_SIZES[:1] * 8]), 150, 1),
}

# Decks the bench measures beside those, which the tests do not hold to
# bounds: a 6000 x 4000 JPEG at the eight sizes, decoded once for each scale
# of its decoder they need, and its twin.
MEASURED_DECKS = {
    "6000 x 4000 JPEG placed at eight sizes": CostlyDeck(
        lambda: placed_picture_deck(photo_jpeg(6000, 4000), [PHOTO_SIZES]), 150, 1),
    "6000 x 4000 JPEG placed eight times at one size": CostlyDeck(
        lambda: placed_picture_deck(photo_jpeg(6000, 4000), [PHOTO_SIZES[:1] * 8]), 150, 1),
}

# Decks measured against a twin, by name: the deck, then its twin.
TWINS = [("6000 x 4000 PNG placed at eight sizes", "6000 x 4000 PNG placed eight times at one size"),
         ("6000 x 4000 JPEG placed at eight sizes", "6000 x 4000 JPEG placed eight times at one size")]
