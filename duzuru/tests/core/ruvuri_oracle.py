#!/usr/bin/env python3
"""Reference splits and resolutions for the URI tests, from urllib.parse (RFC 3986).

Usage: ruvuri_oracle.py FILE
FILE holds one case per line, fields separated by tabs, bytes read as Latin-1:
  split <uri>         prints scheme, netloc, path, query, fragment (tab-separated)
  join <base> <ref>   prints the reference resolved against the base
One output line per input line, in order.
"""
import sys
import urllib.parse

with open(sys.argv[1], encoding="latin-1", newline="\n") as cases:
    for line in cases:
        fields = line.rstrip("\n").split("\t")
        if fields[0] == "split":
            s = urllib.parse.urlsplit(fields[1])
            print("\t".join([s.scheme, s.netloc, s.path, s.query, s.fragment]))
        elif fields[0] == "join":
            print(urllib.parse.urljoin(fields[1], fields[2]))
        else:
            print("?")
