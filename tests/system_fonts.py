"""Runs quarn in a child process whose fontconfig knows no fonts, so that
text which no built-in, embedded or caller face covers stays uncovered
whatever fonts the machine has installed."""

import json
import os
import subprocess
import sys

EMPTY_CONFIG = '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n'


def without_system_fonts(source, tmp_path, *args):
    """Runs the Python source with the arguments in a child that has no
    system fonts and returns what it prints as JSON."""
    config = tmp_path / "no-fonts.conf"
    config.write_text(EMPTY_CONFIG)
    env = dict(os.environ, FONTCONFIG_FILE=str(config))
    env.pop("FONTCONFIG_PATH", None)
    done = subprocess.run([sys.executable, "-c", source, *map(str, args)], env=env, capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


SLIDE_IMAGES = """
import json, pathlib, sys
from quarn import Presentation
deck = Presentation.from_bytes(pathlib.Path(sys.argv[1]).read_bytes())
png, diagnostics = deck.render_slide_to_png_with_diagnostics(0, float(sys.argv[2]))
pathlib.Path(sys.argv[3]).write_bytes(png)
pathlib.Path(sys.argv[4]).write_bytes(deck.to_pdf())
print(json.dumps(list(diagnostics)))
"""


def slide_images_without_system_fonts(deck, dpi, tmp_path):
    """The first slide's PNG at the resolution with the raster export's
    diagnostics, and the deck's PDF, drawn without system fonts."""
    (tmp_path / "deck.pptx").write_bytes(deck.to_bytes())
    diagnostics = without_system_fonts(SLIDE_IMAGES, tmp_path, tmp_path / "deck.pptx", dpi,
                                       tmp_path / "slide.png", tmp_path / "slide.pdf")
    return (tmp_path / "slide.png").read_bytes(), (tmp_path / "slide.pdf").read_bytes(), tuple(diagnostics)
