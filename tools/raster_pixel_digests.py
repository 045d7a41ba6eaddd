"""Decoded-pixel digests of every corpus slide image, to show that a change
to the encoders or the painter leaves every pixel as it was. Run by
developers with two builds of the extension, then compare:

    .venv/bin/python tools/raster_pixel_digests.py digest before.so 150 png before.json
    .venv/bin/python tools/raster_pixel_digests.py digest after.so 150 png after.json
    .venv/bin/python tools/raster_pixel_digests.py compare before.json after.json

Kinds: png (render_all_slides), transparent (transparent PNGs), jpeg and
tiff (render_slides, twelve slides a call to stay within the decoded-output
budget). Each image is decoded with Pillow and its pixel array hashed.
"""

import hashlib
import io
import json
import os
import pathlib
import shutil
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
CORPUS = pathlib.Path(os.environ.get("QUARN_CORPUS_DIR", ROOT.parent / "shared" / "corpus"))


def load_quarn(extension):
    folder = pathlib.Path(tempfile.mkdtemp(prefix="quarn-digests-"))
    shutil.copytree(ROOT / "python" / "quarn", folder / "quarn",
                    ignore=shutil.ignore_patterns("_quarn*.so", "__pycache__"))
    shutil.copy(extension, folder / "quarn" / "_quarn.abi3.so")
    sys.path.insert(0, str(folder))
    import quarn  # noqa: PLC0415
    return quarn


def images_of(deck, dpi, kind):
    if kind == "png":
        return [bytes(image) for image in deck.render_all_slides(dpi)]
    images = []
    count = len(deck.slides)
    for start in range(0, count, 12):
        chunk = list(range(start, min(count, start + 12)))
        if kind == "transparent":
            images += deck.render_slides(dpi=dpi, format="png", transparent=True, slides=chunk)
        elif kind == "jpeg":
            images += deck.render_slides(dpi=dpi, format="jpeg", slides=chunk)
        elif kind == "tiff":
            images.append(deck.render_slides(dpi=dpi, format="tiff", slides=chunk))
        else:
            sys.exit(f"unknown kind {kind}")
    return [bytes(image) for image in images]


def digest(extension, dpi, kind, output):
    quarn = load_quarn(extension)
    from PIL import Image  # noqa: PLC0415
    import numpy  # noqa: PLC0415

    result = {}
    for path in sorted(p for p in CORPUS.iterdir() if p.suffix.lower() in (".pptx", ".pptm")):
        try:
            images = images_of(quarn.Presentation(path), dpi, kind)
        except (quarn.QuarnError, quarn.PackageError) as error:
            result[path.name] = f"error: {error}"
            continue
        digests = []
        for data in images:
            image = Image.open(io.BytesIO(data))
            for frame in range(getattr(image, "n_frames", 1)):
                image.seek(frame)
                pixels = numpy.asarray(image)
                digests.append(f"{image.mode} {pixels.shape} {hashlib.sha1(pixels.tobytes()).hexdigest()}")
        result[path.name] = digests
    pathlib.Path(output).write_text(json.dumps(result, indent=0))
    count = sum(len(v) for v in result.values() if isinstance(v, list))
    print(f"{len(result)} decks, {count} images")


def compare(first, second):
    a = json.loads(pathlib.Path(first).read_text())
    b = json.loads(pathlib.Path(second).read_text())
    differing = 0
    for name in sorted(set(a) | set(b)):
        x, y = a.get(name), b.get(name)
        if x == y:
            continue
        differing += 1
        if isinstance(x, list) and isinstance(y, list) and len(x) == len(y):
            print(name, "images", [i for i in range(len(x)) if x[i] != y[i]])
        else:
            print(name, str(x)[:80], "|", str(y)[:80])
    count = sum(len(v) for v in a.values() if isinstance(v, list))
    print(f"{differing} of {len(a)} decks differ ({count} images in the first)")
    return differing


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "digest":
        digest(sys.argv[2], float(sys.argv[3]), sys.argv[4], sys.argv[5])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        sys.exit(1 if compare(sys.argv[2], sys.argv[3]) else 0)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
