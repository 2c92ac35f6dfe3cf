#!/usr/bin/env python3
"""Random UTF-8/16/32 conversion cases with the results Python's codecs give.

Prints one case per line: KIND SOURCE EXPECTED, where SOURCE and EXPECTED are
hexadecimal units joined by '.', '-' for an empty sequence, EXPECTED is FAIL
for a conversion that must fail, and LENIENT for UTF-8 that only the lenient
decoder accepts (over-long forms, values above 0x10FFFF) whose exact output is
not checked. Sources hold no zero unit; lengths are passed explicitly.

KIND is one of 8to16 16to8 8to32 16to32 32to16 32to8. The seed is fixed so
that a failure reproduces.
"""
import random
import re
import sys

STRUCTURAL_UTF8 = re.compile(
    rb'(?:[\x01-\x7f]|[\xc0-\xdf][\x80-\xbf]|[\xe0-\xef][\x80-\xbf]{2}|[\xf0-\xf7][\x80-\xbf]{3})*')


def hexjoin(units, width):
    return '.'.join('%0*X' % (width, u) for u in units) if units else '-'


def units16(text):
    data = text.encode('utf-16-le', 'surrogatepass')
    return [int.from_bytes(data[i:i + 2], 'little') for i in range(0, len(data), 2)]


def random_code_point(rng, surrogates=False):
    r = rng.random()
    if r < 0.35:
        return rng.randint(1, 0x7F)
    if r < 0.55:
        return rng.randint(0x80, 0x7FF)
    if r < 0.85:
        while True:
            cp = rng.randint(0x800, 0xFFFF)
            if surrogates or not 0xD800 <= cp <= 0xDFFF:
                return cp
    return rng.randint(0x10000, 0x10FFFF)


def random_text(rng, surrogates=False):
    return ''.join(chr(random_code_point(rng, surrogates)) for _ in range(rng.randint(0, 12)))


def mutate_bytes(rng, data):
    data = bytearray(data)
    for _ in range(rng.randint(1, 3)):
        op = rng.random()
        if op < 0.3 and data:
            data[rng.randrange(len(data))] = rng.randint(0x80, 0xFF)
        elif op < 0.5:
            data.insert(rng.randint(0, len(data)), rng.randint(0x80, 0xFF))
        elif op < 0.7 and data:
            del data[rng.randint(0, len(data) - 1):]
        elif op < 0.85:
            # Over-long form of an ASCII letter or an encoded surrogate.
            seq = rng.choice([b'\xc1\x81', b'\xe0\x81\x81', b'\xed\xa0\x80', b'\xed\xbf\xbf',
                              b'\xf0\x80\x81\x81', b'\xf4\x90\x80\x80', b'\xf7\xbf\xbf\xbf'])
            pos = rng.randint(0, len(data))
            data[pos:pos] = seq
        else:
            data.insert(rng.randint(0, len(data)), rng.choice([0xC0, 0xE0, 0xF0, 0xF8, 0xFF]))
    return bytes(data)


def utf8_case(rng, kind, data):
    try:
        text = data.decode('utf-8')
    except UnicodeDecodeError:
        if not STRUCTURAL_UTF8.fullmatch(data):
            return 'FAIL'
        try:
            text = data.decode('utf-8', 'surrogatepass')
        except UnicodeDecodeError:
            return 'LENIENT'
    if kind == '8to16':
        return hexjoin(units16(text), 4)
    return hexjoin([ord(c) for c in text], 8)


def main():
    rng = random.Random(20240114)
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 400
    out = []
    for kind in ('8to16', '8to32'):
        for i in range(count):
            data = random_text(rng).encode('utf-8')
            if i % 2:
                data = mutate_bytes(rng, data)
            out.append('%s %s %s' % (kind, hexjoin(list(data), 2), utf8_case(rng, kind, data)))
    for kind in ('16to8', '16to32'):
        for i in range(count):
            units = units16(random_text(rng))
            if i % 2:
                for _ in range(rng.randint(1, 2)):
                    units.insert(rng.randint(0, len(units)), rng.randint(0xD800, 0xDFFF))
            data = b''.join(u.to_bytes(2, 'little') for u in units)
            try:
                text = data.decode('utf-16-le')
                if kind == '16to8':
                    expected = hexjoin(list(text.encode('utf-8')), 2)
                else:
                    expected = hexjoin([ord(c) for c in text], 8)
            except UnicodeDecodeError:
                expected = 'FAIL'
            out.append('%s %s %s' % (kind, hexjoin(units, 4), expected))
    for kind in ('32to16', '32to8'):
        for i in range(count):
            cps = [random_code_point(rng, surrogates=True) for _ in range(rng.randint(0, 12))]
            if i % 2:
                cps.insert(rng.randint(0, len(cps)), rng.choice([0x110000, 0x7FFFFFFF, 0xFFFFFFFF]))
            text = ''.join(chr(c) for c in cps if c <= 0x10FFFF)
            if kind == '32to16':
                expected = hexjoin(units16(text), 4)
            else:
                expected = hexjoin(list(text.encode('utf-8', 'surrogatepass')), 2)
            out.append('%s %s %s' % (kind, hexjoin(cps, 8), expected))
    print('\n'.join(out))


if __name__ == '__main__':
    main()
