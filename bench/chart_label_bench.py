"""Times the PDF and PNG renders of a deck of charts whose labels are plain
Latin text: tick labels, data labels, legend entries and titles.

Make the deck once, then time a job with each build's extension, for example:

    .venv/bin/python bench/chart_label_bench.py --make /tmp/charts.pptx
    .venv/bin/python bench/chart_label_bench.py /tmp/charts.pptx --job pdf \\
        --extension build/release/src/py/_quarn*.so

Each job runs --repeat times in one process and prints the median, in
milliseconds per slide; --pages DIR also writes what the last run made
(the PDF, or a PNG a slide) so that two builds' pages can be compared.
"""

import argparse
import io
import pathlib
import re
import statistics
import time
import zipfile

from quarn_loader import load_quarn

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
REGIONS = ["North region", "South office", "East coast", "West fields"]


class ChartData:
    def __init__(self, categories, series):
        self.categories, self.series = categories, series

    def _data(self):
        return (self.categories, self.series, None)


TITLE = ('<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>Quarterly sales %d</a:t></a:r></a:p>'
         '</c:rich></c:tx><c:overlay val="0"/></c:title><c:autoTitleDeleted val="0"/>')
VALUES = ('<c:dLbls><c:showLegendKey val="0"/><c:showVal val="1"/><c:showCatName val="0"/>'
          '<c:showSerName val="0"/><c:showPercent val="0"/><c:showBubbleSize val="0"/></c:dLbls>')


def make(quarn, path, slides):
    """Column, line, area and pie charts with a title, tick labels, a value
    on every point and a legend."""
    prs = quarn.Presentation()
    kinds = [51, 65, 1, 5]
    for k in range(slides):
        kind = kinds[k % len(kinds)]
        categories = ["%s %d" % (m, 2020 + k % 5) for m in MONTHS]
        series = [(region, [((k + 1) * (s + 3) * (i + 7)) % 97 + 1 for i in range(len(MONTHS))])
                  for s, region in enumerate(REGIONS[: 1 if kind == 5 else len(REGIONS)])]
        slide = prs.slides.add_slide(prs.slide_layouts[6])
        chart = slide.shapes.add_chart(kind, quarn.Inches(0.5), quarn.Inches(0.5), quarn.Inches(9),
                                       quarn.Inches(6.5), ChartData(categories, series)).chart
        chart.has_legend = True
    source = zipfile.ZipFile(io.BytesIO(prs.to_bytes()))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as target:
        for info in source.infolist():
            body = source.read(info.filename)
            number = re.fullmatch(r"ppt/charts/chart(\d+)\.xml", info.filename)
            if number:
                xml = body.decode().replace('<c:autoTitleDeleted val="1"/>', TITLE % int(number.group(1)))
                if "<c:dLbls" in xml:
                    xml = xml.replace('<c:showVal val="0"/>', '<c:showVal val="1"/>')
                    xml = xml.replace('<c:showPercent val="1"/>', '<c:showPercent val="0"/>')
                else:
                    xml = re.sub(r"(</c:ser>)(?!.*</c:ser>)", lambda m: m.group(1) + VALUES, xml, count=1,
                                 flags=re.S)
                body = xml.encode()
            target.writestr(info, body)
    path.write_bytes(out.getvalue())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("deck", nargs="?")
    parser.add_argument("--make", help="write the deck here and stop")
    parser.add_argument("--slides", type=int, default=60)
    parser.add_argument("--job", choices=["pdf", "png"], default="pdf")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--dpi", type=float, default=96)
    parser.add_argument("--extension", help="a built _quarn module to use instead of python/quarn's")
    parser.add_argument("--pages", help="write the last run's output into this folder")
    args = parser.parse_args()
    quarn = load_quarn(args.extension)
    if args.make:
        make(quarn, pathlib.Path(args.make), args.slides)
        return
    prs = quarn.Presentation(args.deck)
    times = []
    out = None
    for _ in range(args.repeat):
        start = time.perf_counter()
        out = prs.to_pdf() if args.job == "pdf" else prs.render_slides(dpi=args.dpi)
        times.append(time.perf_counter() - start)
    print("%s: %.2f ms a slide (median of %d)" % (args.job, statistics.median(times) * 1000 / len(prs.slides),
                                                  args.repeat))
    if args.pages:
        folder = pathlib.Path(args.pages)
        folder.mkdir(parents=True, exist_ok=True)
        if args.job == "pdf":
            (folder / "deck.pdf").write_bytes(out)
        else:
            for i, png in enumerate(out):
                (folder / ("slide-%03d.png" % (i + 1))).write_bytes(png)


if __name__ == "__main__":
    main()
