#!/usr/bin/env python3
"""What the Windows desktop program shows in each language, against its catalogs.

  languages_check.py keys LOCALE_DIR LANG
      prints the mnemonic letters of File, Find, Help and About in LANG, one
      a line, for the keys that open them
  languages_check.py title LOCALE_DIR LANG STATE
      prints the title of the window of STATE (main, search, notfound, about)
  languages_check.py check LOCALE_DIR REPORT_DIR
      checks every report REPORT_DIR/LANG-DPI-STATE.txt that
      win_probe.exe's "report" wrote: each window shows exactly the
      catalog's texts for LANG (English: the texts as written), no control's
      text is cut, and no two controls of a window overlap. Prints each fault
      and a line of figures; exit status 1 when there was a fault.

LOCALE_DIR holds LANG/LC_MESSAGES/tarvo-lister.mo; "en" needs none.
"""
import gettext
import os
import re
import sys

DOMAIN = "tarvo-lister"

# What each window must show, in English; the catalog gives the rest.
TITLES = {
    "main": "TARVO lister",
    "search": "Search...",
    "notfound": "Missing TARVO-G20A and TARVO-57L.",
    "about": "About TARVO lister",
}
MENUS = ["&File", "F&ind", "Save List &As...", "E&xit", "&Help", "&About TARVO lister..."]
# The number the About box puts into its version line.
VERSION = "1.0"
TEXTS = {
    "main": [
        ("Button", "Find"),
        ("Static", "Left-Click:  Browse the Web page within LAN."),
        ("Static", "Right-Click:  Copy URL to the clipboard."),
    ],
    "search": [
        ("Button", "Cancel"),
        ("Static", "Searching TARVO-G20A and TARVO-57L."),
        ("Static", "Wait a moment."),
    ],
    "notfound": [
        ("Button", "Return"),
        ("Static", "TARVO-G20A and TARVO-57L is not found. Please check these connection."),
        ("Static", "Push the button to return the previous window."),
    ],
    "about": [
        ("Button", "OK"),
        ("Static", ("TARVO lister Version %s", VERSION)),
        ("Static", "Finds TARVO units on the local networks."),
    ],
}
HEADINGS = ["Model", "MAC address", "Local URL", "Firmware Ver."]
# The main window's title is the program's name, never translated.
UNTRANSLATED = {"TARVO lister"}


def catalog(locale_dir, lang):
    if lang == "en":
        return gettext.NullTranslations()
    path = os.path.join(locale_dir, lang, "LC_MESSAGES", DOMAIN + ".mo")
    with open(path, "rb") as f:
        return gettext.GNUTranslations(f)


def tr(cat, text):
    """A text, or a (text, value) pair whose text has a %s for the value."""
    if isinstance(text, tuple):
        return cat.gettext(text[0]) % text[1]
    return text if text in UNTRANSLATED else cat.gettext(text)


def mnemonic(text):
    m = re.search(r"&(.)", text.replace("&&", ""))
    return m.group(1).lower() if m else ""


def unescape(field):
    return field.replace("\\t", "\t").replace("\\r", "\r").replace("\\n", "\n")


def read_report(path):
    """Windows by handle: title, rectangle, DPI, menu texts, controls, headings."""
    windows = {}
    complete = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            fields = line.rstrip("\r\n").split("\t")
            kind = fields[0]
            if kind == "window":
                windows[fields[1]] = {
                    "class": fields[2],
                    "title": unescape(fields[3]),
                    "rect": tuple(int(v) for v in fields[4:8]),
                    "dpi": int(fields[8]),
                    "menu": [],
                    "controls": [],
                    "headings": [],
                }
            elif kind == "menu":
                windows[fields[1]]["menu"].append(unescape(fields[3]))
            elif kind == "control":
                top = windows[fields[1]]
                numbers = [int(v) for v in fields[6:16]]
                top["controls"].append({
                    "hwnd": fields[2],
                    "parent": fields[3],
                    "class": fields[4],
                    "text": unescape(fields[5]),
                    "rect": tuple(numbers[0:4]),
                    "client": tuple(numbers[4:6]),
                    "extent": tuple(numbers[6:8]),
                    "room": tuple(numbers[8:10]),
                })
            elif kind == "heading":
                # The header is a control of the window reported last.
                top = list(windows.values())[-1]
                top["headings"].append({
                    "text": unescape(fields[3]),
                    "width": int(fields[4]),
                    "extent": int(fields[5]),
                    "room": int(fields[6]),
                })
            elif kind == "end":
                complete = True
    return windows, complete


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def check_window(label, win, state, cat, faults):
    def fault(text):
        faults.append(f"{label}: {text}")

    if state == "main":
        menu = [m.split("\t")[0] for m in win["menu"]]
        want = [tr(cat, m) for m in MENUS]
        if menu != want:
            fault(f"menus {menu}, not {want}")
        headings = [h["text"] for h in win["headings"]]
        want = [tr(cat, h) for h in HEADINGS]
        if headings != want:
            fault(f"column headings {headings}, not {want}")
        for h in win["headings"]:
            if h["extent"] + h["room"] > h["width"]:
                fault(f"heading '{h['text']}' is cut: {h['extent']} + {h['room']} px "
                      f"in a column of {h['width']}")
    shown = [(c["class"], c["text"]) for c in win["controls"] if c["text"]]
    for cls, english in TEXTS[state]:
        want = tr(cat, english)
        if (cls, want) not in shown:
            fault(f"no {cls} '{want}' (English '{english}'); shown: {shown}")
    left, top, right, bottom = win["rect"]
    for c in win["controls"]:
        width, height = c["client"]
        extent_w, extent_h = c["extent"]
        room_w, room_h = c["room"]
        if c["text"] and (extent_w + room_w > width or extent_h + room_h > height):
            fault(f"{c['class']} '{c['text']}' is cut: it needs {extent_w} x {extent_h} px"
                  f" (+ {room_w} x {room_h}) in {width} x {height}")
        l, t, r, b = c["rect"]
        if l < left or t < top or r > right or b > bottom:
            fault(f"{c['class']} '{c['text']}' reaches out of the window: "
                  f"{c['rect']} in {win['rect']}")
    # Siblings only: a list's header lies inside the list by design.
    controls = [c for c in win["controls"] if c["rect"][2] > c["rect"][0]
                and c["rect"][3] > c["rect"][1]]
    for i, a in enumerate(controls):
        for b in controls[i + 1:]:
            if a["parent"] == b["parent"] and overlap(a["rect"], b["rect"]):
                fault(f"{a['class']} '{a['text']}' {a['rect']} and {b['class']} "
                      f"'{b['text']}' {b['rect']} overlap")


def check(locale_dir, report_dir):
    faults = []
    checked = 0
    names = sorted(n for n in os.listdir(report_dir) if n.endswith(".txt"))
    for name in names:
        lang, dpi, state = name[:-4].split("-")
        cat = catalog(locale_dir, lang)
        label = f"{lang} at {dpi} DPI, {state}"
        windows, complete = read_report(os.path.join(report_dir, name))
        if not complete:
            faults.append(f"{label}: the report is not complete")
            continue
        title = tr(cat, TITLES[state])
        found = [w for w in windows.values() if w["title"] == title]
        if not found:
            titles = [w["title"] for w in windows.values()]
            faults.append(f"{label}: no window '{title}'; windows: {titles}")
            continue
        if found[0]["dpi"] != int(dpi):
            faults.append(f"{label}: the window has {found[0]['dpi']} DPI")
        check_window(label, found[0], state, cat, faults)
        checked += 1
    for f in faults:
        print("FAULT: " + f)
    print(f"[ figure ] windows checked in their languages: {checked} of {len(names)} reports,"
          f" {len(faults)} fault(s)")
    return 1 if faults or not names else 0


def main(argv):
    if len(argv) == 4 and argv[1] == "keys":
        cat = catalog(argv[2], argv[3])
        for text in ("&File", "F&ind", "&Help", "&About TARVO lister..."):
            print(mnemonic(tr(cat, text)))
        return 0
    if len(argv) == 5 and argv[1] == "title":
        print(tr(catalog(argv[2], argv[3]), TITLES[argv[4]]))
        return 0
    if len(argv) == 4 and argv[1] == "check":
        return check(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
