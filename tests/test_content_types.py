"""Every entry a deck is written with has a content type, and no Override
names an entry that is not there: also in decks that give each
relationship part its own Override instead of a Default for "rels"."""

import re
import shutil
import subprocess

import pytest

import quarn
from quarn import Presentation

from package_entries import entries, rewrite
from test_chart_members import Data

RELS_TYPE = "application/vnd.openxmlformats-package.relationships+xml"
RELS_DEFAULT = re.compile(r'<Default Extension="rels" ContentType="[^"]*"/>')


def declared(data):
    """(Defaults by lower-case extension, Overrides by lower-case part name)."""
    types = entries(data)["[Content_Types].xml"].decode()
    defaults = {e.lower(): t for e, t in re.findall(r'<Default Extension="([^"]*)" ContentType="([^"]*)"', types)}
    overrides = {n.lower(): t for n, t in re.findall(r'<Override PartName="([^"]*)" ContentType="([^"]*)"', types)}
    return defaults, overrides


def uncovered_and_dangling(data):
    """Entries without a content type, and Overrides naming no entry."""
    defaults, overrides = declared(data)
    names = [name for name in entries(data) if name != "[Content_Types].xml"]
    uncovered = [name for name in names
                 if "/" + name.lower() not in overrides and name.rsplit(".", 1)[-1].lower() not in defaults]
    present = {"/" + name.lower() for name in names}
    return sorted(uncovered), sorted(name for name in overrides if name not in present)


def rels_by_override(data, leave_out=(), extra=(), spelling=None):
    """The package with its "rels" Default replaced by one Override per
    relationship part, but for those in `leave_out`, and with Overrides for
    the names in `extra` added; `spelling` maps an entry name to the part
    name its Override is written with."""
    parts = entries(data)
    names = [name for name in parts if name.endswith(".rels") and name not in leave_out] + list(extra)
    spelt = [(spelling or {}).get(name, "/" + name) for name in names]
    overrides = "".join(f'<Override PartName="{name}" ContentType="{RELS_TYPE}"/>' for name in spelt)
    types = parts["[Content_Types].xml"].decode()
    assert RELS_DEFAULT.search(types)
    types = RELS_DEFAULT.sub("", types).replace("</Types>", overrides + "</Types>")
    return rewrite(data, {"[Content_Types].xml": types.encode()})


def one_slide_with_notes(text):
    prs = Presentation()
    prs.slides.add_slide(prs.slide_layouts[1]).notes_slide.notes_text_frame.text = text
    return prs


def recoloured(data):
    """The deck with a theme, and so a master, of its own."""
    theme = entries(data)["ppt/theme/theme1.xml"]
    changed = theme.replace(b'<a:accent1><a:srgbClr val="4472C4"/>', b'<a:accent1><a:srgbClr val="C00000"/>')
    assert changed != theme
    return rewrite(data, {"ppt/theme/theme1.xml": changed})


def edited_deck():
    """From the template with one slide, written with an Override per
    relationship part: a slide with a chart added, a slide with notes
    imported with its own master, layout and the notes master the deck
    lacked, the slide the deck had removed."""
    base = Presentation()
    base.slides.add_slide(base.slide_layouts[1])
    prs = Presentation.from_bytes(rels_by_override(base.to_bytes()))
    slide = prs.slides.add_slide(prs.slide_layouts[6])
    slide.shapes.add_chart(51, 914400, 914400, 4000000, 3000000, Data((["A", "B"], [("S", [1.0, 2.0])], None)))
    source = Presentation.from_bytes(recoloured(one_slide_with_notes("imported").to_bytes()))
    prs.slides.import_slides(source, keep_source_formatting=True)
    prs.slides.remove(prs.slides[0])
    return prs


def test_edits_give_every_written_part_a_content_type(tmp_path):
    prs = edited_deck()
    assert prs.validate() == ()
    target = tmp_path / "deck.pptx"
    prs.save(target)
    data = target.read_bytes()
    assert uncovered_and_dangling(data) == ([], [])
    names = entries(data)
    # The relationship parts the edits wrote are all there to be covered.
    for part in ("ppt/slides/_rels/slide2.xml.rels", "ppt/charts/_rels/chart1.xml.rels",
                 "ppt/slides/_rels/slide3.xml.rels", "ppt/notesSlides/_rels/notesSlide1.xml.rels",
                 "ppt/notesMasters/_rels/notesMaster1.xml.rels",
                 "ppt/slideLayouts/_rels/slideLayout12.xml.rels",
                 "ppt/slideMasters/_rels/slideMaster2.xml.rels"):
        assert part in names
    assert not any(name.startswith("ppt/slides/_rels/slide1.") for name in names)
    # The new relationship parts take the Default; the deck's own Overrides stay.
    defaults, overrides = declared(data)
    assert defaults["rels"] == RELS_TYPE
    assert overrides["/_rels/.rels"] == RELS_TYPE
    reopened = Presentation(target)
    assert reopened.validate() == ()
    assert [s.has_notes_slide for s in reopened.slides] == [False, True]
    assert reopened.slides[1].notes_slide.notes_text_frame.text == "imported"


def test_libreoffice_reads_the_edited_deck(tmp_path):
    if not (shutil.which("soffice") and shutil.which("pdftotext")):
        pytest.skip("LibreOffice or pdftotext is not installed")
    target = tmp_path / "deck.pptx"
    edited_deck().save(target)
    subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", str(tmp_path), str(target)],
                   check=True, capture_output=True, timeout=300)
    pages = subprocess.run(["pdfinfo", str(tmp_path / "deck.pdf")], capture_output=True, text=True).stdout
    assert re.search(r"^Pages:\s+2$", pages, re.M)


def test_validate_names_uncovered_parts_and_dangling_overrides():
    template = one_slide_with_notes("old").to_bytes()
    faulty = rels_by_override(
        template, leave_out=["ppt/slides/_rels/slide1.xml.rels", "_rels/.rels"],
        extra=["ppt/slides/_rels/slide9.xml.rels", "ppt/Slides/Slide1.XML.rels.gone"])
    prs = Presentation.from_bytes(faulty)
    assert [(i.kind, i.message) for i in prs.validate()] == [
        ("missing_content_type_override", 'MissingContentTypeOverride { part: "/_rels/.rels" }'),
        ("missing_content_type_override",
         'MissingContentTypeOverride { part: "/ppt/slides/_rels/slide1.xml.rels" }'),
        ("dangling_content_type_override",
         'DanglingContentTypeOverride { part: "/ppt/Slides/Slide1.XML.rels.gone" }'),
        ("dangling_content_type_override",
         'DanglingContentTypeOverride { part: "/ppt/slides/_rels/slide9.xml.rels" }'),
    ]
    # What the deck held as opened is written back as it was.
    assert entries(prs.to_bytes())["[Content_Types].xml"] == entries(faulty)["[Content_Types].xml"]


def test_an_edit_leaves_faults_of_parts_it_did_not_touch():
    faulty = rels_by_override(one_slide_with_notes("old").to_bytes(),
                              leave_out=["ppt/slides/_rels/slide1.xml.rels"],
                              extra=["ppt/slides/_rels/slide9.xml.rels"])
    prs = Presentation.from_bytes(faulty)
    prs.core_properties.title = "edited"
    kinds = [(i.kind, i.message) for i in prs.validate()]
    assert kinds == [
        ("missing_content_type_override",
         'MissingContentTypeOverride { part: "/ppt/slides/_rels/slide1.xml.rels" }'),
        ("dangling_content_type_override",
         'DanglingContentTypeOverride { part: "/ppt/slides/_rels/slide9.xml.rels" }'),
    ]
    # An edit of the slide's relationships writes that part: now covered.
    prs.slides[0].shapes.add_chart(51, 0, 0, 4000000, 3000000, Data((["A"], [("S", [1.0])], None)))
    assert [i.kind for i in prs.validate()] == ["dangling_content_type_override"]


@pytest.mark.parametrize("stored", ["/ppt/slides/_rels/slide1.xml.rels", "/PPT/Slides/_RELS/SLIDE1.XML.RELS"])
def test_removing_a_slide_drops_the_override_of_its_relationship_part(stored):
    data = rels_by_override(one_slide_with_notes("old").to_bytes(),
                            spelling={"ppt/slides/_rels/slide1.xml.rels": stored})
    prs = Presentation.from_bytes(data)
    assert prs.validate() == ()
    prs.slides.remove(prs.slides[0])
    assert prs.validate() == ()
    written = prs.to_bytes()
    assert uncovered_and_dangling(written) == ([], [])
    _, overrides = declared(written)
    assert not [name for name in overrides if "slide1" in name]


def test_a_signature_covers_the_content_types_its_relationship_part_takes():
    from test_signatures import Signer

    signer = Signer()
    prs = Presentation.from_bytes(rels_by_override(one_slide_with_notes("old").to_bytes()))
    report = prs.sign(signer.key_pem, signer.cert_pem)
    assert report["cryptographically_valid"] and report["coverage_complete"]
    data = prs.to_bytes()
    assert uncovered_and_dangling(data) == ([], [])
    (verified,) = Presentation.from_bytes(data).verify_signatures()
    assert verified["cryptographically_valid"] and verified["issues"] == []
