"""Exception classes raised by quarn.

The extension module looks these classes up by name as attributes of the
package ``quarn`` each time it raises one, so they must stay importable from
there under these exact names.

Every class derives from ``QuarnError``, so ``except quarn.QuarnError``
catches all of quarn's own failures; argument, index and I/O errors use
Python's built-in classes instead.
"""

from __future__ import annotations

__all__ = [
    "QuarnError",
    "PackageError",
    "XmlError",
    "StaleElementError",
    "ReplacementCountError",
]


class QuarnError(Exception):
    """A presentation operation failed.

    Raised with one argument, the message.
    """


class PackageError(QuarnError):
    """The OPC package (ZIP container, content types, relationships or a
    required part) is missing, unreadable or inconsistent."""


class XmlError(QuarnError):
    """A part's XML is malformed or breaks the rules of its part type."""


class StaleElementError(QuarnError):
    """An element handle was used after an edit removed or replaced the
    element it stood for; fetch the element again from its presentation."""


class ReplacementCountError(QuarnError):
    """A text replacement found a different number of matches than the
    caller expected.

    ``args`` is ``(message, expected, found)``; the counts are also
    available as the attributes ``expected`` and ``found``.
    """

    def __init__(self, message: str, expected: int, found: int) -> None:
        super().__init__(message, expected, found)

    @property
    def message(self) -> str:
        return self.args[0]

    @property
    def expected(self) -> int:
        return self.args[1]

    @property
    def found(self) -> int:
        return self.args[2]

    def __str__(self) -> str:
        # With three arguments the default would print the whole tuple.
        return str(self.args[0])
