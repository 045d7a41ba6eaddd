"""Running out of memory on the threads the library starts: the caller gets
MemoryError or the operation's own error, the process goes on and no thread
is left running. Each case runs in a child interpreter, since the fault
these tests guard against ends the process."""

import os
import pathlib
import random
import subprocess
import sys
import zlib
from concurrent.futures import ThreadPoolExecutor

import pytest

import quarn
from quarn import Presentation

from png_files import png_file

resource = pytest.importorskip("resource")
pytestmark = pytest.mark.skipif(
    not sys.platform.startswith("linux") or not hasattr(resource, "RLIMIT_AS"),
    reason="needs RLIMIT_AS and /proc")

# The child's count of its own threads, read from the kernel.
THREADS = """
def threads():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("Threads:"))
"""


# The child imports the quarn this suite imported.
CHILD_ENV = {**os.environ, "PYTHONPATH": os.pathsep.join(
    [str(pathlib.Path(quarn.__file__).resolve().parents[1]), os.environ.get("PYTHONPATH", "")])}


def run_child(code, *args):
    done = subprocess.run([sys.executable, "-c", THREADS + code, *map(str, args)],
                          capture_output=True, text=True, timeout=120, env=CHILD_ENV)
    return done.returncode, done.stdout.split(), done.stderr


def test_first_exception_of_a_worker_thread_in_exhausted_memory():
    # Every worker's allocation fails while no page can be mapped, and its
    # throw is the thread's first: the runtime's per-thread exception state
    # must already be there, or the process ends instead.
    code = """
from quarn import _quarn_testing as t
failed = t.out_of_memory_on_workers(4)
print(failed, threads())
"""
    returncode, out, err = run_child(code)
    assert (returncode, err) == (0, "")
    assert int(out[0]) >= 1 and out[1] == "1"


def incompressible_png(width, height, seed):
    pixels = random.Random(seed).randbytes(width * height * 3)
    stride = width * 3
    rows = b"".join(b"\x00" + pixels[y * stride:(y + 1) * stride] for y in range(height))
    return png_file(width, height, zlib.compress(rows, 0))


@pytest.fixture(scope="module")
def picture_deck(tmp_path_factory):
    """Six slides of stored (incompressible) pictures, 4 MB: opening,
    writing and rendering it spread over several threads."""
    deck = Presentation()
    for n in range(6):
        slide = deck.slides.add_slide(deck.slide_layouts[0])
        slide.shapes.add_picture(incompressible_png(600, 400, n), 0, 0, deck.slide_width, deck.slide_height)
    path = tmp_path_factory.mktemp("memory") / "pictures.pptx"
    path.write_bytes(deck.to_bytes())
    return path


# Address space the child may map beyond what it holds once the deck's
# bytes are read, in MiB: from too little to open it to plenty.
HEADROOMS = [8, 16, 24, 32, 40, 48, 56, 64, 72, 88, 104, 120, 160, 192, 256, 1024]


def test_tight_address_space_ends_in_an_error_never_an_abort(picture_deck):
    code = """
import resource, sys
import quarn
path, headroom = sys.argv[1], int(sys.argv[2])
data = open(path, "rb").read()
with open("/proc/self/statm") as statm:
    in_use = int(statm.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (in_use + (headroom << 20), resource.RLIM_INFINITY))
try:
    deck = quarn.Presentation.from_bytes(data)
    deck.to_bytes()
    deck.render_slides(dpi=48)
    outcome = "done"
except MemoryError:
    outcome = "MemoryError"
except quarn.QuarnError:
    outcome = "QuarnError"
print(outcome, threads())
"""
    with ThreadPoolExecutor(4) as pool:
        results = list(pool.map(lambda headroom: run_child(code, picture_deck, headroom), HEADROOMS))
    for headroom, (returncode, out, err) in zip(HEADROOMS, results):
        assert (returncode, err) == (0, ""), headroom
        assert out[0] in ("done", "MemoryError", "QuarnError") and out[1] == "1", (headroom, out)
    # Both roads were taken: the smallest room fails, and as MemoryError (the
    # package ran out of memory; the file is sound), the largest suffices.
    assert results[0][1][0] == "MemoryError" and results[-1][1][0] == "done"


def test_a_prepared_thread_has_every_thread_local_block():
    # The extension, the C++ runtime and the image libraries are loaded
    # after the interpreter starts, so a new thread has their blocks still
    # to make; once prepared it has all of them.
    from quarn import _quarn_testing as t

    before, after, prepared = t.thread_local_blocks_on_a_new_thread()
    assert before >= 2 and (after, prepared) == (0, 1)
