"""The media type rule: MIME types from extensions, file names from MIME
types."""

import pytest

from quarn import _quarn_testing as t


@pytest.fixture
def clip(tmp_path):
    def write(name):
        path = tmp_path / name
        path.write_bytes(b"media bytes")
        return str(path)
    return write


@pytest.mark.parametrize("name, mime_type, expected", [
    ("clip.MP4", None, ("clip.MP4", "video/mp4")),
    ("clip.m4v", None, ("clip.m4v", "video/mp4")),
    ("song.Ogg", None, ("song.Ogg", "audio/ogg")),
    ("a.b.wav", None, ("a.b.wav", "audio/wav")),
    ("clip.mkv", "video/x-matroska", ("clip.mkv", "video/x-matroska")),
    ("clip.", "video/mp4", ("clip.", "video/mp4")),
    ("clip", "audio/mp4", ("media.m4a", "audio/mp4")),
    ("clip", "video/mpeg", ("media.mpg", "video/mpeg")),
])
def test_paths(clip, name, mime_type, expected):
    data, file_name, mime = t.media_mime_type(clip(name), mime_type)
    assert (data, file_name, mime) == (b"media bytes", *expected)


@pytest.mark.parametrize("mime_type, expected", [
    ("audio/mpeg", "media.mp3"),
    ("video/mp4", "media.mp4"),
    ("video/x-matroska", "media.bin"),
    ("Audio/mpeg", "media.bin"),
])
def test_bytes_take_their_name_from_the_type(mime_type, expected):
    assert t.media_mime_type(b"xyz", mime_type) == (b"xyz", expected, mime_type)


@pytest.mark.parametrize("name", ["clip.mkv", "clip", "clip."])
def test_unknown_extensions_need_a_type(clip, name):
    with pytest.raises(ValueError, match='^pass mime_type, such as "video/mp4", for media '
                       "without a known extension$"):
        t.media_mime_type(clip(name))
    with pytest.raises(ValueError):
        t.media_mime_type(b"bytes are named image")


def test_unreadable_inputs():
    with pytest.raises(TypeError):
        t.media_mime_type(12, "video/mp4")
    with pytest.raises(FileNotFoundError):
        t.media_mime_type("/nonexistent/clip.mp4")
