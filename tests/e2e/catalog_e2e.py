#!/usr/bin/env python3
"""End-to-end test of the drawing catalogue on a real X server.

1. "Katalog > Ordner aufnehmen ...": the folder dialog takes a folder with the examples and a zip
   file holding "EG/turnhalle.akt"; the summary names four drawings read.
2. "Katalog > Suchen ..." (Ctrl+Shift+F), typing "küche": the results show with their previews
   (screenshot); `planora-cli catalog search` without --database finds the same drawings in the
   same default catalogue, and the one set in "Optionen > Allgemein ..." when there is one.
3. Narrowing to the zip's drawing and Enter: the main window shows "schule.zip[turnhalle.akt]"
   in its title, zoomed to the text with the find bar open (screenshot).

Needs DISPLAY, xdotool and ImageMagick; exits with 77 (skipped) without them.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_e2e import (SKIP, cannot_run_here, fail, find_windows, keep_server,  # noqa: E402
                         main_window, program_env, run, screenshot, wait_for, wait_for_logo)


def make_folder(examples, plans):
    os.makedirs(plans)
    for name in ("haus-0700.akt", "haus-1800.akt", "haus-2500.akt"):
        shutil.copyfile(os.path.join(examples, name), os.path.join(plans, name))
    with zipfile.ZipFile(os.path.join(plans, "schule.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.write(os.path.join(examples, "haus-1100.akt"), "EG/turnhalle.akt")


def type_text(env, text):
    run(["xdotool", "type", "--delay", "30", text], env=env)


def index_through_menu(wid, env, plans):
    run(["xdotool", "windowfocus", "--sync", wid], env=env, check=False)
    run(["xdotool", "key", "alt+k", "a"], env=env)  # "&Katalog", "Ordner &aufnehmen ..."
    dialog = wait_for(lambda: find_windows("Ordner in den Katalog aufnehmen", env), 15,
                      "der Ordnerdialog")
    time.sleep(0.8)
    run(["xdotool", "windowfocus", "--sync", dialog[0]], env=env, check=False)
    run(["xdotool", "key", "ctrl+a"], env=env)
    type_text(env, plans)
    time.sleep(0.3)
    run(["xdotool", "key", "Return"], env=env)
    box = wait_for(lambda: find_windows("^Planora - Katalog$", env), 60, "die Zusammenfassung")
    time.sleep(0.5)
    screenshot(os.path.join(os.environ.get("CATALOG_E2E_SHOTS", "/tmp"), "katalog-aufnahme.png"))
    run(["xdotool", "windowfocus", "--sync", box[0]], env=env, check=False)
    run(["xdotool", "key", "Return"], env=env)
    time.sleep(0.5)


def cli_takes_the_setting(args, work, env, plans):
    """The catalogue chosen in "Optionen > Allgemein ..." is the command line's too."""
    office = os.path.join(work, "buero.sqlite")
    conf = os.path.join(work, "config", "Quellmark", "Planora.conf")
    with open(conf, encoding="utf-8") as f:
        text = f.read()
    with open(conf, "w", encoding="utf-8") as f:
        f.write(text.replace("[General]\n", "[General]\nKatalogdatenbank=%s\n" % office, 1))
    run([args.cli, "catalog", "add", plans], env=env, timeout=120)
    if not os.path.isfile(office):
        fail("planora-cli catalog add nimmt nicht den eingestellten Katalog " + office)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--planora", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    why = cannot_run_here(("xdotool", "import", "convert"))
    if why:
        print("übersprungen: " + why)
        return SKIP
    os.makedirs(args.artifacts, exist_ok=True)
    os.environ["CATALOG_E2E_SHOTS"] = args.artifacts
    work = tempfile.mkdtemp(prefix="planora-catalog-e2e-")
    procs = []
    try:
        plans = os.path.join(work, "pläne")
        make_folder(args.examples, plans)
        _, env = program_env(work, title_line=True)
        keeper = keep_server(env)
        if keeper:
            procs.append(keeper)
        proc = subprocess.Popen([args.planora], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        procs.append(proc)
        wid = main_window(env, proc)
        wait_for_logo(env)
        time.sleep(0.5)

        index_through_menu(wid, env, plans)
        catalogue = os.path.join(work, "data", "Quellmark", "Planora", "katalog.sqlite")
        if not os.path.isfile(catalogue):
            fail("der Katalog liegt nicht unter $XDG_DATA_HOME: " + catalogue)
        found = run([args.cli, "catalog", "search", "küche"], env=env, timeout=60)
        if found.count(".akt") != 4 or "schule.zip[EG/turnhalle.akt]" not in found:
            fail("planora-cli findet im selben Katalog nicht alle vier Zeichnungen:\n" + found)

        run(["xdotool", "windowfocus", "--sync", wid], env=env, check=False)
        run(["xdotool", "key", "alt+k", "s"], env=env)  # "&Katalog", "&Suchen ..."
        search = wait_for(lambda: find_windows("Katalog durchsuchen", env), 15,
                          "das Suchfenster")
        run(["xdotool", "windowmove", search[0], "100", "60"], env=env, check=False)
        run(["xdotool", "windowfocus", "--sync", search[0]], env=env, check=False)
        time.sleep(0.5)
        type_text(env, "küche")
        time.sleep(2.0)
        screenshot(os.path.join(args.artifacts, "katalog.png"))

        type_text(env, " datei:turnhalle*")
        time.sleep(0.1)
        run(["xdotool", "key", "Return"], env=env)
        # Title mode 1 shows the zip file and the entry's name.
        wait_for(lambda: find_windows(r"schule\.zip\[turnhalle\.akt\]", env), 30,
                 "die Zeichnung aus der Zip-Datei im Hauptfenster")
        time.sleep(1.5)
        screenshot(os.path.join(args.artifacts, "katalog-geoeffnet.png"))
        cli_takes_the_setting(args, work, env, plans)
        print("Aufnehmen, Suchen und Öffnen aus dem Katalog in Ordnung")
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
