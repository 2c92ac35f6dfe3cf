#!/usr/bin/env python3
"""Writes the seed corpora of embedded_cmap_fuzz and cidfont_metrics_fuzz into
corpus/<target>/. embedded_cmap: an options byte, then CMap text. cidfont_metrics: an
options byte, the CIDToGIDMap length in units of 4 bytes (two bytes, high first), the
map data, then a CIDFont dictionary in PostScript syntax. Run from this folder; the seeds
are committed beside it."""
import os
import struct

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

CMAPS = {
    "ranges": (0x00, b"""/CIDInit /ProcSet findresource begin 12 dict begin begincmap
/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def /Supplement 6 def end def
/CMapName /Test-H def /CMapVersion 1.2 def /CMapType 1 def /WMode 0 def
1 begincodespacerange <0000> <FFFF> endcodespacerange
2 begincidrange <0000> <00FF> 65500 <8140> <817E> 633 endcidrange
3 begincidchar <41> 5 <41> 7 <0300> 70000 endcidchar
2 beginnotdefrange <00> <1F> 1 <10> <3F> 2 endnotdefrange
endcmap CMapName currentdict /CMap defineresource pop end end
"""),
    "usecmap": (0x05, b"/CMapName /V def /WMode 1 def /90ms-RKSJ-H usecmap 1 begincidchar <8141> 7887 endcidchar"),
    "badbase": (0x01, b"/Foo usecmap 1 begincidrange <20> <7E> 1 endcidrange"),
    "cycle": (0x02, b"/CMapName /X def 1 begincidrange <0000> <FFFF> 0 endcidrange"),
    # One- and two-byte ranges for the Identity ToUnicode map: CIDs claimed twice, CIDs that
    # would pass FFFF, a single code 0000, a high code below its low code.
    "identity": (0x00, b"""2 begincodespacerange <00> <7F> <8000> <FFFF> endcodespacerange
5 begincidrange <41> <5A> 100 <61> <7A> 110 <F0> <FF> 65530 <8140> <817E> 633 <8240> <8242> 640 endcidrange
4 begincidrange <9000> <9010> 65528 <0000> <0000> 7 <A050> <A040> 20 <00> <00> 9 endcidrange
"""),
    "identity_base": (0x05, b"/CMapName /V def /WMode 1 def /90ms-RKSJ-V usecmap 1 begincidrange <20> <7E> 1 endcidrange"),
    "mutual": (0x03, b"1 begincidrange <10> <05> 1 <0001> <0002 03> 9 endcidrange begincidchar <01>"),
}

def cidfont(options, gids, text):
    data = b"".join(struct.pack(">H", g) for g in gids)
    data += b"\0" * (-len(data) % 4)
    return (bytes([options]) + struct.pack(">H", len(data) // 4) + data + text)

FONTS = {
    "widths": cidfont(0x00, [], b"<< /DW 500 /W [1 [500 600] 5 10 700 10 20 500 12 14 600 0 [500] 0 [600]] >>"),
    "vertical": cidfont(0x03, [], b"<< /DW2 [900] /W2 [1 [-500 300 800] 10 20 -900 400 700 15 25 -1 2 3] >>"),
    "map": cidfont(0x04, [5, 65535, 0x1234, 7], b"<< /W [0 3 250] /CIDSystemInfo << /Ordering (Japan1) >> >>"),
    "wrap": cidfont(0x06, [1, 2, 3], b"<< /W [65534 [1 2 3 4] 20 10 300] /DW (x) >>"),
}


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, seed in seeds.items():
        if isinstance(seed, tuple):
            seed = bytes([seed[0]]) + seed[1]
        with open(os.path.join(folder, name), "wb") as f:
            f.write(seed)


write("embedded_cmap", CMAPS)
write("cidfont_metrics", FONTS)
