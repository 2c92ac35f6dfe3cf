#!/usr/bin/env python3
"""Fails when a job that needs none of them opens libcrypto, libssl or libxml2 (and ICU
behind it): rendering a page of a plain document to PNG, TIFF or JPEG, and reading its
information. The usage tracker (off unless switched on) must not set up OpenSSL or start
its thread for a job, and nothing of a render needs a digest or an XML parser. The
loader's own report (LD_DEBUG=files) names every library a process opens.
Usage: check_job_loads.py <vorlex_pdftool>"""
import os
import re
import subprocess
import sys
import tempfile

NOT_NEEDED = ("libcrypto.so", "libssl.so", "libxml2.so", "libicuuc.so")


def blank_pdf():
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
        b"<< /Length 23 >>\nstream\n0 0 1 rg 10 10 50 50 re f\nendstream",
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (i + 1, o)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def main():
    tool = sys.argv[1]
    errors = []
    with tempfile.TemporaryDirectory() as folder:
        pdf = os.path.join(folder, "page.pdf")
        with open(pdf, "wb") as f:
            f.write(blank_pdf())
        jobs = [["render", pdf, os.path.join(folder, "o" + ext)] for ext in (".png", ".tif", ".jpg")]
        jobs.append(["info", pdf])
        # A home and a temporary folder of the run's own, never the user's.
        for sub in ("home", "tmp"):
            os.mkdir(os.path.join(folder, sub))
        for job in jobs:
            env = dict(os.environ, LD_DEBUG="files", LD_DEBUG_OUTPUT=os.path.join(folder, "ld"),
                       HOME=os.path.join(folder, "home"), PDFTMPDIR=os.path.join(folder, "tmp"))
            run = subprocess.run([tool] + job, env=env, capture_output=True, text=True)
            report = ""
            for name in os.listdir(folder):
                if name.startswith("ld."):
                    with open(os.path.join(folder, name), errors="replace") as f:
                        report += f.read()
                    os.unlink(os.path.join(folder, name))
            if run.returncode != 0:
                errors.append(f"{job[0]} failed ({run.returncode}): {run.stderr.strip()}")
                continue
            opened = sorted(set(re.findall(r"file=(\S+)\s+\[\d+\];\s+(?:needed by|dynamically loaded)", report)))
            if not opened:
                errors.append(f"{job[0]}: the loader reported no library (LD_DEBUG ignored?)")
                continue
            extra = [n for n in opened if n.startswith(NOT_NEEDED)]
            if extra:
                errors.append(f"{' '.join(job[:1] + [os.path.splitext(job[-1])[1]])} opened " + ", ".join(extra))
    if errors:
        print("\n".join(errors))
        return 1
    print("no job opened " + ", ".join(NOT_NEEDED))
    return 0


if __name__ == "__main__":
    sys.exit(main())
