#!/usr/bin/env python3
"""Writes the seed corpus of portfolio_fuzz into corpus/portfolio_fuzz/.
Each seed is a view byte (0 to 3, 7, -1), a compliance byte (0 to 7: none, PDF 1.4, 1.7,
2.0, PDF/A-1b, -2b, -3u, -2a), a byte of the pages already there (bits 0-1) and the
cover-text flag (bit 2), then UTF-16LE pieces cut at zero units: the cover text (rich
text that parses, that does not, plain, long, non-Latin) and field names (ASCII,
non-ASCII, surrogate pairs, lone surrogates, repeated). Run from this folder; the seeds
are committed beside it."""
import os

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def seed(view, compliance, pages, cover, pieces):
    head = bytes([view & 0xFF, compliance, pages | (4 if cover is not None else 0)])
    body = (cover or "").encode("utf-16-le", "surrogatepass") + b"\0\0"
    for p in pieces:
        body += p.encode("utf-16-le", "surrogatepass") + b"\0\0"
    return head + body


RICH = '<?xml version="1.0"?><body xmlns="http://www.w3.org/1999/xhtml"><p>Cover</p><p>second line</p></body>'
SEEDS = {
    "details-empty": seed(0, 0, 0, None, []),
    "tile-fields": seed(1, 2, 0, None, ["Title", "Date", "Size"]),
    "navigator-details": seed(2, 0, 1, RICH, ["\u0101Name"]),
    "navigator-tile-pdfa": seed(3, 5, 0, RICH, ["A", "B", "A"]),
    "unknown-view": seed(7, 1, 0, "<body>plain</body>", ["x"]),
    "negative-view": seed(-1, 4, 3, None, ["many", "pages"]),
    "bad-rich-text": seed(0, 0, 0, "<body><p>open", ["never"]),
    "long-cover": seed(1, 6, 1, "<body>" + "<p>" + "word " * 400 + "</p>" * 1 + "<p>x</p>" * 80 + "</body>", []),
    "non-latin": seed(0, 7, 0, "<body><p>\u540d\u524d \u0416 \U0001F600</p></body>", ["\u540d\u524d", "\U0001F600"]),
    "lone-surrogate": seed(2, 3, 0, "<body>\ud800</body>", ["\udc00a", "\ud83d"]),
    "entities": seed(3, 2, 2, "<body><p>&amp; &lt; &#x263A; &nbsp;</p></body>", ["&"]),
}


def main():
    out = os.path.join(HERE, "corpus", "portfolio_fuzz")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


main()
