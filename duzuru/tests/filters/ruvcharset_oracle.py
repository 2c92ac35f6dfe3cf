#!/usr/bin/env python3
"""Random decoding and transcoding cases with the results Python's codecs give.

Prints one case per line: KIND INPUT EXPECTED, both hexadecimal bytes ('-' when
empty). For the dec* kinds INPUT is text in that encoding and EXPECTED the code
points the decoder must deliver, as UTF-32LE bytes; for the tr* kinds INPUT is
UTF-8 and EXPECTED the same text in the target encoding.

Malformed input is limited to the faults on which this system and Python's
"replace" error handler agree: stray continuation bytes, bytes that never lead a
sequence, sequences cut short by an ASCII byte, and unpaired UTF-16 surrogates
that are followed by another unit. Text never holds U+FFFD itself, so every
U+FFFD in EXPECTED stands for one reported fault. The seed is fixed so that a
failure reproduces.
"""
import random
import sys


def random_text(rng, n):
    out = []
    for _ in range(n):
        r = rng.random()
        if r < 0.4:
            out.append(chr(rng.randint(0x20, 0x7E)))
        elif r < 0.45:
            out.append(rng.choice('\n\r\t'))
        elif r < 0.65:
            out.append(chr(rng.randint(0xA0, 0x7FF)))
        elif r < 0.85:
            while True:
                cp = rng.randint(0x800, 0xFFFF)
                if not 0xD800 <= cp <= 0xDFFF and cp != 0xFFFD:
                    break
            out.append(chr(cp))
        else:
            out.append(chr(rng.randint(0x10000, 0x10FFFF)))
    return ''.join(out)


def broken_utf8(rng, text):
    data = bytearray()
    for ch in text:
        data += ch.encode('utf-8')
        if rng.random() < 0.08:
            kind = rng.randint(0, 2)
            if kind == 0:
                data += bytes([rng.randint(0x80, 0xBF)])
            elif kind == 1:
                data += bytes([rng.randint(0xF5, 0xFF)])
            else:
                # A lead byte, maybe one fitting continuation byte, then ASCII.
                lead, cont = rng.choice([(0xC3, b''), (0xE2, b'\x82'), (0xF0, b'\x90')])
                data += bytes([lead]) + cont[:rng.randint(0, 1)] + b'A'
    return bytes(data)


def broken_utf16(rng, text, order):
    units = []
    raw = text.encode('utf-16-le')
    for i in range(0, len(raw), 2):
        units.append(int.from_bytes(raw[i:i + 2], 'little'))
    out = []
    for u in units:
        # Only between whole characters, never between the halves of a pair.
        if out and not 0xD800 <= out[-1] <= 0xDBFF and rng.random() < 0.08:
            out.append(rng.choice([rng.randint(0xD800, 0xDBFF), rng.randint(0xDC00, 0xDFFF)]))
        out.append(u)
    return b''.join(u.to_bytes(2, order) for u in out)


def hexs(data):
    return data.hex() if data else '-'


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    rng = random.Random(20240601)
    for i in range(count):
        text = random_text(rng, rng.randint(0, 300))
        expected32 = lambda s: s.encode('utf-32-le')
        raw8 = broken_utf8(rng, text)
        print('dec8', hexs(raw8), hexs(expected32(raw8.decode('utf-8', 'replace'))))
        for order, name in (('little', 'le'), ('big', 'be')):
            codec = 'utf-16-' + name
            raw16 = broken_utf16(rng, text, order)
            print('dec16' + name, hexs(raw16), hexs(expected32(raw16.decode(codec, 'replace'))))
            print('dec32' + name, hexs(text.encode('utf-32-' + name)), hexs(expected32(text)))
        clean = text.encode('utf-8')
        for target in ('utf-16-le', 'utf-16-be', 'utf-32-le', 'utf-32-be', 'utf-8'):
            print('tr' + target.replace('-', ''), hexs(clean), hexs(text.encode(target)))


if __name__ == '__main__':
    main()
