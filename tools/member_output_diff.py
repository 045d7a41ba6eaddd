#!/usr/bin/env python3
"""Compares what two builds give from every member that renders or lays
out, deck by deck, over a whole corpus. Run by developers, not by CI:

    .venv/bin/python tools/member_output_diff.py OLD NEW [--dirs DIR ...]
        [--workers 8] [--timeout 900] [--out DIR] [--save-old F] [--save-new F]
    .venv/bin/python tools/member_output_diff.py OLD --save-old F
    .venv/bin/python tools/member_output_diff.py lo-copies [--to DIR]

OLD and NEW are each a built `_quarn.abi3.so` or the JSON dump of an earlier
run (`--save-old`, `--save-new`), so a build is run once and compared as
often as needed. Decks: every presentation in the folders (default: the
shared corpus and, when present, the LibreOffice copies of it in
../lo-pptx or $QUARN_LO_COPIES_DIR, which `lo-copies` writes), each build on each deck in an
interpreter of its own under a time and memory limit, decks in parallel.
A member that crashes the interpreter or outlives the limit is recorded as
such, and the deck's remaining members go on in a fresh interpreter.

What is compared, per member (see MEMBERS): images by their decoded pixels
(Pillow); PDFs by the pixels of each page as `pdftoppm -r 72` draws it and
by each page's `pdftotext -layout` text; the bytes of every output apart
from those, since they may differ harmlessly; diagnostics; and structured
results (`text_layout`, `fit_report`, ...) attribute by attribute, floats
exactly. The table gives per member and facet how many decks and pages
were compared and how many differ, then which (deck, page) differ; with
--out DIR the first differing page of each member is kept there as a
side-by-side PNG (old, new, and the differing pixels in red), and the
first differing PDF text page as two text files.
"""

import argparse
import concurrent.futures
import hashlib
import io
import json
import os
import pathlib
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
CORPUS = pathlib.Path(os.environ.get("QUARN_CORPUS_DIR", ROOT.parent / "shared" / "corpus"))
LO_COPIES = pathlib.Path(os.environ.get("QUARN_LO_COPIES_DIR", ROOT.parent / "lo-pptx"))
SUFFIXES = {".pptx", ".pptm", ".potx", ".potm", ".ppsx", ".ppsm"}
DPI = 150.0
# A raster call decodes at most 256 MiB of pixels: a long deck's whole-deck
# renders are retried at the next of these resolutions, and render_slides
# is called for this many slides at a time.
DPI_LADDER = (150.0, 96.0, 72.0, 48.0)
SLIDES_PER_CALL = 12
HANDOUT_LAYOUTS = (1, 2, 3, 4, 6, 9)


# ------------------------------------------------------------ digests

def sha(data):
    return hashlib.sha256(data).hexdigest()


def plain(v, depth=0):
    """A JSON value of `v`: floats exactly (hex), bytes as digests, and any
    other object as its public attributes."""
    if depth > 12:
        return "<deep>"
    if isinstance(v, float):
        return v.hex()
    if v is None or isinstance(v, (bool, int, str)):
        return v
    if isinstance(v, (bytes, bytearray, memoryview)):
        return sha(bytes(v))
    if isinstance(v, (list, tuple)):
        return [plain(x, depth + 1) for x in v]
    if isinstance(v, dict):
        return {str(k): plain(x, depth + 1) for k, x in v.items()}
    d = {"__type": type(v).__name__}
    for name in dir(v):
        if name.startswith("_"):
            continue
        try:
            x = getattr(v, name)
        except Exception as e:  # noqa: BLE001
            d[name] = "!" + type(e).__name__ + ": " + str(e)
            continue
        if callable(x):
            continue
        d[name] = plain(x, depth + 1)
    return d


def decoded(images):
    """The pages of encoded images (a TIFF gives one per frame), decoded."""
    from PIL import Image  # noqa: PLC0415

    pages = []
    for data in images:
        image = Image.open(io.BytesIO(bytes(data)))
        for frame in range(getattr(image, "n_frames", 1)):
            image.seek(frame)
            image.load()
            pages.append(image.copy())
    return pages


def pixel_digest(image):
    return f"{image.mode} {image.width}x{image.height} {sha(image.tobytes())}"


def pdf_pages(pdf):
    """(page images as pdftoppm draws them at 72 dpi, page texts)."""
    from PIL import Image  # noqa: PLC0415

    with tempfile.TemporaryDirectory(prefix="member-diff-") as folder:
        path = pathlib.Path(folder) / "out.pdf"
        path.write_bytes(pdf)
        subprocess.run(["pdftoppm", "-r", "72", str(path), f"{folder}/page"], check=True,
                       capture_output=True, timeout=600)
        images = []
        # pdftoppm pads page numbers to the width of the last one.
        for page in sorted(pathlib.Path(folder).glob("page-*.ppm"), key=lambda p: int(p.stem[5:])):
            with Image.open(page) as image:
                image.load()
                images.append(image.copy())
        text = subprocess.run(["pdftotext", "-layout", str(path), "-"], check=True,
                              capture_output=True, timeout=600).stdout.decode("utf-8", "replace")
    texts = text.split("\f")
    if texts and texts[-1] == "":
        texts.pop()
    return images, texts


# ------------------------------------------------------------ members
#
# Each member returns one of
#   ("images", [encoded image, ...], facets)  pixels and bytes are added;
#   ("pdf", pdf bytes, facets)                pixels, text and bytes are added;
#   ("value", None, facets).
# A facet that is a list is compared element by element (its pages); any
# other, and "diagnostics", as a whole.

def whole_deck_raster(call):
    """Calls `call(dpi)` at the first resolution whose pages fit a call's
    pixel budget."""
    for dpi in DPI_LADDER:
        try:
            return call(dpi), dpi
        except Exception as e:  # noqa: BLE001
            if "decoded-output limit" not in str(e) or dpi == DPI_LADDER[-1]:
                raise
    raise AssertionError("unreachable")


def render_all(method):
    def member(ctx):
        images, dpi = whole_deck_raster(lambda dpi: method(ctx.deck)(dpi))
        return "images", images, {"dpi": dpi}
    return member


def render_all_with_diagnostics(method):
    def member(ctx):
        (images, diagnostics), dpi = whole_deck_raster(lambda dpi: method(ctx.deck)(dpi))
        return "images", images, {"dpi": dpi, "diagnostics": plain(diagnostics)}
    return member


def render_each_slide(ctx):
    images, errors = [], []
    for i in range(ctx.slides):
        try:
            images.append(ctx.deck.render_slide_to_png(i))
            errors.append(None)
        except Exception as e:  # noqa: BLE001
            images.append(None)
            errors.append(type(e).__name__ + ": " + str(e))
    return "images", images, {"page_errors": errors}


def render_each_slide_with_diagnostics(ctx):
    images, diagnostics = [], []
    for i in range(ctx.slides):
        try:
            image, lines = ctx.deck.render_slide_to_png_with_diagnostics(i)
            images.append(image)
            diagnostics.append(plain(lines))
        except Exception as e:  # noqa: BLE001
            images.append(None)
            diagnostics.append("!" + type(e).__name__ + ": " + str(e))
    return "images", images, {"page_diagnostics": diagnostics}


def render_slides(**options):
    def member(ctx):
        images = []
        for start in range(0, ctx.slides, SLIDES_PER_CALL):
            chunk = list(range(start, min(ctx.slides, start + SLIDES_PER_CALL)))
            result = ctx.deck.render_slides(dpi=DPI, slides=chunk, **options)
            images += [result] if options.get("format") == "tiff" else list(result)
        return "images", images, {}
    return member


def pdf(method, *args):
    def member(ctx):
        return "pdf", method(ctx.deck)(*args), {}
    return member


def pdf_with_diagnostics(method):
    def member(ctx):
        data, diagnostics = method(ctx.deck)()
        return "pdf", data, {"diagnostics": plain(diagnostics)}
    return member


def text_layout(**options):
    def member(ctx):
        return "value", None, {"frames": plain(ctx.deck.text_layout(**options))}
    return member


def fit_report(ctx):
    report = plain(ctx.deck.fit_report())
    return "value", None, {"frames": report.pop("frames"), "diagnostics": report.pop("diagnostics"),
                           "rest": report}


def refresh_autofit(ctx):
    deck = ctx.fresh()
    result = plain(deck.refresh_autofit())
    return "value", None, {"updates": result.pop("updates"), "diagnostics": result.pop("diagnostics"),
                           "rest": result, "to_bytes": sha(deck.to_bytes())}


def walk_shapes(shapes, depth=0):
    for shape in shapes:
        yield shape
        if depth < 64 and len(shape.shapes):
            yield from walk_shapes(shape.shapes, depth + 1)


def fit_text(ctx):
    """fit_text() on every text frame of every slide, in a fresh copy."""
    deck = ctx.fresh()
    results = []
    for slide in deck.slides:
        for shape in walk_shapes(slide.shapes):
            if shape.has_text_frame:
                try:
                    results.append(plain(shape.text_frame.fit_text()))
                except Exception as e:  # noqa: BLE001
                    results.append("!" + type(e).__name__ + ": " + str(e))
    return "value", None, {"frames": results, "to_bytes": sha(deck.to_bytes())}


def semantic_text(method):
    def member(ctx):
        return "value", None, {"text": sha(method(ctx.deck)().encode("utf-8"))}
    return member


def semantic_export(method):
    def member(ctx):
        export = method(ctx.deck)()
        return "value", None, {"text": sha(export.text.encode("utf-8")), "assets": plain(export.assets),
                               "diagnostics": plain(export.diagnostics)}
    return member


def to_odp(ctx):
    data, diagnostics = ctx.deck.to_odp()
    return "value", None, {"bytes": sha(data), "diagnostics": plain(diagnostics)}


def P(name):  # noqa: N802  short, since every row of the table names one
    """The member `name` of the deck it is given."""
    return lambda deck: getattr(deck, name)


MEMBERS = [
    ("render_all_slides", render_all(P("render_all_slides"))),
    ("render_all_slides_with_diagnostics", render_all_with_diagnostics(P("render_all_slides_with_diagnostics"))),
    ("render_slide_to_png", render_each_slide),
    ("render_slide_to_png_with_diagnostics", render_each_slide_with_diagnostics),
    ("render_slides(png)", render_slides()),
    ("render_slides(png, transparent)", render_slides(format="png", transparent=True)),
    ("render_slides(jpeg)", render_slides(format="jpeg")),
    ("render_slides(tiff)", render_slides(format="tiff")),
    ("render_all_notes", render_all(P("render_all_notes"))),
    ("render_all_notes_with_diagnostics", render_all_with_diagnostics(P("render_all_notes_with_diagnostics"))),
    ("render_all_handouts", render_all(lambda deck: lambda dpi: deck.render_all_handouts(6, dpi))),
    ("to_pdf", pdf(P("to_pdf"))),
    ("to_pdf_with_diagnostics", pdf_with_diagnostics(P("to_pdf_with_diagnostics"))),
    ("to_pdfa(pdfa-2b)", pdf(P("to_pdfa"), "pdfa-2b")),
    ("to_pdfa(pdfa-3b)", pdf(P("to_pdfa"), "pdfa-3b")),
    ("to_notes_pdf", pdf(P("to_notes_pdf"))),
    ("to_notes_pdf_with_diagnostics", pdf_with_diagnostics(P("to_notes_pdf_with_diagnostics"))),
    *[(f"to_handout_pdf({n})", pdf(P("to_handout_pdf"), n)) for n in HANDOUT_LAYOUTS],
    ("text_layout", text_layout()),
    ("text_layout(width_factor=0.5)", text_layout(width_factor=0.5)),
    ("fit_report", fit_report),
    ("refresh_autofit", refresh_autofit),
    ("fit_text", fit_text),
    ("to_html", semantic_text(P("to_html"))),
    ("to_markdown", semantic_text(P("to_markdown"))),
    ("export_html", semantic_export(P("export_html"))),
    ("export_markdown", semantic_export(P("export_markdown"))),
    ("to_odp", to_odp),
]
MEMBER_NAMES = [name for name, _ in MEMBERS]


# ------------------------------------------------------------ child side

class Context:
    def __init__(self, quarn, path):
        self.quarn, self.path = quarn, path
        self.deck = quarn.Presentation(path)
        self.slides = len(self.deck.slides)

    def fresh(self):
        return self.quarn.Presentation(self.path)


def pages_of(kind, output):
    """The decoded pages of a member's output, and the facets they give."""
    if kind == "images":
        pages, digests = [], []
        for data in output:
            if data is None:  # a slide that failed; its error is a facet
                pages.append(None)
                digests.append(None)
                continue
            images = decoded([data])
            pages += images
            digests.append(sha(bytes(data)))
        return pages, {"pixels": [None if p is None else pixel_digest(p) for p in pages], "bytes": digests}
    if kind == "pdf":
        pages, texts = pdf_pages(bytes(output))
        return pages, {"pixels": [pixel_digest(p) for p in pages], "text": [sha(t.encode("utf-8")) for t in texts],
                       "bytes": sha(bytes(output)), "texts": texts}
    return [], {}


def child(extension, deck_path, first, keep):
    """Prints one JSON line per member from the `first`: [name, facets].
    With `keep` (member, page, folder) it instead writes that page's image
    and text there."""
    sys.path.insert(0, str(ROOT / "bench"))
    from quarn_loader import load_quarn  # noqa: PLC0415

    quarn = load_quarn(extension)
    try:
        ctx = Context(quarn, deck_path)
    except Exception as e:  # noqa: BLE001
        print(json.dumps(["open", {"error": type(e).__name__ + ": " + str(e)}]), flush=True)
        return
    if first == 0:
        print(json.dumps(["open", {"slides": ctx.slides}]), flush=True)
    for name, member in MEMBERS[first:]:
        if keep and name != keep[0]:
            continue
        started = time.monotonic()
        try:
            kind, output, facets = member(ctx)
            pages, more = pages_of(kind, output)
            texts = more.pop("texts", None)
            facets.update(more)
        except Exception as e:  # noqa: BLE001
            pages, texts, facets = [], None, {"error": type(e).__name__ + ": " + str(e)}
        if keep:
            page, folder = int(keep[1]), pathlib.Path(keep[2])
            if page < len(pages) and pages[page] is not None:
                pages[page].convert("RGBA").save(folder / "page.png")
            if texts is not None and page < len(texts):
                (folder / "page.txt").write_text(texts[page])
            return
        facets["seconds"] = round(time.monotonic() - started, 3)
        print(json.dumps([name, facets]), flush=True)


# ------------------------------------------------------------ parent side

def limit_memory(gigabytes):
    def guard():  # in the child, before it starts
        size = int(gigabytes * (1 << 30))
        resource.setrlimit(resource.RLIMIT_AS, (size, size))
    return guard


def run_deck(extension, deck, timeout, memory):
    """{member: facets} of one build on one deck. A member that kills its
    interpreter or outlives the limit is recorded so, and the deck goes on
    from the next member in a fresh interpreter."""
    result = {}
    first = 0
    while True:
        command = [sys.executable, __file__, "--child", extension, deck, "--first", str(first)]
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   preexec_fn=limit_memory(memory))
        try:
            out, err = process.communicate(timeout=timeout)
            failure = f"crash (status {process.returncode}): {err.strip()[-300:]}" if process.returncode else None
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            failure = f"timeout after {timeout} s"
        for line in out.splitlines():
            name, facets = json.loads(line)
            result[name] = facets
        if "error" in result.get("open", {}):
            return result
        done = [name for name in MEMBER_NAMES if name in result]
        if failure is None and len(done) == len(MEMBER_NAMES):
            return result
        stuck = next(i for i, name in enumerate(MEMBER_NAMES) if name not in result)
        result[MEMBER_NAMES[stuck]] = {"error": failure or "the child stopped without an error"}
        first = stuck + 1
        if first == len(MEMBER_NAMES):
            return result


def decks_of(dirs):
    found = []
    for folder in dirs:
        found += [str(p) for p in sorted(pathlib.Path(folder).iterdir()) if p.suffix.lower() in SUFFIXES]
    return found


def run_builds(builds, decks, workers, timeout, memory):
    """{side: {deck: {member: facets}}} for builds {side: extension}, every
    (build, deck) pair a job of one pool, the largest decks first."""
    results = {key: {} for key in builds}
    jobs = [(key, d) for d in sorted(decks, key=lambda d: -os.path.getsize(d)) for key in builds]
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        futures = {pool.submit(run_deck, builds[key], d, timeout, memory): (key, d) for key, d in jobs}
        for n, future in enumerate(concurrent.futures.as_completed(futures), 1):
            key, deck = futures[future]
            results[key][deck] = future.result()
            print(f"\r  {n}/{len(jobs)} runs", end="", file=sys.stderr, flush=True)
    print(file=sys.stderr)
    return results


def extension_digest(path):
    return sha(pathlib.Path(path).read_bytes())


def dump_of(argument, decks):
    """A build's dump: loaded from a JSON file, or the one just made."""
    if argument.endswith(".json"):
        return json.loads(pathlib.Path(argument).read_text())
    return {"extension": str(pathlib.Path(argument).resolve()), "extension_sha256": extension_digest(argument),
            "members": MEMBER_NAMES, "decks": decks}


# ------------------------------------------------------------ comparison

def label(deck, facet, index, facets):
    """How a report names an element of a facet: a page, a slide's frame or
    an update."""
    if facet in ("frames", "updates"):
        item = facets[facet][index] if index < len(facets.get(facet, [])) else None
        if isinstance(item, dict):
            where = item.get("context") if item.get("slide_index") is None else f"slide {item['slide_index'] + 1}"
            return f"{deck} item {index} ({where}, {item.get('name', '')})"
        return f"{deck} item {index}"
    return f"{deck} page {index + 1}"


def compare(old, new, decks):
    """Rows of (member, facet, decks, pages, differing [(deck, index)]),
    where index is None for a facet compared whole."""
    rows = {}
    for deck in decks:
        a, b = old["decks"].get(deck), new["decks"].get(deck)
        if a is None or b is None:
            continue
        unopened = "error" in a.get("open", {}) and "error" in b.get("open", {})
        for member in ["open"] + MEMBER_NAMES * (not unopened):
            x, y = a.get(member, {"error": "missing"}), b.get(member, {"error": "missing"})
            for facet in sorted(set(x) | set(y)):
                if facet in ("seconds", "dpi"):
                    continue
                u, v = x.get(facet), y.get(facet)
                row = rows.setdefault((member, facet), [0, 0, []])
                row[0] += 1
                if isinstance(u, list) and isinstance(v, list) and facet != "diagnostics":
                    row[1] += max(len(u), len(v))
                    row[2] += [(deck, i) for i in range(max(len(u), len(v)))
                               if i >= len(u) or i >= len(v) or u[i] != v[i]]
                elif u != v:
                    row[2].append((deck, None))
    order = ["open", *MEMBER_NAMES]
    return dict(sorted(rows.items(), key=lambda item: (order.index(item[0][0]), item[0][1])))


def first_difference(u, v, path=""):
    """The path of the first place two plain values differ, with both."""
    if isinstance(u, dict) and isinstance(v, dict):
        for key in sorted(set(u) | set(v)):
            if u.get(key) != v.get(key):
                return first_difference(u.get(key), v.get(key), f"{path}.{key}")
    if isinstance(u, list) and isinstance(v, list):
        for i in range(max(len(u), len(v))):
            if i >= len(u) or i >= len(v) or u[i] != v[i]:
                return first_difference(u[i] if i < len(u) else None, v[i] if i < len(v) else None, f"{path}[{i}]")
    return path or ".", u, v


def keep_page(extension, deck, member, page, folder):
    """The image (or None) and text (or None) of one page of a member's output."""
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run([sys.executable, __file__, "--child", extension, deck, "--keep", member, str(page), str(folder)],
                   capture_output=True, timeout=1800)
    image = folder / "page.png"
    text = folder / "page.txt"
    return (image if image.exists() else None), (text.read_text() if text.exists() else None)


def side_by_side(left, right, target):
    """Old, new, and old in grey with every pixel that differs (alpha
    included) in red."""
    from PIL import Image, ImageChops  # noqa: PLC0415

    a, b = Image.open(left).convert("RGBA"), Image.open(right).convert("RGBA")
    width, height = max(a.width, b.width), max(a.height, b.height)
    pa, pb = (Image.new("RGBA", (width, height), (0, 0, 0, 0)) for _ in range(2))
    pa.paste(a, (0, 0))
    pb.paste(b, (0, 0))
    differs = ImageChops.difference(pa, pb).point(lambda x: 255 if x else 0)
    mask = Image.new("L", (width, height), 0)
    for band in differs.split():
        mask = ImageChops.lighter(mask, band)
    white = Image.new("RGBA", (width, height), "white")
    shown = [Image.alpha_composite(white, p).convert("RGB") for p in (pa, pb)]
    marked = Image.composite(Image.new("RGB", (width, height), "red"), shown[0].convert("L").convert("RGB"), mask)
    canvas = Image.new("RGB", (3 * width + 20, height), "grey")
    for k, panel in enumerate((*shown, marked)):
        canvas.paste(panel, (k * (width + 10), 0))
    canvas.save(target)


def usable_extension(dump):
    path = dump.get("extension")
    if path and pathlib.Path(path).exists() and extension_digest(path) == dump.get("extension_sha256"):
        return path
    return None


def keep_first_differences(rows, old, new, out):
    """The first differing page of each member's pixels and text, from a
    fresh run of both builds on that deck."""
    extensions = usable_extension(old), usable_extension(new)
    if None in extensions:
        print(f"(no side-by-side pages: a dump's extension is gone or was rebuilt: {extensions})")
        return
    out.mkdir(parents=True, exist_ok=True)
    for (member, facet), (_, _, differing) in sorted(rows.items()):
        if facet not in ("pixels", "text") or not differing:
            continue
        deck, page = differing[0]
        if page is None:
            continue  # a whole document's text (to_html's) has no page to keep
        name = re.sub(r"[^A-Za-z0-9._-]+", "_", f"{member}-{facet}-{pathlib.Path(deck).name}-page{page + 1}")
        with tempfile.TemporaryDirectory(prefix="member-diff-") as folder:
            kept = [keep_page(e, deck, member, page, pathlib.Path(folder) / side) for e, side in
                    zip(extensions, ("old", "new"))]
            if facet == "pixels" and kept[0][0] and kept[1][0]:
                side_by_side(kept[0][0], kept[1][0], out / f"{name}.png")
                print(f"  kept {out / name}.png")
            if facet == "text" and kept[0][1] is not None and kept[1][1] is not None:
                (out / f"{name}.old.txt").write_text(kept[0][1])
                (out / f"{name}.new.txt").write_text(kept[1][1])
                print(f"  kept {out / name}.old.txt and .new.txt")


def report(rows, old, new, decks):
    print(f"{len(decks)} decks; old {old.get('extension')}, new {new.get('extension')}")
    print(f"{'member':<40} {'facet':<18} {'decks':>5} {'pages':>6} {'differ':>6}")
    for (member, facet), (n, pages, differing) in rows.items():
        print(f"{member:<40} {facet:<18} {n:5d} {pages if pages else '-':>6} {len(differing):6d}")
    total = sum(len(d) for _, _, d in rows.values())
    if total:
        print("\nDifferences:")
    for (member, facet), (_, _, differing) in rows.items():
        for deck, index in differing:
            a, b = old["decks"][deck].get(member, {}), new["decks"][deck].get(member, {})
            where = deck if index is None else label(deck, facet, index, a)
            if facet in ("pixels", "text", "bytes"):
                print(f"  {member} {facet}: {where}")
                continue
            u, v = a.get(facet), b.get(facet)
            if index is not None:
                u = u[index] if isinstance(u, list) and index < len(u) else None
                v = v[index] if isinstance(v, list) and index < len(v) else None
            path, x, y = first_difference(u, v)
            print(f"  {member} {facet}: {where} at {path}: {json.dumps(x)[:200]} | {json.dumps(y)[:200]}")
    print("identical" if total == 0 else f"{total} differences")
    return total


# ------------------------------------------------------------ LibreOffice copies

def lo_copies(target, workers=4, timeout=300):
    """Has LibreOffice write every corpus deck anew as a .pptx in `target`;
    a deck not saved as .pptx keeps its suffix in its name."""
    target.mkdir(parents=True, exist_ok=True)
    decks = decks_of([CORPUS])

    def convert(deck):
        source = pathlib.Path(deck)
        name = source.name if source.suffix == ".pptx" else f"{source.stem}-{source.suffix[1:]}.pptx"
        with tempfile.TemporaryDirectory(prefix="member-diff-lo-") as folder:
            # A profile of its own, so that conversions can run side by side.
            command = ["soffice", f"-env:UserInstallation=file://{folder}/profile", "--headless",
                       "--convert-to", "pptx", "--outdir", f"{folder}/out", deck]
            process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       start_new_session=True)
            try:
                out = process.communicate(timeout=timeout)[0].decode(errors="replace")
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, 9)
                process.communicate()
                return f"{source.name}: timeout after {timeout} s"
            written = pathlib.Path(folder) / "out" / f"{source.stem}.pptx"
            if not written.exists():
                return f"{source.name}: not converted: {out.strip()[-200:]}"
            shutil.copyfile(written, target / name)
            return None

    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        failures = [f for f in pool.map(convert, decks) if f]
    print(f"{len(decks) - len(failures)} of {len(decks)} decks written to {target}")
    for failure in failures:
        print(" ", failure)


# ------------------------------------------------------------ main

def main():
    if sys.argv[1:2] == ["--child"]:
        extension, deck = sys.argv[2], sys.argv[3]
        first = int(sys.argv[sys.argv.index("--first") + 1]) if "--first" in sys.argv else 0
        keep = sys.argv[sys.argv.index("--keep") + 1:][:3] if "--keep" in sys.argv else None
        child(extension, deck, first, keep)
        return
    if sys.argv[1:2] == ["lo-copies"]:
        parser = argparse.ArgumentParser(prog="member_output_diff.py lo-copies")
        parser.add_argument("--to", type=pathlib.Path, default=LO_COPIES)
        lo_copies(parser.parse_args(sys.argv[2:]).to)
        return
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old", help="a _quarn.abi3.so or a dump")
    parser.add_argument("new", nargs="?", help="a _quarn.abi3.so or a dump")
    default_dirs = [str(CORPUS), str(LO_COPIES)] if LO_COPIES.is_dir() else [str(CORPUS)]
    parser.add_argument("--dirs", nargs="+", default=default_dirs, help="folders of decks to run")
    parser.add_argument("--workers", type=int, default=8)
    parser.add_argument("--timeout", type=float, default=900, help="seconds for one build on one deck")
    parser.add_argument("--memory", type=float, default=8, help="gigabytes of address space per interpreter")
    parser.add_argument("--out", type=pathlib.Path, help="folder for the first differing pages")
    parser.add_argument("--save-old", type=pathlib.Path)
    parser.add_argument("--save-new", type=pathlib.Path)
    args = parser.parse_args()
    decks = decks_of(args.dirs)
    builds = {key: a for key, a in (("old", args.old), ("new", args.new)) if a and not a.endswith(".json")}
    started = time.monotonic()
    run = run_builds(builds, decks, args.workers, args.timeout, args.memory) if builds else {}
    print(f"ran {len(builds)} build(s) on {len(decks)} decks in {time.monotonic() - started:.0f} s")
    old = dump_of(args.old, run.get("old"))
    new = dump_of(args.new, run.get("new")) if args.new else None
    for dump, target in ((old, args.save_old), (new, args.save_new)):
        if target and dump:
            target.write_text(json.dumps(dump, sort_keys=True))
    if new is None:
        return
    # A dump stands for its own decks: those of the other side's too are compared.
    decks = sorted(set(old["decks"]) & set(new["decks"]))
    for dump, which in ((old, "old"), (new, "new")):
        if len(dump["decks"]) > len(decks):
            print(f"({len(dump['decks']) - len(decks)} decks only in the {which} side are left out)")
    rows = compare(old, new, decks)
    differing = report(rows, old, new, decks)
    if differing and args.out:
        keep_first_differences(rows, old, new, args.out)
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
