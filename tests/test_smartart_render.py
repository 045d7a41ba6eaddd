"""SmartArt frames in a real render: SmartArt.pptx draws the drawing its
file stores, without it the labelled placeholder, and a copy carrying the
reference list1 layout and three nodes draws natively with no line."""

import io
import pathlib
import re
import shutil
import subprocess
import zipfile
from collections import Counter

import pytest

from quarn import Presentation
from quarn import _quarn_testing as t
from package_entries import rewrite as with_entries

ROOT = pathlib.Path(__file__).resolve().parent.parent
DECK = ROOT.parent / "shared" / "corpus" / "SmartArt.pptx"
LIST1 = ROOT / "data" / "smartart" / "list1.xml"
DGM = "http://schemas.openxmlformats.org/drawingml/2006/diagram"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"

pytestmark = pytest.mark.skipif(not DECK.exists(), reason="no deck corpus")


def replaced(deck, parts):
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(deck)) as source, zipfile.ZipFile(out, "w") as target:
        for item in source.infolist():
            target.writestr(item, parts.get(item.filename, source.read(item.filename)))
    return out.getvalue()


def three_nodes(texts):
    points = ['<dgm:pt modelId="0" type="doc"><dgm:spPr/></dgm:pt>']
    links = []
    for index, text in enumerate(texts, start=1):
        points.append(f'<dgm:pt modelId="{index}"><dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:r>'
                      f'<a:rPr lang="en-US"/><a:t>{text}</a:t></a:r></a:p></dgm:t></dgm:pt>')
        links.append(f'<dgm:cxn modelId="c{index}" srcId="0" destId="{index}" srcOrd="{index - 1}"/>')
    return (f'<dgm:dataModel xmlns:dgm="{DGM}" xmlns:a="{A}"><dgm:ptLst>{"".join(points)}</dgm:ptLst>'
            f'<dgm:cxnLst>{"".join(links)}</dgm:cxnLst></dgm:dataModel>').encode()


def render(deck):
    pages, diagnostics = t.render_deck_pages(deck)
    return Counter(pages[0][2]), [line for line in diagnostics if "SmartArt" in line]


def test_stored_drawing_placeholder_and_native():
    original = DECK.read_bytes()
    stored_kinds, stored_lines = render(original)
    assert stored_lines == [
        "unsupported SmartArt rendered as stored drawing: layout "
        "`urn:microsoft.com/office/officeart/2005/8/layout/default`: SmartArt presentation node "
        "`{322232EF-609C-41C9-9A04-F309377185A9}` has non-data owner `{A7EA3B7F-5B3F-4C63-9F69-E81A4AD882F8}`"]

    with zipfile.ZipFile(io.BytesIO(original)) as source:
        data = source.read("ppt/diagrams/data1.xml").decode()
    bare = replaced(original, {"ppt/diagrams/data1.xml":
                               re.sub(r"<dgm:extLst>.*</dgm:extLst>", "", data, flags=re.S).encode()})
    placeholder_kinds, placeholder_lines = render(bare)
    assert len(placeholder_lines) == 1
    assert placeholder_lines[0].startswith("unsupported SmartArt rendered as labelled placeholder: layout "
                                           "`urn:microsoft.com/office/officeart/2005/8/layout/default`: ")
    # Five stored shapes against the placeholder's one rectangle.
    assert stored_kinds["path"] == 5 and placeholder_kinds["path"] == 1

    native = replaced(original, {"ppt/diagrams/layout1.xml": LIST1.read_bytes(),
                                 "ppt/diagrams/data1.xml": three_nodes(["Plan", "Build", "Ship"])})
    native_kinds, native_lines = render(native)
    assert native_lines == []
    # Six shapes, three of them with text.
    assert native_kinds["path"] >= placeholder_kinds["path"] + 5
    assert native_kinds["shaped_run"] == 3

    # Three nodes the reference cannot draw: the stored drawing is gone, so
    # the placeholder says why.
    two = replaced(original, {"ppt/diagrams/layout1.xml": LIST1.read_bytes(),
                              "ppt/diagrams/data1.xml": three_nodes(["Plan", "Build"])})
    _, two_lines = render(two)
    assert two_lines == ["unsupported SmartArt rendered as labelled placeholder: layout "
                         "`urn:microsoft.com/office/officeart/2005/8/layout/list1`: "
                         "authentic SmartArt list requires exactly three data nodes"]


A_DECLARATION = f' xmlns:a="{A}"'


@pytest.mark.parametrize("rewrite", [
    # DrawingML declared on the shape tree rather than on the root.
    lambda xml: xml.replace(A_DECLARATION, "", 1).replace("<dsp:spTree>", f"<dsp:spTree{A_DECLARATION}>", 1),
    # Shape ids in single quotes, the attributes on lines of their own.
    lambda xml: re.sub(r'<dsp:cNvPr id="(\d+)" name=""', r"<dsp:cNvPr\n  name=''\n  id = '\1'", xml),
    # The drawing namespace the default one, its tags unprefixed.
    lambda xml: re.sub(r"<(/?)dsp:", r"<\1", xml).replace(
        " xmlns:dsp=", ' xmlns="http://schemas.microsoft.com/office/drawing/2008/diagram" xmlns:dsp=', 1),
], ids=["declared-on-tree", "quotes-and-spacing", "default-namespace"])
def test_stored_drawing_in_another_form_of_the_same_xml_is_drawn(rewrite):
    original = DECK.read_bytes()
    with zipfile.ZipFile(io.BytesIO(original)) as source:
        drawing = source.read("ppt/diagrams/drawing1.xml").decode()
    changed = rewrite(drawing)
    assert changed != drawing
    kinds, lines = render(replaced(original, {"ppt/diagrams/drawing1.xml": changed.encode()}))
    assert kinds == render(original)[0]
    assert lines[0].startswith("unsupported SmartArt rendered as stored drawing: ")


MS_DRAWING = "http://schemas.microsoft.com/office/2007/relationships/diagramDrawing"
OFFICE_DRAWING = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/diagramDrawing"


@pytest.mark.parametrize("related", ["office type only", "both types, the data naming the office one"])
def test_a_drawing_related_under_the_office_type_is_drawn(related):
    # Some decks relate the stored drawing under the officeDocument type, alone
    # or beside the Microsoft one: it is the same drawing either way.
    original = DECK.read_bytes()
    rels_name, data_name = "ppt/slides/_rels/slide1.xml.rels", "ppt/diagrams/data1.xml"
    with zipfile.ZipFile(io.BytesIO(original)) as source:
        rels, data = source.read(rels_name).decode(), source.read(data_name).decode()
    ms = f'<Relationship Id="rId6" Type="{MS_DRAWING}" Target="../diagrams/drawing1.xml"/>'
    assert ms in rels and 'relId="rId6"' in data
    if related == "office type only":
        parts = {rels_name: rels.replace(ms, ms.replace(MS_DRAWING, OFFICE_DRAWING))}
    else:
        office = ms.replace(MS_DRAWING, OFFICE_DRAWING).replace("rId6", "rId7")
        parts = {rels_name: rels.replace(ms, ms + office), data_name: data.replace('relId="rId6"', 'relId="rId7"')}
    kinds, lines = render(replaced(original, {name: text.encode() for name, text in parts.items()}))
    assert (kinds, lines) == render(original)


R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
GREEN, ACCENT1 = (0, 160, 0), (0x44, 0x72, 0xC4)
PICTURE_FILL = (f'<a:blipFill><a:blip xmlns:r="{R}" r:embed="rId1"/>'
                '<a:stretch><a:fillRect/></a:stretch></a:blipFill>')


def green_png():
    from PIL import Image  # noqa: PLC0415

    out = io.BytesIO()
    Image.new("RGB", (8, 8), (0, 160, 0)).save(out, format="PNG")
    return out.getvalue()


@pytest.mark.parametrize("form", ["png", "pdf"])
def test_a_picture_fill_of_the_stored_drawing_shows_its_picture(form, tmp_path):
    """The first stored shape's fill becomes a picture of the drawing part's
    own relationships: the picture shows, not the style's black fill."""
    np = pytest.importorskip("numpy")
    Image = pytest.importorskip("PIL.Image")
    pdftoppm = shutil.which("pdftoppm")
    if form == "pdf" and pdftoppm is None:
        pytest.skip("pdftoppm is not installed")
    original = DECK.read_bytes()
    with zipfile.ZipFile(io.BytesIO(original)) as source:
        drawing = source.read("ppt/diagrams/drawing1.xml").decode()
        types = source.read("[Content_Types].xml").decode()
    first_fill = re.search(r'<a:solidFill><a:schemeClr val="accent1">.*?</a:solidFill>', drawing, re.S)
    drawing = drawing[:first_fill.start()] + PICTURE_FILL + drawing[first_fill.end():]
    if 'Extension="png"' not in types:
        types = types.replace("<Default ", '<Default Extension="png" ContentType="image/png"/><Default ', 1)
    deck = Presentation.from_bytes(with_entries(original, {
        "ppt/diagrams/drawing1.xml": drawing.encode(),
        "ppt/diagrams/_rels/drawing1.xml.rels": (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image"'
            ' Target="../media/stored_green.png"/></Relationships>').encode(),
        "ppt/media/stored_green.png": green_png(),
        "[Content_Types].xml": types.encode(),
    }))
    dpi = 36
    if form == "png":
        (image,) = deck.render_all_slides(dpi)
    else:
        pdf = tmp_path / "slide.pdf"
        pdf.write_bytes(deck.to_pdf())
        subprocess.run([pdftoppm, "-r", str(dpi), "-png", "-singlefile", str(pdf), str(tmp_path / "page")],
                       check=True, capture_output=True)
        image = (tmp_path / "page.png").read_bytes()
    with Image.open(io.BytesIO(image)) as opened:
        pixels = np.asarray(opened.convert("RGB"), dtype=np.int32)
    # The first shape's centre (the frame's offset plus the shape's) and a
    # point near its corner, in points; the second shape, beside it, keeps
    # its scheme colour.
    for x, y, expected in [(362.8, 120.8, GREEN), (266.0, 64.0, GREEN), (600.0, 120.8, ACCENT1)]:
        colour = pixels[int(y * dpi / 72), int(x * dpi / 72)]
        assert all(abs(int(a) - b) <= 30 for a, b in zip(colour, expected)), (x, y, tuple(colour))


def in_group(deck, off, ch_ext):
    """The deck with its SmartArt frame inside a group placed at `off` whose
    children span `ch_ext` over the slide's size (EMU)."""
    with zipfile.ZipFile(io.BytesIO(deck)) as source:
        slide = source.read("ppt/slides/slide1.xml").decode()
    frame = re.search(r"<p:graphicFrame>.*</p:graphicFrame>", slide, re.S)
    group = ('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="90" name="Holder"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
             f'<p:grpSpPr><a:xfrm><a:off x="{off[0]}" y="{off[1]}"/><a:ext cx="12192000" cy="6858000"/>'
             f'<a:chOff x="0" y="0"/><a:chExt cx="{ch_ext[0]}" cy="{ch_ext[1]}"/></a:xfrm></p:grpSpPr>'
             f"{frame.group(0)}</p:grpSp>")
    return replaced(deck, {"ppt/slides/slide1.xml": (slide[:frame.start()] + group + slide[frame.end():]).encode()})


def ink_box(pixels):
    """Rows and columns (first, last) of what is drawn on the white page."""
    rows = (pixels < 200).any(axis=1).nonzero()[0]
    cols = (pixels < 200).any(axis=0).nonzero()[0]
    return rows[0], rows[-1], cols[0], cols[-1]


def test_a_drawing_inside_a_moved_or_scaled_group_is_clipped_to_its_own_frame():
    """The frame's clip follows the group's map as its shapes do: nothing of
    the drawing is cut off when the group moves or shrinks it."""
    np = pytest.importorskip("numpy")
    Image = pytest.importorskip("PIL.Image")

    def grey_pixels(deck):
        (image,) = Presentation.from_bytes(deck).render_all_slides(96)
        with Image.open(io.BytesIO(image)) as opened:
            return np.asarray(opened.convert("L"), dtype=np.int32)

    original = DECK.read_bytes()
    plain = grey_pixels(original)
    # Half an inch up: the same page, 48 pixels higher.
    moved = grey_pixels(in_group(original, (0, -457200), (12192000, 6858000)))
    assert np.abs(moved[:-48] - plain[48:]).max() <= 8
    # Children spanning twice the group: the drawing at half its size, its
    # ink reaching half as far.
    halved = grey_pixels(in_group(original, (0, 0), (24384000, 13716000)))
    for got, full in zip(ink_box(halved), ink_box(plain)):
        assert abs(got - full / 2) <= 2, (ink_box(halved), ink_box(plain))


def written_list(parents, child_texts, drawing=""):
    """A list1 data model as PowerPoint writes it: the document and the
    transitions presented too, a margin point beside each text box, and the
    children of each node all shown in the node's one childText box."""
    def point(model_id, kind="", text=None, name=None):
        body = f'<dgm:prSet presName="{name}"/>' if name else ""
        body += "<dgm:spPr/>"
        if text is not None:
            body += (f'<dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>{text}</a:t></a:r>'
                     '</a:p></dgm:t>')
        return f'<dgm:pt modelId="{model_id}"{f" type={chr(34)}{kind}{chr(34)}" if kind else ""}>{body}</dgm:pt>'

    def link(model_id, src, dest, kind="", src_ord=0, dest_ord=0):
        kind = f' type="{kind}"' if kind else ""
        return f'<dgm:cxn modelId="{model_id}"{kind} srcId="{src}" destId="{dest}" srcOrd="{src_ord}" destOrd="{dest_ord}"/>'

    points = [point("0", "doc"), point("root", "pres", name="linear")]
    links = [link("l0", "0", "root", "presOf")]
    for k, (pid, text) in enumerate(parents):
        points += [point(pid, text=text), point("s" + pid, "sibTrans")]
        for prefix, name in (("lin", "parentLin"), ("m", "parentLeftMargin"), ("t", "parentText"),
                             ("neg", "negativeSpace"), ("ch", "childText"), ("sp", "spaceBetweenRectangles")):
            points.append(point(prefix + pid, "pres", name=name))
        links += [link("par" + pid, "0", pid, src_ord=k), link("pm" + pid, pid, "m" + pid, "presOf"),
                  link("pt" + pid, pid, "t" + pid, "presOf", 1), link("ps" + pid, "s" + pid, "sp" + pid, "presOf")]
        for j, prefix in enumerate(("lin", "neg", "ch", "sp")):
            links.append(link(f"r{prefix}{pid}", "root", prefix + pid, "presParOf", 4 * k + j))
        links += [link("lm" + pid, "lin" + pid, "m" + pid, "presParOf"),
                  link("lt" + pid, "lin" + pid, "t" + pid, "presParOf", 1)]
        for j, child_text in enumerate(child_texts):
            child = f"{pid}k{j}"
            points.append(point(child, text=f"{child_text} of {text}"))
            links += [link("par" + child, pid, child, src_ord=j), link("pc" + child, child, "ch" + pid, "presOf", 0, j)]
    return (f'<dgm:dataModel xmlns:dgm="{DGM}" xmlns:a="{A}"><dgm:ptLst>{"".join(points)}</dgm:ptLst>'
            f'<dgm:cxnLst>{"".join(links)}</dgm:cxnLst>{drawing}</dgm:dataModel>').encode()


STORED_DRAWING = ('<dgm:extLst><a:ext uri="http://schemas.microsoft.com/office/drawing/2008/diagram">'
                  '<dsp:dataModelExt xmlns:dsp="http://schemas.microsoft.com/office/drawing/2008/diagram" '
                  'relId="rId6" minVer="http://schemas.openxmlformats.org/drawingml/2006/diagram"/></a:ext></dgm:extLst>')
PARENTS = [("c", "Plan"), ("a", "Build"), ("b", "Ship")]
WRITTEN_REFUSAL = "SmartArt presentation node `root` has non-data owner `0`"


@pytest.mark.parametrize("child_texts, drawing, outcome", [
    ([], "", "native"),
    (["Design", "Review"], "", "labelled placeholder"),
    (["Design", "Review"], STORED_DRAWING, "stored drawing"),
], ids=["no-children", "children-in-one-box", "children-in-one-box-stored"])
def test_a_written_list_shows_every_node_text_or_says_why_not(child_texts, drawing, outcome, tmp_path):
    """A list1 whose children share one presentation point: the engine cannot
    place the children's texts, so the frame is not drawn natively without
    them; it falls back with the topology's refusal."""
    if shutil.which("pdftotext") is None:
        pytest.skip("pdftotext is not installed")
    deck = replaced(DECK.read_bytes(), {"ppt/diagrams/layout1.xml": LIST1.read_bytes(),
                                        "ppt/diagrams/data1.xml": written_list(PARENTS, child_texts, drawing)})
    pdf, diagnostics = Presentation.from_bytes(deck).to_pdf_with_diagnostics()
    (tmp_path / "deck.pdf").write_bytes(pdf)
    text = " ".join(subprocess.run(["pdftotext", str(tmp_path / "deck.pdf"), "-"], capture_output=True, text=True,
                                   check=True).stdout.split())
    lines = [line for line in diagnostics if "SmartArt" in line]
    node_texts = [name for _, name in PARENTS] + [f"{c} of {name}" for _, name in PARENTS for c in child_texts]
    if outcome == "native":
        assert lines == []
        assert all(t in text for t in node_texts), text
    else:
        assert lines == [f"unsupported SmartArt rendered as {outcome}: layout "
                         f"`urn:microsoft.com/office/officeart/2005/8/layout/list1`: {WRITTEN_REFUSAL}"]
        # Not drawn natively: no node's text stands on the page without the others.
        assert not any(name in text for _, name in PARENTS), text
        assert ("Unsupported SmartArt" in text) == (outcome == "labelled placeholder")


def root_with_children(texts):
    """A data model without presentation points: the first node under the
    document, the others its children."""
    points = ['<dgm:pt modelId="0" type="doc"><dgm:spPr/></dgm:pt>']
    links = ['<dgm:cxn modelId="c1" srcId="0" destId="1"/>']
    for index, text in enumerate(texts, start=1):
        points.append(f'<dgm:pt modelId="{index}"><dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:r>'
                      f'<a:rPr lang="en-US"/><a:t>{text}</a:t></a:r></a:p></dgm:t></dgm:pt>')
        if index > 1:
            links.append(f'<dgm:cxn modelId="c{index}" srcId="1" destId="{index}" srcOrd="{index - 2}"/>')
    return (f'<dgm:dataModel xmlns:dgm="{DGM}" xmlns:a="{A}"><dgm:ptLst>{"".join(points)}</dgm:ptLst>'
            f'<dgm:cxnLst>{"".join(links)}</dgm:cxnLst></dgm:dataModel>').encode()


@pytest.mark.parametrize("family, year, native", [
    ("list1", "2005/8", True), ("hierarchy1", "2005/8", True), ("cycle1", "2005/8", True),
    ("pyramid1", "2005/8", True), ("matrix1", "2005/8", False), ("CircleRelationship", "2009/3", False),
])
def test_a_diagram_without_presentation_points_shows_every_text_or_says_why_not(family, year, native, tmp_path):
    """A first node with two children, no presentation point and no stored
    drawing: every text is on the page, or the labelled placeholder stands
    there with the child whose text the family would leave out."""
    if shutil.which("pdftotext") is None:
        pytest.skip("pdftotext is not installed")
    texts = ["Plan", "Design", "Review"]
    deck = replaced(DECK.read_bytes(), {
        "ppt/diagrams/layout1.xml": (ROOT / "data" / "smartart" / f"{family}.xml").read_bytes(),
        "ppt/diagrams/data1.xml": root_with_children(texts)})
    pdf, diagnostics = Presentation.from_bytes(deck).to_pdf_with_diagnostics()
    (tmp_path / "deck.pdf").write_bytes(pdf)
    text = " ".join(subprocess.run(["pdftotext", str(tmp_path / "deck.pdf"), "-"], capture_output=True, text=True,
                                   check=True).stdout.split())
    lines = [line for line in diagnostics if "SmartArt" in line]
    if native:
        assert lines == []
        assert all(t in text for t in texts), text
    else:
        assert lines == [f"unsupported SmartArt rendered as labelled placeholder: layout "
                         f"`urn:microsoft.com/office/officeart/{year}/layout/{family}`: "
                         "SmartArt layout does not draw the text of data node `2`"]
        assert "Unsupported SmartArt" in text
        assert not any(t in text for t in texts), text
