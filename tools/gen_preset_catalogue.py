#!/usr/bin/env python3
"""Generates the preset geometry catalogue from the published preset table.

Usage: gen_preset_catalogue.py <presetShapeDefinitions.xml> <output.cc>

Each preset of the table is restated as one `a:custGeom` element: the
DrawingML main namespace bound to `a` on the root, children in the table's
order, no white space between elements, attributes in the table's order and
quoting, and `<a:x ... />` for elements without content. The restated texts
are checked against the fingerprints we rely on (names, counts, byte totals)
before two errata of the table are mended here rather than in the file:

* `upDownArrow` is listed twice and `upArrow` is missing; `upArrow` is made
  by mirroring `downArrow` vertically (guides, handles, sites and path).
* Three circular-arrow presets give some `+-` formulas a surplus trailing
  " 0" operand; it is dropped so that the formulas read with three operands.

The output is a C++ source file with the sorted name table and the texts.
The NOTICE beside the input travels with the generated file.
"""

import hashlib
import os
import sys
import xml.etree.ElementTree as ET

NS = "http://schemas.openxmlformats.org/drawingml/2006/main"
ROOT_OPEN = '<a:custGeom xmlns:a="%s">' % NS
ROOT_CLOSE = "</a:custGeom>"
CHILD_ORDER = ["avLst", "gdLst", "ahLst", "cxnLst", "rect", "pathLst"]

ARITY = {"*/": 3, "+-": 3, "+/": 3, "?:": 3, "abs": 1, "at2": 2, "cat2": 3,
         "cos": 2, "max": 2, "min": 2, "mod": 3, "pin": 3, "sat2": 3,
         "sin": 2, "sqrt": 1, "tan": 2, "val": 1}

SURPLUS_OPERAND_PRESETS = ("circularArrow", "leftCircularArrow",
                           "leftRightCircularArrow")


class GenError(Exception):
    pass


def local(tag):
    if not tag.startswith("{" + NS + "}"):
        raise GenError("element outside the DrawingML namespace: " + tag)
    return tag[len(NS) + 2:]


def escape(value):
    return (value.replace("&", "&amp;").replace("<", "&lt;")
            .replace(">", "&gt;").replace('"', "&quot;"))


def check_blank(text, where):
    if text is not None and text.strip():
        raise GenError("unexpected text in " + where)


def restate(element, out):
    """Appends the restated text of one element; loops over an explicit
    stack, so the table's nesting depth does not matter."""
    stack = [(element, False)]
    while stack:
        node, closing = stack.pop()
        name = "a:" + local(node.tag)
        if closing:
            out.append("</%s>" % name)
            continue
        check_blank(node.text, name)
        check_blank(node.tail, name)
        attrs = "".join(' %s="%s"' % (k, escape(v)) for k, v in node.attrib.items())
        for key in node.attrib:
            if key.startswith("{"):
                raise GenError("qualified attribute on " + name)
        if len(node) == 0:
            out.append("<%s%s />" % (name, attrs))
            continue
        out.append("<%s%s>" % (name, attrs))
        stack.append((node, True))
        for child in reversed(list(node)):
            stack.append((child, False))


def restate_preset(preset):
    kinds = [local(child.tag) for child in preset]
    slots = [CHILD_ORDER.index(k) if k in CHILD_ORDER else -1 for k in kinds]
    if -1 in slots or slots != sorted(slots) or len(set(slots)) != len(slots):
        raise GenError("unexpected children of " + preset.tag + ": " + str(kinds))
    out = [ROOT_OPEN]
    for child in preset:
        if len(child) == 0 and local(child.tag) != "rect":
            raise GenError("empty list in " + preset.tag)
        restate(child, out)
    out.append(ROOT_CLOSE)
    return "".join(out)


def read_table(path):
    root = ET.parse(path).getroot()
    entries = {}
    for preset in root:
        name = preset.tag
        text = restate_preset(preset)
        if name in entries:
            # The table repeats one preset; the copies must agree.
            if entries[name] != text:
                raise GenError("differing definitions for " + name)
            continue
        entries[name] = text
    return entries


def expect(what, got, want):
    if got != want:
        raise GenError("fingerprint %s: got %r, want %r" % (what, got, want))


def check_fingerprints(entries):
    names = sorted(entries, key=lambda n: n.encode())
    expect("number of names", len(names), 186)
    expect("upArrow absent", "upArrow" in entries, False)
    texts = set(entries.values())
    expect("distinct texts", len(texts), 185)
    expect("bytes of distinct texts", sum(len(t.encode()) for t in texts), 381190)
    expect("ellipse shares flowChartConnector",
           entries["ellipse"] == entries["flowChartConnector"], True)
    sizes = {n: len(t.encode()) for n, t in entries.items()}
    expect("smallest text", min(sizes.values()), 253)
    expect("smallest text name", sizes["straightConnector1"], 253)
    expect("largest text", max(sizes.values()), 12158)
    expect("largest text name", sizes["gear9"], 12158)
    for child, count in (("avLst", 122), ("gdLst", 172), ("ahLst", 119),
                         ("cxnLst", 173), ("rect", 181), ("pathLst", 186)):
        got = sum(1 for t in entries.values() if "<a:%s " % child in t
                  or "<a:%s>" % child in t)
        expect("definitions with " + child, got, count)
    for command, count in (("arcTo", 63), ("cubicBezTo", 9), ("quadBezTo", 5)):
        got = sum(1 for t in entries.values() if "<a:%s" % command in t)
        expect("definitions with " + command, got, count)
    for name in names:
        if not (3 <= len(name) <= 26 and name.isascii() and name.isalnum()):
            raise GenError("unexpected preset name " + name)


def mend_surplus_operands(entries):
    """Drops the trailing " 0" of the four-operand `+-` formulas."""
    mended = 0
    for name in SURPLUS_OPERAND_PRESETS:
        root = ET.fromstring(entries[name])
        for gd in root.iter("{%s}gd" % NS):
            fmla = gd.attrib["fmla"]
            parts = fmla.split()
            if parts[0] == "+-" and len(parts) == 5:
                if parts[4] != "0" or not fmla.endswith(" 0"):
                    raise GenError("unexpected surplus operand in " + fmla)
                entries[name] = entries[name].replace(
                    'fmla="%s"' % fmla, 'fmla="%s"' % fmla[:-2], 1)
                mended += 1
    expect("surplus operands dropped", mended, 8)


def check_formulas(entries):
    for name, text in entries.items():
        root = ET.fromstring(text)
        for gd in root.iter("{%s}gd" % NS):
            parts = gd.attrib["fmla"].split()
            if not parts or parts[0] not in ARITY:
                raise GenError("unknown operation in %s: %r" % (name, gd.attrib["fmla"]))
            if len(parts) - 1 != ARITY[parts[0]]:
                raise GenError("wrong operand count in %s: %r" % (name, gd.attrib["fmla"]))


def mirror_vertically(text):
    """Derives a preset mirrored top to bottom from `text`.

    Every y coordinate c becomes h - c: `t` and `b` swap, `vc` stays, and
    each guide used as a y coordinate must be `+- A B C` with A itself a y
    coordinate, so that h - (A + B - C) is `+- A' C B`. Lengths stay as they
    are. Connection sites keep their index order by direction (top, left,
    bottom, right as in the source), since connectors name sites by index.
    """
    root = ET.fromstring(text)
    q = lambda n: "{%s}%s" % (NS, n)
    guides = {gd.attrib["name"]: gd for gd in root.iter(q("gd"))}
    fixed = {"t": "b", "b": "t", "vc": "vc"}

    ys = set()
    pending = []
    for pt in root.iter(q("pt")):
        pending.append(pt.attrib["y"])
    for pos in root.iter(q("pos")):
        pending.append(pos.attrib["y"])
    rect = root.find(q("rect"))
    if rect is not None:
        pending += [rect.attrib["t"], rect.attrib["b"]]
    while pending:
        y = pending.pop()
        if y in fixed or y in ys:
            continue
        gd = guides.get(y)
        if gd is None:
            raise GenError("cannot mirror y coordinate " + y)
        parts = gd.attrib["fmla"].split()
        if parts[0] != "+-":
            raise GenError("cannot mirror y guide %s: %s" % (y, gd.attrib["fmla"]))
        ys.add(y)
        pending.append(parts[1])

    def my(y):
        return fixed.get(y, y)

    for name in ys:
        gd = guides[name]
        op, a, b, c = gd.attrib["fmla"].split()
        gd.attrib["fmla"] = "+- %s %s %s" % (my(a), c, b)
    for pt in root.iter(q("pt")):
        pt.attrib["y"] = my(pt.attrib["y"])
    if rect is not None:
        t, b = rect.attrib["t"], rect.attrib["b"]
        rect.attrib["t"], rect.attrib["b"] = my(b), my(t)
    for handle in root.iter(q("ahXY")):
        pos = handle.find(q("pos"))
        pos.attrib["y"] = my(pos.attrib["y"])
    angle_flip = {"cd4": "3cd4", "3cd4": "cd4"}
    cxn_list = root.find(q("cxnLst"))
    if cxn_list is not None:
        sites = list(cxn_list)
        order = [s.attrib["ang"] for s in sites]
        for site in sites:
            site.attrib["ang"] = angle_flip.get(site.attrib["ang"], site.attrib["ang"])
            pos = site.find(q("pos"))
            pos.attrib["y"] = my(pos.attrib["y"])
        by_angle = {s.attrib["ang"]: s for s in sites}
        if len(by_angle) != len(sites):
            raise GenError("sites share a direction")
        for site in sites:
            cxn_list.remove(site)
        for ang in order:
            cxn_list.append(by_angle[ang])
    if root.find(q("ahLst")) is not None:
        for handle in root.iter(q("ahPolar")):
            raise GenError("cannot mirror polar handles")

    out = [ROOT_OPEN]
    for child in root:
        restate(child, out)
    out.append(ROOT_CLOSE)
    return "".join(out)


def cxx_string(text):
    """A C++ string literal split into readable pieces."""
    pieces = []
    step = 100
    for i in range(0, len(text), step):
        chunk = (text[i:i + step].replace("\\", "\\\\").replace('"', '\\"')
                 .replace("\n", "\\n"))
        pieces.append('    "%s"' % chunk)
    return "\n".join(pieces)


def emit(entries, notice, source_digest, out_path):
    names = sorted(entries, key=lambda n: (len(n), n.encode()))
    texts = []
    index_of = {}
    for name in sorted(entries, key=lambda n: n.encode()):
        text = entries[name]
        if text not in index_of:
            index_of[text] = len(texts)
            texts.append(text)
    lines = []
    lines.append("// Generated by tools/gen_preset_catalogue.py from")
    lines.append("// presetShapeDefinitions.xml (sha256 %s)." % source_digest)
    lines.append("// Do not edit; edit the generator. Notice of the source table:")
    lines.append("//")
    for line in notice.splitlines():
        lines.append(("// " + line).rstrip())
    lines.append("")
    lines.append('#include "dml/preset_catalogue_table.hh"')
    lines.append("")
    lines.append("namespace quarn::dml::preset_table {")
    lines.append("")
    lines.append("const char kNotice[] =")
    lines.append(cxx_string(notice) + ";")
    lines.append("")
    for i, text in enumerate(texts):
        lines.append("static constexpr char kText%d[] =" % i)
        lines.append(cxx_string(text) + ";")
    lines.append("")
    lines.append("const std::string_view kTexts[kTextCount] = {")
    for i, text in enumerate(texts):
        lines.append("    {kText%d, %d}," % (i, len(text.encode())))
    lines.append("};")
    lines.append("")
    lines.append("// Sorted by length, then bytes; kByLength[n] .. kByLength[n + 1]")
    lines.append("// are the entries of length n.")
    lines.append("const Entry kEntries[kEntryCount] = {")
    for name in names:
        lines.append('    {"%s", %d},' % (name, index_of[entries[name]]))
    lines.append("};")
    lines.append("")
    starts = []
    for length in range(0, 28):
        starts.append(sum(1 for n in names if len(n) < length))
    lines.append("const std::uint16_t kByLength[kMaxNameLength + 2] = {")
    lines.append("    " + ", ".join(str(s) for s in starts) + ",")
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace quarn::dml::preset_table")
    lines.append("")
    if len(names) != 187 or len(texts) != 186:
        raise GenError("unexpected catalogue size")
    data = "\n".join(lines)
    tmp = out_path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(data)
    os.replace(tmp, out_path)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    source, out_path = argv[1], argv[2]
    with open(source, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    notice_path = os.path.join(os.path.dirname(source), "NOTICE")
    try:
        with open(notice_path, encoding="utf-8") as f:
            notice = f.read().strip()
    except OSError:
        print("gen_preset_catalogue: the NOTICE beside %s is missing; it must "
              "travel with the generated table" % source, file=sys.stderr)
        return 1
    try:
        entries = read_table(source)
        check_fingerprints(entries)
        mend_surplus_operands(entries)
        entries["upArrow"] = mirror_vertically(entries["downArrow"])
        check_formulas(entries)
        emit(entries, notice, digest, out_path)
    except (GenError, ET.ParseError, KeyError) as e:
        print("gen_preset_catalogue: %s: %s" % (source, e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
