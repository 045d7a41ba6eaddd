"""Lengths in English Metric Units (EMU) and their unit constructors.

``Length`` is an ``int`` counting EMU, the unit of DrawingML coordinates:
914400 per inch, 360000 per centimetre, 12700 per point. The constructors
``Inches``, ``Cm``, ``Mm``, ``Pt``, ``Centipoints`` and ``Emu`` take a value
in their unit and give the nearest whole number of EMU, as a ``Length``.
Arithmetic on lengths gives plain ints, as for any int subclass.
"""

from __future__ import annotations

import math
import numbers
import operator
from decimal import Decimal
from fractions import Fraction

__all__ = [
    "Length",
    "Inches",
    "Cm",
    "Mm",
    "Pt",
    "Centipoints",
    "Emu",
    "EMU_PER_INCH",
    "EMU_PER_CM",
    "EMU_PER_MM",
    "EMU_PER_PT",
    "EMU_PER_CENTIPOINT",
]

EMU_PER_INCH = 914400
EMU_PER_CM = 360000
EMU_PER_MM = 36000
EMU_PER_PT = 12700
EMU_PER_CENTIPOINT = 127


def _to_emu(value: object, per_unit: int, unit: str) -> int:
    """``value`` units as whole EMU, rounded to the nearest.

    The product is computed exactly (through Fraction), so the rounding
    sees the value the caller gave, not a float product that already lost
    its last bits. Halves round away from zero: Python's round() would send
    them to the even neighbour, making the result depend on its parity.
    """
    if isinstance(value, bool) or not isinstance(value, (numbers.Real, Decimal)):
        raise TypeError(f"{unit} expects a real number, got {type(value).__name__}")
    if isinstance(value, numbers.Integral):
        return operator.index(value) * per_unit
    if isinstance(value, (float, Decimal)) or not isinstance(value, numbers.Rational):
        if not isinstance(value, Decimal):
            value = float(value)
        if not (value.is_finite() if isinstance(value, Decimal) else math.isfinite(value)):
            raise ValueError(f"{unit} expects a finite number, got {value!r}")
    scaled = Fraction(value) * per_unit
    whole = (2 * abs(scaled.numerator) + scaled.denominator) // (2 * scaled.denominator)
    return whole if scaled >= 0 else -whole


class Length(int):
    """A length in EMU, with views in the common units.

    ``Length(914400)`` is one inch. The argument must be an integer (or
    implement ``__index__``); use the unit constructors for other units or
    for fractional values.
    """

    __slots__ = ()

    def __new__(cls, emu: int = 0) -> "Length":
        if isinstance(emu, bool):
            raise TypeError("Length expects an integer number of EMU, got bool")
        try:
            value = operator.index(emu)
        except TypeError:
            raise TypeError(
                f"Length expects an integer number of EMU, got {type(emu).__name__}"
                "; use Inches, Cm, Mm, Pt, Centipoints or Emu for other units"
            ) from None
        return int.__new__(cls, value)

    @property
    def inches(self) -> float:
        """The length in inches."""
        return int(self) / EMU_PER_INCH

    @property
    def cm(self) -> float:
        """The length in centimetres."""
        return int(self) / EMU_PER_CM

    @property
    def mm(self) -> float:
        """The length in millimetres."""
        return int(self) / EMU_PER_MM

    @property
    def pt(self) -> float:
        """The length in points."""
        return int(self) / EMU_PER_PT

    @property
    def centipoints(self) -> int:
        """The length in hundredths of a point, truncated toward zero."""
        whole = abs(int(self)) // EMU_PER_CENTIPOINT
        return whole if self >= 0 else -whole

    @property
    def emu(self) -> int:
        """The length in EMU, as a plain int."""
        return int(self)

    def __repr__(self) -> str:
        # The unit constructors only choose how a length is written down;
        # every length is shown by its exact EMU count.
        return f"Length({int(self)})"

    def __reduce__(self):
        # The unit subclasses take their own unit in __new__, so rebuild
        # every length from its EMU count.
        return (Length, (int(self),))


def _unit(name: str, per_unit: int, doc: str) -> type:
    def __new__(cls, value=0):
        return int.__new__(cls, _to_emu(value, per_unit, name))

    return type(
        name,
        (Length,),
        {"__slots__": (), "__new__": __new__, "__doc__": doc, "__module__": __name__},
    )


Inches = _unit("Inches", EMU_PER_INCH, "A length given in inches: ``Inches(1) == 914400``.")
Cm = _unit("Cm", EMU_PER_CM, "A length given in centimetres: ``Cm(1) == 360000``.")
Mm = _unit("Mm", EMU_PER_MM, "A length given in millimetres: ``Mm(1) == 36000``.")
Pt = _unit("Pt", EMU_PER_PT, "A length given in points: ``Pt(1) == 12700``.")
Centipoints = _unit(
    "Centipoints", EMU_PER_CENTIPOINT, "A length given in hundredths of a point: ``Centipoints(100) == 12700``."
)
Emu = _unit("Emu", 1, "A length given in EMU; fractions round to the nearest EMU.")
