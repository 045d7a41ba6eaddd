"""Automatic numbers of lists in both directions: a right-to-left paragraph
shows its number in that direction (".12" for "12.", "(12" for "12)", the
bracket mirrored) at its right, in every member that draws a page and in
every place that holds text, while the PDF's text still reads the number
as written; left-to-right lists stay as they were."""

import io
import re
import shutil
import subprocess

import pytest

from quarn import Presentation
from quarn import _quarn_testing as testing
from slide_decks import SlideSpec, deck_bytes

Image = pytest.importorskip("PIL.Image")
np = pytest.importorskip("numpy")

PDFTOPPM = shutil.which("pdftoppm")
PDFTOTEXT = shutil.which("pdftotext")
DPI = 96
HEBREW = "\u05e9\u05dc\u05d5\u05dd"
ARABIC = "\u0645\u0631\u062d\u0628\u0627"

# Scheme, the number 12 as written, and as a right-to-left paragraph shows
# it. Schemes without a form of their own count in decimal with a period.
SCHEMES = [
    ("arabicPeriod", "12.", ".12"),
    ("arabicParenR", "12)", "(12"),
    ("arabicParenBoth", "(12)", "(12)"),
    ("arabicPlain", "12", "12"),
    ("alphaLcPeriod", "l.", ".l"),
    ("alphaUcParenR", "L)", "(L"),
    ("romanUcPeriod", "XII.", ".XII"),
    ("romanLcParenBoth", "(xii)", "(xii)"),
    ("hebrew2Minus", "12.", ".12"),
    ("arabic1Minus", "12.", ".12"),
    ("thaiAlphaPeriod", "12.", ".12"),
]


def numbered(text, scheme="arabicPeriod", rtl=False, size=2000, language="en-US"):
    """A paragraph numbered from 12 in red, its text blue, the number in a
    hanging indent of an inch; right to left it is aligned right, as
    authoring programs write it."""
    direction = ' rtl="1" algn="r"' if rtl else ""
    return (f'<a:p><a:pPr marL="914400" indent="-914400"{direction}><a:buClr><a:srgbClr val="FF0000"/>'
            f'</a:buClr><a:buAutoNum type="{scheme}" startAt="12"/></a:pPr><a:r><a:rPr lang="{language}" '
            f'sz="{size}"><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill></a:rPr><a:t>{text}</a:t>'
            '</a:r></a:p>')


def body(paragraphs):
    return f'<a:bodyPr wrap="square" anchor="t"/><a:lstStyle/>{paragraphs}'


def text_box(paragraphs, shape_id=2, x=914400):
    """A text box one inch from the top, 4 inches wide and 4 tall."""
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{shape_id}" name="Text {shape_id}"/><p:cNvSpPr txBox="1"/><p:nvPr/>'
            f'</p:nvSpPr><p:spPr><a:xfrm><a:off x="{x}" y="914400"/><a:ext cx="3657600" cy="3657600"/></a:xfrm>'
            f'<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr><p:txBody>{body(paragraphs)}</p:txBody></p:sp>')


def table_cell(paragraphs):
    """A table of one cell, 4 inches wide."""
    return ('<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="Table"/><p:cNvGraphicFramePr/><p:nvPr/>'
            '</p:nvGraphicFramePr><p:xfrm><a:off x="914400" y="914400"/><a:ext cx="3657600" cy="914400"/></p:xfrm>'
            '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl><a:tblPr/>'
            '<a:tblGrid><a:gridCol w="3657600"/></a:tblGrid><a:tr h="914400"><a:tc><a:txBody>'
            f'{body(paragraphs)}</a:txBody><a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData></a:graphic>'
            '</p:graphicFrame>')


def notes_shapes(paragraphs):
    """A notes slide's slide image and its notes."""
    return ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Slide Image"/><p:cNvSpPr/><p:nvPr><p:ph type="sldImg" idx="2"/>'
            '</p:nvPr></p:nvSpPr><p:spPr/></p:sp>'
            '<p:sp><p:nvSpPr><p:cNvPr id="3" name="Notes"/><p:cNvSpPr/><p:nvPr><p:ph type="body" idx="3"/>'
            f'</p:nvPr></p:nvSpPr><p:spPr/><p:txBody>{body(paragraphs)}</p:txBody></p:sp>')


def pixels(data):
    with Image.open(io.BytesIO(data)) as image:
        return np.asarray(image.convert("RGB")).astype(int)


def red(image):
    return (image[:, :, 0] > 180) & (image[:, :, 1] < 90) & (image[:, :, 2] < 90)


def period_side(image):
    """Which end of the page's one red number its period stands at, seen
    from its glyphs, the columns of red ink between columns of none: the
    period is the glyph whose ink starts lowest. None when nothing is red."""
    mask = red(image)
    columns = np.nonzero(mask.any(axis=0))[0]
    if len(columns) == 0:
        return None
    glyphs = np.split(columns, np.nonzero(np.diff(columns) > 1)[0] + 1)
    assert len(glyphs) == 3, "a period and two digits"
    tops = [np.nonzero(mask[:, g].any(axis=1))[0].min() for g in glyphs]
    lowest = int(np.argmax(tops))
    assert lowest in (0, len(glyphs) - 1), "the period stands at one end of the number"
    return "left" if lowest == 0 else "right"


def pdf_pages(data, tmp_path, name):
    path = tmp_path / f"{name}.pdf"
    path.write_bytes(data)
    subprocess.run([PDFTOPPM, "-r", str(DPI), "-png", str(path), str(tmp_path / name)], check=True,
                   capture_output=True)
    images = sorted(tmp_path.glob(f"{name}-*.png"), key=lambda p: int(p.stem.rsplit("-", 1)[1]))
    return [pixels(p.read_bytes()) for p in images]


def pdf_numbers(data, tmp_path, name="text"):
    """Per page, the numbers of the PDF's text as pdftotext reads it in the
    content's order (its own reordering of right-to-left lines would move a
    closing bracket of any text)."""
    path = tmp_path / f"{name}.pdf"
    path.write_bytes(data)
    text = subprocess.run([PDFTOTEXT, "-raw", str(path), "-"], check=True, capture_output=True,
                          text=True).stdout
    return [re.findall(r"[()0-9A-Za-z.]+", page) for page in text.split("\f")[:-1]]


def drawn_numbers(data, words, kind="slides"):
    """Per page, the texts and glyphs of the runs drawn that are not the
    paragraphs' own words."""
    return [[(text, glyphs) for text, _, glyphs in page if text not in words]
            for page in testing.drawn_text_runs(data, kind)]


def test_every_scheme_shows_its_number_in_its_paragraphs_direction(tmp_path):
    ltr = "".join(numbered("Text", scheme) for scheme, _, _ in SCHEMES)
    rtl = "".join(numbered(HEBREW, scheme, rtl=True, language="he-IL") for scheme, _, _ in SCHEMES)
    data = deck_bytes([SlideSpec(text_box(ltr)), SlideSpec(text_box(rtl))])
    left, right = drawn_numbers(data, {"Text", HEBREW})
    assert [text for text, _ in left] == [written for _, written, _ in SCHEMES]
    assert [text for text, _ in right] == [shown for _, _, shown in SCHEMES]
    # The glyphs are those of the left-to-right numbers, reordered: the
    # bracket after a number is drawn with the opening bracket's glyph.
    glyph = {}
    for text, glyphs in left:
        glyph.update(zip(text, glyphs))
    for text, glyphs in right:
        assert glyphs == tuple(glyph[c] for c in text)
    if PDFTOTEXT is not None:
        # A reader of the PDF takes each number as written, in both
        # directions: the glyphs' order is the drawing's, not the text's.
        expected = sorted(written for _, written, _ in SCHEMES)
        assert [sorted(page) for page in pdf_numbers(Presentation.from_bytes(data).to_pdf(), tmp_path)] == [
            sorted(["Text"] * len(SCHEMES) + expected), expected]


@pytest.mark.parametrize("text, language", [(ARABIC, "ar-SA"), ("Text in English", "en-US"), ("3 apples", "en-US")],
                         ids=["arabic", "latin", "digits"])
def test_a_right_to_left_number_stands_apart_at_the_right(text, language):
    # The number leads its paragraph from the right whatever the text's
    # first letters, and its digits never join digits of the text.
    ltr, rtl = (text_box(numbered(text, rtl=rtl, language=language)) for rtl in (False, True))
    data = deck_bytes([SlideSpec(ltr), SlideSpec(rtl)])
    words = {text, " ", *text.split()}
    assert [[t for t, _ in page] for page in drawn_numbers(data, words)] == [["12."], [".12"]]
    prs = Presentation.from_bytes(data)
    (left,), (right,) = (frame.lines for frame in prs.text_layout())
    assert left.text == right.text == text
    # The right-to-left line is the left-to-right one mirrored in its box.
    box_left, box_right = 72 + 7.2, 72 + 4 * 72 - 7.2
    assert right.bounds.x == pytest.approx(box_left + box_right - (left.bounds.x + left.bounds.width))
    assert right.bounds.width == pytest.approx(left.bounds.width)
    for side, image in zip(("right", "left"), prs.render_all_slides(DPI)):
        assert period_side(pixels(image)) == side
        ink = np.nonzero(red(pixels(image)).any(axis=0))[0]
        # Left to right the number starts at the box's edge; right to left
        # it ends there.
        edge = ink.min() if side == "right" else ink.max()
        assert abs(edge - (box_left if side == "right" else box_right) * DPI / 72) <= 3


def places_deck():
    """Slides of one red number each: left to right in a text box, right to
    left in a text box and in a table cell; then a slide without one whose
    notes hold a right-to-left number."""
    return deck_bytes([
        SlideSpec(text_box(numbered("Text", size=4000))),
        SlideSpec(text_box(numbered(ARABIC, rtl=True, size=4000, language="ar-SA"))),
        SlideSpec(table_cell(numbered(ARABIC, rtl=True, size=4000, language="ar-SA"))),
        SlideSpec(text_box(f'<a:p><a:r><a:rPr lang="en-US"/><a:t>{ARABIC}</a:t></a:r></a:p>'),
                  notes=notes_shapes(numbered(HEBREW, rtl=True, size=4000, language="he-IL"))),
    ])


# Per page, where the period of its red number stands. Notes pages show
# their slide, number and all, above the notes.
SLIDES = ["right", "left", "left", None]
NOTES = ["right", "left", "left", "left"]

IMAGES = [
    ("render_slide_to_png", lambda p: [p.render_slide_to_png(i, DPI) for i in range(4)], SLIDES),
    ("render_slide_to_png_with_diagnostics",
     lambda p: [p.render_slide_to_png_with_diagnostics(i, DPI)[0] for i in range(4)], SLIDES),
    ("render_all_slides", lambda p: p.render_all_slides(DPI), SLIDES),
    ("render_all_slides_with_diagnostics", lambda p: p.render_all_slides_with_diagnostics(DPI)[0], SLIDES),
    ("render_slides", lambda p: p.render_slides(dpi=DPI), SLIDES),
    ("render_all_notes", lambda p: p.render_all_notes(DPI), NOTES),
    ("render_all_notes_with_diagnostics", lambda p: p.render_all_notes_with_diagnostics(DPI)[0], NOTES),
    ("render_all_handouts", lambda p: p.render_all_handouts(1, DPI), SLIDES),
]
PDFS = [
    ("to_pdf", lambda p: p.to_pdf(), SLIDES),
    ("to_pdf_with_diagnostics", lambda p: p.to_pdf_with_diagnostics()[0], SLIDES),
    ("to_pdfa", lambda p: p.to_pdfa("pdfa-2b"), SLIDES),
    ("to_notes_pdf", lambda p: p.to_notes_pdf(), NOTES),
    ("to_notes_pdf_with_diagnostics", lambda p: p.to_notes_pdf_with_diagnostics()[0], NOTES),
    ("to_handout_pdf", lambda p: p.to_handout_pdf(1), SLIDES),
]


@pytest.mark.parametrize("member, render, sides", IMAGES, ids=[m for m, _, _ in IMAGES])
def test_every_image_member_draws_right_to_left_numbers_so(member, render, sides):
    images = render(Presentation.from_bytes(places_deck()))
    assert [period_side(pixels(image)) for image in images] == sides


@pytest.mark.skipif(PDFTOPPM is None or PDFTOTEXT is None, reason="poppler-utils are not installed")
@pytest.mark.parametrize("member, render, sides", PDFS, ids=[m for m, _, _ in PDFS])
def test_every_pdf_member_draws_right_to_left_numbers_so_and_reads_them_as_written(member, render, sides,
                                                                                    tmp_path):
    data = render(Presentation.from_bytes(places_deck()))
    assert [period_side(image) for image in pdf_pages(data, tmp_path, "pages")] == sides
    for side, numbers in zip(sides, pdf_numbers(data, tmp_path)):
        assert ("12." in numbers) == (side is not None) and ".12" not in numbers


def test_the_drawn_numbers_of_every_place():
    # Notes pages also draw their date and page number.
    data = places_deck()
    words = {"Text", ARABIC, HEBREW}
    assert [[t for t, _ in page if "12" in t] for page in drawn_numbers(data, words)] == [
        ["12."], [".12"], [".12"], []]
    assert [[t for t, _ in page if "12" in t] for page in drawn_numbers(data, words, "notes")] == [
        ["12."], [".12"], [".12"], [".12"]]
