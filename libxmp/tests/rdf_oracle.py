#!/usr/bin/python3
"""Test peer for the RDF tests: parses RDF/XML with rapper (raptor2) and compares the
result with the N-Triples our parser produced, using rdflib's graph isomorphism.

  rdf_oracle.py compare <rdfxml file> <our ntriples file> <base uri> [rapper|rdflib]
      prints ISOMORPHIC, or DIFFERENT followed by the triples only one side has; the
      reference parser is rapper unless rdflib is named (rapper ignores xml:lang on
      property attributes, which the W3C grammar gives the element's language)
  rdf_oracle.py triples <rdfxml file> <base uri>
      prints rapper's N-Triples
"""
import subprocess
import sys

from rdflib import Graph
from rdflib.compare import graph_diff, to_isomorphic


def rapper(path, base):
    result = subprocess.run(["rapper", "-q", "-i", "rdfxml", "-o", "ntriples", path, base],
                            capture_output=True, text=True)
    if result.returncode != 0:
        print("RAPPER FAILED", result.stderr.strip())
        sys.exit(2)
    return result.stdout


def rdflib_parse(path, base):
    graph = Graph()
    graph.parse(path, format="xml", publicID=base)
    return graph


def load(text):
    graph = Graph()
    graph.parse(data=text, format="nt")
    return graph


def main():
    if len(sys.argv) in (5, 6) and sys.argv[1] == "compare":
        if len(sys.argv) == 6 and sys.argv[5] == "rdflib":
            theirs = rdflib_parse(sys.argv[2], sys.argv[4])
        else:
            theirs = load(rapper(sys.argv[2], sys.argv[4]))
        with open(sys.argv[3], encoding="utf-8") as f:
            ours = load(f.read())
        iso_theirs, iso_ours = to_isomorphic(theirs), to_isomorphic(ours)
        if iso_theirs == iso_ours:
            print("ISOMORPHIC", len(theirs))
            return 0
        _, only_theirs, only_ours = graph_diff(iso_theirs, iso_ours)
        print("DIFFERENT")
        for s, p, o in sorted(only_theirs):
            print("rapper only:", s.n3(), p.n3(), o.n3())
        for s, p, o in sorted(only_ours):
            print("ours only:  ", s.n3(), p.n3(), o.n3())
        return 1
    if len(sys.argv) == 4 and sys.argv[1] == "triples":
        sys.stdout.write(rapper(sys.argv[2], sys.argv[3]))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
