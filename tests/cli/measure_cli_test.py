#!/usr/bin/env python3
"""planora-cli find, inspect, area and rooms on the example house: what scripts rely on (the JSON
keys, metres at the drawing's scale, the exit status of each outcome)."""
import json
import subprocess
import sys
import unittest
from pathlib import Path

CLI = sys.argv.pop(1)
HOUSE = str(Path(sys.argv.pop(1)) / "haus-2500.akt")


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True, timeout=120)


class FindTest(unittest.TestCase):
    def test_hits_carry_file_layer_and_position_and_no_hit_is_status_4(self):
        result = run("find", HOUSE, "t?rr*", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        hits = json.loads(result.stdout)["hits"]
        self.assertEqual([h["text"] for h in hits], ["Terrasse"])
        self.assertEqual(hits[0]["layer_name"], "Beschriftung")
        self.assertTrue(hits[0]["visible"])
        self.assertAlmostEqual(hits[0]["x"], 4.0)
        missing = run("find", HOUSE, "Dachboden")
        self.assertEqual(missing.returncode, 4)
        self.assertEqual(missing.stdout, "")

    def test_unsearchable_patterns_are_usage_errors_in_german(self):
        for pattern in ["*?*", " ", "x" * 300]:
            result = run("find", HOUSE, pattern)
            self.assertEqual(result.returncode, 2, pattern)
            self.assertIn("Suchtext", result.stderr)

    def test_unreadable_file_is_status_1(self):
        result = run("find", "/nonexistent/plan.akt", "x")
        self.assertEqual(result.returncode, 1)
        self.assertIn("Einlesefehler", result.stderr)


class MeasureTest(unittest.TestCase):
    def test_inspect_gives_the_nearest_element_in_metres_at_the_drawing_scale(self):
        result = run("inspect", HOUSE, "4", "-1.5", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        element = json.loads(result.stdout)
        self.assertEqual(element["scale"], 100)
        self.assertEqual(element["kind"], "text")
        self.assertEqual(element["text"], "Terrasse")
        half = json.loads(run("inspect", HOUSE, "4", "-1.5", "--json", "--scale", "1:50").stdout)
        self.assertAlmostEqual(half["text_height_m"] * 2, element["text_height_m"])
        nothing = run("inspect", HOUSE, "500", "500")
        self.assertEqual(nothing.returncode, 4)
        self.assertIn("kein sichtbares Element", nothing.stderr)

    def test_area_of_a_room_and_a_point_outside_every_outline(self):
        result = run("area", HOUSE, "8", "1", "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        area = json.loads(result.stdout)
        rooms = json.loads(run("rooms", HOUSE, "--json").stdout)["rooms"]
        kitchen = [r for r in rooms if r["name"] == "Küche"][0]
        self.assertAlmostEqual(area["area_m2"], kitchen["area_m2"], places=9)
        self.assertAlmostEqual(area["perimeter_m"], kitchen["perimeter_m"], places=9)
        for x, y in [("40", "40"), ("6", "1")]:  # far off; inside a wall open at a door
            outside = run("area", HOUSE, x, y)
            self.assertEqual(outside.returncode, 4)
            self.assertTrue(outside.stderr.startswith("planora-cli: "), outside.stderr)
            self.assertEqual(outside.stdout, "")

    def test_rooms_as_csv_and_json_agree(self):
        csv = run("rooms", HOUSE, "--csv")
        self.assertEqual(csv.returncode, 0, csv.stderr)
        lines = csv.stdout.splitlines()
        self.assertEqual(lines[0], "Raum;Fläche (m²);Umfang (m);Folie;Texte")
        rooms = json.loads(run("rooms", HOUSE, "--json").stdout)["rooms"]
        self.assertEqual(len(rooms), len(lines) - 1)
        names = [r["name"] for r in rooms]
        self.assertIn("Küche", names)
        self.assertNotIn("10,00", names)
        kitchen = rooms[names.index("Küche")]
        self.assertIn(f"{kitchen['area_m2']:.2f}".replace(".", ","), csv.stdout)

    def test_bad_scale_and_point_are_usage_errors(self):
        self.assertEqual(run("rooms", HOUSE, "--scale", "1:0").returncode, 2)
        self.assertEqual(run("rooms", HOUSE, "--scale", "1:abc").returncode, 2)
        self.assertEqual(run("area", HOUSE, "x", "1").returncode, 2)
        self.assertEqual(run("rooms", HOUSE, "--json", "--csv").returncode, 2)


if __name__ == "__main__":
    unittest.main()
