"""Slide.header_footer: the placeholders a slide owns and the p:hf policy it
inherits from its layout or master."""

import pytest

from quarn import Presentation

from package_entries import entries, rewrite
from slide_decks import SlideSpec, deck_bytes, grp, sp

LAYOUT = "ppt/slideLayouts/slideLayout2.xml"
MASTER = "ppt/slideMasters/slideMaster1.xml"
FIELD_ID = "{B1A2C3D4-0000-4000-8000-000000000001}"


def field_sp(shape_id, ph_type, field_type, text=None):
    """A placeholder whose one paragraph holds one a:fld."""
    shown = "" if text is None else f"<a:t>{text}</a:t>"
    return (f'<p:sp><p:nvSpPr><p:cNvPr id="{shape_id}" name="Field {shape_id}"/><p:cNvSpPr/>'
            f'<p:nvPr><p:ph type="{ph_type}"/></p:nvPr></p:nvSpPr><p:spPr/>'
            f'<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>Updated: </a:t></a:r>'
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
