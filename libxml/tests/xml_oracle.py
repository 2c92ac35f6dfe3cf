#!/usr/bin/env python3
"""Independent reading of XML files for the tests, with python3's xml.etree (expat).

  same A B    exit 0 when A and B hold the same content: the canonical form (C14N 2.0,
              comments kept) after dropping text that is only white space between
              elements, which indenting adds
  nssame A B  the same with prefixes rewritten, so only namespace URIs count
  tree A      prints the element tree: names in {uri}local form, sorted attributes,
              text and tail, one element per line
  wf A        exit 0 when A is well-formed
"""
import sys
import xml.etree.ElementTree as ET


def canon(path, rewrite):
    parser = ET.XMLParser(target=ET.TreeBuilder(insert_comments=True, insert_pis=True))
    root = ET.parse(path, parser).getroot()
    for e in root.iter():
        if e.text is not None and not e.text.strip() and len(e):
            e.text = None
        if e.tail is not None and not e.tail.strip():
            e.tail = None
    data = ET.tostring(root, encoding="unicode")
    return ET.canonicalize(xml_data=data, with_comments=True, rewrite_prefixes=rewrite)


def tree(path):
    lines = []

    def walk(e, depth):
        attrs = " ".join(f"{k}={ascii(v)}" for k, v in sorted(e.attrib.items()))
        lines.append(f"{'  ' * depth}{e.tag} [{attrs}] text={ascii(e.text)} tail={ascii(e.tail)}")
        for c in e:
            walk(c, depth + 1)

    walk(ET.parse(path).getroot(), 0)
    return "\n".join(lines)


def main():
    mode = sys.argv[1]
    try:
        if mode in ("same", "nssame"):
            a = canon(sys.argv[2], mode == "nssame")
            b = canon(sys.argv[3], mode == "nssame")
            if a != b:
                print("first:\n" + a + "\nsecond:\n" + b)
                return 1
            return 0
        if mode == "tree":
            print(tree(sys.argv[2]))
            return 0
        if mode == "wf":
            ET.parse(sys.argv[2])
            return 0
    except ET.ParseError as error:
        print(f"not well-formed: {error}")
        return 2
    print("unknown mode " + mode)
    return 3


if __name__ == "__main__":
    sys.exit(main())
