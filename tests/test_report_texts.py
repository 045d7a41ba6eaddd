"""The texts quarn writes for the caller (diagnostics, reports, validation
issues, error messages) are str even where they quote the bytes of a
damaged part: an element name with a byte that is not UTF-8 shows it as
U+FFFD, and no member raises UnicodeDecodeError."""

import os
import pathlib
import re

import pytest

import quarn
from quarn import Inches, Presentation
from quarn import _quarn_testing as t
from quarn.enum.chart import XL_CHART_TYPE
from package_entries import entries, rewrite

CORPUS = pathlib.Path(os.environ.get(
    "QUARN_CORPUS_DIR", pathlib.Path(__file__).resolve().parents[2] / "shared" / "corpus"))
SMARTART = CORPUS / "SmartArt.pptx"


def damaged(data, part, name, at):
    """The package with byte 0xD3 put into the first start tag of `name` in
    `part`, `at` bytes into the name; its end tag keeps the sound name."""
    xml = entries(data)[part]
    bad, count = re.subn(b"<" + re.escape(name) + b"(?=[ >])", b"<" + name[:at] + b"\xd3" + name[at:], xml, count=1)
    assert count == 1, name
    return rewrite(data, {part: bad})


class ChartData:
    def _data(self):
        return (["North", "South"], [("Sales", [4.3, 2.5])], None)


def smartart_deck():
    if not SMARTART.exists():
        pytest.skip("no deck corpus")
    return damaged(SMARTART.read_bytes(), "ppt/diagrams/colors1.xml", b"dgm:fillClrLst", 8)


def chart_deck():
    deck = Presentation()
    slide = deck.slides.add_slide(deck.slide_layouts[6])
    slide.shapes.add_chart(XL_CHART_TYPE.COLUMN_CLUSTERED, Inches(1), Inches(1), Inches(6), Inches(4), ChartData())
    slide.notes_slide.notes_text_frame.text = "Notes"
    return damaged(deck.to_bytes(), "ppt/charts/chart1.xml", b"c:plotArea", 6)


# The deck, and the damaged name as the texts that quote it show it.
DECKS = {
    "smartart-colours": (smartart_deck, "dgm:fill\ufffdClrLst"),
    "chart": (chart_deck, "c:plot\ufffdArea"),
}


def strings(value):
    """Every str of a result: tuples, lists and dicts walked, and the text
    attributes of the report objects."""
    if isinstance(value, str):
        yield value
    elif isinstance(value, (tuple, list)):
        for item in value:
            yield from strings(item)
    elif isinstance(value, dict):
        for item in value.values():
            yield from strings(item)
    elif isinstance(value, (bytes, int, float)) or value is None:
        return
    else:
        for name in ("kind", "message", "diagnostics", "context", "status", "frames", "update", "updates",
                     "lines", "text"):
            if hasattr(value, name):
                yield from strings(getattr(value, name))


def import_all(deck):
    return Presentation().slides.import_slides(deck, list(range(len(deck.slides))))


def autofit_refreshed(deck):
    # An edit: made on a copy, so that the other members see the deck as read.
    return Presentation.from_bytes(deck.to_bytes()).refresh_autofit()


# Every member that returns diagnostics or a report, and whether its texts
# quote the damaged part (a member that refuses the deck quotes it in its
# error's message).
MEMBERS = [
    ("to_pdf_with_diagnostics", lambda deck, tmp: deck.to_pdf_with_diagnostics()[1], True),
    ("to_notes_pdf_with_diagnostics", lambda deck, tmp: deck.to_notes_pdf_with_diagnostics()[1], True),
    ("render_slide_to_png_with_diagnostics",
     lambda deck, tmp: deck.render_slide_to_png_with_diagnostics(0, dpi=36)[1], True),
    ("render_all_slides_with_diagnostics", lambda deck, tmp: deck.render_all_slides_with_diagnostics(36)[1], True),
    ("render_all_notes_with_diagnostics", lambda deck, tmp: deck.render_all_notes_with_diagnostics(36)[1], True),
    ("render_deck_pages-handouts", lambda deck, tmp: t.render_deck_pages(deck.to_bytes(), "handouts")[1], True),
    ("fit_report", lambda deck, tmp: deck.fit_report(), True),
    ("refresh_autofit", lambda deck, tmp: autofit_refreshed(deck), True),
    ("import_slides", lambda deck, tmp: import_all(deck)[1], True),
    ("import_slide_with_diagnostics",
     lambda deck, tmp: Presentation().slides.import_slide_with_diagnostics(deck.slides[0])[1], True),
    ("validate", lambda deck, tmp: deck.validate(), False),
    ("text_layout", lambda deck, tmp: deck.text_layout(), False),
    ("export_html", lambda deck, tmp: deck.export_html().diagnostics, False),
    ("export_markdown", lambda deck, tmp: deck.export_markdown().diagnostics, False),
    ("save_html", lambda deck, tmp: deck.save_html(str(tmp / "deck.html")), False),
    ("save_markdown", lambda deck, tmp: deck.save_markdown(str(tmp / "deck.md")), False),
    ("to_odp", lambda deck, tmp: deck.to_odp()[1], False),
]


@pytest.mark.parametrize("deck_id", DECKS)
@pytest.mark.parametrize("member, call, quotes", MEMBERS, ids=[row[0] for row in MEMBERS])
def test_a_damaged_name_reaches_every_text_as_replacement_character(deck_id, member, call, quotes, tmp_path):
    make, shown = DECKS[deck_id]
    deck = Presentation.from_bytes(make())
    try:
        texts = list(strings(call(deck, tmp_path)))
    except (quarn.QuarnError, quarn.XmlError, quarn.PackageError) as error:
        assert all(isinstance(arg, str) for arg in error.args)
        texts = [str(error)]
    assert all(isinstance(text, str) for text in texts)
    quoting = [text for text in texts if shown in text]
    if quotes:
        assert quoting, texts
    # Nowhere is the byte dropped or shown otherwise.
    assert all("\ufffd" not in text or shown in text for text in texts), texts


def test_the_smartart_line_names_the_damaged_part_and_tag():
    deck = Presentation.from_bytes(smartart_deck())
    pdf, diagnostics = deck.to_pdf_with_diagnostics()
    assert pdf.startswith(b"%PDF")
    assert len(diagnostics) == 1
    assert diagnostics[0].startswith("unsupported SmartArt rendered as stored drawing: ")
    assert diagnostics[0].endswith("expected </dgm:fill\ufffdClrLst>, found </dgm:fillClrLst>")


# A report text keeps every sound character and shows each invalid
# sequence as U+FFFD.
@pytest.mark.parametrize("data, text", [
    (b"plain ASCII", "plain ASCII"),
    ("Gr\u00fc\u00dfe \u65e5\u672c \U0001f600".encode(), "Gr\u00fc\u00dfe \u65e5\u672c \U0001f600"),
    (b"a\xd3b", "a\ufffdb"),
    (b"cut \xe6\x97", "cut \ufffd"),
    (b"\xed\xa0\x80 surrogate", "\ufffd\ufffd\ufffd surrogate"),
    (b"\xff\xfe", "\ufffd\ufffd"),
], ids=["ascii", "multibyte", "lone-byte", "cut-sequence", "encoded-surrogate", "never-utf8"])
def test_report_text_replaces_what_is_not_utf8(data, text):
    assert t.report_text(data) == text
