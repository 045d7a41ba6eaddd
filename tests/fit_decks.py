"""Text shapes for the text layout and fit tests: boxes with a transform,
body properties and sized runs, groups that scale their children, and
decks whose layouts or masters carry extra shapes."""

from xml.sax.saxutils import escape

from package_entries import entries, rewrite
from slide_decks import deck_bytes


def runs_xml(text, size=1800, font=None, rtl=False, bullet=False):
    """A paragraph of one run per line of `text`, right to left and aligned
    right when `rtl`, after a "•" bullet when `bullet`."""
    latin = f'<a:latin typeface="{font}"/>' if font else ""
    direction = ' rtl="1" algn="r"' if rtl else ""
    mark = '<a:buChar char="&#x2022;"/>' if bullet else ""
    properties = f"<a:pPr{direction}>{mark}</a:pPr>" if rtl or bullet else ""
    return "".join(f'<a:p>{properties}<a:r><a:rPr lang="en-US" sz="{size}">{latin}</a:rPr><a:t>{escape(line)}</a:t>'
                   "</a:r></a:p>" for line in text.split("\n"))


def box(shape_id, text, x=914400, y=914400, cx=2743200, cy=914400, body="<a:bodyPr/>", size=1800,
        font=None, ph=None, name=None, rtl=False, bullet=False, geometry=None):
    """A text box (or placeholder when `ph` is given) at (x, y, cx, cy), a
    rectangle unless `geometry` gives its outline."""
    nv = f"<p:ph {ph}/>" if ph is not None else ""
    xfrm = "" if x is None else f'<a:xfrm><a:off x="{x}" y="{y}"/><a:ext cx="{cx}" cy="{cy}"/></a:xfrm>'
    if geometry is None:
        geometry = '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom>' if x is not None else ""
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{shape_id}" name="{name or f"Box {shape_id}"}"/>'
            f'<p:cNvSpPr txBox="1"/><p:nvPr>{nv}</p:nvPr></p:nvSpPr>'
            f"<p:spPr>{xfrm}{geometry}</p:spPr>"
            f"<p:txBody>{body}<a:lstStyle/>{runs_xml(text, size, font, rtl, bullet)}</p:txBody></p:sp>")


def table(shape_id, cells, column=914400, height=370840, body="<a:bodyPr/>", y=0, size=1800, bullet=False):
    """A one-row table frame at (0, y), a cell of `column` EMU per (text, rtl)
    pair, each holding its text as `box` does."""
    grid = f'<a:gridCol w="{column}"/>' * len(cells)
    row = "".join(f"<a:tc><a:txBody>{body}<a:lstStyle/>{runs_xml(text, size, rtl=rtl, bullet=bullet)}</a:txBody>"
                  "<a:tcPr/></a:tc>" for text, rtl in cells)
    return (f'<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="{shape_id}" name="Table {shape_id}"/>'
            f'<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x="0" y="{y}"/>'
            f'<a:ext cx="{column * len(cells)}" cy="{height}"/></p:xfrm>'
            '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">'
            f"<a:tbl><a:tblPr/><a:tblGrid>{grid}</a:tblGrid>"
            f'<a:tr h="{height}">{row}</a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>')


# Words wider than a box 79 points wide at 18 points, as (name, word, set in
# a right-to-left paragraph): right-to-left scripts in both directions, Latin
# in a right-to-left paragraph, and words that mix faces, as "✓" and the
# non-breaking hyphen U+2011 do, which Carlito lacks.
LONG_WORDS = [
    ("Arabic", "بالاستراتيجيات", True),
    ("Hebrew", "בינלאומיזציה", True),
    ("Hebrew, left to right", "בינלאומיזציה", False),
    ("Latin, right to left", "Internationalization", True),
    ("a check mark", "Internationalization✓", False),
    ("non-breaking hyphens", "+1\u2011555\u2011012\u20113456", False),
]
# The width of a box or a column whose text has those 79 points.
LONG_WORD_BOX = round((79 + 14.4) * 12700)

# Words at 18 points in a box or a column 1 point wide inside, narrower than
# each of their graphemes, as (name, word, set right to left, the lines it
# stands in): a grapheme a line, but where one cluster of glyphs holds two
# graphemes, as Khmer's subscript consonant does with the letter above it.
NARROW_WORDS = [
    ("Latin", "Wort", False, ["W", "o", "r", "t"]),
    ("Tamil", "தமிழ்நாடு", False, ["த", "மி", "ழ்", "நா", "டு"]),
    ("Khmer", "កម្ពុជា", False, ["ក", "ម្ពុ", "ជា"]),
    ("Arabic", "مرحبا", True, ["م", "ر", "ح", "ب", "ا"]),
    ("Hebrew", "שלום", True, ["ש", "ל", "ו", "ם"]),
    ("a check mark", "ok✓", False, ["o", "k", "✓"]),
]
NARROW_BOX = round((1 + 14.4) * 12700)


def group(shape_id, child_extent, extent, *children, offset=(0, 0), child_offset=(0, 0), turn=""):
    """A group whose child space `child_extent` at `child_offset` maps onto
    `extent` at `offset`, turned or mirrored by the xfrm attributes `turn`
    (such as ' rot="5400000"')."""
    return (f'<p:grpSp><p:nvGrpSpPr><p:cNvPr id="{shape_id}" name="Group {shape_id}"/><p:cNvGrpSpPr/>'
            f'<p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm{turn}><a:off x="{offset[0]}" y="{offset[1]}"/>'
            f'<a:ext cx="{extent[0]}" cy="{extent[1]}"/><a:chOff x="{child_offset[0]}" y="{child_offset[1]}"/>'
            f'<a:chExt cx="{child_extent[0]}" cy="{child_extent[1]}"/></a:xfrm></p:grpSpPr>'
            f"{''.join(children)}</p:grpSp>")


def with_part_shapes(data, part, shapes):
    """The package with `shapes` appended to the shape tree of `part`."""
    parts = entries(data)
    xml = parts[part].decode()
    xml = xml.replace("</p:spTree>", shapes + "</p:spTree>", 1)
    return rewrite(data, {part: xml.encode()})


def with_part_text(data, part, old, new):
    parts = entries(data)
    xml = parts[part].decode()
    assert old in xml, old
    return rewrite(data, {part: xml.replace(old, new).encode()})


__all__ = ["LONG_WORDS", "LONG_WORD_BOX", "NARROW_BOX", "NARROW_WORDS", "box", "group", "runs_xml", "table", "with_part_shapes", "with_part_text", "deck_bytes"]
