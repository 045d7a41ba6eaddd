"""Chart frames against LibreOffice's: every chart slide of the corpus decks
rasterised at 96 dpi in grey from quarn's to_pdf and from LibreOffice's PDF
(soffice --headless --convert-to pdf), both by pdftoppm; each chart's frame
is cropped from both pages, its greyscale SSIM printed, and both crops saved.
Run by developers:

    PYTHONPATH=python .venv/bin/python tools/compare_charts_libreoffice.py [--out DIR]
"""

import argparse
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))

import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

import quarn  # noqa: E402
from raster_similarity import ssim  # noqa: E402

CORPUS = ROOT.parent / "shared" / "corpus"
DPI = 96
EMU_PER_PIXEL = 914400 / DPI
DECKS = [
    "aascu.org_hbcu_leadershipsummit_cooper_.pptx",
    "chart-picture-bg.pptx",
    "chart-texture-bg.pptx",
    "example-bar-chart-template.pptx",
    "example-pie-chart-template.pptx",
    "radar-chart.pptx",
    "scatter-chart.pptx",
    "stress021.pptx",
]


def rasterise(pdftoppm, pdf, page, prefix):
    subprocess.run([pdftoppm, "-r", str(DPI), "-gray", "-png", "-f", str(page), "-l", str(page),
                    "-singlefile", str(pdf), str(prefix)], capture_output=True, check=True)
    with Image.open(str(prefix) + ".png") as image:
        return np.asarray(image.convert("L"), dtype=np.float64)


def crop(pixels, shape):
    x0 = int(round(shape.left / EMU_PER_PIXEL))
    y0 = int(round(shape.top / EMU_PER_PIXEL))
    x1 = int(round((shape.left + shape.width) / EMU_PER_PIXEL))
    y1 = int(round((shape.top + shape.height) / EMU_PER_PIXEL))
    return pixels[max(y0, 0):y1, max(x0, 0):x1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default="chart-crops", help="folder for the crops")
    args = parser.parse_args()
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    pdftoppm = shutil.which("pdftoppm")
    if not soffice or not pdftoppm:
        sys.exit("needs soffice and pdftoppm")
    crops = pathlib.Path(args.out)
    crops.mkdir(parents=True, exist_ok=True)
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        work = pathlib.Path(folder)
        profile = work / "profile"
        for name in DECKS:
            path = CORPUS / name
            if not path.exists():
                continue
            deck = quarn.Presentation(str(path))
            ours = work / "ours.pdf"
            ours.write_bytes(deck.to_pdf())
            subprocess.run([soffice, f"-env:UserInstallation=file://{profile}", "--headless",
                            "--convert-to", "pdf", "--outdir", str(work), str(path)],
                           capture_output=True, check=False)
            theirs = work / (path.stem + ".pdf")
            if not theirs.exists():
                print(f"{name}: LibreOffice wrote no PDF")
                continue
            for index, slide in enumerate(deck.slides):
                charts = [s for s in slide.shapes if s.has_chart]
                if not charts:
                    continue
                a = rasterise(pdftoppm, ours, index + 1, work / "a")
                b = rasterise(pdftoppm, theirs, index + 1, work / "b")
                for number, shape in enumerate(charts):
                    ca, cb = crop(a, shape), crop(b, shape)
                    score = ssim(ca, cb)
                    stem = f"{path.stem}-s{index + 1}-c{number + 1}"
                    Image.fromarray(ca.astype(np.uint8)).save(crops / f"{stem}-quarn.png")
                    Image.fromarray(cb.astype(np.uint8)).save(crops / f"{stem}-libreoffice.png")
                    rows.append((stem, score))
                    print(f"{stem:60s} SSIM {score:.3f}")
            theirs.unlink()
    if rows:
        print(f"mean SSIM over {len(rows)} charts: {sum(s for _, s in rows) / len(rows):.3f}")


if __name__ == "__main__":
    main()
