"""The declarative binding layer, through the test-only Probe class: argument
binding, conversion notes, properties, protocol slots, equality by value,
constructors, borrows and internal failures."""

import types

import pytest

import quarn
from quarn import _quarn_testing as t
from quarn._quarn_testing import Probe


def test_constructor_binds_positional_and_keyword_only_arguments():
    assert Probe.__text_signature__ == '(value, *, label="probe")'
    assert Probe.__doc__ == "A value that tests the binding layer."
    assert Probe(2).label == "probe"
    assert Probe(value=2, label="x").label == "x"
    assert type(Probe(1)) is Probe


@pytest.mark.parametrize("args, kwargs, message", [
    ((), {}, "Probe() missing 1 required positional argument: 'value'"),
    ((1, "x"), {}, "Probe() takes 1 positional argument but 2 were given"),
    ((1,), {"colour": 2}, "Probe() got an unexpected keyword argument 'colour'"),
    ((1,), {"value": 2}, "Probe() got multiple values for argument 'value'"),
])
def test_argument_binding_errors(args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        Probe(*args, **kwargs)
    assert str(raised.value) == message


def test_conversion_failures_keep_class_and_message_and_gain_a_note():
    with pytest.raises(TypeError) as raised:
        Probe("three")
    assert raised.value.__notes__ == ["while processing 'value'"]
    with pytest.raises(TypeError) as raised:
        Probe(1, label=5)
    assert str(raised.value) == "'int' object is not an instance of 'str'"
    assert raised.value.__notes__ == ["while processing 'label'"]
    with pytest.raises(OverflowError) as raised:
        Probe(1).scaled(2**64)
    assert raised.value.__notes__ == ["while processing 'factor'"]
    # An error of the function itself carries no note.
    with pytest.raises(ValueError) as raised:
        Probe(-1)
    assert str(raised.value) == "value must not be negative"
    assert not hasattr(raised.value, "__notes__")


def test_methods():
    probe = Probe(3)
    assert probe.scaled(2) == 6
    assert probe.scaled(2, offset=1) == 7
    assert probe.scaled(factor=4) == 12
    with pytest.raises(TypeError, match="takes 1 positional argument but 2 were given"):
        probe.scaled(2, 1)
    assert Probe.scaled.__text_signature__ == "($self, factor, *, offset=0)"
    assert Probe.scaled.__doc__ == "The value times factor, plus offset."
    made = Probe.from_label("four")
    assert (type(made), made.value, made.label) == (Probe, 4, "four")
    assert Probe.from_label.__text_signature__ == "(label)"


def test_properties():
    probe = Probe(3, label="x")
    probe.value = 9
    assert probe.value == 9
    with pytest.raises(ValueError, match="value must not be negative"):
        probe.value = -1
    assert probe.value == 9
    with pytest.raises(TypeError) as raised:
        probe.value = "nine"
    assert raised.value.__notes__ == ["while processing 'value'"]
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        del probe.value
    with pytest.raises(AttributeError):
        probe.label = "y"
    assert Probe.value.__doc__ == "The number."


def test_results_convert_to_package_types():
    probe = Probe(12700)
    assert type(probe.emu) is quarn.Length
    assert probe.emu == quarn.Pt(1)


def test_protocol_slots():
    probe = Probe(3, label="x")
    assert len(probe) == 3
    assert probe[0] == 0 and probe[2] == 20 and probe[-1] == 20
    with pytest.raises(IndexError, match="^probe index out of range$"):
        probe[3]
    assert 2 in probe and 3 not in probe
    assert repr(probe) == "Probe(3, label='x')"
    iterator = iter(probe)
    assert iter(iterator) is iterator
    assert list(iterator) == [0, 1, 2]
    assert list(iterator) == []
    assert type(iterator).__name__ == "ProbeIterator"
    with pytest.raises(TypeError, match="cannot create 'builtins.ProbeIterator' instances"):
        type(iterator)()


def test_equality_by_value():
    a, b, c = Probe(1, label="x"), Probe(1, label="x"), Probe(2, label="x")
    assert a == b and not (a != b)
    assert a != c and not (a == c)
    assert a != 1 and not (a == (1, "x"))
    with pytest.raises(TypeError):
        a < b  # noqa: B015 - both sides answer NotImplemented
    with pytest.raises(TypeError):
        hash(a)


def test_fonts_parameter_converts_before_the_call():
    probe = Probe(1)
    assert probe.font_count() == 0
    assert probe.font_count(None) == 0
    assert probe.font_count(fonts=[("A", b"x"), ("B", b"y")]) == 2
    with pytest.raises(TypeError) as raised:
        probe.font_count("A")
    assert raised.value.__notes__ == ["while processing 'fonts'"]


def test_borrows_fail_at_once_on_conflict():
    shared_then_exclusive, exclusive_then_shared, released = Probe(1).borrow_conflicts()
    assert shared_then_exclusive == "Already borrowed"
    assert exclusive_then_shared == "Already mutably borrowed"
    assert released


def test_internal_failure_of_a_method():
    with pytest.raises(BaseException) as raised:
        Probe(1).fail_internal()
    assert not isinstance(raised.value, Exception)
    assert type(raised.value).__name__ == "InternalFailure"


def test_a_class_that_cannot_be_made_raises_runtime_error():
    for _ in range(2):  # nothing is kept from a failed creation
        with pytest.raises(RuntimeError) as raised:
            t.broken_class()
        assert str(raised.value) == "An error occurred while initializing class Broken"
        assert type(raised.value.__cause__).__name__ == "InternalFailure"


def test_adding_a_class_appends_to_all():
    module = types.ModuleType("scratch")
    t.add_probe_class(module)
    assert module.__all__ == ["Probe"] and module.Probe is Probe
    t.add_probe_class(module)
    assert module.__all__ == ["Probe", "Probe"]
    module = types.ModuleType("scratch")
    module.__all__ = ("Other",)
    with pytest.raises(TypeError, match="'tuple' object is not an instance of 'list'"):
        t.add_probe_class(module)
    assert not hasattr(module, "Probe")
