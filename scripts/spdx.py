#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Keeps the license line at the top of every source, script and build file.

Each file the repository tracks whose kind is in KINDS must start with
"SPDX-License-Identifier: GPL-3.0-or-later" in that kind's comment form, as
its first line, or its second after a shebang (or an XML declaration, or
zsh's #compdef).
Data the programs read (sample databases, firmware images, fuzz seeds),
pictures and prose are left alone: a line added there would change what
they hold.

Usage: scripts/spdx.py --check   lists each file without the line, exit 1
       scripts/spdx.py --fix     adds the line where it is missing
"""

import subprocess
import sys
from pathlib import Path

LICENSE = "GPL-3.0-or-later"
TAG = "SPDX-License-Identifier: " + LICENSE

# How a kind of file writes a comment line: (prefix, suffix).
SLASHES = ("// ", "")
HASH = ("# ", "")
ROFF = ('.\\" ', "")
XML = ("<!-- ", " -->")

# By file name, then by extension.
BY_NAME = {
    "CMakeLists.txt": HASH,
    "run": HASH,  # .ci/run
    "postinst": HASH,
    "postrm": HASH,
    "zjig.bash": HASH,
    "_zjig": HASH,
}
BY_SUFFIX = {
    ".c": SLASHES,
    ".cpp": SLASHES,
    ".h": SLASHES,
    ".def": SLASHES,
    ".py": HASH,
    ".sh": HASH,
    ".cmake": HASH,
    ".rules": HASH,
    ".desktop": HASH,
    ".man": ROFF,
    ".xml": XML,
    ".svg": XML,
}

# Folders of data, whatever the names of their files.
DATA_FOLDERS = ("sim-data/", "sim-firmware/", "tests/fuzz/corpus/", "docs/")

# A first line that must stay first: a shebang, an XML declaration, zsh's
# mark of a completion function.
LEADING = ("#!", "<?xml", "#compdef")


def comment_form(path):
    if path.startswith(DATA_FOLDERS):
        return None
    name = Path(path).name
    if name in BY_NAME:
        return BY_NAME[name]
    return BY_SUFFIX.get(Path(path).suffix)


def tracked_files(root):
    out = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], check=True,
                         capture_output=True).stdout
    return [p for p in out.decode("utf-8").split("\0") if p]


def license_line(form):
    prefix, suffix = form
    return prefix + TAG + suffix


def has_line(lines):
    """True when the tag is on the first line, or the second after a leading one."""
    first = 1 if lines and lines[0].startswith(LEADING) else 0
    return len(lines) > first and TAG in lines[first]


def with_line(text, form):
    lines = text.splitlines(keepends=True)
    at = 1 if lines and lines[0].startswith(LEADING) else 0
    newline = "\r\n" if lines and lines[0].endswith("\r\n") else "\n"
    lines.insert(at, license_line(form) + newline)
    return "".join(lines)


def main(argv):
    if len(argv) != 2 or argv[1] not in ("--check", "--fix"):
        print("usage: scripts/spdx.py --check | --fix", file=sys.stderr)
        return 2
    root = Path(__file__).resolve().parent.parent
    missing = []
    for path in tracked_files(root):
        form = comment_form(path)
        if form is None:
            continue
        full = root / path
        if full.is_symlink() or not full.is_file():
            continue
        text = full.read_text(encoding="utf-8")
        if has_line(text.splitlines()):
            continue
        if argv[1] == "--fix":
            full.write_text(with_line(text, form), encoding="utf-8")
            print("added: " + path)
        else:
            missing.append(path)
    for path in missing:
        print("no SPDX line: " + path)
    if missing:
        print("%d file(s) without \"%s\" (scripts/spdx.py --fix adds it)" % (len(missing), TAG),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
