"""Text as the page shows it, in the PNG and in the PDF as poppler draws it:
symbol-font bullets that no face covers, regular and bold script text set
in the variable script faces, cursive words split between runs joined as
one word, placeholder text placed as its master's placeholder of the same
type places it, blank lines as tall as their text, spaced lines whose
extra height lies above their text, and justified lines that reach both
edges of their box."""

import io
import re
import shutil
import subprocess

import pytest

from quarn import Presentation
from package_entries import entries, rewrite
from slide_decks import SlideSpec, deck_bytes, sp
from system_fonts import slide_images_without_system_fonts

Image = pytest.importorskip("PIL.Image")
np = pytest.importorskip("numpy")

PDFTOPPM = shutil.which("pdftoppm")
PDFFONTS = shutil.which("pdffonts")
DPI = 96


def text_box(paragraphs, anchor="t"):
    """A text box one inch from the top left corner, 6 by 2 inches."""
    return ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Text"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
            '<p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="5486400" cy="1828800"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>'
            f'<p:txBody><a:bodyPr wrap="none" anchor="{anchor}"/><a:lstStyle/>{paragraphs}</p:txBody></p:sp>')


def bulleted(family, code, decoration=""):
    """One paragraph whose red bullet, as tall as its 72-point text, hangs
    in the first inch of the box; the text is blue, with `decoration` among
    its attributes."""
    return text_box(f'<a:p><a:pPr marL="914400" indent="-914400"><a:buClr><a:srgbClr val="FF0000"/></a:buClr>'
                    f'<a:buSzPct val="100000"/><a:buFont typeface="{family}"/><a:buChar char="&#x{code:04X};"/>'
                    f'</a:pPr><a:r><a:rPr lang="en-US" sz="7200"{decoration}><a:solidFill><a:srgbClr val="0000FF"/>'
                    '</a:solidFill></a:rPr><a:t>x</a:t></a:r></a:p>')


def script_word(text, language, family, bold):
    """60-point black text in `family` as its East Asian and complex-script
    typeface."""
    return text_box(f'<a:p><a:r><a:rPr lang="{language}" sz="6000" b="{int(bold)}"><a:solidFill>'
                    f'<a:srgbClr val="000000"/></a:solidFill><a:ea typeface="{family}"/><a:cs typeface="{family}"/>'
                    f'</a:rPr><a:t>{text}</a:t></a:r></a:p>')


def drawn_weights(text, language, family, tmp_path):
    """For regular and bold: the PNG's ink, the PDF's ink as poppler draws
    it, and the PDF's names of the font the text is set in."""
    face = family.replace(" ", "")
    out = {}
    for bold in (False, True):
        deck = Presentation.from_bytes(deck_bytes([SlideSpec(script_word(text, language, family, bold))]))
        png, pdf, _ = png_and_pdf(deck, tmp_path)
        fonts = subprocess.run([PDFFONTS, str(tmp_path / "slide.pdf")], check=True, capture_output=True,
                               text=True).stdout
        names = [line.split()[0] for line in fonts.splitlines()[2:]]
        out[bold] = (ink(png), ink(pdf), [name.split("+")[-1] for name in names if face in name])
    return out


def pixels(data):
    with Image.open(io.BytesIO(data)) as image:
        return np.asarray(image.convert("RGB")).astype(int)


def png_and_pdf(deck, tmp_path, system_fonts=True):
    """The slide as the raster export draws it and as poppler draws the PDF
    export, at the same resolution; the raster export's diagnostics. Without
    `system_fonts` both are drawn by a process that has none."""
    if system_fonts:
        image, diagnostics = deck.render_slide_to_png_with_diagnostics(0, DPI)
        (tmp_path / "slide.pdf").write_bytes(deck.to_pdf())
    else:
        image, _, diagnostics = slide_images_without_system_fonts(deck, DPI, tmp_path)
    subprocess.run([PDFTOPPM, "-r", str(DPI), "-png", "-singlefile", str(tmp_path / "slide.pdf"),
                    str(tmp_path / "page")], check=True, capture_output=True)
    return pixels(image), pixels((tmp_path / "page.png").read_bytes()), diagnostics


def red(image):
    return (image[:, :, 0] > 180) & (image[:, :, 1] < 90) & (image[:, :, 2] < 90)


def ink(image):
    return int((image.sum(axis=2) < 3 * 128).sum())


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("family, code, report", [
    ("Wingdings 2", 0xF0C1, "Unknown Wingdings 2 symbol U+F0C1: original code retained"),
    ("Wingdings 2", 0xF097, None),  # a Z notation spot, drawn as the black circle nearest to it
    ("Wingdings", 0xF0E0, "Unknown Wingdings symbol U+F0E0: original code retained"),
    ("Webdings", 0xF073, "Unknown Webdings symbol U+F073: original code retained"),
    ("Webdings", 0xF03D, None),  # the record button, drawn as the black circle
    ("Wingdings 2", 0xF098, None),  # a black circle, which the built-in faces draw
    ("Arial", 0xF0A7, None),
])
@pytest.mark.parametrize("decoration", ["", ' u="sng"', ' strike="sngStrike"'])
def test_a_bullet_no_face_covers_is_a_solid_dot(family, code, report, decoration, tmp_path):
    # The bullet is never underlined or struck through with its first run:
    # the red ink would then reach past the dot. The symbols no built-in face
    # has are drawn where no system face has them either.
    deck = Presentation.from_bytes(deck_bytes([SlideSpec(bulleted(family, code, decoration))]))
    png, pdf, diagnostics = png_and_pdf(deck, tmp_path, system_fonts=report is None)
    assert (report in diagnostics) if report else not any("symbol U+" in d for d in diagnostics)
    inch = DPI
    centres = []
    for image in (png, pdf):
        ys, xs = np.nonzero(red(image))
        assert len(xs) > 20, "the bullet is drawn in its colour"
        # It hangs in the first inch of the box, on the text's line.
        assert inch <= xs.min() and xs.max() < 2 * inch + 10
        assert inch <= ys.min() and ys.max() < 3 * inch
        # A missing-glyph box is an outline, hollow at its centre; a dot is
        # red there and fills most of its bounding box.
        cy, cx = (ys.min() + ys.max()) // 2, (xs.min() + xs.max()) // 2
        assert red(image)[cy, cx]
        box = (ys.max() - ys.min() + 1) * (xs.max() - xs.min() + 1)
        assert len(xs) / box > 0.6
        centres.append((cx, cy))
    # The PDF draws the same bullet at the same place.
    assert abs(centres[0][0] - centres[1][0]) <= 2 and abs(centres[0][1] - centres[1][1]) <= 2


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("family, code", [("Wingdings 3", 0xF07D), ("Webdings", 0xF034), ("Wingdings 3", 0xF0EA)])
def test_a_symbol_bullet_the_faces_lack_is_drawn_as_the_nearest_triangle(family, code, tmp_path):
    # Right-pointing triangles: ink fills about half the bullet's bounding
    # box, more of it on the left than on the right, where a dot would fill
    # most of it evenly.
    deck = Presentation.from_bytes(deck_bytes([SlideSpec(bulleted(family, code, ""))]))
    png, pdf, diagnostics = png_and_pdf(deck, tmp_path)
    assert not any("symbol U+" in d for d in diagnostics), diagnostics
    for image in (png, pdf):
        ys, xs = np.nonzero(red(image))
        assert len(xs) > 20, "the bullet is drawn in its colour"
        box = (ys.max() - ys.min() + 1) * (xs.max() - xs.min() + 1)
        assert 0.3 < len(xs) / box < 0.68, len(xs) / box
        middle = (xs.min() + xs.max()) / 2
        assert (xs < middle).sum() > 1.5 * (xs > middle).sum()


def blue(image):
    return (image[:, :, 2] > 180) & (image[:, :, 0] < 90) & (image[:, :, 1] < 90)


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("p_attributes, tab_list, stop, edge", [
    ("", "", 72, "left"),  # the template's style chain sets defTabSz to one inch
    (' defTabSz="1371600"', "", 108, "left"),
    ("", '<a:tabLst><a:tab pos="2286000" algn="l"/></a:tabLst>', 180, "left"),
    ("", '<a:tabLst><a:tab pos="2286000" algn="r"/></a:tabLst>', 180, "right"),
], ids=["inherited size", "own size", "left stop", "right stop"])
def test_a_tab_reaches_the_paragraphs_tab_stop(p_attributes, tab_list, stop, edge, tmp_path):
    # A red "I", a tab, then a blue "II", in a box whose text starts 79.2
    # points from the page's left edge.
    paragraph = (f'<a:p><a:pPr{p_attributes}>{tab_list}</a:pPr>'
                 '<a:r><a:rPr lang="en-US" sz="2000"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:rPr>'
                 '<a:t>I</a:t></a:r><a:r><a:rPr lang="en-US" sz="2000"><a:solidFill><a:srgbClr val="0000FF"/>'
                 '</a:solidFill></a:rPr><a:t>&#9;II</a:t></a:r></a:p>')
    deck = Presentation.from_bytes(deck_bytes([SlideSpec(text_box(paragraph))]))
    png, pdf, _ = png_and_pdf(deck, tmp_path)
    expected = (79.2 + stop) * DPI / 72
    for image in (png, pdf):
        xs = np.nonzero(blue(image))[1]
        assert len(xs) > 20, "the text after the tab is drawn"
        # A glyph's ink starts or ends a pixel or two inside its advance.
        found = xs.min() if edge == "left" else xs.max()
        assert abs(found - expected) <= 4, (found, expected)


def corners_inked(mask, ys, xs):
    """How many of the bullet box's four corners hold ink within 2 pixels."""
    y0, y1, x0, x1 = ys.min(), ys.max(), xs.min(), xs.max()
    return sum(bool(mask[max(y - 2, 0):y + 3, max(x - 2, 0):x + 3].any()) for y in (y0, y1) for x in (x0, x1))


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("code, solid_centre, fill, corners", [
    (0x6C, True, (0.65, 0.9), 0),     # "l", the black circle, written as a plain letter
    (0xF06C, True, (0.65, 0.9), 0),   # the same in the private-use block
    (0xF06E, True, (0.9, 1.0), 4),    # black square
    (0xF06F, False, (0.1, 0.6), 4),   # white square: an outline
    (0xF075, True, (0.35, 0.65), 0),  # black diamond
])
def test_a_wingdings_bullet_is_drawn_as_the_shape_it_stands_for(code, solid_centre, fill, corners, tmp_path):
    deck = Presentation.from_bytes(deck_bytes([SlideSpec(bulleted("Wingdings", code))]))
    png, pdf, diagnostics = png_and_pdf(deck, tmp_path)
    assert not any("symbol U+" in d for d in diagnostics), diagnostics
    boxes = []
    for image in (png, pdf):
        mask = red(image)
        ys, xs = np.nonzero(mask)
        assert len(xs) > 20, "the bullet is drawn in its colour"
        height, width = ys.max() - ys.min() + 1, xs.max() - xs.min() + 1
        # A letter is taller than wide; these shapes are as wide as tall.
        assert 0.8 <= width / height <= 1.25, (width, height)
        assert mask[(ys.min() + ys.max()) // 2, (xs.min() + xs.max()) // 2] == solid_centre
        assert fill[0] <= len(xs) / (width * height) <= fill[1]
        assert corners_inked(mask, ys, xs) == corners
        boxes.append((xs.min(), ys.min(), width, height))
    # The PDF draws the same bullet at the same place and size.
    assert all(abs(a - b) <= 2 for a, b in zip(*boxes)), boxes


@pytest.mark.skipif(PDFTOPPM is None or PDFFONTS is None, reason="poppler utilities are not installed")
@pytest.mark.parametrize("text, language, family", [
    ("\u0645\u0631\u062D\u0628\u0627", "ar-SA", "Noto Sans Arabic"),
    ("\u0928\u092E\u0938\u094D\u0924\u0947", "hi-IN", "Noto Sans Devanagari"),
    ("\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", "th-TH", "Noto Sans Thai"),
    ("\u05E9\u05DC\u05D5\u05DD", "he-IL", "Noto Sans Hebrew"),
])
def test_bold_script_text_is_drawn_at_the_bold_weight(text, language, family, tmp_path):
    inks = {}
    for bold, (png_ink, pdf_ink, script) in drawn_weights(text, language, family, tmp_path).items():
        inks[bold] = png_ink
        assert png_ink > 200
        # The PDF's outlines, redrawn at the face's coordinates, cover what
        # the raster export covers.
        assert abs(pdf_ink - png_ink) <= 0.1 * png_ink, (bold, pdf_ink, png_ink)
        assert len(script) == 1, script
        # Bold is the weight axis set to 700, never an emboldened outline.
        assert ("-wght700" in script[0]) == bold and "Synthetic" not in script[0], script
    assert inks[True] > 1.2 * inks[False]


@pytest.mark.skipif(PDFTOPPM is None or PDFFONTS is None, reason="poppler utilities are not installed")
@pytest.mark.parametrize("text, language, family", [
    ("\u05E9\u05DC\u05D5\u05DD", "he-IL", "Noto Sans Hebrew"),
    ("\u4F60\u597D\u4E16\u754C", "zh-CN", "Noto Sans SC"),
    ("\uC548\uB155\uD558\uC138\uC694", "ko-KR", "Noto Sans KR"),
    ("\u3053\u3093\u306B\u3061\u306F\u4E16\u754C", "ja-JP", "Noto Sans JP"),
])
def test_regular_text_in_a_face_whose_default_is_thin_is_drawn_regular(text, language, family, tmp_path):
    # These faces' default instance is their thinnest weight; regular text
    # is set at the regular weight, 400, with about two thirds of bold's
    # ink, where the thin default has about a quarter.
    weights = drawn_weights(text, language, family, tmp_path)
    (regular, regular_pdf, names), (bold, _, _) = weights[False], weights[True]
    assert names == [family.replace(" ", "") + "-wght400"], names
    assert 0.5 * bold < regular < 0.85 * bold, (regular, bold)
    assert abs(regular_pdf - regular) <= 0.1 * regular, (regular_pdf, regular)


def arabic_runs(parts, direction):
    """One paragraph of 60-point Arabic text, a run for each part; the runs
    differ only in a property that does not show."""
    runs = "".join(f'<a:r><a:rPr lang="ar-SA" sz="6000" dirty="{k % 2}"><a:solidFill><a:srgbClr val="000000"/>'
                   f'</a:solidFill></a:rPr><a:t>{part}</a:t></a:r>' for k, part in enumerate(parts))
    return text_box(f"<a:p><a:pPr{direction}/>{runs}</a:p>")


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("parts", [
    # The article and its noun, split between the two lams.
    ("\u0627\u0644", "\u0644\u064A\u0633\u0627\u0646\u0633"),
    # A vowel mark stands between the split and the letter before it.
    ("\u0645\u064E", "\u0631\u062D\u0628\u0627"),
    # A word in three runs, and a split after a letter that joins only on
    # its right.
    ("\u0645", "\u0631\u062D", "\u0628\u0627 \u062F", "\u064A\u0646"),
], ids=["article", "after-a-mark", "three-runs"])
@pytest.mark.parametrize("direction", ["", ' rtl="1"'], ids=["plain", "stated-direction"])
def test_a_word_split_between_runs_joins_as_one_word(parts, direction, tmp_path):
    # A cursive word keeps the letter forms that join it across the runs
    # it is split into, as it is drawn in one run.
    split = Presentation.from_bytes(deck_bytes([SlideSpec(arabic_runs(parts, direction))]))
    whole = Presentation.from_bytes(deck_bytes([SlideSpec(arabic_runs(["".join(parts)], direction))]))
    split_png, split_pdf, _ = png_and_pdf(split, tmp_path)
    whole_png, whole_pdf, _ = png_and_pdf(whole, tmp_path)
    assert ink(whole_png) > 500
    assert np.array_equal(split_png, whole_png)
    assert np.array_equal(split_pdf, whole_pdf)


RED_32 = '<a:rPr lang="en-US" sz="3200"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:rPr>'
LINE_32 = 32 * 1.2 * DPI / 72  # one line of 32-point text at single spacing, in pixels


def last_band_top(image):
    """The top row of the lowest band of red rows."""
    rows = np.unique(np.nonzero(red(image))[0])
    assert len(rows) > 10, "the text is drawn in its colour"
    starts = [rows[0]] + [b for a, b in zip(rows, rows[1:]) if b > a + 1]
    return starts[-1]


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("blank, plain, anchor, lines", [
    # Two breaks leave a blank line between the two lines of text.
    ("<a:r>{r}<a:t>HH</a:t></a:r><a:br>{r}</a:br><a:br>{r}</a:br><a:r>{r}<a:t>HH</a:t></a:r>",
     "<a:r>{r}<a:t>HH</a:t></a:r><a:br>{r}</a:br><a:r>{r}<a:t>HH</a:t></a:r>", "t", 1),
    # An empty run and a break open the paragraph with a blank line.
    ("<a:r>{r}<a:t></a:t></a:r><a:br>{r}</a:br><a:r>{r}<a:t>HH</a:t></a:r>",
     "<a:r>{r}<a:t>HH</a:t></a:r>", "t", 1),
    # A closing break leaves a blank last line, which lifts bottom-anchored text.
    ("<a:r>{r}<a:t>HH</a:t></a:r><a:br>{r}</a:br><a:endParaRPr lang=\"en-US\" sz=\"3200\"/>",
     "<a:r>{r}<a:t>HH</a:t></a:r>", "b", -1),
])
def test_a_blank_line_is_as_tall_as_its_text(blank, plain, anchor, lines, tmp_path):
    tops = []
    for runs in (blank, plain):
        single = '<a:pPr><a:lnSpc><a:spcPct val="100000"/></a:lnSpc></a:pPr>'
        slide = text_box("<a:p>" + single + runs.format(r=RED_32) + "</a:p>", anchor)
        png, pdf, _ = png_and_pdf(Presentation.from_bytes(deck_bytes([SlideSpec(slide)])), tmp_path)
        tops.append((last_band_top(png), last_band_top(pdf)))
    for with_blank, without in zip(*tops):
        # The text below the blank line, or above it when the text hangs from
        # the bottom, moves by a whole 32-point line, not by 12 points' worth.
        assert abs((with_blank - without) - lines * LINE_32) <= 2, (with_blank, without)


BIG_60 = '<a:rPr lang="en-US" sz="6000"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:rPr>'


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("blank, plain, anchor, size", [
    # The blank line between two breaks is as tall as the break that ends it.
    ("<a:r>{r}<a:t>HH</a:t></a:r><a:br>{r}</a:br><a:br>{big}</a:br><a:r>{r}<a:t>HH</a:t></a:r>",
     "<a:r>{r}<a:t>HH</a:t></a:r><a:br>{r}</a:br><a:r>{r}<a:t>HH</a:t></a:r>", "t", 60),
    # An empty run before the opening break gives the blank line no size.
    ("<a:r>{big}<a:t></a:t></a:r><a:br>{r}</a:br><a:r>{r}<a:t>HH</a:t></a:r>",
     "<a:r>{r}<a:t>HH</a:t></a:r>", "t", 32),
    # A closing blank line is as tall as the paragraph's end.
    ("<a:r>{r}<a:t>HH</a:t></a:r><a:br>{r}</a:br><a:endParaRPr lang=\"en-US\" sz=\"6000\"/>",
     "<a:r>{r}<a:t>HH</a:t></a:r>", "b", -60),
])
def test_a_blank_line_is_as_tall_as_the_break_or_end_that_closes_it(blank, plain, anchor, size, tmp_path):
    tops = []
    for runs in (blank, plain):
        single = '<a:pPr><a:lnSpc><a:spcPct val="100000"/></a:lnSpc></a:pPr>'
        slide = text_box("<a:p>" + single + runs.format(r=RED_32, big=BIG_60) + "</a:p>", anchor)
        png, pdf, _ = png_and_pdf(Presentation.from_bytes(deck_bytes([SlideSpec(slide)])), tmp_path)
        tops.append((last_band_top(png), last_band_top(pdf)))
    for with_blank, without in zip(*tops):
        assert abs((with_blank - without) - size * 1.2 * DPI / 72) <= 2, (with_blank, without)


def first_band_top(image):
    rows = np.unique(np.nonzero(red(image))[0])
    assert len(rows) > 10, "the text is drawn in its colour"
    return rows[0]


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("spacing", [150000, 200000])
def test_spacing_above_single_lowers_the_first_line_by_the_extra_height(spacing, tmp_path):
    # The extra height of a spaced line lies above its text, as it does in
    # the office suites: a first line at twice single spacing starts a whole
    # line lower, not three quarters of the extra height lower.
    tops = []
    for value in (100000, spacing):
        paragraph = (f'<a:p><a:pPr><a:lnSpc><a:spcPct val="{value}"/></a:lnSpc></a:pPr>'
                     f'<a:r>{RED_32}<a:t>HH</a:t></a:r></a:p>')
        png, pdf, _ = png_and_pdf(Presentation.from_bytes(deck_bytes([SlideSpec(text_box(paragraph))])), tmp_path)
        tops.append((first_band_top(png), first_band_top(pdf)))
    for spaced, single in zip(tops[1], tops[0]):
        assert abs((spaced - single) - (spacing / 100000 - 1) * LINE_32) <= 2, (spaced, single)


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("first, second", [
    ('<a:spcAft><a:spcPct val="50000"/></a:spcAft>', ""),
    ("", '<a:spcBef><a:spcPct val="50000"/></a:spcBef>'),
    ('<a:spcAft><a:spcPct val="25000"/></a:spcAft>', '<a:spcBef><a:spcPct val="25000"/></a:spcBef>'),
], ids=["after", "before", "both"])
def test_paragraph_spacing_in_percent_is_a_share_of_the_text_size(first, second, tmp_path):
    # Half the size of 32-point text lowers the second paragraph by 16
    # points, where half a line (of 1.2 times the size) would be 19.2.
    tops = []
    for spacing in ((first, second), ("", "")):
        single = '<a:lnSpc><a:spcPct val="100000"/></a:lnSpc>'
        paragraphs = "".join(f"<a:p><a:pPr>{single}{extra}</a:pPr><a:r>{RED_32}<a:t>HH</a:t></a:r></a:p>"
                             for extra in spacing)
        png, pdf, _ = png_and_pdf(Presentation.from_bytes(deck_bytes([SlideSpec(text_box(paragraphs))])),
                                  tmp_path)
        tops.append((last_band_top(png), last_band_top(pdf)))
    for spaced, plain in zip(*tops):
        assert abs((spaced - plain) - 16 * DPI / 72) <= 1.5, (spaced, plain)


def last_red_row(image):
    rows = np.unique(np.nonzero(red(image))[0])
    assert len(rows) > 10, "the text is drawn in its colour"
    return rows[-1]


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("family", ["Arial", "Calibri", "Times New Roman"])
@pytest.mark.parametrize("spacing, drop", [
    (100000, 1.0),    # single: a fifth of the size below the baseline
    (150000, 1.6),    # the extra height lies above the text
    (80000, 0.768),   # tighter than single: four fifths of the line above
])
def test_the_first_baseline_follows_the_size_whatever_the_face(family, spacing, drop, tmp_path):
    # Faces whose descents differ (a fifth of the size and more) put their
    # baseline at the same depth below the top of the box.
    paragraph = (f'<a:p><a:pPr><a:lnSpc><a:spcPct val="{spacing}"/></a:lnSpc></a:pPr>'
                 '<a:r><a:rPr lang="en-US" sz="7200"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>'
                 f'<a:latin typeface="{family}"/></a:rPr><a:t>HH</a:t></a:r></a:p>')
    png, pdf, _ = png_and_pdf(Presentation.from_bytes(deck_bytes([SlideSpec(text_box(paragraph))])), tmp_path)
    top = (914400 + 45720) / 12700 * DPI / 72  # the box's top and its top inset
    expected = top + drop * 72 * DPI / 72
    for image in (png, pdf):
        # The letters stand on the baseline: their lowest row is just above it.
        assert abs(last_red_row(image) + 1 - expected) <= 1.5, (last_red_row(image), expected)



@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("p_attributes", ["", ' rtl="0"'], ids=["plain", "stated direction"])
def test_a_run_holding_only_a_tab_sets_the_height_of_its_line(p_attributes, tmp_path):
    # A 60-point run that holds only a tab, then 20-point text: the line is
    # as tall as one whose 60-point run holds a space, so the text stands on
    # the same baseline, 60 points down rather than 20.
    def line(first_run):
        paragraph = (f'<a:p><a:pPr{p_attributes}><a:lnSpc><a:spcPct val="100000"/></a:lnSpc></a:pPr>'
                     f'<a:r><a:rPr lang="en-US" sz="6000"/><a:t>{first_run}</a:t></a:r>'
                     '<a:r><a:rPr lang="en-US" sz="2000"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>'
                     '</a:rPr><a:t>HH</a:t></a:r></a:p>')
        png, pdf, _ = png_and_pdf(Presentation.from_bytes(deck_bytes([SlideSpec(text_box(paragraph))])), tmp_path)
        return last_red_row(png), last_red_row(pdf)

    top = (914400 + 45720) / 12700 * DPI / 72
    for tab, space in zip(line("&#9;"), line(" ")):
        assert abs(tab - space) <= 1, (tab, space)
        assert abs(tab + 1 - (top + 60 * DPI / 72)) <= 1.5, tab

def hanging_bullet(bullet, size):
    """Blue 96-point text H after a red bullet of `size` percent in Arial."""
    return text_box(f'<a:p><a:pPr marL="1828800" indent="-1828800"><a:buClr><a:srgbClr val="FF0000"/></a:buClr>'
                    f'<a:buSzPct val="{size * 1000}"/><a:buFont typeface="Arial"/>{bullet}</a:pPr>'
                    '<a:r><a:rPr lang="en-US" sz="9600"><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill>'
                    '<a:latin typeface="Arial"/></a:rPr><a:t>H</a:t></a:r></a:p>')


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("size", [50, 100, 150])
def test_a_character_bullet_is_centred_on_its_line_and_a_number_stands_on_the_baseline(size, tmp_path):
    em = 96 * DPI / 72
    for bullet, centred in (('<a:buChar char="H"/>', True), ('<a:buAutoNum type="arabicPlain"/>', False)):
        deck = Presentation.from_bytes(deck_bytes([SlideSpec(hanging_bullet(bullet, size))]))
        png, pdf, _ = png_and_pdf(deck, tmp_path)
        for image in (png, pdf):
            rows = np.nonzero(red(image))[0]
            baseline = np.nonzero(blue(image))[0].max()
            if centred:
                # Whatever its size, the bullet's middle stays about two
                # fifths of the text's size above the baseline.
                middle = (rows.min() + rows.max()) / 2
                assert abs((baseline - middle) - 0.39 * em) <= 2, (size, baseline, middle)
            else:
                assert abs(rows.max() - baseline) <= 1, (size, rows.max(), baseline)


@pytest.mark.parametrize("follow", ["buClrTx", "buSzTx", "buFontTx"])
def test_a_follow_text_bullet_element_takes_back_what_the_list_style_chose(follow):
    # The box's list style gives its bullets red, double size and Courier
    # New; the paragraph's follow-text element hands one of the three back to
    # its blue 48-point Arial text, and the other two stay the list style's.
    # The bullet is the letter l: a hairline in Arial, a wide serifed stroke
    # in Courier New.
    list_style = ('<a:lstStyle><a:lvl1pPr><a:buClr><a:srgbClr val="FF0000"/></a:buClr>'
                  '<a:buSzPct val="200000"/><a:buFont typeface="Courier New"/></a:lvl1pPr></a:lstStyle>')
    paragraph = (f'<a:p><a:pPr marL="914400" indent="-914400"><a:{follow}/><a:buChar char="l"/></a:pPr>'
                 '<a:r><a:rPr lang="en-US" sz="4800"><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill>'
                 '<a:latin typeface="Arial"/></a:rPr><a:t>l</a:t></a:r></a:p>')
    slide = text_box(paragraph).replace("<a:lstStyle/>", list_style)
    png = pixels(Presentation.from_bytes(deck_bytes([SlideSpec(slide)])).render_slide_to_png(0, DPI))
    # The bullet hangs in the box's first inch, the text starts after it.
    bullet, text = png[:, DPI + 2:2 * DPI], png[:, 2 * DPI:]
    inked = (bullet.sum(axis=2) < 3 * 200)
    ys, xs = np.nonzero(inked)
    text_rows = np.nonzero(blue(text))[0]
    text_height = text_rows.max() - text_rows.min() + 1
    assert (red(bullet).sum() > 0.5 * inked.sum()) == (follow != "buClrTx")
    assert (blue(bullet).sum() > 0.5 * inked.sum()) == (follow == "buClrTx")
    height = ys.max() - ys.min() + 1
    assert (abs(height - text_height) <= 2) == (follow == "buSzTx"), (height, text_height)
    # Arial's l at 48 or 96 points is about 12 pixels wide at most, Courier
    # New's more than twice as wide.
    width = xs.max() - xs.min() + 1
    assert (width <= 18) == (follow == "buFontTx"), width


@pytest.mark.parametrize("offset", [0, 0.25, 0.5, 0.75])
def test_an_upright_glyph_stands_on_a_pixel_row_boundary(offset):
    # The box moves by a fraction of a pixel: the letters' foot stays one
    # crisp edge, a row of full ink over a row of none, on the whole pixel
    # at or above the baseline.
    paragraph = ('<a:p><a:r><a:rPr lang="en-US" sz="4800"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>'
                 '</a:rPr><a:t>HH</a:t></a:r></a:p>')
    slide = text_box(paragraph).replace('y="914400"', f'y="{round(914400 + offset * 9525)}"')
    png = pixels(Presentation.from_bytes(deck_bytes([SlideSpec(slide)])).render_slide_to_png(0, DPI))
    foot = last_red_row(png)
    stems = red(png)[foot]
    assert stems.sum() >= 8, "the stems reach the foot row with full ink"
    assert (png[foot + 1].min(axis=1) >= 250).all(), "no partial ink below the foot"
    baseline = 96 + offset + 4.8 + 48 * DPI / 72
    assert foot + 1 == int(np.floor(baseline + 1e-6)), (foot, baseline)


TWO_CONTENT = 4  # the template's layout whose second content placeholder has idx 2
MASTER = "ppt/slideMasters/slideMaster1.xml"


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("date_anchor", ["ctr", "b"])
def test_a_second_content_placeholder_is_placed_as_the_master_body(date_anchor, tmp_path):
    # The master's date placeholder shares idx 2 with the layout's second
    # content placeholder; the text must still hang from the top of its box
    # as the master's body (anchored at the top) says, not sit where the
    # date's anchor would put it.
    text = ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Right"/><p:cNvSpPr/><p:nvPr><p:ph sz="half" idx="2"/>'
            '</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:pPr marL="0" indent="0">'
            '<a:buNone/></a:pPr><a:r><a:rPr lang="en-US" sz="4000"><a:solidFill><a:srgbClr val="FF0000"/>'
            '</a:solidFill></a:rPr><a:t>HHHH</a:t></a:r></a:p></p:txBody></p:sp>')
    data = deck_bytes([SlideSpec(text, layout=TWO_CONTENT)])
    master = entries(data)[MASTER].decode()
    date = master.index('type="dt"')
    anchored = master[:date] + master[date:].replace('anchor="ctr"', f'anchor="{date_anchor}"', 1)
    assert anchored != master or date_anchor == "ctr"
    deck = Presentation.from_bytes(rewrite(data, {MASTER: anchored.encode()}))
    layout = entries(data)[f"ppt/slideLayouts/slideLayout{TWO_CONTENT}.xml"].decode()
    box = re.search(r'idx="2".*?<a:off x="\d+" y="(\d+)"/><a:ext cx="\d+" cy="(\d+)"/>', layout, re.S)
    top, height = (int(v) / 12700 * DPI / 72 for v in box.groups())
    png, pdf, _ = png_and_pdf(deck, tmp_path)
    for image in (png, pdf):
        ys, _ = np.nonzero(red(image))
        assert len(ys) > 200, "the text is drawn in its colour"
        # Within the first 40-point line of the box, none of it lower.
        assert top <= ys.min() and ys.max() < top + 60 * DPI / 72 < top + height / 2


def with_two_text_styles(data, master_shapes=""):
    """The presentation's default text style right-aligned at 48 points, the
    master's other style left-aligned at 18; `master_shapes` added to the
    master's tree."""
    parts = entries(data)
    main = re.sub(r"<p:defaultTextStyle>.*?</p:defaultTextStyle>",
                  '<p:defaultTextStyle><a:lvl1pPr algn="r"><a:defRPr sz="4800"/></a:lvl1pPr>'
                  "</p:defaultTextStyle>", parts["ppt/presentation.xml"].decode(), flags=re.S)
    master = re.sub(r"<p:otherStyle>.*?</p:otherStyle>",
                    '<p:otherStyle><a:lvl1pPr algn="l"><a:defRPr sz="1800"/></a:lvl1pPr></p:otherStyle>',
                    parts[MASTER].decode(), count=1, flags=re.S)
    master = master.replace("</p:spTree>", master_shapes + "</p:spTree>", 1)
    return rewrite(data, {"ppt/presentation.xml": main.encode(), MASTER: master.encode()})


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("owner, size, side", [
    ("slide", 48, "right"),  # the default text style alone
    ("master", 18, "left"),  # the master's own text keeps its other style
])
def test_a_text_box_takes_the_text_style_of_its_owner(owner, size, side, tmp_path):
    # Red "HH" with no size or alignment of its own, in a box one inch from
    # the left, six inches wide, with the default insets of 0.1 inch.
    box = text_box('<a:p><a:r><a:rPr lang="en-US"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>'
                   "</a:rPr><a:t>HH</a:t></a:r></a:p>").replace('id="2"', 'id="90"')
    data = deck_bytes([SlideSpec(box if owner == "slide" else "")])
    deck = Presentation.from_bytes(with_two_text_styles(data, box if owner == "master" else ""))
    if owner == "slide":
        frame, = deck.text_layout()
        assert [line.font_size for line in frame.lines] == [size]
        assert frame.height == pytest.approx(1.2 * size)
    png, pdf, _ = png_and_pdf(deck, tmp_path)
    inset = 0.1 * DPI
    for image in (png, pdf):
        ys, xs = np.nonzero(red(image))
        assert len(xs) > 50, "the text is drawn in its colour"
        # Capital H is about 0.72 of the size high.
        assert abs((ys.max() - ys.min() + 1) - 0.72 * size * DPI / 72) <= 0.1 * size * DPI / 72
        edge = xs.min() - (DPI + inset) if side == "left" else (7 * DPI - inset) - xs.max()
        assert 0 <= edge <= 10, (side, xs.min(), xs.max())  # the side bearing of H


LATIN = ("en-US", "one two three four five six seven eight nine extraordinarily ten")
ARABIC = ("ar-SA", "مرحبا بالعالم هذا نص عربي طويل بما يكفي ليلتف على سطرين في هذا الصندوق")


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("direction, alignment, words, last_line", [
    ("", "just", LATIN, "left"),
    # An explicit direction takes the text through the complex-script
    # shaping, whose runs were left out of the justification.
    (' rtl="0"', "just", LATIN, "left"),
    (' rtl="0"', "dist", LATIN, "full"),
    # The last line of right-to-left text keeps to the right.
    (' rtl="1"', "just", ARABIC, "right"),
])
def test_a_justified_line_reaches_both_edges_of_its_box(direction, alignment, words, last_line, tmp_path):
    language, text = words
    paragraph = (f'<a:p><a:pPr algn="{alignment}"{direction}/><a:r><a:rPr lang="{language}" sz="2400"><a:solidFill>'
                 f'<a:srgbClr val="FF0000"/></a:solidFill></a:rPr><a:t>{text}</a:t></a:r></a:p>')
    slide = text_box(paragraph).replace('wrap="none" anchor="t"', 'wrap="square"')
    deck = Presentation.from_bytes(deck_bytes([SlideSpec(slide)]))
    frame, = deck.text_layout()
    assert len(frame.lines) == 2
    # Each line's ink is looked for within its own band of rows: Arabic
    # letters and their dots are not one unbroken band.
    bands = [(round(line.bounds.y * DPI / 72), round((line.bounds.y + line.bounds.height) * DPI / 72))
             for line in frame.lines]
    png, pdf, _ = png_and_pdf(deck, tmp_path)
    # The box's text runs from 1.1 to 6.9 inches; the first line would end
    # short of one edge by a word unjustified.
    left, right = 1.1 * DPI, 6.9 * DPI
    for image in (png, pdf):
        ink = red(image)
        (first_left, first_right), (last_left, last_right) = (
            (xs.min(), xs.max()) for xs in (np.nonzero(ink[top:bottom])[1] for top, bottom in bands))
        assert abs(first_left - left) <= 4 and abs(first_right - right) <= 4
        reaches_left, reaches_right = abs(last_left - left) <= 4, abs(last_right - right) <= 4
        assert (reaches_left, reaches_right) == {"left": (True, False), "right": (False, True),
                                                 "full": (True, True)}[last_line]


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("direction, alignment, language, text", [
    ("0", "l", "en-US", "hello world"),
    # A right-to-left paragraph starts at the right: its margin and its
    # bullet's hanging indent count from the right edge.
    ("1", "r", "he-IL", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"),
    ("1", "just", "ar-SA", "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"),
])
def test_a_bullet_hangs_at_the_start_side_of_its_paragraph(direction, alignment, language, text, tmp_path):
    # One inch of margin, half an inch of it the bullet's hanging indent.
    paragraph = (f'<a:p><a:pPr marL="914400" indent="-457200" algn="{alignment}" rtl="{direction}">'
                 '<a:buClr><a:srgbClr val="0000FF"/></a:buClr><a:buFont typeface="Arial"/><a:buChar char="&#x25A0;"/>'
                 f'</a:pPr><a:r><a:rPr lang="{language}" sz="2400"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>'
                 f'</a:rPr><a:t>{text}</a:t></a:r></a:p>')
    slide = text_box(paragraph).replace('wrap="none" anchor="t"', 'wrap="square"')
    deck = Presentation.from_bytes(deck_bytes([SlideSpec(slide)]))
    png, pdf, _ = png_and_pdf(deck, tmp_path)
    # The box's text runs from 1.1 to 6.9 inches.
    left, right = 1.1 * DPI, 6.9 * DPI
    for image in (png, pdf):
        bullet, words = np.nonzero(blue(image))[1], np.nonzero(red(image))[1]
        if direction == "0":
            assert abs(bullet.min() - (left + DPI / 2)) <= 4 and abs(words.min() - (left + DPI)) <= 4
        else:
            assert abs(bullet.max() - (right - DPI / 2)) <= 4 and abs(words.max() - (right - DPI)) <= 4


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("margin, alignment, bulleted, bullet_at, words_at", [
    # Half an inch of hanging indent, and less margin than that: the first
    # line starts at the text area's edge, not outside the box.
    (0, "l", False, None, 0),
    (0, "ctr", False, None, "centred"),
    (0, "l", True, 0, "after bullet"),
    (0.25, "l", True, 0, 0.25),
    (0.25, "l", False, None, 0),
])
def test_a_hanging_indent_wider_than_the_margin_starts_the_first_line_at_the_text_area(
        margin, alignment, bulleted, bullet_at, words_at, tmp_path):
    bullet = ('<a:buClr><a:srgbClr val="0000FF"/></a:buClr><a:buFont typeface="Arial"/><a:buChar char="&#x25A0;"/>'
              if bulleted else '<a:buNone/>')
    paragraph = (f'<a:p><a:pPr marL="{int(margin * 914400)}" indent="-457200" algn="{alignment}">{bullet}</a:pPr>'
                 '<a:r><a:rPr lang="en-US" sz="2400"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>'
                 '</a:rPr><a:t>Poor grades</a:t></a:r></a:p>')
    deck = Presentation.from_bytes(deck_bytes([SlideSpec(text_box(paragraph))]))
    png, pdf, _ = png_and_pdf(deck, tmp_path)
    # The box's text runs from 1.1 to 6.9 inches.
    left, right = 1.1 * DPI, 6.9 * DPI
    for image in (png, pdf):
        words = np.nonzero(red(image))[1]
        if bullet_at is not None:
            marks = np.nonzero(blue(image))[1]
            assert abs(marks.min() - (left + bullet_at * DPI)) <= 3
        if words_at == "centred":
            assert abs((words.min() + words.max()) / 2 - (left + right) / 2) <= 3
        elif words_at == "after bullet":
            assert 0 < words.min() - marks.max() <= 0.2 * DPI
        else:
            assert abs(words.min() - (left + words_at * DPI)) <= 3


def slant(mask):
    """How far the ink of one upright stroke leans right over its height, as
    a share of the height: about 0 upright, about 0.1 in an italic face."""
    ys, xs = np.nonzero(mask)
    top, bottom = ys.min(), ys.max()
    band = (bottom - top) // 5
    upper = xs[ys <= top + band].mean()
    lower = xs[ys >= bottom - band].mean()
    return (upper - lower) / (bottom - top)


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("shape, italic", [
    ('<p:nvPr><p:ph type="title"/></p:nvPr>', False),
    ('<p:nvPr><p:ph idx="1"/></p:nvPr>', False),
    ('<p:nvPr/>', True),  # a text box takes the default text style alone
])
def test_titles_and_bodies_do_not_take_the_default_text_style(shape, italic, tmp_path):
    # The default text style is italic, and the master's title and body
    # styles say nothing about it: the placeholders' text is upright.
    xfrm = '' if "ph" in shape else '<a:xfrm><a:off x="914400" y="914400"/><a:ext cx="5486400" cy="1828800"/></a:xfrm>'
    text = (f'<p:sp><p:nvSpPr><p:cNvPr id="90" name="Text"/><p:cNvSpPr/>{shape}</p:nvSpPr><p:spPr>{xfrm}</p:spPr>'
            '<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:pPr marL="0" indent="0"><a:buNone/></a:pPr>'
            '<a:r><a:rPr lang="en-US" sz="9600"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:rPr>'
            '<a:t>l</a:t></a:r></a:p></p:txBody></p:sp>')
    data = deck_bytes([SlideSpec(text)])
    main = entries(data)["ppt/presentation.xml"].decode()
    level = '<a:defRPr sz="1800" kern="1200">'  # the default style's first level
    italicised = main.replace(level, level.replace(">", ' i="1">'), 1)
    assert italicised != main
    deck = Presentation.from_bytes(rewrite(data, {"ppt/presentation.xml": italicised.encode()}))
    png, pdf, _ = png_and_pdf(deck, tmp_path)
    for image in (png, pdf):
        mask = red(image)
        assert mask.sum() > 200, "the text is drawn in its colour"
        assert (slant(mask) > 0.07) if italic else abs(slant(mask)) < 0.03, slant(mask)


LINK_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink"
KEEP_TEXT_COLOUR = ('<a:extLst><a:ext uri="{A12FA001-AC4F-418D-AE19-62706E023703}">'
                    '<ahyp:hlinkClr xmlns:ahyp="http://schemas.microsoft.com/office/drawing/2018/hyperlinkcolor"'
                    ' val="tx"/></a:ext></a:extLst>')


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("run_attributes, link, colour, underlined", [
    ("", '<a:hlinkClick r:id="rIdLink"/>', red, True),
    (' u="none"', '<a:hlinkClick r:id="rIdLink"/>', red, False),
    ("", f'<a:hlinkClick r:id="rIdLink">{KEEP_TEXT_COLOUR}</a:hlinkClick>', blue, True),
    ("", '<a:hlinkClick r:id="" action="ppaction://macro?name=Go"/>', blue, False),
    ("", "", blue, False),
], ids=["link", "link not underlined", "link keeping its colour", "macro", "plain"])
def test_a_linked_run_is_drawn_in_the_themes_link_colour_and_underlined(run_attributes, link, colour,
                                                                         underlined, tmp_path):
    # Blue text whose theme's hyperlink colour is red, after a bullet that
    # hangs in the box's first inch and keeps the text's own colour.
    paragraph = (f'<a:p><a:pPr marL="914400" indent="-914400"><a:buChar char="&#x2022;"/></a:pPr>'
                 f'<a:r><a:rPr lang="en-US" sz="4000"{run_attributes}><a:solidFill><a:srgbClr val="0000FF"/>'
                 f'</a:solidFill>{link}</a:rPr><a:t>xxxx</a:t></a:r></a:p>')
    data = deck_bytes([SlideSpec(text_box(paragraph))])
    parts = entries(data)
    theme = parts["ppt/theme/theme1.xml"].decode()
    reddened = re.sub(r"<a:hlink>.*?</a:hlink>", '<a:hlink><a:srgbClr val="FF0000"/></a:hlink>', theme)
    assert reddened != theme
    slide_rels = parts["ppt/slides/_rels/slide1.xml.rels"].decode().replace(
        "</Relationships>", f'<Relationship Id="rIdLink" Type="{LINK_REL}" Target="https://example.com/"'
        ' TargetMode="External"/></Relationships>')
    deck = Presentation.from_bytes(rewrite(data, {"ppt/theme/theme1.xml": reddened.encode(),
                                                  "ppt/slides/_rels/slide1.xml.rels": slide_rels.encode()}))
    png, pdf, _ = png_and_pdf(deck, tmp_path)
    other = blue if colour is red else red
    for drawn in (png, pdf):
        bullet, image = drawn[:, :2 * DPI], drawn[:, 2 * DPI:]
        assert blue(bullet).sum() > 20 and red(bullet).sum() == 0, "the bullet is in the text's own colour"
        mask = colour(image)
        ys, xs = np.nonzero(mask)
        assert len(xs) > 200, "the text is drawn in the expected colour"
        assert other(image).sum() == 0
        # An underline is one row of ink across the whole word; the crossing
        # strokes of x glyphs never are.
        widest = mask.sum(axis=1).max()
        assert (widest > 0.9 * (xs.max() - xs.min())) == underlined, (widest, xs.max() - xs.min())


RED_OUTLINE = '<a:ln w="38100"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:ln>'
BLUE_FILL = '<a:solidFill><a:srgbClr val="0000FF"/></a:solidFill>'
RED_FILL = '<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>'


def outlined_text(run_properties, list_style=""):
    box = text_box(f'<a:p><a:r><a:rPr lang="en-US" sz="6000" b="1">{run_properties}</a:rPr>'
                   '<a:t>HHHH</a:t></a:r></a:p>')
    return box.replace("<a:lstStyle/>", list_style) if list_style else box


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("list_style, run_properties, filled", [
    ("", RED_OUTLINE + "<a:noFill/>", False),
    (f'<a:lstStyle><a:lvl1pPr><a:defRPr>{RED_OUTLINE}</a:defRPr></a:lvl1pPr></a:lstStyle>', "<a:noFill/>", False),
    ("", RED_OUTLINE + BLUE_FILL, True),
], ids=["own outline", "outline of the list style", "outline over a fill"])
def test_a_text_outline_is_stroked_round_its_glyphs(list_style, run_properties, filled, tmp_path):
    solid = png_and_pdf(Presentation.from_bytes(deck_bytes([SlideSpec(outlined_text(RED_FILL))])), tmp_path)
    deck = Presentation.from_bytes(deck_bytes([SlideSpec(outlined_text(run_properties, list_style))]))
    drawn = png_and_pdf(deck, tmp_path)
    for image, reference in zip(drawn[:2], solid[:2]):
        assert ((image.sum(axis=2) < 100)).sum() == 0, "nothing is drawn black"
        ys, xs = np.nonzero(red(image))
        rys, rxs = np.nonzero(red(reference))
        assert len(xs) > 500, "the outline is drawn in its colour"
        # Half of the 3-point stroke lies outside the glyphs.
        assert xs.min() < rxs.min() - 1 and ys.max() > rys.max() + 1
        if filled:
            assert blue(image).sum() > 500, "the fill is drawn inside the outline"
        else:
            assert blue(image).sum() == 0
            inside = red(reference) & (image.min(axis=2) > 230)
            assert inside.sum() > 200, "without a fill the glyphs' insides stay empty"


def overflowing_box(autofit):
    """Three lines of red 40-point text in a box a quarter of an inch high."""
    line = '<a:p><a:r><a:rPr lang="en-US" sz="4000"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></a:rPr>' \
           '<a:t>HHHH</a:t></a:r></a:p>'
    return ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Text"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
            '<p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="5486400" cy="228600"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>'
            f'<p:txBody><a:bodyPr wrap="none">{autofit}</a:bodyPr><a:lstStyle/>{line * 3}</p:txBody></p:sp>')


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("autofit, scale", [
    ("<a:normAutofit/>", 1.0),
    ('<a:normAutofit lnSpcReduction="20000"/>', 1.0),
    ('<a:normAutofit fontScale="50000"/>', 0.5),
], ids=["no scale", "line reduction only", "stored scale"])
def test_autofit_text_is_drawn_at_its_stored_scale(autofit, scale, tmp_path):
    # The text overflows its box: without a stored scale it is drawn at full
    # size, as wide as the same text that does not fit at all.
    widths = {}
    for kind, body in (("plain", "<a:noAutofit/>"), ("fit", autofit)):
        deck = Presentation.from_bytes(deck_bytes([SlideSpec(overflowing_box(body))]))
        png, pdf, _ = png_and_pdf(deck, tmp_path)
        for name, image in (("png", png), ("pdf", pdf)):
            xs = np.nonzero(red(image))[1]
            assert len(xs) > 100, "the text is drawn"
            widths[kind, name] = xs.max() - xs.min()
    for name in ("png", "pdf"):
        assert abs(widths["fit", name] / widths["plain", name] - scale) < 0.04, widths


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("baseline, height_ratio", [
    (30000, 2 / 3),
    (-25000, 2 / 3),
    (0, 1.0),
])
def test_a_superscript_or_subscript_is_drawn_smaller_and_moved(baseline, height_ratio, tmp_path):
    # A red H at 72 points, then a blue H raised or lowered by `baseline`
    # thousandths of a percent of the same size.
    paragraph = ('<a:p><a:r><a:rPr lang="en-US" sz="7200"><a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>'
                 f'</a:rPr><a:t>H</a:t></a:r><a:r><a:rPr lang="en-US" sz="7200" baseline="{baseline}">'
                 '<a:solidFill><a:srgbClr val="0000FF"/></a:solidFill></a:rPr><a:t>H</a:t></a:r></a:p>')
    deck = Presentation.from_bytes(deck_bytes([SlideSpec(text_box(paragraph))]))
    png, pdf, _ = png_and_pdf(deck, tmp_path)
    for image in (png, pdf):
        red_rows = np.nonzero(red(image).any(axis=1))[0]
        blue_rows = np.nonzero(blue(image).any(axis=1))[0]
        assert len(red_rows) > 20 and len(blue_rows) > 10, "both letters are drawn"
        ratio = (blue_rows.max() - blue_rows.min() + 1) / (red_rows.max() - red_rows.min() + 1)
        assert abs(ratio - height_ratio) < 0.06, ratio
        # The letters stand on the baseline; the script's is moved by its
        # share of the run's own 72 points.
        shift = (red_rows.max() - blue_rows.max()) * 72 / DPI
        assert abs(shift - 72 * baseline / 100000) <= 2, shift


def solid_png(rgb, size):
    out = io.BytesIO()
    Image.new("RGB", size, rgb).save(out, format="PNG")
    return out.getvalue()


IMAGE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image"
PICTURE_BULLET = '<a:buSzPct val="100000"/><a:buBlip><a:blip r:embed="rIdPic"/></a:buBlip>'
BLUE_TEXT = '<a:r><a:rPr lang="en-US" sz="7200"><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill></a:rPr><a:t>x</a:t></a:r>'


def add_relationship(rels_xml, target):
    return rels_xml.replace(b"</Relationships>",
                            f'<Relationship Id="rIdPic" Type="{IMAGE}" Target="{target}"/></Relationships>'.encode())


def picture_bullet_deck(owner):
    """A 72-point blue x after a picture bullet, hanging in the first inch:
    the slide's own bullet in a text box, or the layout's or the master's,
    which the slide's body placeholder inherits (their id names a red
    picture, the same id of the parts below them a green one), or one whose
    id names nothing or a metafile, which no back-end draws."""
    if owner in ("layout", "master"):
        body = ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Body"/><p:cNvSpPr/><p:nvPr><p:ph idx="1"/></p:nvPr></p:nvSpPr>'
                '<p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="5486400" cy="1828800"/></a:xfrm></p:spPr>'
                '<p:txBody><a:bodyPr wrap="none"/><a:lstStyle/><a:p><a:pPr marL="914400" indent="-914400"/>'
                f'{BLUE_TEXT}</a:p></p:txBody></p:sp>')
    else:
        body = text_box(f'<a:p><a:pPr marL="914400" indent="-914400"><a:buClr><a:srgbClr val="FF0000"/></a:buClr>'
                        f'{PICTURE_BULLET}</a:pPr>{BLUE_TEXT}</a:p>')
    data = deck_bytes([SlideSpec(body, layout=2)])
    parts = entries(data)
    types = parts["[Content_Types].xml"]
    if b'Extension="png"' not in types:
        types = types.replace(b"<Default ", b'<Default Extension="png" ContentType="image/png"/><Default ', 1)
    # A red picture twice as wide as tall, and a green one.
    changes = {"[Content_Types].xml": types, "ppt/media/red.png": solid_png((255, 0, 0), (16, 8)),
               "ppt/media/green.png": solid_png((0, 160, 0), (8, 8))}
    slide_rels = "ppt/slides/_rels/slide1.xml.rels"
    if owner == "metafile":
        changes["[Content_Types].xml"] = types.replace(
            b"<Default ", b'<Default Extension="emf" ContentType="image/x-emf"/><Default ', 1)
        changes["ppt/media/clip.emf"] = b"\x01\x00\x00\x00" + bytes(84)
        changes[slide_rels] = add_relationship(parts[slide_rels], "../media/clip.emf")
    if owner == "slide":
        changes[slide_rels] = add_relationship(parts[slide_rels], "../media/red.png")
    elif owner == "layout":
        changes[slide_rels] = add_relationship(parts[slide_rels], "../media/green.png")
        layout = parts["ppt/slideLayouts/slideLayout2.xml"].decode()
        at = layout.index('<p:ph idx="1"/>')
        layout = layout[:at] + layout[at:].replace(
            "<a:lstStyle/>", f"<a:lstStyle><a:lvl1pPr>{PICTURE_BULLET}</a:lvl1pPr></a:lstStyle>", 1)
        layout_rels = "ppt/slideLayouts/_rels/slideLayout2.xml.rels"
        changes["ppt/slideLayouts/slideLayout2.xml"] = layout.encode()
        changes[layout_rels] = add_relationship(parts[layout_rels], "../media/red.png")
    elif owner == "master":
        # The master's body style, with decoys of the same id in the slide's
        # and the layout's relationships.
        layout_rels = "ppt/slideLayouts/_rels/slideLayout2.xml.rels"
        changes[slide_rels] = add_relationship(parts[slide_rels], "../media/green.png")
        changes[layout_rels] = add_relationship(parts[layout_rels], "../media/green.png")
        master = parts["ppt/slideMasters/slideMaster1.xml"].decode()
        style = master.index("<p:bodyStyle>")
        master = master[:style] + re.sub(r'<a:buFont typeface="Arial"/>\s*<a:buChar char="&#8226;"/>',
                                         PICTURE_BULLET, master[style:], count=1)
        master_rels = "ppt/slideMasters/_rels/slideMaster1.xml.rels"
        changes["ppt/slideMasters/slideMaster1.xml"] = master.encode()
        changes[master_rels] = add_relationship(parts[master_rels], "../media/red.png")
    return rewrite(data, changes)


# A picture bullet whose part is empty is named as one of a single byte is,
# by its part, never by an internal key.
@pytest.mark.parametrize("data", [b"", b"x"], ids=["empty", "one-byte"])
def test_a_picture_bullet_of_no_bytes_is_named_as_one_of_a_byte(data):
    deck = Presentation.from_bytes(rewrite(picture_bullet_deck("slide"), {"ppt/media/red.png": data}))
    line = "slide 1: picture /ppt/media/red.png is left out: its bytes are in no picture format"
    for diagnostics in (deck.render_slide_to_png_with_diagnostics(0, dpi=36)[1], deck.to_pdf_with_diagnostics()[1]):
        assert list(diagnostics) == [line]


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("owner, note", [
    ("slide", None),
    ("layout", None),
    ("master", None),
    ("missing", "picture bullet `rIdPic` of the slide names no picture: drawn as U+2022"),
    ("metafile", "picture bullet `rIdPic` of the slide is an image/x-emf picture: drawn as U+2022"),
])
def test_a_picture_bullet_is_drawn_from_its_own_parts_picture(owner, note, tmp_path):
    deck = Presentation.from_bytes(picture_bullet_deck(owner))
    png, pdf, diagnostics = png_and_pdf(deck, tmp_path)
    assert (note in diagnostics) if note else not any("picture bullet" in d for d in diagnostics), diagnostics
    inch = DPI
    boxes = []
    for image in (png, pdf):
        bullet = image[inch:3 * inch, inch:2 * inch]
        greens = (bullet[:, :, 1] > 120) & (bullet[:, :, 0] < 90)
        assert not greens.any(), "the slide's picture of the same id is not the layout's"
        ys, xs = np.nonzero(red(bullet))
        assert len(xs) > 100, "the bullet is drawn in the first inch"
        box = (ys.max() - ys.min() + 1, xs.max() - xs.min() + 1)
        if note:
            # The stand-in is a dot in the bullet's colour.
            assert 0.6 < len(xs) / (box[0] * box[1]) < 0.9
        else:
            # The whole picture, solid and undistorted: twice as wide as tall,
            # about as tall as a capital of the 72-point text.
            assert len(xs) / (box[0] * box[1]) > 0.95
            assert abs(box[1] / box[0] - 2) < 0.15, box
            assert 0.6 * inch < box[1] < 0.8 * inch
        # The text follows the bullet, after the hanging indent.
        ys, xs = np.nonzero(blue(image))
        assert xs.min() >= 2 * inch - 2
        boxes.append(box)
    assert abs(boxes[0][0] - boxes[1][0]) <= 2 and abs(boxes[0][1] - boxes[1][1]) <= 2
