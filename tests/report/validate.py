#!/usr/bin/python3
"""Validates JSON documents against one of the kit's schemas.

    validate.py SCHEMA DOCUMENT...

A DOCUMENT whose name ends in .jsonl holds one document a line. Exits 0 when
every document is valid, 1 otherwise, naming each error.
References to the other schema files resolve beside SCHEMA.
"""
import json
import pathlib
import sys

import jsonschema


def main(argv):
    schema_path = pathlib.Path(argv[1]).resolve()
    schema = json.loads(schema_path.read_text())
    jsonschema.Draft202012Validator.check_schema(schema)
    resolver = jsonschema.RefResolver(schema_path.as_uri(), schema)
    validator = jsonschema.Draft202012Validator(schema, resolver=resolver)
    failed = False
    for name in argv[2:]:
        text = pathlib.Path(name).read_text()
        if name.endswith(".jsonl"):
            documents = [(f"{name}:{n}", json.loads(line))
                         for n, line in enumerate(text.splitlines(), 1)]
        else:
            documents = [(name, json.loads(text))]
        for where_from, document in documents:
            for error in sorted(validator.iter_errors(document), key=lambda e: list(e.path)):
                failed = True
                where = "/".join(str(p) for p in error.path) or "(top)"
                print(f"{where_from}: {where}: {error.message}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
