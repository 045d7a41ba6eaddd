"""The pictures of a slide's ActiveX controls, pixel by pixel in the PNG and
in the PDF: the image of the legacy drawing's shape that a control's spid
names, where that shape's style puts it, or the control's own p:pic; drawn
once when an alternative branch repeats the control, and not at all when
its shape cannot be found."""

import pytest

from package_entries import entries, rewrite
from test_render_fills import PDFTOPPM, check, green_png, slide_deck, with_picture_type

pytestmark = pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")

GREEN, WHITE = (0, 160, 0), (255, 255, 255)
P = "http://schemas.openxmlformats.org/presentationml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def vml(spid, style, named="o:spid"):
    """A legacy drawing as authoring programs write it: not well-formed XML,
    the picture inside a conditional comment. The shape is named by its
    o:spid, or by its id alone, as older files name an OLE object's."""
    name = f'id="Control1" o:spid="_x0000_s{spid}"' if named == "o:spid" else f'id="_x0000_s{spid}"'

    return (f'<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office">\n'
            ' <o:shapelayout v:ext="edit"><o:idmap v:ext="edit" data="1"/></o:shapelayout>'
            '<v:shapetype id="_x0000_t201" coordsize="21600,21600" o:spt="201" path="m,l,21600r21600,l21600,xe">'
            '<v:path shadowok="f" strokeok="f" fillok="f" o:connecttype="rect"/></v:shapetype>'
            f'<v:shape {name} type="#_x0000_t201"\n  style=\'{style}\'>\n'
            '  <![if gte mso 9]><v:imagedata o:relid="rId1" o:title=""/>\n  <![endif]></v:shape></xml>')


def picture(x, y, w, h):
    emu = [round(v * 12700) for v in (x, y, w, h)]
    return (f'<p:pic><p:nvPicPr><p:cNvPr id="7" name="Control 7"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
            '<p:blipFill><a:blip r:embed="rIdPicture"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
            f'<p:spPr><a:xfrm><a:off x="{emu[0]}" y="{emu[1]}"/><a:ext cx="{emu[2]}" cy="{emu[3]}"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')


def control_deck(controls, drawing, shapes=""):
    """A blank slide with `shapes`, `controls` (the p:controls content, none
    when empty) and the legacy drawing `drawing`, whose picture is green, as
    is the slide's rIdPicture."""
    data = slide_deck(shapes)
    parts = entries(data)
    slide = parts["ppt/slides/slide1.xml"].decode()
    if controls:
        slide = slide.replace("</p:spTree>", f'</p:spTree><p:controls xmlns:mc="{MC}">{controls}</p:controls>', 1)
    slide_rels = parts["ppt/slides/_rels/slide1.xml.rels"].decode().replace("</Relationships>", (
        f'<Relationship Id="rIdVml" Type="{REL}vmlDrawing" Target="../drawings/vmlDrawing1.vml"/>'
        f'<Relationship Id="rIdPicture" Type="{REL}image" Target="../media/control.png"/>'
        f'<Relationship Id="rIdOle" Type="{REL}oleObject" Target="../embeddings/oleObject1.bin"/>'
        f'<Relationship Id="rIdControl" Type="{REL}control" Target="../activeX/activeX1.xml"/></Relationships>'))
    types = with_picture_type(data, "png").decode().replace(
        "<Default ", '<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>'
        '<Override PartName="/ppt/embeddings/oleObject1.bin" '
        'ContentType="application/vnd.openxmlformats-officedocument.oleObject"/><Default ', 1)
    return rewrite(data, {
        "ppt/embeddings/oleObject1.bin": b"\xd0\xcf\x11\xe0",
        "ppt/slides/slide1.xml": slide.encode(),
        "ppt/slides/_rels/slide1.xml.rels": slide_rels.encode(),
        "ppt/drawings/vmlDrawing1.vml": drawing.encode(),
        "ppt/drawings/_rels/vmlDrawing1.vml.rels": (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{REL}image" Target="../media/control.png"/></Relationships>').encode(),
        "ppt/media/control.png": green_png(),
        "[Content_Types].xml": types.encode(),
    })


LEGACY = '<p:control spid="1025" name="Player" r:id="rIdControl" imgW="2540000" imgH="1270000"/>'
AT_100 = "position:absolute;left:100pt;top:100pt;width:200pt;height:100pt"
AT_500 = "position:absolute;left:500pt;top:100pt;width:200pt;height:100pt"
INSIDE, BESIDE, FAR = (200, 150), (320, 150), (600, 150)


@pytest.mark.parametrize("controls,drawing,points", [
    # The legacy drawing's picture in its shape's place.
    (LEGACY, vml(1025, AT_100), [(*INSIDE, GREEN), (110, 105, GREEN), (*BESIDE, WHITE), (50, 50, WHITE)]),
    # Its place in other units.
    (LEGACY, vml(1025, "left:1.3889in;top:133.33px;width:7.0556cm;height:35.278mm"),
     [(*INSIDE, GREEN), (*BESIDE, WHITE)]),
    # A control holding its own picture, with the older branch elsewhere.
    (f'<mc:AlternateContent><mc:Choice Requires="v14"><p:control spid="1025" name="Player" r:id="rIdControl">'
     f'{picture(100, 100, 200, 100)}</p:control></mc:Choice><mc:Fallback>{LEGACY}</mc:Fallback>'
     "</mc:AlternateContent>", vml(1025, AT_500), [(*INSIDE, GREEN), (*FAR, WHITE)]),
    # A spid the drawing does not hold draws nothing.
    (LEGACY, vml(2048, AT_100), [(*INSIDE, WHITE)]),
], ids=["legacy", "units", "own-picture", "unknown-spid"])
def test_a_controls_picture_is_drawn(controls, drawing, points, tmp_path):
    check(control_deck(controls, drawing), tmp_path, points)


def ole_frame(spid, x, y, w, h):
    """An OLE object whose only preview is the legacy drawing's, as older files keep it."""
    emu = [round(v * 12700) for v in (x, y, w, h)]
    return (f'<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="5" name="Object 5"/><p:cNvGraphicFramePr/>'
            f'<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x="{emu[0]}" y="{emu[1]}"/>'
            f'<a:ext cx="{emu[2]}" cy="{emu[3]}"/></p:xfrm><a:graphic><a:graphicData '
            'uri="http://schemas.openxmlformats.org/presentationml/2006/ole">'
            f'<p:oleObj spid="_x0000_s{spid}" name="Photo Editor Photo" r:id="rIdOle" imgW="2540000" '
            'imgH="1270000" progId=""><p:embed/></p:oleObj></a:graphicData></a:graphic></p:graphicFrame>')


BROKEN_STYLE = "position:absolute;\n  left:100pt;top:100pt;width:200pt;\n  height:100pt;mso-wrap-style:none"


@pytest.mark.parametrize("shapes,controls,drawing,points", [
    # The legacy shape named by its id gives the object its picture, drawn in
    # the object's frame rather than where the shape's style says.
    (ole_frame(1025, 100, 100, 200, 100), "", vml(1025, AT_500, named="id"),
     [(*INSIDE, GREEN), (*BESIDE, WHITE), (*FAR, WHITE)]),
    # A style broken over lines still places the shape, for an object as for a control.
    (ole_frame(1025, 100, 100, 200, 100), "", vml(1025, BROKEN_STYLE, named="id"), [(*INSIDE, GREEN)]),
    ("", LEGACY, vml(1025, BROKEN_STYLE), [(*INSIDE, GREEN), (*BESIDE, WHITE)]),
    # An object whose shape the drawing does not hold keeps only its bounds.
    (ole_frame(1025, 100, 100, 200, 100), "", vml(2048, AT_100, named="id"), [(*INSIDE, WHITE)]),
], ids=["ole", "ole-broken-style", "control-broken-style", "ole-unknown-spid"])
def test_an_ole_objects_legacy_preview_is_drawn_in_its_frame(shapes, controls, drawing, points, tmp_path):
    check(control_deck(controls, drawing, shapes), tmp_path, points)
