"""Core errors at the Python boundary: the class chosen by each variant and
the message passed as the only argument."""

import pytest

import quarn
from quarn import _quarn_testing as t

# (position, class, message of the sample the testing hook raises)
CASES = [
    (0, "PackageError", "part not found: /x.xml"),
    (1, "QuarnError", "semantic HTML/Markdown conversion error at p: m"),
    (2, "QuarnError", "ODP conversion error in None at byte 3: m"),
    (3, "QuarnError", "PDF conformance error: m"),
    (4, "QuarnError", "PDF import error on page Some(3) at operation None: m"),
    (5, "PackageError", "presentation package has no officeDocument relationship"),
    (6, "QuarnError", 'unsupported presentation main content type: Some("t")'),
    (7, "PackageError", "/s: relationship rId1 is missing"),
    (8, "PackageError", "/s: relationship rId1 has type a, expected e"),
    (9, "PackageError", "/s: relationship rId1 has an external target"),
    (10, "PackageError", "package part is missing: /p"),
    (11, "PackageError", "cannot create core properties at occupied package part /p"),
    (12, "QuarnError", "cannot create collaboration data at occupied package part /p"),
    (13, "QuarnError", "/s: found 2 relationships of type t, expected at most one"),
    (14, "PackageError", "/s: found 2 notes-slide relationships, expected at most one"),
    (15, "XmlError", "malformed PresentationML part /p: m"),
    (16, "QuarnError", "layout index 5 is out of range for 2 layouts"),
    (17, "QuarnError", "slide index 5 is out of range for 2 slides"),
    (18, "QuarnError", "picture a.png has unsupported image bytes"),
    (19, "QuarnError", "picture a.png has no usable native dimensions"),
    (20, "QuarnError", "picture a.png has an inferred width outside the EMU range"),
    (21, "QuarnError", "PowerPoint slide ids are exhausted"),
    (22, "QuarnError", "op is not supported for Group"),
] + [(position, "QuarnError", "op failed: m") for position in range(23, 30)] + [
    (30, "QuarnError", "m"),
    (31, "QuarnError", "adjustment adj requires a finite value"),
    (32, "QuarnError", "presentation render failed: m"),
]


def test_every_variant_is_covered():
    assert [case[0] for case in CASES] == list(range(33))


@pytest.mark.parametrize("position, name, message", CASES)
def test_variant_raises_its_class_with_its_text(position, name, message):
    with pytest.raises(quarn.QuarnError) as raised:
        t.core_error(position, False)
    assert type(raised.value) is getattr(quarn, name)
    assert raised.value.args == (message,)


@pytest.mark.parametrize("position, name, message", CASES[::4])
def test_value_error_form_keeps_the_text(position, name, message):
    with pytest.raises(ValueError) as raised:
        t.core_error(position, True)
    assert type(raised.value) is ValueError
    assert raised.value.args == (message,)


def test_position_out_of_range_is_refused():
    with pytest.raises(ValueError):
        t.core_error(33, False)
