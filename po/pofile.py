"""Reads the entries of a gettext catalog (.po) or template (.pot), for the
scripts beside it."""
import re

ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\"}


def unquote(s):
    """The text of one C string literal of a catalog line."""
    s = s.strip()
    assert s.startswith('"') and s.endswith('"'), s
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(0)), s[1:-1])


def entries(lines):
    """Yields the fields of each entry: msgctxt, msgid, msgid_plural, msgstr
    (the first form's), and fuzzy when it is flagged so. Obsolete entries
    (#~) are left out; the header is the entry whose msgid is empty."""
    fields = {}
    key = None
    for line in list(lines) + ["\n"]:
        if line.startswith("#~"):
            continue
        m = re.match(r"^(msgctxt|msgid|msgid_plural|msgstr)(?:\[(\d+)\])? (.*)$", line)
        if m and m.group(1) in ("msgctxt", "msgid") and "msgstr" in fields:
            yield fields
            fields = {}
        if m:
            # Only the first plural form's text is kept.
            key = m.group(1) if m.group(2) in (None, "0") else None
            if key is not None:
                fields[key] = unquote(m.group(3))
        elif line.startswith('"') and key is not None:
            fields[key] += unquote(line)
        else:
            if "msgstr" in fields:
                yield fields
                fields = {}
            key = None
            if line.startswith("#,") and "fuzzy" in line:
                fields["fuzzy"] = True
