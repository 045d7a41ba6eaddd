"""Gradient fills: the angle and path of the shade, the stop list with its
stop handles that keep naming their stops across appends, deletions and
other edits, stop colours, and staleness after the fill is replaced."""

import math
import re

import pytest

import quarn
from quarn.dml.color import RGBColor

from slide_decks import deck
from test_fill_format import GRADIENT, HSL, PATTERN, SOLID, one, revision_change, sp_pr
from test_table_format import make as make_table, tbl

HSL_STOPS = ('<a:gradFill><a:gsLst><a:gs pos="0"><a:hslClr hue="0" sat="0" lum="0"/></a:gs>'
             '<a:gs pos="100000"><a:srgbClr val="FFFFFF"/></a:gs></a:gsLst></a:gradFill>')
PATH = ('<a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="FF0000"/></a:gs>'
        '<a:gs pos="100000"><a:srgbClr val="0000FF"/></a:gs></a:gsLst>'
        '<a:path path="circle"><a:fillToRect l="1" t="2" r="3" b="4"/></a:path></a:gradFill>')


def gradient(sppr=GRADIENT):
    prs, shape = one(sppr)
    return prs, shape, shape.fill


def positions(stops):
    return [round(s.position, 5) for s in stops]


# ------------------------------------------------------------ angle and path

@pytest.mark.parametrize("ang, degrees", [(None, 0.0), (0, 0.0), (16200000, 90.0), (2700000, 315.0),
                                          (5400000, 270.0)])
def test_angle_reads_counter_clockwise(ang, degrees):
    lin = '<a:lin scaled="0"/>' if ang is None else f'<a:lin ang="{ang}"/>'
    _, _, fill = gradient(GRADIENT.replace('<a:lin ang="5400000" scaled="0"/>', lin))
    assert fill.gradient_angle == degrees


@pytest.mark.parametrize("degrees, ang", [(90, 16200000), (0, 0), (360, 0), (-90, 5400000), (45.5, 18870000),
                                          (450, 16200000), (-0.0, 0), (True, 21540000)])
def test_angle_writes(degrees, ang):
    prs, _, fill = gradient()
    fill.gradient_angle = degrees
    assert f'<a:lin ang="{ang}" scaled="0"/>' in sp_pr(prs)


def test_angle_refusals_come_in_order():
    prs, _, fill = gradient(PATH)
    for bad in (math.inf, -math.inf, math.nan):
        with pytest.raises(ValueError, match="gradient angle must be a finite number of degrees"):
            fill.gradient_angle = bad
    with pytest.raises(TypeError):
        fill.gradient_angle = "90"
    for action in (lambda: fill.gradient_angle, lambda: setattr(fill, "gradient_angle", 10)):
        with pytest.raises(ValueError, match="not a linear gradient"):
            action()


def test_the_builtin_gradient_and_the_no_change_rule():
    prs, shape = one()
    shape.fill.gradient()
    fill = shape.fill
    assert (fill.gradient_angle, fill.gradient_path) == (90.0, None)
    assert revision_change(prs, lambda: setattr(fill, "gradient_angle", 90)) == 0
    assert revision_change(prs, lambda: setattr(fill, "gradient_angle", 30)) == 1


@pytest.mark.parametrize("path", ["circle", "rect", "shape"])
def test_path_writes_replace_the_shade(path):
    prs, _, fill = gradient()
    fill.gradient_path = path
    assert fill.gradient_path == path
    assert (f'<a:path path="{path}"><a:fillToRect l="50000" t="50000" r="50000" b="50000"/></a:path>'
            in sp_pr(prs))
    with pytest.raises(ValueError, match="not a linear gradient"):
        fill.gradient_angle
    fill.gradient_path = None
    assert fill.gradient_angle == 0.0 and '<a:lin ang="0" scaled="0"/>' in sp_pr(prs)
    assert sp_pr(prs).count("<a:gs ") == 3  # stops stay


def test_path_reads_and_refusals():
    _, _, fill = gradient(PATH)
    assert fill.gradient_path == "circle"
    for bad, shown in (("Circle", '"Circle"'), ("diamond", '"diamond"'), ('a"b', r'"a\"b"')):
        with pytest.raises(ValueError) as caught:
            fill.gradient_path = bad
        assert str(caught.value) == f"gradient path must be circle, rect, shape, or None, got {shown}"
    with pytest.raises(TypeError) as caught:
        fill.gradient_path = 3
    assert any("value" in note for note in caught.value.__notes__)


@pytest.mark.parametrize("sppr, name", [(SOLID, "_SolidFill"), ("", "_NoneFill"), (PATTERN, "_PattFill"),
                                        ("<a:noFill/>", "_NoFill")])
def test_gradient_members_need_a_gradient(sppr, name):
    _, _, fill = gradient(sppr)
    message = f"fill type {name} is not a gradient, call .gradient\\(\\) first"
    for action in (lambda: fill.gradient_angle, lambda: fill.gradient_path, lambda: fill.gradient_stops,
                   lambda: setattr(fill, "gradient_angle", 1), lambda: setattr(fill, "gradient_path", "rect")):
        with pytest.raises(TypeError, match=message):
            action()


# ------------------------------------------------------------ stops

def test_stops_read_in_order():
    _, _, fill = gradient()
    stops = fill.gradient_stops
    assert len(stops) == 3
    assert positions(stops) == [0.0, 0.5, 1.0]
    assert [s.color.rgb for s in stops] == [RGBColor(255, 0, 0), RGBColor(0, 255, 0), RGBColor(0, 0, 255)]
    assert stops[-1].color.rgb == RGBColor(0, 0, 255)
    with pytest.raises(IndexError, match="gradient stop index out of range"):
        stops[3]
    with pytest.raises(TypeError) as caught:
        stops["0"]
    assert any("index" in note for note in caught.value.__notes__)


@pytest.mark.parametrize("position, index, colour, stored", [
    (0.5, 2, RGBColor(0, 255, 0), 50000),    # after the stop at the same place
    (0.0, 1, RGBColor(255, 0, 0), 0),
    (0.75, 2, RGBColor(0, 255, 0), 75000),
    (True, 3, RGBColor(0, 0, 255), 100000),
    (0.29, 1, RGBColor(255, 0, 0), 28999),   # truncated, not rounded
    (0.57, 2, RGBColor(0, 255, 0), 56999),
])
def test_append_places_and_colours_the_new_stop(position, index, colour, stored):
    prs, _, fill = gradient()
    stops = fill.gradient_stops
    before = list(stops)
    added = stops.append(position)
    assert len(stops) == 4
    assert stops[index].position == added.position == stored / 100000
    assert added.color.rgb == colour
    assert f'<a:gs pos="{stored}">' in sp_pr(prs)
    # The stops taken before still name theirs, at their new places.
    assert positions(before) == [0.0, 0.5, 1.0]
    assert [s.color.rgb for s in before] == [RGBColor(255, 0, 0), RGBColor(0, 255, 0), RGBColor(0, 0, 255)]


def test_two_appends_give_two_stops():
    _, _, fill = gradient()
    stops = fill.gradient_stops
    first, second = stops.append(0.25), stops.append(0.25)
    assert len(stops) == 5
    first.color.rgb = RGBColor(1, 2, 3)
    assert second.color.rgb == RGBColor(255, 0, 0)
    assert [s.color.rgb for s in stops][1:3] == [RGBColor(1, 2, 3), RGBColor(255, 0, 0)]


@pytest.mark.parametrize("bad", [1.0000001, -0.1, math.nan, math.inf])
def test_append_refuses_positions_outside_the_range(bad):
    prs, _, fill = gradient()
    with pytest.raises(ValueError, match="gradient stop position must be finite and from 0.0 to 1.0"):
        fill.gradient_stops.append(bad)
    with pytest.raises(ValueError, match="gradient stop position must be finite and from 0.0 to 1.0"):
        fill.gradient_stops[0].position = bad
    with pytest.raises(TypeError):
        fill.gradient_stops.append("0.5")
    assert sp_pr(prs).count("<a:gs ") == 3


def test_position_keeps_the_stop_in_its_place():
    prs, _, fill = gradient()
    first = fill.gradient_stops[0]
    first.position = 0.9
    assert positions(fill.gradient_stops) == [0.9, 0.5, 1.0]
    assert first.position == 0.9
    assert re.search(r'<a:gs pos="90000"><a:srgbClr val="FF0000"/>', sp_pr(prs))


def test_deleting_a_stop_stales_only_its_handle():
    prs, _, fill = gradient()
    stops = fill.gradient_stops
    taken = list(stops)
    listed = iter(stops)
    assert revision_change(prs, lambda: stops.__delitem__(1)) == 1
    assert len(stops) == 2
    with pytest.raises(ValueError, match="gradient stop is stale after deletion or fill replacement"):
        taken[1].position
    with pytest.raises(ValueError, match="gradient stop is stale"):
        taken[1].color.rgb
    assert [taken[0].position, taken[2].position] == [0.0, 1.0]
    assert taken[2].color.rgb == RGBColor(0, 0, 255)
    # An iterator made before still holds the stale handle.
    with pytest.raises(ValueError, match="stale"):
        [s.position for s in listed]


def test_delete_refusals():
    _, _, fill = gradient()
    stops = fill.gradient_stops
    del stops[-1]
    assert positions(stops) == [0.0, 0.5]
    with pytest.raises(IndexError, match="gradient stop index out of range"):
        del stops[5]
    with pytest.raises(ValueError, match="a gradient keeps at least two stops"):
        del stops[0]
    with pytest.raises(NotImplementedError, match="can't set item"):
        stops[0] = stops[1]


def test_replacing_the_fill_forgets_the_tokens():
    _, shape, fill = gradient()
    before = list(fill.gradient_stops)
    fill.gradient()  # already a gradient: nothing changes
    assert before[1].position == 0.5
    fill.solid()
    fill.gradient()
    assert len(fill.gradient_stops) == 2
    for stop in before:
        with pytest.raises(ValueError, match="gradient stop is stale after deletion or fill replacement"):
            stop.position
    fill.solid()
    with pytest.raises(TypeError, match="fill type _SolidFill is not a gradient"):
        before[0].position


def test_other_edits_keep_the_tokens():
    prs, shape, fill = gradient()
    stop = fill.gradient_stops[2]
    shape.left = 12345            # another published edit
    fill.gradient_angle = 10      # the shade only
    fill.gradient_path = "rect"
    prs.slides[0].shapes.add_textbox(0, 0, 10, 10)  # other owners change
    assert stop.position == 1.0 and stop.color.rgb == RGBColor(0, 0, 255)


def test_a_stop_count_changed_behind_the_registry_is_refused_until_the_fill_is_replaced():
    prs, shape, fill = gradient()
    stops, stop = fill.gradient_stops, fill.gradient_stops[0]
    text = shape.element.xml.replace('<a:gs pos="50000"><a:srgbClr val="00FF00"/></a:gs>', "", 1)
    shape.element.replace_xml(text)
    # The views made before the replacement are stale; the owner is not.
    for action in (lambda: len(stops), lambda: stop.position):
        with pytest.raises(quarn.StaleElementError, match="fill"):
            action()
    fill = prs.slides[0].shapes[0].fill
    with pytest.raises(ValueError, match="gradient stop ownership does not match source"):
        len(fill.gradient_stops)
    fill.solid()
    fill.gradient()
    assert positions(fill.gradient_stops) == [0.0, 1.0]


# ------------------------------------------------------------ stop colours

def test_stop_colour_writes():
    prs, _, fill = gradient()
    stop = fill.gradient_stops[1]
    stop.color.theme_color = "accent4"
    assert re.search(r'<a:gs pos="50000"><a:schemeClr val="accent4"/></a:gs>', sp_pr(prs))
    stop.color.brightness = 0.25
    assert stop.color.brightness == 0.25
    with pytest.raises(TypeError, match="GradientStop.color.rgb"):
        stop.color.rgb = None


def test_an_unmodelled_stop_colour_reads_none_and_is_replaced():
    prs, _, fill = gradient(HSL_STOPS)
    color = fill.gradient_stops[0].color
    assert color.rgb is None and color.type is None
    color.rgb = RGBColor(9, 9, 9)
    part = sp_pr(prs)
    assert "hslClr" not in part and '<a:gs pos="0"><a:srgbClr val="090909"/></a:gs>' in part


def cell_fill():
    prs, table = make_table()
    return table.cell(2, 2).fill, lambda: tbl(prs)


def border_fill():
    prs, table = make_table()
    return table.cell(0, 2).border_bottom.fill, lambda: tbl(prs)


def line_fill():
    prs, shape = one("<a:ln/>")
    return shape.line.fill, lambda: sp_pr(prs)


def background_fill():
    prs = deck([""])
    return prs.slides[0].background.fill, lambda: prs.slides[0].element.xml


@pytest.mark.parametrize("owner", [cell_fill, border_fill, line_fill, background_fill])
def test_stops_of_other_owners(owner):
    fill, xml = owner()
    fill.gradient()
    stops = fill.gradient_stops
    middle = stops.append(0.5)
    middle.color.rgb = "ABCDEF"
    assert len(fill.gradient_stops) == 3
    assert re.search(r'<a:gs pos="50000"><a:srgbClr val="ABCDEF"/>', xml())
    del stops[0]
    assert middle.position == 0.5 and positions(stops) == [0.5, 1.0]


def test_stop_tokens_are_per_owner():
    prs, table = make_table()
    a, b = table.cell(1, 1).fill, table.cell(1, 2).fill
    a.gradient()
    b.gradient()
    stop_a = a.gradient_stops[0]
    other = b.gradient_stops
    other.append(0.3)
    del other[0]
    b.solid()
    assert stop_a.position == 0.0 and len(a.gradient_stops) == 2
    assert positions(a.gradient_stops) == [0.0, 1.0]


def test_stops_of_a_removed_shape_are_stale():
    prs, shape, fill = gradient()
    stops, stop = fill.gradient_stops, fill.gradient_stops[0]
    prs.slides[0].shapes.remove(shape)
    for action in (lambda: len(stops), lambda: stop.position, lambda: stop.color):
        with pytest.raises(quarn.StaleElementError, match="fill"):
            action()
