#!/usr/bin/env python3
"""Fills an SQLite catalogue made by planora-cli with COUNT synthetic drawings of TEXTS texts
each, in the indexer's own row format, to time searches at a scale whose drawings would not fit
on the disk. Texts are German words and numbers; one drawing in 1000 holds "Schwimmbecken".

    synthetic_catalog.py CATALOG.sqlite COUNT [TEXTS]
"""
import random
import sqlite3
import sys

WORDS = ["Küche", "Bad", "Flur", "Wohnen", "Schlafen", "Straße", "Treppe", "Aufzug", "Technik",
         "Büro", "Lager", "Halle", "Garage", "Terrasse", "Balkon", "Keller", "Wand", "Tür",
         "Fenster", "Stütze", "Decke", "Estrich", "Dämmung", "Brüstung"]
FOLD = str.maketrans({"ä": "ae", "ö": "oe", "ü": "ue", "ß": "ss"})


def fold(text):
    return text.lower().translate(FOLD)


def main():
    db, count = sys.argv[1], int(sys.argv[2])
    texts_per = int(sys.argv[3]) if len(sys.argv) > 3 else 500
    rng = random.Random(4711)
    con = sqlite3.connect(db)
    con.execute("PRAGMA synchronous=OFF")
    cur = con.cursor()
    for n in range(count):
        texts = [f"{rng.choice(WORDS)} {rng.randrange(1000)} {rng.choice(WORDS)}"
                 for _ in range(texts_per)]
        if n % 1000 == 7:
            texts[0] = "Schwimmbecken"
        info = [f"Projekt {rng.choice(['Müller', 'Schmidt', 'Weiß'])} {n}", "", "", "", "", ""]
        cur.execute(
            "INSERT INTO catalog_contents (hash, format_version, project, structure,"
            " building_part, saved_as, info_date, remarks, layers, scales, element_total,"
            " figure_counts, texts, folded_texts, folded_info, folded_layers)"
            " VALUES (?, ?, ?, '', '', '', '', '', ?, ?, ?, '{}', ?, ?, ?, ?)",
            (f"synthetic{n}", 2500 if n % 7 else 700, info[0], "Wände\nMöbel",
             ",50," if n % 3 == 0 else ",100,", texts_per * 10, "\n".join(texts),
             "\n".join(fold(t) for t in texts), "\n".join(fold(i) for i in info),
             "waende\nmoebel"))
        cur.execute(
            "INSERT INTO catalog_files (path, name_folded, size, mtime, content_id)"
            " VALUES (?, ?, 680000, 1600000000000000000, ?)",
            (f"/srv/plaene/ordner{n // 50}/plan{n}.akt", f"plan{n}.akt", cur.lastrowid))
        if n % 5000 == 4999:
            con.commit()
    con.commit()


if __name__ == "__main__":
    main()
