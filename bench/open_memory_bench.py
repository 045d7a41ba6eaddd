"""The resident memory `quarn.Presentation(path)` adds, over the text-heavy decks.

The same decks and the same measure as figure 3 of open_save_bench, taken
through the Python API as a user opens a deck: the peak resident memory
(VmHWM) the open adds in a fresh interpreter that has imported quarn,
against the deck's uncompressed size; then the same after a first open of
the corpus's smallest deck, which leaves out the code and runtime pages any
first open touches once. The code pages (file-backed) each figure holds are
shown in brackets. Each figure comes from a process of its own.

Run with a Release extension, as the other Python benches:

    .venv/bin/python bench/open_memory_bench.py --extension build/release/src/py/_quarn*.so
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
CORPUS = pathlib.Path(os.environ.get("QUARN_CORPUS_DIR", ROOT.parent / "shared" / "corpus"))

CHILD = r"""
import gc, json, sys
sys.path.insert(0, {bench!r})
from quarn_loader import load_quarn
quarn = load_quarn({extension!r})

def status(key):
    with open("/proc/self/status") as lines:
        for line in lines:
            if line.startswith(key):
                return int(line.split()[1]) * 1024
    return 0

deck, warm = sys.argv[1], sys.argv[2]
if warm:
    quarn.Presentation(warm)
    gc.collect()
    # The peak is reset, so the deck's open counts only what it touches.
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    before = status("VmRSS:")
else:
    before = status("VmHWM:")
code = status("RssFile:")
opened = quarn.Presentation(deck)
print(json.dumps([status("VmHWM:") - before, max(0, status("RssFile:") - code)]))
"""


def sizes(path):
    """(uncompressed size, uncompressed XML size) of a package."""
    total = xml = 0
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            total += info.file_size
            if info.filename.endswith((".xml", ".rels")):
                xml += info.file_size
    return total, xml


def growth(child, deck, warm):
    """[peak growth, code pages of it] of opening `deck` in a fresh process
    running `child`, after opening `warm` first when given."""
    out = subprocess.run([sys.executable, "-c", child, str(deck), str(warm or "")],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--extension", help="a built _quarn module to use instead of python/quarn's")
    args = parser.parse_args()
    decks = []
    for path in sorted(CORPUS.glob("*.pptx")):
        try:
            total, xml = sizes(path)
        except (OSError, zipfile.BadZipFile):
            continue
        decks.append((path, total, xml))
    smallest = min(decks, key=lambda d: d[1])[0]
    child = CHILD.format(bench=str(ROOT / "bench"), extension=args.extension)
    worst = worst_warm = 0.0
    for path, total, xml in decks:
        if xml < 1_000_000 or xml * 4 < total * 3:
            continue
        try:
            fresh = growth(child, path, None)
            warm = growth(child, path, smallest)
        except subprocess.CalledProcessError:
            continue  # a deck that does not open
        worst = max(worst, fresh[0] / total)
        worst_warm = max(worst_warm, warm[0] / total)
        print(f"  {path.name[:40]:40} {total / 1e6:5.2f} MB deck  {fresh[0] / 1e6:5.1f} MB added"
              f" (code {fresh[1] / 1e6:3.1f}) {fresh[0] / total:4.1f}x   warm {warm[0] / 1e6:4.1f} MB"
              f" (code {warm[1] / 1e6:3.1f}) {warm[0] / total:4.1f}x")
    print(f"worst growth {worst:.1f}x deck size; after a first open of {smallest.name}:"
          f" {worst_warm:.1f}x")


if __name__ == "__main__":
    main()
