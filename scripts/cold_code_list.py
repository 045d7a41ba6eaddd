#!/usr/bin/env python3
"""Writes cmake/cold_code.list: the sources an open runs but barely uses.

Most of the code a deck's open runs is readers of elements a deck holds a
few of (fills, effects, transitions, properties parts): large functions that
run a few instructions per byte of their code. At -O2 they fault in most of
the code pages a first open costs; Release builds compile the sources listed
here for size instead, which halves that code while the open runs about as
many instructions.

A source is listed when the functions of it that the open runs spend fewer
than --threshold instructions per byte of their code, over callgrind runs
of the open benchmark on the decks scripts/order_open_path.py uses. Measure
a Release tree built without the list and without unity batches (each
function must be found in its own source's object), as a listed source's
own figure changes once it is compiled for size; then order the open path
again, since the names of its functions change too:

    cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=Release -DQUARN_BENCH=ON \\
        -DQUARN_SIZE_COLD_CODE=OFF -DCMAKE_UNITY_BUILD=OFF ...
    scripts/cold_code_list.py build/plain/bench/open_save_bench
    scripts/order_open_path.py build/rel/bench/open_save_bench --extension ...
"""

import argparse
import collections
import os
import subprocess
import sys
import tempfile

from order_open_path import CORPUS, DECKS, ROOT, profiled_costs


def object_symbols(tree):
    """Each function a library object of `tree` defines (not inline copies
    other objects define too), by symbol name, mapped to its source."""
    owners = {}
    sources = os.path.join(tree, "src")
    for folder, _, files in os.walk(sources):
        for name in files:
            if not name.endswith(".cc.o"):
                continue
            path = os.path.join(folder, name)
            # src/<lib>/CMakeFiles/quarn_<lib>.dir/<sub>/<file>.cc.o
            relative = os.path.relpath(path, sources).split(os.sep)
            if len(relative) < 4 or relative[1] != "CMakeFiles":
                continue
            source = "/".join([relative[0], *relative[3:]])[: -len(".o")]
            if not os.path.exists(os.path.join(ROOT, "src", source)):
                continue  # generated at build time
            listing = subprocess.run(["nm", "--defined-only", path], check=True,
                                     capture_output=True, text=True).stdout
            for line in listing.splitlines():
                fields = line.split()
                if len(fields) == 3 and fields[1] in "tT":
                    owners.setdefault(fields[2], source)
    return owners


def function_sizes(binary):
    sizes = collections.Counter()
    listing = subprocess.run(["nm", "-S", "--defined-only", binary], check=True,
                             capture_output=True, text=True).stdout
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in "tTW":
            sizes[fields[3]] += int(fields[1], 16)
    return sizes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bench", help="open_save_bench of a Release tree built without the list")
    parser.add_argument("--threshold", type=float, default=30.0,
                        help="instructions per byte of code run below which a source is listed")
    parser.add_argument("--out", default=os.path.join(ROOT, "cmake", "cold_code.list"))
    args = parser.parse_args()
    tree = os.path.dirname(os.path.dirname(os.path.abspath(args.bench)))
    cache = os.path.join(tree, "CMakeCache.txt")
    if os.path.exists(cache) and "CMAKE_UNITY_BUILD:BOOL=ON" in open(cache, encoding="utf-8").read():
        sys.exit(f"{tree} compiles sources in unity batches; configure it with -DCMAKE_UNITY_BUILD=OFF")
    owners = object_symbols(tree)
    sizes = function_sizes(args.bench)
    costs = collections.Counter()
    with tempfile.TemporaryDirectory() as scratch:
        for deck in DECKS:
            command = [args.bench, "--threads", "1", "--open-only", os.path.join(CORPUS, deck), "1"]
            costs.update(profiled_costs(command, os.path.basename(args.bench), scratch))
    run = collections.Counter()
    code = collections.Counter()
    for name, cost in costs.items():
        # A cold partition belongs to its function's source.
        source = owners.get(name.removesuffix(".cold"))
        if source:
            run[source] += cost
            code[source] += sizes[name]
    cold = sorted(s for s in code if code[s] and run[s] / code[s] < args.threshold)
    with open(args.out, "w", encoding="utf-8") as out:
        out.write("# Written by scripts/cold_code_list.py; sources under src/ that Release\n"
                  "# builds compile for size.\n")
        out.writelines(source + "\n" for source in cold)
    held = sum(code[s] for s in cold)
    print(f"{len(cold)} sources ({held} of {sum(code.values())} bytes of code the open runs) "
          f"written to {os.path.relpath(args.out, ROOT)}", file=sys.stderr)


if __name__ == "__main__":
    main()
