#!/usr/bin/env python3
"""Reads UUID texts, one a line, and prints for each the version and whether the
variant is the one of RFC 4122, as Python's uuid module parses them."""
import sys
import uuid

for line in sys.stdin:
    text = line.strip()
    if not text:
        continue
    u = uuid.UUID(text)
    print(u.version, "rfc4122" if u.variant == uuid.RFC_4122 else "other", str(u).upper())
