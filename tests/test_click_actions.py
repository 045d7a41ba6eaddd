"""Click actions of shapes: Shape.click_action, ShapeClickAction.target_slide
and ShapeHyperlink.address, read from the shape's a:hlinkClick and set in
place without a new revision."""

import re

import pytest

import quarn
from quarn import Presentation
from quarn import _quarn_testing as t

from package_entries import entries, rewrite
import shape_fixtures as f
from slide_decks import REL, deck_bytes, rels
from test_presentation_corpus import CORPUS

HLINK = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink"


def click_deck(shape_xml, extra_rels=(), slides=5):
    """Slide 1 holds `shape_xml` and, besides its layout, `extra_rels`
    (id, kind, target, external); slides 2 to `slides` are empty."""
    data = deck_bytes([shape_xml] + [""] * (slides - 1))
    mode = ' TargetMode="External"'
    items = "".join(
        f'<Relationship Id="{rid}" Type="{REL}{kind}" Target="{target}"{mode if external else ""}/>'
        for rid, kind, target, external in extra_rels)
    slide_rels = rels(("rId1", "slideLayout", "../slideLayouts/slideLayout2.xml")).decode()
    slide_rels = slide_rels.replace("</Relationships>", items + "</Relationships>")
    return Presentation.from_bytes(rewrite(data, {"ppt/slides/_rels/slide1.xml.rels": slide_rels.encode()}))


def with_click(click, shape_id=2):
    return f.sp(shape_id, cnvpr_extra="").replace("/><p:cNvSpPr", f">{click}</p:cNvPr><p:cNvSpPr", 1)


def slide_part(prs, number=1):
    return entries(prs.to_bytes())[f"ppt/slides/slide{number}.xml"].decode()


def slide_rels_xml(prs, number=1):
    return entries(prs.to_bytes())[f"ppt/slides/_rels/slide{number}.xml.rels"].decode()


@pytest.mark.parametrize("slide, click, expected", [
    (0, '<a:hlinkClick r:id="" action="ppaction://hlinkshowjump?jump=firstslide"/>', 0),
    (3, '<a:hlinkClick r:id="" action="ppaction://hlinkshowjump?jump=firstslide"/>', 0),
    (1, '<a:hlinkClick r:id="" action="ppaction://hlinkshowjump?jump=lastslide"/>', 4),
    (1, '<a:hlinkClick r:id="" action="ppaction://hlinkshowjump?jump=nextslide"/>', 2),
    (4, '<a:hlinkClick r:id="" action="ppaction://hlinkshowjump?jump=nextslide"/>', None),
    (2, '<a:hlinkClick r:id="" action="ppaction://hlinkshowjump?jump=previousslide"/>', 1),
    (0, '<a:hlinkClick r:id="" action="ppaction://hlinkshowjump?jump=previousslide"/>', None),
    (2, '<a:hlinkClick r:id="" action="ppaction://hlinkshowjump?x=1&amp;jump=firstslide"/>', 0),
    (2, '<a:hlinkClick r:id="" action="ppaction://hlinkshowjump?jump=slide"/>', None),
    (0, '<a:hlinkClick r:id="rId7" action="ppaction://hlinksldjump"/>', 2),
    (0, '<a:hlinkClick r:id="rId7" action="PPACTION://HLINKSLDJUMP"/>', None),
    (0, '<a:hlinkClick r:id="rId8" action="ppaction://hlinksldjump"/>', None),
    (0, '<a:hlinkClick r:id="rId9" action="ppaction://hlinksldjump"/>', None),
    (0, '<a:hlinkClick r:id="rId9"/>', None),
    (0, "", None),
])
def test_target_slide_reads_jumps(slide, click, expected):
    # rId7 an internal slide relationship, rId8 an external one, rId9 a hyperlink.
    shapes = with_click(click) if click else f.sp(2)
    data = deck_bytes([""] * 5)
    number = slide + 1
    changes = {
        f"ppt/slides/slide{number}.xml": entries(deck_bytes([shapes]))["ppt/slides/slide1.xml"],
        f"ppt/slides/_rels/slide{number}.xml.rels": rels(
            ("rId1", "slideLayout", "../slideLayouts/slideLayout2.xml"), ("rId7", "slide", "slide3.xml"),
        ).replace(b"</Relationships>",
                  b'<Relationship Id="rId8" Type="' + REL.encode() + b'slide" Target="slide3.xml" '
                  b'TargetMode="External"/><Relationship Id="rId9" Type="' + HLINK.encode() +
                  b'" Target="https://x.example" TargetMode="External"/></Relationships>'),
    }
    prs = Presentation.from_bytes(rewrite(data, changes))
    target = prs.slides[slide].shapes[0].click_action.target_slide
    if expected is None:
        assert target is None
    else:
        assert target == prs.slides[expected]


def test_address_round_trip_without_revision():
    prs = click_deck(f.sp(2) + f.sp(3))
    first, second = prs.slides[0].shapes
    link = first.click_action.hyperlink
    assert link.address is None
    revision = t.document_revision(prs)
    link.address = "https://example.com/a b?q=1&r=2"
    assert t.document_revision(prs) == revision
    assert link.address == "https://example.com/a b?q=1&r=2"
    assert first.click_action.target_slide is None
    # The same address on another shape shares the relationship; the same
    # address again changes nothing.
    second.click_action.hyperlink.address = "https://example.com/a b?q=1&r=2"
    before = prs.to_bytes()
    link.address = "https://example.com/a b?q=1&r=2"
    assert prs.to_bytes() == before
    assert slide_rels_xml(prs).count(HLINK) == 1
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert [s.click_action.hyperlink.address for s in reopened.slides[0].shapes] == [
        "https://example.com/a b?q=1&r=2"] * 2
    assert 'Target="https://example.com/a b?q=1&amp;r=2" TargetMode="External"' in slide_rels_xml(prs)
    # An empty text removes the click like None; the shared relationship
    # stays while the second shape still names it.
    link.address = ""
    assert link.address is None and first.click_action.target_slide is None
    assert slide_rels_xml(prs).count(HLINK) == 1
    second.click_action.hyperlink.address = None
    assert HLINK not in slide_rels_xml(prs)
    assert "hlinkClick" not in slide_part(prs)


@pytest.mark.parametrize("address", ["mailto:someone@example.com", "../other deck.pptx", "#anchor",
                                     "file:///C:/x.txt", "\u00e9t\u00e9", "a\u00a0b"])
def test_any_text_without_control_characters_is_kept(address):
    prs = click_deck(f.sp(2))
    prs.slides[0].shapes[0].click_action.hyperlink.address = address
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert reopened.slides[0].shapes[0].click_action.hyperlink.address == address


@pytest.mark.parametrize("address", ["a\tb", "a\nb", "a\x00", "a\x7f", "a\x85", "\ufffe", "\uffff"])
def test_control_characters_are_refused_and_nothing_changes(address):
    prs = click_deck(f.sp(2))
    link = prs.slides[0].shapes[0].click_action.hyperlink
    link.address = "https://kept.example"
    before = prs.to_bytes()
    with pytest.raises(quarn.QuarnError, match="^set shape hyperlink failed: a hyperlink address must be "
                                               "non-empty text without control characters$"):
        link.address = address
    assert prs.to_bytes() == before
    assert link.address == "https://kept.example"


def test_target_slide_set_clear_and_address_reads_the_relative_target():
    prs = click_deck(f.sp(2))
    shape = prs.slides[0].shapes[0]
    action = shape.click_action
    revision = t.document_revision(prs)
    action.target_slide = prs.slides[2]
    assert t.document_revision(prs) == revision
    assert action.target_slide == prs.slides[2]
    assert action.hyperlink.address == "slide3.xml"
    assert 'action="ppaction://hlinksldjump"' in slide_part(prs)
    action.target_slide = prs.slides[3]
    assert action.target_slide == prs.slides[3]
    assert "slide3.xml" not in slide_rels_xml(prs)
    assert "ppt/slides/slide3.xml" in entries(prs.to_bytes())
    action.target_slide = None
    assert action.target_slide is None and action.hyperlink.address is None
    assert "hlinkClick" not in slide_part(prs)


def test_setter_refusals():
    prs = click_deck(f.sp(2))
    other = click_deck(f.sp(2))
    action = prs.slides[0].shapes[0].click_action
    cases = [
        (lambda: setattr(action, "target_slide", other.slides[1]), ValueError,
         "slide is not in this presentation"),
        (lambda: setattr(action, "target_slide", 3), TypeError, None),
        (lambda: setattr(action.hyperlink, "address", 3), TypeError, None),
        (lambda: delattr(action, "target_slide"), AttributeError, "property has no deleter"),
        (lambda: delattr(action.hyperlink, "address"), AttributeError, "property has no deleter"),
    ]
    for call, error, message in cases:
        with pytest.raises(error) as raised:
            call()
        if message is not None:
            assert str(raised.value) == message
    with pytest.raises(TypeError) as raised:
        action.target_slide = "slide"
    assert "slide" in "".join(getattr(raised.value, "__notes__", [])) + str(raised.value)


def test_layout_and_master_shapes_take_addresses_only():
    prs = Presentation()
    layout_shape = prs.slide_layouts[1].shapes[0]
    master_shape = prs.slide_masters[0].shapes[0]
    slides_before = {name: data for name, data in entries(prs.to_bytes()).items() if "slides/" in name}
    for shape in (layout_shape, master_shape):
        action = shape.click_action
        with pytest.raises(IndexError, match="^slide index is missing$"):
            action.target_slide
        with pytest.raises(IndexError, match="^slide index is missing$"):
            action.target_slide = None
        action.hyperlink.address = "https://owner.example"
        assert shape.click_action.hyperlink.address == "https://owner.example"
    parts = entries(prs.to_bytes())
    assert "https://owner.example" in parts["ppt/slideLayouts/_rels/slideLayout2.xml.rels"].decode()
    assert "https://owner.example" in parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"].decode()
    assert {name: data for name, data in parts.items() if "slides/" in name} == slides_before


def test_handles_go_stale_with_their_shape():
    prs = click_deck(f.sp(2))
    action = prs.slides[0].shapes[0].click_action
    link = action.hyperlink
    prs.slides.remove(prs.slides[0])
    with pytest.raises(quarn.StaleElementError, match=r"^stale shape hyperlink handle .*"
                       r"prs\.slides\[0\]\.shapes\[0\]\.click_action\.hyperlink\.$"):
        link.address
    with pytest.raises(quarn.StaleElementError, match=r"^stale shape click action handle .*"
                       r"prs\.slides\[0\]\.shapes\[0\]\.click_action\.$"):
        action.target_slide
    with pytest.raises(quarn.StaleElementError, match=r"^stale shape click action handle"):
        action.hyperlink


def test_duplicate_click_is_a_core_error():
    prs = click_deck(with_click('<a:hlinkClick r:id=""/><a:hlinkClick r:id=""/>'))
    with pytest.raises(quarn.QuarnError, match="^shape hyperlink failed: duplicate a:hlinkClick$"):
        prs.slides[0].shapes[0].click_action.hyperlink.address


def unique_id_shapes(shapes):
    """The shapes, groups descended, whose id no other shape of the tree shares."""
    flat = []
    stack = list(shapes)
    while stack:
        shape = stack.pop()
        flat.append(shape)
        if shape.shape_type is not None and shape.shape_type == quarn.enum.shapes.MSO_SHAPE_TYPE.GROUP:
            stack.extend(shape.shapes)
    ids = [shape.shape_id for shape in flat]
    return [shape for shape in flat if shape.shape_id is not None and ids.count(shape.shape_id) == 1]


@pytest.mark.parametrize("name", ["stress022.pptx", "keyframes.pptx", "shapes.pptx", "51187.pptx",
                                  "EmbeddedVideo.pptx"])
def test_corpus_click_actions_read(name):
    path = CORPUS / name
    if not path.exists():
        pytest.skip(f"{name} is not in the corpus")
    prs = Presentation(str(path))
    jumps = 0
    for slide in prs.slides:
        for shape in unique_id_shapes(slide.shapes):
            action = shape.click_action
            if action.target_slide is not None:
                jumps += 1
            action.hyperlink.address
    if name == "stress022.pptx":
        assert jumps > 0


def test_video_picture_takes_an_address_and_keeps_its_media():
    path = CORPUS / "EmbeddedVideo.pptx"
    if not path.exists():
        pytest.skip("EmbeddedVideo.pptx is not in the corpus")
    prs = Presentation(str(path))
    video = next(shape for slide in prs.slides for shape in slide.shapes
                 if shape.shape_type == quarn.enum.shapes.MSO_SHAPE_TYPE.MEDIA)
    rels_before = {name: data.decode() for name, data in entries(prs.to_bytes()).items() if name.endswith(".rels")}
    video.click_action.hyperlink.address = "https://video.example/page"
    reopened = Presentation.from_bytes(prs.to_bytes())
    again = next(shape for slide in reopened.slides for shape in slide.shapes
                 if shape.shape_type == quarn.enum.shapes.MSO_SHAPE_TYPE.MEDIA)
    assert again.click_action.hyperlink.address == "https://video.example/page"
    rels_after = {name: data.decode() for name, data in entries(reopened.to_bytes()).items()
                  if name.endswith(".rels")}
    for name, text in rels_before.items():
        for relationship in re.findall(r"<Relationship [^>]*>", text):
            assert relationship in rels_after[name] or relationship.replace("/>", " />") in rels_after[name]


# A removal after an earlier one repairs a jump made in between, and leaves
# the package as the same removal does on the deck read afresh from its
# bytes.
@pytest.mark.parametrize("via", ["shape click", "relationship added since"])
def test_a_removal_repairs_the_jumps_made_since_the_last_removal(via):
    prs = click_deck(f.sp(2), slides=7)
    prs.slides.remove(prs.slides[6])
    if via == "shape click":
        prs.slides[0].shapes[0].click_action.target_slide = prs.slides[3]
    else:
        prs.slides[1].shapes.add_textbox(0, 0, 10, 10).click_action.target_slide = prs.slides[3]
    before = prs.to_bytes()
    fresh = Presentation.from_bytes(before)
    for deck in (prs, fresh):
        deck.slides.remove(deck.slides[3])
    source = 0 if via == "shape click" else 1
    shapes = prs.slides[source].shapes
    assert shapes[len(shapes) - 1].click_action.target_slide is None
    assert prs.to_bytes() == fresh.to_bytes()
    parts = entries(prs.to_bytes())
    assert "slide4.xml" not in parts[f"ppt/slides/_rels/slide{source + 1}.xml.rels"].decode()


def test_the_slide_argument_is_checked_before_the_shape():
    prs = click_deck(f.sp(2))
    other = click_deck(f.sp(2))
    action = prs.slides[0].shapes[0].click_action
    gone = other.slides[4]
    other.slides.remove(gone)
    prs.slides.remove(prs.slides[0])
    with pytest.raises(ValueError, match="^slide is not in this presentation$"):
        action.target_slide = other.slides[0]
    stale_slide = prs.slides[3]
    prs.slides.remove(stale_slide)
    with pytest.raises(quarn.StaleElementError, match=r"^stale slide handle"):
        action.target_slide = stale_slide
    with pytest.raises(quarn.StaleElementError, match=r"^stale shape click action handle"):
        action.target_slide = prs.slides[0]


def test_shapes_with_a_shared_id_have_no_click_action_to_read():
    prs = click_deck(f.sp(2) + f.sp(2))
    action = prs.slides[0].shapes[0].click_action
    with pytest.raises(ValueError, match="^shape id is ambiguous or read-only$"):
        action.hyperlink.address
    with pytest.raises(ValueError, match="^shape id is ambiguous or read-only$"):
        action.hyperlink.address = "https://x.example"
    with pytest.raises(ValueError, match="^shape id is ambiguous or read-only$"):
        action.target_slide
    assert "hlinkClick" not in slide_part(prs)


@pytest.mark.skipif(not (CORPUS / "stress022.pptx").exists(), reason="no deck corpus")
def test_a_removal_repairs_the_jumps_of_smartart_to_the_removed_slide():
    # A diagram's data part jumps to five slides; removing one of them turns
    # its links into links that do nothing and leaves the other four.
    prs = Presentation(str(CORPUS / "stress022.pptx"))
    before = entries(prs.to_bytes())
    jumps = re.findall(r'Id="(rId\d+)"[^>]*Target="\.\./slides/(slide\d+)\.xml"',
                       before["ppt/diagrams/_rels/data13.xml.rels"].decode())
    removed = next(rid for rid, slide in jumps if slide == "slide32")
    prs.slides.remove(prs.slides[31])
    assert prs.validate() == ()
    parts = entries(prs.to_bytes())
    rels = parts["ppt/diagrams/_rels/data13.xml.rels"].decode()
    assert sorted(re.findall(r'Target="\.\./slides/(slide\d+)\.xml"', rels)) == sorted(
        slide for _, slide in jumps if slide != "slide32")
    data = parts["ppt/diagrams/data13.xml"].decode()
    assert f'r:id="{removed}"' not in data and 'r:id="" action="ppaction://noaction"' in data
    assert data.count("hlinksldjump") == before["ppt/diagrams/data13.xml"].decode().count("hlinksldjump") - \
        before["ppt/diagrams/data13.xml"].decode().count(f'r:id="{removed}"')
    assert parts["ppt/diagrams/data1.xml"] == before["ppt/diagrams/data1.xml"]
