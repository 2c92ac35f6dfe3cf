#!/usr/bin/python3
"""Writes the documents the link, action-chain and file-attachment repairs of the PDF/A
converter are tested on: one page each over an sRGB output intent, every annotation named
by its T entry so the tests can find it again. qpdf --check accepts every file.

    /usr/bin/python3 pdfdoccopier_links_fixtures.py <folder>
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "pdfa"))

from pikepdf import Array, Dictionary, Name, Stream, String  # noqa: E402

from pdfcontentvalidator_fixtures import Doc  # noqa: E402


def appearance(pdf):
    s = Stream(pdf, b"0 0 1 rg 0 0 10 10 re f\n")
    s.Type, s.Subtype, s.BBox = Name.XObject, Name.Form, Array([0, 0, 10, 10])
    return pdf.make_indirect(s)


def action(pdf, kind, indirect=True, **entries):
    a = Dictionary(Type=Name.Action, S=Name("/" + kind))
    for k, v in entries.items():
        a[Name("/" + k)] = v
    return pdf.make_indirect(a) if indirect else a


def document(folder, name, annots):
    """annots: (name, subtype, entries) with entries a function of (pdf, page)."""
    d = Doc("rgb")
    items = []
    for i, (title, subtype, entries) in enumerate(annots):
        a = Dictionary(Type=Name.Annot, Subtype=Name("/" + subtype), T=String(title), F=4,
                       Rect=Array([10 + 30 * i, 10, 30 + 30 * i, 30]), AP=Dictionary(N=appearance(d.pdf)))
        for k, v in entries(d.pdf, d.page).items():
            a[Name("/" + k)] = v
        items.append(d.pdf.make_indirect(a))
    d.page.Annots = Array(items)
    d.content(b"0 0 1 1 re f\n")
    d.save(folder, name)


def fit(page):
    return Array([page, Name.Fit])


def chains(folder):
    def goto_chain(p, page):
        named = action(p, "Named", N=Name.NextPage)
        goto = action(p, "GoTo", D=fit(page), Next=named)
        return dict(A=action(p, "URI", URI=String("https://example.org/a"), Next=goto))

    def plain_script(p, page):
        # No Type: the object rules give it no kind of its own.
        script = Dictionary(S=Name.JavaScript, JS=String("app.alert(1)"))
        return dict(A=action(p, "Named", N=Name.NextPage, Next=script))

    def array_chain(p, page):
        steps = Array([action(p, "GoTo", indirect=False, D=fit(page)),
                       action(p, "JavaScript", indirect=False, JS=String("app.alert(2)")),
                       action(p, "Launch", indirect=False, F=String("run.exe")),
                       action(p, "Named", indirect=False, N=Name.PrevPage)])
        return dict(A=action(p, "Named", N=Name.NextPage, Next=steps))

    def uri_array(p, page):
        steps = Array([action(p, "GoTo", indirect=False, D=fit(page)),
                       action(p, "URI", indirect=False, URI=String("https://example.org/c")),
                       action(p, "Sound", indirect=False)])
        return dict(A=action(p, "URI", URI=String("https://example.org/b"), Next=steps))

    def goto_loop(p, page):
        # Two GoTo actions that follow each other for ever.
        first = action(p, "GoTo", D=fit(page))
        second = action(p, "GoTo", D=fit(page), Next=first)
        first.Next = second
        return dict(A=action(p, "URI", URI=String("https://example.org/d"), Next=first))

    shared = {}

    def shared_first(p, page):
        shared["goto"] = action(p, "GoTo", D=fit(page))
        return dict(A=shared["goto"])

    def shared_second(p, page):
        return dict(A=action(p, "URI", URI=String("https://example.org/e"), Next=shared["goto"]))

    def deep(p, page):
        # A chain of 3000 named actions, each the Next of the one before.
        last = None
        for _ in range(3000):
            entries = dict(N=Name.NextPage)
            if last is not None:
                entries["Next"] = last
            last = action(p, "Named", **entries)
        return dict(A=last)

    document(folder, "chains.pdf", [
        ("goto-chain", "Link", goto_chain),
        ("plain-script", "Link", plain_script),
        ("array-chain", "Link", array_chain),
        ("uri-array", "Link", uri_array),
        ("goto-loop", "Link", goto_loop),
        ("shared-first", "Link", shared_first),
        ("shared-second", "Link", shared_second),
    ])
    document(folder, "chain_deep.pdf", [("deep", "Link", deep)])


def links(folder):
    document(folder, "dest_and_action.pdf", [
        ("uri", "Link", lambda p, page: dict(Dest=String("somewhere"),
                                             A=action(p, "URI", URI=String("https://example.org/")))),
        ("script", "Link", lambda p, page: dict(Dest=fit(page), A=action(p, "JavaScript", JS=String("1")))),
        ("goto", "Link", lambda p, page: dict(Dest=String("somewhere"), A=action(p, "GoTo", D=fit(page)))),
        ("named", "Link", lambda p, page: dict(Dest=fit(page), A=action(p, "Named", N=Name.LastPage))),
        ("dest-only", "Link", lambda p, page: dict(Dest=fit(page))),
    ])


def attachments(folder):
    def stream(p, data=b"hello\n"):
        s = Stream(p, data)
        s.Type, s.Subtype = Name.EmbeddedFile, Name("/text#2Fplain")
        s.Params = Dictionary(ModDate=String("D:20240101120000Z"), Size=len(data))
        return p.make_indirect(s)

    def filespec(p, **names):
        d = Dictionary(Type=Name.Filespec, AFRelationship=Name.Data, EF=Dictionary(F=stream(p)))
        for k, v in names.items():
            d[Name("/" + k)] = String(v)
        return p.make_indirect(d)

    document(folder, "attachments.pdf", [
        ("no-fs", "FileAttachment", lambda p, page: {}),
        ("uf-only", "FileAttachment", lambda p, page: dict(FS=filespec(p, UF="uf-only.txt"))),
        ("string-fs", "FileAttachment", lambda p, page: dict(FS=String("outside.txt"))),
        ("kept", "FileAttachment", lambda p, page: dict(FS=filespec(p, F="kept.txt", UF="kept.txt"))),
        ("number-fs", "FileAttachment", lambda p, page: dict(FS=7)),
    ])


def main(folder):
    os.makedirs(folder, exist_ok=True)
    chains(folder)
    links(folder)
    attachments(folder)


if __name__ == "__main__":
    main(sys.argv[1])
