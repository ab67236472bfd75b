#!/usr/bin/env python3
"""Faults found in the exports, one cause per run (the cause is the third argument):

  white-pens-invisible-on-paper   white pens drawn white on white paper (SVG, PDF)
  fills-cover-later-texts         areas written after texts the screen draws above them, and
                                  areas filled by another rule than the screen's even-odd
  paper-page-black                a PDF on paper came on a black page
  plan-split-or-off-centre        a sheet-sized plan split over two pages; fitted output neither
                                  centred nor filling
  dxf-in-paper-units              DXF in paper centimetres, so a 10 m wall arrived as 20 cm
  output-far-beyond-input         an outline ended 20,000 times, or a 100 KB text named by
                                  200,000 records, written as gigabytes: written once where the
                                  format can refer to it, else refused before writing
  millions-of-pages               a long line at true scale planned millions of A4 pages

Usage: export_faults_test.py PLANORA_CLI MAKE_EXPORT_FIXTURE CAUSE
"""
import os
import re
import subprocess
import sys
import tempfile
import zlib

CLI, MAKE_FIXTURE, CAUSE = sys.argv[1:4]
failures = []


def fixture(work, kind):
    path = os.path.join(work, kind.strip("-") + ".akt")
    subprocess.run([MAKE_FIXTURE, kind, path], check=True)
    return path


def export(src, out, *extra, limits=""):
    command = f'{limits} exec "$0" export "$1" -o "$2" "${{@:3}}"'
    return subprocess.run(["bash", "-c", command, CLI, src, out, *extra], capture_output=True,
                          text=True, timeout=300)


def pdf_streams(path):
    raw = open(path, "rb").read()
    streams = []
    for m in re.finditer(rb"stream\n", raw):
        end = raw.find(b"\nendstream", m.end())
        try:
            streams.append(zlib.decompress(raw[m.end():end]).decode("latin-1"))
        except zlib.error:
            pass
    return streams


def page_pixels(pdf, work, name):
    """The first page at 50 dpi as (width, height, grey bytes)."""
    prefix = os.path.join(work, name)
    subprocess.run(["pdftoppm", "-r", "50", "-gray", "-f", "1", "-l", "1", "-singlefile", pdf,
                    prefix], check=True)
    data = open(prefix + ".pgm", "rb").read()
    fields = data.split(maxsplit=4)
    w, h = int(fields[1]), int(fields[2])
    return w, h, fields[4][-w * h:]


def ink_box(w, h, pixels):
    xs, ys = [], []
    for y in range(h):
        row = pixels[y * w:(y + 1) * w]
        dark = [x for x in range(w) if row[x] < 128]
        if dark:
            xs += [dark[0], dark[-1]]
            ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def png_rows_with_ink(path):
    """Groups of neighbouring rows of an 8-bit PNG (RGB, RGBA or palette) that hold a dark pixel."""
    data = open(path, "rb").read()
    pos, idat, width, height, channels, palette, depth = 8, b"", 0, 0, 3, None, 8
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            channels, depth = {2: 3, 6: 4, 3: 1}[body[9]], body[8]
        elif kind == b"PLTE":
            palette = [sum(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride = zlib.decompress(idat), (width * channels * depth + 7) // 8
    channels = max(1, channels * depth // 8)  # bytes per pixel, as the filters count them
    previous, groups, inked_before = bytearray(stride), 0, False
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        if palette:
            per = 8 // depth
            indices = [(line[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1)
                       for x in range(width)]
            inked = any(palette[i] < 600 for i in indices)
        else:
            inked = any(sum(line[x:x + 3]) < 600 for x in range(0, stride, channels))
        groups += inked and not inked_before
        previous, inked_before = line, inked
    return groups


def white_pens(work):
    pens = fixture(work, "--pens")
    dark = os.path.join(work, "dark.svg")
    export(pens, dark, "--background", "000000")
    if "#ffffff" not in open(dark).read():
        failures.append("the fixture has no white pen to check")
    light = os.path.join(work, "light.svg")
    export(pens, light, "--background", "FFFFFF")
    strokes = re.findall(r'stroke="(#[0-9a-f]{6})"', open(light).read())
    near_white = [c for c in strokes if all(int(c[i:i + 2], 16) >= 224 for i in (1, 3, 5))]
    if near_white:
        failures.append(f"SVG on white background draws pens {near_white}")
    png = os.path.join(work, "light.png")
    subprocess.run([CLI, "render", pens, "-o", png, "--size", "120x400", "--background",
                    "FFFFFF"], capture_output=True, check=True)
    if png_rows_with_ink(png) != 16:
        failures.append(f"the screen's picture on white shows {png_rows_with_ink(png)} of 16 pens")
    pdf = os.path.join(work, "paper.pdf")
    export(pens, pdf, "--paper", "A4")
    colours = re.findall(r"([\d.]+) ([\d.]+) ([\d.]+) RG", "".join(pdf_streams(pdf)))
    if any(all(float(v) >= 224 / 255 for v in c) for c in colours):
        failures.append(f"PDF on white paper strokes in {colours}")


def fills_and_texts(work):
    drawing = fixture(work, "--fill-text")
    svg = os.path.join(work, "fill.svg")
    export(drawing, svg)
    text = open(svg).read()
    area, words = text.find("fill=\"#ff0080\""), text.find(">Terrasse<")
    if not 0 <= area < words:
        failures.append(f"SVG: the area (at {area}) is not written before the text ({words})")
    if 'fill-rule="evenodd"' not in text:
        failures.append("SVG areas are not filled by the even-odd rule")
    pdf = os.path.join(work, "fill.pdf")
    export(drawing, pdf)
    content = "".join(pdf_streams(pdf))
    if not 0 <= content.find("f*") < content.find("(Terrasse) Tj"):
        failures.append("PDF: the area is not written before the text")


def paper_page(work):
    drawing = fixture(work, "--plan-21x20")
    pdf = os.path.join(work, "a3.pdf")
    export(drawing, pdf, "--paper", "A3")
    w, h, pixels = page_pixels(pdf, work, "a3")
    corner = pixels[2 * w + 2]
    if corner < 250:
        failures.append(f"the paper is not white by default (corner grey {corner})")
    dark = os.path.join(work, "dark.pdf")
    export(drawing, dark, "--paper", "A3", "--background", "000000")
    w, h, pixels = page_pixels(dark, work, "dark")
    if pixels[2 * w + 2] > 5:
        failures.append("a dark page asked for is not dark")


def pages_of(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    m = re.search(r"^Pages:\s+(\d+)$", info, re.MULTILINE)
    return int(m.group(1)) if m else None


def sheets(work):
    drawing = fixture(work, "--plan-21x20")
    scaled = os.path.join(work, "a4.pdf")
    run = export(drawing, scaled, "--paper", "A4", "--true-scale")
    if run.returncode != 0 or pages_of(scaled) != 1:
        failures.append(f"a 21 x 20 cm plan on A4 at true scale: {pages_of(scaled)} pages "
                        f"{run.stderr!r}")
    fitted = os.path.join(work, "a3.pdf")
    export(drawing, fitted, "--paper", "A3", "--black")
    w, h, pixels = page_pixels(fitted, work, "a3")
    box = ink_box(w, h, pixels)
    if box is None:
        failures.append("the fitted A3 page is empty")
        return
    left, top, right, bottom = box
    margin = 50 / 2.54  # 1 cm at 50 dpi
    if abs(left - (w - 1 - right)) > 2 or abs(top - (h - 1 - bottom)) > 2:
        failures.append(f"the fitted plan is not centred: ink {box} on {w} x {h}")
    if min(left, top) > margin + 3:
        failures.append(f"the fitted plan does not fill the printable area: ink {box}")


def dxf_units(work):
    drawing = fixture(work, "--wall-1-50")

    def read(path):
        if not os.path.exists(path):
            return None, None
        lines = open(path, encoding="cp1252").read().split("\n")
        pairs = list(zip(lines[0::2], lines[1::2]))
        units = next((int(pairs[i + 1][1]) for i, (c, v) in enumerate(pairs)
                      if v.strip() == "$INSUNITS"), None)
        k = next(i for i, (c, v) in enumerate(pairs) if c.strip() == "0" and v == "LINE")
        values = {}
        for c, v in pairs[k + 1:]:
            if c.strip() == "0":
                break
            values[c.strip()] = v
        return units, float(values["11"]) - float(values["10"])

    real = os.path.join(work, "real.dxf")
    export(drawing, real)
    units, length = read(real)
    if units != 4 or length is None or abs(length - 10000.0) > 1e-6:
        failures.append(f"DXF by default: $INSUNITS {units}, wall {length} (want 4, 10000 mm)")
    paper = os.path.join(work, "paper.dxf")
    export(drawing, paper, "--units", "paper")
    units, length = read(paper)
    if units != 5 or length is None or abs(length - 20.0) > 1e-9:
        failures.append(f"DXF --units paper: $INSUNITS {units}, wall {length} (want 5, 20 cm)")


def output_size(work):
    drawing = fixture(work, "--outline-ended-often")
    limit = 64 * os.path.getsize(drawing) + 64 * 1024 * 1024
    # The file size limit ends a run that writes far beyond the rule instead of the disk.
    ulimit = f"ulimit -f {2 * limit // 512};"
    # SVG and DXF write the area once and refer to it; PDF has no such means and is refused.
    for ext, reference, count in (("svg", "<use ", 19999), ("dxf", "\nINSERT\n", 20000)):
        out = os.path.join(work, "big." + ext)
        run = export(drawing, out, limits=ulimit)
        if run.returncode != 0 or not os.path.exists(out):
            failures.append(f"{ext}: exit {run.returncode}, {run.stderr.strip()[:300]!r}")
            continue
        size = os.path.getsize(out)
        if size > limit or open(out, encoding="cp1252").read().count(reference) != count:
            failures.append(f"{ext}: {size} bytes, the area not written once")
        os.remove(out)
    out = os.path.join(work, "big.pdf")
    run = export(drawing, out, limits=ulimit)
    if run.returncode != 1 or "nicht geschrieben" not in run.stderr:
        failures.append(f"pdf: exit {run.returncode}, {run.stderr.strip()[:300]!r}")
    # One text of 100,000 bytes named by 200,000 records: SVG refers to it, the others refuse.
    text = fixture(work, "--text-named-often")
    limit = 64 * os.path.getsize(text) + 64 * 1024 * 1024
    ulimit = f"ulimit -f {2 * limit // 512};"
    out = os.path.join(work, "big.svg")
    run = export(text, out, limits=ulimit)
    if run.returncode != 0 or open(out).read().count("<use ") != 199999:
        failures.append(f"text svg: exit {run.returncode}, {run.stderr.strip()[:300]!r}")
    for ext in ("dxf", "pdf"):
        run = export(text, os.path.join(work, "big." + ext), limits=ulimit)
        if run.returncode != 1 or "nicht geschrieben" not in run.stderr:
            failures.append(f"text {ext}: exit {run.returncode}, {run.stderr.strip()[:300]!r}")
    left = [f for f in os.listdir(work) if f.startswith(".big.") or f in ("big.dxf", "big.pdf")]
    if left:
        failures.append(f"left behind: {left}")


def many_pages(work):
    drawing = fixture(work, "--far-line")
    out = os.path.join(work, "far.pdf")
    run = export(drawing, out, "--paper", "A4", "--true-scale",
                 limits="ulimit -v 1048576;")
    if run.returncode != 1 or "Blätter" not in run.stderr or os.path.exists(out):
        failures.append(f"exit {run.returncode}, {run.stderr.strip()[:300]!r}")


CAUSES = {
    "white-pens-invisible-on-paper": white_pens,
    "fills-cover-later-texts": fills_and_texts,
    "paper-page-black": paper_page,
    "plan-split-or-off-centre": sheets,
    "dxf-in-paper-units": dxf_units,
    "output-far-beyond-input": output_size,
    "millions-of-pages": many_pages,
}

with tempfile.TemporaryDirectory() as work:
    CAUSES[CAUSE](work)

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
