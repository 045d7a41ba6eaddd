"""The element view: raw XML of slides, layouts, masters and shapes, read as
detached text and replaced with structure and relationship checks, on decks
built by hand and on the real decks of the corpus."""

import re
import struct
import zipfile
import zlib

import pytest

import quarn
from quarn import Presentation, StaleElementError
from quarn.enum.shapes import MSO_SHAPE_TYPE

from package_entries import entries, rewrite
from png_files import png_file
from shape_fixtures import alternate, chart_frame, pic, sp, table
from slide_decks import REL, SlideSpec, deck_bytes

from test_presentation_corpus import CORPUS, DECKS, opened
SLIDE = "/ppt/slides/slide1.xml"
RELS = "ppt/slides/_rels/slide1.xml.rels"


def png(width=2, height=2):
    raw = b"".join(b"\0" + b"\x80" * width for _ in range(height))
    return png_file(width, height, zlib.compress(raw), colour_type=0)


SVG = b'<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>'
# The header record of an EMF file: type 1, the signature at byte 40.
EMF = struct.pack("<II", 1, 88) + bytes(32) + b" EMF" + bytes(44)


def deck_with(shapes, relationships=(), media=None, types=()):
    """One slide holding `shapes`, with extra slide relationships
    (id, type or type suffix, target, external), media parts (name to bytes)
    and content-type entries (Default or Override element text)."""
    data = deck_bytes([SlideSpec(shapes)])
    parts = entries(data)
    items = ""
    for rid, kind, target, external in relationships:
        kind = kind if "://" in kind else REL + kind
        mode = ' TargetMode="External"' if external else ""
        items += f'<Relationship Id="{rid}" Type="{kind}" Target="{target}"{mode}/>'
    rels = parts[RELS].decode().replace("</Relationships>", items + "</Relationships>")
    content = parts["[Content_Types].xml"].decode()
    for entry in ('<Default Extension="png" ContentType="image/png"/>', *types):
        content = content.replace("<Default ", entry + "<Default ", 1)
    changes = {RELS: rels.encode(), "[Content_Types].xml": content.encode()}
    changes.update(media or {})
    return Presentation.from_bytes(rewrite(data, changes))


def blip_pic(shape_id, rid, link=False):
    attribute = "r:link" if link else "r:embed"
    return pic(shape_id).replace("<a:blip/>", f'<a:blip {attribute}="{rid}"/>')


def space_after_root(xml):
    """The same text with a space after the root's name: equal in meaning,
    not in bytes, so every check runs."""
    name = re.match(r"<[^\s/>]+", xml).end()
    return xml[:name] + " " + xml[name:]


def replace_error(element, xml):
    with pytest.raises(Exception) as raised:
        element.replace_xml(xml)
    return raised.value


# ----------------------------------------------------------------- reading


def test_read_gives_a_detached_completed_root():
    prs = deck_with(sp(2, "Box", text="hello") + table(3, [["a", None]]))
    slide = prs.slides[0]
    xml = slide.element.xml
    assert xml.startswith("<p:sld ") and "<?xml" not in xml
    shape = slide.shapes[0]
    text = shape.element.xml
    assert text.startswith("<p:sp ")
    for prefix in ("a", "p", "r"):
        assert f" xmlns:{prefix}=" in text[:text.index(">")]
    element = shape.element
    before = element.xml
    shape.left = 914400
    assert element.xml != before and 'x="914400"' in element.xml
    assert before == text  # a str read earlier does not change
    assert prs.slide_layouts[0].element.xml.startswith("<p:sldLayout ")
    assert prs.slide_masters[0].element.xml.startswith("<p:sldMaster ")


def test_replace_xml_takes_text():
    prs = deck_with(sp(2, "Box"))
    element = prs.slides[0].shapes[0].element
    assert quarn._quarn.Element.replace_xml.__text_signature__ == "($self, xml)"
    with pytest.raises(TypeError) as raised:
        element.replace_xml(element.xml.encode())
    assert "while processing 'xml'" in "".join(getattr(raised.value, "__notes__", []))


# -------------------------------------------------------------- structure


@pytest.mark.parametrize("change, message", [
    (lambda x: x.replace("<p:spPr>", "<p:spPr><a:noFill/><a:solidFill><a:srgbClr val=\"FF0000\"/>"
                         "</a:solidFill>", 1), "modeled XML child order or multiplicity is invalid"),
    (lambda x: x.replace("<p:spPr>", "<p:spPr>x", 1), "modeled container cannot contain character data"),
    (lambda x: x.replace("<p:sp ", "<p:pic ", 1).replace("</p:sp>", "</p:pic>"),
     "expected one complete qualified owner root"),
    (lambda x: '<!DOCTYPE p:sp [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;&a;&a;">]>' + x.replace(
        'name="Box"', 'name="&b;"'), "DTD is forbidden"),
    (lambda x: x.replace('id="2"', 'id="7"', 1), "shape identity cannot change"),
    (lambda x: x.replace(' id="2"', "", 1), "shape identity cannot change"),
])
def test_refused_replacements_change_nothing(change, message):
    prs = deck_with(sp(2, "Box") + sp(3, "Other"))
    before = prs.to_bytes()
    element = prs.slides[0].shapes[0].element
    error = replace_error(element, change(element.xml))
    assert str(error) == "replace XML failed: " + message
    assert prs.to_bytes() == before


def test_duplicate_ids_in_a_group_are_refused():
    group = ('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="4" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
             f'<p:grpSpPr/>{sp(5, "A")}{sp(6, "B")}</p:grpSp>')
    prs = deck_with(sp(2, "Box") + group)
    element = prs.slides[0].shapes[1].element
    xml = element.xml
    for clash in ('id="5"', 'id="2"'):  # the sibling's id, another shape's id
        error = replace_error(element, xml.replace('id="6"', clash, 1))
        assert str(error) == "replace XML failed: duplicate or zero shape identity"
    error = replace_error(element, xml.replace('id="6"', 'id="0"', 1))
    assert str(error) == "replace XML failed: duplicate or zero shape identity"


@pytest.mark.parametrize("held", [1, 0])  # the shape tree's own id, as other writers number a frame; zero
def test_a_clash_the_part_already_holds_leaves_its_other_edits_free(held):
    group = ('<p:grpSp><p:nvGrpSpPr><p:cNvPr id="4" name="G"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
             f'<p:grpSpPr/>{sp(5, "A")}</p:grpSp>')
    prs = deck_with(sp(held, "Clash") + sp(2, "Box") + group)
    shapes = prs.slides[0].shapes
    for index, name in ((1, "Renamed"), (0, "Clash renamed")):
        element = shapes[index].element
        element.replace_xml(element.xml.replace('name="', f'name="{name}', 1))
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert [s.name for s in reopened.slides[0].shapes][:2] == ["Clash renamedClash", "RenamedBox"]
    # A second use of the id the part already clashes on is still refused.
    element = shapes[2].element
    before = prs.to_bytes()
    error = replace_error(element, element.xml.replace('id="5"', f'id="{held}"', 1))
    assert str(error) == "replace XML failed: duplicate or zero shape identity"
    assert prs.to_bytes() == before


def test_alternate_content_is_read_only():
    prs = deck_with(sp(2, "Box") + alternate(sp(7, "Choice"), sp(7, "Fallback")))
    holder = prs.slides[0].shapes[1]
    element = holder.element
    xml = element.xml
    assert xml.startswith("<mc:AlternateContent")
    for text in (xml, space_after_root(xml)):
        assert str(replace_error(element, text)) == "replace XML failed: raw alternate shape owner is read only"
    # The shapes inside are no owners of their own: no element to take.
    with pytest.raises(NotImplementedError, match="^Element requires a physical XML owner$"):
        holder.shapes[0].element


def test_table_payload_cannot_come_or_go_through_shape_element():
    prs = deck_with(table(3, [["a", "b"]]))
    element = prs.slides[0].shapes[0].element
    xml = element.xml
    no_table = re.sub(r'<a:graphicData uri="[^"]*">.*</a:graphicData>',
                      '<a:graphicData uri="urn:x"><x:y xmlns:x="urn:x"/></a:graphicData>', xml, flags=re.S)
    before = prs.to_bytes()
    error = replace_error(element, no_table)
    assert isinstance(error, NotImplementedError)
    assert str(error) == "Shape.element.replace_xml does not support changing table payload presence"
    assert prs.to_bytes() == before


# ---------------------------------------------------------- publication


def test_identical_replacement_publishes_nothing():
    prs = deck_with(sp(2, "Box", text="hi") + blip_pic(3, "rId2"),
                    [("rId2", "image", "../media/image9.png", False)], {"ppt/media/image9.png": png()})
    before = prs.to_bytes()
    slide = prs.slides[0]
    shapes = list(slide.shapes)
    adjustments = shapes[0].adjustments
    for owner in [slide, *shapes, prs.slide_layouts[0], prs.slide_masters[0]]:
        element = owner.element
        element.replace_xml(element.xml)
        element.replace_xml(space_after_root(element.xml))
    assert prs.to_bytes() == before
    assert len(adjustments) == 0 and shapes[1].name == "Picture 3"  # every handle still live


def test_changed_replacement_publishes_and_retires_what_it_replaced():
    prs = deck_with(sp(2, "Box", text="hi") + sp(3, "Other"))
    slide = prs.slides[0]
    box, other = slide.shapes[0], slide.shapes[1]
    adjustments = box.adjustments
    box_element = box.element
    box_element.replace_xml(box_element.xml.replace('name="Box"', 'name="Renamed"'))
    assert box.name == "Renamed" and box_element.xml.count("Renamed") == 1
    with pytest.raises(StaleElementError):
        len(adjustments)  # a view beneath the replaced shape
    assert other.name == "Other"
    slide_element = slide.element
    slide_element.replace_xml(slide_element.xml.replace('name="Other"', 'name="Third"'))
    for stale in (box, other):
        with pytest.raises(StaleElementError, match=r"\.element|Element\.replace_xml"):
            stale.name
    assert slide_element.xml.count('name="Third"') == 1
    assert prs.slides[0].shapes[1].name == "Third"
    with pytest.raises(StaleElementError, match=r"\.element"):
        box_element.xml


def test_blip_retarget_drops_the_relationship_and_prunes_its_part():
    relationships = [("rId2", "image", "../media/image8.png", False),
                     ("rId3", "image", "../media/image9.png", False)]
    media = {"ppt/media/image8.png": png(2, 2), "ppt/media/image9.png": png(3, 3)}
    for shared in (False, True):
        shapes = blip_pic(3, "rId2") + (blip_pic(4, "rId2") if shared else "")
        prs = deck_with(shapes, relationships, media)
        element = prs.slides[0].shapes[0].element
        element.replace_xml(element.xml.replace('r:embed="rId2"', 'r:embed="rId3"'))
        saved = entries(prs.to_bytes())
        rels = saved[RELS].decode()
        assert ('Id="rId2"' in rels) == shared
        assert ("ppt/media/image8.png" in saved) == shared
        assert 'Id="rId3"' in rels and 'Id="rId1"' in rels  # the new target; the layout, never owned


# ---------------------------------------------------------- references


LINKS = [("rId2", "image", "../media/image8.png", False),
         ("rId3", "image", "https://example.com/a.png", True),
         ("rId4", "slide", "https://example.com/deck.pptx", True),
         ("rId5", "image", "../media/image5.png", False),
         ("rId6", "image", "../media/image6.svg", False),
         ("rId7", "image", "../media/image7.svg", False),
         ("rId9", "urn:x/custom", "../media/custom.dat", False),
         ("rId10", "slide", "slide1.xml", False),
         ("rId11", "image", "../media/image11.wmf", False),
         ("rId12", "image", "../media/image12.png", False),
         ("rId13", "image", "../media/image13.png", False),
         ("rId14", "image", "../media/image14.png", False),
         ("rId15", "hyperlink", "#_ftn1", False)]
LINK_MEDIA = {"ppt/media/image8.png": png(), "ppt/media/image5.png": png(),
              "ppt/media/image6.svg": SVG, "ppt/media/image7.svg": SVG,
              "ppt/media/custom.dat": b"x", "ppt/media/image11.wmf": EMF,
              # Beyond the decode bound, cut short, and in no format the checks know.
              "ppt/media/image12.png": png(16385, 1), "ppt/media/image13.png": png()[:40],
              "ppt/media/image14.png": b"\0\0\0\0PICT"}
LINK_TYPES = ['<Override PartName="/ppt/media/image5.png" ContentType="image/jpeg"/>',
              '<Default Extension="svg" ContentType="image/svg+xml"/>',
              '<Default Extension="dat" ContentType="application/octet-stream"/>',
              '<Override PartName="/ppt/media/image11.wmf" ContentType="image/x-wmf"/>']
EXT = '<p:extLst><p:ext uri="urn:x"><x:e xmlns:x="urn:x" r:id="rId9"/></p:ext></p:extLst>'


def linked_shape(link=""):
    cnvpr = f'<p:cNvPr id="2" name="Box">{link}</p:cNvPr>' if link else '<p:cNvPr id="2" name="Box"/>'
    return f"<p:sp><p:nvSpPr>{cnvpr}<p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>"


@pytest.mark.parametrize("start, change, message", [
    ('<a:hlinkClick r:id="" action="ppaction://noaction"/>', None, None),
    ("", lambda x: x.replace('name="Box"/>', 'name="Box"><a:hlinkClick r:id="" '
                             'action="ppaction://noaction"/></p:cNvPr>'),
     "relationship  is absent from owner part /ppt/slides/slide1.xml"),
    ("", lambda x: x.replace('name="Box"/>', 'name="Box"><a:hlinkClick r:id="rId2"/></p:cNvPr>'),
     "relationship type or opaque source role is unsupported"),
    ("", lambda x: x.replace('name="Box"/>', 'name="Box"><a:hlinkClick r:id="rId4" '
                             'action="ppaction://hlinksldjump"/></p:cNvPr>'),
     "embedded media, slide and chart relationships require internal targets"),
    ("", lambda x: x.replace('name="Box"/>', 'name="Box"><a:hlinkClick r:id="rId10" '
                             'action="ppaction://hlinksldjump"/></p:cNvPr>'), None),
    ("", lambda x: x.replace('name="Box"/>', 'name="Box"><a:hlinkClick r:id="rId10"/></p:cNvPr>'),
     "relationship type or opaque source role is unsupported"),
    ("", lambda x: x.replace('name="Box"/>', 'name="Box"><a:hlinkClick r:id="rId8"/></p:cNvPr>'),
     "relationship rId8 is absent from owner part /ppt/slides/slide1.xml"),
    # A link to a place in the document, stored without a target mode: kept
    # as the file has it, it passes; newly used, it is refused.
    ('<a:hlinkClick r:id="rId15"/>', None, None),
    ('<a:hlinkClick r:id="rId15"/>', lambda x: x.replace('name="Box"', 'name="Renamed"'), None),
    ("", lambda x: x.replace('name="Box"/>', 'name="Box"><a:hlinkClick r:id="rId15"/></p:cNvPr>'),
     "hyperlink relationship requires a nonempty external target"),
    ('<a:hlinkClick r:id="rId15"/>', lambda x: x.replace('<a:hlinkClick r:id="rId15"/>',
                                                         '<a:hlinkMouseOver r:id="rId15"/>'),
     "hyperlink relationship requires a nonempty external target"),
])
def test_link_references(start, change, message):
    prs = deck_with(linked_shape(start), LINKS, LINK_MEDIA, LINK_TYPES)
    element = prs.slides[0].shapes[0].element
    xml = element.xml
    replacement = space_after_root(xml) if change is None else change(xml)
    if message is None:
        element.replace_xml(replacement)
        assert element.xml.count("hlinkClick") == replacement.count("hlinkClick")
    else:
        assert str(replace_error(element, replacement)) == "replace XML failed: " + message


@pytest.mark.parametrize("shapes, old, new, message", [
    (blip_pic(3, "rId2"), 'r:embed="rId2"', 'r:link="rId3"', None),
    (blip_pic(3, "rId2"), 'r:embed="rId2"', 'r:embed="rId3"',
     "embedded media, slide and chart relationships require internal targets"),
    (blip_pic(3, "rId2"), 'r:embed="rId2"', 'r:embed="rId5"',
     "image target content type does not match its actual format"),
    # A mislabelled picture the shape already shows is the file's own: the
    # shape still takes edits that keep it.
    (blip_pic(3, "rId5"), 'name="Picture 3"', 'name="Still mislabelled"', None),
    (blip_pic(3, "rId11"), 'name="Picture 3"', 'name="EMF labelled WMF"', None),
    (blip_pic(3, "rId2"), 'r:embed="rId2"', 'r:embed="rId11"',
     "image target content type does not match its actual format"),
    (blip_pic(3, "rId6"), 'name="Picture 3"', 'name="Still SVG"', None),
    # So is one the checks would refuse: only a reference the edit adds is held to them.
    (blip_pic(3, "rId12"), 'name="Picture 3"', 'name="Still wide"', None),
    (blip_pic(3, "rId2"), 'r:embed="rId2"', 'r:embed="rId12"', "picture dimensions exceed the bounded decode limit"),
    (blip_pic(3, "rId13"), 'name="Picture 3"', 'name="Still damaged"', None),
    (blip_pic(3, "rId2"), 'r:embed="rId2"', 'r:embed="rId13"', "invalid or unsupported picture body"),
    (blip_pic(3, "rId14"), 'name="Picture 3"', 'name="Still unknown"', None),
    (blip_pic(3, "rId2"), 'r:embed="rId2"', 'r:embed="rId14"', "image target format is not recognized"),
    (blip_pic(3, "rId6"), 'r:embed="rId6"', 'r:embed="rId7"',
     "new unsupported image format cannot be checked, only an exact original owned media fact "
     "may be preserved"),
    (sp(3, "Ext").replace("</p:sp>", EXT + "</p:sp>"), 'name="Ext"', 'name="Kept"', None),
    (sp(3, "Ext"), "</p:sp>", EXT + "</p:sp>", "relationship type or opaque source role is unsupported"),
])
def test_picture_and_opaque_references(shapes, old, new, message):
    prs = deck_with(shapes, LINKS, LINK_MEDIA, LINK_TYPES)
    element = prs.slides[0].shapes[0].element
    xml = element.xml
    assert old in xml
    replacement = xml.replace(old, new, 1)
    if message is None:
        element.replace_xml(replacement)
        assert element.xml.count(new) == 1
    else:
        before = prs.to_bytes()
        assert str(replace_error(element, replacement)) == "replace XML failed: " + message
        assert prs.to_bytes() == before


# ------------------------------------------------------------- real decks


def owners(prs):
    for slide in prs.slides:
        yield slide
        stack = list(slide.shapes)
        while stack:
            shape = stack.pop()
            yield shape
            if shape.shape_type == MSO_SHAPE_TYPE.GROUP:
                stack.extend(shape.shapes)
    yield from prs.slide_layouts
    yield from prs.slide_masters


@pytest.mark.skipif(not DECKS, reason="no deck corpus")
@pytest.mark.parametrize("path", DECKS, ids=lambda p: p.name)
def test_corpus_owners_take_back_their_own_xml(path):
    prs = opened(path)
    if prs is None:
        pytest.skip("refused when opened")
    before = prs.to_bytes()
    handles = list(owners(prs))
    refused = set()
    for owner in handles:
        element = owner.element
        xml = element.xml
        if xml.startswith("<mc:AlternateContent"):
            assert "read only" in str(replace_error(element, xml))
            continue
        element.replace_xml(xml)
        try:
            element.replace_xml(space_after_root(xml))
        except Exception as error:  # noqa: BLE001 - compared below
            refused.add(str(error))
    assert prs.to_bytes() == before
    for owner in handles:
        owner.element  # every handle taken before is still live
    assert refused == set()


@pytest.mark.parametrize("name", ["EmbeddedVideo.pptx", "EmbeddedAudio.pptx", "keyframes.pptx",
                                  "bug62513.pptx", "customGeo.pptx"])
def test_mended_references_on_corpus_decks(name):
    """Empty media and macro link ids, and EMF or WMF under their x- aliases,
    pass when kept as they are."""
    prs = Presentation(str(CORPUS / name))
    seen = 0
    for owner in owners(prs):
        xml = owner.element.xml
        if re.search(r'r:id=""|image/x-|\.emf|\.wmf', xml) or 'r:embed' in xml:
            owner.element.replace_xml(space_after_root(xml))
            seen += 1
    assert seen


def test_renaming_the_video_survives_save_and_reopen(tmp_path):
    prs = Presentation(str(CORPUS / "EmbeddedVideo.pptx"))
    video = next(s for s in prs.slides[0].shapes if "videoFile" in s.element.xml)
    xml = video.element.xml
    assert 'r:id=""' in xml and "ppaction://media" in xml
    video.element.replace_xml(re.sub(r'(<p:cNvPr[^>]* name=")[^"]*"', r'\1Renamed video"', xml, count=1))
    target = tmp_path / "renamed.pptx"
    prs.save(str(target))
    again = Presentation(str(target))
    names = [s.name for s in again.slides[0].shapes]
    assert "Renamed video" in names and len(again.slides[0].media) == 1


def test_layout_and_master_replacements_publish():
    prs = Presentation()
    layout = prs.slide_layouts[1]
    old = layout.name
    element = layout.element
    element.replace_xml(element.xml.replace(f'name="{old}"', 'name="Renamed layout"', 1))
    assert layout.name == "Renamed layout"
    master = prs.slide_masters[0].element
    xml = master.xml
    assert "<p:cSld>" in xml
    master.replace_xml(xml.replace("<p:cSld>", '<p:cSld name="Main">', 1))
    again = Presentation.from_bytes(prs.to_bytes())
    assert again.slide_layouts[1].name == "Renamed layout"
    assert '<p:cSld name="Main">' in again.slide_masters[0].element.xml
    error = replace_error(master, xml.replace("<p:sldMaster ", "<p:sldLayout ", 1).replace(
        "</p:sldMaster>", "</p:sldLayout>"))
    assert str(error) == "replace XML failed: expected one complete qualified owner root"


CHART_TYPE = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml"
CHART_SPACE = b'<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart">%s</c:chartSpace>'


def chart_deck():
    """A chart frame on rIdC5 whose chart part is a real chart; rIdX names
    the same bytes stored as plain XML, rIdY a chart part with text in its
    root, rIdZ one the chart reader refuses."""
    with zipfile.ZipFile(CORPUS / "example-bar-chart-template.pptx") as source:
        chart = source.read("ppt/charts/chart1.xml")
    return deck_with(chart_frame(5),
                     [("rIdC5", "chart", "../charts/chart9.xml", False),
                      ("rIdX", "chart", "../charts/plain.xml", False),
                      ("rIdY", "chart", "../charts/chart8.xml", False),
                      ("rIdZ", "chart", "../charts/chart7.xml", False)],
                     {"ppt/charts/chart9.xml": chart, "ppt/charts/plain.xml": chart,
                      "ppt/charts/chart8.xml": CHART_SPACE % b"x<c:chart/>",
                      "ppt/charts/chart7.xml": CHART_SPACE % b"<c:chart/>"},
                     [f'<Override PartName="/ppt/charts/chart9.xml" ContentType="{CHART_TYPE}"/>',
                      f'<Override PartName="/ppt/charts/chart8.xml" ContentType="{CHART_TYPE}"/>',
                      f'<Override PartName="/ppt/charts/chart7.xml" ContentType="{CHART_TYPE}"/>'])


@pytest.mark.skipif(not DECKS, reason="no deck corpus")
@pytest.mark.parametrize("rid, message", [
    ("rIdC5", None),
    ("rIdX", "chart relationship requires actual chart content type"),
    ("rIdY", "modeled container cannot contain character data"),
    ("rIdZ", "ChartML requires c:plotArea"),
])
def test_chart_references(rid, message):
    prs = chart_deck()
    element = prs.slides[0].shapes[0].element
    xml = element.xml
    assert 'r:id="rIdC5"' in xml
    replacement = space_after_root(xml).replace('r:id="rIdC5"', f'r:id="{rid}"')
    if message is None:
        element.replace_xml(replacement)
    else:
        assert str(replace_error(element, replacement)) == "replace XML failed: " + message


MP4 = b"\0\0\0\x18ftypmp42" + b"\0" * 20


@pytest.mark.parametrize("target, message", [
    ("../media/good.mp4", None),
    ("../media/bad.mp4", "media relationship requires supported actual content and mode"),
    ("../media/movie.wmv", "media relationship requires supported actual content and mode"),
])
def test_video_references(target, message):
    prs = deck_with(pic(3, media="video"),
                    [("rIdM", "video", "../media/good.mp4", False), ("rIdN", "video", target, False)],
                    {"ppt/media/good.mp4": MP4, "ppt/media/bad.mp4": b"not a movie",
                     "ppt/media/movie.wmv": MP4},
                    ['<Default Extension="mp4" ContentType="video/mp4"/>',
                     '<Default Extension="wmv" ContentType="video/x-ms-wmv"/>'])
    element = prs.slides[0].shapes[0].element
    replacement = element.xml.replace('r:link="rIdM"', 'r:link="rIdN"')
    if message is None:
        element.replace_xml(replacement)
        assert 'r:link="rIdN"' in element.xml
    else:
        assert str(replace_error(element, replacement)) == "replace XML failed: " + message


def text_owners(shape, table_shape):
    """The element owners beneath shapes: name, element getter, the text it
    holds and the read-back of that text after a replacement."""
    return [
        ("text frame", lambda: shape.text_frame, lambda: shape.text_frame.text),
        ("paragraph", lambda: shape.text_frame.paragraphs[0], lambda: shape.text_frame.paragraphs[0].text),
        ("run", lambda: shape.text_frame.paragraphs[0].runs[0], lambda: shape.text_frame.paragraphs[0].runs[0].text),
        ("cell", lambda: table_shape.table.cell(0, 1), lambda: table_shape.table.cell(0, 1).text),
    ]


@pytest.mark.parametrize("kind", ["text frame", "paragraph", "run", "cell"])
def test_owners_beneath_shapes_replace_their_own_text(kind):
    prs = deck_with(sp(2, "Box", text="alpha") + table(3, [["a", "beta"], ["c", "d"]]))
    shape, table_shape = prs.slides[0].shapes[0], prs.slides[0].shapes[1]
    owner, read = next((get, read) for name, get, read in text_owners(shape, table_shape) if name == kind)
    element = owner().element
    old = "alpha" if kind != "cell" else "beta"
    assert f"<a:t>{old}</a:t>" in element.xml
    element.replace_xml(element.xml.replace(f"<a:t>{old}</a:t>", "<a:t>omega</a:t>"))
    assert read() == "omega"
    reopened = Presentation.from_bytes(prs.to_bytes())
    again = reopened.slides[0].shapes
    assert (again[0].text_frame.text if kind != "cell" else again[1].table.cell(0, 1).text) == "omega"


def test_table_element_keeps_its_grid_and_refuses_a_lost_row():
    prs = deck_with(table(3, [["a", "b"], ["c", "d"]]))
    element = prs.slides[0].shapes[0].table.element
    xml = element.xml
    assert xml.startswith("<a:tbl") and xml.count("<a:tr ") == 2
    element.replace_xml(xml.replace("<a:t>d</a:t>", "<a:t>z</a:t>"))
    assert prs.slides[0].shapes[0].table.cell(1, 1).text == "z"
    before = prs.to_bytes()
    with pytest.raises(quarn.QuarnError, match="missing required element: a:tblGrid and a:tr"):
        element.replace_xml('<a:tbl xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"/>')
    assert prs.to_bytes() == before


def test_shape_replacement_retires_its_paragraphs_and_runs():
    prs = deck_with(sp(2, "Box", text="alpha"))
    shape = prs.slides[0].shapes[0]
    paragraph = shape.text_frame.paragraphs[0]
    run = paragraph.runs[0]
    shape.element.replace_xml(shape.element.xml.replace("<a:t>alpha</a:t>", "<a:t>gamma</a:t>"))
    for stale in (paragraph, run):
        with pytest.raises(StaleElementError):
            stale.text
    assert prs.slides[0].shapes[0].text_frame.paragraphs[0].runs[0].text == "gamma"
