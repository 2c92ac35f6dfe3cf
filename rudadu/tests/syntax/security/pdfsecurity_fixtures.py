#!/usr/bin/env python3
"""Encrypted fixtures for the security handler tests, made with qpdf at test time.

    pdfsecurity_fixtures.py make OUTDIR
        Writes a small plain PDF, encrypts it with `qpdf --encrypt` in every case below,
        and prints one block per case: the passwords, the file key qpdf reports, the
        first /ID string, the /Encrypt entries (flattened: nested dictionaries as paths),
        and the raw and the plain bytes of one string and two streams. The plain bytes
        come from `qpdf --decrypt --qdf` of the encrypted file.

    pdfsecurity_fixtures.py extract FILE
        Prints the plain Info /Title, the page's content stream and the metadata stream
        of FILE (as the same "string"/"stream" lines), for files written by the tests.

Lines (hex for every byte value, so the passwords may be any UTF-8 text):
    case NAME
    user HEX / owner HEX      the UTF-8 bytes of the passwords
    key HEX                   the file key (qpdf --show-encryption-key)
    id HEX
    entry PATH int N | name NAME | bool true|false | bytes HEX
    string OBJ GEN RAWHEX PLAINHEX
    stream ROLE OBJ GEN RAWHEX PLAINHEX      ROLE is content or metadata
    end
"""
import json
import os
import re
import subprocess
import sys

# name, user password, owner password, qpdf --encrypt arguments after the passwords
CASES = [
    ("rc4-40", "user40", "owner40", ["40", "--print=n", "--modify=n"]),
    ("rc4-128", "user128", "owner128", ["128", "--use-aes=n"]),
    ("aes-128", "useraes", "owneraes", ["128", "--use-aes=y"]),
    ("aes-128-clear-metadata", "usermeta", "ownermeta", ["128", "--use-aes=y", "--cleartext-metadata"]),
    ("aes-256", "user256", "owner256", ["256"]),
    ("aes-256-r5", "userR5", "ownerR5", ["256", "--force-R5"]),
    ("aes-256-restricted", "userres", "ownerres",
     ["256", "--print=none", "--modify=none", "--extract=n", "--annotate=n"]),
    ("aes-256-clear-metadata", "usercm", "ownercm", ["256", "--cleartext-metadata"]),
    ("aes-256-unicode", "pässwörd€", "Öwner✓", ["256"]),
    ("aes-128-latin", "pässwörd", "öwner", ["128", "--use-aes=y"]),
    ("aes-128-empty-user", "", "owneronly", ["128", "--use-aes=y"]),
]

TITLE = b"Secret title (with parens) and \\ backslash"
CONTENT = b"BT /F1 24 Tf 72 700 Td (Hello, encrypted world) Tj ET\n" * 3
METADATA = (b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
            b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">'
            b'<dc:format>application/pdf</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>\n'
            b'<?xpacket end="w"?>')


def literal(data):
    return b"(" + data.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b")"


def write_plain(path):
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(CONTENT) + CONTENT + b"\nendstream",
        b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n" % len(METADATA) + METADATA + b"\nendstream",
        b"<< /Title " + literal(TITLE) + b" /Producer (fixture) >>",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += (b"trailer\n<< /Size %d /Root 1 0 R /Info 6 0 R /ID [<00112233445566778899aabbccddeeff> "
            b"<ffeeddccbbaa99887766554433221100>] >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref))
    with open(path, "wb") as f:
        f.write(out)


# --- A reader for the few objects needed -----------------------------------------------

def read_string(data, pos):
    """The bytes of the literal or hex string at data[pos]; returns (bytes, end)."""
    if data[pos:pos + 1] == b"<":
        end = data.index(b">", pos)
        digits = re.sub(rb"\s", b"", data[pos + 1:end])
        if len(digits) % 2:
            digits += b"0"
        return bytes.fromhex(digits.decode()), end + 1
    assert data[pos:pos + 1] == b"("
    out = bytearray()
    depth = 1
    i = pos + 1
    escapes = {ord("n"): 10, ord("r"): 13, ord("t"): 9, ord("b"): 8, ord("f"): 12}
    while True:
        c = data[i]
        if c == 0x5C:  # backslash
            i += 1
            c = data[i]
            if c in escapes:
                out.append(escapes[c])
            elif 0x30 <= c <= 0x37:
                digits = data[i:i + 3]
                m = re.match(rb"[0-7]{1,3}", digits)
                out.append(int(m.group(0), 8) & 0xFF)
                i += len(m.group(0)) - 1
            elif c == 0x0D:
                if data[i + 1] == 0x0A:
                    i += 1
            elif c == 0x0A:
                pass
            else:
                out.append(c)
        elif c == 0x28:
            depth += 1
            out.append(c)
        elif c == 0x29:
            depth -= 1
            if depth == 0:
                return bytes(out), i + 1
            out.append(c)
        else:
            out.append(c)
        i += 1


class Pdf:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        self.offsets = {}
        pos = self.data.rindex(b"startxref")
        xref = int(self.data[pos + 9:].split()[0])
        while xref is not None:
            xref, trailer_pos = self.read_xref(xref)
            if self.trailer_pos is None:
                self.trailer_pos = trailer_pos

    trailer_pos = None

    def read_xref(self, pos):
        assert self.data[pos:pos + 4] == b"xref", "classic cross-reference table expected"
        lines = self.data[pos + 4:].split(b"\n")
        i = 0
        while True:
            parts = lines[i].split()
            i += 1
            if not parts:
                continue
            if parts[0] == b"trailer":
                break
            first, count = int(parts[0]), int(parts[1])
            for k in range(count):
                entry = lines[i].split()
                i += 1
                if entry[2] == b"n" and first + k not in self.offsets:
                    self.offsets[first + k] = int(entry[0])
        trailer_pos = self.data.index(b"trailer", pos) + 7
        m = re.search(rb"/Prev\s+(\d+)", self.data[trailer_pos:self.data.index(b"startxref", trailer_pos)])
        return (int(m.group(1)) if m else None), trailer_pos

    def body(self, num):
        start = self.offsets[num]
        m = re.match(rb"\s*(\d+)\s+(\d+)\s+obj", self.data[start:])
        assert int(m.group(1)) == num
        return start + m.end(), int(m.group(2))

    def ref(self, pos, key):
        m = re.compile(rb"/" + key + rb"\s+(\d+)\s+(\d+)\s+R").search(self.data, pos)
        return int(m.group(1))

    def trailer_ref(self, key):
        return self.ref(self.trailer_pos, key)

    def string_entry(self, num, key):
        pos, gen = self.body(num)
        m = re.compile(rb"/" + key + rb"\s*([(<])").search(self.data, pos)
        value, _ = read_string(self.data, m.start(1))
        return gen, value

    def stream(self, num):
        pos, gen = self.body(num)
        start = self.data.index(b"stream", pos)
        head = self.data[pos:start]
        m = re.search(rb"/Length\s+(\d+)(\s+(\d+)\s+R)?", head)
        if m.group(2):
            lpos, _ = self.body(int(m.group(1)))
            length = int(self.data[lpos:].split()[0])
        else:
            length = int(m.group(1))
        start += 6
        if self.data[start:start + 2] == b"\r\n":
            start += 2
        elif self.data[start:start + 1] in (b"\n", b"\r"):
            start += 1
        return gen, self.data[start:start + length]

    def parts(self):
        info = self.trailer_ref(b"Info")
        root = self.trailer_ref(b"Root")
        pages = self.ref(self.body(root)[0], b"Pages")
        kids_pos = self.data.index(b"/Kids", self.body(pages)[0])
        page = int(re.compile(rb"\[\s*(\d+)").search(self.data, kids_pos).group(1))
        contents = self.ref(self.body(page)[0], b"Contents")
        metadata = self.ref(self.body(root)[0], b"Metadata")
        return {
            "title": (info,) + self.string_entry(info, b"Title"),
            "content": (contents,) + self.stream(contents),
            "metadata": (metadata,) + self.stream(metadata),
        }


def run(args):
    return subprocess.run(args, check=True, capture_output=True).stdout.decode("utf-8", "replace")


def flatten(prefix, value, out):
    for key, item in value.items():
        path = prefix + key.lstrip("/")
        if isinstance(item, dict):
            flatten(path + "/", item, out)
        elif isinstance(item, bool):
            out.append("entry %s bool %s" % (path, "true" if item else "false"))
        elif isinstance(item, int):
            out.append("entry %s int %d" % (path, item))
        elif isinstance(item, str) and item.startswith("/"):
            out.append("entry %s name %s" % (path, item[1:]))
        elif isinstance(item, str) and item.startswith("b:"):
            out.append("entry %s bytes %s" % (path, item[2:]))
        elif isinstance(item, str) and item.startswith("u:"):
            out.append("entry %s bytes %s" % (path, item[2:].encode("latin-1").hex()))


def describe(name, path, user, owner, outdir):
    lines = ["case " + name, "user " + user.encode().hex(), "owner " + owner.encode().hex()]
    shown = run(["qpdf", "--show-encryption", "--show-encryption-key", "--password=" + owner, path])
    key = re.search(r"Encryption key = ([0-9a-f]+)", shown).group(1)
    lines.append("key " + key)
    doc = json.loads(run(["qpdf", "--json", "--json-key=qpdf", "--password=" + owner, path]))
    objects = doc["qpdf"][1]
    trailer = objects["trailer"]["value"]
    lines.append("id " + trailer["/ID"][0][2:])
    encrypt = objects["obj:" + trailer["/Encrypt"]]["value"]
    # The strings come from the file itself: qpdf shows one that happens to read as
    # text as text, which would lose its bytes.
    raw_pdf = Pdf(path)
    encrypt_num = int(trailer["/Encrypt"].split()[0])
    for key in ("O", "U", "OE", "UE", "Perms"):
        if "/" + key in encrypt:
            encrypt["/" + key] = "b:" + raw_pdf.string_entry(encrypt_num, key.encode())[1].hex()
    flatten("", encrypt, lines)
    plain_path = os.path.join(outdir, name + "-decrypted.pdf")
    run(["qpdf", "--decrypt", "--qdf", "--normalize-content=n", "--object-streams=disable", "--password=" + owner,
         path, plain_path])
    raw, plain = raw_pdf.parts(), Pdf(plain_path).parts()
    num, gen, value = raw["title"]
    lines.append("string %d %d %s %s" % (num, gen, value.hex(), plain["title"][2].hex()))
    for role in ("content", "metadata"):
        num, gen, value = raw[role]
        lines.append("stream %s %d %d %s %s" % (role, num, gen, value.hex(), plain[role][2].hex()))
    lines.append("end")
    return lines


def main():
    if sys.argv[1] == "make":
        outdir = sys.argv[2]
        plain = os.path.join(outdir, "plain.pdf")
        write_plain(plain)
        out = []
        for name, user, owner, args in CASES:
            path = os.path.join(outdir, name + ".pdf")
            # RC4 is refused unless asked for; the option is harmless for the others.
            run(["qpdf", "--allow-weak-crypto", "--object-streams=disable", "--compress-streams=n", "--encrypt", user,
                 owner] + args + ["--", plain, path])
            out += describe(name, path, user, owner, outdir)
        print("\n".join(out))
    elif sys.argv[1] == "extract":
        parts = Pdf(sys.argv[2]).parts()
        num, gen, value = parts["title"]
        print("string %d %d %s" % (num, gen, value.hex()))
        for role in ("content", "metadata"):
            num, gen, value = parts[role]
            print("stream %s %d %d %s" % (role, num, gen, value.hex()))


if __name__ == "__main__":
    main()
