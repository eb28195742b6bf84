#!/usr/bin/python3
"""check_json_schema.py SCHEMA [--lines] FILE...: validates each FILE (a JSON document, or with
--lines every line of it as JSON Lines) against SCHEMA (draft 2020-12). Prints each fault as
FILE:LINE: message and exits 1 when there is one, 2 when a file cannot be read."""
import json
import sys

import jsonschema


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    lines = False
    faults = 0
    for name in argv[2:]:
        if name == "--lines":
            lines = True
            continue
        try:
            with open(name, encoding="utf-8") as f:
                text = f.read()
        except OSError as e:
            print(f"{name}: {e}", file=sys.stderr)
            return 2
        documents = []
        if lines:
            if text and not text.endswith("\n"):
                print(f"{name}: the last line has no newline", file=sys.stderr)
                faults += 1
            documents = [(n, line) for n, line in enumerate(text.splitlines(), 1)]
        else:
            documents = [(1, text)]
        for n, doc in documents:
            try:
                value = json.loads(doc)
            except ValueError as e:
                print(f"{name}:{n}: not JSON: {e}", file=sys.stderr)
                faults += 1
                continue
            for error in validator.iter_errors(value):
                path = "/".join(str(p) for p in error.absolute_path)
                print(f"{name}:{n}: /{path}: {error.message}", file=sys.stderr)
                faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
