#!/usr/bin/env python3
"""planora-cli compare: what scripts rely on (exit statuses, the JSON keys, the German text) for
the examples against copies of themselves, revisions with known edits and bad input."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib
from pathlib import Path

CLI = sys.argv.pop(1)
MAKE_PAIRS = sys.argv.pop(1)
EXAMPLES = Path(sys.argv.pop(1))


def run(*args):
    return subprocess.run([CLI, "compare", *map(str, args)], capture_output=True, text=True,
                          timeout=120)


def draws_pictures():
    """A build without the renderer (the sanitizer build) has no picture outputs."""
    usage = subprocess.run([CLI, "--help"], capture_output=True, text=True, timeout=120)
    return "planora-cli render" in usage.stdout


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

    @unittest.skipUnless(draws_pictures(), "built without the renderer")
    def test_png_shows_the_added_floor_green_with_legend(self):
        unchanged_copy = self.dir / "plan-kopie.akt"
        shutil.copyfile(self.dir / "plan.akt", unchanged_copy)
        pictures = {}
        for name, new in [("gleich", unchanged_copy), ("neu", self.dir / "plan-added.akt")]:
            out = self.dir / (name + ".png")
            result = run(self.dir / "plan.akt", new, "--format", "png", "-o", out, "--exit-code")
            self.assertEqual(result.returncode, 1 if name == "neu" else 0, result.stderr)
            pictures[name] = read_png(out)
        green = {name: [(x, y) for y, row in enumerate(rows) for x, p in enumerate(row)
                        if is_green(p)] for name, rows in pictures.items()}
        # The legend's swatch and text are green in both; the floor adds a whole area of green.
        self.assertGreater(len(green["neu"]) - len(green["gleich"]), 2000)
        cx = sum(x for x, _ in green["neu"]) // len(green["neu"])
        cy = sum(y for _, y in green["neu"]) // len(green["neu"])
        self.assertTrue(is_green(pictures["neu"][cy][cx]), pictures["neu"][cy][cx])
        self.assertFalse(any(is_green(p) for p in pictures["gleich"][cy]))
        # Reversed, the floor is only in the old revision: red where it was green.
        out = self.dir / "alt.png"
        self.assertEqual(run(self.dir / "plan-added.akt", self.dir / "plan.akt", "--format", "png",
                             "-o", out).returncode, 0)
        self.assertTrue(is_red(read_png(out)[cy][cx]))

    @unittest.skipUnless(draws_pictures(), "built without the renderer")
    def test_svg_and_pdf_carry_the_colours_and_the_legend(self):
        pair = (self.dir / "plan.akt", self.dir / "plan-added.akt")
        svg_path = self.dir / "vergleich.svg"
        self.assertEqual(run(*pair, "--format", "svg", "-o", svg_path).returncode, 0)
        svg = svg_path.read_text(encoding="utf-8")
        self.assertIn("Vergleich alt: plan.akt", svg)
        self.assertIn("hinzugefügt (nur neu): 1 Element", svg)
        # The added floor and the legend's swatch of the added share one colour, a green.
        fills = re.findall(r'<path id="a\d+" fill="#([0-9a-fA-F]{6})"', svg)
        self.assertEqual(len(fills), 5, fills)  # the floor and four swatches
        self.assertEqual(fills.count(fills[0]), 2)
        r, g, b = (int(fills[0][i:i + 2], 16) for i in (0, 2, 4))
        self.assertTrue(g > 2 * r and g > 2 * b, fills[0])
        self.assertEqual(len(set(fills)), 4)

        pdf_path = self.dir / "vergleich.pdf"
        self.assertEqual(run(*pair, "--format", "pdf", "-o", pdf_path).returncode, 0)
        content = "".join(pdf_streams(pdf_path))
        self.assertIn("(Vergleich alt: plan.akt)", content)
        # Windows-1252 bytes in a PDF string, its parentheses escaped.
        self.assertIn("(hinzugefügt \\(nur neu\\): 1 Element)", content)
        fills = {tuple(float(v) for v in m) for m in
                 re.findall(r"([\d.]+) ([\d.]+) ([\d.]+) rg", content)}
        self.assertTrue(any(g > 2 * r and g > 2 * b for r, g, b in fills), fills)
        self.assertTrue(any(r > 2 * g and r > 2 * b for r, g, b in fills), fills)

    @unittest.skipUnless(draws_pictures(), "built without the renderer")
    def test_pictures_need_an_output_and_nothing_is_left_on_failure(self):
        result = run(self.dir / "plan.akt", self.dir / "plan-added.akt", "--format", "png")
        self.assertEqual(result.returncode, 2)
        self.assertIn("-o", result.stderr)
        garbage = self.dir / "defekt.akt"
        garbage.write_bytes(b"KVN kaputt")
        out = self.dir / "nie.pdf"
        result = run(self.dir / "plan.akt", garbage, "--format", "pdf", "-o", out)
        self.assertEqual(result.returncode, 3)
        self.assertFalse(out.exists())
        missing = run(self.dir / "plan.akt", self.dir / "plan-added.akt", "--format", "svg",
                      "-o", self.dir / "fehlt" / "v.svg")
        self.assertEqual(missing.returncode, 3)
        self.assertIn("kann nicht geschrieben werden", missing.stderr)


def is_green(p):
    return p[1] > 100 and p[1] > 2 * p[0] and p[1] > 2 * p[2]


def is_red(p):
    return p[0] > 100 and p[0] > 2 * p[1] and p[0] > 2 * p[2]


def pdf_streams(path):
    raw = path.read_bytes()
    streams = []
    for m in re.finditer(rb"stream\n", raw):
        end = raw.find(b"\nendstream", m.end())
        try:
            streams.append(zlib.decompress(raw[m.end():end]).decode("latin-1"))
        except zlib.error:
            pass
    return streams


def read_png(path):
    """The rows of an 8-bit PNG (RGB, RGBA or palette) as lists of (r, g, b)."""
    data = path.read_bytes()
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth = (int.from_bytes(body[0:4], "big"),
                                    int.from_bytes(body[4:8], "big"), body[8])
            channels = {2: 3, 6: 4, 3: 1}[body[9]]
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = (width * channels * depth + 7) // 8
    step = max(1, channels * depth // 8)
    previous, rows = bytearray(stride), []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, previous))
        elif kind:
            for i in range(stride):
                a = line[i - step] if i >= step else 0
                b, c = previous[i], previous[i - step] if i >= step else 0
                if kind == 1:
                    line[i] = (line[i] + a) & 255
                elif kind == 3:
                    line[i] = (line[i] + (a + b) // 2) & 255
                else:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        if palette:
            per = 8 // depth
            rows.append([palette[(line[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1)]
                         for x in range(width)])
        else:
            rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return rows

if __name__ == "__main__":
    unittest.main()
