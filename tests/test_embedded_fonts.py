"""Embedded fonts from Python: the license and authored-font values, what
embed_font stores, the listing of faces, removal and the two font switches,
with their errors. Fixture fonts are built in code with fontTools; eot-utils
reads and writes the container independently of quarn."""

import io
import os
import pathlib
import re
import shutil
import struct
import subprocess
import xml.etree.ElementTree as ET

import pytest
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

import quarn
from quarn import EmbeddedFont, FontEmbeddingLicense, Presentation
from quarn import _quarn_testing as t

from package_entries import entries, rewrite

SHARED = pathlib.Path(os.environ.get(
    "QUARN_SHARED_DATA_DIR", pathlib.Path(__file__).resolve().parents[2] / "shared" / "data"))
SELAWIK = SHARED / "fonts" / "selawk.ttf"
MAIN = "ppt/presentation.xml"
RELS = "ppt/_rels/presentation.xml.rels"
TYPES = "[Content_Types].xml"
P_NS = "http://schemas.openxmlformats.org/presentationml/2006/main"
R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
FONT_REL = R_NS + "/font"
MIB = 1 << 20
LIMIT = 64 * MIB

LICENSE = FontEmbeddingLicense(authorized=True, identity="Example Ltd font license 42")
KIND_ERROR = "font kind must be regular, bold, italic or bold_italic"
AUTH_ERROR = "font embedding requires explicit authorization and nonempty license identity"
IDENTITY_ERROR = "font embedding requires an exact nonempty license identity of at most 4096 bytes"
INPUT_ERROR = "font must be bytes, a filesystem path or a binary reader"


def make_font(family="Quarn Test", style="Regular", width=500):
    """A two-glyph TrueType face; `width` makes faces of one family differ."""
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder([".notdef", "A"])
    builder.setupCharacterMap({0x41: "A"})
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((width // 2, 700))
    pen.lineTo((width, 0))
    pen.closePath()
    builder.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "A": pen.glyph()})
    builder.setupHorizontalMetrics({".notdef": (500, 0), "A": (width, 0)})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": family, "styleName": style})
    builder.setupOS2(usWeightClass=700 if "Bold" in style else 400, fsType=8)
    builder.setupPost()
    out = io.BytesIO()
    builder.save(out)
    return out.getvalue()


FONT = make_font()
FONT_2 = make_font(width=600)
FONT_3 = make_font(width=700)


def eot_header(container):
    """EOTSize, FontDataSize, Version and Flags."""
    return struct.unpack_from("<IIII", container, 0)


def eot(font, flags=0):
    """A consistent version 0x00020001 container around `font`, names empty."""
    header = bytearray(80)
    struct.pack_into("<IIII", header, 0, 0, len(font), 0x00020001, flags)
    struct.pack_into("<H", header, 34, 0x504C)
    tail = b"\0\0\0\0" * 5
    data = bytes(header) + tail + font
    return struct.pack("<I", len(data)) + data[4:]


def font_relationships(data):
    """Id to Target of the presentation part's font relationships."""
    root = ET.fromstring(entries(data)[RELS])
    return {r.get("Id"): r.get("Target") for r in root if r.get("Type") == FONT_REL}


def font_parts(data):
    return sorted(name for name in entries(data) if name.startswith("ppt/fonts/"))


def font_list(data):
    """(typeface, [(face element, r:id)]) per entry, from the written part."""
    root = ET.fromstring(entries(data)[MAIN])
    found = []
    for lst in root.findall(f"{{{P_NS}}}embeddedFontLst"):
        for entry in lst:
            font = entry.find(f"{{{P_NS}}}font")
            faces = [(face.tag.split("}")[1], face.get(f"{{{R_NS}}}id"))
                     for face in entry if face is not font]
            found.append((font.get("typeface"), faces))
    return found


def root_attribute(data, name):
    match = re.search(rb"<p:presentation\b[^>]*?\s" + name.encode() + rb'="([^"]*)"',
                      entries(data)[MAIN])
    return match.group(1).decode() if match else None


TEMPLATE = Presentation().to_bytes()


def deck_with(font_list_xml="", parts=None, rels="", overrides="", root=None):
    """The template with an embedded-font list (p and r bound), font parts
    (stored under the fntdata Default), extra presentation relationships and
    Overrides, and the root's saveSubsetFonts="1" replaced by `root`."""
    files = entries(TEMPLATE)
    main = files[MAIN].decode()
    if font_list_xml:
        main = main.replace("<p:defaultTextStyle",
                            f"<p:embeddedFontLst>{font_list_xml}</p:embeddedFontLst><p:defaultTextStyle", 1)
    if root is not None:
        main = main.replace(' saveSubsetFonts="1"', root, 1)
    types = files[TYPES].decode().replace(
        "</Types>",
        '<Default Extension="fntdata" ContentType="application/x-fontdata"/>' + overrides + "</Types>")
    changes = {MAIN: main.encode(), TYPES: types.encode(),
               RELS: files[RELS].decode().replace("</Relationships>", rels + "</Relationships>").encode()}
    for name, data in (parts or {}).items():
        changes[name] = data
    return Presentation.from_bytes(rewrite(TEMPLATE, changes))


def rel(rid, target, type_=FONT_REL, external=False):
    mode = ' TargetMode="External"' if external else ""
    return f'<Relationship Id="{rid}" Type="{type_}" Target="{target}"{mode}/>'


def entry(typeface, faces=(), font_attributes=""):
    inner = "".join(f'<p:{kind} r:id="{rid}"/>' for kind, rid in faces)
    return f'<p:embeddedFont><p:font typeface="{typeface}"{font_attributes}/>{inner}</p:embeddedFont>'


def raises(kind, message, call):
    with pytest.raises(kind) as raised:
        call()
    assert str(raised.value) == message
    return raised.value


def unchanged_after(deck, call, kind, message):
    """`call` fails with exactly this error and leaves the deck as it was."""
    before, revision = deck.to_bytes(), t.document_revision(deck)
    raises(kind, message, call)
    assert deck.to_bytes() == before
    assert t.document_revision(deck) == revision


# ---- values -------------------------------------------------------------------------

def test_license_values():
    refused = FontEmbeddingLicense(authorized=False, identity="")
    assert (refused.authorized, refused.identity) == (False, "")
    same = FontEmbeddingLicense(authorized=True, identity="Example Ltd font license 42")
    assert same == LICENSE and not same != LICENSE
    assert FontEmbeddingLicense(authorized=True, identity="Example Ltd font license 43") != LICENSE
    assert FontEmbeddingLicense(authorized=False, identity=LICENSE.identity) != LICENSE
    assert LICENSE != "Example Ltd font license 42"
    assert LICENSE.__eq__(1) is NotImplemented and LICENSE.__lt__(LICENSE) is NotImplemented
    with pytest.raises(TypeError):
        hash(LICENSE)
    with pytest.raises(TypeError):
        FontEmbeddingLicense(True, "x")
    error = raises(TypeError, "'int' object is not an instance of 'bool'",
                   lambda: FontEmbeddingLicense(authorized=1, identity="x"))
    assert error.__notes__ == ["while processing 'authorized'"]
    with pytest.raises(TypeError):
        FontEmbeddingLicense(authorized=True, identity=b"x")


def test_authored_font():
    font = EmbeddedFont(FONT, license=LICENSE)
    assert (font.kind, font.data) == ("regular", FONT)
    assert font.license == LICENSE and font.license is not LICENSE
    assert EmbeddedFont(FONT, "bold_italic", license=LICENSE).kind == "bold_italic"
    assert EmbeddedFont(b"not checked here", license=LICENSE).data == b"not checked here"
    assert EmbeddedFont(font=FONT, kind="italic", license=LICENSE).kind == "italic"


UNAUTHORIZED = [
    FontEmbeddingLicense(authorized=False, identity="Example"),
    FontEmbeddingLicense(authorized=True, identity=""),
    FontEmbeddingLicense(authorized=True, identity=" \t\u3000"),
]

# (arguments as (font, kind, license), exception, message, note)
ARGUMENT_ERRORS = [
    ((FONT, "Regular", LICENSE), ValueError, KIND_ERROR, None),
    ((FONT, "boldItalic", LICENSE), ValueError, KIND_ERROR, None),
    ((FONT, " bold", LICENSE), ValueError, KIND_ERROR, None),
    ((FONT, 1, LICENSE), TypeError, "'int' object is not an instance of 'str'", "kind"),
    ((FONT, "regular", "license"), TypeError,
     "'str' object is not an instance of 'FontEmbeddingLicense'", "license"),
    ((FONT, "regular", None), TypeError, "'None' is not an instance of 'FontEmbeddingLicense'",
     "license"),
    ((bytearray(FONT), "regular", LICENSE), TypeError, INPUT_ERROR, None),
    ((memoryview(FONT), "regular", LICENSE), TypeError, INPUT_ERROR, None),
    ((5, "regular", LICENSE), TypeError, INPUT_ERROR, None),
] + [((FONT, "regular", license), ValueError, AUTH_ERROR, None) for license in UNAUTHORIZED]


@pytest.mark.parametrize("args, kind, message, note", ARGUMENT_ERRORS)
def test_argument_errors(args, kind, message, note):
    font, font_kind, license = args
    error = raises(kind, message, lambda: EmbeddedFont(font, font_kind, license=license))
    assert getattr(error, "__notes__", None) == ([f"while processing '{note}'"] if note else None)
    deck = Presentation()
    unchanged_after(deck, lambda: deck.embed_font("Quarn Test", font, font_kind,
                                                           license=license), kind, message)
    assert deck.embedded_fonts == ()


def test_name_must_be_text():
    deck = Presentation()
    with pytest.raises(TypeError) as raised:
        deck.embed_font(b"Quarn Test", FONT, license=LICENSE)
    assert raised.value.__notes__ == ["while processing 'name'"]
    with pytest.raises(TypeError):
        deck.remove_font(None)
    with pytest.raises(TypeError):
        deck.embed_font("Quarn Test", FONT)  # license is required


@pytest.mark.parametrize("identity, accepted", [
    ("x" * 4096, True),
    ("\u00e9" * 2048, True),           # 4096 bytes of UTF-8
    ("x" * 4097, False),
    ("\u00e9" * 2048 + "x", False),    # 2049 characters, 4097 bytes
    (" leading and trailing ", True),
    ("bell\x07", True),
    ("tab\there", False),
    ("line\nfeed", False),
    ("carriage\rreturn", False),
])
def test_license_identity_must_be_exact(identity, accepted):
    license = FontEmbeddingLicense(authorized=True, identity=identity)
    authored = EmbeddedFont(FONT, license=license)  # accepted here either way
    deck = Presentation()
    if accepted:
        deck.embed_font("Quarn Test", authored, license=license)
        assert len(deck.embedded_fonts) == 1
    else:
        unchanged_after(deck, lambda: deck.embed_font("Quarn Test", authored, license=license),
                        quarn.QuarnError, IDENTITY_ERROR)


@pytest.mark.parametrize("authored_kind, authored_identity", [
    ("bold", LICENSE.identity),
    ("regular", LICENSE.identity[:-1] + "3"),
])
def test_authored_font_must_match_the_request(authored_kind, authored_identity):
    authored = EmbeddedFont(FONT, authored_kind,
                            license=FontEmbeddingLicense(authorized=True, identity=authored_identity))
    deck = Presentation()
    unchanged_after(deck, lambda: deck.embed_font("Quarn Test", authored, "regular", license=LICENSE),
                    ValueError, "authored font kind and license must match the embedding request")


# ---- font input -----------------------------------------------------------------------

class Reader:
    """A binary reader handing out `data` at most `step` bytes a call and
    recording what it was asked for."""

    def __init__(self, data, step=None):
        self.data, self.at, self.step, self.asked = data, 0, step, []

    def read(self, n):
        self.asked.append((self.at, n))
        take = n if self.step is None else min(n, self.step)
        chunk = self.data[self.at:self.at + take]
        self.at += len(chunk)
        return chunk


def test_font_input_routes(tmp_path):
    path = tmp_path / "face.ttf"
    path.write_bytes(FONT)
    reader = Reader(FONT, step=10)
    for source in [FONT, str(path), path, reader]:
        assert EmbeddedFont(source, license=LICENSE).data == FONT
    assert len(reader.asked) == -(-len(FONT) // 10) + 1  # read to the empty end
    assert all(0 < n <= 8192 for _, n in reader.asked)

    class Text:
        def read(self, n):
            return "text"

    raises(TypeError, "font reader must return bytes", lambda: EmbeddedFont(Text(), license=LICENSE))

    class Failing:
        def read(self, n):
            raise KeyError("from the reader")

    with pytest.raises(KeyError, match="from the reader"):
        EmbeddedFont(Failing(), license=LICENSE)
    raises(OSError, "No such file or directory",
           lambda: EmbeddedFont(tmp_path / "missing.ttf", license=LICENSE))
    raises(OSError, "Is a directory", lambda: EmbeddedFont(tmp_path, license=LICENSE))

    deck = Presentation()
    deck.embed_font("From Path", path, license=LICENSE)
    deck.embed_font("From Reader", Reader(FONT_2, step=10), license=LICENSE)
    assert [face.data for typeface in deck.embedded_fonts for face in typeface.faces] == [FONT, FONT_2]


@pytest.mark.parametrize("route", ["bytes", "path", "reader"])
def test_font_input_bound(route, tmp_path):
    def source(size):
        data = bytes(size)
        if route == "bytes":
            return data
        if route == "path":
            path = tmp_path / f"{size}.bin"
            path.write_bytes(data)
            return path
        return Reader(data)

    assert len(EmbeddedFont(source(LIMIT), license=LICENSE).data) == LIMIT
    reader = source(LIMIT + 1)
    raises(ValueError, "font exceeds 64 MiB input bound", lambda: EmbeddedFont(reader, license=LICENSE))
    if route == "reader":
        # Never asked for more than one byte past the bound.
        assert all(at + n <= LIMIT + 1 for at, n in reader.asked)
    deck = Presentation()
    unchanged_after(deck, lambda: deck.embed_font("Big", source(LIMIT + 1), license=LICENSE),
                    ValueError, "font exceeds 64 MiB input bound")


# ---- embedding --------------------------------------------------------------------------

@pytest.mark.parametrize("name, font, message", [
    ("Quarn Test", b"abc", "embedded font bytes are not a supported sfnt font"),
    ("Quarn Test", b"ttcf" + FONT[4:],
     "a font collection cannot be embedded, pass one TrueType or OpenType face"),
    ("Quarn Test", FONT[:200], "embedded font bytes have a malformed sfnt table directory"),
    ("A\x01B", FONT, "invalid value: embedded font typeface holds U+0001 at character 2, "
                     "a character XML 1.0 cannot carry"),
    (" \t\n", FONT, "invalid value: embedded font typeface is empty"),
])
def test_embedding_refusals(name, font, message):
    deck = Presentation()
    unchanged_after(deck, lambda: deck.embed_font(name, font, license=LICENSE), quarn.QuarnError, message)


def test_first_face():
    deck = Presentation()
    assert deck.embedded_fonts == () and deck.embed_true_type_fonts is None
    revision = t.document_revision(deck)
    assert deck.embed_font("Quarn Test", FONT, license=LICENSE) is None
    assert t.document_revision(deck) == revision + 1
    data = deck.to_bytes()
    assert font_parts(data) == ["ppt/fonts/font1.fntdata"]
    container = entries(data)["ppt/fonts/font1.fntdata"]
    assert eot_header(container) == (len(container), len(FONT), 0x00020001, 0)
    assert container.endswith(FONT)
    (rid, target), = font_relationships(data).items()
    assert target == "fonts/font1.fntdata"
    types = entries(data)[TYPES].decode()
    assert '<Default Extension="fntdata" ContentType="application/x-fontdata"/>' in types
    assert "/ppt/fonts/" not in types
    assert font_list(data) == [("Quarn Test", [("regular", rid)])]
    main = entries(data)[MAIN].decode()
    assert main.index("<p:notesSz") < main.index("<p:embeddedFontLst") < main.index("<p:defaultTextStyle")
    assert root_attribute(data, "embedTrueTypeFonts") == "1"
    assert deck.embed_true_type_fonts is True

    for opened in (deck, Presentation.from_bytes(data)):
        (typeface,) = opened.embedded_fonts
        assert (typeface.typeface, typeface.panose, typeface.pitch_family, typeface.charset) == (
            "Quarn Test", None, None, None)
        (face,) = typeface.faces
        assert (face.kind, face.relationship_id, face.part_name, face.format, face.stored_len) == (
            "regular", rid, "/ppt/fonts/font1.fntdata", "eot", len(container))
        assert face.data == FONT


def test_reembedding():
    deck = Presentation()
    deck.embed_font("Quarn Test", FONT, license=LICENSE)
    before, revision = deck.to_bytes(), t.document_revision(deck)
    (rid,) = font_relationships(before)

    deck.embed_font("Quarn Test", EmbeddedFont(FONT, license=LICENSE), license=LICENSE)
    assert t.document_revision(deck) == revision and deck.to_bytes() == before

    # New bytes for a part only this face uses: the same part and Id.
    deck.embed_font("Quarn Test", FONT_2, license=LICENSE)
    after = deck.to_bytes()
    assert t.document_revision(deck) == revision + 1
    assert font_parts(after) == ["ppt/fonts/font1.fntdata"]
    assert font_relationships(after) == {rid: "fonts/font1.fntdata"}
    assert entries(after)["ppt/fonts/font1.fntdata"].endswith(FONT_2)

    # The same bytes with fonts switched off: the switch comes back on.
    deck.embed_true_type_fonts = False
    revision = t.document_revision(deck)
    deck.embed_font("Quarn Test", FONT_2, license=LICENSE)
    assert t.document_revision(deck) == revision + 1
    assert deck.embed_true_type_fonts is True
    assert font_parts(deck.to_bytes()) == ["ppt/fonts/font1.fntdata"]


def test_shared_parts_get_a_new_part():
    # Two typefaces through one relationship.
    deck = deck_with(entry("A", [("regular", "rId90")]) + entry("B", [("regular", "rId90")]),
                     {"ppt/fonts/font1.fntdata": eot(FONT)}, rel("rId90", "fonts/font1.fntdata"))
    deck.embed_font("A", FONT_2, license=LICENSE)
    data = deck.to_bytes()
    (new_id,) = set(font_relationships(data)) - {"rId90"}
    assert font_relationships(data) == {"rId90": "fonts/font1.fntdata", new_id: "fonts/font2.fntdata"}
    assert font_list(data) == [("A", [("regular", new_id)]), ("B", [("regular", "rId90")])]
    assert entries(data)["ppt/fonts/font1.fntdata"] == eot(FONT)
    assert [face.data for tf in deck.embedded_fonts for face in tf.faces] == [FONT_2, FONT]

    # Two relationships to one part: the old one goes, the part stays for B.
    deck = deck_with(entry("A", [("regular", "rId90")]) + entry("B", [("regular", "rId91")]),
                     {"ppt/fonts/font1.fntdata": eot(FONT)},
                     rel("rId90", "fonts/font1.fntdata") + rel("rId91", "fonts/font1.fntdata"))
    deck.embed_font("A", FONT_2, license=LICENSE)
    data = deck.to_bytes()
    (new_id,) = set(font_relationships(data)) - {"rId91"}
    assert font_relationships(data) == {"rId91": "fonts/font1.fntdata", new_id: "fonts/font2.fntdata"}
    assert font_parts(data) == ["ppt/fonts/font1.fntdata", "ppt/fonts/font2.fntdata"]


def test_faces_in_schema_order():
    deck = Presentation()
    fonts = {"bold": FONT, "bold_italic": FONT_2, "regular": FONT_3, "italic": make_font(width=800)}
    for kind, font in fonts.items():
        deck.embed_font("Quarn Test", font, kind, license=LICENSE)
    data = deck.to_bytes()
    ids = font_relationships(data)
    assert [face for face, _ in font_list(data)[0][1]] == ["regular", "bold", "italic", "boldItalic"]
    assert sorted(ids.values()) == [f"fonts/font{n}.fntdata" for n in range(1, 5)]
    (typeface,) = deck.embedded_fonts
    assert [(face.kind, face.data) for face in typeface.faces] == [
        (kind, fonts[kind]) for kind in ["regular", "bold", "italic", "bold_italic"]]


def test_an_entry_written_with_other_prefixes_keeps_its_bytes():
    written = (f'<pp:embeddedFont xmlns:pp="{P_NS}" xmlns:rr="{R_NS}">'
               '<pp:font typeface="Prefixed" panose="020B0502040204020203"/>\n'
               '<pp:italic rr:id="rId90"/></pp:embeddedFont>')
    deck = deck_with(written, {"ppt/fonts/font1.fntdata": eot(FONT)}, rel("rId90", "fonts/font1.fntdata"))
    deck.embed_font("Prefixed", FONT_2, "bold", license=LICENSE)
    data = deck.to_bytes()
    (new_id,) = set(font_relationships(data)) - {"rId90"}
    expected = written.replace(
        "<pp:italic",
        f'<p:bold xmlns:p="{P_NS}" xmlns:r="{R_NS}" r:id="{new_id}"/><pp:italic')
    assert expected in entries(data)[MAIN].decode()
    (typeface,) = deck.embedded_fonts
    assert typeface.panose == "020B0502040204020203"
    assert [(face.kind, face.data) for face in typeface.faces] == [("bold", FONT_2), ("italic", FONT)]


def test_typefaces_are_escaped():
    name = "A & <B> \"C\" 'D'\tE\r\nF"
    deck = Presentation()
    deck.embed_font(name, FONT, license=LICENSE)
    data = deck.to_bytes()
    assert ('typeface="A &amp; &lt;B&gt; &quot;C&quot; &apos;D&apos;&#9;E&#13;&#10;F"'
            in entries(data)[MAIN].decode())
    assert Presentation.from_bytes(data).embedded_fonts[0].typeface == name
    # Byte for byte, so another spelling is another typeface.
    deck.embed_font(name.lower(), FONT_2, license=LICENSE)
    assert [tf.typeface for tf in deck.embedded_fonts] == [name, name.lower()]


# ---- listing ----------------------------------------------------------------------------

def test_listing():
    deck = deck_with(
        entry("Bare", [("regular", "rId90"), ("boldItalic", "rId91")],
              ' panose="020B0502040204020203" pitchFamily="34"')
        + entry("Packed", [("regular", "rId92"), ("bold", "rId93")], ' charset="-128"')
        + entry("Broken", [("regular", "rId404"), ("bold", "rId94"), ("italic", "rId95")])
        + entry("Shares", [("regular", "rId96")]),
        {"ppt/fonts/font1.fntdata": FONT, "ppt/fonts/font2.fntdata": eot(FONT_2),
         "ppt/fonts/font3.fntdata": eot(FONT_3, 0x4), "ppt/fonts/font4.fntdata": eot(FONT, 0x10000000),
         "ppt/fonts/font5.fntdata": FONT_3},
        rel("rId90", "fonts/font1.fntdata") + rel("rId91", "fonts/font2.fntdata")
        + rel("rId92", "fonts/font3.fntdata") + rel("rId93", "fonts/font4.fntdata")
        + rel("rId94", "http://example.com/font.ttf", external=True)
        + rel("rId95", "fonts/font5.fntdata") + rel("rId96", "FONTS/FONT1.FNTDATA"),
        '<Override PartName="/ppt/fonts/font5.fntdata" ContentType="application/vnd.ms-opentype"/>')
    listed = deck.embedded_fonts
    assert [(tf.typeface, tf.panose, tf.pitch_family, tf.charset) for tf in listed] == [
        ("Bare", "020B0502040204020203", 34, None), ("Packed", None, None, -128),
        ("Broken", None, None, None), ("Shares", None, None, None)]
    faces = [(tf.typeface, f.kind, f.relationship_id, f.part_name, f.format, f.stored_len, f.data)
             for tf in listed for f in tf.faces]
    assert faces == [
        ("Bare", "regular", "rId90", "/ppt/fonts/font1.fntdata", "sfnt", len(FONT), FONT),
        ("Bare", "bold_italic", "rId91", "/ppt/fonts/font2.fntdata", "eot", len(eot(FONT_2)), FONT_2),
        ("Packed", "regular", "rId92", "/ppt/fonts/font3.fntdata", "compressed_eot",
         len(eot(FONT_3)), None),
        ("Packed", "bold", "rId93", "/ppt/fonts/font4.fntdata", "eot", len(eot(FONT)), None),
        ("Broken", "regular", "rId404", None, "unknown", 0, None),
        ("Broken", "bold", "rId94", None, "unknown", 0, None),
        ("Broken", "italic", "rId95", "/ppt/fonts/font5.fntdata", "unknown", len(FONT_3), None),
        ("Shares", "regular", "rId96", "/ppt/FONTS/FONT1.FNTDATA", "sfnt", len(FONT), FONT),
    ]
    # One bytes object per part within a listing, whatever its spelling.
    assert listed[0].faces[0].data is listed[3].faces[0].data
    # Every read builds new objects.
    assert listed[0].faces is not listed[0].faces
    assert deck.embedded_fonts[0] is not listed[0]


@pytest.mark.skipif(shutil.which("mkeot") is None, reason="eot-utils is not installed")
def test_a_container_made_by_mkeot(tmp_path):
    made = subprocess.run(["mkeot", str(SELAWIK), "https://example.com/"], check=True,
                          capture_output=True).stdout
    assert eot_header(made)[2] == 0x00020002
    deck = deck_with(entry("Selawik", [("regular", "rId90")]), {"ppt/fonts/font1.fntdata": made},
                     rel("rId90", "fonts/font1.fntdata"))
    (face,) = deck.embedded_fonts[0].faces
    assert (face.format, face.stored_len, face.data) == ("eot", len(made), SELAWIK.read_bytes())


@pytest.mark.skipif(shutil.which("eotinfo") is None, reason="eot-utils is not installed")
def test_eotinfo_reads_the_stored_part(tmp_path):
    font = SELAWIK.read_bytes()
    deck = Presentation()
    deck.embed_font("Selawik", SELAWIK, license=LICENSE)
    stored = tmp_path / "font1.eot"
    stored.write_bytes(entries(deck.to_bytes())["ppt/fonts/font1.fntdata"])
    report = subprocess.run(["eotinfo", str(stored)], check=True, capture_output=True,
                            text=True).stdout
    fields = dict(re.findall(r"^(\w+):\s*(.*?)\s*$", report, re.M))
    assert fields["EOTSize"] == str(stored.stat().st_size)
    assert fields["FontDataSize"] == str(len(font))
    assert fields["Version"] == "0x00020001"
    # eotinfo 1.1 prints the same Flags line whatever the field holds, so
    # Flags is checked by the header tests instead.
    assert fields["PANOSE"] == "2 11 5 2 4 2 4 2 2 3"
    assert fields["Weight"] == "400"
    assert (fields["FamilyName"], fields["StyleName"], fields["VersionName"], fields["FullName"]) == (
        "Selawik", "Regular", "Version 1.01", "Selawik")


# ---- removal ----------------------------------------------------------------------------

def test_remove_a_face():
    deck = Presentation()
    deck.embed_font("Quarn Test", FONT, license=LICENSE)
    deck.embed_font("Quarn Test", FONT_2, "bold", license=LICENSE)
    revision = t.document_revision(deck)
    assert deck.remove_embedded_font("Quarn Test", "italic") is None
    assert deck.remove_embedded_font("Other") is None
    assert t.document_revision(deck) == revision

    face = deck.remove_embedded_font("Quarn Test", "bold")
    assert (face.kind, face.format, face.part_name, face.data) == (
        "bold", "eot", "/ppt/fonts/font2.fntdata", FONT_2)
    assert t.document_revision(deck) == revision + 1
    face = deck.remove_embedded_font("Quarn Test")
    assert face.data == FONT
    data = deck.to_bytes()
    # The entry stays without faces; parts, relationships and the switch go
    # their own ways.
    assert font_list(data) == [("Quarn Test", [])]
    assert font_parts(data) == [] and font_relationships(data) == {}
    assert root_attribute(data, "embedTrueTypeFonts") == "1"
    assert [tf.faces for tf in deck.embedded_fonts] == [()]
    raises(ValueError, KIND_ERROR, lambda: deck.remove_embedded_font("Quarn Test", "Bold"))


def test_remove_a_face_whose_part_is_shared():
    deck = deck_with(entry("A", [("regular", "rId90"), ("bold", "rId90")]),
                     {"ppt/fonts/font1.fntdata": eot(FONT)}, rel("rId90", "fonts/font1.fntdata"))
    deck.remove_embedded_font("A", "bold")
    data = deck.to_bytes()
    assert font_list(data) == [("A", [("regular", "rId90")])]
    assert font_relationships(data) == {"rId90": "fonts/font1.fntdata"}
    assert font_parts(data) == ["ppt/fonts/font1.fntdata"]


def test_remove_a_typeface():
    deck = deck_with(entry("A", [("regular", "rId90"), ("bold", "rId91")]) + entry("B", [("regular", "rId92")]),
                     {"ppt/fonts/font1.fntdata": eot(FONT), "ppt/fonts/font2.fntdata": eot(FONT_2)},
                     rel("rId90", "fonts/font1.fntdata") + rel("rId91", "fonts/font2.fntdata")
                     + rel("rId92", "fonts/font1.fntdata"), root=' embedTrueTypeFonts="1"')
    revision = t.document_revision(deck)
    assert deck.remove_font("C") is None and t.document_revision(deck) == revision
    removed = deck.remove_font("A")
    assert t.document_revision(deck) == revision + 1
    assert removed.typeface == "A"
    assert [(face.kind, face.data) for face in removed.faces] == [("regular", FONT), ("bold", FONT_2)]
    assert [tf.typeface for tf in deck.embedded_fonts] == ["B"]
    data = deck.to_bytes()
    assert font_relationships(data) == {"rId92": "fonts/font1.fntdata"}
    assert font_parts(data) == ["ppt/fonts/font1.fntdata"]
    deck.remove_font("B")
    data = deck.to_bytes()
    assert font_list(data) == [] and font_parts(data) == []
    assert root_attribute(data, "embedTrueTypeFonts") == "1"
    assert Presentation().remove_font("A") is None


TWO_LISTS = entry("A", [("regular", "rId90")]) + "</p:embeddedFontLst><p:embeddedFontLst>" + entry("B")


@pytest.mark.parametrize("fonts, call, message", [
    (TWO_LISTS, lambda d: d.embed_font("B", FONT, license=LICENSE),
     "invalid value: ambiguous embedded font lists cannot be edited safely"),
    (TWO_LISTS, lambda d: d.remove_font("A"),
     "invalid value: ambiguous embedded font lists cannot be edited safely"),
    (TWO_LISTS, lambda d: d.remove_embedded_font("A"),
     "invalid value: ambiguous embedded font lists cannot be edited safely"),
    (entry("A", [("regular", "rId90")], ' script="x"'), lambda d: d.remove_font("A"),
     "invalid value: removing embedded font would discard opaque source"),
    ('<p:embeddedFont><p:font typeface="A"/><p:regular r:id="rId90" extra="1"/></p:embeddedFont>',
     lambda d: d.remove_embedded_font("A"),
     "invalid value: removing embedded font face would discard opaque source"),
    (entry("A", [("regular", "rId90")]) + entry("A", [("bold", "rId90")]),
     lambda d: d.remove_font("A"), "invalid value: ambiguous embedded font typeface"),
    (entry("A", [("regular", "rId90")]) + entry("A", [("bold", "rId90")]),
     lambda d: d.embed_font("A", FONT, license=LICENSE), "invalid value: ambiguous embedded font typeface"),
    ('<p:embeddedFont><p:font typeface="A"/><p:regular/></p:embeddedFont>',
     lambda d: d.remove_font("A"),
     "invalid value: unsupported embedded font source cannot be removed safely"),
    ('<p:embeddedFont><p:font typeface="A"/><p:regular/></p:embeddedFont>',
     lambda d: d.embed_font("A", FONT, license=LICENSE),
     "invalid value: unsupported embedded font source cannot be edited safely"),
    ('<p:embeddedFont><p:font typeface="A"/><p:regular/></p:embeddedFont>',
     lambda d: d.remove_embedded_font("A"),
     "invalid value: unsupported embedded font source cannot be edited safely"),
    (entry("A", [("regular", "rId91")]), lambda d: d.remove_embedded_font("A"),
     "font relationship is missing, foreign or external"),
    (entry("A", [("regular", "rId92")]), lambda d: d.remove_font("A"),
     "font relationship does not target a font-data part"),
    (entry("A", [("regular", "rId92")]), lambda d: d.embed_font("A", FONT, license=LICENSE),
     "font relationship does not target a font-data part"),
])
def test_edit_refusals(fonts, call, message):
    deck = deck_with(fonts, {"ppt/fonts/font1.fntdata": eot(FONT)},
                     rel("rId90", "fonts/font1.fntdata") + rel("rId91", "http://x/f", external=True)
                     + rel("rId92", "fonts/missing.fntdata"))
    unchanged_after(deck, lambda: call(deck), quarn.QuarnError, message)


# ---- switches ---------------------------------------------------------------------------

def test_switches():
    deck = Presentation()
    assert (deck.save_subset_fonts, deck.embed_true_type_fonts) == (True, None)
    revision = t.document_revision(deck)
    deck.save_subset_fonts = True
    assert t.document_revision(deck) == revision
    deck.save_subset_fonts = None
    assert deck.save_subset_fonts is None and t.document_revision(deck) == revision + 1
    assert root_attribute(deck.to_bytes(), "saveSubsetFonts") is None
    deck.embed_true_type_fonts = False
    assert root_attribute(deck.to_bytes(), "embedTrueTypeFonts") == "0"
    with pytest.raises(TypeError) as raised:
        deck.save_subset_fonts = 1
    assert raised.value.__notes__ == ["while processing 'value'"]
    raises(AttributeError, "property has no deleter", lambda: delattr(deck, "save_subset_fonts"))

    spaced = deck_with(root=' saveSubsetFonts=" 1 "')
    assert spaced.save_subset_fonts is True
    before = spaced.to_bytes()
    spaced.save_subset_fonts = True  # already reads as True: the text stays
    assert spaced.to_bytes() == before

    wrong = deck_with(root=' saveSubsetFonts="yes" embedTrueTypeFonts="maybe"')
    raises(quarn.QuarnError, "invalid value: invalid embedded font Boolean saveSubsetFonts: yes",
           lambda: wrong.save_subset_fonts)
    wrong.save_subset_fonts = True
    assert wrong.save_subset_fonts is True
    assert root_attribute(wrong.to_bytes(), "saveSubsetFonts") == "1"
    wrong.embed_font("Quarn Test", FONT, license=LICENSE)  # overwrites the switch too
    assert wrong.embed_true_type_fonts is True


def test_identical_bytes_read_the_switch():
    deck = Presentation()
    deck.embed_font("Quarn Test", FONT, license=LICENSE)
    data = deck.to_bytes()
    main = entries(data)[MAIN].replace(b'embedTrueTypeFonts="1"', b'embedTrueTypeFonts="yes"')
    deck = Presentation.from_bytes(rewrite(data, {MAIN: main}))
    unchanged_after(deck, lambda: deck.embed_font("Quarn Test", FONT, license=LICENSE), quarn.QuarnError,
                    "invalid value: invalid embedded font Boolean embedTrueTypeFonts: yes")
    deck.embed_font("Quarn Test", FONT_2, license=LICENSE)
    assert deck.embed_true_type_fonts is True


def test_borrows():
    deck = Presentation()
    deck.embed_font("Quarn Test", FONT, license=LICENSE)
    mutators = [
        lambda: deck.embed_font("Other", FONT_2, license=LICENSE),
        lambda: deck.remove_embedded_font("Quarn Test"),
        lambda: deck.remove_font("Quarn Test"),
        lambda: setattr(deck, "save_subset_fonts", False),
    ]
    readers = [lambda: deck.embedded_fonts, lambda: deck.embed_true_type_fonts]
    for call in mutators:
        raises(RuntimeError, "Already borrowed", lambda: t.while_borrowed(deck, False, call))
    for call in readers:
        raises(RuntimeError, "Already mutably borrowed", lambda: t.while_borrowed(deck, True, call))
        assert t.while_borrowed(deck, False, call) is not None
    assert len(deck.embedded_fonts[0].faces) == 1
    # Methods and setters alike convert their arguments before they borrow.
    with pytest.raises(TypeError, match="while processing 'name'"):
        t.while_borrowed(deck, False, lambda: deck.embed_font(1, 2, license=3))
    with pytest.raises(TypeError):
        t.while_borrowed(deck, False, lambda: setattr(deck, "save_subset_fonts", 1))


# ---- real files -------------------------------------------------------------------------

CORPUS = pathlib.Path(os.environ.get(
    "QUARN_CORPUS_DIR", pathlib.Path(__file__).resolve().parents[2] / "shared" / "corpus"))
DECKS = sorted(p for p in CORPUS.iterdir()
               if p.suffix.lower() in {".pptx", ".pptm", ".potx", ".potm", ".ppsx", ".ppsm"}
               ) if CORPUS.is_dir() else []


@pytest.mark.skipif(not DECKS, reason="no deck corpus at " + str(CORPUS))
def test_corpus_decks_list_their_fonts():
    for path in DECKS:
        try:
            deck = Presentation(path)
        except (quarn.PackageError, quarn.XmlError, quarn.QuarnError):
            continue
        for typeface in deck.embedded_fonts:
            for face in typeface.faces:
                assert face.format in {"sfnt", "eot", "compressed_eot", "unknown"}
                assert face.data is None or face.data[:4] in (b"\0\1\0\0", b"true", b"OTTO")
