#!/usr/bin/env python3
"""Runs every main job on every deck of a corpus and tallies the outcomes.

Run by developers, not by CI:

    tools/corpus_sweep.py [--corpus DIR] [--pythonpath DIR] [--parallel N]

Each deck runs in an interpreter of its own, one job after another; a job
that outlives the time limit is a hang and one that kills the interpreter
a crash, and the deck's remaining jobs go on in a fresh interpreter. The
table gives, per job, how many decks pass, refuse with one of quarn's own
errors, raise anything else, crash or hang; the messages of the refusals
and other exceptions follow it, with the decks that gave them.
"""

from __future__ import annotations

import argparse
import collections
import concurrent.futures
import json
import os
import pathlib
import re
import select
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
SUFFIXES = {".pptx", ".pptm", ".potx", ".potm", ".ppsx", ".ppsm"}
# The machine is shared: never more decks at once than this.
MOST_PARALLEL = 4

JOBS = [
    "open", "to_bytes", "validate", "walk", "edit",
    "to_pdf", "render_slides", "to_notes_pdf", "to_html", "to_markdown", "to_odp",
    "to_handout_pdf", "render_all_notes",
    "fit_report", "text_layout", "refresh_autofit", "duplicate", "remove_slides", "move_slides",
    "replace_text", "set_header_footer",
    "import_slides", "import_slides_keep_formatting", "verify_signatures",
    "to_pdfa", "render_handouts", "sign", "apply_theme_from", "apply_theme_to", "add_slides",
    "notes", "tables", "charts", "shape_edits", "sections", "formatting", "add_content", "slide_edits",
]


# ---------------------------------------------------------------- child side

def walk_shapes(shapes, depth=0):
    for shape in shapes:
        yield shape
        if depth < 64 and len(shape.shapes):
            yield from walk_shapes(shape.shapes, depth + 1)


def walk_text(frame):
    frame.text
    for paragraph in frame.paragraphs:
        paragraph.text
        paragraph.level
        for run in paragraph.runs:
            run.text
            run.font.size
            run.font.bold


def walk_deck(deck):
    owners = list(deck.slides) + list(deck.slide_layouts) + list(deck.slide_masters)
    for owner in owners:
        for shape in walk_shapes(owner.shapes):
            (shape.shape_id, shape.name, shape.shape_type, shape.left, shape.top, shape.width,
             shape.height, shape.rotation)
            if shape.has_text_frame:
                shape.text
                walk_text(shape.text_frame)
            if shape.has_table:
                for row in shape.table.rows:
                    for cell in row.cells:
                        cell.text
                        walk_text(cell.text_frame)
    for slide in deck.slides:
        slide.notes_text


def edit_deck(quarn, deck):
    if len(deck.slides):
        slide = deck.slides[0]
        slide.hidden = not slide.hidden
        box = slide.shapes.add_textbox(quarn.Inches(1), quarn.Inches(1), quarn.Inches(3), quarn.Inches(1))
        box.text_frame.text = "Edited by the sweep"
    else:
        deck.slides.add_slide(deck.slide_layouts[0])
    deck.core_properties.title = "Swept"
    again = quarn.Presentation.from_bytes(deck.to_bytes())
    assert again.core_properties.title == "Swept"


def reread(quarn, deck):
    """The deck written and opened again, with the same validation issues."""
    again = quarn.Presentation.from_bytes(deck.to_bytes())
    assert list(again.validate()) == list(deck.validate())


def run_job(quarn, job, path, shared):
    """One job; `shared` holds the deck opened by the first job."""
    Presentation = quarn.Presentation
    if job == "open":
        shared["deck"] = Presentation(str(path))
        return
    deck = shared["deck"]
    fresh = lambda: Presentation(str(path))  # noqa: E731  for jobs that change the deck
    if job == "to_bytes":
        Presentation.from_bytes(deck.to_bytes())
    elif job == "validate":
        deck.validate()
    elif job == "walk":
        walk_deck(deck)
    elif job == "edit":
        edit_deck(quarn, fresh())
    elif job == "to_pdf":
        deck.to_pdf()
    elif job == "render_slides":
        deck.render_slides(dpi=48)
    elif job == "to_notes_pdf":
        deck.to_notes_pdf()
    elif job == "to_html":
        deck.to_html()
    elif job == "to_markdown":
        deck.to_markdown()
    elif job == "to_odp":
        data, _ = deck.to_odp()
        Presentation.from_odp(data)
    elif job == "to_handout_pdf":
        deck.to_handout_pdf()
    elif job == "render_all_notes":
        deck.render_all_notes(dpi=24)
    elif job == "fit_report":
        deck.fit_report()
    elif job == "text_layout":
        deck.text_layout()
    elif job == "refresh_autofit":
        copy = fresh()
        copy.refresh_autofit()
        reread(quarn, copy)
    elif job == "remove_slides":
        # Every slide, from the middle (each removal repairs the other
        # slides' jumps to it), the deck read back after every eighth.
        copy = fresh()
        while len(copy.slides):
            copy.slides.remove(copy.slides[len(copy.slides) // 2])
            if len(copy.slides) % 8 == 0:
                reread(quarn, copy)
    elif job == "move_slides":
        copy = fresh()
        count = len(copy.slides)
        for _ in range(count):
            copy.slides.move(0, count - 1)
        reread(quarn, copy)
    elif job == "replace_text":
        copy = fresh()
        copy.replace_text("e", "E")
        reread(quarn, copy)
    elif job == "set_header_footer":
        copy = fresh()
        copy.set_header_footer(footer="Swept")
        reread(quarn, copy)
    elif job == "duplicate":
        copy = fresh()
        for slide in list(copy.slides):
            copy.slides.duplicate(slide)
    elif job == "import_slides":
        Presentation().slides.import_slides(fresh())
    elif job == "import_slides_keep_formatting":
        Presentation().slides.import_slides(fresh(), keep_source_formatting=True)
    elif job == "verify_signatures":
        deck.verify_signatures()
    elif job == "to_pdfa":
        deck.to_pdfa()
    elif job == "render_handouts":
        deck.render_all_handouts(6, 24)
    elif job == "sign":
        copy = fresh()
        copy.sign(*shared.setdefault("signing", signing_pair()))
        again = Presentation.from_bytes(copy.to_bytes())
        assert all(r["cryptographically_valid"] for r in again.verify_signatures()[-1:])
    elif job == "apply_theme_from":
        copy = fresh()
        copy.apply_theme(Presentation().to_bytes())
        reread(quarn, copy)
    elif job == "apply_theme_to":
        target = Presentation()
        target.apply_theme(str(path), **({"source_master": 1} if len(deck.slide_masters) > 1 else {}))
        reread(quarn, target)
    elif job == "add_slides":
        copy = fresh()
        first = len(copy.slides)
        for layout in range(len(copy.slide_layouts)):
            copy.slides.add_slide(copy.slide_layouts[layout])
            last = len(copy.slides) - 1
            for k in range(len(copy.slides[last].shapes)):
                shape = copy.slides[last].shapes[k]
                if shape.is_placeholder and shape.has_text_frame:
                    shape.text_frame.text = "Swept"
        # A slide of each layout draws what the layout and master carry.
        if len(copy.slides) > first:
            copy.render_slides(dpi=24, slides=list(range(first, len(copy.slides))))
        reread(quarn, copy)
    elif job == "notes":
        copy = fresh()
        for s in range(len(copy.slides)):
            copy.slides[s].notes_text = "Swept notes"
        reread(quarn, copy)
    elif job == "tables":
        copy = fresh()
        for slide, where in each_slide_shape(copy, lambda shape: shape.has_table):
            rows = len(shape_at(copy, slide, where).table.rows)
            for r in range(rows):
                for c in range(len(shape_at(copy, slide, where).table.rows[r].cells)):
                    shape_at(copy, slide, where).table.rows[r].cells[c].text = f"{r},{c}"
        reread(quarn, copy)
    elif job == "charts":
        copy = fresh()
        for slide, where in each_slide_shape(copy, lambda shape: shape.has_chart):
            chart = shape_at(copy, slide, where).chart
            chart.replace_data(ChartData(chart))
        reread(quarn, copy)
    elif job == "shape_edits":
        # Every shape moved, renamed and given alt text; then each slide's
        # last top-level shape removed.
        copy = fresh()
        for slide, where in each_slide_shape(copy, lambda shape: True):
            shape = shape_at(copy, slide, where)
            shape.left = (shape.left or 0) + 12700
            shape_at(copy, slide, where).name = "Swept"
            shape_at(copy, slide, where).alt_text = "Swept"
        for s in range(len(copy.slides)):
            shapes = copy.slides[s].shapes
            if len(shapes):
                shapes.remove(shapes[len(shapes) - 1])
        reread(quarn, copy)
    elif job == "formatting":
        # Every run made bold at 12 pt in a set colour, every shape with a
        # text frame filled and outlined, every slide's background filled.
        copy = fresh()
        for slide, where in each_slide_shape(copy, lambda shape: shape.has_text_frame):
            paragraphs = len(shape_at(copy, slide, where).text_frame.paragraphs)
            for p in range(paragraphs):
                runs = len(shape_at(copy, slide, where).text_frame.paragraphs[p].runs)
                for r in range(runs):
                    font = shape_at(copy, slide, where).text_frame.paragraphs[p].runs[r].font
                    font.bold = True
                    font.size = quarn.Pt(12)
                    font.color.rgb = "204080"
            shape = shape_at(copy, slide, where)
            shape.fill.solid()
            shape.fill.fore_color.rgb = "F0E0D0"
            shape_at(copy, slide, where).line.width = quarn.Pt(1)
        for s in range(len(copy.slides)):
            background = copy.slides[s].background.fill
            background.solid()
            background.fore_color.rgb = "FAFAFA"
        reread(quarn, copy)
    elif job == "add_content":
        # On every slide: a text box, a shape, a table, a picture and a
        # chart; two of them grouped, and a connector glued to the shape.
        copy = fresh()
        inch = 914400
        picture = png()
        data = ChartData.of(["A", "B"], [("S", [1.0, 2.0])])
        for s in range(len(copy.slides)):
            shapes = copy.slides[s].shapes
            shapes.add_textbox(inch, inch, inch, inch).text_frame.text = "Swept"
            shape = shapes.add_shape("rect", 2 * inch, inch, inch, inch)
            shapes.add_table(2, 2, inch, 2 * inch, 2 * inch, inch)
            shapes.add_picture(picture, 3 * inch, inch)
            shapes.add_chart(51, 4 * inch, inch, 2 * inch, 2 * inch, data)
            connector = shapes.add_connector(1, 0, 0, inch, inch)
            connector.begin_connect(shape, 0)
            count = len(copy.slides[s].shapes)
            shapes = copy.slides[s].shapes
            shapes.group(shapes[count - 6:count - 4])
        reread(quarn, copy)
    elif job == "slide_edits":
        # On every slide: its footer set, its text replaced, its first
        # shape's XML written back renamed, its first two shapes that are
        # not placeholders grouped and ungrouped again, a field added to its
        # first text frame and that frame fitted, and its notes set through
        # the notes frame. A step refused goes on to the next; the first
        # refusal is reported after the deck has been read back.
        copy = fresh()
        refusals = []

        def attempt(step):
            try:
                step()
            except quarn.QuarnError as error:
                refusals.append(error)

        def rename_first(shapes):
            element = shapes[0].element
            element.replace_xml(re.sub(r'name="[^"]*"', 'name="Swept"', element.xml, count=1))

        def group_and_ungroup(shapes):
            members = [shape for shape in shapes if not shape.is_placeholder][:2]
            if len(members) == 2:
                shapes.group(members).ungroup()

        def field_and_fit(slide):
            framed = [shape for shape in slide.shapes if shape.has_text_frame and len(shape.text_frame.paragraphs)]
            if framed:
                framed[0].text_frame.paragraphs[0].add_field("slidenum")
                framed[0].text_frame.fit_text()

        for s in range(len(copy.slides)):
            attempt(lambda: setattr(copy.slides[s].header_footer, "footer", "Swept footer"))
            attempt(lambda: copy.slides[s].try_replace_text("the", "THE"))
            if len(copy.slides[s].shapes):
                attempt(lambda: rename_first(copy.slides[s].shapes))
            attempt(lambda: group_and_ungroup(copy.slides[s].shapes))
            attempt(lambda: field_and_fit(copy.slides[s]))
            attempt(lambda: setattr(copy.slides[s].notes_slide.notes_text_frame, "text", "Swept notes"))
        reread(quarn, copy)
        if refusals:
            raise refusals[0]
    elif job == "sections":
        copy = fresh()
        copy.set_sections([("Swept", list(range(len(copy.slides))))] if len(copy.slides) else [])
        reread(quarn, copy)
    else:
        raise AssertionError("unknown job " + job)


RECORD = "@@sweep "


class ChartData:
    """What `replace_data` reads: categories, series and a number format."""

    def __init__(self, chart=None):
        if chart is not None:
            self.result = (chart.categories, [(s.name, s.values) for s in chart.series], None)

    @classmethod
    def of(cls, categories, series):
        data = cls()
        data.result = (categories, series, None)
        return data

    def _data(self):
        return self.result


def png(width=4, height=4):
    """A real RGB PNG of one colour."""
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\x00" + bytes((200, 30, 30)) * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def signing_pair():
    """A throwaway RSA key and its self-signed certificate, both PEM."""
    import datetime
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import rsa
    from cryptography.x509.oid import NameOID

    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Sweep")])
    now = datetime.datetime.now(datetime.timezone.utc)
    certificate = (x509.CertificateBuilder().subject_name(name).issuer_name(name)
                   .public_key(key.public_key()).serial_number(1)
                   .not_valid_before(now - datetime.timedelta(days=1))
                   .not_valid_after(now + datetime.timedelta(days=1)).sign(key, hashes.SHA256()))
    return (key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                              serialization.NoEncryption()),
            certificate.public_bytes(serialization.Encoding.PEM))


def each_slide_shape(deck, test):
    """(slide index, path of child indices) of every shape, groups walked, that `test` accepts."""
    found = []

    def visit(shapes, slide, path):
        for i, shape in enumerate(shapes):
            if test(shape):
                found.append((slide, path + (i,)))
            if len(path) < 64 and len(shape.shapes):
                visit(shape.shapes, slide, path + (i,))

    for s, slide in enumerate(deck.slides):
        visit(slide.shapes, s, ())
    return found


def shape_at(deck, slide, path):
    """The shape at a path from `each_slide_shape`, fetched afresh: an edit
    leaves earlier handles to the part stale."""
    shapes = deck.slides[slide].shapes
    for i in path[:-1]:
        shapes = shapes[i].shapes
    return shapes[path[-1]]


def say(record):
    print(RECORD + json.dumps(record), flush=True)


def child(path, jobs):
    import quarn
    shared = {}
    needs_open = jobs[0] != "open"
    if needs_open:
        shared["deck"] = quarn.Presentation(str(path))
    for job in jobs:
        say({"begin": job})
        try:
            run_job(quarn, job, path, shared)
            outcome = {"job": job, "outcome": "pass"}
        except quarn.QuarnError as error:
            outcome = {"job": job, "outcome": "refuse", "message": f"{type(error).__name__}: {error}"}
        except Exception as error:  # noqa: BLE001  anything else is what the sweep looks for
            outcome = {"job": job, "outcome": "raise", "message": f"{type(error).__name__}: {error}"}
        say(outcome)
        if job == "open" and outcome["outcome"] != "pass":
            return


# --------------------------------------------------------------- parent side

def run_deck(path, jobs, python, env, limit):
    """Job name to (outcome, message) for one deck; a deck that does not
    open runs nothing else."""
    results = {}
    pending = list(jobs)
    while pending:
        command = [python, str(pathlib.Path(__file__).resolve()), "--child", str(path), *pending]
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   env=env)
        current = None
        deadline = time.monotonic() + limit
        buffered = b""
        hung = False
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                process.kill()
                hung = True
                break
            ready, _, _ = select.select([process.stdout], [], [], left)
            if not ready:
                continue
            chunk = os.read(process.stdout.fileno(), 65536)
            if not chunk:
                break
            buffered += chunk
            while b"\n" in buffered:
                line, buffered = buffered.split(b"\n", 1)
                text = line.decode("utf-8", "replace")
                if not text.startswith(RECORD):
                    continue  # whatever else the job printed
                record = json.loads(text[len(RECORD):])
                if "begin" in record:
                    current = record["begin"]
                    deadline = time.monotonic() + limit
                else:
                    results[record["job"]] = (record["outcome"], record.get("message"))
                    current = None
        code = process.wait()
        process.stdout.close()
        if results.get("open", ("pass",))[0] != "pass":
            break
        missing = [j for j in pending if j not in results]
        if hung:
            results[current or missing[0]] = ("hang", f"over {limit:g} s")
        elif missing:
            # Killed inside a job, or between jobs without saying why.
            results[current or missing[0]] = ("crash", f"exit status {code}")
        if "open" in missing:  # the deck crashed or hung opening: nothing else can run
            break
        pending = [j for j in pending if j not in results]
    return results


def decks_of(corpus):
    return sorted(p for p in corpus.iterdir() if p.is_file() and p.suffix.lower() in SUFFIXES)


def report(all_results, jobs, out):
    opened = [d for d, r in all_results.items() if r.get("open", ("",))[0] == "pass"]
    out.write(f"{len(all_results)} decks, {len(opened)} open\n\n")
    header = f"| {'job':<30} | pass | refuse | raise | crash | hang |\n"
    out.write(header)
    out.write("|" + "-" * 32 + "|------|--------|-------|-------|------|\n")
    for job in jobs:
        counts = collections.Counter(r[job][0] for r in all_results.values() if job in r)
        out.write(f"| {job:<30} | {counts['pass']:>4} | {counts['refuse']:>6} | {counts['raise']:>5} "
                  f"| {counts['crash']:>5} | {counts['hang']:>4} |\n")
    for job in jobs:
        messages = collections.defaultdict(list)
        for deck, r in sorted(all_results.items()):
            if job in r and r[job][0] != "pass":
                messages[(r[job][0], r[job][1])].append(deck)
        if not messages:
            continue
        out.write(f"\n{job}:\n")
        for (outcome, message), names in sorted(messages.items(), key=lambda m: (-len(m[1]), m[0])):
            out.write(f"  {len(names)} x {outcome}: {message}\n")
            out.write(f"      {', '.join(names)}\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--child", nargs="+", help=argparse.SUPPRESS)
    parser.add_argument("--corpus", type=pathlib.Path,
                        default=pathlib.Path(os.environ.get("QUARN_CORPUS_DIR", ROOT.parent / "shared" / "corpus")))
    parser.add_argument("--pythonpath", type=pathlib.Path, default=ROOT / "python",
                        help="where the quarn package to sweep is (default: this checkout's python/)")
    parser.add_argument("--python", default=sys.executable, help="the interpreter the decks run in")
    parser.add_argument("--parallel", type=int, default=2, help=f"decks at once, at most {MOST_PARALLEL}")
    parser.add_argument("--limit", type=float, default=300, help="seconds one job may take")
    parser.add_argument("--jobs", nargs="+", choices=JOBS, default=JOBS, help="the jobs to run")
    parser.add_argument("--json", type=pathlib.Path, help="also write every outcome to this file")
    parser.add_argument("decks", nargs="*", help="deck file names within the corpus (default: all)")
    args = parser.parse_args()
    if args.child:
        child(pathlib.Path(args.child[0]), args.child[1:])
        return
    jobs = args.jobs if "open" in args.jobs else ["open", *args.jobs]
    decks = [args.corpus / d for d in args.decks] if args.decks else decks_of(args.corpus)
    env = dict(os.environ, PYTHONPATH=str(args.pythonpath.resolve()))
    parallel = max(1, min(args.parallel, MOST_PARALLEL))
    all_results = {}
    with concurrent.futures.ThreadPoolExecutor(parallel) as pool:
        futures = {pool.submit(run_deck, d, jobs, args.python, env, args.limit): d for d in decks}
        for future in concurrent.futures.as_completed(futures):
            deck = futures[future]
            all_results[deck.name] = future.result()
            print(f"[{len(all_results)}/{len(decks)}] {deck.name}", file=sys.stderr, flush=True)
    report(all_results, jobs, sys.stdout)
    if args.json:
        args.json.write_text(json.dumps(all_results, indent=1, sort_keys=True))


if __name__ == "__main__":
    main()
