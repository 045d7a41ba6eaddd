"""Slide images against LibreOffice's: every corpus deck at 96 dpi through
quarn's render_all_slides and through LibreOffice headless plus pdftoppm,
with the greyscale SSIM of every slide and the median. Run by developers:

    PYTHONPATH=python .venv/bin/python tools/fidelity_libreoffice.py [--limit N]
"""

import argparse
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))

import quarn  # noqa: E402
from raster_similarity import grey, ssim  # noqa: E402

CORPUS = ROOT.parent / "shared" / "corpus"
DPI = 96


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=int, default=0, help="only the first N decks")
    args = parser.parse_args()
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    pdftoppm = shutil.which("pdftoppm")
    if not soffice or not pdftoppm:
        sys.exit("needs soffice and pdftoppm")
    decks = sorted(p for p in CORPUS.iterdir() if p.suffix.lower() in (".pptx", ".pptm", ".potx", ".ppsx", ".ppsm"))
    if args.limit:
        decks = decks[: args.limit]
    every = []
    with tempfile.TemporaryDirectory() as folder:
        out = pathlib.Path(folder)
        profile = out / "profile"
        for path in decks:
            try:
                ours = quarn.Presentation(path).render_all_slides(DPI)
            except (quarn.QuarnError, quarn.PackageError, quarn.XmlError) as error:
                print(f"{path.name}: quarn refuses it ({error})")
                continue
            subprocess.run([soffice, f"-env:UserInstallation=file://{profile}", "--headless",
                            "--convert-to", "pdf", "--outdir", str(out), str(path)],
                           capture_output=True, check=False)
            pdf = out / (path.stem + ".pdf")
            if not pdf.exists():
                print(f"{path.name}: LibreOffice wrote no PDF")
                continue
            prefix = out / "page"
            subprocess.run([pdftoppm, "-r", str(DPI), "-png", str(pdf), str(prefix)],
                           capture_output=True, check=False)
            pages = sorted(out.glob("page-*.png"), key=lambda p: int(p.stem.split("-")[1]))
            scores = [ssim(grey(a), grey(b.read_bytes())) for a, b in zip(ours, pages)]
            for page in pages:
                page.unlink()
            pdf.unlink()
            every += scores
            print(f"{path.name}: " + " ".join(f"{s:.3f}" for s in scores))
    if every:
        print(f"median SSIM over {len(every)} slides: {statistics.median(every):.4f}")


if __name__ == "__main__":
    main()
