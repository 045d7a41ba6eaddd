"""The list of sources Release builds compile for size must name real files:
CMake skips an entry it cannot find, so a renamed reader would silently go
back to full-speed code and its code pages to every first open."""

import pathlib

ROOT = pathlib.Path(__file__).resolve().parents[1]


def listed_sources():
    lines = (ROOT / "cmake" / "cold_code.list").read_text(encoding="utf-8").splitlines()
    return [line for line in lines if line and not line.startswith("#")]


def test_every_listed_source_exists_once():
    sources = listed_sources()
    assert sources, "the list is empty"
    missing = [s for s in sources if not (ROOT / "src" / s).is_file()]
    assert missing == []
    assert all(s.endswith(".cc") for s in sources)
    assert len(set(sources)) == len(sources)
    assert sources == sorted(sources)
