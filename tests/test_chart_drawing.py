"""Charts drawn natively on rendered pages: the corpus charts at their frame
sizes, a chart of every kind add_chart makes, and the render entry points."""

import io

import pytest

import quarn
from quarn import _quarn_testing as testing
from test_chart_members import Data
from test_presentation_corpus import CORPUS

CHART_DECKS = {
    "aascu.org_hbcu_leadershipsummit_cooper_.pptx": [5, 6],
    "chart-picture-bg.pptx": [0],
    "chart-texture-bg.pptx": [0],
    "example-bar-chart-template.pptx": [0],
    "example-pie-chart-template.pptx": [0],
    "radar-chart.pptx": [0],
    "scatter-chart.pptx": [0],
    "stress021.pptx": [28, 29, 30, 31, 32, 33],
}

QUARTERS = ["1st Qtr", "2nd Qtr", "3rd Qtr", "4th Qtr"]
ACCENTS_2007 = ["4F81BDFF", "C0504DFF", "9BBB59FF", "8064A2FF"]


def frames_of(deck, slide):
    path = CORPUS / deck
    if not path.exists():
        pytest.skip("no corpus")
    frames, diagnostics = testing.chart_frames(path.read_bytes(), slide)
    assert not [d for d in diagnostics if "chart" in d]
    return frames


def series_items(items):
    return [i for i in items if i[9]]


def texts(items):
    return [i[8] for i in items if i[0] == "text"]


def test_every_corpus_chart_draws_natively():
    drawn = 0
    for deck, slides in CHART_DECKS.items():
        for slide in slides:
            for width, height, bounds_only, items in frames_of(deck, slide):
                assert not bounds_only, (deck, slide)
                assert series_items(items), (deck, slide)
                assert "Unsupported chart" not in texts(items)
                drawn += 1
    assert drawn == 14


@pytest.mark.parametrize("deck,slide,bars,fills,tick_labels,legend", [
    # The bar template's thumbnail: horizontal bars, 0 to 10 by 2.
    ("example-bar-chart-template.pptx", 0, 4, {"4F81BDFF"}, ["0", "2", "4", "6", "8", "10"], ["Sales"]),
    ("chart-picture-bg.pptx", 0, 12, {"4472C4FF", "ED7D31FF", "A5A5A5FF"},
     ["0", "1", "2", "3", "4", "5"], ["Series 1", "Series 2", "Series 3"]),
    # Chart style 12: shades and tints of accent2 (9F2936), as LibreOffice draws
    # them within a step, not the theme's white and black accents.
    ("aascu.org_hbcu_leadershipsummit_cooper_.pptx", 5, 20, {"7C1E28FF", "942632FF", "B16F73FF", "CFB0B1FF"},
     ["0%", "20%", "40%", "60%", "80%", "100%"], None),
])
def test_bar_charts(deck, slide, bars, fills, tick_labels, legend):
    (width, height, _, items), = frames_of(deck, slide)
    drawn = series_items(items)
    assert len(drawn) == bars
    assert {i[5] for i in drawn} == fills
    labels = texts(items)
    start = labels.index(tick_labels[0])
    assert labels[start:start + len(tick_labels)] == tick_labels
    if legend:
        assert labels[-len(legend):] == legend


def test_bar_template_runs_its_categories_upward():
    (_, _, _, items), = frames_of("example-bar-chart-template.pptx", 0)
    bars = series_items(items)
    tops = [i[2] for i in bars]
    assert tops == sorted(tops, reverse=True), "1st Qtr at the bottom, as in the file's thumbnail"
    label_y = {i[8]: i[2] for i in items if i[0] == "text"}
    assert label_y["1st Qtr"] > label_y["4th Qtr"]


def test_aascu_first_chart_labels_every_bar():
    (_, _, _, items), = frames_of("aascu.org_hbcu_leadershipsummit_cooper_.pptx", 5)
    labels = texts(items)
    data_labels = labels[labels.index("100%") + 1:-4]
    assert len(data_labels) == 20
    assert data_labels[:5] == ["26", "7", "28", "31", "13"]


def test_pie_template_wedges_and_legend():
    (_, _, _, items), = frames_of("example-pie-chart-template.pptx", 0)
    assert [i[5] for i in series_items(items)] == ACCENTS_2007
    # A chart of one named series is titled by that name.
    assert texts(items) == ["Sales"] + QUARTERS
    swatches = [i[5] for i in items if i[0] == "path" and not i[9]]
    assert swatches == ACCENTS_2007


def test_radar_chart_one_polygon_without_markers():
    (_, _, _, items), = frames_of("radar-chart.pptx", 0)
    drawn = series_items(items)
    assert len(drawn) == 1 and drawn[0][6] == "4F81BDFF" and drawn[0][5] is None
    assert texts(items)[:7] == ["Sales", "0", "2", "4", "6", "8", "10"]


def test_scatter_with_text_x_values_draws_its_points():
    (_, _, _, items), = frames_of("scatter-chart.pptx", 0)
    markers = [i for i in series_items(items) if i[6] is None]
    assert len(markers) == 4, "the outline is hidden, the markers stay"
    assert all(i[5] == "4F81BDFF" for i in markers)
    assert [i for i in series_items(items) if i[6] is not None] == []
    for quarter in QUARTERS:
        assert quarter in texts(items)
    xs = [(i[1] + i[3]) / 2 for i in markers]
    assert xs == sorted(xs)


@pytest.mark.parametrize("slide", [28, 29, 30, 31, 32, 33])
def test_stress_charts_scales(slide):
    (_, _, _, items), = frames_of("stress021.pptx", slide)
    # The chart's own rich-text title first, then its tick labels.
    assert texts(items) == ["הקשר בין נפח תמיסת המצע שהוספה ובין נפח החמצן שנפלט",
                            "0", "2", "4", "6", "8", "0", "0.5", "1", "1.5"]


KINDS = [51, 65, 5, -4120, 1, 74, 81]


def chart_deck():
    p = quarn.Presentation()
    slide = p.slides.add_slide(p.slide_layouts[6])
    for n, kind in enumerate(KINDS):
        count = 1 if kind in (5, -4120) else 2
        categories = ["1", "2.5", "4"] if kind == 74 else ["East", "West", "North"]
        series = [(f"S{i}", [1.0 + i, 2.5, 3.0]) for i in range(count)]
        slide.shapes.add_chart(kind, (n % 4) * 2300000, (n // 4) * 3400000, 2200000, 3200000,
                               Data((categories, series, None)))
    return p


def test_add_chart_every_kind_draws():
    data = chart_deck().to_bytes()
    frames, diagnostics = testing.chart_frames(data, 0)
    assert len(frames) == len(KINDS)
    assert not [d for d in diagnostics if "chart" in d]
    for (width, height, bounds_only, items), kind in zip(frames, KINDS):
        assert not bounds_only, kind
        assert series_items(items), kind
    pie = frames[KINDS.index(5)][3]
    assert len({i[5] for i in series_items(pie)}) == 3, "a pie's wedges vary without c:varyColors"


@pytest.mark.parametrize("kind", [65, 74, 81])
def test_a_new_chart_with_markers_marks_every_point(kind):
    frames, _ = testing.chart_frames(chart_deck().to_bytes(), 0)
    drawn = series_items(frames[KINDS.index(kind)][3])
    # Two series of three points: an unfilled line each, and a 5-point
    # marker in the series colour on every point.
    lines = [i for i in drawn if i[6] is not None]
    markers = [i for i in drawn if i[6] is None]
    assert len(lines) == 2 and all(i[5] is None for i in lines)
    assert len(markers) == 6
    assert {i[5] for i in markers} == {i[6] for i in lines}
    assert all(i[3] - i[1] == pytest.approx(5) and i[4] - i[2] == pytest.approx(5) for i in markers)


def slice_colours(pixels):
    """The colours other than the page's white covering a good share of
    `pixels` (text and edges cover little), rounded."""
    import numpy

    flat = pixels[:, :, :3].reshape(-1, 3).astype(int)
    inked = flat[flat.min(axis=1) < 230] // 32
    colours, counts = numpy.unique(inked, axis=0, return_counts=True)
    return {tuple(c) for c, n in zip(colours, counts) if n > len(flat) // 100}


@pytest.mark.parametrize("kind", [5, -4120])
def test_a_new_pie_shows_each_slice_in_its_colour_and_only_its_percentage_in_libreoffice(kind, tmp_path):
    import shutil
    import subprocess

    import numpy
    from PIL import Image

    if not (shutil.which("soffice") and shutil.which("pdftoppm")):
        pytest.skip("LibreOffice or pdftoppm is not installed")
    p = quarn.Presentation()
    slide = p.slides.add_slide(p.slide_layouts[6])
    slide.shapes.add_chart(kind, 914400, 914400, 7315200, 4572000,
                           Data((["East", "West", "North"], [("S0", [1.0, 2.0, 3.0])], None)))
    p.save(tmp_path / "pie.pptx")
    subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", str(tmp_path),
                    str(tmp_path / "pie.pptx")], check=True, capture_output=True, timeout=300)
    text = subprocess.run(["pdftotext", str(tmp_path / "pie.pdf"), "-"], capture_output=True, text=True).stdout
    assert "17%" in text and "50%" in text and "S0" not in text
    subprocess.run(["pdftoppm", "-r", "30", "-png", str(tmp_path / "pie.pdf"), str(tmp_path / "page")], check=True)
    theirs = numpy.asarray(Image.open(next(tmp_path.glob("page*.png"))).convert("RGB"))
    assert len(slice_colours(theirs)) >= 3
    ours = numpy.asarray(Image.open(io.BytesIO(p.render_slide_to_png(0, 30))).convert("RGB"))
    assert len(slice_colours(ours)) >= 3


def test_render_entry_points_report_no_chart_fallback():
    decks = [chart_deck()]
    for deck in CHART_DECKS:
        if (CORPUS / deck).exists():
            decks.append(quarn.Presentation(str(CORPUS / deck)))
    for p in decks:
        pdf, diagnostics = p.to_pdf_with_diagnostics()
        assert pdf.startswith(b"%PDF")
        assert not [d for d in diagnostics if "unsupported chart" in d]
    png, diagnostics = decks[0].render_slide_to_png_with_diagnostics(0)
    assert png.startswith(b"\x89PNG")
    assert not [d for d in diagnostics if "unsupported chart" in d]


def test_unreadable_chart_falls_back_to_a_labelled_placeholder():
    p = chart_deck()
    data = bytearray(p.to_bytes())
    import io
    import zipfile
    source = zipfile.ZipFile(io.BytesIO(bytes(data)))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as target:
        for info in source.infolist():
            body = source.read(info.filename)
            if info.filename == "ppt/charts/chart1.xml":
                body = body.replace(b"<c:plotArea>", b"<c:plotArea><c:bubbleChart/>", 1)
            target.writestr(info, body)
    frames, diagnostics = testing.chart_frames(out.getvalue(), 0)
    assert frames[0][2], "the placeholder keeps the frame as bounds"
    assert texts(frames[0][3]) == ["Unsupported chart"]
    assert diagnostics[0].startswith("unsupported chart rendered as labelled placeholder: ")
    assert "unsupported chart content retained as bounds" in diagnostics


def test_chart_tables_name_missing_and_unreadable_parts():
    import io
    import zipfile
    source = zipfile.ZipFile(io.BytesIO(chart_deck().to_bytes()))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as target:
        for info in source.infolist():
            if info.filename == "ppt/charts/chart2.xml":
                continue
            body = source.read(info.filename)
            if info.filename == "ppt/charts/chart3.xml":
                body = b"<c:chartSpace/>"
            target.writestr(info, body)
    frames, diagnostics = testing.chart_frames(out.getvalue(), 0)
    assert [f[2] for f in frames] == [False, True, True, False, False, False, False]
    assert diagnostics == [
        "unsupported chart rendered as labelled placeholder: "
        "missing slide chart target `/ppt/charts/chart2.xml` for relationship `rId3`",
        "unsupported chart content retained as bounds",
        "unsupported chart rendered as labelled placeholder: invalid slide chart relationship `rId4`: "
        "ChartML chartSpace has invalid @namespace: <missing>",
        "unsupported chart content retained as bounds",
    ]


def rewrite_package(data, change, added=()):
    """The package `data` with each entry's bytes passed through
    change(name, body), and the (name, bytes) pairs of `added` after them."""
    import zipfile
    source = zipfile.ZipFile(io.BytesIO(data))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as target:
        for info in source.infolist():
            target.writestr(info, change(info.filename, source.read(info.filename)))
        for name, body in added:
            target.writestr(name, body)
    return out.getvalue()


def pictured_chart_deck(mode):
    """One bar chart over (72, 72) to (648, 432) points whose chart space is
    filled with a green picture (`mode` "stretch" or "tile") and outlined in
    blue, under a red rich-text title."""
    from test_render_fills import green_png
    p = quarn.Presentation()
    slide = p.slides.add_slide(p.slide_layouts[6])
    slide.shapes.add_chart(51, 914400, 914400, 7315200, 4572000,
                           Data((["A", "B"], [("S1", [1.0, 2.0]), ("S2", [2.0, 1.0])], None)))
    placing = ("<a:stretch><a:fillRect/></a:stretch>" if mode == "stretch"
               else '<a:tile tx="0" ty="0" sx="500000" sy="500000" flip="xy" algn="tl"/>')
    title = ('<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:rPr lang="en-US" sz="2800" b="1"><a:solidFill>'
             '<a:srgbClr val="FF0000"/></a:solidFill></a:rPr><a:t>WWWWWW</a:t></a:r></a:p></c:rich></c:tx>'
             '<c:overlay val="0"/></c:title>')
    area = (f'<c:spPr><a:blipFill><a:blip r:embed="rIdPicture"/>{placing}</a:blipFill><a:ln w="76200">'
            '<a:solidFill><a:srgbClr val="0000FF"/></a:solidFill></a:ln></c:spPr>')

    def change(name, body):
        if name == "ppt/charts/chart1.xml":
            body = body.replace(b"<c:chart>", b"<c:chart>" + title.encode(), 1)
            body = body.replace(b"</c:chart>", b"</c:chart>" + area.encode(), 1)
        elif name == "ppt/charts/_rels/chart1.xml.rels":
            body = body.replace(b"</Relationships>", (
                b'<Relationship Id="rIdPicture" Type="http://schemas.openxmlformats.org/officeDocument/'
                b'2006/relationships/image" Target="../media/area.png"/></Relationships>'))
        elif name == "[Content_Types].xml" and b'Extension="png"' not in body:
            body = body.replace(b"<Default ", b'<Default Extension="png" ContentType="image/png"/><Default ', 1)
        return body

    return rewrite_package(p.to_bytes(), change, [("ppt/media/area.png", green_png())])


@pytest.mark.parametrize("mode", ["stretch", "tile"])
def test_a_charts_picture_fill_outline_and_title_are_drawn(mode, tmp_path):
    from test_render_fills import DPI, GREEN, PDFTOPPM, check, drawn
    if PDFTOPPM is None:
        pytest.skip("pdftoppm is not installed")
    data = pictured_chart_deck(mode)
    _, diagnostics = quarn.Presentation.from_bytes(data).render_slide_to_png_with_diagnostics(0, DPI)
    assert not [d for d in diagnostics if "chart" in d], diagnostics
    blue, white = (0, 0, 255), (255, 255, 255)
    # The picture in the chart's margins, the outline on its edge, the page
    # outside it.
    check(data, tmp_path, [(84, 300, GREEN), (300, 426, GREEN), (72, 300, blue), (360, 72, blue),
                           (40, 300, white), (360, 460, white)])
    for pixels in drawn(data, tmp_path):
        band = pixels[int(78 * DPI / 72):int(112 * DPI / 72), int(260 * DPI / 72):int(460 * DPI / 72)]
        red = (band[:, :, 0] > 180) & (band[:, :, 1] < 90) & (band[:, :, 2] < 90)
        assert red.sum() > 40, "the title's red ink at the top centre"


OVERRIDE_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/themeOverride"


def overridden_chart_deck(override):
    """One bar chart over (72, 72) to (648, 432) points, one series of two
    bars (1 and 2), whose chart part names the theme override `override`
    (its XML, or None for no override)."""
    import io
    import re
    import zipfile
    p = quarn.Presentation()
    slide = p.slides.add_slide(p.slide_layouts[6])
    slide.shapes.add_chart(51, 914400, 914400, 7315200, 4572000, Data((["A", "B"], [("S1", [1.0, 2.0])], None)))
    data = p.to_bytes()
    theme = zipfile.ZipFile(io.BytesIO(data)).read("ppt/theme/theme1.xml").decode()
    page_accent = re.search(r'<a:accent1><a:srgbClr val="([0-9A-F]{6})"', theme).group(1)

    def change(name, body):
        if override is not None and name == "ppt/charts/_rels/chart1.xml.rels":
            body = body.replace(b"</Relationships>", (
                f'<Relationship Id="rIdOverride" Type="{OVERRIDE_TYPE}" '
                'Target="../theme/themeOverride1.xml"/></Relationships>').encode())
        elif override is not None and name == "[Content_Types].xml":
            body = body.replace(b"</Types>", (
                b'<Override PartName="/ppt/theme/themeOverride1.xml" '
                b'ContentType="application/vnd.openxmlformats-officedocument.themeOverride+xml"/></Types>'))
        return body

    added = [("ppt/theme/themeOverride1.xml", override)] if override is not None else []
    return rewrite_package(data, change, added), page_accent


def colour_scheme(accent1):
    slots = "".join(f'<a:{name}><a:srgbClr val="{value}"/></a:{name}>' for name, value in [
        ("dk1", "000000"), ("lt1", "FFFFFF"), ("dk2", "1F497D"), ("lt2", "EEECE1"), ("accent1", accent1),
        ("accent2", "C0504D"), ("accent3", "9BBB59"), ("accent4", "8064A2"), ("accent5", "4BACC6"),
        ("accent6", "F79646"), ("hlink", "0000FF"), ("folHlink", "800080")])
    return f'<a:clrScheme name="Override">{slots}</a:clrScheme>'


A_NS = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'


@pytest.mark.parametrize("override,expected", [
    # The override's accent colours the series, not the page theme's.
    (f'<a:themeOverride {A_NS}>{colour_scheme("00B050")}<a:fontScheme name="F"/></a:themeOverride>', "00B050"),
    # Its colour scheme after another element still counts.
    (f'<a:themeOverride {A_NS}><a:fontScheme name="F"/>{colour_scheme("7030A0")}</a:themeOverride>', "7030A0"),
    # Without a colour scheme, or without an override, the page's colours hold.
    (f'<a:themeOverride {A_NS}><a:fontScheme name="F"/></a:themeOverride>', None),
    (None, None),
], ids=["override", "scheme-second", "no-scheme", "no-override"])
def test_a_charts_theme_override_colours_its_series(override, expected, tmp_path):
    from test_render_fills import PDFTOPPM, check
    if PDFTOPPM is None:
        pytest.skip("pdftoppm is not installed")
    data, page_accent = overridden_chart_deck(override)
    colour = bytes.fromhex(expected or page_accent)
    # Inside the bar of 1 (near its foot) and the bar of 2 (half way up).
    check(data, tmp_path, [(240, 380, tuple(colour)), (504, 300, tuple(colour))])


COUNTRIES = ["Argentina", "Australia", "Austria", "Belgium", "Brazil", "Canada", "Chile", "China", "Colombia",
             "Denmark", "Egypt", "Finland", "France", "Germany", "Greece", "India", "Indonesia", "Ireland",
             "Italy", "Japan", "Kenya", "Mexico", "Netherlands", "New Zealand", "Norway", "Poland", "Portugal",
             "South Africa", "Spain", "Sweden"]


def country_chart_deck(body_pr):
    """A column chart of thirty countries, 648 by 396 points at (36, 36),
    whose category axis labels are 8-point bold red Arial under the a:bodyPr
    `body_pr`."""
    p = quarn.Presentation()
    slide = p.slides.add_slide(p.slide_layouts[6])
    slide.shapes.add_chart(51, 457200, 457200, 8229600, 5029200,
                           Data((COUNTRIES, [("S1", [float(i % 7 + 1) for i in range(30)])], None)))
    text = ('<c:majorTickMark val="out"/><c:txPr>' + body_pr + '<a:lstStyle/><a:p><a:pPr><a:defRPr sz="800" b="1">'
            '<a:solidFill><a:srgbClr val="C00000"/></a:solidFill><a:latin typeface="Arial"/></a:defRPr></a:pPr>'
            '<a:endParaRPr lang="en-US"/></a:p></c:txPr>').encode()

    def change(name, body):
        if name != "ppt/charts/chart1.xml":
            return body
        at = body.index(b"<c:crossAx", body.index(b"<c:catAx"))
        return body[:at] + text + body[at:]

    return rewrite_package(p.to_bytes(), change)


def label_corners(item):
    """The four corners of a chart text's box (its advances wide, 0.8 of its
    size above the baseline, 0.25 below) as its baseline turns."""
    import math
    x, y, size, width, angle = item[1], item[2], item[10], item[11], math.radians(item[12])
    u, v = (math.cos(angle), math.sin(angle)), (-math.sin(angle), math.cos(angle))
    return [(x + u[0] * a + v[0] * b, y + u[1] * a + v[1] * b)
            for a, b in ((0, -0.8 * size), (width, -0.8 * size), (width, 0.25 * size), (0, 0.25 * size))]


def boxes_overlap(p, q):
    """Whether two convex quadrilaterals share more than an edge: no edge
    normal of either separates them."""
    for poly in (p, q):
        for k in range(4):
            (x0, y0), (x1, y1) = poly[k], poly[(k + 1) % 4]
            n = (y0 - y1, x1 - x0)
            a = [n[0] * x + n[1] * y for x, y in p]
            b = [n[0] * x + n[1] * y for x, y in q]
            if max(a) <= min(b) + 1e-6 or max(b) <= min(a) + 1e-6:
                return False
    return True


def text_matrices(pdf):
    """(font resource, size, matrix) of every text the PDF's page shows, the
    matrix being the text matrix in the current transformation, as (a, b,
    c, d, e, f)."""
    import re
    import zlib
    token = re.compile(rb"\((?:\\.|[^\\()])*\)|<[0-9A-Fa-f\s]*>|<<|>>|\[|\]|/[^\s/\[\]()<>{}%]*"
                       rb"|[-+]?(?:\d+\.?\d*|\.\d+)|[A-Za-z'\"*]+", re.S)

    def times(m, n):
        return (m[0] * n[0] + m[1] * n[2], m[0] * n[1] + m[1] * n[3], m[2] * n[0] + m[3] * n[2],
                m[2] * n[1] + m[3] * n[3], m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5])

    shown = []
    for stream in re.finditer(rb"stream\r?\n(.*?)endstream", pdf, re.S):
        try:
            content = zlib.decompress(stream.group(1))
        except zlib.error:
            continue
        if b"BT" not in content:
            continue
        ctm, saved, text, font, operands = (1, 0, 0, 1, 0, 0), [], None, (None, 0), []
        for t in token.findall(content):
            if re.fullmatch(rb"[-+]?(?:\d+\.?\d*|\.\d+)", t):
                operands.append(float(t))
            elif t.startswith(b"/"):
                operands.append(t[1:].decode())
            elif t == b"q":
                saved.append(ctm)
            elif t == b"Q":
                ctm = saved.pop()
            elif t == b"cm":
                ctm = times(tuple(operands[-6:]), ctm)
            elif t == b"BT":
                text = (1, 0, 0, 1, 0, 0)
            elif t == b"Tm":
                text = tuple(operands[-6:])
            elif t == b"Tf":
                font = (operands[-2], operands[-1])
            elif t in (b"TJ", b"Tj"):
                shown.append((*font, times(text, ctm)))
            if re.fullmatch(rb"[A-Za-z'\"*]+", t):
                operands = []
    return shown


def base_font(pdf, resource):
    import re
    number = re.search(rb"/" + resource.encode() + rb" (\d+) 0 R", pdf).group(1)
    return re.search(rb"\n" + number + rb" 0 obj\s*<<[^>]*?/BaseFont /([^\s/>]+)", pdf).group(1).decode()


def test_turned_category_labels_stand_apart_and_turn_in_the_pdf():
    import math
    data = country_chart_deck('<a:bodyPr rot="-2700000" vert="horz"/>')
    frames, diagnostics = testing.chart_frames(data, 0)
    assert not [d for d in diagnostics if "chart" in d]
    [(width, height, _, items)] = frames
    labels = [i for i in items if i[0] == "text" and i[8] in COUNTRIES]
    assert [i[8] for i in labels] == COUNTRIES
    assert {(i[5], i[10], i[12]) for i in labels} == {("C00000FF", 8.0, -45.0)}
    axis = max(i[2] for i in items if i[0] == "path" and not i[9] and i[2] == i[4] and i[3] - i[1] > 300)
    assert axis < height - 28, "the plot moves up for the turned labels"
    boxes = [label_corners(i) for i in labels]
    for k, box in enumerate(boxes):
        assert all(0 <= x <= width and axis < y <= height for x, y in box), labels[k][8]
        for other in boxes[k + 1:]:
            assert not boxes_overlap(box, other), labels[k][8]
    # Each label ends at its tick: the right end of its middle line.
    ticks = sorted(i[1] for i in items if i[0] == "path" and not i[9] and i[1] == i[3] and i[4] - i[2] == 4)
    assert len(ticks) == 30
    for label, box, tick in zip(labels, boxes, ticks):
        end = ((box[1][0] + box[2][0]) / 2, (box[1][1] + box[2][1]) / 2)
        assert end[0] == pytest.approx(tick), label[8]

    pdf = quarn.Presentation.from_bytes(data).to_pdf()
    shown = text_matrices(pdf)
    turned = [t for t in shown if abs(t[2][1]) > 1e-6]
    assert len(turned) == 30 and len(shown) > 30
    for font, size, (a, b, c, d, e, f) in turned:
        # Page space has y upwards: the baseline rises at 45 degrees and the
        # glyphs stand upright on it, unscaled, in the 8-point bold face.
        assert math.degrees(math.atan2(b, a)) == pytest.approx(45)
        assert math.hypot(a, b) == pytest.approx(1) and a * d - b * c == pytest.approx(1)
        assert size == 8 and base_font(pdf, font).endswith("-Bold")


# Text a drawn chart leaves out: its axis titles and a data label's own
# text (c:dLbl/c:tx), each named as the chart shows it.

def rich(*paragraphs):
    """A c:tx of rich text, one a:p per paragraph, each a list of runs (a
    None run is a line break)."""
    body = "".join("<a:p>" + "".join("<a:br/>" if run is None else f"<a:r><a:t>{run}</a:t></a:r>"
                                     for run in runs) + "</a:p>" for runs in paragraphs)
    return f"<c:tx><c:rich><a:bodyPr/>{body}</c:rich></c:tx>"


def reference(formula, *texts):
    """A c:tx of a string reference, with a cache of `texts` when given."""
    cache = ""
    if texts:
        points = "".join(f'<c:pt idx="{i}"><c:v>{t}</c:v></c:pt>' for i, t in enumerate(texts))
        cache = f'<c:strCache><c:ptCount val="{len(texts)}"/>{points}</c:strCache>'
    return f"<c:tx><c:strRef><c:f>{formula}</c:f>{cache}</c:strRef></c:tx>"


def axis_title(tx=""):
    return f'<c:title>{tx}<c:overlay val="0"/></c:title>'


def own_label(idx, tx, flags='<c:showVal val="1"/>'):
    return f'<c:dLbl><c:idx val="{idx}"/><c:layout/>{tx}{flags}</c:dLbl>'


def chart_xml_change(category=None, value=None, labels=None, category_deleted=False, unsupported=False,
                     title=None):
    """A change of rewrite_package's that gives every chart part of a deck
    add_chart made the category and value axis titles, the first series
    the c:dLbl elements `labels` (before its c:showVal), the chart title
    of c:tx `title`, and so on."""
    def change(name, body):
        if not name.startswith("ppt/charts/chart") or not name.endswith(".xml"):
            return body
        s = body.decode()
        if title is not None:
            s = s.replace("<c:chart>", f'<c:chart>{axis_title(title)}', 1)
            s = s.replace('<c:autoTitleDeleted val="1"/>', '<c:autoTitleDeleted val="0"/>', 1)
        at = s.index("<c:valAx")
        cat, val = s[:at], s[at:]
        if category_deleted:
            cat = cat.replace('<c:delete val="0"/>', '<c:delete val="1"/>', 1)
        if category is not None:
            cat = cat.replace('<c:axPos val="b"/>', '<c:axPos val="b"/>' + category, 1)
        if value is not None:
            val = val.replace('<c:axPos val="l"/>', '<c:axPos val="l"/>' + value, 1)
        s = cat + val
        if labels is not None:
            s = s.replace("<c:cat>", f'<c:dLbls>{labels}<c:showVal val="1"/></c:dLbls><c:cat>', 1)
        if unsupported:
            s = s.replace("<c:plotArea>", "<c:plotArea><c:bubbleChart/>", 1)
        return s.encode()
    return change


def left_out_deck(charts=1, slides=1, **chart):
    """`slides` slides, the first with `charts` column charts of two series
    over A, B and C, each chart changed as chart_xml_change(**chart) says."""
    p = quarn.Presentation()
    slide = p.slides.add_slide(p.slide_layouts[6])
    for n in range(charts):
        slide.shapes.add_chart(51, 457200 + n * 4114800, 914400, 4000000, 3600000,
                               Data((["A", "B", "C"], [("S1", [1.0, 2.0, 3.0]), ("S2", [3.0, 1.0, 2.0])], None)))
    for _ in range(slides - 1):
        p.slides.add_slide(p.slide_layouts[6])
    return rewrite_package(p.to_bytes(), chart_xml_change(**chart))


def chart_lines(diagnostics):
    return [d for d in diagnostics if ": chart /ppt/charts/" in d]


LINE = "slide 1: chart /ppt/charts/chart1.xml: "


@pytest.mark.parametrize("chart, said", [
    # Rich text as the chart shows it: runs end to end, a line break or a
    # new paragraph a space.
    (dict(value=axis_title(rich(["Revenue (USD)"]))), 'axis title "Revenue (USD)" is left out'),
    (dict(value=axis_title(rich(["Revenue ", "in", None, "US"], ["dollars"]))),
     'axis title "Revenue in US dollars" is left out'),
    # A title without text of its own shows "Axis Title".
    (dict(category=axis_title()), 'axis title "Axis Title" is left out'),
    # A reference shows its cached text, or names the cell without one.
    (dict(category=axis_title(reference("Sheet1!$A$1", "Quarter"))), 'axis title "Quarter" is left out'),
    (dict(category=axis_title(reference("Sheet1!$A$1"))), "axis title from Sheet1!$A$1 is left out"),
    # Of several cells the first with text, as a chart title shows them.
    (dict(category=axis_title(reference("Sheet1!$A$1:$B$1", "", "Quarter", "Year"))),
     'axis title "Quarter" is left out'),
    # A deleted axis keeps its title on the chart.
    (dict(category=axis_title(rich(["Quarter"])), category_deleted=True), 'axis title "Quarter" is left out'),
    # The first title by name, quoted as the diagnostics quote texts.
    (dict(category=axis_title(rich(['Quarter "Q"'])), value=axis_title(rich(["Revenue"]))),
     r'axis title "Quarter \"Q\"" and 1 more are left out'),
    # A label's own text whatever its flags select, drawn with them or not
    # at all; rich or a reference's cached text.
    (dict(labels=own_label(1, rich(["Peak"]))), 'data label "Peak" is left out'),
    (dict(labels=own_label(1, rich(["Peak"]), '<c:showVal val="0"/>')), 'data label "Peak" is left out'),
    (dict(labels=own_label(2, reference("Sheet1!$D$4", "Best month"))), 'data label "Best month" is left out'),
    (dict(labels=own_label(0, rich(["Low"])) + own_label(2, rich(["High"]))), 'data label "Low" and 1 more are left out'),
    # A long text is named by its first hundred characters.
    (dict(value=axis_title(rich(["é" * 99 + "xyz"]))), 'axis title "' + "é" * 99 + 'x…" is left out'),
], ids=["plain", "rich", "default", "reference", "uncached-reference", "cells", "deleted-axis", "two-titles",
        "label", "label-flags-off", "label-reference", "two-labels", "long"])
def test_a_chart_names_the_text_it_leaves_out(chart, said):
    _, diagnostics = quarn.Presentation.from_bytes(left_out_deck(**chart)).to_pdf_with_diagnostics()
    assert chart_lines(diagnostics) == [LINE + said]


@pytest.mark.parametrize("flags, labels", [('<c:showVal val="1"/>', ["1", "2", "3"]),
                                           ('<c:showVal val="0"/>', ["1", "3"])], ids=["value", "nothing"])
def test_a_label_of_its_own_text_is_drawn_with_what_its_flags_select(flags, labels):
    data = left_out_deck(labels=own_label(1, rich(["Peak"]), flags))
    [(_, _, _, items)], _ = testing.chart_frames(data, 0)
    # The first series' labels, then the legend; the point with its own
    # text shows its value, or no label, never the text.
    assert texts(items)[-len(labels) - 2:] == labels + ["S1", "S2"]


@pytest.mark.parametrize("chart", [
    dict(),
    # An empty title shows nothing; a label that only sets flags, one that
    # is deleted and one of a point the series has not, no text.
    dict(category=axis_title(rich([""]))),
    dict(labels=own_label(1, "", '<c:showCatName val="1"/>')),
    dict(labels='<c:dLbl><c:idx val="1"/><c:delete val="1"/></c:dLbl>'),
    dict(labels=own_label(7, rich(["Nowhere"]))),
    # A chart drawn as a placeholder says so already.
    dict(category=axis_title(rich(["Quarter"])), labels=own_label(1, rich(["Peak"])), unsupported=True),
], ids=["plain", "empty-title", "flags-only", "deleted-label", "no-such-point", "placeholder"])
def test_a_chart_that_leaves_no_text_out_adds_no_line(chart):
    _, diagnostics = quarn.Presentation.from_bytes(left_out_deck(**chart)).to_pdf_with_diagnostics()
    assert not chart_lines(diagnostics), diagnostics
    assert not [d for d in diagnostics if "left out" in d]
    if chart.get("unsupported"):
        assert any(d.startswith("unsupported chart rendered as labelled placeholder") for d in diagnostics)


def test_each_chart_and_kind_is_named_once():
    data = left_out_deck(charts=2, category=axis_title(rich(["Quarter"])), value=axis_title(),
                         labels=own_label(0, rich(["Low"])) + own_label(2, rich(["High"])))
    _, diagnostics = quarn.Presentation.from_bytes(data).to_pdf_with_diagnostics()
    assert chart_lines(diagnostics) == [
        f"slide 1: chart /ppt/charts/chart{n}.xml: {said}" for n in (1, 2)
        for said in ('axis title "Quarter" and 1 more are left out', 'data label "Low" and 1 more are left out')]


# A chart title given by cells shows their cached text, as LibreOffice
# shows it: of several cells the first that has text; without any, the
# title a chart without text of its own has.
TITLE_CELLS = [
    (["Title From Cell"], "Title From Cell"),
    (["Title From", "Cell"], "Title From"),
    (["", "Right"], "Right"),
    ([""], "Chart Title"),
    ([], "Chart Title"),
]
TITLE_CELL_IDS = ["one", "two", "empty-first", "empty", "uncached"]


@pytest.mark.parametrize("points, shown", TITLE_CELLS, ids=TITLE_CELL_IDS)
def test_a_title_given_by_cells_shows_their_cached_text(points, shown, tmp_path):
    import subprocess
    data = left_out_deck(title=reference("Sheet1!$E$1", *points))
    [(_, _, _, items)], _ = testing.chart_frames(data, 0)
    assert texts(items)[0] == shown
    pdf = tmp_path / "deck.pdf"
    pdf.write_bytes(quarn.Presentation.from_bytes(data).to_pdf())
    assert subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True,
                          check=True).stdout.split("\n")[0] == shown


def test_libreoffice_shows_the_titles_given_by_cells(tmp_path):
    import shutil
    import subprocess
    from libreoffice_titles import convert_to_pdf
    if shutil.which("soffice") is None or shutil.which("pdftotext") is None:
        pytest.skip("soffice or pdftotext is not installed")
    paths = []
    for name, (points, _) in zip(TITLE_CELL_IDS, TITLE_CELLS):
        paths.append(tmp_path / f"{name}.pptx")
        paths[-1].write_bytes(left_out_deck(title=reference("Sheet1!$E$1", *points)))
    convert_to_pdf(tmp_path, paths)
    for path, (_, shown) in zip(paths, TITLE_CELLS):
        text = subprocess.run(["pdftotext", str(path.with_suffix(".pdf")), "-"], capture_output=True, text=True,
                              check=True).stdout
        assert text.split("\n")[0] == shown, path.stem


def moved_frame_deck(where):
    """left_out_deck's titled chart with its frame in a group shape on
    slide 1 ("group"), or on the slides' layout as well as on slide 1, over
    two slides ("layout")."""
    import re
    data = left_out_deck(slides=2, value=axis_title(rich(["Revenue"])))

    def change(name, body):
        if not name.endswith((".xml", ".rels")):
            return body
        s = body.decode()
        if name == "ppt/slides/slide1.xml" and where == "group":
            frame = re.search(r"<p:graphicFrame>.*</p:graphicFrame>", s).group(0)
            group = ('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="9" name="Group"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
                     '<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="9144000" cy="6858000"/>'
                     '<a:chOff x="0" y="0"/><a:chExt cx="9144000" cy="6858000"/></a:xfrm></p:grpSpPr>'
                     f"{frame}</p:grpSp>")
            s = s.replace(frame, group)
        elif name == "ppt/slideLayouts/slideLayout7.xml" and where == "layout":
            slide = rewritten["ppt/slides/slide1.xml"]
            frame = re.search(r"<p:graphicFrame>.*</p:graphicFrame>", slide).group(0).replace('r:id="rId2"',
                                                                                              'r:id="rIdChart"')
            s = s.replace("</p:spTree>", frame + "</p:spTree>", 1)
        elif name == "ppt/slideLayouts/_rels/slideLayout7.xml.rels" and where == "layout":
            s = s.replace("</Relationships>", '<Relationship Id="rIdChart" Type="http://schemas.openxmlformats.org/'
                          'officeDocument/2006/relationships/chart" Target="../charts/chart1.xml"/></Relationships>')
        return s.encode()

    import zipfile
    rewritten = {"ppt/slides/slide1.xml": zipfile.ZipFile(io.BytesIO(data)).read("ppt/slides/slide1.xml").decode()}
    return rewrite_package(data, change)


@pytest.mark.parametrize("where, pages", [("group", [1]), ("layout", [1, 2])])
def test_charts_in_groups_and_on_layouts_are_named_on_each_page(where, pages):
    _, diagnostics = quarn.Presentation.from_bytes(moved_frame_deck(where)).to_pdf_with_diagnostics()
    # Slide 1 draws the layout's chart and its own, one part: one line.
    assert chart_lines(diagnostics) == [
        f'slide {n}: chart /ppt/charts/chart1.xml: axis title "Revenue" is left out' for n in pages]


# Every output that names what its pages' charts leave out, with the pages
# that draw the chart of moved_frame_deck("layout"): both slides, both notes
# pages, and one handout page holding both slides.
CHART_LINE_OUTPUTS = [
    ("slide-png", lambda deck: deck.render_slide_to_png_with_diagnostics(0, dpi=36)[1], ["slide 1", "slide 2"]),
    ("slide-images", lambda deck: deck.render_all_slides_with_diagnostics(36)[1], ["slide 1", "slide 2"]),
    ("slide-pdf", lambda deck: deck.to_pdf_with_diagnostics()[1], ["slide 1", "slide 2"]),
    ("notes-pdf", lambda deck: deck.to_notes_pdf_with_diagnostics()[1], ["notes page 1", "notes page 2"]),
    ("notes-images", lambda deck: deck.render_all_notes_with_diagnostics(36)[1], ["notes page 1", "notes page 2"]),
    ("handout-pages", lambda deck: testing.render_deck_pages(deck.to_bytes(), "handouts")[1], ["handout page 1"]),
]


@pytest.mark.parametrize("output, pages", [row[1:] for row in CHART_LINE_OUTPUTS],
                         ids=[row[0] for row in CHART_LINE_OUTPUTS])
def test_every_output_names_the_text_a_chart_leaves_out(output, pages):
    lines = chart_lines(output(quarn.Presentation.from_bytes(moved_frame_deck("layout"))))
    assert lines == [f'{page}: chart /ppt/charts/chart1.xml: axis title "Revenue" is left out' for page in pages]
