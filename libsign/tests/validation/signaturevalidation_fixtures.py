#!/usr/bin/python3
"""Keys, revocation data and signed documents for the signature validator tests:
signaturevalidation_fixtures.py OUTDIR.

Certificates (X.pem with X.key), made with python3-cryptography:
  root      "Val Root CA", self-signed, keyCertSign and cRLSign
  inter     "Val Intermediate CA", issued by root
  plain     "Val Plain Signer", issued by root, no revocation addresses
  signer    "Val Signer", issued by root, OCSP address http://127.0.0.1:9/ocsp
  crlsigner "Val CRL Signer", issued by root, only a CRL address http://127.0.0.1:9/crl
  revoked   "Val Revoked Signer", issued by root, OCSP address; revoked in index.txt and crl.pem
  deep      "Val Deep Signer", issued by inter
  expired   "Val Expired Signer", issued by root, valid 2020 to 2021
  certsign  "Val Certsign Signer", issued by root, keyUsage keyCertSign only
  stranger  "Val Stranger", self-signed signer (CA:FALSE, digitalSignature)
  selfca    "Val Self CA Signer", self-signed, CA:TRUE, no key usage
  selfcs    "Val Self Certsign Signer", self-signed, CA:TRUE, digitalSignature and keyCertSign
  second    "Val Second Signer", issued by root
  tsa       "Val TSA", issued by root, timeStamping
  rogue     "Val Rogue Responder", self-signed
  late      "Val Late CRL Signer", issued by root, CRL address; lateocsp "Val Late OCSP Signer",
            OCSP address: both revoked a second after their time-stamps (see main_late)
An NSS database in OUTDIR/nss trusts root (for pdfsig -nssdir). crl.pem/crl.der: root's CRL
listing revoked. ocsp_good.der, ocsp_revoked.der (signed by root for signer and revoked) and
ocsp_forged.der (good for signer, signed by rogue), from openssl ocsp.

Documents (each signature an incremental update written here; CMS from openssl cms -sign):
  valid.pdf        plain, adbe.pkcs7.detached;  ocsp.pdf  the same by signer
  tampered.pdf     valid.pdf with one byte flipped inside the first byte range
  badsig.pdf       valid.pdf with one byte of the signature value flipped
  expired.pdf      expired signer;  stranger.pdf  stranger;  certsign.pdf  certsign signer
  selfca.pdf, selfcs.pdf  the self-signed signers of those names
  deep.pdf         deep signer, the intermediate in the CMS
  cades.pdf        ETSI.CAdES.detached by openssl cms -cades (has a signing-time attribute)
  twosigners.pdf   one CMS with signer infos of second and plain
  crl.pdf          crlsigner
  twofields.pdf    valid.pdf signed again by second (two revisions)
  doctimestamp.pdf valid.pdf with a document time-stamp from openssl ts -reply
  dss_good.pdf, dss_revoked.pdf, dss_forged.pdf: ocsp.pdf (revoked.pdf for the revoked one)
                   with a DSS holding the OCSP answer
  dss_crl.pdf, dss_crl_revoked.pdf: crl.pdf / crlrevoked.pdf with a DSS holding crl.der
  stamped.pdf      valid.pdf's kind of signature with an embedded time-stamp by tsa
  oldstamp.pdf     the same with the time-stamp by oldtsa ("Val Expired TSA", valid 2020 to 2021)
  badstamp.pdf     the same with a token of tsa over other data (a wrong message imprint)
  late_crl.pdf, late_ocsp.pdf: late / lateocsp with an embedded time-stamp and a DSS holding
                   late_crl.der / ocsp_late.der, which say revoked a second after the later of
                   the two time-stamps; late_nostamp.pdf late without time-stamp and the same
                   DSS; early_crl.pdf crlrevoked (revoked an hour ago) time-stamped, crl.der in
                   its DSS
  prepared.pdf     a signature field whose value is all zeros
  unknownsub.pdf   a SubFilter "x.unknown" whose value is no CMS
  appended.pdf     valid.pdf with an update that changes the page content
  certifiedN.pdf   formbase.pdf (a page with the text field Text1) certified with DocMDP P N;
                   certified_locked.pdf P 2 with a FieldMDP lock on Text1, certified3_locked.pdf
                   the same at P 3. Appended to them:
                   cert1_content.pdf (a new page content), cert2_content.pdf (the content
                   stream rewritten in place), cert2_filled.pdf, cert1_filled.pdf and
                   locked_filled.pdf (Text1 filled in with an appearance), cert1_same.pdf (the
                   catalog written again unchanged), cert2_annotated.pdf and cert3_annotated.pdf
                   (a text annotation added), cert2_signed.pdf and cert1_signed.pdf (signed
                   again), cert1_stamped.pdf (a document time-stamp), cert1_dss.pdf (a DSS),
                   cert3_hidden.pdf and locked3_hidden.pdf (Text1's widget hidden)
  hiddenN.pdf      a second catalog hidden in the certified revision (P N), and
                   hiddenN_swapped*.pdf with a trailer-only update that makes it the Root
With "aia PORT" the folder gets aia.pdf (see main_aia); with "stale" a revoked signer, its
DSS and an OCSP responder (see main_stale); with "many N" also many.pdf, base.pdf
signed N times in incremental updates (for the validation bench).
Each X.pdf also has X.range (the signed bytes of its last signature) and X.cms (its CMS).
"""
import datetime
import os
import re
import subprocess
import sys
import time
import zlib

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID, AuthorityInformationAccessOID

import pikepdf

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
import vorlex_test_keys  # noqa: E402  (keys made once per build tree, certificates per run)

OUT = sys.argv[1]
NOW = datetime.datetime.utcnow()


def p(name):
    return os.path.join(OUT, name)


def run(*args, data=None):
    return subprocess.run(args, input=data, check=True, capture_output=True).stdout


def name(cn):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn), x509.NameAttribute(NameOID.ORGANIZATION_NAME,
                                                                                      "Vorlex Validation Tests")])


SERIAL = [0x2000]


def make_cert(label, cn, issuer=None, ca=False, ku=None, eku=None, ocsp=None, crl=None, start=None, end=None):
    key = vorlex_test_keys.rsa("sigval-" + label)
    issuer_cert, issuer_key = issuer if issuer else (None, key)
    SERIAL[0] += 1
    b = x509.CertificateBuilder().subject_name(name(cn)).issuer_name(
        issuer_cert.subject if issuer_cert else name(cn)).public_key(key.public_key()).serial_number(SERIAL[0])
    b = b.not_valid_before(start or NOW - datetime.timedelta(days=1)).not_valid_after(
        end or NOW + datetime.timedelta(days=3650))
    b = b.add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True)
    if ku:
        flags = dict(digital_signature=False, content_commitment=False, key_encipherment=False,
                     data_encipherment=False, key_agreement=False, key_cert_sign=False, crl_sign=False,
                     encipher_only=False, decipher_only=False)
        flags.update({k: True for k in ku})
        b = b.add_extension(x509.KeyUsage(**flags), critical=True)
    if eku is None and not ca:
        # NSS checks signers for the e-mail protection usage (pdfsig's verdicts).
        eku = [ExtendedKeyUsageOID.EMAIL_PROTECTION]
    if eku:
        b = b.add_extension(x509.ExtendedKeyUsage(eku), critical=True)
    if ocsp:
        b = b.add_extension(x509.AuthorityInformationAccess(
            [x509.AccessDescription(AuthorityInformationAccessOID.OCSP, x509.UniformResourceIdentifier(ocsp))]),
            critical=False)
    if crl:
        b = b.add_extension(x509.CRLDistributionPoints(
            [x509.DistributionPoint([x509.UniformResourceIdentifier(crl)], None, None, None)]), critical=False)
    b = b.add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False)
    if issuer_cert:
        b = b.add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(issuer_key.public_key()),
                            critical=False)
    cert = b.sign(issuer_key, hashes.SHA256())
    with open(p(label + ".pem"), "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(p(label + ".key"), "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    return cert, key


def make_keys():
    sign_ku = ["digital_signature", "content_commitment"]
    ca_ku = ["key_cert_sign", "crl_sign"]
    root = make_cert("root", "Val Root CA", ca=True, ku=ca_ku)
    inter = make_cert("inter", "Val Intermediate CA", root, ca=True, ku=ca_ku)
    certs = {"root": root, "inter": inter}
    certs["plain"] = make_cert("plain", "Val Plain Signer", root, ku=sign_ku)
    certs["signer"] = make_cert("signer", "Val Signer", root, ku=sign_ku, ocsp="http://127.0.0.1:9/ocsp")
    certs["crlsigner"] = make_cert("crlsigner", "Val CRL Signer", root, ku=sign_ku, crl="http://127.0.0.1:9/crl")
    certs["crlrevoked"] = make_cert("crlrevoked", "Val CRL Revoked", root, ku=sign_ku, crl="http://127.0.0.1:9/crl")
    certs["revoked"] = make_cert("revoked", "Val Revoked Signer", root, ku=sign_ku, ocsp="http://127.0.0.1:9/ocsp")
    certs["deep"] = make_cert("deep", "Val Deep Signer", inter, ku=sign_ku)
    certs["expired"] = make_cert("expired", "Val Expired Signer", root, ku=sign_ku,
                                 start=datetime.datetime(2020, 1, 1), end=datetime.datetime(2021, 1, 1))
    certs["certsign"] = make_cert("certsign", "Val Certsign Signer", root, ku=["key_cert_sign"])
    certs["stranger"] = make_cert("stranger", "Val Stranger", ku=sign_ku)
    certs["second"] = make_cert("second", "Val Second Signer", root, ku=sign_ku)
    certs["tsa"] = make_cert("tsa", "Val TSA", root, ku=sign_ku, eku=[ExtendedKeyUsageOID.TIME_STAMPING])
    certs["oldtsa"] = make_cert("oldtsa", "Val Expired TSA", root, ku=sign_ku, eku=[ExtendedKeyUsageOID.TIME_STAMPING],
                                start=datetime.datetime(2020, 1, 1), end=datetime.datetime(2021, 1, 1))
    certs["rogue"] = make_cert("rogue", "Val Rogue Responder", ku=sign_ku)
    certs["late"] = make_cert("late", "Val Late CRL Signer", root, ku=sign_ku, crl="http://127.0.0.1:9/crl")
    certs["lateocsp"] = make_cert("lateocsp", "Val Late OCSP Signer", root, ku=sign_ku, ocsp="http://127.0.0.1:9/ocsp")
    # Self-signed signers under the other extension sets a trust anchor may carry.
    certs["selfca"] = make_cert("selfca", "Val Self CA Signer", ca=True)
    certs["selfcs"] = make_cert("selfcs", "Val Self Certsign Signer", ca=True,
                                ku=["digital_signature", "key_cert_sign", "crl_sign"])

    revoked_at = NOW - datetime.timedelta(hours=1)
    with open(p("index.txt"), "w") as f:
        for label, status in (("signer", "V"), ("revoked", "R")):
            c = certs[label][0]
            exp = c.not_valid_after.strftime("%y%m%d%H%M%SZ")
            rev = revoked_at.strftime("%y%m%d%H%M%SZ") if status == "R" else ""
            f.write("%s\t%s\t%s\t%X\tunknown\t%s\n" % (status, exp, rev, c.serial_number, c.subject.rfc4514_string()))
    crl = x509.CertificateRevocationListBuilder().issuer_name(root[0].subject).last_update(
        NOW - datetime.timedelta(hours=2)).next_update(NOW + datetime.timedelta(days=30))
    for label in ("revoked", "crlrevoked"):
        crl = crl.add_revoked_certificate(x509.RevokedCertificateBuilder().serial_number(
            certs[label][0].serial_number).revocation_date(revoked_at).build())
    crl = crl.sign(root[1], hashes.SHA256())
    with open(p("crl.pem"), "wb") as f:
        f.write(crl.public_bytes(serialization.Encoding.PEM))
    with open(p("crl.der"), "wb") as f:
        f.write(crl.public_bytes(serialization.Encoding.DER))

    for label, target, rsigner in (("good", "signer", "root"), ("revoked", "revoked", "root"),
                                   ("forged", "signer", "rogue")):
        run("openssl", "ocsp", "-issuer", p("root.pem"), "-cert", p(target + ".pem"), "-no_nonce",
            "-reqout", p("ocsp_req_%s.der" % label))
        run("openssl", "ocsp", "-index", p("index.txt"), "-CA", p("root.pem"), "-rsigner", p(rsigner + ".pem"),
            "-rkey", p(rsigner + ".key"), "-reqin", p("ocsp_req_%s.der" % label), "-ndays", "30",
            "-respout", p("ocsp_%s.der" % label))

    nss = p("nss")
    os.makedirs(nss, exist_ok=True)
    run("certutil", "-N", "-d", "sql:" + nss, "--empty-password")
    run("certutil", "-A", "-d", "sql:" + nss, "-n", "root", "-t", "CT,C,C", "-i", p("root.pem"))
    return certs


def gen_time(path):
    """The genTime of the signature time-stamp in the CMS file, as a naive UTC datetime."""
    from asn1crypto import cms as acms, tsp  # noqa: F401  (tsp makes TSTInfo parsable)
    info = acms.ContentInfo.load(open(path, "rb").read())
    token = info["content"]["signer_infos"][0]["unsigned_attrs"][0]["values"][0]
    tst = token["content"]["encap_content_info"]["content"].parsed
    return tst["gen_time"].native.replace(tzinfo=None)


def main_late(certs):
    """Signers revoked after their signature time-stamps proved the signatures existed: the
    revocation is dated a second after the later genTime, and the CRL and the OCSP answer
    are made once that second has passed, as an authority would make them."""
    base = p("base.pdf")
    add_signature(base, p("late_crl.pdf"), with_timestamp(cms_sign("late")))
    add_signature(base, p("late_ocsp.pdf"), with_timestamp(cms_sign("lateocsp")))
    add_signature(base, p("early_crl.pdf"), with_timestamp(cms_sign("crlrevoked")))
    add_signature(base, p("late_nostamp.pdf"), cms_sign("late"))
    revoked_at = max(gen_time(p("late_crl.cms")), gen_time(p("late_ocsp.cms"))) + datetime.timedelta(seconds=1)
    while datetime.datetime.utcnow() < revoked_at + datetime.timedelta(seconds=1):
        time.sleep(0.1)
    crl = x509.CertificateRevocationListBuilder().issuer_name(certs["root"][0].subject).last_update(
        datetime.datetime.utcnow()).next_update(NOW + datetime.timedelta(days=30)).add_revoked_certificate(
        x509.RevokedCertificateBuilder().serial_number(certs["late"][0].serial_number).revocation_date(
            revoked_at).build()).sign(certs["root"][1], hashes.SHA256())
    with open(p("late_crl.der"), "wb") as f:
        f.write(crl.public_bytes(serialization.Encoding.DER))
    c = certs["lateocsp"][0]
    with open(p("late_index.txt"), "w") as f:
        f.write("R\t%s\t%s\t%X\tunknown\t%s\n" % (c.not_valid_after.strftime("%y%m%d%H%M%SZ"),
                                                  revoked_at.strftime("%y%m%d%H%M%SZ"), c.serial_number,
                                                  c.subject.rfc4514_string()))
    run("openssl", "ocsp", "-issuer", p("root.pem"), "-cert", p("lateocsp.pem"), "-no_nonce",
        "-reqout", p("ocsp_req_late.der"))
    run("openssl", "ocsp", "-index", p("late_index.txt"), "-CA", p("root.pem"), "-rsigner", p("root.pem"),
        "-rkey", p("root.key"), "-reqin", p("ocsp_req_late.der"), "-ndays", "30", "-respout", p("ocsp_late.der"))
    for name, crls, ocsps in (("late_crl", ["late_crl.der"], []), ("late_ocsp", [], ["ocsp_late.der"]),
                              ("late_nostamp", ["late_crl.der"], []), ("early_crl", ["crl.der"], [])):
        add_dss(p(name + ".pdf"), p(name + ".pdf"), crls=crls, ocsps=ocsps)


# ---------------------------------------------------------------------------------------
# A small incremental-update writer.

def last_startxref(data):
    return int(re.findall(rb"startxref\s+(\d+)", data)[-1])


def append_update(path_in, path_out, make_objects):
    """make_objects(pdf, next_number) -> (dict number -> bytes body, list of new numbers)."""
    data = open(path_in, "rb").read()
    with pikepdf.open(path_in) as pdf:
        size = int(pdf.trailer.Size)
        root_num = pdf.Root.objgen[0]
        objects = make_objects(pdf, size)
    body = bytearray(data)
    if not body.endswith(b"\n"):
        body += b"\n"
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(body)
        body += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
    xref = len(body)
    body += b"xref\n"
    for num in sorted(offsets):
        body += b"%d 1\n%010d 00000 n \n" % (num, offsets[num])
    new_size = max(size, max(objects) + 1)
    body += b"trailer\n<< /Size %d /Root %d 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (
        new_size, root_num, last_startxref(data), xref)
    open(path_out, "wb").write(bytes(body))


def unparse_with(obj, **changes):
    d = pikepdf.Dictionary(obj)
    for k, v in changes.items():
        d[k] = v
    return d


CONTENTS_SIZE = 8000


def add_signature(path_in, path_out, cms_of, subfilter=b"adbe.pkcs7.detached", doc_ts=False, field="Sig",
                  docmdp=None, lock=None, shared_form=False):
    """docmdp: the P of a certification; lock: the fields (bytes) a FieldMDP Include locks;
    shared_form: the catalog's indirect AcroForm is written again in place (other catalogs
    that share it see the signature too)."""
    def objects(pdf, n):
        sig, widget = n, n + 1
        catalog = pdf.Root
        page = pdf.pages[0].obj
        fields = []
        if "/AcroForm" in catalog and "/Fields" in catalog.AcroForm:
            fields = [f.objgen[0] for f in catalog.AcroForm.Fields]
        fields.append(widget)
        kind = b"/DocTimeStamp" if doc_ts else b"/Sig"
        references = []
        if docmdp is not None:
            references.append(b"<< /Type /SigRef /TransformMethod /DocMDP /TransformParams << /Type /TransformParams"
                              b" /P %d /V /1.2 >> >>" % docmdp)
        if lock is not None:
            references.append(b"<< /Type /SigRef /TransformMethod /FieldMDP /TransformParams << /Type"
                              b" /TransformParams /Action /Include /Fields [" + b" ".join(b"(" + f + b")" for f in lock)
                              + b"] /V /1.2 >> >>")
        sig_body = (b"<< /Type " + kind + b" /Filter /Adobe.PPKLite /SubFilter /" + subfilter +
                    (b" /Reference [" + b" ".join(references) + b"]" if references else b"") +
                    b" /ByteRange [0 ********** ********** **********] /M (D:" + NOW.strftime("%Y%m%d%H%M%S").encode() + b"Z)"
                    b" /Contents <" + b"0" * (2 * CONTENTS_SIZE) + b"> >>")
        widget_body = (b"<< /Type /Annot /Subtype /Widget /FT /Sig /T (%s%d) /V %d 0 R /Rect [0 0 0 0] /F 132"
                       b" /P %d 0 R >>" % (field.encode(), len(fields), sig, page.objgen[0]))
        annots = [a.objgen[0] for a in page.Annots] if "/Annots" in page else []
        annots.append(widget)
        page_text = page_source(page, {"/Annots": b"[" + b" ".join(b"%d 0 R" % a for a in annots) + b"]"})
        form = b"<< /Fields [" + b" ".join(b"%d 0 R" % f for f in fields) + b"] /SigFlags 3 >>"
        out = {sig: sig_body, widget: widget_body, page.objgen[0]: page_text}
        catalog_changes = {}
        if shared_form:
            out[catalog.AcroForm.objgen[0]] = form
        else:
            catalog_changes["/AcroForm"] = form
        if docmdp is not None:
            catalog_changes["/Perms"] = b"<< /DocMDP %d 0 R >>" % sig
        if catalog_changes:
            out[catalog.objgen[0]] = page_source(catalog, catalog_changes)
        return out

    append_update(path_in, path_out, objects)
    fill_signature(path_out, cms_of)


def page_source(obj, replace):
    parts = [b"<<"]
    for key in obj.keys():
        if key in replace:
            continue
        value = obj.get(key)
        if isinstance(value, bool):
            text = b"true" if value else b"false"
        elif hasattr(value, "unparse"):
            text = value.unparse()
        else:
            # pikepdf gives plain numbers as Python values.
            text = str(value).encode()
        parts.append(key.encode() + b" " + text)
    for key, value in replace.items():
        parts.append(key.encode() + b" " + value)
    parts.append(b">>")
    return b" ".join(parts)


def fill_signature(path, cms_of):
    data = bytearray(open(path, "rb").read())
    at = data.rfind(b"/ByteRange [0 **********")
    start = data.index(b"/Contents <", at) + len(b"/Contents ")
    end = data.index(b">", start) + 1
    ranges = b"%010d %010d %010d" % (start, end, len(data) - end)
    data[at + len(b"/ByteRange [0 "):at + len(b"/ByteRange [0 ") + len(ranges)] = ranges
    signed = bytes(data[:start] + data[end:])
    cms = cms_of(signed)
    assert len(cms) <= CONTENTS_SIZE
    hexed = cms.hex().encode()
    data[start + 1:start + 1 + len(hexed)] = hexed
    open(path, "wb").write(bytes(data))
    base = os.path.splitext(path)[0]
    open(base + ".range", "wb").write(signed)
    open(base + ".cms", "wb").write(cms)


def cms_sign(*labels, cades=False, md="sha256", extra=None):
    def sign(data):
        args = ["openssl", "cms", "-sign", "-binary", "-outform", "DER", "-md", md]
        for label in labels:
            args += ["-signer", p(label + ".pem"), "-inkey", p(label + ".key")]
        if cades:
            args.append("-cades")
        if extra:
            args += ["-certfile", p(extra + ".pem")]
        return run(*args, data=data)
    return sign


def ts_token(data, tsa="tsa"):
    with open(p("tsa.cnf"), "w") as f:
        f.write("[ tsa ]\ndefault_tsa = tsa_config\n[ tsa_config ]\nserial = %s\ncrypto_device = builtin\n"
                "signer_cert = %s\ncerts = %s\nsigner_key = %s\nsigner_digest = sha256\n"
                "default_policy = 1.2.3.4.1\ndigests = sha256\naccuracy = secs:1\nordering = no\n"
                "tsa_name = no\ness_cert_id_chain = no\ness_cert_id_alg = sha256\n"
                % (p("tsaserial"), p(tsa + ".pem"), p(tsa + ".pem"), p(tsa + ".key")))
    query = run("openssl", "ts", "-query", "-sha256", "-cert", "-no_nonce", data=data)
    open(p("ts.tsq"), "wb").write(query)
    return run("openssl", "ts", "-reply", "-config", p("tsa.cnf"), "-queryfile", p("ts.tsq"), "-token_out")


def with_timestamp(sign, tsa="tsa", other=None):
    """The CMS of sign with a signature time-stamp token (by openssl ts -reply with the tsa
    certificate) over its signature value, or over the bytes other (a wrong imprint), as
    the signer's unsigned attribute."""
    from asn1crypto import cms as acms

    def stamped(data):
        info = acms.ContentInfo.load(sign(data))
        signer = info["content"]["signer_infos"][0]
        token = ts_token(other if other is not None else signer["signature"].native, tsa)
        signer["unsigned_attrs"] = acms.CMSAttributes([acms.CMSAttribute(
            {"type": "signature_time_stamp_token", "values": [acms.ContentInfo.load(token)]})])
        return info.dump(force=True)
    return stamped


def add_dss(path_in, path_out, ocsps=(), crls=(), certs=()):
    def objects(pdf, n):
        out = {}
        refs = {"/OCSPs": [], "/CRLs": [], "/Certs": []}
        for key, items in (("/OCSPs", ocsps), ("/CRLs", crls), ("/Certs", certs)):
            for item in items:
                raw = open(p(item), "rb").read()
                packed = zlib.compress(raw)
                out[n] = b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(packed) + packed + b"\nendstream"
                refs[key].append(n)
                n += 1
        dss = b"<< " + b" ".join(k.encode() + b" [" + b" ".join(b"%d 0 R" % r for r in v) + b"]"
                                 for k, v in refs.items() if v) + b" >>"
        out[pdf.Root.objgen[0]] = page_source(pdf.Root, {"/DSS": dss})
        return out

    append_update(path_in, path_out, objects)


def main():
    os.makedirs(OUT, exist_ok=True)
    open(p("tsaserial"), "w").write("01\n")
    certs = make_keys()
    for label in ("root", "tsa"):
        run("openssl", "x509", "-in", p(label + ".pem"), "-outform", "DER", "-out", p(label + ".der"))
    base = p("base.pdf")
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    pdf.pages[0].obj.Contents = pdf.make_stream(b"BT /F1 12 Tf 72 700 Td (Validate me) Tj ET")
    pdf.save(base, object_stream_mode=pikepdf.ObjectStreamMode.disable, min_version="1.7", compress_streams=False)

    add_signature(base, p("valid.pdf"), cms_sign("plain"))
    add_signature(base, p("ocsp.pdf"), cms_sign("signer"))
    data = bytearray(open(p("valid.pdf"), "rb").read())
    i = data.index(b"Validate me")
    data[i] ^= 0x20
    open(p("tampered.pdf"), "wb").write(bytes(data))
    cms = open(p("valid.cms"), "rb").read()
    data = bytearray(open(p("valid.pdf"), "rb").read())
    hexed = cms.hex().encode()
    at = data.index(hexed)
    # The RSA signature value is the last 256 octets of the CMS; flip one in the middle.
    k = at + 2 * (len(cms) - 100)
    data[k:k + 2] = b"%02x" % (int(data[k:k + 2], 16) ^ 0x01)
    open(p("badsig.pdf"), "wb").write(bytes(data))

    for label in ("expired", "stranger", "selfca", "selfcs", "certsign", "revoked", "crlsigner", "crlrevoked"):
        out = {"crlsigner": "crl"}.get(label, label)
        add_signature(base, p(out + ".pdf"), cms_sign(label))
    add_signature(base, p("deep.pdf"), cms_sign("deep", extra="inter"))
    add_signature(base, p("cades.pdf"), cms_sign("plain", cades=True), subfilter=b"ETSI.CAdES.detached")
    add_signature(base, p("twosigners.pdf"), cms_sign("second", "plain"))
    add_signature(p("valid.pdf"), p("twofields.pdf"), cms_sign("second"))
    add_signature(p("valid.pdf"), p("doctimestamp.pdf"), ts_token, subfilter=b"ETSI.RFC3161", doc_ts=True)
    add_signature(base, p("stamped.pdf"), with_timestamp(cms_sign("plain")))
    add_signature(base, p("oldstamp.pdf"), with_timestamp(cms_sign("plain"), "oldtsa"))
    add_signature(base, p("badstamp.pdf"), with_timestamp(cms_sign("plain"), other=b"other data"))
    add_dss(p("ocsp.pdf"), p("dss_good.pdf"), ocsps=["ocsp_good.der"])
    add_dss(p("ocsp.pdf"), p("dss_forged.pdf"), ocsps=["ocsp_forged.der"])
    add_dss(p("revoked.pdf"), p("dss_revoked.pdf"), ocsps=["ocsp_revoked.der"])
    add_dss(p("crl.pdf"), p("dss_crl.pdf"), crls=["crl.der"])
    add_dss(p("crlrevoked.pdf"), p("dss_crl_revoked.pdf"), crls=["crl.der"])
    add_signature(base, p("prepared.pdf"), lambda data: b"")
    add_signature(base, p("unknownsub.pdf"), lambda data: b"\x04\x03abc", subfilter=b"x.unknown")

    def change_page(pdf, n):
        page = pdf.pages[0].obj
        content = b"BT /F1 12 Tf 72 700 Td (Changed!) Tj ET"
        return {n: b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
                page.objgen[0]: page_source(page, {"/Contents": b"%d 0 R" % n})}
    append_update(p("valid.pdf"), p("appended.pdf"), change_page)
    main_late(certs)
    main_certified()


def main_certified():
    """Certified documents (DocMDP P 1, 2 and 3, one with a FieldMDP lock on Text1) over a
    page with a text field, each followed by one appended update."""
    form = p("formbase.pdf")
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    page = pdf.pages[0].obj
    page.Contents = pdf.make_stream(b"BT /F1 12 Tf 72 700 Td (Certify me) Tj ET")
    text = pdf.make_indirect(pikepdf.Dictionary(FT=pikepdf.Name.Tx, Type=pikepdf.Name.Annot,
                                                Subtype=pikepdf.Name.Widget, T="Text1", Rect=[100, 300, 300, 330],
                                                P=page, F=4, V="hello"))
    page.Annots = pdf.make_indirect(pikepdf.Array([text]))
    pdf.Root.AcroForm = pdf.make_indirect(pikepdf.Dictionary(Fields=[text]))
    pdf.save(form, object_stream_mode=pikepdf.ObjectStreamMode.disable, min_version="1.7", compress_streams=False)
    for level in (1, 2, 3):
        add_signature(form, p("certified%d.pdf" % level), cms_sign("plain"), docmdp=level, field="Cert")
    add_signature(form, p("certified_locked.pdf"), cms_sign("plain"), docmdp=2, lock=[b"Text1"], field="Cert")
    add_signature(form, p("certified3_locked.pdf"), cms_sign("plain"), docmdp=3, lock=[b"Text1"], field="Cert")

    def new_content(pdf, n):
        page = pdf.pages[0].obj
        content = b"BT /F1 12 Tf 72 700 Td (Changed!) Tj ET"
        return {n: b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
                page.objgen[0]: page_source(page, {"/Contents": b"%d 0 R" % n})}

    def content_in_place(pdf, n):
        stream = pdf.pages[0].obj.Contents
        content = b"BT /F1 12 Tf 72 700 Td (Changed!) Tj ET"
        return {stream.objgen[0]: b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream"}

    def fill_in(pdf, n):
        field = pdf.Root.AcroForm.Fields[0]
        for f in pdf.Root.AcroForm.Fields:
            if str(f.get("/T", "")) == "Text1":
                field = f
        look = b"/Tx BMC BT /Helv 10 Tf 2 5 Td (filled) Tj ET EMC"
        return {n: b"<< /Type /XObject /Subtype /Form /BBox [0 0 200 30] /Length %d >>\nstream\n" % len(look) +
                look + b"\nendstream",
                field.objgen[0]: page_source(field, {"/V": b"(filled)", "/AP": b"<< /N %d 0 R >>" % n})}

    def hide(pdf, n):
        for f in pdf.Root.AcroForm.Fields:
            if str(f.get("/T", "")) == "Text1":
                return {f.objgen[0]: page_source(f, {"/F": b"6"})}
        raise SystemExit("no Text1")

    def same_catalog(pdf, n):
        return {pdf.Root.objgen[0]: page_source(pdf.Root, {})}

    def annotate(pdf, n):
        page = pdf.pages[0].obj
        annots = [a.objgen[0] for a in page.Annots] + [n]
        return {n: b"<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (a note) >>",
                page.objgen[0]: page_source(page, {"/Annots": b"[" + b" ".join(b"%d 0 R" % a for a in annots) + b"]"})}

    append_update(p("certified1.pdf"), p("cert1_content.pdf"), new_content)
    append_update(p("certified2.pdf"), p("cert2_content.pdf"), content_in_place)
    append_update(p("certified2.pdf"), p("cert2_filled.pdf"), fill_in)
    append_update(p("certified1.pdf"), p("cert1_filled.pdf"), fill_in)
    append_update(p("certified1.pdf"), p("cert1_same.pdf"), same_catalog)
    append_update(p("certified2.pdf"), p("cert2_annotated.pdf"), annotate)
    append_update(p("certified3.pdf"), p("cert3_annotated.pdf"), annotate)
    append_update(p("certified_locked.pdf"), p("locked_filled.pdf"), fill_in)
    append_update(p("certified3.pdf"), p("cert3_hidden.pdf"), hide)
    append_update(p("certified3_locked.pdf"), p("locked3_hidden.pdf"), hide)
    add_signature(p("certified2.pdf"), p("cert2_signed.pdf"), cms_sign("second"))
    add_signature(p("certified1.pdf"), p("cert1_signed.pdf"), cms_sign("second"))
    add_signature(p("certified1.pdf"), p("cert1_stamped.pdf"), ts_token, subfilter=b"ETSI.RFC3161", doc_ts=True)
    add_dss(p("certified1.pdf"), p("cert1_dss.pdf"), ocsps=["ocsp_good.der"])
    main_hidden()


def swap_root(path_in, path_out, rewrite=()):
    """An update of an xref section and a trailer whose Root names the hidden catalog (objects
    of rewrite, "info" or "catalog", written again unchanged)."""
    data = open(path_in, "rb").read()
    with pikepdf.open(path_in) as pdf:
        size = int(pdf.trailer.Size)
        hidden = pdf.Root.PieceInfo.Vorlex.Private.objgen[0]
        bodies = {}
        if "catalog" in rewrite:
            bodies[pdf.Root.objgen[0]] = page_source(pdf.Root, {})
        # The signing updates' trailers leave the document information out: the first has it.
        with pikepdf.open(p("hidden.pdf")) as first:
            info = first.trailer.Info.objgen[0]
        if "info" in rewrite:
            bodies[info] = page_source(pdf.get_object(info, 0), {})
    body = bytearray(data)
    offsets = {}
    for num in sorted(bodies):
        offsets[num] = len(body)
        body += b"%d 0 obj\n" % num + bodies[num] + b"\nendobj\n"
    xref = len(body)
    body += b"xref\n0 1\n0000000000 65535 f \n"
    for num in sorted(offsets):
        body += b"%d 1\n%010d 00000 n \n" % (num, offsets[num])
    body += b"trailer\n<< /Size %d /Root %d 0 R%s /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (
        size, hidden, b" /Info %d 0 R" % info if info else b"", last_startxref(data), xref)
    open(path_out, "wb").write(bytes(body))


def main_hidden():
    """hiddenN.pdf: a document holding a second catalog with its own page (reachable only
    through the first catalog's PieceInfo), certified with P N; hiddenN_swapped*.pdf name that
    catalog in a later trailer."""
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    font = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=pdf.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name.Helvetica))))
    pdf.pages[0].obj.Resources = font
    pdf.pages[0].obj.Contents = pdf.make_stream(b"BT /F1 12 Tf 72 700 Td (The buyer pays 100 EUR) Tj ET")
    page = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, 612, 792], Resources=font,
                                                Contents=pdf.make_stream(
                                                    b"BT /F1 12 Tf 72 700 Td (The buyer pays 1,000,000 EUR) Tj ET")))
    pages = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Pages, Kids=[page], Count=1))
    page.Parent = pages
    # Both catalogs share the form: the certification shows under either.
    pdf.Root.AcroForm = pdf.make_indirect(pikepdf.Dictionary(Fields=[]))
    hidden = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Catalog, Pages=pages, AcroForm=pdf.Root.AcroForm))
    pdf.Root.PieceInfo = pikepdf.Dictionary(Vorlex=pikepdf.Dictionary(LastModified="D:20260101", Private=hidden))
    pdf.docinfo["/Title"] = "Offer"
    pdf.save(p("hidden.pdf"), object_stream_mode=pikepdf.ObjectStreamMode.disable, min_version="1.7",
             compress_streams=False)
    for level in (1, 2, 3):
        add_signature(p("hidden.pdf"), p("hidden%d.pdf" % level), cms_sign("plain"), docmdp=level, field="Cert",
                      shared_form=True)
        swap_root(p("hidden%d.pdf" % level), p("hidden%d_swapped.pdf" % level))
    swap_root(p("hidden2.pdf"), p("hidden2_swapped_info.pdf"), ["info"])
    swap_root(p("hidden3.pdf"), p("hidden3_swapped_catalog.pdf"), ["catalog"])


def main_aia(port):
    """A signer whose issuer only its CA-issuers address gives: aiaroot.der is served at
    http://127.0.0.1:PORT/aiaroot.der from OUTDIR; aia.pdf is base.pdf signed by it."""
    root = make_cert("aiaroot", "Val Download Root", ca=True, ku=["key_cert_sign", "crl_sign"])
    run("openssl", "x509", "-in", p("aiaroot.pem"), "-outform", "DER", "-out", p("aiaroot.der"))
    key = vorlex_test_keys.rsa("sigval-aiasigner")
    cert = x509.CertificateBuilder().subject_name(name("Val Download Signer")).issuer_name(
        root[0].subject).public_key(key.public_key()).serial_number(0x3001).not_valid_before(
        NOW - datetime.timedelta(days=1)).not_valid_after(NOW + datetime.timedelta(days=365)).add_extension(
        x509.AuthorityInformationAccess([x509.AccessDescription(
            AuthorityInformationAccessOID.CA_ISSUERS,
            x509.UniformResourceIdentifier("http://127.0.0.1:%s/aiaroot.der" % port))]), critical=False).add_extension(
        x509.AuthorityKeyIdentifier.from_issuer_public_key(root[1].public_key()), critical=False).sign(
        root[1], hashes.SHA256())
    with open(p("aia.pem"), "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    with open(p("aia.key"), "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    add_signature(p("base.pdf"), p("aia.pdf"), cms_sign("aia"))


def main_stale():
    """A revoked signer with a stale "good" answer in its DSS, and the OCSP responder that
    knows of the revocation: binds 127.0.0.1 at a free port, makes into OUTDIR staleroot
    ("Val Stale Root"), stale ("Val Stale Signer", OCSP address http://127.0.0.1:PORT/ocsp,
    revoked an hour before it signed), stale_good.der (good, made before the revocation was
    known), stale_revoked.der, stale.pdf (base.pdf, made here, signed by stale), stale_dss.pdf
    (with the good answer in the DSS), stale_both.pdf (good then revoked in the DSS) and
    an NSS database nss_stale trusting staleroot; the same for CRLs: stalecrl ("Val Stale
    CRL Signer", CRL address http://127.0.0.1:PORT/crl, revoked an hour before it signed),
    stale_old.crl (made before the revocation, listing nothing), stale_new.crl (listing it;
    both also as .pem),
    stalecrl.pdf and stalecrl_dss.pdf (the old CRL in the DSS). Writes the port into
    OUTDIR/port and then answers /crl with stale_new.crl and every other request with
    stale_revoked.der until killed."""
    from http.server import BaseHTTPRequestHandler, HTTPServer

    answers = {}

    class Responder(BaseHTTPRequestHandler):
        def answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            if length:
                self.rfile.read(length)
            crl = self.path.startswith("/crl")
            answer = answers["crl" if crl else "ocsp"]
            self.send_response(200)
            self.send_header("Content-Type", "application/pkix-crl" if crl else "application/ocsp-response")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)

        do_GET = do_POST = answer

        def log_message(self, *args):
            pass

    # Bound before the certificates name its port; it answers once they exist.
    server = HTTPServer(("127.0.0.1", 0), Responder)
    port = server.server_address[1]
    root = make_cert("staleroot", "Val Stale Root", ca=True, ku=["key_cert_sign", "crl_sign"])
    cert = make_cert("stale", "Val Stale Signer", root, ku=["digital_signature", "content_commitment"],
                     ocsp="http://127.0.0.1:%d/ocsp" % port)[0]
    exp = cert.not_valid_after.strftime("%y%m%d%H%M%SZ")
    rev = (NOW - datetime.timedelta(hours=1)).strftime("%y%m%d%H%M%SZ")
    run("openssl", "ocsp", "-issuer", p("staleroot.pem"), "-cert", p("stale.pem"), "-no_nonce",
        "-reqout", p("stale_req.der"))
    for label, line in (("good", "V\t%s\t\t%X\tunknown\t%s\n" % (exp, cert.serial_number, cert.subject.rfc4514_string())),
                        ("revoked", "R\t%s\t%s\t%X\tunknown\t%s\n" % (exp, rev, cert.serial_number,
                                                                    cert.subject.rfc4514_string()))):
        open(p("stale_index.txt"), "w").write(line)
        run("openssl", "ocsp", "-index", p("stale_index.txt"), "-CA", p("staleroot.pem"), "-rsigner",
            p("staleroot.pem"), "-rkey", p("staleroot.key"), "-reqin", p("stale_req.der"), "-ndays", "30",
            "-respout", p("stale_%s.der" % label))
    crl_cert = make_cert("stalecrl", "Val Stale CRL Signer", root, ku=["digital_signature", "content_commitment"],
                         crl="http://127.0.0.1:%d/crl" % port)[0]
    for label, listed, at in (("old", False, NOW - datetime.timedelta(hours=2)), ("new", True, NOW)):
        crl = x509.CertificateRevocationListBuilder().issuer_name(root[0].subject).last_update(at).next_update(
            NOW + datetime.timedelta(days=30))
        if listed:
            crl = crl.add_revoked_certificate(x509.RevokedCertificateBuilder().serial_number(
                crl_cert.serial_number).revocation_date(NOW - datetime.timedelta(hours=1)).build())
        signed = crl.sign(root[1], hashes.SHA256())
        with open(p("stale_%s.crl" % label), "wb") as f:
            f.write(signed.public_bytes(serialization.Encoding.DER))
        with open(p("stale_%s.pem" % label), "wb") as f:
            f.write(signed.public_bytes(serialization.Encoding.PEM))
    base = p("base.pdf")
    pdf = pikepdf.new()
    pdf.add_blank_page(page_size=(612, 792))
    pdf.save(base, object_stream_mode=pikepdf.ObjectStreamMode.disable, min_version="1.7", compress_streams=False)
    add_signature(base, p("stale.pdf"), cms_sign("stale"))
    add_signature(base, p("stalecrl.pdf"), cms_sign("stalecrl"))
    add_dss(p("stalecrl.pdf"), p("stalecrl_dss.pdf"), crls=["stale_old.crl"])
    add_dss(p("stale.pdf"), p("stale_dss.pdf"), ocsps=["stale_good.der"])
    add_dss(p("stale.pdf"), p("stale_both.pdf"), ocsps=["stale_good.der", "stale_revoked.der"])
    nss = p("nss_stale")
    os.makedirs(nss, exist_ok=True)
    run("certutil", "-N", "-d", "sql:" + nss, "--empty-password")
    run("certutil", "-A", "-d", "sql:" + nss, "-n", "staleroot", "-t", "CT,C,C", "-i", p("staleroot.pem"))
    answers["ocsp"] = open(p("stale_revoked.der"), "rb").read()
    answers["crl"] = open(p("stale_new.crl"), "rb").read()
    with open(p("port.tmp"), "w") as f:
        f.write("%d\n" % port)
    os.replace(p("port.tmp"), p("port"))
    server.serve_forever()


def main_many(count):
    """many.pdf: base.pdf signed count times, each signature an incremental update."""
    main()
    path = p("base.pdf")
    for i in range(count):
        out = p("many-%d.pdf" % i)
        add_signature(path, out, cms_sign("plain"))
        if path != p("base.pdf"):
            os.remove(path)
        path = out
    os.replace(path, p("many.pdf"))


if len(sys.argv) > 2 and sys.argv[2] == "stale":
    main_stale()
elif len(sys.argv) > 3 and sys.argv[2] == "aia":
    main_aia(sys.argv[3])
elif len(sys.argv) > 3 and sys.argv[2] == "many":
    main_many(int(sys.argv[3]))
else:
    main()
