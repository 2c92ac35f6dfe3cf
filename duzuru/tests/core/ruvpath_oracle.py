#!/usr/bin/env python3
"""Reference resolution of relative references for the slash-separated path tests.

Usage: ruvpath_oracle.py FILE
Every line of FILE is "BASE<TAB>REFERENCE" (paths only); prints the path of
urllib.parse.urljoin for an http URI on the host h with that base path, one per line.
"""
import sys
from urllib.parse import urljoin, urlsplit

with open(sys.argv[1]) as f:
    for line in f.read().splitlines():
        base, ref = line.split("\t")
        print(urlsplit(urljoin("http://h" + base, ref)).path)
