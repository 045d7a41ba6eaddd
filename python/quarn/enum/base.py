"""The base of quarn's enumerations and the factory that builds them from
tables.

Every enumeration is an ``IntEnum``: members compare equal to their integer
value, which is what the compiled core passes and receives. A member may
carry ``xml_value``, the token written in the XML for it (None when the
member has no token of its own). ``from_xml`` and ``to_xml`` translate
between the two.
"""

from __future__ import annotations

import enum
from typing import Iterable, Optional, Sequence, Tuple

__all__ = ["QuarnEnum", "build_enum", "rows"]

# One row of a table: member name, integer value, XML token or None.
Row = Tuple[str, int, Optional[str]]


class QuarnEnum(enum.IntEnum):
    """An integer enumeration whose members may carry an XML token."""

    xml_value: Optional[str]

    def __new__(cls, value: int, xml_value: Optional[str] = None) -> "QuarnEnum":
        member = int.__new__(cls, value)
        member._value_ = value
        member.xml_value = xml_value
        return member

    @classmethod
    def from_xml(cls, xml_value: str) -> "QuarnEnum":
        """The member written as ``xml_value`` in the XML.

        Tokens are compared exactly, case included, as the XML schema does.
        Raises ValueError for a token no member carries.
        """
        member = cls._xml_members().get(xml_value) if isinstance(xml_value, str) else None
        if member is None:
            raise ValueError(f"{xml_value!r} is not an XML value of {cls.__name__}")
        return member

    @classmethod
    def to_xml(cls, value: int) -> str:
        """The XML token of the member with ``value``; ValueError when there is
        no such member or it has no token."""
        member = cls(value)
        if member.xml_value is None:
            raise ValueError(f"{cls.__name__}.{member.name} has no XML value")
        return member.xml_value

    @classmethod
    def _xml_members(cls) -> dict:
        # Built on first use; every class gets its own map.
        lookup = cls.__dict__.get("_xml_lookup")
        if lookup is None:
            lookup = {m.xml_value: m for m in cls if m.xml_value is not None}
            type.__setattr__(cls, "_xml_lookup", lookup)
        return lookup


def rows(table: str) -> list:
    """Rows from a text table: one member a line, ``NAME VALUE [XML]``,
    blank lines and ``#`` comments ignored. A plain-text table keeps the
    long lists (such as the preset shapes) readable and easy to review."""
    result = []
    for line in table.splitlines():
        line = line.split("#", 1)[0].split()
        if not line:
            continue
        if len(line) not in (2, 3):
            raise ValueError(f"bad enumeration row: {' '.join(line)!r}")
        result.append((line[0], int(line[1]), line[2] if len(line) == 3 else None))
    return result


def build_enum(
    name: str,
    module: str,
    rows: Iterable[Row],
    doc: str,
    base: type = QuarnEnum,
) -> type:
    """An enumeration class built from ``(member name, value, xml token)``
    rows. Values and tokens must each be unique within the class, so that
    every value and every token names exactly one member."""
    rows = list(rows)
    _check_unique(name, rows)
    cls = base(name, [(member, (value, xml)) for member, value, xml in rows], module=module, qualname=name)
    cls.__doc__ = doc
    return cls


def _check_unique(name: str, rows: Sequence[Row]) -> None:
    seen_names, seen_values, seen_xml = set(), set(), set()
    for member, value, xml in rows:
        for kind, key, seen in (("name", member, seen_names), ("value", value, seen_values), ("XML value", xml, seen_xml)):
            if key is None:
                continue
            if key in seen:
                raise ValueError(f"{name}: duplicate {kind} {key!r}")
            seen.add(key)
