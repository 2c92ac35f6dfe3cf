#!/usr/bin/env python3
"""Opens every PDF below a folder with `vorlex_pdftool info` and lists the files we refuse
that a peer reads (qpdf --check, pdfinfo): a sweep for files we wrongly turn away, run by
hand, not a test.

  sweep_open.py [--tool PATH] [--jobs N] [--timeout S] [--out TSV] [--pages] FOLDER...

Every file goes through our tool; only the files it refuses go through the peers. The TSV
has one line per refused file: path, our exit status and message, qpdf's status, pdfinfo's
status and page count. The summary on stderr counts the files, those we refuse, and those
among them that a peer reads. With --pages every file we open also goes through pdfinfo,
and one whose page count differs from pdfinfo's is listed too ("pages-differ", with our
count): a file whose objects were lost may still open.
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys


def run(command, timeout):
    try:
        p = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        return p.returncode, (p.stdout + p.stderr).decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return "timeout", ""


def pdfinfo_pages(text):
    for line in text.splitlines():
        if line.startswith("Pages:"):
            return line.split()[1]
    return ""


def check(path, tool, timeout, pages):
    rc, text = run([tool, "info", path], timeout)
    if rc == 0:
        if not pages:
            return None
        ours = pdfinfo_pages(text)
        prc, ptext = run(["pdfinfo", path], timeout)
        if prc != 0 or pdfinfo_pages(ptext) == ours:
            return None
        return (path, 0, "pages " + ours, "", prc, pdfinfo_pages(ptext), "pages-differ")
    message = " ".join(line for line in text.splitlines() if line.startswith("info:"))[:200]
    qrc, _ = run(["qpdf", "--check", path], timeout)
    prc, ptext = run(["pdfinfo", path], timeout)
    # qpdf exits 3 for warnings: it read the file.
    peer_reads = qrc in (0, 3) or prc == 0
    return (path, rc, message, qrc, prc, pdfinfo_pages(ptext) if prc == 0 else "", peer_reads)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folders", nargs="+")
    parser.add_argument("--tool", default="build/samples/vorlex_pdftool")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--timeout", type=int, default=120)
    parser.add_argument("--out", default="-")
    parser.add_argument("--pages", action="store_true")
    args = parser.parse_args()
    files = []
    for folder in args.folders:
        for root, _, names in os.walk(folder):
            files.extend(os.path.join(root, n) for n in names if n.lower().endswith(".pdf"))
    files.sort()
    refused = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for result in pool.map(lambda f: check(f, args.tool, args.timeout, args.pages), files):
            if result:
                refused.append(result)
    out = sys.stdout if args.out == "-" else open(args.out, "w")
    for path, rc, message, qrc, prc, pages, peer_reads in refused:
        verdict = peer_reads if isinstance(peer_reads, str) else "peer-reads" if peer_reads else ""
        print("\t".join(str(x) for x in (path, rc, message, qrc, prc, pages, verdict)), file=out)
    if out is not sys.stdout:
        out.close()
    differ = [r for r in refused if r[6] == "pages-differ"]
    refused = [r for r in refused if r[6] != "pages-differ"]
    print("files %d, refused by us %d, of those read by a peer %d" % (
        len(files), len(refused), sum(1 for r in refused if r[6])), file=sys.stderr)
    if args.pages:
        print("opened with a page count other than pdfinfo's %d" % len(differ), file=sys.stderr)


if __name__ == "__main__":
    main()
