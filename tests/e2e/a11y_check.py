#!/usr/bin/python3
"""Checks on what tests/support/atspi_tree.py read from the desktop program.

    a11y_check.py unnamed DUMP            focusable nodes on screen without a name
    a11y_check.py window DUMP ROLE NAME   a top-level window of that role and
                                          name (* for any); prints its name and
                                          then its labels' texts
    a11y_check.py table DUMP              the list: its role, name, headers and
                                          rows (prints the rows, tab-separated)
    a11y_check.py rows JSON               tarvo-find --json as those rows
    a11y_check.py focused DUMP            the name and role of the focused node
    a11y_check.py selected DUMP           the list's selected rows, space-separated

Each prints what it found and exits 1 when the check fails.
"""

import json
import sys

LIST_NAME = "TARVO units"
HEADERS = ["Model", "MAC address", "Local URL", "Firmware Ver."]


def walk(node, path=()):
    yield node, path
    for child in node.get("children", []):
        yield from walk(child, path + (f"{child['role']} '{child['name']}'",))


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def fail(message):
    print(message)
    sys.exit(1)


def unnamed(dump):
    # Hidden nodes (an empty second line of a message box) are never reached.
    bad = [" > ".join(path) or node["role"] for node, path in walk(dump)
           if {"focusable", "showing", "visible"} <= set(node["states"])
           and not node["name"].strip()]
    for line in bad:
        print(f"focusable without a name: {line}")
    if bad:
        sys.exit(1)
    print("every focusable node has a name")


def window(dump, role, name):
    for child in dump.get("children", []):
        if child["name"] == name or (name == "*" and child["role"] == role):
            if child["role"] != role:
                fail(f"the window '{name}' is read as a {child['role']}, not a {role}")
            print(child["name"])
            for node, _ in walk(child):
                if node["role"] == "label":
                    print(node.get("text") or node["name"])
            return
    fail(f"no window '{name}' among " + ", ".join(
        f"{c['role']} '{c['name']}'" for c in dump.get("children", [])))


def table(dump):
    tables = [node for node, _ in walk(dump) if "table" in node]
    if len(tables) != 1:
        fail(f"{len(tables)} tables, not one: the list is not read as a table")
    node = tables[0]
    data = node["table"] or {}
    if node["role"] != "table":
        fail(f"the list is read as a {node['role']}, not a table")
    if node["name"] != LIST_NAME:
        fail(f"the list is named '{node['name']}', not '{LIST_NAME}'")
    if data.get("headers") != HEADERS:
        fail(f"the list's headers are {data.get('headers')}, not {HEADERS}")
    if len(data["cells"]) != data["rows"]:
        fail(f"{data['rows']} rows, {len(data['cells'])} read")
    for row in data["cells"]:
        print("\t".join(cell or "" for cell in row))


def rows(found):
    for unit in found:
        print("\t".join([unit["model"], unit["mac"], unit["url"], unit["firmware"]]))


def focused(dump):
    """The focused node; in a table, the row of the focused cell as well."""
    for node, _ in walk(dump):
        if "focused" not in node["states"]:
            continue
        for row, states in enumerate((node.get("table") or {}).get("cell_states", [])):
            if any("focused" in s for s in states):
                print(f"table cell\trow {row}")
                return
        print(f"{node['role']}\t{node['name']}")
        return
    fail("nothing has the focus")


def selected(dump):
    tables = [node for node, _ in walk(dump) if "table" in node]
    if len(tables) != 1:
        fail(f"{len(tables)} tables, not one")
    print(" ".join(str(row) for row in (tables[0]["table"] or {}).get("selected_rows", [])))


def main():
    command, path = sys.argv[1], sys.argv[2]
    data = load(path)
    if command == "unnamed":
        unnamed(data)
    elif command == "window":
        window(data, sys.argv[3], sys.argv[4])
    elif command == "table":
        table(data)
    elif command == "rows":
        rows(data)
    elif command == "focused":
        focused(data)
    elif command == "selected":
        selected(data)
    else:
        fail(f"unknown check {command}")


if __name__ == "__main__":
    main()
