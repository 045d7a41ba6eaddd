"""Slide.remove_media, Slide.replace_media and ShapeCollection.add_movie:
what the saved package holds afterwards (read back with zipfile), what
stays byte for byte, and the refusals that leave the deck as it was."""

import re

import pytest

import quarn
from quarn import Presentation
from quarn import _quarn_testing as t
from package_entries import entries, rewrite
from slide_decks import deck, grp, sp
from test_presentation_corpus import CORPUS

NS = "http://schemas.openxmlformats.org/presentationml/2006/main"
MOVIE = b"\0\0\0\x18ftypmp42" + b"movie frames" * 4
SOUND = b"ID3\x03\0" + b"sound frames" * 4
SLIDE = "ppt/slides/slide1.xml"
SLIDE_RELS = "ppt/slides/_rels/slide1.xml.rels"


def corpus(name):
    path = CORPUS / name
    if not path.exists():
        pytest.skip("no corpus")
    return Presentation(str(path))


def relationships(parts, name=SLIDE_RELS):
    """(Id, last segment of Type, Target) in document order."""
    text = parts[name].decode()
    out = []
    for attrs in re.findall(r"<Relationship\b([^>]*)/?>", text):
        fields = dict(re.findall(r'(\w+)="([^"]*)"', attrs))
        out.append((fields["Id"], fields["Type"].rsplit("/", 1)[1], fields["Target"]))
    return out


def media_entries(parts):
    return sorted(name for name in parts if name.startswith("ppt/media/"))


@pytest.mark.parametrize("name,shape_id,media,node", [
    ("EmbeddedVideo.pptx", 2, "ppt/media/media1.mp4", "p:video"),
    ("EmbeddedAudio.pptx", 4, "ppt/media/media1.mp3", "p:audio"),
])
def test_remove_media_on_corpus_decks(name, shape_id, media, node):
    prs = corpus(name)
    before = entries(prs.to_bytes())
    revision = t.document_revision(prs)
    prs.slides[0].remove_media(shape_id)
    assert t.document_revision(prs) == revision + 1
    assert prs.slides[0].media == ()
    after = entries(prs.to_bytes())
    # The poster only the picture showed goes with it, and the deck stays valid.
    assert media_entries(after) == []
    assert [r[:2] for r in relationships(after)] == [("rId3", "slideLayout")]
    assert prs.validate() == ()
    slide = after[SLIDE].decode()
    assert f"<{node}>" not in slide and "playFrom" not in slide and "togglePause" not in slide
    assert "<p:timing>" in slide
    poster = "ppt/media/image1.png"
    for part, data in before.items():
        # Every commit writes the main part from its model.
        if part not in (SLIDE, SLIDE_RELS, media, poster, "[Content_Types].xml", "ppt/presentation.xml"):
            assert after[part] == data, part
    again = Presentation.from_bytes(prs.to_bytes())
    assert again.slides[0].media == ()


def test_a_media_node_without_an_id_as_libreoffice_writes_it():
    # LibreOffice saves a movie's media node as a bare p:cTn: the deck opens,
    # the movie is found with its trigger, and removing it prunes its nodes.
    path = CORPUS / "EmbeddedVideo.pptx"
    if not path.exists():
        pytest.skip("no corpus")
    data = path.read_bytes()
    slide = entries(data)[SLIDE].decode()
    numbered = '<p:cTn id="7" fill="hold" display="0">'
    assert numbered in slide
    written = rewrite(data, {SLIDE: slide.replace(numbered, "<p:cTn>").encode()})
    prs = Presentation.from_bytes(written)
    assert entries(prs.to_bytes()) == entries(written)
    assert [(m.shape_id, m.kind, m.trigger, m.volume) for m in prs.slides[0].media] == [
        (2, "video", "in_click_sequence", 80000)]
    prs.slides[0].remove_media(2)
    after = entries(prs.to_bytes())[SLIDE].decode()
    assert "<p:video>" not in after and "playFrom" not in after and "togglePause" not in after
    assert Presentation.from_bytes(prs.to_bytes()).slides[0].media == ()


def test_remove_media_refusals_leave_the_deck():
    prs = deck([sp(3, "text") + grp(5, sp(6))])
    prs.slides[0].shapes.add_movie(MOVIE, 0, 0, 100, 100, mime_type="video/mp4")
    slide = prs.slides[0]
    data = prs.to_bytes()
    revision = t.document_revision(prs)
    cases = [
        (3, quarn.QuarnError, "inspect media failed: shape id 3 is not a media picture"),
        (6, ValueError, "media shape is absent"),  # inside a group
        (99, ValueError, "media shape is absent"),
        (-1, OverflowError, None),
        (2 ** 32, OverflowError, None),
    ]
    for shape_id, error, text in cases:
        with pytest.raises(error) as caught:
            slide.remove_media(shape_id)
        if text is not None:
            assert str(caught.value) == text
        assert prs.to_bytes() == data
        assert t.document_revision(prs) == revision


def test_replace_media():
    prs = corpus("EmbeddedVideo.pptx")
    slide = prs.slides[0]
    old = slide.extract_media(2)
    handle = slide.shapes[0]
    cases = [
        # Same bytes and type: the stored part is reused, still a new revision.
        (old, "video/mp4", "/ppt/media/media1.mp4", "video/mp4"),
        # A sound for a movie picture: the picture stays a movie.
        (SOUND, "audio/mpeg", "/ppt/media/media2.mp3", "audio/mpeg"),
    ]
    for data, mime, part, content_type in cases:
        revision = t.document_revision(prs)
        slide.replace_media(2, data, mime_type=mime)
        assert t.document_revision(prs) == revision + 1
        (info,) = slide.media
        assert (info.kind, info.part_name, info.content_type) == ("video", part, content_type)
        assert (info.volume, info.trigger, info.poster_relationship_id) == (80000, "in_click_sequence", "rId4")
        assert slide.extract_media(2) == data
        assert handle.shape_id == 2  # handles stay valid
    parts = entries(prs.to_bytes())
    assert media_entries(parts) == ["ppt/media/image1.png", "ppt/media/media2.mp3"]
    again = Presentation.from_bytes(prs.to_bytes())
    assert again.slides[0].extract_media(2) == SOUND


def test_replace_media_refusals():
    prs = corpus("EmbeddedVideo.pptx")
    slide = prs.slides[0]
    data = prs.to_bytes()
    cases = [
        (2, b"not a movie", "video/mp4", quarn.QuarnError,
         "configure media failed: media.mp4 bytes do not match video/mp4"),
        (2, MOVIE, "video", quarn.QuarnError,
         "configure media failed: content type must be an explicit MIME value"),
        (1, MOVIE, "video/mp4", quarn.QuarnError,
         "inspect media failed: shape id 1 is not a media picture"),
        (2, MOVIE, None, ValueError, None),  # bytes without a name need a type
    ]
    for shape_id, media, mime, error, text in cases:
        with pytest.raises(error) as caught:
            slide.replace_media(shape_id, media, mime_type=mime)
        if text is not None:
            assert str(caught.value) == text
        assert prs.to_bytes() == data


def blank_slide(prs):
    layout = next(layout for layout in prs.slide_layouts if layout.name == "Blank")
    return prs.slides.add_slide(layout)


def test_add_movie_on_a_blank_slide():
    prs = Presentation()
    slide = blank_slide(prs)
    shape = slide.shapes.add_movie(MOVIE, 10, 20, 300, 200, mime_type="video/mp4")
    assert (shape.shape_id, shape.name) == (2, "Video 2")
    assert (shape.left, shape.top, shape.width, shape.height) == (10, 20, 300, 200)
    (info,) = slide.media
    assert (info.kind, info.part_name, info.content_type) == ("video", "/ppt/media/media1.mp4", "video/mp4")
    assert (info.volume, info.looped, info.show_when_stopped, info.trigger) == (100000, False, False, "on_click")
    assert info.diagnostics == ()
    parts = entries(prs.to_bytes())
    fragment = (
        f'<p:timing xmlns:p="{NS}"><p:tnLst>'
        f'<p:video xmlns:p="{NS}"><p:cMediaNode vol="100000" showWhenStopped="0">'
        '<p:cTn id="1" dur="indefinite"/><p:tgtEl><p:spTgt spid="2"/></p:tgtEl></p:cMediaNode></p:video>'
        f'<p:cmd xmlns:p="{NS}" type="call" cmd="playFrom(0.0)"><p:cBhvr>'
        '<p:cTn id="2" dur="1" fill="hold" nodeType="clickEffect"><p:stCondLst>'
        '<p:cond evt="onClick" delay="0"><p:tgtEl><p:spTgt spid="2"/></p:tgtEl></p:cond>'
        '</p:stCondLst></p:cTn><p:tgtEl><p:spTgt spid="2"/></p:tgtEl></p:cBhvr></p:cmd>'
        "</p:tnLst></p:timing>")
    slide_name = next(name for name in parts if re.fullmatch(r"ppt/slides/slide\d+\.xml", name))
    assert fragment in parts[slide_name].decode()
    rels_name = slide_name.replace("slides/", "slides/_rels/") + ".rels"
    rels = relationships(parts, rels_name)
    assert [(kind, target) for _, kind, target in rels[1:]] == [
        ("image", "../media/image1.png"), ("video", "../media/media1.mp4"), ("media", "../media/media1.mp4")]
    assert parts["ppt/media/media1.mp4"] == MOVIE
    assert parts["ppt/media/image1.png"].startswith(b"\x89PNG") and len(parts["ppt/media/image1.png"]) == 67
    again = Presentation.from_bytes(prs.to_bytes())
    assert [(m.shape_id, m.kind, m.trigger) for m in again.slides[0].media] == [(2, "video", "on_click")]


def test_movies_share_one_media_part():
    prs = Presentation()
    slide = blank_slide(prs)
    first = slide.shapes.add_movie(MOVIE, 0, 0, 100, 100, mime_type="video/mp4")
    second = slide.shapes.add_movie(MOVIE, 200, 0, 100, 100, mime_type="video/mp4")
    assert (first.shape_id, second.shape_id) == (2, 3)
    assert [m.part_name for m in slide.media] == ["/ppt/media/media1.mp4"] * 2
    parts = entries(prs.to_bytes())
    assert media_entries(parts) == ["ppt/media/image1.png", "ppt/media/media1.mp4"]
    # Each picture has its own relationships; the timing holds both.
    slide_name = next(name for name in parts if re.fullmatch(r"ppt/slides/slide\d+\.xml", name))
    rels_name = slide_name.replace("slides/", "slides/_rels/") + ".rels"
    assert [kind for _, kind, _ in relationships(parts, rels_name)[1:]] == [
        "image", "video", "media", "image", "video", "media"]
    assert re.findall(r'<p:cTn id="(\d+)"', parts[slide_name].decode()) == ["1", "2", "3", "4"]

    slide.remove_media(2)
    assert [m.shape_id for m in slide.media] == [3]
    assert second.shape_id == 3  # the later handle follows its shape
    assert media_entries(entries(prs.to_bytes())) == ["ppt/media/image1.png", "ppt/media/media1.mp4"]
    slide.remove_media(3)
    assert slide.media == ()
    assert media_entries(entries(prs.to_bytes())) == []
    assert prs.validate() == ()


def test_add_movie_kinds_and_posters():
    prs = Presentation()
    slide = blank_slide(prs)
    sound = slide.shapes.add_movie(SOUND, 0, 0, 50, 50, mime_type="audio/mpeg")
    assert sound.name == "Audio 2" and slide.media[0].kind == "audio"
    capital = slide.shapes.add_movie(MOVIE, 0, 0, 50, 50, mime_type="Video/mp4")
    assert capital.name == "Video 3"
    named = slide.shapes.add_movie(MOVIE, -5, -5, 50, 50, mime_type="video/webm")
    assert (named.name, named.left, named.top) == ("Video 4", -5, -5)
    assert [m.kind for m in slide.media] == ["audio", "video", "video"]


def test_add_movie_poster_is_stored_by_its_format(tmp_path):
    prs = Presentation()
    slide = blank_slide(prs)
    slide.shapes.add_movie(MOVIE, 0, 0, 50, 50, mime_type="video/mp4")
    png = entries(prs.to_bytes())["ppt/media/image1.png"]
    frame = png[:-12] + b"\0\0\0\0tEXt" + b"\0" * 4 + png[-12:]  # other bytes, still a PNG
    path = tmp_path / "frame.jpg"
    path.write_bytes(frame)
    shape = slide.shapes.add_movie(MOVIE, 0, 0, 50, 50, poster_frame_image=str(path), mime_type="video/mp4")
    parts = entries(prs.to_bytes())
    assert media_entries(parts) == ["ppt/media/image1.png", "ppt/media/image2.png", "ppt/media/media1.mp4"]
    assert parts["ppt/media/image2.png"] == frame
    assert [m.poster_relationship_id for m in slide.media][1] is not None
    assert shape.name == "Video 3"


def test_add_movie_refusals():
    prs = deck([grp(4, sp(5))])
    slide = prs.slides[0]
    layout_shapes = prs.slide_layouts[0].shapes
    group_shapes = slide.shapes[0].shapes
    data = prs.to_bytes()
    cases = [
        (slide.shapes, (b"not a movie", 0, 0, 10, 10), {"mime_type": "video/mp4"}, quarn.QuarnError,
         "configure media failed: media.mp4 bytes do not match video/mp4"),
        (slide.shapes, (MOVIE, 0, 0, 10, 10), {"mime_type": "video"}, quarn.QuarnError,
         "configure media failed: content type must be an explicit MIME value"),
        (slide.shapes, (MOVIE, 0, 0, 10, 10), {"mime_type": "video/mp4", "poster_frame_image": b"text"},
         quarn.QuarnError, "add media failed: poster image has unsupported image bytes"),
        (slide.shapes, (MOVIE, 0, 0, 0, 10), {"mime_type": "video/mp4"}, quarn.QuarnError,
         "add media failed: media width and height must be positive"),
        (layout_shapes, (MOVIE, 0, 0, 10, 10), {"mime_type": "video/mp4"}, ValueError,
         "movies require a slide owner"),
        (group_shapes, (MOVIE, 0, 0, 10, 10), {"mime_type": "video/mp4"}, ValueError,
         "a movie goes on the slide's own shapes, not in a group"),
    ]
    for shapes, args, kwargs, error, text in cases:
        with pytest.raises(error) as caught:
            shapes.add_movie(*args, **kwargs)
        assert str(caught.value) == text
        assert prs.to_bytes() == data
