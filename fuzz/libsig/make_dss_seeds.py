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
    # Failed results of the Swisscom service, with the Mobile ID faults its error mapping reads.
    base = "http://ais.swisscom.ch"
    fault = ('<sc:MobileIDFault><sc:Subcode>_105</sc:Subcode><sc:Detail><ki:detail>unknown user</ki:detail>'
             '</sc:Detail></sc:MobileIDFault>')
    declarations = ' xmlns:sc="%s/1.0/schema" xmlns:ki="http://kiuru.methics.fi/mssp"' % base

    def failed(minor, message, outputs):
        return response("<dss:Result><dss:ResultMajor>urn:oasis:names:tc:dss:1.0:resultmajor:RequesterError"
                        "</dss:ResultMajor><dss:ResultMinor>%s</dss:ResultMinor><dss:ResultMessage>%s"
                        "</dss:ResultMessage></dss:Result><dss:OptionalOutputs>%s</dss:OptionalOutputs>"
                        % (minor, message, outputs), declarations)

    seeds["swisscom_stepup_fault"] = (200, XML, failed(
        base + "/1.1/resultminor/subsystem/StepUp/status", "_105",
        "<sc:StepUpAuthorisationInfo><sc:Result>" + fault + "</sc:Result></sc:StepUpAuthorisationInfo>"))
    seeds["swisscom_mobileid_fault"] = (200, XML, failed(base + "/1.0/resultminor/subsystem/MobileID/105", "_105", fault))
    seeds["swisscom_invalid_otp"] = (200, XML, failed(base + "/1.1/resultminor/subsystem/StepUp/service",
                                                      "urn:swisscom:names:sas:1.0:status:InvalidOtp", ""))
    seeds["swisscom_pending"] = (200, XML, response(
        "<dss:Result><dss:ResultMajor>urn:oasis:names:tc:dss:1.0:profiles:asynchronousprocessing:resultmajor:Pending"
        "</dss:ResultMajor></dss:Result><dss:OptionalOutputs><async:ResponseID>r</async:ResponseID>"
        "<sc:StepUpAuthorisationInfo><sc:Result><sc:ConsentURL>https://c/1</sc:ConsentURL></sc:Result>"
        "</sc:StepUpAuthorisationInfo></dss:OptionalOutputs>",
        declarations + ' xmlns:async="urn:oasis:names:tc:dss:1.0:profiles:asynchronousprocessing:1.0"'))
    for name, (status, ctype, body) in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(bytes([STATUSES.index(status)]) + ctype.encode() + b"\n" + body.encode())


if __name__ == "__main__":
    main()
