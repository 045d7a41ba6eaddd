"""What readers copy from the PDF: pdftotext, which takes a span's
ActualText where there is one, and pdfminer, which takes each glyph's
ToUnicode text and ignores spans. A cluster drawn in several glyphs reads
once, a mark on its letter opens no gap that reads as a space, and
right-to-left lines read in their own order, with digits and Latin inside,
in text boxes, table cells, notes pages, handouts and chart labels, spaced,
distributed, turned by right angles or set vertical, and in archival
output, where no missing glyph is shown, with the characters no face has."""

import collections
import shutil
import subprocess

import pytest

from quarn import Presentation
from slide_decks import SlideSpec, deck_bytes
from test_chart_label_text import SOURCES, chart_deck
from test_list_numbers import notes_shapes, table_cell, text_box

PDFTOTEXT = shutil.which("pdftotext")
pdfminer = pytest.importorskip("pdfminer.high_level", reason="pdfminer.six is not installed")
needs_poppler = pytest.mark.skipif(PDFTOTEXT is None, reason="poppler-utils are not installed")

# Clusters that a face draws in several glyphs, some before their base; a
# stressed Russian word, its mark a zero-advance glyph of a fallback face.
CLUSTERS = {
    "telugu": ("శ్రీ", "te-IN"),
    "sinhala": ("ශ්\u200dරී", "si-LK"),
    "tamil": ("மொழி", "ta-IN"),
    "thai": ("น้ำ", "th-TH"),
    "russian": ("за\u0301мок замо\u0301к", "ru-RU"),
}
# Right-to-left lines with digits and Latin between their words.
RIGHT_TO_LEFT = {
    "hebrew": ("שלום 2023 עולם ABC", "he-IL"),
    "arabic": ("مرحبا 2023 بكم ABC", "ar-SA"),
    "persian": ("کتاب ۱۲ فارسی", "fa-IR"),
    "syriac": ("ܫܠܡܐ 12 ܥܠܡܐ", "syr-SY"),
}
# Characters that one glyph of their face draws: Persian keheh and yeh,
# which Noto Sans Arabic draws as Arabic kaf and alef maksura where they
# join; a presentation form typed as such beside the letter it is a form
# of; a zero-width non-joiner, which the face draws as a zero-width space,
# in a line with spaces of its own.
SHARED_GLYPHS = {
    "kaf and keheh": (["كتاب", "کتاب"], "fa-IR"),
    "alef maksura and yeh": (["على", "علی"], "fa-IR"),
    "a presentation form": (["\ufe8e", "ماما"], "ar-SA"),
    "a non-joiner": (["سلام", "کتاب\u200cها خوب"], "fa-IR"),
}
# Right-to-left lines of words alone, which pdftotext reads exactly as typed,
# each space where it stands; Urdu's alef with madda is drawn as a letter
# and a raised mark.
WORDS = {
    "arabic": ("مرحبا بالعالم", "ar-SA"),
    "hebrew": ("שלום לכולם", "he-IL"),
    "persian": ("سلام دوستان عزیز", "fa-IR"),
    "urdu": ("خوش آمدید دوستو", "ur-PK"),
    "syriac": ("ܫܠܡܐ ܥܠܡܐ", "syr-SY"),
}
# How a line is set: its character spacing and alignment, its box's turn
# (degrees) and text direction.
SETTINGS = {
    "spaced": (300, "r", 0, None),
    "spaced closer": (-300, "r", 0, None),
    "distributed": (None, "dist", 0, None),
    "distributed and spaced": (200, "dist", 0, None),
    "turned 90": (None, "r", 90, None),
    "turned 180": (None, "r", 180, None),
    "turned 270 and spaced": (300, "r", 270, None),
    "vertical": (None, "r", 0, "vert"),
    "vertical 270 and distributed": (None, "dist", 0, "vert270"),
    "east asian vertical": (None, "r", 0, "eaVert"),
}
# pdftotext puts embedding controls round the pieces of a right-to-left
# line, with the spaces beside them where its layout has them: a line is
# compared by its characters in order, the controls and spaces left out.
EMBEDDING = dict.fromkeys(map(ord, "\u200e\u200f\u202a\u202b\u202c\u202d\u202e \t"))


def paragraph(text, language, rtl=False, numbered=False, size=2800, indent=457200, spacing=None, align="r"):
    """A paragraph whose number, if any, hangs by `indent` EMU, its run
    spaced by `spacing` hundredths of a point."""
    direction = f' rtl="1" algn="{align}"' if rtl else ""
    number = '<a:buAutoNum type="arabicPeriod"/>' if numbered else ""
    spaced = f' spc="{spacing}"' if spacing is not None else ""
    properties = f'<a:pPr marL="{indent}" indent="-{indent}"{direction}>{number}</a:pPr>'
    return (f'<a:p>{properties}<a:r><a:rPr lang="{language}" sz="{size}"{spaced}/><a:t>{text}</a:t></a:r>'
            '</a:p>')


def turned_box(paragraphs, rotation=0, vert=None):
    """A text box 4 inches square amid the slide, turned by `rotation`
    degrees, its text set in direction `vert`."""
    turn = f' rot="{rotation * 60000}"' if rotation else ""
    direction = f' vert="{vert}"' if vert else ""
    return ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Text 2"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
            f'<p:spPr><a:xfrm{turn}><a:off x="4267200" y="1600200"/><a:ext cx="3657600" cy="3657600"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>'
            f'<p:txBody><a:bodyPr wrap="square" anchor="t"{direction}/><a:lstStyle/>{paragraphs}</p:txBody></p:sp>')


def pdftotext_pages(data, tmp_path):
    path = tmp_path / "read.pdf"
    path.write_bytes(data)
    text = subprocess.run([PDFTOTEXT, str(path), "-"], check=True, capture_output=True, text=True).stdout
    return [[squeezed(line) for line in page.splitlines()] for page in text.split("\f")[:-1]]


def squeezed(text):
    return text.translate(EMBEDDING)


def exact_lines(data, tmp_path):
    """pdftotext's lines of each page, the embedding controls left out."""
    controls = dict.fromkeys(map(ord, "\u200e\u200f\u202a\u202b\u202c\u202d\u202e"))
    path = tmp_path / "exact.pdf"
    path.write_bytes(data)
    text = subprocess.run([PDFTOTEXT, str(path), "-"], check=True, capture_output=True, text=True).stdout
    return [[line.translate(controls).strip() for line in page.splitlines()] for page in text.split("\f")[:-1]]


def pdfminer_pages(data, tmp_path):
    path = tmp_path / "mined.pdf"
    path.write_bytes(data)
    return pdfminer.extract_text(str(path)).split("\f")[:-1]


def letters(text):
    """How often each character that is not a space or a digit occurs."""
    return collections.Counter(c for c in text if not c.isspace() and not c.isdigit())


def assert_reads(data, expected, tmp_path, copies=1, rtl=False):
    """Each page of `data` shows its text of `expected` `copies` times:
    pdftotext reads it as a line of its own each time; pdfminer, which
    reads a right-to-left line as it is drawn, reads a left-to-right one
    as a line too, and any line with every letter as often as it is
    written, none doubled."""
    read = pdftotext_pages(data, tmp_path)
    mined = pdfminer_pages(data, tmp_path)
    assert len(read) == len(mined) == len(expected)
    for text, lines, page in zip(expected, read, mined):
        assert lines.count(squeezed(text)) == copies, (text, lines)
        if not rtl:
            assert [line.strip() for line in page.splitlines()].count(text) == copies, (text, page)
        page_letters = letters(page)
        for letter, count in letters(text).items():
            assert page_letters[letter] == copies * count, (text, letter, page)


def linked(data, slides):
    """The deck with the first run of each of `slides` linked."""
    prs = Presentation.from_bytes(data)
    for index in slides:
        prs.slides[index].shapes[0].text_frame.paragraphs[0].runs[0].hyperlink.address = "https://example.com/"
    return prs.to_bytes()


@needs_poppler
@pytest.mark.parametrize("place", ["text box", "linked", "numbered", "table cell"])
def test_a_cluster_reads_once_and_a_mark_opens_no_gap_on_slides_and_handouts(place, tmp_path):
    texts = list(CLUSTERS.values())
    shapes = {"text box": lambda t, lang: text_box(paragraph(t, lang)),
              "linked": lambda t, lang: text_box(paragraph(t, lang)),
              "numbered": lambda t, lang: text_box(paragraph(t, lang, numbered=True)),
              "table cell": lambda t, lang: table_cell(paragraph(t, lang, size=1800))}[place]
    data = deck_bytes([SlideSpec(shapes(t, lang)) for t, lang in texts])
    if place == "linked":
        data = linked(data, range(len(texts)))
    expected = ["1. " + t if place == "numbered" else t for t, _ in texts]
    prs = Presentation.from_bytes(data)
    assert_reads(prs.to_pdf(), expected, tmp_path)
    assert_reads(prs.to_handout_pdf(1), expected, tmp_path)


@needs_poppler
@pytest.mark.parametrize("rtl", [False, True], ids=["clusters", "right to left"])
def test_notes_pages_read_their_slide_and_their_notes(rtl, tmp_path):
    # A notes page shows its slide above its notes: the text twice.
    texts = list((RIGHT_TO_LEFT if rtl else CLUSTERS).values())
    size = 2000 if rtl else 2800
    data = deck_bytes([SlideSpec(text_box(paragraph(t, lang, rtl, size=size)),
                                 notes=notes_shapes(paragraph(t, lang, rtl, size=size))) for t, lang in texts])
    data = linked(data, range(len(texts)))
    assert_reads(Presentation.from_bytes(data).to_notes_pdf(), [t for t, _ in texts], tmp_path, copies=2, rtl=rtl)


@needs_poppler
@pytest.mark.parametrize("place", ["text box", "numbered", "table cell"])
def test_right_to_left_lines_read_in_their_own_order(place, tmp_path):
    texts = list(RIGHT_TO_LEFT.values())
    shapes = {"text box": lambda t, lang: text_box(paragraph(t, lang, rtl=True, size=2000)),
              # A number so close to its text that pdftotext keeps it on its line.
              "numbered": lambda t, lang: text_box(paragraph(t, lang, rtl=True, numbered=True, size=2000,
                                                             indent=228600)),
              "table cell": lambda t, lang: table_cell(paragraph(t, lang, rtl=True, size=1800))}[place]
    prs = Presentation.from_bytes(deck_bytes([SlideSpec(shapes(t, lang)) for t, lang in texts]))
    # A right-to-left number reads as written, at its line's start.
    expected = ["1. " + t if place == "numbered" else t for t, _ in texts]
    assert_reads(prs.to_pdf(), expected, tmp_path, rtl=True)
    assert_reads(prs.to_handout_pdf(1), expected, tmp_path, rtl=True)


@needs_poppler
def test_chart_labels_read_once_and_in_their_own_order(tmp_path):
    ltr = [t for t, _ in CLUSTERS.values()]
    rtl = [t for t, _ in RIGHT_TO_LEFT.values()] + ["שלום (עולם)", "מחיר ABC טוב"]
    data = Presentation.from_bytes(chart_deck([(t, SOURCES["category"]) for t in ltr + rtl])).to_pdf()
    # Each page holds the chart's other labels too: its tick values and
    # the second category, "b".
    read, mined = pdftotext_pages(data, tmp_path), pdfminer_pages(data, tmp_path)
    for k, text in enumerate(ltr + rtl):
        assert squeezed(text) in read[k], (text, read[k])
        if k < len(ltr):
            assert text in [line.strip() for line in mined[k].splitlines()], (text, mined[k])
        page_letters = letters(mined[k])
        for letter, count in letters(text).items():
            assert page_letters[letter] == count + (letter == "b"), (text, letter, mined[k])


@needs_poppler
@pytest.mark.parametrize("text", ["ߒߞߏ 12 ߞߊ߲", "ࠀࠁࠂ ࠃࠄ", "𞤀𞤁𞤂 𞤃𞤄"])
def test_right_to_left_scripts_readers_do_not_turn_read_in_order(text, tmp_path):
    # pdftotext reads N'Ko, Samaritan and Adlam left to right as drawn, so
    # their line's text is given in reading order.
    prs = Presentation()
    slide = prs.slides.add_slide(prs.slide_layouts[6])
    from quarn import Inches  # noqa: PLC0415
    slide.shapes.add_textbox(Inches(1), Inches(1), Inches(8), Inches(1)).text_frame.text = text
    (lines,) = pdftotext_pages(prs.to_pdf(), tmp_path)
    assert squeezed(text) in lines


@needs_poppler
@pytest.mark.parametrize("name", SHARED_GLYPHS)
@pytest.mark.parametrize("order", ["as listed", "reversed"])
def test_a_glyph_of_several_characters_reads_as_the_one_it_draws_there(name, order, tmp_path):
    # Each slide reads as typed whatever the other slide draws with the
    # same glyph, in every member, as it does alone.
    texts, language = SHARED_GLYPHS[name]
    texts = texts if order == "as listed" else texts[::-1]
    data = deck_bytes([SlideSpec(text_box(paragraph(t, language, rtl=True, size=2000)),
                                 notes=notes_shapes(paragraph(t, language, rtl=True, size=2000))) for t in texts])
    prs = Presentation.from_bytes(data)
    for member in (prs.to_pdf(), prs.to_pdfa("pdfa-2b"), prs.to_handout_pdf(1)):
        assert_reads(member, texts, tmp_path, rtl=True)
    assert_reads(prs.to_notes_pdf(), texts, tmp_path, copies=2, rtl=True)


@needs_poppler
@pytest.mark.parametrize("setting", SETTINGS)
def test_right_to_left_lines_spaced_distributed_turned_or_vertical_read_whole_in_their_order(setting, tmp_path):
    spacing, align, rotation, vert = SETTINGS[setting]
    texts = list(RIGHT_TO_LEFT.values()) + list(WORDS.values())
    slides = [SlideSpec(turned_box(paragraph(t, lang, rtl=True, size=2000, spacing=spacing, align=align),
                                   rotation, vert)) for t, lang in texts]
    data = Presentation.from_bytes(deck_bytes(slides)).to_pdf()
    assert_reads(data, [t for t, _ in texts], tmp_path, rtl=True)
    # Readers take no gap the spacing opened for a space, and find the
    # spaces between the words where they stand.
    pages = exact_lines(data, tmp_path)[len(RIGHT_TO_LEFT):]
    for (text, _), lines in zip(WORDS.values(), pages):
        assert text in lines, (text, lines)


@needs_poppler
@pytest.mark.parametrize("profile", ["pdfa-2b", "pdfa-3b"])
def test_an_archival_line_keeps_the_text_of_a_character_no_face_has(profile, tmp_path):
    # Archival output shows no missing glyph; the line reads its text all
    # the same, in every reader: right to left, left to right, alone, and on
    # a slant, where the line keeps its span.
    texts = [("مبروك 🎉", "ar-SA", True), ("🎉 מזל טוב", "he-IL", True), ("שלום \u0378 עולם", "he-IL", True),
             ("🎉", "en-US", False), ("🎉", "he-IL", True)]
    prs = Presentation.from_bytes(deck_bytes([SlideSpec(text_box(paragraph(t, lang, rtl=rtl, size=2000)))
                                              for t, lang, rtl in texts]))
    assert_reads(prs.to_pdfa(profile), [t for t, *_ in texts], tmp_path, rtl=True)
    # On a slant readers take the glyphs one by one, in whatever order.
    slanted = "🎉 מזל טוב"
    prs = Presentation.from_bytes(deck_bytes([SlideSpec(turned_box(paragraph(slanted, "he-IL", rtl=True), 30))]))
    data = prs.to_pdfa(profile)
    read, = pdftotext_pages(data, tmp_path)
    mined, = pdfminer_pages(data, tmp_path)
    assert letters("".join(read)) == letters(mined) == letters(slanted), (read, mined)
