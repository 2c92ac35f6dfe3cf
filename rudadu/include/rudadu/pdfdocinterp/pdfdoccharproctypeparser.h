// Reads a Type 3 glyph procedure to learn what kind of glyph it is, painting nothing:
// coloured (d0) or an uncoloured shape (d1), its advance and, for d1, its box. It also
// notes colour, shading and XObject operators, so that a d0 glyph that never sets a
// colour can be treated like a shape.
#pragma once

#include <rudadu/content/pdfcontent.h>

#include <duzuru/core/ruvgraphics.h>

#include <cstdint>

namespace RUV {
template <class T>
class IBasicStream;
}

namespace PDFDOC {

class CCharProcTypeParser : public PDF::CContentParserBase {
public:
    CCharProcTypeParser(PDF::CDocument* pDocument, RUV::IBasicStream<unsigned char>* pGlyphProcedure);
    ~CCharProcTypeParser() override;

    // False when the parse aborts or the procedure has no d0 or d1 (the outputs are then
    // untouched). The box comes in as the default and stays for d0; d1 sets it. With the
    // option bit 4 a d0 glyph that used no colour, shading or XObject reads as a shape.
    bool ParseContent(bool& bColoured, double& dWidth, RUV::CRect& box, uint32_t option);

    int OnOperator(PDF::CScanner::TToken token) override;

private:
    double m_dWidth = 0;
    RUV::CRect m_Box;
    bool m_bGlyphOperator = false;
    bool m_bColoured = false;
    bool m_bColourUsed = false;
};

} // namespace PDFDOC
