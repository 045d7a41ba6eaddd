#!/usr/bin/env python3
"""Builds the 32 built-in font faces and the four hyphenation dictionaries
into one output folder, with a C++ file that embeds them by `.incbin`.

Usage: gen_builtin_fonts.py OUT_DIR SHARED_FONT_DIR
       gen_builtin_fonts.py --inputs SHARED_FONT_DIR   (lists the files read)

Inputs: the Debian font packages (fonts-crosextra-carlito,
fonts-crosextra-caladea, fonts-liberation2, fonts-noto-core, fonts-noto-cjk),
the fonts of SHARED_FONT_DIR (Gelasio, Selawik) and the hyphen-* packages.
Faces are copied whole where a row takes a font as shipped; the symbol,
Hebrew and CJK rows are subset with fontTools, the CJK ones renamed and
converted from CFF to TrueType outlines. Every run writes the same bytes:
timestamps are never recalculated and nothing depends on the clock.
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
NOTO_CJK = SYSTEM_FONTS + "/opentype/noto/NotoSansCJK-Regular.ttc"

STYLES = ["Regular", "Bold", "Italic", "BoldItalic"]

SYMBOLS = [0x21E8, 0x25C6, 0x25FB, 0x2610, 0x2611, 0x2612, 0x2713, 0x2717, 0x274D,
           0x2751, 0x2752, 0x2756, 0x2794, 0x27A2, 0x29EB, 0x2B25, 0x2B27]
LATIN_BASICS = [0x20, 0x2C] + list(range(0x30, 0x3A)) + list(range(0x41, 0x5B)) + \
    list(range(0x61, 0x7B))
CHINESE = LATIN_BASICS + [0x3001, 0x3008, 0x3009, 0x4E16, 0x4E2D, 0x4F60, 0x597D, 0x754C]
HEBREW = [0x20, 0x2C, 0x05D5, 0x05DC, 0x05DD, 0x05E2, 0x05E9]
KOREAN = [0x20, 0x2C, 0xACC4, 0xB155, 0xC138, 0xC548, 0xC694, 0xD558]
JAPANESE = [0x20, 0x2C, 0x3001, 0x3053, 0x3061, 0x306B, 0x306F, 0x3093, 0x30AB, 0x30BF,
            0x30CA, 0x4E16, 0x754C]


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
    out.append(("Noto Sans Symbols 2", NOTO.format("Symbols2"),
                ("subset", SYMBOLS, "Noto Sans Symbols2", None)))
    for family in ["Sans", "Serif", "Mono"]:
        for style in STYLES:
            out.append(("Liberation " + family, LIBERATION.format(family, style), None))
    out.append(("Noto Sans Arabic", NOTO.format("Arabic"), None))
    out.append(("Noto Sans Devanagari", NOTO.format("Devanagari"), None))
    out.append(("Noto Sans Thai", NOTO.format("Thai"), None))
    out.append(("Noto Sans SC", NOTO_CJK, ("cjk", CHINESE, "Noto Sans CJK SC", 2)))
    out.append(("Noto Sans Hebrew", NOTO.format("Hebrew"), ("subset", HEBREW, None, None)))
    out.append(("Noto Sans KR", NOTO_CJK, ("cjk", KOREAN, "Noto Sans CJK KR", 1)))
    out.append(("Noto Sans JP", NOTO_CJK, ("cjk", JAPANESE, "Noto Sans CJK JP", 0)))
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


def cff_to_truetype(font):
    """Quadratic outlines in glyf/loca in place of CFF."""
    from fontTools.pens.cu2quPen import Cu2QuPen
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.ttLib import newTable

    order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    quadratic = {}
    for name in order:
        pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(pen, 1.0, reverse_direction=True))
        quadratic[name] = pen.glyph()
    font["loca"] = newTable("loca")
    font["glyf"] = glyf = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = quadratic
    del font["CFF "]
    glyf.compile(font)
    hmtx = font["hmtx"]
    for name, glyph in quadratic.items():
        if hasattr(glyph, "xMin"):
            hmtx[name] = (hmtx[name][0], glyph.xMin)
    maxp = newTable("maxp")
    maxp.tableVersion = 0x00010000
    maxp.numGlyphs = len(order)
    for field in ("maxZones",):
        setattr(maxp, field, 1)
    for field in ("maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions", "maxComponentElements",
                  "maxPoints", "maxContours", "maxCompositePoints", "maxCompositeContours",
                  "maxComponentDepth"):
        setattr(maxp, field, 0)
    font["maxp"] = maxp
    font["head"].glyphDataFormat = 0
    post = font["post"]
    post.formatType = 3.0
    post.extraNames = []
    post.mapping = {}
    font.sfntVersion = "\x00\x01\x00\x00"


def build_face(source, recipe):
    if recipe is None:
        with open(source, "rb") as f:
            return f.read()
    from fontTools.ttLib import TTFont
    kind, codepoints, old_family, number = recipe
    font = TTFont(source, fontNumber=number if number is not None else -1,
                  recalcTimestamp=False, lazy=False)
    subset(font, codepoints)
    if kind == "cjk":
        cff_to_truetype(font)
    return font, old_family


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
        built = build_face(source, recipe)
        if isinstance(built, tuple):
            font, old_family = built
            if old_family is not None:
                rename(font, old_family, family)
            buffer = io.BytesIO()
            font.save(buffer, reorderTables=True)
            data = buffer.getvalue()
        else:
            data = built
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
                    "fonts-noto-core", "fonts-noto-cjk"]:
        with open(os.path.join(DOC_DIR, package, "copyright"), "rb") as f:
            write_if_changed(os.path.join(licences, package + ".txt"), f.read())
    for name in ["Gelasio-OFL.txt", "NOTICE"]:
        with open(os.path.join(shared, name), "rb") as f:
            write_if_changed(os.path.join(licences, "gelasio-selawik-" + name.lower()), f.read())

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
