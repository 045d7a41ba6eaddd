"""Reading and rewriting the zip entries of a package held in bytes, for
tests that build broken or altered decks by hand."""

import io
import zipfile


def entries(data):
    """Entry name to uncompressed bytes."""
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist()}


def rewrite(data, changes):
    """The package with entries replaced (bytes), added, or removed (None)."""
    parts = entries(data)
    for name, value in changes.items():
        if value is None:
            parts.pop(name, None)
        else:
            parts[name] = value
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, value in parts.items():
            archive.writestr(name, value)
    return out.getvalue()
