// Text showing and glyph widths of CContentGeneratorEx: strings of codes, TJ arrays,
// UTF-16 text through the font's encoding with fall-back characters, text split over the
// sub-fonts of a compound font, and measuring. Every string shown advances the tracked
// text matrix by the widths of its codes, so that the next text position is written
// relative to where the stream really is.
#include <rudadu/content/pdfcontentgenex.h>

#include <rudadu/font/pdfcompoundfont.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace PDF {

namespace {

// MeasureCodes treats this value like a negative answer, meaning the encoding has no CID for the
// code.
constexpr int kNoCode = 0xFFFF;
// Bullet, space and question mark, tried in this order. The first one the font can encode and the
// caller's rule accepts replaces a character that cannot be written.
constexpr unsigned short kReplacements[] = {0x2022, 0x0020, 0x003F};

// A negative count means the text ends at a zero unit, so pText must not be null then. A count of
// zero or more is taken as given, and zeros inside the text are kept as characters.
int TextLength(unsigned short const* pText, int nCount)
{
    if (nCount >= 0)
        return nCount;
    int n = 0;
    while (pText[n])
        ++n;
    return n;
}

// The font is dereferenced, so callers check it for null first. A font that yields no object
// counts as unlocked.
bool IsLocked(CFont* pFont)
{
    CObjectPtr const pObject(*pFont);
    return pObject && pObject->IsLocked();
}

// Moves the text matrix by an advance in text space along its x axis (or, vertically,
// its y axis).
void AdvanceMatrix(CTransformMatrix& m, double dAdvance, bool bVertical)
{
    // The advance is multiplied by the matrix axis, not added as it stands. With a = 2, b = 0 and
    // e = 10, a horizontal advance of 5 gives e = 20.
    if (bVertical) {
        m.e += dAdvance * m.c;
        m.f += dAdvance * m.d;
    } else {
        m.e += dAdvance * m.a;
        m.f += dAdvance * m.b;
    }
}

// The integer of a TJ adjustment, within the number limits of the output.
long long ClampAdjustment(double d, bool bPDFA1)
{
    // For PDF/A-1 output an adjustment of 40000 is cut to 32767, and one of -40000 to -32767.
    double const dLimit = bPDFA1 ? 32767.0 : 2147483647.0;
    // NaN is unequal to itself. It would pass both range checks below, and converting it to an
    // integer is undefined, so it becomes 0.
    if (!(d == d))
        return 0;
    if (d > dLimit)
        return static_cast<long long>(dLimit);
    if (d < -dLimit)
        return -static_cast<long long>(dLimit);
    return static_cast<long long>(d);
}

} // namespace

// --- Strings of codes --------------------------------------------------------------------------------

// The advance of a string of codes in the written state's font and text parameters;
// marks the used codes while the font's dictionary is locked.
static double MeasureCodes(CGraphicsState const& s, unsigned char const* p, int n)
{
    // The state must hold a font. Both callers return before this point when it has none.
    CFont* const pFont = s.m_pFont;
    bool const bLocked = IsLocked(pFont);
    // For an unlocked font the size stays 0 and pUsed stays null, which turns off both the marking
    // and the range checks tied to it.
    int const nUsed = bLocked ? pFont->GetCIDCount() : 0;
    unsigned char* const pUsed = nUsed > 0 ? pFont->GetCIDSet() : nullptr;
    double dAdvance = 0;
    if (s.m_bCIDFont) {
        CEncoding* const pEncoding = pFont->GetEncoding();
        int i = 0;
        while (i < n) {
            // Each code is tried as one byte first and as two bytes if that fails. For 81 40, when
            // GetCID1 does not map 0x81, GetCID2 is asked for 0x8140 and i moves by 2. Without an
            // encoding each byte is its own CID.
            int nCID = pEncoding ? pEncoding->GetCID1(p[i]) : p[i];
            bool bOneByte = true;
            // The encodings answer -1 for a code they do not map; 0xFFFF is taken alike.
            if (nCID < 0 || nCID == kNoCode) {
                nCID = kNoCode;
                // A lone unmapped byte at the end has no partner. It is measured as CID 0, and
                // bOneByte stays true so that i moves by one and does not pass n.
                if (i + 1 < n && pEncoding) {
                    nCID = pEncoding->GetCID2(static_cast<unsigned short>((p[i] << 8) | p[i + 1]));
                    bOneByte = false;
                }
                if (nCID < 0 || nCID == kNoCode)
                    nCID = 0;
            }
            // In PDF, word spacing belongs to the single-byte code 32, so a two-byte code that
            // leads to CID 32 gets none. The test reads p[i] and therefore has to come before i
            // moves on.
            bool const bSpace = bOneByte && p[i] == 32;
            i += bOneByte ? 1 : 2;
            if (pUsed) {
                // A CID beyond the used set is marked as CID 0 and also measured as CID 0, since
                // the width below is looked up with the changed value.
                if (nCID >= nUsed)
                    nCID = 0;
                pUsed[nCID] = 1;
            }
            double const dExtra = s.m_dCharSpacing + (bSpace ? s.m_dWordSpacing : 0);
            // Horizontal scaling does not touch vertical text. Horizontally, a width of 500 at
            // size 12 with character spacing 1 and scaling 0.5 gives (6 + 1) * 0.5 = 3.5.
            if (s.m_bVertical)
                dAdvance += pFont->GetW1(nCID) * 0.001 * s.m_dFontSize + dExtra;
            else
                dAdvance += (pFont->GetW0(nCID) * 0.001 * s.m_dFontSize + dExtra) * s.m_dHorizScaling;
        }
        return dAdvance;
    }
    // Simple fonts have one byte per code, so the table is indexed by the byte. Without a table
    // the glyph widths count as 0, but the spacing is still added.
    double const* const pWidths = pFont->GetWidths();
    for (int i = 0; i < n; ++i) {
        int c = p[i];
        bool bSpace = c == 32;
        if (pUsed) {
            // A code outside the used set is measured as code 0, and word spacing is dropped with
            // it, because the space test was made on the code before it was replaced.
            if (c >= nUsed) {
                c = 0;
                bSpace = false;
            }
            pUsed[c] = 1;
        }
        double const w = pWidths ? pWidths[c] : 0;
        // Simple font widths are scaled by the font's own m_dFontScale, where the composite branch
        // uses a fixed 0.001.
        dAdvance +=
            (w * s.m_dFontScale * s.m_dFontSize + s.m_dCharSpacing + (bSpace ? s.m_dWordSpacing : 0)) * s.m_dHorizScaling;
    }
    return dAdvance;
}

bool CContentGeneratorEx::ShowText(CString const& codes)
{
    // The flush comes first because the measuring below reads the font and spacing from m_written.
    UpdateGS(true, false);
    // Outside a text object no operator is written, yet the matrix below is still advanced.
    if (m_bInText)
        CContentGenerator::ShowText(codes);
    bool const bResult = HasStream();
    if (!m_written.m_pFont)
        return bResult;
    double const dAdvance = MeasureCodes(m_written, codes.GetData(), codes.GetLength());
    AdvanceMatrix(m_current.m_textMatrix, dAdvance, m_written.m_bVertical);
    // Showing text moves the viewer's position by itself. Both states get the same matrix so that
    // this move is not left standing as a difference between them.
    m_written.m_textMatrix = m_current.m_textMatrix;
    return bResult;
}

// Elements are strings or numbers. A kind that is neither string nor integer is read as a real
// number from m_dValue.
bool CContentGeneratorEx::ShowTextWithAdjustment(CContentOperand const* pElements, int nCount)
{
    UpdateGS(true, false);
    if (m_bInText) {
        // The array starts with a string and alternates strings and numbers, as readers
        // that pair each string with the adjustment after it expect.
        PutChar('[');
        bool bFirst = true;
        bool bAfterString = false;
        for (int i = 0; pElements && i < nCount; ++i) {
            CContentOperand const& e = pElements[i];
            if (e.m_iKind == CScanner::eTokenString) {
                // Two strings in a row get a zero adjustment between them, so (A) (B) 50 is
                // written as [(A)0(B)50].
                if (bAfterString)
                    PutChar('0');
                PutString(e.m_String);
                bAfterString = true;
            } else {
                // A number without a string before it gets an empty one, so 50 (A) is written as
                // [()50(A)], and a second number in a row is also preceded by ().
                if (bFirst || !bAfterString)
                    PutText("()");
                PutNumber(e.m_iKind == CScanner::eTokenInteger ? static_cast<double>(e.m_iValue) : e.m_dValue);
                bAfterString = false;
            }
            bFirst = false;
        }
        PutText("] TJ\n");
    }
    bool const bResult = HasStream();
    if (!m_written.m_pFont || !pElements)
        return bResult;
    CGraphicsState const& s = m_written;
    // A second pass over the same elements follows the position. It is separate from the writing,
    // so it also runs when no text object is open.
    for (int i = 0; i < nCount; ++i) {
        CContentOperand const& e = pElements[i];
        double dAdvance;
        double const dValue = e.m_iKind == CScanner::eTokenInteger ? static_cast<double>(e.m_iValue) : e.m_dValue;
        // Numbers in a TJ array are subtracted, in thousandths of the font size. An adjustment of
        // 250 at size 12 with scaling 1 moves the position by -3. Character and word spacing apply
        // to the strings alone.
        if (e.m_iKind == CScanner::eTokenString)
            dAdvance = MeasureCodes(s, e.m_String.GetData(), e.m_String.GetLength());
        else if (s.m_bVertical)
            dAdvance = -dValue * 0.001 * s.m_dFontSize;
        else
            dAdvance = -dValue * 0.001 * s.m_dFontSize * s.m_dHorizScaling;
        AdvanceMatrix(m_current.m_textMatrix, dAdvance, s.m_bVertical);
    }
    m_written.m_textMatrix = m_current.m_textMatrix;
    return bResult;
}

// --- Text through the font's encoding ----------------------------------------------------------------

namespace {

// What one font offers for encoding text, gathered once per call.
struct CFontAccess {
    // Borrowed like the other pointers here. The struct owns nothing and lives for one call.
    CFont* pFont = nullptr;
    bool bCID = false;
    CEncoding* pEncoding = nullptr;
    // When present it is asked instead of pEncoding. A failure here does not fall back to the
    // encoding.
    IToUnicode* pToUnicode = nullptr;
    bool bSymbolic = false;
    // Set by ShowText alone. GetWidths leaves it null, so measuring applies no glyph checks and
    // marks nothing.
    CFontProgram* pProgram = nullptr;
    // One byte per glyph, set to 1 when the glyph is used. While it is null, nGlyphs stays 0 and
    // AcceptCID skips its glyph limit.
    unsigned char* pGIDSet = nullptr;
    int nGlyphs = 0;
    // Code to glyph for the 256 codes of a simple font, 0xFFFF unmapped.
    uint16_t const* pCodeToGlyph = nullptr;
    unsigned char* pUsed = nullptr;
    int nUsed = 0;
    // True for PDF/A from part 2 on. Code 0 and glyph 0 are then refused, replaced where possible,
    // and left out of the output otherwise.
    bool bNotdefRule = false;

    int Encode(unsigned short u) const
    {
        return pToUnicode ? pToUnicode->Encode(u) : (pEncoding ? pEncoding->Encode(u) : -1);
    }
    int EncodeEx(unsigned short u) const
    {
        return pToUnicode ? pToUnicode->EncodeEx(u) : (pEncoding ? pEncoding->EncodeEx(u) : -1);
    }

    // Whether a code of a simple font can be written as it is.
    bool AcceptSimple(int c) const
    {
        // This refuses the -1 of a failed Encode as well as codes over one byte, and it keeps the
        // index into the 256-entry map below in range.
        if (c < 0 || c > 255)
            return false;
        if (c == 0)
            return !bNotdefRule;
        if (pCodeToGlyph) {
            int const g = pCodeToGlyph[c];
            // An unmapped code holds 0xFFFF and fails the glyph count test, so in a font of 300
            // glyphs it is refused like a glyph 300.
            return (g != 0 || !bNotdefRule) && g < nGlyphs;
        }
        return true;
    }
    // Whether a CID of a composite font can be written as it is.
    bool AcceptCID(int c) const
    {
        if (c < 0 || c > 0xFFFF)
            return false;
        // Here the CID is compared directly with the glyph count, so it is treated as a glyph
        // index of the program.
        if (pGIDSet && c >= nGlyphs)
            return false;
        return c != 0 || !bNotdefRule;
    }
    // The fall-back characters in order; 0 when the font has none of them.
    int Replace() const
    {
        for (unsigned short u : kReplacements) {
            int const c = EncodeEx(u);
            if (c != -1 && (bCID ? AcceptCID(c) : AcceptSimple(c)))
                return c;
        }
        // Zero is returned even under the notdef rule. ShowText then drops such codes while
        // writing the TJ array.
        return 0;
    }
};

} // namespace

// The code-to-glyph map of a simple font's program, kept for the last font asked.
static uint16_t const* CodeToGlyphMap(CFontAccess const& f, CFont*& pCachedFont, std::vector<uint16_t>& cache)
{
    // The size test matters because a failed attempt leaves the cache empty. Such a font is asked
    // again on the next call.
    if (pCachedFont == f.pFont && cache.size() == 256)
        return cache.data();
    // The old entry is dropped before the program is asked, so a failure cannot leave another
    // font's map behind.
    pCachedFont = nullptr;
    cache.clear();
    char const* const* pNames = f.pEncoding ? f.pEncoding->GetEncoding() : nullptr;
    if (!f.pProgram->OnGetCIDToGIDMap(256, f.bSymbolic, pNames) || !f.pProgram->m_pCIDToGIDMap)
        return nullptr;
    // The map is ours to take: copy it and give the program's buffer back.
    int const n = std::min(f.pProgram->m_nCIDToGIDMap > 0 ? f.pProgram->m_nCIDToGIDMap : 256, 256);
    // A program map shorter than 256 entries leaves the remaining codes at 0xFFFF, which means
    // unmapped.
    cache.assign(256, 0xFFFF);
    std::memcpy(cache.data(), f.pProgram->m_pCIDToGIDMap, static_cast<size_t>(n) * sizeof(uint16_t));
    std::free(f.pProgram->m_pCIDToGIDMap);
    // The pointer and count are reset together with the free, so that the program does not keep a
    // pointer to released memory.
    f.pProgram->m_pCIDToGIDMap = nullptr;
    f.pProgram->m_nCIDToGIDMap = 0;
    pCachedFont = f.pFont;
    return cache.data();
}

// pAdvances, if given, holds the wanted advance of each input character; null asks for the font's
// own widths. False is also returned when text was written but some characters were replaced or
// dropped.
bool CContentGeneratorEx::ShowText(unsigned short const* pText, double const* pAdvances, int nCount, bool bUnicode)
{
    if (!pText)
        return false;
    int const n = TextLength(pText, nCount);
    UpdateGS(true, false);
    // Empty text succeeds even without a font, after the pending state has been flushed.
    if (n == 0)
        return true;
    CGraphicsState const& s = m_written;
    if (!s.m_pFont)
        return false;

    CFontAccess f;
    f.pFont = s.m_pFont;
    f.bCID = s.m_bCIDFont;
    f.pEncoding = f.pFont->GetEncoding();
    f.pToUnicode = f.pFont->GetToUnicode();
    f.bSymbolic = f.pFont->IsSymbolic();
    if (CFontDescriptor* pDescriptor = f.pFont->GetFontDescriptor())
        f.pProgram = pDescriptor->GetOwnFontProgram(f.pFont); // glyphs are marked in it
    if (f.pProgram) {
        f.pGIDSet = f.pProgram->GetGIDSet();
        if (f.pGIDSet) {
            f.nGlyphs = f.pProgram->OnGetGlyphCount();
            if (!f.bCID)
                f.pCodeToGlyph = CodeToGlyphMap(f, m_pGlyphMapFont, m_glyphMap);
        }
    }
    // Used codes are marked here for simple fonts. Composite fonts are marked through the glyph
    // set in the loop.
    if (!f.bCID && IsLocked(f.pFont)) {
        f.nUsed = f.pFont->GetCIDCount();
        f.pUsed = f.nUsed > 0 ? f.pFont->GetCIDSet() : nullptr;
    }
    f.bNotdefRule = m_compliance.IsPDFA() && m_compliance.GetPDFAPart() > 1;
    uint16_t const* const pGIDToUnicode =
        (!f.bCID && !bUnicode && f.pProgram) ? f.pProgram->OnGetGIDToUnicodeMap() : nullptr;
    bool const bIdentity = f.pEncoding && f.pEncoding->IsIdentity();
    int const nCodeLength = f.pEncoding ? f.pEncoding->GetCodeLength() : 1;

    // m_widths is sized for the whole text, while the other three buffers grow with each code
    // kept. Dropped characters leave unused zeros at the end of m_widths.
    m_widths.assign(static_cast<size_t>(n), 0.0);
    m_targets.clear();
    m_codes.clear();
    m_bytes.clear();
    bool bResult = true;
    // Wanted advances need a TJ array for their adjustments. Without them a plain Tj is enough
    // unless a code 0 turns up below.
    bool bTJ = pAdvances != nullptr;
    double dTotalH = 0, dTotalV = 0;
    size_t nSlot = 0;

    for (int i = 0; i < n; ++i) {
        unsigned short const v = pText[i];
        int nCode;
        if (!f.bCID) {
            int c = v;
            if (bUnicode)
                c = f.Encode(v);
            else if (pGIDToUnicode && v < f.nGlyphs)
                c = pGIDToUnicode[v];
            if (!f.AcceptSimple(c)) {
                c = f.Replace();
                bResult = false;
            }
            if (f.pGIDSet && f.pCodeToGlyph) {
                int const g = f.pCodeToGlyph[c];
                // A glyph the program does not have turns the code into 0 and marks glyph 0, so
                // the marks agree with the bytes written.
                if (g < f.nGlyphs) {
                    f.pGIDSet[g] = 1;
                } else {
                    f.pGIDSet[0] = 1;
                    c = 0;
                }
            }
            if (f.pUsed) {
                if (c < f.nUsed) {
                    f.pUsed[c] = 1;
                } else {
                    f.pUsed[0] = 1;
                    c = 0;
                }
            }
            nCode = c;
            m_bytes.push_back(static_cast<unsigned char>(c));
        } else {
            int c = v;
            if (bUnicode) {
                c = f.Encode(v);
                // Symbolic fonts often keep their characters at 0xF000 and up, so 0x41 is tried
                // again as 0xF041.
                if (c < 0 && f.bSymbolic)
                    c = f.Encode(static_cast<unsigned short>(v + 0xF000));
            }
            if (c < 0 || c > 0xFFFF) {
                c = f.Replace();
                bResult = false;
            } else if (f.pGIDSet && c >= f.nGlyphs) {
                // A CID past the last glyph becomes 0 or, under the notdef rule, a fall-back
                // character. Both cases make the result false.
                c = f.bNotdefRule ? f.Replace() : 0;
                bResult = false;
            } else if (c == 0 && f.bNotdefRule) {
                c = f.Replace();
                bResult = false;
            }
            if (f.pGIDSet) {
                if (c < f.nGlyphs) {
                    f.pGIDSet[c] = 1;
                } else {
                    f.pGIDSet[0] = 1;
                    c = 0;
                }
            }
            nCode = c;
            // Remembered so that a code for which the encoding gives no bytes can be recognised
            // below.
            size_t const nBefore = m_bytes.size();
            if (bIdentity) {
                // The high byte goes first: CID 0x1234 becomes 12 34. With one-byte codes the low
                // byte alone is written.
                if (nCodeLength == 2)
                    m_bytes.push_back(static_cast<unsigned char>(c >> 8));
                m_bytes.push_back(static_cast<unsigned char>(c));
            } else if (f.pEncoding) {
                unsigned char buffer[4] = {};
                int const nBytes = f.pEncoding->GetCharCode(static_cast<unsigned short>(c), buffer);
                // The encoding gives a two-byte code as a host-order value.
                if (nBytes == 2) {
                    uint16_t w;
                    std::memcpy(&w, buffer, sizeof w);
                    m_bytes.push_back(static_cast<unsigned char>(w >> 8));
                    m_bytes.push_back(static_cast<unsigned char>(w));
                } else if (nBytes == 1) {
                    m_bytes.push_back(buffer[0]);
                }
            }
            // A character without bytes is dropped before any width, target or code is stored, so
            // slot k means the same character in all three lists.
            if (m_bytes.size() == nBefore) {
                bResult = false;
                continue;
            }
        }
        if (nCode == 0)
            bTJ = true;
        // The width of the code in the written state.
        bool const bOneByte = !f.bCID || (m_bytes.size() - (m_codes.empty() ? 0 : m_codes.back().nEnd)) == 1;
        // The length of this code is the byte count minus the end of the previous one, so the test
        // must run before the code is pushed. With a previous end of 4 and 6 bytes now, it is a
        // two-byte code and gets no word spacing.
        bool const bSpace = f.bCID ? (bOneByte && nCode == 32) : nCode == 32;
        double const dExtra = s.m_dCharSpacing + (bSpace ? s.m_dWordSpacing : 0);
        double w;
        if (f.bCID && s.m_bVertical) {
            w = f.pFont->GetW1(nCode) * 0.001 * s.m_dFontSize + dExtra;
            dTotalV += w;
        } else {
            double const dGlyph = f.bCID ? f.pFont->GetW0(nCode) * 0.001 : f.pFont->GetW0(nCode) * s.m_dFontScale;
            w = (dGlyph * s.m_dFontSize + dExtra) * s.m_dHorizScaling;
            dTotalH += w;
        }
        m_widths[nSlot] = w;
        // The target is taken by input position i, the width by slot. The two differ once a
        // character has been dropped.
        m_targets.push_back(pAdvances ? pAdvances[i] : w);
        // The end offset is enough to find the bytes of a code, since it starts where the one
        // before it ends.
        m_codes.push_back({nCode, m_bytes.size()});
        ++nSlot;
    }

    bool const bVertical = f.bCID && s.m_bVertical;
    // With no adjustments to make, all bytes go out as one string and the position moves by the
    // sum of the widths.
    if (!bTJ) {
        if (m_bInText && !m_bytes.empty()) {
            CString text;
            text.Copy(m_bytes.data(), m_bytes.size());
            PutString(text);
            PutText(" Tj\n");
        }
        AdvanceMatrix(m_current.m_textMatrix, bVertical ? dTotalV : dTotalH, bVertical);
        m_written.m_textMatrix = m_current.m_textMatrix;
        return bResult;
    }

    // TJ: write the codes and, where the measured position falls behind or ahead of the
    // wanted one by a thousandth of the font size or more, an adjustment.
    double const dScale = bVertical ? s.m_dFontSize : s.m_dFontSize * s.m_dHorizScaling;
    // A zero font size or scaling would divide by zero. The factor 0 makes every computed
    // adjustment 0 instead.
    double const dFactor = dScale != 0 ? 1.0 / dScale : 0.0;
    // dMeasured is where the stream stands, dTarget where it should stand, both counted from the
    // start of the text.
    double dMeasured = 0, dTarget = 0;
    // The bytes from nPendingStart up to nPendingEnd are collected but not yet written. Codes join
    // this range until an adjustment is needed.
    size_t nPendingStart = 0, nPendingEnd = 0;
    bool const bWrite = m_bInText;
    if (bWrite)
        PutChar('[');
    // With no string to write before a skipped run, a space keeps its number apart from the number
    // written before it.
    auto flushPending = [&](bool bSkipped) {
        if (nPendingEnd > nPendingStart) {
            CString text;
            text.Copy(m_bytes.data() + nPendingStart, nPendingEnd - nPendingStart);
            PutString(text);
        } else if (bSkipped)
            PutChar(' ');
    };
    size_t nStart = 0;
    for (size_t k = 0; k < m_codes.size();) {
        bool bSkipped = false;
        if (m_codes[k].nCode == 0 && f.bNotdefRule) {
            // A run of notdef codes is left out; its width becomes one adjustment.
            while (k < m_codes.size() && m_codes[k].nCode == 0) {
                // Left-out codes move the target but not the measured position, as the viewer
                // never sees them. Moving nStart past them keeps their bytes out of the next
                // string.
                dTarget += m_targets[k];
                nStart = m_codes[k].nEnd;
                ++k;
            }
            bSkipped = true;
        } else {
            if (nPendingEnd == nPendingStart)
                nPendingStart = nStart;
            nPendingEnd = m_codes[k].nEnd;
            nStart = m_codes[k].nEnd;
            dMeasured += m_widths[k];
            dTarget += m_targets[k];
            ++k;
        }
        // At size 10 and scaling 1, a width of 5 with a target of 5.5 gives (5 - 5.5) * 0.1 * 1000
        // = -50. The viewer subtracts it and so moves on by 0.5.
        long long const nAdjust = ClampAdjustment(std::round((dMeasured - dTarget) * dFactor * 1000), m_bPDFA1);
        // After a left-out run even an adjustment of 0 is written. The pending range has to end
        // here, or the next code would extend it across the bytes that were left out.
        if (nAdjust != 0 || bSkipped) {
            if (bWrite) {
                flushPending(bSkipped);
                char buffer[24];
                // to_chars writes no terminating zero, so it is added by hand. The longest 64-bit
                // integer takes 20 characters, which leaves room for it in the buffer.
                auto const r = std::to_chars(buffer, buffer + sizeof buffer, nAdjust);
                *r.ptr = 0;
                PutText(buffer);
            }
            nPendingStart = nPendingEnd = nStart;
            // The stream is now where the adjustment put it; what the integer could not
            // express stays in the difference and is made up later.
            dMeasured -= static_cast<double>(nAdjust) * 0.001 * dScale;
        }
    }
    if (bWrite) {
        flushPending(false);
        PutText("] TJ\n");
    }
    // The matrix moves by the measured position, adjustments included, rather than by the target,
    // because the two can differ by what rounding or clamping left over.
    AdvanceMatrix(m_current.m_textMatrix, dMeasured, bVertical);
    m_written.m_textMatrix = m_current.m_textMatrix;
    return bResult;
}

// --- Compound fonts ----------------------------------------------------------------------------------

namespace {

// Cuts a text into runs of one code page each and hands them on in order.
template <class TRun>
bool ForEachCodePageRun(CCompoundFont& compound, int nStartPage, unsigned short const* pText, int n, TRun const& run)
{
    bool const bPDFA1 = compound.m_compliance.IsPDFA() && compound.m_compliance.GetPDFAPart() == 1;
    bool bResult = true;
    // Starting with the font's own page lets leading spaces and ASCII stay with it when that page
    // is above 0.
    int nRunPage = nStartPage;
    int nRunStart = 0;
    for (int i = 0; i < n; ++i) {
        unsigned short const c = pText[i];
        // Spaces and ASCII stay with the text around them.
        if ((nRunPage != 0 && c == 0x20) || (nRunPage > 0 && c <= 0x7F))
            continue;
        int const nPage = GetCodePageOfChar(c, compound.m_nCodePageBits, bPDFA1);
        if (nPage == nRunPage)
            continue;
        // The length test avoids an empty run when the first character already changes the page.
        // With pages P, P, space, Q and start page P, the runs are 0 to 2 for P and 3 for Q. A
        // failed run does not stop the later ones.
        if (i > nRunStart && !run(nRunPage, nRunStart, i - nRunStart))
            bResult = false;
        nRunPage = nPage;
        nRunStart = i;
    }
    if (n > nRunStart && !run(nRunPage, nRunStart, n - nRunStart))
        bResult = false;
    return bResult;
}

} // namespace

bool CContentGeneratorEx::ShowTextEx(unsigned short const* pText, double const* pAdvances, int nCount, bool bUnicode)
{
    // The font comes from m_current, since a newly set font may not have been written yet.
    CFont* const pFont = m_current.m_pFont;
    CCompoundFont* const pCompound = pFont ? pFont->GetCompoundFont() : nullptr;
    if (!pCompound || !pText)
        return ShowText(pText, pAdvances, nCount, bUnicode);
    // Held for the call: the sub-fonts keep it alive, and the font may change on the way.
    RUV::CObjectPtr<CCompoundFont> const pHold(pCompound);
    int const n = TextLength(pText, nCount);
    // Empty text makes no runs, so ShowText is called directly to have the pending state flushed
    // all the same.
    if (n == 0)
        return ShowText(pText, pAdvances, 0, bUnicode);
    // Each run selects its sub-font and is shown with its own slice of the advances. Without a
    // sub-font for the page, the run is still shown in the font set before and the result is
    // false. The font is not set back afterwards.
    return ForEachCodePageRun(*pCompound, pFont->GetCompoundKey(), pText, n, [&](int nPage, int nStart, int nLength) {
        bool bOk = true;
        if (CFont* pSub = pCompound->GetFont(nPage))
            SetFont(pSub);
        else
            bOk = false;
        if (!ShowText(pText + nStart, pAdvances ? pAdvances + nStart : nullptr, nLength, bUnicode))
            bOk = false;
        return bOk;
    });
}

// --- Measuring ---------------------------------------------------------------------------------------

bool CContentGeneratorEx::GetWidths(unsigned short const* pText, int nCount, bool bUnicode, std::vector<double>& widths)
{
    // Cleared before the checks, so a failed call leaves no widths of an earlier text.
    widths.clear();
    if (!pText)
        return false;
    int const n = TextLength(pText, nCount);
    // Measuring uses the settings as they are now, including ones not yet written, and does not
    // flush them.
    CGraphicsState const& s = m_current;
    if (!s.m_pFont)
        return n == 0;
    CFontAccess f;
    f.pFont = s.m_pFont;
    f.bCID = s.m_bCIDFont;
    f.pEncoding = f.pFont->GetEncoding();
    f.pToUnicode = f.pFont->GetToUnicode();
    f.bSymbolic = bUnicode && f.bCID && f.pFont->IsSymbolic();
    f.bNotdefRule = m_compliance.IsPDFA() && m_compliance.GetPDFAPart() > 1;
    // Here a fall-back is taken when it is encodable and not notdef under the rule.
    auto replace = [&f]() {
        // A code above 255 can come back from here for a simple font. The range check after the
        // call turns it into 0.
        int c = -1;
        for (unsigned short u : kReplacements) {
            c = f.EncodeEx(u);
            if (c != -1 && (c != 0 || !f.bNotdefRule))
                return c;
        }
        return 0;
    };
    double const* const pWidths = f.bCID ? nullptr : f.pFont->GetWidths();
    widths.reserve(static_cast<size_t>(n));
    bool bResult = true;
    for (int i = 0; i < n; ++i) {
        unsigned short const v = pText[i];
        int c = v;
        if (bUnicode) {
            c = f.Encode(v);
            if (c < 0 && f.bSymbolic)
                c = f.Encode(static_cast<unsigned short>(v + 0xF000));
        }
        // A character that cannot be encoded makes the result false. A code 0 replaced under the
        // notdef rule does not, whereas ShowText reports that case too.
        if (c < 0 || (!f.bCID && c > 255) || c > 0xFFFF) {
            bResult = false;
            c = replace();
        } else if (c == 0 && f.bNotdefRule) {
            c = replace();
        }
        if (!f.bCID && (c < 0 || c > 255))
            c = 0;
        double w;
        if (f.bCID) {
            // For Unicode text the character itself decides on word spacing, otherwise the code
            // does.
            bool const bSpace = bUnicode ? v == 0x20 : c == 32;
            double const dExtra = s.m_dCharSpacing + (bSpace ? s.m_dWordSpacing : 0);
            if (s.m_bVertical)
                w = f.pFont->GetW1(c) * 0.001 * s.m_dFontSize + dExtra;
            else
                w = (f.pFont->GetW0(c) * 0.001 * s.m_dFontSize + dExtra) * s.m_dHorizScaling;
        } else {
            double const dGlyph = pWidths ? pWidths[c] : 0;
            w = (dGlyph * s.m_dFontScale * s.m_dFontSize + s.m_dCharSpacing + (c == 32 ? s.m_dWordSpacing : 0)) *
                s.m_dHorizScaling;
        }
        // One width is added per input character, replaced ones included, so widths[i] belongs to
        // pText[i].
        widths.push_back(w);
    }
    return bResult;
}

bool CContentGeneratorEx::GetWidthsEx(unsigned short const* pText, int nCount, bool bUnicode,
                                      std::vector<double>& widths)
{
    CFont* const pFont = m_current.m_pFont;
    CCompoundFont* const pCompound = pFont ? pFont->GetCompoundFont() : nullptr;
    if (!pCompound || !pText)
        return GetWidths(pText, nCount, bUnicode, widths);
    RUV::CObjectPtr<CCompoundFont> const pHold(pCompound);
    widths.clear();
    int const n = TextLength(pText, nCount);
    // GetWidths clears the vector it fills, so each run is measured into this one and then
    // appended. Passing widths itself would lose the earlier runs.
    std::vector<double> run;
    bool const bResult =
        ForEachCodePageRun(*pCompound, pFont->GetCompoundKey(), pText, n, [&](int nPage, int nStart, int nLength) {
            bool bOk = true;
            if (CFont* pSub = pCompound->GetFont(nPage))
                SetFont(pSub);
            else
                bOk = false;
            // A run whose page has no sub-font is measured with the font set before it, so the
            // list still covers each character.
            if (!GetWidths(pText + nStart, nLength, bUnicode, run))
                bOk = false;
            widths.insert(widths.end(), run.begin(), run.end());
            return bOk;
        });
    // Measuring leaves the state as it was.
    SetFont(pFont);
    return bResult;
}

double CContentGeneratorEx::GetWidthEx(unsigned short const* pText, int nCount, bool bUnicode)
{
    // The count is tested before pText[0] is read, so an explicit count of 0 does not touch the
    // text.
    if (!pText || nCount == 0 || (nCount < 0 && !pText[0]))
        return 0;
    // The result is ignored, so characters that cannot be encoded count with the width of their
    // replacement. m_measure is a member whose storage is used again by later calls.
    GetWidthsEx(pText, nCount, bUnicode, m_measure);
    double d = 0;
    for (double w : m_measure)
        d += w;
    return d;
}

} // namespace PDF
