#!/usr/bin/env python3
"""End-to-end test of "Drucken mit Maßstab" on a real X server and a real CUPS queue.

1. Ctrl+Shift+P opens the print preview; the queue of the test print server is chosen, the scale
   "1:50" is typed; the window's title reports the sheets and the scale printed.
2. A drag in the preview moves the drawing (the picture changes where the drawing was) and
   keeps the scale; a click on the first sheet leaves it out (the title counts one less); a
   screenshot of the preview is kept.
3. "Drucken" sends the job: a PDF arrives from the cups-pdf queue with as many pages as the
   preview reported.

Needs DISPLAY, xdotool, ImageMagick, pdfinfo, a CUPS scheduler with the queue "PlanoraPDF"
(tools/cups-test-server.sh start); exits with 77 (skipped) without them.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_e2e import (SKIP, cannot_run_here, fail, find_windows, geometry,  # noqa: E402
                         keep_server, main_window, program_env, run, screenshot, wait_for,
                         wait_for_logo)

QUEUE = os.environ.get("PLANORA_PRINT_QUEUE", "PlanoraPDF")
OUT_DIR = os.environ.get("PLANORA_PRINT_OUT", "/var/spool/cups-pdf/planora-test")
TITLE = r"^Drucken mit Maßstab"
CANVAS_GREY = (0x70, 0x70, 0x70)


def queue_missing():
    for tool in ("lpstat", "pdfinfo"):
        if shutil.which(tool) is None:
            return tool + " fehlt"
    r = subprocess.run(["lpstat", "-p", QUEUE], capture_output=True, text=True)
    if r.returncode != 0:
        return "keine Druckerwarteschlange %s (tools/cups-test-server.sh start)" % QUEUE
    if not os.path.isdir(OUT_DIR):
        return "kein Ausgabeordner " + OUT_DIR
    return None


def preview_title(env):
    wins = find_windows(TITLE, env)
    if not wins:
        return None, ""
    return wins[0], run(["xdotool", "getwindowname", wins[0]], env=env)


def reported(title):
    """Sheets and scale from a title like "… – 5 von 6 Blättern (3 × 2), 1 ausgelassen, 1:50"."""
    m = re.search(r"– (\d+) (?:von \d+ )?Bl\w+ .*, 1:(\d+)$", title)
    return (int(m.group(1)), int(m.group(2))) if m else (None, None)


def canvas_box(image, x0, y0, w, h):
    """The preview's paper canvas: the bounding box of its grey background in the window (grey
    areas, not single grey pixels of the controls' edges and letters)."""
    xs, ys = [], []
    for y in range(y0, y0 + h - 8, 4):
        for x in range(x0, x0 + w - 8, 4):
            if image.at(x, y) == image.at(x + 8, y) == image.at(x, y + 8) == CANVAS_GREY:
                xs.append(x)
                ys.append(y)
    if len(xs) < 100:
        fail("die Vorschau ist im Fenster nicht zu finden")
    return min(xs), min(ys), max(xs), max(ys)


def differing(a, b, box):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1, 3) for x in range(x0, x1, 3) if a.at(x, y) != b.at(x, y))


def choose_scale(env, text):
    run(["xdotool", "key", "alt+m"], env=env)  # "&Maßstab:"
    time.sleep(0.3)
    run(["xdotool", "key", "ctrl+a"], env=env)
    run(["xdotool", "type", "--delay", "60", text], env=env)
    run(["xdotool", "key", "Return"], env=env)


def open_preview(args, env, wid):
    run(["xdotool", "windowactivate", "--sync", wid], env=env, check=False)
    run(["xdotool", "key", "ctrl+shift+p"], env=env)
    pw = wait_for(lambda: preview_title(env)[0], 20, "das Vorschaufenster")
    time.sleep(1.0)
    # The test queue, typed into the printer box ("D&rucker:") by its name.
    run(["xdotool", "key", "alt+r"], env=env)
    run(["xdotool", "type", "--delay", "60", QUEUE], env=env)
    time.sleep(0.5)
    choose_scale(env, "1:50")
    deadline = time.monotonic() + 15
    sheets = scale = None
    while time.monotonic() < deadline and scale != 50:
        time.sleep(0.5)
        sheets, scale = reported(preview_title(env)[1])
    if scale != 50:
        fail("der Maßstab 1:50 steht nicht im Titel: " + preview_title(env)[1])
    return pw, sheets


def drag_drawing(args, env, pw):
    time.sleep(1.5)  # the picture of the drawing
    wx, wy, ww, wh = geometry(pw, env)
    before = screenshot(os.path.join(args.artifacts, "vorschau-vorher.png"))
    box = canvas_box(before, wx, wy, ww, wh)
    cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    run(["xdotool", "mousemove", str(cx), str(cy), "mousedown", "1"], env=env)
    for step in range(1, 11):
        run(["xdotool", "mousemove", str(cx + 6 * step), str(cy + 3 * step)], env=env)
        time.sleep(0.05)
    run(["xdotool", "mouseup", "1"], env=env)
    time.sleep(2.0)
    after = screenshot(os.path.join(args.artifacts, "vorschau-gezogen.png"))
    changed = differing(before, after, box)
    print("nach dem Ziehen geänderte Bildpunkte (jeder dritte): %d" % changed)
    if changed < 300:
        fail("das Ziehen bewegt die Zeichnung nicht")
    sheets, scale = reported(preview_title(env)[1])
    if scale != 50:
        fail("das Ziehen hat den Maßstab geändert: " + preview_title(env)[1])
    return after, box, sheets


def leave_out_first_sheet(args, env, pw, image, box, sheets):
    """A click just inside the paper's top left corner leaves out sheet A1."""
    x0, y0, x1, y1 = box
    corner = next(((x, y) for d in range(0, min(x1 - x0, y1 - y0))
                   for x, y in [(x0 + d, y0 + d)] if image.at(x, y) != CANVAS_GREY), None)
    if corner is None:
        fail("das erste Blatt ist in der Vorschau nicht zu finden")
    run(["xdotool", "mousemove", str(corner[0] + 40), str(corner[1] + 40), "click", "1"], env=env)
    time.sleep(1.0)
    title = preview_title(env)[1]
    if not re.search(r"– %d von %d Blättern .*1 ausgelassen" % (sheets - 1, sheets), title):
        fail("der Klick lässt kein Blatt aus: " + title)
    if args.shot:
        os.makedirs(os.path.dirname(args.shot), exist_ok=True)
        run(["import", "-window", pw, args.shot], env=env)
    return sheets - 1


def wait_for_pdf(before, name_part):
    deadline = time.monotonic() + 90
    while time.monotonic() < deadline:
        new = [f for f in set(os.listdir(OUT_DIR)) - before
               if f.endswith(".pdf") and name_part in f]
        busy = subprocess.run(["lpstat", "-o", QUEUE], capture_output=True, text=True).stdout
        if new and not busy.strip():
            return os.path.join(OUT_DIR, new[0])
        time.sleep(0.3)
    fail("keine PDF-Datei aus der Warteschlange innerhalb von 90 s")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--planora", required=True)
    parser.add_argument("--example", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--shot", default="")
    args = parser.parse_args()
    why = cannot_run_here(("xdotool", "import", "convert")) or queue_missing()
    if why:
        print("übersprungen: " + why)
        return SKIP
    os.makedirs(args.artifacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="planora-preview-e2e-")
    procs = []
    try:
        name = "vorschau%d" % os.getpid()
        drawing = os.path.join(work, name + ".akt")
        shutil.copyfile(args.example, drawing)
        _, env = program_env(work)
        keeper = keep_server(env)
        if keeper:
            procs.append(keeper)
        proc = subprocess.Popen([args.planora, drawing], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        procs.append(proc)
        wid = main_window(env, proc)
        wait_for_logo(env)
        time.sleep(0.5)
        pw, sheets = open_preview(args, env, wid)
        image, box, sheets = drag_drawing(args, env, pw)
        sheets = leave_out_first_sheet(args, env, pw, image, box, sheets)
        print("die Vorschau meldet %d Blätter im Maßstab 1:50" % sheets)
        before = set(os.listdir(OUT_DIR))
        run(["xdotool", "key", "alt+d"], env=env)  # "&Drucken"
        pdf = wait_for_pdf(before, name)
        info = run(["pdfinfo", pdf])
        pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
        print("PDF %s: %d Seiten" % (pdf, pages))
        os.remove(pdf)
        if pages != sheets:
            fail("das PDF hat %d Seiten, die Vorschau meldete %d" % (pages, sheets))
        if find_windows(TITLE, env):
            fail("das Vorschaufenster ist nach dem Drucken noch offen")
        print("Drucken mit Maßstab in Ordnung")
        return 0
    finally:
        for p in procs:
            p.terminate()
        for p in procs:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
