#!/usr/bin/env python3
"""The layer check on small made-up trees: each fault it must find, and a clean tree."""

import pathlib
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no cache left in the source tree
sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_layers  # noqa: E402  (beside this file)


def tree(root, sources, note_modules):
    """sources: {"layer/module": ["included module", ...]}"""
    for place, used in sources.items():
        folder = root / "src" / place
        folder.mkdir(parents=True)
        (folder / "CMakeLists.txt").write_text("")
        lines = [f'#include "{m}/{m}.h"' for m in used] + ['#include <vector>']
        (folder / "code.cpp").write_text("\n".join(lines) + "\n")
    note = "\n".join(f"- `{m}` — what it does" for m in note_modules)
    (root / "ARCHITECTURE.md").write_text(f"# Layers\n\n{note}\n")


class LayerCheck(unittest.TestCase):
    def faults(self, sources, note_modules=None):
        names = [p.split("/")[-1] for p in sources]
        with tempfile.TemporaryDirectory() as tmp:
            root = pathlib.Path(tmp)
            tree(root, sources, names if note_modules is None else note_modules)
            return check_layers.problems(root)

    def test_each_fault_is_found_and_a_clean_tree_passes(self):
        clean = {"foundation/base": [], "storage/db": ["base"], "services/invoices": ["db", "base"],
                 "app": ["invoices", "db"]}
        cases = [
            ("clean", clean, None, []),
            ("include upward", {**clean, "storage/db": ["base", "invoices"]}, None,
             ["db (storage) includes invoices, which sits higher (services)",
              "modules include each other in a circle: db → invoices → db"]),
            ("circle in one layer", {**clean, "services/settings": ["activity"],
                                     "services/activity": ["settings"]}, None,
             ["modules include each other in a circle: activity → settings → activity"]),
            ("module without a line", clean, ["base", "db", "app"],
             ["ARCHITECTURE.md has no line for the module invoices"]),
            ("line for a module that is gone", clean, ["base", "db", "invoices", "app", "mailbox"],
             ["ARCHITECTURE.md describes mailbox, which is not a module in src/"]),
        ]
        for label, sources, note, expected in cases:
            with self.subTest(label):
                self.assertEqual(self.faults(sources, note), expected)


if __name__ == "__main__":
    unittest.main()
