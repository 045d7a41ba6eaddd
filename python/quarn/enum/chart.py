"""Chart enumerations."""

from __future__ import annotations

from quarn.enum.base import build_enum, rows

__all__ = ["XL_CHART_TYPE"]

# The chart kinds quarn writes (ShapeCollection.add_chart takes COLUMN_CLUSTERED,
# LINE_MARKERS, PIE, DOUGHNUT, AREA, XY_SCATTER_LINES and RADAR_MARKERS) and
# every kind Chart.chart_type can report, with Office's numbers.
XL_CHART_TYPE = build_enum(
    "XL_CHART_TYPE",
    __name__,
    rows("""
    AREA                          1
    LINE                          4
    PIE                           5
    COLUMN_CLUSTERED             51
    COLUMN_STACKED               52
    COLUMN_STACKED_100           53
    BAR_CLUSTERED                57
    BAR_STACKED                  58
    BAR_STACKED_100              59
    LINE_STACKED                 63
    LINE_STACKED_100             64
    LINE_MARKERS                 65
    LINE_MARKERS_STACKED         66
    LINE_MARKERS_STACKED_100     67
    PIE_EXPLODED                 69
    XY_SCATTER_LINES             74
    AREA_STACKED                 76
    AREA_STACKED_100             77
    DOUGHNUT_EXPLODED            80
    RADAR_MARKERS                81
    DOUGHNUT                  -4120
    """),
    "The type of a chart, as ``Chart.chart_type`` reports it.",
)
