// Text runs made from a graphics state: the state's matrices and text parameters, and
// the characters of shown codes appended while the state's text matrix moves on.
#include <rudadu/font/pdftext.h>

#include <rudadu/content/pdfcontentstate.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>

namespace PDF {

CText::CText(CGraphicsState const& gs)
    : m_ctm(gs.m_ctm), m_textMatrix(gs.m_textMatrix), m_dFontSize(gs.m_dFontSize),
      m_dHorizScaling(gs.m_dHorizScaling), m_dRise(gs.m_dRise), m_pFont(gs.m_pFont), m_bVertical(gs.m_bVertical),
      m_dCharSpacing(gs.m_dCharSpacing), m_dWordSpacing(gs.m_dWordSpacing), m_dLeading(gs.m_dLeading)
{
}

// Returns false only when there is no encoding to decode with. A character that Append refuses
// ends the run, with the text matrix still standing before it.
bool CText::Add(CGraphicsState& gs, unsigned char const* pCodes, int nLength)
{
    CFont* pFont = gs.m_pFont;
    CEncoding* pEncoding = pFont ? pFont->GetEncoding() : nullptr;
    if (!pEncoding)
        return false;
    IToUnicode* pMap = pFont->GetToUnicode();
    double const size = gs.m_dFontSize;
    double const Tc = gs.m_dCharSpacing;
    double const Tw = gs.m_dWordSpacing;
    double const Th = gs.m_dHorizScaling;
    bool const bVertical = gs.m_bVertical;
    CTransformMatrix& tm = gs.m_textMatrix;
    for (int i = 0; pCodes && i < nLength; ++i) {
        unsigned const k = pCodes[i];
        int nCode = static_cast<int>(k);
        bool bSpace = false;
        double w;
        if (gs.m_bCIDFont) {
            int cid = pEncoding->GetCID1(static_cast<unsigned short>(k));
            if (cid == 0xFFFF || cid < 0) {
                // No CID for the single byte, so it leads a two-byte code: 0x12 then 0x34 gives
                // 0x1234, while 0x12 as the last byte gives 0x1200. A code still unknown becomes
                // CID 0.
                unsigned code = k * 256;
                if (i + 1 < nLength)
                    code += pCodes[++i];
                cid = pEncoding->GetCID2(static_cast<unsigned short>(code));
                if (cid == 0xFFFF || cid < 0)
                    cid = 0;
            } else {
                // Word spacing belongs to the single-byte code 32 only, so a two-byte code never
                // sets bSpace.
                bSpace = k == 32;
            }
            nCode = cid;
            w = 0.001 * (bVertical ? pFont->GetW1(cid) : pFont->GetW0(cid)) * size;
        } else {
            bSpace = k == 32;
            w = gs.m_dFontScale * pFont->GetW0(nCode) * size;
        }
        unsigned short unicode[2] = {0, 0};
        unsigned short ch = static_cast<unsigned short>(nCode);
        // Only a mapping to exactly one unit replaces the code; otherwise ch keeps the code or
        // CID.
        if (pMap && pMap->GetUnicodes(static_cast<unsigned short>(nCode), unicode, 2) == 1)
            ch = unicode[0];
        double adv = w + Tc + (bSpace ? Tw : 0);
        if (!bVertical) {
            // With w 6, character spacing 1 and scaling 0.5, the glyph is 3 wide and the pen moves
            // 3.5. Vertical writing is not scaled.
            w *= Th;
            adv *= Th;
        }
        if (!Append(ch, w, adv))
            return true;
        if (bVertical) {
            // Steps adv along the text y axis, leaving gs ready for the next string.
            tm.e += adv * tm.c;
            tm.f += adv * tm.d;
        } else {
            tm.e += adv * tm.a;
            tm.f += adv * tm.b;
        }
    }
    return true;
}

} // namespace PDF
