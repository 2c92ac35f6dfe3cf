#!/usr/bin/python3
"""The README cannot go stale: every C and Java block in README.md is lines of the snippet
it names, and every snippet is shown.

  readme_check.py SOURCE-DIR

A block belongs to the last samples/snippets/... file named in the text before it (after
the previous block). A line "..." in a block stands for lines left out: the parts between
such lines must each be consecutive lines of the file, in the file's order. Also checked:
README.md stays within 40 KB, and neither it nor docs/ cites issue numbers."""
import glob
import os
import re
import sys

NAMED = re.compile(r"samples/snippets/([\w/.-]+\.(?:c|h|java))")
ISSUE = re.compile(r"issue [0-9]", re.IGNORECASE)


def parts_of(block):
    parts, current = [], []
    for line in block:
        if line.strip() == "...":
            parts.append(current)
            current = []
        else:
            current.append(line)
    parts.append(current)
    return [p for p in parts if p]


def find_in_order(parts, lines):
    """True when each part is a run of consecutive lines of the file, each after the last."""
    start = 0
    for part in parts:
        for i in range(start, len(lines) - len(part) + 1):
            if lines[i:i + len(part)] == part:
                start = i + len(part)
                break
        else:
            return False, part
    return True, None


def main(root):
    snippets = os.path.join(root, "samples", "snippets")
    readme = open(os.path.join(root, "README.md"), encoding="utf-8").read()
    errors = []
    shown = set()
    named = None
    block = None
    for number, line in enumerate(readme.split("\n"), 1):
        if block is None:
            fence = re.match(r"^```(\w*)\s*$", line)
            if fence:
                block, language, first = [], fence.group(1), number
                continue
            for match in NAMED.finditer(line):
                named = match.group(1)
        else:
            if line.startswith("```"):
                if language in ("c", "java"):
                    if named is None:
                        errors.append("line %d: a %s block names no snippet before it" % (first, language))
                    else:
                        path = os.path.join(snippets, named)
                        if not os.path.isfile(path):
                            errors.append("line %d: %s does not exist" % (first, named))
                        else:
                            lines = open(path, encoding="utf-8").read().split("\n")
                            ok, part = find_in_order(parts_of(block), lines)
                            if ok:
                                shown.add(named)
                            else:
                                errors.append("line %d: these lines are not in %s as shown:\n    %s" %
                                              (first, named, "\n    ".join(part)))
                block, named = None, None
            else:
                block.append(line)
    for path in sorted(glob.glob(os.path.join(snippets, "*.[ch]")) + glob.glob(os.path.join(snippets, "java", "*.java"))):
        name = os.path.relpath(path, snippets)
        if name not in shown:
            errors.append("%s is not shown in README.md" % name)
    size = len(readme.encode("utf-8"))
    if size > 40960:
        errors.append("README.md is %d bytes, more than 40 KB" % size)
    for path in [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md"))):
        for number, line in enumerate(open(path, encoding="utf-8"), 1):
            if ISSUE.search(line):
                errors.append("%s:%d cites an issue number" % (os.path.relpath(path, root), number))
    for error in errors:
        print("FAIL " + error)
    print("%d snippets shown, %d problems" % (len(shown), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
