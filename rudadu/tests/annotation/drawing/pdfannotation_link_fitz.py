"""The links of a file as PyMuPDF sees them, one line each, sorted:
"page left kind target", target the 1-based page of a go-to link or the URI of a URI link.
Links mupdf cannot resolve are not listed (it passes over destinations it does not find).
"""
import re
import sys

import fitz


def main(path):
    lines = []
    doc = fitz.open(path)
    for page in doc:
        for link in page.get_links():
            left = int(round(link["from"].x0))
            if link.get("kind") == fitz.LINK_URI:
                target = link.get("uri", "")
                kind = "uri"
            elif link.get("kind") == fitz.LINK_GOTO and link.get("page", -1) >= 0:
                target = str(link["page"] + 1)
                kind = "page"
            elif link.get("kind") == fitz.LINK_NAMED and re.match(r"page=(\d+)", link.get("name", "")):
                # This PyMuPDF gives a resolved destination as "page=N&view=...".
                target = re.match(r"page=(\d+)", link["name"]).group(1)
                kind = "page"
            else:
                target = "-"
                kind = "other%d" % link.get("kind", -1)
            lines.append("%d %d %s %s" % (page.number + 1, left, kind, target))
    for line in sorted(lines):
        print(line)


if __name__ == "__main__":
    main(sys.argv[1])
