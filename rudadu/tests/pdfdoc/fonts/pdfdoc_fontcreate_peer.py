"""qpdf's view of the objects a test wrote (the font-creation tests compare it with what
they asked for).

  object FILE N   object N as qpdf --json gives it, compact with sorted keys; a stream
                  as {"data": its decoded bytes as Latin-1 text, "dict": its dictionary
                  without /Length}
"""
import base64
import json
import subprocess
import sys


def objects(path):
    out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline",
                          "--decode-level=generalized", path],
                         check=True, capture_output=True).stdout
    return json.loads(out)["qpdf"][1]


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "object":
        entry = objects(sys.argv[2]).get("obj:%s 0 R" % sys.argv[3], {})
        if "stream" in entry:
            data = entry["stream"].get("data")
            # The written length depends on the compressor.
            value = {"dict": {k: v for k, v in entry["stream"]["dict"].items() if k != "/Length"},
                     "data": base64.b64decode(data).decode("latin-1") if data is not None else None}
        else:
            value = entry.get("value")
        print(json.dumps(value, sort_keys=True, separators=(",", ":")))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
