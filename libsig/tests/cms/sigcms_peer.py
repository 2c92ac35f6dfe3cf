#!/usr/bin/python3
# Peer for the CMS view tests, with asn1crypto.
#   sigcms_peer.py cms FILE   the identifiers of a CMS signature, one "name value" a line:
#                             content type, each digest algorithm, the encapsulated content
#                             type, the signer's digest and signature algorithms, each signed
#                             attribute type, and the first certificate's public-key algorithm
#   sigcms_peer.py views HEX  our DER of an AlgorithmIdentifier, an Attribute and two
#                             ContentInfos (concatenated), each parsed and dumped again
import sys

try:
    from asn1crypto import algos, cms, core, keys, x509
except ImportError:
    print("SKIP python3-asn1crypto is missing")
    sys.exit(0)


def cms_lines(path):
    info = cms.ContentInfo.load(open(path, "rb").read())
    print("contentType", info["content_type"].dotted)
    signed = info["content"]
    for algorithm in signed["digest_algorithms"]:
        print("digestAlgorithm", algorithm["algorithm"].dotted)
    print("eContentType", signed["encap_content_info"]["content_type"].dotted)
    print("eContent", "absent" if signed["encap_content_info"]["content"].native is None else "present")
    signer = signed["signer_infos"][0]
    print("signerDigest", signer["digest_algorithm"]["algorithm"].dotted)
    print("signerSignature", signer["signature_algorithm"]["algorithm"].dotted)
    for attribute in signer["signed_attrs"]:
        print("signedAttribute", attribute["type"].dotted, len(attribute["values"]))
    certificate = signed["certificates"][0].chosen
    spki = certificate["tbs_certificate"]["subject_public_key_info"]
    print("publicKey", spki["algorithm"]["algorithm"].dotted)


def views(hex_text):
    data = bytes.fromhex(hex_text)
    kinds = [algos.DigestAlgorithm, cms.CMSAttribute, cms.ContentInfo, cms.ContentInfo]
    offset = 0
    for kind in kinds:
        size = len(kind.load(data[offset:], strict=False).dump())
        part = data[offset:offset + size]
        offset += size
        value = kind.load(part)
        if kind is algos.DigestAlgorithm:
            parameters = value["parameters"].dump()
            print("algorithm", value["algorithm"].dotted,
                  "Null" if parameters == b"\x05\x00" else "absent" if not parameters else parameters.hex())
        elif kind is cms.CMSAttribute:
            print("attribute", value["type"].dotted, len(value["values"]))
        else:
            content = value["content"]
            print("contentInfo", value["content_type"].dotted,
                  "absent" if isinstance(content, core.Void) else content.__class__.__name__)
        print("same", value.dump(force=True) == part)


if sys.argv[1] == "cms":
    cms_lines(sys.argv[2])
else:
    views(sys.argv[2])
