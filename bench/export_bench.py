"""Times the HTML, Markdown and ODP conversions on decks of 10 and 500
slides, each slide a title, five bullets, a table and a picture: the same
640 x 480 image on every slide, as a logo or a banner repeats through a
deck.

Build a release tree first and run with its extension, for example:

    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \\
        -DPython_EXECUTABLE=$PWD/.venv/bin/python
    cmake --build build/release --target _quarn
    .venv/bin/python bench/export_bench.py --extension build/release/src/py/_quarn*.so

Each figure is the fastest of RUNS runs, in milliseconds, with the cost per
slide beside it; the ratio of the per-slide costs of the large and the
small deck shows whether the work stays linear. Last, `save_html` writes a
deck of PICTURES distinct pictures, each to a staging file first, into a
fresh folder beside the system's temporary files (`--folder` to choose).
"""

import argparse
import io
import pathlib
import struct
import tempfile
import time
import zipfile
import zlib

from quarn_loader import load_quarn

RUNS = 5
SIZES = (10, 500)
PICTURES = 300
NS = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def png(width=640, height=480):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"".join(bytes((x * 4 % 256, y * 5 % 256, 128)) for x in range(width))
                    for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def slide_xml(n):
    bullets = "".join(f'<a:p><a:pPr><a:buChar char="&#8226;"/></a:pPr><a:r><a:t>Point {k} of slide {n}</a:t></a:r></a:p>'
                      for k in range(5))
    cells = "".join("<a:tr h=\"370840\">" + "".join(
        f"<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>r{r}c{c}</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>"
        for c in range(3)) + "</a:tr>" for r in range(3))
    return (f'<p:sld {NS}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/>'
            "</p:nvGrpSpPr><p:grpSpPr/>"
            '<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title"/><p:cNvSpPr/><p:nvPr><p:ph type="title"/></p:nvPr>'
            f"</p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>Slide {n}</a:t></a:r></a:p>"
            "</p:txBody></p:sp>"
            '<p:sp><p:nvSpPr><p:cNvPr id="3" name="Body"/><p:cNvSpPr/><p:nvPr><p:ph idx="1"/></p:nvPr></p:nvSpPr>'
            f"<p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>{bullets}</p:txBody></p:sp>"
            '<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="4" name="Table"/><p:cNvGraphicFramePr/><p:nvPr/>'
            '</p:nvGraphicFramePr><p:xfrm><a:off x="914400" y="4572000"/><a:ext cx="5486400" cy="1112520"/></p:xfrm>'
            '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl>'
            '<a:tblPr firstRow="1"/><a:tblGrid><a:gridCol w="1828800"/><a:gridCol w="1828800"/>'
            f'<a:gridCol w="1828800"/></a:tblGrid>{cells}</a:tbl></a:graphicData></a:graphic></p:graphicFrame>'
            '<p:pic><p:nvPicPr><p:cNvPr id="5" name="Picture"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
            '<p:blipFill><a:blip r:embed="rId2"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>'
            '<a:xfrm><a:off x="8229600" y="1371600"/><a:ext cx="2743200" cy="2057400"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>'
            "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>").encode()


def template_parts(quarn):
    """The built-in template's parts, by name."""
    with zipfile.ZipFile(io.BytesIO(quarn.Presentation().to_bytes())) as z:
        return {i.filename: z.read(i) for i in z.infolist()}


def zipped(parts):
    """A package of the parts, in their order."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            z.writestr(name, data)
    return out.getvalue()


def deck_bytes(quarn, count):
    parts = template_parts(quarn)
    types = parts["[Content_Types].xml"].decode().replace(
        "<Default ", '<Default Extension="png" ContentType="image/png"/><Default ', 1)
    main_rels = parts["ppt/_rels/presentation.xml.rels"].decode()
    listed = ""
    parts["ppt/media/image1.png"] = png()
    for n in range(1, count + 1):
        parts[f"ppt/slides/slide{n}.xml"] = slide_xml(n)
        parts[f"ppt/slides/_rels/slide{n}.xml.rels"] = (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{REL}slideLayout" Target="../slideLayouts/slideLayout2.xml"/>'
            f'<Relationship Id="rId2" Type="{REL}image" Target="../media/image1.png"/></Relationships>').encode()
        types = types.replace("</Types>", f'<Override PartName="/ppt/slides/slide{n}.xml" ContentType='
                              '"application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/></Types>')
        main_rels = main_rels.replace("</Relationships>", f'<Relationship Id="rIdS{n}" Type="{REL}slide" '
                                      f'Target="slides/slide{n}.xml"/></Relationships>')
        listed += f'<p:sldId id="{255 + n}" r:id="rIdS{n}"/>'
    parts["[Content_Types].xml"] = types.encode()
    parts["ppt/_rels/presentation.xml.rels"] = main_rels.encode()
    parts["ppt/presentation.xml"] = parts["ppt/presentation.xml"].decode().replace(
        "<p:sldSz", f"<p:sldIdLst>{listed}</p:sldIdLst><p:sldSz", 1).encode()
    return zipped(parts)


def pictures_deck_bytes(quarn, count):
    """One slide with `count` small pictures, each of its own colour."""
    parts = template_parts(quarn)
    parts["[Content_Types].xml"] = parts["[Content_Types].xml"].decode().replace(
        "<Default ", '<Default Extension="png" ContentType="image/png"/><Default ', 1).replace(
        "</Types>", '<Override PartName="/ppt/slides/slide1.xml" ContentType='
        '"application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/></Types>').encode()
    parts["ppt/_rels/presentation.xml.rels"] = parts["ppt/_rels/presentation.xml.rels"].decode().replace(
        "</Relationships>", f'<Relationship Id="rIdS1" Type="{REL}slide" Target="slides/slide1.xml"/>'
        "</Relationships>").encode()
    parts["ppt/presentation.xml"] = parts["ppt/presentation.xml"].decode().replace(
        "<p:sldSz", '<p:sldIdLst><p:sldId id="256" r:id="rIdS1"/></p:sldIdLst><p:sldSz', 1).encode()
    rels = f'<Relationship Id="rId1" Type="{REL}slideLayout" Target="../slideLayouts/slideLayout7.xml"/>'
    pictures = ""
    for k in range(count):
        parts[f"ppt/media/image{k}.png"] = tinted_png(k)
        rels += f'<Relationship Id="rIdP{k}" Type="{REL}image" Target="../media/image{k}.png"/>'
        pictures += (f'<p:pic><p:nvPicPr><p:cNvPr id="{k + 2}" name="Picture {k}"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
                     f'<p:blipFill><a:blip r:embed="rIdP{k}"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
                     '<p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="914400" cy="685800"/></a:xfrm>'
                     '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')
    parts["ppt/slides/slide1.xml"] = (
        f'<p:sld {NS}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/>'
        f"</p:nvGrpSpPr><p:grpSpPr/>{pictures}</p:spTree></p:cSld></p:sld>").encode()
    parts["ppt/slides/_rels/slide1.xml.rels"] = (
        f'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">{rels}'
        "</Relationships>").encode()
    return zipped(parts)


def tinted_png(k, width=32, height=24):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = (b"\x00" + bytes((k % 256, k // 256, 90)) * width) * height
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def fastest(work):
    best = float("inf")
    for _ in range(RUNS):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return best * 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--extension")
    parser.add_argument("--folder", help="where save_html writes (a fresh folder in it per run)")
    args = parser.parse_args()
    quarn = load_quarn(args.extension)
    figures = {}
    for count in SIZES:
        deck = quarn.Presentation.from_bytes(deck_bytes(quarn, count))
        odp = deck.to_odp()[0]
        figures[count] = {
            "to_html": fastest(deck.to_html),
            "to_markdown": fastest(deck.to_markdown),
            "to_odp": fastest(deck.to_odp),
            "from_odp": fastest(lambda: quarn.Presentation.from_odp(odp)),
        }
    for name in figures[SIZES[0]]:
        small, large = figures[SIZES[0]][name], figures[SIZES[1]][name]
        ratio = (large / SIZES[1]) / (small / SIZES[0])
        print(f"{name:12} {SIZES[0]:>4} slides {small:9.2f} ms ({small / SIZES[0]:.3f} ms/slide)   "
              f"{SIZES[1]:>4} slides {large:9.2f} ms ({large / SIZES[1]:.3f} ms/slide)   per-slide ratio {ratio:.2f}")
    deck = quarn.Presentation.from_bytes(pictures_deck_bytes(quarn, PICTURES))
    with tempfile.TemporaryDirectory(dir=args.folder) as folder:
        runs = iter(range(RUNS))

        def save():
            target = pathlib.Path(folder) / str(next(runs))
            target.mkdir()
            deck.save_html(target / "deck.html")

        saved = fastest(save)
        files = len(list((pathlib.Path(folder) / "0").iterdir()))
    print(f"{'save_html':12} {PICTURES} pictures {saved:9.2f} ms ({files} files, {saved / files:.3f} ms/file)")


if __name__ == "__main__":
    main()
