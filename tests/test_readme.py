"""The README's quick start runs as written: every Python block of it, in
order, in one empty folder, each on a fresh namespace as a reader would
paste it; then what the blocks say they made is there and reads back."""

import contextlib
import io
import pathlib
import re

import pytest

import quarn
from test_presentation_corpus import DECKS, PACKAGE_ERRORS

README = pathlib.Path(__file__).resolve().parent.parent / "README.md"


def quick_start_blocks():
    text = README.read_text(encoding="utf-8")
    section = text.split("## Quick start", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```python\n(.*?)```", section, flags=re.S)


def test_the_quick_start_runs_as_written(tmp_path, monkeypatch):
    blocks = quick_start_blocks()
    assert len(blocks) >= 7, "the quick start lost its examples"
    monkeypatch.chdir(tmp_path)
    printed = io.StringIO()
    for number, block in enumerate(blocks, start=1):
        with contextlib.redirect_stdout(printed):
            exec(compile(block, f"README quick start block {number}", "exec"), {"__name__": "__readme__"})
    out = printed.getvalue()

    final = quarn.Presentation(tmp_path / "report-final.pptx")
    assert final.slides[0].shapes.title.text == "Quarterly review, final"
    assert "Revenue by region" in out and final.slides[1].shapes[0].text == "Turnover by region"
    chart = next(shape.chart for shape in final.slides[2].shapes if shape.has_chart)
    assert [series.name for series in chart.series] == ["Sales", "Costs"]
    assert "COLUMN_CLUSTERED ['Sales', 'Costs']" in out
    assert final.validate() == ()

    assert (tmp_path / "slide1.png").read_bytes().startswith(b"\x89PNG")
    assert len(list(tmp_path.glob("slide*-96dpi.png"))) == 3
    assert (tmp_path / "report.pdf").read_bytes().startswith(b"%PDF-")
    html = (tmp_path / "report.html").read_text(encoding="utf-8")
    assert "Quarterly review, final" in html
    assets = [p.name for p in tmp_path.glob("image-*.png")]
    assert assets and all(name in html for name in assets)

    imported = quarn.Presentation(tmp_path / "imported.pptx")
    assert len(imported.slides) == 3
    assert imported.validate() == ()


@pytest.mark.parametrize("path", DECKS, ids=lambda p: p.name)
def test_the_walk_example_runs_on_every_deck_that_opens(path, tmp_path, monkeypatch):
    # SmartArt and other frames have no shape type: the walk must not trip on them.
    walk = next(block for block in quick_start_blocks() if "for shape in slide.shapes" in block)
    try:
        quarn.Presentation(path)
    except PACKAGE_ERRORS:
        pytest.skip("the deck does not open")
    monkeypatch.chdir(tmp_path)
    (tmp_path / "report.pptx").symlink_to(path)
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(compile(walk, "README walk example", "exec"), {"__name__": "__readme__"})
    assert f"{len(quarn.Presentation(path).slides)} slides" in printed.getvalue()


def test_every_link_of_the_readme_names_a_file_of_the_checkout():
    root = README.parent
    links = re.findall(r"\]\(([^)#]+)(?:#[^)]*)?\)", README.read_text(encoding="utf-8"))
    assert "docs/building.md" in links
    missing = [link for link in links if "://" not in link and not (root / link).exists()]
    assert missing == []
