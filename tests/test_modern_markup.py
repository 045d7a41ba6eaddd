"""Decks with the markup recent PowerPoint versions write, built by hand
(modern_decks): each opens, writes back unchanged, validates clean and
reads; the cases below are the ones that once failed."""

import pytest

import quarn
from quarn import Presentation
from modern_decks import AUTHOR, CONSTRUCTS, construct_deck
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
