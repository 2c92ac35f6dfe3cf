#!/usr/bin/env python3
"""Lists every GoogleTest assertion (EXPECT_*, ASSERT_*) that is the whole body of an
unbraced if (alone or under unbraced for/while/if) without an else of its own: the
assertion expands to an if/else, and GCC 12 warns there (-Wdangling-else), which -Werror
makes an error of every GCC build with tests. clang does not warn: the check names them
for a change built with clang alone (CI's GCC build finds them too).
Usage: check_assertion_braces.py <source root> | --self-test"""
import os
import re
import sys

CONTROL = re.compile(r"^\s*(\}\s*)?(else\s+)?(if|for|while)\s*\(")
IF = re.compile(r"^\s*(\}\s*)?(else\s+)?if\s*\(")
ASSERTION = re.compile(r"^\s*(EXPECT|ASSERT)_[A-Z0-9_]+\s*\(")
FOLDERS = ("tests", "fuzz", "testsupport", "bench", "samples")


def code(line):
    """The line without a trailing // comment."""
    return re.sub(r"//.*$", "", line).rstrip()


def statement_end(lines, i):
    """The index of the line that ends the statement starting at line i."""
    depth = 0
    while i < len(lines):
        text = code(lines[i])
        depth += text.count("(") - text.count(")")
        if depth <= 0 and text.endswith(";"):
            return i
        i += 1
    return len(lines) - 1


def findings(text):
    lines = text.split("\n")
    found = []
    i = 0
    while i < len(lines):
        first = code(lines[i])
        if not CONTROL.match(first) or first.endswith("{") or first.endswith(";"):
            i += 1
            continue
        # The head may span lines; then unbraced control lines may follow it.
        chain = [first]
        j = i
        depth = first.count("(") - first.count(")")
        while depth > 0 and j + 1 < len(lines):
            j += 1
            depth += code(lines[j]).count("(") - code(lines[j]).count(")")
        if code(lines[j]).endswith("{"):
            i = j + 1
            continue
        k = j + 1
        while k < len(lines) and CONTROL.match(code(lines[k])) and not code(lines[k]).endswith("{"):
            chain.append(code(lines[k]))
            k += 1
        if k < len(lines) and ASSERTION.match(lines[k]) and any(IF.match(c) for c in chain):
            end = statement_end(lines, k)
            after = end + 1
            while after < len(lines) and not code(lines[after]).strip():
                after += 1
            if (after >= len(lines) or not code(lines[after]).lstrip().startswith("else")) and k + 1 not in found:
                found.append(k + 1)
        i += 1
    return found


def self_test():
    cases = [
        ("if (a)\n    EXPECT_TRUE(b);\n", [2]),
        ("if (a) {\n    EXPECT_TRUE(b);\n}\n", []),
        ("if (a)\n    EXPECT_TRUE(b);\nelse\n    EXPECT_FALSE(b);\n", []),
        ("for (int i = 0; i < 3; ++i)\n    if (i)\n        ASSERT_EQ(i,\n                  1);\n", [3]),
        ("for (int i = 0; i < 3; ++i)\n    EXPECT_EQ(i, i);\n", []),
        ("if (a &&\n    b)\n    EXPECT_NE(a, b) << \"x\";\nfoo();\n", [3]),
        ("if (a)\n    GTEST_SKIP() << \"no\";\n", []),
    ]
    bad = 0
    for text, expected in cases:
        got = findings(text)
        if got != expected:
            bad += 1
            print(f"self-test: {text!r}: expected lines {expected}, found {got}")
    print("self-test passed" if not bad else f"self-test: {bad} failed")
    return 1 if bad else 0


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--self-test":
        return self_test()
    root = sys.argv[1]
    problems = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build"))
        parts = os.path.relpath(folder, root).split(os.sep)
        if not any(p in FOLDERS for p in parts):
            continue
        for name in sorted(files):
            if not name.endswith((".cpp", ".h", ".cc")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in findings(f.read()):
                    problems.append(f"{os.path.relpath(path, root)}:{line}: brace the if around this assertion")
    print("\n".join(problems) if problems else "every assertion under an if is braced")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
