#!/usr/bin/python3
"""Writes the documents the file-spec, collection and associated-file repairs of the PDF/A
converter are tested on, one page each over an sRGB output intent:

tree_mixed.pdf        an embedded-files tree whose values are a good file spec (a.txt), an
                      integer, a file spec naming no file, a stream and a string file spec
collection_mixed.pdf  a portfolio (View /H, so PDF/A-1 converts its pages) whose schema
                      holds a good field, one whose N is an integer, one without Subtype,
                      one that is no dictionary and one whose O is a string; its Sort
                      names an integer, its D is an integer
af_single.pdf         the catalog's AF and the page's AF each one file spec (c.txt, p.txt)
                      instead of an array
moddate_bad.pdf       embedded files whose ModDate is text (yesterday), a date with month
                      13 and a valid date

qpdf --check accepts every file.

    /usr/bin/python3 pdffileconverter_repairs_fixtures.py <folder>
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pdfa"))

from pikepdf import Array, Dictionary, Name, Stream, String  # noqa: E402

from pdfcontentvalidator_fixtures import Doc  # noqa: E402


def stream(pdf, data=b"hello\n", moddate="D:20240101120000Z"):
    s = Stream(pdf, data)
    s.Type, s.Subtype = Name.EmbeddedFile, Name("/text#2Fplain")
    s.Params = Dictionary(ModDate=String(moddate), Size=len(data))
    return pdf.make_indirect(s)


def filespec(pdf, name, **more):
    d = Dictionary(Type=Name.Filespec, F=String(name), UF=String(name), Desc=String("a file"),
                   AFRelationship=Name.Data, EF=Dictionary(F=stream(pdf, **more)))
    return pdf.make_indirect(d)


def doc():
    d = Doc("rgb")
    d.content(b"0 0 1 1 re f\n")
    return d


def tree_mixed(folder):
    d = doc()
    p = d.pdf
    no_name = p.make_indirect(Dictionary(Type=Name.Filespec, Desc=String("no name")))
    p.Root.Names = Dictionary(EmbeddedFiles=p.make_indirect(Dictionary(Names=Array([
        String("a.txt"), filespec(p, "a.txt"),
        String("b.txt"), 7,
        String("c.txt"), no_name,
        String("d.txt"), stream(p),
        String("e.txt"), String("e.txt"),
    ]))))
    d.save(folder, "tree_mixed.pdf")


def collection_mixed(folder):
    d = doc()
    p = d.pdf
    field = dict(Type=Name.CollectionField)
    p.Root.Names = Dictionary(EmbeddedFiles=p.make_indirect(Dictionary(Names=Array([String("a.txt"),
                                                                                     filespec(p, "a.txt")]))))
    p.Root.Collection = Dictionary(
        Type=Name.Collection, View=Name.H, D=3,
        Schema=p.make_indirect(Dictionary(
            Type=Name.CollectionSchema,
            Desc=Dictionary(Subtype=Name.Desc, N=String("Description"), O=1, **field),
            Size=Dictionary(Subtype=Name.Size, N=5, **field),
            Kind=Dictionary(N=String("Kind"), **field),
            Plain=String("not a field"),
            Date=Dictionary(Subtype=Name.ModDate, N=String("Date"), O=String("first"), V=True, **field))),
        Sort=p.make_indirect(Dictionary(Type=Name.CollectionSort, S=4, A=True)))
    d.save(folder, "collection_mixed.pdf")


def af_single(folder):
    d = doc()
    p = d.pdf
    p.Root.AF = filespec(p, "c.txt")
    d.page.AF = filespec(p, "p.txt", data=b"page file\n")
    d.save(folder, "af_single.pdf")


def moddate_bad(folder):
    d = doc()
    p = d.pdf
    p.Root.Names = Dictionary(EmbeddedFiles=p.make_indirect(Dictionary(Names=Array([
        String("text.txt"), filespec(p, "text.txt", moddate="yesterday"),
        String("month.txt"), filespec(p, "month.txt", moddate="D:20241301120000Z"),
        String("good.txt"), filespec(p, "good.txt"),
    ]))))
    p.Root.AF = Array([p.Root.Names.EmbeddedFiles.Names[i] for i in (1, 3, 5)])
    d.save(folder, "moddate_bad.pdf")


def main(folder):
    os.makedirs(folder, exist_ok=True)
    tree_mixed(folder)
    collection_mixed(folder)
    af_single(folder)
    moddate_bad(folder)


if __name__ == "__main__":
    main(sys.argv[1])
