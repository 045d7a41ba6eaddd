#!/usr/bin/env python3
"""Writes cmake/open_path.order: the code sections opening a deck runs.

Release builds link with this list so those functions sit side by side.
A first open then faults in a few hundred pages of code instead of most of
the library (the kernel maps code in 64 KB runs around each touched page).

The list is read from callgrind runs of the open benchmark over a few corpus
decks, hottest first; with --extension, the functions a Python open runs in
that Release extension beyond those (the binding layer, the owner registry)
follow them, so the module's open path is one run of code too. Names missing
from a later build are ignored by the linker, so a stale list costs only
layout, never correctness; rerun this after large changes to the readers:

    scripts/order_open_path.py build/rel/bench/open_save_bench \
        --extension build/rel/src/py/_quarn.abi3.so
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORPUS = os.path.join(os.path.dirname(ROOT), "shared", "corpus")
# The text-heavy decks the benchmark measures, plus decks with charts,
# tables, pictures, comments and SmartArt so their readers are placed too.
DECKS = [
    "aascu.org_hbcu_leadershipsummit_cooper_.pptx",
    "ca.ubc.cs.people_emhill_presentations_HowWeRefactor.pptx",
    "customGeo.pptx",
    "stress021.pptx",
    "stress022.pptx",
    "45541_Footer.pptx",
    "45545_Comment.pptx",
]

NAME = re.compile(r"c?fn=\((\d+)\)(?: (.*))?")
# Complete and base constructors (C1, C2) and destructors (D1, D2) share one
# body: the profile names one, the compiler files the body under the other.
STRUCTOR = re.compile(r"(C[12]|D[12])(?=E|I)")
TWIN = {"C1": "C2", "C2": "C1", "D1": "D2", "D2": "D1"}
OBJECT = re.compile(r"c?ob=\((\d+)\)(?: (.*))?")


def self_costs(profile, binary):
    """Instructions spent in each function of `binary`, by symbol name."""
    objects, names = {}, {}
    costs = collections.Counter()
    current_object, current = "", None
    with open(profile, encoding="utf-8", errors="replace") as lines:
        calls_next = False
        for line in lines:
            if line.startswith(("ob=", "cob=")):
                match = OBJECT.match(line.strip())
                if match.group(2):
                    objects[match.group(1)] = match.group(2).strip()
                if line.startswith("ob="):
                    current_object = objects.get(match.group(1), "")
                continue
            if line.startswith(("fn=", "cfn=")):
                match = NAME.match(line.strip())
                if match.group(2):
                    names[match.group(1)] = match.group(2).strip()
                if line.startswith("fn="):
                    ours = os.path.basename(current_object) == binary
                    current = names[match.group(1)] if ours else None
                continue
            if line.startswith("calls="):
                calls_next = True
                continue
            if current and line[:1] in "0123456789+-*":
                if calls_next:  # the inclusive cost of a call, not ours
                    calls_next = False
                    continue
                fields = line.split()
                if len(fields) >= 2:
                    costs[current] += int(fields[-1])
            else:
                calls_next = False
    return costs


# A Python open through the given extension.
PYTHON_OPEN = """
import sys
sys.path.insert(0, {bench!r})
from quarn_loader import load_quarn
quarn = load_quarn({extension!r})
quarn.Presentation(sys.argv[1])
"""


def profiled_costs(command, binary, scratch):
    """Self costs in `binary` of a callgrind run of `command`."""
    profile = os.path.join(scratch, "open.cg")
    subprocess.run(
        ["valgrind", "--tool=callgrind", "--demangle=no", "--callgrind-out-file=" + profile,
         *command], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return self_costs(profile, binary)


def hottest(costs, users):
    """Function names, those more decks run first, then hottest first: the
    code any one open runs is then mostly one run of pages, not spread over
    code only other decks need. Cold partitions of hot functions stay out:
    they are what the split exists to keep apart."""
    hot = [name for name in costs if not name.endswith(".cold") and not name.startswith("0x")]
    hot.sort(key=lambda name: (-users[name], -costs[name], name))
    return hot


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bench", help="a Release open_save_bench")
    parser.add_argument("--extension", help="a Release _quarn module, for the Python open path")
    parser.add_argument("--out", default=os.path.join(ROOT, "cmake", "open_path.order"))
    args = parser.parse_args()
    costs, users = collections.Counter(), collections.Counter()
    module, module_users = collections.Counter(), collections.Counter()
    if args.extension:
        python_open = PYTHON_OPEN.format(bench=os.path.join(ROOT, "bench"),
                                         extension=os.path.abspath(args.extension))
    with tempfile.TemporaryDirectory() as scratch:
        for deck in DECKS:
            path = os.path.join(CORPUS, deck)
            # On one thread and on several: the code only a parallel read
            # runs (its workers, their hand-over) is then placed too.
            deck_costs = collections.Counter()
            for threads in ("1", "4"):
                deck_costs.update(profiled_costs(
                    [args.bench, "--threads", threads, "--open-only", path, "1"],
                    os.path.basename(args.bench), scratch))
            costs.update(deck_costs)
            users.update(deck_costs.keys())
            if args.extension:
                deck_costs = profiled_costs([sys.executable, "-c", python_open, path],
                                            os.path.basename(args.extension), scratch)
                module.update(deck_costs)
                module_users.update(deck_costs.keys())
    hot = hottest(costs, users)
    listed = set(hot)
    hot += [name for name in hottest(module, module_users) if name not in listed]
    sections = []
    for name in hot:
        sections.append(".text." + name)
        twin = STRUCTOR.sub(lambda m: TWIN[m.group(1)], name)
        if twin != name:
            sections.append(".text." + twin)
    with open(args.out, "w", encoding="utf-8") as out:
        out.writelines(section + "\n" for section in dict.fromkeys(sections))
    print(f"{len(hot)} functions written to {os.path.relpath(args.out, ROOT)}", file=sys.stderr)


if __name__ == "__main__":
    main()
