// The text both generated ToUnicode maps share: the line writer, the registry taken from
// a font name and the fixed lines around the ranges.
#pragma once

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <string>

namespace PDF::CMapText {

class CLineWriter {
public:
    explicit CLineWriter(RUV::IBasicStream<unsigned char>* pStream);
    void Line(char const* sz);
    void Line(std::string const& s) { Line(s.c_str()); }
    // Flushes; false when any write failed.
    bool Finish();

private:
    RUV::CObjectPtr<RUV::CBufferedOutputStream> m_pOut;
    bool m_bOk = true;
};

// The font name in PDFDocEncoding, '?' for what it cannot hold, 255 bytes at most.
std::string Registry(unsigned short const* szName);

// From "/CIDInit" through "/CMapType 2 def".
void WritePrologue(CLineWriter& w, std::string const& registry);

// From "endcmap" to the closing "end"s.
void WriteEpilogue(CLineWriter& w);

} // namespace PDF::CMapText
