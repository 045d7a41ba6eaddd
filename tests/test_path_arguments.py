"""Path arguments holding a NUL.

The system call would stop at the NUL and so read or write the file the
name's first part names; every member that takes a path refuses it, as
Python's own file functions do.
"""

import pytest

from quarn import FontEmbeddingLicense, Inches, Presentation

from export_decks import png
from test_embedded_fonts import FONT

LICENSE = FontEmbeddingLicense(authorized=True, identity="test")


@pytest.fixture
def files(tmp_path):
    """Existing files and a directory that a name cut at its NUL would reach."""
    deck = tmp_path / "deck.pptx"
    Presentation().save(str(deck))
    odp = tmp_path / "deck.odp"
    Presentation().save_odp(str(odp))
    picture = tmp_path / "picture.png"
    picture.write_bytes(png())
    font = tmp_path / "font.ttf"
    font.write_bytes(FONT)
    return {"dir": tmp_path, "deck": deck, "odp": odp, "picture": picture, "font": font}


def _slide(prs):
    return prs.slides.add_slide(prs.slide_layouts[6])


def _cut(path):
    return str(path) + "\0.other"


READS = [
    ("Presentation", lambda f: Presentation(_cut(f["deck"]))),
    ("from_odp", lambda f: Presentation.from_odp(_cut(f["odp"]))),
    ("add_picture", lambda f: _slide(Presentation()).shapes.add_picture(_cut(f["picture"]), 0, 0)),
    ("fill.picture", lambda f: _slide(Presentation()).shapes.add_shape(1, 0, 0, Inches(1), Inches(1))
     .fill.picture(_cut(f["picture"]))),
    ("embed_font", lambda f: Presentation().embed_font("Quarn Test", _cut(f["font"]), license=LICENSE)),
    ("font_dir", lambda f: Presentation().to_pdf(font_dir=_cut(f["dir"]))),
]


@pytest.mark.parametrize("name, call", READS, ids=[r[0] for r in READS])
def test_reading_member_refuses_a_nul_in_the_path(files, name, call):
    with pytest.raises(ValueError, match="^embedded null byte"):
        call(files)


def test_font_dirs_refuse_a_nul_in_a_path(files):
    with pytest.raises(TypeError, match="^font_dirs must be a sequence of paths$"):
        Presentation().to_pdf(font_dirs=[_cut(files["dir"])])


WRITES = [
    ("save", "out.pptx", lambda prs, target: prs.save(target)),
    ("save_odp", "out.odp", lambda prs, target: prs.save_odp(target)),
    ("save_html", "out.html", lambda prs, target: prs.save_html(target)),
    ("save_markdown", "out.md", lambda prs, target: prs.save_markdown(target)),
]


@pytest.mark.parametrize("name, file_name, call", WRITES, ids=[w[0] for w in WRITES])
def test_writing_member_refuses_a_nul_in_the_path(tmp_path, name, file_name, call):
    target = tmp_path / file_name
    with pytest.raises(ValueError, match="^embedded null byte"):
        call(Presentation(), _cut(target))
    assert sorted(p.name for p in tmp_path.iterdir()) == []
