#!/usr/bin/env python3
"""Reads the DXF that `planora-cli export` writes with an independent reader (ezdxf) and compares
every entity with what `planora-cli dump` says the drawing holds: kind, layer, the layer's on/off
state and every coordinate, radius, angle and text to 1e-9. Also checks that broken geometry is
left out and counted, and that an export never replaces its own input.

Usage: dxf_round_trip_test.py PLANORA_CLI MAKE_EXPORT_FIXTURE EXAMPLES_DIR
"""
import glob
import json
import math
import os
import re
import subprocess
import sys
import tempfile

try:
    import ezdxf
except ImportError:
    print("python3-ezdxf fehlt; Test übersprungen")
    sys.exit(77)

TOL = 1e-9
failures = []


def fail(message):
    failures.append(message)


def close(a, b, what):
    if not math.isclose(a, b, rel_tol=TOL, abs_tol=TOL):
        fail(f"{what}: {a!r} != {b!r}")


def close_angle(a, b, what):
    d = (a - b) % 360.0
    if min(d, 360.0 - d) > TOL * max(1.0, abs(b)):
        fail(f"{what}: angle {a!r} != {b!r}")


def writable(e, dump_layers_unused=None):
    """The rule every export follows: finite values no larger than 1e15, at least three points
    for an area, 1 to 65536 corners for a regular polygon."""
    def ok(v):
        return v is not None and math.isfinite(v) and abs(v) <= 1e15
    if e["kind"] == "Polygon":
        return len(e["x"]) >= 3 and all(ok(v) for v in e["x"] + e["y"])
    used = {"Line": 4, "Circle": 3, "Arc": 5, "Text": 4, "RegularPolygon": 5, "Rectangle": 5}
    if not all(ok(v) for v in e["g"][:used[e["kind"]]]):
        return False
    if e["kind"] == "RegularPolygon":
        return 1 <= math.trunc(e["g"][4]) <= 65536
    return True


def layer_name(number, dump):
    name = next((l["name"] for l in dump["layers"] if l["number"] == number), "")
    full = f"{number} {name}" if name else str(number)
    return re.sub(r'[<>/\\":;?*|=`,]', "_", full)


def expected_points(e):
    g = e["g"]
    rad = math.pi / 180.0
    if e["kind"] == "Rectangle":
        cx, cy, w, h, a = g
        c, s = math.cos(a * rad), math.sin(a * rad)
        return [(cx - w / 2 * c - h / 2 * s, cy - w / 2 * s + h / 2 * c),
                (cx + w / 2 * c - h / 2 * s, cy + w / 2 * s + h / 2 * c),
                (cx + w / 2 * c + h / 2 * s, cy + w / 2 * s - h / 2 * c),
                (cx - w / 2 * c + h / 2 * s, cy - w / 2 * s - h / 2 * c)]
    cx, cy, r, first, corners = g
    n = math.trunc(corners)
    return [(cx + r * math.cos((first + k * 360.0 / n) * rad),
             cy + r * math.sin((first + k * 360.0 / n) * rad)) for k in range(n)]


def check(drawing, work):
    tag = os.path.basename(drawing)
    out = os.path.join(work, tag + ".dxf")
    # Paper units: the file's own coordinates, compared exactly with the dump.
    run = subprocess.run([CLI, "export", drawing, "-o", out, "--units", "paper"],
                         capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"{tag}: export failed: {run.stderr}")
        return None
    skipped = compare(CLI, drawing, out, tag)
    return (skipped, run.stderr) if skipped is not None else None


def compare(cli, drawing, out, tag):
    """Compares the DXF `out` with `planora-cli dump` of `drawing`; returns the number of
    elements the export had to leave out, or None when the entity lists cannot be paired."""
    dump = json.loads(subprocess.run([cli, "dump", drawing], capture_output=True, text=True,
                                     check=True).stdout)
    with open(out, "rb") as f:
        raw = f.read()
    if re.search(rb"\n-?(nan|inf)", raw, re.IGNORECASE):
        fail(f"{tag}: the DXF holds a non-finite number")
    doc = ezdxf.readfile(out)
    if doc.header.get("$INSUNITS") != 5:
        fail(f"{tag}: $INSUNITS is {doc.header.get('$INSUNITS')}, not centimetres")
    if dump["scales"]:
        top = max(dump["scales"], key=lambda s: s["count"])
        if not raw.startswith(b"999\nMassstab 1:%d\n" % top["denominator"]) and \
                not raw.lstrip().startswith(b"999\nMassstab 1:%d\n" % top["denominator"]):
            fail(f"{tag}: the head does not name the scale 1:{top['denominator']}")

    entities = list(doc.modelspace())
    elements = [e for e in dump["elements"] if writable(e)]
    skipped = len(dump["elements"]) - len(elements)
    if len(entities) != len(elements):
        fail(f"{tag}: {len(entities)} entities for {len(elements)} writable elements")
        return None
    kinds = {"Line": "LINE", "Circle": "CIRCLE", "Arc": "ARC", "Text": "TEXT",
             "RegularPolygon": "LWPOLYLINE", "Rectangle": "LWPOLYLINE", "Polygon": "HATCH"}
    for i, (e, x) in enumerate(zip(elements, entities)):
        what = f"{tag} element {i} ({e['kind']})"
        if x.dxftype() != kinds[e["kind"]]:
            fail(f"{what}: written as {x.dxftype()}")
            continue
        number = abs(e["layerField"]) - 1
        if x.dxf.layer != layer_name(number, dump):
            fail(f"{what}: layer {x.dxf.layer!r}, expected {layer_name(number, dump)!r}")
        # Off where the element is hidden or every layer entry of its number is switched off.
        entries = [l["visible"] for l in dump["layers"] if l["number"] == number]
        shown = e["layerField"] >= 1 and (not entries or any(entries))
        layer = doc.layers.get(x.dxf.layer)
        if layer is None or layer.is_on() != shown:
            fail(f"{what}: layer {x.dxf.layer!r} on/off differs from the drawing")
        g = e["g"] if "g" in e else None
        if e["kind"] == "Line":
            for a, b, n in zip((x.dxf.start.x, x.dxf.start.y, x.dxf.end.x, x.dxf.end.y), g[:4], "x1 y1 x2 y2".split()):
                close(a, b, f"{what} {n}")
        elif e["kind"] in ("Circle", "Arc"):
            close(x.dxf.center[0], g[0], f"{what} cx")
            close(x.dxf.center[1], g[1], f"{what} cy")
            close(x.dxf.radius, abs(g[2]), f"{what} radius")
            if e["kind"] == "Arc":
                close_angle(x.dxf.start_angle, g[3], f"{what} start")
                close_angle(x.dxf.end_angle, g[4], f"{what} end")
        elif e["kind"] == "Text":
            # The drawing keeps the top of the text cell, 1.2 letter heights above the base line.
            letter = x.dxf.height
            a = math.radians(x.dxf.rotation)
            ix, iy = x.dxf.insert[0], x.dxf.insert[1]
            close(ix - math.sin(a) * 1.2 * letter, g[0], f"{what} anchor x")
            close(iy + math.cos(a) * 1.2 * letter, g[1], f"{what} anchor y")
            close_angle(x.dxf.rotation, g[2], f"{what} rotation")
            close(letter / 0.75, g[3], f"{what} font height")
            if x.dxf.text != e["text"]:
                fail(f"{what}: text {x.dxf.text!r} != {e['text']!r}")
        elif e["kind"] in ("Rectangle", "RegularPolygon"):
            got = list(x.get_points("xy"))
            want = expected_points(e)
            if not x.closed or len(got) != len(want):
                fail(f"{what}: {len(got)} points (closed: {x.closed}), expected {len(want)}")
                continue
            for k, (p, q) in enumerate(zip(got, want)):
                close(p[0], q[0], f"{what} point {k} x")
                close(p[1], q[1], f"{what} point {k} y")
        elif e["kind"] == "Polygon":
            paths = list(x.paths)
            if len(paths) != 1 or not x.dxf.solid_fill:
                fail(f"{what}: {len(paths)} boundary paths, solid {x.dxf.solid_fill}")
                continue
            starts = [edge.start for edge in paths[0].edges]
            if len(starts) != len(e["x"]):
                fail(f"{what}: {len(starts)} edges for {len(e['x'])} points")
                continue
            for k, p in enumerate(starts):
                close(p[0], e["x"][k], f"{what} point {k} x")
                close(p[1], e["y"][k], f"{what} point {k} y")
    return skipped


def main():
    global CLI
    CLI, make_fixture, examples_dir = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as work:
        run_all(make_fixture, examples_dir, work)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


def run_all(make_fixture, examples_dir, work):
    fixture = os.path.join(work, "every-kind.akt")
    subprocess.run([make_fixture, fixture], check=True)
    examples = sorted(glob.glob(os.path.join(examples_dir, "*.akt")))
    if not examples:
        fail("no example drawings found")
    for drawing in [fixture] + examples:
        result = check(drawing, work)
        if result is None:
            continue
        skipped, stderr = result
        if drawing == fixture:
            if skipped != 2:
                fail(f"fixture: {skipped} broken elements, expected 2")
            if "2 Elemente mit ungültiger Geometrie" not in stderr:
                fail(f"fixture: the left-out elements are not reported: {stderr!r}")
        elif skipped and str(skipped) not in stderr:
            fail(f"{drawing}: {skipped} left out without a warning")

    # An output that is the input under another name is refused and the input stays as it was.
    alias = os.path.join(work, "alias.dxf")
    os.symlink(fixture, alias)
    before = open(fixture, "rb").read()
    run = subprocess.run([CLI, "export", fixture, "-o", alias], capture_output=True, text=True)
    if run.returncode != 1 or open(fixture, "rb").read() != before:
        fail(f"export over its own input: exit {run.returncode}, {run.stderr!r}")


if __name__ == "__main__":
    sys.exit(main())
