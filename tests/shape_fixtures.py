"""Shape-tree XML of every kind, with the parts the shape members read:
transforms, geometries, placeholders, styles, media references, graphic
frame payloads and alternate content. Each builder returns one element."""

from xml.sax.saxutils import quoteattr

from slide_decks import paragraphs

MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
GRAPHIC = "http://schemas.openxmlformats.org/drawingml/2006/"
STYLE = ('<p:style><a:lnRef idx="1"><a:schemeClr val="accent1"/></a:lnRef>'
         '<a:fillRef idx="3"><a:schemeClr val="accent1"/></a:fillRef>'
         '<a:effectRef idx="2"><a:schemeClr val="accent1"/></a:effectRef>'
         '<a:fontRef idx="minor"><a:schemeClr val="lt1"/></a:fontRef></p:style>')


def xfrm(off=None, ext=None, rot=None, flip_h=False, flip_v=False, tag="a:xfrm", child=None):
    attributes = ""
    if rot is not None:
        attributes += f' rot="{rot}"'
    if flip_h:
        attributes += ' flipH="1"'
    if flip_v:
        attributes += ' flipV="1"'
    inner = ""
    if off is not None:
        inner += f'<a:off x="{off[0]}" y="{off[1]}"/>'
    if ext is not None:
        inner += f'<a:ext cx="{ext[0]}" cy="{ext[1]}"/>'
    if child is not None:
        inner += f'<a:chOff x="{child[0]}" y="{child[1]}"/><a:chExt cx="{child[2]}" cy="{child[3]}"/>'
    return f"<{tag}{attributes}>{inner}</{tag}>"


def cnvpr(shape_id, name, extra=""):
    id_attr = "" if shape_id is None else f" id={quoteattr(str(shape_id))}"
    name_attr = "" if name is None else f" name={quoteattr(name)}"
    return f"<p:cNvPr{id_attr}{name_attr}{extra}/>"


def geometry(preset="rect", adjust=None):
    if preset == "custom":
        return ('<a:custGeom><a:avLst/><a:gdLst/><a:rect l="0" t="0" r="r" b="b"/><a:pathLst>'
                '<a:path w="10" h="10"><a:moveTo><a:pt x="0" y="0"/></a:moveTo>'
                '<a:lnTo><a:pt x="10" y="10"/></a:lnTo></a:path></a:pathLst></a:custGeom>')
    if preset is None:
        return ""
    guides = "" if adjust is None else "".join(
        f'<a:gd name="{name}" fmla="{formula}"/>' for name, formula in adjust)
    av = "<a:avLst/>" if adjust is None else f"<a:avLst>{guides}</a:avLst>"
    return f'<a:prstGeom prst="{preset}">{av}</a:prstGeom>'


def sp(shape_id, name=None, transform="", preset="rect", adjust=None, text_box=False, ph=None,
       text=None, style=False, cnvpr_extra=""):
    """An auto shape. `ph` is the p:ph attribute text ('type="title"'),
    `text` None gives no text body."""
    name = f"Shape {shape_id}" if name is None else name
    box = ' txBox="1"' if text_box else ""
    nv = f"<p:ph {ph}/>" if ph is not None else ""
    body = "" if text is None else f"<p:txBody><a:bodyPr/><a:lstStyle/>{paragraphs(text)}</p:txBody>"
    return (f"<p:sp><p:nvSpPr>{cnvpr(shape_id, name, cnvpr_extra)}<p:cNvSpPr{box}/>"
            f"<p:nvPr>{nv}</p:nvPr></p:nvSpPr><p:spPr>{transform}{geometry(preset, adjust)}</p:spPr>"
            f"{STYLE if style else ''}{body}</p:sp>")


def pic(shape_id, media=None, ph=None, preset="rect"):
    """A picture; `media` "video" or "audio" adds that reference."""
    nv = f"<p:ph {ph}/>" if ph is not None else ""
    if media == "video":
        nv += '<a:videoFile r:link="rIdM"/>'
    elif media == "audio":
        nv += '<a:audioFile r:link="rIdM"/>'
    return (f'<p:pic><p:nvPicPr>{cnvpr(shape_id, f"Picture {shape_id}")}<p:cNvPicPr/>'
            f'<p:nvPr>{nv}</p:nvPr></p:nvPicPr><p:blipFill><a:blip/><a:stretch><a:fillRect/>'
            f'</a:stretch></p:blipFill><p:spPr>{xfrm((0, 0), (10, 10))}{geometry(preset)}</p:spPr></p:pic>')


def frame(shape_id, uri, payload, name=None):
    name = f"Frame {shape_id}" if name is None else name
    return (f"<p:graphicFrame><p:nvGraphicFramePr>{cnvpr(shape_id, name)}"
            "<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>"
            f'{xfrm((0, 0), (100, 100), tag="p:xfrm")}'
            f'<a:graphic><a:graphicData uri="{uri}">{payload}</a:graphicData></a:graphic>'
            "</p:graphicFrame>")


def table(shape_id, rows):
    """rows: lists of cell texts; None is a cell without text body."""
    columns = max(len(row) for row in rows)
    grid = "".join('<a:gridCol w="100"/>' for _ in range(columns))

    def cell(text):
        body = "" if text is None else f"<a:txBody><a:bodyPr/><a:lstStyle/>{paragraphs(text)}</a:txBody>"
        return f"<a:tc>{body}<a:tcPr/></a:tc>"

    body = "".join('<a:tr h="10">' + "".join(cell(t) for t in row) + "</a:tr>" for row in rows)
    return frame(shape_id, GRAPHIC + "table", f"<a:tbl><a:tblGrid>{grid}</a:tblGrid>{body}</a:tbl>",
                 name=f"Table {shape_id}")


def chart_frame(shape_id):
    return frame(shape_id, GRAPHIC + "chart",
                 f'<c:chart xmlns:c="{GRAPHIC}chart" r:id="rIdC{shape_id}"/>')


def ole_frame(shape_id, link=False):
    inner = "<p:link/>" if link else "<p:embed/>"
    return frame(shape_id, "http://schemas.openxmlformats.org/presentationml/2006/ole",
                 f'<p:oleObj name="Object" r:id="rIdO{shape_id}">{inner}</p:oleObj>')


def group(shape_id, *children, transform=""):
    return (f'<p:grpSp><p:nvGrpSpPr>{cnvpr(shape_id, f"Group {shape_id}")}'
            f"<p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>{transform}</p:grpSpPr>"
            f"{''.join(children)}</p:grpSp>")


def cxn(shape_id, transform="", start=None, end=None, name=True, style=False):
    """A connector; `start` and `end` are (shape id, site) glue references."""
    glue = ""
    if start is not None:
        glue += f'<a:stCxn id="{start[0]}" idx="{start[1]}"/>'
    if end is not None:
        glue += f'<a:endCxn id="{end[0]}" idx="{end[1]}"/>'
    title = f"Connector {shape_id}" if name else None
    return (f"<p:cxnSp><p:nvCxnSpPr>{cnvpr(shape_id, title)}<p:cNvCxnSpPr>{glue}</p:cNvCxnSpPr>"
            f"<p:nvPr/></p:nvCxnSpPr><p:spPr>{transform}{geometry('straightConnector1')}</p:spPr>"
            f"{STYLE if style else ''}</p:cxnSp>")


def alternate(choice, *fallback):
    return (f'<mc:AlternateContent xmlns:mc="{MC}"><mc:Choice xmlns:p14='
            '"http://schemas.microsoft.com/office/powerpoint/2010/main" Requires="p14">'
            f"{choice}</mc:Choice><mc:Fallback>{''.join(fallback)}</mc:Fallback></mc:AlternateContent>")
