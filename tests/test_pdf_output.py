"""PDF output of Presentation: argument checks, archival profiles, handouts,
refusals, a CFF face given by the caller, and every corpus deck through
every PDF member, read back by qpdf and poppler when they are installed."""

import io
import re
import shutil
import subprocess
import zipfile
import zlib
from pathlib import Path

import pytest

import quarn
from quarn import Presentation
from package_entries import entries, rewrite
from slide_decks import SlideSpec, deck_bytes, sp
from test_presentation_corpus import DECKS, opened

TOOLS = all(shutil.which(tool) for tool in ("qpdf", "pdffonts", "pdftotext", "pdftoppm", "pdfinfo"))
needs_tools = pytest.mark.skipif(not TOOLS, reason="qpdf or poppler-utils missing")


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False)


def pages_of(pdf, tmp_path, name="out"):
    """The page count of the file (pdfinfo refuses a file without pages)."""
    path = tmp_path / f"{name}.pdf"
    path.write_bytes(pdf)
    info = run("pdfinfo", str(path))
    found = re.search(r"Pages:\s+(\d+)", info.stdout)
    if found is None:
        assert b"/Type /Pages /Count 0 " in pdf, info.stderr
        return 0, path
    return int(found.group(1)), path


def text_deck(count=1, text="Hello PDF world"):
    return Presentation.from_bytes(deck_bytes([SlideSpec(sp(2, f"{text} {n}")) for n in range(count)]))


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda p: p.to_pdfa("PDFA-2B"), ValueError, "profile must be pdfa-2b or pdfa-3b"),
        (lambda p: p.to_pdfa("pdfa-1b"), ValueError, "profile must be pdfa-2b or pdfa-3b"),
        (lambda p: p.to_pdfa(""), ValueError, "profile must be pdfa-2b or pdfa-3b"),
        (lambda p: p.to_pdfa("pdfa-2b "), ValueError, "profile must be pdfa-2b or pdfa-3b"),
        (lambda p: p.to_pdfa("nope", font_dirs="a-single-string"), ValueError,
         "profile must be pdfa-2b or pdfa-3b"),
        (lambda p: p.to_pdfa(None), TypeError, "profile"),
        (lambda p: p.to_handout_pdf(5), ValueError, "slides_per_page must be 1, 2, 3, 4, 6, or 9, got 5"),
        (lambda p: p.to_handout_pdf(0), ValueError, "slides_per_page must be 1, 2, 3, 4, 6, or 9, got 0"),
        (lambda p: p.to_handout_pdf(256), OverflowError, "slides_per_page"),
        (lambda p: p.to_handout_pdf(-1), OverflowError, "slides_per_page"),
        (lambda p: p.to_handout_pdf(None), TypeError, "slides_per_page"),
        (lambda p: p.to_handout_pdf(6.0), TypeError, "slides_per_page"),
    ],
)
def test_argument_errors(call, error, message):
    with pytest.raises(error) as raised:
        call(text_deck())
    shown = str(raised.value) + "".join(getattr(raised.value, "__notes__", []))
    assert message in shown


@pytest.mark.parametrize("call", [
    lambda p: p.to_pdf(), lambda p: p.to_pdf_with_diagnostics(), lambda p: p.to_pdfa(),
    lambda p: p.to_pdfa("pdfa-3b"), lambda p: p.to_notes_pdf(), lambda p: p.to_notes_pdf_with_diagnostics(),
    lambda p: p.to_handout_pdf(), lambda p: p.to_pdf(fonts=[]),
], ids=["to_pdf", "with diagnostics", "pdfa-2b", "pdfa-3b", "notes", "notes with diagnostics", "handout",
        "fonts given"])
def test_a_deck_without_slides_is_refused_rather_than_written_as_a_file_of_no_pages(call):
    # PDF readers refuse a document of no pages.
    prs = Presentation()
    with pytest.raises(quarn.QuarnError, match=re.escape(
            "presentation render failed: PDF document would have no pages (the presentation has no slides)")):
        call(prs)
    prs.slides.add_slide(prs.slide_layouts[0])
    assert call(prs)


def test_archival_profiles_by_position_and_keyword():
    deck = text_deck()
    for pdf, part in [(deck.to_pdfa(), b"2"), (deck.to_pdfa("pdfa-3b"), b"3"),
                      (deck.to_pdfa(profile="pdfa-3b"), b"3")]:
        assert b"<pdfaid:part>" + part + b"</pdfaid:part>" in pdf
        assert b"/ID [(fenra-pdfa-00001) (fenra-pdfa-00001)]" in pdf
        assert b"/OutputIntents [" in pdf
    plain = deck.to_pdf()
    assert b"pdfaid" not in plain and b"/ID [" not in plain


def test_diagnostics_form_returns_bytes_and_a_tuple():
    pdf, diagnostics = text_deck().to_pdf_with_diagnostics()
    assert pdf.startswith(b"%PDF-1.7\n")
    assert diagnostics == ()


@pytest.mark.parametrize("target", ["NULL", "../media/gone.png"])
def test_picture_without_media_draws_nothing_and_says_so(target):
    from export_decks import export_deck, para, picture, run, text_shape
    box = '<a:xfrm><a:off x="0" y="0"/><a:ext cx="2743200" cy="914400"/></a:xfrm>'
    deck = export_deck([picture(10, "rIdI0") + text_shape(11, para(run("after")), xfrm=box)],
                       relationships={1: [("rIdI0", "image", target, False)]})
    pdf, diagnostics = deck.to_pdf_with_diagnostics()
    assert pdf.startswith(b"%PDF-1.7\n") and "missing picture media 0" in diagnostics
    images, diagnostics = deck.render_all_slides_with_diagnostics(48)
    assert len(images) == 1 and "missing picture media 0" in diagnostics
    assert len(deck.render_slides(dpi=48)) == 1
    assert deck.to_notes_pdf().startswith(b"%PDF-1.7\n")
    assert [line.text for frame in deck.text_layout() for line in frame.lines] == ["after"]


@needs_tools
@pytest.mark.parametrize("per_page, pages", [(6, 2), (9, 1), (1, 7), (4, 2)])
def test_handouts_hold_the_slides_per_page(tmp_path, per_page, pages):
    pdf = text_deck(7).to_handout_pdf(per_page)
    assert pages_of(pdf, tmp_path)[0] == pages


SAMPLE = next((deck for deck in DECKS if deck.name == "SampleShow.pptx"), None)


@needs_tools
@pytest.mark.skipif(SAMPLE is None, reason="no deck corpus")
def test_notes_pages_hold_one_page_per_slide_in_the_notes_size(tmp_path):
    deck = Presentation(SAMPLE)
    pdf = deck.to_notes_pdf()
    with_diagnostics, diagnostics = deck.to_notes_pdf_with_diagnostics()
    assert with_diagnostics == pdf
    assert isinstance(diagnostics, tuple) and all(isinstance(d, str) and d for d in diagnostics)
    count, path = pages_of(pdf, tmp_path)
    assert count == len(deck.slides) == 2
    assert b"/MediaBox [0 0 540 720]" in pdf
    # Each notes page shows its slide and its speaker notes: PowerPoint
    # numbers the notes slide's body 1 where its master's body is 3.
    pages = run("pdftotext", str(path), "-").stdout.split("\f")
    assert "Title of the first slide" in pages[0]
    assert "This is the second slide" in pages[1]
    assert "I am the notes of the first slide" in pages[0]
    assert not any("has no matching notes-master placeholder" in d for d in diagnostics)


def flat_shape(ext, geometry, text=None, line=""):
    body = "" if text is None else f"<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>{text}</a:t></a:r></a:p></p:txBody>"
    return ('<p:sp><p:nvSpPr><p:cNvPr id="5" name="Flat"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>'
            f'<a:xfrm><a:off x="914400" y="914400"/>{ext}</a:xfrm><a:prstGeom prst="{geometry}"><a:avLst/>'
            f"</a:prstGeom>{line}</p:spPr>{body}</p:sp>")


def flat_connector(ext):
    return ('<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="6" name="Rule"/><p:cNvCxnSpPr/><p:nvPr/></p:nvCxnSpPr>'
            f'<p:spPr><a:xfrm><a:off x="914400" y="914400"/>{ext}</a:xfrm><a:prstGeom prst="line"><a:avLst/>'
            f"</a:prstGeom>{BLACK_LINE}</p:spPr></p:cxnSp>")


BLACK_LINE = '<a:ln w="76200"><a:solidFill><a:srgbClr val="000000"/></a:solidFill></a:ln>'


# Other programs write rules and overflowing text containers with one
# extent zero; they still draw, as connectors do. Flat in both directions
# nothing is left to draw.
@needs_tools
@pytest.mark.parametrize("shape, words, inked", [
    (flat_shape('<a:ext cx="4572000" cy="0"/>', "rect", "Overflowing words"), "Overflowing words", True),
    (flat_shape('<a:ext cx="0" cy="914400"/>', "rect", "Upright"), None, True),
    (flat_shape('<a:ext cx="4572000" cy="0"/>', "line", line=BLACK_LINE), None, True),
    (flat_connector('<a:ext cx="4572000" cy="0"/>'), None, True),
    (flat_shape('<a:ext cx="0" cy="0"/>', "rect", "Nowhere", BLACK_LINE), None, False),
], ids=["text in a flat box", "text in an upright flat box", "a flat rule", "a flat connector", "flat both ways"])
def test_flat_shapes_still_draw(tmp_path, shape, words, inked):
    deck = Presentation.from_bytes(deck_bytes([SlideSpec(shape)]))
    path = tmp_path / "flat.pdf"
    path.write_bytes(deck.to_pdf())
    text = run("pdftotext", str(path), "-").stdout
    if words:
        assert words in text
    png = deck.render_slide_to_png(len(deck.slides) - 1, 36)
    image = pytest.importorskip("PIL.Image")
    darkest = image.open(io.BytesIO(png)).convert("L").getextrema()[0]
    assert (darkest < 128) == inked


def hyperlinked_deck(uri):
    """One slide whose run links to `uri` through an external relationship."""
    shape = ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Link"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>'
             '<p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="4572000" cy="914400"/></a:xfrm>'
             '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>'
             '<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"><a:hlinkClick r:id="rId9"/>'
             '</a:rPr><a:t>Click here</a:t></a:r></a:p></p:txBody></p:sp>')
    data = deck_bytes([SlideSpec(shape)])
    rels = entries(data)["ppt/slides/_rels/slide1.xml.rels"].decode()
    rels = rels.replace(
        "</Relationships>",
        '<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        f'hyperlink" Target="{uri}" TargetMode="External"/></Relationships>')
    return Presentation.from_bytes(rewrite(data, {"ppt/slides/_rels/slide1.xml.rels": rels.encode()}))


def test_archival_output_refuses_a_script_link():
    deck = hyperlinked_deck("javascript:alert(1)")
    with pytest.raises(quarn.QuarnError) as raised:
        deck.to_pdfa()
    assert str(raised.value) == "PDF conformance error: action is forbidden in PDF/A output: javascript:alert(1)"
    assert b"/F 4 /A" in hyperlinked_deck("https://example.com").to_pdfa()


def inflated_streams(pdf):
    """Every stream of the file inflated, in file order: page content and fonts."""
    return [zlib.decompress(body) for body in re.findall(rb"stream\r?\n(.*?)\r?\nendstream", pdf, re.S)]


# Targets as written in the relationship part (XML references decoded), and
# the scheme a browser reads in them.
UNSAFE_LINKS = [
    ("javascript:alert(1)", "javascript"),
    ("JavaScript:alert(1)", "javascript"),
    ("&#32;&#9;Java&#10;Script:alert(1)", "javascript"),
    ("VBScript:MsgBox(1)", "vbscript"),
    ("data:text/html,&lt;b&gt;x&lt;/b&gt;", "data"),
    ("file:///etc/passwd", "file"),
]


@pytest.mark.parametrize("uri, scheme", UNSAFE_LINKS)
def test_plain_output_leaves_a_script_data_or_file_link_unlinked(uri, scheme):
    deck = hyperlinked_deck(uri)
    pdf, diagnostics = deck.to_pdf_with_diagnostics()
    assert b"/URI" not in pdf and b"/Annots" not in pdf
    assert diagnostics == (f"page 1: unsafe hyperlink destination ({scheme}:) left unlinked",)
    # The text is drawn as it is under a link that is kept.
    assert inflated_streams(pdf) == inflated_streams(hyperlinked_deck("https://example.com").to_pdf())
    assert b"/URI" not in deck.to_notes_pdf() and b"/URI" not in deck.to_handout_pdf(1)
    with pytest.raises(quarn.QuarnError, match="action is forbidden in PDF/A output"):
        deck.to_pdfa()


@pytest.mark.parametrize("uri", ["https://example.com/a", "HTTP://example.com", "mailto:a@example.com",
                                 "tel:+15551234", "ftp://example.com/f", "other.pptx", "javascripts:x"])
def test_plain_output_keeps_every_other_link(uri):
    pdf, diagnostics = hyperlinked_deck(uri).to_pdf_with_diagnostics()
    assert f"/S /URI /URI ({uri})".encode() in pdf and diagnostics == ()


def cff_font(family):
    """Selawik redrawn with CFF outlines under another family name."""
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.t2CharStringPen import T2CharStringPen
    from fontTools.ttLib import TTFont

    source = TTFont(Path(quarn.__file__).resolve().parents[2].parent / "shared/data/fonts/selawk.ttf")
    order = source.getGlyphOrder()
    glyphs = source.getGlyphSet()
    strings = {}
    for name in order:
        pen = T2CharStringPen(glyphs[name].width, glyphs)
        glyphs[name].draw(pen)
        strings[name] = pen.getCharString()
    builder = FontBuilder(source["head"].unitsPerEm, isTTF=False)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap(source.getBestCmap())
    builder.setupCFF(family, {"FullName": family}, strings, {})
    builder.setupHorizontalMetrics({name: source["hmtx"][name] for name in order})
    builder.setupHorizontalHeader(ascent=source["hhea"].ascent, descent=source["hhea"].descent)
    builder.setupNameTable({"familyName": family, "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=source["OS/2"].sTypoAscender, usWinAscent=source["OS/2"].usWinAscent,
                     usWinDescent=source["OS/2"].usWinDescent)
    builder.setupPost()
    out = io.BytesIO()
    builder.save(out)
    return out.getvalue()


@needs_tools
def test_a_cff_face_is_embedded_as_truetype_and_draws(tmp_path):
    pytest.importorskip("fontTools")
    shape = ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Text"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>'
             '<p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="6400800" cy="914400"/></a:xfrm>'
             '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>'
             '<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="2800">'
             '<a:latin typeface="Cuff Test"/></a:rPr><a:t>Quartz glyphs</a:t></a:r></a:p></p:txBody></p:sp>')
    deck = Presentation.from_bytes(deck_bytes([SlideSpec(shape)]))
    pdf = deck.to_pdf(fonts=[("Cuff Test", cff_font("Cuff Test"))])
    count, path = pages_of(pdf, tmp_path)
    assert count == 1
    assert run("qpdf", "--check", str(path)).returncode == 0
    fonts = run("pdffonts", str(path)).stdout
    line = next(l for l in fonts.splitlines() if l.startswith("CuffTest"))
    assert "CID TrueType" in line and " yes yes " in line.replace("  ", " ") or " yes " in line
    assert "Quartz glyphs" in run("pdftotext", str(path), "-").stdout
    drawn = run("pdftoppm", "-r", "20", "-png", str(path), str(tmp_path / "page"))
    assert drawn.returncode == 0 and drawn.stderr == ""


def slide_words(data):
    """Per slide in list order, the words of its text runs (ASCII letters,
    four or more)."""
    parts = entries(data)
    main = parts["ppt/presentation.xml"].decode("utf-8", "replace")
    rels = parts["ppt/_rels/presentation.xml.rels"].decode("utf-8", "replace")
    targets = dict(re.findall(r'Id="([^"]+)"[^>]*Target="([^"]+)"', rels))
    targets.update({rid: target for target, rid in re.findall(r'Target="([^"]+)"[^>]*Id="([^"]+)"', rels)})
    words = []
    for rid in re.findall(r'<p:sldId [^>]*r:id="([^"]+)"', main):
        name = "ppt/" + targets.get(rid, "").lstrip("/").removeprefix("ppt/")
        xml = parts.get(name, b"").decode("utf-8", "replace")
        text = " ".join(re.findall(r"<a:t>([^<]*)</a:t>", xml))
        words.append({w for w in re.findall(r"[A-Za-z]{4,}", text)})
    return words


CORPUS_DECKS = [deck for deck in DECKS if deck.suffix.lower() in (".pptx", ".pptm")]


@needs_tools
@pytest.mark.skipif(not CORPUS_DECKS, reason="no deck corpus")
@pytest.mark.parametrize("path", CORPUS_DECKS, ids=[deck.name for deck in CORPUS_DECKS])
def test_corpus_deck_through_every_pdf_member(path, tmp_path):
    deck = opened(path)
    if deck is None:
        pytest.skip("the deck does not open")
    if len(deck.slides) == 0:
        # A document of no pages is one PDF readers refuse: each member says so instead.
        for member in (deck.to_pdf, deck.to_pdfa, deck.to_notes_pdf, deck.to_handout_pdf):
            with pytest.raises(quarn.QuarnError, match=r"PDF document would have no pages"):
                member()
        return
    outputs = {"pdf": deck.to_pdf(), "pdfa": deck.to_pdfa(), "notes": deck.to_notes_pdf()}
    try:
        outputs["handout"] = deck.to_handout_pdf()
    except quarn.QuarnError as error:
        assert "handout master surfaces are not drawn yet" in str(error)
    assert deck.to_pdf() == outputs["pdf"]
    words = slide_words(path.read_bytes())
    # The readers of all outputs run side by side; each is checked below.
    jobs = {}
    counts = {}
    for kind, pdf in outputs.items():
        count, file = pages_of(pdf, tmp_path, kind)
        counts[kind] = count
        commands = {"check": ["qpdf", "--check", str(file)], "fonts": ["pdffonts", str(file)]}
        if count:
            commands["draw"] = ["pdftoppm", "-r", "4", "-png", str(file), str(tmp_path / kind)]
        if kind == "pdf":
            commands["text"] = ["pdftotext", str(file), "-"]
        for name, command in commands.items():
            jobs[kind, name] = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    done = {}
    for key, job in jobs.items():
        out, err = job.communicate()
        done[key] = (job.returncode, out, err)
    for kind, count in counts.items():
        status, out, err = done[kind, "check"]
        assert status == 0, out + err
        for line in done[kind, "fonts"][1].splitlines()[2:]:
            assert line.split()[-5] == "yes", line
        if count:
            status, _, err = done[kind, "draw"]
            assert status == 0 and "Error" not in err, err
            assert len(list(tmp_path.glob(f"{kind}-*.png"))) == count
    assert counts["pdf"] == len(deck.slides)
    texts = done["pdf", "text"][1].split("\f") if counts["pdf"] else []
    for number, expected in enumerate(words):
        if expected:
            assert {w for w in expected if w in texts[number]}, (number + 1, sorted(expected)[:10])
