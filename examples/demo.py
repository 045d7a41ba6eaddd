"""Demo of quarn's main job. For now: load the module and list its classes."""

import quarn
from quarn import _quarn

print(f"quarn {quarn.__name__}: _quarn from {_quarn.__file__}")
for name in getattr(_quarn, "__all__", []):
    print(" ", name)
