#!/usr/bin/env python3
"""End-to-end test of finding and measuring on a real X server.

1. Ctrl+F, typing "küche": the drawing is zoomed to the hit (the picture changes, the hit's
   label lies in the middle).
2. "Werkzeuge > Fläche durch Klick", a click inside the kitchen below its label, "Werkzeuge >
   Messwerte kopieren": the clipboard holds the area and perimeter that `planora-cli area` gives
   for the same point.
3. "Werkzeuge > Räume ...": the room table opens (screenshot).

Needs DISPLAY, xdotool, xclip and ImageMagick; exits with 77 (skipped) without them.
"""

import argparse
import json
import re
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_e2e import (MENU_X, SKIP, cannot_run_here, fail, find_windows,  # noqa: E402
                         geometry, graphics_area, keep_server, main_window, menu_key,
                         program_env, run, screenshot, wait_for, wait_for_logo)


# The menu "&Werkzeuge" stands after "&Messen".
TOOLS_X = MENU_X["Messen"] + 70


def differing_pixels(a, b, area):
    x0, y0, w, h = area
    return sum(1 for y in range(y0, y0 + h, 3) for x in range(x0, x0 + w, 3)
               if a.at(x, y) != b.at(x, y))


def read_clipboard_text(env):
    r = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=env, capture_output=True,
                       timeout=20)
    return r.stdout.decode("utf-8", "replace") if r.returncode == 0 else ""


def find_kitchen(args, wid, env, area):
    """Returns the pixel of the hit's middle and the pixels per drawing unit."""
    before = screenshot(os.path.join(args.artifacts, "vor-suche.png"))
    run(["xdotool", "key", "ctrl+f"], env=env)
    time.sleep(0.8)
    run(["xdotool", "type", "--delay", "40", "küche"], env=env)
    # The hit is zoomed to at once; a loaded machine may take a moment to show the picture.
    changed = 0
    deadline = time.monotonic() + 15
    while changed < 500 and time.monotonic() < deadline:
        time.sleep(0.5)
        after = screenshot(os.path.join(args.artifacts, "suche-treffer.png"))
        changed = differing_pixels(before, after, area)
    print("nach der Suche geänderte Bildpunkte (jeder dritte): %d" % changed)
    if changed < 500:
        fail("die Suche zeigt den Treffer nicht: das Bild ändert sich kaum")
    run(["xdotool", "key", "Escape"], env=env)  # the bar closes, the view stays
    time.sleep(0.5)
    gx, gy, gw, gh = area
    # The hit's box is shown in a square of 0.6 * 2 * 20 letter heights around its middle.
    side = 1.2 * 20 * args.kitchen_height
    return (gx + gw / 2.0, gy + gh / 2.0), min(gw, gh) / side


def measure_kitchen(args, wid, env, middle, per_unit):
    cx, cy = middle
    label_x, label_y = args.kitchen_middle
    x, y = args.inside
    px = round(cx + (x - label_x) * per_unit)
    py = round(cy - (y - label_y) * per_unit)
    menu_key(wid, env, TOOLS_X, "k")  # "Fläche durch &Klick"
    run(["xdotool", "mousemove", str(px), str(py), "click", "1"], env=env)
    time.sleep(1.0)
    screenshot(os.path.join(args.artifacts, "flaeche.png"))
    subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], env=env, timeout=10)
    menu_key(wid, env, TOOLS_X, "o")  # "Messwerte k&opieren"
    expected = json.loads(run([args.cli, "area", args.drawing, str(x), str(y), "--json"],
                              timeout=60))
    # The window writes as many decimals as "Nachkommastellen" says: compare the numbers.
    pattern = re.compile(r"Fläche: (-?[0-9.]+,[0-9]+) m², Umfang: (-?[0-9.]+,[0-9]+) m")
    found = None
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and found is None:
        found = pattern.search(read_clipboard_text(env))
        time.sleep(0.3)
    if found is None:
        fail("die gemessene Fläche steht nicht in der Zwischenablage")
    area_m2, perimeter_m = (float(v.replace(".", "").replace(",", ".")) for v in found.groups())
    print("Zwischenablage: %s; planora-cli area: %.4f m², %.4f m"
          % (found.group(0), expected["area_m2"], expected["perimeter_m"]))
    if abs(area_m2 - expected["area_m2"]) > 0.006 or \
            abs(perimeter_m - expected["perimeter_m"]) > 0.006:
        fail("die gemessene Fläche weicht von der des Befehls area ab")


def show_rooms(args, wid, env):
    menu_key(wid, env, TOOLS_X, "r")  # "&Räume ..."
    wait_for(lambda: find_windows("^Räume$", env), 15, "die Raumtabelle")
    time.sleep(1.5)
    screenshot(os.path.join(args.artifacts, "raeume.png"))
    run(["xdotool", "key", "Escape"], env=env)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--planora", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--example", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    why = cannot_run_here(("xdotool", "import", "convert", "xclip"))
    if why:
        print("übersprungen: " + why)
        return SKIP
    os.makedirs(args.artifacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="planora-find-e2e-")
    procs = []
    try:
        args.drawing = os.path.join(work, "haus.akt")
        shutil.copyfile(args.example, args.drawing)
        dump = json.loads(run([args.cli, "dump", args.drawing], timeout=60))
        kitchen = [e for e in dump["elements"] if e.get("text") == "Küche"][0]
        ax, ay, _, font, _ = kitchen["g"]
        width = len("Küche") * 0.4 * font
        args.kitchen_height = font
        args.kitchen_middle = (ax + width / 2, ay - font / 2)
        args.inside = (ax + 1.0, ay - 2.6)  # in the kitchen, below the frame round its name
        _, env = program_env(work)
        keeper = keep_server(env)
        if keeper:
            procs.append(keeper)
        proc = subprocess.Popen([args.planora, args.drawing], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        procs.append(proc)
        wid = main_window(env, proc)
        wait_for_logo(env)
        time.sleep(0.5)
        wx, wy, ww, wh = geometry(wid, env)
        area = graphics_area(screenshot(os.path.join(work, "start.png")), wx, wy, ww, wh)
        middle, per_unit = find_kitchen(args, wid, env, area)
        measure_kitchen(args, wid, env, middle, per_unit)
        show_rooms(args, wid, env)
        print("Suchen, Fläche messen und Raumtabelle in Ordnung")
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
