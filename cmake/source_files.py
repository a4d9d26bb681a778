"""The source files under src/ that the tree checks read, in a stable order."""

import os

SOURCE_ENDINGS = (".cpp", ".h", ".cc", ".hpp", ".inl")


def source_files(src):
    """Yields (full path, path relative to src with '/') of every source file under src."""
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                full = os.path.join(root, name)
                yield full, os.path.relpath(full, src).replace(os.sep, "/")
