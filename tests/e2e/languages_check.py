#!/usr/bin/python3
"""Checks what tests/support/atspi_tree.py read from the desktop program
against one language's catalog: every text a window shows must be the
catalog's translation of its English text (the English text itself for "en").

    languages_check.py STAGE JSON LANG LOCALE_DIR

STAGE is what JSON holds:
    main       the program's tree (atspi_tree.py dump): the main window's
               menus and their items, the Find button, the two hint lines,
               the list's name and its four headings
    about      the About box (the node of atspi_tree.py press/wait)
    searching  the search dialog while it searches
    not-found  the report that no unit answered

Prints what it read; exits 1 with each difference when one is found.
"""

import gettext
import json
import sys

# The number the About box puts into its version line.
VERSION = "1.0"
# The texts of each stage, in English: the catalog's source texts; a pair is a
# text with a %s and the value put there.
FILE_MENU = ("&File", ["F&ind", "Save List &As...", "E&xit"])
HELP_MENU = ("&Help", ["&About TARVO lister..."])
HINTS = ["Left-Click:  Browse the Web page within LAN.", "Right-Click:  Copy URL to the clipboard."]
LIST_NAME = "TARVO units"
HEADINGS = ["Model", "MAC address", "Local URL", "Firmware Ver."]
DIALOGS = {
    "about": ("About TARVO lister",
              [("TARVO lister Version %s", VERSION), "Finds TARVO units on the local networks."],
              ["OK"]),
    "searching": ("Search...", ["Searching TARVO-G20A and TARVO-57L.", "Wait a moment."], ["Cancel"]),
    "not-found": ("Missing TARVO-G20A and TARVO-57L.",
                  ["TARVO-G20A and TARVO-57L is not found. Please check these connection.",
                   "Push the button to return the previous window."], ["Return"]),
}
# A name, not a text: the same in every language.
TITLE = "TARVO lister"


def walk(node):
    yield node
    for child in node.get("children", []):
        yield from walk(child)


def of_role(node, role):
    return [n for n in walk(node) if n["role"] == role]


def label_texts(node):
    """The labels' texts in tree order, empty lines left out."""
    texts = (n.get("text") or n["name"] for n in of_role(node, "label"))
    return [t for t in texts if t]


class Checker:
    def __init__(self, lang, locale_dir):
        if lang == "en":
            self.catalog = gettext.NullTranslations()
        else:
            self.catalog = gettext.translation("tarvo-lister", locale_dir, [lang])
        self.bad = []

    def tr(self, english, menu=False):
        if isinstance(english, tuple):
            return self.catalog.gettext(english[0]) % english[1]
        text = self.catalog.gettext(english)
        # GTK shows a mnemonic underlined: it is no part of the name read.
        return text.replace("&", "") if menu else text

    def same(self, what, got, want):
        if got != want:
            self.bad.append(f"{what}: read {got!r}, the catalog says {want!r}")

    def main(self, tree):
        frames = [c for c in tree.get("children", []) if c["role"] == "frame"]
        if not frames:
            self.bad.append("no main window")
            return
        frame = frames[0]
        self.same("the main window's title", frame["name"], TITLE)
        menus = {m["name"]: m for m in of_role(frame, "menu")}
        for title, items in (FILE_MENU, HELP_MENU):
            name = self.tr(title, menu=True)
            if name not in menus:
                self.bad.append(f"no menu {name!r} among {sorted(menus)}")
                continue
            got = [i["name"] for i in of_role(menus[name], "menu item")]
            self.same(f"the items of {name!r}", got, [self.tr(i, menu=True) for i in items])
        buttons = [b["name"] for b in of_role(frame, "push button")]
        self.same("the main window's button", buttons, [self.tr("Find")])
        self.same("the hint lines", label_texts(frame), [self.tr(h) for h in HINTS])
        tables = [n for n in walk(frame) if "table" in n]
        if len(tables) != 1:
            self.bad.append(f"{len(tables)} tables, not the one list")
            return
        self.same("the list's name", tables[0]["name"], self.tr(LIST_NAME))
        self.same("the list's headings", (tables[0]["table"] or {}).get("headers"),
                  [self.tr(h) for h in HEADINGS])
        print(f"main window: {frame['name']} | " + " | ".join(
            sorted(menus) + buttons + label_texts(frame) + [tables[0]["name"]] +
            list((tables[0]["table"] or {}).get("headers") or [])))

    def dialog(self, stage, node):
        title, lines, buttons = DIALOGS[stage]
        if node is None:
            self.bad.append(f"no {stage} window was read")
            return
        self.same(f"the {stage} window's role", node["role"], "dialog")
        self.same(f"the {stage} window's title", node["name"], self.tr(title))
        self.same(f"the {stage} window's lines", label_texts(node), [self.tr(t) for t in lines])
        got = [b["name"] for b in of_role(node, "push button")]
        self.same(f"the {stage} window's buttons", got, [self.tr(b) for b in buttons])
        print(f"{stage}: " + " | ".join([node["name"]] + label_texts(node) + got))


def main():
    stage, path, lang, locale_dir = sys.argv[1:5]
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    checker = Checker(lang, locale_dir)
    if stage == "main":
        checker.main(data)
    else:
        # atspi_tree.py press prints the node it waited for under "node".
        checker.dialog(stage, data.get("node") if "pressed" in data else data)
    for line in checker.bad:
        print(f"{lang}: {line}")
    return 1 if checker.bad else 0


if __name__ == "__main__":
    sys.exit(main())
