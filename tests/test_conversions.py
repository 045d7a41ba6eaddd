"""Conversions between Python arguments and native values, with their exact
messages."""

import io
import sys
import types

import pytest

import quarn
import quarn.enum.dml
import quarn.enum.shapes
import quarn.enum.text
from quarn import _quarn_testing as t
from quarn.dml.color import RGBColor

HEX_ERROR = "{} must contain exactly six ASCII hexadecimal digits, optionally preceded by one #"
CHANNEL_ERROR = "{} channels must be integers from 0 to 255"
TYPE_ERROR = ("{} accepts RGBColor, a legacy triple of integer channels, or six ASCII "
              "hexadecimal digits with optional #, got {}")


class IndexOnly:
    def __index__(self):
        return 200


@pytest.mark.parametrize("argument, expected", [
    ("#00FF7f", (0, 255, 127)),
    ("00FF7f", (0, 255, 127)),
    ("aBcDeF", (171, 205, 239)),
    ((1, 2, 3), (1, 2, 3)),
    ((0, 255, True), (0, 255, 1)),
    ((IndexOnly(), 0, 0), (200, 0, 0)),
])
def test_colour_accepted(argument, expected):
    assert t.parse_color_argument(argument, "Font.color") == expected


def test_colour_accepts_rgbcolor():
    colour = RGBColor(0x12, 0x34, 0x56)
    assert t.parse_color_argument(colour, "Font.color") == (0x12, 0x34, 0x56)


@pytest.mark.parametrize("argument, cls, message", [
    ("#00FF7", ValueError, HEX_ERROR),
    ("", ValueError, HEX_ERROR),
    ("#", ValueError, HEX_ERROR),
    ("##00FF7f", ValueError, HEX_ERROR),
    ("00FF7g", ValueError, HEX_ERROR),
    ("00FF7f0", ValueError, HEX_ERROR),
    ("\uff10\uff10FF7f", ValueError, HEX_ERROR),  # full-width digits are not ASCII
    ("\ud800\ud800\ud80012", ValueError, HEX_ERROR),
    ((0, 256, 0), ValueError, CHANNEL_ERROR),
    ((-1, 0, 0), ValueError, CHANNEL_ERROR),
    ((0, 0, 2**70), ValueError, CHANNEL_ERROR),
    ((0, 1.0, 0), TypeError, TYPE_ERROR.format("{}", "tuple")),
    ((0, 0), TypeError, TYPE_ERROR.format("{}", "tuple")),
    ((0, 0, 0, 0), TypeError, TYPE_ERROR.format("{}", "tuple")),
    ([0, 0, 0], TypeError, TYPE_ERROR.format("{}", "list")),
    (None, TypeError, TYPE_ERROR.format("{}", "NoneType")),
    (0x00FF7F, TypeError, TYPE_ERROR.format("{}", "int")),
])
def test_colour_refused(argument, cls, message):
    with pytest.raises(cls) as raised:
        t.parse_color_argument(argument, "LineFormat.color.rgb")
    assert type(raised.value) is cls
    assert str(raised.value) == message.format("LineFormat.color.rgb")


def test_colour_tuple_subclass_with_bad_channel_names_its_type():
    class Colour(tuple):
        pass

    with pytest.raises(TypeError) as raised:
        t.parse_color_argument(Colour((1, "2", 3)), "Font.highlight")
    assert str(raised.value) == TYPE_ERROR.format("Font.highlight", "Colour")


@pytest.mark.parametrize("name, value, minimum, message", [
    ("left", -27273042329600, -27273042329600, None),
    ("left", 27273042316900, -27273042329600, None),
    ("left", 27273042316901, -27273042329600,
     "left must be between -27273042329600 and 27273042316900 EMU, got 27273042316901"),
    ("top", -27273042329601, -27273042329600,
     "top must be between -27273042329600 and 27273042316900 EMU, got -27273042329601"),
    ("width", 0, 0, None),
    ("width", -1, 0, "width must be between 0 and 27273042316900 EMU, got -1"),
])
def test_check_coordinate(name, value, minimum, message):
    if message is None:
        assert t.check_coordinate(name, value, minimum) is None
    else:
        with pytest.raises(ValueError) as raised:
            t.check_coordinate(name, value, minimum)
        assert str(raised.value) == message


def test_lengths_are_the_package_length():
    length = t.length_from_emu(914400)
    assert type(length) is quarn.Length
    assert length == 914400
    assert t.length_from_emu(-5) == -5
    assert t.optional_length_from_emu(12700) == quarn.Pt(1)
    assert t.optional_length_from_emu(None) is None
    assert t.optional_length_from_emu() is None


def test_length_is_looked_up_on_every_call(monkeypatch):
    made = []

    def fake_length(value):
        made.append(value)
        return ("length", value)

    monkeypatch.setattr(quarn, "Length", fake_length)
    assert t.length_from_emu(7) == ("length", 7)
    assert made == [7]


def test_absent_length_does_not_touch_the_package(monkeypatch):
    monkeypatch.delattr(quarn, "Length")
    assert t.optional_length_from_emu(None) is None
    with pytest.raises(AttributeError):
        t.optional_length_from_emu(1)


def test_enumeration_members():
    anchor = quarn.enum.text.MSO_VERTICAL_ANCHOR
    member = next(iter(anchor))
    assert t.text_enum_member("MSO_VERTICAL_ANCHOR", int(member)) is anchor(int(member))
    theme = quarn.enum.dml.MSO_THEME_COLOR
    member = next(iter(theme))
    assert t.dml_enum_member("MSO_THEME_COLOR", int(member)) is theme(int(member))


def test_enumeration_errors_pass_through(monkeypatch):
    with pytest.raises(AttributeError):
        t.text_enum_member("NO_SUCH_ENUM", 1)
    with pytest.raises(ValueError):
        t.dml_enum_member("MSO_THEME_COLOR", 987654)
    monkeypatch.setitem(sys.modules, "quarn.enum.text", None)
    with pytest.raises(ModuleNotFoundError):
        t.text_enum_member("MSO_VERTICAL_ANCHOR", 1)


def test_enumeration_modules_are_looked_up_on_every_call(monkeypatch):
    fake = types.ModuleType("quarn.enum.dml")
    fake.MSO_FILL_TYPE = lambda value: ("fill", value)
    monkeypatch.setitem(sys.modules, "quarn.enum.dml", fake)
    assert t.dml_enum_member("MSO_FILL_TYPE", 3) == ("fill", 3)


def test_shape_tokens():
    shape = quarn.enum.shapes.MSO_SHAPE
    assert t.mso_shape_token(shape.RECTANGLE) == shape.RECTANGLE.xml_value
    assert t.mso_shape_token(int(shape.OVAL)) == shape.OVAL.xml_value
    # A str is the token itself, unchecked.
    assert t.mso_shape_token("roundRect") == "roundRect"
    assert t.mso_shape_token("no such preset") == "no such preset"


@pytest.mark.parametrize("argument, cls, message", [
    (987654, ValueError, "unsupported MSO_SHAPE value"),
    (-1, ValueError, "unsupported MSO_SHAPE value"),
    (2**64, OverflowError, None),
    (1.0, TypeError, None),
    (None, TypeError, None),
])
def test_shape_token_errors(argument, cls, message):
    with pytest.raises(cls) as raised:
        t.mso_shape_token(argument)
    assert type(raised.value) is cls
    if message is not None:
        assert str(raised.value) == message


def test_shape_token_xml_value_must_be_text(monkeypatch):
    class Fake:
        def __init__(self, value):
            self.xml_value = value

    fake = types.ModuleType("quarn.enum.shapes")
    fake.MSO_SHAPE = Fake
    monkeypatch.setitem(sys.modules, "quarn.enum.shapes", fake)
    with pytest.raises(TypeError):  # Fake(5).xml_value is 5, not a str
        t.mso_shape_token(5)


class Reader:
    def __init__(self, data, seekable=True):
        self.stream = io.BytesIO(data)
        if seekable:
            self.seek = self.stream.seek

    def read(self):
        return self.stream.read()


def test_binary_arguments(tmp_path):
    assert t.read_binary_argument(b"\x89PNG") == (b"\x89PNG", "image")
    assert t.read_binary_argument(bytearray(b"ab")) == (b"ab", "image")
    path = tmp_path / "logo.PNG"
    path.write_bytes(b"pixels")
    assert t.read_binary_argument(path) == (b"pixels", "logo.PNG")
    assert t.read_binary_argument(str(path)) == (b"pixels", "logo.PNG")
    empty = tmp_path / "empty.gif"
    empty.write_bytes(b"")
    assert t.read_binary_argument(empty) == (b"", "empty.gif")


def test_readers_are_rewound_when_they_can_seek():
    reader = Reader(b"0123456789")
    reader.stream.seek(5)
    assert t.read_binary_argument(reader) == (b"0123456789", "image")
    unseekable = Reader(b"0123456789", seekable=False)
    unseekable.stream.seek(5)
    assert t.read_binary_argument(unseekable) == (b"56789", "image")


def test_binary_argument_errors(tmp_path):
    with pytest.raises(FileNotFoundError):
        t.read_binary_argument(tmp_path / "missing.png")
    with pytest.raises(IsADirectoryError):
        t.read_binary_argument(tmp_path)
    with pytest.raises(TypeError):
        t.read_binary_argument(12)

    class TextReader:
        def read(self):
            return "text"

    with pytest.raises(TypeError):
        t.read_binary_argument(TextReader())

    class BrokenSeek(Reader):
        def seek(self, position):
            raise OSError("cannot seek")

    with pytest.raises(OSError, match="cannot seek"):
        t.read_binary_argument(BrokenSeek(b"x", seekable=False))

    class BrokenAttribute:
        @property
        def read(self):
            raise KeyError("read")

    with pytest.raises(KeyError):
        t.read_binary_argument(BrokenAttribute())


@pytest.mark.parametrize("argument, expected, cls", [
    (b"abc", b"abc", None),
    (bytearray(b"abc"), b"abc", None),
    ([1, 2, 255], b"\x01\x02\xff", None),
    ((0,), b"\x00", None),
    ("abc", None, TypeError),
    ([1, 256], None, OverflowError),
    ([-1], None, OverflowError),
    ([1.5], None, TypeError),
    (17, None, TypeError),
])
def test_bytes_arguments(argument, expected, cls):
    if cls is None:
        assert t.read_bytes_argument(argument) == expected
    else:
        with pytest.raises(cls):
            t.read_bytes_argument(argument)


def test_fonts_keyword():
    data = b"\x00\x01\x00\x00"
    assert t.extract_fonts_argument() is None
    assert t.extract_fonts_argument(None) is None
    assert t.extract_fonts_argument([]) == []
    pairs = t.extract_fonts_argument([("Body Font", data), ("Other", b"")])
    assert pairs == [("Body Font", data), ("Other", b"")]
    assert pairs[0][1] is data  # kept by reference, not copied


def test_fonts_keyword_from_any_sequence():
    class Fonts:
        def __len__(self):
            raise RuntimeError("length is only a hint")

        def __getitem__(self, index):
            if index >= 2:
                raise IndexError(index)
            return (f"F{index}", b"x")

    assert t.extract_fonts_argument(Fonts()) == [("F0", b"x"), ("F1", b"x")]


@pytest.mark.parametrize("fonts, cls, message", [
    ("Arial", TypeError, None),
    (42, TypeError, "'int' object is not an instance of 'Sequence'"),
    ([["Arial", b"x"]], TypeError, "'list' object is not an instance of 'tuple'"),
    ([("Arial", bytearray(b"x"))], TypeError, "'bytearray' object is not an instance of 'bytes'"),
    ([(None, b"x")], TypeError, "'None' is not an instance of 'str'"),
    ([("Arial",)], ValueError, "expected tuple of length 2, but got tuple of length 1"),
    ([("Arial", b"x", 1)], ValueError, "expected tuple of length 2, but got tuple of length 3"),
])
def test_fonts_keyword_errors_carry_the_argument_note(fonts, cls, message):
    with pytest.raises(cls) as raised:
        t.extract_fonts_argument(fonts)
    assert type(raised.value) is cls
    if message is not None:
        assert str(raised.value) == message
    assert raised.value.__notes__ == ["while processing 'fonts'"]


def test_errors_of_iteration_pass_through_with_the_note():
    class Fonts:
        def __len__(self):
            return 2

        def __getitem__(self, index):
            raise KeyError("boom")

    with pytest.raises(KeyError) as raised:
        t.extract_fonts_argument(Fonts())
    assert raised.value.__notes__ == ["while processing 'fonts'"]
