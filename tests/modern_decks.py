"""Decks carrying the markup recent PowerPoint versions write: equations
and 3D models behind alternate content, SVG pictures, ink, zoom frames,
threaded comments, sections, guides, tags and custom data, morph
transitions, newer placeholder and font attributes, chart extensions with
a chartex alternate, and SmartArt with its drawing part. Each construct is
one slide's worth of XML with the parts it refers to; `construct_deck`
puts one or more of them into a deck, one slide each."""

from xml.sax.saxutils import quoteattr

from package_entries import entries, rewrite
from slide_decks import NS, TREE_HEAD, deck_bytes
from export_decks import png

OFFICE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
A14 = "http://schemas.microsoft.com/office/drawing/2010/main"
MATH = "http://schemas.openxmlformats.org/officeDocument/2006/math"
P14 = "http://schemas.microsoft.com/office/powerpoint/2010/main"
P15 = "http://schemas.microsoft.com/office/powerpoint/2012/main"
A16 = "http://schemas.microsoft.com/office/drawing/2014/main"
ADEC = "http://schemas.microsoft.com/office/drawing/2017/decorative"
XFRM = '<a:xfrm><a:off x="914400" y="914400"/><a:ext cx="2743200" cy="914400"/></a:xfrm>'
PXFRM = '<p:xfrm><a:off x="914400" y="914400"/><a:ext cx="2743200" cy="1828800"/></p:xfrm>'
SVG = (b'<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40">'
       b'<circle cx="20" cy="20" r="18" fill="#3060c0"/></svg>')


class Construct:
    """One slide: its shapes, extra relationships (id, full type, target
    relative to the slide), parts (name to bytes), content types (part name
    or extension, type), transition and timing XML, and `finish`, a
    function from the package's entries to the changes it makes to them."""

    def __init__(self, shapes="", rels=(), parts=None, types=(), tail="", finish=None):
        self.shapes, self.rels, self.parts, self.types = shapes, list(rels), dict(parts or {}), list(types)
        self.tail, self.finish = tail, finish


def picture_fallback(shape_id, name, rid="rIdF", link=""):
    return (f'<p:pic><p:nvPicPr><p:cNvPr id="{shape_id}" name={quoteattr(name)}>{link}</p:cNvPr>'
            '<p:cNvPicPr><a:picLocks noGrp="1" noRot="1" noChangeAspect="1"/></p:cNvPicPr><p:nvPr/></p:nvPicPr>'
            f'<p:blipFill><a:blip r:embed="{rid}"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
            f'<p:spPr>{XFRM}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')


def fallback_png(name):
    return {name: png()}


def alternate(requires, namespaces, choice, fallback):
    declared = "".join(f" xmlns:{prefix}={quoteattr(uri)}" for prefix, uri in namespaces)
    return (f'<mc:AlternateContent xmlns:mc="{MC}"><mc:Choice{declared} Requires="{requires}">'
            f"{choice}</mc:Choice><mc:Fallback>{fallback}</mc:Fallback></mc:AlternateContent>")


def equation():
    choice = ('<p:sp><p:nvSpPr><p:cNvPr id="4" name="TextBox 3"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
              f'<p:spPr>{XFRM}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>'
              '<p:txBody><a:bodyPr wrap="none"><a:spAutoFit/></a:bodyPr><a:lstStyle/>'
              '<a:p><a14:m><m:oMathPara xmlns:m="' + MATH + '"><m:oMathParaPr><m:jc m:val="centerGroup"/>'
              '</m:oMathParaPr><m:oMath><m:sSup><m:sSupPr><m:ctrlPr><a:rPr lang="en-US" i="1">'
              '<a:latin typeface="Cambria Math"/></a:rPr></m:ctrlPr></m:sSupPr><m:e><m:r><a:rPr lang="en-US" i="1">'
              '<a:latin typeface="Cambria Math"/></a:rPr><m:t>x</m:t></m:r></m:e><m:sup><m:r><a:rPr lang="en-US" i="1">'
              '<a:latin typeface="Cambria Math"/></a:rPr><m:t>2</m:t></m:r></m:sup></m:sSup></m:oMath></m:oMathPara>'
              '</a14:m><a:endParaRPr lang="en-US"/></a:p></p:txBody></p:sp>')
    fallback = ('<p:sp><p:nvSpPr><p:cNvPr id="4" name="TextBox 3"/><p:cNvSpPr txBox="1"><a:spLocks noRot="1" '
                'noChangeAspect="1" noMove="1" noResize="1" noEditPoints="1" noAdjustHandles="1" '
                'noChangeArrowheads="1" noChangeShapeType="1" noTextEdit="1"/></p:cNvSpPr><p:nvPr/></p:nvSpPr>'
                f'<p:spPr>{XFRM}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom>'
                '<a:blipFill><a:blip r:embed="rIdF"/><a:stretch><a:fillRect/></a:stretch></a:blipFill></p:spPr>'
                '<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"><a:noFill/></a:rPr>'
                '<a:t> </a:t></a:r></a:p></p:txBody></p:sp>')
    shapes = '<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title 1"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr>' \
             '<p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>' \
             '<a:p><a:r><a:rPr lang="en-US"/><a:t>Equation</a:t></a:r></a:p></p:txBody></p:sp>' + \
             alternate("a14", [("a14", A14)], choice, fallback)
    return Construct(shapes, [("rIdF", OFFICE + "image", "../media/equation1.png")],
                     fallback_png("ppt/media/equation1.png"), [("png", "image/png")])


def svg_picture():
    shapes = ('<p:pic><p:nvPicPr><p:cNvPr id="5" name="Graphic 4" descr="A circle"/><p:cNvPicPr>'
              '<a:picLocks noChangeAspect="1"/></p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill>'
              '<a:blip r:embed="rIdP"><a:extLst><a:ext uri="{96DAC541-7B7A-43D3-8B79-37D633B846F1}">'
              '<asvg:svgBlip xmlns:asvg="http://schemas.microsoft.com/office/drawing/2016/SVG/main" '
              'r:embed="rIdS"/></a:ext></a:extLst></a:blip><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
              f'<p:spPr>{XFRM}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')
    return Construct(shapes, [("rIdP", OFFICE + "image", "../media/svgfallback1.png"),
                              ("rIdS", OFFICE + "image", "../media/graphic1.svg")],
                     {"ppt/media/svgfallback1.png": png(), "ppt/media/graphic1.svg": SVG},
                     [("png", "image/png"), ("svg", "image/svg+xml")])


def model3d():
    am3d = "http://schemas.microsoft.com/office/drawing/2017/model3d"
    choice = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="6" name="3D Model 5"/><p:cNvGraphicFramePr>'
              '<a:graphicFrameLocks noChangeAspect="1"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr>'
              f'{PXFRM}<a:graphic><a:graphicData uri="{am3d}">'
              f'<am3d:model3d r:embed="rIdM"><am3d:spPr>{XFRM}</am3d:spPr>'
              '<am3d:camera><am3d:pos x="0" y="0" z="51000000"/><am3d:up dx="0" dy="36000000" dz="0"/>'
              '<am3d:lookAt x="0" y="0" z="0"/><am3d:perspective fov="2700000"/></am3d:camera>'
              '<am3d:trans><am3d:meterPerModelUnit n="1" d="1"/><am3d:preTrans dx="0" dy="0" dz="0"/>'
              '<am3d:scale><am3d:sx n="1000000" d="1000000"/><am3d:sy n="1000000" d="1000000"/>'
              '<am3d:sz n="1000000" d="1000000"/></am3d:scale><am3d:rot ax="0" ay="0" az="0"/>'
              '<am3d:postTrans dx="0" dy="0" dz="0"/></am3d:trans><am3d:raster rName="Office3DRenderer" '
              'rVer="16.0.8326"><am3d:blip r:embed="rIdF"/></am3d:raster><am3d:objViewport viewportSz="4000000"/>'
              '<am3d:ambientLight><am3d:clr><a:scrgbClr r="50000" g="50000" b="50000"/></am3d:clr>'
              '<am3d:illuminance n="500000" d="1000000"/></am3d:ambientLight></am3d:model3d>'
              '</a:graphicData></a:graphic></p:graphicFrame>')
    shapes = alternate("am3d", [("am3d", am3d)], choice, picture_fallback(6, "3D Model 5"))
    return Construct(shapes, [("rIdM", "http://schemas.microsoft.com/office/2017/06/relationships/model3d",
                               "../media/model3d1.glb"),
                              ("rIdF", OFFICE + "image", "../media/model3dfallback1.png")],
                     {"ppt/media/model3d1.glb": b"glTF\x02\x00\x00\x00\x0c\x00\x00\x00",
                      "ppt/media/model3dfallback1.png": png()},
                     [("png", "image/png"), ("glb", "model/gltf.binary")])


INK = ('<inkml:ink xmlns:inkml="http://www.w3.org/2003/InkML"><inkml:definitions><inkml:context '
       'xml:id="ctx0"><inkml:inkSource xml:id="inkSrc0"><inkml:traceFormat><inkml:channel name="X" '
       'type="integer" max="32767" units="cm"/><inkml:channel name="Y" type="integer" max="32767" units="cm"/>'
       '</inkml:traceFormat></inkml:inkSource></inkml:context><inkml:brush xml:id="br0"><inkml:brushProperty '
       'name="width" value="0.05" units="cm"/><inkml:brushProperty name="color" value="#E71224"/></inkml:brush>'
       '</inkml:definitions><inkml:trace contextRef="#ctx0" brushRef="#br0">10 10, 200 150, 400 90</inkml:trace>'
       '</inkml:ink>').encode()


def ink():
    choice = ('<p14:contentPart bwMode="auto" r:id="rIdI"><p14:nvContentPartPr><p14:cNvPr id="7" name="Ink 6">'
              '<a:extLst><a:ext uri="{FF2B5EF4-FFF2-40B4-BE49-F238E27FC236}"><a16:creationId xmlns:a16="'
              + A16 + '" id="{A1B2C3D4-0000-4000-8000-000000000007}"/></a:ext></a:extLst></p14:cNvPr>'
              '<p14:cNvContentPartPr/><p14:nvPr/></p14:nvContentPartPr>'
              '<p14:xfrm><a:off x="914400" y="914400"/><a:ext cx="1828800" cy="914400"/></p14:xfrm>'
              '</p14:contentPart>')
    shapes = alternate("p14", [("p14", P14)], choice, picture_fallback(7, "Ink 6"))
    return Construct(shapes, [("rIdI", OFFICE + "customXml", "../ink/ink1.xml"),
                              ("rIdF", OFFICE + "image", "../media/inkfallback1.png")],
                     {"ppt/ink/ink1.xml": INK, "ppt/media/inkfallback1.png": png()},
                     [("/ppt/ink/ink1.xml", "application/inkml+xml"), ("png", "image/png")])


def zoom():
    """A slide zoom to the deck's first slide and a section zoom to its
    first section, each behind a picture fallback that jumps there."""
    pslz = "http://schemas.microsoft.com/office/powerpoint/2016/slidezoom"
    psez = "http://schemas.microsoft.com/office/powerpoint/2016/sectionzoom"
    zoom_props = ('<{p}:zmPr id="{{{uid}}}" returnToParent="0" transitionDur="1000">'
                  '<p166:blipFill xmlns:p166="http://schemas.microsoft.com/office/powerpoint/2016/6/main">'
                  '<a:blip r:embed="rIdF"/><a:stretch><a:fillRect/></a:stretch></p166:blipFill>'
                  '<p166:spPr xmlns:p166="http://schemas.microsoft.com/office/powerpoint/2016/6/main">'
                  f'{XFRM}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:ln w="3175"><a:solidFill>'
                  '<a:prstClr val="ltGray"/></a:solidFill></a:ln></p166:spPr></{p}:zmPr>')

    def frame(prefix, uri, shape_id, body):
        return (f'<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="{shape_id}" name="Zoom {shape_id}"/>'
                '<p:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect="1"/></p:cNvGraphicFramePr><p:nvPr/>'
                f'</p:nvGraphicFramePr>{PXFRM}<a:graphic><a:graphicData uri="{uri}">{body}</a:graphicData>'
                '</a:graphic></p:graphicFrame>')

    slide_zoom = frame("pslz", pslz, 8, '<pslz:sldZm><pslz:sldZmObj sldId="256" cId="0">'
                       + zoom_props.format(p="pslz", uid="B6F15528-21DE-4FAA-801E-634DDDAF4B2B")
                       + "</pslz:sldZmObj></pslz:sldZm>")
    section_zoom = frame("psez", psez, 9, '<psez:sectionZm><psez:sectionZmObj sectionId="'
                         '{492D7C22-1C3A-4C55-A2C5-1B5A4B32B6A1}">'
                         + zoom_props.format(p="psez", uid="C6F15528-21DE-4FAA-801E-634DDDAF4B2C")
                         + "</psez:sectionZmObj></psez:sectionZm>")
    jump = '<a:hlinkClick r:id="rIdJ" action="ppaction://hlinksldjump"/>'
    shapes = (alternate("pslz", [("pslz", pslz)], slide_zoom, picture_fallback(8, "Zoom 8", link=jump))
              + alternate("psez", [("psez", psez)], section_zoom, picture_fallback(9, "Zoom 9", link=jump)))
    return Construct(shapes, [("rIdF", OFFICE + "image", "../media/zoomfallback1.png"),
                              ("rIdJ", OFFICE + "slide", "slide1.xml")],
                     {"ppt/media/zoomfallback1.png": png()}, [("png", "image/png")],
                     finish=sections_and_guides)


AUTHOR = "{8C1D4B7E-0000-4000-8000-00000000000A}"
P188 = "http://schemas.microsoft.com/office/powerpoint/2018/8/main"


def comments():
    """A threaded comment with a reply on a shape, and a legacy comment."""
    shapes = ('<p:sp><p:nvSpPr><p:cNvPr id="10" name="Commented 9"><a:extLst><a:ext '
              'uri="{FF2B5EF4-FFF2-40B4-BE49-F238E27FC236}"><a16:creationId xmlns:a16="' + A16 + '" '
              'id="{11112222-3333-4444-8555-666677778888}"/></a:ext></a:extLst></p:cNvPr><p:cNvSpPr/><p:nvPr/>'
              f'</p:nvSpPr><p:spPr>{XFRM}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>'
              '<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>See the comment</a:t>'
              '</a:r></a:p></p:txBody></p:sp>')
    modern = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
              f'<p188:cmLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
              f'xmlns:r="{OFFICE[:-1]}" xmlns:p188="{P188}">'
              f'<p188:cm id="{{5A1E0C1B-0000-4000-8000-000000000001}}" authorId="{AUTHOR}" '
              'created="2024-03-01T09:30:00.000">'
              '<pc:sldMkLst xmlns:pc="http://schemas.microsoft.com/office/powerpoint/2013/main/command">'
              '<pc:docMk/><pc:sldMk cId="0" sldId="256"/></pc:sldMkLst>'
              '<p188:replyLst><p188:reply id="{5A1E0C1B-0000-4000-8000-000000000002}" '
              f'authorId="{AUTHOR}" created="2024-03-01T10:00:00.000"><p188:txBody><a:bodyPr/><a:lstStyle/>'
              '<a:p><a:r><a:rPr lang="en-US"/><a:t>A reply</a:t></a:r></a:p></p188:txBody></p188:reply>'
              '</p188:replyLst><p188:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/>'
              '<a:t>A threaded comment</a:t></a:r></a:p></p188:txBody></p188:cm></p188:cmLst>').encode()
    legacy = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
              '<p:cmLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
              f'xmlns:r="{OFFICE[:-1]}" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main">'
              '<p:cm authorId="0" dt="2019-05-01T10:20:30.000" idx="1"><p:pos x="10" y="10"/>'
              '<p:text>A legacy comment</p:text></p:cm></p:cmLst>').encode()

    def finish(parts):
        changes = {}
        for name in sorted(n for n in parts if n.startswith("ppt/slides/slide")):
            xml = parts[name].decode()
            if "rIdMc" in parts[name.replace("slides/", "slides/_rels/") + ".rels"].decode():
                changes[name] = xml.replace("</p:sld>", '<p:extLst><p:ext uri="{6950BFC3-D8DA-4A85-94F7-'
                                            '54DA5524770B}"><p188:commentRel xmlns:p188="' + P188 + '" '
                                            'r:id="rIdMc"/></p:ext></p:extLst></p:sld>').encode()
        main_rels = parts["ppt/_rels/presentation.xml.rels"].decode().replace(
            "</Relationships>",
            '<Relationship Id="rIdAu" Type="http://schemas.microsoft.com/office/2018/10/relationships/authors" '
            'Target="authors.xml"/><Relationship Id="rIdCa" Type="' + OFFICE + 'commentAuthors" '
            'Target="commentAuthors.xml"/></Relationships>')
        return dict(changes, **{"ppt/_rels/presentation.xml.rels": main_rels.encode(),
                "ppt/authors.xml": ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                                    f'<p188:authorLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
                                    f'xmlns:r="{OFFICE[:-1]}" xmlns:p188="{P188}"><p188:author id="{AUTHOR}" '
                                    'name="Ann Example" initials="AE" userId="ann@example.com" '
                                    'providerId="AD"/></p188:authorLst>').encode(),
                "ppt/commentAuthors.xml": ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                                           '<p:cmAuthorLst xmlns:a="http://schemas.openxmlformats.org/drawingml/'
                                           '2006/main" xmlns:r="' + OFFICE[:-1] + '" xmlns:p="http://schemas.'
                                           'openxmlformats.org/presentationml/2006/main"><p:cmAuthor id="0" '
                                           'name="Old Reviewer" initials="OR" lastIdx="1" clrIdx="0"/>'
                                           '</p:cmAuthorLst>').encode()})

    return Construct(shapes, [("rIdMc", "http://schemas.microsoft.com/office/2018/10/relationships/comments",
                               "../comments/modernComment_100_0.xml"),
                              ("rIdLc", OFFICE + "comments", "../comments/comment1.xml")],
                     {"ppt/comments/modernComment_100_0.xml": modern, "ppt/comments/comment1.xml": legacy},
                     [("/ppt/comments/modernComment_100_0.xml", "application/vnd.ms-powerpoint.comments+xml"),
                      ("/ppt/comments/comment1.xml", "application/vnd.openxmlformats-officedocument."
                                                     "presentationml.comments+xml"),
                      ("/ppt/authors.xml", "application/vnd.ms-powerpoint.authors+xml"),
                      ("/ppt/commentAuthors.xml", "application/vnd.openxmlformats-officedocument."
                                                  "presentationml.commentAuthors+xml")],
                     finish=finish)


def sections_and_guides(parts):
    """Every slide in one named section, two guides, in the presentation's
    extension list."""
    import re
    main = parts["ppt/presentation.xml"].decode()
    ids = re.findall(r'<p:sldId id="(\d+)"', main)
    listed = "".join(f'<p14:sldId id="{i}"/>' for i in ids)
    ext = ('<p:extLst><p:ext uri="{521415D9-36F7-43E2-AB2F-B90AF26B5E84}"><p14:sectionLst xmlns:p14="' + P14
           + '"><p14:section name="Default Section" id="{492D7C22-1C3A-4C55-A2C5-1B5A4B32B6A1}"><p14:sldIdLst>'
           + listed + '</p14:sldIdLst></p14:section></p14:sectionLst></p:ext>'
           '<p:ext uri="{EFAFB233-063F-42B5-8137-9DF3F51BA10A}"><p15:sldGuideLst xmlns:p15="' + P15 + '">'
           '<p15:guide id="1" orient="horz" pos="2160" userDrawn="1"><p15:clr><a:srgbClr val="A4A3A4"/></p15:clr>'
           '</p15:guide><p15:guide id="2" pos="3840" userDrawn="1"><p15:clr><a:srgbClr val="A4A3A4"/></p15:clr>'
           '</p15:guide></p15:sldGuideLst></p:ext></p:extLst>')
    if "p14:sectionLst" in main:
        return {}
    if "<p:extLst>" in main:
        main = main.replace("<p:extLst>", ext[:-len("</p:extLst>")], 1)
    else:
        main = main.replace("</p:presentation>", ext + "</p:presentation>")
    return {"ppt/presentation.xml": main.encode()}


def tagged():
    """Sections and guides; a slide with custom data, tags, and shapes
    carrying creation ids and the decorative mark."""
    ids = ('<a:extLst><a:ext uri="{FF2B5EF4-FFF2-40B4-BE49-F238E27FC236}"><a16:creationId xmlns:a16="' + A16
           + '" id="{0F1E2D3C-0000-4000-8000-00000000000B}"/></a:ext><a:ext uri="{C183D7F6-B498-43B3-948B-'
           '1728B52AA6E4}"><adec:decorative xmlns:adec="' + ADEC + '" val="1"/></a:ext></a:extLst>')
    shapes = (f'<p:sp><p:nvSpPr><p:cNvPr id="11" name="Decoration 10">{ids}</p:cNvPr><p:cNvSpPr/><p:nvPr>'
              '<p:custDataLst><p:tags r:id="rIdT2"/></p:custDataLst></p:nvPr></p:nvSpPr>'
              f'<p:spPr>{XFRM}<a:prstGeom prst="ellipse"><a:avLst/></a:prstGeom></p:spPr>'
              '<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>Tagged</a:t></a:r></a:p>'
              '</p:txBody></p:sp>')
    tags = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<p:tagLst xmlns:a="http://schemas.'
            'openxmlformats.org/drawingml/2006/main" xmlns:r="' + OFFICE[:-1] + '" xmlns:p="http://schemas.'
            'openxmlformats.org/presentationml/2006/main"><p:tag name="{N}" val="{V}"/></p:tagLst>')
    item = b'<?xml version="1.0" encoding="UTF-8" standalone="no"?><data xmlns="urn:example:sweep"><v>1</v></data>'
    props = (b'<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n<ds:datastoreItem ds:itemID="'
             b'{7D1A2C3B-0000-4000-8000-00000000000C}" xmlns:ds="http://schemas.openxmlformats.org/officeDocument/'
             b'2006/customXml"><ds:schemaRefs/></ds:datastoreItem>')

    def finish(parts):
        changes = sections_and_guides(parts)
        slide_names = sorted(name for name in parts if name.startswith("ppt/slides/slide"))
        for name in slide_names:
            xml = parts[name].decode()
            if "rIdT2" in xml:
                xml = xml.replace("</p:spTree></p:cSld>", '</p:spTree><p:custDataLst><p:custData r:id="rIdX"/>'
                                  '<p:tags r:id="rIdT1"/></p:custDataLst></p:cSld>')
                changes[name] = xml.encode()
        return changes

    return Construct(shapes, [("rIdT1", OFFICE + "tags", "../tags/tag1.xml"),
                              ("rIdT2", OFFICE + "tags", "../tags/tag2.xml"),
                              ("rIdX", OFFICE + "customXml", "../../customXml/item1.xml")],
                     {"ppt/tags/tag1.xml": tags.replace("{N}", "SLIDE_KIND").replace("{V}", "agenda").encode(),
                      "ppt/tags/tag2.xml": tags.replace("{N}", "SHAPE_ROLE").replace("{V}", "logo").encode(),
                      "customXml/item1.xml": item, "customXml/itemProps1.xml": props,
                      "customXml/_rels/item1.xml.rels": (
                          '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                          f'<Relationship Id="rId1" Type="{OFFICE}customXmlProps" Target="itemProps1.xml"/>'
                          '</Relationships>').encode()},
                     [("/ppt/tags/tag1.xml", "application/vnd.openxmlformats-officedocument.presentationml.tags+xml"),
                      ("/ppt/tags/tag2.xml", "application/vnd.openxmlformats-officedocument.presentationml.tags+xml"),
                      ("/customXml/itemProps1.xml", "application/vnd.openxmlformats-officedocument."
                                                     "customXmlProperties+xml")],
                     finish=finish)


def transitions():
    """A morph transition behind alternate content with a fade fallback,
    and a timing tree using a p14 preset and a bounce end."""
    p159 = "http://schemas.microsoft.com/office/powerpoint/2015/09/main"
    transition = ('<mc:AlternateContent xmlns:mc="' + MC + '"><mc:Choice xmlns:p159="' + p159 + '" Requires="p159">'
                  '<p:transition spd="slow" xmlns:p14="' + P14 + '" p14:dur="2000"><p159:morph option="byObject"/>'
                  '</p:transition></mc:Choice><mc:Fallback><p:transition spd="slow"><p:fade/></p:transition>'
                  '</mc:Fallback></mc:AlternateContent>')
    timing = ('<p:timing><p:tnLst><p:par><p:cTn id="1" dur="indefinite" restart="never" nodeType="tmRoot">'
              '<p:childTnLst><p:seq concurrent="1" nextAc="seek"><p:cTn id="2" dur="indefinite" nodeType="mainSeq">'
              '<p:childTnLst><p:par><p:cTn id="3" fill="hold"><p:stCondLst><p:cond delay="indefinite"/>'
              '</p:stCondLst><p:childTnLst><p:par><p:cTn id="4" fill="hold"><p:stCondLst><p:cond delay="0"/>'
              '</p:stCondLst><p:childTnLst><p:par><p:cTn xmlns:p14="' + P14 + '" id="5" presetID="49" '
              'presetClass="entr" presetSubtype="0" fill="hold" nodeType="clickEffect" p14:presetBounceEnd="40000">'
              '<p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst><p:set><p:cBhvr><p:cTn id="6" dur="1" '
              'fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst></p:cTn><p:tgtEl><p:spTgt spid="12"/>'
              '</p:tgtEl><p:attrNameLst><p:attrName>style.visibility</p:attrName></p:attrNameLst></p:cBhvr>'
              '<p:to><p:strVal val="visible"/></p:to></p:set><p:anim calcmode="lin" valueType="num" '
              'p14:bounceEnd="40000"><p:cBhvr><p:cTn id="7" dur="1000" fill="hold"/><p:tgtEl><p:spTgt spid="12"/>'
              '</p:tgtEl><p:attrNameLst><p:attrName>ppt_w</p:attrName></p:attrNameLst></p:cBhvr><p:tavLst>'
              '<p:tav tm="0"><p:val><p:fltVal val="0"/></p:val></p:tav><p:tav tm="100000"><p:val>'
              '<p:strVal val="#ppt_w"/></p:val></p:tav></p:tavLst></p:anim></p:childTnLst></p:cTn></p:par>'
              '</p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn>'
              '<p:prevCondLst><p:cond evt="onPrev" delay="0"><p:tgtEl><p:sldTgt/></p:tgtEl></p:cond></p:prevCondLst>'
              '<p:nextCondLst><p:cond evt="onNext" delay="0"><p:tgtEl><p:sldTgt/></p:tgtEl></p:cond></p:nextCondLst>'
              '</p:seq></p:childTnLst></p:cTn></p:par></p:tnLst><p:bldLst><p:bldP spid="12" grpId="0" animBg="1"/>'
              '</p:bldLst></p:timing>')
    shapes = ('<p:sp><p:nvSpPr><p:cNvPr id="12" name="!!Morphed"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>'
              f'<p:spPr>{XFRM}<a:prstGeom prst="roundRect"><a:avLst/></a:prstGeom></p:spPr>'
              '<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>Morph</a:t></a:r></a:p>'
              '</p:txBody></p:sp>')
    return Construct(shapes, tail=transition + timing)


def vortex():
    """A p14 transition with its duration, behind a fade fallback."""
    transition = ('<mc:AlternateContent xmlns:mc="' + MC + '"><mc:Choice xmlns:p14="' + P14 + '" Requires="p14">'
                  '<p:transition spd="slow" p14:dur="1250"><p14:vortex dir="r"/></p:transition></mc:Choice>'
                  '<mc:Fallback><p:transition spd="slow"><p:fade/></p:transition></mc:Fallback>'
                  '</mc:AlternateContent>')
    return Construct('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Vortex 1"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>'
                     f'<p:spPr>{XFRM}</p:spPr></p:sp>', tail=transition)


def placeholders():
    """A layout with a custom prompt, a user-drawn shape and a placeholder
    without type; a slide on it filling the typeless one."""
    def finish(parts):
        name = "ppt/slideLayouts/slideLayout7.xml"
        xml = parts[name].decode()
        extra = ('<p:sp><p:nvSpPr><p:cNvPr id="20" name="Text Placeholder 19"/><p:cNvSpPr><a:spLocks noGrp="1"/>'
                 '</p:cNvSpPr><p:nvPr><p:ph sz="quarter" idx="13" hasCustomPrompt="1"/></p:nvPr></p:nvSpPr>'
                 '<p:spPr><a:xfrm><a:off x="838200" y="1825625"/><a:ext cx="5181600" cy="1000000"/></a:xfrm>'
                 '</p:spPr><p:txBody><a:bodyPr/><a:lstStyle><a:lvl1pPr marL="0" indent="0"><a:buNone/>'
                 '<a:defRPr sz="2000"/></a:lvl1pPr></a:lstStyle><a:p><a:pPr lvl="0"/><a:r><a:rPr lang="en-US"/>'
                 '<a:t>Type your prompt here</a:t></a:r></a:p></p:txBody></p:sp>'
                 '<p:sp><p:nvSpPr><p:cNvPr id="21" name="Drawn 20"/><p:cNvSpPr/><p:nvPr userDrawn="1"/></p:nvSpPr>'
                 '<p:spPr><a:xfrm><a:off x="0" y="6400000"/><a:ext cx="12192000" cy="458000"/></a:xfrm>'
                 '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:solidFill><a:schemeClr val="accent1"/>'
                 '</a:solidFill></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr lang="en-US"/></a:p>'
                 '</p:txBody></p:sp>')
        xml = xml.replace("</p:spTree>", extra + "</p:spTree>", 1)
        return {name: xml.encode()}

    shapes = ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Text Placeholder 1"/><p:cNvSpPr><a:spLocks noGrp="1"/>'
              '</p:cNvSpPr><p:nvPr><p:ph sz="quarter" idx="13"/></p:nvPr></p:nvSpPr><p:spPr/>'
              '<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" dirty="0"/><a:t>Filled prompt</a:t>'
              '</a:r></a:p></p:txBody></p:sp>'
              '<p:sp><p:nvSpPr><p:cNvPr id="3" name="Custom 2"/><p:cNvSpPr/><p:nvPr userDrawn="1"/></p:nvSpPr>'
              f'<p:spPr>{XFRM}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:sp>')
    return Construct(shapes, finish=finish, rels=[("layout", 7)])


def fonts():
    shapes = ('<p:sp><p:nvSpPr><p:cNvPr id="13" name="Fonts 12"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
              f'<p:spPr>{XFRM}<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>'
              '<p:txBody><a:bodyPr rtlCol="1"/><a:lstStyle/>'
              '<a:p><a:pPr marL="342900" indent="-342900"><a:buFont typeface="Wingdings" panose="05000000000000000000" '
              'pitchFamily="2" charset="2"/><a:buChar char="&#216;"/></a:pPr><a:r><a:rPr lang="en-US">'
              '<a:latin typeface="Segoe UI" panose="020B0502040204020203" pitchFamily="34" charset="0"/>'
              '<a:ea typeface="Yu Gothic" panose="020B0400000000000000" pitchFamily="34" charset="-128"/>'
              '<a:cs typeface="Arial" panose="020B0604020202020204" pitchFamily="34" charset="0"/>'
              '<a:sym typeface="Wingdings" panose="05000000000000000000" pitchFamily="2" charset="2"/></a:rPr>'
              '<a:t>Mixed \u6f22\u5b57 \uf0e0</a:t></a:r></a:p>'
              '<a:p><a:pPr algn="r" rtl="1"/><a:r><a:rPr lang="ar-SA" altLang="en-US">'
              '<a:cs typeface="Arial" pitchFamily="34" charset="-78"/><a:rtl val="1"/></a:rPr><a:t>\u0645\u0631\u062d\u0628\u0627 '
              'end</a:t></a:r><a:endParaRPr lang="ar-SA"><a:rtl val="1"/></a:endParaRPr></a:p>'
              '</p:txBody></p:sp>')
    return Construct(shapes)


CHART = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:c16r2="http://schemas.microsoft.com/office/drawing/2015/06/chart"><c:date1904 val="0"/><c:lang val="en-US"/><c:roundedCorners val="0"/><mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><mc:Choice Requires="c14" xmlns:c14="http://schemas.microsoft.com/office/drawing/2007/8/2/chart"><c14:style val="102"/></mc:Choice><mc:Fallback><c:style val="2"/></mc:Fallback></mc:AlternateContent><c:chart><c:autoTitleDeleted val="0"/><c:plotArea><c:layout/><c:barChart><c:barDir val="col"/><c:grouping val="clustered"/><c:varyColors val="0"/><c:ser><c:idx val="0"/><c:order val="0"/><c:tx><c:strRef><c:f>Sheet1!$B$1</c:f><c:strCache><c:ptCount val="1"/><c:pt idx="0"><c:v>Sales</c:v></c:pt></c:strCache></c:strRef></c:tx><c:invertIfNegative val="0"/><c:dLbls><c:spPr><a:noFill/><a:ln><a:noFill/></a:ln></c:spPr><c:showLegendKey val="0"/><c:showVal val="1"/><c:showCatName val="0"/><c:showSerName val="0"/><c:showPercent val="0"/><c:showBubbleSize val="0"/><c:extLst><c:ext uri="{CE6537A1-D6FC-4f65-9D91-7224C49458BB}" xmlns:c15="http://schemas.microsoft.com/office/drawing/2012/chart"><c15:showLeaderLines val="1"/><c15:leaderLines/></c:ext></c:extLst></c:dLbls><c:cat><c:strRef><c:f>Sheet1!$A$2:$A$3</c:f><c:strCache><c:ptCount val="2"/><c:pt idx="0"><c:v>North</c:v></c:pt><c:pt idx="1"><c:v>South</c:v></c:pt></c:strCache></c:strRef></c:cat><c:val><c:numRef><c:f>Sheet1!$B$2:$B$3</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val="2"/><c:pt idx="0"><c:v>4.5</c:v></c:pt><c:pt idx="1"><c:v>2.5</c:v></c:pt></c:numCache></c:numRef></c:val><c:extLst><c:ext uri="{C3380CC4-5D6E-409C-BE32-E72D297353CC}" xmlns:c16="http://schemas.microsoft.com/office/drawing/2014/chart"><c16:uniqueId val="{00000000-1A2B-4C3D-8E9F-000000000001}"/></c:ext></c:extLst></c:ser><c:dLbls><c:showLegendKey val="0"/><c:showVal val="0"/><c:showCatName val="0"/><c:showSerName val="0"/><c:showPercent val="0"/><c:showBubbleSize val="0"/></c:dLbls><c:gapWidth val="219"/><c:overlap val="-27"/><c:axId val="111"/><c:axId val="222"/></c:barChart><c:catAx><c:axId val="111"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/><c:axPos val="b"/><c:numFmt formatCode="General" sourceLinked="1"/><c:majorTickMark val="none"/><c:minorTickMark val="none"/><c:tickLblPos val="nextTo"/><c:crossAx val="222"/><c:crosses val="autoZero"/><c:auto val="1"/><c:lblAlgn val="ctr"/><c:lblOffset val="100"/><c:noMultiLvlLbl val="0"/></c:catAx><c:valAx><c:axId val="222"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/><c:axPos val="l"/><c:majorGridlines/><c:numFmt formatCode="General" sourceLinked="1"/><c:majorTickMark val="none"/><c:minorTickMark val="none"/><c:tickLblPos val="nextTo"/><c:crossAx val="111"/><c:crosses val="autoZero"/><c:crossBetween val="between"/></c:valAx></c:plotArea><c:legend><c:legendPos val="b"/><c:overlay val="0"/></c:legend><c:plotVisOnly val="1"/><c:dispBlanksAs val="gap"/><c:extLst><c:ext uri="{56B9EC1D-385E-4148-901F-78D8002777C0}" xmlns:c16r3="http://schemas.microsoft.com/office/drawing/2017/03/chart"><c16r3:dataDisplayOptions16><c16r3:dispNaAsBlank val="1"/></c16r3:dataDisplayOptions16></c:ext></c:extLst></c:chart><c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr/></a:pPr><a:endParaRPr lang="en-US"/></a:p></c:txPr><c:extLst><c:ext uri="{781A3756-C4B2-4CAC-9D66-4F8BD8637D16}"><c16r2:spPr><a:noFill/></c16r2:spPr></c:ext></c:extLst></c:chartSpace>"""

CHARTEX = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<cx:chartSpace xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:cx="http://schemas.microsoft.com/office/drawing/2014/chartex"><cx:chartData><cx:data id="0"><cx:strDim type="cat"><cx:f>Sheet1!$A$2:$A$4</cx:f><cx:lvl ptCount="3"><cx:pt idx="0">Start</cx:pt><cx:pt idx="1">Up</cx:pt><cx:pt idx="2">End</cx:pt></cx:lvl></cx:strDim><cx:numDim type="val"><cx:f>Sheet1!$B$2:$B$4</cx:f><cx:lvl ptCount="3" formatCode="General"><cx:pt idx="0">10</cx:pt><cx:pt idx="1">5</cx:pt><cx:pt idx="2">15</cx:pt></cx:lvl></cx:numDim></cx:data></cx:chartData><cx:chart><cx:plotArea><cx:plotAreaRegion><cx:series layoutId="waterfall" uniqueId="{6C1A0000-0000-4000-8000-000000000001}"><cx:tx><cx:txData><cx:f>Sheet1!$B$1</cx:f><cx:v>Flow</cx:v></cx:txData></cx:tx><cx:dataId val="0"/><cx:layoutPr><cx:subtotals><cx:idx val="2"/></cx:subtotals></cx:layoutPr></cx:series></cx:plotAreaRegion><cx:axis id="0"><cx:catScaling gapWidth="0.5"/><cx:tickLabels/></cx:axis><cx:axis id="1"><cx:valScaling/><cx:majorGridlines/><cx:tickLabels/></cx:axis></cx:plotArea><cx:legend pos="t" align="ctr" overlay="0"/></cx:chart></cx:chartSpace>"""


def charts():
    chart_frame = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="14" name="Chart 13"><a:extLst><a:ext '
                   'uri="{FF2B5EF4-FFF2-40B4-BE49-F238E27FC236}"><a16:creationId xmlns:a16="' + A16 + '" '
                   'id="{0C0C0C0C-0000-4000-8000-00000000000E}"/></a:ext></a:extLst></p:cNvPr><p:cNvGraphicFramePr/>'
                   f'<p:nvPr/></p:nvGraphicFramePr>{PXFRM}<a:graphic><a:graphicData uri="http://schemas.'
                   'openxmlformats.org/drawingml/2006/chart"><c:chart xmlns:c="http://schemas.openxmlformats.org/'
                   'drawingml/2006/chart" r:id="rIdC"/></a:graphicData></a:graphic></p:graphicFrame>')
    cx1 = "http://schemas.microsoft.com/office/drawing/2015/9/8/chartex"
    chartex_frame = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="15" name="Chart 14"/><p:cNvGraphicFramePr/>'
                     '<p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x="4572000" y="914400"/><a:ext cx="2743200" '
                     f'cy="1828800"/></p:xfrm><a:graphic><a:graphicData uri="{cx1}"><cx:chart xmlns:cx="'
                     'http://schemas.microsoft.com/office/drawing/2014/chartex" r:id="rIdX"/></a:graphicData>'
                     '</a:graphic></p:graphicFrame>')
    shapes = chart_frame + alternate("cx1", [("cx1", cx1)], chartex_frame, picture_fallback(15, "Chart 14"))
    return Construct(shapes, [("rIdC", OFFICE + "chart", "../charts/chart91.xml"),
                              ("rIdX", "http://schemas.microsoft.com/office/2014/relationships/chartEx",
                               "../charts/chartEx1.xml"),
                              ("rIdF", OFFICE + "image", "../media/chartexfallback1.png")],
                     {"ppt/charts/chart91.xml": CHART.encode(), "ppt/charts/chartEx1.xml": CHARTEX.encode(),
                      "ppt/media/chartexfallback1.png": png()},
                     [("/ppt/charts/chart91.xml", "application/vnd.openxmlformats-officedocument.drawingml.chart+xml"),
                      ("/ppt/charts/chartEx1.xml", "application/vnd.ms-office.chartex+xml"), ("png", "image/png")])


DGM = "http://schemas.openxmlformats.org/drawingml/2006/diagram"
DSP = "http://schemas.microsoft.com/office/drawing/2008/diagram"


def smartart():
    points = "".join(f'<dgm:pt modelId="{{0000000{i}-0000-4000-8000-000000000000}}"><dgm:prSet phldrT="[Text]"/>'
                     f'<dgm:spPr/><dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>Step {i}</a:t>'
                     '</a:r></a:p></dgm:t></dgm:pt>' for i in (1, 2))
    data = (f'<dgm:dataModel xmlns:dgm="{DGM}" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">'
            '<dgm:ptLst><dgm:pt modelId="{00000000-0000-4000-8000-000000000000}" type="doc"><dgm:prSet '
            'loTypeId="urn:microsoft.com/office/officeart/2005/8/layout/process1" loCatId="process" '
            'qsTypeId="urn:microsoft.com/office/officeart/2005/8/quickstyle/simple1" qsCatId="simple" '
            'csTypeId="urn:microsoft.com/office/officeart/2005/8/colors/accent1_2" csCatId="accent1"/><dgm:spPr/>'
            f'<dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr lang="en-US"/></a:p></dgm:t></dgm:pt>{points}</dgm:ptLst>'
            '<dgm:cxnLst><dgm:cxn modelId="{10000001-0000-4000-8000-000000000000}" srcId="{00000000-0000-4000-8000-'
            '000000000000}" destId="{00000001-0000-4000-8000-000000000000}" srcOrd="0" destOrd="0"/>'
            '<dgm:cxn modelId="{10000002-0000-4000-8000-000000000000}" srcId="{00000000-0000-4000-8000-000000000000}" '
            'destId="{00000002-0000-4000-8000-000000000000}" srcOrd="1" destOrd="0"/></dgm:cxnLst><dgm:bg/>'
            '<dgm:whole/><dgm:extLst><a:ext uri="http://schemas.microsoft.com/office/drawing/2008/diagram">'
            f'<dsp:dataModelExt xmlns:dsp="{DSP}" relId="rIdD" minVer="http://schemas.openxmlformats.org/drawingml/'
            '2006/diagram"/></a:ext></dgm:extLst></dgm:dataModel>')
    layout = (f'<dgm:layoutDef xmlns:dgm="{DGM}" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
              'uniqueId="urn:microsoft.com/office/officeart/2005/8/layout/process1"><dgm:title val=""/><dgm:desc val=""/>'
              '<dgm:catLst><dgm:cat type="process" pri="1000"/></dgm:catLst><dgm:layoutNode name="Name0">'
              '<dgm:alg type="lin"/><dgm:shape><dgm:adjLst/></dgm:shape><dgm:forEach name="Name1" axis="ch" '
              'ptType="node"><dgm:layoutNode name="node"><dgm:alg type="tx"/><dgm:shape type="roundRect">'
              '<dgm:adjLst/></dgm:shape><dgm:presOf axis="desOrSelf" ptType="node"/></dgm:layoutNode></dgm:forEach>'
              '</dgm:layoutNode></dgm:layoutDef>')
    style = (f'<dgm:styleDef xmlns:dgm="{DGM}" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
             'uniqueId="urn:microsoft.com/office/officeart/2005/8/quickstyle/simple1"><dgm:title val=""/>'
             '<dgm:desc val=""/><dgm:scene3d><a:camera prst="orthographicFront"/><a:lightRig rig="threePt" dir="t"/>'
             '</dgm:scene3d><dgm:styleLbl name="node1"><dgm:scene3d><a:camera prst="orthographicFront"/>'
             '<a:lightRig rig="threePt" dir="t"/></dgm:scene3d><dgm:sp3d/><dgm:txPr/><dgm:style><a:lnRef idx="2">'
             '<a:scrgbClr r="0" g="0" b="0"/></a:lnRef><a:fillRef idx="1"><a:scrgbClr r="0" g="0" b="0"/></a:fillRef>'
             '<a:effectRef idx="0"><a:scrgbClr r="0" g="0" b="0"/></a:effectRef><a:fontRef idx="minor">'
             '<a:schemeClr val="lt1"/></a:fontRef></dgm:style></dgm:styleLbl></dgm:styleDef>')
    colors = (f'<dgm:colorsDef xmlns:dgm="{DGM}" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
              'uniqueId="urn:microsoft.com/office/officeart/2005/8/colors/accent1_2"><dgm:title val=""/>'
              '<dgm:desc val=""/><dgm:styleLbl name="node1"><dgm:fillClrLst meth="repeat"><a:schemeClr val="accent1"/>'
              '</dgm:fillClrLst><dgm:linClrLst meth="repeat"><a:schemeClr val="lt1"/></dgm:linClrLst>'
              '<dgm:effectClrLst/><dgm:txLinClrLst/><dgm:txFillClrLst meth="repeat"><a:schemeClr val="lt1"/>'
              '</dgm:txFillClrLst><dgm:txEffectClrLst/></dgm:styleLbl></dgm:colorsDef>')
    drawn = "".join(
        f'<dsp:sp modelId="{{2000000{i}-0000-4000-8000-000000000000}}"><dsp:nvSpPr><dsp:cNvPr id="0" name=""/>'
        f'<dsp:cNvSpPr/></dsp:nvSpPr><dsp:spPr><a:xfrm><a:off x="{(i - 1) * 1500000}" y="0"/><a:ext cx="1200000" '
        'cy="800000"/></a:xfrm><a:prstGeom prst="roundRect"><a:avLst/></a:prstGeom><a:solidFill><a:schemeClr '
        'val="accent1"/></a:solidFill></dsp:spPr><dsp:style><a:lnRef idx="2"><a:scrgbClr r="0" g="0" b="0"/>'
        '</a:lnRef><a:fillRef idx="1"><a:scrgbClr r="0" g="0" b="0"/></a:fillRef><a:effectRef idx="0"><a:scrgbClr '
        'r="0" g="0" b="0"/></a:effectRef><a:fontRef idx="minor"><a:schemeClr val="lt1"/></a:fontRef></dsp:style>'
        '<dsp:txBody><a:bodyPr spcFirstLastPara="0" vert="horz" wrap="square" lIns="64770" tIns="64770" '
        'rIns="64770" bIns="64770" numCol="1" spcCol="1270" anchor="ctr" anchorCtr="0"><a:noAutofit/></a:bodyPr>'
        f'<a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="1700"/><a:t>Step {i}</a:t></a:r></a:p></dsp:txBody>'
        f'<dsp:txXfrm><a:off x="{(i - 1) * 1500000}" y="0"/><a:ext cx="1200000" cy="800000"/></dsp:txXfrm></dsp:sp>'
        for i in (1, 2))
    drawing = (f'<dsp:drawing xmlns:dgm="{DGM}" xmlns:dsp="{DSP}" xmlns:a="http://schemas.openxmlformats.org/'
               'drawingml/2006/main"><dsp:spTree><dsp:nvGrpSpPr><dsp:cNvPr id="0" name=""/><dsp:cNvGrpSpPr/>'
               f'</dsp:nvGrpSpPr><dsp:grpSpPr/>{drawn}</dsp:spTree></dsp:drawing>')
    shapes = ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="16" name="Diagram 15"/><p:cNvGraphicFramePr/>'
              f'<p:nvPr/></p:nvGraphicFramePr>{PXFRM}<a:graphic><a:graphicData uri="{DGM}">'
              f'<dgm:relIds xmlns:dgm="{DGM}" r:dm="rIdDm" r:lo="rIdLo" r:qs="rIdQs" r:cs="rIdCs"/>'
              '</a:graphicData></a:graphic></p:graphicFrame>')
    head = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    dml = "application/vnd.openxmlformats-officedocument.drawingml."
    return Construct(shapes, [("rIdDm", OFFICE + "diagramData", "../diagrams/data91.xml"),
                              ("rIdLo", OFFICE + "diagramLayout", "../diagrams/layout91.xml"),
                              ("rIdQs", OFFICE + "diagramQuickStyle", "../diagrams/quickStyle91.xml"),
                              ("rIdCs", OFFICE + "diagramColors", "../diagrams/colors91.xml"),
                              ("rIdD", "http://schemas.microsoft.com/office/2007/relationships/diagramDrawing",
                               "../diagrams/drawing91.xml")],
                     {"ppt/diagrams/data91.xml": (head + data).encode(),
                      "ppt/diagrams/layout91.xml": (head + layout).encode(),
                      "ppt/diagrams/quickStyle91.xml": (head + style).encode(),
                      "ppt/diagrams/colors91.xml": (head + colors).encode(),
                      "ppt/diagrams/drawing91.xml": (head + drawing).encode()},
                     [("/ppt/diagrams/data91.xml", dml + "diagramData+xml"),
                      ("/ppt/diagrams/layout91.xml", dml + "diagramLayout+xml"),
                      ("/ppt/diagrams/quickStyle91.xml", dml + "diagramStyle+xml"),
                      ("/ppt/diagrams/colors91.xml", dml + "diagramColors+xml"),
                      ("/ppt/diagrams/drawing91.xml", "application/vnd.ms-office.drawingml.diagramDrawing+xml")])


CONSTRUCTS = {"equation": equation, "svg_picture": svg_picture, "model3d": model3d, "ink": ink, "zoom": zoom,
              "comments": comments, "tagged": tagged, "transitions": transitions, "vortex": vortex, "placeholders": placeholders,
              "fonts": fonts, "charts": charts, "smartart": smartart}


def construct_deck(*names):
    """Deck bytes with one slide per named construct (a title slide first
    when the zoom needs one to point at)."""
    built = [CONSTRUCTS[name]() for name in names]
    layouts = []
    for construct in built:
        layout = [r for r in construct.rels if r[0] == "layout"]
        construct.rels = [r for r in construct.rels if r[0] != "layout"]
        layouts.append(layout[0][1] if layout else 2)
    from slide_decks import SlideSpec
    base = deck_bytes([SlideSpec("", layout=layout) for layout in layouts])
    parts = entries(base)
    changes = {}
    types = parts["[Content_Types].xml"].decode()
    for number, construct in enumerate(built, start=1):
        slide = f"ppt/slides/slide{number}.xml"
        xml = parts[slide].decode().replace("</p:spTree>", construct.shapes + "</p:spTree>", 1)
        if construct.tail:
            xml = xml.replace("</p:clrMapOvr>", "</p:clrMapOvr>" + construct.tail, 1)
        changes[slide] = xml.encode()
        rels_name = f"ppt/slides/_rels/slide{number}.xml.rels"
        listed = "".join(f'<Relationship Id="{rid}" Type="{kind}" Target={quoteattr(target)}/>'
                         for rid, kind, target in construct.rels)
        changes[rels_name] = parts[rels_name].decode().replace("</Relationships>", listed + "</Relationships>").encode()
        changes.update(construct.parts)
        for key, kind in construct.types:
            if key.startswith("/"):
                entry = f'<Override PartName="{key}" ContentType="{kind}"/>'
            else:
                entry = f'<Default Extension="{key}" ContentType="{kind}"/>'
            if entry.split(" ContentType")[0] not in types:
                types = types.replace("</Types>", entry + "</Types>")
    changes["[Content_Types].xml"] = types.encode()
    merged = dict(parts, **changes)
    for construct in built:
        if construct.finish is not None:
            update = construct.finish(merged)
            merged.update(update)
            changes.update(update)
    return rewrite(base, changes)
