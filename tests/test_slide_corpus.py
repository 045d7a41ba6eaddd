"""Every deck of the shared corpus that opens lists its slides, layouts,
masters and notes as its package says, read independently with zipfile."""

import io
import posixpath
import xml.etree.ElementTree as ET
import zipfile

import pytest

from test_presentation_corpus import DECKS, opened

P = "{http://schemas.openxmlformats.org/presentationml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PR = "{http://schemas.openxmlformats.org/package/2006/relationships}"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


class Package:
    def __init__(self, data):
        self.zip = zipfile.ZipFile(io.BytesIO(data))
        self.names = {name.lower(): name for name in self.zip.namelist()}

    def read(self, part):
        return self.zip.read(self.names[part.lstrip("/").lower()])

    def rels(self, part):
        folder, file = posixpath.split(part.lstrip("/"))
        name = posixpath.join(folder, "_rels", file + ".rels").lower()
        if name not in self.names:
            return []
        root = ET.fromstring(self.zip.read(self.names[name]))
        out = []
        for r in root.iter(PR + "Relationship"):
            external = (r.get("TargetMode") or "").lower() == "external"
            target = r.get("Target")
            if not external:
                target = posixpath.normpath(posixpath.join("/" + folder, target)) \
                    if not target.startswith("/") else target
            out.append((r.get("Id"), r.get("Type"), target, external))
        return out

    def first(self, part, kind):
        return next((r for r in self.rels(part) if r[1] == REL + kind), None)


@pytest.mark.skipif(not DECKS, reason="no deck corpus")
@pytest.mark.parametrize("path", DECKS, ids=[deck.name for deck in DECKS])
def test_corpus_slides_layouts_masters_and_notes(path):
    deck = opened(path)
    if deck is None:
        return
    package = Package(path.read_bytes())
    main = ET.fromstring(package.read("/ppt/presentation.xml"))
    listed = main.find(P + "sldIdLst")
    ids = [int(s.get("id")) for s in listed.iter(P + "sldId")] if listed is not None else []
    slides = list(deck.slides)
    assert [s.slide_id for s in slides] == ids

    main_rels = {r[0]: r[2] for r in package.rels("/ppt/presentation.xml")}
    slide_parts = [main_rels[s.get(R + "id")] for s in listed.iter(P + "sldId")] if ids else []
    for slide, part in zip(slides, slide_parts):
        target = package.first(part, "slideLayout")[2]
        expected = ET.fromstring(package.read(target)).find(P + "cSld").get("name")
        assert slide.slide_layout.name == expected
        assert slide.has_notes_slide == (package.first(part, "notesSlide") is not None)
        text = slide.notes_text
        assert (text is not None) == slide.has_notes_slide
        slide.transition.type  # reads without raising

    layouts = list(deck.slide_layouts)
    owners = [0] * len(layouts)
    for master in deck.slide_masters:
        for layout in master.slide_layouts:
            position = deck.slide_layouts.index(layout)
            owners[position] += 1
            assert layouts[position] == layout
            assert layout.slide_master == master
    assert owners == [1] * len(layouts)
    assert [layout.name for layout in deck.slide_layouts] == [layout.name for layout in layouts]


A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
SLOTS = ("dk1", "lt1", "dk2", "lt2", "accent1", "accent2", "accent3", "accent4",
         "accent5", "accent6", "hlink", "folHlink")


def expected_colour(slot):
    """The slot's colour when the XML alone fixes it without transforms,
    else the string "any"; None when it cannot be made concrete."""
    colour = slot[0] if len(slot) else None
    if colour is None:
        return "any"
    if len(colour):
        return "any"  # transforms: resolved by the engine, not restated here
    if colour.tag == A + "srgbClr":
        return colour.get("val", "").upper()
    if colour.tag == A + "sysClr":
        return colour.get("lastClr", "").upper() or None
    return None if colour.tag in (A + "schemeClr", A + "prstClr") else "any"


@pytest.mark.skipif(not DECKS, reason="no deck corpus")
@pytest.mark.parametrize("path", DECKS, ids=[deck.name for deck in DECKS])
def test_corpus_themes_and_header_footer(path):
    deck = opened(path)
    if deck is None:
        return
    package = Package(path.read_bytes())
    main_rels = {r[0]: r[2] for r in package.rels("/ppt/presentation.xml")}
    main = ET.fromstring(package.read("/ppt/presentation.xml"))
    master_parts = [main_rels[m.get(R + "id")] for m in main.iter(P + "sldMasterId")]
    for master, part in zip(deck.slide_masters, master_parts):
        theme_rel = package.first(part, "theme")
        root = ET.fromstring(package.read(theme_rel[2]))
        theme = master.theme
        assert theme.name == root.get("name")
        fonts = root.find(f"{A}themeElements/{A}fontScheme")
        for collection, view in (("majorFont", theme.fonts.major), ("minorFont", theme.fonts.minor)):
            node = fonts.find(A + collection)
            for tag, value in (("latin", view.latin), ("ea", view.east_asian),
                               ("cs", view.complex_script)):
                element = node.find(A + tag)
                assert value == (element.get("typeface", "") if element is not None else "")
        scheme = root.find(f"{A}themeElements/{A}clrScheme")
        colors = theme.colors
        assert tuple(colors) == SLOTS
        for slot in SLOTS:
            expected = expected_colour(scheme.find(A + slot))
            got = colors[slot]
            if expected == "any":
                continue
            assert (str(got) if got is not None else None) == expected, slot
    listed = main.find(P + "sldIdLst")
    slide_parts = [main_rels[s.get(R + "id")] for s in listed.iter(P + "sldId")] if listed is not None else []
    for slide, part in zip(deck.slides, slide_parts):
        view = slide.header_footer
        state = (view.date, view.date_mode, view.date_format, view.date_cache, view.footer,
                 view.slide_number, view.date_present, view.footer_present)
        assert view.date_mode in ("off", "fixed", "automatic"), state
        assert view.source in ("slide", view.policy_source)
        layout_hf = ET.fromstring(package.read(package.first(part, "slideLayout")[2])).find(P + "hf")
        if layout_hf is not None:
            assert view.policy_source == "layout"
            assert (view.date_policy, view.footer_policy, view.slide_number_policy) == tuple(
                flag(layout_hf.get(name)) for name in ("dt", "ftr", "sldNum"))
        else:
            assert view.policy_source in ("master", "absent")


def flag(value):
    return None if value is None else value in ("1", "true")
