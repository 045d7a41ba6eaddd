"""Text bodies written by hand into slides, for the text API tests: one rich
body whose properties the model keeps as source text (units, percentages,
unmodelled colours and bullets) and small helpers to read parts back."""

import re
import zipfile
import io

from slide_decks import SlideSpec, deck, deck_bytes

RICH_BODY = (
    '<p:txBody><a:bodyPr lIns="0.1in" tIns="45720" anchor="ctr" wrap="square">'
    '<a:normAutofit fontScale="90000"/></a:bodyPr><a:lstStyle/>'
    '<a:p><a:pPr marL="342900" indent="-342900"><a:buSzPct val="75%"/><a:buBlip><a:blip/></a:buBlip>'
    '</a:pPr>'
    '<a:r><a:rPr lang="en-GB" cap="small" spc="1.5mm" baseline="30%">'
    '<a:solidFill><a:hslClr hue="0" sat="100000" lum="50000"/></a:solidFill>'
    '<a:latin typeface="Arial" panose="020B0604020202020204"/></a:rPr><a:t>xAB</a:t></a:r>'
    '<a:r><a:rPr b="1"/><a:t>CDy</a:t></a:r><a:br/>'
    '<a:fld id="{11111111-2222-3333-4444-555555555555}" type="slidenum"><a:t>3</a:t></a:fld>'
    '<a:r><a:t>tail</a:t></a:r></a:p>'
    '<a:p><a:pPr algn="r"><a:spcBef><a:spcPct val="150%"/></a:spcBef></a:pPr>'
    '<a:r><a:rPr strike="dblStrike"/><a:t>second</a:t></a:r></a:p>'
    '<a:extLst><a:ext uri="{00000000-0000-0000-0000-000000000001}"/></a:extLst></p:txBody>')


def text_shape(shape_id, body, name=None):
    name = name or f"Text {shape_id}"
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{shape_id}" name="{name}"/><p:cNvSpPr txBox="1"/><p:nvPr/>'
            '</p:nvSpPr><p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="914400"/></a:xfrm>'
            f'<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>{body}</p:sp>')


def plain_body(*paragraphs):
    inner = "".join(f"<a:p><a:r><a:t>{text}</a:t></a:r></a:p>" for text in paragraphs)
    return f"<p:txBody><a:bodyPr/><a:lstStyle/>{inner}</p:txBody>"


def rich_deck():
    return deck([text_shape(2, RICH_BODY)])


def part_xml(data, name):
    with zipfile.ZipFile(io.BytesIO(data)) as package:
        return package.read(name).decode()


def slide_xml_of(prs, number=1):
    return part_xml(prs.to_bytes(), f"ppt/slides/slide{number}.xml")


def element(xml, tag):
    """The first element `tag` (with its content) in `xml`, or None."""
    match = re.search(rf"<{tag}\b[^>]*/>|<{tag}\b.*?</{tag}>", xml, re.S)
    return match.group(0) if match else None


__all__ = ["RICH_BODY", "SlideSpec", "deck", "deck_bytes", "element", "part_xml", "plain_body",
           "rich_deck", "slide_xml_of", "text_shape"]
