"""Notes text and transitions as slides read them."""

import re

import pytest

from quarn import Presentation, QuarnError, XmlError
from package_entries import entries, rewrite
from slide_decks import SlideSpec, deck, grp, notes_body, sp, stored_form

P14 = 'xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main"'
MORPH = ('<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
         'xmlns:p159="http://schemas.microsoft.com/office/powerpoint/2015/09/main">'
         '<mc:Choice Requires="p159"><p:transition spd="slow"><p159:morph option="byObject"/>'
         "</p:transition></mc:Choice><mc:Fallback><p:transition spd=\"slow\"><p:fade/>"
         "</p:transition></mc:Fallback></mc:AlternateContent>")

NOTES = [
    ("two bodies", notes_body("a", 3) + notes_body("b", 4), "a\nb"),
    ("grouped body", grp(5, sp(6, "inside", 'type="body" idx="1"')), "inside"),
    ("untyped placeholder counts as a body", sp(3, "plain", 'idx="1"'), "plain"),
    ("no body", sp(2, "image", 'type="sldImg"'), ""),
    ("several lines, an empty body skipped", notes_body("one\ntwo", 3) + notes_body("", 4),
     "one\ntwo"),
]


@pytest.mark.parametrize("name,shapes,text", NOTES, ids=[n[0] for n in NOTES])
def test_notes_text(name, shapes, text):
    prs = deck([SlideSpec(notes=shapes)])
    slide = prs.slides[0]
    assert slide.has_notes_slide is True
    assert slide.notes_text == text


@pytest.mark.parametrize("write", [
    lambda slide: setattr(slide, "notes_text", "new\nnotes"),
    lambda slide: setattr(slide.notes_slide.notes_text_frame, "text", "new\nnotes"),
], ids=["notes_text", "notes_text_frame"])
def test_new_notes_text_keeps_the_stored_form_of_the_other_notes_shapes(write):
    image = stored_form(sp(2, None, 'type="sldImg"'))
    prs = deck([SlideSpec(notes=image + notes_body("old", 3))])
    write(prs.slides[0])
    assert prs.slides[0].notes_text == "new\nnotes"
    written = entries(prs.to_bytes())
    notes = next(data for name, data in written.items() if name.startswith("ppt/notesSlides/notesSlide"))
    assert image.encode() in notes


def test_a_slide_without_notes():
    slide = deck([SlideSpec(sp(2, "x"))]).slides[0]
    assert (slide.has_notes_slide, slide.notes_text) == (False, None)


TRANSITIONS = [
    ("none", "", (None, None, None, None, None)),
    ("push without dir", "<p:transition><p:push/></p:transition>", ("push", None, None, None, None)),
    ("push up, timed", f'<p:transition {P14} p14:dur="1250" advClick="0" advTm="3000">'
                       '<p:push dir="u"/></p:transition>', ("push", "up", 1.25, 3.0, False)),
    ("split with orient only", '<p:transition><p:split orient="vert"/></p:transition>',
     ("split", "vertical-out", None, None, None)),
    ("split fully given", '<p:transition><p:split orient="horz" dir="in"/></p:transition>',
     ("split", "horizontal-in", None, None, None)),
    ("pull", '<p:transition><p:pull dir="rd"/></p:transition>',
     ("uncover", "right-down", None, None, None)),
    ("zoom in", '<p:transition><p:zoom dir="in"/></p:transition>', ("zoom", "in", None, None, None)),
    ("a dir no token has", '<p:transition><p:wipe dir="in"/></p:transition>',
     ("wipe", None, None, None, None)),
    ("morph", MORPH, ("morph", None, None, None, None)),
    ("an effect kept by name", '<p:transition><p:blinds dir="vert"/></p:transition>',
     ("blinds", None, None, None, None)),
    ("advance settings alone", '<p:transition advClick="1"/>', (None, None, None, None, True)),
]


@pytest.mark.parametrize("name,xml,expected", TRANSITIONS, ids=[t[0] for t in TRANSITIONS])
def test_transition_reads(name, xml, expected):
    prs = deck([SlideSpec(sp(2, "x"), transition=xml)])
    transition = prs.slides[0].transition
    got = (transition.type, transition.direction, transition.duration, transition.advance_after,
           transition.advance_on_click)
    assert got == expected


def test_transition_view_follows_its_slide():
    prs = deck([SlideSpec(transition="<p:transition><p:fade/></p:transition>"), SlideSpec()])
    view = prs.slides[0].transition
    prs.slide_layouts.duplicate(prs.slide_layouts[0])  # an edit elsewhere keeps it live
    assert view.type == "fade"
    assert prs.slides[1].transition.type is None


def notes_parts(prs):
    from package_entries import entries  # noqa: PLC0415
    return {name for name in entries(prs.to_bytes()) if name.startswith("ppt/notesSlides/notesSlide")}


# A new notes slide is numbered past the largest number in use, as the deck
# stands: after opening, after other commits, and after a removal freed a
# number (here the largest).
@pytest.mark.parametrize("before, made", [
    (lambda prs: None, "notesSlide4.xml"),
    (lambda prs: setattr(prs, "slide_number_start", 2), "notesSlide4.xml"),
    (lambda prs: prs.slides.remove(prs.slides[2]), "notesSlide2.xml"),
], ids=["first edit", "after a commit", "after a removal"])
def test_a_notes_slide_is_numbered_past_those_in_use(before, made):
    prs = deck([SlideSpec(notes=notes_body("a", 3)), SlideSpec(), SlideSpec(notes=notes_body("b", 3)),
                SlideSpec()])
    before(prs)
    held = notes_parts(prs)
    prs.slides[1].notes_text = "new"
    assert notes_parts(prs) - held == {f"ppt/notesSlides/{made}"}
    assert prs.slides[1].notes_text == "new"


def test_a_notes_master_without_a_notes_area_still_takes_notes_text():
    prs = deck([SlideSpec(sp(2, "x")), SlideSpec(sp(2, "y"))])
    prs.slides[0].notes_text = "first"
    data = prs.to_bytes()
    name = next(n for n in entries(data) if n.startswith("ppt/notesMasters/") and n.endswith(".xml"))
    master = entries(data)[name].decode()
    bodyless = re.sub(r'<p:sp>(?:(?!</p:sp>).)*?<p:ph type="body"(?:(?!</p:sp>).)*</p:sp>', "", master, flags=re.S)
    assert bodyless != master and 'type="sldNum"' in bodyless
    prs = Presentation.from_bytes(rewrite(data, {name: bodyless.encode()}))
    prs.slides[1].notes_text = "second\nline"
    again = Presentation.from_bytes(prs.to_bytes())
    assert [s.notes_text for s in again.slides] == ["first", "second\nline"]
    new = entries(again.to_bytes())["ppt/notesSlides/notesSlide2.xml"].decode()
    # Placed where the template's notes area is, on this 6858000 by 9144000 page.
    assert re.search(r'name="Notes Placeholder \d+"/>.*?<p:ph type="body" idx="\d+"/>.*?'
                     r'<a:off x="685800" y="4400550"/><a:ext cx="5486400" cy="3600450"/>', new, re.S)
    assert again.validate() == ()


def test_a_notes_slide_that_two_slides_share_is_refused_on_opening():
    # Saved, the two slides' notes would be one part: an edit of one lost.
    data = deck([SlideSpec(notes=notes_body("a", 3)), SlideSpec()]).to_bytes()
    parts = entries(data)
    rels = parts["ppt/slides/_rels/slide1.xml.rels"].decode()
    link = re.search(r'<Relationship [^>]*relationships/notesSlide"[^>]*/>', rels).group(0)
    second = parts["ppt/slides/_rels/slide2.xml.rels"].decode().replace(
        "</Relationships>", link.replace('Id="', 'Id="x') + "</Relationships>")
    with pytest.raises(XmlError, match=r"malformed PresentationML part /ppt/slides/slide2\.xml: notes slide part "
                                       r"/ppt/notesSlides/notesSlide1\.xml belongs to more than one slide"):
        Presentation.from_bytes(rewrite(data, {"ppt/slides/_rels/slide2.xml.rels": second.encode()}))



def libreoffice_timing(set_spid, effect_spid):
    """The timing LibreOffice writes for an entrance (a visibility set and a
    fade); for a SmartArt animated as one object, which it cannot map, it
    names the shape "-1"."""
    def target(spid):
        return f'<p:tgtEl><p:spTgt spid="{spid}"></p:spTgt></p:tgtEl>'
    return ('<p:timing><p:tnLst><p:par><p:cTn id="1" dur="indefinite" restart="never" nodeType="tmRoot">'
            '<p:childTnLst><p:seq><p:cTn id="2" dur="indefinite" nodeType="mainSeq"><p:childTnLst>'
            '<p:par><p:cTn id="3" fill="hold"><p:stCondLst><p:cond delay="indefinite"/></p:stCondLst>'
            '<p:childTnLst><p:par><p:cTn id="4" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst>'
            '<p:childTnLst><p:par><p:cTn id="5" nodeType="clickEffect" fill="hold" presetClass="entr" '
            'presetID="10"><p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst>'
            '<p:set><p:cBhvr><p:cTn id="6" dur="1" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst>'
            f"</p:cTn>{target(set_spid)}<p:attrNameLst><p:attrName>style.visibility</p:attrName>"
            '</p:attrNameLst></p:cBhvr><p:to><p:strVal val="visible"/></p:to></p:set>'
            '<p:animEffect filter="fade" transition="in"><p:cBhvr additive="repl"><p:cTn id="7" dur="500">'
            f"</p:cTn>{target(effect_spid)}</p:cBhvr></p:animEffect>"
            "</p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par>"
            '</p:childTnLst></p:cTn><p:prevCondLst><p:cond evt="onPrev"><p:tgtEl><p:sldTgt/></p:tgtEl>'
            '</p:cond></p:prevCondLst><p:nextCondLst><p:cond evt="onNext"><p:tgtEl><p:sldTgt/></p:tgtEl>'
            "</p:cond></p:nextCondLst></p:seq></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>")


def test_a_timing_node_whose_target_does_not_read_is_kept_as_written():
    timing = libreoffice_timing("-1", "2")
    prs = deck([SlideSpec(sp(2, "box") + sp(3, "other"), transition=timing)])
    assert [(i.kind, i.message) for i in prs.validate()] == [
        ("unreadable_timing_target", 'UnreadableTimingTarget { part: "/ppt/slides/slide1.xml", '
         'reason: "invalid value: invalid @spid value -1" }')]
    # Edits of the slide write the timing back byte for byte.
    slide = prs.slides[0]
    slide.shapes.add_textbox(0, 0, 914400, 914400).text_frame.text = "new"
    slide.shapes[1].text_frame.text = "changed"
    assert timing in entries(prs.to_bytes())["ppt/slides/slide1.xml"].decode()
    # The node beside it still reads: the shape it animates cannot be removed.
    with pytest.raises(QuarnError, match="slide animations still target shape id 2"):
        slide.shapes.remove(slide.shapes[0])
    slide.shapes.remove(slide.shapes[1])
    assert timing in entries(prs.to_bytes())["ppt/slides/slide1.xml"].decode()
    assert len(prs.validate()) == 1
