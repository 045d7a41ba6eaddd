"""The live property views of Presentation: core, application and custom
properties, with creation, in-place splices, no-ops and refusals."""

import math
import re

import pytest

import quarn
from quarn import CustomFileTime, Presentation
from quarn import _quarn_testing as t

from package_entries import entries, rewrite

CORE = "docProps/core.xml"
APP = "docProps/app.xml"
CUSTOM = "docProps/custom.xml"


def without(part, relationship):
    """The template without one property part and its package relationship."""
    data = Presentation().to_bytes()
    rels = entries(data)["_rels/.rels"].decode()
    rels = re.sub(r'<Relationship [^>]*Target="%s"/>' % re.escape(part), "", rels)
    assert relationship not in rels
    return Presentation.from_bytes(rewrite(data, {part: None, "_rels/.rels": rels.encode()}))


def with_part(name, xml, content_type, relationship):
    data = Presentation().to_bytes()
    parts = entries(data)
    changes = {name: xml.encode()}
    if name not in parts:
        changes["[Content_Types].xml"] = parts["[Content_Types].xml"].decode().replace(
            "</Types>", f'<Override PartName="/{name}" ContentType="{content_type}"/></Types>'
        ).encode()
        changes["_rels/.rels"] = parts["_rels/.rels"].decode().replace(
            "</Relationships>",
            f'<Relationship Id="rIdP" Type="{relationship}" Target="{name}"/></Relationships>'
        ).encode()
    return Presentation.from_bytes(rewrite(data, changes))


# ---- core properties ----------------------------------------------------------

def test_core_properties_of_the_template():
    core = Presentation().core_properties
    assert (core.title, core.author, core.revision) == ("", None, 1)
    assert core.created == core.modified == "2000-01-01T00:00:00Z"
    assert core.last_printed is None
    assert type(core).__name__ == "CoreProperties"


def test_core_properties_create_the_missing_part():
    deck = without(CORE, "core-properties")
    core = deck.core_properties
    assert (core.title, core.author, core.created, core.revision) == ("", None, None, 0)
    before = deck.to_bytes()
    core.title = None
    core.subject = ""
    assert deck.to_bytes() == before
    core.title = "Created"
    parts = entries(deck.to_bytes())
    assert "<dc:title>Created</dc:title>" in parts[CORE].decode()
    assert 'Target="docProps/core.xml"' in parts["_rels/.rels"].decode()
    assert 'PartName="/docProps/core.xml"' in parts["[Content_Types].xml"].decode()
    assert Presentation.from_bytes(deck.to_bytes()).core_properties.title == "Created"


# LibreOffice writes the relationship's type with "officedocument" in it,
# and early writers with "officeDocument": the part is still the deck's own.
@pytest.mark.parametrize("variant", [
    "http://schemas.openxmlformats.org/officedocument/2006/relationships/metadata/core-properties",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/metadata/core-properties",
])
def test_core_properties_under_a_variant_relationship_type_are_the_decks(variant):
    data = Presentation().to_bytes()
    rels = entries(data)["_rels/.rels"].decode()
    standard = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"
    assert standard in rels
    data = rewrite(data, {"_rels/.rels": rels.replace(standard, variant).encode()})
    deck = Presentation.from_bytes(data)
    assert deck.core_properties.created == "2000-01-01T00:00:00Z"
    deck.core_properties.title = "Edited"
    parts = entries(deck.to_bytes())
    assert "<dc:title>Edited</dc:title>" in parts[CORE].decode()
    assert parts["_rels/.rels"] == entries(data)["_rels/.rels"]
    assert Presentation.from_bytes(deck.to_bytes()).core_properties.title == "Edited"


def test_core_properties_splice_in_place():
    deck = Presentation()
    stored = entries(deck.to_bytes())[CORE].decode()
    deck.core_properties.title = "A & B"
    edited = entries(deck.to_bytes())[CORE].decode()
    assert edited == stored.replace("<dc:title></dc:title>", "<dc:title>A &amp; B</dc:title>") \
        or edited == stored.replace("<dc:title/>", "<dc:title>A &amp; B</dc:title>")
    deck.core_properties.created = "not a date at all"
    deck.core_properties.last_printed = "x" * 1000
    deck.core_properties.revision = 7
    view = deck.core_properties
    assert (view.created, len(view.last_printed), view.revision) == ("not a date at all", 1000, 7)
    assert "<cp:revision>7</cp:revision>" in entries(deck.to_bytes())[CORE].decode()


@pytest.mark.parametrize("value", ["tab\there", "line\nfeed", "carriage\rreturn", "crlf\r\n",
                                   "  spaced  ", "\U0001F600 emoji"])
def test_core_texts_survive_save_and_reopen(tmp_path, value):
    deck = Presentation()
    deck.core_properties.title = value
    deck.core_properties.author = value
    deck.save(tmp_path / "deck.pptx")
    reopened = Presentation(tmp_path / "deck.pptx").core_properties
    assert (reopened.title, reopened.author) == (value, value)


def test_core_property_no_op_keeps_the_package_and_revision():
    deck = Presentation()
    deck.core_properties.title = "Same"
    before = deck.to_bytes()
    revision = t.document_revision(deck)
    deck.core_properties.title = "Same"
    deck.core_properties.revision = 1
    assert deck.to_bytes() == before
    assert t.document_revision(deck) == revision


def test_core_property_limits_and_refusals():
    deck = Presentation()
    core = deck.core_properties
    core.title = "x" * 255
    core.subject = "\U0001F600" * 255
    with pytest.raises(ValueError) as raised:
        core.title = "y" * 256
    assert str(raised.value) == "a core property holds at most 255 characters"
    assert core.title == "x" * 255
    for bad in (0, -3):
        with pytest.raises(ValueError, match="^revision must be a positive integer$"):
            core.revision = bad
    core.revision = True
    assert core.revision == 1
    core.revision = None
    assert core.revision == 0
    with pytest.raises(quarn.QuarnError) as raised:
        core.title = "a\x01"
    assert str(raised.value) == (
        "core properties failed: invalid value: core property holds U+0001 at character 2, "
        "a character XML 1.0 cannot carry")
    with pytest.raises(TypeError) as raised:
        core.title = 5
    assert raised.value.__notes__ == ["while processing 'value'"]
    with pytest.raises(OverflowError):
        core.revision = 2 ** 63
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        del core.subject
    core.title = ""
    assert (core.title, core.author) == ("", None)


@pytest.mark.parametrize("stored, expected", [
    (" 12 ", 12), ("+5", 5), ("5x", 0), ("-5", 0), ("0", 0), ("12345678901234567890", 0),
])
def test_core_revision_reads_stored_texts(stored, expected):
    deck = Presentation()
    core = entries(deck.to_bytes())[CORE].decode()
    core = re.sub(r"<cp:revision>[^<]*</cp:revision>", f"<cp:revision>{stored}</cp:revision>", core)
    deck = Presentation.from_bytes(rewrite(deck.to_bytes(), {CORE: core.encode()}))
    assert deck.core_properties.revision == expected


def test_core_property_edits_keep_foreign_content_and_refuse_ambiguity():
    ns = ('xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
          'xmlns:dc="http://purl.org/dc/elements/1.1/"')
    kept = with_part(CORE, f'<cp:coreProperties {ns}><!-- c --><dc:title xml:lang="en">Old'
                           '<!-- d --></dc:title><x:y xmlns:x="urn:x">z</x:y></cp:coreProperties>',
                     "", "")
    kept.core_properties.title = "New"
    assert entries(kept.to_bytes())[CORE].decode().endswith(
        '<!-- c --><dc:title xml:lang="en">New<!-- d --></dc:title><x:y xmlns:x="urn:x">z</x:y>'
        "</cp:coreProperties>")
    cases = [
        (f"<cp:coreProperties {ns}><dc:title>a</dc:title><dc:title>b</dc:title>"
         "</cp:coreProperties>", "core properties failed: duplicate owned title"),
        (f"<cp:coreProperties {ns}><dc:title>a<b/>c</dc:title></cp:coreProperties>",
         "properties failed: opaque nested property value cannot be changed safely"),
        (f'<cp:coreProperties {ns}><dc:title>a</dc:title><x:title xmlns:x="urn:x">b</x:title>'
         "</cp:coreProperties>",
         "core properties failed: retained foreign owner prevents exact typed update"),
    ]
    for xml, message in cases:
        deck = with_part(CORE, xml, "", "")
        before = deck.to_bytes()
        with pytest.raises(quarn.QuarnError) as raised:
            deck.core_properties.title = "changed"
        assert str(raised.value) == message
        assert deck.to_bytes() == before


def test_core_property_views_are_live():
    deck = Presentation()
    first, second = deck.core_properties, deck.core_properties
    assert first is not second
    first.keywords = "k"
    assert second.keywords == "k"


# ---- application properties ---------------------------------------------------

def test_app_properties_of_the_template_and_in_place_edits():
    deck = Presentation()
    app = deck.app_properties
    assert (app.application, app.application_version, app.slides, app.company) == (
        "Microsoft Macintosh PowerPoint", "14.0000", 0, None)
    before = entries(deck.to_bytes())[APP].decode()
    app.slides = 5
    after = entries(deck.to_bytes())[APP].decode()
    assert after == before.replace("<Slides>0</Slides>", "<Slides>5</Slides>")
    app.template = "T"
    assert '<ap:Template xmlns:ap="http://schemas.openxmlformats.org/officeDocument/2006/' \
           'extended-properties">T</ap:Template></Properties>' in entries(deck.to_bytes())[APP].decode()
    app.application = None
    assert app.application is None
    assert "<Application>" not in entries(deck.to_bytes())[APP].decode()
    app.company = ""
    assert app.company == ""
    app.pages = -1
    app.scale_crop = True
    app.total_time = True
    assert (app.pages, app.scale_crop, app.total_time) == (-1, True, 1)
    reopened = Presentation.from_bytes(deck.to_bytes()).app_properties
    assert (reopened.slides, reopened.template, reopened.pages) == (5, "T", -1)


def test_app_properties_create_the_missing_part():
    deck = without(APP, "extended-properties")
    assert deck.app_properties.company is None
    before = deck.to_bytes()
    deck.app_properties.company = None
    assert deck.to_bytes() == before
    deck.app_properties.company = "Acme\r\n"
    parts = entries(deck.to_bytes())
    assert "<Company>Acme&#13;&#10;</Company>" in parts[APP].decode()
    assert 'Target="docProps/app.xml"' in parts["_rels/.rels"].decode()
    assert Presentation.from_bytes(deck.to_bytes()).app_properties.company == "Acme\r\n"


@pytest.mark.parametrize("attribute, value, kind", [
    ("pages", 2 ** 31, OverflowError),
    ("pages", 1.0, TypeError),
    ("scale_crop", 1, TypeError),
    ("company", b"x", TypeError),
])
def test_app_property_conversions(attribute, value, kind):
    app = Presentation().app_properties
    with pytest.raises(kind) as raised:
        setattr(app, attribute, value)
    assert raised.value.__notes__ == ["while processing 'value'"]


def test_app_version_form():
    deck = Presentation()
    app = deck.app_properties
    app.application_version = "16.0000"
    for bad in ("16.0", "16.00000", "1a.0000", "16,0000", "160.000"):
        with pytest.raises(quarn.QuarnError) as raised:
            app.application_version = bad
        assert str(raised.value) == "application properties failed: application_version must be XX.YYYY"
    assert app.application_version == "16.0000"
    app.application_version = None
    assert app.application_version is None


def test_app_property_refusals():
    ns = 'xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"'
    foreign = with_part(APP, f'<Properties {ns}><x:Company xmlns:x="urn:x">A</x:Company>'
                             "</Properties>", "", "")
    with pytest.raises(quarn.QuarnError) as raised:
        foreign.app_properties.company = "B"
    assert str(raised.value) == "application properties failed: ambiguous or foreign property spelling"
    with pytest.raises(quarn.QuarnError) as raised:
        Presentation().app_properties.company = "\x01x"
    assert str(raised.value) == (
        "application properties failed: invalid value: application property holds U+0001 at "
        "character 1, a character XML 1.0 cannot carry")


# ---- custom properties ---------------------------------------------------------

def test_custom_properties_create_and_read():
    deck = Presentation()
    custom = deck.custom_properties
    assert (len(custom), list(custom), custom.get("x")) == (0, [], None)
    before = deck.to_bytes()
    custom.delete("x")
    assert deck.to_bytes() == before
    custom.set("text", "a\tb")
    custom.set("number", 1)
    custom.set("real", 1.0)
    custom.set("flag", True)
    custom.set("when", CustomFileTime("yesterday"))
    custom.set("nothing", None)
    parts = entries(deck.to_bytes())
    xml = parts[CUSTOM].decode()
    # The first set writes a new part; later ones splice in a property that
    # declares its own namespace.
    assert 'fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="text"><vt:lpwstr>' \
           "a&#9;b</vt:lpwstr>" in xml
    assert '<property xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-' \
           'properties" fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="3" name="number">' in xml
    assert '<vt:r8 xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/' \
           'docPropsVTypes">1</vt:r8>' in xml
    assert 'Target="docProps/custom.xml"' in parts["_rels/.rels"].decode()
    reopened = Presentation.from_bytes(deck.to_bytes()).custom_properties
    snapshot = [(p.name, p.pid, p.kind) for p in reopened]
    assert snapshot == [("text", 2, "lpwstr"), ("number", 3, "i4"), ("real", 4, "r8"),
                        ("flag", 5, "bool"), ("when", 6, "filetime"), ("nothing", 7, "empty")]
    values = {p.name: p.value for p in reopened}
    assert values["text"] == "a\tb" and values["number"] == 1 and values["flag"] is True
    assert isinstance(values["real"], float) and values["nothing"] is None
    assert isinstance(values["when"], CustomFileTime) and values["when"].value == "yesterday"
    assert reopened.get("Text") is None
    assert reopened.get("real").fmtid == "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}"


def test_custom_property_pids_fill_gaps():
    deck = Presentation()
    custom = deck.custom_properties
    for name in "abcd":
        custom.set(name, 1)
    custom.delete("b")
    custom.set("e", 1)
    assert custom.get("e").pid == 3
    custom.set("f", 1)
    assert custom.get("f").pid == 6


def test_custom_property_changes_and_no_ops():
    deck = Presentation()
    custom = deck.custom_properties
    custom.set("v", 1.0)
    before = deck.to_bytes()
    custom.set("v", 1.0)
    assert deck.to_bytes() == before
    custom.set("v", 1)  # a change of kind
    assert custom.get("v").kind == "i4"
    custom.set("v", "text")
    assert custom.get("v").kind == "lpwstr"
    custom.set("v", None)
    before = deck.to_bytes()
    custom.set("v", None)
    assert deck.to_bytes() == before
    iterator = iter(custom)
    custom.delete("v")
    assert [p.name for p in iterator] == ["v"]
    assert len(custom) == 0


def test_custom_lpstr_is_kept_and_raw_values_are_read_only():
    ns = ('xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" '
          'xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"')
    fmtid = 'fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}"'
    deck = with_part(
        CUSTOM,
        f'<Properties {ns}><property {fmtid} pid="2" name="s"><vt:lpstr>a</vt:lpstr></property>'
        f'<property {fmtid} pid="3" name="r"><vt:vector size="0" baseType="lpwstr"/></property>'
        f'<property {fmtid} pid="4"><vt:i4>1</vt:i4></property></Properties>',
        "application/vnd.openxmlformats-officedocument.custom-properties+xml",
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties")
    custom = deck.custom_properties
    assert len(custom) == 3 and [p.name for p in custom] == ["s", "r", None]
    custom.set("s", "b")
    assert custom.get("s").kind == "lpstr" and custom.get("s").value == "b"
    assert isinstance(custom.get("r").value, bytes) and custom.get("r").kind == "raw"
    with pytest.raises(quarn.QuarnError) as raised:
        custom.set("r", "x")
    assert str(raised.value) == "custom properties failed: unsupported retained custom values are read-only"
    custom.delete("r")
    assert [p.name for p in custom] == ["s", None]


@pytest.mark.parametrize("name, value, kind, message", [
    ("n", 2 ** 31, OverflowError, None),
    ("n", math.nan, ValueError, "custom float must be finite"),
    ("n", math.inf, ValueError, "custom float must be finite"),
    ("n", [1], TypeError,
     "custom value must be string, signed32 int, finite float, bool, CustomFileTime or None"),
    ("", [1], TypeError,
     "custom value must be string, signed32 int, finite float, bool, CustomFileTime or None"),
    ("", 1, quarn.QuarnError, "custom properties failed: property name must not be empty"),
    ("a\x01", 1, quarn.QuarnError,
     "custom properties failed: invalid value: custom property name holds U+0001 at character 2, "
     "a character XML 1.0 cannot carry"),
    ("n", "\x02", quarn.QuarnError,
     "custom properties failed: invalid value: custom property value holds U+0002 at character 1, "
     "a character XML 1.0 cannot carry"),
])
def test_custom_property_refusals(name, value, kind, message):
    deck = Presentation()
    before = deck.to_bytes()
    with pytest.raises(kind) as raised:
        deck.custom_properties.set(name, value)
    if message is not None:
        assert str(raised.value) == message
    assert deck.to_bytes() == before


def test_custom_argument_forms():
    custom = Presentation().custom_properties
    custom.set(name="k", value="v")
    assert custom.get(name="k").value == "v"
    with pytest.raises(TypeError) as raised:
        custom.get(1)
    assert raised.value.__notes__ == ["while processing 'name'"]
    with pytest.raises(TypeError) as raised:
        custom.set("k")
    assert str(raised.value) == "CustomProperties.set() missing 1 required positional argument: 'value'"
    with pytest.raises(TypeError) as raised:
        CustomFileTime(5)
    assert raised.value.__notes__ == ["while processing 'value'"]
    with pytest.raises(TypeError, match="cannot create"):
        type(custom)()


def test_property_names_with_control_characters_survive():
    deck = Presentation()
    deck.custom_properties.set("tab\tname\r\n", "v")
    reopened = Presentation.from_bytes(deck.to_bytes()).custom_properties
    assert [p.name for p in reopened] == ["tab\tname\r\n"]


# ---- values at the edges --------------------------------------------------------

@pytest.mark.parametrize("value, text", [
    (1e23, "100000000000000000000000"),
    (1e300, "1" + "0" * 300),
    (-2.5e-7, "-0.00000025"),
    (-0.0, "-0"),
])
def test_custom_doubles_are_written_in_their_shortest_positional_form(value, text):
    deck = Presentation()
    deck.custom_properties.set("r", value)
    assert f">{text}</vt:r8>" in entries(deck.to_bytes())[CUSTOM].decode()
    read = Presentation.from_bytes(deck.to_bytes()).custom_properties.get("r").value
    assert read == value and math.copysign(1, read) == math.copysign(1, value)


def test_large_and_unicode_values_round_trip():
    deck = Presentation()
    big = "\u00e9\U0001F600<&>" * 250_000
    deck.custom_properties.set("big", big)
    deck.app_properties.company = big
    deck.core_properties.created = big
    deck.core_properties.title = "\U0001F600" * 255
    reopened = Presentation.from_bytes(deck.to_bytes())
    assert reopened.custom_properties.get("big").value == big
    assert reopened.app_properties.company == big
    assert reopened.core_properties.created == big
    assert reopened.core_properties.title == "\U0001F600" * 255


@pytest.mark.parametrize("call, note", [
    (lambda d: setattr(d.core_properties, "title", "\ud800"), "value"),
    (lambda d: setattr(d.app_properties, "company", "a\udfff"), "value"),
    (lambda d: d.custom_properties.set("\ud800", 1), "name"),
])
def test_lone_surrogates_are_refused_by_the_conversion(call, note):
    deck = Presentation()
    before = deck.to_bytes()
    with pytest.raises(UnicodeEncodeError) as raised:
        call(deck)
    assert raised.value.__notes__ == [f"while processing '{note}'"]
    assert deck.to_bytes() == before


def scalar_type(module, name):
    """A stand-in for NumPy's boolean scalar type: the module and the type
    name are what the conversion looks at."""
    return type(name, (), {"__module__": module, "__init__": lambda self, v: setattr(self, "v", v),
                           "__bool__": lambda self: self.v})


@pytest.mark.parametrize("module, name, accepted", [
    ("numpy", "bool_", True), ("numpy", "bool", True),
    ("numpyx", "bool_", False), ("numpy", "int8", False),
])
def test_flags_take_numpy_booleans(module, name, accepted):
    scalar = scalar_type(module, name)
    app = Presentation().app_properties
    for value in (True, False):
        if accepted:
            app.shared_document = scalar(value)
            assert app.shared_document is value
        else:
            with pytest.raises(TypeError) as raised:
                app.shared_document = scalar(value)
            assert str(raised.value) == f"'{name}' object is not an instance of 'bool'"
            assert raised.value.__notes__ == ["while processing 'value'"]


def test_flags_take_real_numpy_booleans():
    numpy = pytest.importorskip("numpy")
    app = Presentation().app_properties
    app.scale_crop = numpy.bool_(True)
    assert app.scale_crop is True
    with pytest.raises(TypeError):
        app.scale_crop = numpy.int8(1)


CUSTOM_TYPE = "application/vnd.openxmlformats-officedocument.custom-properties+xml"
CUSTOM_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties"
CUSTOM_NS = ('xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" '
             'xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"')
APP_NS = 'xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"'
FMTID = 'fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}"'


def unrelated_part(name, xml):
    """The template with `name` stored but no package relationship to it."""
    data = Presentation().to_bytes()
    rels = re.sub(r'<Relationship [^>]*Target="%s"/>' % re.escape(name), "",
                  entries(data)["_rels/.rels"].decode())
    return Presentation.from_bytes(rewrite(data, {name: xml.encode(), "_rels/.rels": rels.encode()}))


@pytest.mark.parametrize("make, edit, kind, message", [
    (lambda: unrelated_part(CORE, "<x/>"), lambda d: setattr(d.core_properties, "title", "t"),
     quarn.PackageError, "cannot create core properties at occupied package part /docProps/core.xml"),
    (lambda: unrelated_part(APP, "<x/>"), lambda d: setattr(d.app_properties, "company", "c"),
     quarn.QuarnError, "properties failed: unowned property part collision"),
    (lambda: unrelated_part(CUSTOM, "<x/>"), lambda d: d.custom_properties.set("a", 1),
     quarn.QuarnError, "properties failed: unowned property part collision"),
    (lambda: with_part(CUSTOM, f'<Properties {CUSTOM_NS}><property {FMTID} pid="2" name="a">'
                               f'<vt:i4>1</vt:i4></property><property {FMTID} pid="3" name="a">'
                               '<vt:i4>2</vt:i4></property></Properties>', CUSTOM_TYPE, CUSTOM_REL),
     lambda d: d.custom_properties.set("a", 5),
     quarn.QuarnError, "custom properties failed: duplicate property name"),
    (lambda: with_part(APP, f'<Properties {APP_NS} xmlns:q="urn:q"/>', "", ""),
     lambda d: setattr(d.app_properties, "company", "c"),
     quarn.QuarnError, "application properties failed: retained source prevents exact typed update"),
    (lambda: with_part(APP, f"<Properties {APP_NS}><Company>a<b/>c</Company></Properties>", "", ""),
     lambda d: setattr(d.app_properties, "company", "c"),
     quarn.QuarnError, "properties failed: opaque nested property value cannot be changed safely"),
])
def test_property_edits_refuse_parts_they_cannot_change_exactly(make, edit, kind, message):
    deck = make()
    before = deck.to_bytes()
    with pytest.raises(kind) as raised:
        edit(deck)
    assert str(raised.value) == message
    assert deck.to_bytes() == before


def test_self_closing_property_roots_open_for_their_first_child():
    core_ns = ('xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
               'xmlns:dc="http://purl.org/dc/elements/1.1/"')
    deck = with_part(CORE, f"<cp:coreProperties {core_ns}/>", "", "")
    deck.core_properties.title = "T"
    deck.core_properties.created = "C"
    assert entries(deck.to_bytes())[CORE].decode() == (
        f'<cp:coreProperties {core_ns}><dc:title xmlns:dc="http://purl.org/dc/elements/1.1/">T'
        '</dc:title><dcterms:created xmlns:dcterms="http://purl.org/dc/terms/" '
        'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:type="dcterms:W3CDTF">C'
        "</dcterms:created></cp:coreProperties>")
    deck = with_part(APP, f"<Properties {APP_NS}/>", "", "")
    deck.app_properties.company = "N"
    assert entries(deck.to_bytes())[APP].decode() == (
        f'<Properties {APP_NS}><ap:Company xmlns:ap="http://schemas.openxmlformats.org/'
        'officeDocument/2006/extended-properties">N</ap:Company></Properties>')
    assert Presentation.from_bytes(deck.to_bytes()).app_properties.company == "N"


def test_an_object_that_only_claims_to_be_a_file_time_is_refused():
    class Impostor:
        @property
        def __class__(self):
            return CustomFileTime

    assert isinstance(Impostor(), CustomFileTime)
    custom = Presentation().custom_properties
    with pytest.raises(TypeError, match="^custom value must be string, signed32 int"):
        custom.set("when", Impostor())
    assert custom.get("when") is None
