"""Adjustments of preset shapes: names and defaults from the preset's
definition, the shape's own values, truncating assignment that publishes
no revision, and the refusals."""

import re

import pytest

import quarn
from quarn import _quarn_testing as t

from package_entries import entries
import shape_fixtures as f
from slide_decks import deck


def adjustments_of(shape_xml):
    prs = deck([shape_xml])
    return prs, prs.slides[0].shapes[0].adjustments


@pytest.mark.parametrize("shape_xml, values", [
    (f.sp(2, preset="roundRect"), [0.16667]),
    (f.sp(2, preset="roundRect", adjust=[("adj", "val 50000")]), [0.5]),
    # A formula that is not a literal val falls back to the default.
    (f.sp(2, preset="roundRect", adjust=[("adj", "*/ 1 2 3")]), [0.16667]),
    # Guides the definition does not list are not adjustments.
    (f.sp(2, preset="roundRect", adjust=[("other", "val 1"), ("adj", "val 7")]), [0.00007]),
    (f.sp(2, preset="rightArrow", adjust=[("adj2", "val 25000")]), [0.5, 0.25]),
    (f.sp(2, preset="rect"), []),
    (f.sp(2, preset="custom"), []),
    (f.sp(2, preset="noSuchPreset"), []),
    (f.sp(2, preset=None), []),
    (f.sp(2, text_box=True), []),
])
def test_reading(shape_xml, values):
    _, adjustments = adjustments_of(shape_xml)
    assert len(adjustments) == len(values)
    assert list(adjustments) == pytest.approx(values)
    assert [adjustments[i] for i in range(len(values))] == list(adjustments)
    if values:
        assert adjustments[-1] == adjustments[len(values) - 1]
    with pytest.raises(IndexError, match="^adjustment index out of range$"):
        adjustments[len(values)]


def test_iteration_is_a_snapshot():
    _, adjustments = adjustments_of(f.sp(2, preset="roundRect"))
    walk = iter(adjustments)
    adjustments[0] = 0.25
    assert list(walk) == [0.16667] and list(adjustments) == [0.25]


@pytest.mark.parametrize("value, stored", [
    (0.5, "50000"), (0.29, "28999"), (0.57, "56999"), (0.3, "30000"), (0.123456789, "12345"),
    (-0.000015, "-1"), (True, "100000"), (2, "200000"),
])
def test_assignment_truncates_and_publishes_nothing(value, stored):
    prs, adjustments = adjustments_of(f.sp(2, preset="roundRect"))
    shape = prs.slides[0].shapes[0]
    revision = t.document_revision(prs)
    adjustments[-1] = value
    assert t.document_revision(prs) == revision
    assert adjustments[0] == float(stored) / 100000
    assert f'<a:gd name="adj" fmla="val {stored}"/>' in entries(prs.to_bytes())["ppt/slides/slide1.xml"].decode()
    assert shape.adjustments[0] == adjustments[0]


def test_assignment_errors():
    prs, adjustments = adjustments_of(f.sp(2, preset="roundRect"))
    before = prs.to_bytes()
    cases = [
        (1, 0.5, IndexError, "adjustment index out of range"),
        (-2, 0.5, IndexError, "adjustment index out of range"),
        (0, "0.5", ValueError, "adjustment value must be numeric, got '0.5'"),
        (0, None, ValueError, "adjustment value must be numeric, got None"),
        (0, float("nan"), quarn.QuarnError, "adjustment adj requires a finite value"),
        (0, float("inf"), quarn.QuarnError, "adjustment adj requires a finite value"),
    ]
    for index, value, error, message in cases:
        with pytest.raises(error, match=f"^{re.escape(message)}"):
            adjustments[index] = value
    with pytest.raises(TypeError) as info:
        adjustments["0"] = 0.5
    assert info.value.__notes__ == ["while processing 'index'"]
    assert prs.to_bytes() == before


def test_deletion_is_refused_even_when_stale():
    prs = deck([f.sp(2, preset="roundRect"), f.sp(2)])
    adjustments = prs.slides[0].shapes[0].adjustments
    with pytest.raises(NotImplementedError, match="^can't delete item$"):
        del adjustments[0]
    prs.slides.remove(prs.slides[0])
    with pytest.raises(NotImplementedError, match="^can't delete item$"):
        del adjustments[0]
    with pytest.raises(quarn.StaleElementError):
        adjustments[0] = 0.5
