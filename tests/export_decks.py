"""Decks for the export tests: slides from slide_decks with extra slide
relationships (hyperlinks, images) and extra package parts (media), and
small image files made in code."""

import io
import zlib

from quarn import Presentation

from package_entries import entries, rewrite
from png_files import png_file
from slide_decks import REL, SlideSpec, deck_bytes

IMAGE_TYPES = {"png": "image/png", "jpeg": "image/jpeg", "jpg": "image/jpeg", "gif": "image/gif",
               "wmf": "image/x-wmf", "svg": "image/svg+xml", "emf": "image/x-emf", "bmp": "image/bmp",
               "tiff": "image/tiff", "webp": "image/webp"}


def png(width=2, height=2, colour=(200, 30, 30)):
    """A real RGB PNG of one colour."""
    row = b"\x00" + bytes(colour) * width
    return png_file(width, height, zlib.compress(row * height))


def jpeg(width=4, height=4):
    from PIL import Image
    out = io.BytesIO()
    Image.new("RGB", (width, height), (10, 120, 200)).save(out, "JPEG")
    return out.getvalue()


def pil_image(kind, width=4, height=4, colour=(10, 120, 200), mode="RGB", **options):
    """A picture of one colour in any kind Pillow writes (GIF, BMP, TIFF, ...)."""
    from PIL import Image
    out = io.BytesIO()
    Image.new(mode, (width, height), colour).save(out, kind, **options)
    return out.getvalue()


def jpeg_without_density(width=4, height=4):
    """A JPEG whose JFIF density is 0 x 0, as common writers leave it."""
    data = bytearray(jpeg(width, height))
    at = data.index(b"JFIF\x00")
    data[at + 7:at + 12] = b"\x00" * 5  # units, then horizontal and vertical density
    return bytes(data)


WMF = b"\xd7\xcd\xc6\x9a" + b"\x00" * 40
SVG = b'<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>'


def run(text, rpr=""):
    from xml.sax.saxutils import escape
    return f"<a:r><a:rPr lang=\"en-US\"{rpr}/><a:t>{escape(text)}</a:t></a:r>" if rpr != "" else \
        f"<a:r><a:t>{escape(text)}</a:t></a:r>"


def para(*items, ppr=""):
    return f"<a:p>{ppr}{''.join(items)}</a:p>"


def text_shape(shape_id, *paras, ph=None, xfrm="", extra="", body_extra="", cnvpr_extra=""):
    nv = f"<p:ph {ph}/>" if ph is not None else ""
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{shape_id}" name="Shape {shape_id}"{cnvpr_extra}/><p:cNvSpPr/>'
            f"<p:nvPr>{nv}</p:nvPr></p:nvSpPr><p:spPr>{xfrm}{extra}</p:spPr>"
            f"<p:txBody><a:bodyPr/><a:lstStyle>{body_extra}</a:lstStyle>{''.join(paras)}</p:txBody></p:sp>")


def picture(shape_id, rid="rIdI1", descr=None, title=None, xfrm=True, link=False):
    extra = ""
    if descr is not None:
        extra += f' descr="{descr}"'
    if title is not None:
        extra += f' title="{title}"'
    blip = f'<a:blip r:link="{rid}"/>' if link else f'<a:blip r:embed="{rid}"/>'
    box = '<a:xfrm><a:off x="914400" y="914400"/><a:ext cx="914400" cy="914400"/></a:xfrm>' if xfrm else ""
    return (f'<p:pic><p:nvPicPr><p:cNvPr id="{shape_id}" name="Picture {shape_id}"{extra}/><p:cNvPicPr/>'
            f"<p:nvPr/></p:nvPicPr><p:blipFill>{blip}<a:stretch><a:fillRect/></a:stretch></p:blipFill>"
            f'<p:spPr>{box}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')


def export_deck_bytes(slides, relationships=None, media=None, content_types=None):
    """`relationships`: slide number (1-based) to (id, type, target, external)
    tuples added to the slide's relationships; `media`: part name (no
    leading slash) to bytes; `content_types`: extension to content type."""
    data = deck_bytes(slides)
    parts = entries(data)
    changes = {}
    for number, extra in (relationships or {}).items():
        name = f"ppt/slides/_rels/slide{number}.xml.rels"
        text = parts[name].decode()
        items = ""
        for rid, kind, target, external in extra:
            mode = ' TargetMode="External"' if external else ""
            kind = kind if kind.startswith("http") else REL + kind
            items += f'<Relationship Id="{rid}" Type="{kind}" Target="{target}"{mode}/>'
        changes[name] = text.replace("</Relationships>", items + "</Relationships>").encode()
    changes.update(media or {})
    types = parts["[Content_Types].xml"].decode()
    for extension, content_type in (content_types or {}).items():
        if f'Extension="{extension}"' in types:
            continue
        types = types.replace("<Default ", f'<Default Extension="{extension}" ContentType="{content_type}"/><Default ', 1)
    changes["[Content_Types].xml"] = types.encode()
    return rewrite(data, changes)


def export_deck(slides, **kwargs):
    return Presentation.from_bytes(export_deck_bytes(slides, **kwargs))


__all__ = ["SlideSpec", "png", "jpeg", "pil_image", "jpeg_without_density", "WMF", "SVG", "run", "para", "text_shape", "picture",
           "export_deck", "export_deck_bytes", "IMAGE_TYPES"]
