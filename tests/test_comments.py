"""Modern comment authors and slide comments from Python: the edits, their
refusals, and that each saved deck opens again with the comments as left."""

import io
import shutil
import zipfile

import pytest

import quarn
from quarn import Presentation
from libreoffice_titles import assert_pages_show_titles, convert_to_pdf, visible_titles
from package_entries import entries, rewrite
from slide_decks import deck, grp, sp
from test_presentation_corpus import CORPUS

A1 = "{11111111-2222-4333-8444-555555555555}"
A2 = "{aaaaaaaa-2222-4333-8444-555555555555}"
C = ["{%08X-0000-4000-8000-%012X}" % (n, n) for n in range(20)]
T = "2024-05-01T10:20:30Z"


def with_authors(prs):
    prs.add_comment_author(id=A1, name="Ann", user_id="ann", provider_id="None")
    prs.add_comment_author(id=A2, name="", user_id="u", provider_id="", initials="B")
    return prs


def texts(slide):
    return [(c.id, c.text, c.status, [(r.id, r.text) for r in c.replies]) for c in slide.comments]


def test_authors():
    prs = Presentation()
    assert prs.comment_authors == ()
    with_authors(prs)
    first, second = prs.comment_authors
    assert (first.id, first.name, first.initials, first.user_id, first.provider_id) == (
        A1, "Ann", None, "ann", "None")
    assert (second.id, second.initials) == (A2, "B")
    assert first == prs.comment_authors[0] and first != second
    refusals = [
        (dict(id=A1), "add comment author failed: duplicate author id " + A1),
        (dict(id=A1[1:-1]), "invalid value: comment author id is not a braced GUID: " + A1[1:-1]),
        (dict(id=A1.replace("5", "G")),
         "invalid value: comment author id is not a braced GUID: " + A1.replace("5", "G")),
        (dict(id=C[1], name="ab\x01"),
         "invalid value: comment author name holds U+0001 at character 3, "
         "a character XML 1.0 cannot carry"),
    ]
    for change, message in refusals:
        args = dict(id=C[1], name="N", user_id="u", provider_id="p") | change
        with pytest.raises(quarn.QuarnError) as caught:
            prs.add_comment_author(**args)
        assert str(caught.value) == message
    with pytest.raises(TypeError):
        prs.add_comment_author(A1, "n", "u", "p")
    assert len(prs.comment_authors) == 2
    again = Presentation.from_bytes(prs.to_bytes())
    assert again.comment_authors == prs.comment_authors


def test_comment_edits_and_reopen():
    prs = with_authors(deck([sp(2, "abc"), sp(3, "ab\nxy")]))
    slide, other = prs.slides[0], prs.slides[1]
    assert slide.comments == ()
    slide.add_comment(id=C[1], author_id=A1, created=T, text="first")
    slide.add_comment(id=C[2], author_id=A2, created="2024-05-01t10:20:30.5+02:00", text="two\nlines")
    slide.add_comment(id=C[3], author_id=A1, created=T, text="third", shape_id=2)
    other.add_comment(id=C[4], author_id=A1, created=T, text="range", shape_id=3,
                      text_start=3, text_length=2)
    slide.reply_to_comment(C[1], id=C[5], author_id=A2, created=T, text="re")
    slide.reply_to_comment(C[1], id=C[6], author_id=A1, created=T, text="re2")
    assert texts(slide) == [(C[1], "first", None, [(C[5], "re"), (C[6], "re2")]),
                            (C[2], "two\nlines", None, []), (C[3], "third", None, [])]
    assert slide.comments == slide.comments

    slide.move_comment(0, 2)
    assert [c.id for c in slide.comments] == [C[2], C[3], C[1]]
    slide.move_comment(2, 0)
    slide.move_reply(C[1], 1, 0)
    assert [r.id for r in slide.comments[0].replies] == [C[6], C[5]]
    slide.resolve_comment(C[2])
    slide.resolve_comment(C[2])
    slide.remove_comment(C[5])
    slide.remove_comment(C[3])
    assert texts(slide) == [(C[1], "first", None, [(C[6], "re2")]),
                            (C[2], "two\nlines", "resolved", [])]

    data = prs.to_bytes()
    again = Presentation.from_bytes(data)
    assert again.slides[0].comments == prs.slides[0].comments
    assert texts(again.slides[1]) == [(C[4], "range", None, [])]
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        parts = sorted(n for n in archive.namelist() if n.startswith("ppt/comments/"))
        assert parts == ["ppt/comments/comment1.xml", "ppt/comments/comment2.xml"]
        anchor = archive.read("ppt/comments/comment2.xml").decode()
        assert '<ac:txMk cp="3" len="2"><ac:context len="5"' in anchor


REFUSALS = [
    ("add", dict(id=C[1]), quarn.QuarnError,
     "mutate comments failed: duplicate modern comment id " + C[1]),
    ("add", dict(id=C[9], author_id=C[0]), quarn.QuarnError,
     "mutate comments failed: unknown comment author id " + C[0]),
    ("add", dict(id=C[9][1:]), quarn.QuarnError,
     "invalid value: comment id is not a braced GUID: " + C[9][1:]),
    ("add", dict(author_id="x"), quarn.QuarnError,
     "invalid value: comment author id is not a braced GUID: x"),
    ("add", dict(created="2023-02-29T00:00:00Z"), quarn.QuarnError,
     "invalid value: comment timestamp is not RFC 3339: 2023-02-29T00:00:00Z"),
    ("add", dict(created="2024-05-01 10:20:30Z"), quarn.QuarnError,
     "invalid value: comment timestamp is not RFC 3339: 2024-05-01 10:20:30Z"),
    ("add", dict(text_start=0), ValueError,
     "text_start and text_length require each other and shape_id"),
    ("add", dict(text_start=0, text_length=1), ValueError,
     "text_start and text_length require each other and shape_id"),
    ("add", dict(shape_id=2, text_start=4, text_length=0), quarn.QuarnError,
     "comment anchor failed: text range exceeds shape text"),
    ("add", dict(shape_id=5), quarn.QuarnError,
     "comment anchor failed: shape id 5 is missing or ambiguous"),
    ("add", dict(shape_id=4, text_start=0, text_length=0), quarn.QuarnError,
     "comment anchor failed: text range requires an ordinary text shape"),
    ("reply", (C[7],), quarn.QuarnError, "reply to comment failed: unknown comment id " + C[7]),
    ("reply", (C[1], dict(id=C[7])), quarn.QuarnError,
     "mutate comments failed: duplicate modern comment id " + C[7]),
    ("move", (0, 2), quarn.QuarnError,
     "move comment failed: invalid value: comment move index is out of range"),
    ("move_reply", (C[1], 0, 1), quarn.QuarnError,
     "move comment reply failed: invalid value: comment reply move index is out of range"),
    ("move_reply", (C[9], 0, 1), quarn.QuarnError,
     "move comment reply failed: unknown comment id " + C[9]),
    ("remove", (C[9],), quarn.QuarnError, "remove comment failed: unknown comment id " + C[9]),
    ("resolve", (C[7],), quarn.QuarnError, "resolve comment failed: unknown comment id " + C[7]),
]


@pytest.mark.parametrize("member,change,error,message", REFUSALS)
def test_refusals_leave_the_deck_unchanged(member, change, error, message):
    prs = with_authors(deck([sp(2, "abc") + sp(6) + grp(4, sp(7, "g"))]))
    slide = prs.slides[0]
    slide.add_comment(id=C[1], author_id=A1, created=T, text="one")
    slide.add_comment(id=C[8], author_id=A1, created=T, text="two")
    slide.reply_to_comment(C[1], id=C[7], author_id=A1, created=T, text="r")
    before = prs.to_bytes()
    fields = dict(id=C[9], author_id=A1, created=T, text="x")
    with pytest.raises(error) as caught:
        if member == "add":
            slide.add_comment(**(fields | change))
        elif member == "reply":
            slide.reply_to_comment(*change[:1], **(fields | (change[1] if len(change) > 1 else {})))
        elif member == "move":
            slide.move_comment(*change)
        elif member == "move_reply":
            slide.move_reply(*change)
        elif member == "remove":
            slide.remove_comment(*change)
        else:
            slide.resolve_comment(*change)
    assert str(caught.value) == message
    assert prs.to_bytes() == before


def test_slide_without_comments():
    prs = with_authors(deck([sp(2, "a")]))
    slide = prs.slides[0]
    slide.move_comment(0, 0)
    for call, message in [
        (lambda: slide.move_comment(0, 1), "move comment failed: slide has no modern comments"),
        (lambda: slide.remove_comment(C[1]), "remove comment failed: unknown comment id " + C[1]),
        (lambda: slide.resolve_comment(C[1]), "resolve comment failed: unknown comment id " + C[1]),
    ]:
        with pytest.raises(quarn.QuarnError) as caught:
            call()
        assert str(caught.value) == message


def test_the_first_modern_comment_beside_classic_comments_takes_a_part_of_its_own():
    path = CORPUS / "45545_Comment.pptx"
    if not path.exists():
        pytest.skip("no corpus")
    prs = with_authors(Presentation(str(path)))
    classic = {name: data for name, data in entries(prs.to_bytes()).items() if name.startswith("ppt/comments/")}
    assert sorted(classic) == ["ppt/comments/comment1.xml", "ppt/comments/comment2.xml"]
    prs.slides[0].add_comment(id=C[1], author_id=A1, created=T, text="x")
    parts = entries(prs.to_bytes())
    assert {name: parts[name] for name in classic} == classic
    assert b'Target="../comments/comment3.xml"' in parts["ppt/slides/_rels/slide1.xml.rels"]
    again = Presentation.from_bytes(prs.to_bytes())
    assert texts(again.slides[0]) == [(C[1], "x", None, [])]
    assert again.validate() == ()


PART = "ppt/comments/comment1.xml"
DML = b'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'


def commented(*texts):
    prs = with_authors(deck([sp(2, "a")]))
    for n, text in enumerate(texts, 1):
        prs.slides[0].add_comment(id=C[n], author_id=A1, created=T, text=text)
    return prs.to_bytes()


def test_a_text_body_is_read_with_its_part():
    data = commented("hello")
    part = entries(data)[PART]
    body = part[part.index(b"<p188:txBody"):part.index(b"</p188:txBody>")]
    # A body that does not read fails the open, not the first read of its text.
    broken = rewrite(data, {PART: part.replace(body, body.replace(b"<a:bodyPr/>", b""))})
    with pytest.raises(quarn.XmlError) as caught:
        Presentation.from_bytes(broken)
    assert str(caught.value) == ("malformed PresentationML part /" + PART +
                                 ": invalid value: DrawingML txBody requires bodyPr")


def test_text_bodies_as_read_stay_and_new_ones_are_written_in_place():
    data = commented("first")
    part = entries(data)[PART]
    # A producer's own forms: references in the text, and white space and a
    # character reference between elements.
    edited = part.replace(b"first", b"caf&#233; &amp; co", 1).replace(b"<p188:cm ", b"\n  &#65;<p188:cm ", 1)
    data = rewrite(data, {PART: edited})
    prs = Presentation.from_bytes(data)
    assert texts(prs.slides[0]) == [(C[1], "caf\u00e9 & co", None, [])]
    assert entries(prs.to_bytes())[PART] == edited
    prs.slides[0].reply_to_comment(C[1], id=C[2], author_id=A2, created=T, text="re")
    prs.slides[0].add_comment(id=C[3], author_id=A1, created=T, text="new\nlines")
    written = entries(prs.to_bytes())[PART]
    # Only new text was written from the model, under the part's bindings.
    assert written.count(DML) == 1
    assert b"caf&#233; &amp; co" in written and b"\n  &#65;<p188:cm " in written
    assert b"<p188:reply " in written and written.count(b"<p188:txBody>") == 3
    again = Presentation.from_bytes(prs.to_bytes())
    assert texts(again.slides[0]) == [(C[1], "caf\u00e9 & co", None, [(C[2], "re")]),
                                      (C[3], "new\nlines", None, [])]


def test_libreoffice_opens_decks_with_new_and_edited_comments(tmp_path):
    if shutil.which("soffice") is None or shutil.which("pdftotext") is None:
        pytest.skip("soffice or pdftotext is not installed")
    path = CORPUS / "aascu.org_hbcu_leadershipsummit_cooper_.pptx"
    if not path.exists():
        pytest.skip("no corpus")
    prs = with_authors(Presentation(str(path)))
    for n, slide in enumerate(prs.slides[:3], 1):
        slide.add_comment(id=C[n], author_id=A1, created=T, text=f"note {n}\nsecond line")
    prs.save(tmp_path / "new.pptx")
    edited = Presentation(str(tmp_path / "new.pptx"))
    edited.slides[0].reply_to_comment(C[1], id=C[5], author_id=A2, created=T, text="reply & more")
    edited.slides[1].resolve_comment(C[2])
    edited.slides[2].remove_comment(C[3])
    edited.save(tmp_path / "edited.pptx")
    again = Presentation(str(tmp_path / "edited.pptx"))
    assert texts(again.slides[0]) == [(C[1], "note 1\nsecond line", None, [(C[5], "reply & more")])]
    assert again.slides[2].comments == ()
    convert_to_pdf(tmp_path, [tmp_path / "new.pptx", tmp_path / "edited.pptx"])
    letters = lambda text: "".join(c for c in text if c.isalnum())  # noqa: E731
    for name in ("new", "edited"):
        assert_pages_show_titles(tmp_path / (name + ".pdf"), visible_titles(again), letters)
