"""A picture drawn at several sizes in one render is decoded once, at the
largest, and its smaller sizes are taken down from that decode; a JPEG,
whose decoder scales by up to an eighth in a way no mean of a larger
decode gives, is decoded once for each such scale its sizes need (four at
most). Every job that draws a deck decodes its one picture so, on one
thread or several, and each page comes out as when it is rendered alone."""

import io

import numpy as np
import pytest
from PIL import Image

from quarn import Presentation
from quarn import _quarn_testing as testing
from costly_picture_decks import NAVY_TO_YELLOW, PHOTO_SIZES, photo_jpeg, photo_png, placed_picture_deck

DPI = 96
# Slides of the picture at the eight sizes, largest first and smallest
# first, then one slide for each size: at 96 dpi a 2400 x 1600 picture is
# drawn from its own size and five halvings of it, which a JPEG's decoder
# reaches at each of its four scales.
SLIDES = [PHOTO_SIZES, PHOTO_SIZES[::-1]] + [[size] for size in PHOTO_SIZES]
PICTURES = {
    "PNG": lambda: placed_picture_deck(photo_png(2400, 1600), SLIDES),
    "JPEG": lambda: placed_picture_deck(photo_jpeg(2400, 1600), SLIDES),
    "JPEG under a duotone": lambda: placed_picture_deck(photo_jpeg(2400, 1600), SLIDES, NAVY_TO_YELLOW),
}
# The raster jobs, each with the member that runs it.
RASTER_JOBS = {
    "slides": lambda presentation: presentation.render_all_slides(DPI),
    "handouts": lambda presentation: presentation.render_all_handouts(4, DPI),
    "notes": lambda presentation: presentation.render_all_notes(DPI),
}


@pytest.fixture(scope="module", params=list(PICTURES))
def deck(request):
    return PICTURES[request.param]()


@pytest.fixture(scope="module")
def png_deck():
    return PICTURES["PNG"]()


@pytest.fixture(scope="module", params=["JPEG", "JPEG under a duotone"])
def jpeg_deck(request):
    return PICTURES[request.param]()


@pytest.fixture(params=[1, 4], ids=["one thread", "four threads"])
def workers(request):
    testing.set_worker_limit(request.param, spread_small=True)
    yield request.param
    testing.set_worker_limit(0)


def pixels(png):
    with Image.open(io.BytesIO(png)) as image:
        return np.asarray(image.convert("RGBA"))


@pytest.mark.parametrize("job, page", [("slides", 0), ("slides", 1), ("slides", None), ("handouts", None),
                                       ("notes", None), ("pdf", None), ("handouts pdf", None),
                                       ("notes pdf", None)])
def test_each_job_decodes_a_png_once(png_deck, workers, job, page):
    decodes, outputs = testing.render_counting_decodes(png_deck, job, DPI, page)
    assert outputs
    assert decodes == 1


@pytest.mark.parametrize("job", list(RASTER_JOBS))
def test_each_job_decodes_a_jpeg_once_per_scale_its_sizes_need(jpeg_deck, workers, job):
    # The first page draws the picture at every size the others draw it
    # at: the job needs the scales that page alone needs, and no decode
    # more.
    decodes, outputs = testing.render_counting_decodes(jpeg_deck, job, DPI)
    first, _ = testing.render_counting_decodes(jpeg_deck, job, DPI, 0)
    assert len(outputs) > 1
    assert decodes == first <= 4


def test_a_jpeg_at_eight_sizes_is_decoded_at_each_of_its_scales(jpeg_deck):
    decodes, _ = testing.render_counting_decodes(jpeg_deck, "slides", DPI, 0)
    assert decodes == 4


@pytest.mark.parametrize("job", list(RASTER_JOBS))
def test_pages_are_those_of_the_picture_decoded_for_each_alone(deck, workers, job):
    _, pages = testing.render_counting_decodes(deck, job, DPI)
    for number, page in enumerate(pages):
        _, alone = testing.render_counting_decodes(deck, job, DPI, number)
        assert np.array_equal(pixels(page), pixels(alone[0])), number
    # The member draws the pages so too.
    assert RASTER_JOBS[job](Presentation.from_bytes(deck)) == pages


def test_the_members_draw_a_slide_alone_as_among_all(deck):
    # Pixels, not bytes: the members may compress their PNGs differently.
    presentation = Presentation.from_bytes(deck)
    pages = [pixels(page) for page in presentation.render_all_slides(DPI)]
    for number in (0, 3, len(pages) - 1):
        assert np.array_equal(pixels(presentation.render_slide_to_png(number, DPI)), pages[number]), number
        [alone] = presentation.render_slides(slides=[number], dpi=DPI)
        assert np.array_equal(pixels(alone), pages[number]), number
    for number, page in zip((5, 2), presentation.render_slides(slides=[5, 2], dpi=DPI)):
        assert np.array_equal(pixels(page), pages[number]), number
    # The picture is drawn at every size.
    first = pages[0]
    for n, (cx, cy) in enumerate(PHOTO_SIZES):
        x = (182880 + n * 91440 + cx - cx // 8) * DPI // 914400
        y = (182880 + n * 91440 + cy - cy // 8) * DPI // 914400
        assert (first[y, x, :3] != 255).any(), n
