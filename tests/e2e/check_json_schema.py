#!/usr/bin/env python3
"""Checks tarvo-find's output against the JSON Schemas in docs/.

    check_json_schema.py SCHEMA_DIR json FILE     the whole of FILE is one --json document
    check_json_schema.py SCHEMA_DIR stream FILE   each line of FILE is one --stream line
    check_json_schema.py SCHEMA_DIR watch FILE    each line of FILE is one --watch --stream line

Exits 1 and names each fault when the output breaks its schema.
"""
import json
import pathlib
import sys

import jsonschema


def validators(schema_dir):
    schemas = {
        name: json.loads((schema_dir / f"tarvo-find-{name}.schema.json").read_text())
        for name in ("json", "stream", "watch")
    }
    for schema in schemas.values():
        jsonschema.Draft202012Validator.check_schema(schema)
    # The other schemas name the unit of the json schema by its $id: all are
    # given here, so nothing is fetched. Debian 12's jsonschema resolves with a
    # RefResolver store; later ones with a referencing registry.
    try:
        from referencing import Registry, Resource

        registry = Registry().with_resources(
            (s["$id"], Resource.from_contents(s)) for s in schemas.values())
        make = lambda s: jsonschema.Draft202012Validator(s, registry=registry)
    except ImportError:
        store = {s["$id"]: s for s in schemas.values()}
        make = lambda s: jsonschema.Draft202012Validator(
            s, resolver=jsonschema.RefResolver.from_schema(s, store=store))
    return {name: make(schema) for name, schema in schemas.items()}


def main():
    schema_dir, kind, path = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    check = validators(schema_dir)[kind]
    text = pathlib.Path(path).read_text()
    documents = [text] if kind == "json" else text.splitlines()
    faults = 0
    for number, document in enumerate(documents, 1):
        for error in check.iter_errors(json.loads(document)):
            faults += 1
            print(f"{path}:{number}: {error.json_path}: {error.message}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
