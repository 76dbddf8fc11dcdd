#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The license line: where it goes in each kind of file, and which files are
left alone because the programs read them as data."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import spdx  # noqa: E402

TAG = "SPDX-License-Identifier: GPL-3.0-or-later"


class WhereTheLineGoes(unittest.TestCase):
    def test_the_line_is_added_once_in_the_kinds_comment_form(self):
        cases = [
            ("src/a.cpp", "#include <x>\n", "// " + TAG + "\n#include <x>\n"),
            ("scripts/a.sh", "#!/bin/sh\necho\n", "#!/bin/sh\n# " + TAG + "\necho\n"),
            (".ci/run", "#!/usr/bin/env bash\n", "#!/usr/bin/env bash\n# " + TAG + "\n"),
            ("packaging/zjig.man", ".TH X\n", '.\\" ' + TAG + "\n.TH X\n"),
            ("packaging/a.xml", '<?xml version="1.0"?>\n<c/>\n',
             '<?xml version="1.0"?>\n<!-- ' + TAG + " -->\n<c/>\n"),
            ("packaging/completion/_zjig", "#compdef zjig\n_zjig() {\n",
             "#compdef zjig\n# " + TAG + "\n_zjig() {\n"),
            # A file of CR LF lines keeps them.
            ("src/b.h", "#pragma once\r\n", "// " + TAG + "\r\n#pragma once\r\n"),
            ("src/empty.h", "", "// " + TAG + "\n"),
        ]
        for path, before, after in cases:
            with self.subTest(path=path):
                form = spdx.comment_form(path)
                self.assertIsNotNone(form)
                self.assertFalse(spdx.has_line(before.splitlines()))
                fixed = spdx.with_line(before, form)
                self.assertEqual(fixed, after)
                self.assertTrue(spdx.has_line(fixed.splitlines()))

    def test_a_line_further_down_does_not_count(self):
        self.assertFalse(spdx.has_line(["#!/bin/sh", "echo", "# " + TAG]))
        self.assertFalse(spdx.has_line(["#include <x>", "// " + TAG]))

    def test_data_pictures_and_prose_are_left_alone(self):
        for path in ["sim-data/MB connection ENE.txt", "sim-firmware/JFW_COMMON.hex",
                     "sim-data/notes.cpp", "tests/fuzz/corpus/ene_database/good",
                     "docs/screenshots/main_window.png", "README.md", "CMakePresets.json",
                     "packaging/changelog", "packaging/copyright"]:
            with self.subTest(path=path):
                self.assertIsNone(spdx.comment_form(path))


if __name__ == "__main__":
    unittest.main()
