#!/usr/bin/env python3
"""Printing to scale from the command line: lengths measured on the PDF the cups-pdf queue
"PlanoraPDF" makes of the job (at 600 dpi), page grids of the exported sheets, and refusals.

Usage: scaled_print_test.py PLANORA_CLI MAKE_PRINT_FIXTURES
The tests that print skip when the scheduler or the queue is missing (tools/cups-test-server.sh
start); the whole run ends with 77 when every test skipped."""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

CLI = sys.argv.pop(1)
FIXTURES = sys.argv.pop(1)
QUEUE = os.environ.get("PLANORA_PRINT_QUEUE", "PlanoraPDF")
OUT_DIR = Path(os.environ.get("PLANORA_PRINT_OUT", "/var/spool/cups-pdf/planora-test"))
DPI = 600
DARK = re.compile(rb"[\x00-\x7f]")


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True, timeout=120)


class Files:
    folder = None

    @classmethod
    def path(cls, name):
        if cls.folder is None:
            cls.folder = tempfile.mkdtemp(prefix="planora-print-")
            subprocess.run([FIXTURES, cls.folder], check=True)
        return str(Path(cls.folder) / name)


def queue_ready():
    r = subprocess.run(["lpstat", "-p", QUEUE], capture_output=True, text=True)
    return r.returncode == 0 and OUT_DIR.is_dir()


def grey_pages(pdf, dpi=DPI, first=1, last=1):
    """The pages as (width, height, bytes) of 8-bit grey rows."""
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["pdftoppm", "-r", str(dpi), "-gray", "-f", str(first), "-l", str(last),
                        pdf, f"{tmp}/p"], check=True)
        pages = []
        for pgm in sorted(Path(tmp).glob("p-*.pgm")):
            data = pgm.read_bytes()
            magic, size, depth, pixels = data.split(b"\n", 3)
            w, h = map(int, size.split())
            pages.append((w, h, pixels))
        return pages


def ink_box_mm(pdf):
    """Width and height in mm of what is printed on the first page (every dark pixel)."""
    w, h, pixels = grey_pages(pdf)[0]
    left, right, top, bottom = w, -1, h, -1
    for y in range(h):
        row = pixels[y * w:(y + 1) * w]
        first = DARK.search(row)
        if first is None:
            continue
        last = len(row) - 1 - DARK.search(row[::-1]).start()
        left, right = min(left, first.start()), max(right, last)
        top, bottom = min(top, y), max(bottom, y)
    assert right >= 0, "nothing printed"
    return (right - left + 1) * 25.4 / DPI, (bottom - top + 1) * 25.4 / DPI


def page_count(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))


def page_size_pt(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    w, h = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+)", info, re.M).groups()
    return sorted((float(w), float(h)))


class QueueTest(unittest.TestCase):
    def setUp(self):
        if not queue_ready():
            self.skipTest(f"no queue {QUEUE} (tools/cups-test-server.sh start)")

    def print_and_fetch(self, *args):
        r = run("print", Files.path("corner.akt"), "--printer", QUEUE, "--black", "--no-marks",
                "--no-key", *args)
        self.assertEqual(r.returncode, 0, r.stderr)
        job = re.search(r"Auftrag (\d+)", r.stdout).group(1)
        deadline = time.time() + 60
        while time.time() < deadline:
            done = [p for p in OUT_DIR.glob(f"*job_{job}.pdf")]
            pending = subprocess.run(["lpstat", "-o", QUEUE], capture_output=True,
                                     text=True).stdout
            if done and f"{QUEUE}-{job} " not in pending:
                time.sleep(0.3)
                self.addCleanup(lambda: done[0].unlink(missing_ok=True))
                return str(done[0]), r.stdout
            time.sleep(0.2)
        self.fail(f"job {job} did not come out of {QUEUE}")

    def test_printed_length_keeps_the_scale_through_the_queue(self):
        # A 10-unit line of a 1:100 drawing: 100 mm at 1:100, 50 mm at 1:200.
        for scale, mm in (("1:100", 100.0), ("drawn", 100.0), ("1:200", 50.0)):
            pdf, said = self.print_and_fetch("--scale", scale)
            w, h = ink_box_mm(pdf)
            self.assertAlmostEqual(w, mm, delta=0.3, msg=scale)
            self.assertAlmostEqual(h, mm, delta=0.3, msg=scale)
            self.assertIn("1:" + ("200" if scale == "1:200" else "100"), said)

    def test_fit_fills_the_printable_area(self):
        pdf, _ = self.print_and_fetch("--scale", "fit", "--paper", "A4")
        w, h = ink_box_mm(pdf)
        self.assertAlmostEqual(w, 190.0, delta=0.3)  # A4 less two 10 mm margins
        self.assertAlmostEqual(h, 190.0, delta=0.3)

    def test_calibration_stretches_its_axis_only(self):
        pdf, _ = self.print_and_fetch("--scale", "1:100", "--calibration", "1.02,1")
        w, h = ink_box_mm(pdf)
        self.assertAlmostEqual(w, 102.0, delta=0.3)
        self.assertAlmostEqual(h, 100.0, delta=0.3)

    def test_queue_keeps_the_paper_size(self):
        pdf, _ = self.print_and_fetch("--paper", "A3", "--landscape")
        self.assertEqual([round(v) for v in page_size_pt(pdf)], [842, 1191])

    def test_refusals_print_nothing(self):
        before = sorted(OUT_DIR.iterdir())
        cases = [
            (["--printer", "KeinSolcherDrucker"], "gibt es nicht"),
            (["--printer", QUEUE, "--scale", "1:abc"], "kein Maßstab"),
            (["--printer", QUEUE, "--scale", "1:0"], "nicht möglich"),
            (["--printer", QUEUE, "--paper", "15x15mm"], "kleiner als seine Ränder"),
            (["--printer", QUEUE, "--scale", "1:1"], "mehr als 1000"),
            (["--printer", QUEUE, "--pages", "Z9"], "Das Blatt Z9 gibt es nicht"),
        ]
        for args, text in cases:
            r = run("print", Files.path("wide.akt"), *args)
            self.assertEqual(r.returncode, 2, args)
            self.assertIn(text, r.stderr, args)
            self.assertEqual(r.stdout, "", args)
        time.sleep(1)
        self.assertEqual(sorted(OUT_DIR.iterdir()), before)


class SheetGridTest(unittest.TestCase):
    def export(self, *args):
        out = str(Path(Files.path("wide.akt")).with_name(f"wide-{len(args)}.pdf"))
        r = run("export", Files.path("wide.akt"), "-o", out, "--scale", "drawn", "--paper", "A4",
                "--black", *args)
        self.assertEqual(r.returncode, 0, r.stderr)
        return out, r.stdout

    def test_grid_and_left_out_sheets(self):
        # 60 x 30 units at 1 unit = 1 cm on A4 (190 x 277 printable, 10 mm overlap): 4 x 2.
        pdf, said = self.export()
        self.assertEqual(page_count(pdf), 8)
        self.assertIn("8 Blätter im Maßstab 1:100", said)
        pdf, said = self.export("--pages", "a1,B2")
        self.assertEqual(page_count(pdf), 2)
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
        self.assertEqual(re.findall(r"Blatt (\w+) von 4 × 2", text), ["A1", "B2"])

    def test_overlap_strips_of_neighbours_show_the_same(self):
        pdf, _ = self.export("--no-marks", "--no-key")
        dpi = 200
        (w, h, a1), (_, _, b1) = grey_pages(pdf, dpi, 1, 2)
        px = lambda mm: round(mm * dpi / 25.4)
        # A1's last 10 mm of printable width (x 190..200 mm) is B1's first (x 10..20 mm).
        differ = total = 0
        for y in range(px(15), px(280)):
            strip_a = a1[y * w + px(191):y * w + px(199)]
            strip_b = b1[y * w + px(11):y * w + px(19)]
            total += len(strip_a)
            differ += sum(1 for p, q in zip(strip_a, strip_b) if abs(p - q) > 96)
        self.assertGreater(sum(1 for p in a1 if p < 128), 1000)
        self.assertLess(differ, total * 0.002)

    def test_texts_stay_text_and_hidden_layers_stay_off(self):
        out = str(Path(Files.path("layers.akt")).with_name("layers.pdf"))
        for extra, shown in (([], True), (["--layer-off", "2"], False)):
            r = run("export", Files.path("layers.akt"), "-o", out, "--scale", "1:50",
                    "--no-key", "--no-marks", *extra)
            self.assertEqual(r.returncode, 0, r.stderr)
            text = subprocess.run(["pdftotext", out, "-"], capture_output=True,
                                  text=True).stdout
            self.assertEqual("Küche" in text, shown, extra)

    def test_export_refuses_to_replace_a_drawing(self):
        target = str(Path(Files.path("corner.akt")).with_name("keep.pdf"))
        Path(target).write_bytes(b"KVN not a pdf")
        r = run("export", Files.path("corner.akt"), "-o", target, "--scale", "1:50")
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(Path(target).read_bytes(), b"KVN not a pdf")


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=2).result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(77 if result.testsRun and len(result.skipped) == result.testsRun else 0)
