import copy
import pickle
from decimal import Decimal
from fractions import Fraction

import pytest

import quarn
from quarn.util import Centipoints, Cm, Emu, Inches, Length, Mm, Pt


@pytest.mark.parametrize(
    "length, emu",
    [
        (Inches(1), 914400),
        (Inches(0.5), 457200),
        (Cm(1), 360000),
        (Cm(2.54), 914400),
        (Mm(25.4), 914400),
        (Mm(1), 36000),
        (Pt(1), 12700),
        (Pt(72), 914400),
        (Pt(10.5), 133350),
        (Centipoints(100), 12700),
        (Centipoints(1), 127),
        (Emu(5), 5),
        (Length(914400), 914400),
        (Length(-12700), -12700),
        (Inches(-2), -1828800),
        (Pt(Fraction(1, 3)), 4233),
        (Pt(Decimal("0.25")), 3175),
        (Inches(10**12), 914400 * 10**12),
    ],
)
def test_constructors_give_emu_as_length(length, emu):
    assert isinstance(length, Length)
    assert isinstance(length, int)
    assert int(length) == emu
    assert length.emu == emu and type(length.emu) is int


@pytest.mark.parametrize(
    "value, emu",
    [
        # Halves go away from zero, never to the even neighbour.
        (Fraction(1, 2), 1),
        (Fraction(3, 2), 2),
        (Fraction(5, 2), 3),
        (Fraction(-1, 2), -1),
        (Fraction(-5, 2), -3),
        (0.4999, 0),
        (0.5, 1),
        (2.5, 3),
        (-2.5, -3),
        (Decimal("7.5"), 8),
    ],
)
def test_fractional_emu_rounds_half_away_from_zero(value, emu):
    assert Emu(value) == emu


def test_fractional_units_round_to_nearest_emu():
    # One thousandth of a point is 12.7 EMU.
    assert Pt(0.001) == 13
    assert Pt(-0.001) == -13
    # Float inputs that are not exact in binary still land on the intended EMU.
    assert Inches(0.1) == 91440
    assert Cm(0.1) == 36000
    assert Pt(0.1) == 1270


def test_unit_views():
    one_inch = Length(914400)
    assert one_inch.inches == 1.0
    assert one_inch.cm == pytest.approx(2.54)
    assert one_inch.mm == pytest.approx(25.4)
    assert one_inch.pt == 72.0
    assert one_inch.centipoints == 7200
    assert type(one_inch.centipoints) is int
    assert Pt(12).pt == 12.0
    assert Cm(3).cm == 3.0
    assert Mm(7).mm == 7.0
    # Centipoints truncate toward zero on both sides.
    assert Length(200).centipoints == 1
    assert Length(-200).centipoints == -1


@pytest.mark.parametrize("unit", [Inches, Cm, Mm, Pt, Centipoints, Emu])
@pytest.mark.parametrize("bad", ["1", None, b"1", 1j, True, [1]])
def test_unit_constructors_refuse_non_numbers(unit, bad):
    with pytest.raises(TypeError):
        unit(bad)


@pytest.mark.parametrize("unit", [Inches, Cm, Mm, Pt, Centipoints, Emu])
@pytest.mark.parametrize("bad", [float("nan"), float("inf"), -float("inf"), Decimal("NaN")])
def test_unit_constructors_refuse_non_finite(unit, bad):
    with pytest.raises(ValueError):
        unit(bad)


@pytest.mark.parametrize("bad", [1.5, "914400", None, True])
def test_length_takes_only_integers(bad):
    with pytest.raises(TypeError):
        Length(bad)


def test_length_accepts_index_objects():
    class Index:
        def __index__(self):
            return 42

    assert Length(Index()) == 42


def test_lengths_behave_as_ints():
    assert Inches(1) == 914400
    assert Inches(1) + Pt(1) == 927100
    assert Inches(1) == Pt(72) == Length(914400)
    assert hash(Inches(1)) == hash(914400)
    assert repr(Inches(1)) == "Length(914400)"
    assert sorted([Inches(1), Pt(1), Cm(1)]) == [Pt(1), Cm(1), Inches(1)]


@pytest.mark.parametrize("length", [Length(5), Inches(1.5), Pt(3), Cm(-2)])
def test_lengths_survive_copy_and_pickle(length):
    for clone in (copy.copy(length), copy.deepcopy(length), pickle.loads(pickle.dumps(length))):
        assert clone == length
        assert isinstance(clone, Length)


def test_package_exposes_length_and_pt():
    assert quarn.Length is Length
    assert quarn.Pt is Pt
