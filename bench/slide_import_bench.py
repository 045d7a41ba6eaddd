"""Times slide import and duplication at two deck sizes.

Source decks of 10 and 100 slides are written as packages: every slide has
a title and a body, a picture of its own and one all slides share, a chart
with its workbook (from example-bar-chart-template.pptx), notes and a jump
to the next slide; every tenth slide is the SmartArt slide of
smartart-simple.pptx and carries a classic comment. All slides are
imported into the built-in template; the figure is the cost per slide.
Then the same sizes are imported with keep_source_formatting from decks
with a master and theme of their own (accent colour changed), a title,
body, picture and notes on every slide and a table with a style of the deck's own
list on every fifth slide; the source master is baked and compared once per
import, so the cost per slide must stay flat as well. Then a middle slide
is duplicated in decks of 10 and 500 slides, and one slide is imported
into each of them, as the first import into the opened deck and after an
earlier one.

Run against a release build, for example:

    cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_BENCH=ON \\
        -DPython_EXECUTABLE=$PWD/.venv/bin/python
    cmake --build build/rel --target _quarn
    .venv/bin/python bench/slide_import_bench.py --extension build/rel/src/py/_quarn*.so
"""

import argparse
import io
import os
import pathlib
import re
import statistics
import struct
import time
import zipfile
import zlib

from quarn_loader import load_quarn

ROOT = pathlib.Path(__file__).resolve().parents[1]
CORPUS = pathlib.Path(os.environ.get("QUARN_CORPUS_DIR", ROOT.parent / "shared" / "corpus"))
RUNS = 3
# A duplicate takes a few milliseconds, so one preempted run says little:
# take the best of more.
DUPLICATE_RUNS = 15
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def png(seed):
    """A 2x2 PNG whose pixels depend on `seed`, so each seed is distinct."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    pixels = bytes([seed % 256, (seed // 256) % 256, 7]) * 2
    raw = b"".join(b"\x00" + pixels for _ in range(2))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def source_deck(quarn, count):
    """The source package of `count` slides described above."""
    chart = quarn.Presentation(str(CORPUS / "example-bar-chart-template.pptx"))
    smartart = quarn.Presentation(str(CORPUS / "smartart-simple.pptx"))
    deck = quarn.Presentation()
    layout = deck.slide_layouts[1]
    shared = png(0)
    for number in range(1, count + 1):
        if number % 10 == 0:
            slide = deck.slides.import_slide(smartart.slides[0], layout)
        else:
            slide = deck.slides.import_slide(chart.slides[0], layout)
        slide.shapes.add_picture(png(number), 0, 0, 914400, 914400)
        slide.shapes.add_picture(shared, 914400, 0, 914400, 914400)
        box = slide.shapes.add_textbox(0, 914400, 4000000, 914400)
        box.text = f"Slide {number}\nBody of slide {number}"
        slide.notes_text = f"Notes of slide {number}"
    return add_jumps_and_comments(deck.to_bytes())


def add_jumps_and_comments(data):
    """Each slide jumps to the next; every tenth gets a classic comment."""
    parts = {}
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        for info in archive.infolist():
            parts[info.filename] = archive.read(info)
    main = parts["ppt/presentation.xml"].decode()
    rels = parts["ppt/_rels/presentation.xml.rels"].decode()
    targets = dict(re.findall(r'Id="([^"]+)"[^>]*Target="(slides/[^"]+)"', rels))
    order = [targets[rid] for rid in re.findall(r'<p:sldId [^>]*r:id="([^"]+)"', main)]
    types = parts["[Content_Types].xml"].decode()
    authors = False
    for number, target in enumerate(order, start=1):
        name = "ppt/" + target
        file = target.split("/")[-1]
        rel_name = f"ppt/slides/_rels/{file}.rels"
        slide_rels = parts[rel_name].decode()
        xml = parts[name].decode()
        extra = []
        if number < len(order):
            nxt = order[number].split("/")[-1]
            extra.append(f'<Relationship Id="rIdJump" Type="{REL}slide" Target="{nxt}"/>')
            jump = ('<p:sp><p:nvSpPr><p:cNvPr id="900" name="Next"><a:hlinkClick r:id="rIdJump" '
                    'action="ppaction://hlinksldjump"/></p:cNvPr><p:cNvSpPr/><p:nvPr/></p:nvSpPr>'
                    '<p:spPr/></p:sp>')
            xml = xml.replace("</p:spTree>", jump + "</p:spTree>", 1)
        if number % 10 == 0:
            authors = True
            comment = f"ppt/comments/comment{number}.xml"
            parts[comment] = (
                '<p:cmLst xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main">'
                f'<p:cm authorId="0" dt="2024-01-01T00:00:00.000" idx="{number // 10}">'
                f'<p:pos x="10" y="10"/><p:text>Comment on slide {number}</p:text></p:cm></p:cmLst>').encode()
            extra.append(f'<Relationship Id="rIdCm" Type="{REL}comments" Target="../comments/comment{number}.xml"/>')
            types = types.replace("</Types>", f'<Override PartName="/{comment}" ContentType="application/'
                                  'vnd.openxmlformats-officedocument.presentationml.comments+xml"/></Types>')
        parts[name] = xml.encode()
        parts[rel_name] = slide_rels.replace("</Relationships>", "".join(extra) + "</Relationships>").encode()
    if authors:
        parts["ppt/commentAuthors.xml"] = (
            '<p:cmAuthorLst xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main">'
            f'<p:cmAuthor id="0" name="Ann" initials="A" lastIdx="{len(order) // 10}" clrIdx="0"/>'
            '</p:cmAuthorLst>').encode()
        parts["ppt/_rels/presentation.xml.rels"] = rels.replace(
            "</Relationships>", f'<Relationship Id="rIdAuthors" Type="{REL}commentAuthors" '
                                'Target="commentAuthors.xml"/></Relationships>').encode()
        types = types.replace("</Types>", '<Override PartName="/ppt/commentAuthors.xml" ContentType="application/'
                              'vnd.openxmlformats-officedocument.presentationml.commentAuthors+xml"/></Types>')
    parts["[Content_Types].xml"] = types.encode()
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, value in parts.items():
            archive.writestr(name, value)
    return out.getvalue()


STYLE = "{AAAAAAAA-1111-4111-8111-111111111111}"


def formatting_deck(quarn, count):
    """A deck of `count` slides with its own master, theme and table style,
    each slide with notes (written out under the destination's notes master)."""
    deck = quarn.Presentation()
    deck.slide_master.theme.colors["accent1"] = "#C00000"
    layout = deck.slide_layouts[1]
    for number in range(1, count + 1):
        slide = deck.slides.add_slide(layout)
        shapes = list(slide.shapes)
        shapes[0].text = f"Slide {number}"
        shapes[1].text = f"Body of slide {number}"
        slide.notes_text = f"Notes of slide {number}"
        slide.shapes.add_picture(png(number), 0, 0, 914400, 914400)
        if number % 5 == 0:
            grid = slide.shapes.add_table(2, 2, 0, 914400, 4000000, 914400).table
            grid.style_id = STYLE
    parts = {}
    with zipfile.ZipFile(io.BytesIO(deck.to_bytes())) as archive:
        for info in archive.infolist():
            parts[info.filename] = archive.read(info)
    parts["ppt/tableStyles.xml"] = (
        '<a:tblStyleLst xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
        f'def="{{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}}"><a:tblStyle styleId="{STYLE}" styleName="Own">'
        '<a:wholeTbl><a:tcStyle><a:fill><a:solidFill><a:schemeClr val="accent1"/></a:solidFill></a:fill>'
        '</a:tcStyle></a:wholeTbl></a:tblStyle></a:tblStyleLst>').encode()
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, value in parts.items():
            archive.writestr(name, value)
    return out.getvalue()


def best_ms(setup, action, runs=RUNS, clock=time.perf_counter):
    times = []
    for _ in range(runs):
        state = setup()
        start = clock()
        action(state)
        times.append((clock() - start) * 1000)
    return min(times), statistics.median(times)


def opened_after_a_commit(Presentation, data):
    """The deck of `data`, opened, after its first commit (which is not to be
    timed)."""
    prs = Presentation.from_bytes(data)
    prs.slide_number_start = 2
    return prs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--extension", help="a built _quarn module to use instead of python/quarn's")
    args = parser.parse_args()
    quarn = load_quarn(args.extension)
    Presentation = quarn.Presentation

    sources = {count: source_deck(quarn, count) for count in (10, 100)}
    per_slide = {}
    for count, data in sources.items():
        source = Presentation.from_bytes(data)
        assert source.validate() == (), source.validate()

        def setup():
            return Presentation()

        def run(destination):
            new, _ = destination.slides.import_slides(source, layout=destination.slide_layouts[1])
            assert len(new) == count

        best, median = best_ms(setup, run)
        per_slide[count] = best / count
        print(f"import of {count:3} slides: {best:9.1f} ms best, {median:9.1f} ms median, "
              f"{best / count:7.2f} ms per slide")
    print(f"import cost per slide, 100 over 10: {per_slide[100] / per_slide[10]:.2f} (limit 1.5)")

    keeping = {}
    for count in (10, 100):
        source = Presentation.from_bytes(formatting_deck(quarn, count))
        assert source.validate() == (), source.validate()

        def setup():
            return Presentation()

        def run(destination):
            new, _ = destination.slides.import_slides(source, keep_source_formatting=True)
            assert len(new) == count and len(destination.slide_masters) == 2

        best, median = best_ms(setup, run)
        keeping[count] = best / count
        print(f"import of {count:3} slides keeping the source formatting: {best:9.1f} ms best, "
              f"{median:9.1f} ms median, {best / count:7.2f} ms per slide")
    print(f"keeping the source formatting, cost per slide, 100 over 10: {keeping[100] / keeping[10]:.2f} "
          "(limit 1.5)")

    big = Presentation.from_bytes(sources[100])
    for _ in range(4):
        big.slides.import_slides(Presentation.from_bytes(sources[100]), layout=big.slide_layouts[1])
    decks = {10: sources[10], 500: big.to_bytes()}
    duplicate = {}
    duplicate_cpu = {}
    for count, data in decks.items():
        def setup():
            return opened_after_a_commit(Presentation, data)

        def run(prs):
            prs.slides.duplicate(prs.slides[len(prs.slides) // 2])

        best, median = best_ms(setup, run, DUPLICATE_RUNS)
        duplicate[count] = best
        # The calling thread's CPU time leaves out the time it stood preempted,
        # which on a busy machine is larger than a small duplicate.
        cpu_best, _ = best_ms(setup, run, DUPLICATE_RUNS, time.thread_time)
        duplicate_cpu[count] = cpu_best
        print(f"duplicate in {count:3} slides: {best:9.2f} ms best, {median:9.2f} ms median, "
              f"{cpu_best:6.2f} ms thread CPU best")
    print(f"duplicate, 500 over 10: {duplicate[500] / duplicate[10]:.2f} (limit 2), "
          f"in thread CPU {duplicate_cpu[500] / duplicate_cpu[10]:.2f}")

    # One slide imported into a deck that already holds many: the main
    # part's relationships grow with the deck, the import's work should not.
    one = Presentation.from_bytes(sources[10])

    def import_one_ms(label, before=None):
        """Thread CPU of importing one slide into each deck, after `before`
        (an earlier edit of the opened deck) when given."""
        figures = {}
        for count, data in decks.items():
            def setup():
                prs = opened_after_a_commit(Presentation, data)
                if before is not None:
                    before(prs)
                return prs

            def run(prs):
                prs.slides.import_slide(one.slides[1], prs.slide_layouts[1])

            cpu_best, cpu_median = best_ms(setup, run, DUPLICATE_RUNS, time.thread_time)
            figures[count] = cpu_best
            print(f"{label} into {count:3} slides: {cpu_best:6.2f} ms thread CPU best, "
                  f"{cpu_median:6.2f} ms median")
        print(f"{label}, 500 over 10: {figures[500] / figures[10]:.2f} in thread CPU")

    import_one_ms("import of one slide")
    # The same after an earlier import into the deck: what each import of a
    # script that imports slide after slide costs. The earlier one leaves the
    # main part's relationships with a known layout, so the later one reads
    # only what it appends to them.
    import_one_ms("later import of one slide",
                  lambda prs: prs.slides.import_slide(one.slides[2], prs.slide_layouts[1]))

if __name__ == "__main__":
    main()
