"""Text enumerations: autofit, vertical anchor, paragraph alignment and
underline."""

from __future__ import annotations

from quarn.enum.base import build_enum, rows

__all__ = [
    "MSO_AUTO_SIZE",
    "MSO_VERTICAL_ANCHOR",
    "MSO_ANCHOR",
    "PP_PARAGRAPH_ALIGNMENT",
    "PP_ALIGN",
    "MSO_TEXT_UNDERLINE_TYPE",
    "MSO_UNDERLINE",
]

MSO_AUTO_SIZE = build_enum(
    "MSO_AUTO_SIZE",
    __name__,
    rows("""
    NONE                0 noAutofit
    SHAPE_TO_FIT_TEXT   1 spAutoFit
    TEXT_TO_FIT_SHAPE   2 normAutofit
    """),
    """How a text frame fits its text; ``xml_value`` is the local name of the
    autofit element of ``a:bodyPr``.""",
)

MSO_VERTICAL_ANCHOR = build_enum(
    "MSO_VERTICAL_ANCHOR",
    __name__,
    rows("""
    TOP          1 t
    MIDDLE       3 ctr
    BOTTOM       4 b
    JUSTIFIED    6 just
    DISTRIBUTED  7 dist
    """),
    """Where text sits vertically in its frame or cell; ``xml_value`` is the
    ``anchor`` attribute.""",
)
MSO_ANCHOR = MSO_VERTICAL_ANCHOR

PP_PARAGRAPH_ALIGNMENT = build_enum(
    "PP_PARAGRAPH_ALIGNMENT",
    __name__,
    rows("""
    LEFT             1 l
    CENTER           2 ctr
    RIGHT            3 r
    JUSTIFY          4 just
    DISTRIBUTE       5 dist
    THAI_DISTRIBUTE  6 thaiDist
    JUSTIFY_LOW      7 justLow
    """),
    """The horizontal alignment of a paragraph; ``xml_value`` is the
    ``algn`` attribute of ``a:pPr``.""",
)
PP_ALIGN = PP_PARAGRAPH_ALIGNMENT

# Font.underline reports NONE as False and SINGLE_LINE as True; the other
# members come back as themselves.
MSO_TEXT_UNDERLINE_TYPE = build_enum(
    "MSO_TEXT_UNDERLINE_TYPE",
    __name__,
    rows("""
    NONE                      0 none
    WORDS                     1 words
    SINGLE_LINE               2 sng
    DOUBLE_LINE               3 dbl
    HEAVY_LINE                4 heavy
    DOTTED_LINE               5 dotted
    DOTTED_HEAVY_LINE         6 dottedHeavy
    DASH_LINE                 7 dash
    DASH_HEAVY_LINE           8 dashHeavy
    DASH_LONG_LINE            9 dashLong
    DASH_LONG_HEAVY_LINE     10 dashLongHeavy
    DOT_DASH_LINE            11 dotDash
    DOT_DASH_HEAVY_LINE      12 dotDashHeavy
    DOT_DOT_DASH_LINE        13 dotDotDash
    DOT_DOT_DASH_HEAVY_LINE  14 dotDotDashHeavy
    WAVY_LINE                15 wavy
    WAVY_HEAVY_LINE          16 wavyHeavy
    WAVY_DOUBLE_LINE         17 wavyDbl
    """),
    """The underline of a run; ``xml_value`` is the ``u`` attribute of
    ``a:rPr``.""",
)
MSO_UNDERLINE = MSO_TEXT_UNDERLINE_TYPE
