"""Decks built by hand from the built-in template: slides with chosen
shapes, notes slides, transitions and root attributes, written straight into
the package so that reading them does not depend on the editing code."""

import re
from xml.sax.saxutils import escape, quoteattr

from quarn import Presentation

from package_entries import entries, rewrite

NS = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
TYPES = "application/vnd.openxmlformats-officedocument.presentationml."
TREE_HEAD = ('<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
             "<p:grpSpPr/>")


def validation_findings(prs):
    """How many relationships of `prs` link to a place in a part ("#name"),
    which imports carry as written, and the messages of its validation."""
    places = sum(len(re.findall(rb'<Relationship [^>]*Target="#[^"]*"', data))
                 for name, data in entries(prs.to_bytes()).items() if name.endswith(".rels"))
    return places, [i.message for i in prs.validate()]


def paragraphs(text):
    return "".join(f"<a:p><a:r><a:t>{escape(line)}</a:t></a:r></a:p>" for line in text.split("\n"))


def sp(shape_id, text=None, ph=None):
    """A shape; `ph` is the p:ph attribute text ('type="body" idx="1"')."""
    nv = f"<p:ph {ph}/>" if ph is not None else ""
    body = "" if text is None else f"<p:txBody><a:bodyPr/><a:lstStyle/>{paragraphs(text)}</p:txBody>"
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{shape_id}" name="Shape {shape_id}"/><p:cNvSpPr/>'
            f"<p:nvPr>{nv}</p:nvPr></p:nvSpPr><p:spPr/>{body}</p:sp>")


def stored_form(shape):
    """`shape`, whose p:spPr is empty, with properties in forms the writer
    would not make: a lower-case colour, an empty element as a tag pair."""
    return shape.replace("<p:spPr/>", '<p:spPr><a:solidFill><a:srgbClr val="4472c4"/></a:solidFill>'
                         "<a:effectLst></a:effectLst></p:spPr>")


def grp(shape_id, *children):
    return (f'<p:grpSp><p:nvGrpSpPr><p:cNvPr id="{shape_id}" name="Group {shape_id}"/>'
            f"<p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>{''.join(children)}</p:grpSp>")


def table(shape_id, *cells):
    """A one-row table frame with one cell per text."""
    grid = "".join('<a:gridCol w="914400"/>' for _ in cells)
    row = "".join(f"<a:tc><a:txBody><a:bodyPr/><a:lstStyle/>{paragraphs(text)}</a:txBody><a:tcPr/></a:tc>"
                  for text in cells)
    return (f'<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="{shape_id}" name="Table {shape_id}"/>'
            "<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>"
            '<p:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="370840"/></p:xfrm>'
            '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">'
            f'<a:tbl><a:tblPr/><a:tblGrid>{grid}</a:tblGrid><a:tr h="370840">{row}</a:tr></a:tbl>'
            "</a:graphicData></a:graphic></p:graphicFrame>")


def notes_body(text, shape_id=3):
    return sp(shape_id, text, 'type="body" idx="1"')


def slide_xml(shapes="", attributes="", transition="", background=False):
    bg = ('<p:bg><p:bgPr><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill><a:effectLst/>'
          "</p:bgPr></p:bg>") if background else ""
    return (f"<p:sld {NS}{attributes}><p:cSld>{bg}<p:spTree>{TREE_HEAD}{shapes}</p:spTree></p:cSld>"
            f"<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>{transition}</p:sld>").encode()


def notes_xml(shapes):
    return (f"<p:notes {NS}><p:cSld><p:spTree>{TREE_HEAD}{shapes}</p:spTree></p:cSld>"
            "<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:notes>").encode()


def rels(*relationships):
    items = "".join(f'<Relationship Id="{rid}" Type="{REL}{kind}" Target={quoteattr(target)}/>'
                    for rid, kind, target in relationships)
    return ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f"{items}</Relationships>").encode()


class SlideSpec:
    """One slide: its shapes, layout number, root attributes, transition
    XML, own background, and the shapes of its notes slide (None: none)."""

    def __init__(self, shapes="", layout=2, attributes="", transition="", background=False,
                 notes=None):
        self.shapes, self.layout, self.attributes = shapes, layout, attributes
        self.transition, self.background, self.notes = transition, background, notes


def deck_bytes(slides, base=None):
    """The template (or `base`) with `slides` appended after its own."""
    template = base if base is not None else Presentation().to_bytes()
    parts = entries(template)
    main_rels = parts["ppt/_rels/presentation.xml.rels"].decode()
    types = parts["[Content_Types].xml"].decode()
    listed = ""
    changes = {}
    for number, spec in enumerate(slides, start=1):
        spec = spec if isinstance(spec, SlideSpec) else SlideSpec(spec)
        name = f"ppt/slides/slide{number}.xml"
        changes[name] = slide_xml(spec.shapes, spec.attributes, spec.transition, spec.background)
        slide_rels = [("rId1", "slideLayout", f"../slideLayouts/slideLayout{spec.layout}.xml")]
        types = types.replace("</Types>", f'<Override PartName="/{name}" ContentType="{TYPES}slide+xml"/></Types>')
        if spec.notes is not None:
            notes = f"ppt/notesSlides/notesSlide{number}.xml"
            changes[notes] = notes_xml(spec.notes)
            changes[f"ppt/notesSlides/_rels/notesSlide{number}.xml.rels"] = rels(
                ("rId1", "notesMaster", "../notesMasters/notesMaster1.xml"),
                ("rId2", "slide", f"../slides/slide{number}.xml"))
            slide_rels.append(("rId2", "notesSlide", f"../notesSlides/notesSlide{number}.xml"))
            types = types.replace(
                "</Types>", f'<Override PartName="/{notes}" ContentType="{TYPES}notesSlide+xml"/></Types>')
        changes[f"ppt/slides/_rels/slide{number}.xml.rels"] = rels(*slide_rels)
        main_rels = main_rels.replace(
            "</Relationships>",
            f'<Relationship Id="rIdS{number}" Type="{REL}slide" Target="slides/slide{number}.xml"/>'
            "</Relationships>")
        listed += f'<p:sldId id="{255 + number}" r:id="rIdS{number}"/>'
    main = parts["ppt/presentation.xml"].decode()
    if listed:
        main = main.replace("<p:sldSz", f"<p:sldIdLst>{listed}</p:sldIdLst><p:sldSz", 1)
    changes.update({"ppt/presentation.xml": main.encode(),
                    "ppt/_rels/presentation.xml.rels": main_rels.encode(),
                    "[Content_Types].xml": types.encode()})
    return rewrite(template, changes)


def deck(slides):
    return Presentation.from_bytes(deck_bytes(slides))
