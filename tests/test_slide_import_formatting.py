"""Importing slides with keep_source_formatting: source layouts and masters
reused when the destination already has them, copied otherwise; the source
default text style carried into copied masters; table styles carried so
tables keep their look; refusals that change nothing."""

import base64
import functools
import io
import os
import re

import pytest

import quarn
from quarn import Presentation
from quarn import _quarn_testing as t

Image = pytest.importorskip("PIL.Image")
np = pytest.importorskip("numpy")

from libreoffice_titles import assert_pages_show_titles, convert_to_pdf, visible_titles
from package_entries import entries, rewrite
from slide_decks import REL, TYPES, SlideSpec, deck_bytes, grp, notes_body, sp, stored_form, table, validation_findings
from test_presentation_corpus import DECKS, opened

CORPUS = "/work/shared/corpus/"
have_corpus = pytest.mark.skipif(not os.path.isdir(CORPUS), reason="corpus decks are not available")

CUSTOM = "{AAAAAAAA-1111-4111-8111-111111111111}"
MEDIUM_2_ACCENT_1 = "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}"
MEDIUM_2_ACCENT_2 = "{21E4AEA4-8DFA-4A89-87EB-49C32662AFE0}"
FRESH_1 = "{00000000-0000-4000-8001-000000000001}"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"


def layout_names(prs):
    return [layout.name for layout in prs.slide_layouts]


def package_ids(data):
    """Every master and layout id the package lists."""
    parts = entries(data)
    ids = [int(v) for v in re.findall(rb'<p:sldMasterId id="(\d+)"', parts["ppt/presentation.xml"])]
    for name, xml in parts.items():
        if re.fullmatch(r"ppt/slideMasters/slideMaster\d+\.xml", name):
            ids += [int(v) for v in re.findall(rb'<p:sldLayoutId [^>]*?\bid="(\d+)"', xml)]
    return ids


def recoloured(data, colour="C00000"):
    """The deck with theme1's accent 1 changed: a master of its own."""
    parts = entries(data)
    theme = parts["ppt/theme/theme1.xml"].replace(b'<a:accent1><a:srgbClr val="4472C4"/>',
                                                  f'<a:accent1><a:srgbClr val="{colour}"/>'.encode())
    assert theme != parts["ppt/theme/theme1.xml"]
    return rewrite(data, {"ppt/theme/theme1.xml": theme})


def imported_bytes_unchanged(destination, call):
    before = destination.to_bytes()
    revision = t.document_revision(destination)
    with pytest.raises(quarn.QuarnError) as info:
        call()
    assert destination.to_bytes() == before and t.document_revision(destination) == revision
    return str(info.value)


# ---- reuse and copy of layouts and masters -----------------------------------

def test_the_template_imported_into_itself_reuses_its_master_and_layouts():
    prs = Presentation()
    prs.slides.add_slide(prs.slide_layouts[1])
    prs.slides.add_slide(prs.slide_layouts[5])
    before = layout_names(prs)
    one = prs.slides.import_slide(prs.slides[0], keep_source_formatting=True)
    new, _ = prs.slides.import_slides(prs, keep_source_formatting=True)
    assert len(prs.slide_masters) == 1 and layout_names(prs) == before
    assert one.slide_layout == prs.slides[0].slide_layout
    assert [s.slide_layout.name for s in new] == ["Title and Content", "Title Only", "Title and Content"]
    assert prs.validate() == ()


def test_another_theme_adds_one_master_and_the_used_layouts_once():
    source = Presentation.from_bytes(recoloured(deck_bytes([SlideSpec(sp(2, "A"), layout=2),
                                                           SlideSpec(sp(2, "B"), layout=6),
                                                           SlideSpec(sp(2, "C"), layout=2)])))
    prs = Presentation.from_bytes(deck_bytes([SlideSpec(sp(2, "D"), layout=1)]))
    ids_before = package_ids(prs.to_bytes())
    new, diagnostics = prs.slides.import_slides(source, keep_source_formatting=True)
    assert diagnostics == ()
    assert len(prs.slide_masters) == 2
    assert layout_names(prs)[11:] == ["Title and Content", "Title Only"]
    assert [s.slide_layout.name for s in new] == ["Title and Content", "Title Only", "Title and Content"]
    assert new[0].slide_layout == new[2].slide_layout
    assert new[0].slide_layout.slide_master == prs.slide_masters[1]
    data = prs.to_bytes()
    added = sorted(set(package_ids(data)) - set(ids_before))
    # The master first, then its two layouts, all past every id in use.
    assert added == [max(ids_before) + 1, max(ids_before) + 2, max(ids_before) + 3]
    theme = entries(data)["ppt/theme/theme3.xml"]
    assert b'<a:accent1><a:srgbClr val="C00000"/>' in theme
    # The copied master lists only the layouts the import copied.
    assert entries(data)["ppt/slideMasters/slideMaster2.xml"].count(b"<p:sldLayoutId ") == 2

    again, _ = prs.slides.import_slides(source, keep_source_formatting=True)
    assert len(prs.slide_masters) == 2 and len(prs.slide_layouts) == 13
    assert [s.slide_layout for s in again] == [s.slide_layout for s in new]
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert reopened.validate() == () and len(reopened.slides) == 7


def test_a_layout_joining_an_earlier_copied_master_leaves_the_later_layouts_and_their_handles_valid():
    red = Presentation.from_bytes(recoloured(deck_bytes([SlideSpec(sp(2, "A"), layout=2),
                                                        SlideSpec(sp(2, "B"), layout=6)])))
    green = Presentation.from_bytes(recoloured(deck_bytes([SlideSpec(sp(2, "G"), layout=2)]), "00B050"))
    prs = Presentation()
    prs.slides.import_slides(red, [0], keep_source_formatting=True)
    prs.slides.import_slides(green, [0], keep_source_formatting=True)
    green_layout = prs.slide_layouts[12]
    green_slide = prs.slides[1]
    title = green_layout.shapes[0]
    assert green_layout.slide_master == prs.slide_masters[2]
    # The red master's second layout is listed with it, before the green
    # master's layout, which moves on by one.
    new, _ = prs.slides.import_slides(red, [1], keep_source_formatting=True)
    assert layout_names(prs)[11:] == ["Title and Content", "Title Only", "Title and Content"]
    assert new[0].slide_layout == prs.slide_layouts[12]
    assert green_layout == prs.slide_layouts[13] and green_layout.slide_master == prs.slide_masters[2]
    assert green_slide.slide_layout == green_layout and title.name == green_layout.shapes[0].name
    assert [s.shapes[0].text_frame.text for s in prs.slides] == ["A", "G", "B"]
    assert prs.validate() == ()


def test_a_later_import_compares_with_the_destination_masters_as_they_are_now():
    # The destination's masters are compared as its default text style makes
    # them read; an edit of a master between two imports must be seen.
    source = Presentation()
    source.slides.add_slide(source.slide_layouts[1])
    source.slide_master.text_styles.body.level(1).font.bold = True
    prs = Presentation()
    prs.slides.import_slides(source, keep_source_formatting=True)
    assert len(prs.slide_masters) == 2
    prs.slide_master.text_styles.body.level(1).font.bold = True
    new, _ = prs.slides.import_slides(source, keep_source_formatting=True)
    assert len(prs.slide_masters) == 2
    assert new[0].slide_layout.slide_master == prs.slide_masters[0]


def test_a_later_import_carries_the_source_masters_as_they_are_now():
    source = Presentation()
    source.slides.add_slide(source.slide_layouts[1])
    prs = Presentation()
    prs.slides.import_slides(source, keep_source_formatting=True)
    assert len(prs.slide_masters) == 1
    source.slide_master.text_styles.body.level(1).font.bold = True
    new, _ = prs.slides.import_slides(source, keep_source_formatting=True)
    assert len(prs.slide_masters) == 2
    assert new[0].slide_layout.slide_master == prs.slide_masters[1]
    assert prs.slide_masters[1].text_styles.body.level(1).font.bold is True


def test_the_source_default_text_style_reaches_the_copied_master():
    data = recoloured(deck_bytes([SlideSpec(sp(2, "A"), layout=2)]))
    parts = entries(data)
    main = parts["ppt/presentation.xml"].replace(b'<a:defPPr><a:defRPr lang="en-US"/></a:defPPr>',
                                                 b'<a:defPPr fontAlgn="b"><a:defRPr lang="en-US"/></a:defPPr>')
    assert main != parts["ppt/presentation.xml"]
    source = Presentation.from_bytes(rewrite(data, {"ppt/presentation.xml": main}))
    prs = Presentation()
    prs.slides.import_slides(source, keep_source_formatting=True)
    master = entries(prs.to_bytes())["ppt/slideMasters/slideMaster2.xml"].decode()
    source_master = entries(source.to_bytes())["ppt/slideMasters/slideMaster1.xml"].decode()
    # Only the other style lies over the default text style; titles and
    # bodies keep their own styles as the source master wrote them.
    for style, carried in (("titleStyle", False), ("bodyStyle", False), ("otherStyle", True)):
        body = master[master.index(f"<p:{style}>"):master.index(f"</p:{style}>")]
        assert ('fontAlgn="b"' in body) == carried, style
        if not carried:
            assert body == source_master[source_master.index(f"<p:{style}>"):source_master.index(f"</p:{style}>")]
    # The source itself is untouched.
    assert b'fontAlgn="b"' not in entries(source.to_bytes())["ppt/slideMasters/slideMaster1.xml"]


BLUE_48_RIGHT = ('<a:lvl1pPr algn="r"><a:defRPr sz="4800"><a:solidFill><a:srgbClr val="0000FF"/></a:solidFill>'
                 "</a:defRPr></a:lvl1pPr>")
RED_FONT_REFERENCE = ('<p:style><a:lnRef idx="0"><a:schemeClr val="accent1"/></a:lnRef>'
                      '<a:fillRef idx="0"><a:schemeClr val="accent1"/></a:fillRef>'
                      '<a:effectRef idx="0"><a:schemeClr val="accent1"/></a:effectRef>'
                      '<a:fontRef idx="minor"><a:srgbClr val="FF0000"/></a:fontRef></p:style>')


def text_box_of_its_own(list_style="", style=""):
    """A text box an inch from the top left, six by two inches, whose "HH"
    has no size, alignment or colour of its own."""
    return ('<p:sp><p:nvSpPr><p:cNvPr id="2" name="Text"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>'
            '<p:spPr><a:xfrm><a:off x="914400" y="914400"/><a:ext cx="5486400" cy="1828800"/></a:xfrm>'
            f'<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>{style}'
            f'<p:txBody><a:bodyPr wrap="none"/>{f"<a:lstStyle>{list_style}</a:lstStyle>" if list_style else "<a:lstStyle/>"}'
            '<a:p><a:r><a:rPr lang="en-US"/><a:t>HH</a:t></a:r></a:p></p:txBody></p:sp>')


def with_default_text_style(data, levels):
    parts = entries(data)
    main = re.sub(r"<p:defaultTextStyle>.*?</p:defaultTextStyle>", f"<p:defaultTextStyle>{levels}</p:defaultTextStyle>",
                  parts["ppt/presentation.xml"].decode(), flags=re.S)
    return rewrite(data, {"ppt/presentation.xml": main.encode()})


def grouped(shape):
    return ('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="9" name="Group"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
            '<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="6400800" cy="2743200"/><a:chOff x="0" y="0"/>'
            f'<a:chExt cx="6400800" cy="2743200"/></a:xfrm></p:grpSpPr>{shape}</p:grpSp>')


def pixels(png):
    return np.asarray(Image.open(io.BytesIO(png)).convert("RGB"))


def test_titles_and_bodies_do_not_take_an_italic_default_text_style():
    # A deck whose default text style is italic shows its titles and bodies
    # upright: only its text boxes lie over that style. Imported keeping
    # its formatting, the slide must look the same.
    shapes = (sp(2, "Upright title", 'type="title"') + sp(3, "Upright body", 'type="body" idx="1"')
              + text_box_of_its_own())
    data = deck_bytes([SlideSpec(shapes, layout=2)])
    main = entries(data)["ppt/presentation.xml"]
    italic = re.sub(rb'<a:defRPr sz="(\d+)"', rb'<a:defRPr i="1" sz="\1"', main)
    assert italic.count(b'i="1"') == 9
    source = Presentation.from_bytes(rewrite(data, {"ppt/presentation.xml": italic}))
    prs = Presentation()
    prs.slides.import_slides(source, keep_source_formatting=True)
    assert len(prs.slide_masters) == 2
    assert np.array_equal(pixels(prs.render_slide_to_png(0, 48)), pixels(source.render_slide_to_png(0, 48)))


@have_corpus
def test_alterman_security_slides_keep_upright_bodies_in_another_deck():
    source = Presentation(CORPUS + "alterman_security.pptx")
    prs = Presentation(CORPUS + "OverlappingRelations.pptx")
    # Each at its own position, so that the slide numbers they show agree.
    for k in (1, 3):
        prs.slides.import_slides(source, [k], index=k, keep_source_formatting=True)
    for k in (1, 3):
        assert np.array_equal(pixels(prs.render_slide_to_png(k, 24)), pixels(source.render_slide_to_png(k, 24)))


# The destination is the template: 18 points, left-aligned.
@pytest.mark.parametrize("shape, keep, size, side", [
    (text_box_of_its_own(), True, 48, "right"),
    (grouped(text_box_of_its_own()), True, 48, "right"),
    # The shape's own list style still wins over the carried levels.
    (text_box_of_its_own('<a:lvl1pPr><a:defRPr sz="2400"/></a:lvl1pPr>'), True, 24, "right"),
    # A plain import takes the destination's look.
    (text_box_of_its_own(), False, 18, "left"),
])
def test_a_text_box_keeps_the_source_default_text_style_only_when_keeping_the_formatting(shape, keep, size, side):
    source = Presentation.from_bytes(with_default_text_style(deck_bytes([SlideSpec(shape)]), BLUE_48_RIGHT))
    before = source.to_bytes()
    prs = Presentation()
    prs.slides.import_slides(source, keep_source_formatting=keep)
    assert source.to_bytes() == before
    frame, = prs.text_layout()
    line, = frame.lines
    assert line.font_size == size
    left = frame.usable.x
    right = frame.usable.x + frame.usable.width
    edge = line.bounds.x if side == "left" else line.bounds.x + line.bounds.width
    assert edge == pytest.approx(left if side == "left" else right, abs=0.5)


def test_a_font_reference_still_colours_text_over_the_carried_default_style():
    source = Presentation.from_bytes(with_default_text_style(
        deck_bytes([SlideSpec(text_box_of_its_own(style=RED_FONT_REFERENCE))]), BLUE_48_RIGHT))
    prs = Presentation()
    prs.slides.import_slides(source, keep_source_formatting=True)
    frame, = prs.text_layout()
    assert [line.font_size for line in frame.lines] == [48]
    image = np.asarray(Image.open(io.BytesIO(prs.render_slide_to_png(0, 96))).convert("RGB")).astype(int)
    red = (image[:, :, 0] > 180) & (image[:, :, 1] < 90) & (image[:, :, 2] < 90)
    blue = (image[:, :, 2] > 180) & (image[:, :, 0] < 90) & (image[:, :, 1] < 90)
    assert red.sum() > 50 and blue.sum() == 0


def test_text_boxes_imported_one_call_each_keep_their_own_list_styles():
    # Text boxes with and without a list style of their own, over the same
    # carried default style, imported by calls of their own in turn.
    own = '<a:lvl1pPr><a:defRPr sz="2400"/></a:lvl1pPr>'
    shapes = [text_box_of_its_own(), text_box_of_its_own(own), text_box_of_its_own(), text_box_of_its_own(own)]
    source = Presentation.from_bytes(with_default_text_style(deck_bytes([SlideSpec(s) for s in shapes]), BLUE_48_RIGHT))
    prs = Presentation()
    for index in range(len(shapes)):
        prs.slides.import_slides(source, [index], keep_source_formatting=True)
    sizes = [[line.font_size for line in frame.lines] for frame in prs.text_layout()]
    assert sizes == [[48], [24], [48], [24]]


def themed_fonts(data, minor, major):
    """The deck with theme1's minor and major Latin typefaces replaced."""
    theme = entries(data)["ppt/theme/theme1.xml"].decode()
    for scheme, face in (("minor", minor), ("major", major)):
        theme = re.sub(rf'(<a:{scheme}Font>\s*<a:latin typeface=")[^"]*', rf"\g<1>{face}", theme)
    return rewrite(data, {"ppt/theme/theme1.xml": theme.encode()})


def test_slides_of_one_master_imported_in_one_call_match_one_call_each():
    # Font references to the minor and the major theme fonts need the source
    # master's theme; the slide between them takes nothing from it. The last
    # two slides come from a second master, with fonts of its own.
    major = RED_FONT_REFERENCE.replace('idx="minor"', 'idx="major"')
    slides = [SlideSpec(text_box_of_its_own(style=RED_FONT_REFERENCE)), SlideSpec(sp(2, "A"), layout=2),
              SlideSpec(text_box_of_its_own(style=major)), SlideSpec(grouped(text_box_of_its_own(style=major)))]
    first = themed_fonts(recoloured(deck_bytes(slides)), "Verdana", "Georgia")
    second = themed_fonts(recoloured(deck_bytes(slides[:1] + slides[2:3]), "00C000"), "Tahoma", "Impact")
    both = Presentation.from_bytes(first)
    both.slides.import_slides(Presentation.from_bytes(second), keep_source_formatting=True)
    assert len(both.slide_masters) == 2
    source = Presentation.from_bytes(with_default_text_style(both.to_bytes(), BLUE_48_RIGHT))
    together = Presentation()
    together.slides.import_slides(source, keep_source_formatting=True)
    apart = Presentation()
    for index in range(len(source.slides)):
        apart.slides.import_slides(source, [index], keep_source_formatting=True)
    one, each = entries(together.to_bytes()), entries(apart.to_bytes())
    assert one.keys() == each.keys()
    for name in one:
        if name.startswith("ppt/slide") or name.startswith("ppt/theme"):
            assert one[name] == each[name], name
    # Each master's theme fonts reached the text boxes that refer to them.
    faces = {1: b"Verdana", 3: b"Georgia", 4: b"Georgia", 5: b"Tahoma", 6: b"Impact"}
    for number, face in faces.items():
        slide = one[f"ppt/slides/slide{number}.xml"]
        assert b'typeface="' + face + b'"' in slide, number
        assert all(b'typeface="' + other + b'"' not in slide for other in set(faces.values()) - {face}), number


@pytest.mark.parametrize("shape", [text_box_of_its_own(), text_box_of_its_own(style=RED_FONT_REFERENCE)])
def test_equal_default_text_styles_leave_the_imported_slide_as_a_plain_import_writes_it(shape):
    source = Presentation.from_bytes(deck_bytes([SlideSpec(shape)]))
    written = []
    for keep in (True, False):
        prs = Presentation()
        prs.slides.import_slides(source, keep_source_formatting=keep)
        written.append(entries(prs.to_bytes())["ppt/slides/slide1.xml"])
    assert written[0] == written[1] and b"<a:lstStyle/>" in written[0]


KEPT_AS_STORED = [stored_form(sp(3, "Title", 'type="title"')), grp(4, stored_form(sp(5)))]


@pytest.mark.parametrize("rewritten", ["text box", "table"])
def test_a_kept_formatting_rewrite_keeps_the_bytes_of_the_shapes_it_leaves_alone(rewritten):
    if rewritten == "text box":
        # The carried default text style goes under the text box alone.
        data = with_default_text_style(deck_bytes([SlideSpec(text_box_of_its_own() + "".join(KEPT_AS_STORED))]),
                                       BLUE_48_RIGHT)
    else:
        # The table that names no style is given the source default's id.
        data = rewrite(deck_bytes([SlideSpec(table(2, "cell") + "".join(KEPT_AS_STORED))]),
                       {"ppt/tableStyles.xml": style_list(style(CUSTOM, "00FF00"), default=CUSTOM)})
    prs = Presentation()
    prs.slides.import_slides(Presentation.from_bytes(data), keep_source_formatting=True)
    # The import gives the shapes new ids.
    without_ids = functools.partial(re.sub, r'<p:cNvPr id="\d+"', "<p:cNvPr")
    xml = without_ids(entries(prs.to_bytes())["ppt/slides/slide1.xml"].decode())
    for shape in KEPT_AS_STORED:
        assert without_ids(shape) in xml
    if rewritten == "text box":
        assert BLUE_48_RIGHT in xml
    else:
        assert f"<a:tableStyleId>{CUSTOM}</a:tableStyleId>" in xml


def test_an_external_link_of_a_layout_is_carried_as_written():
    data = recoloured(deck_bytes([SlideSpec(sp(2, "A"), layout=2)]))
    parts = entries(data)
    name = "ppt/slideLayouts/_rels/slideLayout2.xml.rels"
    link = (f'<Relationship Id="rId9" Type="{REL}hyperlink" Target="https://example.com/x" '
            'TargetMode="External"/></Relationships>')
    source = Presentation.from_bytes(rewrite(data, {name: parts[name].replace(b"</Relationships>", link.encode())}))
    prs = Presentation()
    prs.slides.import_slides(source, keep_source_formatting=True)
    rels = entries(prs.to_bytes())["ppt/slideLayouts/_rels/slideLayout12.xml.rels"].decode()
    assert 'Id="rId9"' in rels and 'Target="https://example.com/x"' in rels
    # Unreferenced in the source too: the copy says the same of its own part.
    assert [issue.message for issue in prs.validate()] == [
        issue.message.replace("slideLayout2.xml", "slideLayout12.xml") for issue in source.validate()]


def _broken_layout(data):
    parts = entries(data)
    name = "ppt/slideLayouts/_rels/slideLayout2.xml.rels"
    chart = f'<Relationship Id="rId9" Type="{REL}chart" Target="../charts/chart1.xml"/></Relationships>'
    return {name: parts[name].replace(b"</Relationships>", chart.encode())}


def _theme_type(data):
    types = entries(data)["[Content_Types].xml"].replace(
        b'PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"',
        b'PartName="/ppt/theme/theme1.xml" ContentType="application/xml"')
    return {"[Content_Types].xml": types}


def _masterless_layout(data):
    parts = entries(data)
    name = "ppt/slideLayouts/_rels/slideLayout2.xml.rels"
    return {name: re.sub(rb'<Relationship [^>]*slideMaster"[^>]*/>', b"", parts[name])}


@pytest.mark.parametrize("change, message", [
    (_broken_layout, "import slide failed: /ppt/slideLayouts/slideLayout2.xml has an internal relationship of "
                     f"type {REL}chart, which is not carried"),
    (_theme_type, "master theme has an incompatible content type"),
    (_masterless_layout, "source layout has no master"),
])
def test_source_layouts_and_masters_that_cannot_be_carried_are_refused(change, message):
    data = deck_bytes([SlideSpec(sp(2, "A"), layout=2)])
    source = Presentation.from_bytes(rewrite(data, change(data)))
    prs = Presentation()
    text = imported_bytes_unchanged(prs, lambda: prs.slides.import_slides(source, keep_source_formatting=True))
    assert message in text


def test_a_copied_master_brings_its_own_theme_even_when_an_equal_one_exists():
    data = deck_bytes([SlideSpec(sp(2, "A"), layout=2)])
    parts = entries(data)
    master = parts["ppt/slideMasters/slideMaster1.xml"]
    changed = master.replace(b"<p:cSld>", b'<p:cSld name="Own">', 1)
    assert changed != master
    source = Presentation.from_bytes(rewrite(data, {"ppt/slideMasters/slideMaster1.xml": changed}))
    prs = Presentation()
    prs.slides.import_slides(source, keep_source_formatting=True)
    out = entries(prs.to_bytes())
    assert out["ppt/theme/theme3.xml"] == out["ppt/theme/theme1.xml"]
    assert b'Target="../theme/theme3.xml"' in out["ppt/slideMasters/_rels/slideMaster2.xml.rels"]


ONE_PIXEL = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAAAJRU5ErkJggg==")
OLE_BYTES = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1 embedded object"
HDPHOTO = "http://schemas.microsoft.com/office/2007/relationships/hdphoto"
WDP = b"II\xbc\x01" + bytes(28)


def ole_frame(shape_id):
    """An embedded object shown by its picture."""
    return (f'<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="{shape_id}" name="Object {shape_id}"/>'
            '<p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr>'
            '<p:xfrm><a:off x="457200" y="457200"/><a:ext cx="914400" cy="914400"/></p:xfrm>'
            '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/presentationml/2006/ole">'
            '<p:oleObj name="Object" r:id="rIdOle" imgW="914400" imgH="914400" progId="Package"><p:embed/>'
            f'<p:pic><p:nvPicPr><p:cNvPr id="{shape_id}" name="Object {shape_id}"/><p:cNvPicPr/><p:nvPr/>'
            '</p:nvPicPr><p:blipFill><a:blip r:embed="rIdPic"><a:extLst>'
            '<a:ext uri="{BEBA8EAE-BF5A-486C-A8C5-ECC9F3942E4B}">'
            '<a14:imgProps xmlns:a14="http://schemas.microsoft.com/office/drawing/2010/main">'
            '<a14:imgLayer r:embed="rIdPhoto"/></a14:imgProps></a:ext></a:extLst></a:blip>'
            '<a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x="457200" y="457200"/>'
            '<a:ext cx="914400" cy="914400"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>'
            "</p:pic></p:oleObj></a:graphicData></a:graphic></p:graphicFrame>")


# A picture whose declared type ("image/x-emf") is not the one its bytes
# show ("image/emf").
EMF = b"\x01\x00\x00\x00" + bytes(36) + b" EMF" + bytes(4)
VML = (b'<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office">'
       b'<v:shape id="_x0000_s1025"><v:imagedata o:relid="rId1"/></v:shape></xml>')


def embedded_deck(owner):
    """One slide whose layout or master (`owner`, a part name) shows an
    embedded object with its picture and an HD Photo of it, and a VML
    drawing of the object with an EMF picture."""
    data = deck_bytes([SlideSpec(sp(2, "Embedded", 'type="title"'), layout=2)])
    parts = entries(data)
    folder, name = owner.rsplit("/", 1)
    owner_rels = f"{folder}/_rels/{name}.rels"
    xml = parts[owner].replace(b"</p:spTree>", ole_frame(90).encode() + b"</p:spTree>", 1)
    added = (f'<Relationship Id="rIdOle" Type="{REL}oleObject" Target="../embeddings/oleObject1.bin"/>'
             f'<Relationship Id="rIdPic" Type="{REL}image" Target="../media/image1.png"/>'
             f'<Relationship Id="rIdPhoto" Type="{HDPHOTO}" Target="../media/hdphoto1.wdp"/>'
             f'<Relationship Id="rIdVml" Type="{REL}vmlDrawing" Target="../drawings/vmlDrawing1.vml"/></Relationships>')
    types = parts["[Content_Types].xml"].replace(b"</Types>", (
        '<Default Extension="png" ContentType="image/png"/>'
        '<Default Extension="wdp" ContentType="image/vnd.ms-photo"/>'
        '<Default Extension="emf" ContentType="image/x-emf"/>'
        '<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>'
        '<Override PartName="/ppt/embeddings/oleObject1.bin" '
        'ContentType="application/vnd.openxmlformats-officedocument.oleObject"/></Types>').encode())
    return rewrite(data, {owner: xml, owner_rels: parts[owner_rels].replace(b"</Relationships>", added.encode()),
                          "[Content_Types].xml": types, "ppt/embeddings/oleObject1.bin": OLE_BYTES,
                          "ppt/media/image1.png": ONE_PIXEL, "ppt/media/hdphoto1.wdp": WDP,
                          "ppt/drawings/vmlDrawing1.vml": VML, "ppt/media/image2.emf": EMF,
                          "ppt/drawings/_rels/vmlDrawing1.vml.rels": (
                              '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                              f'<Relationship Id="rId1" Type="{REL}image" Target="../media/image2.emf"/>'
                              "</Relationships>").encode()})


def related_part(parts, owner, rid):
    folder, name = owner.rsplit("/", 1)
    target = re.search(rf'<Relationship Id="{rid}" [^>]*Target="\.\./([^"]*)"',
                       parts[f"{folder}/_rels/{name}.rels"].decode()).group(1)
    return "ppt/" + target


@pytest.mark.parametrize("owner", ["ppt/slideLayouts/slideLayout2.xml", "ppt/slideMasters/slideMaster1.xml"])
def test_objects_embedded_in_layouts_and_masters_come_along_in_parts_of_their_own(owner):
    source = Presentation.from_bytes(embedded_deck(owner))
    prs = Presentation()
    new, _ = prs.slides.import_slides(source, keep_source_formatting=True)
    assert prs.validate() == ()
    layouts, masters = len(prs.slide_layouts), len(prs.slide_masters)
    # A second import finds the layout (and master) it copied the first time.
    prs.slides.import_slides(source, keep_source_formatting=True)
    assert (len(prs.slide_layouts), len(prs.slide_masters)) == (layouts, masters)
    data = prs.to_bytes()
    parts = entries(data)
    copied = {"layout": "ppt/slideLayouts/slideLayout12.xml",
              "master": "ppt/slideMasters/slideMaster2.xml"}["master" if "Master" in owner else "layout"]
    assert b"r:id=\"rIdOle\"" in parts[copied]
    ole, picture, photo, drawing = (related_part(parts, copied, rid) for rid in ("rIdOle", "rIdPic", "rIdPhoto", "rIdVml"))
    assert (parts[ole], parts[picture], parts[photo], parts[drawing]) == (OLE_BYTES, ONE_PIXEL, WDP, VML)
    drawn = related_part(parts, drawing, "rId1")
    assert parts[drawn] == EMF and drawn.endswith(".emf")
    assert photo.endswith(".wdp") and ole.startswith("ppt/embeddings/")
    types = parts["[Content_Types].xml"].decode()
    assert f'PartName="/{ole}" ContentType="application/vnd.openxmlformats-officedocument.oleObject"' in types
    assert "image/vnd.ms-photo" in types
    reopened = Presentation.from_bytes(data)
    assert reopened.validate() == () and reopened.slides[0].slide_layout.name == "Title and Content"


def test_a_master_whose_layout_entries_have_no_ids_is_copied_with_fresh_ones():
    # The schema lets a p:sldLayoutId go without an id; some writers do so.
    data = recoloured(deck_bytes([SlideSpec(sp(2, "A"), layout=2)]))
    parts = entries(data)
    master = re.sub(rb'<p:sldLayoutId id="\d+" ', b"<p:sldLayoutId ", parts["ppt/slideMasters/slideMaster1.xml"])
    assert b"<p:sldLayoutId r:id=" in master and b'<p:sldLayoutId id="' not in master
    data = rewrite(data, {"ppt/slideMasters/slideMaster1.xml": master})
    source = Presentation.from_bytes(data)
    assert len(source.slide_masters[0].slide_layouts) == 11
    prs = Presentation()
    ids_before = package_ids(prs.to_bytes())
    new, diagnostics = prs.slides.import_slides(source, keep_source_formatting=True)
    assert diagnostics == () and new[0].slide_layout.slide_master == prs.slide_masters[1]
    copied = prs.to_bytes()
    assert sorted(set(package_ids(copied)) - set(ids_before)) == [max(ids_before) + 1, max(ids_before) + 2]
    assert Presentation.from_bytes(copied).validate() == ()
    # A master imported with a theme numbers each of its entries afresh.
    themed = Presentation()
    themed.apply_theme(data, import_masters=True)
    lists = entries(themed.to_bytes())["ppt/slideMasters/slideMaster2.xml"]
    assert re.findall(rb"<p:sldLayoutId ([^>]*)/>", lists) == [
        b'id="%d" r:id="rId%d"' % (max(ids_before) + k, k) for k in range(1, 12)]


def test_master_and_layout_ids_that_ran_out_refuse_the_copy():
    data = Presentation().to_bytes()
    parts = entries(data)
    main = re.sub(rb'<p:sldMasterId id="\d+"', b'<p:sldMasterId id="4294967295"', parts["ppt/presentation.xml"])
    prs = Presentation.from_bytes(rewrite(data, {"ppt/presentation.xml": main}))
    source = Presentation.from_bytes(recoloured(deck_bytes([SlideSpec(sp(2, "A"), layout=2)])))
    text = imported_bytes_unchanged(prs, lambda: prs.slides.import_slides(source, keep_source_formatting=True))
    assert text == "import slide failed: master and layout ids are exhausted"


NOTES = "ppt/notesSlides/notesSlide1.xml"
NOTES_MASTER = "ppt/notesMasters/notesMaster1.xml"
COLOURED_NOTES = notes_body("n") + (
    '<p:sp><p:nvSpPr><p:cNvPr id="9" name="Extra"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>'
    '<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr><a:solidFill><a:schemeClr val="accent1">'
    '<a:lumMod val="75000"/></a:schemeClr></a:solidFill><a:latin typeface="+mn-lt"/></a:rPr>'
    "<a:t>x</a:t></a:r></a:p></p:txBody></p:sp>")


def notes_deck(notes=COLOURED_NOTES, change=None):
    data = deck_bytes([SlideSpec(sp(2, "A"), notes=notes)])
    return rewrite(data, change(entries(data))) if change else data


def imported_notes(source_bytes):
    prs = Presentation()
    prs.slides.import_slides(Presentation.from_bytes(source_bytes), keep_source_formatting=True)
    assert prs.validate() == ()
    return prs, entries(prs.to_bytes())[NOTES].decode()


def italic_default_text_style(parts):
    main = parts["ppt/presentation.xml"]
    italic = re.sub(rb'<a:defRPr sz="(\d+)"', rb'<a:defRPr i="1" sz="\1"', main)
    assert italic.count(b'i="1"') == 9
    return {"ppt/presentation.xml": italic}


def test_a_notes_body_stays_upright_under_an_italic_default_text_style():
    # The default text style lies under the notes master's other text, not
    # under its bodies: the notes text stays upright, the extra text box
    # takes the italic.
    prs, xml = imported_notes(notes_deck(change=italic_default_text_style))
    shapes = {re.search(r'name="([^"]+)"', shape).group(1): shape for shape in re.findall(r"<p:sp>.*?</p:sp>", xml, flags=re.S)}
    body = next(shape for shape in shapes.values() if 'type="body"' in shape)
    assert ">n</a:t>" in body and 'i="1"' not in body
    assert 'i="1"' in shapes["Extra"]


def notes_theme_recoloured(parts):
    theme = parts["ppt/theme/theme2.xml"]
    changed = re.sub(rb"<a:accent1>.*?</a:accent1>", b'<a:accent1><a:srgbClr val="123456"/></a:accent1>', theme,
                     flags=re.S)
    assert changed != theme
    return {"ppt/theme/theme2.xml": changed}


def placeholder_frames(xml):
    """Each placeholder's type and idx with its stated offset and extent."""
    frames = {}
    for shape in re.findall(r"<p:sp>.*?</p:sp>", xml, flags=re.S):
        ph = re.search(r"<p:ph\b[^>]*>", shape)
        if not ph:
            continue
        kind, idx = (re.search(rf'\b{name}="(\w+)"', ph.group(0)) for name in ("type", "idx"))
        frame = re.search(r'<a:off x="(\d+)" y="(\d+)"/><a:ext cx="(\d+)" cy="(\d+)"/>', shape)
        frames[(kind.group(1) if kind else "body", idx and idx.group(1))] = frame and tuple(map(int, frame.groups()))
    return frames


@have_corpus
def test_a_notes_body_sharing_the_dates_idx_keeps_the_master_bodys_box():
    # PowerPoint numbers the notes body idx 1, which is also its notes
    # master's date's idx; the body stays where the master's body is.
    source = Presentation(CORPUS + "customGeo.pptx")
    prs = Presentation()
    prs.slides.import_slides(source, [0], keep_source_formatting=True)
    source_parts = entries(source.to_bytes())
    master = placeholder_frames(source_parts["ppt/notesMasters/notesMaster1.xml"].decode())
    assert ("body", "1") in placeholder_frames(source_parts["ppt/notesSlides/notesSlide1.xml"].decode())
    notes = placeholder_frames(entries(prs.to_bytes())[NOTES].decode())
    assert notes[("body", "1")] == master[("body", "3")] != master[("dt", "1")]
    assert notes[("sldImg", None)] == master[("sldImg", "2")]
    assert prs.validate() == ()


def test_notes_keep_their_source_theme_values_and_hide_the_destination_master():
    data = notes_deck(change=notes_theme_recoloured)
    minor = re.search(rb"<a:minorFont>\s*<a:latin typeface=\"([^\"]+)\"", entries(data)["ppt/theme/theme2.xml"]).group(1)
    prs, xml = imported_notes(data)
    root = re.match(r"<p:notes [^>]*>", xml).group(0)
    assert root.count("showMasterSp") == 1 and 'showMasterSp="0"' in root
    # The scheme colour became the source theme's own, its transform kept;
    # the font token became the source theme's minor typeface.
    assert '<a:srgbClr val="123456"><a:lumMod val="75000"/></a:srgbClr>' in xml
    assert f'<a:latin typeface="{minor.decode()}"/>' in xml and "+mn-lt" not in xml
    assert "schemeClr" not in xml
    # The source notes master's background (a reference to the first
    # background style in bg1) is written out as that fill.
    assert re.search(r"<p:bg>\s*<p:bgPr[^>]*><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill></p:bgPr>", xml)
    assert prs.slides[0].notes_slide.notes_text_frame.text == "n"
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert reopened.validate() == () and reopened.slides[0].notes_slide.notes_text_frame.text == "n"


def _master_background(background):
    def change(parts):
        master = parts[NOTES_MASTER]
        changed = re.sub(rb"<p:bg>.*?</p:bg>", background, master, count=1, flags=re.S)
        assert changed != master or background == rb"\g<0>"
        return {NOTES_MASTER: changed}
    return change


@pytest.mark.parametrize("name, change, expected", [
    ("a reference to style 0 paints nothing", _master_background(b'<p:bg><p:bgRef idx="0"/></p:bg>'),
     r"<p:bgPr[^>]*><a:noFill/>"),
    ("no background anywhere paints nothing", _master_background(b""), r"<p:bgPr[^>]*><a:noFill/>"),
    ("the slide's own background stays", lambda parts: {NOTES: parts[NOTES].replace(
        b"<p:cSld>", b'<p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val="00FF00"/></a:solidFill>'
        b"<a:effectLst/></p:bgPr></p:bg>")}, r'<p:bgPr><a:solidFill><a:srgbClr val="00FF00"/>'),
    ("a source showing master shapes still hides the destination's", lambda parts: {NOTES: parts[NOTES].replace(
        b"<p:notes ", b'<p:notes showMasterSp="1" ')}, r'^<p:notes (?![^>]*showMasterSp="1")[^>]*showMasterSp="0"'),
])
def test_notes_backgrounds(name, change, expected):
    _, xml = imported_notes(notes_deck(change=change))
    assert re.search(expected, xml), xml[:600]


def _names(master_name, notes_name):
    def change(parts):
        out = {NOTES_MASTER: parts[NOTES_MASTER].replace(b"<p:cSld>", f'<p:cSld name="{master_name}">'.encode(), 1)}
        if notes_name:
            out[NOTES] = parts[NOTES].replace(b"<p:cSld>", f'<p:cSld name="{notes_name}">'.encode(), 1)
        return out
    return change


@pytest.mark.parametrize("notes_name, expected", [(None, "Master notes"), ("Own", "Own")])
def test_an_unnamed_notes_slide_takes_its_notes_master_name(notes_name, expected):
    _, xml = imported_notes(notes_deck(change=_names("Master notes", notes_name)))
    assert re.findall(r'<p:cSld name="([^"]*)"', xml) == [expected]


def _notes_relationships_twice(parts):
    name = "ppt/notesSlides/_rels/notesSlide1.xml.rels"
    rels = parts[name]
    return {name: rels.replace(b"</Relationships>", f'<Relationship Id="rId9" Type="{REL}notesMaster" '
                               f'Target="../notesMasters/notesMaster1.xml"/></Relationships>'.encode())}


def _notes_master_header_footer(flags):
    def change(parts):
        master = parts[NOTES_MASTER]
        master = re.sub(rb"<p:hf[^>]*/>", b"", master)
        return {NOTES_MASTER: master.replace(b"<p:notesStyle>", f"<p:hf {flags}/><p:notesStyle>".encode(), 1)}
    return change


NOTES_PART = "/" + NOTES
LEFT_BEHIND = f"source slide 0 notes {NOTES_PART}: its {{}} are not carried and follow the destination notes master"
LOOK_NOT_CARRIED = (f"source slide 0 notes {NOTES_PART}: its notes master's look is not carried and follows the "
                    "destination notes master ({})")


def kept_notes_import(change):
    source = Presentation.from_bytes(notes_deck(change=change))
    prs = Presentation()
    new, diagnostics = prs.slides.import_slides(source, keep_source_formatting=True)
    assert prs.validate() == ()
    return source, prs, new, diagnostics


def _changes(*changes):
    def change(parts):
        out = {}
        for one in changes:
            out.update(one({**parts, **out}))
        return out
    return change


def _notes_master_extension(parts):
    master = parts[NOTES_MASTER]
    extension = b'<p:extLst><p:ext uri="{BB962C8B-B14F-4D97-AF65-F5344CB8AC3E}"><p:x val="1"/></p:ext></p:extLst>'
    return {NOTES_MASTER: master.replace(b"</p:spTree>", b"</p:spTree>" + extension, 1)}


def _notes_master_root_attribute(parts):
    master = parts[NOTES_MASTER]
    return {NOTES_MASTER: master.replace(b"<p:notesMaster ", b'<p:notesMaster preserve="1" ', 1)}


def _script_fonts_of_their_own(parts):
    """The notes theme leaves east Asian text to a per-script list the
    destination's theme does not have; the notes use that font."""
    theme = parts["ppt/theme/theme2.xml"]
    changed = re.sub(rb"(<a:minorFont>.*?<a:cs typeface=\"\"/>)", rb'\1<a:font script="Jpan" typeface="Meiryo"/>',
                     theme, count=1, flags=re.S)
    assert changed != theme
    notes = parts[NOTES].replace(b'<a:latin typeface="+mn-lt"/>', b'<a:latin typeface="+mn-lt"/><a:ea typeface="+mn-ea"/>')
    return {"ppt/theme/theme2.xml": changed, NOTES: notes}


def _notes_placeholder_twice(parts):
    """Two body placeholders on the notes slide answer one of its master's."""
    return {NOTES: parts[NOTES].replace(b"</p:spTree>", notes_body("again", shape_id=12).encode() + b"</p:spTree>")}


@pytest.mark.parametrize("name, change, left", [
    ("the source hides the date, the destination does not", _notes_master_header_footer('dt="0"'),
     "header/footer flags"),
    ("an extension list the destination lacks", _notes_master_extension, "notes-master extensions"),
    ("an attribute of the notes master's own", _notes_master_root_attribute, "notes-master metadata"),
    ("a script font the destination theme resolves otherwise", _script_fonts_of_their_own, "per-script theme fonts"),
    ("placeholders its master's shapes cannot be matched to", _notes_placeholder_twice, "notes-master shapes"),
    ("several at once", _changes(_notes_master_header_footer('dt="0"'), _notes_master_extension,
                                 _script_fonts_of_their_own),
     "header/footer flags, notes-master extensions and per-script theme fonts"),
])
def test_notes_keep_what_can_be_carried_and_say_what_follows_the_destination(name, change, left):
    source, prs, new, diagnostics = kept_notes_import(change)
    assert diagnostics == (LEFT_BEHIND.format(left),)
    xml = entries(prs.to_bytes())[NOTES].decode()
    # The rest of the look came along: colours and fonts of the source
    # theme, the destination master's shapes hidden.
    assert 'showMasterSp="0"' in xml and "schemeClr" not in xml and "+mn-lt" not in xml
    assert new[0].notes_text == source.slides[0].notes_text
    if "script" in name:
        assert '<a:ea typeface="+mn-ea"/>' in xml


def _translucent_notes_theme_colour(parts):
    return {"ppt/theme/theme2.xml": re.sub(
        rb"<a:accent3>.*?</a:accent3>", b'<a:accent3><a:srgbClr val="123456"><a:alpha val="50000"/></a:srgbClr>'
        b"</a:accent3>", parts["ppt/theme/theme2.xml"], flags=re.S)}


def _notes_master_embedding(parts):
    changes = _notes_master_picture(parts)
    rels = "ppt/notesMasters/_rels/notesMaster1.xml.rels"
    changes[rels] = changes[rels].replace(b'Type="' + REL.encode() + b'image" Target="../media/logo.png"',
                                          b'Type="' + REL.encode() + b'oleObject" Target="../embeddings/x.bin"')
    changes["ppt/embeddings/x.bin"] = b"\0"
    changes["[Content_Types].xml"] = changes["[Content_Types].xml"].replace(
        b"</Types>", b'<Override PartName="/ppt/embeddings/x.bin" '
        b'ContentType="application/vnd.openxmlformats-officedocument.oleObject"/></Types>')
    return changes


@pytest.mark.parametrize("name, change, reason", [
    ("two notes-master relationships", _notes_relationships_twice,
     "source notes require one internal notes-master relationship"),
    ("a background reference to the slot before the first", _master_background(b'<p:bg><p:bgRef idx="1000"/></p:bg>'),
     f"{NOTES_PART}: source bgFillStyleLst style index 0 is out of range"),
    ("a translucent notes theme colour", _translucent_notes_theme_colour,
     f"{NOTES_PART}: source notes theme has a non-opaque scheme base"),
    ("a notes master handing over a part notes cannot carry", _notes_master_embedding,
     f"/{NOTES_MASTER} has an internal relationship of type {REL}oleObject, which a notes slide does not carry"),
])
def test_notes_whose_look_cannot_be_carried_come_as_a_plain_import_brings_them(name, change, reason):
    source, prs, new, diagnostics = kept_notes_import(change)
    assert diagnostics == (LOOK_NOT_CARRIED.format(reason),)
    plain = Presentation()
    plain.slides.import_slides(source)
    written = entries(prs.to_bytes())
    assert written[NOTES] == entries(plain.to_bytes())[NOTES]
    assert written["ppt/notesSlides/_rels/notesSlide1.xml.rels"] == \
        entries(plain.to_bytes())["ppt/notesSlides/_rels/notesSlide1.xml.rels"]
    assert new[0].notes_slide.notes_text_frame.text == "n"
    assert not any(name.startswith("ppt/embeddings/") for name in written)


def test_a_notes_theme_that_does_not_read_is_refused_naming_it():
    broken = b'<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:bad'
    source = Presentation.from_bytes(notes_deck(change=lambda parts: {"ppt/theme/theme2.xml": broken}))
    prs = Presentation()
    text = imported_bytes_unchanged(prs, lambda: prs.slides.import_slides(source, keep_source_formatting=True))
    assert text.startswith("malformed PresentationML part /ppt/theme/theme2.xml: ")


ONE_PIXEL = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")


def _notes_master_picture(parts):
    """A picture on the notes master under rId2, which the notes part
    already uses for its slide."""
    picture = (b'<p:pic><p:nvPicPr><p:cNvPr id="40" name="Logo"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>'
               b'<p:blipFill><a:blip r:embed="rId2"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>'
               b'<p:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="10" cy="10"/></a:xfrm>'
               b'<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>')
    rels = "ppt/notesMasters/_rels/notesMaster1.xml.rels"
    types = parts["[Content_Types].xml"]
    if b'Extension="png"' not in types:
        types = types.replace(b"</Types>", b'<Default Extension="png" ContentType="image/png"/></Types>')
    return {NOTES_MASTER: parts[NOTES_MASTER].replace(b"</p:spTree>", picture + b"</p:spTree>", 1),
            rels: parts[rels].replace(b"</Relationships>", f'<Relationship Id="rId2" Type="{REL}image" '
                                      'Target="../media/logo.png"/></Relationships>'.encode()),
            "ppt/media/logo.png": ONE_PIXEL, "[Content_Types].xml": types}


def test_a_notes_master_picture_joins_the_notes_under_a_free_id():
    prs, xml = imported_notes(notes_deck(change=_notes_master_picture))
    ids = re.findall(r'r:embed="([^"]+)"', xml)
    assert len(ids) == 1 and ids[0] != "rId2"
    parts = entries(prs.to_bytes())
    rels = parts["ppt/notesSlides/_rels/notesSlide1.xml.rels"].decode()
    target = re.search(rf'<Relationship Id="{ids[0]}" Type="{REL}image" Target="([^"]+)"', rels).group(1)
    assert parts["ppt/" + target.removeprefix("../")] == ONE_PIXEL


@pytest.mark.parametrize("flags", ['dt="1"', 'sldNum="1" hdr="1"'])
def test_notes_header_footer_flags_that_agree_pass(flags):
    _, xml = imported_notes(notes_deck(change=_notes_master_header_footer(flags)))
    assert 'showMasterSp="0"' in xml


# ---- table styles ------------------------------------------------------------

def style(style_id, colour):
    return (f'<a:tblStyle styleId="{style_id}" styleName="Mine"><a:wholeTbl><a:tcStyle><a:fill><a:solidFill>'
            f'<a:srgbClr val="{colour}"/></a:solidFill></a:fill></a:tcStyle></a:wholeTbl></a:tblStyle>')


def style_list(*styles, default=MEDIUM_2_ACCENT_1):
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<a:tblStyleLst xmlns:a="{A}" '
            f'def="{default}">{"".join(styles)}</a:tblStyleLst>').encode()


def styled_table(key):
    frame = table(4, "cell")
    inner = "" if key is None else f"<a:tableStyleId>{key}</a:tableStyleId>"
    return frame.replace("<a:tblPr/>", f'<a:tblPr firstRow="1">{inner}</a:tblPr>')


def table_deck(key, styles, default=MEDIUM_2_ACCENT_1, colour=None):
    data = deck_bytes([SlideSpec(sp(2, "A") + styled_table(key), layout=2)])
    if colour is not None:
        data = recoloured(data, colour)
    return rewrite(data, {"ppt/tableStyles.xml": style_list(*styles, default=default)})


def table_ids(prs):
    return re.findall(r'styleId="([^"]+)"', entries(prs.to_bytes())["ppt/tableStyles.xml"].decode())


@pytest.mark.parametrize("name, key, source_styles, default, destination_styles, named, listed", [
    ("a style the destination lacks is added", CUSTOM, [style(CUSTOM, "00FF00")], MEDIUM_2_ACCENT_1, [],
     CUSTOM, [CUSTOM]),
    ("an id the destination uses for another style takes a fresh id", CUSTOM, [style(CUSTOM, "00FF00")],
     MEDIUM_2_ACCENT_1, [style(CUSTOM.lower(), "0000FF")], FRESH_1, [CUSTOM.lower(), FRESH_1]),
    ("an equal destination style is reused", CUSTOM, [style(CUSTOM, "00FF00")], MEDIUM_2_ACCENT_1,
     [style(CUSTOM, "00FF00")], CUSTOM, [CUSTOM]),
    ("a built-in id the source list lacks stays itself", MEDIUM_2_ACCENT_2, [style(CUSTOM, "00FF00")],
     MEDIUM_2_ACCENT_1, [], MEDIUM_2_ACCENT_2, []),
    ("a table naming no style names the source default", None, [style(CUSTOM, "00FF00")], CUSTOM, [],
     CUSTOM, [CUSTOM]),
])
def test_tables_keep_their_style(name, key, source_styles, default, destination_styles, named, listed):
    source = Presentation.from_bytes(table_deck(key, source_styles, default, colour="C00000"))
    destination = Presentation.from_bytes(rewrite(Presentation().to_bytes(),
                                                  {"ppt/tableStyles.xml": style_list(*destination_styles)}))
    new, _ = destination.slides.import_slides(source, keep_source_formatting=True)
    frame = [shape for shape in new[0].shapes if shape.has_table][0]
    assert frame.table.style_id == named, name
    assert table_ids(destination) == listed, name
    assert destination.validate() == (), name
    # The source keeps its own bytes.
    assert frame_style(source) == key


def frame_style(prs):
    return [shape for shape in prs.slides[0].shapes if shape.has_table][0].table.style_id


def without_style_list(data):
    parts = entries(data)
    return rewrite(data, {
        "ppt/tableStyles.xml": None,
        "ppt/_rels/presentation.xml.rels": re.sub(rb'<Relationship [^>]*tableStyles"[^>]*/>', b"",
                                                  parts["ppt/_rels/presentation.xml.rels"]),
        "[Content_Types].xml": re.sub(rb'<Override PartName="/ppt/tableStyles.xml"[^>]*/>', b"",
                                      parts["[Content_Types].xml"])})


def test_a_destination_without_a_style_list_gets_one():
    source = Presentation.from_bytes(table_deck(CUSTOM, [style(CUSTOM, "00FF00")]))
    destination = Presentation.from_bytes(without_style_list(Presentation().to_bytes()))
    destination.slides.import_slides(source, keep_source_formatting=True)
    parts = entries(destination.to_bytes())
    assert re.findall(rb'styleId="([^"]+)"', parts["ppt/tableStyles1.xml"]) == [CUSTOM.encode()]
    assert re.search(rb'Type="[^"]*/tableStyles" Target="tableStyles1.xml"', parts["ppt/_rels/presentation.xml.rels"])
    assert b'PartName="/ppt/tableStyles1.xml"' in parts["[Content_Types].xml"]
    assert destination.validate() == ()


def test_a_source_without_a_style_list_gives_unstyled_tables_an_unstyled_style():
    data = deck_bytes([SlideSpec(sp(2, "A") + styled_table(None), layout=2)])
    source = Presentation.from_bytes(without_style_list(recoloured(data)))
    destination = Presentation()
    new, _ = destination.slides.import_slides(source, keep_source_formatting=True)
    unstyled = "{00000000-0000-4000-8000-000000000000}"
    assert [s for s in new[0].shapes if s.has_table][0].table.style_id == unstyled
    assert table_ids(destination) == [unstyled]
    assert b'styleName="Unstyled"' in entries(destination.to_bytes())["ppt/tableStyles.xml"]


def test_keys_differing_in_letter_case_share_one_destination_style():
    data = deck_bytes([SlideSpec(sp(2, "A") + styled_table(CUSTOM), layout=2),
                       SlideSpec(sp(2, "B") + styled_table(CUSTOM.lower()), layout=2)])
    source = Presentation.from_bytes(rewrite(recoloured(data), {"ppt/tableStyles.xml": style_list(style(CUSTOM, "00FF00"))}))
    destination = Presentation.from_bytes(rewrite(Presentation().to_bytes(),
                                                  {"ppt/tableStyles.xml": style_list(style(CUSTOM, "0000FF"))}))
    new, _ = destination.slides.import_slides(source, keep_source_formatting=True)
    assert [[s for s in slide.shapes if s.has_table][0].table.style_id for slide in new] == [FRESH_1, FRESH_1]
    assert table_ids(destination) == [CUSTOM, FRESH_1]


def test_tables_without_source_formatting_keep_their_key_and_the_list_untouched():
    source = Presentation.from_bytes(table_deck(CUSTOM, [style(CUSTOM, "00FF00")]))
    destination = Presentation()
    new, _ = destination.slides.import_slides(source)
    assert [s for s in new[0].shapes if s.has_table][0].table.style_id == CUSTOM
    assert table_ids(destination) == []


# ---- real decks --------------------------------------------------------------

@have_corpus
@pytest.mark.parametrize("deck", [
    "themes.pptx",
    "at.pzp.www_uploads_media_PP_Scheinecker-jdk6error.pptx",
    "smartart-simple.pptx",
    # Objects embedded in their layouts or masters.
    "alterman_security.pptx",
    "bug65228.pptx",
    "bug65551.pptx",
])
def test_real_decks_import_whole_into_the_template(deck):
    source = Presentation(CORPUS + deck)
    prs = Presentation()
    new, _ = prs.slides.import_slides(source, keep_source_formatting=True)
    assert len(new) == len(source.slides)
    assert [s.slide_layout.name for s in new] == [s.slide_layout.name for s in source.slides]
    assert prs.validate() == ()
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert len(reopened.slides) == len(source.slides) and reopened.validate() == ()
    masters = len(prs.slide_masters)
    prs.slides.import_slides(source, keep_source_formatting=True)
    assert len(prs.slide_masters) == masters


@have_corpus
def test_stress022_slide_9_tables_keep_their_styles():
    data = open(CORPUS + "stress022.pptx", "rb").read()
    parts = entries(data)
    # Its notes come along; the notes master's extension list, which the
    # destination's notes master lacks, is taken out first.
    name = "ppt/notesMasters/notesMaster1.xml"
    master = re.sub(rb"(</p:spTree>)<p:extLst>.*?</p:extLst>(</p:cSld>)", rb"\1\2", parts[name], flags=re.S)
    assert master != parts[name]
    source = Presentation.from_bytes(rewrite(data, {name: master}))
    assert source.slides[8].has_notes_slide
    keys = [shape.table.style_id for shape in source.slides[8].shapes if shape.has_table]
    assert MEDIUM_2_ACCENT_2 in keys and "{00A15C55-8517-42AA-B614-E9B94910E393}" in keys
    prs = Presentation(CORPUS + "SampleShow.pptx")
    new, _ = prs.slides.import_slides(source, [8], keep_source_formatting=True)
    assert [shape.table.style_id for shape in new[0].shapes if shape.has_table] == keys
    assert sorted(table_ids(prs)) == sorted(set(keys))
    assert new[0].has_notes_slide
    assert new[0].notes_slide.notes_text_frame.text == source.slides[8].notes_slide.notes_text_frame.text
    assert prs.validate() == ()


NOTES_DECKS = ["aptia.pptx", "ca.ubc.cs.people_emhill_presentations_HowWeRefactor.pptx"]


@have_corpus
@pytest.mark.parametrize("deck", NOTES_DECKS)
def test_decks_with_notes_import_whole_into_a_deck_with_the_same_notes_fonts(deck):
    source = Presentation(CORPUS + deck)
    prs = Presentation(CORPUS + "SampleShow.pptx")
    before = len(prs.slides)
    new, _ = prs.slides.import_slides(source, keep_source_formatting=True)
    assert len(new) == len(source.slides)
    noted = [k for k, slide in enumerate(source.slides) if slide.has_notes_slide]
    assert noted
    for k in noted:
        assert new[k].notes_slide.notes_text_frame.text == source.slides[k].notes_slide.notes_text_frame.text
    assert prs.validate() == ()
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert len(reopened.slides) == before + len(source.slides) and reopened.validate() == ()


@have_corpus
@pytest.mark.parametrize("deck, selected, destination, left", [
    ("aptia.pptx", [1], None, "per-script theme fonts"),
    ("stress022.pptx", [0], "SampleShow.pptx", "notes-master extensions"),
    # Its notes slide's date and body share idx 1; the master's body (idx 3)
    # still lends the body its box, so only the flags stay behind.
    ("45545_Comment.pptx", [0], "SampleShow.pptx", "header/footer flags"),
])
def test_real_notes_keep_what_can_be_carried(deck, selected, destination, left):
    source = Presentation(CORPUS + deck)
    prs = Presentation(CORPUS + destination) if destination else Presentation()
    new, diagnostics = prs.slides.import_slides(source, selected, keep_source_formatting=True)
    notes = source.slides[selected[0]].notes_slide
    line = (f"source slide {selected[0]} notes /ppt/notesSlides/notesSlide1.xml: its {left} are not carried and "
            "follow the destination notes master")
    assert diagnostics[0] == line
    assert new[0].notes_slide.notes_text_frame.text == notes.notes_text_frame.text
    assert prs.validate() == ()


# What keeping the source formatting may still refuse on a real deck: parts
# of kinds the import does not carry, which a plain import refuses as well
# (or it refuses the layout names first).
KEPT_REFUSALS = [
    r"import slide failed: \S+ has an internal relationship of type \S+, which is not carried",
    r"import slide failed: diagram part \S+ owns internal relationship type \S+ outside the bounded "
    r"cross-presentation transfer",
]


@pytest.mark.skipif(not DECKS, reason="no deck corpus")
@pytest.mark.parametrize("path", DECKS, ids=[deck.name for deck in DECKS])
def test_every_corpus_deck_imports_keeping_its_formatting_or_refuses_what_is_not_carried(path):
    source = opened(path)
    if source is None:
        pytest.skip("the deck does not open")
    prs = Presentation()
    try:
        new, _ = prs.slides.import_slides(source, keep_source_formatting=True)
    except quarn.QuarnError as error:
        assert any(re.fullmatch(pattern, str(error)) for pattern in KEPT_REFUSALS), str(error)
        with pytest.raises(quarn.QuarnError):
            Presentation().slides.import_slides(source)
        return
    places, _ = validation_findings(source)
    assert len(new) == len(source.slides) and validation_findings(prs) == (places, [])
    for before, after in zip(source.slides, new):
        assert after.has_notes_slide == before.has_notes_slide
        if before.has_notes_slide:
            assert after.notes_text == before.notes_text
    assert validation_findings(Presentation.from_bytes(prs.to_bytes())) == (places, [])


# ---- LibreOffice reads the results -------------------------------------------

# 45545_Comment and customGeo have notes whose look is only partly carried;
# bug65228's master shows an embedded object.
KEPT = ["themes.pptx", "at.pzp.www_uploads_media_PP_Scheinecker-jdk6error.pptx", "smartart-simple.pptx",
        "45545_Comment.pptx", "customGeo.pptx", "bug65228.pptx"]


def _letters(text):
    # Folded: a kept master may set its titles in capitals (themes.pptx's
    # sandy theme does), which shows the formatting came along.
    return "".join(c for c in text if c.isalnum()).casefold()


@pytest.fixture(scope="module")
def kept_converted(tmp_path_factory):
    """Each import keeping the source formatting, converted to PDF by
    LibreOffice in one run."""
    import shutil
    if shutil.which("soffice") is None or shutil.which("pdftotext") is None:
        pytest.skip("soffice or pdftotext is not installed")
    folder = tmp_path_factory.mktemp("kept")
    results = {}
    for name in [name for name in KEPT + NOTES_DECKS if os.path.exists(CORPUS + name)]:
        # The decks with notes go into one with the same notes fonts.
        destination = Presentation(CORPUS + "SampleShow.pptx") if name in NOTES_DECKS else Presentation()
        destination.slides.import_slides(Presentation(CORPUS + name), keep_source_formatting=True)
        path = folder / name
        destination.save(path)
        results[name] = (path, visible_titles(destination))
    convert_to_pdf(folder, [path for path, _ in results.values()])
    return results


@pytest.mark.parametrize("name", KEPT + NOTES_DECKS)
def test_libreoffice_shows_every_slide_imported_with_its_formatting(kept_converted, name):
    if name not in kept_converted:
        pytest.skip("source deck is not available")
    path, titles = kept_converted[name]
    assert_pages_show_titles(path.with_suffix(".pdf"), titles, _letters)
