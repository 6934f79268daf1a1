#!/usr/bin/env python3
"""Adds or updates texts in the string catalogues (resources/translations/<area>_<lang>.ts).

    scripts/catalogue.py set AREA LANG KEY TEXT [KEY TEXT ...]
    scripts/catalogue.py missing LANG      # keys English has and LANG lacks, per area

Catalogue texts use %1, %2 … for the values a key takes.
"""
import glob
import os
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "translations")


def path(area, lang):
    return os.path.join(ROOT, f"{area}_{lang}.ts")


def load(area, lang):
    p = path(area, lang)
    if not os.path.exists(p):
        return {}
    entries = {}
    for m in ET.parse(p).getroot().iter("message"):
        entries[m.get("id")] = m.findtext("translation") or ""
    return entries


def save(area, lang, entries):
    ts = ET.Element("TS", version="2.1", language=lang)
    ctx = ET.SubElement(ts, "context")
    ET.SubElement(ctx, "name").text = ""
    for key in sorted(entries):
        m = ET.SubElement(ctx, "message", id=key)
        ET.SubElement(m, "source").text = key
        ET.SubElement(m, "translation").text = entries[key]
    ET.indent(ts, "    ")
    with open(path(area, lang), "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        f.write(ET.tostring(ts, encoding="unicode"))
        f.write("\n")


def main(argv):
    if len(argv) >= 5 and argv[0] == "set" and (len(argv) - 3) % 2 == 0:
        area, lang = argv[1], argv[2]
        entries = load(area, lang)
        pairs = argv[3:]
        for i in range(0, len(pairs), 2):
            entries[pairs[i]] = pairs[i + 1]
        save(area, lang, entries)
    elif len(argv) == 2 and argv[0] == "missing":
        for en in sorted(glob.glob(os.path.join(ROOT, "*_en.ts"))):
            area = os.path.basename(en)[: -len("_en.ts")]
            lacking = sorted(set(load(area, "en")) - set(load(area, argv[1])))
            for key in lacking:
                print(f"{area}\t{key}")
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
