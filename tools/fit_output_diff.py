#!/usr/bin/env python3
"""Compares what two builds give for the fit and layout jobs, deck by deck.

    tools/fit_output_diff.py OLD/_quarn.abi3.so NEW/_quarn.abi3.so [DIR ...]

Over every deck of the folders (default: the shared corpus and, when
present, its LibreOffice copies in /tmp/lo/pptx), each build in its own
interpreter writes `fit_report()`, `text_layout()` (every attribute, floats
exactly), the digest of `to_pdf()` and, after `refresh_autofit()` on a
fresh copy, its result and the digest of `to_bytes()`; the tool prints the
decks and jobs whose results differ and a count per job. Run by
developers, not by CI.
"""

import hashlib
import json
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
DEFAULT_DIRS = ["/work/shared/corpus", "/tmp/lo/pptx"]


def plain(v, depth=0):
    if depth > 12:
        return "<deep>"
    if isinstance(v, float):
        return v.hex()
    if v is None or isinstance(v, (bool, int, str)):
        return v
    if isinstance(v, bytes):
        return hashlib.sha256(v).hexdigest()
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

def job(fn):
    try:
        return plain(fn())
    except Exception as e:  # noqa: BLE001
        return "!" + type(e).__name__ + ": " + str(e)


def job(fn):
    try:
        return plain(fn())
    except Exception as e:  # noqa: BLE001
        return "!" + type(e).__name__ + ": " + str(e)


def dump(extension, decks, out_path):
    sys.path.insert(0, str(ROOT / "bench"))
    from quarn_loader import load_quarn  # noqa: PLC0415

    quarn = load_quarn(extension)
    result = {}
    for path in decks:
        try:
            deck = quarn.Presentation(path)
        except Exception as e:  # noqa: BLE001
            result[path] = "!open " + str(e)
            continue
        entry = {"fit_report": job(deck.fit_report), "text_layout": job(deck.text_layout),
                 "to_pdf": job(lambda: hashlib.sha256(deck.to_pdf()).hexdigest())}

        def refreshed(path=path):
            copy = quarn.Presentation(path)
            r = copy.refresh_autofit()
            return [plain(r), hashlib.sha256(copy.to_bytes()).hexdigest()]

        entry["refresh_autofit"] = job(refreshed)
        result[path] = entry
    pathlib.Path(out_path).write_text(json.dumps(result, sort_keys=True))


def main():
    if sys.argv[1] == "--dump":
        dump(sys.argv[2], sys.argv[4:], sys.argv[3])
        return
    old, new, *dirs = sys.argv[1:]
    decks = sorted(str(p) for d in (dirs or DEFAULT_DIRS) for p in pathlib.Path(d).glob("*.pptx"))
    with tempfile.TemporaryDirectory() as folder:
        outs = []
        procs = []
        for k, extension in enumerate((old, new)):
            out = pathlib.Path(folder) / f"{k}.json"
            outs.append(out)
            procs.append(subprocess.Popen([sys.executable, __file__, "--dump", extension, str(out), *decks]))
        for proc in procs:
            if proc.wait() != 0:
                sys.exit("a dump failed")
        a, b = (json.loads(out.read_text()) for out in outs)
    counts = {}
    differing = 0
    for deck in decks:
        x, y = a.get(deck), b.get(deck)
        if not isinstance(x, dict) or not isinstance(y, dict):
            if x != y:
                differing += 1
                print("differs: open", deck)
            continue
        for name in sorted(x):
            seen = counts.setdefault(name, [0, 0])
            seen[0] += 1
            if x[name] != y.get(name):
                seen[1] += 1
                differing += 1
                print("differs:", name, deck)
    print(f"{len(decks)} decks")
    for name, (n, d) in sorted(counts.items()):
        print(f"  {name:<16} {n:4d} decks, {d} differ")
    print("identical" if differing == 0 else f"{differing} differences")
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
