#!/usr/bin/env python3
"""End-to-end test of "Werkzeuge > Vergleichen mit ..." on a real X server.

Two revisions of a plan with three change sets (rooms.akt and rooms-3.akt from the pair maker;
`planora-cli compare` confirms the three) are given to `planora` and land in the document list.
A click on the first thumbnail and Ctrl+click on the second select both, Alt+W, V opens the
window "Vergleich". Its title carries the change shown: after the comparison "3 Änderungen",
F3 steps to "Änderung 1 von 3" and the button "&Nächste" (Alt+N) to "Änderung 2 von 3", each
step zooming to another place of the drawing.

Needs DISPLAY, xdotool and ImageMagick; exits with 77 (skipped) without them.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_e2e import (SKIP, cannot_run_here, fail, find_windows, geometry,  # noqa: E402
                         graphics_area, keep_server, main_window, program_env, run, screenshot,
                         wait_for, wait_for_logo)

PITCH = 97 + 25  # a thumbnail of the document list and the gap below it


def window_name(wid, env):
    return run(["xdotool", "getwindowname", wid], env=env, check=False).strip()


def wait_for_title(wid, env, ending, what):
    """Waits until the title of the window "Vergleich" ends in `ending`; returns it."""
    wait_for(lambda: window_name(wid, env).endswith(ending), 30, what)
    return window_name(wid, env)


def differing_pixels(a, b, box):
    x0, y0, w, h = box
    return sum(1 for y in range(y0, y0 + h, 3) for x in range(x0, x0 + w, 3)
               if a.at(x, y) != b.at(x, y))


def expected_change_sets(cli, old, new):
    result = subprocess.run([cli, "compare", old, new, "--format", "json"], capture_output=True,
                            text=True, timeout=60)
    if result.returncode not in (0, 1):
        fail("planora-cli compare: " + result.stderr.strip())
    return len(json.loads(result.stdout)["changes"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--planora", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--make-pairs", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--shots", default="", help="a folder that gets compare-e2e.png")
    args = parser.parse_args()
    for name in ("planora", "cli", "make_pairs"):  # the program runs in the work folder
        setattr(args, name, os.path.abspath(getattr(args, name)))
    why = cannot_run_here()
    if why:
        print("übersprungen: " + why)
        return SKIP
    os.makedirs(args.artifacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="planora-compare-e2e-")
    procs = []
    try:
        run([args.make_pairs, work], timeout=60)
        old, new = os.path.join(work, "rooms.akt"), os.path.join(work, "rooms-3.akt")
        count = expected_change_sets(args.cli, old, new)
        print("planora-cli compare: %d Änderungen" % count)
        if count != 3:
            fail("die beiden Stände sollten drei Änderungen haben, planora-cli zählt %d" % count)

        _, env = program_env(work, HOME=work)
        keeper = keep_server(env)
        if keeper:
            procs.append(keeper)
        log = os.path.join(args.artifacts, "planora.log")
        with open(log, "w") as err:
            proc = subprocess.Popen([args.planora, old, new], env=env,
                                    stdout=subprocess.DEVNULL, stderr=err, cwd=work)
        procs.append(proc)
        wid = main_window(env, proc, log)
        wait_for_logo(env)
        time.sleep(0.5)

        # --- Both drawings selected in the document list, the older one first.
        wx, wy, ww, wh = geometry(wid, env)
        image = screenshot(os.path.join(args.artifacts, "hauptfenster.png"))
        _, gy, _, _ = graphics_area(image, wx, wy, ww, wh)
        first, second = gy + 10 + 48, gy + 10 + PITCH + 48
        run(["xdotool", "mousemove", str(wx + 70), str(first), "click", "1"], env=env)
        time.sleep(0.4)
        run(["xdotool", "mousemove", str(wx + 70), str(second), "keydown", "ctrl", "click", "1",
             "keyup", "ctrl"], env=env)
        time.sleep(0.4)
        screenshot(os.path.join(args.artifacts, "beide-ausgewaehlt.png"))

        # --- "&Werkzeuge > &Vergleichen mit ..." through the menu's keys.
        run(["xdotool", "key", "alt+w"], env=env)
        time.sleep(0.6)
        run(["xdotool", "key", "v"], env=env)
        windows = wait_for(lambda: find_windows("^Vergleich: ", env), 20,
                           "das Fenster \"Vergleich\" erscheint")
        cw = windows[0]
        title = wait_for_title(cw, env, "– %d Änderungen" % count,
                               "der Vergleich endet mit %d Änderungen" % count)
        print("Titel nach dem Vergleich: %s" % title)
        if not title.startswith("Vergleich: rooms.akt → rooms-3.akt"):
            fail("der ältere Stand (zuerst in der Liste) steht nicht links: " + title)
        # Without a window manager the new window may not get the keyboard by itself.
        run(["xdotool", "windowactivate", "--sync", cw], env=env, check=False)
        run(["xdotool", "windowfocus", "--sync", cw], env=env, check=False)
        time.sleep(0.8)
        screenshot(os.path.join(args.artifacts, "vergleich-fertig.png"))
        cx, cy, cwidth, cheight = geometry(cw, env)
        view = (cx + 10, cy + 10, cwidth * 2 // 3, cheight - 60)  # the picture left of the panel

        # --- F3: the first change; the button "&Nächste": the second.
        run(["xdotool", "key", "F3"], env=env)
        title = wait_for_title(cw, env, "– Änderung 1 von %d" % count,
                               "F3 zeigt \"Änderung 1 von %d\"" % count)
        print("nach F3: %s" % title)
        time.sleep(1.0)
        at_first = screenshot(os.path.join(args.artifacts, "aenderung-1.png"))
        run(["xdotool", "key", "alt+n"], env=env)
        title = wait_for_title(cw, env, "– Änderung 2 von %d" % count,
                               "\"Nächste\" zeigt \"Änderung 2 von %d\"" % count)
        print("nach \"Nächste\": %s" % title)
        time.sleep(1.0)
        shot = os.path.join(args.artifacts, "compare-e2e.png")
        at_second = screenshot(shot)
        if args.shots:
            os.makedirs(args.shots, exist_ok=True)
            shutil.copyfile(shot, os.path.join(args.shots, "compare-e2e.png"))
        changed = differing_pixels(at_first, at_second, view)
        print("zwischen Änderung 1 und 2 geänderte Bildpunkte (jeder neunte): %d" % changed)
        if changed < 100:
            fail("der Schritt zur zweiten Änderung zeigt keine andere Stelle")
        if proc.poll() is not None:
            fail("das Programm endete während des Vergleichs")
        print("Vergleich in Ordnung")
        return 0
    finally:
        for p in procs:
            if p.poll() is None:
                p.terminate()
        for p in procs:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
