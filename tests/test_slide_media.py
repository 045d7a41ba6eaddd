"""Slide.media and Slide.extract_media over the corpus movie and sound
decks, checked against the package read independently with zipfile."""

import zipfile

import pytest

import quarn
from quarn import Presentation
from package_entries import entries, rewrite
from slide_decks import deck, grp, sp
from test_presentation_corpus import CORPUS

MEDIA = [
    # deck, shape id, kind, part, content type
    ("EmbeddedVideo.pptx", 2, "video", "/ppt/media/media1.mp4", "video/mp4"),
    ("EmbeddedAudio.pptx", 4, "audio", "/ppt/media/media1.mp3", "audio/mpeg"),
]


@pytest.mark.parametrize("deck,shape_id,kind,part,content_type", MEDIA)
def test_corpus_media_records(deck, shape_id, kind, part, content_type):
    path = CORPUS / deck
    if not path.exists():
        pytest.skip("no corpus")
    prs = Presentation(str(path))
    slide = prs.slides[0]
    (info,) = slide.media
    assert (info.slide_index, info.shape_id, info.kind) == (0, shape_id, kind)
    assert (info.part_name, info.content_type, info.target) == (part, content_type, None)
    assert info.poster_relationship_id == "rId4"
    assert (info.trim_start_ms, info.trim_end_ms) == (None, None)
    assert (info.volume, info.looped, info.show_when_stopped) == (80000, False, False)
    assert info.trigger == "in_click_sequence"
    assert info.diagnostics == ()
    with zipfile.ZipFile(path) as archive:
        assert slide.extract_media(shape_id) == archive.read(part.lstrip("/"))


def test_media_errors_and_values():
    path = CORPUS / "EmbeddedVideo.pptx"
    if not path.exists():
        pytest.skip("no corpus")
    slide = Presentation(str(path)).slides[0]
    info = slide.media[0]
    with pytest.raises(AttributeError):
        info.volume = 1
    with pytest.raises(TypeError):
        type(info)()
    cases = [
        (1, quarn.QuarnError, "inspect media failed: shape id 1 is not a media picture"),
        (99, quarn.QuarnError, "inspect media failed: shape id 99 is not a media picture"),
        (-1, OverflowError, None),
        (2 ** 32, OverflowError, None),
        ("2", TypeError, None),
    ]
    for shape_id, error, text in cases:
        with pytest.raises(error) as caught:
            slide.extract_media(shape_id)
        if text is not None:
            assert str(caught.value) == text


def test_slides_without_media_list_nothing():
    prs = deck([sp(2, "text"), grp(3, sp(4, "inside"))])
    assert [slide.media for slide in prs.slides] == [(), ()]
    with pytest.raises(quarn.QuarnError, match="shape id 2 is not a media picture"):
        prs.slides[0].extract_media(2)


RELS = "ppt/slides/_rels/slide1.xml.rels"
MEDIA_REL = "http://schemas.microsoft.com/office/2007/relationships/media"
AUDIO_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/audio"


@pytest.mark.parametrize("change,error,message", [
    # The picture names rId1 (media type) and rId2 (video type).
    ({RELS: ('Id="rId1"', 'Id="rId9"')}, quarn.PackageError,
     "/ppt/slides/slide1.xml: relationship rId1 is missing"),
    ({RELS: (MEDIA_REL, AUDIO_REL)}, quarn.PackageError,
     f"/ppt/slides/slide1.xml: relationship rId1 has type {AUDIO_REL}, expected {MEDIA_REL}"),
    ({RELS: ('Target="../media/media1.mp4"/><Relationship Id="rId1"',
             'Target="../media/media1.mp4"/><Relationship Id="rId1" TargetMode="External"')},
     None, None),
])
def test_media_listing_failures(change, error, message):
    path = CORPUS / "EmbeddedVideo.pptx"
    if not path.exists():
        pytest.skip("no corpus")
    data = path.read_bytes()
    parts = entries(data)
    edits = {}
    for name, (old, new) in change.items():
        text = parts[name].decode()
        assert old in text
        edits[name] = text.replace(old, new).encode()
    slide = Presentation.from_bytes(rewrite(data, edits)).slides[0]
    if error is None:
        # An external media relationship lists its target and has no bytes.
        (info,) = slide.media
        assert (info.part_name, info.content_type, info.target) == (
            None, None, "../media/media1.mp4")
        assert slide.extract_media(2) is None
        return
    with pytest.raises(error) as caught:
        slide.media
    assert str(caught.value) == message
