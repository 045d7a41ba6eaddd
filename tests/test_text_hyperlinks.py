"""Run hyperlinks: addresses and slide jumps, the relationships they reuse
and prune, and the tooltip they keep."""

import pytest

from quarn import Presentation, QuarnError
from quarn import _quarn_testing as t

from package_entries import entries, rewrite
from slide_decks import REL, deck_bytes
from text_fixtures import part_xml, text_shape

LINKED = ('<p:txBody><a:bodyPr/><a:p>'
          '<a:r><a:rPr><a:hlinkClick r:id="rIdL" tooltip="Go there"/></a:rPr><a:t>one</a:t></a:r>'
          '<a:r><a:rPr><a:hlinkClick r:id="rIdL"/></a:rPr><a:t>two</a:t></a:r>'
          '<a:r><a:t>three</a:t></a:r>'
          '<a:r><a:rPr><a:hlinkClick r:id="" action="ppaction://hlinkshowjump?jump=nextslide"/></a:rPr>'
          '<a:t>next</a:t></a:r></a:p></p:txBody>')


def linked_deck(extra_slides=2):
    data = deck_bytes([text_shape(2, LINKED)] + [text_shape(2, "<p:txBody><a:bodyPr/><a:p/></p:txBody>")
                                                 for _ in range(extra_slides)])
    name = "ppt/slides/_rels/slide1.xml.rels"
    rels = entries(data)[name].decode().replace(
        "</Relationships>",
        f'<Relationship Id="rIdL" Type="{REL}hyperlink" Target="https://example.com/" '
        'TargetMode="External"/></Relationships>')
    return Presentation.from_bytes(rewrite(data, {name: rels.encode()}))


def runs(prs):
    return prs.slides[0].shapes[0].text_frame.paragraphs[0].runs


def slide_rels(prs):
    return part_xml(prs.to_bytes(), "ppt/slides/_rels/slide1.xml.rels")


def test_addresses_read_through_the_relationship():
    prs = linked_deck()
    assert [r.hyperlink.address for r in runs(prs)] == ["https://example.com/", "https://example.com/",
                                                         None, None]
    assert runs(prs)[2].hyperlink.target_slide is None


def test_new_address_reuses_and_keeps_tooltip():
    prs = linked_deck()
    before = t.document_revision(prs)
    runs(prs)[2].hyperlink.address = "https://example.com/"
    runs(prs)[0].hyperlink.address = "https://other.example/"
    xml = part_xml(prs.to_bytes(), "ppt/slides/slide1.xml")
    assert xml.count('tooltip="Go there"') == 1
    assert slide_rels(prs).count("https://example.com/") == 1  # reused, not duplicated
    assert runs(prs)[0].hyperlink.address == "https://other.example/"
    assert t.document_revision(prs) == before


def test_relationships_are_pruned_when_the_last_user_goes():
    prs = linked_deck()
    runs(prs)[0].hyperlink.address = None
    assert "https://example.com/" in slide_rels(prs)  # the second run still uses it
    runs(prs)[1].hyperlink.address = ""
    assert "https://example.com/" not in slide_rels(prs)
    assert [r.hyperlink.address for r in runs(prs)][:2] == [None, None]


def links_after_the_first_run(other_shape_links):
    """Slide 1: a shape whose first run is plain and whose later runs link to
    rIdL and rIdM; a second shape naming rIdM when `other_shape_links`."""
    body = ('<p:txBody><a:bodyPr/><a:p><a:r><a:t>Contact: </a:t></a:r>'
            '<a:r><a:rPr><a:hlinkClick r:id="rIdL"/></a:rPr><a:t>mail</a:t></a:r></a:p>'
            '<a:p><a:r><a:rPr><a:hlinkMouseOver r:id="rIdM"/></a:rPr><a:t>web</a:t></a:r></a:p></p:txBody>')
    other = ('<p:txBody><a:bodyPr/><a:p><a:r><a:rPr><a:hlinkClick r:id="rIdM"/></a:rPr><a:t>again</a:t></a:r>'
             '</a:p></p:txBody>' if other_shape_links else "<p:txBody><a:bodyPr/><a:p/></p:txBody>")
    data = deck_bytes([text_shape(2, body) + text_shape(3, other)])
    name = "ppt/slides/_rels/slide1.xml.rels"
    rels = entries(data)[name].decode().replace(
        "</Relationships>",
        f'<Relationship Id="rIdL" Type="{REL}hyperlink" Target="mailto:a@example.com" TargetMode="External"/>'
        f'<Relationship Id="rIdM" Type="{REL}hyperlink" Target="https://example.com/" TargetMode="External"/>'
        "</Relationships>")
    return Presentation.from_bytes(rewrite(data, {name: rels.encode()}))


@pytest.mark.parametrize("other_shape_links", [False, True])
@pytest.mark.parametrize("edit, second_kept", [
    # A paragraph's first run lends its properties to the new text, so the
    # untouched second paragraph's link stays in use.
    (lambda shape: setattr(shape.text_frame, "text", "Replaced"), False),
    (lambda shape: setattr(shape, "text", "Replaced"), False),
    (lambda shape: setattr(shape.text_frame.paragraphs[0], "text", "Replaced"), True),
])
def test_text_edits_drop_the_links_they_leave_unused(edit, second_kept, other_shape_links):
    prs = links_after_the_first_run(other_shape_links)
    edit(prs.slides[0].shapes[0])
    rels = slide_rels(prs)
    assert "mailto:a@example.com" not in rels
    assert ("https://example.com/" in rels) == (second_kept or other_shape_links)
    assert prs.validate() == ()
    assert Presentation.from_bytes(prs.to_bytes()).validate() == ()


def picture_bullet_deck():
    """Slide 1: a shape of two paragraphs, each bulleted with a picture of its
    own."""
    from export_decks import png

    def paragraph(rid, text):
        return (f'<a:p><a:pPr><a:buBlip><a:blip r:embed="{rid}"/></a:buBlip></a:pPr>'
                f'<a:r><a:t>{text}</a:t></a:r></a:p>')

    body = "<p:txBody><a:bodyPr/>" + paragraph("rIdA", "one") + paragraph("rIdB", "two") + "</p:txBody>"
    data = deck_bytes([text_shape(2, body)])
    name = "ppt/slides/_rels/slide1.xml.rels"
    rels = entries(data)[name].decode().replace(
        "</Relationships>",
        f'<Relationship Id="rIdA" Type="{REL}image" Target="../media/bulletA.png"/>'
        f'<Relationship Id="rIdB" Type="{REL}image" Target="../media/bulletB.png"/></Relationships>')
    types = entries(data)["[Content_Types].xml"].decode().replace(
        "<Default ", '<Default Extension="png" ContentType="image/png"/><Default ', 1)
    return Presentation.from_bytes(rewrite(data, {
        name: rels.encode(), "[Content_Types].xml": types.encode(), "ppt/media/bulletA.png": png(colour=(1, 1, 1)),
        "ppt/media/bulletB.png": png(colour=(2, 2, 2))}))


@pytest.mark.parametrize("edit", [
    lambda shape: setattr(shape.text_frame, "text", "Replaced"),
    lambda shape: setattr(shape, "text", "Replaced"),
])
def test_text_edits_drop_the_bullet_pictures_they_leave_unused(edit):
    # The first paragraph keeps its properties, and with them its picture
    # bullet; the second's picture goes with it.
    prs = picture_bullet_deck()
    assert prs.validate() == ()
    edit(prs.slides[0].shapes[0])
    assert prs.validate() == ()
    parts = entries(prs.to_bytes())
    rels = parts["ppt/slides/_rels/slide1.xml.rels"].decode()
    assert 'Id="rIdA"' in rels and 'Id="rIdB"' not in rels
    assert "ppt/media/bulletA.png" in parts and "ppt/media/bulletB.png" not in parts


@pytest.mark.parametrize("change, second_kept", [
    (lambda p: setattr(p, "bullet", "-"), False),
    (lambda p: setattr(p, "bullet", None), False),
    (lambda p: setattr(p, "bullet", False), False),
    (lambda p: setattr(p, "auto_number", "arabicPeriod"), False),
    (lambda p: setattr(p, "bullet_size", 1.5), True),  # the picture stays the bullet
])
def test_bullet_setters_drop_the_picture_of_the_bullet_they_replace(change, second_kept):
    prs = picture_bullet_deck()
    change(prs.slides[0].shapes[0].text_frame.paragraphs[1])
    assert prs.validate() == ()
    parts = entries(prs.to_bytes())
    rels = parts["ppt/slides/_rels/slide1.xml.rels"].decode()
    assert 'Id="rIdA"' in rels and ('Id="rIdB"' in rels) is second_kept
    assert "ppt/media/bulletA.png" in parts and ("ppt/media/bulletB.png" in parts) is second_kept


# The edit is done with the shape's tree when it drops the links: the tree
# moves into its part, stored once, rather than being copied there.
@pytest.mark.parametrize("edit", [
    lambda shape: setattr(shape.text_frame, "text", "Replaced"),
    lambda shape: setattr(shape, "text", "Replaced"),
    lambda shape: setattr(shape.text_frame.paragraphs[0], "text", "Replaced"),
])
def test_a_text_edit_dropping_links_copies_no_shape_tree(edit):
    prs = links_after_the_first_run(False)
    prs.slides[0].shapes[1].text_frame.text = "first"  # a publication, which sets the counter
    before = t.shape_trees_copied(prs)
    edit(prs.slides[0].shapes[0])
    assert "mailto:a@example.com" not in slide_rels(prs)
    assert t.shape_trees_copied(prs) == before


def test_slide_jumps():
    prs = linked_deck()
    assert runs(prs)[3].hyperlink.target_slide.slide_id == prs.slides[1].slide_id
    link = runs(prs)[2].hyperlink
    link.target_slide = prs.slides[2]
    assert link.address == "slide3.xml"
    assert link.target_slide.slide_id == prs.slides[2].slide_id
    assert 'action="ppaction://hlinksldjump"' in part_xml(prs.to_bytes(), "ppt/slides/slide1.xml")
    link.address = "https://example.org/"
    assert "slide3.xml" not in slide_rels(prs)
    assert link.target_slide is None
    with pytest.raises(ValueError, match="slide is not in this presentation"):
        link.target_slide = linked_deck().slides[1]


def test_control_characters_refused_and_nothing_changes():
    prs = linked_deck()
    before = prs.to_bytes()
    with pytest.raises(QuarnError, match="a hyperlink address must be non-empty text without control characters"):
        runs(prs)[2].hyperlink.address = "https://a\nb"
    assert prs.to_bytes() == before
