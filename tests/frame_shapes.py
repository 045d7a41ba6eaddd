"""Shape-tree XML for the handle frame's tests."""

SLIDE, LAYOUT, MASTER, TEXT_STYLES, SHAPE, BODY, ROW, COLUMN, PARAGRAPH, RUN = range(10)
DOCUMENT, OWNER, GRID, TEXT = range(4)


def runs(*texts, breaks=False):
    parts = []
    for i, text in enumerate(texts):
        if breaks and i:
            parts.append("<a:br/>")
        parts.append(f"<a:r><a:t>{text}</a:t></a:r>")
    return "".join(parts)


def body(*paragraphs, tag="p:txBody"):
    inner = "".join(f"<a:p>{p}</a:p>" for p in paragraphs)
    return f"<{tag}><a:bodyPr/><a:lstStyle/>{inner}</{tag}>"


def sp(shape_id, *paragraphs):
    """An autoshape; with no paragraphs, one without a text body."""
    id_attr = "" if shape_id is None else f' id="{shape_id}"'
    text = body(*paragraphs) if paragraphs else ""
    return (f'<p:sp><p:nvSpPr><p:cNvPr{id_attr} name="Shape {shape_id}"/><p:cNvSpPr/><p:nvPr/>'
            f"</p:nvSpPr><p:spPr/>{text}</p:sp>")


def cxn(shape_id):
    return (f'<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="{shape_id}" name="Connector {shape_id}"/>'
            f"<p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr><p:spPr/></p:cxnSp>")


def group(shape_id, *children):
    return (f'<p:grpSp><p:nvGrpSpPr><p:cNvPr id="{shape_id}" name="Group {shape_id}"/>'
            f"<p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>{''.join(children)}</p:grpSp>")


def cell(text=None):
    inner = body(runs(text), tag="a:txBody") if text is not None else ""
    return f"<a:tc>{inner}<a:tcPr/></a:tc>"


def table(shape_id, rows, columns):
    """rows: a list of rows, each a list of cell texts (None: no text body)."""
    grid = "".join('<a:gridCol w="100"/>' for _ in range(columns))
    body_rows = "".join('<a:tr h="10">' + "".join(cell(t) for t in row) + "</a:tr>" for row in rows)
    return (f'<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="{shape_id}" name="Table {shape_id}"/>'
            f"<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>"
            f'<p:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/></p:xfrm>'
            f'<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table">'
            f"<a:tbl><a:tblGrid>{grid}</a:tblGrid>{body_rows}</a:tbl></a:graphicData></a:graphic>"
            f"</p:graphicFrame>")


def alternate(*fallback):
    return ('<mc:AlternateContent><mc:Choice Requires="p14">'
            f"{sp(90, runs('choice'))}</mc:Choice><mc:Fallback>{''.join(fallback)}</mc:Fallback>"
            "</mc:AlternateContent>")


def wait_for_borrow(doc, timeout=5.0):
    """Waits until another thread holds a borrow of `doc`."""
    import time
    deadline = time.monotonic() + timeout
    while doc.borrow_count == 0:
        assert time.monotonic() < deadline, "the holder never took its borrow"
        time.sleep(0.001)
