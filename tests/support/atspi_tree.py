#!/usr/bin/python3
"""Reads a running program as a screen reader does: through AT-SPI.

Run it with Debian's own Python (/usr/bin/python3), which has pyatspi
(python3-pyatspi), in a session whose D-Bus and accessibility bus the program
uses too (tests/support/atspi.sh starts both). Every command prints JSON.

    atspi_tree.py dump  (--pid PID | --app NAME) [--rows N]
        the program's whole accessible tree: each node's role, name,
        description, states, actions, text (labels), value (bars), children;
        a table as its size, column headers and the cells of its first N rows
        (default 50) instead of its children, which may number in the
        hundreds of thousands
    atspi_tree.py wait  (--pid PID | --app NAME) --role ROLE [--name NAME]
                        [--timeout S]
        waits for such a node and prints it (exit status 1 when none came)
    atspi_tree.py press (--pid PID | --app NAME) (--role ROLE [--name NAME] |
                        --header COLUMN) [--action NAME]
                        [--then-role ROLE [--then-name NAME]] [--timeout S]
        does the node's action (by default its first one, "click" for a
        button), the way switch-access tools and some readers press buttons;
        --header presses the first table's column header. With --then-role
        it then waits for that node and prints it, with the seconds from the
        press ("seconds")
    atspi_tree.py listen [--log FILE] [--events EVENT,...]
        stays connected and listens to events, as a screen reader does, until
        it is ended; each event a line of JSON in FILE (type, and the source's
        role and name). By default the events a reader follows: focus, states,
        children, names and windows
    atspi_tree.py table (--pid PID | --app NAME) [--rows N] [--timeout S]
        the first table: its size and first N rows, with the seconds each
        read took ("size_s", "rows_s")

A NAME of the form /REGEX/ matches by regular expression; the ROLE "*" any
role. Other scripts import
the module and use find_app, dump, find, wait_for and read_table.
"""

import argparse
import json
import re
import sys
import time

import pyatspi
from gi.repository import Atspi

# A program that stops answering makes each call wait this long: short enough
# that a hung program fails a test quickly, long enough for a loaded machine.
CALL_TIMEOUT_MS = 3000
STARTUP_TIMEOUT_MS = 15000
# More children than this are not read one by one (a table's cells).
MAX_CHILDREN = 400

Atspi.set_timeout(CALL_TIMEOUT_MS, STARTUP_TIMEOUT_MS)


def _safe(call, default=None):
    try:
        return call()
    except Exception:  # a node that went away while it was read
        return default


def states_of(acc):
    states = _safe(lambda: acc.getState().getStates(), [])
    return sorted(pyatspi.stateToString(s) for s in states)


def actions_of(acc):
    action = _safe(acc.queryAction)
    if action is None:
        return []
    return [_safe(lambda i=i: action.getName(i), "") for i in range(action.nActions)]


def text_of(acc):
    text = _safe(acc.queryText)
    if text is None:
        return None
    return _safe(lambda: text.getText(0, -1))


def value_of(acc):
    value = _safe(acc.queryValue)
    if value is None:
        return None
    return {
        "current": _safe(lambda: value.currentValue),
        "min": _safe(lambda: value.minimumValue),
        "max": _safe(lambda: value.maximumValue),
    }


def cell_text(cell):
    """A cell's text: its name, or its text where it has no name."""
    if cell is None:
        return None
    name = _safe(lambda: cell.name, "")
    if name:
        return name
    return text_of(cell) or ""


def read_table(acc, rows):
    """The table's size, headers, selected rows and its first `rows` rows."""
    table = acc.queryTable()
    n_rows = table.nRows
    n_cols = table.nColumns
    headers = []
    for col in range(n_cols):
        header = _safe(lambda col=col: table.getColumnHeader(col))
        headers.append(_safe(lambda: header.name, None) if header is not None else None)
    cells = []
    cell_states = []
    for row in range(min(rows, n_rows)):
        texts = []
        states = []
        for col in range(n_cols):
            cell = _safe(lambda row=row, col=col: table.getAccessibleAt(row, col))
            texts.append(cell_text(cell))
            states.append(states_of(cell) if cell is not None else [])
        cells.append(texts)
        cell_states.append(states)
    return {
        "rows": n_rows,
        "columns": n_cols,
        "headers": headers,
        "selected_rows": sorted(_safe(table.getSelectedRows, [])),
        "cells": cells,
        "cell_states": cell_states,
    }


def dump(acc, rows=50, depth=0):
    """The node and everything below it, as plain data."""
    node = {
        "role": _safe(acc.getRoleName, ""),
        "name": _safe(lambda: acc.name, ""),
        "description": _safe(lambda: acc.description, ""),
        "states": states_of(acc),
        "actions": actions_of(acc),
    }
    if node["role"] in ("label", "text", "paragraph", "heading"):
        node["text"] = text_of(acc)
    value = value_of(acc)
    if value is not None:
        node["value"] = value
    if _safe(acc.queryTable) is not None:
        node["table"] = _safe(lambda: read_table(acc, rows))
        return node
    count = _safe(lambda: acc.childCount, 0)
    if count > MAX_CHILDREN:
        node["child_count"] = count
        count = MAX_CHILDREN
    children = []
    for i in range(count):
        child = _safe(lambda i=i: acc.getChildAtIndex(i))
        if child is not None and depth < 40:
            children.append(dump(child, rows, depth + 1))
    node["children"] = children
    return node


def name_matches(pattern, name):
    if pattern is None:
        return True
    if len(pattern) > 1 and pattern.startswith("/") and pattern.endswith("/"):
        return re.search(pattern[1:-1], name or "") is not None
    return (name or "") == pattern


def find(acc, role, name=None):
    """The first node below `acc` (itself included) with that role and name,
    breadth first; tables are not searched through."""
    queue = [acc]
    while queue:
        node = queue.pop(0)
        if role in ("*", _safe(node.getRoleName, "")) and name_matches(
                name, _safe(lambda: node.name, "")):
            return node
        if _safe(node.queryTable) is not None:
            continue
        count = min(_safe(lambda: node.childCount, 0), MAX_CHILDREN)
        for i in range(count):
            child = _safe(lambda i=i: node.getChildAtIndex(i))
            if child is not None:
                queue.append(child)
    return None


def find_app(pid=None, app=None, timeout=10.0):
    """The program's application node, once it has registered."""
    deadline = time.monotonic() + timeout
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(_safe(lambda: desktop.childCount, 0)):
            node = _safe(lambda i=i: desktop.getChildAtIndex(i))
            if node is None:
                continue
            if pid is not None and _safe(node.get_process_id) == pid:
                return node
            if app is not None and _safe(lambda: node.name) == app:
                return node
        if time.monotonic() > deadline:
            return None
        time.sleep(0.05)


def wait_for(root, role, name=None, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        node = find(root, role, name)
        if node is not None or time.monotonic() > deadline:
            return node
        time.sleep(0.05)


def press(node, action=None):
    """Does the node's action by name (its first one when None)."""
    actions = node.queryAction()
    index = 0
    if action is not None:
        names = [actions.getName(i) for i in range(actions.nActions)]
        if action not in names:
            raise LookupError(f"no action {action!r} among {names}")
        index = names.index(action)
    return actions.doAction(index)


# What a screen reader follows.
READER_EVENTS = [
    "focus:",
    "object:state-changed",
    "object:children-changed",
    "object:property-change:accessible-name",
    "object:active-descendant-changed",
    "window:activate",
    "window:create",
]


def listen(events, log):
    def on_event(event):
        if log is not None:
            source = event.source
            log.write(json.dumps({
                "type": event.type,
                "role": _safe(source.getRoleName, "") if source is not None else "",
                "name": _safe(lambda: source.name, "") if source is not None else "",
            }) + "\n")
            log.flush()

    pyatspi.Registry.registerEventListener(on_event, *events)
    pyatspi.Registry.start()


def _main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("command", choices=["dump", "wait", "press", "table", "listen"])
    parser.add_argument("--log")
    parser.add_argument("--events")
    if len(sys.argv) > 1 and sys.argv[1] == "listen":
        args = parser.parse_args()
        events = args.events.split(",") if args.events else READER_EVENTS
        with open(args.log, "a", encoding="utf-8") if args.log else open("/dev/null", "w") as log:
            listen(events, log if args.log else None)
        return 0
    who = parser.add_mutually_exclusive_group(required=True)
    who.add_argument("--pid", type=int)
    who.add_argument("--app")
    parser.add_argument("--role")
    parser.add_argument("--name")
    parser.add_argument("--action")
    parser.add_argument("--header", type=int)
    parser.add_argument("--then-role")
    parser.add_argument("--then-name")
    parser.add_argument("--rows", type=int, default=50)
    parser.add_argument("--timeout", type=float, default=10.0)
    args = parser.parse_args()

    app = find_app(args.pid, args.app, args.timeout)
    if app is None:
        print(json.dumps({"error": "the program is not on the accessibility bus"}))
        return 1
    if args.command == "dump":
        print(json.dumps(dump(app, args.rows), indent=1))
        return 0
    if args.command == "table":
        start = time.monotonic()
        table_node = wait_for(app, "table", None, args.timeout)
        if table_node is None:
            print(json.dumps({"error": "no table"}))
            return 1
        table = table_node.queryTable()
        start = time.monotonic()
        size = (table.nRows, table.nColumns)
        size_s = time.monotonic() - start
        start = time.monotonic()
        cells = [[cell_text(table.getAccessibleAt(r, c)) for c in range(size[1])]
                 for r in range(min(args.rows, size[0]))]
        rows_s = time.monotonic() - start
        print(json.dumps({"rows": size[0], "columns": size[1], "size_s": size_s,
                          "rows_s": rows_s, "cells": cells}, indent=1))
        return 0
    if args.command == "press" and args.header is not None:
        table_node = find(app, "table")
        node = _safe(lambda: table_node.queryTable().getColumnHeader(args.header))
        what = f"header {args.header}"
    elif args.role:
        node = wait_for(app, args.role, args.name, args.timeout if args.command == "wait" else 0)
        what = f"{args.role} {args.name or ''}".strip()
    else:
        parser.error("--role or --header is needed")
    if node is None:
        print(json.dumps({"error": f"no {what}"}))
        return 1
    if args.command == "wait":
        print(json.dumps(dump(node, args.rows), indent=1))
        return 0
    start = time.monotonic()
    done = press(node, args.action)
    result = {"pressed": bool(done)}
    if args.then_role:
        then = wait_for(app, args.then_role, args.then_name, args.timeout)
        result["seconds"] = time.monotonic() - start
        result["node"] = dump(then, args.rows) if then is not None else None
        done = done and then is not None
    print(json.dumps(result, indent=1))
    return 0 if done else 1


if __name__ == "__main__":
    sys.exit(_main())
