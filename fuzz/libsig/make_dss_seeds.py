#!/usr/bin/env python3
"""Writes the seed corpus of dss_response_fuzz into corpus/dss_response_fuzz/: one answer
per file (a status byte, the content type and a line feed, the body): SignResponses with
results, Base64 signatures and time-stamp tokens, missing parts, other document elements,
broken XML, wrong content types and HTTP errors."""
import base64
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "dss_response_fuzz")
STATUSES = [200, 201, 204, 302, 400, 401, 404, 500, 503]
XML = "application/xml;charset=UTF-8"
NS = "urn:oasis:names:tc:dss:1.0:core:schema"


def response(inner, attributes=""):
    return ('<?xml version="1.0" encoding="UTF-8"?><dss:SignResponse xmlns:dss="%s"%s>%s</dss:SignResponse>'
            % (NS, attributes, inner))


def main():
    os.makedirs(OUT, exist_ok=True)
    signature = base64.encodebytes(bytes(range(256)) * 3).decode()
    result = ("<dss:Result><dss:ResultMajor>urn:oasis:names:tc:dss:1.0:resultmajor:Success</dss:ResultMajor>"
              "<dss:ResultMinor>urn:minor</dss:ResultMinor><dss:ResultMessage xml:lang=\"en\">done</dss:ResultMessage>"
              "</dss:Result>")
    seeds = {
        "signature": (200, XML, response(result + "<dss:SignatureObject><dss:Base64Signature>" + signature +
                                         "</dss:Base64Signature></dss:SignatureObject>", ' RequestID="r-1"')),
        "timestamp": (200, XML, response(result + "<dss:SignatureObject><dss:Timestamp><dss:RFC3161TimeStampToken>"
                                         + signature + "</dss:RFC3161TimeStampToken></dss:Timestamp>"
                                         "</dss:SignatureObject>")),
        "both": (500, XML, response(result + "<dss:SignatureObject><dss:Timestamp><dss:RFC3161TimeStampToken>eHl6"
                                    "</dss:RFC3161TimeStampToken></dss:Timestamp><dss:Base64Signature>YWJj"
                                    "</dss:Base64Signature></dss:SignatureObject>")),
        "bad_base64": (200, XML, response(result + "<dss:SignatureObject><dss:Base64Signature>*=*"
                                          "</dss:Base64Signature></dss:SignatureObject>")),
        "no_result": (200, XML, response("<dss:OptionalOutputs/>")),
        "no_object": (200, XML, response(result)),
        "other_element": (200, XML, "<Error><Message>no</Message></Error>"),
        "prefixed_other": (400, XML, '<p:Fault xmlns:p="urn:x"><p:Code>1</p:Code></p:Fault>'),
        "broken": (200, XML, response(result)[:60]),
        "entity": (200, XML, '<!DOCTYPE d [<!ENTITY e SYSTEM "file:///etc/passwd">]><d>&e;</d>'),
        "text_xml": (200, "text/xml", response(result)),
        "html_404": (404, "text/html", "<html>not here</html>"),
        "no_type": (503, "-", ""),
    }
    for name, (status, ctype, body) in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(bytes([STATUSES.index(status)]) + ctype.encode() + b"\n" + body.encode())


if __name__ == "__main__":
    main()
