"""Text shapes for the text layout and fit tests: boxes with a transform,
body properties and sized runs, groups that scale their children, and
decks whose layouts or masters carry extra shapes."""

from xml.sax.saxutils import escape

from package_entries import entries, rewrite
from slide_decks import deck_bytes


def runs_xml(text, size=1800, font=None):
    latin = f'<a:latin typeface="{font}"/>' if font else ""
    return "".join(f'<a:p><a:r><a:rPr lang="en-US" sz="{size}">{latin}</a:rPr><a:t>{escape(line)}</a:t></a:r></a:p>'
                   for line in text.split("\n"))


def box(shape_id, text, x=914400, y=914400, cx=2743200, cy=914400, body="<a:bodyPr/>", size=1800,
        font=None, ph=None, name=None):
    """A text box (or placeholder when `ph` is given) at (x, y, cx, cy)."""
    nv = f"<p:ph {ph}/>" if ph is not None else ""
    xfrm = "" if x is None else f'<a:xfrm><a:off x="{x}" y="{y}"/><a:ext cx="{cx}" cy="{cy}"/></a:xfrm>'
    geometry = '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom>' if x is not None else ""
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{shape_id}" name="{name or f"Box {shape_id}"}"/>'
            f'<p:cNvSpPr txBox="1"/><p:nvPr>{nv}</p:nvPr></p:nvSpPr>'
            f"<p:spPr>{xfrm}{geometry}</p:spPr>"
            f"<p:txBody>{body}<a:lstStyle/>{runs_xml(text, size, font)}</p:txBody></p:sp>")


def group(shape_id, child_extent, extent, *children, offset=(0, 0)):
    """A group whose child space `child_extent` maps onto `extent` at `offset`."""
    return (f'<p:grpSp><p:nvGrpSpPr><p:cNvPr id="{shape_id}" name="Group {shape_id}"/><p:cNvGrpSpPr/>'
            f'<p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm><a:off x="{offset[0]}" y="{offset[1]}"/>'
            f'<a:ext cx="{extent[0]}" cy="{extent[1]}"/><a:chOff x="0" y="0"/>'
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


__all__ = ["box", "group", "runs_xml", "with_part_shapes", "with_part_text", "deck_bytes"]
