"""Chart views from Python: type, categories, series and the legend."""

import math

import pytest

import quarn
from test_presentation_corpus import CORPUS

TEMPLATES = [
    # deck, chart type, categories, series, legend (present, position, overlay)
    ("example-bar-chart-template.pptx", 57, ("1st Qtr", "2nd Qtr", "3rd Qtr", "4th Qtr"),
     [("Sales", [8.2, 3.2, 1.4, 1.2])], (True, "r", False)),
    ("example-pie-chart-template.pptx", 5, ("1st Qtr", "2nd Qtr", "3rd Qtr", "4th Qtr"),
     [("Sales", [8.2, 3.2, 1.4, 1.2])], (True, "r", False)),
]


def chart_of(deck):
    path = CORPUS / deck
    if not path.exists():
        pytest.skip("no corpus")
    p = quarn.Presentation(str(path))
    charts = [s.chart for s in p.slides[0].shapes if s.has_chart]
    assert len(charts) == 1
    return p, charts[0]


@pytest.mark.parametrize("deck,kind,categories,series,legend", TEMPLATES)
def test_reads_the_chart_part(deck, kind, categories, series, legend):
    _, chart = chart_of(deck)
    assert chart.chart_type == kind
    assert chart.categories == categories
    got = chart.series
    assert isinstance(got, tuple)
    assert [s.name for s in got] == [name for name, _ in series]
    for s, (_, values) in zip(got, series):
        assert all(math.isclose(a, b) for a, b in zip(s.values, values))
    assert (chart.has_legend, chart.legend_position, chart.legend_overlay) == legend


def test_charts_linked_to_an_outside_workbook_read():
    # stress021's charts point at an OLE object, not an embedded workbook:
    # reading needs the chart part alone, editing still needs the workbook.
    path = CORPUS / "stress021.pptx"
    if not path.exists():
        pytest.skip("no corpus")
    p = quarn.Presentation(str(path))
    chart = next(s for s in p.slides[28].shapes if s.has_chart).chart
    assert (chart.chart_type, chart.categories, chart.has_legend) == (None, ("0", "2", "4", "6", "8"), False)
    (series,) = chart.series
    assert series.values == pytest.approx([0, 0.5, 1, 1.3, 1.5])
    charts = [s.chart for slide in p.slides for s in slide.shapes if s.has_chart]
    assert charts and all(len(c.series) == 1 and c.has_legend is False for c in charts)
    before = p.to_bytes()
    with pytest.raises(quarn.PackageError, match="relationship rId2 has type .*oleObject"):
        chart.has_legend = True
    assert p.to_bytes() == before


def test_legend_setters_edit_and_save():
    from quarn import _quarn_testing as t

    p, chart = chart_of("example-bar-chart-template.pptx")
    before, revision = p.to_bytes(), t.document_revision(p)
    chart.has_legend = True  # already there: nothing published
    chart.legend_position = "r"
    assert (p.to_bytes(), t.document_revision(p)) == (before, revision)
    chart.legend_position = "tr"
    chart.legend_overlay = True
    assert (chart.legend_position, chart.legend_overlay) == ("tr", True)
    again = quarn.Presentation.from_bytes(p.to_bytes())
    reopened = [s.chart for s in again.slides[0].shapes if s.has_chart][0]
    assert (reopened.has_legend, reopened.legend_position, reopened.legend_overlay) == (True, "tr", True)
    chart.has_legend = False
    assert chart.has_legend is False
    # Position and overlay of a chart without a legend change nothing.
    chart.legend_position = "b"
    chart.legend_overlay = False
    assert chart.has_legend is False
    chart.has_legend = True
    assert (chart.legend_position, chart.legend_overlay) == ("r", False)


@pytest.mark.parametrize("member,value,error,message", [
    ("has_legend", 1, TypeError, "has_legend requires bool"),
    ("legend_overlay", "yes", TypeError, "legend_overlay requires bool"),
    ("legend_position", "top", ValueError, "unknown legend position top"),
    ("legend_position", 3, TypeError, "legend_position requires str"),
])
def test_legend_setter_refusals(member, value, error, message):
    p, chart = chart_of("example-bar-chart-template.pptx")
    before = p.to_bytes()
    with pytest.raises(error, match=message):
        setattr(chart, member, value)
    assert p.to_bytes() == before


class Data:
    """A chart data object: `_data()` gives (categories, series, number format)."""

    def __init__(self, result):
        self.result = result

    def _data(self):
        return self.result


def test_replace_data_rewrites_chart_and_workbook():
    from quarn import _quarn_testing as t

    p, chart = chart_of("example-bar-chart-template.pptx")
    before, revision = p.to_bytes(), t.document_revision(p)
    chart.replace_data(Data((chart.categories, [(s.name, s.values) for s in chart.series], None)))
    # The chart's own data publish nothing.
    assert (p.to_bytes(), t.document_revision(p)) == (before, revision)
    chart.replace_data(Data((["Mon", "Tue", "Wed"], [("Turnover", [1, 2.5, 3]), ("Margin", (4, 5, 6))], "0.0")))
    assert t.document_revision(p) == revision + 1
    assert chart.categories == ("Mon", "Tue", "Wed")
    assert [(s.name, s.values) for s in chart.series] == [("Turnover", [1, 2.5, 3]), ("Margin", [4, 5, 6])]
    reopened = quarn.Presentation.from_bytes(p.to_bytes())
    again = [s.chart for s in reopened.slides[0].shapes if s.has_chart][0]
    assert again.categories == ("Mon", "Tue", "Wed")
    assert again.chart_type == 57


@pytest.mark.parametrize("result,error,message", [
    (["a"], TypeError, "'list' object is not an instance of 'tuple'"),
    (("a", "b", "c", "d"), ValueError, "expected tuple of length 3, but got tuple of length 4"),
    (("abc", [("s", [1, 2, 3])], None), TypeError, "single str"),
    ((["a"], [["s", [1]]], None), TypeError, "'list' object is not an instance of 'tuple'"),
    ((["a"], [("s", ["x"])], None), TypeError, "must be real number"),
    (([1], [("s", [1])], None), TypeError, "'int' object is not an instance of 'str'"),
    ((["a"], [("s", [1])], 5), TypeError, "'int' object is not an instance of 'str'"),
    ((["a", "b"], [("s", [1])], None), quarn.QuarnError, "series s has 1 values for 2 categories"),
    ((["a", "b", "c", "d", "e", "f", "g"], [("s", [1] * 7)], None), quarn.QuarnError,
     "expanded chart range would overwrite unrelated cell B8"),
])
def test_replace_data_refusals(result, error, message):
    p, chart = chart_of("example-bar-chart-template.pptx")
    before = p.to_bytes()
    with pytest.raises(error, match=message):
        chart.replace_data(Data(result))
    assert p.to_bytes() == before


KINDS = [
    # XL_CHART_TYPE value, series count, categories
    (51, 2, ["East", "West", "North"]),
    (65, 2, ["East", "West", "North"]),
    (5, 1, ["East", "West", "North"]),
    (-4120, 1, ["East", "West", "North"]),
    (1, 2, ["East", "West", "North"]),
    (74, 2, ["1", "2.5", "1000"]),
    (81, 2, ["East", "West", "North"]),
]


def test_add_chart_every_kind_reads_back():
    p = quarn.Presentation()
    slide = p.slides.add_slide(p.slide_layouts[6])
    for kind, count, categories in KINDS:
        series = [(f"S{i}", [1.0 + i, 2.5, -3.0]) for i in range(count)]
        shape = slide.shapes.add_chart(kind, 0, 0, 4000000, 3000000, Data((categories, series, None)))
        assert shape.has_chart
        assert shape.name == f"Chart {shape.shape_id}"
        chart = shape.chart
        assert chart.chart_type == kind
        assert chart.categories == tuple(categories)
        assert [(s.name, s.values) for s in chart.series] == series
    again = quarn.Presentation.from_bytes(p.to_bytes())
    charts = [s.chart for s in again.slides[0].shapes if s.has_chart]
    assert [c.chart_type for c in charts] == [k for k, _, _ in KINDS]


@pytest.mark.parametrize("kind,width,result,error,message", [
    (True, 10, (["a"], [("s", [1])], None), TypeError, "chart type must be an XL_CHART_TYPE integer"),
    (4, 10, (["a"], [("s", [1])], None), ValueError, "unsupported XL_CHART_TYPE value 4"),
    (5, 10, (["a"], [("s", [1]), ("t", [2])], None), quarn.QuarnError,
     "pie and doughnut charts require exactly one series"),
    (51, 0, (["a"], [("s", [1])], None), quarn.QuarnError, "chart width and height must be positive"),
])
def test_add_chart_refusals(kind, width, result, error, message):
    p = quarn.Presentation()
    slide = p.slides.add_slide(p.slide_layouts[6])
    before = p.to_bytes()
    with pytest.raises(error, match=message):
        slide.shapes.add_chart(kind, 0, 0, width, 10, Data(result))
    assert p.to_bytes() == before
