"""Raster output: slides, notes and handouts as PNG, selected slides as PNG,
JPEG or one TIFF; the request checks with their exact texts."""

import io
import shutil
import subprocess

import pytest

import quarn
from quarn import Presentation
from package_entries import entries, rewrite
from slide_decks import SlideSpec, deck_bytes, sp
from test_presentation_corpus import DECKS, opened

Image = pytest.importorskip("PIL.Image")
np = pytest.importorskip("numpy")
from raster_similarity import grey, ssim  # noqa: E402  (needs Pillow and numpy)


def deck(count=1, text="Raster words"):
    return Presentation.from_bytes(deck_bytes([SlideSpec(sp(2, f"{text} {n}", ph='type="title"')) for n in range(count)]))


def size_of(data):
    with Image.open(io.BytesIO(data)) as image:
        image.load()
        return image.size


@pytest.fixture(scope="module")
def thirty():
    """Thirty 16:9 slides: over the decoded-output budget at 150 dpi."""
    return deck(30)


@pytest.mark.parametrize("dpi, size", [(150, (2000, 1125)), (72, (960, 540)), (96, (1280, 720)),
                                        (144, (1920, 1080)), (300, (4000, 2250))])
def test_pixel_sizes_multiply_before_dividing(dpi, size):
    p = deck()
    assert (p.slide_width, p.slide_height) == (12192000, 6858000)
    image = p.render_slide_to_png(0, dpi)
    assert size_of(image) == size
    assert [size_of(i) for i in p.render_slides(dpi=dpi, format="jpeg")] == [size]


def test_a_four_by_three_slide_and_the_default_dpi():
    p = deck()
    p.slide_width, p.slide_height = 9144000, 6858000
    assert size_of(p.render_slide_to_png(0)) == (1500, 1125)


DPI_TEXT = "presentation render failed: raster DPI must be finite and in 0..=600, found {}"


@pytest.mark.parametrize("dpi, shown", [(0, "0"), (-0.0, "-0"), (-1, "-1"), (600.5, "600.5"),
                                         (float("nan"), "NaN"), (float("inf"), "inf"),
                                         (float("-inf"), "-inf"), (1e21, "1000000000000000000000")])
def test_every_member_refuses_a_resolution_out_of_range(dpi, shown):
    p = deck()
    calls = [lambda: p.render_slide_to_png(0, dpi), lambda: p.render_slide_to_png(5, dpi),
             lambda: p.render_all_slides(dpi), lambda: p.render_all_notes(dpi),
             lambda: p.render_all_handouts(6, dpi), lambda: p.render_slides(dpi=dpi),
             lambda: p.render_slides(dpi=dpi, slides=[])]
    for call in calls:
        with pytest.raises(quarn.QuarnError) as caught:
            call()
        assert str(caught.value) == DPI_TEXT.format(shown)
    assert size_of(p.render_slide_to_png(0, 600)) == (8000, 4500)


def test_a_side_past_the_painters_limit_is_refused_with_its_size():
    # The longest slide the schema allows, a banner: within the budget at
    # 600 dpi, yet 33600 pixels long; at 580 dpi it is drawn.
    p = deck()
    p.slide_width, p.slide_height = 51206400, 914400
    for call in (lambda: p.render_slide_to_png(0, 600), lambda: p.render_all_slides(600),
                 lambda: p.render_slides(dpi=600), lambda: p.render_slides(dpi=600, format="tiff")):
        with pytest.raises(quarn.QuarnError) as caught:
            call()
        assert str(caught.value) == ("presentation render failed: a page of 33600 x 600 pixels at 600 dpi exceeds "
                                     "the 32767-pixel side limit; render it at a lower dpi")
    assert size_of(p.render_slide_to_png(0, 580)) == (32480, 580)


def test_the_budget_admits_29_slides_and_refuses_30(thirty):
    with pytest.raises(quarn.QuarnError) as caught:
        thirty.render_all_slides()
    assert str(caught.value) == ("presentation render failed: raster export exceeds the "
                                 "268435456 byte decoded-output limit")
    with pytest.raises(quarn.QuarnError) as caught:
        thirty.render_slides()
    assert str(caught.value) == ("presentation render failed: raster selection exceeds the "
                                 "decoded-output limit")
    images = thirty.render_slides(slides=list(range(29)), dpi=150)
    assert len(images) == 29
    two = deck(2)
    with pytest.raises(quarn.QuarnError, match="decoded-output limit"):
        two.render_slides(dpi=600)
    assert len(two.render_slides(dpi=600, slides=[1])) == 1


@pytest.mark.parametrize("kwargs, error, message", [
    (dict(format="png", quality=90), ValueError,
     'quality applies to JPEG only, drop it or pass format="jpeg" (format is "png")'),
    (dict(format="bmp", quality=5), ValueError,
     'quality applies to JPEG only, drop it or pass format="jpeg" (format is "bmp")'),
    (dict(format="jpeg", quality=90, transparent=True), ValueError,
     'transparent applies to PNG only, drop it or pass format="png" (format is "jpeg")'),
    (dict(format="tiff", transparent=True), ValueError,
     'transparent applies to PNG only, drop it or pass format="png" (format is "tiff")'),
    (dict(format="PNG"), ValueError, 'unknown raster format "PNG", expected png, jpeg, or tiff'),
    (dict(format=' png'), ValueError, 'unknown raster format " png", expected png, jpeg, or tiff'),
    (dict(format='a"b\\\t\n'), ValueError,
     'unknown raster format "a\\"b\\\\\\t\\n", expected png, jpeg, or tiff'),
    (dict(format="jpg", quality=0), ValueError, "JPEG quality must be from 1 to 100, got 0"),
    (dict(format="jpeg", quality=-5), ValueError, "JPEG quality must be from 1 to 100, got -5"),
    (dict(format="jpeg", quality=101), ValueError, "JPEG quality must be from 1 to 100, got 101"),
    (dict(slides=[]), quarn.QuarnError, "presentation render failed: raster slide selection is empty"),
    (dict(slides=[0, 3]), quarn.QuarnError, "slide index 3 is out of range for 2 slides"),
    (dict(slides=[1, 1]), quarn.QuarnError,
     "presentation render failed: raster slide selection contains duplicate indices"),
    (dict(slides=[1, 1, 7]), quarn.QuarnError,
     "presentation render failed: raster slide selection contains duplicate indices"),
    (dict(slides="01"), TypeError, None),
    (dict(slides=[-1]), OverflowError, None),
    (dict(format=None), TypeError, None),
    (dict(transparent=None), TypeError, None),
    (dict(transparent=1), TypeError, None),
    (dict(dpi=None), TypeError, None),
])
def test_render_slides_checks_its_request(kwargs, error, message):
    p = deck(2)
    with pytest.raises(error) as caught:
        p.render_slides(**kwargs)
    if message is not None:
        assert str(caught.value) == message
    else:
        name = next(iter(kwargs))
        assert f"while processing '{name}'" in "\n".join(getattr(caught.value, "__notes__", []))


def test_single_slide_index_rules():
    p = deck(2)
    assert p.render_slide_to_png(2) is None
    image, diagnostics = p.render_slide_to_png_with_diagnostics(5, 72)
    assert image is None and isinstance(diagnostics, tuple)
    with pytest.raises(OverflowError):
        p.render_slide_to_png(-1)
    with pytest.raises(TypeError):
        p.render_slide_to_png(None)


def pixels(data):
    with Image.open(io.BytesIO(data)) as image:
        return np.asarray(image.convert("RGBA"))


def test_selection_order_and_formats():
    p = Presentation.from_bytes(deck_bytes([SlideSpec(sp(2, "Alpha " * 20, ph='type="title"')), SlideSpec(""),
                                            SlideSpec(sp(2, "Gamma", ph='type="title"'))]))
    every = p.render_all_slides(72)
    assert len(every) == 3
    chosen = p.render_slides(dpi=72, slides=[2, 0])
    assert [pixels(c).tobytes() for c in chosen] == [pixels(every[2]).tobytes(), pixels(every[0]).tobytes()]
    assert pixels(every[0]).tobytes() != pixels(every[2]).tobytes()
    images, diagnostics = p.render_all_slides_with_diagnostics(72)
    assert [pixels(i).tobytes() for i in images] == [pixels(e).tobytes() for e in every]
    assert isinstance(diagnostics, tuple)

    tiff = p.render_slides(dpi=72, format="tif", slides=[2, 0, 1])
    assert isinstance(tiff, bytes)
    with Image.open(io.BytesIO(tiff)) as image:
        assert image.n_frames == 3
        frames = []
        for frame in range(3):
            image.seek(frame)
            assert image.size == (960, 540)
            frames.append(np.asarray(image.convert("RGBA")).tobytes())
    assert frames == [pixels(every[2]).tobytes(), pixels(every[0]).tobytes(), pixels(every[1]).tobytes()]

    for name in ("png", "jpg", "jpeg", "tif", "tiff"):
        out = p.render_slides(dpi=20, format=name)
        for data in ([out] if isinstance(out, bytes) else out):
            with Image.open(io.BytesIO(data)) as image:
                image.load()


def test_jpeg_sampling_follows_the_quality():
    p = deck()
    for quality, sampling in [(89, (2, 2)), (90, (1, 1)), (100, (1, 1)), (1, (2, 2))]:
        (data,) = p.render_slides(dpi=30, format="jpeg", quality=quality)
        with Image.open(io.BytesIO(data)) as image:
            assert image.info.get("jfif_version") == (1, 2)
            assert image.info.get("jfif_unit") == 0
            assert image.layer[0][1:3] == sampling, quality
    (default,) = p.render_slides(dpi=30, format="jpeg")
    assert default == p.render_slides(dpi=30, format="jpeg", quality=90)[0]


def test_transparent_png_is_clear_where_nothing_is_drawn():
    red = deck_bytes([SlideSpec("", background=True)])
    slide = entries(red)["ppt/slides/slide1.xml"]
    unfilled = rewrite(red, {"ppt/slides/slide1.xml": slide.replace(
        b'<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill>', b"<a:noFill/>")})
    for data, ground in [(unfilled, (0, 0, 0, 0)), (red, (255, 0, 0, 255))]:
        p = Presentation.from_bytes(data)
        (clear,) = p.render_slides(dpi=20, transparent=True)
        (opaque,) = p.render_slides(dpi=20)
        assert tuple(pixels(clear)[10, 10]) == ground
        assert tuple(pixels(opaque)[10, 10]) == (255, 255, 255, 255) if ground[3] == 0 else ground


def test_notes_and_handouts_are_rendered():
    p = deck(3)
    notes = p.render_all_notes(30)
    assert len(notes) == 3
    width, height = size_of(notes[0])
    assert height > width
    notes_again, diagnostics = p.render_all_notes_with_diagnostics(30)
    assert len(notes_again) == 3 and isinstance(diagnostics, tuple)
    assert len(p.render_all_handouts(2, 30)) == 2
    assert len(p.render_all_handouts(6, 30)) == 1
    with pytest.raises(ValueError, match="slides_per_page must be 1, 2, 3, 4, 6, or 9, got 5"):
        p.render_all_handouts(5)
    with pytest.raises(OverflowError):
        p.render_all_handouts(256)


def test_text_is_painted():
    p = Presentation.from_bytes(deck_bytes([SlideSpec(sp(2, "Words that show", ph='type="title"')), SlideSpec("")]))
    drawn, empty = (pixels(i) for i in p.render_all_slides(72))
    assert (drawn[:, :, :3] < 128).any()
    assert not (empty[:, :, :3] < 128).any()


PDFTOPPM = shutil.which("pdftoppm")
SCORES = {}


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
@pytest.mark.parametrize("path", DECKS, ids=lambda p: p.name)
def test_slide_images_match_the_pdf_drawn_by_poppler(path, tmp_path):
    deck = opened(path)
    if deck is None:
        pytest.skip("the deck does not open")
    try:
        images = deck.render_all_slides(72)
        pdf = deck.to_pdf()
    except quarn.QuarnError:
        pytest.skip("the renderer refuses the deck")
    (tmp_path / "deck.pdf").write_bytes(pdf)
    subprocess.run([PDFTOPPM, "-r", "72", "-png", str(tmp_path / "deck.pdf"), str(tmp_path / "page")],
                   check=False, capture_output=True)
    pages = sorted(tmp_path.glob("page-*.png"), key=lambda p: int(p.stem.split("-")[1]))
    assert len(pages) == len(images)
    scores = [ssim(grey(image), grey(page.read_bytes())) for image, page in zip(images, pages)]
    SCORES[path.name] = scores
    # Gross faults (a blank or shifted page, a shadow drawn in one and not
    # the other) fall far below this on every deck; fine differences
    # (picture smoothing) are reported through the median below.
    assert min(scores, default=1) >= 0.75, scores


@pytest.mark.skipif(PDFTOPPM is None, reason="pdftoppm is not installed")
def test_the_median_similarity_to_the_pdf_is_high():
    if not SCORES:
        pytest.skip("no deck compared in this run")
    every = sorted(s for scores in SCORES.values() for s in scores)
    assert every[len(every) // 2] >= 0.95


def test_one_slide_drawn_alone_keeps_its_number_in_the_deck():
    from test_header_footer import field_sp
    p = Presentation.from_bytes(deck_bytes([SlideSpec(field_sp(2, "title", "slidenum", "1", prefix="Page "))
                                            for _ in range(3)]))
    p.slide_number_start = 7
    every = [pixels(image).tobytes() for image in p.render_all_slides(48)]
    assert len(set(every)) == 3, "each slide shows its own number"
    assert [pixels(p.render_slide_to_png(i, 48)).tobytes() for i in range(3)] == every
    assert [pixels(i).tobytes() for i in p.render_slides(dpi=48, slides=[2, 0])] == [every[2], every[0]]
    image, _ = p.render_slide_to_png_with_diagnostics(1, 48)
    assert pixels(image).tobytes() == every[1]
    # An edited slide drawn alone shows its edit, among other edited slides.
    for slide in p.slides:
        slide.shapes[0].text_frame.text = "Edited"
    edited = [pixels(image).tobytes() for image in p.render_all_slides(48)]
    assert edited[1] != every[1]
    assert [pixels(p.render_slide_to_png(i, 48)).tobytes() for i in range(3)] == edited
