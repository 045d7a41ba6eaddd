#!/usr/bin/env python3
"""Builds the 32 built-in font faces and the four hyphenation dictionaries
into one output folder, with a C++ file that embeds them by `.incbin`.

Usage: gen_builtin_fonts.py OUT_DIR SHARED_FONT_DIR
       gen_builtin_fonts.py --inputs SHARED_FONT_DIR   (lists the files read)

Inputs: the Debian font packages (fonts-crosextra-carlito,
fonts-crosextra-caladea, fonts-liberation2, fonts-noto-core), the fonts of
SHARED_FONT_DIR (Gelasio, Selawik, and the variable Noto faces of the script
rows in its noto-variable folder) and the hyphen-* packages. Faces are
copied whole where a row takes a font as shipped; the symbol and Hebrew
rows are subset with fontTools, the Hebrew one keeping its variation
tables, so that bold script text comes from the weight axis. Every run
writes the same bytes: timestamps are never recalculated and nothing
depends on the clock.
Files that already hold the right bytes are left alone, so an unchanged
rerun does not make the embedding file rebuild.
"""

import hashlib
import io
import os
import sys

SYSTEM_FONTS = "/usr/share/fonts"
HYPHEN_DIR = "/usr/share/hyphen"
DOC_DIR = "/usr/share/doc"

CARLITO = SYSTEM_FONTS + "/truetype/crosextra/Carlito-{}.ttf"
CALADEA = SYSTEM_FONTS + "/truetype/crosextra/Caladea-{}.ttf"
LIBERATION = SYSTEM_FONTS + "/truetype/liberation2/Liberation{}-{}.ttf"
NOTO = SYSTEM_FONTS + "/truetype/noto/NotoSans{}-Regular.ttf"
NOTO_VARIABLE = "/noto-variable/NotoSans{}[wdth,wght].ttf"
NOTO_CJK_SUBSET = "/noto-variable/NotoSans{}-subset-wght.ttf"

STYLES = ["Regular", "Bold", "Italic", "BoldItalic"]

SYMBOLS = [0x21E8, 0x25C6, 0x25FB, 0x2610, 0x2611, 0x2612, 0x2713, 0x2717, 0x274D,
           0x2751, 0x2752, 0x2756, 0x2794, 0x27A2, 0x29EB, 0x2B25, 0x2B27]
HEBREW = [0x20, 0x2C, 0x05D5, 0x05DC, 0x05DD, 0x05E2, 0x05E9]


def rows(shared):
    """The 32 rows in table order: (family, source, recipe)."""
    out = []
    for style in STYLES:
        out.append(("Carlito", CARLITO.format(style), None))
    for style in STYLES:
        out.append(("Caladea", CALADEA.format(style), None))
    out.append(("Gelasio", shared + "/Gelasio-wght.ttf", None))
    out.append(("Gelasio", shared + "/Gelasio-Italic-wght.ttf", None))
    out.append(("Selawik", shared + "/selawk.ttf", None))
    out.append(("Selawik", shared + "/selawkb.ttf", None))
    out.append(("Noto Sans Symbols 2", NOTO.format("Symbols2"), (SYMBOLS, "Noto Sans Symbols2")))
    for family in ["Sans", "Serif", "Mono"]:
        for style in STYLES:
            out.append(("Liberation " + family, LIBERATION.format(family, style), None))
    # The script rows are variable faces; the CJK files come subset already.
    for script in ["Arabic", "Devanagari", "Thai"]:
        out.append(("Noto Sans " + script, shared + NOTO_VARIABLE.format(script), None))
    out.append(("Noto Sans SC", shared + NOTO_CJK_SUBSET.format("SC"), None))
    out.append(("Noto Sans Hebrew", shared + NOTO_VARIABLE.format("Hebrew"), (HEBREW, None)))
    out.append(("Noto Sans KR", shared + NOTO_CJK_SUBSET.format("KR"), None))
    out.append(("Noto Sans JP", shared + NOTO_CJK_SUBSET.format("JP"), None))
    assert len(out) == 32
    return out


def rename(font, old, new):
    """Replaces the family `old` by `new` in every name record, and the
    PostScript form of it (spaces removed) in the PostScript names."""
    old_ps, new_ps = old.replace(" ", ""), new.replace(" ", "")
    found = False
    for record in font["name"].names:
        text = record.toUnicode()
        if old in text:
            found = True
            record.string = text.replace(old, new)
        elif old_ps.lower() in text.lower():
            start = text.lower().index(old_ps.lower())
            record.string = text[:start] + new_ps + text[start + len(old_ps):]
    if not found:
        raise SystemExit(f"gen_builtin_fonts: family {old!r} not found to rename")


def subset(font, codepoints):
    from fontTools import subset as fsubset
    options = fsubset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.layout_features = ["*"]
    options.notdef_outline = True
    options.recalc_timestamp = False
    options.drop_tables = options.drop_tables + ["VORG", "DSIG"]
    subsetter = fsubset.Subsetter(options)
    subsetter.populate(unicodes=codepoints)
    subsetter.subset(font)


def build_face(family, source, recipe):
    """The face's bytes: the file as it is, or subset to the recipe's code
    points and, when the recipe names the source's family, renamed."""
    if recipe is None:
        with open(source, "rb") as f:
            return f.read()
    from fontTools.ttLib import TTFont
    codepoints, old_family = recipe
    font = TTFont(source, recalcTimestamp=False, lazy=False)
    subset(font, codepoints)
    if old_family is not None:
        rename(font, old_family, family)
    buffer = io.BytesIO()
    font.save(buffer, reorderTables=True)
    return buffer.getvalue()


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def asm_string(path):
    return path.replace("\\", "\\\\").replace('"', '\\"')


DICTIONARIES = [("en", "hyph_en_US.dic"), ("fr", "hyph_fr.dic"), ("de", "hyph_de_DE.dic"),
                ("es", "hyph_es_ES.dic")]


def inputs(shared):
    """Every file a run reads, so the build reruns it when one changes."""
    files = sorted({source for _, source, _ in rows(shared)})
    files += [os.path.join(HYPHEN_DIR, name) for _, name in DICTIONARIES]
    return files


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--inputs":
        print(";".join(inputs(sys.argv[2])), end="")
        return
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    out_dir, shared = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    embedded = []
    for number, (family, source, recipe) in enumerate(rows(shared), start=1):
        data = build_face(family, source, recipe)
        path = os.path.join(out_dir, f"face_{number:02d}.ttf")
        write_if_changed(path, data)
        embedded.append((f"quarn_builtin_face_{number:02d}", family, path))

    dictionaries = []
    for language, name in DICTIONARIES:
        with open(os.path.join(HYPHEN_DIR, name), "rb") as f:
            data = f.read()
        path = os.path.join(out_dir, name)
        write_if_changed(path, data)
        dictionaries.append((f"quarn_hyphen_{language}", language, path))

    licences = os.path.join(out_dir, "licenses")
    os.makedirs(licences, exist_ok=True)
    for package in ["fonts-crosextra-carlito", "fonts-crosextra-caladea", "fonts-liberation2",
                    "fonts-noto-core"]:
        with open(os.path.join(DOC_DIR, package, "copyright"), "rb") as f:
            write_if_changed(os.path.join(licences, package + ".txt"), f.read())
    for name in ["Gelasio-OFL.txt", "NOTICE"]:
        with open(os.path.join(shared, name), "rb") as f:
            write_if_changed(os.path.join(licences, "gelasio-selawik-" + name.lower()), f.read())
    for name in ["OFL.txt", "SOURCES.md"]:
        with open(os.path.join(shared, "noto-variable", name), "rb") as f:
            write_if_changed(os.path.join(licences, "noto-variable-" + name.lower()), f.read())

    # The digest changes this file whenever an embedded file changes, so the
    # object that .incbin's them is rebuilt (the compiler cannot see them).
    digest = hashlib.sha256()
    for _, _, path in embedded + dictionaries:
        with open(path, "rb") as f:
            digest.update(f.read())
    lines = [
        "// Generated by tools/gen_builtin_fonts.py: the built-in faces and the",
        "// hyphenation dictionaries, embedded from the files beside this one.",
        "#include \"text/builtin_data.hh\"",
        "",
        "// Part of the compiled text, so a compiler cache keys the object on it too.",
        f"[[maybe_unused]] static const char kContentsDigest[] = \"{digest.hexdigest()}\";",
        "",
        "__asm__(",
        "    \".pushsection .rodata\\n\"",
    ]
    symbols = embedded + dictionaries
    for symbol, _, path in symbols:
        lines += [
            f"    \".balign 16\\n.hidden {symbol}\\n.global {symbol}\\n{symbol}:\\n\"",
            f"    \".incbin \\\"{asm_string(path)}\\\"\\n\"",
            f"    \".hidden {symbol}_end\\n.global {symbol}_end\\n{symbol}_end:\\n\"",
        ]
    lines += ["    \".popsection\\n\");", "", "extern \"C\" {"]
    for symbol, _, _ in symbols:
        lines.append(f"extern const unsigned char {symbol}[];")
        lines.append(f"extern const unsigned char {symbol}_end[];")
    lines += ["}", "", "namespace quarn::text {", "",
              "std::span<const EmbeddedFile> builtin_face_files() {",
              "  static const EmbeddedFile files[] = {"]
    for symbol, family, _ in embedded:
        lines.append(f"      {{\"{family}\", {symbol}, {symbol}_end}},")
    lines += ["  };", "  return files;", "}", "",
              "std::span<const EmbeddedFile> hyphenation_files() {",
              "  static const EmbeddedFile files[] = {"]
    for symbol, language, _ in dictionaries:
        lines.append(f"      {{\"{language}\", {symbol}, {symbol}_end}},")
    lines += ["  };", "  return files;", "}", "", "}  // namespace quarn::text", ""]
    write_if_changed(os.path.join(out_dir, "builtin_data.cc"), "\n".join(lines).encode())


if __name__ == "__main__":
    main()
