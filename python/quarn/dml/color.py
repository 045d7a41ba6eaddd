"""Colour values."""

from __future__ import annotations

import operator
import re

__all__ = ["RGBColor"]

_HEX = re.compile(r"#?([0-9A-Fa-f]{6})")


def _channel(value: object, name: str) -> int:
    if isinstance(value, bool):
        raise TypeError(f"RGBColor {name} channel must be an int, got bool")
    try:
        channel = operator.index(value)
    except TypeError:
        raise TypeError(
            f"RGBColor {name} channel must be an int, got {type(value).__name__}"
        ) from None
    if not 0 <= channel <= 255:
        raise ValueError(f"RGBColor {name} channel must be from 0 to 255, got {channel}")
    return channel


class RGBColor(tuple):
    """An sRGB colour: the three channels red, green and blue, each 0-255.

    A tuple of three ints, so it can be given wherever a colour triple is
    accepted. ``str()`` gives the six hexadecimal digits used in the XML
    (``"FF8000"``); ``RGBColor.from_string`` reads them back.
    """

    __slots__ = ()

    def __new__(cls, r: int, g: int, b: int) -> "RGBColor":
        return tuple.__new__(cls, (_channel(r, "red"), _channel(g, "green"), _channel(b, "blue")))

    @classmethod
    def from_string(cls, rgb_hex_str: str) -> "RGBColor":
        """The colour written as six hexadecimal digits, such as ``"FF8000"``;
        one leading ``#`` is allowed and either letter case is accepted."""
        if not isinstance(rgb_hex_str, str):
            raise TypeError(
                f"RGBColor.from_string expects a str, got {type(rgb_hex_str).__name__}"
            )
        match = _HEX.fullmatch(rgb_hex_str)
        if match is None:
            raise ValueError(
                "RGBColor.from_string expects six hexadecimal digits, optionally "
                f"preceded by one #, got {rgb_hex_str!r}"
            )
        digits = match.group(1)
        return cls(int(digits[0:2], 16), int(digits[2:4], 16), int(digits[4:6], 16))

    @property
    def r(self) -> int:
        """The red channel."""
        return self[0]

    @property
    def g(self) -> int:
        """The green channel."""
        return self[1]

    @property
    def b(self) -> int:
        """The blue channel."""
        return self[2]

    def __str__(self) -> str:
        return "%02X%02X%02X" % self

    def __repr__(self) -> str:
        return "RGBColor(0x%02x, 0x%02x, 0x%02x)" % self

    def __getnewargs__(self):
        # tuple's own would pass one tuple argument to our three-argument
        # constructor; copy and pickle need the three channels.
        return tuple(self)
