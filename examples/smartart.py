"""SmartArt drawing: the corpus deck SmartArt.pptx draws its diagram from the
drawing the file stores (its line names the presentation point the engine
cannot place; its layout is not one the engine draws either), while a copy
that carries the reference list1 layout and a three-node data model is
drawn natively. Prints the SmartArt lines of each render.

Run from the checkout: `.venv/bin/python examples/smartart.py` after
scripts/demo.sh, or with PYTHONPATH=python after scripts/test.sh.
"""

import io
import pathlib
import re
import sys
import zipfile

import quarn

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT.parent / "shared" / "corpus" / "SmartArt.pptx"
LIST1 = ROOT / "data" / "smartart" / "list1.xml"

DGM = "http://schemas.openxmlformats.org/drawingml/2006/diagram"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"


def three_node_model(texts):
    points = ['<dgm:pt modelId="0" type="doc"><dgm:spPr/></dgm:pt>']
    links = []
    for index, text in enumerate(texts, start=1):
        points.append(
            f'<dgm:pt modelId="{index}"><dgm:t><a:bodyPr/><a:lstStyle/><a:p><a:r>'
            f'<a:rPr lang="en-US"/><a:t>{text}</a:t></a:r></a:p></dgm:t></dgm:pt>')
        links.append(f'<dgm:cxn modelId="c{index}" srcId="0" destId="{index}" srcOrd="{index - 1}"/>')
    return (f'<dgm:dataModel xmlns:dgm="{DGM}" xmlns:a="{A}"><dgm:ptLst>{"".join(points)}</dgm:ptLst>'
            f'<dgm:cxnLst>{"".join(links)}</dgm:cxnLst></dgm:dataModel>').encode()


def replaced(deck, parts):
    """The deck's bytes with some parts' bytes replaced."""
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(deck)) as source, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as target:
        for item in source.infolist():
            target.writestr(item, parts.get(item.filename, source.read(item.filename)))
    return out.getvalue()


def without_drawing_id(deck):
    with zipfile.ZipFile(io.BytesIO(deck)) as source:
        data = source.read("ppt/diagrams/data1.xml").decode()
    data = re.sub(r"<dgm:extLst>.*</dgm:extLst>", "", data, flags=re.S)
    return replaced(deck, {"ppt/diagrams/data1.xml": data.encode()})


def smartart_lines(deck):
    _, diagnostics = quarn.Presentation.from_bytes(deck).render_all_slides_with_diagnostics(48)
    return [line for line in diagnostics if "SmartArt" in line]


def main():
    if not CORPUS.exists():
        sys.exit(f"no corpus deck at {CORPUS}")
    original = CORPUS.read_bytes()
    native = replaced(original, {
        "ppt/diagrams/layout1.xml": LIST1.read_bytes(),
        "ppt/diagrams/data1.xml": three_node_model(["Plan", "Build", "Ship"]),
    })
    for title, deck in (("SmartArt.pptx", original),
                        ("with the reference list1 and three nodes", native),
                        ("without its stored drawing", without_drawing_id(original))):
        lines = smartart_lines(deck)
        print(f"{title}: {len(lines)} SmartArt line(s)")
        for line in lines:
            print(f"  {line}")


if __name__ == "__main__":
    main()
