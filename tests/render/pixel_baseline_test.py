#!/usr/bin/env python3
"""The PNG files of `planora-cli render` (1920 x 1080) and `planora-cli thumbnail` (128 and 256)
are byte for byte those of the baseline: for every example drawing and for 300 random drawings
of make_random_drawings (the larger thumbnail for a part of them; every element kind, layers
switched off, pens beyond the pen table, every line style code, sub-pixel and far-away elements,
several format generations, some large enough for banded drawing and the split thumbnail path).

The baseline is baseline/pixels.sha256 (one line per drawing and output) and, for looking at,
the thumbnails of the examples in baseline/thumbnails/. On a difference the new PNG (and the
random drawing it came from) is kept in a temporary folder named in the failure message.

After a deliberate change of the pictures, write the baseline anew and commit it:
    pixel_baseline_test.py PLANORA_CLI MAKE_RANDOM_DRAWINGS EXAMPLES_DIR BASELINE_DIR --update

Usage: pixel_baseline_test.py PLANORA_CLI MAKE_RANDOM_DRAWINGS EXAMPLES_DIR BASELINE_DIR [--update]
"""
import concurrent.futures
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

SEED, COUNT = 1, 300
RENDER_SIZE = "1920x1080"
THUMB_SIZES = (128, 256)
# Every drawing gets the small thumbnail; the larger one, which takes the same paths, only the
# examples, the large random drawings and every sixth other one, to keep the test short.
def wants_thumbnail(drawing, size):
    name = os.path.basename(drawing)
    return size == THUMB_SIZES[0] or not name.startswith("random-") or \
        int(name[-8:-4]) % 6 == 0 or int(name[-8:-4]) % 60 == 7
STORED_THUMB_SIZE = 128  # the examples' thumbnails kept as files
MANIFEST = "pixels.sha256"


def run(args, env):
    done = subprocess.run(args, capture_output=True, text=True, env=env)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} failed ({done.returncode}): {done.stderr}")


def jobs_for(cli, drawings, work):
    """(output name, png path, command) of every output; renders go in chunks, one process
    writing a folder of PNG files per chunk."""
    jobs, commands = [], []
    for start in range(0, len(drawings), 40):
        chunk = drawings[start:start + 40]
        folder = os.path.join(work, f"render-{start}")
        os.mkdir(folder)
        commands.append([cli, "render", *chunk, "-o", folder, "--size", RENDER_SIZE])
        for d in chunk:
            stem = os.path.splitext(os.path.basename(d))[0]
            jobs.append((d, f"render-{RENDER_SIZE}", os.path.join(folder, stem + ".png")))
    for size in THUMB_SIZES:
        folder = os.path.join(work, f"thumbnail-{size}")
        os.mkdir(folder)
        for d in filter(lambda d: wants_thumbnail(d, size), drawings):
            png = os.path.join(folder, os.path.splitext(os.path.basename(d))[0] + ".png")
            commands.append([cli, "thumbnail", "-s", str(size), d, png])
            jobs.append((d, f"thumbnail-{size}", png))
    return jobs, commands


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def read_manifest(path):
    table = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                sha, drawing, output = line.split()
                table[(drawing, output)] = sha
    return table


def write_manifest(path, table):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(f"# SHA-256 of planora-cli's PNG files: the examples and make_random_drawings "
                f"{SEED} {COUNT}.\n# Written by pixel_baseline_test.py --update.\n")
        for (drawing, output), sha in sorted(table.items()):
            f.write(f"{sha} {drawing} {output}\n")
    os.replace(temporary, path)


def update(baseline, table, jobs):
    os.makedirs(os.path.join(baseline, "thumbnails"), exist_ok=True)
    write_manifest(os.path.join(baseline, MANIFEST), table)
    for drawing, output, png in jobs:
        example = not os.path.basename(drawing).startswith("random-")
        if output == f"thumbnail-{STORED_THUMB_SIZE}" and example:
            target = os.path.join(baseline, "thumbnails", os.path.basename(png))
            shutil.copyfile(png, target + ".tmp")
            os.replace(target + ".tmp", target)
    print(f"wrote {len(table)} digests to {os.path.join(baseline, MANIFEST)}")


def compare(baseline, table, jobs):
    """Failure messages; the differing PNG files are kept in a fresh folder."""
    expected = read_manifest(os.path.join(baseline, MANIFEST))
    failures = []
    keep = None
    by_key = {(os.path.basename(d), o): (d, png) for d, o, png in jobs}
    for key in sorted(set(expected) | set(table)):
        if key not in table or key not in expected:
            failures.append(f"{key[0]} {key[1]}: only in the "
                            f"{'baseline' if key in expected else 'new run'}")
            continue
        if table[key] == expected[key]:
            continue
        keep = keep or tempfile.mkdtemp(prefix="planora-pixels-")
        drawing, png = by_key[key]
        kept = os.path.join(keep, f"{os.path.splitext(key[0])[0]}-{key[1]}.png")
        shutil.copyfile(png, kept)
        if not os.path.exists(os.path.join(keep, key[0])):
            shutil.copyfile(drawing, os.path.join(keep, key[0]))
        failures.append(f"{key[0]} {key[1]}: pixels differ from the baseline; new PNG {kept}, "
                        f"drawing {os.path.join(keep, key[0])}")
    for name in sorted(os.listdir(os.path.join(baseline, "thumbnails"))):
        stem = os.path.splitext(name)[0]
        sha = expected.get((stem + ".akt", f"thumbnail-{STORED_THUMB_SIZE}"))
        if sha != digest(os.path.join(baseline, "thumbnails", name)):
            failures.append(f"baseline/thumbnails/{name} does not match {MANIFEST}")
    return failures


def main():
    args = [a for a in sys.argv[1:] if a != "--update"]
    cli, make_random, examples, baseline = args
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=work)
        drawings_dir = os.path.join(work, "drawings")
        os.mkdir(drawings_dir)
        run([make_random, str(SEED), str(COUNT), drawings_dir], env)
        for e in sorted(glob.glob(os.path.join(examples, "*.akt"))):
            shutil.copyfile(e, os.path.join(drawings_dir, os.path.basename(e)))
        drawings = sorted(glob.glob(os.path.join(drawings_dir, "*.akt")))
        jobs, commands = jobs_for(cli, drawings, work)
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            list(pool.map(lambda c: run(c, env), commands))
        table = {(os.path.basename(d), o): digest(png) for d, o, png in jobs}
        if len(table) != len(jobs):
            raise RuntimeError("two outputs have the same name")
        if "--update" in sys.argv:
            update(baseline, table, jobs)
            return 0
        failures = compare(baseline, table, jobs)
    for f in failures:
        print("FAIL:", f)
    print(f"{len(table)} PNG files compared, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
