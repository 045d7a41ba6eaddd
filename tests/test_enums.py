import copy
import enum
import importlib
import os
import pathlib
import pickle
import xml.etree.ElementTree as ET

import pytest

from quarn.enum import chart, dml, lang, shapes, text

# Classes the compiled core looks up by name, with their module.
LOOKED_UP = [
    (dml, "MSO_COLOR_TYPE"),
    (dml, "MSO_THEME_COLOR"),
    (dml, "MSO_LINE_DASH_STYLE"),
    (dml, "MSO_ARROWHEAD_WIDTH"),
    (dml, "MSO_ARROWHEAD_LENGTH"),
    (dml, "MSO_ARROWHEAD_STYLE"),
    (dml, "MSO_PATTERN_TYPE"),
    (dml, "MSO_FILL_TYPE"),
    (text, "MSO_VERTICAL_ANCHOR"),
    (text, "MSO_TEXT_UNDERLINE_TYPE"),
    (text, "MSO_AUTO_SIZE"),
    (text, "PP_PARAGRAPH_ALIGNMENT"),
    (shapes, "MSO_SHAPE"),
    (shapes, "MSO_SHAPE_TYPE"),
    (shapes, "PP_PLACEHOLDER"),
    (shapes, "MSO_CONNECTOR"),
    (lang, "MSO_LANGUAGE_ID"),
    (chart, "XL_CHART_TYPE"),
]
ALL_CLASSES = [getattr(module, name) for module, name in LOOKED_UP]


@pytest.mark.parametrize("module, name", LOOKED_UP)
def test_classes_are_int_enums_of_their_module(module, name):
    cls = getattr(module, name)
    assert issubclass(cls, enum.IntEnum)
    assert cls.__name__ == name and cls.__module__ == module.__name__
    assert name in module.__all__
    assert cls.__doc__
    # Reachable through the import system by dotted name, as the core does it.
    assert getattr(importlib.import_module(module.__name__), name) is cls


@pytest.mark.parametrize("cls", ALL_CLASSES, ids=lambda c: c.__name__)
def test_members_are_called_by_value_and_round_trip_their_xml(cls):
    tokens = set()
    for member in cls:
        assert cls(int(member)) is member
        assert member == int(member)
        if member.xml_value is None:
            continue
        assert isinstance(member.xml_value, str) and member.xml_value
        assert member.xml_value not in tokens
        tokens.add(member.xml_value)
        assert cls.from_xml(member.xml_value) is member
        assert cls.to_xml(int(member)) == member.xml_value


@pytest.mark.parametrize("cls", ALL_CLASSES, ids=lambda c: c.__name__)
def test_unknown_values_and_tokens_are_refused(cls):
    with pytest.raises(ValueError):
        cls(123456)
    for bad in ("", "no such token", None, 1):
        with pytest.raises(ValueError, match=f"not an XML value of {cls.__name__}"):
            cls.from_xml(bad)


@pytest.mark.parametrize(
    "cls, values_and_tokens",
    [
        # Values the core exchanges with the document, and their tokens.
        (text.MSO_VERTICAL_ANCHOR, {1: "t", 3: "ctr", 4: "b", 6: "just", 7: "dist"}),
        (text.MSO_AUTO_SIZE, {0: "noAutofit", 1: "spAutoFit", 2: "normAutofit"}),
        (text.PP_PARAGRAPH_ALIGNMENT,
         {1: "l", 2: "ctr", 3: "r", 4: "just", 5: "dist", 6: "thaiDist", 7: "justLow"}),
        (text.MSO_TEXT_UNDERLINE_TYPE,
         {0: "none", 1: "words", 2: "sng", 3: "dbl", 4: "heavy", 5: "dotted", 6: "dottedHeavy",
          7: "dash", 8: "dashHeavy", 9: "dashLong", 10: "dashLongHeavy", 11: "dotDash",
          12: "dotDashHeavy", 13: "dotDotDash", 14: "dotDotDashHeavy", 15: "wavy",
          16: "wavyHeavy", 17: "wavyDbl"}),
        (dml.MSO_THEME_COLOR,
         {0: None, 1: "dk1", 2: "lt1", 3: "dk2", 4: "lt2", 5: "accent1", 6: "accent2",
          7: "accent3", 8: "accent4", 9: "accent5", 10: "accent6", 11: "hlink",
          12: "folHlink", 13: "tx1", 14: "bg1", 15: "tx2", 16: "bg2"}),
        (dml.MSO_COLOR_TYPE, {1: "srgbClr", 2: "schemeClr", 102: "prstClr", 104: "sysClr"}),
        (dml.MSO_FILL_TYPE, {1: "solidFill", 2: "pattFill", 3: "gradFill", 5: "noFill", 6: "blipFill"}),
        (dml.MSO_LINE_DASH_STYLE,
         {-2: None, 1: "solid", 2: "sysDash", 3: "sysDot", 4: "dash", 5: "dashDot",
          6: "lgDashDotDot", 7: "lgDash", 8: "lgDashDot", 12: "sysDashDot", 13: "dot",
          14: "sysDashDotDot"}),
        (dml.MSO_ARROWHEAD_STYLE,
         {1: "none", 2: "triangle", 3: "arrow", 4: "stealth", 5: "diamond", 6: "oval"}),
        (dml.MSO_ARROWHEAD_WIDTH, {1: "sm", 2: "med", 3: "lg"}),
        (dml.MSO_ARROWHEAD_LENGTH, {1: "sm", 2: "med", 3: "lg"}),
        (shapes.MSO_CONNECTOR, {1: "line", 2: "bentConnector3", 3: "curvedConnector3"}),
        (shapes.MSO_SHAPE_TYPE,
         {1: None, 3: None, 5: None, 6: None, 7: None, 9: None, 10: None, 13: None,
          14: None, 16: None, 17: None, 19: None}),
        (chart.XL_CHART_TYPE,
         {v: None for v in (1, 4, 5, 51, 52, 53, 57, 58, 59, 63, 64, 65, 66, 67, 69, 74, 76, 77, 80, 81, -4120)}),
    ],
    ids=lambda x: getattr(x, "__name__", ""),
)
def test_exact_value_tables(cls, values_and_tokens):
    assert {int(m): m.xml_value for m in cls} == values_and_tokens


def test_pattern_values_are_positions_in_the_preset_list():
    pattern = dml.MSO_PATTERN_TYPE
    assert len([m for m in pattern if m.xml_value]) == 54
    assert pattern.from_xml("pct5") == 1
    assert pattern.from_xml("dkHorz") == 13
    assert pattern.from_xml("horz") == 49
    assert pattern.from_xml("diagCross") == 54
    assert pattern.MIXED == -2 and pattern.MIXED.xml_value is None
    assert sorted(int(m) for m in pattern if m.xml_value) == list(range(1, 55))


def test_placeholder_types_cover_every_ph_type():
    tokens = {"title", "body", "ctrTitle", "subTitle", "dt", "sldNum", "ftr", "hdr", "obj",
              "chart", "tbl", "clipArt", "dgm", "media", "sldImg", "pic", "vertTitle",
              "vertBody", "vertObj"}
    assert {m.xml_value for m in shapes.PP_PLACEHOLDER} == tokens
    assert shapes.PP_PLACEHOLDER.from_xml("obj") is shapes.PP_PLACEHOLDER.OBJECT


def test_aliases_named_in_messages():
    assert text.MSO_ANCHOR is text.MSO_VERTICAL_ANCHOR
    assert text.PP_ALIGN is text.PP_PARAGRAPH_ALIGNMENT
    assert text.MSO_UNDERLINE is text.MSO_TEXT_UNDERLINE_TYPE
    assert dml.MSO_LINE_DASH_STYLE.DASH_STYLE_MIXED == -2


def test_xml_tokens_are_case_sensitive():
    assert shapes.MSO_SHAPE.from_xml("roundRect") is shapes.MSO_SHAPE.ROUNDED_RECTANGLE
    with pytest.raises(ValueError):
        shapes.MSO_SHAPE.from_xml("roundrect")


def test_to_xml_refuses_members_without_token():
    with pytest.raises(ValueError, match="has no XML value"):
        dml.MSO_THEME_COLOR.to_xml(0)
    with pytest.raises(ValueError):
        dml.MSO_THEME_COLOR.to_xml(99)


@pytest.mark.parametrize("member", [shapes.MSO_SHAPE.RECTANGLE, text.PP_ALIGN.CENTER, dml.MSO_THEME_COLOR.ACCENT_1])
def test_members_survive_copy_and_pickle(member):
    assert pickle.loads(pickle.dumps(member)) is member
    assert copy.deepcopy(member) is member


def _shared_data_dir():
    configured = os.environ.get("QUARN_SHARED_DATA_DIR")
    if configured:
        return pathlib.Path(configured)
    return pathlib.Path(__file__).resolve().parents[2] / "shared" / "data"


def _preset_names():
    path = _shared_data_dir() / "ooxml" / "presetShapeDefinitions.xml"
    if not path.is_file():
        pytest.skip(f"preset shape definitions not found at {path}")
    return [child.tag for child in ET.parse(path).getroot()]


def test_mso_shape_covers_exactly_the_preset_geometries():
    listed = _preset_names()
    # The definitions file stores upArrow's geometry under a second
    # upDownArrow entry; upArrow is a preset all the same.
    assert listed.count("upDownArrow") == 2 and "upArrow" not in listed
    presets = set(listed) | {"upArrow"}
    assert len(presets) == 187
    members = list(shapes.MSO_SHAPE)
    assert len(members) == 187
    assert {m.xml_value for m in members} == presets


@pytest.mark.parametrize(
    "member, prst",
    [
        (shapes.MSO_SHAPE.RECTANGLE, "rect"),
        (shapes.MSO_SHAPE.ROUNDED_RECTANGLE, "roundRect"),
        (shapes.MSO_SHAPE.OVAL, "ellipse"),
        (shapes.MSO_SHAPE.ISOSCELES_TRIANGLE, "triangle"),
        (shapes.MSO_SHAPE.PENTAGON, "homePlate"),
        (shapes.MSO_SHAPE.REGULAR_PENTAGON, "pentagon"),
        (shapes.MSO_SHAPE.UP_ARROW, "upArrow"),
        (shapes.MSO_SHAPE.CROSS, "plus"),
    ],
)
def test_well_known_presets(member, prst):
    assert member.xml_value == prst
    assert shapes.MSO_SHAPE(int(member)).xml_value == prst
    assert shapes.MSO_AUTO_SHAPE_TYPE is shapes.MSO_SHAPE


@pytest.mark.parametrize(
    "tag, member",
    [
        ("en-US", lang.MSO_LANGUAGE_ID.ENGLISH_US),
        ("en-us", lang.MSO_LANGUAGE_ID.ENGLISH_US),
        ("fr-FR", lang.MSO_LANGUAGE_ID.FRENCH),
        ("de-DE", lang.MSO_LANGUAGE_ID.GERMAN),
        ("ja-JP", lang.MSO_LANGUAGE_ID.JAPANESE),
        ("zh-CN", lang.MSO_LANGUAGE_ID.CHINESE_SIMPLIFIED),
        ("es-ES", lang.MSO_LANGUAGE_ID.SPANISH_MODERN_SORT),
        (None, None),
        ("x-unknown", None),
        ("", None),
    ],
)
def test_language_from_tag(tag, member):
    assert lang._from_tag(tag) is member


@pytest.mark.parametrize(
    "value, tag",
    [
        (lang.MSO_LANGUAGE_ID.ENGLISH_US, "en-US"),
        (1033, "en-US"),
        (2057, "en-GB"),
        ("EN-gb", "en-GB"),
        (None, None),
    ],
)
def test_language_to_tag(value, tag):
    assert lang._to_tag(value) == tag


@pytest.mark.parametrize(
    "value, error",
    [(5, ValueError), ("xx-XX", ValueError), (True, TypeError), (1033.0, TypeError), (b"en-US", TypeError)],
)
def test_language_to_tag_refuses(value, error):
    with pytest.raises(error):
        lang._to_tag(value)


def test_language_tags_round_trip():
    for member in lang.MSO_LANGUAGE_ID:
        assert lang._from_tag(lang._to_tag(member)) is member


def test_language_from_tag_refuses_non_text():
    with pytest.raises(TypeError):
        lang._from_tag(1033)
