"""A chart label is drawn as the same text on one line of a text box: every
line or paragraph separator in it shows as one space and never costs the
chart, no control character is drawn as a missing glyph, right-to-left
labels read in their order, and a label's PDF text is the text it shows,
spaces included. Labels come from every place a chart has them: category
tick labels (level, turned and stacked), data labels and their separator,
legend entries and the title."""

import io
import re
import shutil
import subprocess
import unicodedata
import zipfile

import pytest

import quarn
from quarn import _quarn_testing as testing
from test_chart_members import Data

COLUMN, PIE = 51, 5
PDFTOTEXT = shutil.which("pdftotext")


def escaped(text):
    """XML character data keeping CR, tabs and C1 controls as they are."""
    out = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return re.sub("[\r\t\n\x7f-\x9f]", lambda m: "&#%d;" % ord(m.group()), out)


def category_axis_text(body="", typeface=None):
    latin = '<a:latin typeface="%s"/>' % typeface if typeface else ""
    text_properties = ('<c:txPr><a:bodyPr %s/><a:lstStyle/><a:p><a:pPr><a:defRPr>%s</a:defRPr></a:pPr>'
                       '<a:endParaRPr/></a:p></c:txPr>' % (body, latin))
    return lambda xml: re.sub(r"(<c:catAx[ >].*?)(<c:crossAx )", lambda m: m.group(1) + text_properties + m.group(2),
                              xml, count=1, flags=re.S)


def data_labels(separator):
    def change(xml):
        xml = xml.replace('<c:showCatName val="0"/>', '<c:showCatName val="1"/>')
        return xml.replace('<c:showBubbleSize val="0"/>',
                           '<c:showBubbleSize val="0"/><c:separator>%s</c:separator>' % escaped(separator))
    return change


def legend(xml):
    return xml.replace("</c:plotArea>", '</c:plotArea><c:legend><c:legendPos val="r"/></c:legend>')


def title(xml):
    return xml.replace('<c:autoTitleDeleted val="1"/>', '<c:title><c:overlay val="0"/></c:title>'
                       '<c:autoTitleDeleted val="0"/>')


def rich_title(paragraphs):
    def change(xml):
        return xml.replace('<c:autoTitleDeleted val="1"/>',
                           '<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/>%s</c:rich></c:tx><c:overlay val="0"/>'
                           '</c:title><c:autoTitleDeleted val="0"/>' % paragraphs)
    return change


def category_data_labels(xml):
    xml = xml.replace('<c:showCatName val="0"/>', '<c:showCatName val="1"/>')
    return xml.replace('<c:showPercent val="1"/>', '<c:showPercent val="0"/>')


def same(xml):
    return xml


# Where a label comes from: the chart kind, which of its texts the label
# shows (a category or the series name) and how the chart is changed.
SOURCES = {
    "category": (COLUMN, "category", same),
    "category in Arial": (COLUMN, "category", category_axis_text(typeface="Arial")),
    "turned category": (COLUMN, "category", category_axis_text('rot="-2700000"')),
    "stacked category": (COLUMN, "category", category_axis_text('vert="wordArtVert"')),
    "legend entry": (COLUMN, "series", legend),
    "title": (COLUMN, "series", title),
    # A pie's category names as its data labels and its legend entries.
    "data label": (PIE, "category", category_data_labels),
}


def chart_deck(charts):
    """One chart a slide: (text, (kind, where, change)) each."""
    p = quarn.Presentation()
    for k, (_, (kind, _, _)) in enumerate(charts):
        slide = p.slides.add_slide(p.slide_layouts[6])
        slide.shapes.add_chart(kind, quarn.Inches(1), quarn.Inches(1), quarn.Inches(8), quarn.Inches(5),
                               Data((["C%d" % k, "b"], [("S%d" % k, [1, 3])], None)))
    source = zipfile.ZipFile(io.BytesIO(p.to_bytes()))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as target:
        for info in source.infolist():
            body = source.read(info.filename)
            number = re.fullmatch(r"ppt/charts/chart(\d+)\.xml", info.filename)
            if number:
                k = int(number.group(1)) - 1
                text, (_, where, change) = charts[k]
                token = ("<c:v>C%d</c:v>" if where == "category" else "<c:v>S%d</c:v>") % k
                body = change(body.decode()).replace(token, "<c:v>%s</c:v>" % escaped(text)).encode()
            target.writestr(info, body)
    return out.getvalue()


def label_runs(data, slide, text):
    """(x, text, family, glyphs) of the runs of the chart's label that shows
    `text`: the runs drawn one after the other whose texts join to it."""
    frames, _ = testing.chart_frames(data, slide)
    items = [i for i in frames[0][3] if i[0] == "text"]
    runs = testing.drawn_text_runs(data)[slide]
    assert [i[8] for i in items] == [r[0] for r in runs]
    for start in range(len(runs)):
        joined = ""
        for end in range(start, len(runs)):
            joined += runs[end][0]
            if joined == text:
                return [(i[1], *r) for i, r in zip(items[start:end + 1], runs[start:end + 1])]
            if not text.startswith(joined):
                break
    raise AssertionError((text, [r[0] for r in runs]))


SEPARATORS = {"LF": "\n", "CR": "\r", "CR LF": "\r\n", "NEL": "\x85", "LS": "\u2028", "PS": "\u2029", "tab": "\t"}
# A label its face draws whole, and one that needs a face for its CJK.
WORDS = [("Q2", "open"), ("東京", "2023")]


@pytest.mark.parametrize("source", list(SOURCES))
def test_a_separator_in_a_label_shows_as_one_space_and_the_chart_is_drawn(source):
    if source == "data label":
        # The separator between a category and its share.
        charts = [(first, (PIE, "category", data_labels(separator)))
                  for separator in SEPARATORS.values() for first, _ in WORDS]
        shown = [first + " 25%" for _ in SEPARATORS for first, _ in WORDS]
    else:
        charts = [(first + separator + second, SOURCES[source])
                  for separator in SEPARATORS.values() for first, second in WORDS]
        shown = [first + " " + second for _ in SEPARATORS for first, second in WORDS]
        # Other control characters show nothing.
        charts += [("a\x7fb", SOURCES[source]), ("a\x80b\x9f", SOURCES[source])]
        shown += ["ab", "ab"]
    data = chart_deck(charts)
    deck = quarn.Presentation.from_bytes(data)
    lines = list(deck.render_all_slides_with_diagnostics(48)[1]) + list(deck.to_pdf_with_diagnostics()[1])
    lines += list(deck.render_all_notes_with_diagnostics(48)[1])
    assert not lines, lines
    for slide, text in enumerate(shown):
        for _, _, family, glyphs in label_runs(data, slide, text):
            assert 0 not in glyphs and family, (slide, text)


def visual_glyphs(runs):
    """The label's glyphs left to right, with their faces."""
    return [(family, g) for _, _, family, glyphs in sorted(runs) for g in glyphs]


# Right-to-left labels, and what they show from left to right: each part as
# it shows when it is a label of its own, so digits and Latin keep their
# order and a bracket shows as the one that faces its text.
RIGHT_TO_LEFT = {
    "שלום 2023": ["2023", " ", "שלום"],
    "עברית 1.5%": ["1.5%", " ", "עברית"],
    "שלום (עולם)": ["(", "עולם", ")", " ", "שלום"],
    "(שלום)": ["(", "שלום", ")"],
    "המכירות (2023)": ["(2023)", " ", "המכירות"],
    "المبيعات (2023)": ["(2023)", " ", "المبيعات"],
    "مرحبا ABC بكم": ["بكم", " ", "ABC", " ", "مرحبا"],
}


# In Carlito each script is drawn in a face of its own; in Arial the Hebrew
# labels are drawn in one face.
@pytest.mark.parametrize("source", ["category", "category in Arial"])
def test_right_to_left_labels_read_in_their_order(source):
    texts = list(RIGHT_TO_LEFT)
    parts = sorted({part for shown in RIGHT_TO_LEFT.values() for part in shown})
    data = chart_deck([(text, SOURCES[source]) for text in texts + parts])
    alone = {part: visual_glyphs(label_runs(data, len(texts) + k, part)) for k, part in enumerate(parts)}
    for slide, text in enumerate(texts):
        expected = [glyph for part in RIGHT_TO_LEFT[text] for glyph in alone[part]]
        assert visual_glyphs(label_runs(data, slide, text)) == expected, text


@pytest.mark.skipif(PDFTOTEXT is None, reason="poppler-utils is not installed")
@pytest.mark.parametrize("source", ["category", "legend entry"])
def test_a_labels_pdf_text_is_the_text_it_shows(source, tmp_path):
    texts = {"✓ ✓": "✓ ✓", "✓✓ ok": "✓✓ ok", "★ Key result": "★ Key result", "Q2\nopen": "Q2 open",
             "東京\n2023": "東京 2023", "a\tb": "a b", "✓\n★": "✓ ★"}
    path = tmp_path / "labels.pdf"
    path.write_bytes(quarn.Presentation.from_bytes(chart_deck([(t, SOURCES[source]) for t in texts])).to_pdf())
    for page, shown in enumerate(texts.values(), start=1):
        text = subprocess.run([PDFTOTEXT, "-f", str(page), "-l", str(page), str(path), "-"],
                              check=True, capture_output=True, text=True).stdout
        assert shown in text.splitlines(), (shown, text)


def text_box_deck(texts, size=9):
    """A text box a slide holding each text, in Carlito at the size given."""
    p = quarn.Presentation()
    for text in texts:
        box = p.slides.add_slide(p.slide_layouts[6]).shapes.add_textbox(
            quarn.Inches(1), quarn.Inches(1), quarn.Inches(8), quarn.Inches(1))
        box.text_frame.text = text
        run = box.text_frame.paragraphs[0].runs[0]
        run.font.size = quarn.Pt(size)
        run.font.name = "Carlito"
    return p


def pdf_lines(pdf, tmp_path):
    """pdftotext's lines of each page, without empty ones."""
    path = tmp_path / "out.pdf"
    path.write_bytes(pdf)
    pages = subprocess.run([PDFTOTEXT, str(path), "-"], check=True, capture_output=True, text=True).stdout
    return [[line.strip() for line in page.splitlines() if line.strip()] for page in pages.split("\f")]


# Labels one face draws whole whose glyphs alone do not tell their text:
# right to left, with harakat, with a vowel sign drawn before its consonant,
# with stacked tone marks, one-letter words and a ligature.
WHOLE = ["שלום עולם", "مرحبا بالعالم", "المبيعات", "مُحَمَّد", "हिन्दी", "ที่นี่ น้ำ", "a b", "x y", "office"]


@pytest.mark.skipif(PDFTOTEXT is None, reason="poppler-utils is not installed")
@pytest.mark.parametrize("source", ["category", "turned category", "legend entry", "data label", "title"])
def test_a_label_drawn_whole_reads_in_the_pdf_as_a_text_box_of_its_text_does(source, tmp_path):
    labels = pdf_lines(quarn.Presentation.from_bytes(chart_deck([(t, SOURCES[source]) for t in WHOLE])).to_pdf(),
                       tmp_path)
    boxes = pdf_lines(text_box_deck(WHOLE).to_pdf(), tmp_path)
    for text, box, label in zip(WHOLE, boxes, labels):
        (line,) = box
        if source == "turned category" and any(unicodedata.bidirectional(c) in ("R", "AL") for c in text):
            # Glyphs on a slant are read one by one, each a line of its own,
            # so a turned right-to-left label keeps its span; pdftotext lays
            # that out left to right and turns its letters round: it reads
            # the label's letters whole on one line, though not in order.
            embedding = dict.fromkeys(map(ord, "\u202a\u202b\u202c"))
            assert sorted(text) in [sorted(shown.translate(embedding)) for shown in label], (text, label)
            continue
        assert line in label, (text, line, label)


@pytest.mark.parametrize("paragraphs", [
    "<a:p><a:r><a:t>Sales&#13;&#10;2023</a:t></a:r></a:p>",
    "<a:p><a:r><a:t>Sales&#13;</a:t></a:r></a:p><a:p><a:r><a:t>2023</a:t></a:r></a:p>",
    "<a:p><a:r><a:t>Sales</a:t></a:r></a:p><a:p><a:r><a:t>2023</a:t></a:r></a:p>",
    "<a:p><a:r><a:t>Sales</a:t></a:r><a:br/><a:r><a:t>2023</a:t></a:r></a:p>",
])
def test_a_line_break_in_a_rich_title_shows_as_one_space(paragraphs):
    data = chart_deck([("x", (COLUMN, "category", rich_title(paragraphs)))])
    assert "".join(text for _, text, _, _ in label_runs(data, 0, "Sales 2023")) == "Sales 2023"
