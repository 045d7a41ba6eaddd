"""Checks the glyphs quarn draws for text of many scripts against HarfBuzz's
own shaping of the same text in the same font file, in every place slide
text is drawn, and with two builds says what changed between them. Run by
developers:

    .venv/bin/python tools/shaping_check.py
    .venv/bin/python tools/shaping_check.py --extension OLD/_quarn.abi3.so --extension NEW/_quarn.abi3.so

Each text is set in a text box, a table cell, a title placeholder, a notes
page, a SmartArt node and a chart category label (after a Latin word, so
that the label takes the line path). The glyph runs come from the testing
module's drawn_glyph_runs. On each drawn line, every maximal stretch of
consecutive runs in one face, size, bidi level, language and Unicode script
(ICU's Script property; Common and Inherited characters join the stretch
before them) is shaped with hb-shape in the same font file, face index and
variations, with the run's language, the direction its level gives and the
script hb-shape guesses; the glyph ids and the glyph origins relative to
the stretch's first pen position must agree within 0.01 pt. hb-shape 6
rounds positions to whole units of --font-size, so the stretch is shaped at
the font's units per em and scaled to the run's size, as quarn scales.

Each extension given is loaded in an interpreter of its own, with the
testing module _quarn_testing.abi3.so from the same folder. With two, the
table has per text group and place whether the glyphs match HarfBuzz on
each build, and whether the slide's PNG pixels, its to_pdf page's pixels
and its pdftotext are identical between them; a second table says, per
deck of one kind of text and place, which rendering members give other
output. Controls must be identical.
"""

import argparse
import ctypes
import ctypes.util
import hashlib
import io
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata
import zipfile
from typing import NamedTuple
from xml.sax.saxutils import escape

ROOT = pathlib.Path(__file__).resolve().parents[1]
CORPUS = pathlib.Path(os.environ.get("QUARN_CORPUS_DIR", ROOT.parent / "shared" / "corpus"))
TOLERANCE = 0.01  # points
DPI = 72


class Text(NamedTuple):
    text: str
    lang: str | None = None
    italic: bool = False
    font: str | None = None  # the run's typeface, for its Latin, East Asian and complex script text
    rtl: bool = False  # the paragraph is right to left (rtl="1")


def nfd(text):
    return unicodedata.normalize("NFD", text)


# (kind, group, texts). Each text was looked at in hb-view in the Noto face
# the fallback picks for it.
GROUPS = [
    ("script", "Bengali", [Text("আমি বাংলায় গান গাই"), Text("স্বাধীনতা কিন্তু")]),
    ("script", "Gurmukhi", [Text("ਤਿੰਨ ਪ੍ਰਕਾਸ਼ ਪੰਜਾਬੀ")]),
    ("script", "Gujarati", [Text("કિંમત સ્વાગત ગુજરાતી")]),
    ("script", "Oriya", [Text("ଓଡ଼ିଆ ଦେଶ ପ୍ରେମ")]),
    ("script", "Tamil", [Text("வணக்கம் தமிழ் களே க்")]),
    ("script", "Telugu", [Text("తెలుగు స్వాగతం స్వా")]),
    ("script", "Kannada", [Text("ಕನ್ನಡ ಸ್ವಾಗತ ಕೆಲಸ")]),
    ("script", "Malayalam", [Text("മലയാളം കേരളം ക്ഷമ")]),
    ("script", "Sinhala", [Text("සිංහල භාෂාව කොළඹ")]),
    ("script", "Khmer", [Text("ភាសាខ្មែរ កម្ពុជា")]),
    ("script", "Myanmar", [Text("မြန်မာစာ ကျွန်တော်")]),
    ("script", "Tibetan", [Text("བོད་སྐད་ བསྒྲུབས")]),
    ("script", "Syriac", [Text("ܠܫܢܐ ܣܘܪܝܝܐ")]),
    ("script", "Thaana", [Text("ދިވެހި ބަސް")]),
    ("script", "Mongolian", [Text("ᠮᠣᠩᠭᠣᠯ ᠬᠡᠯᠡ")]),
    ("script", "N'Ko", [Text("ߒߞߏ ߞߊ߲")]),
    ("script", "Javanese", [Text("ꦲꦏ꧀ꦱꦫ ꦗꦮ")]),
    ("script", "Lao", [Text("ພາສາລາວ ເລື່ອງ")]),
    ("script", "Cyrillic", [Text("мо́ре Москва́ столи́ца")]),
    ("script", "Serbian", [Text("Београд где путује", lang="sr-RS", italic=True)]),
    ("script", "Macedonian", [Text("Скопје где пат", lang="mk-MK", italic=True)]),
    ("script", "Greek", [Text("Καλημέρα κόσμε")]),
    ("control", "Devanagari", [Text("नमस्ते हिन्दी")]),
    ("control", "Thai", [Text("สวัสดีครับ ภาษาไทย")]),
    ("control", "Arabic", [Text("مرحبا بالعالم")]),
    ("control", "Hebrew", [Text("שלום עולם")]),
    ("control", "Latin ligatures", [Text("office affine fluffy")]),
    ("control", "Han", [Text("中文字体")]),
    ("control", "Hangul", [Text("한국어 문장")]),
    ("control", "Kana", [Text("ひらがな カタカナ")]),
    ("mixed", "after Latin", [Text("Hello தமிழ்")]),
    ("mixed", "after digits", [Text("2023 কিন্তু")]),
    ("mixed", "after Indic", [Text("नमस्ते কিন্তু")]),
    ("cluster", "ZWJ in a word", [Text("क्\u200dष"), Text("ශ්\u200dරී ලංකා")]),
    ("cluster", "emoji ZWJ", [Text("👩\u200d💻")]),
    ("cluster", "decomposed", [Text(nfd("café")), Text(nfd("Tiếng Việt"))]),
    ("cluster", "decomposed in other faces",
     [Text(nfd("Tiếng Việt ựa"), font=f) for f in ("Cambria", "Arial", "Georgia", "Times New Roman")]
     + [Text(nfd("Ọjọ́ ọ̀la Ṣàngó"), font=f) for f in ("Cambria", "Calibri", "Arial")]
     + [Text(nfd("Ṛgveda kṛṣṇa"), font="Cambria")]),
    ("cluster", "Korean in jamo", [Text(nfd("한국어 문장"))]),
    ("cluster", "marks on Greek and Cyrillic", [Text(nfd("ἀρχὴ ἄνθρωπος")), Text("за\u0301мок замо\u0301к")]),
    ("cluster", "emoji sequences", [Text("🏳️\u200d⚧️"), Text("🕵️\u200d♂️"), Text("♂\u200d♀")]),
    ("punctuation", "Cyrillic", [Text("«ТОСТ» «ГОРОД»", font="Arial"), Text("„Тест“ и „Тут“", font="Arial"),
                                 Text("«ТОСТ» «ГОРОД»", font="Times New Roman"),
                                 Text("Hello «ТОСТ» 2024 «ТОСТ»", font="Calibri"),
                                 Text("«Київ» „Львів“ № 5 × 3 °C", lang="uk-UA", font="Arial"),
                                 Text("«София» ‚Пловдив‘", lang="bg-BG", font="Times New Roman")]),
    ("punctuation", "Greek", [Text("«Αθήνα» “Τέλος” 5 × 3", font="Arial"), Text("¡«Ωραία»!", font="Calibri")]),
    ("punctuation", "other scripts", [Text("«Երևան» „Հայ“", font="Arial"), Text("„თბილისი“ «ქუთაისი»"),
                                      Text("«বাংলা» (তামিল)"), Text("“தமிழ்” ‘மொழி’")]),
    ("control", "punctuation", [Text("«Hello» „World“ 5 × 3 °C", font="Arial"),
                                Text("«مرحبا» (عالم)", font="Arial"), Text("«שלום» „עולם“", font="Times New Roman")]),
    ("script", "Tibetan tsheg", [Text("བཀྲ་ཤིས་བདེ་ལེགས")]),
    ("punctuation", "quotation pairs",
     [Text("Буква „Α“ — гръцка", font="Calibri"), Text("Буква ‚Α‘ и „Ω” тут", font="Arial"),
      Text("Ord »Ω« og ›Α‹ ord", font="Times New Roman"), Text("Ord ”Α” och ’Ω’ och »Β» ord", font="Arial"),
      Text("Λέξη «Բառ», ‹Բառ›, “Բառ”, ‘Բառ’", font="Arial"), Text("Слово „Hello“ ‚Word‘ »Ω« тут", font="Calibri"),
      Text("Բառ „Привет“ «Αθήνα» ›Ok‹ բառ", font="Arial"), Text("п’ять ’Ω’ Ivan’s", lang="uk-UA", font="Arial")]),
    ("cluster", "emoji beside right-to-left text",
     [Text(text, font="Arial", rtl=rtl) for rtl in (False, True) for emoji in ("👍🏽", "👩\u200d💻")
      for word in ("ܠܫܢܐ", "ދިވެހި", "ߒߞߏ", "𞤀𞤣𞤤𞤢𞤥", "שלום", "مرحبا")
      for text in (f"{emoji} {word}", f"{word} {emoji}")]),
]
KINDS = ["script", "control", "mixed", "cluster", "punctuation"]
PLACES = ["text box", "table cell", "title", "notes page", "SmartArt", "chart label"]
CHART_WORD = "Label "


SMARTART_NODES = 3  # the reference list1 layout draws three nodes natively


def shown(place, text):
    if place == "chart label":
        return CHART_WORD + text
    return "\n".join([text] * SMARTART_NODES) if place == "SmartArt" else text


# ---------------------------------------------------------------- loading

def load_quarn(extension):
    """quarn with `extension` as its native module and the testing module
    from the same folder; the in-tree build without one."""
    if extension is None:
        sys.path.insert(0, str(ROOT / "python"))
    else:
        extension = pathlib.Path(extension).resolve()
        testing = extension.with_name("_quarn_testing.abi3.so")
        if not testing.exists():
            sys.exit(f"no {testing.name} beside {extension}")
        folder = pathlib.Path(tempfile.mkdtemp(prefix="quarn-shaping-"))
        shutil.copytree(ROOT / "python" / "quarn", folder / "quarn",
                        ignore=shutil.ignore_patterns("_quarn*.so", "__pycache__"))
        (folder / "quarn" / "_quarn.abi3.so").symlink_to(extension)
        (folder / "quarn" / "_quarn_testing.abi3.so").symlink_to(testing)
        sys.path.insert(0, str(folder))
    import quarn  # noqa: PLC0415
    from quarn import _quarn_testing  # noqa: PLC0415
    return quarn, _quarn_testing


# ---------------------------------------------------------------- ICU

EXTENDED_PICTOGRAPHIC = 64  # ICU's UCHAR_EXTENDED_PICTOGRAPHIC


def load_icu():
    """libicuuc as the dynamic loader finds it, and the suffix ICU gives
    its function names: "_" and its major version (uscript_getScript_72),
    or nothing for a build without renaming."""
    name = ctypes.util.find_library("icuuc")
    if name is None:
        sys.exit("libicuuc is not found: ctypes.util.find_library('icuuc') finds no ICU common library "
                 "(install ICU, such as Debian's libicu72, or name its folder in LD_LIBRARY_PATH)")
    try:
        lib = ctypes.CDLL(name)
    except OSError as error:
        sys.exit(f"libicuuc ({name}) does not load: {error}")
    # The library's name gives the version on most systems (libicuuc.so.72,
    # libicuuc.72.dylib); where it does not, each major version since 4.4
    # (suffix _44) is asked for.
    named = [f"_{number}" for number in re.findall(r"\d+", pathlib.Path(name).name)]
    for suffix in ["", *named, *(f"_{major}" for major in range(99, 43, -1))]:
        if hasattr(lib, f"uscript_getScript{suffix}"):
            return lib, suffix
    sys.exit(f"libicuuc ({name}) has no uscript_getScript under any version suffix")


class Icu:
    """ICU's Script and Extended_Pictographic properties and grapheme
    clusters, through libicuuc."""

    def __init__(self):
        lib, suffix = load_icu()

        def function(name, restype, *argtypes):
            f = getattr(lib, f"{name}{suffix}")
            f.restype, f.argtypes = restype, list(argtypes)
            return f

        error = ctypes.POINTER(ctypes.c_int)
        self._script = function("uscript_getScript", ctypes.c_int, ctypes.c_int32, error)
        self._short = function("uscript_getShortName", ctypes.c_char_p, ctypes.c_int)
        self._open = function("ubrk_open", ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p,
                              ctypes.POINTER(ctypes.c_uint16), ctypes.c_int32, error)
        self._next = function("ubrk_next", ctypes.c_int32, ctypes.c_void_p)
        self._close = function("ubrk_close", None, ctypes.c_void_p)
        self._property = function("u_getIntPropertyValue", ctypes.c_int32, ctypes.c_int32, ctypes.c_int)
        self._names = {}

    def script(self, char):
        status = ctypes.c_int(0)
        code = self._script(ord(char), ctypes.byref(status))
        if code not in self._names:
            self._names[code] = self._short(code).decode()
        return self._names[code]

    def pictographic(self, char):
        """ICU's Extended_Pictographic property: emoji and what their
        sequences are made of."""
        return bool(self._property(ord(char), EXTENDED_PICTOGRAPHIC))

    def joining_type(self, char):
        """ICU's UJoiningType of the character: 0 non-joining, 1 join-causing,
        2 dual, 3 left, 4 right, 5 transparent."""
        return self._property(ord(char), 0x1007)  # UCHAR_JOINING_TYPE

    def graphemes(self, text):
        """The grapheme clusters of the text as (start, end) character indexes."""
        units = text.encode("utf-16-le")
        buffer = (ctypes.c_uint16 * (len(units) // 2)).from_buffer_copy(units)
        status = ctypes.c_int(0)
        iterator = self._open(0, b"", buffer, len(units) // 2, ctypes.byref(status))
        if status.value > 0:
            raise RuntimeError(f"ubrk_open failed: {status.value}")
        unit_to_char, at = {}, 0
        for index, char in enumerate(text):
            unit_to_char[at] = index
            at += 2 if ord(char) > 0xFFFF else 1
        unit_to_char[at] = len(text)
        bounds = [0]
        while (unit := self._next(iterator)) != -1:
            bounds.append(unit_to_char[unit])
        self._close(iterator)
        return list(zip(bounds, bounds[1:]))


# ---------------------------------------------------------------- decks

def run_properties(text, element="a:rPr"):
    """The run properties element the text asks for; "" when it asks for none."""
    attributes = ""
    if text.lang:
        attributes += f' lang="{text.lang}"'
    if text.italic:
        attributes += ' i="1"'
    if text.font:
        faces = "".join(f'<a:{kind} typeface="{escape(text.font)}"/>' for kind in ("latin", "ea", "cs"))
        return f"<{element}{attributes}>{faces}</{element}>"
    return f"<{element}{attributes}/>" if attributes else ""


def with_run_properties(data, texts):
    """The deck with the runs of texts that ask for a language, italic or a
    typeface given them, in every slide and notes part, and the paragraphs
    of texts that ask for it right to left (slide or notes page N holds
    texts[N - 1])."""
    wanted = {escape(t.text): run_properties(t) for t in texts if run_properties(t)}
    if not wanted and not any(t.rtl for t in texts):
        return data
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(data)) as source, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as target:
        for info in source.infolist():
            body = source.read(info.filename)
            if re.fullmatch(r"ppt/(slides|notesSlides)/\w+\.xml", info.filename):
                xml = body.decode()
                for escaped, attributes in wanted.items():
                    xml = re.sub(r"<a:r>(<a:rPr[^>]*/>)?<a:t>" + re.escape(escaped) + "</a:t>",
                                 lambda _, a=attributes, e=escaped: f"<a:r>{a}<a:t>{e}</a:t>", xml)
                number = int(re.search(r"(\d+)\.xml$", info.filename).group(1))
                if number <= len(texts) and texts[number - 1].rtl:
                    escaped = re.escape(escape(texts[number - 1].text))
                    xml = re.sub(r"<a:p>(?=<a:r>(?:<a:rPr[^>]*/>|<a:rPr.*?</a:rPr>)?<a:t>" + escaped + "</a:t>)",
                                 '<a:p><a:pPr rtl="1"/>', xml)
                body = xml.encode()
            target.writestr(info, body)
    return out.getvalue()


def rewritten(data, change):
    """The deck with each part's bytes passed through change(name, bytes)."""
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(data)) as source, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as target:
        for info in source.infolist():
            target.writestr(info, change(info.filename, source.read(info.filename)))
    return out.getvalue()


class ChartData:
    def __init__(self, categories):
        self.result = (categories, [("S", [1] * len(categories))], None)

    def _data(self):
        return self.result


def chart_deck(quarn, texts):
    """One column chart a slide whose one category is the label; the value
    axis is deleted so that the label is the only text."""
    p = quarn.Presentation()
    for k, _ in enumerate(texts):
        slide = p.slides.add_slide(p.slide_layouts[6])
        slide.shapes.add_chart(51, quarn.Inches(1), quarn.Inches(1), quarn.Inches(8), quarn.Inches(5),
                               ChartData([f"C{k}"]))

    def change(name, body):
        number = re.fullmatch(r"ppt/charts/chart(\d+)\.xml", name)
        if not number:
            return body
        text = texts[int(number.group(1)) - 1]
        xml = body.decode().replace(f"<c:v>C{int(number.group(1)) - 1}</c:v>",
                                    f"<c:v>{escape(CHART_WORD + text.text)}</c:v>")
        xml = re.sub(r"(<c:valAx[ >].*?)<c:delete val=\"0\"/>", r'\1<c:delete val="1"/>', xml, count=1, flags=re.S)
        if run_properties(text) or text.rtl:
            direction = ' rtl="1"' if text.rtl else ""
            properties = (f'<c:txPr><a:bodyPr/><a:lstStyle/><a:p><a:pPr{direction}>'
                          f'{run_properties(text, "a:defRPr")}</a:pPr><a:endParaRPr/></a:p></c:txPr>')
            xml = re.sub(r"(<c:catAx[ >].*?)(<c:crossAx )", lambda m: m.group(1) + properties + m.group(2),
                         xml, count=1, flags=re.S)
        return xml.encode()
    return rewritten(p.to_bytes(), change)


DGM = "http://schemas.openxmlformats.org/drawingml/2006/diagram"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"


def smartart_model(text):
    """A data model of three nodes that each hold the text."""
    direction = '<a:pPr rtl="1"/>' if text.rtl else ""
    points = "".join(
        f'<dgm:pt modelId="{n}"><dgm:t><a:bodyPr/><a:lstStyle/><a:p>{direction}'
        f'<a:r>{run_properties(text) or "<a:rPr/>"}'
        f'<a:t>{escape(text.text)}</a:t></a:r></a:p></dgm:t></dgm:pt>' for n in range(1, SMARTART_NODES + 1))
    links = "".join(f'<dgm:cxn modelId="c{n}" srcId="0" destId="{n}" srcOrd="{n - 1}"/>'
                    for n in range(1, SMARTART_NODES + 1))
    return (f'<dgm:dataModel xmlns:dgm="{DGM}" xmlns:a="{A}"><dgm:ptLst>'
            f'<dgm:pt modelId="0" type="doc"><dgm:spPr/></dgm:pt>{points}</dgm:ptLst>'
            f'<dgm:cxnLst>{links}</dgm:cxnLst></dgm:dataModel>').encode()


def smartart_deck(quarn, texts):
    """The corpus deck SmartArt.pptx with the reference list1 layout and its
    nodes holding the text, a slide per text."""
    original = (CORPUS / "SmartArt.pptx").read_bytes()
    layout = (ROOT / "data" / "smartart" / "list1.xml").read_bytes()

    def one(text):
        parts = {"ppt/diagrams/layout1.xml": layout, "ppt/diagrams/data1.xml": smartart_model(text)}
        return rewritten(original, lambda name, body: parts.get(name, body))
    deck = quarn.Presentation.from_bytes(one(texts[0]))
    for text in texts[1:]:
        deck.slides.import_slides(quarn.Presentation.from_bytes(one(text)))
    return deck.to_bytes()


def build_deck(quarn, place, texts):
    """The deck holding each text in the place, a slide (or notes page) per
    text, and the pages to read: "slides" or "notes"."""
    if place == "chart label":
        return chart_deck(quarn, texts), "slides"
    if place == "SmartArt":
        return smartart_deck(quarn, texts), "slides"
    inches = quarn.Inches
    p = quarn.Presentation()
    for text in texts:
        if place == "title":
            slide = p.slides.add_slide(p.slide_layouts[5])
            slide.shapes.title.text = text.text
        else:
            slide = p.slides.add_slide(p.slide_layouts[6])
            if place == "text box":
                box = slide.shapes.add_textbox(inches(1), inches(1), inches(8), inches(2))
                box.text_frame.text = text.text
            elif place == "table cell":
                table = slide.shapes.add_table(1, 1, inches(1), inches(1), inches(8), inches(1)).table
                table.cell(0, 0).text = text.text
            elif place == "notes page":
                slide.notes_slide.notes_text_frame.text = text.text
    return with_run_properties(p.to_bytes(), texts), "notes" if place == "notes page" else "slides"


# ---------------------------------------------------------------- shaping

class Faces:
    """The font files of the faces drawn, by digest, for hb-shape."""

    def __init__(self, testing, folder):
        self.testing, self.folder, self.upem = testing, pathlib.Path(folder), {}

    def add(self, data, kind):
        for digest, font in self.testing.drawn_faces(data, kind).items():
            path = self.folder / digest
            if not path.exists():
                path.write_bytes(font)

    def path(self, digest):
        return self.folder / digest

    def units_per_em(self, digest, index):
        if (digest, index) not in self.upem:
            import logging  # noqa: PLC0415
            from fontTools.ttLib import TTFont  # noqa: PLC0415
            logging.getLogger("fontTools").setLevel(logging.ERROR)  # odd head dates are no concern here
            font = TTFont(self.path(digest), fontNumber=index, lazy=True)
            self.upem[digest, index] = font["head"].unitsPerEm
        return self.upem[digest, index]


def hb_shape(faces, run, text):
    """HarfBuzz's glyphs for the text in the run's face: (gid, dx, dy, ax, ay)
    in font units."""
    command = ["hb-shape", "--no-glyph-names", "-O", "json", f"--face-index={run['face_index']}",
               "--direction=" + ("rtl" if run["level"] % 2 else "ltr"),
               "-u", ",".join("%X" % ord(c) for c in text)]
    if run["variations"]:
        command.append("--variations=" + ",".join(f"{tag}={value:g}" for tag, value in run["variations"]))
    # No language unless the run has one: hb-shape's default is the C locale's.
    if run["language"]:
        command.append("--language=" + run["language"])
    command.append(str(faces.path(run["digest"])))
    out = subprocess.run(command, capture_output=True, text=True, check=True, env={**os.environ, "LC_ALL": "C"})
    return [(g["g"], g["dx"], g["dy"], g["ax"], g["ay"]) for g in json.loads(out.stdout)]


def linear(transform, x, y):
    sx, ky, kx, sy, _, _ = transform
    return sx * x + kx * y, ky * x + sy * y


def local_pen(run):
    """The run's pen in its own coordinates (before its item transform)."""
    sx, ky, kx, sy, tx, ty = run["transform"]
    det = sx * sy - kx * ky
    x, y = run["pen"][0] - tx, run["pen"][1] - ty
    return ((sy * x - kx * y) / det, (sx * y - ky * x) / det) if det else (x, y)


def lines_of(runs):
    """Consecutive runs on one baseline, in drawing (logical) order."""
    lines = []
    for run in runs:
        if lines and lines[-1][-1]["transform"] == run["transform"] and \
                abs(local_pen(lines[-1][-1])[1] - local_pen(run)[1]) < 1e-6:
            lines[-1].append(run)
        else:
            lines.append([run])
    return lines


OPENING = set("([{\u00ab\u2018\u201a\u201b\u201c\u201e\u201f\u2039\u00a1\u00bf")
CLOSING = {")": "(", "]": "[", "}": "{", "\u00bb": "\u00ab", "\u2019": None, "\u201d": None, "\u203a": "\u2039"}
# The quotation marks that close a quote a mark opens, as the quoting styles
# pair them, either way round: «» »« »», ‹› ›‹ ››, „“ „”, ‚‘ ‚’, “” ””, ‘’ ’’.
QUOTE_CLOSERS = {"\u00ab": "\u00bb", "\u00bb": "\u00ab\u00bb", "\u2039": "\u203a", "\u203a": "\u2039\u203a",
                 "\u201e": "\u201c\u201d", "\u201a": "\u2018\u2019", "\u201c": "\u201d", "\u201d": "\u201d",
                 "\u2018": "\u2019", "\u2019": "\u2019"}


def run_scripts(icu, line):
    """Per run the set of scripts of its characters, as Unicode's script
    runs resolve Common and Inherited ones: an opening mark takes the script
    after it, a closing mark that of the mark it closes, any other character
    the script before it (the first one after it at the line's start). A
    quotation mark closes an open quote of its pair, and one that closes
    none opens a quote when a mark of its pair follows; U+2019 between two
    letters is an apostrophe."""
    chars = [(k, c) for k, run in enumerate(line) for c in run["text"]]
    scripts = [icu.script(c) for _, c in chars]
    own = [s not in ("Zyyy", "Zinh", "Zzzz") for s in scripts]
    after, following = [None] * len(scripts), None
    for i in range(len(scripts) - 1, -1, -1):
        after[i] = following
        if own[i]:
            following = scripts[i]
    letter = [unicodedata.category(c).startswith("L") for _, c in chars]
    # U+2019 between two letters is an apostrophe, not a quotation mark.
    quotes = [c in QUOTE_CLOSERS and not (c == "\u2019" and 0 < i < len(chars) - 1 and letter[i - 1] and letter[i + 1])
              for i, (_, c) in enumerate(chars)]
    resolved, previous, opened = [], None, []
    for i, (_, c) in enumerate(chars):
        quote = None if not quotes[i] else next(
            (j for j in range(len(opened) - 1, -1, -1) if c in QUOTE_CLOSERS.get(opened[j][0], "")), None)
        opens = c in OPENING or (quotes[i] and any(quotes[j] and chars[j][1] in QUOTE_CLOSERS[c]
                                                   for j in range(i + 1, len(chars))))
        if own[i]:
            previous = scripts[i]
            resolved.append(previous)
        elif quote is not None:
            resolved.append(opened[quote][1])
            del opened[quote:]
        elif opens:
            resolved.append(after[i] or previous)
            opened.append((c, resolved[-1]))
        elif c in CLOSING:
            match = next((j for j in range(len(opened) - 1, -1, -1)
                          if CLOSING[c] in (None, opened[j][0])), None)
            resolved.append(opened[match][1] if match is not None else previous or after[i])
            if match is not None:
                del opened[match:]
        else:
            resolved.append(previous or after[i])
    sets = [set() for _ in line]
    for (k, _), script in zip(chars, resolved):
        sets[k].add(script or "Zyyy")
    return sets


def stretches(icu, line):
    """The line's maximal stretches of consecutive runs of one face, size,
    level, language and script. A run of two scripts is a stretch alone:
    HarfBuzz, too, would shape it under the first one's."""
    groups = []
    for run, script in zip(line, run_scripts(icu, line)):
        key = (run["digest"], run["face_index"], run["variations"], run["size"], run["level"],
               run["language"], tuple(sorted(script)))
        if groups and groups[-1][0] == key and len(script) == 1:
            groups[-1][1].append(run)
        else:
            groups.append((key, [run]))
    return [runs for _, runs in groups]


def compare_stretch(faces, runs):
    """None when quarn's glyphs are HarfBuzz's, else the first difference."""
    text = "".join(r["text"] for r in runs)
    visual = sorted(runs, key=lambda run: local_pen(run)[0])
    ours = [(g, o) for r in visual for g, o in zip(r["glyphs"], r["origins"])]
    first = visual[0]
    if first["digest"] is None:
        return f"{text!r}: the face is not among the render's faces"
    scale = first["size"] / faces.units_per_em(first["digest"], first["face_index"])
    theirs, x, y = [], 0.0, 0.0
    for gid, dx, dy, ax, ay in hb_shape(faces, first, text):
        ox, oy = linear(first["transform"], (x + dx) * scale, -(y + dy) * scale)
        theirs.append((gid, (first["pen"][0] + ox, first["pen"][1] + oy)))
        x, y = x + ax, y + ay
    base = first["pen"]
    for i, ((gq, oq), (gh, oh)) in enumerate(zip(ours, theirs)):
        if gq != gh or abs(oq[0] - oh[0]) > TOLERANCE or abs(oq[1] - oh[1]) > TOLERANCE:
            return (f"{text!r} in {first['family']}: glyph {i}: quarn {gq} at "
                    f"({oq[0] - base[0]:.2f}, {oq[1] - base[1]:.2f}), HarfBuzz {gh} at "
                    f"({oh[0] - base[0]:.2f}, {oh[1] - base[1]:.2f})")
    if len(ours) != len(theirs):
        return (f"{text!r} in {first['family']}: quarn draws {len(ours)} glyphs "
                f"{[g for g, _ in ours]}, HarfBuzz {len(theirs)} {[g for g, _ in theirs]}")
    return None


def split_clusters(icu, line):
    """The grapheme clusters of the line whose characters are drawn in more
    than one face. An emoji sequence may show its parts, each part after a
    U+200D in a face of its own, when no face has it whole."""
    text = "".join(r["text"] for r in line)
    owner = [r for r in line for _ in r["text"]]
    split = []
    for start, end in icu.graphemes(text):
        families = {owner[i]["digest"]: owner[i]["family"] for i in range(start, end)}
        changes = [i for i in range(start + 1, end) if owner[i]["digest"] != owner[i - 1]["digest"]]
        emoji = any(icu.pictographic(c) for c in text[start:end])
        if emoji and all(text[i - 1] == "\u200d" for i in changes):
            continue
        if len(families) > 1:
            split.append(f"{text[start:end]!r} in {' + '.join(sorted(str(f) for f in families.values()))}")
    return split


def squeezed(text):
    """The text without white space or bidi controls, composed."""
    return re.sub(r"[\s\u200e\u200f\u202a-\u202e\u2066-\u2069]+", "", unicodedata.normalize("NFC", text))


def read_back(expected, page_text):
    """Whether pdftotext gives the text: "yes", "reversed" (as pdftotext
    gives right-to-left text: its characters in visual order) or "no"."""
    if squeezed(expected) in squeezed(page_text):
        return "yes"
    return "reversed" if squeezed(expected)[::-1] in squeezed(page_text) else "no"


def missing_glyphs(runs, expected):
    """How many missing-glyph boxes (glyph 0) the lines that show part of
    `expected` draw."""
    return sum(r["glyphs"].count(0) for line in lines_of(runs)
               if "".join(r["text"] for r in line).strip() and
               squeezed("".join(r["text"] for r in line)) in squeezed(expected) for r in line)


def check_page(icu, faces, runs, expected):
    """(first difference or None, split clusters) for the text drawn on one
    page: its lines that show part of `expected`."""
    lines = [line for line in lines_of(runs)
             if "".join(r["text"] for r in line).strip() and
             squeezed("".join(r["text"] for r in line)) in squeezed(expected)]
    drawn = "".join(r["text"] for line in lines for r in line)
    if squeezed(drawn) != squeezed(expected):
        return f"drawn {drawn!r}, not {expected!r}", []
    difference, split = None, []
    for line in lines:
        split += split_clusters(icu, line)
        for stretch in stretches(icu, line):
            if difference is None:
                difference = compare_stretch(faces, stretch)
    return difference, split


# ---------------------------------------------------------------- outputs

def pixels_digest(png):
    from PIL import Image  # noqa: PLC0415
    image = Image.open(io.BytesIO(png))
    digests = []
    for frame in range(getattr(image, "n_frames", 1)):
        image.seek(frame)
        digests.append(hashlib.sha1(f"{image.mode} {image.size}".encode() + image.tobytes()).hexdigest())
    return " ".join(digests)


def pdf_pages(pdf, folder):
    """Per page of a PDF: (pdftotext's text, pixel digest at 36 dpi)."""
    path = pathlib.Path(folder) / "out.pdf"
    path.write_bytes(pdf)
    text = subprocess.run(["pdftotext", str(path), "-"], capture_output=True, text=True, check=True).stdout
    pages = text.split("\f")
    for old in pathlib.Path(folder).glob("page-*.png"):
        old.unlink()
    subprocess.run(["pdftoppm", "-r", "36", "-png", str(path), str(pathlib.Path(folder) / "page")], check=True)
    images = sorted(pathlib.Path(folder).glob("page-*.png"), key=lambda p: int(p.stem.split("-")[1]))
    return [(pages[i] if i < len(pages) else "", pixels_digest(image.read_bytes())) for i, image in enumerate(images)]


def plain(value):
    """A text layout record as plain values."""
    if isinstance(value, (tuple, list)):
        return [plain(v) for v in value]
    if isinstance(value, (str, int, float, bool)) or value is None:
        return value
    return {name: plain(getattr(value, name)) for name in dir(value)
            if not name.startswith("_") and not callable(getattr(value, name))}


def member_outputs(quarn, data, folder):
    """A digest of each rendering member's output for the deck."""
    deck = quarn.Presentation.from_bytes(data)
    digest = lambda value: hashlib.sha1(repr(value).encode()).hexdigest()  # noqa: E731
    images = lambda outputs: [pixels_digest(bytes(image)) for image in outputs]  # noqa: E731
    members = {
        "to_pdf": lambda: pdf_pages(deck.to_pdf(), folder),
        "to_pdfa": lambda: pdf_pages(deck.to_pdfa(), folder),
        "to_notes_pdf": lambda: pdf_pages(deck.to_notes_pdf(), folder),
        "to_handout_pdf": lambda: pdf_pages(deck.to_handout_pdf(), folder),
        "render_all_slides": lambda: images(deck.render_all_slides(DPI)),
        "render_slide_to_png": lambda: images([deck.render_slide_to_png(0, DPI)]),
        "render_slides png": lambda: images(deck.render_slides(dpi=DPI, format="png")),
        "render_slides jpeg": lambda: images(deck.render_slides(dpi=DPI, format="jpeg")),
        "render_slides tiff": lambda: images([deck.render_slides(dpi=DPI, format="tiff")]),
        "render_all_notes": lambda: images(deck.render_all_notes(DPI)),
        "render_all_handouts": lambda: images(deck.render_all_handouts(6, DPI)),
        "text_layout": lambda: plain(deck.text_layout()),
    }
    out = {}
    for name, member in members.items():
        try:
            out[name] = digest(member())
        except Exception as error:  # noqa: BLE001 - a refusal is an output too
            out[name] = f"{type(error).__name__}: {error}"
    return out


def measure(extension, only=None):
    """Everything one build draws, as plain values."""
    quarn, testing = load_quarn(extension)
    icu = Icu()
    cases, members = {}, {}
    with tempfile.TemporaryDirectory(prefix="shaping-check-") as folder:
        faces = Faces(testing, folder)
        for kind in KINDS:
            entries = [(group, k, text) for k_, group, texts in GROUPS if k_ == kind
                       for k, text in enumerate(texts) if only is None or group in only]
            if not entries:
                continue
            texts = [text for _, _, text in entries]
            for place in PLACES:
                data, pages = build_deck(quarn, place, texts)
                faces.add(data, pages)
                runs = testing.drawn_glyph_runs(data, pages)
                deck = quarn.Presentation.from_bytes(data)
                pngs = deck.render_all_notes(DPI) if pages == "notes" else deck.render_all_slides(DPI)
                pdf = pdf_pages(deck.to_notes_pdf() if pages == "notes" else deck.to_pdf(), folder)
                for index, (group, k, text) in enumerate(entries):
                    expected = shown(place, text.text)
                    difference, split = check_page(icu, faces, runs[index], expected)
                    page_text, pdf_pixels = pdf[index] if index < len(pdf) else ("", "")
                    cases[f"{group}|{k}|{place}"] = {
                        "group": group, "kind": kind, "text": text.text, "place": place,
                        "difference": difference, "split": split,
                        "missing": missing_glyphs(runs[index], expected),
                        "png": pixels_digest(bytes(pngs[index])), "pdf_pixels": pdf_pixels,
                        "pdftotext": page_text, "read_back": read_back(expected, page_text),
                    }
                members[f"{kind}|{place}"] = member_outputs(quarn, data, folder)
    return {"cases": cases, "members": members}


# ---------------------------------------------------------------- reports

def by_group(cases):
    """{(group, place): [cases]} in table order."""
    table = {}
    for case in cases.values():
        table.setdefault((case["group"], case["place"]), []).append(case)
    return table


def verdict(cases):
    if any(c["difference"] for c in cases):
        return "differs" + (" +split" if any(c["split"] for c in cases) else "")
    return "split" if any(c["split"] for c in cases) else "match"


def print_table(header, rows):
    widths = [max(len(str(r[i])) for r in [header, *rows]) for i in range(len(header))]
    for row in [header, ["-" * w for w in widths], *rows]:
        print("  ".join(str(cell).ljust(w) for cell, w in zip(row, widths)).rstrip())


def report_one(result):
    table = by_group(result["cases"])
    groups = list(dict.fromkeys(g for _, g, _ in GROUPS if any((g, p) in table for p in PLACES)))
    kind_of = {g: k for k, g, _ in GROUPS}
    rows = [[kind_of[g], g] + [verdict(table[g, p]) for p in PLACES] for g in groups]
    print("Glyphs against HarfBuzz (match; differs: a stretch's glyphs differ; split: a grapheme cluster in two faces)")
    print_table(["kind", "group", *PLACES], rows)
    print()
    for place in PLACES:
        failing = [g for g in groups if kind_of[g] == "script" and verdict(table[g, place]) != "match"]
        print(f"{place}: {len(failing)} of {sum(kind_of[g] == 'script' for g in groups)} scripts differ"
              + (f" ({', '.join(failing)})" if failing else ""))
    print("\nFirst differences:")
    for case in result["cases"].values():
        if case["difference"] or case["split"]:
            print(f"  {case['group']} / {case['place']}: {case['difference'] or 'glyphs match'}"
                  + (f"; split clusters: {', '.join(case['split'])}" if case["split"] else ""))
    unread = [c for c in result["cases"].values() if c["read_back"] != "yes"]
    if unread:
        print("\npdftotext does not read the text back:")
        for case in unread:
            print(f"  {case['group']} / {case['place']}: {case['read_back']}: {case['text']!r} -> "
                  f"{case['pdftotext'].strip()!r}")


SYMBOLS = {"match": "=", "differs": "x", "split": "s", "differs +split": "xs"}


def report_two(before, after):
    old, new = by_group(before["cases"]), by_group(after["cases"])
    kind_of = {g: k for k, g, _ in GROUPS}
    groups = list(dict.fromkeys(g for g, _ in old))
    fields = (("png", "png"), ("pdf_pixels", "pdf"), ("pdftotext", "text"))
    rows, moved, away = [], [], []
    for group in groups:
        row = [kind_of[group], group]
        for place in PLACES:
            a, b = old.get((group, place), []), new.get((group, place), [])
            if not a or not b:
                row.append("-")
                continue
            changed = [name for field, name in fields if [c[field] for c in a] != [c[field] for c in b]]
            row.append(f"{SYMBOLS[verdict(a)]}>{SYMBOLS[verdict(b)]} " + ("+".join(changed) or "same"))
            if changed and kind_of[group] == "control":
                moved.append(f"{group} / {place}")
            elif changed and verdict(b) != "match":
                away.append(f"{group} / {place}")
        rows.append(row)
    print("Per text group and place: glyphs against HarfBuzz before > after (= match, x a stretch differs,")
    print("s a grapheme cluster drawn in two faces), then what changed between the builds on those pages")
    print("(png: the PNG's pixels, pdf: the to_pdf page's pixels, text: its pdftotext; same: none)")
    print_table(["kind", "group", *PLACES], rows)
    for place in PLACES:
        scripts = [g for g in groups if kind_of[g] == "script"]
        counts = [sum(verdict(results[g, place]) != "match" for g in scripts if (g, place) in results)
                  for results in (old, new)]
        print(f"{place}: scripts that differ from HarfBuzz {counts[0]} before, {counts[1]} after, of {len(scripts)}")
    print("\nRendering members whose output differs between the builds, per deck:")
    for key, outputs in before["members"].items():
        other = after["members"].get(key, {})
        differ = [name for name, value in outputs.items() if other.get(name) != value]
        print(f"  {key.replace('|', ' / ')}: {', '.join(differ) if differ else 'all identical'}")
    print("\nMissing glyphs drawn (glyph 0), before > after, per text group, summed over the places:")
    for group in groups:
        counts = [sum(c.get("missing", 0) for (g, _), cs in results.items() if g == group for c in cs)
                  for results in (old, new)]
        if any(counts):
            print(f"  {group}: {counts[0]} > {counts[1]}")
    print("\nControls changed: " + (", ".join(moved) if moved else "none (identical)"))
    print("Changed but still not HarfBuzz's glyphs after: " + (", ".join(away) if away else "none"))
    print("\nAfter, first differences:")
    for case in after["cases"].values():
        if case["difference"] or case["split"]:
            print(f"  {case['group']} / {case['place']}: {case['difference'] or 'glyphs match'}"
                  + (f"; split clusters: {', '.join(case['split'])}" if case["split"] else ""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--extension", action="append", default=[],
                        help="a built _quarn.abi3.so, _quarn_testing.abi3.so beside it (once or twice)")
    parser.add_argument("--group", action="append", help="only these text groups")
    parser.add_argument("--json", help="write the measurements of one build here (used by the runs of two)")
    args = parser.parse_args()
    if len(args.extension) > 2:
        parser.error("at most two extensions")
    if args.json or len(args.extension) < 2:
        result = measure(args.extension[0] if args.extension else None, args.group)
        if args.json:
            pathlib.Path(args.json).write_text(json.dumps(result, ensure_ascii=False))
        else:
            report_one(result)
        return
    results = []
    with tempfile.TemporaryDirectory(prefix="shaping-check-") as folder:
        for k, extension in enumerate(args.extension):
            out = pathlib.Path(folder) / f"{k}.json"
            command = [sys.executable, __file__, "--extension", extension, "--json", str(out)]
            for group in args.group or []:
                command += ["--group", group]
            subprocess.run(command, check=True)
            results.append(json.loads(out.read_text()))
    report_two(*results)


if __name__ == "__main__":
    main()
