"""The fonts, font_dir and font_dirs keywords of render and layout members,
through the shared conversion every such member calls."""

import os
import pathlib

import pytest

import quarn
from quarn import _quarn_testing as t

FONT = pathlib.Path("/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf")


@pytest.fixture
def font_bytes():
    return FONT.read_bytes()


@pytest.fixture
def font_folder(tmp_path, font_bytes):
    for name in ["B.TTF", "a.otf", "e.woff", ".ttf", "d.ttf.bak"]:
        (tmp_path / name).write_bytes(font_bytes)
    return tmp_path


def test_absent_or_empty_gives_none(tmp_path):
    assert t.extract_font_options() is None
    assert t.extract_font_options(None, None, None) is None
    assert t.extract_font_options(fonts=[]) is None
    assert t.extract_font_options(font_dir=str(tmp_path)) is None


def test_directory_order_and_names(font_folder, font_bytes):
    inputs = t.extract_font_options(font_dir=font_folder)
    assert [name for name, _ in inputs] == ["B", "a"]
    assert inputs[0][1] == font_bytes


def test_directories_then_pairs(tmp_path, font_bytes):
    first, second = tmp_path / "one", tmp_path / "two"
    first.mkdir()
    second.mkdir()
    (first / "x.ttf").write_bytes(font_bytes)
    (second / "y.ttc").write_bytes(font_bytes)
    inputs = t.extract_font_options(fonts=[("Pair", b"data")], font_dirs=[first, str(second), first])
    assert [name for name, _ in inputs] == ["x", "y", "x", "Pair"]
    assert inputs[-1][1] == b"data"
    assert [n for n, _ in t.extract_font_options(font_dir=first, font_dirs=None)] == ["x"]


@pytest.mark.parametrize("kwargs, cls, message", [
    (dict(font_dir="/x", font_dirs=[]), ValueError,
     "font_dir and font_dirs cannot be supplied together"),
    (dict(font_dirs="/x"), TypeError,
     "font_dirs must be a sequence of paths, not a scalar string or bytes"),
    (dict(font_dirs=b"/x"), TypeError,
     "font_dirs must be a sequence of paths, not a scalar string or bytes"),
    (dict(font_dirs=pathlib.Path("/x")), TypeError, "font_dirs must be a sequence of paths"),
    (dict(font_dirs=["/x", 3]), TypeError, "font_dirs must be a sequence of paths"),
    (dict(font_dirs=[b"/x"]), TypeError, "font_dirs must be a sequence of paths"),
])
def test_argument_errors(kwargs, cls, message):
    with pytest.raises(cls) as raised:
        t.extract_font_options(**kwargs)
    assert str(raised.value) == message
    assert not getattr(raised.value, "__notes__", None)


def test_conversion_errors_carry_the_note():
    with pytest.raises(TypeError) as raised:
        t.extract_font_options(fonts=[["Name", b"x"]])
    assert raised.value.__notes__ == ["while processing 'fonts'"]
    with pytest.raises(TypeError) as raised:
        t.extract_font_options(fonts=[("Name", bytearray(b"x"))])
    assert raised.value.__notes__ == ["while processing 'fonts'"]
    with pytest.raises(TypeError) as raised:
        t.extract_font_options(font_dir=b"/x")
    assert raised.value.__notes__ == ["while processing 'font_dir'"]


def test_directory_errors(tmp_path):
    missing = tmp_path / "missing"
    with pytest.raises(FileNotFoundError) as raised:
        t.extract_font_options(font_dir=missing)
    assert str(raised.value).startswith(f"font directory {missing}: ")
    plain = tmp_path / "plain"
    plain.write_bytes(b"")
    with pytest.raises(NotADirectoryError) as raised:
        t.extract_font_options(font_dirs=[plain])
    assert str(raised.value) == f"font directory {plain} is not a directory"


def test_unreadable_font_fails_the_call(tmp_path):
    (tmp_path / "bad.ttf").write_bytes(b"not a font")
    with pytest.raises(quarn.QuarnError) as raised:
        t.extract_font_options(font_dir=tmp_path)
    assert str(raised.value) == (
        f"font parsing error: font file {tmp_path / 'bad.ttf'}: unknown magic")
