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
