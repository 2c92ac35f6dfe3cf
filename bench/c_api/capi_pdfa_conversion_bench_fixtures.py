#!/usr/bin/python3
"""Writes the input of capi_pdfa_conversion_bench: pages200.pdf, 200 pages of vector drawing
in device RGB (a filled rectangle and a stroked path per page, each page its own content
stream) with the sRGB output intent of a ghostscript PDF/A-2b file, so that the conversion
needs no font and keeps its colours.

    /usr/bin/python3 capi_pdfa_conversion_bench_fixtures.py <folder>
"""
import os
import subprocess
import sys

import pikepdf
from pikepdf import Array, Dictionary, Name, Pdf, Stream

ICC = "/usr/share/color/icc"


def intent_source(folder):
    ps = os.path.join(folder, "page.ps")
    with open(ps, "wb") as f:
        f.write(b"%!PS\n0.2 0.4 0.8 setrgbcolor 20 20 moveto 120 80 lineto 200 30 lineto closepath fill showpage\n")
    defs = os.path.join(folder, "pdfa_def.ps")
    with open(defs, "w") as f:
        f.write("%%!\n/ICCProfile (%s/sRGB.icc) def\n"
                "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n"
                "[{icc_PDFA} << /N 3 >> /PUT pdfmark\n"
                "[{icc_PDFA} ICCProfile (r) file /PUT pdfmark\n"
                "[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
                "[{OutputIntent_PDFA} << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc_PDFA}"
                " /OutputConditionIdentifier (sRGB) >> /PUT pdfmark\n"
                "[{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark\n" % ICC)
    out = os.path.join(folder, "intent.pdf")
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dPDFA=2", "-dPDFACompatibilityPolicy=1",
                    "-sColorConversionStrategy=RGB", "--permit-file-read=%s/" % ICC, "-sDEVICE=pdfwrite",
                    "-sOutputFile=" + out, defs, ps], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return out


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    pdf = Pdf.new()
    for i in range(200):
        content = ("%.3f 0.2 0.6 rg 20 20 %d 300 re f 0 0 0 RG 2 w 30 400 m 300 %d l 500 700 l S\n"
                   % (i / 200.0, 100 + i, 420 + i)).encode()
        page = Dictionary(Type=Name.Page, MediaBox=Array([0, 0, 595, 842]),
                          Contents=pdf.make_indirect(Stream(pdf, content)), Resources=Dictionary())
        pdf.pages.append(pikepdf.Page(page))
    with pikepdf.open(intent_source(folder)) as src:
        intents = Array()
        for intent in src.Root.OutputIntents:
            copy = Dictionary()
            for key, value in intent.items():
                copy[key] = pdf.copy_foreign(value) if key == "/DestOutputProfile" else value
            intents.append(copy)
        pdf.Root.OutputIntents = intents
    pdf.save(os.path.join(folder, "pages200.pdf"))


if __name__ == "__main__":
    main()
