"""Theme views of a master (name, fonts, colours) and Presentation.apply_theme,
over the template, hand-edited theme parts and decks of the corpus."""

import io
import re
import xml.etree.ElementTree as ET
import zipfile

import pytest

import quarn
from quarn import Presentation
from quarn import _quarn_testing as t
from quarn.dml.color import RGBColor

from package_entries import entries, rewrite
from slide_decks import REL, SlideSpec, deck_bytes
from test_presentation_corpus import CORPUS

THEME = "ppt/theme/theme1.xml"
A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
P = "{http://schemas.openxmlformats.org/presentationml/2006/main}"
SLOTS = ("dk1", "lt1", "dk2", "lt2", "accent1", "accent2", "accent3", "accent4",
         "accent5", "accent6", "hlink", "folHlink")


def template_theme():
    return entries(Presentation().to_bytes())[THEME].decode()


def with_theme(edit):
    """The template whose first theme part went through `edit` (text to text)."""
    data = Presentation().to_bytes()
    return Presentation.from_bytes(rewrite(data, {THEME: edit(template_theme()).encode()}))


def with_slot(slot, colour_xml):
    return with_theme(lambda xml: re.sub(
        f"<a:{slot}>.*?</a:{slot}>", f"<a:{slot}>{colour_xml}</a:{slot}>", xml, flags=re.S))


def theme_bytes(prs, name=THEME):
    return entries(prs.to_bytes())[name]


def corpus(name):
    path = CORPUS / name
    if not path.exists():
        pytest.skip(f"no {name} in the corpus")
    return path


def test_template_theme_reads_as_written():
    theme = Presentation().slide_master.theme
    root = ET.fromstring(template_theme())
    assert theme.name == root.get("name")
    font_scheme = root.find(f"{A}themeElements/{A}fontScheme")
    for collection, view in (("majorFont", theme.fonts.major), ("minorFont", theme.fonts.minor)):
        node = font_scheme.find(A + collection)
        assert (view.latin, view.east_asian, view.complex_script) == tuple(
            node.find(A + tag).get("typeface") for tag in ("latin", "ea", "cs"))
    colors = theme.colors
    assert colors.keys() == SLOTS and tuple(colors) == SLOTS and len(colors) == 12
    assert "accent1" in colors and "Accent1" not in colors
    scheme = root.find(f"{A}themeElements/{A}clrScheme")
    for slot in SLOTS:
        colour = scheme.find(A + slot)[0]
        digits = colour.get("lastClr") or colour.get("val")
        assert colors[slot] == RGBColor.from_string(digits), slot
    with pytest.raises(KeyError):
        colors["Accent1"]


@pytest.mark.parametrize("colour_xml, expected", [
    ('<a:srgbClr val="FF8040"><a:lumMod val="0"/></a:srgbClr>', RGBColor(0, 0, 0)),
    ('<a:srgbClr val="204060"><a:lumMod val="0"/><a:lumOff val="100000"/></a:srgbClr>',
     RGBColor(255, 255, 255)),
    ('<a:sysClr val="windowText" lastClr="102030"/>', RGBColor(0x10, 0x20, 0x30)),
    ('<a:sysClr val="windowText"/>', None),
    ('<a:schemeClr val="accent2"/>', None),
    ('<a:prstClr val="red"/>', None),
])
def test_colour_slots_read_concrete_or_none(colour_xml, expected):
    assert with_slot("dk2", colour_xml).slide_master.theme.colors["dk2"] == expected


def test_colour_assignment_rewrites_the_slot():
    prs = with_slot("accent1", '<a:srgbClr val="000000"><a:lumMod val="50000"/></a:srgbClr>')
    colors = prs.slide_master.theme.colors
    colors["accent1"] = "#0a0b0c"
    assert colors["accent1"] == RGBColor(10, 11, 12)
    xml = theme_bytes(prs).decode()
    assert re.search(r'<a:accent1><a:srgbClr val="0A0B0C"\s*>\s*</a:srgbClr></a:accent1>', xml)

    prs = with_slot("lt2", '<a:sysClr val="window" lastClr="FFFFFF"/>')
    prs.slide_master.theme.colors["lt2"] = RGBColor(1, 2, 3)
    assert ('<a:lt2><a:srgbClr xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
            'val="010203"/></a:lt2>') in theme_bytes(prs).decode()


@pytest.mark.parametrize("key, value, slot_xml, error, message", [
    ("nope", "00FF00", None, quarn.QuarnError, "edit theme color failed: unknown theme color slot"),
    ("nope", "00FF0", None, ValueError, "six ASCII hexadecimal digits"),
    ("dk1", "00FF00", '<a:sysClr val="windowText"><a:alpha val="1"/></a:sysClr>', quarn.QuarnError,
     "changing the color type would discard opaque source"),
    ("dk1", "00FF00", '<a:sysClr val="windowText" lastClr="000000" x="1"/>', quarn.QuarnError,
     "changing the color type would discard opaque source"),
    ("dk1", "00FF00", '<a:srgbClr val="000000"><a:tint val="1" foo="2"/></a:srgbClr>',
     quarn.QuarnError, "color transform contains opaque attributes"),
])
def test_colour_assignment_errors_change_nothing(key, value, slot_xml, error, message):
    prs = with_slot("dk1", slot_xml) if slot_xml else Presentation()
    before, revision = prs.to_bytes(), t.document_revision(prs)
    with pytest.raises(error, match=re.escape(message)):
        prs.slide_master.theme.colors[key] = value
    assert prs.to_bytes() == before and t.document_revision(prs) == revision
    with pytest.raises(NotImplementedError, match="can't delete item"):
        del prs.slide_master.theme.colors["dk1"]


def test_which_setters_publish_without_a_change():
    prs = Presentation()
    theme = prs.slide_master.theme
    before = theme_bytes(prs)
    # (setter, publishes a revision although nothing changes)
    cases = [
        (lambda: setattr(theme, "name", theme.name), False),
        (lambda: setattr(theme.fonts.major, "latin", theme.fonts.major.latin), True),
        (lambda: theme.colors.__setitem__("accent1", theme.colors["accent1"]), True),
    ]
    for setter, publishes in cases:
        revision = t.document_revision(prs)
        setter()
        assert t.document_revision(prs) == revision + (1 if publishes else 0)
        assert theme_bytes(prs) == before


@pytest.mark.parametrize("name", ['Brand & "Co" <1>', "tab\there", "line\nfeed", ""])
def test_theme_name_round_trip(name):
    prs = with_theme(lambda xml: xml.replace(' name="Office Theme"', ""))
    theme = prs.slide_master.theme
    assert theme.name is None
    theme.name = name
    assert theme.name == name
    reopened = Presentation.from_bytes(prs.to_bytes()).slide_master.theme
    assert reopened.name == name
    assert ET.fromstring(theme_bytes(prs)).get("name") == name


def test_theme_text_refusals():
    prs = Presentation()
    theme = prs.slide_master.theme
    with pytest.raises(quarn.QuarnError, match=re.escape(
            "edit theme name failed: invalid value: theme name holds U+0001 at character 2, "
            "a character XML 1.0 cannot carry")):
        theme.name = "a\x01"
    with pytest.raises(quarn.QuarnError, match="typeface contains a control character"):
        theme.fonts.minor.latin = "a\tb"
    with pytest.raises(TypeError):
        theme.name = 3
    # A theme the reader refuses fails every view, the fonts included.
    no_cs = with_theme(lambda xml: xml.replace('<a:cs typeface=""/>', "", 1))
    with pytest.raises(quarn.XmlError, match=re.escape("malformed PresentationML part /ppt/theme/theme1.xml")):
        no_cs.slide_master.theme.fonts
    theme.fonts.minor.east_asian = 'Ming & "Song"'
    assert theme.fonts.minor.east_asian == 'Ming & "Song"'


def test_theme_views_stay_live_across_edits():
    prs = Presentation()
    colors = prs.slide_master.theme.colors
    prs.slide_master.theme.colors["hlink"] = "123456"
    assert colors["hlink"] == RGBColor(0x12, 0x34, 0x56)


# ---- apply_theme ----------------------------------------------------------------


def scheme_elements(data, theme=THEME):
    root = ET.fromstring(entries(data)[theme])
    elements = root.find(A + "themeElements")
    return [ET.tostring(elements.find(A + name)) for name in ("clrScheme", "fontScheme", "fmtScheme")]


def theme_package(accent1="123456", fill=None, theme_rels=None):
    """A package holding nothing but a theme (the template's, with accent1
    changed, `fill` as the first background fill style and `theme_rels` as
    the theme's relationships part)."""
    theme = re.sub(r'<a:accent1>.*?</a:accent1>',
                   f'<a:accent1><a:srgbClr val="{accent1}"/></a:accent1>', template_theme(), flags=re.S)
    if fill is not None:
        theme = theme.replace("<a:bgFillStyleLst>", "<a:bgFillStyleLst>" + fill, 1)
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        archive.writestr("[Content_Types].xml",
                         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                         '<Default Extension="xml" ContentType="application/xml"/>'
                         '<Override PartName="/theme/theme1.xml" ContentType="application/vnd.'
                         'openxmlformats-officedocument.theme+xml"/></Types>')
        archive.writestr("_rels/.rels",
                         '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                         f'<Relationship Id="rId1" Type="{REL}theme" Target="theme/theme1.xml"/></Relationships>')
        archive.writestr("theme/theme1.xml", theme)
        if theme_rels is not None:
            archive.writestr("theme/_rels/theme1.xml.rels",
                             '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                             f'relationships">{theme_rels}</Relationships>')
    return out.getvalue()


BLIP = ('<a:blipFill xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
        '<a:blip r:embed="rId5"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>')


@pytest.mark.parametrize("theme_rels, message", [
    (None, "missing selected scheme relationship rId5"),
    (f'<Relationship Id="rId5" Type="{REL}image" Target="http://example.com/a.png" TargetMode="External"/>',
     f"unsupported selected scheme relationship rId5: {REL}image"),
    (f'<Relationship Id="rId5" Type="{REL}chart" Target="../charts/chart1.xml"/>',
     f"unsupported selected scheme relationship rId5: {REL}chart"),
])
def test_scheme_relationships_that_cannot_be_carried(theme_rels, message):
    prs = Presentation()
    before, revision = prs.to_bytes(), t.document_revision(prs)
    with pytest.raises(quarn.XmlError, match=re.escape(message)):
        prs.apply_theme(theme_package(fill=BLIP, theme_rels=theme_rels))
    assert prs.to_bytes() == before and t.document_revision(prs) == revision


def test_every_master_needs_a_theme():
    data = Presentation().to_bytes()
    rels = "ppt/slideMasters/_rels/slideMaster1.xml.rels"
    without = re.sub(r'<Relationship [^>]*relationships/theme"[^>]*/>', "", entries(data)[rels].decode())
    prs = Presentation.from_bytes(rewrite(data, {rels: without.encode()}))
    before = prs.to_bytes()
    with pytest.raises(quarn.XmlError, match="master has no theme relationship"):
        prs.apply_theme(theme_package())
    assert prs.to_bytes() == before


def test_theme_package_applies_and_refuses_inventories(tmp_path):
    prs = Presentation()
    name = prs.slide_master.theme.name
    revision = t.document_revision(prs)
    prs.apply_theme(theme_package("ABCDEF"))
    assert t.document_revision(prs) == revision + 1
    assert prs.slide_master.theme.colors["accent1"] == RGBColor(0xAB, 0xCD, 0xEF)
    assert prs.slide_master.theme.name == name
    path = tmp_path / "brand.thmx"
    path.write_bytes(theme_package("010101"))
    prs.apply_theme(str(path))
    assert prs.slide_master.theme.colors["accent1"] == RGBColor(1, 1, 1)
    before = prs.to_bytes()
    for kwargs in ({"import_masters": True}, {"source_master": 0}, {"layout_map": [(0, 0)]}):
        with pytest.raises(quarn.QuarnError, match="a theme package has no master or layout inventory"):
            prs.apply_theme(theme_package(), **kwargs)
    with pytest.raises(TypeError):
        prs.apply_theme(bytearray(theme_package()))
    with pytest.raises(OSError):
        prs.apply_theme(str(tmp_path / "missing.thmx"))
    assert prs.to_bytes() == before


def test_two_master_source_needs_a_choice():
    source = corpus("stress022.pptx").read_bytes()
    masters = list(Presentation.from_bytes(source).slide_masters)
    if len(masters) != 2:
        pytest.skip("stress022.pptx no longer has two masters")
    prs = Presentation()
    before = prs.to_bytes()
    for kwargs in ({}, {"source_master": 2}):
        with pytest.raises(quarn.QuarnError, match="apply theme failed: select exactly one source master"):
            prs.apply_theme(source, **kwargs)
    assert prs.to_bytes() == before
    prs.apply_theme(source, source_master=1)
    second = masters[1].theme
    applied = prs.slide_master.theme
    assert [applied.colors[s] for s in SLOTS] == [second.colors[s] for s in SLOTS]
    assert applied.fonts.major.latin == second.fonts.major.latin
    assert applied.name == "Office Theme"


def test_picture_fill_scheme_applied_twice_keeps_one_image():
    source = corpus("keyframes.pptx").read_bytes()
    prs = Presentation()
    prs.apply_theme(source)
    first = prs.to_bytes()
    prs.apply_theme(source)
    assert prs.to_bytes() == first
    parts = entries(first)
    rels = ET.fromstring(parts["ppt/theme/_rels/theme1.xml.rels"])
    images = [r for r in rels if r.get("Type") == REL + "image"]
    assert len(images) == 1
    media = [name for name in parts if name.startswith("ppt/media/")]
    assert media == ["ppt/media/" + images[0].get("Target").rsplit("/", 1)[1]]
    assert scheme_elements(first)[2] != scheme_elements(Presentation().to_bytes())[2]
    # A different scheme afterwards drops the image with its relationship.
    prs.apply_theme(theme_package())
    parts = entries(prs.to_bytes())
    assert not [name for name in parts if name.startswith("ppt/media/")]
    assert "ppt/theme/_rels/theme1.xml.rels" not in parts or not [
        r for r in ET.fromstring(parts["ppt/theme/_rels/theme1.xml.rels"])
        if r.get("Type") == REL + "image"]


# The schemes a theme takes from another part are copies made to stand
# alone; where they land, the destination binds the same prefixes, which
# the copies then do not declare again. A deck given its own theme back
# keeps its theme part byte for byte.
@pytest.mark.parametrize("name", ["aptia.pptx", "keyframes.pptx", "backgrounds.pptx"])
def test_a_decks_own_theme_applied_again_leaves_its_theme_part(name):
    source = corpus(name).read_bytes()
    prs = Presentation.from_bytes(source)
    before = entries(prs.to_bytes())
    prs.apply_theme(source)
    after = entries(prs.to_bytes())
    assert after == before
    applied = Presentation()
    applied.apply_theme(source)
    theme = entries(applied.to_bytes())["ppt/theme/theme1.xml"].decode()
    assert re.findall(r"<a:(?:clr|font|fmt)Scheme [^>]*xmlns", theme) == []


def listed_ids(data):
    parts = entries(data)
    main = ET.fromstring(parts["ppt/presentation.xml"])
    masters = [int(m.get("id")) for m in main.iter(P + "sldMasterId")]
    layouts = []
    for name, value in parts.items():
        if re.fullmatch(r"ppt/slideMasters/slideMaster\d+\.xml", name):
            layouts += [int(l.get("id")) for l in ET.fromstring(value).iter(P + "sldLayoutId")]
    return masters, layouts


def test_template_into_template_imports_a_master():
    prs = Presentation()
    layouts, masters = prs.slide_layouts, prs.slide_masters
    prs.apply_theme(Presentation().to_bytes(), import_masters=True)
    assert len(prs.slide_layouts) == 22 and len(prs.slide_masters) == 2
    master_ids, layout_ids = listed_ids(prs.to_bytes())
    every = master_ids + layout_ids
    assert len(set(every)) == len(every) == 24
    old_largest = max(listed_ids(Presentation().to_bytes())[1])
    assert sorted(layout_ids)[11:] == list(range(old_largest + 1, old_largest + 12))
    assert master_ids[1] == old_largest + 12
    for stale in (layouts, masters):
        with pytest.raises(quarn.StaleElementError, match="Presentation.apply_theme"):
            len(stale)
    reopened = Presentation.from_bytes(prs.to_bytes())
    assert [l.name for l in reopened.slide_layouts[11:]] == [l.name for l in reopened.slide_layouts[:11]]
    assert reopened.slide_masters[1].slide_layouts == tuple(reopened.slide_layouts[11:])


def test_layout_map_moves_slides_onto_imported_layouts():
    data = deck_bytes([SlideSpec(layout=1), SlideSpec(layout=2), SlideSpec(layout=2)])
    prs = Presentation.from_bytes(data)
    before, revision = prs.to_bytes(), t.document_revision(prs)
    for kwargs, message in (
            ({"layout_map": [(0, 0)]}, "layout mapping requires imported masters"),
            ({"import_masters": True, "layout_map": [(0, 0), (0, 1)]},
             "layout map has a duplicate or out-of-range owner"),
            ({"import_masters": True, "layout_map": [(11, 0)]},
             "layout map has a duplicate or out-of-range owner"),
            ({"import_masters": True, "layout_map": [(0, 11)]},
             "layout map has a duplicate or out-of-range owner")):
        with pytest.raises(quarn.QuarnError, match=re.escape("apply theme failed: " + message)):
            prs.apply_theme(Presentation().to_bytes(), **kwargs)
    assert prs.to_bytes() == before and t.document_revision(prs) == revision
    prs.apply_theme(Presentation().to_bytes(), import_masters=True, layout_map=[(1, 5), (0, 1)])
    layouts = list(prs.slide_layouts)
    assert [layouts.index(s.slide_layout) for s in prs.slides] == [12, 16, 16]
    assert [s.slide_layout.slide_master for s in prs.slides] == [prs.slide_masters[1]] * 3


@pytest.mark.parametrize("kwargs, error, parameter", [
    ({"layout_map": "ab"}, TypeError, "layout_map"),
    ({"layout_map": [(0,)]}, TypeError, "layout_map"),
    ({"layout_map": [[0, 0]]}, TypeError, "layout_map"),
    ({"layout_map": [(0, -1)]}, OverflowError, "layout_map"),
    ({"source_master": -1}, OverflowError, "source_master"),
    ({"import_masters": 1}, TypeError, "import_masters"),
])
def test_apply_theme_argument_conversions(kwargs, error, parameter):
    prs = Presentation()
    revision = t.document_revision(prs)
    with pytest.raises(error) as info:
        prs.apply_theme(Presentation().to_bytes(), **kwargs)
    assert any(parameter in note for note in getattr(info.value, "__notes__", []))
    assert t.document_revision(prs) == revision


def test_theme_views_of_a_master_without_theme():
    data = Presentation().to_bytes()
    rels = "ppt/slideMasters/_rels/slideMaster1.xml.rels"
    without = re.sub(r'<Relationship [^>]*relationships/theme"[^>]*/>', "", entries(data)[rels].decode())
    theme = Presentation.from_bytes(rewrite(data, {rels: without.encode()})).slide_master.theme
    message = re.escape("malformed PresentationML part /ppt/slideMasters/slideMaster1.xml: "
                        "slide master has no theme relationship")
    for read in (lambda: theme.name, lambda: theme.fonts, lambda: theme.colors):
        with pytest.raises(quarn.XmlError, match=message):
            read()
    with pytest.raises(quarn.XmlError, match="master has no theme relationship"):
        theme.name = "x"
