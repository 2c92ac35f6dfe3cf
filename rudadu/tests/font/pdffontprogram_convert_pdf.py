"""The small PDF files the font conversion peers write around a converted program."""


def classic_pdf(objs, version):
    """The objects (bytes, numbered from 1, object 1 the catalog) as a classic file."""
    body = b"%PDF-" + version.encode() + b"\n"
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(body))
        body += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(body)
    body += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        body += b"%010d 00000 n \n" % off
    body += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    return body
