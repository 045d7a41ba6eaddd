import pickle

import pytest

import quarn
from quarn import exc

EXCEPTION_NAMES = ["PackageError", "XmlError", "QuarnError", "StaleElementError", "ReplacementCountError"]


@pytest.mark.parametrize("name", EXCEPTION_NAMES)
def test_exception_classes_are_package_attributes(name):
    cls = getattr(quarn, name)
    assert cls is getattr(exc, name)
    assert isinstance(cls, type) and issubclass(cls, Exception)
    # One family: catching QuarnError catches all of quarn's own errors.
    assert issubclass(cls, quarn.QuarnError)
    assert name in quarn.__all__


@pytest.mark.parametrize("name", ["PackageError", "XmlError", "QuarnError", "StaleElementError"])
def test_single_message_exceptions(name):
    error = getattr(quarn, name)("part /ppt/x.xml is missing")
    assert error.args == ("part /ppt/x.xml is missing",)
    assert str(error) == "part /ppt/x.xml is missing"
    clone = pickle.loads(pickle.dumps(error))
    assert type(clone) is type(error) and clone.args == error.args


def test_replacement_count_error_carries_message_and_counts():
    message = 'expected 2 replacement(s) of "foo", found 1'
    error = quarn.ReplacementCountError(message, 2, 1)
    assert error.args == (message, 2, 1)
    assert str(error) == message
    assert (error.message, error.expected, error.found) == (message, 2, 1)
    with pytest.raises(quarn.QuarnError):
        raise error
    clone = pickle.loads(pickle.dumps(error))
    assert type(clone) is quarn.ReplacementCountError and clone.args == error.args


def test_replacement_count_error_needs_both_counts():
    with pytest.raises(TypeError):
        quarn.ReplacementCountError("only a message")


def test_package_exports_value_types():
    from quarn.dml.color import RGBColor
    from quarn.util import Length, Pt

    assert (quarn.Length, quarn.Pt, quarn.RGBColor) == (Length, Pt, RGBColor)
    for name in quarn.__all__:
        assert hasattr(quarn, name)


def test_core_module_is_reachable():
    from quarn import _quarn

    assert quarn._quarn is _quarn
