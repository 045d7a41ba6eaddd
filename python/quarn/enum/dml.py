"""DrawingML enumerations: colour kinds, theme colours, fills, patterns,
line dashes and arrowheads."""

from __future__ import annotations

from quarn.enum.base import build_enum, rows

__all__ = [
    "MSO_COLOR_TYPE",
    "MSO_THEME_COLOR",
    "MSO_THEME_COLOR_INDEX",
    "MSO_FILL_TYPE",
    "MSO_FILL",
    "MSO_PATTERN_TYPE",
    "MSO_PATTERN",
    "MSO_LINE_DASH_STYLE",
    "MSO_LINE",
    "MSO_ARROWHEAD_STYLE",
    "MSO_ARROWHEAD_WIDTH",
    "MSO_ARROWHEAD_LENGTH",
]

MSO_COLOR_TYPE = build_enum(
    "MSO_COLOR_TYPE",
    __name__,
    rows("""
    RGB       1 srgbClr
    SCHEME    2 schemeClr
    PRESET  102 prstClr
    SYSTEM  104 sysClr
    """),
    """How a colour is given; ``xml_value`` is the local name of the colour
    element.""",
)

MSO_THEME_COLOR = build_enum(
    "MSO_THEME_COLOR",
    __name__,
    rows("""
    NOT_THEME_COLOR      0
    DARK_1               1 dk1
    LIGHT_1              2 lt1
    DARK_2               3 dk2
    LIGHT_2              4 lt2
    ACCENT_1             5 accent1
    ACCENT_2             6 accent2
    ACCENT_3             7 accent3
    ACCENT_4             8 accent4
    ACCENT_5             9 accent5
    ACCENT_6            10 accent6
    HYPERLINK           11 hlink
    FOLLOWED_HYPERLINK  12 folHlink
    TEXT_1              13 tx1
    BACKGROUND_1        14 bg1
    TEXT_2              15 tx2
    BACKGROUND_2        16 bg2
    """),
    """A colour of the theme's colour scheme; ``xml_value`` is the ``val`` of
    ``a:schemeClr``. NOT_THEME_COLOR is what a colour given directly (RGB,
    preset or system) reports.""",
)
MSO_THEME_COLOR_INDEX = MSO_THEME_COLOR

MSO_FILL_TYPE = build_enum(
    "MSO_FILL_TYPE",
    __name__,
    rows("""
    SOLID        1 solidFill
    PATTERNED    2 pattFill
    GRADIENT     3 gradFill
    BACKGROUND   5 noFill
    PICTURE      6 blipFill
    """),
    """The kind of a fill; ``xml_value`` is the local name of the fill
    element. BACKGROUND is no fill: what lies behind shows through.""",
)
MSO_FILL = MSO_FILL_TYPE

# Values are the 1-based positions of the tokens in this list; MIXED stands
# for a selection of differing patterns and is never written.
_PATTERNS = """
PERCENT_5 pct5
PERCENT_10 pct10
PERCENT_20 pct20
PERCENT_25 pct25
PERCENT_30 pct30
PERCENT_40 pct40
PERCENT_50 pct50
PERCENT_60 pct60
PERCENT_70 pct70
PERCENT_75 pct75
PERCENT_80 pct80
PERCENT_90 pct90
DARK_HORIZONTAL dkHorz
DARK_VERTICAL dkVert
DARK_DOWNWARD_DIAGONAL dkDnDiag
DARK_UPWARD_DIAGONAL dkUpDiag
SMALL_CHECKER_BOARD smCheck
TRELLIS trellis
LIGHT_HORIZONTAL ltHorz
LIGHT_VERTICAL ltVert
LIGHT_DOWNWARD_DIAGONAL ltDnDiag
LIGHT_UPWARD_DIAGONAL ltUpDiag
SMALL_GRID smGrid
DOTTED_DIAMOND dotDmnd
WIDE_DOWNWARD_DIAGONAL wdDnDiag
WIDE_UPWARD_DIAGONAL wdUpDiag
DASHED_UPWARD_DIAGONAL dashUpDiag
DASHED_DOWNWARD_DIAGONAL dashDnDiag
NARROW_VERTICAL narVert
NARROW_HORIZONTAL narHorz
DASHED_VERTICAL dashVert
DASHED_HORIZONTAL dashHorz
LARGE_CONFETTI lgConfetti
LARGE_GRID lgGrid
HORIZONTAL_BRICK horzBrick
LARGE_CHECKER_BOARD lgCheck
SMALL_CONFETTI smConfetti
ZIG_ZAG zigZag
SOLID_DIAMOND solidDmnd
DIAGONAL_BRICK diagBrick
OUTLINED_DIAMOND openDmnd
PLAID plaid
SPHERE sphere
WEAVE weave
DOTTED_GRID dotGrid
DIVOT divot
SHINGLE shingle
WAVE wave
HORIZONTAL horz
VERTICAL vert
CROSS cross
DOWNWARD_DIAGONAL dnDiag
UPWARD_DIAGONAL upDiag
DIAGONAL_CROSS diagCross
"""

MSO_PATTERN_TYPE = build_enum(
    "MSO_PATTERN_TYPE",
    __name__,
    [("MIXED", -2, None)]
    + [
        (name, position, token)
        for position, (name, token) in enumerate(
            (line.split() for line in _PATTERNS.strip().splitlines()), start=1
        )
    ],
    """A preset fill pattern; ``xml_value`` is the ``prst`` of
    ``a:pattFill``.""",
)
MSO_PATTERN = MSO_PATTERN_TYPE

MSO_LINE_DASH_STYLE = build_enum(
    "MSO_LINE_DASH_STYLE",
    __name__,
    rows("""
    DASH_STYLE_MIXED   -2
    SOLID               1 solid
    SQUARE_DOT          2 sysDash
    ROUND_DOT           3 sysDot
    DASH                4 dash
    DASH_DOT            5 dashDot
    DASH_DOT_DOT        6 lgDashDotDot
    LONG_DASH           7 lgDash
    LONG_DASH_DOT       8 lgDashDot
    SYSTEM_DASH_DOT    12 sysDashDot
    DOT                13 dot
    SYSTEM_DASH_DOT_DOT 14 sysDashDotDot
    """),
    """The preset dash of a line; ``xml_value`` is the ``val`` of
    ``a:prstDash``. DASH_STYLE_MIXED stands for differing dashes and is
    never written.""",
)
MSO_LINE = MSO_LINE_DASH_STYLE

MSO_ARROWHEAD_STYLE = build_enum(
    "MSO_ARROWHEAD_STYLE",
    __name__,
    rows("""
    NONE      1 none
    TRIANGLE  2 triangle
    OPEN      3 arrow
    STEALTH   4 stealth
    DIAMOND   5 diamond
    OVAL      6 oval
    """),
    """The shape of a line end; ``xml_value`` is the ``type`` of
    ``a:headEnd`` or ``a:tailEnd``.""",
)

MSO_ARROWHEAD_WIDTH = build_enum(
    "MSO_ARROWHEAD_WIDTH",
    __name__,
    rows("""
    NARROW  1 sm
    MEDIUM  2 med
    WIDE    3 lg
    """),
    "The width of a line end; ``xml_value`` is its ``w`` attribute.",
)

MSO_ARROWHEAD_LENGTH = build_enum(
    "MSO_ARROWHEAD_LENGTH",
    __name__,
    rows("""
    SHORT   1 sm
    MEDIUM  2 med
    LONG    3 lg
    """),
    "The length of a line end; ``xml_value`` is its ``len`` attribute.",
)
