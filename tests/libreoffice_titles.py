"""Decks converted to PDF by LibreOffice, and a check that each page shows
the title of the slide it draws."""

import subprocess


def visible_titles(prs):
    """The title text of each visible slide ('' without one)."""
    out = []
    for slide in prs.slides:
        if slide.hidden:
            continue
        title = slide.shapes.title
        out.append(title.text if title is not None and title.has_text_frame else "")
    return out


def convert_to_pdf(folder, paths):
    """Converts the decks at `paths` into PDFs beside them in one LibreOffice run."""
    subprocess.run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", str(folder),
                    *[str(path) for path in paths]],
                   check=True, capture_output=True, timeout=600)


def assert_pages_show_titles(pdf, titles, letters):
    """The PDF has one page per title, and each page's text holds the first
    four words of its title, compared through `letters`."""
    pages = []
    for page in range(1, len(titles) + 2):
        text = subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), str(pdf), "-"],
                              capture_output=True, text=True)
        if text.returncode != 0:
            break
        pages.append(text.stdout)
    assert len(pages) == len(titles)
    for page, title in zip(pages, titles):
        found = letters(page)
        assert all(letters(word) in found for word in title.split()[:4]), (title, page[:200])
