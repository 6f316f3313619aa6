#!/usr/bin/env python3
"""Checks one catalog's translations against the rules of po/glossary.md that a
program can check: names and data kept as they are, the same line breaks, one
mnemonic where the English has one."""
import re
import sys

from pofile import entries

KEPT = re.compile(r"TARVO-(?:G20A|G20B|57L)(?:\(Sub block\))?|TARVO lister|\bMAC\b|\bURL\b")


def main(path):
    bad = []
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    for entry in entries(lines):
        msgid = entry.get("msgid", "")
        msgstr = entry.get("msgstr", "")
        if not msgid or not msgstr or entry.get("fuzzy"):
            continue
        if sorted(KEPT.findall(msgid)) != sorted(KEPT.findall(msgstr)):
            bad.append(f"names, MAC or URL changed: {msgid!r} -> {msgstr!r}")
        if msgid.count("\n") != msgstr.count("\n") or msgid.count("\r") != msgstr.count("\r"):
            bad.append(f"line breaks differ: {msgid!r} -> {msgstr!r}")
        if msgid.count("&") != msgstr.count("&"):
            bad.append(f"mnemonic differs: {msgid!r} -> {msgstr!r}")
    for b in bad:
        print(f"{path}: {b}", file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
