#!/usr/bin/env python3
"""Lists the names that two sources of one unity batch both define at namespace scope.

Usage: tools/check_unity.py <build dir configured with -DVORLEX_UNITY=ON>

In a batch the sources share one translation unit, so two file-local helpers of the same
name either fail to compile (same signature) or silently become overloads of each other
(different signatures). The first kind the compiler reports; this lists both, so that a
batch can be checked whenever the apart lists or the batch size change. Identical typedefs
are harmless and left out. Needs universal-ctags.
"""
import collections
import glob
import json
import os
import re
import subprocess
import sys

KINDS = {"function", "variable", "struct", "class", "typedef", "enum", "enumerator",
         "macro", "union", "alias"}


def definitions(path):
    """(name, kind, line, signature) of each namespace-scope definition in path."""
    out = subprocess.run(
        ["ctags", "--output-format=json", "--fields=+nSKZf", "--extras=-q",
         "--c++-kinds=-p", "--language-force=C++", "-f", "-", path],
        capture_output=True, text=True, check=True).stdout
    text = None
    for line in out.splitlines():
        tag = json.loads(line)
        if tag.get("_type") != "tag" or tag.get("kind") not in KINDS:
            continue
        if tag.get("scopeKind", "namespace") != "namespace":
            continue  # members and locals cannot collide across sources
        if tag["kind"] == "macro":
            text = text if text is not None else open(path, errors="replace").read()
            if re.search(r"#\s*undef\s+" + re.escape(tag["name"]) + r"\b", text):
                continue
        # A file's anonymous namespace is the enclosing namespace for name lookup.
        scope = re.sub(r"(::)?__anon\w+", "", tag.get("scope", ""))
        yield (scope + "::" + tag["name"], tag["kind"], tag.get("line"),
               tag.get("signature", ""))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = 0
    pattern = os.path.join(sys.argv[1], "**", "Unity", "unity_*.cxx")
    for batch in sorted(glob.glob(pattern, recursive=True)):
        sources = re.findall(r'#include "([^"]+)"', open(batch).read())
        seen = collections.defaultdict(list)
        for source in sources:
            for name, kind, line, signature in set(definitions(source)):
                seen[name].append((source, kind, line, signature))
        for name, where in sorted(seen.items()):
            if len({w[0] for w in where}) < 2 or all(w[1] == "typedef" for w in where):
                continue
            found += 1
            print(f"{os.path.relpath(batch)}: {name}: " + ", ".join(
                f"{os.path.relpath(w[0])}:{w[2]} {w[1]}{w[3]}" for w in where))
    print(f"{found} names defined twice in one batch", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
