#!/usr/bin/env python3
"""End-to-end test of finding and measuring on a real X server.

1. Ctrl+F, typing "küche": the drawing is zoomed to the hit (the picture changes, the hit's
   label lies in the middle).
2. "Werkzeuge > Fläche durch Klick", a click inside the kitchen below its label, "Werkzeuge >
   Messwerte kopieren": the clipboard holds the area and perimeter that `planora-cli area` gives
   for the same point.
3. Snapping while the mouse moves: "Fang Mittelpunkt" and "Fang Schnittpunkt" on, "Länge
   entlang Punkten": hovering near a line's midpoint and near the corner where two lines meet
   shows the green marker there (snap-*.png); clicking both measures half the line's length as
   `planora-cli inspect` gives it. With "Fang nächster Punkt" on the marker follows the line.
   "Winkel zwischen Linien" on two walls meeting square copies 90°.
4. "Werkzeuge > Räume ...": the room table opens (screenshot).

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
    # The hit's box is shown in a square of 0.6 * 2 * 20 letter heights around its middle, fitted
    # into the window with its left edge on the first column (x maps one pixel to the right)
    # and centred from top to bottom.
    side = 1.2 * 20 * args.kitchen_height
    per_unit = min(gw - 2, gh - 1) / side
    return (gx + 1 + per_unit * side / 2.0, gy + (gh - 1) / 2.0), per_unit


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


def marker_pixels(before, after, x, y, reach=12):
    """Pixels within `reach` of (x, y) that turned into the snap marker's green (the walls may
    be green too, so only what changed counts)."""
    count = 0
    for py in range(y - reach, y + reach + 1):
        for px in range(x - reach, x + reach + 1):
            r, g, b = after.at(px, py)
            if g > 200 and r < 140 and b < 140 and before.at(px, py) != (r, g, b):
                count += 1
    return count


def hover_shows_marker(args, env, at, offset, name):
    """Moves the mouse near `at` (screen pixels); the marker must show on `at`, not before."""
    x, y = round(at[0]), round(at[1])
    before = screenshot(os.path.join(args.artifacts, "vor-" + name))
    run(["xdotool", "mousemove", str(x + offset[0]), str(y + offset[1])], env=env)
    time.sleep(0.8)
    after = screenshot(os.path.join(args.artifacts, name))
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
        shutil.copyfile(os.path.join(args.artifacts, name), os.path.join(args.shots, name))
    changed = marker_pixels(before, after, x, y)
    print("%s: %d Bildpunkte des Fangsymbols" % (name, changed))
    if changed < 8:
        fail("kein Fangsymbol an " + name)


def snap_while_hovering(args, wid, env, middle, per_unit):
    cx, cy = middle
    label_x, label_y = args.kitchen_middle

    def pixel(x, y):
        return (cx + (x - label_x) * per_unit, cy - (y - label_y) * per_unit)

    # The kitchen's upper wall runs from (5.385, 4.5) to (9.7, 4.5), where a door's arc and the
    # wall's end meet it; its outer face lies 0.115 above.
    mid, corner, along = pixel(7.5425, 4.5), pixel(5.385, 4.5), pixel(8.8, 4.5)
    menu_key(wid, env, TOOLS_X, "i")  # "Fang M&ittelpunkt"
    menu_key(wid, env, TOOLS_X, "t")  # "Fang Schni&ttpunkt"
    # The menu with both checked.
    x, y, _, _ = geometry(wid, env)
    run(["xdotool", "mousemove", str(x + TOOLS_X), str(y + 10), "click", "1"], env=env)
    time.sleep(0.8)
    screenshot(os.path.join(args.artifacts, "snap-menue.png"))
    run(["xdotool", "key", "l"], env=env)  # "&Länge entlang Punkten"
    time.sleep(0.6)
    hover_shows_marker(args, env, mid, (3, 3), "snap-mittelpunkt.png")
    run(["xdotool", "click", "1"], env=env)
    time.sleep(0.5)
    hover_shows_marker(args, env, corner, (3, 3), "snap-schnittpunkt.png")
    run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"], env=env)
    time.sleep(0.8)
    subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], env=env, timeout=10)
    menu_key(wid, env, TOOLS_X, "o")  # "Messwerte k&opieren"
    line = json.loads(run([args.cli, "inspect", args.drawing, "8.8", "4.5", "--json"],
                          timeout=60))
    found = None
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and found is None:
        found = re.search(r"Länge: (-?[0-9.]+,[0-9]+) m", read_clipboard_text(env))
        time.sleep(0.3)
    if found is None:
        fail("die gemessene Länge steht nicht in der Zwischenablage")
    length = float(found.group(1).replace(".", "").replace(",", "."))
    print("Länge Mittelpunkt bis Ecke: %s; halbe Linie nach planora-cli inspect: %.4f m"
          % (found.group(0), line["length_m"] / 2))
    # Three decimals; a click beside the points would be off by a few pixels, 0.05 m here.
    if abs(length - line["length_m"] / 2) > 0.002:
        fail("die Klicks fangen nicht den Mittelpunkt und die Ecke")
    menu_key(wid, env, TOOLS_X, "n")  # "Fang &nächster Punkt"
    hover_shows_marker(args, env, along, (0, 3), "snap-naechster-punkt.png")
    run(["xdotool", "key", "Escape"], env=env)
    time.sleep(0.3)
    # The angle between the upper wall and the right one, (9.7, 3) to (9.7, 5.8).
    menu_key(wid, env, TOOLS_X, "z")  # "Winkel &zwischen Linien"
    for x, y in (pixel(8.8, 4.5), pixel(9.7, 3.6)):
        run(["xdotool", "mousemove", str(round(x)), str(round(y) + 1), "click", "1"], env=env)
        time.sleep(0.5)
    screenshot(os.path.join(args.artifacts, "snap-winkel.png"))
    if args.shots:
        shutil.copyfile(os.path.join(args.artifacts, "snap-winkel.png"),
                        os.path.join(args.shots, "snap-winkel.png"))
    menu_key(wid, env, TOOLS_X, "o")  # "Messwerte k&opieren"
    text = read_clipboard_text(env)
    print("Zwischenablage nach dem Winkel: %r" % text)
    if not re.search(r"Winkel: 90(,0+)?°, Nebenwinkel: 90(,0+)?°", text):
        fail("der Winkel zwischen den Wänden ist nicht 90°")
    run(["xdotool", "key", "Escape"], env=env)
    time.sleep(0.3)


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
    parser.add_argument("--shots", default="",
                        help="a folder that gets a copy of the snap-*.png screenshots")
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
        snap_while_hovering(args, wid, env, middle, per_unit)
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
