#!/usr/bin/env python3
"""Reference results for the ASCII85, ASCIIHex and run-length codec tests.

Usage:
  ruvbytecodec_oracle.py qpdf FILTER IN OUT [IN OUT ...]
      Puts the bytes of each IN into a stream object 1 0 obj with /Filter /FILTER of a
      small PDF and writes what `qpdf --show-object=1 --filtered-stream-data` decodes
      to OUT. Exit status 0 when qpdf decoded every input (warnings allowed).
  ruvbytecodec_oracle.py a85encode IN OUT [IN OUT ...]
      Python's base64.a85encode(adobe=True) without its leading "<~".
  ruvbytecodec_oracle.py a85decode IN OUT [IN OUT ...]
      Python's base64.a85decode(adobe=True); exit status 1 when Python refuses a text.
"""
import base64
import os
import subprocess
import sys
import tempfile


def build_pdf(filter_name, data):
    objects = [
        b"<< /Length %d /Filter /%s >>\nstream\n" % (len(data), filter_name.encode())
        + data + b"\nendstream",
        b"<< /Type /Catalog /Pages 3 0 R >>",
        b"<< /Type /Pages /Kids [] /Count 0 >>",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 2 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def qpdf_decode(filter_name, pairs):
    status = 0
    with tempfile.TemporaryDirectory(dir=os.environ.get("PDFTMPDIR")) as tmp:
        for source, target in pairs:
            with open(source, "rb") as f:
                data = f.read()
            pdf = os.path.join(tmp, "oracle.pdf")
            with open(pdf, "wb") as f:
                f.write(build_pdf(filter_name, data))
            with open(target, "wb") as f:
                result = subprocess.run(
                    ["qpdf", "--show-object=1", "--filtered-stream-data", pdf],
                    stdout=f, stderr=subprocess.DEVNULL)
            # 3: qpdf finished with warnings.
            if result.returncode not in (0, 3):
                status = 1
    return status


def a85(mode, pairs):
    status = 0
    for source, target in pairs:
        with open(source, "rb") as f:
            data = f.read()
        if mode == "a85encode":
            result = base64.a85encode(data, adobe=True)[2:]
        else:
            try:
                result = base64.a85decode(data, adobe=True)
            except ValueError:
                status = 1
                continue
        with open(target, "wb") as f:
            f.write(result)
    return status


def main(argv):
    mode = argv[1]
    if mode == "qpdf":
        rest = argv[3:]
        return qpdf_decode(argv[2], list(zip(rest[0::2], rest[1::2])))
    if mode in ("a85encode", "a85decode"):
        rest = argv[2:]
        return a85(mode, list(zip(rest[0::2], rest[1::2])))
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
