"""ODP import: the archive and XML checks with their messages and offsets,
the page rules, lengths and text, and the slides they build."""

import re

import pytest

from quarn import PackageError, Presentation, QuarnError

from export_decks import png
from package_entries import entries
from odp_archives import BOX, MANIFEST, MEDIA, NS, archive, content, odp, page, text_frame

WMF = b"\xd7\xcd\xc6\x9a" + b"\x00" * 40


def refused(data, part, offset, message):
    with pytest.raises(QuarnError) as raised:
        Presentation.from_odp(data)
    text = str(raised.value)
    where = "None" if part is None else f'Some("{part}")'
    assert f"ODP conversion error in {where} at byte {offset}: {message}" in text, text


def texts(deck):
    return [[shape.text for shape in slide.shapes] for slide in deck.slides]


def part(deck, name):
    return entries(deck.to_bytes())[name].decode("utf-8", "replace")


def xml_case(body):
    return archive([("mimetype", MEDIA), ("content.xml", body.encode())])


DOC = f'<office:document-content {NS}><office:body><office:presentation/></office:body></office:document-content>'

XML_CASES = [
    ("", 0, "ODP XML has no root element"),
    ("  <!-- c -->  ", 0, "ODP XML has no root element"),
    ("<a>", 3, "unclosed XML element"),
    ("<a/>x", 4, "ODP XML has text outside its root"),
    ("<a/><b/>", 4, "ODP XML has multiple root elements"),
    ("<a/><b></b>", 7, "ODP XML has multiple root elements"),
    ("<!DOCTYPE a><a/>", 0, "DTD declarations are forbidden"),
    ("<x:a/>", 0, "ODP XML uses an unresolved namespace prefix"),
    ('<a xmlns:p="u" xmlns:q="u" p:k="1" q:k="2"/>', 0, "duplicate expanded XML attribute"),
    ("<a>&nbsp;</a>", 3, "unresolved XML entity is unsupported"),
    ("<a>&#0;</a>", 3, "unresolved XML entity is unsupported"),
    ('<a k="&nbsp;"/>', 0, "invalid XML attribute value: "),
    ("<a>\xff</a>", 3, "invalid XML text: "),
]


@pytest.mark.parametrize("body, offset, message", XML_CASES)
def test_xml_reader_refusals(body, offset, message):
    data = archive([("mimetype", MEDIA), ("content.xml", body.encode("latin-1") if "\xff" in body
                                          else body.encode())])
    refused(data, "content.xml", offset, message)


def test_xml_reader_accepts_what_it_should():
    body = ('<?xml version="1.0"?><!-- c --><?pi x?>\n<office:document-content ' + NS
            + ' xmlns:k="urn:k" k:a="1" a="2"><office:body><office:presentation>'
            + page(text_frame("a &amp; &#65;&#x41; <![CDATA[<x>]]>"), name="&quot;q&quot;")
            + "</office:presentation></office:body></office:document-content>\n  ")
    deck, _ = Presentation.from_odp(xml_case(body))
    assert texts(deck) == [["a & AA <x>"]]
    assert '<p:cSld name="&quot;q&quot;">' in part(deck, "ppt/slides/slide1.xml")


def test_xml_structural_limits():
    deep = "<a>" * 255 + "</a>" * 255
    refused(xml_case(f"<r>{deep}<b>{'<a>' * 255}{'</a>' * 255}</b></r>"), "content.xml", 3 + 255 * 7 + 3 + 254 * 3,
            "ODP XML exceeds its structural limits")
    many = "<r>" + "<a/>" * 299999 + "</r>"
    refused(xml_case(many), "content.xml", 0, "invalid ODP content root")
    refused(xml_case("<r>" + "<a/>" * 300000 + "</r>"), "content.xml", 3 + 299999 * 4,
            "ODP XML exceeds its structural limits")


@pytest.mark.parametrize("entries, part, message", [
    ([("content.xml", content("")), ("mimetype", MEDIA)], "mimetype", "ODP mimetype must be the first stored entry"),
    ([("mimetype", MEDIA + b"\n"), ("content.xml", content(""))], "mimetype", "ODP mimetype is missing or invalid"),
    ([("mimetype", MEDIA)], "content.xml", "required ODP content is missing"),
    ([("mimetype", MEDIA), ("a/../content.xml", b"x")], "a/../content.xml", "unsafe ODP archive entry name"),
    ([("mimetype", MEDIA), ("/content.xml", b"x")], "/content.xml", "unsafe ODP archive entry name"),
    ([("mimetype", MEDIA), ("a//b", b"x")], "a//b", "unsafe ODP archive entry name"),
    ([("mimetype", MEDIA), ("content.xml", content("")), ("content.xml", content(""))], "content.xml",
     "duplicate ODP archive entry"),
])
@pytest.mark.filterwarnings("ignore:Duplicate name")
def test_archive_refusals(entries, part, message):
    refused(archive(entries), part, 0, message)


def test_deflated_mimetype_is_refused_after_the_entry_checks():
    data = archive([("mimetype", MEDIA), ("content.xml", content(""))], stored=())
    refused(data, "mimetype", 0, "ODP mimetype must be the first stored entry")


def test_entry_count_limit():
    names = [(f"d/{i}", b"") for i in range(4094)]
    accepted = archive([("mimetype", MEDIA), ("content.xml", content(""))] + names)
    assert len(Presentation.from_odp(accepted)[0].slides) == 0
    refused(archive([("mimetype", MEDIA), ("content.xml", content(""))] + names + [("d/x", b"")]), None, 0,
            "ODP exceeds the entry limit")


def test_directories_are_skipped_and_the_manifest_is_optional():
    data = archive([("mimetype", MEDIA), ("Pictures/", b""), ("content.xml", content(page()))])
    deck, diagnostics = Presentation.from_odp(data)
    assert (len(deck.slides), diagnostics) == (1, [])


@pytest.mark.parametrize("manifest, message", [
    ("<m/>", "invalid ODP manifest root"),
    (MANIFEST.replace("</manifest:manifest>", "<manifest:file-entry><manifest:encryption-data/>"
                      "</manifest:file-entry></manifest:manifest>"), "encrypted ODP content is unsupported"),
])
def test_manifest_refusals(manifest, message):
    refused(odp(manifest=manifest), "META-INF/manifest.xml", 0, message)


@pytest.mark.parametrize("body, message", [
    ("<office:document-content " + NS + "/>", "required ODP body element is missing"),
    ("<office:document-content " + NS + "><office:body/><office:body/></office:document-content>",
     "ODP body element is duplicated"),
    ("<office:document-content " + NS + "><office:body/></office:document-content>",
     "required ODP presentation element is missing"),
    ("<office:document " + NS + "/>", "invalid ODP content root"),
])
def test_content_root_refusals(body, message):
    refused(xml_case(body), "content.xml", 0, message)


@pytest.mark.parametrize("length, emu", [
    ("1in", 914400), ("2.54cm", 914400), ("25.4mm", 914400), ("72pt", 914400), ("0.5mm", 18000),
    (" 1cm ", 360000), ("-1cm", -360000),
])
def test_lengths(length, emu):
    box = f'svg:x="{length}" svg:y="0cm" svg:width="1cm" svg:height="1cm"'
    deck, _ = Presentation.from_odp(odp(page(text_frame("t", box=box))))
    assert deck.slides[0].shapes[0].left == emu


@pytest.mark.parametrize("attribute, value, message", [
    ("x", "1 cm", "invalid ODP length"),
    ("x", "1CM", "unsupported ODP length unit"),
    ("x", "10px", "unsupported ODP length unit"),
    ("x", "5", "unsupported ODP length unit"),
    ("x", "1e3cm", "unsupported ODP length unit"),
    ("x", "1" * 400 + "cm", "non-finite ODP length"),
    ("x", "1" * 300 + "in", "ODP length exceeds the supported range"),
    ("width", "0cm", "ODP extent must be positive"),
])
def test_length_refusals(attribute, value, message):
    box = BOX.replace(re.search(f'svg:{attribute}="[^"]*"', BOX).group(0), f'svg:{attribute}="{value}"')
    refused(odp(page(text_frame("t", box=box))), "content.xml", 0, message)


def test_missing_geometry_fails_whatever_the_payload():
    refused(odp(page('<draw:frame svg:y="0cm" svg:width="1cm" svg:height="1cm"><draw:object/></draw:frame>')),
            "content.xml", 0, "ODP geometry is missing svg:x")


@pytest.mark.parametrize("inner, expected", [
    ("A<text:s text:c=\"3\"/>B", "A   B"),
    ("A<text:s text:c=\"0\"/>B", "AB"),
    ("A<text:s text:c=\"x\"/>B", "A B"),
    ("A<text:s text:c=\"+2\"/>B", "A  B"),
    ("A<text:s text:c=\"-2\"/>B", "A B"),
    ("A<text:s/>B<text:tab/>C", "A B\tC"),
    ("A<text:span>b</text:span>", "Ab"),
])
def test_text_markup(inner, expected):
    deck, _ = Presentation.from_odp(odp(page(text_frame(inner))))
    assert texts(deck) == [[expected]]


def test_space_runs_are_capped():
    deck, _ = Presentation.from_odp(odp(page(text_frame('<text:s text:c="20000"/>'))))
    assert texts(deck)[0][0] == " " * 10000


def test_paragraphs_and_line_breaks():
    deck, _ = Presentation.from_odp(odp(page(text_frame("A", "", "B<text:line-break/>C"))))
    slide = part(deck, "ppt/slides/slide1.xml")
    assert re.findall(r"<a:t>([^<]*)</a:t>|(<a:br/>)|(</a:p>)", slide) == [
        ("A", "", ""), ("", "", "</a:p>"), ("B", "", ""), ("", "<a:br/>", ""), ("C", "", ""), ("", "", "</a:p>")]


def frame(*children, box=BOX):
    return f"<draw:frame {box}>{''.join(children)}</draw:frame>"


def test_frame_payload_rules():
    pages = page(
        frame('<draw:text-box><text:p>t</text:p></draw:text-box>', '<draw:image xlink:href="Pictures/a.png"/>'),
        frame('<draw:object/>', '<draw:image xlink:href="Pictures/a.png"/>'),
        frame('<draw:image/>'),
        frame(),
        '<draw:rect/>', '<draw:g/>', '<draw:connector/>', '<presentation:animations/>',
        '<office:forms/>', '<plain/>',
    )
    deck, diagnostics = Presentation.from_odp(odp(pages, extra=[("Pictures/a.png", png())]))
    assert [s.shape_type for s in deck.slides[0].shapes] == [13]
    assert diagnostics == [
        ("slides/0/objects/1", "unsupported ODP embedded object was dropped"),
        ("slides/0/objects/2", "ODP image without an href was dropped"),
        ("slides/0/objects/3", "unsupported ODP frame was dropped"),
        ("slides/0/objects/4", "unsupported ODP rect content was dropped"),
        ("slides/0/objects/5", "unsupported ODP presentation content was dropped"),
        ("slides/0/objects/6", "unsupported ODP presentation content was dropped"),
        ("slides/0/objects/7", "unsupported ODP presentation content was dropped"),
    ]


def test_competing_payloads_fail():
    refused(odp(page(frame("<draw:text-box/>", "<table:table/>"))), "content.xml", 0, "ODP frame has multiple payloads")


def test_image_alternatives_pick_the_raster_copy():
    alternatives = frame('<draw:image xlink:href="Pictures/a.wmf"/>', '<draw:image xlink:href="./Pictures/b.png"/>')
    data = odp(page(alternatives), extra=[("Pictures/a.wmf", WMF), ("Pictures/b.png", png())])
    deck, diagnostics = Presentation.from_odp(data)
    assert diagnostics == []
    media = [data for name, data in entries(deck.to_bytes()).items() if name.startswith("ppt/media/")]
    assert media == [png()]


def test_rotated_shapes_without_position_are_dropped():
    rotated = 'svg:width="2cm" svg:height="1cm" draw:transform="rotate (0.5) translate (1cm 1cm)"'
    pages = page(f"<draw:frame {rotated}><draw:text-box/></draw:frame>",
                 f'<draw:custom-shape {rotated}><draw:enhanced-geometry draw:type="rectangle"/></draw:custom-shape>')
    _, diagnostics = Presentation.from_odp(odp(pages))
    assert diagnostics == [("slides/0/objects/0", "unsupported ODP frame was dropped"),
                           ("slides/0/objects/1", "unsupported ODP custom shape was dropped")]


# A link outside the package (LibreOffice writes a linked picture as a path
# beside the document) names no entry, even one of the same file name.
@pytest.mark.parametrize("href, outcome", [
    ("./Pictures/a.png", "picture"),
    ("Pictures/missing.png", "unresolved ODP image was dropped"),
    ("../a.png", "unresolved ODP image was dropped"),
    ("../../Users/me/Pictures/a.png", "unresolved ODP image was dropped"),
    ("/Pictures/a.png", "unresolved ODP image was dropped"),
    ("Pictures/../Pictures/a.png", "unresolved ODP image was dropped"),
    ("http://host/a.png", "unresolved ODP image was dropped"),
])
def test_image_references(href, outcome):
    data = odp(page(frame(f'<draw:image xlink:href="{href}"/>')), extra=[("Pictures/a.png", png()), ("a.png", png())])
    deck, diagnostics = Presentation.from_odp(data)
    if outcome == "picture":
        assert (len(deck.slides[0].shapes), diagnostics) == (1, [])
    else:
        assert diagnostics == [("slides/0/objects/0", outcome)]


def test_custom_shapes():
    rect = f'<draw:custom-shape {BOX}><text:p>r</text:p><draw:enhanced-geometry draw:type="rectangle"/></draw:custom-shape>'
    empty = f'<draw:custom-shape {BOX}><draw:enhanced-geometry draw:type="ooxml-rect"/></draw:custom-shape>'
    ellipse = f'<draw:custom-shape {BOX}><draw:enhanced-geometry draw:type="ellipse"/></draw:custom-shape>'
    twice = (f'<draw:custom-shape {BOX}><draw:enhanced-geometry draw:type="rectangle"/>'
             '<draw:enhanced-geometry draw:type="rectangle"/></draw:custom-shape>')
    deck, diagnostics = Presentation.from_odp(odp(page(rect, empty, ellipse, twice)))
    assert texts(deck) == [["r", ""]]
    assert [d[1] for d in diagnostics] == ["unsupported ODP custom shape was dropped"] * 2


def table_frame(rows):
    body = "".join("<table:table-row>" + "".join(f"<table:table-cell><text:p>{c}</text:p></table:table-cell>"
                                                  for c in row) + "</table:table-row>" for row in rows)
    return frame(f"<table:table>{body}</table:table>")


def test_tables():
    deck, diagnostics = Presentation.from_odp(odp(page(table_frame([["a", "b"], ["c", "d", "e"]]), table_frame([]),
                                                       table_frame([[]]))))
    assert texts(deck) == [["a\tb\t\nc\td\te"]]
    assert diagnostics == [("slides/0/objects/1", "empty ODP table was dropped"),
                           ("slides/0/objects/2", "empty ODP table was dropped")]


@pytest.mark.parametrize("markup, message", [
    ('<table:table-row table:number-rows-repeated="1"/>', "repeated ODP table rows are unsupported"),
    ('<table:table-row><table:table-cell table:number-columns-repeated="2"/></table:table-row>',
     "repeated ODP table cells are unsupported"),
])
def test_repeated_table_parts_fail(markup, message):
    refused(odp(page(frame(f"<table:table>{markup}</table:table>"))), "content.xml", 0, message)


def test_pages_names_notes_and_document_diagnostics():
    notes = '<presentation:notes><draw:frame><draw:text-box><text:p>n1</text:p><text:p>n2</text:p></draw:text-box></draw:frame></presentation:notes>'
    empty_notes = "<presentation:notes/>"
    data = odp(page(text_frame("a"), notes, name="First") + page(empty_notes),
               head="<office:automatic-styles/>", extra=[("styles.xml", b"<x/>")])
    deck, diagnostics = Presentation.from_odp(data)
    assert diagnostics == [("styles.xml", "ODP document styles were not projected"),
                           ("content.xml/automatic-styles", "ODP automatic styles were not projected")]
    assert '<p:cSld name="First">' in part(deck, "ppt/slides/slide1.xml")
    assert deck.slides[0].has_notes_slide and not deck.slides[1].has_notes_slide
    assert deck.slides[0].notes_text == "n1\nn2"
    notes = part(deck, "ppt/notesSlides/notesSlide1.xml")
    assert "<p:ph/>" in notes and "<a:t>n1\nn2</a:t>" in notes
    saved = Presentation.from_bytes(deck.to_bytes())
    assert saved.slides[0].notes_text == "n1\nn2"


def test_duplicate_notes_fail():
    refused(odp(page("<presentation:notes/>", "<presentation:notes/>")), "content.xml", 0,
            "ODP page has duplicate notes")


def test_round_trip_through_to_odp(tmp_path):
    source, _ = Presentation.from_odp(odp(page(text_frame("hello"), table_frame([["x", "y"]]), name="P")))
    data, _ = source.to_odp()
    target = tmp_path / "deck.odp"
    source.save_odp(target)
    for argument in (data, bytearray(data), list(data), target, str(target)):
        deck, _ = Presentation.from_odp(argument)
        assert texts(deck) == [["hello", "x\ty"]]


def test_file_arguments(tmp_path):
    with pytest.raises(TypeError):
        Presentation.from_odp(["a", "b"])
    with pytest.raises(PackageError):
        Presentation.from_odp(tmp_path / "missing.odp")
    big = tmp_path / "big.odp"
    with open(big, "wb") as f:
        f.truncate(134217729)
    refused(big, None, 0, "ODP input exceeds the size limit")


def test_page_limit_is_checked_before_slides_are_built():
    refused(odp(page() * 10001), "content.xml", 0, "ODP exceeds the slide limit")


@pytest.mark.parametrize("size, message", [(67108864, None), (67108865, "ODP part exceeds the size limit")])
def test_entry_size_limit(size, message):
    data = odp(page(), extra=[("big.bin", bytes(size))])
    if message:
        refused(data, "big.bin", 0, message)
    else:
        assert len(Presentation.from_odp(data)[0].slides) == 1


@pytest.mark.parametrize("data, message", [
    (b"not an archive", "invalid ODP ZIP: "),
    (archive([]), "cannot read ODP mimetype: "),
])
def test_unreadable_archives(data, message):
    refused(data, None, 0, message)


@pytest.mark.parametrize("system, message", [
    (3, "unsupported ODP archive entry"),
    # Entries made on MS-DOS are never links: this one reaches the XML reader.
    (0, "ODP XML has text outside its root"),
])
def test_symbolic_link_entries_are_refused(system, message):
    import io
    import zipfile
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), MEDIA)
        link = zipfile.ZipInfo("content.xml")
        link.create_system = system
        link.external_attr = 0o120777 << 16
        z.writestr(link, b"target")
    refused(out.getvalue(), "content.xml", 0, message)


def test_a_page_of_a_hidden_drawing_page_style_is_a_hidden_slide():
    # As LibreOffice writes it: an automatic drawing-page style hides the page.
    styles = ('<office:automatic-styles><style:style style:name="dp1" style:family="drawing-page"/>'
              '<style:style style:name="dp2" style:family="drawing-page"><style:drawing-page-properties '
              'presentation:visibility="hidden"/></style:style>'
              '<style:style style:name="gr1" style:family="graphic"><style:drawing-page-properties '
              'presentation:visibility="hidden"/></style:style></office:automatic-styles>')
    pages = "".join(f'<draw:page draw:name="p{i}"{attr}>{text_frame(f"page {i}")}</draw:page>'
                    for i, attr in enumerate(['', ' draw:style-name="dp2"', ' draw:style-name="dp1"',
                                              ' draw:style-name="gr1"']))
    body = content(pages, styles).replace(b"<office:document-content ", b'<office:document-content '
                                          b'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" ')
    deck, _ = Presentation.from_odp(archive([("mimetype", MEDIA), ("content.xml", body)]))
    assert [s.hidden for s in deck.slides] == [False, True, False, False]
    back = Presentation.from_bytes(deck.to_bytes())
    assert [s.hidden for s in back.slides] == [False, True, False, False]
    # and our own export comes back with its hidden slide
    again, _ = Presentation.from_odp(back.to_odp()[0])
    assert [s.hidden for s in again.slides] == [False, True, False, False]
