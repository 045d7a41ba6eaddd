"""HTML and Markdown export: document skeleton, headings, runs, links,
lists, tables, pictures, notes and the saved output."""

import base64
import errno
import fcntl
import hashlib
import json
import os
import re
import signal
import subprocess
import sys
import time

import pytest

from quarn import PackageError, Presentation, QuarnError

from export_decks import (IMAGE_TYPES, SVG, WMF, SlideSpec, export_deck, export_deck_bytes, jpeg,
                          jpeg_without_density, para, picture, pil_image, png, run, text_shape)
from package_entries import entries, rewrite
from shape_fixtures import chart_frame, cxn, group, sp, table
from test_presentation_corpus import DECKS, opened

PROLOGUE = ('<!DOCTYPE html>\n<html><head><meta charset="utf-8" /><title>Presentation</title>'
            "<style>p,h1,aside{white-space:pre-wrap}</style></head><body>\n")


def title(text_paras, shape_id=2, ph='type="title"'):
    return text_shape(shape_id, *text_paras, ph=ph)


def body(html):
    """The HTML between the heading and the section end of the only slide."""
    return html.split("</h1>\n", 1)[1].split("</section>", 1)[0]


def test_empty_deck_gives_the_bare_skeleton():
    deck = Presentation()
    assert len(PROLOGUE.encode()) == 140
    assert deck.to_html() == PROLOGUE + "</body></html>\n"
    assert deck.to_markdown() == ""
    result = deck.export_html()
    assert (result.text, result.assets, result.diagnostics) == (deck.to_html(), (), ())


@pytest.mark.parametrize("skip, sections", [(True, ["slide-1", "slide-3"]),
                                            (False, ["slide-1", "slide-2", "slide-3"])])
def test_hidden_slides_keep_their_source_numbers(skip, sections):
    slides = [title([para(run("A"))]), SlideSpec(title([para(run("B"))]), attributes=' show="0"'),
              title([para(run("C"))])]
    html = export_deck(slides).to_html(skip_hidden=skip)
    assert re.findall(r'<section id="(slide-\d)"', html) == sections
    assert 'data-slide-number="3" data-slide-id="258" data-title-kind="title">\n<h1>C</h1>' in html


@pytest.mark.parametrize("shapes, heading, kind", [
    (title([]), "Slide 1", "fallback"),
    (title([para(run("A")), para(run("B"))]), "A<br />B", "title"),
    (title([para(), para(run("B"))]), "B", "title"),
    (title([para(run("T"))], ph='type="ctrTitle"'), "T", "title"),
    (group(9, title([para(run("G"))])), "G", "title"),
    (title([para(run("V"))], ph='type="vertTitle"'), "Slide 1", "fallback"),
])
def test_slide_heading(shapes, heading, kind):
    deck = export_deck([shapes])
    html = deck.export_html()
    assert f'data-title-kind="{kind}">\n<h1>{heading}</h1>\n' in html.text
    assert ("slide 1: no nonempty title, used source slide number" in html.diagnostics) == (kind == "fallback")
    markdown = deck.to_markdown()
    assert markdown.startswith(f'<a id="slide-1"></a>\n\n# {heading}\n\n')


def test_heading_shape_is_left_out_of_the_body_and_vert_title_is_body_text():
    grouped = export_deck([group(9, title([para(run("G"))]), sp(3, text="x"))]).to_html()
    assert "<h1>G</h1>" in grouped and grouped.count(">G<") == 1
    vertical = export_deck([title([para(run("V"))], ph='type="vertTitle"')]).to_html()
    assert "<p>V</p>" in body(vertical)


def test_shape_paths_and_metadata_diagnostics():
    shapes = (text_shape(2, para(run("t")), cnvpr_extra=' descr="Logo" title="Mark"')
              + sp(3) + group(4, sp(5, text="x"), chart_frame(6)) + cxn(7))
    result = export_deck([shapes]).export_html()
    assert list(result.diagnostics) == [
        "slide 1: no nonempty title, used source slide number",
        "slide 1/shape 0: non-picture alternative text: Logo",
        "slide 1/shape 0: non-picture title metadata: Mark",
        "slide 1/shape 1: non-text shape omitted",
        "slide 1/shape 2/shape 1: unsupported chart, SmartArt or embedded-object projection omitted",
        "slide 1/shape 3: connector or decoration omitted",
    ]


@pytest.mark.parametrize("text, html, markdown", [
    ("<&\"'", "&lt;&amp;&quot;&#39;", "\\<\\&\"'"),
    ("1. *x* #y", "1. *x* #y", "1\\.&#32;\\*x\\*&#32;\\#y"),
    ("a\tb", "a\tb", "a&#9;b"),
    ("x\x0by", "x<br />y", "x  \ny"),
])
def test_run_text_escaping(text, html, markdown):
    deck = export_deck([title([para(run("T"))]) + text_shape(3, para(run(text)))])
    assert f"<p>{html}</p>\n" in deck.to_html()
    assert f"{markdown}\n\n" in deck.to_markdown()


def test_line_breaks_fields_and_emphasis():
    items = [run("x"), "<a:br/>", run("y"),
             '<a:fld id="{B6F15528-21DE-4FAA-801E-634DDDAF4B2B}" type="slidenum"><a:t>12</a:t></a:fld>',
             run("H", ' b="1" u="sng" baseline="-25000"'), run("I", ' i="1" strike="sngStrike" baseline="30%"')]
    deck = export_deck([title([para(run("T"))]) + text_shape(3, para(*items))])
    html = deck.export_html()
    assert "<p>x<br />y12<strong><u><sub>H</sub></u></strong><em><s><sup>I</sup></s></em></p>" in html.text
    assert "slide 1/shape 1: field exported as stored text without recalculation" in html.diagnostics
    assert "x  \ny12<strong><u><sub>H</sub></u></strong>" in deck.to_markdown()


LINK_CASES = [
    ("HTTPS://H/a b", '<a href="HTTPS://H/a b">L</a>', "[L](<HTTPS://H/a%20b>)", None),
    ("tel:", '<a href="tel:">L</a>', "[L](<tel:>)", None),
    ("ftp://h/x", "L", "L", "unsafe hyperlink destination"),
    ("javascript:alert(1)", "L", "L", "unsafe hyperlink destination"),
    ("http://h/\tx", "L", "L", "unsafe hyperlink destination"),
    ("http://h/\u0085", "L", "L", "unsafe hyperlink destination"),
]


@pytest.mark.parametrize("target, html, markdown, diagnostic", LINK_CASES)
def test_external_links(target, html, markdown, diagnostic):
    from xml.sax.saxutils import quoteattr
    shapes = title([para(run("T"))]) + text_shape(3, para(
        '<a:r><a:rPr lang="en-US"><a:hlinkClick r:id="rIdL"/></a:rPr><a:t>L</a:t></a:r>'))
    rels = {1: [("rIdL", "hyperlink", quoteattr(target)[1:-1], True)]}
    deck = export_deck([shapes], relationships=rels)
    result = deck.export_html()
    assert f"<p>{html}</p>" in result.text
    assert f"{markdown}\n\n" in deck.to_markdown()
    found = [d for d in result.diagnostics if d.startswith("slide 1/shape 1")]
    assert found == ([] if diagnostic is None else [f"slide 1/shape 1: {diagnostic}"])
    if diagnostic:
        assert target.split(":")[0].lower() not in result.text.lower().replace("<a ", "")


def test_internal_links_and_hidden_targets():
    link = '<a:r><a:rPr lang="en-US"><a:hlinkClick r:id="rIdS"/></a:rPr><a:t>go</a:t></a:r>'
    slides = [title([para(run("T"))]) + text_shape(3, para(link)), title([para(run("U"))]),
              SlideSpec(title([para(run("V"))]), attributes=' show="0"')]
    deck = export_deck(slides, relationships={1: [("rIdS", "slide", "slide3.xml", False)]})
    assert '<a href="#slide-3">go</a>' in deck.to_html()
    assert "[go](<#slide-3>)" in deck.to_markdown()
    hidden = deck.export_html(skip_hidden=True)
    assert "<p>go</p>" in hidden.text
    assert "slide 1/shape 1: internal hyperlink target omitted by hidden-slide filtering" in hidden.diagnostics


def test_missing_and_foreign_link_relationships():
    shapes = title([para(run("T"))]) + text_shape(3, para(
        '<a:r><a:rPr lang="en-US"><a:hlinkClick r:id="rIdX"/></a:rPr><a:t>a</a:t></a:r>',
        '<a:r><a:rPr lang="en-US"><a:hlinkClick r:id="rIdF"/></a:rPr><a:t>b</a:t></a:r>'))
    deck = export_deck([shapes], relationships={1: [("rIdF", "image", "../media/x.png", False)]})
    result = deck.export_html()
    assert "<p>ab</p>" in result.text
    assert [d for d in result.diagnostics if "shape 1" in d] == [
        "slide 1/shape 1: missing hyperlink relationship",
        "slide 1/shape 1: foreign hyperlink relationship omitted"]


def auto(scheme, start=None, level=0):
    start_attr = f' startAt="{start}"' if start else ""
    return f'<a:pPr lvl="{level}"><a:buFont typeface="+mj-lt"/><a:buAutoNum type="{scheme}"{start_attr}/></a:pPr>'


def bullet(level=0):
    return f'<a:pPr lvl="{level}"><a:buChar char="&#8226;"/></a:pPr>'


def plain(level=0):
    return f'<a:pPr lvl="{level}"><a:buNone/></a:pPr>'


def list_deck(*paragraphs):
    return export_deck([title([para(run("T"))]) + text_shape(3, *paragraphs)])


def test_lettered_list_keeps_its_labels():
    deck = list_deck(*(para(run(t), ppr=auto("alphaLcParenR")) for t in "xyz"))
    html = body(deck.to_html())
    assert html == ('<ol style="list-style-type:none">\n'
                    '<li data-source-level="0" value="1"><span class="source-marker">a) </span>x</li>\n'
                    '<li data-source-level="0" value="2"><span class="source-marker">b) </span>y</li>\n'
                    '<li data-source-level="0" value="3"><span class="source-marker">c) </span>z</li></ol>\n')
    result = deck.export_markdown()
    assert "# T\n\n1. a\\) x\n2. b\\) y\n3. c\\) z\n\n" in result.text
    assert result.diagnostics.count(
        "slide 1/shape 1: Markdown canonical decimal list marker, source ordered label retained as text") == 3


def test_arabic_period_list_and_nested_bullets():
    numbered = list_deck(para(run("a"), ppr=auto("arabicPeriod")), para(run("b"), ppr=auto("arabicPeriod")))
    assert "1. a\n2. b\n" in numbered.to_markdown()
    assert numbered.export_markdown().diagnostics == ()
    nested = list_deck(para(run("a"), ppr=bullet(0)), para(run("b"), ppr=bullet(1)), para(run("c"), ppr=bullet(0)))
    assert body(nested.to_html()) == (
        '<ul>\n<li data-source-level="0"><span hidden="hidden" data-source-bullet="\u2022"></span>a<ul>\n'
        '<li data-source-level="1"><span hidden="hidden" data-source-bullet="\u2022"></span>b</li></ul>\n'
        '</li>\n<li data-source-level="0"><span hidden="hidden" data-source-bullet="\u2022"></span>c'
        "</li></ul>\n")
    assert "- a\n  - b\n- c\n\n" in nested.to_markdown()


@pytest.mark.parametrize("interruption, values", [
    (plain(1), ["1", "2"]), (plain(0), ["1", "1"]),
    # a bulleted paragraph ends the count of its level too, as the pages and LibreOffice show it
    (bullet(1), ["1", "2"]), (bullet(0), ["1", "1"]),
])
def test_numbering_continues_only_across_deeper_unnumbered_paragraphs(interruption, values):
    deck = list_deck(para(run("a"), ppr=auto("arabicPeriod")), para(run("p"), ppr=interruption),
                     para(run("b"), ppr=auto("arabicPeriod")))
    assert re.findall(r'value="(\d+)"', deck.to_html()) == values


@pytest.mark.parametrize("bulleted_style, listed", [("default", True), ("other", False)])
def test_a_text_box_takes_the_default_text_style_and_not_the_masters_other_style(bulleted_style, listed):
    # One of the two styles bullets its first level, the other does not.
    bullet, plain = '<a:lvl1pPr><a:buChar char="&#x2022;"/></a:lvl1pPr>', "<a:lvl1pPr><a:buNone/></a:lvl1pPr>"
    data = export_deck_bytes([title([para(run("T"))]) + text_shape(3, para(run("x")))])
    parts = entries(data)
    master_name = "ppt/slideMasters/slideMaster1.xml"
    main = re.sub(r"<p:defaultTextStyle>.*?</p:defaultTextStyle>",
                  f"<p:defaultTextStyle>{bullet if bulleted_style == 'default' else plain}</p:defaultTextStyle>",
                  parts["ppt/presentation.xml"].decode(), flags=re.S)
    master = re.sub(r"<p:otherStyle>.*?</p:otherStyle>",
                    f"<p:otherStyle>{bullet if bulleted_style == 'other' else plain}</p:otherStyle>",
                    parts[master_name].decode(), count=1, flags=re.S)
    deck = Presentation.from_bytes(rewrite(data, {"ppt/presentation.xml": main.encode(),
                                                  master_name: master.encode()}))
    html = body(deck.to_html())
    assert html == ('<ul>\n<li data-source-level="0"><span hidden="hidden" data-source-bullet="\u2022"></span>x</li></ul>\n'
                    if listed else "<p>x</p>\n"), html


@pytest.mark.parametrize("ph, expected", [
    (None, "<h1>T</h1>\n<p><em>x</em></p>\n"),  # a text box takes the default text style alone
    ('idx="1"', '<h1>T</h1>\n<ul>\n<li data-source-level="0"><span hidden="hidden" data-source-bullet="\u2022">'
                "</span>x</li></ul>\n"),
])
def test_titles_and_bodies_do_not_take_an_italic_default_text_style(ph, expected):
    data = export_deck_bytes([title([para(run("T"))]) + text_shape(3, para(run("x")), ph=ph)])
    main = entries(data)["ppt/presentation.xml"].decode()
    level = '<a:defRPr sz="1800" kern="1200">'  # the default style's first level
    italicised = main.replace(level, level.replace(">", ' i="1">'), 1)
    assert italicised != main
    deck = Presentation.from_bytes(rewrite(data, {"ppt/presentation.xml": italicised.encode()}))
    html = deck.to_html()
    assert expected in html, html


def test_out_of_range_and_unlabelled_schemes_fall_back_to_decimal():
    deck = list_deck(para(run("a"), ppr=auto("arabicParenR", 32767)), para(run("b"), ppr=auto("arabicParenR", 32767)),
                     para(run("c"), ppr=auto("circleNumDbPlain")))
    result = deck.export_html()
    assert re.findall(r'source-marker">([^<]*) <', result.text) == ["32767)", "32768.", "1."]
    fallback = ("slide 1/shape 1: unsupported ordered-label scheme, retained source scheme and counter "
                "with decimal fallback")
    assert result.diagnostics.count(fallback) == 2


def header_table():
    frame = table(5, [["A", "B"], ["1", "2"]])
    return frame.replace("<a:tbl>", '<a:tbl><a:tblPr firstRow="1"/>')


def test_table_in_html_and_markdown():
    # The template's table style list names a default style whose first row
    # is bold.
    deck = export_deck([title([para(run("T"))]) + header_table()])
    assert body(deck.to_html()) == (
        "<table><tbody>\n"
        '<tr><th rowspan="1" colspan="1"><strong>A</strong></th>'
        '<th rowspan="1" colspan="1"><strong>B</strong></th></tr>\n'
        '<tr><td rowspan="1" colspan="1">1</td><td rowspan="1" colspan="1">2</td></tr>\n'
        "</tbody></table>\n")
    assert deck.to_markdown().endswith("# T\n\n| <strong>A</strong> | <strong>B</strong> |\n| --- | --- |\n| 1 | 2 |\n\n")


def test_table_cells_escape_bars_and_report_spans():
    frame = table(5, [["a|b", "x\ny|z"], ["m", "n"]]).replace(
        "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>m", '<a:tc gridSpan="2"><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>m').replace(
        "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>n", '<a:tc hMerge="1"><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>n')
    result = export_deck([title([para(run("T"))]) + frame]).export_markdown()
    assert "| a\\|b | <p>x</p><p>y&#124;z</p> |\n| --- | --- |\n| m | | \n\n" in result.text
    assert result.diagnostics[-1] == "slide 1/shape 1: Markdown pipe table cannot represent merged-cell spans"


def test_builtin_table_style_emphasises_the_header_row():
    # Medium Style 2 - Accent 1 sets bold text in its first row.
    frame = header_table().replace('<a:tblPr firstRow="1"/>',
                                   '<a:tblPr firstRow="1"><a:tableStyleId>{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}'
                                   "</a:tableStyleId></a:tblPr>")
    html = export_deck([title([para(run("T"))]) + frame]).to_html()
    assert "<th rowspan=\"1\" colspan=\"1\"><strong>A</strong></th>" in html
    unknown = header_table().replace('<a:tblPr firstRow="1"/>',
                                     '<a:tblPr firstRow="1"><a:tableStyleId>{00000000-0000-0000-0000-000000000000}'
                                     "</a:tableStyleId></a:tblPr>")
    assert '<th rowspan="1" colspan="1">A</th>' in export_deck([title([para(run("T"))]) + unknown]).to_html()


def rtl_deck():
    """A slide of right-to-left text (Hebrew) beside left-to-right text:
    plain paragraphs, list items, paragraphs that take their direction
    from the shape's list style, and table cells of one, two and mixed
    paragraphs."""
    def right(text, level=0, bullet=""):
        return para(run(text), ppr=f'<a:pPr lvl="{level}" rtl="1">{bullet}</a:pPr>')
    listed = '<a:buChar char="&#8226;"/>'
    plain = text_shape(3, right("שלום עולם!"), para(run("Hello world!")))
    items = text_shape(4, right("אחד", bullet=listed), para(run("two"), ppr=f"<a:pPr>{listed}</a:pPr>"),
                       right("שלוש", bullet='<a:buAutoNum type="arabicPeriod"/>'))
    inherited = text_shape(5, para(run("מהסגנון")), para(run("own"), ppr='<a:pPr rtl="0"/>'),
                           body_extra='<a:lvl1pPr rtl="1"/>')
    frame = table(6, [["ימין", "left"], ["אלף\nבית", "גימל\nmixed"]])
    frame = re.sub("<a:p><a:r><a:t>([\u0590-\u05ff])", '<a:p><a:pPr rtl="1"/><a:r><a:t>\\1', frame)
    return export_deck([title([para(run("T"))]) + plain + items + inherited + frame])


def test_right_to_left_paragraphs_items_and_cells_say_their_direction():
    import html5lib
    deck = rtl_deck()
    html = deck.to_html()
    tree = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(html)
    directions = {"".join(e.itertext()).strip(): (e.tag, e.get("dir")) for e in tree.iter() if e.tag in ("p", "li", "td")}
    assert directions == {
        "שלום עולם!": ("p", "rtl"), "Hello world!": ("p", None),
        "אחד": ("li", "rtl"), "two": ("li", None), "1. שלוש": ("li", "rtl"),
        "מהסגנון": ("p", "rtl"), "own": ("p", None),
        # A cell of one paragraph is its paragraph; in a cell of both
        # directions each paragraph says its own.
        "ימין": ("td", "rtl"), "left": ("td", None),
        "אלף\nבית": ("td", "rtl"), "אלף": ("p", "rtl"), "בית": ("p", "rtl"),
        "גימל\nmixed": ("td", None), "גימל": ("p", "rtl"), "mixed": ("p", None),
    }
    # Everything else is written as it is for left-to-right text.
    assert html.replace(' dir="rtl"', "") == rtl_deck_without_directions().to_html()
    # Markdown text states no direction, in its table cells' HTML neither.
    assert "dir=" not in deck.to_markdown()


def rtl_deck_without_directions():
    data = rtl_deck().to_bytes()
    slide = entries(data)["ppt/slides/slide1.xml"].decode()
    return Presentation.from_bytes(rewrite(data, {"ppt/slides/slide1.xml": slide.replace(' rtl="1"', "").encode()}))


def picture_deck(images, shapes=None, link=False):
    """images: list of (part name, bytes); one picture per image."""
    shapes = shapes or "".join(picture(10 + i, f"rIdI{i}", link=link) for i in range(len(images)))
    rels = {1: [(f"rIdI{i}", "image", f"../media/{name}", False) for i, (name, _) in enumerate(images)]}
    media = {f"ppt/media/{name}": data for name, data in images}
    return export_deck([title([para(run("T"))]) + shapes], relationships=rels, media=media,
                       content_types=IMAGE_TYPES)


def test_inline_picture_is_a_data_uri():
    image = png()
    html = picture_deck([("a.png", image)]).to_html()
    uri = "data:image/png;base64," + base64.b64encode(image).decode()
    assert f'<img src="{uri}" alt="" title="" />\n' in html


def test_equal_pictures_share_one_asset():
    image = png()
    result = picture_deck([("a.png", image), ("b.png", image)]).export_html(inline_images=False)
    name = f"image-{hashlib.sha256(image).hexdigest()}.png"
    assert result.assets == ((name, image),)
    assert result.text.count(f'<img src="{name}"') == 2


def test_jpeg_assets_take_the_jpg_extension():
    image = jpeg()
    result = picture_deck([("a.jpg", image)]).export_markdown(inline_images=False)
    name = f"image-{hashlib.sha256(image).hexdigest()}.jpg"
    assert result.assets[0][0] == name
    assert f'![](<{name}> "")\n\n' in result.text


def test_picture_alt_text_and_title_in_markdown():
    shapes = picture(10, "rIdI0", descr="a *b", title="c\\d")
    text = picture_deck([("a.png", png())], shapes=shapes).to_markdown()
    assert '![a&#32;\\*b](<data:image/png;base64,' in text and '> "c\\\\d")' in text


# Pictures as real decks hold them, each carried as its bytes are, under the
# kind and extension the bytes say: trailing bytes after a PNG's or GIF's end,
# a JFIF density of 0 x 0, a part whose content type names another kind.
@pytest.mark.parametrize("name, data, media_type, extension", [
    ("a.gif", pil_image("GIF"), "image/gif", "gif"),
    ("a.gif", pil_image("GIF") + b"\x00" * 16, "image/gif", "gif"),
    ("a.png", png() + b"\x00" * 16, "image/png", "png"),
    ("a.jpg", jpeg_without_density(), "image/jpeg", "jpg"),
    ("a.bmp", pil_image("BMP"), "image/bmp", "bmp"),
    ("a.tiff", pil_image("TIFF"), "image/tiff", "tiff"),
    ("a.webp", pil_image("WEBP"), "image/webp", "webp"),
    ("a.png", jpeg(), "image/jpeg", "jpg"),
], ids=["gif", "gif-trailing", "png-trailing", "jpeg-density-0", "bmp", "tiff", "webp", "jpeg-as-png"])
def test_pictures_are_carried_as_their_bytes_are(name, data, media_type, extension):
    deck = picture_deck([(name, data), ("b.png", png())])
    for export in (deck.export_html, deck.export_markdown):
        linked = export(inline_images=False)
        asset = f"image-{hashlib.sha256(data).hexdigest()}.{extension}"
        assert (asset, data) in linked.assets and asset in linked.text
        assert not any("picture" in line for line in linked.diagnostics), linked.diagnostics
        inline = export()
        assert f"data:{media_type};base64," + base64.b64encode(data).decode() in inline.text


# A picture the bounded decode cannot vouch for is still written as the deck
# holds it, with a line that names it and says why; bytes of no picture kind,
# and kinds no browser shows, are left out with their line. The rest of the
# deck exports either way.
@pytest.mark.parametrize("name, data, message, carried", [
    ("a.png", png(16385, 1), "picture image /ppt/media/a.png written as it is: "
     "picture dimensions exceed the bounded decode limit", True),
    ("a.png", png(40, 40)[:40], "picture image /ppt/media/a.png written as it is: "
     "invalid or unsupported picture body", True),
    ("a.jpg", jpeg()[:jpeg().index(b"\xff\xda")] + b"\xff\xd9", "picture image /ppt/media/a.jpg "
     "written as it is: invalid or unsupported picture body", True),
    ("a.gif", pil_image("GIF")[:13] + b";", "picture image /ppt/media/a.gif written as it is: "
     "invalid or unsupported picture body", True),
    ("a.png", b"no picture at all", "picture image omitted: invalid picture bytes in /ppt/media/a.png", False),
    ("a.wmf", WMF, "picture image omitted: unsupported picture media type in /ppt/media/a.wmf", False),
    ("a.svg", SVG, "picture image omitted: unsupported picture media type in /ppt/media/a.svg", False),
], ids=["too-large-to-check", "png-cut-short", "jpeg-header-only", "gif-header-only", "no-picture", "wmf",
        "svg"])
def test_pictures_the_export_cannot_vouch_for_are_diagnostics(name, data, message, carried):
    deck = picture_deck([(name, data), ("b.png", png())])
    for export in (deck.export_html(inline_images=False), deck.export_markdown(inline_images=False)):
        assert f"slide 1/shape 1: {message}" in export.diagnostics
        assert any(asset == data for _, asset in export.assets) == carried
        assert len(export.assets) == 1 + carried


# An SVG is a document that may run script; an export published on a site
# would serve it from there. Wherever a deck holds one, none of it leaves.
HOSTILE_SVG = (b'<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4" onload="alert(1)">'
               b'<script>alert(2)</script><foreignObject width="4" height="4">'
               b'<body xmlns="http://www.w3.org/1999/xhtml" onclick="alert(3)"/></foreignObject></svg>')
SVG_BLIP = ('<a:ext uri="{96DAC541-7B7A-43D3-8B79-37D633B846F1}"><asvg:svgBlip '
            'xmlns:asvg="http://schemas.microsoft.com/office/drawing/2016/SVG/main" r:embed="rIdS"/></a:ext>')
SVG_FILL = '<a:blipFill><a:blip r:embed="rIdS"/><a:stretch><a:fillRect/></a:stretch></a:blipFill>'


def svg_deck(place):
    """A deck that holds HOSTILE_SVG at `place`, with a text and a PNG."""
    rels = [("rIdS", "image", "../media/s.svg", False), ("rIdP", "image", "../media/p.png", False)]
    shapes = text_shape(3, para(run("after")))
    if place in ("picture", "mislabelled"):
        shapes = picture(10, "rIdS" if place == "picture" else "rIdM") + shapes
        rels.append(("rIdM", "image", "../media/m.png", False))
    elif place == "svg-blip-with-png-fallback":
        shapes = picture(10, "rIdP").replace('r:embed="rIdP"/>', f'r:embed="rIdP"><a:extLst>{SVG_BLIP}'
                                                                   "</a:extLst></a:blip>") + shapes
    elif place == "shape-fill":
        shapes = text_shape(4, para(run("filled")), extra=SVG_FILL) + shapes
    data = export_deck_bytes([title([para(run("T"))]) + shapes], relationships={1: rels},
                             media={"ppt/media/s.svg": HOSTILE_SVG, "ppt/media/m.png": HOSTILE_SVG,
                                    "ppt/media/p.png": png()},
                             content_types=IMAGE_TYPES)
    if place == "background":
        slide = entries(data)["ppt/slides/slide1.xml"]
        data = rewrite(data, {"ppt/slides/slide1.xml": slide.replace(
            b"<p:cSld><p:spTree>", f"<p:cSld><p:bg><p:bgPr>{SVG_FILL}<a:effectLst/></p:bgPr></p:bg><p:spTree>".encode())})
    return Presentation.from_bytes(data)


@pytest.mark.parametrize("place, omitted, shown", [
    ("picture", "/ppt/media/s.svg", None),
    ("mislabelled", "/ppt/media/m.png", None),
    ("svg-blip-with-png-fallback", None, png()),
    ("shape-fill", None, None),
    ("background", None, None),
])
def test_no_svg_leaves_the_export(tmp_path, place, omitted, shown):
    deck = svg_deck(place)
    encoded = base64.b64encode(HOSTILE_SVG).decode()
    wanted = (f"slide 1/shape 1: picture image omitted: unsupported picture media type in {omitted}",) if omitted else ()
    outputs = []
    for form in ("html", "markdown"):
        outputs.append((getattr(deck, f"to_{form}")(), ()))
        for inline in (True, False):
            result = getattr(deck, f"export_{form}")(inline_images=inline)
            assert tuple(line for line in result.diagnostics if "picture" in line) == wanted
            outputs.append((result.text, result.assets))
        folder = tmp_path / form
        folder.mkdir()
        for inline in (True, False):
            diagnostics = getattr(deck, f"save_{form}")(folder / f"deck-{inline}.{form}", inline_images=inline)
            assert tuple(line for line in diagnostics if "picture" in line) == wanted
        files = {path.name: path.read_bytes() for path in folder.iterdir()}
        assert not [name for name in files if name.endswith(".svg")]
        outputs.append((files.pop(f"deck-True.{form}").decode() + files.pop(f"deck-False.{form}").decode(),
                        tuple(files.items())))
    for text, assets in outputs:
        assert "after" in text
        assert "svg" not in text and encoded not in text and "alert" not in text
        assert not [name for name, data in assets if b"<svg" in data or name.endswith(".svg")]
        if shown is not None:
            assert base64.b64encode(shown).decode() in text or (
                f"image-{hashlib.sha256(shown).hexdigest()}.png", shown) in assets


def test_linked_picture_is_a_diagnostic():
    result = picture_deck([("a.png", png())], link=True).export_html()
    assert "slide 1/shape 1: picture 10 has no embedded image" in result.diagnostics
    assert "<img " not in result.text


def media_deck(poster, name="p.png", kind="video"):
    """A slide whose movie or sound picture shows `poster` from `name`."""
    shapes = picture(10, "rIdI0").replace("<p:nvPr/>", f'<p:nvPr><a:{kind}File r:link="rIdM"/></p:nvPr>')
    rels = {1: [("rIdI0", "image", f"../media/{name}", False), ("rIdM", kind, "../media/m.bin", False)]}
    media = {f"ppt/media/{name}": poster, "ppt/media/m.bin": b"\x00\x00\x00\x18ftypmp42"}
    return export_deck([title([para(run("T"))]) + shapes], relationships=rels, media=media,
                       content_types={"png": "image/png", "wmf": "image/x-wmf", "bin": "video/mp4"})


@pytest.mark.parametrize("kind", ["video", "audio"])
@pytest.mark.parametrize("name, poster, source, diagnostic", [
    ("p.png", png(), "data:image/png;base64,", None),
    ("p.png", png() + b"\x00", "data:image/png;base64,", None),
    ("p.png", jpeg(), "data:image/jpeg;base64,", None),
    ("p.png", png()[:40], "data:image/png;base64,",
     "media poster image /ppt/media/p.png written as it is: invalid or unsupported picture body"),
    ("p.png", b"no picture", None, "media poster image omitted: invalid picture bytes in /ppt/media/p.png"),
    ("p.wmf", WMF, None, "media poster image omitted: unsupported picture media type in /ppt/media/p.wmf"),
    ("p.png", SVG, None, "media poster image omitted: unsupported picture media type in /ppt/media/p.png"),
], ids=["png", "trailing-bytes", "mislabelled", "damaged", "no-picture", "wmf", "svg"])
def test_media_poster_is_exported_or_left_out(kind, name, poster, source, diagnostic):
    deck = media_deck(poster, name, kind)
    for export in (deck.export_html(), deck.export_markdown()):
        assert export.diagnostics == ((f"slide 1/shape 1: {diagnostic}",) if diagnostic else ())
        if source is None:
            assert "data:image" not in export.text
        else:
            assert source + base64.b64encode(poster).decode() in export.text


def test_one_image_part_is_judged_at_each_picture_that_shows_it():
    # The verdict on the part's bytes is reached once; each picture that shows
    # it says so in its own words: a poster, or a plain picture.
    poster = picture(10, "rIdI0").replace("<p:nvPr/>", '<p:nvPr><a:videoFile r:link="rIdM"/></p:nvPr>')
    rels = {1: [("rIdI0", "image", "../media/p.png", False), ("rIdM", "video", "../media/m.bin", False)]}
    damaged = png()[:40]
    media = {"ppt/media/p.png": damaged, "ppt/media/m.bin": b"\x00\x00\x00\x18ftypmp42"}
    deck = export_deck([title([para(run("T"))]) + poster + picture(11, "rIdI0")], relationships=rels,
                       media=media, content_types={"png": "image/png", "bin": "video/mp4"})
    why = "/ppt/media/p.png written as it is: invalid or unsupported picture body"
    for export in (deck.export_html(inline_images=False), deck.export_markdown(inline_images=False)):
        assert export.diagnostics == (f"slide 1/shape 1: media poster image {why}",
                                      f"slide 1/shape 2: picture image {why}")
        assert export.assets == ((f"image-{hashlib.sha256(damaged).hexdigest()}.png", damaged),)


@pytest.mark.parametrize("rid, target, message, kind, external", [
    ("rIdI0", "NULL", "package part is missing: /ppt/slides/NULL", "image", False),
    ("rIdI0", "../media/gone.png", "package part is missing: /ppt/media/gone.png", "image", False),
    ("rIdX", "../media/a.png", "/ppt/slides/slide1.xml: relationship rIdX is missing", "image", False),
    # an embed naming the slide's layout relationship, and one to a file outside the package
    ("rIdI0", "../slideLayouts/slideLayout1.xml", "/ppt/slides/slide1.xml: relationship rIdI0 has type "
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout, expected "
     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image", "slideLayout", False),
    ("rIdI0", "file:///c:/a.png", "/ppt/slides/slide1.xml: relationship rIdI0 has an external target", "image",
     True),
])
def test_picture_without_its_image_part_is_a_diagnostic(rid, target, message, kind, external):
    deck = export_deck([title([para(run("T"))]) + picture(10, rid) + text_shape(11, para(run("after")))],
                       relationships={1: [("rIdI0", kind, target, external)]},
                       media={"ppt/media/a.png": png()}, content_types={"png": "image/png"})
    for export in (deck.export_html(), deck.export_markdown()):
        assert export.diagnostics == (f"slide 1/shape 1: picture image omitted: {message}",)
        assert "after" in export.text and "data:image" not in export.text


def test_pictures_sharing_an_id_each_export_their_own_image():
    # Copied shapes often keep their id; each picture still shows its image.
    first, second = png(2, 1), png(1, 2)
    deck = picture_deck([("a.png", first), ("b.png", second)],
                        shapes=picture(10, "rIdI0") + picture(10, "rIdI1"))
    for export in (deck.export_html(), deck.export_markdown()):
        assert export.diagnostics == ()
        sources = re.findall(r"data:image/png;base64,([A-Za-z0-9+/=]+)", export.text)
        assert sources == [base64.b64encode(first).decode(), base64.b64encode(second).decode()]


def test_slide_without_a_layout_is_named_in_the_refusal():
    data = export_deck_bytes([title([para(run("first"))]), title([para(run("second"))])])
    empty = (b'<?xml version="1.0" encoding="UTF-8"?>'
             b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>')
    deck = Presentation.from_bytes(rewrite(data, {"ppt/slides/_rels/slide2.xml.rels": empty}))
    for export in (deck.to_html, deck.to_markdown):
        with pytest.raises(QuarnError) as refused:
            export()
        assert str(refused.value).endswith("at slide 2/inheritance: slide layout is missing")


def test_missing_table_style_part_is_a_diagnostic():
    data = export_deck([title([para(run("T"))]) + table(3, [["A", "B"], ["1", "2"]])]).to_bytes()
    deck = Presentation.from_bytes(rewrite(data, {"ppt/tableStyles.xml": None}))
    export = deck.export_html()
    assert export.diagnostics == ("table style: table style list omitted: package part is missing: "
                                  "/ppt/tableStyles.xml",)
    assert "<td rowspan=\"1\" colspan=\"1\">1</td>" in export.text


def notes_deck(text):
    from slide_decks import notes_body
    return export_deck([SlideSpec(title([para(run("T"))]), notes=notes_body(text))])


def test_notes_blocks():
    deck = notes_deck("a b\nc")
    assert '<aside class="notes"><h2>Notes</h2><p>a b<br />c</p></aside>\n' in deck.to_html(include_notes=True)
    assert deck.to_markdown(include_notes=True).endswith("## Notes\n\n> a&#32;b\n> c\n\n")
    assert "Notes" not in deck.to_html()
    assert notes_deck("").to_markdown(include_notes=True).endswith("## Notes\n\n> \n\n")


def directed_deck(master_rtl=False, master_body_rtl=False):
    """Headings and notes of right-to-left paragraphs, of both directions,
    and of left-to-right ones; the last notes take their direction from
    their list style, or with `master_rtl` from the notes master's notes
    style, with `master_body_rtl` from its body placeholder's list style
    (numbered idx 3 where the notes slides' body is idx 1, as PowerPoint
    writes them)."""
    def right(text):
        return para(run(text), ppr='<a:pPr rtl="1"/>')
    def notes(*paras, body_extra=""):
        return text_shape(3, *paras, ph='type="body" idx="1"', body_extra=body_extra)
    slides = [
        SlideSpec(title([right("כותרת השקף!"), para(run("  "))]), notes=notes(right("הערה!"), para(), right("שנייה"))),
        SlideSpec(title([right("עברית!"), para(run("English!"))]),
                  notes=notes(para(run("first")), right("שני!"))),
        SlideSpec(title([para(run("Plain"))]), notes=notes(para(run("left")))),
        SlideSpec(title([para(run("מורשת"))]), notes=notes(para(run("מורשת")), body_extra='<a:lvl1pPr rtl="1"/>')),
    ]
    data = export_deck_bytes(slides)
    if master_rtl:
        master = entries(data)["ppt/notesMasters/notesMaster1.xml"].decode()
        styled = re.sub("<a:lvl1pPr", '<a:lvl1pPr rtl="1"', master.replace(' rtl="0"', ""), count=1)
        assert styled != master and "<p:notesStyle>" in styled
        data = rewrite(data, {"ppt/notesMasters/notesMaster1.xml": styled.encode()})
    if master_body_rtl:
        master = entries(data)["ppt/notesMasters/notesMaster1.xml"].decode()
        body = master.index('<p:ph type="body"')
        assert 'idx="1"' not in master[body:master.index("/>", body)]
        at = master.index("<a:lstStyle/>", body)
        styled = master[:at] + '<a:lstStyle><a:lvl1pPr rtl="1"/></a:lstStyle>' + master[at + len("<a:lstStyle/>"):]
        data = rewrite(data, {"ppt/notesMasters/notesMaster1.xml": styled.encode()})
    return Presentation.from_bytes(data)


def test_right_to_left_headings_and_notes_say_their_direction():
    import html5lib
    html = directed_deck().to_html(include_notes=True)
    sections = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(html).iter("section")
    found = []
    for section in sections:
        heading, notes = section.find("h1"), section.find("aside/p")
        found.append((heading.get("dir"), [(s.text, s.get("dir")) for s in heading.iter("span")],
                      notes.get("dir"), [(s.text, s.get("dir")) for s in notes.iter("span")]))
    assert found == [
        ("rtl", [], "rtl", []),
        # Where directions mix, each right-to-left paragraph says its own.
        (None, [("עברית!", "rtl")], None, [("שני!", "rtl")]),
        (None, [], None, []),
        (None, [], "rtl", []),
    ]
    # A paragraph of spaces alone shows no direction.
    assert '<h1 dir="rtl">כותרת השקף!<br />  </h1>' in html
    assert '<p dir="rtl">הערה!<br /><br />שנייה</p>' in html
    # Everything else is written as it is for left-to-right text, and
    # Markdown states no direction.
    plain = re.sub('<span dir="rtl">(.*?)</span>', "\\1", html).replace(' dir="rtl"', "")
    deck = directed_deck()
    data = deck.to_bytes()
    changes = {name: text.replace(b' rtl="1"', b"") for name, text in entries(data).items()
               if re.fullmatch(r"ppt/(slides/slide|notesSlides/notesSlide)\d+\.xml", name)}
    assert plain == Presentation.from_bytes(rewrite(data, changes)).to_html(include_notes=True)
    assert "dir=" not in deck.to_markdown(include_notes=True)
    for inherited in (directed_deck(master_rtl=True), directed_deck(master_body_rtl=True)):
        notes = inherited.to_html(include_notes=True)
        assert '<p dir="rtl">left</p>' in notes and "<p>first" not in notes


@pytest.mark.parametrize("member, other", [("to_html", "export_html or save_html"),
                                           ("to_markdown", "export_markdown or save_markdown")])
def test_text_only_members_refuse_assets(member, other):
    with pytest.raises(ValueError, match=f"inline_images=False requires {other} to retain image assets"):
        getattr(Presentation(), member)(inline_images=False)


def test_export_results_are_independent_values():
    deck = picture_deck([("a.png", png())])
    first, second = deck.export_html(), deck.export_html()
    assert first is not second and first.text == second.text == deck.to_html()
    assert first.assets == second.assets == ()


def test_save_html_writes_text_and_assets(tmp_path):
    first, other = png(), png(colour=(0, 0, 255))
    deck = picture_deck([("a.png", first), ("b.png", other)])
    target = tmp_path / "deck.html"
    diagnostics = deck.save_html(target)
    assert diagnostics == deck.export_html().diagnostics
    names = sorted(os.listdir(tmp_path))
    expected = sorted(["deck.html"] + [f"image-{hashlib.sha256(b).hexdigest()}.png" for b in (first, other)])
    assert names == expected
    assert target.read_text() == deck.export_html(inline_images=False).text
    assert (tmp_path / expected[1]).read_bytes() in (first, other)


def test_save_refuses_collisions_and_leaves_no_trace(tmp_path):
    image = png()
    deck = picture_deck([("a.png", image)])
    deck.save_markdown(tmp_path / "deck.md")
    before = {p.name: p.read_bytes() for p in tmp_path.iterdir()}
    with pytest.raises(QuarnError, match="save: output collision"):
        deck.save_markdown(tmp_path / "deck.md")
    with pytest.raises(QuarnError, match="save: output collision"):
        deck.save_markdown(tmp_path / "other.md")  # its asset already exists
    asset = f"image-{hashlib.sha256(image).hexdigest()}.png"
    with pytest.raises(QuarnError, match="save: output collision"):
        deck.save_markdown(tmp_path / "fresh" / ".." / asset)
    assert {p.name: p.read_bytes() for p in tmp_path.iterdir()} == before


def test_save_path_without_a_file_name(tmp_path):
    with pytest.raises(QuarnError, match="save: output has no filename"):
        Presentation().save_html(str(tmp_path / ".."))


def test_save_into_a_missing_directory_is_an_io_error(tmp_path):
    with pytest.raises(PackageError):
        Presentation().save_html(tmp_path / "missing" / "deck.html")
    assert list(tmp_path.iterdir()) == []


def test_bare_file_name_saves_into_the_working_directory(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    Presentation().save_markdown("deck.md")
    assert os.listdir(tmp_path) == ["deck.md"]


def test_text_export_class_cannot_be_made_from_python():
    cls = type(Presentation().export_html())
    assert cls.__name__ == "PresentationTextExport"
    assert cls.__doc__ == "Detached semantic text, owned image bytes, and loss diagnostics."
    with pytest.raises(TypeError):
        cls()


@pytest.mark.parametrize("member, signature, doc", [
    ("to_html", "($self, *, include_notes=False, skip_hidden=False, inline_images=True)",
     "Returns semantic html text. Use export_html for diagnostics and assets."),
    ("export_html", "($self, *, include_notes=False, skip_hidden=False, inline_images=True)",
     "Returns detached semantic text, image assets, and diagnostics."),
    ("save_html", "($self, path, *, include_notes=False, skip_hidden=False, inline_images=False)",
     "Atomically saves semantic text and adjacent assets, returning diagnostics."),
    ("to_markdown", "($self, *, include_notes=False, skip_hidden=False, inline_images=True)",
     "Returns semantic markdown text. Use export_markdown for diagnostics and assets."),
    ("export_markdown", "($self, *, include_notes=False, skip_hidden=False, inline_images=True)",
     "Returns detached semantic text, image assets, and diagnostics."),
    ("save_markdown", "($self, path, *, include_notes=False, skip_hidden=False, inline_images=False)",
     "Atomically saves semantic text and adjacent assets, returning diagnostics."),
    ("to_odp", "($self)", "Serializes the deck as an OpenDocument presentation and returns the\n"
                          "bytes with the `(path, message)` diagnostics of what was left out."),
    ("save_odp", "($self, path)", "Saves the deck as an OpenDocument presentation and returns the\n"
                                  "`(path, message)` diagnostics of what was left out."),
    ("from_odp", "(file)", "Converts an OpenDocument presentation, from a path or bytes, and\n"
                           "returns the deck with the `(path, message)` diagnostics of what the\n"
                           "conversion changed or left out."),
])
def test_member_signatures_and_docstrings(member, signature, doc):
    function = getattr(Presentation, member)
    assert (function.__text_signature__, function.__doc__.split("\n--\n\n")[-1]) == (signature, doc)


@pytest.mark.parametrize("argument", ["include_notes", "skip_hidden", "inline_images"])
def test_option_conversion_failures_name_the_parameter(argument):
    with pytest.raises(TypeError) as raised:
        Presentation().export_html(**{argument: "yes"})
    assert argument in str(raised.value) + "".join(getattr(raised.value, "__notes__", []))


@pytest.mark.parametrize("baseline, wrap", [
    ("30000", "sup"), ("30%", "sup"), ("+5", "sup"), ("-25000", "sub"), ("0", None),
])
def test_baseline_values(baseline, wrap):
    deck = export_deck([title([para(run("T"))]) + text_shape(3, para(run("x", f' baseline="{baseline}"')))])
    expected = f"<{wrap}>x</{wrap}>" if wrap else "x"
    assert f"<p>{expected}</p>" in deck.to_html()


def test_failed_staging_leaves_nothing_behind(tmp_path):
    # Names the second staging file of the next calls could take are held
    # already, by folders no sweep removes, so creating it fails after the
    # first one was written; each call passes over to other names until it
    # gives up, and names the last one it found taken.
    held = {f".quarn-semantic-{os.getpid()}-{counter}-1" for counter in range(5000)}
    for name in held:
        (tmp_path / name).mkdir()
    deck = picture_deck([("a.png", png())])
    with pytest.raises(PackageError) as raised:
        deck.save_html(tmp_path / "deck.html")
    assert set(os.listdir(tmp_path)) == held
    message = re.fullmatch(rf"I/O error: cannot save '{re.escape(str(tmp_path))}/(.*)': "
                           rf"{os.strerror(errno.EEXIST)} \(os error {errno.EEXIST}\)", str(raised.value))
    assert message and message[1] in held


# The environment a child interpreter finds this quarn in.
CHILD_ENV = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}


KILLED_EXPORT = """
import resource, signal, sys
import quarn
deck = quarn.Presentation()
slide = deck.slides.add_slide(deck.slide_layouts[0])
slide.shapes.title.text = "x" * 100000
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
getattr(deck, sys.argv[1])(sys.argv[2])
"""


@pytest.mark.parametrize("member, suffix", [("save_html", "html"), ("save_markdown", "md")])
def test_a_later_save_removes_what_a_killed_save_left(tmp_path, member, suffix):
    # The child is killed by its file size limit halfway through writing
    # the document's staging file, as a kill at any moment there leaves it.
    child = subprocess.Popen([sys.executable, "-c", KILLED_EXPORT, member, str(tmp_path / f"deck.{suffix}")],
                             env=CHILD_ENV)
    assert child.wait(timeout=120) == -signal.SIGXFSZ
    left = f".quarn-semantic-{child.pid}-0-0"
    assert sorted(os.listdir(tmp_path)) == [left, f".quarn-semantic-{child.pid}-0-guard"]
    assert (tmp_path / left).stat().st_size == 4096
    # Its names hold no output name: a save of another document finds them.
    picture_deck([("a.png", png())]).save_html(tmp_path / "other.html")
    assert sorted(os.listdir(tmp_path)) == sorted(["other.html", f"image-{hashlib.sha256(png()).hexdigest()}.png"])


def ended_process():
    """The id of a process that has ended and been reaped."""
    child = subprocess.Popen([sys.executable, "-c", ""])
    child.wait()
    with pytest.raises(ProcessLookupError):
        os.kill(child.pid, 0)
    return child.pid


@pytest.fixture
def live_process():
    child = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(600)"])
    yield child.pid
    child.kill()
    child.wait()


@pytest.mark.parametrize("member", ["save_html", "save_markdown"])
def test_saves_remove_only_staging_files_of_ended_saves(tmp_path, live_process, member):
    ended = ended_process()
    removed = [f".quarn-semantic-{ended}-0-0", f".quarn-semantic-{ended}-7-3",
               f".quarn-semantic-{ended}-18446744073709551615-12", f".quarn-semantic-{ended}-7-guard",
               f".quarn-semantic-{ended}-8-guard",
               f".quarn-semantic-{os.getpid()}-999999-0"]  # this id, but no save of this process left it
    kept = [
        f".quarn-semantic-{live_process}-0-0",      # a live process
        f".quarn-semantic-{ended}-8-guardx",        # not written so
        f".deck.pptx.quarn-{ended}-0.tmp",          # another writer's
        f".quarn-semantic-0{ended}-0-0",            # not written so
        f".quarn-semantic-{ended}-00-0",
        f".quarn-semantic-{ended}-0-0.tmp",
        f".quarn-semantic-{ended}-0",
        f".quarn-semantic-{ended}-18446744073709551616-0",
        f"quarn-semantic-{ended}-0-0",
        ".quarn-semantic-0-0-0",
    ]
    for name in removed + kept:
        (tmp_path / name).write_bytes(b"left")
    # Named like a leftover but not a regular file of ours that no one
    # holds: a link (to a file outside the pattern), a folder, and a file a
    # live save holds locked.
    link, folder, locked = (f".quarn-semantic-{ended}-1-{i}" for i in range(3))
    (tmp_path / "pointed").write_bytes(b"pointed")
    (tmp_path / link).symlink_to("pointed")
    (tmp_path / folder).mkdir()
    (tmp_path / locked).write_bytes(b"being written")
    # A live save whose process this one cannot see, as from another PID
    # namespace: its group's guard is locked.
    guarded = [f".quarn-semantic-{ended}-2-{part}" for part in ("guard", "0", "1")]
    for name in guarded:
        (tmp_path / name).write_bytes(b"")
    with open(tmp_path / locked, "rb") as held, open(tmp_path / guarded[0], "rb") as guard:
        fcntl.flock(held, fcntl.LOCK_EX)
        fcntl.flock(guard, fcntl.LOCK_EX)
        getattr(picture_deck([("a.png", png())]), member)(tmp_path / "deck.out")
    outputs = ["deck.out", f"image-{hashlib.sha256(png()).hexdigest()}.png"]
    assert sorted(os.listdir(tmp_path)) == sorted(kept + outputs + guarded + ["pointed", link, folder, locked])
    assert (tmp_path / "pointed").read_bytes() == b"pointed"


LOW_DESCRIPTOR_SAVE = """
import resource, sys
import quarn
deck = quarn.Presentation(sys.argv[1])
resource.setrlimit(resource.RLIMIT_NOFILE, (320, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
deck.save_html(sys.argv[2])
"""


def many_pictures(count, blue=7):
    return [(f"p{i}.png", png(colour=(i % 256, i // 256, blue))) for i in range(count)]


def test_a_save_of_more_pictures_than_open_descriptors_goes_through(tmp_path):
    # A save holds a descriptor for its staging group's guard and one for
    # the file it writes, however many files it stages.
    images = many_pictures(400)
    source = tmp_path / "deck.pptx"
    picture_deck(images).save(source)
    out = tmp_path / "out"
    out.mkdir()
    subprocess.run([sys.executable, "-c", LOW_DESCRIPTOR_SAVE, str(source), str(out / "deck.html")],
                   env=CHILD_ENV, check=True, timeout=120)
    assert len(os.listdir(out)) == 401 and not [name for name in os.listdir(out) if name.startswith(".")]


CONCURRENT_SAVES = """
import os, resource, sys, threading
import quarn
deck = quarn.Presentation(sys.argv[1])
out = sys.argv[2]
resource.setrlimit(resource.RLIMIT_NOFILE, (1024, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
failures = []
def attempt(save, path):
    try:
        save(path)
    except Exception as error:
        failures.append(repr(error))
jobs = [(deck.save_html, os.path.join(out, str(i), "deck.html")) for i in range(6)]
jobs.append((deck.save, os.path.join(out, "copy.pptx")))
threads = [threading.Thread(target=attempt, args=job) for job in jobs]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print(failures)
"""


def test_concurrent_saves_of_many_pictures_fit_the_usual_descriptor_limit(tmp_path):
    source = tmp_path / "deck.pptx"
    picture_deck(many_pictures(300)).save(source)
    out = tmp_path / "out"
    for i in range(6):
        (out / str(i)).mkdir(parents=True)
    done = subprocess.run([sys.executable, "-c", CONCURRENT_SAVES, str(source), str(out)], env=CHILD_ENV,
                          check=True, timeout=300, capture_output=True, text=True)
    assert done.stdout == "[]\n"
    for i in range(6):
        assert len(os.listdir(out / str(i))) == 301
    assert Presentation(out / "copy.pptx").slides[0].shapes[1].shape_type is not None


def staging_descriptors():
    """The targets of this process's open descriptors that are staging files
    of an HTML or Markdown save."""
    found = []
    for fd in os.listdir("/proc/self/fd"):
        try:
            target = os.readlink(f"/proc/self/fd/{fd}")
        except OSError:
            continue  # closed meanwhile, or the listing's own
        if ".quarn-semantic-" in target:
            found.append(target)
    return found


def test_a_save_holds_two_staging_descriptors_however_many_files_it_stages(tmp_path):
    # One thread saves (without the interpreter lock) while this one counts
    # the save's descriptors, over a few saves in which it saw some open.
    import threading

    deck = picture_deck(many_pictures(300))
    most, seen = 0, 0
    for round_ in range(40):
        folder = tmp_path / str(round_)
        folder.mkdir()
        saver = threading.Thread(target=deck.save_html, args=(folder / "deck.html",))
        saver.start()
        held = 0
        while saver.is_alive():
            held = max(held, len(staging_descriptors()))
        saver.join()
        assert len(os.listdir(folder)) == 301
        most, seen = max(most, held), seen + (held > 0)
        if seen >= 3:
            break
    assert seen and most <= 2  # the guard and the file being written


LEFT_BY_AN_EARLIER_PROCESS = """
import os, sys
import quarn
folder, member, kind, source = sys.argv[1:]
# Left by a process that had this id before, as a restarted container's
# service often gets the same id, for the first group this process forms.
left = os.path.join(folder, f".quarn-semantic-{os.getpid()}-0-{0 if kind == 'file' else 1}")
if kind == "file":
    with open(left, "wb") as f:
        f.write(b"half a picture")
else:
    os.mkdir(left)
deck = quarn.Presentation(source)
getattr(deck, member)(os.path.join(folder, "deck.out"))
print(os.path.basename(left))
"""


@pytest.mark.parametrize("member", ["save_html", "save_markdown"])
@pytest.mark.parametrize("kind", ["file", "folder"])
def test_a_leftover_with_this_process_id_is_removed_or_passed_over(tmp_path, member, kind):
    # A file nobody holds is removed; a folder, which no sweep removes, takes
    # the name of the document's second staging file: the save passes over
    # to the next group.
    source = tmp_path / "deck.pptx"
    picture_deck([("a.png", png())]).save(source)
    out = tmp_path / "out"
    out.mkdir()
    done = subprocess.run([sys.executable, "-c", LEFT_BY_AN_EARLIER_PROCESS, str(out), member, kind, str(source)],
                          env=CHILD_ENV, check=True, timeout=120, capture_output=True, text=True)
    left = done.stdout.strip()
    outputs = ["deck.out", f"image-{hashlib.sha256(png()).hexdigest()}.png"]
    assert sorted(os.listdir(out)) == sorted(outputs + ([left] if kind == "folder" else []))


FAILED_WRITE = """
import resource, signal, sys
import quarn
deck = quarn.Presentation()
slide = deck.slides.add_slide(deck.slide_layouts[0])
slide.shapes.title.text = "x" * 100000
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
try:
    deck.save_markdown(sys.argv[1])
except quarn.PackageError as error:
    print(error)
"""


def test_a_failed_write_names_its_staging_file(tmp_path):
    done = subprocess.run([sys.executable, "-c", FAILED_WRITE, str(tmp_path / "deck.md")], env=CHILD_ENV,
                          check=True, timeout=120, capture_output=True, text=True)
    staged = re.escape(str(tmp_path)) + r"/\.quarn-semantic-\d+-0-0"
    assert re.fullmatch(rf"I/O error: cannot save '{staged}': {os.strerror(errno.EFBIG)} "
                        rf"\(os error {errno.EFBIG}\)\n", done.stdout)
    assert os.listdir(tmp_path) == []


OTHER_NAMESPACE_LOOP = """
import json, os, sys
import quarn
deck = quarn.Presentation(sys.argv[1])
folder, ready, stop = sys.argv[2:]
names = [name for name, _ in deck.export_markdown(inline_images=False).assets]
saves, failures = 0, []
while not os.path.exists(stop):
    target = os.path.join(folder, f"other-{saves}.md")
    try:
        deck.save_markdown(target)
        for name in [os.path.basename(target)] + names:
            os.unlink(os.path.join(folder, name))
    except Exception as error:
        failures.append(str(error))
        break
    saves += 1
    if saves == 1:
        open(ready, "w").close()
print(json.dumps([os.getpid(), saves, failures]))
"""


def pid_namespace_command():
    """The unshare command that runs a program in a PID namespace of its
    own, or None where none may be made."""
    for command in (["unshare", "--pid", "--fork"], ["unshare", "--user", "--map-root-user", "--pid", "--fork"]):
        try:
            probe = subprocess.run(command + [sys.executable, "-c", "import os; print(os.getpid())"],
                                   capture_output=True, text=True, timeout=60)
        except (FileNotFoundError, subprocess.TimeoutExpired):
            return None
        if probe.returncode == 0 and probe.stdout.strip() == "1":
            return command
    return None


def test_saves_in_two_pid_namespaces_leave_each_other_alone(tmp_path):
    # Neither side can see the other's process: a sweep that judged by the
    # process id would take the other's staging files while it writes them.
    command = pid_namespace_command()
    if command is None:
        pytest.skip("no PID namespace may be made here")
    other_deck = tmp_path / "other.pptx"
    picture_deck(many_pictures(1, blue=99)).save(other_deck)
    deck = picture_deck(many_pictures(300))
    folder, ready, stop = tmp_path / "shared", tmp_path / "ready", tmp_path / "stop"
    folder.mkdir()
    other = subprocess.Popen(command + [sys.executable, "-c", OTHER_NAMESPACE_LOOP, str(other_deck), str(folder),
                                        str(ready), str(stop)],
                             env=CHILD_ENV, stdout=subprocess.PIPE, text=True)
    try:
        for _ in range(1200):
            if ready.exists() or other.poll() is not None:
                break
            time.sleep(0.05)
        assert ready.exists()
        names = [name for name, _ in deck.export_html(inline_images=False).assets]
        for i in range(5):
            deck.save_html(folder / f"deck-{i}.html")
            for name in [f"deck-{i}.html"] + names:
                os.unlink(folder / name)
    finally:
        stop.touch()
        report = other.communicate(timeout=120)[0]
    pid, saves, failures = json.loads(report)
    assert (pid, failures) == (1, []) and saves > 5
    assert os.listdir(folder) == []


def test_markdown_list_items_indent_their_continuation_lines():
    deck = list_deck(para(run("a"), "<a:br/>", run("b"), ppr=auto("arabicPeriod")),
                     para(run("c"), "<a:br/>", run("d"), ppr=bullet(1)))
    assert "1. a  \n   b\n   - c  \n     d\n\n" in deck.to_markdown()


def test_html_cell_of_several_paragraphs_is_rendered_apart():
    frame = table(5, [["x\ny", "z"]])
    deck = export_deck([title([para(run("T"))]) + text_shape(3, para(run("a"), ppr=bullet(0))) + frame])
    html = body(deck.to_html())
    assert '<td rowspan="1" colspan="1"><p>x</p>\n<p>y</p>\n</td>' in html
    # The list before the table was closed, and the cell's own state left it closed.
    assert html.index("</li></ul>") < html.index("<table>")


# What may still stop the export of a real deck: a slide without a layout
# and a list level past nine. Everything else a deck holds, every picture
# among it, is exported or becomes a diagnostic.
CORPUS_REFUSALS = ("slide layout is missing", "paragraph list level exceeds nine levels")


@pytest.mark.skipif(not DECKS, reason="no deck corpus")
@pytest.mark.parametrize("path", DECKS, ids=[deck.name for deck in DECKS])
def test_corpus_deck_exports_or_refuses_with_a_named_reason(path):
    deck = opened(path)
    if deck is None:
        pytest.skip("the deck does not open")
    for export, slide_start in ((deck.export_html, "<section id=\"slide-"), (deck.export_markdown, "<a id=\"slide-")):
        try:
            result = export(include_notes=True)
        except QuarnError as error:
            assert str(error).endswith(CORPUS_REFUSALS), str(error)
            continue
        assert result.text.count(slide_start) == len(deck.slides)
        assert all(isinstance(line, str) and line for line in result.diagnostics)
