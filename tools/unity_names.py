#!/usr/bin/env python3
"""Lists file-local names that two sources of one build target both define.

The build compiles each target's sources in unity batches: several sources
become one translation unit, so their anonymous namespaces merge into one.
Two sources that each define a helper of the same name then either fail to
compile together or, worse, compile with one helper's overload chosen for the
other's calls. Which sources share a batch depends on the whole source list,
so any clash within a target is a fault waiting for a file to be added.

A target's sources, as the CMake files glob them:
  src/<lib>/*.cc and src/<lib>/*/*.cc   one library each (src/py: the
                                        folder and classes/; entry/ and
                                        testing/ are targets of their own)
  tests/native/<layer>/*_test.cc        one test program each

A name counts when it is defined at namespace scope with internal linkage:
anything in an anonymous namespace (functions, types, aliases, templates,
variables), a `static` function or variable, and a const or constexpr
variable that is neither `inline` nor `extern`. A test's case class
(TEST(Suite, Name) and its kin) counts too. Members, declarations without a
body and public functions of named namespaces do not.

Usage: unity_names.py [ROOT]    (ROOT defaults to the checkout holding this
file). Prints `folder name files...` per clash and exits 1 if any.
"""

from __future__ import annotations

import collections
import re
import sys
from pathlib import Path
from typing import NamedTuple

_TOKEN = re.compile(
    r"""
      (?P<ws>\s+)
    | (?P<comment>//[^\n]*|/\*.*?\*/)
    | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)")
    | (?P<string>(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*")
    | (?P<char>(?:u8|u|U|L)?'(?:\\.|[^'\\\n])+')
    | (?P<number>\.?\d(?:[\w.']|[eEpP][+-])*)
    | (?P<ident>[A-Za-z_]\w*)
    | (?P<punct>::|->|\[\[|\]\]|.)
    """,
    re.S | re.X,
)

# Words that may precede a parenthesis without naming a function.
_NOT_FUNCTION = {
    "decltype", "alignas", "noexcept", "sizeof", "alignof", "requires",
    "__attribute__", "static_assert", "explicit", "operator",
}
# Macros that define a test case class at file scope.
_TEST_MACROS = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P"}
_TYPE_KEYS = {"class", "struct", "union", "enum"}
# Names that other code finds by the argument's type, so each source's
# overload must keep the name; they take that source's own types.
_LOOKED_UP = {"PrintTo", "operator==", "operator<<", "operator<", "operator<=>", "operator!="}


def _strip_preprocessor(text: str) -> str:
    """Blanks directive lines (and their continuations), keeping line count."""
    out = []
    continued = False
    for line in text.split("\n"):
        directive = continued or line.lstrip().startswith("#")
        continued = directive and line.endswith("\\")
        out.append("" if directive else line)
    return "\n".join(out)


def tokens(text: str) -> list[str]:
    """Identifiers and punctuation; literals collapse to placeholders."""
    result = []
    for match in _TOKEN.finditer(_strip_preprocessor(text)):
        kind = match.lastgroup
        if kind in ("ws", "comment"):
            continue
        if kind in ("raw", "string", "char"):
            result.append('""')
        elif kind == "number":
            result.append("0")
        else:
            result.append(match.group())
    return result


def _skip_block(toks: list[str], i: int) -> int:
    """From an opening brace at i, the index after its matching brace."""
    depth = 0
    while i < len(toks):
        if toks[i] == "{":
            depth += 1
        elif toks[i] == "}":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def _skip_parens(toks: list[str], i: int) -> int:
    """From an opening parenthesis at i, the index after its match."""
    depth = 0
    while i < len(toks):
        depth += toks[i] == "("
        depth -= toks[i] == ")"
        i += 1
        if depth == 0:
            break
    return i


def _drop_template_heads(decl: list[str]) -> list[str]:
    """Removes leading `template <...>` and `[[...]]` groups."""
    while decl:
        if decl[0] == "template" and len(decl) > 1 and decl[1] == "<":
            depth, j = 0, 1
            while j < len(decl):
                if decl[j] in ("<", "("):
                    depth += 1
                elif decl[j] in (">", ")"):
                    depth -= 1
                elif decl[j] == ">>":
                    depth -= 2
                if depth <= 0:
                    break
                j += 1
            decl = decl[j + 1:]
        elif decl[0] == "[[":
            j = decl.index("]]") if "]]" in decl else len(decl) - 1
            decl = decl[j + 1:]
        else:
            return decl
    return decl


def _top_level(decl: list[str]):
    """Yields (index, token) of tokens outside parentheses, brackets and angles."""
    depth = 0
    for j, tok in enumerate(decl):
        if tok in ("(", "[", "[["):
            depth += 1
        elif tok in (")", "]", "]]"):
            depth -= 1
        elif depth == 0:
            yield j, tok


def _function_name(decl: list[str]) -> tuple[str, bool, int] | None:
    """(name, qualified, index of the name) of the function a declaration
    names, if it names one."""
    depth = 0
    j = 0
    while j < len(decl):
        tok = decl[j]
        if tok == "operator" and depth == 0:
            # operator==, operator(), operator bool: up to the parameter list.
            k = j + 1
            if decl[k:k + 2] == ["(", ")"]:
                k += 2
            while k < len(decl) and decl[k] != "(":
                k += 1
            qualified = j >= 1 and decl[j - 1] == "::"
            return "operator" + "".join(decl[j + 1:k]), qualified, j
        if tok in ("(", "[", "[["):
            if tok == "(" and depth == 0 and j > 0:
                name = decl[j - 1]
                if re.match(r"[A-Za-z_]\w*$", name) and name not in _NOT_FUNCTION:
                    return name, j >= 2 and decl[j - 2] == "::", j - 1
            depth += 1
        elif tok in (")", "]", "]]"):
            depth -= 1
        elif tok == "=" and depth == 0:
            return None
        j += 1
    return None


def _variable_name(decl: list[str]) -> str | None:
    """The name a variable declaration declares: the last identifier before
    its initialiser, array bound or end."""
    name = None
    for _, tok in _top_level(decl):
        if tok in ("=", "{"):
            break
        if re.match(r"[A-Za-z_]\w*$", tok):
            name = tok
    return name


def _is_const_object(decl: list[str], name: str) -> bool:
    """A const object (not a pointer to const) that is neither inline nor extern."""
    if "inline" in decl or "extern" in decl:
        return False
    if "constexpr" in decl:
        return True
    head = decl[: decl.index(name)] if name in decl else decl
    last_pointer = max((j for j, t in enumerate(head) if t in ("*", "&", "&&")), default=-1)
    return "const" in head[last_pointer + 1:]


class Definition(NamedTuple):
    text: str    # its tokens, within its named namespaces
    alias: bool  # a type or namespace alias, which may be repeated unchanged


class _Scanner:
    """Walks one source's tokens, tracking namespaces by brace depth."""

    def __init__(self, toks: list[str]):
        self.toks = toks
        self.path: list[str] = []  # the enclosing named namespaces
        self.names: dict[str, Definition] = {}

    def scan(self) -> dict[str, Definition]:
        self._scope(0, anonymous=False)
        return self.names

    def _record(self, name: str, start: int, end: int, alias: bool = False) -> None:
        # Anonymous namespaces are left out of the path: an alias there and
        # the same alias in the enclosing namespace name the same type.
        path = "::".join(p for p in self.path if p != "{}")
        text = " ".join(["namespace", path, "{", *self.toks[start:end], "}"])
        self.names.setdefault(name, Definition(text, alias))

    def _scope(self, i: int, anonymous: bool) -> int:
        """Reads a namespace body from i up to its closing brace; returns the
        index after that brace (or the end)."""
        toks = self.toks
        start = i
        while i < len(toks):
            tok = toks[i]
            if tok == "}":
                return i + 1
            if tok == "(":
                # Braces within parentheses (`T{}` in a trailing return type,
                # a default argument) open no body.
                i = _skip_parens(toks, i)
                continue
            if tok == ";":
                self._declaration(start, i, anonymous, body_end=None)
                i += 1
                start = i
                continue
            if tok != "{":
                i += 1
                continue
            decl = toks[start:i]
            head = [t for t in decl if t != "inline"]
            if head[:1] == ["namespace"] and "=" not in head:
                self.path.append("".join(head[1:]) or "{}")
                i = self._scope(i + 1, anonymous or len(head) == 1)
                self.path.pop()
                start = i
                continue
            if head[:2] == ["extern", '""']:
                i = self._scope(i + 1, anonymous)
                start = i
                continue
            end = _skip_block(toks, i)
            body = _drop_template_heads(decl)
            function = _function_name(body)
            if function and not (body and body[0] in _TYPE_KEYS and "(" not in body[:2]):
                # A function's body ends its definition.
                self._declaration(start, i, anonymous, body_end=end)
                i = end
                start = i
                continue
            # A type's body or a braced initialiser: the declaration goes on
            # to its semicolon.
            i = end
        return i

    def _declaration(self, start: int, stop: int, anonymous: bool, body_end: int | None) -> None:
        decl = _drop_template_heads(self.toks[start:stop])
        if not decl:
            return
        if decl[0] in ("using", "typedef", "namespace"):
            # Aliases have no linkage, yet two that differ in one batch clash.
            name = decl[1] if decl[0] != "typedef" else _variable_name(decl)
            if name and (decl[0] == "typedef" or decl[2:3] == ["="]):
                self._record(name, start, stop + 1, alias=True)
            return
        if decl[0] in ("static_assert", "friend"):
            return
        end = body_end if body_end is not None else stop + 1
        if body_end is not None:
            name, qualified, at = _function_name(decl)
            if name in _TEST_MACROS:
                args = [t for t in decl[2:] if re.match(r"\w+$", t)]
                if len(args) >= 2:
                    self._record(f"{args[0]}_{args[1]}_Test", start, end)
                return
            if qualified or re.match(r"[A-Z][A-Z0-9_]*$", name):
                return  # an out-of-line member, or a macro
            if anonymous or "static" in decl[:at]:
                self._record(name, start, end)
            return
        if decl[0] in _TYPE_KEYS:
            if "{" not in decl:
                return  # a forward declaration
            name = self._type_name(decl)
            if name and anonymous:
                self._record(name, start, end)
            if decl[-1] == "}":
                return
            # Declarators after the type's body, e.g. `} kDefaults;`.
            closing = len(decl) - 1 - decl[::-1].index("}")
            tail = decl[closing + 1:]
            var = _variable_name(tail) if tail else None
            if var and (anonymous or "static" in decl[:1]):
                self._record(var, start, end)
            return
        function = _function_name(decl)
        if function:
            return  # a function declaration
        name = _variable_name(decl)
        if name is None or name in ("namespace", "template"):
            return
        if anonymous or "static" in decl or _is_const_object(decl, name):
            self._record(name, start, end)

    @staticmethod
    def _type_name(decl: list[str]) -> str | None:
        j = 1
        if j < len(decl) and decl[j] in ("class", "struct"):
            j += 1  # enum class / enum struct
        while j < len(decl):
            tok = decl[j]
            if tok == "[[":
                j = decl.index("]]", j) + 1
                continue
            if tok == "alignas":
                depth = 0
                j += 1
                while j < len(decl):
                    depth += decl[j] == "("
                    depth -= decl[j] == ")"
                    j += 1
                    if depth == 0:
                        break
                continue
            if re.match(r"[A-Za-z_]\w*$", tok):
                return tok
            return None
        return None


def file_local_names(path: Path) -> dict[str, str]:
    """The internal-linkage names a source defines at namespace scope, each
    with the tokens of its definition."""
    return _Scanner(tokens(path.read_text(encoding="utf-8", errors="replace"))).scan()


def targets(root: Path) -> dict[str, list[Path]]:
    """Each build target's source folder (relative to root) and its sources."""
    groups: dict[str, list[Path]] = {}
    src = root / "src"
    for lib in sorted(p for p in src.iterdir() if p.is_dir()):
        if lib.name == "py":
            groups["src/py"] = sorted([*lib.glob("*.cc"), *lib.glob("classes/*.cc")])
            for sub in ("entry", "testing"):
                groups[f"src/py/{sub}"] = sorted(lib.glob(f"{sub}/*.cc"))
        else:
            groups[f"src/{lib.name}"] = sorted([*lib.glob("*.cc"), *lib.glob("*/*.cc")])
    native = root / "tests" / "native"
    for layer in sorted(p for p in native.iterdir() if p.is_dir()):
        groups[f"tests/native/{layer.name}"] = sorted(layer.glob("*_test.cc"))
    return {folder: files for folder, files in groups.items() if len(files) > 1}


def clashes(root: Path) -> list[tuple[str, str, list[str]]]:
    """(folder, name, files) for every name two sources of one target define."""
    found = []
    for folder, files in targets(root).items():
        owners: dict[str, list[tuple[str, Definition]]] = collections.defaultdict(list)
        for path in files:
            for name, definition in file_local_names(path).items():
                owners[name].append((path.relative_to(root / folder).as_posix(), definition))
        for name, defined in sorted(owners.items()):
            if len(defined) < 2 or name in _LOOKED_UP:
                continue
            if all(d.alias and d == defined[0][1] for _, d in defined):
                continue  # the same alias, which a batch may repeat
            found.append((folder, name, [where for where, _ in defined]))
    return found


def main(argv: list[str]) -> int:
    root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parent.parent
    found = clashes(root)
    for folder, name, where in found:
        print(folder, name, *where)
    if found:
        print(f"{len(found)} file-local names are defined by two or more sources of one target",
              file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
