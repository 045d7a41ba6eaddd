"""PNG files put together from their scanlines, for tests that need exact
pixels, sizes or resolutions without an image library."""

import struct
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_file(width, height, idat, colour_type=2, pixels_per_metre=None):
    """An 8-bit PNG of `colour_type` (0 grey, 2 RGB) whose IDAT is `idat`,
    the deflated scanlines, with a pHYs chunk when `pixels_per_metre` is
    given."""
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    if pixels_per_metre is not None:
        data += chunk(b"pHYs", struct.pack(">IIB", pixels_per_metre, pixels_per_metre, 1))
    return data + chunk(b"IDAT", idat) + chunk(b"IEND", b"")
