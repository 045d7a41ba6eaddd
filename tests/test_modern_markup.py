"""Decks with the markup recent PowerPoint versions write, built by hand
(modern_decks): each opens, writes back unchanged, validates clean and
reads; the cases below are the ones that once failed."""

import pytest

import quarn
from quarn import Presentation
from modern_decks import A14, AUTHOR, CONSTRUCTS, MATH, MC, construct_deck
from slide_decks import deck_bytes, sp
from package_entries import entries, rewrite

NEW = "{5A1E0C1B-0000-4000-8000-0000000000F0}"


def walk(shapes):
    for shape in shapes:
        yield shape
        yield from walk(shape.shapes)


@pytest.mark.parametrize("names", [(name,) for name in CONSTRUCTS] + [tuple(CONSTRUCTS)],
                         ids=list(CONSTRUCTS) + ["all"])
def test_opens_writes_back_unchanged_and_reads_every_text_frame(names):
    data = construct_deck(*names)
    prs = Presentation.from_bytes(data)
    assert prs.validate() == ()
    assert Presentation.from_bytes(prs.to_bytes()).to_bytes() == prs.to_bytes()
    for slide in prs.slides:
        for shape in walk(slide.shapes):
            if shape.has_text_frame:
                frame = shape.text_frame
                assert frame.text == "\n".join(p.text for p in frame.paragraphs) == shape.text


@pytest.mark.parametrize("created, reply_created", [
    ("2024-03-01T09:30:00.000", "2024-03-01T10:00:00.000"),  # as PowerPoint stores them
    ("2024-03-01T09:30:00", "2024-03-01T10:00:00Z"),
])
def test_comment_times_without_zone_are_read_and_written_back(created, reply_created):
    parts = entries(construct_deck("comments"))
    name = "ppt/comments/modernComment_100_0.xml"
    part = parts[name].replace(b'2024-03-01T09:30:00.000', created.encode()).replace(
        b'2024-03-01T10:00:00.000', reply_created.encode())
    prs = Presentation.from_bytes(rewrite(construct_deck("comments"), {name: part}))
    [comment] = prs.slides[0].comments
    assert (comment.created, [r.created for r in comment.replies]) == (created, [reply_created])
    prs.slides[0].reply_to_comment(comment.id, id=NEW, author_id=AUTHOR, created="2024-05-01T10:20:30Z",
                                   text="new")
    again = Presentation.from_bytes(prs.to_bytes())
    [comment] = again.slides[0].comments
    assert [(r.text, r.created) for r in comment.replies] == [("A reply", reply_created),
                                                              ("new", "2024-05-01T10:20:30Z")]
    assert comment.created == created
    # What the caller makes still needs its zone.
    with pytest.raises(quarn.QuarnError, match="comment timestamp is not RFC 3339: 2024-05-01T10:20:30$"):
        again.slides[0].reply_to_comment(comment.id, id=NEW.replace("F0", "F1"), author_id=AUTHOR,
                                         created="2024-05-01T10:20:30", text="x")
    # A stored text that is no date-time at all is still refused.
    for wrong in ("2024-03-01T09:30", "2024-03-01T09:30:00.", "2024-13-01T09:30:00"):
        bad = parts[name].replace(b"2024-03-01T09:30:00.000", wrong.encode())
        with pytest.raises(quarn.QuarnError, match=f"comment timestamp is not RFC 3339: {wrong}"):
            Presentation.from_bytes(rewrite(construct_deck("comments"), {name: bad}))


def test_a_shape_inside_alternate_content_gives_its_text_frame():
    prs = Presentation.from_bytes(construct_deck("equation"))
    [alternate] = [shape for shape in prs.slides[0].shapes if len(shape.shapes)]
    [inner] = alternate.shapes
    assert inner.has_text_frame
    frame = inner.text_frame
    assert [[run.text for run in p.runs] for p in frame.paragraphs] == [[" "]]
    assert frame.text == inner.text == " "


def converter_equation_slide():
    """What a Markdown converter writes for a slide with display math: the
    body inside one mc:Choice that requires a14, and no mc:Fallback."""
    body = ('<p:sp><p:nvSpPr><p:cNvPr id="3" name="Content Placeholder 2"/><p:cNvSpPr><a:spLocks noGrp="1"/>'
            '</p:cNvSpPr><p:nvPr><p:ph idx="1"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>'
            "<a:p><a:r><a:t>Before the equation</a:t></a:r></a:p>"
            f'<a:p><a14:m><m:oMathPara xmlns:m="{MATH}"><m:oMath><m:r><m:t>x</m:t></m:r><m:r><m:t>=</m:t></m:r>'
            "<m:r><m:t>1</m:t></m:r></m:oMath></m:oMathPara></a14:m></a:p>"
            "<a:p><a:r><a:t>After it</a:t></a:r></a:p></p:txBody></p:sp>")
    return (sp(2, "Math slide", 'type="title"') +
            f'<mc:AlternateContent xmlns:mc="{MC}"><mc:Choice xmlns:a14="{A14}" Requires="a14">{body}'
            "</mc:Choice></mc:AlternateContent>")


def test_a_choice_requiring_a14_without_a_fallback_is_drawn_and_exported_without_its_equation():
    data = deck_bytes([converter_equation_slide()])
    prs = Presentation.from_bytes(data)
    assert prs.validate() == ()
    [body] = prs.slides[0].shapes[1].shapes
    assert body.text_frame.text == "Before the equation\n\nAfter it"
    exported = prs.export_markdown()
    assert "Before&#32;the&#32;equation" in exported.text and "After&#32;it" in exported.text
    omitted = "unsupported a14:m content of a compatibility choice omitted"
    assert exported.diagnostics == (f"slide 1/shape 1: {omitted}",)
    pdf, diagnostics = prs.to_pdf_with_diagnostics()
    assert diagnostics == (omitted,)
    assert all(not message.startswith("unsupported compatibility") for message in diagnostics)
    # The page shows the body's text where LibreOffice shows it.
    layout = [line.text for frame in prs.text_layout() for line in frame.lines]
    assert "Before the equation" in layout and "After it" in layout
    # The alternate content is written back as it was read.
    prs.slides[0].shapes[0].text_frame.text = "Renamed"
    stored = entries(prs.to_bytes())["ppt/slides/slide1.xml"].decode()
    assert converter_equation_slide()[len(sp(2, "Math slide", 'type="title"')):] in stored


@pytest.mark.parametrize("names, commented, zone", [
    (("comments",), 0, ""), (("comments",), 0, "Z"), (("fonts", "comments"), 1, "+02:00"),
    (tuple(CONSTRUCTS), list(CONSTRUCTS).index("comments"), "")])
def test_a_slide_with_threaded_comments_is_duplicated_with_fresh_comment_ids(names, commented, zone):
    data = construct_deck(*names)
    name = "ppt/comments/modernComment_100_0.xml"
    prs = Presentation.from_bytes(rewrite(data, {name: entries(data)[name].replace(b'.000"', f'.000{zone}"'.encode())}))
    before = [(c.id, c.text, [r.id for r in c.replies]) for c in prs.slides[commented].comments]
    copy = prs.slides.duplicate(prs.slides[commented])
    again = Presentation.from_bytes(prs.to_bytes())
    original, duplicate = again.slides[commented], again.slides[commented + 1]
    assert duplicate.slide_id == copy.slide_id != original.slide_id
    assert [(c.id, c.text, [r.id for r in c.replies]) for c in original.comments] == before
    copied = duplicate.comments
    assert [(c.text, c.author_id, [(r.text, r.author_id) for r in c.replies]) for c in copied] == [
        ("A threaded comment", AUTHOR, [("A reply", AUTHOR)])]
    ids = {c.id for c in copied} | {r.id for c in copied for r in c.replies}
    assert len(ids) == 2 and not ids & ({before[0][0]} | set(before[0][2]))
    assert [a.id for a in again.comment_authors] == [AUTHOR]
    parts = entries(prs.to_bytes())
    comment_parts = sorted(n for n in parts if n.startswith("ppt/comments/") and b"p188:cmLst" in parts[n])
    assert len(comment_parts) == 2
    assert sum(f'sldId="{copy.slide_id}"'.encode() in parts[n] for n in comment_parts) == 1
    assert again.validate() == ()
    # A reply to the copy leaves the original alone.
    again.slides[commented + 1].reply_to_comment(copied[0].id, id=NEW, author_id=AUTHOR,
                                                 created="2024-05-01T10:20:30Z", text="on the copy")
    assert [len(c.replies) for c in again.slides[commented].comments] == [1]
