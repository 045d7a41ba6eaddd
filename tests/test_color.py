import copy
import pickle

import pytest

from quarn import RGBColor
from quarn.dml import color


def test_rgbcolor_is_a_tuple_of_three_ints():
    c = RGBColor(255, 128, 0)
    assert isinstance(c, tuple)
    assert tuple(c) == (255, 128, 0)
    assert (c.r, c.g, c.b) == (255, 128, 0)
    assert c == (255, 128, 0)
    assert color.RGBColor is RGBColor


@pytest.mark.parametrize(
    "text, channels",
    [
        ("FF8000", (255, 128, 0)),
        ("ff8000", (255, 128, 0)),
        ("#00FF7f", (0, 255, 127)),
        ("000000", (0, 0, 0)),
        ("FFFFFF", (255, 255, 255)),
        ("0A0b0C", (10, 11, 12)),
    ],
)
def test_from_string(text, channels):
    c = RGBColor.from_string(text)
    assert type(c) is RGBColor
    assert tuple(c) == channels


@pytest.mark.parametrize(
    "text",
    ["", "#", "FF800", "FF80000", "##FF8000", "GG8000", " FF8000", "FF8000\n",
     "0x8000", "FF 800", "\uff10" * 6, "\u0660" * 6],
)
def test_from_string_refuses_anything_but_six_hex_digits(text):
    with pytest.raises(ValueError, match="six hexadecimal digits"):
        RGBColor.from_string(text)


@pytest.mark.parametrize("value", [None, 0xFF8000, b"FF8000", (255, 128, 0)])
def test_from_string_refuses_non_str(value):
    with pytest.raises(TypeError, match="expects a str"):
        RGBColor.from_string(value)


@pytest.mark.parametrize(
    "channels",
    [(0, 0, 0), (255, 255, 255), (1, 2, 3), (0x12, 0xAB, 0xEF)],
)
def test_str_round_trips(channels):
    c = RGBColor(*channels)
    text = str(c)
    assert len(text) == 6 and text == text.upper()
    assert RGBColor.from_string(text) == c


def test_str_and_repr():
    assert str(RGBColor(255, 128, 0)) == "FF8000"
    assert repr(RGBColor(255, 128, 0)) == "RGBColor(0xff, 0x80, 0x00)"


@pytest.mark.parametrize(
    "channels, error, words",
    [
        ((256, 0, 0), ValueError, "red channel must be from 0 to 255, got 256"),
        ((0, -1, 0), ValueError, "green channel must be from 0 to 255, got -1"),
        ((0, 0, 2**70), ValueError, "blue channel"),
        ((1.0, 0, 0), TypeError, "red channel must be an int, got float"),
        ((0, "1", 0), TypeError, "green channel must be an int, got str"),
        ((0, 0, None), TypeError, "blue channel must be an int, got NoneType"),
        ((True, 0, 0), TypeError, "got bool"),
    ],
)
def test_channels_are_checked(channels, error, words):
    with pytest.raises(error) as info:
        RGBColor(*channels)
    assert words in str(info.value)


def test_wrong_channel_count():
    with pytest.raises(TypeError):
        RGBColor(1, 2)
    with pytest.raises(TypeError):
        RGBColor((1, 2, 3))


def test_survives_copy_and_pickle():
    c = RGBColor(1, 2, 3)
    for clone in (copy.copy(c), copy.deepcopy(c), pickle.loads(pickle.dumps(c))):
        assert type(clone) is RGBColor and clone == c
