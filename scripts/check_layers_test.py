#!/usr/bin/env python3
"""The include-graph check on small trees: what passes, what fails and why."""
import importlib.util
import os
import tempfile
import unittest

_spec = importlib.util.spec_from_file_location(
    "check_layers", os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py"))
check_layers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_layers)


def tree(files):
    """A temporary src/ holding files {path: [included paths]}."""
    root = tempfile.TemporaryDirectory()
    src = os.path.join(root.name, "src")
    for path, includes in files.items():
        full = os.path.join(src, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write("#pragma once\n#include <string>\n")
            for inc in includes:
                f.write(f'#include "{inc}"\n')
    return root, src


class CheckLayers(unittest.TestCase):
    # (name, files, problem fragments expected (none: the tree passes), note fragments)
    CASES = [
        ("downward and peer includes pass",
         {"core/error.hpp": [], "models/types.hpp": ["core/error.hpp"], "logger/logger.hpp": ["models/types.hpp"],
          "config/config.hpp": ["models/types.hpp", "gtest/gtest.h"], "cmd/kov/main.cpp": ["config/config.hpp"]},
         [], []),
        ("an include of a higher layer fails, naming file, line and layers",
         {"models/types.hpp": ["config/config.hpp"], "config/config.hpp": []},
         ["src/models/types.hpp:3: models (layer base) includes config/config.hpp of the higher layer configuration"],
         []),
        ("a cycle between peers of one layer fails",
         {"nativeauth/a.hpp": ["secureauth/b.hpp"], "secureauth/b.hpp": ["nativeauth/a.hpp"]},
         ["package cycle nativeauth <-> secureauth", "src/nativeauth/a.hpp:3: nativeauth -> secureauth"],
         []),
        ("a package without a layer fails",
         {"gadget/g.hpp": ["core/error.hpp"], "core/error.hpp": []},
         ["package gadget has no layer"], []),
        ("every folder below adapter/ sits in the adapters' layer",
         {"adapter/gitea/a.hpp": ["adapter/rest/client.hpp"], "adapter/rest/client.hpp": ["core/e.hpp"],
          "core/e.hpp": [], "adapter/factory.hpp": ["adapter/gitea/a.hpp"]},
         [], []),
        ("a known exception passes",
         {"adapter/github/adapter.cpp": ["routing/routing.hpp"], "routing/routing.hpp": []},
         [], []),
        ("a known exception that no longer occurs is a note, not a failure",
         {"core/error.hpp": []},
         [], ["known exception adapter/github -> routing no longer occurs"]),
    ]

    def setUp(self):
        # The cases bring their own known exception.
        self.saved = check_layers.EXCEPTIONS
        check_layers.EXCEPTIONS = {("adapter/github", "routing"): "being moved"}

    def tearDown(self):
        check_layers.EXCEPTIONS = self.saved

    def test_cases(self):
        for name, files, want_problems, want_notes in self.CASES:
            with self.subTest(name):
                root, src = tree(files)
                with root:
                    problems, notes = check_layers.check(src)
                text = "\n".join(problems)
                if not want_problems:
                    self.assertEqual(problems, [])
                for fragment in want_problems:
                    self.assertIn(fragment, text)
                for fragment in want_notes:
                    self.assertIn(fragment, "\n".join(notes))

    def test_exit_status(self):
        root, src = tree({"models/types.hpp": ["config/config.hpp"], "config/config.hpp": []})
        with root:
            self.assertEqual(check_layers.main(["check_layers.py", src]), 1)
        root, src = tree({"models/types.hpp": [], "config/config.hpp": ["models/types.hpp"]})
        with root:
            self.assertEqual(check_layers.main(["check_layers.py", src]), 0)
            self.assertEqual(check_layers.main(["check_layers.py", os.path.join(src, "missing")]), 2)


if __name__ == "__main__":
    unittest.main()
