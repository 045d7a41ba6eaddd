"""Enumerations of quarn: integer members, most carrying the XML token
(``xml_value``) they stand for in the file.

``shapes``: MSO_SHAPE, MSO_SHAPE_TYPE, MSO_CONNECTOR, PP_PLACEHOLDER.
``text``: MSO_AUTO_SIZE, MSO_VERTICAL_ANCHOR, PP_PARAGRAPH_ALIGNMENT,
MSO_TEXT_UNDERLINE_TYPE. ``dml``: colour, fill, line and arrowhead kinds.
``lang``: MSO_LANGUAGE_ID. ``chart``: XL_CHART_TYPE.
"""
