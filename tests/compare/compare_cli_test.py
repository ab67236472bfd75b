#!/usr/bin/env python3
"""planora-cli compare: what scripts rely on (exit statuses, the JSON keys, the German text) for
the examples against copies of themselves, revisions with known edits and bad input."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CLI = sys.argv.pop(1)
MAKE_PAIRS = sys.argv.pop(1)
EXAMPLES = Path(sys.argv.pop(1))


def run(*args):
    return subprocess.run([CLI, "compare", *map(str, args)], capture_output=True, text=True,
                          timeout=120)


class CompareTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = Path(cls.tmp.name)
        subprocess.run([MAKE_PAIRS, cls.dir], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_every_example_equals_a_copy_of_itself(self):
        for example in sorted(EXAMPLES.glob("*.akt")):
            copy = self.dir / ("copy-" + example.name)
            shutil.copyfile(example, copy)
            result = run(example, copy, "--exit-code", "--format", "json")
            self.assertEqual(result.returncode, 0, example.name + result.stderr)
            report = json.loads(result.stdout)
            self.assertEqual(report["changes"], [], example.name)
            self.assertTrue(report["equal"])
            self.assertGreater(report["unchanged"], 0)
            text = run(example, copy)
            self.assertIn("Keine Unterschiede", text.stdout)

    def test_a_moved_wall_is_one_changed_set_on_its_layer(self):
        result = run(self.dir / "plan.akt", self.dir / "plan-moved.akt", "--exit-code",
                     "--format", "json")
        self.assertEqual(result.returncode, 1, result.stderr)
        changes = json.loads(result.stdout)["changes"]
        self.assertEqual(len(changes), 1)
        change = changes[0]
        self.assertEqual((change["kind"], change["layer"]), ("changed", [1]))
        self.assertEqual((change["changed"], change["added"], change["removed"]), (1, 0, 0))
        self.assertEqual(change["box"], {"xmin": 0, "ymin": 3, "xmax": 12, "ymax": 3.5})
        text = run(self.dir / "plan.akt", self.dir / "plan-moved.akt").stdout
        self.assertIn("Änderung 1 von 1: geändert, Folie 1, bei x 6.00 y 3.25", text)
        # Without --exit-code a difference is a success; a tolerance above the move hides it.
        self.assertEqual(run(self.dir / "plan.akt", self.dir / "plan-moved.akt").returncode, 0)
        wide = run(self.dir / "plan.akt", self.dir / "plan-moved.akt", "--tolerance", "0.6",
                   "--exit-code")
        self.assertEqual(wide.returncode, 0, wide.stdout)

    def test_a_pen_change_is_reported_unless_pens_are_ignored(self):
        pair = (self.dir / "plan.akt", self.dir / "plan-repened.akt")
        self.assertEqual(run(*pair, "--exit-code").returncode, 1)
        self.assertEqual(run(*pair, "--exit-code", "--ignore-pens").returncode, 0)

    def test_drawings_without_common_area_are_compared_and_say_so(self):
        result = run(self.dir / "plan.akt", self.dir / "plan-far.akt", "--format", "json")
        self.assertEqual(result.returncode, 0, result.stderr)
        report = json.loads(result.stdout)
        self.assertFalse(report["common_area"])
        kinds = {c["kind"] for c in report["changes"]}
        self.assertEqual(kinds, {"added", "removed"})
        self.assertEqual(sum(c["removed"] for c in report["changes"]), 6)
        self.assertTrue(all(c["box"]["xmin"] >= 10000 for c in report["changes"]
                            if c["kind"] == "added"))
        self.assertIn("keinen gemeinsamen Bereich",
                      run(self.dir / "plan.akt", self.dir / "plan-far.akt").stdout)

    def test_unreadable_input_is_neither_equal_nor_different(self):
        garbage = self.dir / "kaputt.akt"
        garbage.write_bytes(b"kein Plan")
        for bad in [garbage, self.dir / "fehlt.akt", self.dir]:
            result = run(self.dir / "plan.akt", bad, "--exit-code")
            self.assertEqual(result.returncode, 3, bad)
            self.assertIn("Einlesefehler", result.stderr)
            self.assertEqual(result.stdout, "")
        self.assertIn("3 wenn eine Zeichnung nicht eingelesen", run("--help").stdout)

    def test_the_same_file_twice_is_refused(self):
        plan = self.dir / "plan.akt"
        link = self.dir / "verweis.akt"
        if not link.exists():
            os.link(plan, link)
        for other in [plan, link, Path(str(self.dir) + "/./plan.akt")]:
            result = run(plan, other)
            self.assertEqual(result.returncode, 2, other)
            self.assertIn("dieselbe Datei", result.stderr)

    def test_output_file_is_written_whole_and_never_over_an_input(self):
        out = self.dir / "bericht.json"
        result = run(self.dir / "plan.akt", self.dir / "plan-moved.akt", "--format", "json",
                     "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "")
        self.assertEqual(len(json.loads(out.read_text())["changes"]), 1)
        moved = (self.dir / "plan-moved.akt").read_bytes()
        refused = run(self.dir / "plan.akt", self.dir / "plan-moved.akt", "-o",
                      self.dir / "plan-moved.akt")
        self.assertEqual(refused.returncode, 2)
        self.assertEqual((self.dir / "plan-moved.akt").read_bytes(), moved)
        missing = run(self.dir / "plan.akt", self.dir / "plan-moved.akt", "-o",
                      self.dir / "fehlt" / "bericht.txt")
        self.assertEqual(missing.returncode, 3)
        self.assertIn("kann nicht geschrieben werden", missing.stderr)
        leftovers = [p.name for p in self.dir.iterdir() if p.name.startswith(".bericht")]
        self.assertEqual(leftovers, [])

    def test_picture_formats_are_not_faked(self):
        for fmt in ["png", "pdf", "svg"]:
            result = run(self.dir / "plan.akt", self.dir / "plan-moved.akt", "--format", fmt)
            self.assertEqual(result.returncode, 2, fmt)
            self.assertIn("gibt es noch nicht", result.stderr)
            self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main()
