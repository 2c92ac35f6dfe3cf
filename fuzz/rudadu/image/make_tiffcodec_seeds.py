#!/usr/bin/python3
"""Writes the seed corpus of pdfcodectiff_fuzz into corpus/pdfcodectiff/: small TIFF files
of the codec tests' fixtures (libtiff's tiffcp makes them: every compression and layout)
and their AFP and IOCA files, each behind a mode byte. Run from this folder; the seeds are
committed beside it."""
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPT = os.path.join(HERE, '..', '..', 'rudadu', 'tests', 'pdfcodectiff_fixtures.py')

TIFFS = {
    'bw-minwhite-g4': 0x00, 'bw-minwhite-g3': 0x18, 'bw-minblack-g32d': 0x30, 'bw-minwhite-g4lsb': 0x00,
    'gray4-lzw': 0x04, 'gray8-jpeg': 0x03, 'gray8-minwhite-lzw2': 0x10, 'gray16-zip2': 0x10,
    'graya8-packbits': 0x48, 'rgb8-tiles': 0x28, 'rgb8-planar': 0x00, 'rgb8-jpegycc': 0x63,
    'rgba8-strips': 0x68, 'rgb16-bigendian': 0x00, 'pal4-none': 0x88, 'pal8-lzw': 0xA0,
    'cmyk8-jpeg': 0x00, 'cmyk8-planar': 0xC0, 'xray-dental': 0x10, 'rgb8-lzma': 0x00,
}
PRINT = {
    'ioca.ioca': [0x02, 0x20], 'afp-cc.afp': [0x01, 0x00], 'afp-nocc.afp': [0x01],
    'afp-two.afp': [0x00], 'afp-skip.afp': [0x01], 'afp-raw.afp': [0x08], 'ioca-truncated.ioca': [0x02],
}


def main():
    out = os.path.join(HERE, 'corpus', 'pdfcodectiff')
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp()
    try:
        subprocess.run(['/usr/bin/python3', SCRIPT, 'tiffs', work], check=True)
        g4 = os.path.join(work, 'g4.tif')
        g4b = os.path.join(work, 'g4b.tif')
        subprocess.run(['tiffcp', '-c', 'g4', '-r', '100000', os.path.join(work, 'bw-minwhite.tif'), g4], check=True)
        subprocess.run(['tiffcp', '-c', 'g4', '-r', '100000', os.path.join(work, 'bw-second.tif'), g4b], check=True)
        subprocess.run(['/usr/bin/python3', SCRIPT, 'print', os.path.join(work, 'print'), g4, g4b], check=True)
        for name, mode in TIFFS.items():
            with open(os.path.join(work, name + '.tif'), 'rb') as f:
                data = f.read()
            with open(os.path.join(out, name), 'wb') as f:
                f.write(bytes((mode,)) + data)
        for name, modes in PRINT.items():
            with open(os.path.join(work, 'print', name), 'rb') as f:
                data = f.read()
            for mode in modes:
                with open(os.path.join(out, '%s-%02x' % (name.replace('.', '-'), mode)), 'wb') as f:
                    f.write(bytes((mode,)) + data)
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
