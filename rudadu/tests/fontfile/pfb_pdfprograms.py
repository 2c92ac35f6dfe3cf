#!/usr/bin/python3
"""Writes the embedded Type 1 programs (FontFile streams) of PDF files, decoded, for the
Type 1 reader's tests.

    pfb_pdfprograms.py FOLDER PDF...
Each program goes to FOLDER/<n>.t1; FOLDER/index.tsv has one line per program: the file
name, the PDF's name, the font name and the stream's Length1, Length2 and Length3 (-1
when missing). Programs met twice (the same bytes) are written once. Exit status 77 when
pikepdf is missing.
"""

import hashlib
import os
import sys

try:
    import pikepdf
except ImportError:
    sys.stderr.write("pikepdf is not installed\n")
    sys.exit(77)


def main(folder, pdfs):
    os.makedirs(folder, exist_ok=True)
    seen = set()
    lines = []
    for path in pdfs:
        with pikepdf.open(path) as pdf:
            for obj in pdf.objects:
                if not isinstance(obj, pikepdf.Dictionary) or obj.get("/Type") != "/FontDescriptor":
                    continue
                stream = obj.get("/FontFile")
                if not isinstance(stream, pikepdf.Stream):
                    continue
                data = stream.read_bytes()
                digest = hashlib.sha1(data).hexdigest()
                if digest in seen:
                    continue
                seen.add(digest)
                name = "%d.t1" % len(lines)
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
                lengths = [int(stream.get(key, -1)) for key in ("/Length1", "/Length2", "/Length3")]
                lines.append("\t".join([name, os.path.basename(path), str(obj.get("/FontName"))[1:]] +
                                       [str(n) for n in lengths]))
    with open(os.path.join(folder, "index.tsv"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
