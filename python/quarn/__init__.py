"""quarn: open, edit, write and render PresentationML packages.

The exception classes, ``Length`` with its unit constructors and
``RGBColor`` are defined in pure Python; the compiled core ``quarn._quarn``
finds the exception classes and ``Length`` as attributes of this package
each time it needs them, so they are bound here before the core loads.
"""

from quarn.exc import (
    PackageError,
    QuarnError,
    ReplacementCountError,
    StaleElementError,
    XmlError,
)
from quarn.util import Centipoints, Cm, Emu, Inches, Length, Mm, Pt
from quarn.dml.color import RGBColor

from quarn import _quarn  # noqa: E402  the compiled core; needs the names above

Presentation = _quarn.Presentation
CustomFileTime = _quarn.CustomFileTime
EmbeddedFont = _quarn.EmbeddedFont
FontEmbeddingLicense = _quarn.FontEmbeddingLicense

__all__ = [
    "Presentation",
    "CustomFileTime",
    "EmbeddedFont",
    "FontEmbeddingLicense",
    "PackageError",
    "XmlError",
    "QuarnError",
    "StaleElementError",
    "ReplacementCountError",
    "Length",
    "Inches",
    "Cm",
    "Mm",
    "Pt",
    "Centipoints",
    "Emu",
    "RGBColor",
]
