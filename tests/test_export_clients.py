"""Exports checked by real clients: LibreOffice renders our ODP (poppler
reads the PDF back), LibreOffice's own ODP files import, and a strict HTML5
parser reads our HTML. Each test skips when its program is missing.

The corpus-wide LibreOffice runs take about a minute; by default a sample
of decks goes through them, all decks with QUARN_REALCLIENT_CORPUS=1."""

import importlib.util
import os
import pathlib
import re
import shutil
import subprocess
import zipfile
import xml.etree.ElementTree as ET

import pytest

from quarn import Presentation

from export_decks import SlideSpec, export_deck, para, picture, png, run, text_shape
from shape_fixtures import table
from slide_decks import notes_body

pytestmark = pytest.mark.realclient

CORPUS = pathlib.Path(os.environ.get("QUARN_CORPUS_DIR", pathlib.Path(__file__).resolve().parents[2] / "shared" / "corpus"))
SAMPLE = ["51187", "WithMaster"]
NS = {"draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
      "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
      "svg": "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0",
      "presentation": "urn:oasis:names:tc:opendocument:xmlns:presentation:1.0",
      "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0"}
RTL = re.compile("[\u0590-\u08ff\ufb1d-\ufefc]")

needs_soffice = pytest.mark.skipif(shutil.which("soffice") is None or shutil.which("pdftotext") is None,
                                   reason="LibreOffice or poppler is not installed")


def corpus_decks():
    decks = sorted(p for p in CORPUS.glob("*.ppt*"))
    if os.environ.get("QUARN_REALCLIENT_CORPUS") != "1":
        decks = [p for p in decks if p.stem in SAMPLE]
    return decks


def convert(files, target, outdir):
    subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{outdir}/profile", "--convert-to",
                    target, "--outdir", str(outdir), *map(str, files)],
                   check=True, capture_output=True, timeout=1200)


def pdf_pages(pdf):
    info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True, check=True).stdout
    size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", info)
    return int(re.search(r"Pages:\s+(\d+)", info).group(1)), (float(size.group(1)), float(size.group(2)))


def page_text(pdf, number):
    out = subprocess.run(["pdftotext", "-raw", "-f", str(number), "-l", str(number), str(pdf), "-"],
                         capture_output=True, text=True, check=True).stdout
    return re.sub(r"\s+", "", out)


def visible_pages(root):
    """The pages a PDF export prints: LibreOffice leaves out a page whose
    drawing-page style says it is hidden."""
    hidden = {style.get(f"{{{NS['style']}}}name") for style in root.iter(f"{{{NS['style']}}}style")
              if any(props.get(f"{{{NS['presentation']}}}visibility") == "hidden"
                     for props in style.iter(f"{{{NS['style']}}}drawing-page-properties"))}
    return [page for page in root.iter(f"{{{NS['draw']}}}page") if page.get(f"{{{NS['draw']}}}style-name") not in hidden]


def hidden_slides(deck):
    """How many of the deck's slide parts say they are hidden."""
    with zipfile.ZipFile(deck) as package:
        return sum(1 for name in package.namelist() if re.fullmatch(r"ppt/slides/[^/]+\.xml", name)
                   and re.search(rb'<p:sld\b[^>]*\sshow="(0|false)"', package.read(name)))


def on_slide_frame_texts(odp, width_in, height_in):
    """Per page, the start of every text frame that lies on the page: the
    first twelve non-blank characters of its first paragraph. LibreOffice
    lays text out with other fonts, so a long paragraph may wrap past the
    page's end, and a frame narrower than an inch may break a word into
    lines that fall off the page; a frame that is missing or misplaced
    loses its start too."""
    root = ET.fromstring(zipfile.ZipFile(odp).read("content.xml"))
    pages = []
    for page in visible_pages(root):
        texts = []
        for frame in page.findall("draw:frame", NS):
            box = frame.find("draw:text-box", NS)
            if box is None:
                continue
            x, y, w, h = (float(frame.get(f"{{{NS['svg']}}}{a}")[:-2]) for a in ("x", "y", "width", "height"))
            if x < 0 or y < 0 or x + w > width_in + 0.01 or y + h > height_in + 0.01 or w < 1:
                continue
            first = box.find("text:p", NS)
            text = re.sub(r"\s+", "", "".join(first.itertext()))[:12] if first is not None else ""
            if text and not RTL.search(text):
                texts.append(text)
        pages.append(texts)
    return pages


def built_deck():
    placed = '<a:xfrm><a:off x="914400" y="1828800"/><a:ext cx="4572000" cy="914400"/></a:xfrm>'
    far = '<a:xfrm><a:off x="11521440" y="5486400"/><a:ext cx="548640" cy="457200"/></a:xfrm>'
    frame = table(5, [["Alpha", "Beta"], ["Gamma", "Delta"]]).replace(
        '<a:off x="0" y="0"/><a:ext cx="100" cy="100"/>', '<a:off x="914400" y="3657600"/><a:ext cx="4572000" cy="914400"/>')
    slide = (text_shape(2, para(run("Quarterly review")), ph='type="title"')
             + text_shape(3, para(run("Revenue grew steadily")), xfrm=placed)
             + text_shape(4, para(run("Edge")), xfrm=far) + frame + picture(6, "rIdI0"))
    return export_deck([SlideSpec(slide, notes=notes_body("Speaker notes here"))],
                       relationships={1: [("rIdI0", "image", "../media/a.png", False)]},
                       media={"ppt/media/a.png": png(40, 30)}, content_types={"png": "image/png"})


@needs_soffice
def test_libreoffice_renders_a_built_deck(tmp_path):
    deck = built_deck()
    data, diagnostics = deck.to_odp()
    assert diagnostics == []
    odp = tmp_path / "deck.odp"
    odp.write_bytes(data)
    convert([odp], "pdf", tmp_path)
    pages, size = pdf_pages(tmp_path / "deck.pdf")
    assert pages == 1 and size == pytest.approx((960, 540), abs=0.5)
    text = page_text(tmp_path / "deck.pdf", 1)
    for expected in ("Quarterlyreview", "Revenuegrewsteadily", "Edge", "Alpha", "Beta", "Gamma", "Delta"):
        assert expected in text


@needs_soffice
def test_libreoffice_renders_corpus_decks(tmp_path):
    exported = []
    for path in corpus_decks():
        try:
            deck = Presentation(str(path))
            data, _ = deck.to_odp()
        except Exception:  # decks that do not open or export are other tests' concern
            continue
        odp = tmp_path / f"{path.stem}.odp"
        odp.write_bytes(data)
        exported.append((odp, deck, hidden_slides(path)))
    assert exported
    convert([odp for odp, _, _ in exported], "pdf", tmp_path)
    for odp, deck, hidden in exported:
        pdf = tmp_path / f"{odp.stem}.pdf"
        pages, size = pdf_pages(pdf)
        visible = visible_pages(ET.fromstring(zipfile.ZipFile(odp).read("content.xml")))
        assert len(visible) == len(deck.slides) - hidden, odp.stem
        if visible:
            assert pages == len(visible), odp.stem
        width, height = deck.slide_width / 12700, deck.slide_height / 12700
        assert size == pytest.approx((width, height), abs=1), odp.stem
        for number, texts in enumerate(on_slide_frame_texts(odp, width / 72, height / 72), start=1):
            rendered = page_text(pdf, number)
            for text in texts:
                assert text in rendered, (odp.stem, number, text)


@needs_soffice
def test_decks_libreoffice_writes_take_every_job(tmp_path):
    # LibreOffice's ODP of this deck links a picture beside the document; its
    # PPTX names the core properties by its own relationship type and repeats
    # shape ids in the layouts.
    source = CORPUS / "56812.pptx"
    if not source.is_file():
        pytest.skip("no corpus deck 56812.pptx")
    convert([source], "odp", tmp_path)
    odp = tmp_path / "56812.odp"
    deck, diagnostics = Presentation.from_odp(odp)
    assert len(deck.slides) and ("unresolved ODP image was dropped" in [m for _, m in diagnostics])
    written = tmp_path / "pptx"
    written.mkdir()
    convert([odp], "pptx:Impress Office Open XML", written)
    deck = Presentation(str(written / "56812.pptx"))
    assert deck.core_properties.author
    deck.core_properties.title = "Edited"
    assert Presentation.from_bytes(deck.to_bytes()).core_properties.title == "Edited"
    assert deck.fit_report() is not None
    deck.refresh_autofit()
    deck.set_header_footer(footer="Shared", slide_number=True)
    assert deck.slides[0].header_footer.footer == "Shared"


def odp_text(element):
    """The importer's text rules over ElementTree, for comparison."""
    out = []

    def walk(e):
        if e.text:
            out.append(e.text)
        for child in e:
            tag = child.tag
            if tag == f"{{{NS['text']}}}tab":
                out.append("\t")
            elif tag == f"{{{NS['text']}}}line-break":
                out.append("\x0b")
            elif tag == f"{{{NS['text']}}}s":
                count = child.get(f"{{{NS['text']}}}c", "1")
                out.append(" " * (min(int(count), 10000) if count.isdigit() else 1))
            else:
                walk(child)
                if tag in (f"{{{NS['text']}}}p", f"{{{NS['text']}}}h") and not "".join(out).endswith("\n"):
                    out.append("\n")
            if child.tail:
                out.append(child.tail)
    walk(element)
    return "".join(out).strip("\n")


@needs_soffice
def test_libreoffice_odp_files_import(tmp_path):
    sources = [p for p in CORPUS.glob("*.pptx") if p.stem in (("51187", "60810", "layouts") if os.environ.get("QUARN_REALCLIENT_CORPUS") == "1" else ("51187",))]
    convert(sources, "odp", tmp_path)
    for source in sources:
        odp = tmp_path / f"{source.stem}.odp"
        deck, diagnostics = Presentation.from_odp(odp)
        root = ET.fromstring(zipfile.ZipFile(odp).read("content.xml"))
        pages = list(root.iter(f"{{{NS['draw']}}}page"))
        assert len(deck.slides) == len(pages), source.stem
        for slide, page in zip(deck.slides, pages):
            expected = []
            for frame in page.findall("draw:frame", NS):
                kinds = [child.tag for child in frame]
                if f"{{{NS['draw']}}}text-box" in kinds and f"{{{NS['draw']}}}image" not in kinds and (
                        frame.get(f"{{{NS['svg']}}}x") is not None):
                    expected.append(odp_text(frame))
            got = [shape.text for shape in slide.shapes if shape.shape_type == 17]
            assert got == [text.replace("\x0b", "\n") for text in expected], source.stem
        assert all(isinstance(p, str) and isinstance(m, str) for p, m in diagnostics)


@pytest.mark.skipif(importlib.util.find_spec("html5lib") is None, reason="html5lib is not installed")
def test_strict_html_parser_reads_every_corpus_export():
    import html5lib
    checked = 0
    for path in sorted(CORPUS.glob("*.ppt*")):
        try:
            html = Presentation(str(path)).to_html()
        except Exception:  # decks that do not open or export are other tests' concern
            continue
        html5lib.HTMLParser(strict=True).parse(html)
        checked += 1
    assert checked > 0


@pytest.mark.skipif(shutil.which("chromium") is None, reason="chromium is not installed")
def test_browser_renders_saved_html(tmp_path):
    deck = built_deck()
    deck.save_html(tmp_path / "deck.html")
    shot = tmp_path / "shot.png"
    subprocess.run(["chromium", "--headless", "--no-sandbox", f"--screenshot={shot}", "--window-size=1280,4000",
                    (tmp_path / "deck.html").as_uri()], check=True, capture_output=True, timeout=120)
    from PIL import Image
    # More than one colour: the page drew something besides its background.
    assert Image.open(shot).convert("RGB").getcolors(1) is None
    dom = subprocess.run(["chromium", "--headless", "--no-sandbox", "--dump-dom", (tmp_path / "deck.html").as_uri()],
                         check=True, capture_output=True, text=True, timeout=120).stdout
    assert dom.count("<section ") == len(deck.slides)
