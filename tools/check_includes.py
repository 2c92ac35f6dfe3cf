#!/usr/bin/env python3
"""Check every #include of the libraries against their rule files.

    check_includes.py [ROOT]        check the tree at ROOT (default: this script's repository)
    check_includes.py --self-test   check the checker on small synthetic trees

A library is a folder of ROOT (or one level deeper, e.g. codecs/jbig2) holding a
CMakeLists.txt and an include/ folder or a rule file. Its name P is the folder's last
component; its public headers are in L/include/P/ (or directly in L/include/ when there
is no such folder, as for c_api), its sources and private headers in L/src/ (or the
folder its rule file names), its tests in L/tests/ and its fuzz targets in fuzz/P/. Every .h .hpp .inc .c .cpp file under these folders is
checked; a library without a rule file is skipped (and named in the summary).

The rule file L/LAYERS:

    # anything after '#' is a comment
    libraries: duzuru libxml        # the other libraries whose public headers L may include
    area tables                     # the areas of L, lowest first, each with the areas
    area syntax: tables             #   (besides itself) it may include, not transitively;
    area document: tables syntax    #   only areas listed above it may be named
    except src/syntax/x.cpp rudadu/colour/y.h   # the reason for this include (mandatory)
    sources: jni                    # where the sources are, when not in src/

A library without area lines is one area. With areas, the first folder level below
src/, include/P/, tests/ and fuzz/P/ is the area; files directly in tests/ or fuzz/P/ are
shared helpers that may include any area; headers directly in include/P/ forward to one
area header and count as that area. An `except` line lets one include of one file (as
written, relative to L, or to ROOT for fuzz/...) break the rules; an exception that
covers no forbidden include is reported as stale.

Includes resolve as follows: <P/x.h> or "P/x.h" is L/include/P/x.h of the library P;
<x.h> is a header of a library without an include folder, or of testsupport/; a quoted
"x.h" is looked up in the including file's folder, then L/src, L/include, L/tests,
fuzz/P (from fuzz targets), testsupport/, the shared test helpers (libdoc/tests/memdoc,
which other libraries' tests may use) and last the source folders of the other libraries
(which a build may put on the include path, and which are private to them). Includes
found nowhere in the tree (system, third-party or generated headers) are ignored. The rules:
  - another library's headers only if it is listed under `libraries:`, and only its
    public ones;
  - an area only itself and the areas its line names;
  - testsupport and test helpers only from tests and fuzz targets; no test code and (in
    public headers) no private header from sources and public headers.
Exit status 1 on any violation, stale exception or bad rule file; 0 otherwise.
"""

import os
import re
import shutil
import sys
import tempfile

SOURCE_SUFFIXES = (".h", ".hpp", ".inc", ".c", ".cpp")
SHARED_TEST_HELPERS = ("libdoc/tests/memdoc",)
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
TEST_SECTIONS = ("tests", "fuzz", "helper")  # helper: a shared test helper folder


class Library:
    def __init__(self, root, folder):
        self.folder = folder
        self.name = folder.rsplit("/", 1)[-1]
        has_prefix = os.path.isdir(os.path.join(root, folder, "include", self.name))
        self.prefix = self.name if has_prefix else None
        self.roots = {  # section -> folder below ROOT
            "src": folder + "/src",
            "include": folder + "/include" + ("/" + self.name if has_prefix else ""),
            "tests": folder + "/tests",
            "fuzz": "fuzz/" + self.name,
        }
        self.rules_path = folder + "/LAYERS"
        self.has_rules = os.path.isfile(os.path.join(root, self.rules_path))
        self.libraries, self.areas, self.order, self.exceptions = set(), {}, [], {}


def find_libraries(root):
    """The libraries: folders (or subfolders, like codecs/gif) with CMakeLists.txt and include/
    or LAYERS."""
    folders = []
    for top in sorted(os.listdir(root)):
        if top.startswith(".") or top in ("fuzz", "testsupport", "bench", "tools", "cmake") or \
                not os.path.isdir(os.path.join(root, top)):
            continue
        folders.append(top)
        folders += [top + "/" + sub for sub in sorted(os.listdir(os.path.join(root, top)))]
    return [Library(root, folder) for folder in folders
            if os.path.isfile(os.path.join(root, folder, "CMakeLists.txt"))
            and (os.path.isdir(os.path.join(root, folder, "include"))
                 or os.path.isfile(os.path.join(root, folder, "LAYERS")))]


def read_rules(root, lib, problems):
    """Parse L/LAYERS into lib; report unreadable lines into problems."""
    with open(os.path.join(root, lib.rules_path), encoding="utf-8") as f:
        lines = f.read().splitlines()
    for number, line in enumerate(lines, 1):
        where = "%s:%d: " % (lib.rules_path, number)
        body, _, comment = line.partition("#")
        words = body.split()
        if not words:
            continue
        if words[0] == "libraries:":
            lib.libraries.update(words[1:])
        elif words[0] == "area":
            named, colon, uses = body.split(None, 1)[1].partition(":") if len(words) > 1 \
                else ("", "", "")
            name, uses = named.strip(), uses.split()
            if not re.fullmatch(r"\w+", name) or (uses and not colon):
                problems.append(where + "an area line reads 'area NAME[: LOWER AREAS...]'")
                continue
            if name in lib.areas:
                problems.append(where + "area %s is defined twice" % name)
            for used in uses:
                if used not in lib.areas:
                    problems.append(where + "area %s may only name areas listed above it, "
                                    "not %s" % (name, used))
            lib.areas[name] = set(uses)
            lib.order.append(name)
        elif words[0] == "sources:" and len(words) == 2:
            lib.roots["src"] = lib.folder + "/" + words[1].strip("/")
            if not os.path.isdir(os.path.join(root, lib.roots["src"])):
                problems.append(where + "sources: names %s, which is no folder of %s" % (words[1], lib.name))
        elif words[0] == "except" and len(words) == 3:
            if not comment.strip():
                problems.append(where + "the exception needs its reason after '#'")
            header = words[2].strip('<>"')
            lib.exceptions[(words[1], header)] = {"line": number, "used": False, "seen": False}
        else:
            problems.append(where + "cannot read this line (expected libraries:, area, except or sources:)")


def read_includes(path):
    """The (line, bracket, header) of each #include of a file, outside block comments."""
    found, in_comment = [], False
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            if in_comment:
                if "*/" not in line:
                    continue
                line, in_comment = line.split("*/", 1)[1], False
            match = INCLUDE_RE.match(line)
            if match:
                found.append((number, match.group(1), match.group(2).strip()))
            elif "/*" in line and "*/" not in line.split("/*", 1)[1]:
                in_comment = True
    return found


class Checker:
    def __init__(self, root):
        self.root = os.path.abspath(root)
        self.libraries = find_libraries(self.root)
        self.by_name = {lib.name: lib for lib in self.libraries}
        self.problems, self.skipped = [], []
        self.files = self.includes = self.used = 0
        self.forwarded = {}

    def exists(self, rel):
        return os.path.isfile(os.path.join(self.root, rel))

    def classify(self, rel):
        """(library, section, area-or-None) of a file below ROOT; library None outside all."""
        if rel.startswith("testsupport/"):
            return None, "testsupport", None
        for helper in SHARED_TEST_HELPERS:
            if rel.startswith(helper + "/"):
                owner = [lib for lib in self.libraries if helper.startswith(lib.folder + "/")]
                return (owner[0] if owner else None), "helper", None
        for lib in self.libraries:
            for section, base in lib.roots.items():
                if rel.startswith(base + "/"):
                    below = rel[len(base) + 1:]
                    return lib, section, below.split("/")[0] if "/" in below else None
        return None, "outside", None

    def resolve(self, including, bracket, header):
        """The file below ROOT that an include names, or None when it is not in the tree."""
        candidates = []
        first = header.split("/")[0]
        if bracket == '"':
            lib = self.classify(including)[0]
            candidates.append(os.path.dirname(including) + "/" + header)
            if lib:
                candidates += [lib.roots["src"] + "/" + header, lib.folder + "/include/" + header,
                               lib.roots["tests"] + "/" + header]
                if including.startswith(lib.roots["fuzz"] + "/"):
                    candidates.append(lib.roots["fuzz"] + "/" + header)
        if first in self.by_name and self.by_name[first].prefix:
            candidates.append(self.by_name[first].folder + "/include/" + header)
        candidates += [lib.roots["include"] + "/" + header for lib in self.libraries
                       if not lib.prefix]
        candidates.append("testsupport/" + header)
        if bracket == '"':
            candidates += [helper + "/" + header for helper in SHARED_TEST_HELPERS]
            lib = self.classify(including)[0]
            candidates += [other.roots["src"] + "/" + header for other in self.libraries if other is not lib]
        for candidate in candidates:
            candidate = os.path.normpath(candidate).replace(os.sep, "/")
            if not candidate.startswith("../") and self.exists(candidate):
                return candidate
        return None

    def area_of(self, rel, lib, section, area, seen=()):
        """The area a header counts as; a forwarding header counts as its target's."""
        if section != "include" or area is not None or not lib.areas:
            return area
        if rel not in self.forwarded:
            self.forwarded[rel] = None
            for _, bracket, header in read_includes(os.path.join(self.root, rel)):
                target = self.resolve(rel, bracket, header)
                if target and target not in seen:
                    t_lib, t_section, t_area = self.classify(target)
                    if t_lib is lib:
                        self.forwarded[rel] = self.area_of(target, lib, t_section, t_area,
                                                           seen + (rel,))
                        break
        return self.forwarded[rel]

    def rule_broken(self, lib, section, area, target):
        """Why an include of target from (lib, section, area) is forbidden, or None."""
        t_lib, t_section, t_area = self.classify(target)
        testing = section in TEST_SECTIONS
        if t_section in ("testsupport", "helper"):
            if testing:
                return None
            return "a test helper, which only tests and fuzz targets may include"
        if t_lib is None:
            return "a file outside every library, which no library may include"
        if t_lib is not lib:
            if t_section != "include":
                return "a private file (%s) of library %s, which no other library may " \
                       "include" % (t_section, t_lib.name)
            if t_lib.name in lib.libraries:
                return None
            return "library %s, which library %s may not include (it may include: %s)" % (
                t_lib.name, lib.name, " ".join(sorted(lib.libraries)) or "no other library")
        if t_section in TEST_SECTIONS and not testing:
            return "test code of %s, which its %s files may not include" % (lib.name, section)
        if t_section == "src" and section == "include":
            return "a private header of %s, which its public headers may not include" % lib.name
        t_area = self.area_of(target, lib, t_section, t_area)
        if area is None or t_area is None or area not in lib.areas or t_area not in lib.areas:
            return None
        if t_area == area or t_area in lib.areas[area]:
            return None
        return "area %s of %s, which area %s of %s may not include (it may include: %s)" % (
            t_area, lib.name, area, lib.name, " ".join([area] + [a for a in lib.order
                                                       if a in lib.areas[area]]))

    def check_file(self, rel, lib, section, area):
        self.files += 1
        if lib.areas and section == "src" and area is None:
            self.problems.append("%s:1: is directly in src/, outside every area of %s "
                                 "(areas: %s)" % (rel, lib.name, " ".join(lib.order)))
        elif lib.areas and area is not None and area not in lib.areas:
            self.problems.append("%s:1: is in folder %s, which is no area of %s (areas: %s)"
                                 % (rel, area, lib.name, " ".join(lib.order)))
        written = rel[len(lib.folder) + 1:] if rel.startswith(lib.folder + "/") else rel
        for number, bracket, header in read_includes(os.path.join(self.root, rel)):
            target = self.resolve(rel, bracket, header)
            if target is None:
                continue
            self.includes += 1
            why = self.rule_broken(lib, section, area, target)
            exception = lib.exceptions.get((written, header))
            if exception:
                exception["seen"] = True
            if why is None:
                continue
            if exception:
                exception["used"] = True
                self.used += 1
                continue
            shown = "<%s>" % header if bracket == "<" else '"%s"' % header
            self.problems.append("%s:%d: includes %s: %s" % (rel, number, shown, why))

    def run(self):
        # Every rule file first: it may move a library's source folder.
        for lib in self.libraries:
            if lib.has_rules:
                read_rules(self.root, lib, self.problems)
        for lib in self.libraries:
            if not lib.has_rules:
                self.skipped.append(lib.name)
                continue
            for name in sorted(lib.libraries - set(self.by_name)):
                self.problems.append("%s: libraries: names %s, which is no library of the "
                                     "tree" % (lib.rules_path, name))
            for section, base in lib.roots.items():
                for folder, dirs, files in os.walk(os.path.join(self.root, base)):
                    dirs.sort()
                    for name in sorted(files):
                        if name.endswith(SOURCE_SUFFIXES):
                            rel = os.path.relpath(os.path.join(folder, name), self.root)
                            rel = rel.replace(os.sep, "/")
                            _, real_section, area = self.classify(rel)
                            if real_section == section or \
                                    (section, real_section) == ("tests", "helper"):
                                self.check_file(rel, lib, section, area)
            for (path, header), state in sorted(lib.exceptions.items()):
                if not state["used"]:
                    why = "the include is allowed" if state["seen"] else "no such include is left"
                    self.problems.append("%s:%d: stale exception for %s %s: %s" % (
                        lib.rules_path, state["line"], path, header, why))
        return self.problems

    def summary(self):
        checked = len(self.libraries) - len(self.skipped)
        return ("check_includes: %d of %d libraries checked (no LAYERS file: %s); %d files, "
                "%d includes, %d exceptions used; %d problems" % (
                    checked, len(self.libraries), " ".join(self.skipped) or "none",
                    self.files, self.includes, self.used, len(self.problems)))


# The self-test: a good tree, and bad trees that each differ from it by one fault.
GOOD_TREE = {
    "base/CMakeLists.txt": "",
    "base/LAYERS": "libraries:\n",
    "base/include/base/str.h": "#include <string>\n",
    "base/src/str.cpp": '#include "base/str.h"\n#include "strpriv.h"\n',
    "base/src/strpriv.h": "#include <base/str.h>\n",
    "base/tests/str_test.cpp": '#include "strpriv.h"\n#include "vorlex_test_env.h"\n',
    "codecs/pic/CMakeLists.txt": "",
    "codecs/pic/LAYERS": "libraries:  # stands alone\n",
    "codecs/pic/include/pic/pic.h": "",
    "codecs/pic/src/pic.c": '#include "pic/pic.h"\n#include <zlib.h>\n#include "generated.h"\n',
    "fuzz/pic/pic_fuzz.cpp": '#include <pic/pic.h>\n#include "../../codecs/pic/tests/pic_util.h"\n',
    "codecs/pic/tests/pic_util.h": "",
    "capi/CMakeLists.txt": "",
    "capi/LAYERS": "libraries: base pdf\n",
    "capi/include/vorlex_sdk.h": "",
    "capi/src/capi.cpp": '#include <vorlex_sdk.h>\n#include <pdf/document/doc.h>\n',
    "libdoc/CMakeLists.txt": "",
    "libdoc/LAYERS": "libraries: base\n",
    "libdoc/include/libdoc/doc.h": "#include <base/str.h>\n",
    "libdoc/tests/memdoc/memdoc.h": "#include <libdoc/doc.h>\n",
    "flat/CMakeLists.txt": "",
    "flat/include/flat/flat.h": "#include <pic/pic.h>\n",
    "testsupport/vorlex_test_env.h": "",
    "pdf/CMakeLists.txt": "",
    "pdf/LAYERS": "# the areas, lowest first\nlibraries: base libdoc pic\n\n"
                  "area tables        # constant tables\n"
                  "area syntax: tables\n"
                  "area document: tables syntax  # the document\n\n"
                  "except src/syntax/parser.cpp pdf/document/doc.h  # the parser's callback\n",
    "pdf/include/pdf/doc.h": "#include <pdf/document/doc.h>\n",
    "pdf/include/pdf/document/doc.h": '#include "pdf/syntax/object.h"\n#include <libdoc/doc.h>\n',
    "pdf/include/pdf/syntax/object.h": "#include <pdf/tables/names.h>\n#include <base/str.h>\n",
    "pdf/include/pdf/tables/names.h": "/*\n#include <pdf/document/doc.h>\n*/\n",
    "pdf/src/tables/names.cpp": '#include "pdf/tables/names.h"\n',
    "pdf/src/syntax/parser.cpp": '#include "parserpriv.h"\n#include <pdf/document/doc.h>\n',
    "pdf/src/syntax/parserpriv.h": '#include "tables/namespriv.h"\n',
    "pdf/src/tables/namespriv.h": "#include <pic/pic.h>\n",
    "pdf/src/document/doc.cpp": '#include "syntax/parserpriv.h"\n#include <pdf/doc.h>\n',
    "pdf/tests/pdf_testutil.h": "#include <pdf/doc.h>\n",
    "pdf/tests/syntax/parser_test.cpp": '#include "syntax/parserpriv.h"\n#include "memdoc.h"\n'
                                        '#include "../pdf_testutil.h"\n',
    "fuzz/pdf/pdf_fuzz.h": "#include <pdf/doc.h>\n",
    "fuzz/pdf/document/doc_fuzz.cpp": '#include "../pdf_fuzz.h"\n#include <vorlex_test_env.h>\n',
    "capi/bind/CMakeLists.txt": "",
    "capi/bind/LAYERS": "libraries: capi base  # natives without public headers\nsources: jni\n",
    "capi/bind/jni/bind.h": "#include <vorlex_sdk.h>\n",
    "capi/bind/jni/bind.cpp": '#include "bind.h"\n#include <base/str.h>\n#include "generated_bind.h"\n',
}

BAD_TREES = [  # (fault, files changed, the words the report must hold)
    ("an upward include between areas",
     {"pdf/src/tables/names.cpp": "#include <pdf/syntax/object.h>\n"},
     "pdf/src/tables/names.cpp:1: includes <pdf/syntax/object.h>: area syntax of pdf, which "
     "area tables of pdf may not include (it may include: tables)"),
    ("an upward include through a forwarding header",
     {"pdf/src/tables/names.cpp": "\n#include <pdf/doc.h>\n"},
     "names.cpp:2: includes <pdf/doc.h>: area document of pdf, which area tables"),
    ("a test including a higher area",
     {"pdf/tests/syntax/parser_test.cpp": '#include "pdf/document/doc.h"\n'},
     "parser_test.cpp:1: includes \"pdf/document/doc.h\": area document of pdf, which area "
     "syntax of pdf may not include (it may include: syntax tables)"),
    ("a fuzz target including a higher area's fuzz helper",
     {"fuzz/pdf/tables/names_fuzz.cpp": '#include "document/doc_fuzz.h"\n',
      "fuzz/pdf/document/doc_fuzz.h": ""},
     "names_fuzz.cpp:1: includes \"document/doc_fuzz.h\": area document of pdf, which area "
     "tables"),
    ("a private header of a higher area",
     {"pdf/src/tables/names.cpp": '#include "syntax/parserpriv.h"\n'},
     "names.cpp:1: includes \"syntax/parserpriv.h\": area syntax of pdf, which area tables"),
    ("a forbidden other library",
     {"libdoc/src/doc.cpp": "#include <libdoc/doc.h>\n#include <pic/pic.h>\n"},
     "libdoc/src/doc.cpp:2: includes <pic/pic.h>: library pic, which library libdoc may not "
     "include (it may include: base)"),
    ("a private header of another library",
     {"capi/src/capi.cpp": '#include "../../base/src/strpriv.h"\n'},
     "capi.cpp:1: includes \"../../base/src/strpriv.h\": a private file (src) of library base"),
    ("test code in a source",
     {"codecs/pic/src/pic.c": '#include "../tests/pic_util.h"\n'},
     "pic.c:1: includes \"../tests/pic_util.h\": test code of pic, which its src files"),
    ("test support in a source",
     {"base/src/str.cpp": '#include "vorlex_test_env.h"\n'},
     "str.cpp:1: includes \"vorlex_test_env.h\": a test helper"),
    ("a shared test helper in a source",
     {"pdf/src/document/doc.cpp": '#include "memdoc.h"\n'},
     "doc.cpp:1: includes \"memdoc.h\": a test helper"),
    ("a private header in a public header",
     {"base/include/base/str.h": '#include "strpriv.h"\n'},
     "str.h:1: includes \"strpriv.h\": a private header of base"),
    ("a stale exception",
     {"pdf/src/syntax/parser.cpp": '#include "parserpriv.h"\n'},
     "pdf/LAYERS:8: stale exception for src/syntax/parser.cpp pdf/document/doc.h: no such"),
    ("an exception for an allowed include",
     {"pdf/LAYERS": GOOD_TREE["pdf/LAYERS"] +
      "except src/document/doc.cpp pdf/doc.h  # not needed\n"},
     "pdf/LAYERS:9: stale exception for src/document/doc.cpp pdf/doc.h: the include is allowed"),
    ("an exception without reason",
     {"pdf/LAYERS": GOOD_TREE["pdf/LAYERS"].replace("  # the parser's callback", "")},
     "pdf/LAYERS:8: the exception needs its reason"),
    ("an area naming a higher one",
     {"pdf/LAYERS": GOOD_TREE["pdf/LAYERS"].replace("area tables ", "area tables: syntax ")},
     "pdf/LAYERS:4: area tables may only name areas listed above it, not syntax"),
    ("a source in an unknown area folder",
     {"pdf/src/misc/helper.cpp": "#include <pdf/tables/names.h>\n"},
     "pdf/src/misc/helper.cpp:1: is in folder misc, which is no area of pdf"),
    ("a source outside the areas",
     {"pdf/src/loose.cpp": ""},
     "pdf/src/loose.cpp:1: is directly in src/, outside every area of pdf"),
    ("a private header of another library on the include path",
     {"libdoc/src/doc.cpp": '#include <libdoc/doc.h>\n#include "strpriv.h"\n'},
     "libdoc/src/doc.cpp:2: includes \"strpriv.h\": a private file (src) of library base"),
    ("a forbidden library from a source folder named in the rules",
     {"capi/bind/jni/bind.cpp": "#include <pdf/doc.h>\n"},
     "capi/bind/jni/bind.cpp:1: includes <pdf/doc.h>: library pdf, which library bind may not include"),
    ("a source folder in the rules that is missing",
     {"capi/bind/LAYERS": "libraries: capi base\nsources: native\n"},
     "capi/bind/LAYERS:2: sources: names native, which is no folder of bind"),
    ("an unknown library in the rules",
     {"base/LAYERS": "libraries: nothing\n"},
     "base/LAYERS: libraries: names nothing, which is no library"),
]


def check_tree(files):
    folder = tempfile.mkdtemp(prefix="check_includes.")
    try:
        for rel, text in files.items():
            path = os.path.join(folder, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        checker = Checker(folder)
        return checker.run(), checker
    finally:
        shutil.rmtree(folder)


def self_test():
    failures = []
    problems, checker = check_tree(GOOD_TREE)
    if problems or checker.used != 1 or checker.skipped != ["flat"]:
        failures.append("the good tree: %s (%s)" % (problems, checker.summary()))
    for fault, changes, expected in BAD_TREES:
        problems, _ = check_tree(dict(GOOD_TREE, **changes))
        if len(problems) != 1 or expected not in problems[0]:
            failures.append("%s: expected '%s', got %s" % (fault, expected, problems))
    for failure in failures:
        print("self-test FAILED: " + failure)
    print("check_includes self-test: %d of %d trees as expected" % (
        len(BAD_TREES) + 1 - len(failures), len(BAD_TREES) + 1))
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) > 2 or argv[1:2] and argv[1].startswith("-"):
        print(__doc__.split("\n\n")[1])
        return 2
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    checker = Checker(root)
    for problem in checker.run():
        print(problem)
    print(checker.summary())
    return 1 if checker.problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
