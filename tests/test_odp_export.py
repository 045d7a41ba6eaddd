"""ODP export: archive layout, page and element rules, pictures, tables,
diagnostics, and the page size LibreOffice needs."""

import io
import re
import shutil
import subprocess
import zipfile

import pytest

from quarn import PackageError, Presentation, QuarnError

from export_decks import SlideSpec, export_deck, jpeg, para, picture, png, run, text_shape
from shape_fixtures import group, sp, table, xfrm
from libreoffice_titles import convert_to_pdf
from slide_decks import notes_body

PLACED = xfrm((914400, 457200), (1828800, 914400))


def unpack(data):
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        return z.infolist(), {i.filename: z.read(i) for i in z.infolist()}


def page_body(data):
    content = unpack(data)[1]["content.xml"].decode()
    return re.findall(r"<draw:page [^>]*>(.*?)</draw:page>", content)


def test_empty_deck_archive():
    data, diagnostics = Presentation().to_odp()
    infos, files = unpack(data)
    assert [i.filename for i in infos] == ["mimetype", "content.xml", "styles.xml", "META-INF/manifest.xml"]
    assert infos[0].compress_type == zipfile.ZIP_STORED
    assert files["mimetype"] == b"application/vnd.oasis.opendocument.presentation"
    assert diagnostics == []
    assert files["content.xml"].decode().endswith(
        ' office:version="1.3"><office:body><office:presentation></office:presentation></office:body>'
        "</office:document-content>")
    assert re.findall(r'full-path="([^"]*)"', files["META-INF/manifest.xml"].decode()) == [
        "/", "content.xml", "styles.xml"]


def test_styles_give_the_slide_size():
    styles = unpack(Presentation().to_odp()[0])[1]["styles.xml"].decode()
    assert 'fo:page-width="13.333333in" fo:page-height="7.500000in"' in styles
    assert '<style:master-page style:name="Default" style:page-layout-name="PM1"/>' in styles
    assert 'office:version="1.3"><office:styles/><office:automatic-styles>' in styles


def test_pages_are_named_and_use_the_default_master():
    deck = export_deck([sp(2, text="a"), sp(3, text="b")])
    content = unpack(deck.to_odp()[0])[1]["content.xml"].decode()
    assert content.count('<draw:page draw:name="Slide" draw:master-page-name="Default">') == 2


@pytest.mark.parametrize("text, paragraphs", [
    ("a\n\nb\n\n", "<text:p>a</text:p><text:p></text:p><text:p>b</text:p>"),
    ("", "<text:p/>"),
    ("x\ty<&>'\"", "<text:p>x\ty&lt;&amp;&gt;&apos;&quot;</text:p>"),
])
def test_text_lines(text, paragraphs):
    deck = export_deck([sp(2, transform=PLACED, preset=None, text=text)])
    assert page_body(deck.to_odp()[0]) == [
        '<draw:frame svg:x="1.000000in" svg:y="0.500000in" svg:width="2.000000in" svg:height="1.000000in">'
        f"<draw:text-box>{paragraphs}</draw:text-box></draw:frame>"]


def test_preset_shapes_become_rectangles_and_appearance_is_reported():
    filled = sp(2, transform=PLACED, preset="ellipse", text="e").replace(
        "</p:spPr>", '<a:solidFill><a:srgbClr val="FF0000"/></a:solidFill></p:spPr>')
    data, diagnostics = export_deck([filled + sp(3, transform=PLACED, text=None)]).to_odp()
    body = page_body(data)[0]
    assert body.count('<draw:enhanced-geometry draw:type="rectangle"/></draw:custom-shape>') == 2
    assert '<text:p>e</text:p><draw:enhanced-geometry' in body
    assert diagnostics == [("slides/0/shapes/0/appearance", "shape appearance was omitted")]


def test_placeholder_takes_the_layout_position_or_is_dropped():
    title = text_shape(2, para(run("T")), ph='type="title"')
    unmatched = text_shape(3, para(run("U")), ph='type="pic" idx="77"')
    data, diagnostics = export_deck([title + unmatched]).to_odp()
    body = page_body(data)[0]
    assert body.startswith('<draw:frame svg:x=') and "<text:p>T</text:p>" in body
    assert "<text:p>U</text:p>" not in body
    assert diagnostics == [("slides/0/shapes/1", "shape without bounds was dropped")]


def picture_deck(shapes, images):
    rels = {1: [(rid, "image", f"../media/{name}", False) for rid, name, _ in images]}
    media = {f"ppt/media/{name}": data for _, name, data in images}
    return export_deck([shapes], relationships=rels, media=media, content_types={"png": "image/png"})


def test_pictures_are_named_by_slide_and_child_in_byte_order():
    shapes = picture(20, "rIdA") + "".join(sp(30 + i, text="x") for i in range(7)) + picture(21, "rIdB")
    shapes = shapes.replace(picture(20, "rIdA"), sp(19, text="y") + picture(20, "rIdA"))
    data, _ = picture_deck(shapes, [("rIdA", "a.png", jpeg()), ("rIdB", "b.png", png())]).to_odp()
    infos, files = unpack(data)
    names = [i.filename for i in infos]
    assert names[3:5] == ["Pictures/image-1-10.png", "Pictures/image-1-2.jpeg"]
    manifest = files["META-INF/manifest.xml"].decode()
    assert ('full-path="Pictures/image-1-10.png" manifest:media-type="image/png"/><manifest:file-entry '
            'manifest:full-path="Pictures/image-1-2.jpeg" manifest:media-type="image/jpeg"') in manifest
    assert 'xlink:href="Pictures/image-1-2.jpeg" xlink:type="simple"/></draw:frame>' in page_body(data)[0]


def test_a_picture_shown_by_several_shapes_is_stored_whole_under_each():
    a, b = png(), jpeg()
    shapes = picture(20, "rIdA") + picture(21, "rIdB") + picture(22, "rIdA")
    data, _ = picture_deck(shapes, [("rIdA", "a.png", a), ("rIdB", "b.png", b)]).to_odp()
    infos, files = unpack(data)  # each entry read back against its CRC
    stored = {i.filename: i for i in infos}
    names = ["Pictures/image-1-1.png", "Pictures/image-1-2.jpeg", "Pictures/image-1-3.png"]
    assert [files[name] for name in names] == [a, b, a]
    assert [stored[name].compress_type for name in names] == [zipfile.ZIP_DEFLATED] * 3


@pytest.mark.parametrize("shape, images, message", [
    (picture(5, "rIdA", link=True), [("rIdA", "a.png", png())], "linked or unresolved picture was dropped"),
    (picture(5, "rIdZ"), [("rIdA", "a.png", png())], "unresolved picture was dropped"),
    (picture(5, "rIdA"), [("rIdA", "a.png", b"not an image")], "picture with an unsupported signature was dropped"),
    (picture(5, "rIdA", xfrm=False), [("rIdA", "a.png", png())], "picture without bounds was dropped"),
    (group(5, picture(6, "rIdA")), [("rIdA", "a.png", png())], "unsupported shape was dropped"),
])
def test_pictures_that_cannot_be_carried(shape, images, message):
    data, diagnostics = picture_deck(shape, images).to_odp()
    assert diagnostics == [("slides/0/shapes/0", message)]
    assert len(unpack(data)[0]) == 4


def test_table_writes_one_cell_per_grid_column():
    frame = table(5, [["a", "b", "c"], ["d", "e"]])
    body = page_body(export_deck([frame]).to_odp()[0])[0]
    rows = re.findall(r"<table:table-row>(.*?)</table:table-row>", body)
    assert [re.findall(r"<text:p>([^<]*)</text:p>|<text:p/>", r) for r in rows] == [["a", "b", "c"],
                                                                                     ["d", "e", ""]]


def test_slide_level_losses_and_notes():
    spec = SlideSpec(sp(2, transform=PLACED, preset=None, text="x"),
                     transition="<p:transition><p:cut/></p:transition>", background=True,
                     notes=notes_body("said\nthis"))
    data, diagnostics = export_deck([spec]).to_odp()
    assert diagnostics == [("slides/0/background", "slide background appearance was omitted"),
                           ("slides/0/transition", "slide transition was omitted")]
    assert page_body(data)[0].endswith(
        '<presentation:notes><draw:frame svg:x="0cm" svg:y="0cm" svg:width="20cm" svg:height="5cm">'
        "<draw:text-box><text:p>said</text:p><text:p>this</text:p></draw:text-box></draw:frame>"
        "</presentation:notes>")


def test_save_odp_matches_to_odp(tmp_path):
    deck = export_deck([SlideSpec(sp(2, transform=PLACED, text="x"),
                                  transition="<p:transition><p:cut/></p:transition>")])
    data, diagnostics = deck.to_odp()
    target = tmp_path / "deck.odp"
    assert deck.save_odp(target) == diagnostics
    assert target.read_bytes() == data
    with pytest.raises(PackageError):
        deck.save_odp(tmp_path / "missing" / "deck.odp")


@pytest.mark.parametrize("count, fails", [(10000, False), (10001, True)])
def test_diagnostic_limit(count, fails):
    from shape_fixtures import cxn
    deck = export_deck(["".join(cxn(10 + i) for i in range(count))])
    if fails:
        with pytest.raises(QuarnError, match="ODP exceeds the diagnostic limit"):
            deck.to_odp()
    else:
        assert len(deck.to_odp()[1]) == count


@pytest.mark.parametrize("count, fails", [(4092, False), (4093, True)])
def test_picture_entry_limit(count, fails):
    image = png()
    shapes = "".join(picture(10 + i, "rIdA") for i in range(count))
    deck = picture_deck(shapes, [("rIdA", "a.png", image)])
    if fails:
        with pytest.raises(QuarnError, match="ODP output exceeds the entry limit"):
            deck.to_odp()
    else:
        infos, _ = unpack(deck.to_odp()[0])
        assert len(infos) == 4096


def test_a_hidden_slide_stays_hidden(tmp_path):
    deck = export_deck([SlideSpec(sp(2, transform=PLACED, preset=None, text=t), attributes=a)
                        for t, a in (("first", ""), ("second", ' show="0"'), ("third", ""))])
    content = unpack(deck.to_odp()[0])[1]["content.xml"].decode()
    assert content.count('<style:drawing-page-properties presentation:visibility="hidden"/>') == 1
    pages = re.findall(r"<draw:page [^>]*>", content)
    assert ['draw:style-name="dpHidden"' in page for page in pages] == [False, True, False]
    if shutil.which("soffice") is None or shutil.which("pdftotext") is None:
        pytest.skip("soffice or pdftotext is not installed")
    (tmp_path / "deck.odp").write_bytes(deck.to_odp()[0])
    convert_to_pdf(tmp_path, [tmp_path / "deck.odp"])
    text = subprocess.run(["pdftotext", str(tmp_path / "deck.pdf"), "-"], capture_output=True, text=True).stdout
    assert "first" in text and "third" in text and "second" not in text
