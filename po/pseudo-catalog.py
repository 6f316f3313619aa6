#!/usr/bin/env python3
"""Makes the pseudo-language catalog from the template: every text about 40 %
longer, its letters accented and each of its lines in brackets, so that a
window shows at a glance which text missed the catalog (it has no brackets)
and which control is too small for a longer language (a bracket is cut).

What a translation keeps stays as it is: the model names, the program's name,
MAC, URL, LAN, Windows, numbers, printf conversions, the letter after a
mnemonic "&", and the line breaks.

Usage: po/pseudo-catalog.py TEMPLATE.pot LANGUAGE OUT.po
"""
import math
import re
import sys

from pofile import entries

ACCENTED = dict(
    zip(
        "abcdeghijklnorstuwyzACDEGHIJKLNORSTUWYZ",
        "áƀçďéĝĥíĵķĺñöŕšţüŵýžÅÇĎÉĜĤÎĴĶĹÑÖŔŠŤÜŴÝŽ",
    )
)

# Spans a translation never changes.
KEEP = re.compile(
    r"TARVO(?: lister|-[A-Z0-9]+(?:\(Sub block\))?)?"
    r"|\b(?:MAC|URL|LAN|Windows)\b"
    r"|https?://\S+"
    r"|%[-+ #0]*\d*(?:\.\d+)?[a-zA-Z]"
    r"|&."
)


def accent(text):
    out = []
    pos = 0
    for m in KEEP.finditer(text):
        out.append("".join(ACCENTED.get(c, c) for c in text[pos : m.start()]))
        out.append(m.group(0))
        pos = m.end()
    out.append("".join(ACCENTED.get(c, c) for c in text[pos:]))
    return "".join(out)


def pseudo_line(line):
    if not line:
        return line
    # Brackets and the blank count towards the 40 %; at least one "~".
    extra = math.ceil(len(line) * 0.4)
    return "[" + accent(line) + " " + "~" * max(1, extra - 3) + "]"


def pseudo(text):
    # Each line on its own, so a text cut at a line break (a command's help
    # before its "\n") still shows both brackets.
    parts = re.split(r"(\r?\n)", text)
    return "".join(p if p in ("\n", "\r\n") else pseudo_line(p) for p in parts)


def quote(text):
    text = text.replace("\\", "\\\\").replace('"', '\\"')
    text = text.replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n")
    return '"' + text + '"'


def main():
    pot, language, out = sys.argv[1:4]
    with open(pot, encoding="utf-8") as f:
        lines = f.readlines()
    result = [
        "# The pseudo-language: longer, marked texts for layout tests. Made by",
        "# po/pseudo-catalog.py in every build; never installed.",
        'msgid ""',
        'msgstr ""',
        quote("Project-Id-Version: TARVO lister\n"),
        quote("PO-Revision-Date: 2026-01-01 00:00+0000\n"),
        quote("Last-Translator: po/pseudo-catalog.py\n"),
        quote("Language-Team: none\n"),
        quote("Language: %s\n" % language),
        quote("MIME-Version: 1.0\n"),
        quote("Content-Type: text/plain; charset=UTF-8\n"),
        quote("Content-Transfer-Encoding: 8bit\n"),
        quote("Plural-Forms: nplurals=2; plural=(n != 1);\n"),
        "",
    ]
    for e in entries(lines):
        msgid = e.get("msgid", "")
        if not msgid:
            continue
        if "msgctxt" in e:
            result.append("msgctxt " + quote(e["msgctxt"]))
        result.append("msgid " + quote(msgid))
        if "msgid_plural" in e:
            result.append("msgid_plural " + quote(e["msgid_plural"]))
            result.append("msgstr[0] " + quote(pseudo(msgid)))
            result.append("msgstr[1] " + quote(pseudo(e["msgid_plural"])))
        else:
            result.append("msgstr " + quote(pseudo(msgid)))
        result.append("")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(result) + "\n")


if __name__ == "__main__":
    main()
