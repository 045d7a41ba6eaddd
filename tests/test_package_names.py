"""Part names as writers spell them: a ZIP entry name, a content-type
Override and a relationship target may each write a space or a letter past
ASCII escaped ("%20", "%C3%A4") or as it is, and all name one part."""

import io
import itertools
import zipfile
from urllib.parse import quote

import pytest

from quarn import PackageError, Presentation

from package_entries import entries

SLIDE = "ppt/slides/slide1.xml"


@pytest.fixture(scope="module")
def deck():
    prs = Presentation()
    slide = prs.slides.add_slide(prs.slide_layouts[1])
    slide.shapes.title.text = "named"
    return prs.to_bytes()


def renamed(data, name, entry_escaped, override_escaped, target_escaped):
    """The deck with its slide part renamed; each place spells the name its own way."""
    spelled = {True: quote(name), False: name}
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry, value in entries(data).items():
            if entry == SLIDE:
                entry = "ppt/slides/" + spelled[entry_escaped]
            elif entry == "ppt/slides/_rels/slide1.xml.rels":
                entry = "ppt/slides/_rels/" + spelled[entry_escaped] + ".rels"
            elif entry == "[Content_Types].xml":
                assert b'"/' + SLIDE.encode() + b'"' in value
                value = value.replace(b'"/' + SLIDE.encode() + b'"',
                                      ('"/ppt/slides/' + spelled[override_escaped] + '"').encode())
            elif entry == "ppt/_rels/presentation.xml.rels":
                assert b'"slides/slide1.xml"' in value
                value = value.replace(b'"slides/slide1.xml"', ('"slides/' + spelled[target_escaped] + '"').encode())
            archive.writestr(entry, value)
    return out.getvalue()


SPELLINGS = [
    (name, entry, override, target)
    for name in ("folie\u00e4.xml", "two words.xml", "\u30b9\u30e9\u30a4\u30c9.xml")
    for entry, override, target in itertools.product((False, True), repeat=3)
    # a space cannot stand in a relationship target as it is
    if target or " " not in name
]


@pytest.mark.parametrize("name, entry, override, target", SPELLINGS,
                         ids=["%s-entry%s-override%s-target%s" % (n[:5], "%" * e, "%" * o, "%" * t)
                              for n, e, o, t in SPELLINGS])
def test_escaped_and_plain_spellings_name_one_part(deck, name, entry, override, target):
    data = renamed(deck, name, entry, override, target)
    prs = Presentation.from_bytes(data)
    assert prs.slides[0].shapes.title.text == "named"
    assert not [i for i in prs.validate() if "content type" in str(i).lower()]
    assert prs.to_pdf().startswith(b"%PDF")
    assert entries(prs.to_bytes()) == entries(data)

    prs.slides[0].shapes.title.text = "edited"
    prs.slides[0].shapes.add_textbox(914400, 914400, 914400, 457200).text_frame.text = "box"
    saved = entries(prs.to_bytes())
    stored = "ppt/slides/" + (quote(name) if entry else name)
    assert b"edited" in saved[stored]
    back = Presentation.from_bytes(prs.to_bytes())
    assert back.slides[0].shapes.title.text == "edited"
    assert "box" in [s.text_frame.text for s in back.slides[0].shapes if s.has_text_frame]
    before = entries(data)
    kept = {"[Content_Types].xml", "docProps/app.xml", "docProps/core.xml", stored,
            "ppt/slides/_rels/" + stored.rsplit("/", 1)[1] + ".rels"}
    assert {k: v for k, v in saved.items() if k not in kept} == {k: v for k, v in before.items() if k not in kept}


def test_an_escaped_letter_names_the_part_of_that_letter(deck):
    # "%65" is "e": the target names ppt/slides/slide1.xml
    data = entries(deck)
    rels = data["ppt/_rels/presentation.xml.rels"].replace(b'"slides/slide1.xml"', b'"slid%65s/slid%651.xml"')
    assert rels != data["ppt/_rels/presentation.xml.rels"]
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for entry, value in data.items():
            archive.writestr(entry, rels if entry == "ppt/_rels/presentation.xml.rels" else value)
    prs = Presentation.from_bytes(out.getvalue())
    assert prs.slides[0].shapes.title.text == "named"
    assert prs.slides[0].slide_layout is not None


@pytest.mark.filterwarnings("ignore:Duplicate name")
def test_a_name_stored_twice_with_other_bytes_is_refused(deck):
    slide = entries(deck)[SLIDE]
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for entry, value in entries(deck).items():
            archive.writestr(entry, value)
        archive.writestr(SLIDE, slide.replace(b"named", b"other"))
    with pytest.raises(PackageError, match="duplicate OPC part name: ppt/slides/slide1.xml"):
        Presentation.from_bytes(out.getvalue())
    # the same bytes twice lose nothing: one part
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for entry, value in entries(deck).items():
            archive.writestr(entry, value)
        archive.writestr(SLIDE, slide)
    assert Presentation.from_bytes(out.getvalue()).slides[0].shapes.title.text == "named"


def test_entry_names_written_with_backslashes_read_as_folders(deck):
    # some Windows archivers separate folders with "\"
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry, value in entries(deck).items():
            archive.writestr(zipfile.ZipInfo(entry.replace("/", "\\")), value)
    data = out.getvalue()
    assert b"ppt\\slides\\slide1.xml" in data
    prs = Presentation.from_bytes(data)
    assert prs.slides[0].shapes.title.text == "named"
    assert prs.to_pdf().startswith(b"%PDF")
    assert entries(prs.to_bytes()) == entries(deck)


def test_a_second_relationship_part_of_a_slide_is_refused(deck):
    # read, one of the two sets would be dropped and the other saved in its place
    stray = entries(deck)["ppt/slides/_rels/slide1.xml.rels"].replace(b"slideLayout2.xml", b"slideLayout3.xml")
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for entry, value in entries(deck).items():
            archive.writestr(entry, value)
        archive.writestr("ppt/slides/slide1.xml.rels", stray)
    with pytest.raises(PackageError, match=r"ppt/slides/slide1\.xml\.rels \(a second relationship part of "
                                           r"/ppt/slides/slide1\.xml\)"):
        Presentation.from_bytes(out.getvalue())


def test_two_targets_spelling_one_layout_differently_reach_it(deck):
    # the master lists the layout escaped, the slide names it plainly
    layout, name = "ppt/slideLayouts/slideLayout2.xml", "folie\u00e4.xml"
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry, value in entries(deck).items():
            if entry == layout:
                entry = "ppt/slideLayouts/" + name
            elif entry == "ppt/slideLayouts/_rels/slideLayout2.xml.rels":
                entry = "ppt/slideLayouts/_rels/" + name + ".rels"
            elif entry == "[Content_Types].xml":
                value = value.replace(b"/" + layout.encode(), ("/ppt/slideLayouts/" + name).encode())
            elif entry == "ppt/slides/_rels/slide1.xml.rels":
                value = value.replace(b"slideLayout2.xml", name.encode())
            elif entry.startswith("ppt/slideMasters/_rels/"):
                assert b"slideLayout2.xml" in value
                value = value.replace(b"slideLayout2.xml", quote(name).encode())
            archive.writestr(entry, value)
    prs = Presentation.from_bytes(out.getvalue())
    assert prs.slides[0].slide_layout.name == Presentation().slide_layouts[1].name
    assert "named" in prs.to_html()
