"""quarn: open, edit, write and render PresentationML packages."""

from quarn import _quarn  # noqa: F401
