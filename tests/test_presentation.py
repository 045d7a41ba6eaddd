"""Presentation: opening, saving in the six package classes, validation,
slide size, first slide number, sections, argument errors and borrows."""

import errno
import os
import pathlib
import re
import signal
import subprocess
import sys

import pytest

import quarn
from quarn import Presentation
from quarn import _quarn_testing as t

from package_entries import entries, rewrite

MAIN = "ppt/presentation.xml"
CONTENT_TYPES = {
    "pptx": "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml",
    "pptm": "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml",
    "potx": "application/vnd.openxmlformats-officedocument.presentationml.template.main+xml",
    "potm": "application/vnd.ms-powerpoint.template.macroEnabled.main+xml",
    "ppsx": "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml",
    "ppsm": "application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml",
}
LAYOUT_NAMES = [
    "Title Slide", "Title and Content", "Section Header", "Two Content", "Comparison",
    "Title Only", "Blank", "Content with Caption", "Picture with Caption",
    "Title and Vertical Text", "Vertical Title and Text",
]


def main_content_type(data):
    types = entries(data)["[Content_Types].xml"].decode()
    match = re.search(r'<Override PartName="/ppt/presentation.xml" ContentType="([^"]+)"', types)
    return match.group(1)


def deck_with_slides(count):
    """The template with `count` slides on its second layout, built by hand."""
    template = Presentation().to_bytes()
    parts = entries(template)
    rels = parts["ppt/_rels/presentation.xml.rels"].decode()
    types = parts["[Content_Types].xml"].decode()
    slide_list = "<p:sldIdLst>"
    changes = {}
    for i in range(1, count + 1):
        changes[f"ppt/slides/slide{i}.xml"] = (
            '<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
            'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree>'
            '<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
            "<p:grpSpPr/></p:spTree></p:cSld></p:sld>").encode()
        changes[f"ppt/slides/_rels/slide{i}.xml.rels"] = (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
            'relationships/slideLayout" Target="../slideLayouts/slideLayout2.xml"/>'
            "</Relationships>").encode()
        rels = rels.replace(
            "</Relationships>",
            f'<Relationship Id="rIdS{i}" Type="http://schemas.openxmlformats.org/officeDocument/'
            f'2006/relationships/slide" Target="slides/slide{i}.xml"/></Relationships>')
        types = types.replace(
            "</Types>",
            f'<Override PartName="/ppt/slides/slide{i}.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.presentationml.slide+xml"/></Types>')
        slide_list += f'<p:sldId id="{255 + i}" r:id="rIdS{i}"/>'
    main = parts[MAIN].decode().replace("<p:sldSz", slide_list + "</p:sldIdLst><p:sldSz", 1)
    changes.update({MAIN: main.encode(), "ppt/_rels/presentation.xml.rels": rels.encode(),
                    "[Content_Types].xml": types.encode()})
    return Presentation.from_bytes(rewrite(template, changes))


# ---- the template -----------------------------------------------------------

def test_template_document():
    deck = Presentation()
    assert (deck.slide_width, deck.slide_height) == (12192000, 6858000)
    assert isinstance(deck.slide_width, quarn.Length)
    assert deck.slide_number_start is None
    assert deck.sections == ()
    assert deck.validate() == ()
    data = deck.to_bytes()
    assert Presentation.from_bytes(data).to_bytes() == data
    assert Presentation(None).to_bytes() == data
    parts = entries(data)
    assert not any(name.startswith("ppt/slides/") for name in parts)
    assert 'type="screen16x9"' in parts[MAIN].decode()
    master = parts["ppt/slideMasters/slideMaster1.xml"].decode()
    master_rels = parts["ppt/slideMasters/_rels/slideMaster1.xml.rels"].decode()
    targets = dict(re.findall(r'Id="(rId\d+)"[^>]*Target="../slideLayouts/([^"]+)"', master_rels))
    order = re.findall(r'<p:sldLayoutId id="\d+" r:id="(rId\d+)"', master)
    names = [re.search(r'<p:cSld name="([^"]*)"', parts["ppt/slideLayouts/" + targets[r]].decode())
             .group(1) for r in order]
    assert names == LAYOUT_NAMES


def ink_columns(page, frame, line):
    """The first and last page columns holding ink in the rows of a text
    line within its frame, on a page rendered at a pixel a point."""
    import numpy
    from raster_similarity import grey

    x = int(frame.frame.x)
    rows = grey(page)[int(line.bounds.y):int(line.bounds.y + line.bounds.height) + 1,
                      x:int(frame.frame.x + frame.frame.width) + 1]
    columns = numpy.flatnonzero((rows < 128).any(axis=0))
    return x + columns[0], x + columns[-1]


def test_the_template_title_slide_centres_its_title_and_subtitle_without_a_bullet():
    deck = Presentation()
    slide = deck.slides.add_slide(deck.slide_layouts[0])
    slide.shapes.title.text = "Quarterly review"
    slide.shapes[1].text = "Prepared with quarn"
    deck.set_header_footer(footer="Team Alpha", slide_number=True, hide_on_title=False)
    # The subtitle's text alone, at its size, for its width without a bullet.
    box = deck.slides.add_slide(deck.slide_layouts[6]).shapes.add_textbox(0, 0, quarn.Pt(720), quarn.Pt(100))
    box.text_frame.text = "Prepared with quarn"
    box.text_frame.paragraphs[0].runs[0].font.size = quarn.Pt(28)
    layouts = deck.text_layout()
    frames = {f.name: (f, f.lines[0]) for f in layouts if f.slide_index == 0}
    (box_frame, alone), = [(f, f.lines[0]) for f in layouts
                           if f.slide_index == 1 and f.lines[0].text == "Prepared with quarn"]
    page, plain = (deck.render_slide_to_png(i, 72) for i in (0, 1))
    centre = deck.slide_width / 12700 / 2
    for name in ("Title 1", "Subtitle 2", "Footer Placeholder 4"):
        frame, line = frames[name]
        assert line.bounds.x + line.bounds.width / 2 == pytest.approx(frame.usable.x + frame.usable.width / 2)
        left, right = ink_columns(page, frame, line)
        assert (left + right) / 2 == pytest.approx(centre, abs=2), name
    frame, line = frames["Slide Number Placeholder 5"]
    assert line.bounds.x + line.bounds.width == pytest.approx(frame.usable.x + frame.usable.width)
    # No bullet before the subtitle: its line and its ink are as wide as
    # the text set alone.
    frame, subtitle = frames["Subtitle 2"]
    assert subtitle.bounds.width == pytest.approx(alone.bounds.width)
    left, right = ink_columns(page, frame, subtitle)
    plain_left, plain_right = ink_columns(plain, box_frame, alone)
    assert right - left == pytest.approx(plain_right - plain_left, abs=2)


def test_opening_from_a_path_and_a_path_like(tmp_path):
    target = tmp_path / "deck.pptx"
    Presentation().save(target)
    assert Presentation(target).to_bytes() == Presentation(str(target)).to_bytes()
    with pytest.raises(quarn.PackageError, match=r"^I/O error: "):
        Presentation(tmp_path / "missing.pptx")


def test_opening_faulty_packages():
    with pytest.raises(quarn.PackageError):
        Presentation.from_bytes(b"not a zip archive")
    template = Presentation().to_bytes()
    no_main = rewrite(template, {"_rels/.rels": (
        b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>')})
    with pytest.raises(quarn.PackageError,
                       match="^presentation package has no officeDocument relationship$"):
        Presentation.from_bytes(no_main)
    # A Strict Open XML package names its main part in another namespace.
    rels = entries(template)["_rels/.rels"].replace(
        b"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
        b"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument")
    with pytest.raises(quarn.PackageError, match=r"^presentation package has no officeDocument relationship "
                                                 r"\(it is a Strict Open XML package, which is not supported\)$"):
        Presentation.from_bytes(rewrite(template, {"_rels/.rels": rels}))
    broken_main = rewrite(template, {MAIN: b"<p:presentation"})
    with pytest.raises(quarn.XmlError, match="^malformed PresentationML part /ppt/presentation.xml"):
        Presentation.from_bytes(broken_main)


def utf16(data, little_endian, mark):
    """A UTF-8 part written again in UTF-16, with or without a byte-order mark."""
    text = data.decode().replace('encoding="UTF-8"', 'encoding="UTF-16"')
    encoded = text.encode("utf-16-le" if little_endian else "utf-16-be")
    return (b"\xff\xfe" if little_endian else b"\xfe\xff") + encoded if mark else encoded


@pytest.mark.parametrize("little_endian, mark", [(True, True), (False, True), (True, False)],
                         ids=["little-endian", "big-endian", "no byte-order mark"])
@pytest.mark.parametrize("part, error, job", [
    ("[Content_Types].xml", quarn.PackageError, None),
    ("_rels/.rels", quarn.PackageError, None),
    ("ppt/_rels/presentation.xml.rels", quarn.PackageError, None),
    (MAIN, quarn.XmlError, None),
    ("ppt/slideLayouts/slideLayout1.xml", quarn.XmlError, None),
    ("ppt/theme/theme1.xml", quarn.XmlError, "to_pdf"),
])
def test_a_part_in_utf16_is_refused_by_its_name_and_encoding(part, error, job, little_endian, mark):
    base = Presentation()
    base.slides.add_slide(base.slide_layouts[0])
    template = base.to_bytes()
    stored = utf16(entries(template)[part], little_endian, mark)
    deck = rewrite(template, {part: stored})
    encoding = "UTF-16 (little-endian)" if little_endian else "UTF-16 (big-endian)"
    message = re.escape(f"/{part}") + ".*" + re.escape(
        f"encoded in {encoding}, which is not supported (parts are read as UTF-8)")
    with pytest.raises(error, match=message):
        prs = Presentation.from_bytes(deck)
        # A part read only when a job needs it refuses that job, and is
        # carried as it is.
        assert job is not None and entries(prs.to_bytes())[part] == stored
        getattr(prs, job)()


# A property part in UTF-16 is read by its members only: each of them, the
# edits that would change nothing included, raises the part's refusal. The
# first member of each row reads, the second edits.
UNREAD_PROPERTY_MEMBERS = {
    "docProps/core.xml": [
        lambda prs: prs.core_properties.title,
        lambda prs: setattr(prs.core_properties, "title", "New title"),
        lambda prs: prs.core_properties.revision,
        lambda prs: setattr(prs.core_properties, "subject", None),
    ],
    "docProps/app.xml": [
        lambda prs: prs.app_properties.slides,
        lambda prs: setattr(prs.app_properties, "company", "Acme"),
        lambda prs: setattr(prs.app_properties, "manager", None),
    ],
    "docProps/custom.xml": [
        lambda prs: len(prs.custom_properties),
        lambda prs: prs.custom_properties.set("Client", "South"),
        lambda prs: list(prs.custom_properties),
        lambda prs: prs.custom_properties.get("Client"),
        lambda prs: prs.custom_properties.delete("no such name"),
    ],
}


@pytest.mark.parametrize("part", sorted(UNREAD_PROPERTY_MEMBERS))
def test_a_property_part_in_utf16_opens_and_is_carried_as_it_is(part):
    base = Presentation()
    base.slides.add_slide(base.slide_layouts[0])
    base.custom_properties.set("Client", "North")
    template = base.to_bytes()
    stored = utf16(entries(template)[part], True, True)
    prs = Presentation.from_bytes(rewrite(template, {part: stored}))
    assert prs.validate() == ()
    assert prs.to_pdf().startswith(b"%PDF")
    prs.slides[0].shapes.title.text = "Still open"
    Presentation().slides.import_slides(prs, keep_source_formatting=True)
    assert entries(prs.to_bytes())[part] == stored
    message = re.escape(f"malformed PresentationML part /{part}: ") + ".*" + re.escape(
        "encoded in UTF-16 (little-endian), which is not supported (parts are read as UTF-8)")
    for member in UNREAD_PROPERTY_MEMBERS[part]:
        with pytest.raises(quarn.XmlError, match=message):
            member(prs)
    # The other property parts read and edit as ever.
    for other, (read, edit, *_) in UNREAD_PROPERTY_MEMBERS.items():
        if other != part:
            edit(prs)
            read(prs)
    assert entries(prs.to_bytes())[part] == stored


# ---- saving -------------------------------------------------------------------

@pytest.mark.parametrize("extension", sorted(CONTENT_TYPES))
def test_save_and_reopen_in_each_package_class(tmp_path, extension):
    deck = Presentation()
    deck.core_properties.title = "Saved"
    target = tmp_path / f"deck.{extension.upper() if extension == 'pptm' else extension}"
    deck.save(target)
    data = target.read_bytes()
    assert main_content_type(data) == CONTENT_TYPES[extension]
    reopened = Presentation(target)
    assert reopened.core_properties.title == "Saved"
    assert reopened.validate() == ()
    # The document keeps its own class; only the written file changed.
    assert main_content_type(deck.to_bytes()) == CONTENT_TYPES["pptx"]
    assert not [name for name in os.listdir(tmp_path) if name.endswith(".tmp")]


KILLED_SAVE = """
import resource, signal, sys
import quarn
deck = quarn.Presentation()
deck.slides.add_slide(deck.slide_layouts[0])
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
deck.save(sys.argv[1])
"""


def test_a_later_save_removes_what_a_killed_save_left(tmp_path):
    target = tmp_path / "deck.pptx"
    Presentation().save(target)
    before = target.read_bytes()
    # The child is killed by its file size limit halfway through writing
    # its staging file, which a kill at any moment there leaves the same.
    child = subprocess.Popen([sys.executable, "-c", KILLED_SAVE, str(target)],
                             env={**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)})
    assert child.wait(timeout=120) == -signal.SIGXFSZ
    left = f".deck.pptx.quarn-{child.pid}-0.tmp"
    assert sorted(os.listdir(tmp_path)) == [left, "deck.pptx"]
    assert target.read_bytes() == before
    deck = Presentation()
    deck.slides.add_slide(deck.slide_layouts[1])
    deck.save(target)
    assert os.listdir(tmp_path) == ["deck.pptx"]
    assert len(Presentation(target).slides) == 1


@pytest.mark.parametrize("name", ["deck.txt", "deck", ".pptx"])
def test_save_to_other_names_keeps_the_class(tmp_path, name):
    deck = Presentation.from_bytes(rewrite(Presentation().to_bytes(), {}))
    deck.save(tmp_path / "first.potx")
    template = Presentation(tmp_path / "first.potx")
    template.save(tmp_path / name)
    assert main_content_type((tmp_path / name).read_bytes()) == CONTENT_TYPES["potx"]


def test_save_to_a_name_without_file_name_fails(tmp_path):
    with pytest.raises(quarn.PackageError) as raised:
        Presentation().save(str(tmp_path) + "/..")
    assert str(raised.value) == "I/O error: invalid PowerPoint package file name"


def deck_with_vba_project(main_class):
    """The template carrying a VBA project, its main part typed as `main_class`."""
    template = Presentation().to_bytes()
    parts = entries(template)
    rels = parts["ppt/_rels/presentation.xml.rels"].decode().replace(
        "</Relationships>",
        '<Relationship Id="rIdVba" Type="http://schemas.microsoft.com/office/2006/relationships/'
        'vbaProject" Target="vbaProject.bin"/></Relationships>')
    types = parts["[Content_Types].xml"].decode().replace(
        CONTENT_TYPES["pptx"], CONTENT_TYPES[main_class]).replace(
        "</Types>", '<Override PartName="/ppt/vbaProject.bin" '
        'ContentType="application/vnd.ms-office.vbaProject"/></Types>')
    return Presentation.from_bytes(rewrite(template, {
        "ppt/_rels/presentation.xml.rels": rels.encode(), "[Content_Types].xml": types.encode(),
        "ppt/vbaProject.bin": b"\x00vba"}))


def test_a_vba_project_refuses_macro_free_classes(tmp_path):
    deck = deck_with_vba_project("pptm")
    for extension in ("pptm", "potm", "ppsm", "bin"):
        deck.save(tmp_path / f"ok.{extension}")
    for extension in ("pptx", "potx", "ppsx"):
        target = tmp_path / f"refused.{extension}"
        with pytest.raises(quarn.QuarnError) as raised:
            deck.save(str(target))
        assert str(raised.value) == (
            f"save failed: {target} cannot be written: the presentation carries a VBA project "
            "and the extension names a macro-free class, save it as .pptm, .potm, or .ppsm")
        assert not target.exists()


def test_a_failed_save_leaves_the_target(tmp_path):
    target = tmp_path / "deck.pptx"
    target.write_bytes(b"old")
    (tmp_path / "deck.pptx.d").mkdir()
    with pytest.raises(quarn.PackageError):
        Presentation().save(tmp_path / "deck.pptx.d")
    assert target.read_bytes() == b"old"


# ---- validation -----------------------------------------------------------------

def test_validation_issues_are_values():
    template = Presentation().to_bytes()
    rels = entries(template)["ppt/_rels/presentation.xml.rels"].decode().replace(
        "</Relationships>",
        '<Relationship Id="rIdX" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
        'relationships/customXml" Target="missing.xml"/></Relationships>')
    deck = Presentation.from_bytes(rewrite(template, {
        "ppt/_rels/presentation.xml.rels": rels.encode()}))
    issues = deck.validate()
    assert issues == deck.validate()
    dangling = [issue for issue in issues if issue.kind == "unreachable_relationship_target"]
    assert len(dangling) == 1
    assert dangling[0].message == ('UnreachableRelationshipTarget { part: "/ppt/presentation.xml", '
                                   'target: "/ppt/missing.xml" }')
    assert dangling[0] != "unreachable_relationship_target"
    with pytest.raises(TypeError):
        dangling[0] < dangling[0]
    with pytest.raises(TypeError, match="cannot create"):
        type(dangling[0])()


@pytest.mark.parametrize("target, unreachable", [
    ("#_ftn1", None),  # a place in the presentation part itself
    ("theme/theme1.xml#part", None),
    ("missing.xml#part", "/ppt/missing.xml"),
])
def test_a_target_with_a_fragment_names_the_part_before_it(target, unreachable):
    template = Presentation().to_bytes()
    rels = entries(template)["ppt/_rels/presentation.xml.rels"].decode().replace(
        "</Relationships>",
        '<Relationship Id="rIdX" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
        f'relationships/hyperlink" Target="{target}"/></Relationships>')
    issues = Presentation.from_bytes(rewrite(template, {"ppt/_rels/presentation.xml.rels": rels.encode()})).validate()
    found = [issue.message for issue in issues if issue.kind == "unreachable_relationship_target"]
    assert found == ([] if unreachable is None else [
        f'UnreachableRelationshipTarget {{ part: "/ppt/presentation.xml", target: "{unreachable}" }}'])


# ---- slide size and first slide number ----------------------------------------------

def test_slide_size_edits_in_place():
    deck = Presentation()
    revision = t.document_revision(deck)
    deck.slide_width = 9144000
    assert (deck.slide_width, deck.slide_height) == (9144000, 6858000)
    deck.slide_height = quarn.Inches(5)
    assert deck.slide_height == 4572000
    assert t.document_revision(deck) == revision
    reopened = Presentation.from_bytes(deck.to_bytes())
    assert (reopened.slide_width, reopened.slide_height) == (9144000, 4572000)
    assert 'type="screen16x9"' in entries(deck.to_bytes())[MAIN].decode()


@pytest.mark.parametrize("attribute, value, message", [
    ("slide_width", 0, "sldSz @cx must be a positive EMU value"),
    ("slide_width", -1, "sldSz @cx must be a positive EMU value"),
    ("slide_height", -1, "sldSz @cy must be a positive EMU value"),
    ("slide_width", 914399, "sldSz @cx must be from 914400 to 51206400 EMU"),
    ("slide_height", 51206401, "sldSz @cy must be from 914400 to 51206400 EMU"),
])
def test_slide_size_refusals_leave_the_size(attribute, value, message):
    deck = Presentation()
    with pytest.raises(quarn.QuarnError) as raised:
        setattr(deck, attribute, value)
    assert str(raised.value) == "set slide size failed: invalid value: " + message
    assert (deck.slide_width, deck.slide_height) == (12192000, 6858000)


def test_slide_size_bounds_are_accepted():
    deck = Presentation()
    deck.slide_width = 914400
    deck.slide_height = 51206400
    assert (deck.slide_width, deck.slide_height) == (914400, 51206400)


def test_slide_number_start():
    deck = deck_with_slides(3)
    revision = t.document_revision(deck)
    deck.slide_number_start = None
    deck.slide_number_start = None
    assert t.document_revision(deck) == revision
    deck.slide_number_start = 0
    assert deck.slide_number_start == 0
    assert t.document_revision(deck) == revision + 1
    deck.slide_number_start = 0
    assert t.document_revision(deck) == revision + 1
    deck.slide_number_start = 4294967293
    with pytest.raises(quarn.QuarnError) as raised:
        deck.slide_number_start = 4294967294
    assert str(raised.value) == "set slide number start failed: displayed slide number overflow"
    assert deck.slide_number_start == 4294967293
    assert 'firstSlideNum="4294967293"' in entries(deck.to_bytes())[MAIN].decode()
    deck.slide_number_start = None
    assert deck.slide_number_start is None
    assert "firstSlideNum" not in entries(deck.to_bytes())[MAIN].decode()


def test_an_unreadable_first_slide_number_is_an_xml_error():
    template = Presentation().to_bytes()
    main = entries(template)[MAIN].decode().replace("<p:presentation ",
                                                    '<p:presentation firstSlideNum="x" ', 1)
    deck = Presentation.from_bytes(rewrite(template, {MAIN: main.encode()}))
    with pytest.raises(quarn.XmlError) as raised:
        deck.slide_number_start
    assert str(raised.value) == ("malformed PresentationML part /ppt/presentation.xml: "
                                 "invalid value: invalid firstSlideNum: x")


@pytest.mark.parametrize("stored, expected", [
    (" +5 ", 5), ("\u00a07\u3000", 7), ("0", 0), ("4294967295", 4294967295),
    ("-1", None), ("4294967296", None), ("", None), ("+", None), ("1 2", None),
])
def test_stored_first_slide_numbers_read_or_are_repaired(stored, expected):
    template = Presentation().to_bytes()
    main = entries(template)[MAIN].decode().replace(
        "<p:presentation ", f'<p:presentation firstSlideNum="{stored}" ', 1)
    deck = Presentation.from_bytes(rewrite(template, {MAIN: main.encode()}))
    if expected is not None:
        assert deck.slide_number_start == expected
        return
    with pytest.raises(quarn.XmlError, match="invalid firstSlideNum: "):
        deck.slide_number_start
    # The setter replaces what does not read, by a number or by nothing.
    revision = t.document_revision(deck)
    deck.slide_number_start = 3
    assert deck.slide_number_start == 3 and t.document_revision(deck) == revision + 1
    broken = Presentation.from_bytes(rewrite(template, {MAIN: main.encode()}))
    broken.slide_number_start = None
    assert broken.slide_number_start is None
    assert "firstSlideNum" not in entries(broken.to_bytes())[MAIN].decode()


# ---- sections -------------------------------------------------------------------

def test_sections_keep_ids_by_name():
    deck = deck_with_slides(3)
    deck.set_sections([("Intro", [0, 1]), ("End", [2])])
    intro, end = deck.sections
    assert intro.id == "{0FA8C090-8A51-4481-8741-4B2014B932EC}"
    assert (intro.name, intro.slide_indices, intro.slide_ids) == ("Intro", (0, 1), (256, 257))
    assert repr(end) == f"Section(id='{end.id}', name='End', slide_indices=[2])"
    deck.set_sections([("Intro", [0, 1, 2]), ("Later", [])])
    again, later = deck.sections
    assert again.id == intro.id and later.id != end.id and later.slide_indices == ()
    # A new id depends only on the name, the position and the attempt.
    other = deck_with_slides(3)
    other.set_sections([("Intro", [0, 1, 2]), ("Later", [])])
    assert other.sections == deck.sections
    reopened = Presentation.from_bytes(deck.to_bytes())
    assert reopened.sections == deck.sections
    deck.set_sections([])
    assert deck.sections == ()


def test_section_repr_shows_names_as_python_does():
    deck = deck_with_slides(1)
    deck.set_sections([('say "hi"\'', [0])])
    assert repr(deck.sections[0]).startswith("Section(id='{")
    assert repr(deck.sections[0]).endswith(", name='say \"hi\"\\'', slide_indices=[0])")


@pytest.mark.parametrize("slides, sections", [
    (3, [("a", [1, 0]), ("b", [2])]),
    (3, [("a", [0]), ("b", [2])]),
    (3, [("a", [0, 1, 1, 2])]),
    (0, [("a", [0])]),
])
def test_sections_must_take_every_slide_once_in_order(slides, sections):
    deck = deck_with_slides(slides)
    with pytest.raises(ValueError) as raised:
        deck.set_sections(sections)
    assert str(raised.value) == "sections must take every slide once, in slide order"
    assert deck.sections == ()


def test_sections_refuse_names_xml_cannot_carry():
    deck = deck_with_slides(1)
    with pytest.raises(quarn.QuarnError) as raised:
        deck.set_sections([("a\x01", [0])])
    assert str(raised.value) == ("invalid value: section name holds U+0001 at character 2, "
                                 "a character XML 1.0 cannot carry")
    deck_with_slides(0).set_sections([("empty", [])])


# ---- argument errors ---------------------------------------------------------------

@pytest.mark.parametrize("call, kind, message, note", [
    (lambda d: Presentation(1), TypeError, "'int' object is not an instance of 'str'", "path"),
    (lambda d: Presentation(b"x.pptx"), TypeError, "'bytes' object is not an instance of 'str'",
     "path"),
    (lambda d: Presentation("a", "b"), TypeError,
     "Presentation() takes from 0 to 1 positional arguments but 2 were given", None),
    (lambda d: Presentation(paht="x"), TypeError,
     "Presentation() got an unexpected keyword argument 'paht'", None),
    (lambda d: Presentation.from_bytes(), TypeError,
     "Presentation.from_bytes() missing 1 required positional argument: 'bytes'", None),
    (lambda d: Presentation.from_bytes(bytearray(b"x")), TypeError,
     "'bytearray' object is not an instance of 'bytes'", "bytes"),
    (lambda d: Presentation.from_bytes(memoryview(b"x")), TypeError,
     "'memoryview' object is not an instance of 'bytes'", "bytes"),
    (lambda d: d.save(), TypeError,
     "Presentation.save() missing 1 required positional argument: 'path'", None),
    (lambda d: d.save("a", path="b"), TypeError,
     "Presentation.save() got multiple values for argument 'path'", None),
    (lambda d: d.save(b"x.pptx"), TypeError, "'bytes' object is not an instance of 'str'",
     "path"),
    (lambda d: d.to_bytes(1), TypeError,
     "Presentation.to_bytes() takes 0 positional arguments but 1 was given", None),
    (lambda d: setattr(d, "slide_width", 1.5), TypeError, None, "value"),
    (lambda d: setattr(d, "slide_width", 2 ** 64), OverflowError, None, "value"),
    (lambda d: setattr(d, "slide_number_start", -1), OverflowError, None, "value"),
    (lambda d: setattr(d, "slide_number_start", 2 ** 32), OverflowError,
     "out of range integral type conversion attempted", "value"),
    (lambda d: delattr(d, "slide_width"), AttributeError, "property has no deleter", None),
    (lambda d: d.set_sections("ab"), TypeError, "'str' object is not an instance of 'Sequence'",
     "sections"),
    (lambda d: d.set_sections([("a", "0")]), TypeError,
     "'str' object is not an instance of 'Sequence'", "sections"),
    (lambda d: d.set_sections(5), TypeError, "'int' object is not an instance of 'Sequence'",
     "sections"),
    (lambda d: d.set_sections([["a", []]]), TypeError,
     "'list' object is not an instance of 'tuple'", "sections"),
    (lambda d: d.set_sections([(1, [])]), TypeError,
     "'int' object is not an instance of 'str'", "sections"),
    (lambda d: d.set_sections([("a", [], 1)]), ValueError,
     "expected tuple of length 2, but got tuple of length 3", "sections"),
    (lambda d: d.set_sections([("a", [-1])]), OverflowError, None, "sections"),
])
def test_argument_errors(call, kind, message, note):
    with pytest.raises(kind) as raised:
        call(Presentation())
    if message is not None:
        assert str(raised.value) == message
    assert getattr(raised.value, "__notes__", None) == (
        [f"while processing '{note}'"] if note else None)


@pytest.mark.parametrize("args, kwargs", [
    ((), {}), ((1, 2), {}), ((1,), {"colour": 2}),
    ((1,), {"value": 2}), ((), {"label": "x"}), ((1, 2), {"value": 3}),
])
def test_argument_binding_matches_the_interpreter(args, kwargs):
    def Probe(value, *, label="probe"):  # noqa: N802  the same parameters as t.Probe
        pass

    with pytest.raises(TypeError) as expected:
        Probe(*args, **kwargs)
    with pytest.raises(TypeError) as ours:
        t.Probe(*args, **kwargs)
    wanted = str(expected.value).replace(
        "test_argument_binding_matches_the_interpreter.<locals>.", "")
    assert str(ours.value) == wanted


# ---- borrows ------------------------------------------------------------------

def test_members_fail_at_once_against_a_conflicting_borrow():
    deck = Presentation()
    reads = [lambda: deck.to_bytes(), lambda: deck.slide_width, lambda: deck.sections,
             lambda: deck.validate(), lambda: deck.core_properties.title,
             lambda: len(deck.custom_properties), lambda: deck.app_properties.company]
    writes = [lambda: setattr(deck, "slide_width", 9144000),
              lambda: setattr(deck, "slide_number_start", 2),
              lambda: deck.set_sections([]),
              lambda: setattr(deck.core_properties, "title", "x"),
              lambda: deck.custom_properties.set("a", 1),
              lambda: setattr(deck.app_properties, "company", "x")]

    def outcome(action):
        try:
            action()
            return "ok"
        except RuntimeError as error:
            return str(error)

    for action in reads:
        assert t.while_borrowed(deck, True, lambda: outcome(action)) == "Already mutably borrowed"
        assert t.while_borrowed(deck, False, lambda: outcome(action)) == "ok"
    for action in writes:
        assert t.while_borrowed(deck, False, lambda: outcome(action)) == "Already borrowed"
    assert deck.slide_width == 12192000 and deck.core_properties.title == ""


def test_a_macro_free_deck_with_a_vba_project_keeps_its_own_class(tmp_path):
    deck = deck_with_vba_project("pptx")
    deck.save(tmp_path / "same.pptx")
    assert main_content_type((tmp_path / "same.pptx").read_bytes()) == CONTENT_TYPES["pptx"]
    with pytest.raises(quarn.QuarnError):
        deck.save(tmp_path / "other.potx")


def test_a_signed_deck_saved_to_another_class_is_marked(tmp_path):
    template = Presentation().to_bytes()
    parts = entries(template)
    rels = parts["_rels/.rels"].decode().replace(
        "</Relationships>",
        '<Relationship Id="rIdSig" Type="http://schemas.openxmlformats.org/package/2006/'
        'relationships/digital-signature/origin" Target="_xmlsignatures/origin.sigs"/>'
        "</Relationships>")
    types = parts["[Content_Types].xml"].decode().replace(
        "</Types>", '<Default Extension="sigs" ContentType="application/'
        'vnd.openxmlformats-package.digital-signature-origin"/><Override '
        'PartName="/_xmlsignatures/sig1.xml" ContentType="application/'
        'vnd.openxmlformats-package.digital-signature-xmlsignature+xml"/></Types>')
    origin_rels = (
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/package/2006/'
        'relationships/digital-signature/signature" Target="sig1.xml"/></Relationships>')
    deck = Presentation.from_bytes(rewrite(template, {
        "_rels/.rels": rels.encode(), "[Content_Types].xml": types.encode(),
        "_xmlsignatures/origin.sigs": b"",
        "_xmlsignatures/_rels/origin.sigs.rels": origin_rels.encode(),
        "_xmlsignatures/sig1.xml": b'<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"/>'}))
    marker = "urn:fenra:relationships/invalidated-package-signature"
    assert marker not in entries(deck.to_bytes())["_rels/.rels"].decode()
    deck.save(tmp_path / "same.pptx")
    assert marker not in entries((tmp_path / "same.pptx").read_bytes())["_rels/.rels"].decode()
    deck.save(tmp_path / "signed.pptm")
    assert marker in entries((tmp_path / "signed.pptm").read_bytes())["_rels/.rels"].decode()


# ---- conversions, subclasses and the in-place edits ------------------------------

OVERFLOW = "out of range integral type conversion attempted"


@pytest.mark.parametrize("call, note", [
    (lambda d: setattr(d, "slide_number_start", -1), "value"),
    (lambda d: setattr(d, "slide_width", 2 ** 64), "value"),
    (lambda d: setattr(d, "slide_height", -2 ** 63 - 1), "value"),
    (lambda d: setattr(d.core_properties, "revision", 2 ** 63), "value"),
    (lambda d: setattr(d.app_properties, "pages", 2 ** 70), "value"),
    (lambda d: setattr(d.app_properties, "pages", -2 ** 31 - 1), "value"),
    (lambda d: d.set_sections([("a", [-1])]), "sections"),
    (lambda d: d.set_sections([("a", [2 ** 64])]), "sections"),
    (lambda d: d.custom_properties.set("n", 2 ** 70), None),
])
def test_every_out_of_range_integer_reports_one_text(call, note):
    deck = Presentation()
    before = deck.to_bytes()
    with pytest.raises(OverflowError) as raised:
        call(deck)
    assert str(raised.value) == OVERFLOW
    assert getattr(raised.value, "__notes__", None) == (
        [f"while processing '{note}'"] if note else None)
    assert deck.to_bytes() == before


@pytest.mark.parametrize("edit", [
    lambda d: setattr(d, "slide_width", 9144000),
    lambda d: setattr(d, "slide_height", 5143500),
    lambda d: d.set_sections([("All", [0, 1])]),
    lambda d: setattr(d.core_properties, "title", "t"),
    lambda d: setattr(d.app_properties, "company", "c"),
    lambda d: d.custom_properties.set("k", "v"),
])
def test_in_place_edits_keep_the_revision_and_the_ledger(edit):
    deck = deck_with_slides(2)
    revision = t.document_revision(deck)
    edit(deck)
    assert t.document_revision(deck) == revision
    # An owner transaction after it still proves every owner of the ledger.
    deck.slide_number_start = 5
    assert t.document_revision(deck) == revision + 1
    assert deck.slide_number_start == 5


# ---- sections as stored -----------------------------------------------------------

def deck_with_stored_sections(sections, extra=""):
    """Two slides (ids 256 and 257) and a section list as written, `extra`
    after the sections."""
    data = deck_with_slides(2).to_bytes()
    body = "".join(
        f'<p14:section name="{name}" id="{id_}"><p14:sldIdLst>'
        + "".join(f'<p14:sldId id="{i}"/>' for i in ids) + "</p14:sldIdLst></p14:section>"
        for name, id_, ids in sections)
    ext = ('<p:extLst><p:ext uri="{521415D9-36F7-43E2-AB2F-B90AF26B5E84}">'
           '<p14:sectionLst xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main">'
           + body + extra + "</p14:sectionLst></p:ext></p:extLst>")
    main = entries(data)[MAIN].decode().replace("</p:presentation>", ext + "</p:presentation>")
    return Presentation.from_bytes(rewrite(data, {MAIN: main.encode()}))


GUID_A = "{11111111-2222-4333-8444-555555555555}"
GUID_B = "{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}"


def test_stored_sections_read_ids_that_name_no_slide():
    deck = deck_with_stored_sections([("A", GUID_A, [256, 999]), ("B", GUID_B, [257])])
    first, second = deck.sections
    assert (first.id, first.name, first.slide_ids, first.slide_indices) == (
        GUID_A, "A", (256, 999), (0,))
    assert (second.slide_ids, second.slide_indices) == ((257,), (1,))
    assert first != second and first != "A" and first == deck.sections[0]


def test_set_sections_keeps_ids_by_name_over_stored_sections():
    deck = deck_with_stored_sections([("A", GUID_A, [256]), ("B", GUID_B, [257])])
    deck.set_sections([("A", [0]), ("B2", [1])])
    first, second = deck.sections
    assert first.id == GUID_A
    assert second.id not in (GUID_A, GUID_B) and second.name == "B2"
    # The same name twice: the first keeps the stored id, the second gets a new one.
    deck = deck_with_stored_sections([("A", GUID_A, [256, 257])])
    deck.set_sections([("A", [0]), ("A", [1])])
    first, second = deck.sections
    assert first.id == GUID_A and second.id != GUID_A


# ---- faults that must stay exceptions --------------------------------------------

def garbage_packages():
    template = Presentation().to_bytes()
    flipped = bytearray(template)
    flipped[len(flipped) // 2] ^= 0xFF
    rng = __import__("random").Random(15)
    return [
        b"", b"PK", b"PK\x05\x06" + b"\0" * 18, bytes(rng.randrange(256) for _ in range(4096)),
        template[: len(template) // 2], template[:-1], bytes(flipped),
        rewrite(template, {"[Content_Types].xml": b"\xff\xfe<"}),
        rewrite(template, {MAIN: b"\x00" * 64}),
        rewrite(template, {"ppt/slideMasters/slideMaster1.xml": b"<p:sldMaster/>"}),
    ]


@pytest.mark.parametrize("data", garbage_packages(), ids=range(len(garbage_packages())))
def test_garbage_bytes_fail_with_a_package_exception(data):
    try:
        deck = Presentation.from_bytes(data)
    except (quarn.PackageError, quarn.XmlError, quarn.QuarnError):
        return
    # What does open must also write, validate and read its properties.
    assert isinstance(deck.to_bytes(), bytes)
    assert isinstance(deck.validate(), tuple)
    assert isinstance(deck.core_properties.title, str)


@pytest.mark.parametrize("target", [
    lambda tmp: tmp / "missing" / "deck.pptx",
    lambda tmp: tmp / "file.txt" / "deck.pptx",
    lambda tmp: tmp / "dir.pptx",
])
def test_saving_where_nothing_can_be_written(tmp_path, target):
    (tmp_path / "file.txt").write_bytes(b"plain")
    (tmp_path / "dir.pptx").mkdir()
    before = sorted(os.listdir(tmp_path))
    with pytest.raises(quarn.PackageError, match="^I/O error: "):
        Presentation().save(target(tmp_path))
    assert sorted(os.listdir(tmp_path)) == before
    assert (tmp_path / "file.txt").read_bytes() == b"plain"


@pytest.mark.parametrize("call, action, name, code", [
    (lambda path: Presentation(path), "open", "missing.pptx", errno.ENOENT),
    (lambda path: Presentation(path), "open", "folder", errno.EISDIR),
    (lambda path: Presentation.from_odp(path), "open", "missing.odp", errno.ENOENT),
    (lambda path: Presentation().save(path), "save", "missing/deck.pptx", errno.ENOENT),
    (lambda path: Presentation().save(path), "save", "folder", errno.EISDIR),
    (lambda path: Presentation().save_odp(path), "save", "missing/deck.odp", errno.ENOENT),
    (lambda path: Presentation().save_html(path), "save", "missing/deck.html", errno.ENOENT),
    (lambda path: Presentation().save_markdown(path), "save", "missing/deck.md", errno.ENOENT),
], ids=["open missing", "open a folder", "ODP missing", "save into a missing folder", "save over a folder",
        "ODP into a missing folder", "HTML into a missing folder", "Markdown into a missing folder"])
def test_a_path_that_cannot_be_opened_or_saved_is_named_as_given(tmp_path, monkeypatch, call, action, name, code):
    (tmp_path / "folder").mkdir()
    monkeypatch.chdir(tmp_path)
    with pytest.raises(quarn.PackageError) as raised:
        call(name)
    assert str(raised.value) == f"I/O error: cannot {action} '{name}': {os.strerror(code)} (os error {code})"


def test_threads_meet_borrow_errors_never_a_crash():
    import threading

    deck = deck_with_slides(3)
    stop = threading.Event()
    failures = []

    def reader():
        while not stop.is_set():
            try:
                deck.validate()  # releases the interpreter lock under a shared borrow
                deck.core_properties.title
            except RuntimeError as error:
                if str(error) != "Already mutably borrowed":
                    failures.append(error)
            except BaseException as error:  # noqa: BLE001  anything else is a fault
                failures.append(error)

    threads = [threading.Thread(target=reader) for _ in range(2)]
    for thread in threads:
        thread.start()
    refused = 0
    try:
        writes = [lambda i: setattr(deck.core_properties, "title", f"title {i}"),
                  lambda i: deck.custom_properties.set("n", i),
                  lambda i: setattr(deck, "slide_width", 9144000 + i),
                  lambda i: deck.set_sections([(f"s{i}", [0, 1, 2])])]
        for i in range(100):
            for write in writes:
                try:
                    write(i)
                except RuntimeError as error:
                    assert str(error) == "Already borrowed"
                    refused += 1
    finally:
        stop.set()
        for thread in threads:
            thread.join()
    assert failures == []
    reopened = Presentation.from_bytes(deck.to_bytes())
    assert reopened.core_properties.title == deck.core_properties.title
    assert reopened.slide_width == deck.slide_width


@pytest.mark.parametrize("name", ["d\u00e9ck.pptx", "\U0001F600.pptx", "raw\udcff.pptx"])
def test_paths_reach_the_file_system_as_os_fsencode_gives_them(tmp_path, name):
    deck = Presentation()
    deck.core_properties.title = name.encode("utf-8", "surrogateescape").hex()
    deck.save(tmp_path / name)
    assert os.fsencode(name) in os.listdir(os.fsencode(tmp_path))
    assert Presentation(str(tmp_path / name)).core_properties.title == deck.core_properties.title


@pytest.mark.parametrize("attribute, value, size", [
    ("slide_width", 9144000, (9144000, 6858000)),
    ("slide_height", 5143500, (12192000, 5143500)),
])
def test_a_missing_slide_size_is_created_with_the_default_other_side(attribute, value, size):
    template = Presentation().to_bytes()
    main = re.sub(r"<p:sldSz [^>]*/>", "", entries(template)[MAIN].decode())
    deck = Presentation.from_bytes(rewrite(template, {MAIN: main.encode()}))
    assert (deck.slide_width, deck.slide_height) == (None, None)
    setattr(deck, attribute, value)
    assert (deck.slide_width, deck.slide_height) == size
    written = entries(deck.to_bytes())[MAIN].decode()
    assert f'<p:sldSz cx="{size[0]}" cy="{size[1]}"/>' in written


def test_section_list_content_we_do_not_model_is_kept_and_blocks_clearing():
    extra = '<p14:extLst><p:ext uri="{X}"><x:y xmlns:x="urn:x"/></p:ext></p14:extLst>'
    deck = deck_with_stored_sections([("A", GUID_A, [256, 257])], extra)
    deck.set_sections([("B", [0, 1])])
    assert [s.name for s in deck.sections] == ["B"]
    assert '<x:y xmlns:x="urn:x"/>' in entries(deck.to_bytes())[MAIN].decode()
    with pytest.raises(quarn.QuarnError) as raised:
        deck.set_sections([])
    assert str(raised.value) == ("set sections failed: invalid value: cannot clear sections "
                                 "while preserving direct section-list raw payload")
    assert [s.name for s in deck.sections] == ["B"]
