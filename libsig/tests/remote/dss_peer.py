#!/usr/bin/env python3
"""A loopback stand-in for an OASIS DSS signing server, for the DSS session tests.

  dss_peer.py serve STATE     prints its port on a line of its own and serves plain HTTP
                              until stdin closes. Each request is logged as one JSON line
                              in STATE/log (method, path, headers, body); the answers are
                              the entries of STATE/script.json in turn (the last one
                              repeats): {"status", "reason", "type" (null: no header),
                              "body"} or {"signature": base64 text} for a SignResponse
                              with a Success result and that Base64Signature.
  dss_peer.py elements STATE N   the elements of the body of request N (from 0), one line
                              each: depth, {namespace}local name, sorted attributes, text.
"""
import json
import os
import sys
import threading
import xml.etree.ElementTree as ET
from http.server import ThreadingHTTPServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport"))
from vorlex_test_http import PeerHandler  # noqa: E402

DSS = "urn:oasis:names:tc:dss:1.0:core:schema"


def success(signature):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<dss:SignResponse xmlns:dss="%s" RequestID="r1"><dss:Result>'
            '<dss:ResultMajor>urn:oasis:names:tc:dss:1.0:resultmajor:Success</dss:ResultMajor>'
            '</dss:Result><dss:SignatureObject><dss:Base64Signature>%s</dss:Base64Signature>'
            '</dss:SignatureObject></dss:SignResponse>' % (DSS, signature))


def serve(state):
    lock = threading.Lock()
    count = [0]

    class Handler(PeerHandler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length).decode("utf-8") if length else ""
            with lock:
                with open(os.path.join(state, "log"), "a") as f:
                    f.write(json.dumps({"method": "POST", "path": self.path,
                                        "headers": list(self.headers.items()), "body": body}) + "\n")
                try:
                    with open(os.path.join(state, "script.json")) as f:
                        script = json.load(f)
                except OSError:
                    script = [{"signature": "YWJj"}]
                entry = script[min(count[0], len(script) - 1)]
                count[0] += 1
            if "signature" in entry:
                data = success(entry["signature"]).encode("utf-8")
                ctype = "application/xml;charset=UTF-8"
            else:
                data = entry.get("body", "").encode("utf-8")
                ctype = entry.get("type", "application/xml;charset=UTF-8")
            if "repeat" in entry:
                data = data * int(entry["repeat"])
            self.send_response(entry.get("status", 200), entry.get("reason"))
            if ctype is not None:
                self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


def elements(state, index):
    with open(os.path.join(state, "log")) as f:
        body = json.loads(f.readlines()[index])["body"]
    root = ET.fromstring(body)

    def walk(element, depth):
        attributes = " ".join("%s=%s" % kv for kv in sorted(element.attrib.items()))
        text = (element.text or "").strip().replace("\n", "\\n")
        print(" ".join(part for part in (str(depth), element.tag, attributes, text) if part))
        for child in element:
            walk(child, depth + 1)

    walk(root, 0)


if __name__ == "__main__":
    if sys.argv[1] == "serve":
        serve(sys.argv[2])
    elif sys.argv[1] == "elements":
        elements(sys.argv[2], int(sys.argv[3]))
