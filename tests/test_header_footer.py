"""Slide.header_footer: the placeholders a slide owns and the p:hf policy it
inherits from its layout or master."""

import re

import pytest

import quarn
from quarn import Presentation
from quarn import _quarn_testing as t

from package_entries import entries, rewrite
from shape_fixtures import alternate
from shape_fixtures import sp as shape_sp
from slide_decks import SlideSpec, deck_bytes, grp, rels, sp, stored_form

LAYOUT = "ppt/slideLayouts/slideLayout2.xml"
MASTER = "ppt/slideMasters/slideMaster1.xml"
FIELD_ID = "{B1A2C3D4-0000-4000-8000-000000000001}"


def field_sp(shape_id, ph_type, field_type, text=None, prefix="Updated: "):
    """A placeholder whose one paragraph holds `prefix` in a run, then one a:fld."""
    shown = "" if text is None else f"<a:t>{text}</a:t>"
    before = f"<a:r><a:t>{prefix}</a:t></a:r>" if prefix else ""
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{shape_id}" name="Field {shape_id}"/><p:cNvSpPr/>'
            f'<p:nvPr><p:ph type="{ph_type}"/></p:nvPr></p:nvSpPr><p:spPr/>'
            f'<p:txBody><a:bodyPr/><a:lstStyle/><a:p>{before}'
            f'<a:fld id="{FIELD_ID}" type="{field_type}">{shown}</a:fld></a:p></p:txBody></p:sp>')


def deck_with(shapes="", layout_hf=None, master_hf=None):
    data = deck_bytes([SlideSpec(shapes)])
    parts = entries(data)
    changes = {}
    if layout_hf is not None:
        changes[LAYOUT] = parts[LAYOUT].decode().replace(
            "</p:clrMapOvr>", "</p:clrMapOvr>" + layout_hf, 1).encode()
    if master_hf is not None:
        changes[MASTER] = parts[MASTER].decode().replace(
            "<p:txStyles>", master_hf + "<p:txStyles>", 1).encode()
    return Presentation.from_bytes(rewrite(data, changes))


@pytest.mark.parametrize("layout_hf, master_hf, source, policies", [
    (None, '<p:hf ftr="0" dt="0"/>', "master", (False, False, None)),
    ("<p:hf/>", '<p:hf ftr="0" dt="0"/>', "layout", (None, None, None)),
    ('<p:hf sldNum="1" dt="0"/>', '<p:hf sldNum="0"/>', "layout", (False, None, True)),
    (None, None, "absent", (None, None, None)),
])
def test_policy_comes_from_the_layout_else_the_master(layout_hf, master_hf, source, policies):
    view = deck_with(layout_hf=layout_hf, master_hf=master_hf).slides[0].header_footer
    assert view.policy_source == source
    assert view.source == source
    assert (view.date_policy, view.footer_policy, view.slide_number_policy) == policies


STATE_CASES = [
    # (shapes, date, date_mode, date_format, date_cache, footer, slide_number)
    ("", None, "off", None, None, None, False),
    (sp(4, "\u2039#\u203a", 'type="sldNum" idx="12"'), None, "off", None, None, None, True),
    (field_sp(4, "dt", "datetime4", "12/17/2026"), "auto", "automatic", "datetime4", "12/17/2026",
     None, False),
    (field_sp(4, "dt", "datetime", None), "auto", "automatic", "datetime", None, None, False),
    (field_sp(4, "dt", "slidenum", "7"), "Updated: 7", "fixed", None, None, None, False),
    (sp(4, None, 'type="dt"'), "", "fixed", None, None, None, False),
    (grp(5, sp(6, "First\nSecond", 'type="ftr"')) + sp(7, "Later", 'type="ftr"'),
     None, "off", None, None, "First\nSecond", False),
    (sp(4, "Body", 'type="body" idx="1"'), None, "off", None, None, None, False),
]


@pytest.mark.parametrize("shapes, date, mode, fmt, cache, footer, number", STATE_CASES)
def test_state_reads_the_slides_own_placeholders(shapes, date, mode, fmt, cache, footer, number):
    view = deck_with(shapes).slides[0].header_footer
    assert (view.date, view.date_mode, view.date_format, view.date_cache) == (date, mode, fmt, cache)
    assert view.date_present == (mode != "off")
    assert (view.footer, view.footer_present) == (footer, footer is not None)
    assert view.slide_number == view.slide_number_present == number
    owns = mode != "off" or footer is not None or number
    assert view.source == ("slide" if owns else view.policy_source)


# ---- setters ---------------------------------------------------------------

CHAR_ERROR = ("set the header and footer failed: invalid value: footer text holds U+0001 at "
              "character 2, a character XML 1.0 cannot carry")
AUTO_DATE = field_sp(4, "dt", "datetime4", "12/17/2026")


def slide_part(prs, number=1):
    return entries(prs.to_bytes())[f"ppt/slides/slide{number}.xml"].decode()


def view_state(view):
    return (view.date, view.date_format, view.footer, view.slide_number)


SETTER_CASES = [
    # (shapes, member, value, (date, date_format, footer, slide_number) after)
    ("", "footer", "Quarterly\nreview", (None, None, "Quarterly\nreview", False)),
    (sp(4, "Old", 'type="ftr"'), "footer", None, (None, None, None, False)),
    ("", "date", "auto", ("auto", "datetime1", None, False)),
    (AUTO_DATE, "date", "auto", ("auto", "datetime4", None, False)),
    ("", "date", "Auto", ("Auto", None, None, False)),
    ("", "date", "", ("", None, None, False)),
    (AUTO_DATE, "date", None, (None, None, None, False)),
    (AUTO_DATE, "date_format", "datetime", ("auto", "datetime", None, False)),
    (AUTO_DATE, "date_format", "datetime13", ("auto", "datetime13", None, False)),
    ("", "slide_number", True, (None, None, None, True)),
    (grp(5, sp(6, "\u2039#\u203a", 'type="sldNum"')), "slide_number", False, (None, None, None, False)),
]


@pytest.mark.parametrize("shapes, member, value, after", SETTER_CASES)
def test_setters_change_their_own_placeholder(shapes, member, value, after):
    prs = deck_with(shapes)
    view = prs.slides[0].header_footer
    revision = t.document_revision(prs)
    setattr(view, member, value)
    assert view_state(view) == after
    assert t.document_revision(prs) == revision + 1
    reopened = Presentation.from_bytes(prs.to_bytes()).slides[0].header_footer
    assert view_state(reopened) == after


def test_a_copied_placeholder_takes_a_fresh_id_and_the_layouts_place():
    prs = deck_with(sp(2, "Title", 'type="title"'))
    prs.slides[0].header_footer.footer = "Hello"
    xml = slide_part(prs)
    assert re.search(r'<p:cNvPr id="3" name="Footer Placeholder 3"', xml)
    layout = entries(prs.to_bytes())[LAYOUT].decode()
    # The copy keeps the layout's p:ph: type, size and idx.
    attributes = lambda text: dict(re.findall(r'(\w+)="([^"]*)"', re.search(r'<p:ph [^>]*type="ftr"[^>]*/>', text).group(0)))
    assert attributes(xml) == attributes(layout)


# The ids in use are those the slide held before the edit: a placeholder the
# same call removes keeps its id taken, and ids in either branch of
# alternate content count.
@pytest.mark.parametrize("shapes, edit, fresh", [
    ([field_sp(3, "dt", "datetime1")],
     lambda prs: prs.set_header_footer(footer="Hello", date=None, slide_number=False), "4"),
    ([alternate(shape_sp(3, "Choice"), shape_sp(4, "Fallback"))],
     lambda prs: prs.set_header_footer(footer="Hello", slide_number=False), "5"),
    ([alternate(shape_sp(3, "Choice"), shape_sp(4, "Fallback"))],
     lambda prs: setattr(prs.slides[0].header_footer, "footer", "Hello"), "5"),
], ids=["removed in the same call", "alternate content", "alternate content, one slide"])
def test_a_copied_placeholder_takes_an_id_no_shape_held(shapes, edit, fresh):
    prs = deck_with(sp(2, "Title", 'type="title"') + "".join(shapes))
    edit(prs)
    footer = re.search(r'<p:cNvPr id="(\d+)" name="Footer Placeholder', slide_part(prs))
    assert footer and footer.group(1) == fresh


@pytest.mark.parametrize("edit, ph_type, taken", [
    (lambda prs: setattr(prs.slides[0].header_footer, "footer", "Hello"), "ftr", "11"),
    (lambda prs: prs.set_header_footer(footer="Hello", slide_number=False), "ftr", "11"),
    (lambda prs: prs.set_header_footer(slide_number=True), "sldNum", "12"),
    (lambda prs: prs.set_header_footer(slide_number=False, date="1/1"), "dt", "10"),
])
def test_a_copied_placeholder_leaves_an_idx_the_slide_already_uses(edit, ph_type, taken):
    # A slide imported onto another layout keeps its own numbering: here its
    # body holds the idx of the layout's footer placeholder.
    prs = deck_with(sp(2, "Body text", f'idx="{taken}"'))
    edit(prs)
    assert [issue.kind for issue in prs.validate()] == []
    xml = slide_part(prs)
    assert re.search(rf'<p:ph idx="{taken}"/>', xml)
    copied = re.search(rf'<p:ph [^>]*type="{ph_type}"[^>]*/>', xml).group(0)
    assert "idx=" not in copied
    reopened = Presentation.from_bytes(prs.to_bytes())
    shape = next(s for s in reopened.slides[0].shapes if s.name.split()[0] in ("Footer", "Slide", "Date"))
    layout_twin = next(s for s in reopened.slides[0].slide_layout.shapes
                       if s.is_placeholder and s.placeholder_format.type == shape.placeholder_format.type)
    assert shape.effective_geometry() == layout_twin.effective_geometry()
    assert reopened.slides[0].shapes[0].text == "Body text"


SETTER_ERRORS = [
    # (shapes, member, value, exception, message)
    ("", "footer", "a\x01", quarn.QuarnError, CHAR_ERROR),
    ("", "date", "a\x01", quarn.QuarnError, CHAR_ERROR),
    (AUTO_DATE, "date_format", "datetime14", quarn.QuarnError,
     "set the header and footer failed: use datetime1 to datetime13"),
    (AUTO_DATE, "date_format", "Datetime1", quarn.QuarnError,
     "set the header and footer failed: use datetime1 to datetime13"),
    (sp(4, "1/1", 'type="dt"'), "date_format", "datetime2", ValueError,
     'the slide has no date field, set header_footer.date = "auto" first'),
    ("", "date_format", "datetime2", ValueError,
     'the slide has no date field, set header_footer.date = "auto" first'),
    (sp(4, "A", 'type="ftr"') + grp(5, sp(6, "B", 'type="ftr"')), "footer", None, quarn.QuarnError,
     "set the header and footer failed: duplicate slide footer placeholder"),
    ("", "footer", 5, TypeError, None),
    ("", "slide_number", 1, TypeError, None),
    ("", "date_format", None, TypeError, None),
]


@pytest.mark.parametrize("shapes, member, value, error, message", SETTER_ERRORS)
def test_setter_errors_leave_the_deck_unchanged(shapes, member, value, error, message):
    prs = deck_with(shapes)
    view = prs.slides[0].header_footer
    before, revision = prs.to_bytes(), t.document_revision(prs)
    with pytest.raises(error) as info:
        setattr(view, member, value)
    if message is not None:
        assert str(info.value) == message
    assert prs.to_bytes() == before and t.document_revision(prs) == revision


@pytest.mark.parametrize("shapes, member, value", [
    (sp(4, "Same", 'type="ftr"'), "footer", "Same"),
    ("", "footer", None),
    ("", "date", None),
    ("", "slide_number", False),
    (field_sp(4, "dt", "datetime4", "12/17", prefix=""), "date", "auto"),
    (field_sp(4, "dt", "datetime4", "12/17", prefix=""), "date_format", "datetime4"),
    (field_sp(4, "dt", "datetime1", "x", prefix=""), "date_format", "datetime"),
    (field_sp(4, "sldNum", "slidenum", "3"), "slide_number", True),
])
def test_setters_that_change_nothing_publish_nothing(shapes, member, value):
    prs = deck_with(shapes)
    before, revision = prs.to_bytes(), t.document_revision(prs)
    setattr(prs.slides[0].header_footer, member, value)
    assert t.document_revision(prs) == revision
    assert prs.to_bytes() == before


def test_setting_the_footer_keeps_a_dates_text_around_its_field():
    prs = deck_with(AUTO_DATE + sp(5, "\u2039#\u203a", 'type="sldNum"') + sp(6, "x", 'type="sldNum"'))
    view = prs.slides[0].header_footer
    view.footer = "Confidential"
    xml = slide_part(prs)
    assert "<a:t>Updated: </a:t>" in xml and FIELD_ID in xml
    # The duplicate slide numbers are not this setter's business either.
    assert xml.count('type="sldNum"') == 2
    assert (view.date, view.date_format, view.date_cache, view.footer) == (
        "auto", "datetime4", "12/17/2026", "Confidential")


def test_a_view_follows_its_slide_and_goes_stale_with_it():
    prs = Presentation.from_bytes(deck_bytes([SlideSpec(""), SlideSpec("")]))
    gone, moved = (s.header_footer for s in prs.slides)
    prs.slides.remove(prs.slides[0])
    for action in (lambda: gone.footer, lambda: setattr(gone, "footer", "x")):
        with pytest.raises(quarn.StaleElementError, match="SlideCollection.remove"):
            action()
    moved.footer = "y"  # the second slide's view now edits slide 0
    assert prs.slides[0].header_footer.footer == "y"


def test_views_stay_live_across_header_footer_edits():
    prs = deck_with("")
    slide = prs.slides[0]
    view = slide.header_footer
    view.slide_number = True
    prs.set_header_footer(footer="F")
    assert view.footer == "F" and view.slide_number
    assert slide.header_footer.footer == "F"


# ---- Presentation.set_header_footer ---------------------------------------

def template_deck():
    """The template with a title slide and a title-and-content slide, each
    with footer placeholders of its own."""
    return Presentation.from_bytes(deck_bytes([
        SlideSpec(sp(2, "Title", 'type="ctrTitle"') + sp(3, "Old", 'type="ftr"')
                  + sp(4, "9", 'type="sldNum"'), layout=1),
        SlideSpec(sp(2, "Title", 'type="title"') + sp(3, "Body", 'idx="1"')
                  + sp(4, "1/1/2026", 'type="dt"'), layout=2)]))


def hf_flags(xml):
    found = re.search(r"<p:hf\b[^>]*/?>", xml)
    if found is None:
        return None
    return {k: v for k, v in re.findall(r'(\w+)="(\w*)"', found.group(0))}


def test_set_header_footer_defaults_on_the_template():
    prs = template_deck()
    revision = t.document_revision(prs)
    assert prs.set_header_footer() is None
    assert t.document_revision(prs) == revision + 1
    title, content = (s.header_footer for s in prs.slides)
    assert view_state(title) == (None, None, None, False)
    assert view_state(content) == (None, None, None, True)
    parts = entries(prs.to_bytes())
    for name, data in parts.items():
        if name.startswith("ppt/slideLayouts/slideLayout") and name.endswith(".xml"):
            is_title = 'type="title"' in re.search(r"<p:sldLayout\b[^>]*>", data.decode()).group(0)
            expected = {"sldNum": "0" if is_title else "1", "ftr": "0", "dt": "0"}
            assert hf_flags(data.decode()) == expected, name
    assert hf_flags(parts[MASTER].decode()) == {"sldNum": "1", "ftr": "0", "dt": "0"}
    assert 'showSpecialPlsOnTitleSld="0"' in parts["ppt/presentation.xml"].decode()
    assert content.policy_source == "layout" and content.slide_number_policy is True

    # The same call again changes nothing and publishes nothing.
    before = prs.to_bytes()
    prs.set_header_footer()
    assert t.document_revision(prs) == revision + 1
    assert prs.to_bytes() == before


KEPT_GROUP = grp(5, stored_form(sp(6, "Kept")))


def refused_then_edited(prs):
    # Refused at the second slide, after the first was looked at; the next
    # edit of the first slide then writes it from what it holds.
    with pytest.raises(quarn.QuarnError, match="duplicate slide footer placeholder"):
        prs.set_header_footer(footer="New", slide_number=True)
    prs.slides[0].shapes.add_textbox(0, 0, 914400, 914400)


@pytest.mark.parametrize("edit, second", [
    (lambda prs: prs.set_header_footer(footer="New", slide_number=True), ""),
    (lambda prs: prs.set_header_footer(footer=None, slide_number=False), ""),
    (refused_then_edited, sp(3, "One", 'type="ftr"') + sp(4, "Two", 'type="ftr"')),
], ids=["copy-and-fill", "remove", "refused"])
def test_set_header_footer_keeps_the_bytes_of_the_shapes_it_leaves_alone(edit, second):
    prs = Presentation.from_bytes(deck_bytes([
        SlideSpec(KEPT_GROUP + sp(3, "Old", 'type="ftr"'), layout=2), SlideSpec(second, layout=2)]))
    edit(prs)
    written = entries(prs.to_bytes())["ppt/slides/slide1.xml"].decode()
    assert KEPT_GROUP in written


def test_set_header_footer_everything_and_title_slides_shown():
    prs = template_deck()
    prs.set_header_footer(footer="Team", date="auto", hide_on_title=False, date_format="datetime3",
                          date_cache="Dec 17")
    for view in (s.header_footer for s in prs.slides):
        assert (view.date, view.date_format, view.date_cache, view.footer, view.slide_number) == (
            "auto", "datetime3", "Dec 17", "Team", True)
    parts = entries(prs.to_bytes())
    assert "showSpecialPlsOnTitleSld" not in parts["ppt/presentation.xml"].decode()
    master = parts[MASTER].decode()
    assert hf_flags(master) == {"sldNum": "1", "ftr": "1", "dt": "1"}
    # Layouts and masters show the same footer and date in their own placeholders.
    for xml in (parts[LAYOUT].decode(), master):
        assert "<a:t>Team</a:t>" in xml and re.search(r'type="datetime3">(<a:rPr[^>]*/>)?<a:t>Dec 17</a:t>', xml)
    # Every field written has an id no other field of the package uses (the
    # template's own layouts share theirs, as decks often do).
    ids = [i for data in parts.values() for i in re.findall(rb'<a:fld id="(\{8C1E7A2B[^"]+)"', data)]
    assert len(ids) >= 2 + 11 + 1 and len(ids) == len(set(ids))
    assert prs.validate() == ()

    # A fixed date replaces the fields with text; the footer goes.
    prs.set_header_footer(date="Today")
    views = [s.header_footer for s in prs.slides]
    assert [(v.date, v.date_mode, v.footer) for v in views] == [(None, "off", None), ("Today", "fixed", None)]


SET_ERRORS = [
    # (kwargs, exception, message or parameter named in the note)
    ({"footer": "ab\x01"}, quarn.QuarnError, CHAR_ERROR.replace("character 2", "character 3")),
    ({"date": "auto", "date_cache": "a\x01"}, quarn.QuarnError, CHAR_ERROR),
    ({"date": "auto", "date_format": "datetime14"}, quarn.QuarnError,
     "set the header and footer failed: use datetime1 to datetime13"),
    ({"date": "auto", "date_format": "datetime0"}, quarn.QuarnError,
     "set the header and footer failed: use datetime1 to datetime13"),
    ({"slide_number": 1}, TypeError, "slide_number"),
    ({"footer": b"x"}, TypeError, "footer"),
    ({"hide_on_title": None}, TypeError, "hide_on_title"),
    ({"date_format": 3}, TypeError, "date_format"),
    ({"date_cache": 3}, TypeError, "date_cache"),
]


@pytest.mark.parametrize("kwargs, error, detail", SET_ERRORS)
def test_set_header_footer_refusals_change_nothing(kwargs, error, detail):
    prs = template_deck()
    before, revision = prs.to_bytes(), t.document_revision(prs)
    with pytest.raises(error) as info:
        prs.set_header_footer(**kwargs)
    if error is TypeError:
        assert any(detail in note for note in getattr(info.value, "__notes__", []))
    else:
        assert str(info.value) == detail
    assert prs.to_bytes() == before and t.document_revision(prs) == revision


def test_set_header_footer_dates_accepted_without_a_field():
    prs = template_deck()
    # A fixed date ignores the format; "datetime" alone is a valid format.
    prs.set_header_footer(date="Auto", date_format="nonsense")
    assert prs.slides[1].header_footer.date == "Auto"
    prs.set_header_footer(date="auto", date_format="datetime")
    assert prs.slides[1].header_footer.date_format == "datetime"


def test_layouts_whose_shapes_share_ids_take_the_deck_wide_setting():
    # LibreOffice writes layouts whose placeholders repeat a cNvPr id.
    data = deck_bytes([SlideSpec("")])
    layout = entries(data)[LAYOUT].decode()
    ids = re.findall(r'<p:cNvPr id="(\d+)"', layout)
    assert len(set(ids[1:])) >= 2
    twin = re.sub(r'(<p:cNvPr id=")%s"' % ids[2], r'\g<1>%s"' % ids[1], layout)
    prs = Presentation.from_bytes(rewrite(data, {LAYOUT: twin.encode()}))
    prs.set_header_footer(footer="Shared", slide_number=True)
    assert prs.slides[0].header_footer.footer == "Shared"
    assert Presentation.from_bytes(prs.to_bytes()).slides[0].header_footer.footer == "Shared"


def test_missing_templates_name_the_layout():
    data = deck_bytes([SlideSpec("")])
    parts = entries(data)
    strip = lambda xml: re.sub(r'<p:sp>(?:(?!</p:sp>).)*?type="ftr".*?</p:sp>', "", xml, flags=re.S)
    changed = rewrite(data, {LAYOUT: strip(parts[LAYOUT].decode()).encode(),
                             MASTER: strip(parts[MASTER].decode()).encode()})
    prs = Presentation.from_bytes(changed)
    with pytest.raises(quarn.QuarnError) as info:
        prs.set_header_footer(footer="x")
    assert str(info.value) == (
        'set the header and footer failed: layout "Title and Content" and its master have no footer '
        "placeholder to copy, add one to the master or layout first")
    prs.set_header_footer()  # without a footer the same deck is fine
    assert prs.slides[0].header_footer.slide_number


def test_a_slide_no_layout_reaches():
    data = deck_bytes([SlideSpec(sp(2, "x", 'type="title"'))])
    prs = Presentation.from_bytes(rewrite(data, {"ppt/slides/_rels/slide1.xml.rels": rels()}))
    view = prs.slides[0].header_footer
    before, revision = prs.to_bytes(), t.document_revision(prs)
    assert (view.footer, view.slide_number) == (None, False)  # the slide's own state still reads
    with pytest.raises(quarn.QuarnError, match="^read header/footer policy failed: slide layout is "
                                               "not reached from a master$"):
        view.policy_source
    with pytest.raises(quarn.QuarnError, match="^slide index 0 is out of range for 1 slides$"):
        view.footer = "x"
    with pytest.raises(quarn.XmlError, match=re.escape(
            "malformed PresentationML part /ppt/slides/slide1.xml: slide layout is not reached "
            "from a slide master")):
        prs.set_header_footer()
    assert prs.to_bytes() == before and t.document_revision(prs) == revision


@pytest.mark.parametrize("kwargs", [
    {"footer": "Team", "date": "auto"},
    {"footer": "Two\nlines", "date": "auto", "date_format": "datetime7", "date_cache": "7 Dec"},
    {"slide_number": False, "date": "17/12/2026", "hide_on_title": False},
])
def test_a_repeated_call_publishes_nothing(kwargs):
    prs = template_deck()
    prs.set_header_footer(**kwargs)
    before, revision = prs.to_bytes(), t.document_revision(prs)
    prs.set_header_footer(**kwargs)
    assert t.document_revision(prs) == revision and prs.to_bytes() == before


def linked_footer_deck():
    """A slide whose footer carries a picture fill, a click link and a
    linked run, and whose slide number shares nothing with it."""
    from export_decks import png

    prs = Presentation()
    prs.slides.add_slide(prs.slide_layouts[1])
    prs.set_header_footer(slide_number=True, footer="F")
    shapes = list(prs.slides[0].shapes)
    footer = next(s for s in shapes if "Footer" in s.name)
    footer.click_action.hyperlink.address = "https://example.com/click"
    footer.fill.picture(png(colour=(1, 2, 3)))
    footer.text_frame.paragraphs[0].runs[0].hyperlink.address = "https://example.com/run"
    next(s for s in shapes if "Slide Number" in s.name).fill.picture(png(colour=(4, 5, 6)))
    return prs


@pytest.mark.parametrize("edit, gone, kept", [
    (lambda prs: prs.set_header_footer(slide_number=True, footer=None), {"click", "run"}, 1),
    (lambda prs: setattr(prs.slides[0].header_footer, "footer", None), {"click", "run"}, 1),
    # Refilled, the footer keeps its fill, its click link and the first run's
    # formatting, link included: nothing goes.
    (lambda prs: prs.set_header_footer(slide_number=True, footer="New"), set(), 2),
    (lambda prs: setattr(prs.slides[0].header_footer, "footer", "New"), set(), 2),
], ids=["deck-remove", "slide-remove", "deck-refill", "slide-refill"])
def test_a_footer_edit_drops_the_relationships_only_its_placeholder_named(edit, gone, kept):
    prs = linked_footer_deck()
    edit(prs)
    assert prs.validate() == ()
    parts = entries(Presentation.from_bytes(prs.to_bytes()).to_bytes())
    rels = parts["ppt/slides/_rels/slide1.xml.rels"].decode()
    for link in ("click", "run"):
        assert (f"example.com/{link}" in rels) == (link not in gone), link
    assert len([name for name in parts if name.startswith("ppt/media/")]) == kept
