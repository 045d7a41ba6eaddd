"""The preset catalogue generator checks the published table before use."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
GENERATOR = ROOT / "tools" / "gen_preset_catalogue.py"
DATA = pathlib.Path(os.environ.get("QUARN_SHARED_DATA_DIR", ROOT.parent / "shared" / "data"))
TABLE = DATA / "ooxml" / "presetShapeDefinitions.xml"

pytestmark = pytest.mark.skipif(not TABLE.exists(), reason="published preset table not present")


def run(table, out):
    return subprocess.run([sys.executable, str(GENERATOR), str(table), str(out)],
                          capture_output=True, text=True)


def copy_table(tmp_path, edit=None, notice=True):
    text = TABLE.read_bytes().decode("utf-8-sig")
    if edit:
        old, new = edit
        assert old in text
        text = text.replace(old, new, 1)
    target = tmp_path / "presetShapeDefinitions.xml"
    target.write_text(text, encoding="utf-8")
    if notice:
        shutil.copy(TABLE.parent / "NOTICE", tmp_path / "NOTICE")
    return target


def test_generates_the_catalogue_with_the_notice(tmp_path):
    out = tmp_path / "catalogue.cc"
    result = run(TABLE, out)
    assert result.returncode == 0, result.stderr
    text = out.read_text(encoding="utf-8")
    assert "Copyright Ecma International" in text
    assert '{"upArrow", ' in text
    # The surplus operand is gone, the formula otherwise as published.
    assert "+- xH 0 dxB 0" not in text and "+- xH 0 dxB" in text


@pytest.mark.parametrize("edit, message", [
    # One byte more in one definition changes the byte total.
    (('fmla="val 16667"', 'fmla="val 166670"'), "bytes of distinct texts"),
    # ellipse and flowChartConnector must stay identical.
    (('<ellipse>', '<ellipse><avLst xmlns="http://schemas.openxmlformats.org/drawingml/2006/main">'
      '<gd name="adj" fmla="val 1" /></avLst>'), "fingerprint"),
    # A formula whose operand count is wrong anywhere else is refused.
    (('fmla="*/ 100000 h ss"', 'fmla="*/ 100000 hss "'), "operand count"),
])
def test_refuses_a_table_that_differs_from_the_published_one(tmp_path, edit, message):
    result = run(copy_table(tmp_path, edit), tmp_path / "out.cc")
    assert result.returncode != 0
    assert message in result.stderr
    assert not (tmp_path / "out.cc").exists()


def test_refuses_a_table_without_its_notice(tmp_path):
    result = run(copy_table(tmp_path, notice=False), tmp_path / "out.cc")
    assert result.returncode != 0
    assert "NOTICE" in result.stderr
