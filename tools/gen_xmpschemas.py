#!/usr/bin/env python3
"""Generates the row tables of the built-in XMP schema sets.

Input:  tools/data/xmpschemas.tsv (its header comment describes the rows): the
        namespaces, schemas, properties, value types and fields of each set, in the
        order in which the set builds them.
Output: libxmp/src/xmpschemasets.inc, included by libxmp/src/xmpschemasets.cpp: one
        array of XMP::SchemaSets::SRow per set (prefixes resolved to namespace URIs,
        texts as UTF-16 literals) and XMP::SchemaSets::s_sets, which names each set's
        factory and row array.

Rerun after editing the data file, from the top of the tree:
    python3 tools/gen_xmpschemas.py
or with explicit paths:
    python3 tools/gen_xmpschemas.py --input tools/data/xmpschemas.tsv --output libxmp/src/xmpschemasets.inc
"""

import argparse
import os
import sys

# The texts follow the message table's escapes and become literals the same way.
from gen_messages import cxx_literal, unescape

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_INPUT = os.path.join(TOP, "tools", "data", "xmpschemas.tsv")
DEFAULT_OUTPUT = os.path.join(TOP, "libxmp", "src", "xmpschemasets.inc")

# XMP::CBuiltinTypeDescription::TType
BUILTINS = {
    "Boolean": 0, "Date": 1, "Integer": 2, "Locale": 3, "Real": 4, "MIMEType": 5,
    "ProperName": 6, "Text": 7, "URI": 8, "URL": 9, "XPath": 10, "Rational": 12, "Point": 13,
}
CATEGORIES = {"internal": 0, "external": 1}
REQUIRED = {"false": 0, "true": 1, "trueifstrict": 2}
YES_NO = {"yes": 1, "no": 0}
COLUMNS = {"ns": 2, "set": 1, "schema": 4, "prop": 6, "builtin": 1, "simple": 2, "struct": 4, "field": 4}


def fail(where, message):
    sys.exit("%s: %s" % (where, message))


def literal(text):
    """A C++ UTF-16 literal, or nullptr for None."""
    return "nullptr" if text is None else cxx_literal(text)


def optional_text(text, where):
    """None for "-", else the unescaped text."""
    return None if text == "-" else unescape(text, where)


def read_sets(path):
    namespaces = {}
    sets = []
    current = None
    in_schema = False
    in_struct = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            where = "%s:%d" % (path, number)
            if not line.strip() or line.startswith("#"):
                continue
            cols = line.split("\t")
            kind = cols[0]
            if kind not in COLUMNS:
                fail(where, "unknown row kind %r" % kind)
            args = cols[1:]
            if len(args) != COLUMNS[kind]:
                fail(where, "%s rows have %d columns, found %d" % (kind, COLUMNS[kind], len(args)))

            def uri_of(prefix):
                if prefix not in namespaces:
                    fail(where, "prefix %r has no ns row" % prefix)
                return namespaces[prefix]

            def flag(table, text):
                if text not in table:
                    fail(where, "%r is none of %s" % (text, ", ".join(sorted(table))))
                return table[text]

            if kind == "ns":
                namespaces[args[0]] = args[1]
                continue
            if kind == "set":
                current = {"factory": args[0], "rows": [], "schemas": 0, "properties": 0}
                sets.append(current)
                in_schema = in_struct = False
                continue
            if current is None:
                fail(where, "row before the first set row")

            if kind == "schema":
                prefix, name, required, category = args
                current["rows"].append(("eRowSchema", prefix, name, uri_of(prefix), None, None,
                                        flag(YES_NO, required), 0))
                current["category"] = flag(CATEGORIES, category)
                current["schemas"] += 1
                in_schema, in_struct = True, False
            elif not in_schema:
                fail(where, "%s row outside a schema" % kind)
            elif kind == "prop":
                name, vtype, category, replacement, replacement_required, description = args
                cat = current["category"] if category == "-" else flag(CATEGORIES, category)
                ui_uri = ui_name = None
                if replacement != "-":
                    if ":" not in replacement:
                        fail(where, "replacement %r is not prefix:name" % replacement)
                    ui_prefix, ui_name = replacement.split(":", 1)
                    ui_uri = uri_of(ui_prefix)
                if replacement_required not in ("-", "no"):
                    fail(where, "replacement required is '-' or 'no'")
                current["rows"].append(("eRowProperty", name, vtype, ui_uri, ui_name,
                                        optional_text(description, where),
                                        cat, 0 if replacement_required == "no" else 1))
                current["properties"] += 1
                in_struct = False
            elif kind == "builtin":
                current["rows"].append(("eRowBuiltin", None, None, None, None, None, flag(BUILTINS, args[0]), 0))
                in_struct = False
            elif kind == "simple":
                name, description = args
                current["rows"].append(("eRowSimple", name, None, None, None,
                                        optional_text(description, where), 0, 0))
                in_struct = False
            elif kind == "struct":
                name, prefix, required, description = args
                current["rows"].append(("eRowStruct", name, None, uri_of(prefix), prefix,
                                        optional_text(description, where),
                                        flag(YES_NO, required), 0))
                in_struct = True
            elif kind == "field":
                if not in_struct:
                    fail(where, "field row outside a structure")
                name, vtype, required, description = args
                current["rows"].append(("eRowField", name, vtype, None, None,
                                        optional_text(description, where),
                                        flag(REQUIRED, required), 0))
    if not sets:
        fail(path, "no set rows")
    return sets


def generate(sets, input_name):
    out = []
    out.append("// Generated by tools/gen_xmpschemas.py from %s; do not edit." % input_name)
    out.append("// The rows of the built-in schema sets, built in order by xmpschemasets.cpp.")
    out.append("")
    out.append("namespace XMP {")
    out.append("namespace SchemaSets {")
    for s in sets:
        out.append("")
        out.append("// %s: %d schemas, %d properties." % (s["factory"], s["schemas"], s["properties"]))
        out.append("SRow const s_rows_%s[] = {" % s["factory"])
        for kind, name, text1, text2, text3, description, flag1, flag2 in s["rows"]:
            out.append("    {%s, %s, %s, %s, %s, %s, %d, %d}," % (
                kind, literal(name), literal(text1), literal(text2), literal(text3), literal(description),
                flag1, flag2))
        out.append("};")
    out.append("")
    out.append("SSet const s_sets[] = {")
    for s in sets:
        out.append('    {"%s", s_rows_%s, sizeof(s_rows_%s) / sizeof(SRow), %d, %d},' % (
            s["factory"], s["factory"], s["factory"], s["schemas"], s["properties"]))
    out.append("};")
    out.append("")
    out.append("} // namespace SchemaSets")
    out.append("} // namespace XMP")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--input", default=DEFAULT_INPUT)
    parser.add_argument("--output", default=DEFAULT_OUTPUT)
    args = parser.parse_args()
    sets = read_sets(args.input)
    text = generate(sets, "tools/data/" + os.path.basename(args.input))
    with open(args.output, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
