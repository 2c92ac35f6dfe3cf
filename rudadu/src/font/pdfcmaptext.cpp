/*
 * Builds the text of a generated ToUnicode CMap, apart from its ranges. A caller makes a
 * CLineWriter over the target stream, takes the registry from the font name, calls WritePrologue,
 * writes its own codespace and range lines, then calls WriteEpilogue and last Finish. The writer
 * buffers its output and keeps one success flag that stays false once a line has failed, so a
 * single check of Finish covers all lines.
 */
#include "pdfcmaptext.h"

#include <rudadu/font/pdfencoding.h>
#include <rudadu/syntax/pdfstring.h>

#include <cstdio>
#include <cstring>

namespace PDF::CMapText {

namespace {

// The text inside "( )": parentheses and backslashes escaped, bytes outside the printable
// range as octal escapes, so that a font name cannot end the string early.
std::string EscapeString(std::string const& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7E) {
            // Three octal digits are written even for small values, so a digit that follows in the
            // text is not read as part of the escape: byte 0x07 becomes \007.
            char sz[8];
            std::snprintf(sz, sizeof sz, "\\%03o", c);
            out += sz;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

CLineWriter::CLineWriter(RUV::IBasicStream<unsigned char>* pStream) : m_pOut(new RUV::CBufferedOutputStream(pStream)) {}

void CLineWriter::Line(char const* sz)
{
    bool const bText = m_pOut->WriteAll(reinterpret_cast<unsigned char const*>(sz), std::strlen(sz));
    bool const bEnd = m_pOut->WriteChar('\n');
    m_bOk = m_bOk && bText && bEnd;
}

bool CLineWriter::Finish()
{
    // Flush stands first in the expression, so buffered text goes out even after a failed line.
    return m_pOut->Flush() && m_bOk;
}

std::string Registry(unsigned short const* szName)
{
    std::string registry;
    for (unsigned short const* p = szName; p && *p && registry.size() < 255; ++p) {
        int const c = CEncoding::m_pdfdoc.Encode(*p);
        registry += c > 0 && c < 256 ? static_cast<char>(c) : '?';
    }
    return registry;
}

void WritePrologue(CLineWriter& w, std::string const& registry)
{
    char szCMapName[256];
    if (CName::WritePSName(szCMapName, sizeof szCMapName, registry.c_str()) == 0)
        std::strcpy(szCMapName, "/");
    w.Line("/CIDInit /ProcSet findresource begin");
    w.Line("12 dict begin");
    w.Line("begincmap");
    w.Line("/CIDSystemInfo << /Registry (" + EscapeString(registry) + ") /Ordering (UCS) /Supplement 0 >> def");
    w.Line(std::string("/CMapName ") + szCMapName + " def");
    w.Line("/CMapType 2 def");
}

void WriteEpilogue(CLineWriter& w)
{
    w.Line("endcmap CMapName");
    w.Line("currentdict /CMap defineresource pop");
    // Two dictionaries are open here: the 12-entry one and the procedure set from findresource.
    w.Line("end");
    w.Line("end");
}

} // namespace PDF::CMapText
