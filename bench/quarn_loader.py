"""Imports quarn for a bench, optionally with a given built native module."""

import atexit
import pathlib
import shutil
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[1]


def load_quarn(extension=None):
    """The quarn package, with `extension` as its native module when given.

    The package is copied into a folder of its own, removed when the bench
    exits, with a link to the extension: an extension is tens of megabytes,
    benches are run again and again, and a bench that is killed leaves its
    folder behind.
    """
    if extension:
        folder = pathlib.Path(tempfile.mkdtemp(prefix="quarn-bench-"))
        atexit.register(shutil.rmtree, folder, True)
        shutil.copytree(ROOT / "python" / "quarn", folder / "quarn",
                        ignore=shutil.ignore_patterns("_quarn*.so", "__pycache__"))
        extension = pathlib.Path(extension).resolve()
        (folder / "quarn" / extension.name).symlink_to(extension)
        sys.path.insert(0, str(folder))
    else:
        sys.path.insert(0, str(ROOT / "python"))
    import quarn  # noqa: PLC0415
    return quarn


def extension_from_argv():
    """The value of `--extension` on the command line, for benches that
    import quarn before they parse their arguments; None without it."""
    return sys.argv[sys.argv.index("--extension") + 1] if "--extension" in sys.argv else None
