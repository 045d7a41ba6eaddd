"""A picture drawn at several sizes in one render is decoded once, at the
largest, and its smaller sizes are taken down from that decode: every job
that draws a deck decodes its one picture once, on one thread or several,
and a page comes out as when its picture is decoded for it alone."""

import io

import numpy as np
import pytest
from PIL import Image

from quarn import Presentation
from quarn import _quarn_testing as testing
from costly_picture_decks import PHOTO_SIZES, photo_png, placed_picture_deck

DPI = 96


@pytest.fixture(scope="module")
def deck():
    # Slides of the picture at the eight sizes, largest first and smallest
    # first, then one slide for each size: at 96 dpi a 2400 x 1600 picture
    # is drawn from its own size and five halvings of it.
    slides = [PHOTO_SIZES, PHOTO_SIZES[::-1]] + [[size] for size in PHOTO_SIZES]
    return placed_picture_deck(photo_png(2400, 1600), slides)


@pytest.fixture(params=[1, 4], ids=["one thread", "four threads"])
def workers(request):
    testing.set_worker_limit(request.param, spread_small=True)
    yield request.param
    testing.set_worker_limit(0)


def pixels(png):
    with Image.open(io.BytesIO(png)) as image:
        return np.asarray(image.convert("RGBA"))


@pytest.mark.parametrize("job, slide", [("slide", 0), ("slide", 1), ("slides", None), ("handouts", None),
                                        ("notes", None), ("pdf", None), ("handouts pdf", None),
                                        ("notes pdf", None)])
def test_each_job_decodes_the_picture_once(deck, workers, job, slide):
    decodes, outputs = testing.render_counting_decodes(deck, job, DPI, slide)
    assert outputs
    assert decodes == 1


def test_pages_are_those_of_the_picture_decoded_for_each_alone(deck, workers):
    decodes, pages = testing.render_counting_decodes(deck, "slides", DPI)
    assert decodes == 1
    # A PNG taken down from its decode at a larger size is, pixel for
    # pixel, the PNG decoded at that size.
    for number in range(2, len(PHOTO_SIZES) + 2):
        decodes, alone = testing.render_counting_decodes(deck, "slide", DPI, number)
        assert decodes == 1
        assert np.array_equal(pixels(pages[number]), pixels(alone[0])), number
    # The members draw the pages so too, and the picture at every size.
    assert Presentation.from_bytes(deck).render_all_slides(DPI) == pages
    first = pixels(pages[0])
    for n, (cx, cy) in enumerate(PHOTO_SIZES):
        x = (182880 + n * 91440 + cx - cx // 8) * DPI // 914400
        y = (182880 + n * 91440 + cy - cy // 8) * DPI // 914400
        assert (first[y, x, :3] != 255).any(), n
