"""OpenDocument presentation archives built with zipfile for the import
tests: a content.xml around page markup, and entry lists to vary."""

import io
import zipfile

MEDIA = b"application/vnd.oasis.opendocument.presentation"
NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink"')
MANIFEST = ('<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
            '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/'
            'vnd.oasis.opendocument.presentation"/></manifest:manifest>')
BOX = 'svg:x="1in" svg:y="1in" svg:width="2in" svg:height="1in"'


def content(pages, head=""):
    """content.xml holding `pages` (markup inside office:presentation)."""
    return (f'<?xml version="1.0" encoding="UTF-8"?><office:document-content {NS}>{head}'
            f"<office:body><office:presentation>{pages}</office:presentation></office:body>"
            "</office:document-content>").encode()


def page(*children, name=None):
    attr = f' draw:name="{name}"' if name is not None else ""
    return f"<draw:page{attr}>{''.join(children)}</draw:page>"


def text_frame(*paragraphs, box=BOX):
    body = "".join(f"<text:p>{p}</text:p>" for p in paragraphs)
    return f"<draw:frame {box}><draw:text-box>{body}</draw:text-box></draw:frame>"


def archive(entries, stored=("mimetype",)):
    """entries: (name, bytes) pairs in order; names in `stored` are stored."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data in entries:
            method = zipfile.ZIP_STORED if name in stored else zipfile.ZIP_DEFLATED
            z.writestr(zipfile.ZipInfo(name), data, compress_type=method)
    return out.getvalue()


def odp(pages="", head="", extra=(), manifest=MANIFEST):
    entries = [("mimetype", MEDIA), ("content.xml", content(pages, head))]
    if manifest is not None:
        entries.append(("META-INF/manifest.xml", manifest.encode()))
    return archive(entries + list(extra))
