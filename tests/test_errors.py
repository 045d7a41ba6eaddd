"""Errors at the Python boundary: the package's classes looked up by name on
every use, the shared error builders and internal failures."""

import errno
import sys

import pytest

import quarn
from quarn import _quarn_testing as t

PACKAGE_CLASSES = ["PackageError", "XmlError", "QuarnError", "StaleElementError",
                   "ReplacementCountError"]


@pytest.mark.parametrize("name", PACKAGE_CLASSES[:4])
def test_named_error_uses_the_package_class(name):
    with pytest.raises(getattr(quarn, name)) as raised:
        t.named_error(name, "part /ppt/x.xml is broken")
    assert type(raised.value) is getattr(quarn, name)
    assert raised.value.args == ("part /ppt/x.xml is broken",)



@pytest.mark.parametrize("name", PACKAGE_CLASSES)
def test_exception_class_lookup(name):
    assert t.exception_class(name) is getattr(quarn, name)


def test_lookup_happens_on_every_use(monkeypatch):
    class Replacement(Exception):
        pass

    with pytest.raises(quarn.QuarnError):
        t.named_error("QuarnError", "first")
    monkeypatch.setattr(quarn, "QuarnError", Replacement)
    with pytest.raises(Replacement) as raised:
        t.named_error("QuarnError", "second")
    assert raised.value.args == ("second",)


@pytest.mark.parametrize("replacement", [None, 42, "QuarnError"])
def test_a_non_class_becomes_runtime_error(monkeypatch, replacement):
    monkeypatch.setattr(quarn, "QuarnError", replacement)
    with pytest.raises(RuntimeError) as raised:
        t.named_error("QuarnError", "the message")
    assert type(raised.value) is RuntimeError
    assert raised.value.args == ("the message",)
    assert raised.value.__cause__ is None


def test_a_missing_class_becomes_runtime_error(monkeypatch):
    monkeypatch.delattr(quarn, "XmlError")
    with pytest.raises(RuntimeError, match="^bad xml$"):
        t.named_error("XmlError", "bad xml")


def test_a_class_that_is_no_exception_gives_type_error(monkeypatch):
    monkeypatch.setattr(quarn, "QuarnError", type("NotAnError", (), {}))
    with pytest.raises(TypeError, match="^exceptions must derive from BaseException$"):
        t.named_error("QuarnError", "the message")


def test_without_the_package_errors_are_runtime_errors(monkeypatch):
    monkeypatch.setitem(sys.modules, "quarn", None)  # import of quarn now fails
    with pytest.raises(RuntimeError) as raised:
        t.named_error("PackageError", "missing part")
    assert type(raised.value) is RuntimeError
    assert str(raised.value) == "missing part"
    with pytest.raises(RuntimeError, match=r'^expected 2 replacement\(s\) of "a", found 1$'):
        t.replacement_count_error("a", 2, 1)


def test_replacement_count_error_carries_three_arguments():
    with pytest.raises(quarn.ReplacementCountError) as raised:
        t.replacement_count_error("Q3 \"draft\"", 2, 1)
    message = 'expected 2 replacement(s) of "Q3 "draft"", found 1'
    assert raised.value.args == (message, 2, 1)
    assert type(raised.value.args[1]) is int


@pytest.mark.parametrize("index, length, expected", [
    (0, 3, 0), (2, 3, 2), (-1, 3, 2), (-3, 3, 0),
    (3, 3, None), (-4, 3, None), (0, 0, None), (-1, 0, None),
    (-(2**63), 3, None), (2**63 - 1, 3, None),
])
def test_normalize_index(index, length, expected):
    if expected is None:
        with pytest.raises(IndexError, match="^gradient stop index out of range$"):
            t.normalize_index(index, length, "gradient stop")
    else:
        assert t.normalize_index(index, length, "gradient stop") == expected


@pytest.mark.parametrize("code", [errno.ENOENT, errno.EACCES, errno.EISDIR])
def test_io_errors_are_plain_oserror(code):
    with pytest.raises(OSError) as raised:
        t.io_error(code)
    assert type(raised.value) is OSError
    assert str(raised.value) == __import__("os").strerror(code)


@pytest.mark.parametrize("value", [3, "fonts", [1], ["ok", None], b"dir"])
def test_font_dirs_conversion_failure_is_one_type_error(value):
    with pytest.raises(TypeError) as raised:
        t.font_dirs(value)
    assert str(raised.value) == "font_dirs must be a sequence of paths"
    assert raised.value.__cause__ is None
    assert raised.value.__context__ is None


def test_font_dirs_accepts_paths(tmp_path):
    assert t.font_dirs([str(tmp_path), tmp_path / "x"]) == [str(tmp_path), str(tmp_path / "x")]
    assert t.font_dirs(()) == []


@pytest.mark.parametrize("kind, cls, message", [
    (0, OverflowError, "document transaction serial or owner generation overflowed"),
    (1, ValueError, "scope belongs to a different document"),
    (2, ValueError, "scope generation is already retired"),
    (3, ValueError, "scope occurs more than once in one transaction"),
    (4, ValueError, "prepared transaction no longer matches the owning counter"),
    (5, ValueError, "initial owner inventory was already initialized"),
    (6, MemoryError, "unable to allocate the prepared owner inventory"),
])
def test_transaction_errors(kind, cls, message):
    with pytest.raises(cls) as raised:
        t.transaction_error(kind)
    assert type(raised.value) is cls
    assert raised.value.args == (message,)


def internal_failure_class():
    try:
        t.internal_failure("probe")
    except BaseException as error:  # noqa: BLE001 - the class is what we want
        return type(error)


def test_internal_failures_escape_except_exception():
    cls = internal_failure_class()
    assert cls.__bases__ == (BaseException,)
    assert not issubclass(cls, Exception)
    with pytest.raises(cls, match="^the ledger is inconsistent$"):
        try:
            t.internal_failure("the ledger is inconsistent")
        except Exception:  # noqa: BLE001 - must not catch it
            pytest.fail("an internal failure was caught as Exception")


def test_internal_failure_without_text_gets_a_generic_message():
    with pytest.raises(internal_failure_class()) as raised:
        t.internal_failure("")
    assert str(raised.value) != ""


def test_cpp_exceptions_never_end_the_process():
    with pytest.raises(MemoryError):
        t.throw_bad_alloc()
    with pytest.raises(internal_failure_class(), match="^broken invariant$"):
        t.throw_runtime_error("broken invariant")
    # The interpreter is still fine.
    assert t.normalize_index(-1, 2, "slide") == 1
