"""A tour of quarn's main jobs, one heading each: build a deck from the
built-in template, read it back, edit it, add charts, render it, export it,
import slides, and open a real deck that another program wrote. Everything
it makes is kept in one folder (demo-output/ at the top of the checkout, or
the folder given as the first argument) so that it can be opened afterwards.

    .venv/bin/python examples/demo.py [output-folder]
"""

import io
import os
import pathlib
import struct
import sys
import zipfile
import zlib

from quarn import CustomFileTime, Inches, Presentation
from quarn.enum.chart import XL_CHART_TYPE

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "demo-output"
CORPUS = pathlib.Path(os.environ.get("QUARN_CORPUS_DIR", ROOT.parent / "shared" / "corpus"))
OUT.mkdir(parents=True, exist_ok=True)
made = []


def heading(title):
    print(f"\n== {title} ==")


def keep(name, data):
    """Writes one output into the demo's folder and remembers it."""
    path = OUT / name
    path.write_bytes(data)
    made.append(path)
    return path


def png(width, height, rgb):
    """A PNG of one colour, made here so that the demo needs no image file."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = (b"\0" + bytes(rgb) * width) * height
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def pixel_size(data):
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


def parts_kept(before, after):
    """How many of the parts of `before` the package `after` holds unchanged."""
    with zipfile.ZipFile(io.BytesIO(before)) as a, zipfile.ZipFile(io.BytesIO(after)) as b:
        names = set(b.namelist())
        kept = [name for name in a.namelist() if name in names and a.read(name) == b.read(name)]
        return kept, a.namelist()


class ChartData:
    """What add_chart and replace_data read: _data() gives (categories,
    [(series name, values), ...], number format or None)."""

    def __init__(self, categories, series, number_format=None):
        self.categories, self.series, self.number_format = categories, series, number_format

    def _data(self):
        return (self.categories, self.series, self.number_format)


# ---------------------------------------------------------------------------
heading("1. Build a deck from the built-in template")
deck = Presentation()  # 16:9, one master, eleven layouts
layouts = {layout.name: layout for layout in deck.slide_layouts}
print(f"the template has {len(layouts)} layouts: {', '.join(list(layouts)[:4])}, ...")

deck.core_properties.title = "Quarterly review"
deck.core_properties.author = "Ada Example"
deck.app_properties.company = "Example Ltd"
deck.custom_properties.set("Project", "Orion")
deck.custom_properties.set("Review date", CustomFileTime("2026-12-17T09:00:00Z"))

title = deck.slides.add_slide(layouts["Title Slide"])
title.shapes.title.text = "Quarterly review"
title.shapes[1].text = "Fourth quarter, 2026"
title.notes_text = "Welcome everyone"
title.transition.type = "fade"

agenda = deck.slides.add_slide(layouts["Title and Content"])
agenda.shapes.title.text = "Agenda"
body = agenda.shapes[1].text_frame
body.text = "Results\nThe plan for next year\nQuestions"
body.paragraphs[1].level = 1
agenda.notes_text = "Numbers first, then the plan"

numbers = deck.slides.add_slide(layouts["Title Only"])
numbers.shapes.title.text = "Revenue by region"
table = numbers.shapes.add_table(4, 3, Inches(0.8), Inches(1.8), Inches(7), Inches(2)).table
for row, cells in enumerate([("Region", "Revenue", "Change"), ("North", "4.3", "+12 %"),
                             ("South", "2.5", "-3 %"), ("Total", "6.8", "+6 %")]):
    for col, text in enumerate(cells):
        table.cell(row, col).text = text
table.cell(3, 0).fill.solid()
table.cell(3, 0).fill.fore_color.rgb = "FFE699"
badge = numbers.shapes.add_shape("roundRect", Inches(8.6), Inches(1.8), Inches(3.8), Inches(1.2))
badge.text = "Best quarter so far"
badge.fill.solid()
badge.fill.fore_color.rgb = "1F6FB2"
badge.shadow.visible = True
logo = numbers.shapes.add_picture(png(96, 48, (0x30, 0x80, 0xD0)), Inches(8.6), Inches(3.4))
logo.click_action.hyperlink.address = "https://example.com/"
deck.set_sections([("Opening", [0, 1]), ("Numbers", [2])])
deck.set_header_footer(footer="Quarterly review", slide_number=True)
review = keep("review.pptx", deck.to_bytes())
print(f"{len(deck.slides)} slides in {len(deck.sections)} sections, with a table, a shape and a linked picture;"
      f" saved as {review.name} ({review.stat().st_size:,} bytes)")
print(f"validation: {deck.validate() or 'no issues'}")

# ---------------------------------------------------------------------------
heading("2. Open it again and walk it")
reopened = Presentation(review)
core = reopened.core_properties
print(f"{core.title!r} by {core.author!r}, company {reopened.app_properties.company!r}")
for number, slide in enumerate(reopened.slides, start=1):
    kinds = ", ".join(shape.shape_type.name.lower() for shape in slide.shapes)
    print(f"slide {number} on {slide.slide_layout.name!r}: {kinds}")
    for shape in slide.shapes:
        if shape.has_text_frame and shape.text:
            print(f"    {shape.name}: {shape.text!r}")
        elif shape.has_table:
            print(f"    {shape.name}: " + " | ".join(cell.text for cell in shape.table.rows[1].cells) + " ...")
    if slide.has_notes_slide:
        print(f"    notes: {slide.notes_text!r}")
print(f"sections: {[(section.name, section.slide_indices) for section in reopened.sections]}")

# ---------------------------------------------------------------------------
heading("3. Edit text, formatting and the theme, and save")
first = reopened.slides[1].shapes[1].text_frame.paragraphs[0]
first.runs[0].text = "Results "
emphasis = first.add_run("(up 6 %)")
emphasis.font.bold = True
emphasis.font.color = "C00000"
replaced = reopened.replace_text("next year", "2027")
reopened.slide_master.theme.colors["accent1"] = "#2E7D32"
reopened.slide_master.theme.fonts.major.latin = "Georgia"
edited = keep("review-edited.pptx", reopened.to_bytes())
again = Presentation(edited)
paragraphs = again.slides[1].shapes[1].text_frame.paragraphs
runs = paragraphs[0].runs
print(f"first agenda point: {' + '.join(repr(run.text) for run in runs)}, the second run bold: {runs[1].font.bold}")
print(f"replace_text changed {replaced} place(s): {paragraphs[1].text!r}")
print(f"theme: accent 1 {again.slide_master.theme.colors['accent1']},"
      f" headings in {again.slide_master.theme.fonts.major.latin!r}")
kept, names = parts_kept(review.read_bytes(), edited.read_bytes())
print(f"{len(kept)} of {len(names)} parts kept their bytes; rewritten: "
      + ", ".join(name for name in names if name not in kept))

# ---------------------------------------------------------------------------
heading("4. Charts")
slide = again.slides.add_slide(again.slide_layouts[5])
slide.shapes.title.text = "Sales and costs"
column = slide.shapes.add_chart(XL_CHART_TYPE.COLUMN_CLUSTERED, Inches(0.5), Inches(1.6), Inches(6), Inches(4.5),
                                ChartData(["Q1", "Q2", "Q3"], [("Sales", [4.3, 2.5, 3.5])])).chart
column.replace_data(ChartData(["Q1", "Q2", "Q3", "Q4"],
                              [("Sales", [4.3, 2.5, 3.5, 4.5]), ("Costs", [2.4, 4.4, 1.8, 2.8])], "0.0"))
column.has_legend = True
slide.shapes.add_chart(XL_CHART_TYPE.PIE, Inches(6.8), Inches(1.6), Inches(6), Inches(4.5),
                       ChartData(["North", "South"], [("Share", [63, 37])]))
charts = keep("review-charts.pptx", again.to_bytes())
for shape in Presentation(charts).slides[3].shapes:
    if shape.has_chart:
        chart = shape.chart
        series = "; ".join(f"{s.name} {list(s.values)}" for s in chart.series)
        print(f"{XL_CHART_TYPE(chart.chart_type).name.replace('_', ' ').lower()} chart:"
              f" categories {list(chart.categories)}, {series}, legend {'on' if chart.has_legend else 'off'}")
print("each chart keeps its data in a workbook embedded beside it, so an office suite can edit it")

# ---------------------------------------------------------------------------
heading("5. Render: PDF and images")
pdf, diagnostics = again.to_pdf_with_diagnostics()
keep("review.pdf", pdf)
print(f"review.pdf: {pdf.count(b'/Type /Page ')} pages, {len(pdf):,} bytes, its fonts embedded as subsets;"
      f" {len(diagnostics)} diagnostic(s)" + "".join(f"\n    {line}" for line in diagnostics[:3]))
archival = keep("review-pdfa.pdf", again.to_pdfa("pdfa-2b"))
print(f"review-pdfa.pdf: the same as PDF/A-2b, for archives ({archival.stat().st_size:,} bytes)")
keep("review-notes.pdf", again.to_notes_pdf())
print("review-notes.pdf: one notes page per slide, the slide above its speaker notes")
pages = again.render_all_slides(150)
for number, page in enumerate(pages, start=1):
    keep(f"review-slide{number}.png", page)
width, height = pixel_size(pages[0])
print(f"review-slide1.png ... review-slide{len(pages)}.png: {width} x {height} pixels,"
      " a 13.33 x 7.5 in slide at 150 dpi")
keep("review.tiff", again.render_slides(dpi=72, format="tiff"))
print(f"review.tiff: all {len(pages)} slides as one multi-page TIFF at 72 dpi")

# ---------------------------------------------------------------------------
heading("6. Export: HTML, Markdown and ODP")
html_folder = OUT / "html"
html_folder.mkdir(exist_ok=True)
for old in html_folder.iterdir():  # the export never writes over a file
    old.unlink()
left_out = again.save_html(html_folder / "review.html", include_notes=True)
made.append(html_folder / "review.html")
assets = sorted(p for p in html_folder.iterdir() if p.name != "review.html")
made.extend(assets)
print(f"html/review.html: a heading per slide, its lists, the table, the speaker notes,"
      f" and {len(assets)} picture asset(s) beside it")
reasons = {}
for line in left_out:  # "slide N/shape M: reason"
    where, _, reason = line.partition(": ")
    reasons.setdefault(reason, []).append(where)
for reason, places in reasons.items():
    print(f"    {reason} ({len(places)}: {', '.join(places[:3])}{', ...' if len(places) > 3 else ''})")
markdown = again.to_markdown(include_notes=True)
keep("review.md", markdown.encode())
print(f"review.md: {len(markdown.splitlines())} lines of Markdown; the table reads there:")
for line in [line for line in markdown.splitlines() if line.startswith("|")][:3]:
    print(f"    {line}")
odp, odp_left_out = again.to_odp()
keep("review.odp", odp)
back, _ = Presentation.from_odp(odp)
print(f"review.odp: an OpenDocument presentation of {len(back.slides)} slides; its diagnostics name the"
      f" {len(odp_left_out)} things of the look it cannot carry")

# ---------------------------------------------------------------------------
heading("7. Import slides from another deck")
handout = Presentation()
imported, notes = handout.slides.import_slides(again, [2, 3])
handout.slides.duplicate(handout.slides[0])
keep("imported.pptx", handout.to_bytes())
print(f"imported.pptx: the table and chart slides of the review, with their picture, chart workbooks and"
      f" notes, and a copy of the first: {len(handout.slides)} slides")
print(f"validation: {handout.validate() or 'no issues'}; import diagnostics: {list(notes) or 'none'}")

# ---------------------------------------------------------------------------
heading("8. A real deck that another program wrote")
real = CORPUS / "aascu.org_hbcu_leadershipsummit_cooper_.pptx"
if not real.exists() and CORPUS.is_dir():
    real = next(iter(sorted(CORPUS.glob("*.pptx"))), real)
if not real.exists():
    print(f"no corpus deck under {CORPUS}; skipped")
else:
    original = real.read_bytes()
    other = Presentation(real)
    shapes = [shape for slide in other.slides for shape in slide.shapes]
    kinds = {}
    for shape in shapes:
        kind = shape.shape_type.name.lower()
        kinds[kind] = kinds.get(kind, 0) + 1
    print(f"{real.name}: {len(other.slides)} slides, {len(shapes)} shapes"
          f" ({', '.join(f'{n} {k}' for k, n in sorted(kinds.items(), key=lambda kv: -kv[1]))})")
    first_title = next((s.shapes.title.text for s in other.slides if s.shapes.title), "")
    print(f"first title: {' '.join(first_title.split())!r}")
    kept, names = parts_kept(original, other.to_bytes())
    print(f"saved again unedited: {len(kept)} of {len(names)} parts byte for byte as they were")
    page, page_notes = other.render_slide_to_png_with_diagnostics(0, 96)
    keep("real-deck-slide1.png", page)
    print(f"real-deck-slide1.png: its first slide at 96 dpi ({len(page_notes)} diagnostic(s) for the deck)")
    other.slides[0].shapes.title.text = "Edited by quarn"
    edited_real = keep("real-deck-edited.pptx", other.to_bytes())
    kept, names = parts_kept(original, edited_real.read_bytes())
    print(f"real-deck-edited.pptx: its first title changed; rewritten: "
          + ", ".join(name for name in names if name not in kept))

# ---------------------------------------------------------------------------
heading("What the demo made")
shown = sorted({path.relative_to(OUT).as_posix() for path in made})
print(f"{len(shown)} files in {OUT}:")
for name in shown:
    print(f"    {name}")
