"""Picture members of Shape: the Image snapshot, the four crop sides,
filling a picture placeholder and replacing a picture's image."""

import re

import pytest

import quarn
from quarn import Presentation
from quarn import _quarn_testing as t

from package_entries import entries, rewrite
import shape_fixtures as f
from slide_decks import REL, deck_bytes, rels
from test_shape_adding import jpeg, png

SVG = b'<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>'
ASVG = "http://schemas.microsoft.com/office/drawing/2016/SVG/main"


def pic(shape_id, rid="rId2", src_rect="", blip_extra=""):
    return (f'<p:pic><p:nvPicPr><p:cNvPr id="{shape_id}" name="Picture {shape_id}"/><p:cNvPicPr/><p:nvPr/>'
            f'</p:nvPicPr><p:blipFill><a:blip r:embed="{rid}">{blip_extra}</a:blip>{src_rect}'
            '<a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x="0" y="0"/>'
            '<a:ext cx="100" cy="100"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')


def picture_deck(slides, media, slide_rels=None, types=""):
    """`slides` shape XML per slide; `media` part name (without the leading
    "/") to bytes; `slide_rels` per slide: extra (id, kind, target) triples
    (default: rId2 to the first media part); `types` extra Override or
    Default elements."""
    data = deck_bytes(slides)
    first = next(iter(media))
    changes = dict(media)
    for number in range(1, len(slides) + 1):
        extra = slide_rels[number - 1] if slide_rels is not None else [("rId2", "image", "../" + first[4:])]
        changes[f"ppt/slides/_rels/slide{number}.xml.rels"] = rels(
            ("rId1", "slideLayout", "../slideLayouts/slideLayout2.xml"), *extra)
    content_types = entries(data)["[Content_Types].xml"].decode()
    types += '<Default Extension="png" ContentType="image/png"/>'
    for extension in re.findall(r'<Default Extension="([^"]+)"[^>]*/>', types):
        if f'Extension="{extension}"' in content_types:
            types = re.sub(f'<Default Extension="{extension}"[^>]*/>', "", types)
    changes["[Content_Types].xml"] = content_types.replace("</Types>", types + "</Types>").encode()
    return Presentation.from_bytes(rewrite(data, changes))


def parts(prs):
    return entries(prs.to_bytes())


def media_names(prs):
    return sorted(name for name in parts(prs) if name.startswith("ppt/media/"))


# ------------------------------------------------------------------ image


@pytest.mark.parametrize("name, declared, content_type, ext", [
    ("ppt/media/image1.png", "", "image/png", "png"),
    ("ppt/media/IMAGE1.PNG", '<Override PartName="/ppt/media/IMAGE1.PNG" ContentType="IMAGE/PNG"/>',
     "IMAGE/PNG", "png"),
    ("ppt/media/image1.PNG", '<Override PartName="/ppt/media/image1.PNG" ContentType="application/octet-stream"/>',
     "application/octet-stream", "png"),
    ("ppt/media/image1", '<Override PartName="/ppt/media/image1" ContentType="application/octet-stream"/>',
     "application/octet-stream", ""),
    ("ppt/media/image1.jpeg", '<Default Extension="jpeg" ContentType="image/jpeg"/>', "image/jpeg", "jpg"),
    ("ppt/media/image1.bin", '<Override PartName="/ppt/media/image1.bin" ContentType="image/x-emf"/>',
     "image/x-emf", "emf"),
])
def test_image_reports_the_stored_content_type(name, declared, content_type, ext):
    data = png(3, 2)
    prs = picture_deck([pic(2)], {name: data}, types=declared)
    image = prs.slides[0].shapes[0].image
    assert (image.content_type, image.ext, image.blob) == (content_type, ext, data)


def test_image_refusals():
    prs = picture_deck([f.sp(2) + pic(3, rid="rId9") + "<p:grpSp>"
                        '<p:nvGrpSpPr><p:cNvPr id="4" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
                        "<p:grpSpPr/></p:grpSp>"], {"ppt/media/image1.png": png(1, 1)})
    auto_shape, linked, group = prs.slides[0].shapes
    for shape in (auto_shape, group):
        with pytest.raises(ValueError, match="^shape is not a picture$"):
            shape.image
    with pytest.raises(quarn.PackageError, match="^/ppt/slides/slide1.xml: relationship rId9 is missing$"):
        linked.image


# ------------------------------------------------------------------ crop


@pytest.mark.parametrize("value, stored", [
    (0.5, 50000), (0.1, 10000), (1e-6, 0), (0.000005, 0), (0.000025, 2), (0.000015, 2), (-0.2, -20000),
    (21474.83647, 2147483647), (-21474.83648, -2147483648), (-21474.836485, -2147483648), (True, 100000),
])
def test_crop_rounds_half_to_even(value, stored):
    prs = picture_deck([pic(2)], {"ppt/media/image1.png": png(1, 1)})
    shape = prs.slides[0].shapes[0]
    revision = t.document_revision(prs)
    shape.crop_left = value
    assert shape.crop_left == stored / 100000.0
    assert t.document_revision(prs) == revision + (1 if stored else 0)
    xml = parts(prs)["ppt/slides/slide1.xml"].decode()
    if stored:
        assert f'<a:srcRect l="{stored}"/>' in xml
    else:
        assert "srcRect" not in xml


@pytest.mark.parametrize("value, shown", [
    (float("nan"), "NaN"), (float("inf"), "inf"), (float("-inf"), "-inf"), (25000, "25000"),
    (21474.83648, "21474.83648"), (21474.836475, "21474.836475"), (-21474.83649, "-21474.83649"),
])
def test_crop_range_refusals(value, shown):
    prs = picture_deck([pic(2)], {"ppt/media/image1.png": png(1, 1)})
    shape = prs.slides[0].shapes[0]
    before = prs.to_bytes()
    with pytest.raises(ValueError, match=re.escape(
            f"crop must be a finite fraction from -21474.83648 to 21474.83647, got {shown}") + "$"):
        shape.crop_top = value
    assert prs.to_bytes() == before


def test_crop_value_is_checked_before_the_handle():
    prs = picture_deck([pic(2), pic(2)], {"ppt/media/image1.png": png(1, 1)})
    shape = prs.slides[0].shapes[0]
    prs.slides.remove(prs.slides[0])
    with pytest.raises(ValueError, match="got NaN$"):
        shape.crop_right = float("nan")
    with pytest.raises(quarn.StaleElementError):
        shape.crop_right = 0.1
    with pytest.raises(TypeError):
        shape.crop_right = "0.1"


def test_crop_sides_write_and_remove_attributes():
    prs = picture_deck([pic(2)], {"ppt/media/image1.png": png(1, 1)})
    shape = prs.slides[0].shapes[0]
    assert (shape.crop_left, shape.crop_top, shape.crop_right, shape.crop_bottom) == (0.0, 0.0, 0.0, 0.0)
    revision = t.document_revision(prs)
    shape.crop_left = 0
    assert t.document_revision(prs) == revision
    steps = [
        ("crop_left", 0.1, '<a:srcRect l="10000"/>'),
        ("crop_bottom", -0.25, '<a:srcRect l="10000" b="-25000"/>'),
        ("crop_left", 0, '<a:srcRect b="-25000"/>'),
        ("crop_bottom", 0.0, "<a:srcRect/>"),
    ]
    for side, value, expected in steps:
        setattr(shape, side, value)
        assert expected in parts(prs)["ppt/slides/slide1.xml"].decode()
    assert t.document_revision(prs) == revision + 4
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        del shape.crop_top


def test_crop_of_other_kinds_is_refused():
    group = ('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="4" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
             f"<p:grpSpPr/>{f.sp(5)}</p:grpSp>")
    prs = picture_deck([f.sp(2) + group], {"ppt/media/image1.png": png(1, 1)})
    for shape in prs.slides[0].shapes:
        for side in ("crop_left", "crop_top", "crop_right", "crop_bottom"):
            with pytest.raises(ValueError, match="^shape is not a picture$"):
                getattr(shape, side)
            with pytest.raises(ValueError, match="^shape is not a picture$"):
                setattr(shape, side, 0.1)


# ------------------------------------------------------------ insert_picture


def caption_slide():
    prs = Presentation()
    layout = next(layout for layout in prs.slide_layouts if layout.name == "Picture with Caption")
    slide = prs.slides.add_slide(layout)
    return prs, slide


@pytest.mark.parametrize("image, src_rect", [
    (png(400, 200), '<a:srcRect l="18339" r="18339"/>'),
    (png(200, 400), '<a:srcRect t="30260" b="30260"/>'),
    # 6172200 x 4873625 reduces to 1944 x 1535.
    (jpeg(1944, 1535, 96), None),
    (jpeg(400, 200, 96), '<a:srcRect l="18339" r="18339"/>'),
])
def test_insert_picture_covers_the_placeholder(image, src_rect):
    prs, slide = caption_slide()
    placeholder = slide.shapes[1]
    title = slide.shapes[0]
    revision = t.document_revision(prs)
    picture = placeholder.insert_picture(image)
    assert t.document_revision(prs) == revision + 1
    assert picture == slide.shapes[1] or picture.shape_id == slide.shapes[1].shape_id
    assert picture.image.blob == image
    assert (picture.left, picture.top, picture.width, picture.height) == (5183188, 987425, 6172200, 4873625)
    xml = parts(prs)["ppt/slides/slide1.xml"].decode()
    if src_rect is None:
        assert "srcRect" not in xml
    else:
        assert src_rect in xml
    assert title.name == "Title 1"
    assert "Shape.insert_picture" in _stale_message(placeholder)


def _stale_message(handle):
    with pytest.raises(quarn.StaleElementError) as raised:
        handle.name
    return str(raised.value)


def test_insert_picture_refusals():
    prs, slide = caption_slide()
    layout_placeholder = slide.slide_layout.shapes[1]
    cases = [
        (slide.shapes[2], png(1, 1), quarn.QuarnError,
         "fill picture placeholder failed: owner is not a picture placeholder"),
        (slide.shapes[1], SVG, quarn.QuarnError, "picture image has no usable native dimensions"),
        (slide.shapes[1], b"not an image", quarn.QuarnError, "picture image has unsupported image bytes"),
        (slide.shapes[1], b"II*\x00" + b"\x00" * 16, quarn.QuarnError,
         "picture image has no usable native dimensions"),
        (layout_placeholder, png(1, 1), ValueError, "picture insertion requires a physical slide placeholder"),
    ]
    before = prs.to_bytes()
    for shape, image, error, message in cases:
        with pytest.raises(error, match=f"^{re.escape(message)}$"):
            shape.insert_picture(image)
    assert prs.to_bytes() == before
    picture = slide.shapes[1].insert_picture(png(2, 2))
    with pytest.raises(quarn.QuarnError,
                       match="^fill picture placeholder failed: owner is not an unfilled picture placeholder$"):
        picture.insert_picture(png(2, 2))


# ------------------------------------------------------------- replace_image


def test_replace_with_the_same_format_rewrites_the_part_in_place():
    prs = picture_deck([pic(2)], {"ppt/media/image1.png": png(1, 1)})
    shape = prs.slides[0].shapes[0]
    held = prs.slides[0].shapes[0]
    revision = t.document_revision(prs)
    shape.replace_image(png(5, 5))
    assert t.document_revision(prs) == revision
    assert held.image.blob == png(5, 5)
    assert media_names(prs) == ["ppt/media/image1.png"]
    assert 'r:embed="rId2"' in parts(prs)["ppt/slides/slide1.xml"].decode()


def test_replace_with_another_format_stores_a_jpeg_part_and_prunes_the_old():
    prs = picture_deck([pic(2)], {"ppt/media/image1.png": png(1, 1)})
    shape = prs.slides[0].shapes[0]
    shape.replace_image(jpeg(4, 4, 72))
    assert shape.image.content_type == "image/jpeg" and shape.image.ext == "jpg"
    names = media_names(prs)
    assert len(names) == 1 and names[0].endswith(".jpeg")
    package = parts(prs)
    assert package[names[0]] == jpeg(4, 4, 72)
    referenced = "".join(data.decode() for name, data in package.items() if name.endswith(".rels"))
    for name in names:
        assert name.split("/")[-1] in referenced
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert reopened.slides[0].shapes[0].image.blob == jpeg(4, 4, 72)


def test_identical_bytes_share_the_stored_part():
    prs = picture_deck([pic(2) + pic(3, rid="rId3")], {"ppt/media/image1.png": png(1, 1),
                                                      "ppt/media/image2.jpeg": jpeg(4, 4, 72)},
                       slide_rels=[[("rId2", "image", "../media/image1.png"),
                                    ("rId3", "image", "../media/image2.jpeg")]],
                       types='<Default Extension="jpeg" ContentType="image/jpeg"/>')
    prs.slides[0].shapes[0].replace_image(jpeg(4, 4, 72))
    assert media_names(prs) == ["ppt/media/image2.jpeg"]


def test_a_shared_relationship_gives_this_picture_its_own():
    prs = picture_deck([pic(2) + pic(3)], {"ppt/media/image1.png": png(1, 1)})
    first, second = prs.slides[0].shapes
    first.replace_image(png(7, 7))
    assert first.image.blob == png(7, 7)
    assert second.image.blob == png(1, 1)
    xml = parts(prs)["ppt/slides/slide1.xml"].decode()
    assert xml.count('r:embed="rId2"') == 1
    assert len(media_names(prs)) == 2


def test_a_part_shown_from_two_slides_is_never_rewritten():
    prs = picture_deck([pic(2), pic(2)], {"ppt/media/image1.png": png(1, 1)})
    prs.slides[1].shapes[0].replace_image(png(6, 6))
    assert prs.slides[0].shapes[0].image.blob == png(1, 1)
    assert prs.slides[1].shapes[0].image.blob == png(6, 6)
    assert parts(prs)["ppt/media/image1.png"] == png(1, 1)


def test_replace_refusals():
    svg_alternate = (f'<a:extLst><a:ext uri="{{96DAC541-7B7A-43D3-8B79-37D633B846F1}}">'
                     f'<asvg:svgBlip xmlns:asvg="{ASVG}" r:embed="rId3"/></a:ext></a:extLst>')
    prs = picture_deck([pic(2, blip_extra=svg_alternate) + pic(4, rid="rId9") + f.sp(5) + f.sp(6) + f.sp(6)],
                       {"ppt/media/image1.png": png(1, 1), "ppt/media/image2.svg": SVG},
                       slide_rels=[[("rId2", "image", "../media/image1.png"),
                                    ("rId3", "image", "../media/image2.svg")]],
                       types='<Default Extension="svg" ContentType="image/svg+xml"/>')
    svg_picture, broken, auto_shape, twin, _ = prs.slides[0].shapes
    before = prs.to_bytes()
    cases = [
        (svg_picture, png(1, 1), quarn.QuarnError,
         "replace picture image failed: picture 2 carries a second image, such as an SVG alternate"),
        (svg_picture, b"plain text", quarn.QuarnError,
         "replace picture image failed: replacement bytes are not a supported image"),
        (auto_shape, png(1, 1), ValueError, "shape is not a picture"),
        (twin, png(1, 1), ValueError, "shape is not a picture"),
    ]
    for shape, image, error, message in cases:
        with pytest.raises(error, match=f"^{re.escape(message)}$"):
            shape.replace_image(image)
    with pytest.raises(quarn.PackageError, match="^/ppt/slides/slide1.xml: relationship rId9 is missing$"):
        broken.replace_image(png(1, 1))
    assert prs.to_bytes() == before


def test_layout_picture_is_replaced_through_its_part():
    prs = Presentation()
    slide = prs.slides.add_slide(prs.slide_layouts[6])
    layout = prs.slide_layouts[6]
    added = layout.shapes.add_picture(png(2, 2), 0, 0)
    revision = t.document_revision(prs)
    slide_before = parts(prs)["ppt/slides/slide1.xml"]
    added.replace_image(jpeg(3, 3, 72))
    assert t.document_revision(prs) == revision
    assert added.image.blob == jpeg(3, 3, 72)
    assert parts(prs)["ppt/slides/slide1.xml"] == slide_before
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert reopened.slide_layouts[6].shapes[-1].image.content_type == "image/jpeg"


def test_a_picture_without_an_embedded_image():
    prs = picture_deck([f.pic(3)], {"ppt/media/image1.png": png(1, 1)})
    shape = prs.slides[0].shapes[0]
    with pytest.raises(quarn.QuarnError, match="^read picture image failed: picture 3 has no embedded image$"):
        shape.image
    with pytest.raises(quarn.QuarnError, match="^replace picture image failed: picture 3 has no embedded image$"):
        shape.replace_image(png(1, 1))


# A crop that leaves nothing of the picture draws nothing of it and says
# so; the rest of the slide is drawn, in the raster and the PDF export.
@pytest.mark.parametrize("crop", [{"crop_left": 0.6, "crop_right": 0.6}, {"crop_top": 1.0}],
                         ids=["sides overlap", "one side whole"])
def test_a_picture_cropped_to_nothing_is_left_out_of_the_page(crop):
    import io

    import numpy as np
    from PIL import Image

    prs = Presentation()
    slide = prs.slides.add_slide(prs.slide_layouts[6])
    half = prs.slide_width // 2
    picture = slide.shapes.add_picture(png(8, 8), 0, 0, half, prs.slide_height)
    slide.shapes.add_shape("rect", half, 0, half, prs.slide_height)
    for side, value in crop.items():
        setattr(picture, side, value)
    image, diagnostics = prs.render_slide_to_png_with_diagnostics(0, 12)
    assert [line for line in diagnostics if line.endswith(": source crop")]
    with Image.open(io.BytesIO(image)) as opened:
        pixels = np.asarray(opened.convert("RGB")).astype(int)
    height, width, _ = pixels.shape
    assert pixels[height // 2, width // 4].tolist() == [255, 255, 255]
    assert pixels[height // 2, 3 * width // 4].tolist() != [255, 255, 255]
    pdf, pdf_diagnostics = prs.to_pdf_with_diagnostics()
    assert pdf.startswith(b"%PDF-") and [line for line in pdf_diagnostics if line.endswith(": source crop")]


# A picture placeholder without a transform of its own takes its layout
# placeholder's box, as a shape placeholder does, and is drawn there.
def test_a_picture_placeholder_without_a_transform_takes_its_layout_placeholders_box():
    import io

    import numpy as np
    from PIL import Image

    prs, slide = caption_slide()
    picture = slide.shapes[1].insert_picture(png(8, 8))
    box = (picture.left, picture.top, picture.width, picture.height)  # the layout placeholder's
    xml = parts(prs)["ppt/slides/slide1.xml"].decode()
    stripped = re.sub(r"(<p:pic>.*?<p:spPr[^>]*>)<a:xfrm>.*?</a:xfrm>", r"\1", xml, count=1, flags=re.S)
    assert stripped != xml
    bare = Presentation.from_bytes(rewrite(prs.to_bytes(), {"ppt/slides/slide1.xml": stripped.encode()}))
    dpi = 24
    with Image.open(io.BytesIO(bare.render_slide_to_png(0, dpi))) as opened:
        dark = np.asarray(opened.convert("L")) < 64
    ys, xs = np.nonzero(dark)
    assert xs.size, "the picture is not drawn"
    left, top, width, height = (v * dpi / 914400 for v in box)
    assert abs(xs.min() - left) <= 1 and abs(xs.max() + 1 - (left + width)) <= 1
    assert abs(ys.min() - top) <= 1 and abs(ys.max() + 1 - (top + height)) <= 1
