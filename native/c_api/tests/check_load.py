#!/usr/bin/env python3
"""Fails when loading the shared library would cost more than it needs to: spdlog or fmt
loaded as shared libraries (they are built in), libssl loaded at start (the TLS component
opens it when first set up), on x86-64 libcrypto, FreeType, Little CMS, libpng, libjpeg,
jbig2dec or libxml2 (with ICU behind it) loaded at start (each is opened on the first
call of one of its functions), libstdc++ not the first library loaded (its own symbol
lookups walk every library loaded before it; libcrypto, where it is linked, comes
first), or, with a linker that packs them, relative relocations left unpacked.
Usage: check_load.py <readelf> <library> <packed: ON|OFF>"""
import re
import subprocess
import sys

# Sanitizer runtimes are linked in front of everything else.
RUNTIMES = re.compile(r"^lib(asan|ubsan|lsan|tsan|clang_rt)[.\w-]*\.so")
# Opened on the first call of one of their functions (native/lazy_libraries.cpp, x86-64).
LAZY = ("libcrypto.so", "libfreetype.so", "liblcms2.so", "libpng16.so", "libjpeg.so", "libjbig2dec.so",
        "libxml2.so")


def main():
    readelf, library, packed = sys.argv[1], sys.argv[2], sys.argv[3].upper() in ("ON", "1", "TRUE", "YES")
    out = subprocess.run([readelf, "-dW", library], check=True, capture_output=True, text=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)
    tags = set(re.findall(r"^\s*0x[0-9a-f]+\s+\((\w+)\)", out, re.M))
    errors = []
    built_in = [n for n in needed if n.startswith(("libspdlog.", "libfmt."))]
    if built_in:
        errors.append("spdlog and fmt are built in, yet loaded: " + ", ".join(built_in))
    if any(n.startswith("libssl.so") for n in needed):
        errors.append("libssl is loaded at start: " + ", ".join(needed))
    header = subprocess.run([readelf, "-hW", library], check=True, capture_output=True, text=True).stdout
    lazy_crypto = re.search(r"Machine:\s+Advanced Micro Devices X86-64", header) is not None
    own = [n for n in needed if not RUNTIMES.match(n)]
    if lazy_crypto:
        eager = [n for n in needed if n.startswith(LAZY)]
        if eager:
            errors.append("loaded at start though opened on first use (a function missing from "
                          "native/lazy_entries.h?): " + ", ".join(eager))
        if not own or not own[0].startswith("libstdc++.so"):
            errors.append("libstdc++ is not loaded first: " + ", ".join(needed))
    elif len(own) < 2 or not own[0].startswith("libcrypto.so") or not own[1].startswith("libstdc++.so"):
        errors.append("libcrypto and libstdc++ are not loaded first: " + ", ".join(needed))
    if packed and "RELR" not in tags:
        errors.append("relative relocations are not packed (no RELR entry)")
    if errors:
        print("\n".join(errors))
        return 1
    print(f"{len(needed)} libraries loaded, in order: " + ", ".join(needed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
