"""Slide images against LibreOffice's: every corpus deck at 96 dpi through
quarn's render_all_slides and through LibreOffice headless plus pdftoppm,
with the greyscale SSIM of every slide, the median, the quartiles and the
share of slides at 0.9 or more. Run by developers:

    PYTHONPATH=python .venv/bin/python tools/fidelity_libreoffice.py [--limit N]
        [--corpus DIR] [--worst N [--out DIR]] [--reference DIR] [--same-faces]

With --worst N the N slides of lowest similarity are listed with the
diagnostics of their render, and each is written to the folder --out as one
PNG holding quarn's image (left) and LibreOffice's (right) side by side.
With --reference DIR LibreOffice's page images are kept there and reused by
later runs, so that two builds are measured against the same pages.
With --same-faces LibreOffice is given the faces quarn draws with: each
family quarn measured with a stand-in is mapped to that stand-in, and the
fonts of shared/data/fonts are added, so that what is left of a difference
is layout and drawing rather than which faces each side has. Its pages are
kept apart from the others under --reference.
"""

import argparse
import functools
import io
import os
import pathlib
import re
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
SHARED_FONTS = ROOT.parent / "shared" / "data" / "fonts"
DPI = 96
KINDS = (".pptx", ".pptm", ".potx", ".ppsx", ".ppsm")


def side_by_side(ours, theirs):
    """One PNG with the two images next to each other on a grey ground."""
    from PIL import Image

    with Image.open(io.BytesIO(ours)) as left, Image.open(io.BytesIO(theirs)) as right:
        left, right = left.convert("RGB"), right.convert("RGB")
        gap = 8
        sheet = Image.new("RGB", (left.width + gap + right.width, max(left.height, right.height)),
                          (128, 128, 128))
        sheet.paste(left, (0, 0))
        sheet.paste(right, (left.width + gap, 0))
        out = io.BytesIO()
        sheet.save(out, format="PNG")
        return out.getvalue()


def render_diagnostics(path, index):
    """The diagnostics of the slide alone: a render's cover its whole deck,
    so the other slides are removed first. Each distinct text once."""
    try:
        deck = quarn.Presentation(path)
        for other in reversed(range(len(deck.slides))):
            if other != index:
                deck.slides.remove(deck.slides[other])
        _, diagnostics = deck.render_all_slides_with_diagnostics(DPI)
    except (quarn.QuarnError, quarn.PackageError, quarn.XmlError) as error:
        return [f"render refused: {error}"]
    return list(dict.fromkeys(diagnostics))


def libreoffice_pages(path, out, profile, soffice, pdftoppm, reference, env=None):
    """LibreOffice's page images of the deck, or None when it writes no PDF;
    `env`, when given, makes LibreOffice's environment when it has to run."""
    kept = reference / path.name if reference else None
    if kept is not None and kept.is_dir():
        pages = sorted(kept.glob("page-*.png"), key=lambda p: int(p.stem.split("-")[1]))
        return [page.read_bytes() for page in pages]
    subprocess.run([soffice, f"-env:UserInstallation=file://{profile}", "--headless",
                    "--convert-to", "pdf", "--outdir", str(out), str(path)],
                   capture_output=True, check=False, env=env() if env else None)
    pdf = out / (path.stem + ".pdf")
    if not pdf.exists():
        return None
    subprocess.run([pdftoppm, "-r", str(DPI), "-png", str(pdf), str(out / "page")],
                   capture_output=True, check=False)
    pages = sorted(out.glob("page-*.png"), key=lambda p: int(p.stem.split("-")[1]))
    images = [page.read_bytes() for page in pages]
    if kept is not None:
        kept.mkdir(parents=True, exist_ok=True)
        for page in pages:
            shutil.copy(page, kept / page.name)
    for page in pages:
        page.unlink()
    pdf.unlink()
    return images


# LibreOffice maps the symbol fonts' private-use codes itself; a stand-in
# text face would turn its bullets into letters.
SYMBOL_FAMILIES = {"symbol", "webdings", "wingdings", "wingdings 2", "wingdings 3"}
STAND_IN = re.compile(r"requested font (.+) measured with (.+)$")


def stand_ins(decks):
    """Family -> the face quarn measures it with, over all the decks."""
    found = {}
    for path in decks:
        try:
            diagnostics = quarn.Presentation(path).fit_report().diagnostics
        except (quarn.QuarnError, quarn.PackageError, quarn.XmlError):
            continue
        for line in diagnostics:
            match = STAND_IN.search(line)
            if match and match.group(1).lower() not in SYMBOL_FAMILIES:
                found.setdefault(match.group(1), match.group(2))
    return found


def same_faces_config(folder, decks):
    """A fontconfig file for LibreOffice with quarn's stand-ins and faces."""
    from xml.sax.saxutils import escape  # noqa: PLC0415

    lines = ['<?xml version="1.0"?>', '<!DOCTYPE fontconfig SYSTEM "fonts.dtd">', "<fontconfig>",
             '<include ignore_missing="yes">/etc/fonts/fonts.conf</include>',
             f"<dir>{escape(str(SHARED_FONTS))}</dir>", f"<cachedir>{escape(str(folder / 'fc-cache'))}</cachedir>"]
    for family, face in sorted(stand_ins(decks).items()):
        lines.append(f'<match target="pattern"><test name="family"><string>{escape(family)}</string></test>'
                     f'<edit name="family" mode="assign" binding="strong"><string>{escape(face)}</string>'
                     "</edit></match>")
    lines.append("</fontconfig>")
    config = folder / "fonts.conf"
    config.write_text("\n".join(lines), encoding="utf-8")
    return config


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--limit", type=int, default=0, help="only the first N decks")
    parser.add_argument("--corpus", type=pathlib.Path, default=CORPUS, help="the folder of decks")
    parser.add_argument("--worst", type=int, default=0,
                        help="list the N least similar slides and write them side by side")
    parser.add_argument("--out", type=pathlib.Path, default=pathlib.Path("fidelity-worst"),
                        help="where --worst writes its images")
    parser.add_argument("--reference", type=pathlib.Path,
                        help="keep LibreOffice's page images here and reuse them")
    parser.add_argument("--same-faces", action="store_true",
                        help="give LibreOffice the faces quarn draws with")
    args = parser.parse_args()
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    pdftoppm = shutil.which("pdftoppm")
    if not soffice or not pdftoppm:
        sys.exit("needs soffice and pdftoppm")
    decks = sorted(p for p in args.corpus.iterdir() if p.suffix.lower() in KINDS)
    if args.limit:
        decks = decks[: args.limit]
    every = []  # (score, deck path, 0-based slide index)
    kept = {}  # (deck name, index) -> (our PNG, LibreOffice's PNG), for --worst
    with tempfile.TemporaryDirectory() as folder:
        out = pathlib.Path(folder)
        profile = out / "profile"
        env = None
        if args.same_faces:
            # Made once, and only when some deck's pages are not kept yet:
            # finding the stand-ins measures every deck.
            @functools.cache
            def env():
                return dict(os.environ, FONTCONFIG_FILE=str(same_faces_config(out, decks)))

            if args.reference:
                args.reference = args.reference / "same-faces"
        for path in decks:
            try:
                deck = quarn.Presentation(path)
                images = deck.render_all_slides(DPI)
                # LibreOffice's PDF leaves hidden slides out.
                shown = [i for i, slide in enumerate(deck.slides) if not slide.hidden]
            except (quarn.QuarnError, quarn.PackageError, quarn.XmlError) as error:
                print(f"{path.name}: quarn refuses it ({error})")
                continue
            theirs = libreoffice_pages(path, out, profile, soffice, pdftoppm, args.reference, env)
            if theirs is None:
                print(f"{path.name}: LibreOffice wrote no PDF")
                continue
            if len(theirs) != len(shown):
                print(f"{path.name}: LibreOffice drew {len(theirs)} pages for {len(shown)} shown slides")
            ours = [images[i] for i in shown]
            scores = [ssim(grey(a), grey(b)) for a, b in zip(ours, theirs)]
            for k, score in enumerate(scores):
                every.append((score, path, shown[k]))
                if args.worst:
                    kept[(path.name, shown[k])] = (ours[k], theirs[k])
            print(f"{path.name}: " + " ".join(f"{s:.3f}" for s in scores))
    if not every:
        return
    values = [score for score, _, _ in every]
    quartiles = statistics.quantiles(values, n=4) if len(values) > 1 else [values[0]] * 3
    share = sum(1 for v in values if v >= 0.9) / len(values)
    print(f"median SSIM over {len(values)} slides: {statistics.median(values):.4f}")
    print(f"quartiles: {quartiles[0]:.4f} {quartiles[2]:.4f}; at 0.9 or more: {share:.1%}")
    if args.worst:
        args.out.mkdir(parents=True, exist_ok=True)
        print(f"the {args.worst} least similar slides (images in {args.out}):")
        for score, path, index in sorted(every, key=lambda e: e[0])[: args.worst]:
            name = f"{score:.3f}-{path.stem}-slide{index + 1}.png"
            (args.out / name).write_bytes(side_by_side(*kept[(path.name, index)]))
            print(f"{score:.3f} {path.name} slide {index + 1}")
            for line in render_diagnostics(path, index):
                print(f"    {line}")


if __name__ == "__main__":
    main()
