#!/usr/bin/env python3
"""The SVG, PDF and DXF files of `planora-cli export` hold the same figures on the same layers
as the baseline, for every example drawing and a small random drawing of
make_random_drawings: per layer the multiset of figures (line ends, circle centre and radius,
arc and curve points, polygon points, text anchor, size, angle and string, dash pattern,
whether filled), numbers equal within a relative 1e-9, and the same layers, names and
visibility. The drawing order and the colours may change.

The baseline is baseline/<drawing>.<format>.json, an extract of the figures. After a
deliberate change of the exported geometry, write it anew and commit it:
    export_baseline_test.py PLANORA_CLI MAKE_RANDOM_DRAWINGS EXAMPLES_DIR BASELINE_DIR --update

PDF: the page's content stream is inflated and read operator by operator; a figure is a path
from its first m or re to the painting operator, a text is BT..ET. Layers are the optional
content groups (/OC /Ln BDC .. EMC) with their names and the /OFF list.

Usage: export_baseline_test.py PLANORA_CLI MAKE_RANDOM_DRAWINGS EXAMPLES_DIR BASELINE_DIR [--update]
"""
import glob
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

try:
    import ezdxf
except ImportError:
    print("python3-ezdxf is not installed")
    sys.exit(77)

# A small random drawing (280 elements, version 2500, three of eleven layers off) adds what the
# examples lack: pens beyond the pen table, every line style code, sub-pixel elements.
SEED, RANDOM = 2, ("random-2-0032.akt",)
FORMATS = ("svg", "pdf", "dxf")
SVG = "{http://www.w3.org/2000/svg}"
INK = "{http://www.inkscape.org/namespaces/inkscape}"
NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")


def figure(kind, strings, numbers):
    return [kind, [str(s) for s in strings], [float(n) for n in numbers]]


# ---- SVG ----

def svg_figure(el, dash):
    tag = el.tag[len(SVG):]
    if tag == "path":
        d = el.get("d")
        filled = el.get("fill") not in (None, "none")
        return figure("path", ["".join(re.findall(r"[A-Za-z]", d)), filled, dash],
                      NUMBER.findall(d))
    if tag == "circle":
        return figure("circle", [dash], [el.get("cx"), el.get("cy"), el.get("r")])
    if tag == "text":
        rotate = NUMBER.findall(el.get("transform") or "")
        return figure("text", ["".join(el.itertext())],
                      [el.get("x"), el.get("y"), el.get("font-size"), *rotate])
    return figure(tag, sorted(k for k in el.attrib), [])


def svg_extract(path):
    root = ET.parse(path).getroot()
    layers, figures = {}, {}
    for g in root.iter(SVG + "g"):
        if g.get(INK + "groupmode") != "layer":
            continue
        name = g.get(INK + "label")
        layers[name] = "display:none" not in (g.get("style") or "")
        figures[name] = [svg_figure(el, el.get("stroke-dasharray") or "") for el in g]
    page = figure("page", [], NUMBER.findall(root.get("viewBox")))
    return {"page": page, "layers": layers, "figures": figures}


# ---- PDF ----

PDF_TOKEN = re.compile(rb"\((?:\\.|[^\\)])*\)|<[0-9A-Fa-f\s]*>|\[[^\]]*\]|/[^\s/\[\]()<>]+|"
                       rb"[-+]?(?:\d+\.?\d*|\.\d+)|[A-Za-z'\"*]+")
PAINT = {b"S", b"s", b"f", b"F", b"f*", b"B", b"B*", b"b", b"b*", b"n"}


def pdf_string(token):
    if token.startswith(b"<"):
        raw = bytes.fromhex(token[1:-1].decode())
        return raw[2:].decode("utf-16-be") if raw.startswith(b"\xfe\xff") else raw.decode("cp1252")
    body = re.sub(rb"\\([0-7]{1,3}|.)", lambda m: bytes([int(m.group(1), 8)])
                  if m.group(1)[:1].isdigit() else m.group(1), token[1:-1], flags=re.S)
    return body.decode("cp1252")


def pdf_objects(data):
    return {int(m.group(1)): m.group(2) for m in
            re.finditer(rb"(\d+) 0 obj\s*(.*?)endobj", data, re.S)}


def pdf_content(body):
    start = body.index(b"stream") + len(b"stream")
    start += 2 if body[start:start + 2] == b"\r\n" else 1
    raw = body[start:body.rindex(b"endstream")]
    return zlib.decompress(raw) if b"/FlateDecode" in body[:start] else raw


def pdf_layers(objects):
    """Resource name (/L0) -> (layer name, visible)."""
    catalog = next(b for b in objects.values() if b"/Type /Catalog" in b)
    off = set(re.findall(rb"(\d+) 0 R", re.search(rb"/OFF \[([^\]]*)\]", catalog).group(1))
              if b"/OFF" in catalog else [])
    page = next(b for b in objects.values() if b"/Type /Page " in b or b"/Type /Page/" in b)
    names = {}
    for res, num in re.findall(rb"/(L\d+) (\d+) 0 R", page):
        token = PDF_TOKEN.search(objects[int(num)], objects[int(num)].index(b"/Name") + 5).group()
        names[res.decode()] = (pdf_string(token), num not in off)
    return page, names


def pdf_extract(path):
    data = open(path, "rb").read()
    objects = pdf_objects(data)
    page, names = pdf_layers(objects)
    contents = int(re.search(rb"/Contents (\d+) 0 R", page).group(1))
    tokens = PDF_TOKEN.findall(pdf_content(objects[contents]))
    figures = {name: [] for name, _ in names.values()}
    outside = []
    layer, operands, path, text, dash = None, [], [], None, ""
    for t in tokens:
        if not re.match(rb"[A-Za-z'\"*]", t) or t in (b"true", b"false"):
            operands.append(t)
            continue
        op = t.decode()
        here = figures[names[layer][0]] if layer else outside
        if op == "BDC":
            layer = operands[1][1:].decode()
        elif op == "EMC":
            layer = None
        elif op == "d":
            dash = operands[0].decode() if operands else ""
        elif op in ("m", "l", "c", "v", "y", "re", "h"):
            path.append(op)
            path.extend(operands)
        elif t in PAINT:
            here.append(figure("path", [" ".join(p for p in path if isinstance(p, str)), op,
                                        dash], [p for p in path if isinstance(p, bytes)]))
            path = []
        elif op == "BT":
            text = []
        elif op in ("Tf", "Tm", "Td") and text is not None:
            text.extend(o for o in operands if not o.startswith(b"/"))
        elif op == "Tj" and text is not None:
            text.append(operands[0])
        elif op == "ET":
            here.append(figure("text", [pdf_string(text[-1])], text[:-1]))
            text = None
        elif op == "cm":
            outside.append(figure("cm", [], operands))
        operands = []
    box = NUMBER.findall(re.search(rb"/MediaBox \[([^\]]*)\]", page).group(1).decode())
    return {"page": figure("page", [], box), "layers": dict(names.values()),
            "figures": dict(figures, **{"": outside})}


# ---- DXF ----

SKIPPED = {"handle", "owner", "color", "true_color", "layer"}  # the layer is the group


EDGE_FIELDS = ("start", "end", "center", "radius", "start_angle", "end_angle", "ccw",
               "major_axis", "ratio")


def dxf_numbers(value):
    if isinstance(value, (int, float)):
        return [value]
    return list(value)  # Vec3


def dxf_figure(e):
    attribs = {k: v for k, v in e.dxfattribs().items() if k not in SKIPPED}
    strings = [e.dxftype()] + [f"{k}={v}" for k, v in sorted(attribs.items())
                               if isinstance(v, str)]
    numbers = []
    for k, v in sorted(attribs.items()):
        if not isinstance(v, str):
            strings.append(k)
            numbers += dxf_numbers(v)
    if e.dxftype() == "LWPOLYLINE":
        strings.append(f"closed={e.closed}")
        numbers += [n for p in e.get_points("xyb") for n in p]
    elif e.dxftype() == "HATCH":
        for p in e.paths:
            strings.append(type(p).__name__)
            numbers += [n for v in getattr(p, "vertices", []) for n in v]
            for edge in getattr(p, "edges", []):
                strings.append(type(edge).__name__)
                numbers += [n for a in EDGE_FIELDS if hasattr(edge, a)
                            for n in dxf_numbers(getattr(edge, a))]
    return figure("entity", strings, numbers)


def dxf_extract(path):
    doc = ezdxf.readfile(path)
    layers = {l.dxf.name: l.is_on() and not l.is_frozen() for l in doc.layers}
    figures = {name: [] for name in layers}
    for e in doc.modelspace():
        figures.setdefault(e.dxf.layer, []).append(dxf_figure(e))
    return {"page": figure("page", [], []), "layers": layers, "figures": figures}


EXTRACT = {"svg": svg_extract, "pdf": pdf_extract, "dxf": dxf_extract}


# ---- comparison ----

def key(f):
    return (f[0], f[1], len(f[2]), [float(f"{n:.6g}") for n in f[2]])


def close(a, b):
    """Same kind and strings, numbers within 1e-9 of the figure's largest one (a figure's zeros
    may come out as 1e-17)."""
    if a[:2] != b[:2] or len(a[2]) != len(b[2]):
        return False
    scale = max([abs(n) for n in a[2]] + [1e-300])
    return all(math.isclose(x, y, rel_tol=1e-9, abs_tol=1e-9 * scale) for x, y in zip(a[2], b[2]))


def unmatched(old, new):
    """Figures of old without a partner in new, and of new without one in old."""
    old, new = sorted(old, key=key), sorted(new, key=key)
    if len(old) == len(new) and all(close(a, b) for a, b in zip(old, new)):
        return [], []
    rest = list(new)
    lost = []
    for a in old:
        match = next((i for i, b in enumerate(rest) if close(a, b)), None)
        if match is None:
            lost.append(a)
        else:
            rest.pop(match)
    return lost, rest


def compare(name, old, new):
    problems = []
    if old["layers"] != new["layers"]:
        problems.append(f"{name}: layers {new['layers']}, baseline {old['layers']}")
    lost, extra = unmatched([old["page"]], [new["page"]])
    if lost:
        problems.append(f"{name}: page {extra[0]}, baseline {lost[0]}")
    for layer in sorted(set(old["figures"]) | set(new["figures"])):
        lost, extra = unmatched(old["figures"].get(layer, []), new["figures"].get(layer, []))
        if lost or extra:
            problems.append(f"{name} layer {layer!r}: {len(lost)} figures gone, e.g. "
                            f"{lost[:2]}; {len(extra)} new, e.g. {extra[:2]}")
    return problems


def main():
    args = [a for a in sys.argv[1:] if a != "--update"]
    cli, make_random, examples, baseline = args
    failures = []
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=work)
        subprocess.run([make_random, str(SEED), "33", work], check=True)
        drawings = sorted(glob.glob(os.path.join(examples, "*.akt")))
        drawings += [os.path.join(work, r) for r in RANDOM]
        for fmt in FORMATS:
            out = os.path.join(work, fmt)
            os.mkdir(out)
            done = subprocess.run([cli, "export", *drawings, "-o", out, "--format", fmt],
                                  capture_output=True, text=True, env=env)
            if done.returncode != 0:
                print(f"FAIL: export to {fmt}: {done.stderr}")
                return 1
        for d in drawings:
            stem = os.path.splitext(os.path.basename(d))[0]
            for fmt in FORMATS:
                new = EXTRACT[fmt](os.path.join(work, fmt, f"{stem}.{fmt}"))
                stored = os.path.join(baseline, f"{stem}.{fmt}.json")
                if "--update" in sys.argv:
                    # Sorted, so that a new drawing order alone leaves the file as it is.
                    for figures in new["figures"].values():
                        figures.sort(key=key)
                    with open(stored + ".tmp", "w", encoding="utf-8") as f:
                        json.dump(new, f, ensure_ascii=False, separators=(",", ":"),
                                  sort_keys=True)
                    os.replace(stored + ".tmp", stored)
                    continue
                with open(stored, encoding="utf-8") as f:
                    old = json.load(f)
                problems = compare(f"{stem}.{fmt}", old, new)
                if problems:
                    keep = tempfile.mkdtemp(prefix="planora-export-")
                    shutil.copyfile(os.path.join(work, fmt, f"{stem}.{fmt}"),
                                    os.path.join(keep, f"{stem}.{fmt}"))
                    problems.append(f"{stem}.{fmt}: the new file is kept in {keep}")
                failures += problems
    for f in failures:
        print("FAIL:", f)
    print(f"{len(drawings)} drawings x {len(FORMATS)} formats compared, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
