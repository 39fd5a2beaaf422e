#!/usr/bin/env python3
"""The layout check on a copy of the tree with one include planted: each break of a row, of a deeper
folder a row names, and of a file rule is found; an include the table admits is not."""
import pathlib
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import layout_check  # noqa: E402

ROOT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])

# (file under src/, planted include, whether the check must refuse it)
CASES = [
    ("agent/agent.h", "http/server.h", True),  # the file rule of agent.h
    ("agent/operations.cpp", "http/server.h", False),  # the rest of agent/ may
    ("supervisor_main.cpp", "platform/files.h", True),  # only platform/windows/supervisor/ is listed
    ("supervisor_main.cpp", "platform/windows/supervisor/instance.h", False),
    ("core/log.cpp", "platform/files.h", True),  # the ground floor includes nothing of ours
    ("discovery/pipeline.cpp", "vendors/vendor_table.h", True),  # a module its row does not list
    ("api/status.cpp", "vendors/vendor_table.h", False),  # "modules"
]


class PlantedIncludes(unittest.TestCase):
    def test_each_planted_include(self):
        for name, target, refused in CASES:
            with self.subTest(file=name, include=target), tempfile.TemporaryDirectory() as tmp:
                tree = pathlib.Path(tmp)
                shutil.copy(ROOT / "README.md", tree / "README.md")
                shutil.copytree(ROOT / "src", tree / "src")
                self.assertEqual(layout_check.check(tree), [], "the tree as it is must pass")
                planted = tree / "src" / name
                planted.write_text(f'#include "{target}"\n' + planted.read_text(encoding="utf-8"),
                                   encoding="utf-8")
                faults = [f for f in layout_check.check(tree) if f.startswith(f"src/{name}:1:")]
                self.assertEqual(bool(faults), refused, faults)


if __name__ == "__main__":
    unittest.main()
