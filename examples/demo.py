"""Demo of quarn's main job: build a deck from the built-in template, set its
document properties, slide size and sections, save it, open it again and
show what it holds."""

import os
import pathlib
import tempfile

import quarn
from quarn import CustomFileTime, Presentation

deck = Presentation()  # the built-in template: 16:9, one master, eleven layouts
print(f"template: {deck.slide_width.inches:.3f} x {deck.slide_height.inches:.3f} in,"
      f" {len(deck.sections)} sections, issues: {deck.validate()}")

core = deck.core_properties
core.title = "Quarterly review"
core.author = "Ada Example"
core.keywords = "demo; quarn"
core.comments = "Two lines\nof comments"
core.revision = 3

app = deck.app_properties
app.company = "Example Ltd"
app.application_version = "16.0000"

custom = deck.custom_properties
custom.set("Project", "Orion")
custom.set("Budget", 125000)
custom.set("Approved", True)
custom.set("Review date", CustomFileTime("2026-12-17T09:00:00Z"))

deck.slide_width = quarn.Inches(10)  # a 4:3 page
deck.slide_height = quarn.Inches(7.5)
deck.slide_number_start = 0
# Slides from named layouts, each with notes and a transition; then one is
# moved to the front and another removed.
layouts = {layout.name: layout for layout in deck.slide_layouts}
for name, notes, effect in [("Title Slide", "Welcome everyone", "fade"),
                            ("Title and Content", "Numbers first\nthen the plan", "push"),
                            ("Two Content", "Compare the options", "wipe")]:
    slide = deck.slides.add_slide(layouts[name])
    slide.notes_text = notes
    slide.transition.type = effect
    slide.transition.duration = 0.75
deck.slides.move(2, 0)
deck.slides.remove(deck.slides[1])
deck.set_sections([("Everything", [0, 1])])

with tempfile.TemporaryDirectory() as folder:
    target = pathlib.Path(folder) / "review.pptx"
    deck.save(target)
    size = target.stat().st_size
    reopened = Presentation(target)

print(f"saved and reopened {target.name} ({size} bytes)")
core = reopened.core_properties
print(f"  title: {core.title!r} by {core.author!r}, revision {core.revision}")
print(f"  keywords: {core.keywords!r}, comments: {core.comments!r}")
print(f"  company: {reopened.app_properties.company!r},"
      f" written by {reopened.app_properties.application!r}"
      f" {reopened.app_properties.application_version}")
for prop in reopened.custom_properties:
    value = prop.value.value if isinstance(prop.value, CustomFileTime) else prop.value
    print(f"  custom {prop.name!r} ({prop.kind}, pid {prop.pid}): {value!r}")
print(f"  slide size: {reopened.slide_width.inches} x {reopened.slide_height.inches} in,"
      f" numbering starts at {reopened.slide_number_start}")
print(f"  sections: {reopened.sections}")
for slide in reopened.slides:
    transition = slide.transition
    print(f"  slide {slide.slide_id}: layout {slide.slide_layout.name!r}, notes {slide.notes_text!r},"
          f" transition {transition.type} {transition.direction} {transition.duration} s")
print(f"  validation issues: {reopened.validate()}")

# Embedded fonts: the caller states that it may embed the font; quarn stores
# the face unchanged inside an Embedded OpenType container.
shared = pathlib.Path(__file__).resolve().parents[2] / "shared" / "data"
selawik = pathlib.Path(os.environ.get("QUARN_SHARED_DATA_DIR", shared)) / "fonts" / "selawk.ttf"
font_license = quarn.FontEmbeddingLicense(authorized=True, identity="Demo Ltd, Selawik under the OFL")
deck.embed_font("Selawik", selawik, "regular", license=font_license)


def show_fonts(presentation, when):
    for typeface in presentation.embedded_fonts:
        for face in typeface.faces:
            print(f"  {when}: {typeface.typeface!r} {face.kind}, {face.format},"
                  f" {face.stored_len} bytes stored in {face.part_name}")
    if not presentation.embedded_fonts:
        print(f"  {when}: embedded_fonts == {presentation.embedded_fonts}")


show_fonts(deck, "embedded")
with tempfile.TemporaryDirectory() as folder:
    target = pathlib.Path(folder) / "fonts.pptx"
    deck.save(target)
    reopened = Presentation(target)
show_fonts(reopened, "reopened")
face = reopened.embedded_fonts[0].faces[0]
print(f"  reopened face equals {selawik.name}: {face.data == selawik.read_bytes()}")
removed = reopened.remove_font("Selawik")
print(f"  removed {removed.typeface!r} with {len(removed.faces)} face(s)")
show_fonts(reopened, "after removal")

# Themes: the master's theme is read and edited in place, and another
# deck's colour, font and format schemes can be applied to this one. The
# footer, slide numbers and an automatic date are set deck-wide on the way
# (title slides keep none).


def show_theme(presentation, when):
    theme = presentation.slide_master.theme
    fonts = theme.fonts
    print(f"  {when}: theme {theme.name!r}, headings {fonts.major.latin!r},"
          f" body {fonts.minor.latin!r}")
    print("    " + ", ".join(f"{slot} {theme.colors[slot]}" for slot in theme.colors.keys()))


branded = Presentation()
show_theme(branded, "template")
branded.slide_master.theme.colors["accent1"] = "#1F6FB2"
branded.slide_master.theme.fonts.major.latin = "Georgia"
branded.slide_master.theme.name = "Brand"
deck.set_header_footer(footer="Quarterly review", date="auto", date_format="datetime4")
deck.apply_theme(branded.to_bytes())
with tempfile.TemporaryDirectory() as folder:
    target = pathlib.Path(folder) / "themed.pptx"
    deck.save(target)
    reopened = Presentation(target)
show_theme(reopened, "applied and reopened")
for number, slide in enumerate(reopened.slides, start=1):
    hf = slide.header_footer
    print(f"  slide {number} ({slide.slide_layout.name}): footer {hf.footer!r},"
          f" date {hf.date!r} ({hf.date_format}), slide number {hf.slide_number},"
          f" policy from the {hf.policy_source}")

# PDF output: the slides as plain PDF and as archival PDF/A-2b, the notes
# pages, and handout pages of four slides each, every file made whole in memory.
for _ in range(3):
    slide = deck.slides.add_slide(layouts["Title Only"])
    slide.notes_text = "More to say"
outputs = [("slides", deck.to_pdf), ("PDF/A-2b", deck.to_pdfa), ("notes", deck.to_notes_pdf),
           ("handout", lambda: deck.to_handout_pdf(4))]
for name, export in outputs:
    try:
        data = export()
    except quarn.QuarnError as error:  # what the renderer does not draw yet
        print(f"  {name} PDF: {error}")
        continue
    pages = data.count(b"/Type /Page ")
    print(f"  {name} PDF: {len(data)} bytes, {pages} pages")

# Raster output: every slide as PNG (one render of the deck), a JPEG of the
# first slide and one multi-page TIFF of all of them, at 150 dpi.
def pixel_size(data):
    if data.startswith(b"\x89PNG"):
        return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")
    if data.startswith(b"II*"):
        offset = int.from_bytes(data[4:8], "little")
        entries = {}
        for n in range(int.from_bytes(data[offset:offset + 2], "little")):
            entry = data[offset + 2 + 12 * n: offset + 14 + 12 * n]
            entries[int.from_bytes(entry[:2], "little")] = int.from_bytes(entry[8:12], "little")
        return entries[256], entries[257]
    at = 2  # JPEG: the first start-of-frame marker holds the size
    while data[at] == 0xFF and data[at + 1] not in (0xC0, 0xC2):
        at += 2 + int.from_bytes(data[at + 2:at + 4], "big")
    return int.from_bytes(data[at + 7:at + 9], "big"), int.from_bytes(data[at + 5:at + 7], "big")


with tempfile.TemporaryDirectory() as folder:
    pngs = deck.render_all_slides(150)
    for number, png in enumerate(pngs, start=1):
        (pathlib.Path(folder) / f"slide{number}.png").write_bytes(png)
    (jpeg,) = deck.render_slides(format="jpeg", slides=[0])
    tiff = deck.render_slides(format="tiff")
    print(f"  {len(pngs)} slide PNGs of {' × '.join(map(str, pixel_size(pngs[0])))} pixels;"
          f" JPEG {' × '.join(map(str, pixel_size(jpeg)))};"
          f" TIFF of {len(pngs)} pages, the first {' × '.join(map(str, pixel_size(tiff)))}")
# Shapes: a rounded rectangle with text and a rounder corner, a text box,
# a connector glued to both (it follows when the box moves), the two grouped,
# saved and read back.
shapes_deck = Presentation()
slide = shapes_deck.slides.add_slide(shapes_deck.slide_layouts[6])  # the blank layout
box = slide.shapes.add_shape("roundRect", quarn.Inches(1), quarn.Inches(1), quarn.Inches(3),
                             quarn.Inches(1.5))
box.text = "Rounded\nrectangle"
box.adjustments[0] = 0.3
label = slide.shapes.add_textbox(quarn.Inches(6), quarn.Inches(1.25), quarn.Inches(2.5),
                                 quarn.Inches(1))
label.text = "A text box"
line = slide.shapes.add_connector(1, 0, 0, 1, 1)
line.begin_connect(box, 3)  # the right side of the rectangle
line.end_connect(label, 1)  # the left side of the text box
box.top = quarn.Inches(2)
box.rotation = 5
pair = slide.shapes.group([box, label])  # the connector stays glued to both
with tempfile.TemporaryDirectory() as folder:
    target = pathlib.Path(folder) / "shapes.pptx"
    shapes_deck.save(target)
    reread = Presentation(target)
print("shapes saved and reopened:")
top_level = list(reread.slides[0].shapes)
for shape in top_level + list(top_level[0].shapes):
    geometry = [round(length.inches, 2) for length in shape.effective_geometry()]
    print(f"  {shape.shape_type.name:<9} {shape.name!r}: (left, top, width, height) {geometry} in,"
          f" rotation {shape.rotation}")
    if shape.has_text_frame:
        print(f"    text {shape.text!r}, adjustments {list(shape.adjustments)}")
    if shape.shape_type.name == "LINE":
        print(f"    from ({shape.begin_x.inches:.2f}, {shape.begin_y.inches:.2f}) in"
              f" to ({shape.end_x.inches:.2f}, {shape.end_y.inches:.2f}) in")

# Charts: a column, a pie and a scatter chart, each with its own embedded
# workbook; new data for the column chart, its legend turned on, then saved,
# reopened and read back.
from quarn.enum.chart import XL_CHART_TYPE


class ChartData:
    def __init__(self, categories, series, number_format=None):
        self.categories, self.series, self.number_format = categories, series, number_format

    def _data(self):
        return (self.categories, self.series, self.number_format)


charts = Presentation()
slide = charts.slides.add_slide(charts.slide_layouts[6])
column = slide.shapes.add_chart(XL_CHART_TYPE.COLUMN_CLUSTERED, 457200, 457200, 4000000, 3000000,
                                ChartData(["Q1", "Q2", "Q3"], [("Sales", [4.3, 2.5, 3.5])])).chart
slide.shapes.add_chart(XL_CHART_TYPE.PIE, 4800000, 457200, 4000000, 3000000,
                       ChartData(["North", "South"], [("Share", [60, 40])]))
slide.shapes.add_chart(XL_CHART_TYPE.XY_SCATTER_LINES, 457200, 3600000, 4000000, 3000000,
                       ChartData(["1", "2", "4"], [("Growth", [1.0, 4.0, 16.0])]))
column.replace_data(ChartData(["Q1", "Q2", "Q3", "Q4"],
                              [("Sales", [4.3, 2.5, 3.5, 4.5]), ("Costs", [2.4, 4.4, 1.8, 2.8])], "0.0"))
column.has_legend = True
with tempfile.TemporaryDirectory() as folder:
    target = pathlib.Path(folder) / "charts.pptx"
    charts.save(target)
    reopened = Presentation(target)
for shape in reopened.slides[0].shapes:
    if shape.has_chart:
        chart = shape.chart
        data = "; ".join(f"{s.name} {s.values}" for s in chart.series)
        print(f"  chart type {chart.chart_type}: {list(chart.categories)} | {data}"
              f" | legend {chart.has_legend}")
# The charts are drawn natively when the slide is rendered.
chart_png, chart_notes = reopened.render_slide_to_png_with_diagnostics(0)
chart_pdf, pdf_notes = reopened.to_pdf_with_diagnostics()
fallbacks = [d for d in chart_notes + pdf_notes if "unsupported chart" in d]
print(f"  charts drawn: PNG {len(chart_png)} bytes, PDF {len(chart_pdf)} bytes,"
      f" {len(fallbacks)} chart fallbacks")

# Media and comments: a blank slide with a movie (no poster given, so a
# black frame shows) and a text box; a comment anchored to part of the text,
# a reply and a resolve; saved, reopened and listed again.
media_deck = Presentation()
blank = next(layout for layout in media_deck.slide_layouts if layout.name == "Blank")
slide = media_deck.slides.add_slide(blank)
clip = b"\0\0\0\x18ftypmp42" + bytes(64)  # an MP4 header is enough to store and link the clip
movie = slide.shapes.add_movie(clip, quarn.Inches(1), quarn.Inches(1), quarn.Inches(4), quarn.Inches(3),
                               mime_type="video/mp4")
box = slide.shapes.add_textbox(quarn.Inches(6), quarn.Inches(1), quarn.Inches(3), quarn.Inches(1))
box.text = "Launch video, final cut"
for info in slide.media:
    print(f"  media: shape {info.shape_id} ({movie.name}) plays {info.part_name} ({info.content_type}),"
          f" volume {info.volume}, {info.trigger}")
author = "{6A1C3D2B-0000-4000-8000-00000000A001}"
media_deck.add_comment_author(id=author, name="Ada Example", user_id="ada@example.com",
                              provider_id="None", initials="AE")
thread = "{6A1C3D2B-0000-4000-8000-00000000C001}"
slide.add_comment(id=thread, author_id=author, created="2026-12-17T09:00:00Z",
                  text="Is this the final cut?", shape_id=box.shape_id, text_start=0, text_length=12)
slide.reply_to_comment(thread, id="{6A1C3D2B-0000-4000-8000-00000000C002}", author_id=author,
                       created="2026-12-17T09:05:00Z", text="Yes, approved.")
slide.resolve_comment(thread)
with tempfile.TemporaryDirectory() as folder:
    target = pathlib.Path(folder) / "media.pptx"
    media_deck.save(target)
    reopened = Presentation(target)
again = reopened.slides[0]
print(f"  reopened: {[(m.shape_id, m.kind, m.part_name) for m in again.media]},"
      f" authors {[a.name for a in reopened.comment_authors]}")
for comment in again.comments:
    print(f"  comment {comment.text!r} ({comment.status}) with replies"
          f" {[reply.text for reply in comment.replies]}")

# A 16:9 slide (the default size) at 150 dpi is 2000 × 1125 pixels.
wide = Presentation()
wide.slides.add_slide(wide.slide_layouts[6])
print(f"  16:9 slide PNG: {' × '.join(map(str, pixel_size(wide.render_slide_to_png(0))))} pixels")

# Pictures and click actions: a picture placeholder filled with a wide
# image (cropped to cover it), a crop of its own, its image replaced with a
# JPEG; one shape linked to a web address, another to the third slide.
# Conversions: a small talk as Markdown, as HTML saved with its picture
# asset beside it, and as ODP read back into a new deck. Each reports what
# it left out.
import struct
import zlib


def grey_png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\x80" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


pictures = Presentation()
by_name = {layout.name: layout for layout in pictures.slide_layouts}
captioned = pictures.slides.add_slide(by_name["Picture with Caption"])
for title in ("Second", "Third"):
    pictures.slides.add_slide(by_name["Title Only"]).shapes[0].text = title
placeholder = next(shape for shape in captioned.shapes if shape.name.startswith("Picture Placeholder"))
picture = placeholder.insert_picture(grey_png(400, 200))
picture.crop_top = 0.05
jpeg_bytes = bytes.fromhex("ffd8ffe000104a46494600010101004800480000ffc0000b080002000201011100ffd9")
picture.replace_image(jpeg_bytes)
captioned.shapes[0].click_action.hyperlink.address = "https://example.com/quarterly review"
captioned.shapes[2].click_action.target_slide = pictures.slides[2]
with tempfile.TemporaryDirectory() as folder:
    target = pathlib.Path(folder) / "pictures.pptx"
    pictures.save(target)
    reopened = Presentation(target)
shown = reopened.slides[0].shapes
picture = next(shape for shape in shown if shape.shape_type.name == "PICTURE")
print(f"  picture crops (l, t, r, b): {picture.crop_left}, {picture.crop_top}, {picture.crop_right},"
      f" {picture.crop_bottom}; image {picture.image.content_type} ({picture.image.ext})")
print(f"  {shown[0].name!r} opens {shown[0].click_action.hyperlink.address!r}")
target_slide = shown[2].click_action.target_slide
print(f"  {shown[2].name!r} jumps to slide {list(reopened.slides).index(target_slide) + 1}"
      f" ({target_slide.shapes[0].text!r})")
# The element view: a text box's raw XML, read as text and replaced with
# checked XML; its text and its description change in one replacement.
raw = Presentation()
slide = raw.slides.add_slide(raw.slide_layouts[6])
note = slide.shapes.add_textbox(quarn.Inches(1), quarn.Inches(1), quarn.Inches(4), quarn.Inches(1))
note.text = "Draft"
xml = note.element.xml
print(f"  text box XML: {xml[:xml.index('>') + 1]} ... ({len(xml)} characters)")
changed = xml.replace("<a:t>Draft</a:t>", "<a:t>Final figures</a:t>")
changed = changed.replace(f'name="{note.name}"', f'name="{note.name}" descr="Headline figures"', 1)
note.element.replace_xml(changed)
with tempfile.TemporaryDirectory() as folder:
    target = pathlib.Path(folder) / "element.pptx"
    raw.save(target)
    box = Presentation(target).slides[0].shapes[0]
print(f"  after replace_xml: text {box.text!r}, alt_text {box.alt_text!r}")
def tiny_png(width=4, height=3):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = (b"\x00" + b"\x30\x80\xd0" * width) * height
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


talk = Presentation()
content_layout = next(layout for layout in talk.slide_layouts if layout.name == "Title and Content")
slide = talk.slides.add_slide(content_layout)
slide.shapes[0].text = "Quarterly review"
slide.shapes[1].text = "Revenue up\nCosts down"
slide.shapes.add_picture(tiny_png(), quarn.Inches(8), quarn.Inches(2), quarn.Inches(3), quarn.Inches(2))
slide.notes_text = "Thank the team"
print(talk.to_markdown(include_notes=True))
with tempfile.TemporaryDirectory() as folder:
    diagnostics = talk.save_html(pathlib.Path(folder) / "talk.html", include_notes=True)
    print(f"  saved HTML: {sorted(os.listdir(folder))}; diagnostics {list(diagnostics)}")
odp_bytes, odp_diagnostics = talk.to_odp()
print(f"  ODP: {len(odp_bytes)} bytes, left out {odp_diagnostics}")
imported, import_diagnostics = Presentation.from_odp(odp_bytes)
for number, imported_slide in enumerate(imported.slides, start=1):
    print(f"  imported slide {number}: {[shape.text if shape.has_text_frame else shape.name for shape in imported_slide.shapes]},"
          f" notes {imported_slide.notes_text!r}")
print(f"  import diagnostics: {import_diagnostics}")
# Slide import and duplication: a source deck of three slides with notes and
# two sections, whose third slide jumps to its first on a click. All three
# slides go into a new deck with their sections; the third alone goes into
# another deck, where its jump has no target and is dropped (the diagnostic
# says so); then one slide is duplicated and the result saved and reopened.
import io  # noqa: E402
import re  # noqa: E402
import zipfile  # noqa: E402


def with_jump_to_first(data):
    """The package with a click action on the third slide's title that jumps
    to the first slide (written into the package: the click-action members
    of the Python API come separately)."""
    source_zip = zipfile.ZipFile(io.BytesIO(data))
    parts = {info.filename: source_zip.read(info) for info in source_zip.infolist()}
    main = parts["ppt/presentation.xml"].decode()
    rels = parts["ppt/_rels/presentation.xml.rels"].decode()
    rids = re.findall(r'<p:sldId [^>]*r:id="([^"]+)"', main)
    target = {rid: re.search(rf'Id="{rid}"[^>]*Target="slides/([^"]+)"', rels).group(1) for rid in rids}
    first, third = target[rids[0]], target[rids[2]]
    slide = parts[f"ppt/slides/{third}"].decode()
    slide = re.sub(r'(<p:cNvPr [^>]*?)/>', r'\1><a:hlinkClick r:id="rIdJump" action="ppaction://hlinksldjump"/>'
                   r'</p:cNvPr>', slide, count=1)
    parts[f"ppt/slides/{third}"] = slide.encode()
    slide_rels = parts[f"ppt/slides/_rels/{third}.rels"].decode()
    parts[f"ppt/slides/_rels/{third}.rels"] = slide_rels.replace(
        "</Relationships>", '<Relationship Id="rIdJump" Type="http://schemas.openxmlformats.org/officeDocument/'
        f'2006/relationships/slide" Target="{first}"/></Relationships>').encode()
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, value in parts.items():
            archive.writestr(name, value)
    return out.getvalue()


source_deck = Presentation()
content = next(layout for layout in source_deck.slide_layouts if layout.name == "Title and Content")
for number in (1, 2, 3):
    slide = source_deck.slides.add_slide(content)
    next(iter(slide.shapes)).text = f"Source slide {number}"
    slide.notes_text = f"Notes of source slide {number}"
source_deck.set_sections([("Opening", [0]), ("Details", [1, 2])])
source = Presentation.from_bytes(with_jump_to_first(source_deck.to_bytes()))

gathered = Presentation()
imported, notes = gathered.slides.import_slides(source, keep_sections=True)
print(f"imported {len(imported)} slides with sections {[s.name for s in gathered.sections]}, diagnostics {notes}")
alone = Presentation()
_, notes = alone.slides.import_slide_with_diagnostics(source.slides[2])
print(f"the third slide alone: {notes[0]}")
gathered.slides.duplicate(gathered.slides[1])
with tempfile.TemporaryDirectory() as folder:
    target = pathlib.Path(folder) / "imported.pptx"
    gathered.save(target)
    reopened = Presentation(target)
print("imported deck saved and reopened:")
for index, slide in enumerate(reopened.slides):
    title = next(iter(slide.shapes)).text
    print(f"  slide {index}: {title!r} on {slide.slide_layout.name!r}, notes {slide.notes_text!r}")
print(f"  sections: {[(s.name, s.slide_indices) for s in reopened.sections]}")
print(f"  issues: {reopened.validate()}")
# Text: a text box with a numbered list, bold and coloured runs and a run
# hyperlink, and a changed master title level; saved, reopened and read back.
text_deck = Presentation()
slide = text_deck.slides.add_slide(next(l for l in text_deck.slide_layouts if l.name == "Blank"))
box = slide.shapes.add_textbox(quarn.Inches(1), quarn.Inches(1), quarn.Inches(6), quarn.Inches(3))
frame = box.text_frame
frame.text = "Plan the launch\nShip the build\nTell everyone"
for paragraph in frame.paragraphs:
    paragraph.auto_number = "arabicPeriod"
first = frame.paragraphs[0]
first.runs[0].text = "Plan "
emphasis = first.add_run("the launch")
emphasis.font.bold = True
emphasis.font.color = "C00000"
frame.paragraphs[2].add_run(" at example.com")
frame.paragraphs[2].runs[1].hyperlink.address = "https://example.com/"
title = text_deck.slide_master.text_styles.title.level(1)
title.font.bold = True
title.alignment = 2
with tempfile.TemporaryDirectory() as folder:
    target = pathlib.Path(folder) / "text.pptx"
    text_deck.save(target)
    reopened = Presentation(target)
frame = reopened.slides[0].shapes[0].text_frame
for paragraph in frame.paragraphs:
    runs = ", ".join(f"{r.text!r}{' bold' if r.font.bold else ''}" for r in paragraph.runs)
    print(f"  {paragraph.auto_number}: {runs}")
print(f"  link of {frame.paragraphs[2].runs[1].text!r}: {frame.paragraphs[2].runs[1].hyperlink.address}")
level = reopened.slide_master.text_styles.title.level(1)
print(f"  master title level 1: bold {level.font.bold}, alignment {level.alignment}")

# Text fit: a slide with too much text for its box, its laid-out lines and
# fit facts, then the autofit refresh and a uniform size that fits.
fit_deck = Presentation()
slide = fit_deck.slides.add_slide(fit_deck.slide_layouts[1])
body = slide.shapes[1]
body.text_frame.text = "\n".join(f"Point {i}: the plan needs more words than the box holds" for i in range(14))
for frame in fit_deck.text_layout():
    print(f"  text_layout: shape {frame.shape_id} {frame.name!r}, {len(frame.lines)} lines,"
          f" height {frame.height:.1f} of {frame.usable.height:.1f} pt, overflow {frame.overflow}")
    for line in frame.lines[:2]:
        print(f"    {line.text!r} at y {line.bounds.y:.1f}, {line.font_size} pt")
for record in fit_deck.fit_report().frames:
    if record.update.owner_kind == "slide":
        print(f"  fit_report: {record.update.name!r} overflow {record.overflow},"
              f" needs ({record.needed_scale}, {record.needed_reduction})")
refreshed = fit_deck.refresh_autofit()
print(f"  refresh_autofit: changed {refreshed.changed},"
      f" {[(u.name, u.font_scale, u.line_spacing_reduction) for u in refreshed.updates if u.status == 'updated']}")
fitted = body.text_frame.fit_text(max_size=24)
print(f"  fit_text: {fitted.point_size} pt, status {fitted.status}")
with tempfile.TemporaryDirectory() as folder:
    target = pathlib.Path(folder) / "fit.pptx"
    fit_deck.save(target)
    print(f"  saved {target.name}: {len(Presentation(target).text_layout())} text frame(s)")
# Formatting and tables: a 3×3 table with a merged header, cell fills and a
# bottom border, then a row added and a column widened; a shape with a
# gradient plus a stop, a dashed outline with an arrowhead and the default
# shadow; saved, reopened and read back.
print("formats and tables:")
format_deck = Presentation()
slide = format_deck.slides.add_slide(format_deck.slide_layouts[6])
table = slide.shapes.add_table(3, 3, quarn.Inches(1), quarn.Inches(1), quarn.Inches(6),
                               quarn.Inches(2)).table
table.first_row = True
header = table.cell(0, 0)
header.text = "Quarter"
table.cell(0, 1).text = "results"
header.merge(table.cell(0, 2))
for row in (1, 2):
    for col in range(3):
        cell = table.cell(row, col)
        cell.text = f"r{row}c{col}"
        cell.fill.solid()
        cell.fill.fore_color.rgb = "DDEEFF" if row == 1 else "FFEEDD"
bottom = table.cell(2, 1).border_bottom
bottom.width = quarn.Pt(2)
bottom.color.rgb = "203040"
total = table.rows.add_row()  # formatted like the last row, without its text
total.cells[0].text = "total"
table.columns[0].width = quarn.Inches(2.5)
arrow = slide.shapes.add_shape("rect", quarn.Inches(1), quarn.Inches(4), quarn.Inches(3),
                               quarn.Inches(1))
arrow.fill.gradient()
arrow.fill.gradient_angle = 45
middle = arrow.fill.gradient_stops.append(0.5)
middle.color.rgb = "FFC000"
arrow.line.width = quarn.Pt(1.5)
arrow.line.dash_style = 4  # MSO_LINE_DASH_STYLE.DASH
arrow.line.tail_end.type = 2  # MSO_ARROWHEAD_STYLE.TRIANGLE
arrow.shadow.visible = True
with tempfile.TemporaryDirectory() as folder:
    target = pathlib.Path(folder) / "formats.pptx"
    format_deck.save(target)
    reopened = Presentation(target)
shapes = list(reopened.slides[0].shapes)
table = shapes[0].table
for row, cells in enumerate(r.cells for r in table.rows):
    spans = [f"{c.span_width}x{c.span_height}{'*' if c.is_spanned else ''}" for c in cells]
    fills = [getattr(c.fill.type, "name", "none") for c in cells]
    print(f"  row {row}: spans {' '.join(spans)}; fills {', '.join(fills)}")
print(f"  {len(table.rows)} rows of {', '.join(f'{r.height.inches:.2f}' for r in table.rows)} in;"
      f" column widths {', '.join(f'{c.width / 914400:.2f}' for c in table.columns)} in;"
      f" last row {table.rows[-1].cells[0].text!r}")
print(f"  header text {table.cell(0, 0).text!r}; bottom border {table.cell(2, 1).border_bottom.width.pt} pt"
      f" {table.cell(2, 1).border_bottom.color.rgb}")
shape = shapes[1]
print(f"  shape fill {shape.fill.type.name}, outline {shape.line.width.pt} pt"
      f" {shape.line.dash_style.name}, tail {shape.line.tail_end.type.name}; shadow visible {shape.shadow.visible},"
      f" {shape.shadow.distance.pt} pt at {shape.shadow.direction} degrees, alpha {shape.shadow.alpha}")
print(f"  gradient at {shape.fill.gradient_angle} degrees, stops "
      + ", ".join(f"{stop.position:.2f} {stop.color.rgb or stop.color.theme_color.name}"
                  for stop in shape.fill.gradient_stops))
# Keeping the source formatting: a deck with its own accent colour and a
# styled table brings its master and the layouts it uses; importing a slide
# of the destination into itself reuses what is there.
print("import keeping the source formatting:")
styled = Presentation()
styled.slide_master.theme.colors["accent1"] = "#C00000"
content = next(layout for layout in styled.slide_layouts if layout.name == "Title and Content")
slide = styled.slides.add_slide(content)
next(iter(slide.shapes)).text = "Own colours"
grid = slide.shapes.add_table(2, 2, quarn.Inches(1), quarn.Inches(2), quarn.Inches(4), quarn.Inches(1)).table
grid.style_id = "{21E4AEA4-8DFA-4A89-87EB-49C32662AFE0}"  # Medium Style 2 - Accent 2
target_deck = Presentation()
target_deck.slides.add_slide(target_deck.slide_layouts[0])
new, _ = target_deck.slides.import_slides(styled, keep_source_formatting=True)
frame = next(shape for shape in new[0].shapes if shape.has_table)
print(f"  masters {len(target_deck.slide_masters)}, layouts {len(target_deck.slide_layouts)};"
      f" new slide on {new[0].slide_layout.name!r} of master 2: {new[0].slide_layout.slide_master == target_deck.slide_masters[1]}")
print(f"  table style {frame.table.style_id}; accent 1 of the new master"
      f" {target_deck.slide_masters[1].theme.colors['accent1']}")
target_deck.slides.import_slide(target_deck.slides[0], keep_source_formatting=True)
print(f"  a destination slide imported again: masters {len(target_deck.slide_masters)},"
      f" layouts {len(target_deck.slide_layouts)}; issues {target_deck.validate()}")
noted = Presentation()
noted_slide = noted.slides.add_slide(noted.slide_layouts[1])
noted_slide.notes_text = "Speaker notes"
(kept,), _ = target_deck.slides.import_slides(noted, keep_source_formatting=True)
print(f"  a slide with notes: {kept.notes_text!r}, written out under the destination's notes master;"
      f" issues {target_deck.validate()}")
