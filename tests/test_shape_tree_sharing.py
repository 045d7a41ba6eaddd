"""Shape trees are read with the document that holds them: equal tree text
under different namespace bindings reads under each document's own."""

import pytest

from quarn import _quarn_testing as t

from frame_shapes import SHAPE, SLIDE, sp

PML = "http://schemas.openxmlformats.org/presentationml/2006/main"
DECLARATIONS = {"pml": f'xmlns:q="{PML}"', "other": 'xmlns:q="urn:other"'}
# One tree text: q:sp is a shape where q names PresentationML, and an
# unknown element, kept but no shape, where it names anything else.
TREE = sp(7).replace("<p:", "<q:").replace("</p:", "</q:")


def shapes(doc, slide):
    return [(r[0], r[7]) for r in doc.registry()
            if r[0] and r[0][0] == (SLIDE, slide) and r[2] == "shape"]


@pytest.mark.parametrize("order", [("pml", "other", "pml"), ("other", "pml", "other")])
def test_equal_tree_text_reads_under_each_documents_bindings(order):
    docs = [(name, t.FrameDocument.build([TREE, TREE], declarations=DECLARATIONS[name]))
            for name in order]
    for name, doc in docs:
        for slide in (0, 1):
            expected = [([(SLIDE, slide), (SHAPE, 0)], 7)] if name == "pml" else []
            assert shapes(doc, slide) == expected, (name, slide)
