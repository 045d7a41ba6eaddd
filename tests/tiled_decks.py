"""Decks whose slides take a tiled picture as their background, from the
master as templates hold it, and the pictures they tile: a checkerboard and
a small noisy texture, written as PNG with their resolution."""

import random
import re
import zlib

from package_entries import entries, rewrite
from png_files import png_file
from slide_decks import SlideSpec, deck_bytes, sp

REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def png(width, height, pixel, dpi=96):
    """An RGB PNG of `pixel(x, y)` colours, with a pHYs chunk for `dpi`."""
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    return png_file(width, height, zlib.compress(rows), pixels_per_metre=round(dpi / 0.0254))


DARK, LIGHT = (40, 40, 140), (250, 210, 60)


def checkerboard(squares=4, side=80, dpi=96):
    """`squares` x `squares` squares of `side` pixels, DARK in the top left."""
    return png(squares * side, squares * side,
               lambda x, y: DARK if (x // side + y // side) % 2 == 0 else LIGHT, dpi)


def texture(width=12, height=12, dpi=96, seed=7):
    """A greyish-green texture of random pixels, as template textures are."""
    rng = random.Random(seed)
    colours = [(rng.randrange(150, 190), rng.randrange(170, 210), rng.randrange(130, 170))
               for _ in range(width * height)]
    return png(width, height, lambda x, y: colours[y * width + x], dpi)


def tile_fill(sx, sy, flip="none", tx=0, ty=0, algn="tl", crop=""):
    """The blip fill of a tiled picture with relationship id rIdTile."""
    return (f'<a:blipFill dpi="0" rotWithShape="1"><a:blip r:embed="rIdTile"/>{crop or "<a:srcRect/>"}'
            f'<a:tile tx="{tx}" ty="{ty}" sx="{sx}" sy="{sy}" flip="{flip}" algn="{algn}"/></a:blipFill>')


def tiled_background_deck(picture, fill, slides=1, titles=True):
    """`slides` slides on the template's title and content layout, each
    with its title, whose master's background is `fill` over `picture`."""
    specs = [SlideSpec(sp(2, f"Slide {n + 1}", ph='type="title"') if titles else "") for n in range(slides)]
    data = deck_bytes(specs)
    parts = entries(data)
    master = parts["ppt/slideMasters/slideMaster1.xml"].decode()
    background = f"<p:bg><p:bgPr>{fill}<a:effectLst/></p:bgPr></p:bg>"
    master = re.sub(r"<p:bg>.*?</p:bg>", "", master, flags=re.S)
    master = re.sub(r"(<p:cSld[^>]*>)", r"\1" + background, master, count=1)
    rels = parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"].decode().replace(
        "</Relationships>", f'<Relationship Id="rIdTile" Type="{REL}image" Target="../media/tile.png"/>'
        "</Relationships>")
    types = parts["[Content_Types].xml"].decode()
    if 'Extension="png"' not in types:
        types = types.replace("<Default ", '<Default Extension="png" ContentType="image/png"/><Default ', 1)
    return rewrite(data, {"ppt/slideMasters/slideMaster1.xml": master.encode(),
                          "ppt/slideMasters/_rels/slideMaster1.xml.rels": rels.encode(),
                          "ppt/media/tile.png": picture, "[Content_Types].xml": types.encode()})
