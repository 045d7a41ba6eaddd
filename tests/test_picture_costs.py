"""Small decks whose pictures claim far more than they hold cost a job what
the pages show of them: each deck of tests/costly_picture_decks.py renders
and exports in a child process within generous bounds of peak memory and
time, and every picture is drawn or named. The figures themselves come from
bench/picture_cost_bench.py; these only hold the jobs to the bounds."""

import functools
import json
import os
import pathlib
import subprocess
import sys

import pytest

import quarn

from costly_picture_decks import DECKS

resource = pytest.importorskip("resource")
pytestmark = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="needs wait4 and RLIMIT_AS")

PEAK_BYTES = 1536 << 20
SECONDS = 20
# A guard for a shared machine: a child past it fails instead of taking the
# memory the old faults took.
ADDRESS_SPACE = 4 << 30

TESTS = pathlib.Path(__file__).resolve().parent
CHILD_ENV = {**os.environ, "PYTHONPATH": os.pathsep.join(
    [str(pathlib.Path(quarn.__file__).resolve().parents[1]), str(TESTS), os.environ.get("PYTHONPATH", "")])}

# Runs every job on one deck; per job its seconds, the lines naming
# pictures left out, the image objects of a PDF (a BMP's mask is one more)
# and whether the page is painted; and the child's own peak.
CHILD = """
import io, json, resource, sys, time
import numpy as np
from PIL import Image
import quarn
from costly_picture_decks import DECKS

costly = DECKS[sys.argv[1]]
deck = quarn.Presentation.from_bytes(costly.build())
dpi = costly.dpi

def painted(png):
    with Image.open(io.BytesIO(png)) as image:
        pixels = np.asarray(image.convert("RGB"))
    return bool((pixels != 255).any())

jobs = {
    "render_slide_to_png_with_diagnostics": lambda: deck.render_slide_to_png_with_diagnostics(0, dpi),
    "render_all_slides_with_diagnostics": lambda: deck.render_all_slides_with_diagnostics(dpi),
    "to_pdf_with_diagnostics": deck.to_pdf_with_diagnostics,
    "to_notes_pdf_with_diagnostics": deck.to_notes_pdf_with_diagnostics,
    "render_all_handouts": lambda: (deck.render_all_handouts(1, dpi), ()),
}
out = {}
for name, job in jobs.items():
    start = time.perf_counter()
    result, diagnostics = job()
    seconds = time.perf_counter() - start
    first = result[0] if isinstance(result, list) else result
    out[name] = {
        "seconds": seconds,
        "named": [line for line in diagnostics if " is left out: " in line],
        "images": first.count(b"/Subtype /Image") if first.startswith(b"%PDF") else None,
        "painted": painted(first) if first.startswith(b"\\x89PNG") else None,
    }
print(json.dumps({"jobs": out, "peak": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024}))
"""


def guard():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))


@functools.cache
def children():
    # Every deck's child starts at once: they are independent, and the
    # suite waits for the slowest instead of for all of them in turn.
    return {name: subprocess.Popen([sys.executable, "-c", CHILD, name], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=CHILD_ENV, preexec_fn=guard)
            for name in DECKS}


@pytest.fixture(scope="module", params=list(DECKS))
def costs(request):
    process = children()[request.param]
    try:
        out, err = process.communicate(timeout=10 * SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        pytest.fail(f"{request.param}: the jobs took more than {10 * SECONDS} s")
    assert process.returncode == 0, err.decode()
    figures = json.loads(out)
    return request.param, figures["jobs"], figures["peak"]


def test_each_job_stays_within_its_time(costs):
    name, jobs, _ = costs
    for job, figures in jobs.items():
        assert figures["seconds"] < SECONDS, (name, job, figures["seconds"])


def test_the_jobs_stay_within_their_memory(costs):
    name, _, peak = costs
    assert peak < PEAK_BYTES, (name, peak >> 20)


def test_every_picture_is_drawn_or_named(costs):
    name, jobs, _ = costs
    # Every picture the PDF does not embed is named wherever diagnostics
    # are given (the JPEG, which no back-end can decode under its
    # duotone), and no other.
    assert jobs["to_pdf_with_diagnostics"]["images"] == DECKS[name].images
    left_out = 0 if DECKS[name].images else 1
    for job, figures in jobs.items():
        if job.endswith("with_diagnostics"):
            assert len(figures["named"]) == left_out, (name, job, figures["named"])
        if not left_out:
            assert figures["painted"] in (None, True), (name, job)
