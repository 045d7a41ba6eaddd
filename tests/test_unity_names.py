"""Sources of one target compile together in unity batches, so a file-local
name that two of them define breaks whichever batch holds both, or silently
lets one file's overload serve the other's calls. The tree must hold none,
whatever batches today's source list happens to form."""

import importlib.util
import pathlib
import textwrap

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[1]
_spec = importlib.util.spec_from_file_location("unity_names", ROOT / "tools" / "unity_names.py")
unity_names = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(unity_names)


def test_no_target_defines_a_file_local_name_twice():
    found = unity_names.clashes(ROOT)
    assert found == [], "\n".join(" ".join([folder, name, *files]) for folder, name, files in found)


# (source text, the names it defines with internal linkage)
CASES = [
    pytest.param("namespace {\nint helper(int x) { return x; }\n}", {"helper"}, id="anonymous function"),
    pytest.param("namespace a::b {\nnamespace {\nstruct Row { int f() { return 1; } int g; };\n"
                 "template <class T> T twice(T t) { return t + t; }\n}\n}",
                 {"Row", "twice"}, id="type and template, members left out"),
    pytest.param("namespace a {\nint public_one() { return 0; }\n"
                 "static int hidden() { return 1; }\nint declared();\nstatic int forward(int);\n}",
                 {"hidden"}, id="static function, not public ones or declarations"),
    pytest.param("namespace a {\nconstexpr int kLimit = 3;\nconst std::string_view kName{\"x\"};\n"
                 "const char* pointer_to_const = \"\";\ninline constexpr int kShared = 1;\n"
                 "extern const int kElsewhere;\nint counter = 0;\n}",
                 {"kLimit", "kName"}, id="const objects, not pointers to const, inline or extern"),
    pytest.param("namespace {\n// int commented() { return 0; }\n"
                 "const char* kText = R\"(namespace { int in_string() {} })\";\n"
                 "#define MACRO(x) static int in_macro() { return x; }\n}",
                 {"kText"}, id="comments strings and directives ignored"),
    pytest.param("namespace {\nusing Kind = a::Kind;\nnamespace f = a::fields;\nusing namespace b;\n"
                 "using a::c;\nenum class Mode { kOn };\nstruct { int x; } kDefaults;\n}",
                 {"Kind", "f", "Mode", "kDefaults"}, id="aliases enums and declarators"),
    pytest.param("namespace {\nbool operator==(const A& a, const A& b) { return a.v == b.v; }\n"
                 "auto later() -> int { static int calls = 0; return ++calls; }\n"
                 "template <class R> auto pick(R r) -> decltype(r(int{})) { return r(1); }\n}\n"
                 "A::A() : x_{1}, y_{2} { helper(); }\nint A::value() const { return x_; }",
                 {"operator==", "later", "pick"}, id="operators trailing returns and out-of-line members"),
    pytest.param("namespace {\nTEST(Suite, Case) { EXPECT_TRUE(true); }\n"
                 "const auto kPick = [](int x) { return x; };\n}",
                 {"Suite_Case_Test", "kPick"}, id="test cases and lambdas"),
]


@pytest.mark.parametrize("source, names", CASES)
def test_file_local_names(tmp_path, source, names):
    path = tmp_path / "x.cc"
    path.write_text(textwrap.dedent(source), encoding="utf-8")
    assert set(unity_names.file_local_names(path)) == names


def _tree(tmp_path, files):
    for name, text in files.items():
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
    return tmp_path


def test_clashes_are_per_target(tmp_path):
    helper = "namespace {\nint helper() { return 1; }\nusing Kind = a::Kind;\n}\n"
    root = _tree(tmp_path, {
        "src/core/one.cc": helper,
        "src/core/odp/two.cc": helper.replace("return 1", "return 2"),
        "src/pml/three.cc": helper,
        "src/pml/other.cc": "int helper() { return 3; }\n",
        "src/py/entry/module.cc": helper,
        "src/py/bind.cc": helper,
        "tests/native/core/one_test.cc": helper,
        "tests/native/core/helpers.cc": helper,
    })
    # The same alias twice is legal; helper clashes only within src/core,
    # which globs its subfolders; each other folder has one definition.
    assert unity_names.clashes(root) == [("src/core", "helper", ["odp/two.cc", "one.cc"])]
    assert unity_names.main(["unity_names.py", str(root)]) == 1
