#!/usr/bin/env python3
"""Checks one catalog's translations against the rules of po/glossary.md that a
program can check: names and data kept as they are, the same line breaks, one
mnemonic where the English has one."""
import re
import sys

KEPT = re.compile(r"TARVO-(?:G20A|G20B|57L)(?:\(Sub block\))?|TARVO lister|\bMAC\b|\bURL\b")


def entries(path):
    """(msgid, msgstr) pairs of a .po file without fuzzy or obsolete entries."""
    text = open(path, encoding="utf-8").read()
    for block in text.split("\n\n"):
        lines = [l for l in block.splitlines() if not l.startswith("#~")]
        if any(l.startswith("#,") and "fuzzy" in l for l in lines):
            continue
        fields, key = {}, None
        for line in lines:
            m = re.match(r'(msgid|msgstr) (".*")$', line)
            if m:
                key = m.group(1)
                fields[key] = eval(m.group(2))  # a C string literal
            elif line.startswith('"') and key:
                fields[key] += eval(line)
        if fields.get("msgid"):
            yield fields["msgid"], fields.get("msgstr", "")


def main(path):
    bad = []
    for msgid, msgstr in entries(path):
        if not msgstr:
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
