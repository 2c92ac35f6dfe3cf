#!/usr/bin/env python3
"""Reads one JSON text from stdin and prints every leaf as a line "path=value", in the
order of the text: object keys joined with ".", array elements as [i], values in JSON
notation. An empty object or array prints as "path={}" or "path=[]"."""
import json
import sys


def walk(path, value, out):
    if isinstance(value, dict):
        if not value:
            out.append(path + "={}")
        for k, v in value.items():
            walk(path + "." + k if path else k, v, out)
    elif isinstance(value, list):
        if not value:
            out.append(path + "=[]")
        for i, v in enumerate(value):
            walk("%s[%d]" % (path, i), v, out)
    else:
        out.append(path + "=" + json.dumps(value, ensure_ascii=False))


def main():
    text = sys.stdin.buffer.read().decode("utf-8")
    out = []
    walk("", json.loads(text), out)
    sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
