// The CFF writer: DICT regeneration, the layout of every structure behind the global
// INDEXes and the file written front to back.
#include <rudadu/fontfile/cff.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvobject.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace CFF {

namespace {

// The absolute tolerance lets a value that picked up rounding noise still count as its default:
// Near(-99.99999999, -100) holds, while -99.9999 is a real difference and gets written.
bool Near(double a, double b)
{
    return std::fabs(a - b) < 1e-7;
}

// Two-byte operators carry bit 0x100 as a flag, which Esc() sets. Esc(30) is 0x11e, so it goes out
// as 12 and then 30, while a plain 17 goes out as one byte.
void Op(CCharStringGenerator& g, int op)
{
    if (op >= 0x100) {
        g.PutOp(12);
        g.PutOp(op & 0xff);
    } else {
        g.PutOp(op);
    }
}

constexpr int Esc(int op2)
{
    return 0x100 | op2;
}

// The value is narrowed to int, so offsets and sizes passed here must fit in 32 bits. The operand
// goes before the operator, as DICT data requires.
void Int(CCharStringGenerator& g, int64_t v, int op)
{
    g.PutOpnd(static_cast<int>(v));
    Op(g, op);
}

void Real(CCharStringGenerator& g, double v, int op)
{
    g.PutOpnd(v);
    Op(g, op);
}

// Each number is stored as its difference from the one before, the first against 0: {-15, 0, 700,
// 715} becomes -15 15 700 15. A reader sums them up again, so the order of the array matters.
void Deltas(CCharStringGenerator& g, double const* p, int n, int op)
{
    double last = 0;
    for (int i = 0; i < n; ++i) {
        g.PutOpnd(p[i] - last);
        last = p[i];
    }
    Op(g, op);
}

bool Put(RUV::CBufferedOutputStream* pOutput, int c)
{
    return pOutput->WriteChar(c);
}

// High byte first, as CFF stores its numbers. Only the low 16 bits are kept, and the second byte
// is not tried if the first fails.
bool Put16(RUV::CBufferedOutputStream* pOutput, unsigned v)
{
    return Put(pOutput, static_cast<int>(v >> 8 & 0xff)) && Put(pOutput, static_cast<int>(v & 0xff));
}

// The codes of each glyph of a name-keyed font, lowest first, and the layout of the
// encoding they make.
struct CEncodingPlan {
    std::vector<std::vector<int>> codes;
    int nCodes = 0;
    int nSupplements = 0;
    // Must match what WriteEncoding() emits: a format byte, a count byte and one code per covered
    // glyph, then, if there are supplements, their count and three bytes for each (code and SID).
    // Three codes with two supplements take 2 + 3 + 1 + 6 = 12 bytes.
    uint64_t GetSize() const { return 2 + static_cast<uint64_t>(nCodes) + (nSupplements ? 1 + 3 * static_cast<uint64_t>(nSupplements) : 0); }
};

// Inverts the code-to-SID table into codes per glyph. The layout passes call it with bLog off and
// WriteEncoding() with it on, so repeated passes do not repeat the messages.
CEncodingPlan PlanEncoding(CDictionary const& d, bool bLog)
{
    CEncodingPlan plan;
    int32_t const n = d.m_CharStrings.m_nCount;
    // At least one slot is made, even for an empty font; slot 0 stays empty, since glyph 0 is
    // never listed in an encoding.
    plan.codes.resize(static_cast<std::size_t>(std::max(n, 1)));
    int m = 0;
    for (int32_t g = 1; g < n && d.m_pCharset; ++g) {
        uint16_t const sid = d.m_pCharset[g];
        for (int c = 0; c < 256; ++c) {
            if (d.m_encoding[c] == sid && sid != 0)
                plan.codes[g].push_back(c);
        }
        if (!plan.codes[g].empty())
            m = g;
    }
    if (m > 255 && bLog)
        RUV_LOG_INFO("Number of encoded glyphs is {:8d} (greater than 255).", m);
    // The main array is positional and its count is a single byte, so it runs from glyph 1 to the
    // last encoded glyph, but no further than 255.
    plan.nCodes = std::min(m, 255);
    for (int32_t g = 1; g < n; ++g) {
        auto const k = static_cast<int>(plan.codes[g].size());
        // A glyph inside the main array has its first code there and needs supplements only for
        // the rest; a glyph past it needs one for every code. With glyph 1 at codes 32 and 160 and
        // glyph 3 at 65, nCodes is 3 and there is one supplement, for 160.
        plan.nSupplements += g <= plan.nCodes ? std::max(k - 1, 0) : k;
    }
    if (plan.nSupplements > 255) {
        if (bLog)
            RUV_LOG_ERROR("{:d} supplemental encodings do not fit: the last {:d} are dropped", plan.nSupplements,
                          plan.nSupplements - 255);
        // The supplement count is also one byte. Capping it here keeps GetSize() and the written
        // data in agreement.
        plan.nSupplements = 255;
    }
    return plan;
}

bool WriteEncoding(RUV::CBufferedOutputStream* pOutput, CDictionary const& d)
{
    CEncodingPlan const plan = PlanEncoding(d, true);
    int32_t const n = d.m_CharStrings.m_nCount;
    // Format 0; the high bit announces that supplements follow the main array.
    bool bOk = Put(pOutput, plan.nSupplements ? 0x80 : 0) && Put(pOutput, plan.nCodes);
    for (int g = 1; g <= plan.nCodes; ++g)
        bOk = bOk && Put(pOutput, plan.codes[g].empty() ? 0 : plan.codes[g][0]);
    if (plan.nSupplements) {
        RUV_LOG_INFO("No. of supplemental encodings is {:8d} (more than 0).", plan.nSupplements);
        bOk = bOk && Put(pOutput, plan.nSupplements);
        // The plan may hold more codes than the capped count, so this counter and not the lists
        // decides where writing stops.
        int nLeft = plan.nSupplements;
        for (int32_t g = 1; g < n && nLeft > 0; ++g) {
            std::size_t const first = g <= plan.nCodes ? 1 : 0;
            for (std::size_t i = first; i < plan.codes[g].size() && nLeft > 0; ++i, --nLeft)
                bOk = bOk && Put(pOutput, plan.codes[g][i]) && Put16(pOutput, d.m_pCharset[g]);
        }
    }
    return bOk;
}

// Both arguments must point to 256 entries.
bool SameTable(uint16_t const* a, uint16_t const* b)
{
    return std::memcmp(a, b, 256 * sizeof(uint16_t)) == 0;
}

} // namespace

bool CData::Write(RUV::CBufferedOutputStream* pOutput) const
{
    if (!RUV::IsObjectAddress(pOutput))
        return false;
    for (uint64_t i = 0; i < m_nLength; ++i) {
        if (!pOutput->WriteChar(m_pData[i]))
            return false;
    }
    return true;
}

// Must produce exactly the number of bytes that GetSize() reports, since the layout in
// CCFF::Write() relies on it.
bool CIndex::Write(RUV::CBufferedOutputStream* pOutput) const
{
    if (!RUV::IsObjectAddress(pOutput))
        return true;
    int32_t const n = std::max(m_nCount, 0);
    bool bOk = Put16(pOutput, static_cast<unsigned>(n));
    // An empty INDEX is just its two-byte count, with no offset size and no offsets.
    if (n == 0)
        return bOk;
    // Offsets count from 1, so the last one is the data size plus 1, and it decides the width of
    // them all. Items of 3 and 5 bytes give the offsets 1, 4 and 9 in one byte each; 255 bytes of
    // data already need two.
    uint64_t nLast = 1;
    for (int32_t i = 0; i < n; ++i)
        nLast += m_pItems[i]->m_nLength;
    int const nOffSize = nLast < 256 ? 1 : nLast <= 65535 ? 2 : nLast < 16777216 ? 3 : 4;
    bOk = bOk && Put(pOutput, nOffSize);
    uint64_t nOffset = 1;
    // One more offset than there are items, so that the length of the last item can be found too.
    for (int32_t i = 0; i <= n; ++i) {
        for (int k = nOffSize - 1; k >= 0; --k)
            bOk = bOk && Put(pOutput, static_cast<int>(nOffset >> (8 * k) & 0xff));
        if (i < n)
            nOffset += m_pItems[i]->m_nLength;
    }
    for (int32_t i = 0; i < n; ++i)
        bOk = bOk && m_pItems[i]->Write(pOutput);
    return bOk;
}

// Pads with zeros up to a planned offset. A stream already beyond it means that a structure came
// out longer than the layout allowed, and this fails without writing. Positions are compared with
// Tell(), so the font has to begin at position 0 of the stream.
bool FillToPosition(RUV::CBufferedOutputStream* pOutput, uint64_t nPosition)
{
    int64_t const nAt = RUV::IsObjectAddress(pOutput) ? pOutput->Tell() : 0;
    if (nAt > static_cast<int64_t>(nPosition)) {
        RUV_LOG_ERROR("Positioning error.");
        return false;
    }
    for (int64_t i = nAt; i < static_cast<int64_t>(nPosition); ++i) {
        if (!pOutput->WriteChar(0))
            return false;
    }
    return true;
}

// Serves Top DICTs and the Font DICTs of a CID font alike. Values equal to the format's defaults
// are left out, as a reader supplies them. The length depends on the size of the offsets stored,
// which is why CCFF::Write() has to repeat its layout.
bool CDictionary::StoreTopDict(CData& target) const
{
    CCharStringGenerator g(target, true, false);
    // The registry, ordering and supplement operator must be the first in a CID font's Top DICT;
    // SyntheticBase likewise leads in a synthetic font.
    if (IsCID()) {
        g.PutOpnd(static_cast<int>(m_nRegistry));
        g.PutOpnd(static_cast<int>(m_nOrdering));
        g.PutOpnd(m_nSupplement);
        Op(g, Esc(30));
    } else if (m_nSyntheticBase != 0) {
        Int(g, m_nSyntheticBase, Esc(20));
    }
    if (m_nVersion) Int(g, m_nVersion, 0);
    if (m_nNotice) Int(g, m_nNotice, 1);
    if (m_nCopyright) Int(g, m_nCopyright, Esc(0));
    if (m_nFullName) Int(g, m_nFullName, 2);
    if (m_nFamilyName) Int(g, m_nFamilyName, 3);
    if (m_nWeight) Int(g, m_nWeight, 4);
    if (m_bFixedPitch) Int(g, 1, Esc(1));
    if (!Near(m_dItalicAngle, 0)) Real(g, m_dItalicAngle, Esc(2));
    if (!Near(m_dUnderlinePosition, -100)) Real(g, m_dUnderlinePosition, Esc(3));
    if (!Near(m_dUnderlineThickness, 50)) Real(g, m_dUnderlineThickness, Esc(4));
    if (m_nPaintType != 0) Int(g, m_nPaintType, Esc(5));
    if (m_nCharstringType != 2) Int(g, m_nCharstringType, Esc(6));
    if (m_bFontMatrix) {
        for (double v : m_dFontMatrix)
            g.PutOpnd(v);
        Op(g, Esc(7));
    }
    if (m_nUniqueID != 0) Int(g, m_nUniqueID, 13);
    // The box is dropped only if all four numbers are zero; otherwise all four are written, as the
    // operator takes them together.
    if (!Near(m_dFontBBox[0], 0) || !Near(m_dFontBBox[1], 0) || !Near(m_dFontBBox[2], 0) || !Near(m_dFontBBox[3], 0)) {
        for (double v : m_dFontBBox)
            g.PutOpnd(v);
        Op(g, 5);
    }
    if (!Near(m_dStrokeWidth, 0)) Real(g, m_dStrokeWidth, Esc(8));
    if (m_nCharsetOffset) Int(g, m_nCharsetOffset, 15);
    // Offset 0 stands for the standard encoding, which is the default, so nothing is written for
    // it; 1 stands for the expert encoding and is written.
    if (m_nEncodingOffset) Int(g, m_nEncodingOffset, 16);
    if (m_nCharStringsOffset) Int(g, m_nCharStringsOffset, 17);
    if (!IsCID()) {
        // One operator takes both operands, the size first and the offset second.
        g.PutOpnd(static_cast<int>(m_nPrivateSize));
        Int(g, m_nPrivateOffset, 18);
        if (m_nPostScript) Int(g, m_nPostScript, Esc(21));
        Int(g, m_nFontName, Esc(38));
    } else {
        if (m_nPostScript) Int(g, m_nPostScript, Esc(21));
        if (m_nCIDFontVersion) Int(g, m_nCIDFontVersion, Esc(31));
        if (m_nCIDFontRevision) Int(g, m_nCIDFontRevision, Esc(32));
        if (m_nCIDFontType) Int(g, m_nCIDFontType, Esc(33));
        if (m_nCIDCount != 8720) Int(g, m_nCIDCount, Esc(34));
        if (m_nUIDBase) Int(g, m_nUIDBase, Esc(35));
        Int(g, m_nFDArrayOffset, Esc(36));
        Int(g, m_nFDSelectOffset, Esc(37));
    }
    g.Finish();
    return true;
}

// The deltas and defaults follow the same scheme as the Top DICT, but a reader's defaults here are
// those of the Private DICT, such as 7 for BlueShift.
bool CDictionary::StorePrivateDict(CData& target) const
{
    CCharStringGenerator g(target, true, false);
    if (m_nBlueValues) Deltas(g, m_dBlueValues, m_nBlueValues, 6);
    if (m_nOtherBlues) Deltas(g, m_dOtherBlues, m_nOtherBlues, 7);
    if (m_nFamilyBlues) Deltas(g, m_dFamilyBlues, m_nFamilyBlues, 8);
    if (m_nFamilyOtherBlues) Deltas(g, m_dFamilyOtherBlues, m_nFamilyOtherBlues, 9);
    if (m_dBlueScale != 0.039625) Real(g, m_dBlueScale, Esc(9));
    if (m_nBlueShift != 7) Int(g, m_nBlueShift, Esc(10));
    if (m_nBlueFuzz != 1) Int(g, m_nBlueFuzz, Esc(11));
    if (m_dStdHW != 0) Real(g, m_dStdHW, 10);
    if (m_dStdVW != 0) Real(g, m_dStdVW, 11);
    if (m_nStemSnapH) Deltas(g, m_dStemSnapH, m_nStemSnapH, Esc(12));
    if (m_nStemSnapV) Deltas(g, m_dStemSnapV, m_nStemSnapV, Esc(13));
    if (m_bForceBold) Int(g, 1, Esc(14));
    if (m_nLanguageGroup) Int(g, m_nLanguageGroup, Esc(17));
    if (m_dExpansionFactor != 0.06) Real(g, m_dExpansionFactor, Esc(18));
    if (m_nInitialRandomSeed) Int(g, m_nInitialRandomSeed, Esc(19));
    // Counted from the start of this Private DICT, not of the file; 0 means there are no local
    // Subrs.
    if (m_nSubrsOffset) Int(g, m_nSubrsOffset, 19);
    if (m_dDefaultWidthX != 0) Real(g, m_dDefaultWidthX, 20);
    if (m_dNominalWidthX != 0) Real(g, m_dNominalWidthX, 21);
    g.Finish();
    return true;
}

namespace {

// The smallest positive integer that no longer fits the three-byte DICT form, which ends at 32767.
constexpr int64_t kPlaceholder = 32768;

// Places a dictionary's Private DICT and local Subrs at nPosition; returns the end.
uint64_t PlacePrivate(CDictionary& d, uint64_t nPosition)
{
    CData block;
    bool const bSubrs = d.m_Subrs.m_nCount > 0;
    d.m_nSubrsOffset = bSubrs ? kPlaceholder : 0;
    d.StorePrivateDict(block);
    uint64_t const l1 = block.m_nLength;
    d.m_nPrivateOffset = static_cast<int64_t>(nPosition);
    d.m_nPrivateSize = static_cast<int64_t>(l1);
    uint64_t nEnd = nPosition + l1;
    if (bSubrs) {
        d.m_nSubrsOffset = static_cast<int64_t>(l1);
        // The block is filled a second time and its length is then taken as the DICT's size, so
        // this relies on the new contents replacing the old.
        d.StorePrivateDict(block);
        d.m_nPrivateSize = static_cast<int64_t>(block.m_nLength);
        nEnd = nPosition + l1 + d.m_Subrs.GetSize();
    }
    return nEnd;
}

// Regenerates the DICT from the offsets PlacePrivate() left in d, so nothing may change them in
// between. A misplaced structure clears bPlaced, while the result reports only failed writes.
bool WritePrivate(RUV::CBufferedOutputStream* pOutput, CDictionary const& d, bool& bPlaced)
{
    CData block;
    d.StorePrivateDict(block);
    bPlaced &= FillToPosition(pOutput, static_cast<uint64_t>(d.m_nPrivateOffset));
    bool bOk = block.Write(pOutput);
    if (d.m_Subrs.m_nCount > 0) {
        bPlaced &= FillToPosition(pOutput, static_cast<uint64_t>(d.m_nPrivateOffset + d.m_nSubrsOffset));
        bOk = bOk && d.m_Subrs.Write(pOutput);
    }
    return bOk;
}

} // namespace

// Lays the font out repeatedly until its size settles, then writes it in the same order. The
// offsets and Top DICT data of the model are overwritten on the way. Layout and writing mirror
// each other, so a change to the size or order of a structure has to be made in both.
bool CCFF::Write(RUV::CBufferedOutputStream* pOutput)
{
    if (!RUV::IsObjectAddress(pOutput) || !pOutput->IsValid())
        return false;
    int32_t const nFonts = std::min<int32_t>(m_TopDicts.m_nCount, kMaxFonts);
    // Checked before anything is written or laid out, since every later step dereferences these
    // pointers.
    for (int32_t i = 0; i < nFonts; ++i) {
        if (!m_pFonts[i]) {
            RUV_LOG_ERROR("No font for Top DICT {:d}", i);
            return false;
        }
    }
    // Placeholders in the 5-byte form, so that the first layout errs on the long side.
    for (int32_t i = 0; i < nFonts; ++i) {
        CDictionary& d = *m_pFonts[i];
        d.m_nCharsetOffset = d.m_nCharStringsOffset = kPlaceholder;
        if (!d.IsCID()) {
            d.m_nEncodingOffset = d.m_nPrivateOffset = d.m_nPrivateSize = kPlaceholder;
            d.m_nSubrsOffset = d.m_Subrs.m_nCount > 0 ? kPlaceholder : 0;
        } else {
            d.m_nFDArrayOffset = d.m_nFDSelectOffset = kPlaceholder;
            // Zeros keep the encoding operator out of a CID font's Top DICT; its Private DICTs
            // hang off the Font DICTs instead.
            d.m_nEncodingOffset = d.m_nPrivateOffset = d.m_nPrivateSize = 0;
        }
        d.StoreTopDict(m_TopDicts[i]);
    }
    uint64_t nPrevious = 2147483646;
    // Offsets depend on the size of the Top DICTs, and that size on the offsets. Each pass uses
    // the Top DICTs left by the one before: an offset of 900 needs two bytes where the placeholder
    // took five, so what follows moves up. The loop ends when the total stops shrinking, or after
    // 64 passes.
    for (int nPass = 0; nPass < 64; ++nPass) {
        uint64_t pos = m_header[2] + m_Names.GetSize() + m_TopDicts.GetSize() + m_Strings.GetSize() +
                       m_GlobalSubrs.GetSize();
        for (int32_t i = 0; i < nFonts; ++i) {
            CDictionary& d = *m_pFonts[i];
            int32_t const n = d.m_CharStrings.m_nCount;
            // A format byte and a two-byte SID for each glyph but glyph 0, which is implied: 100
            // glyphs take 199 bytes. An empty font still gets the format byte.
            uint64_t const nCharset = n > 0 ? 2 * static_cast<uint64_t>(n) - 1 : 1;
            if (!d.IsCID()) {
                if (SameTable(d.m_encoding, StandardEncoding)) {
                    d.m_nEncodingOffset = 0;
                } else if (SameTable(d.m_encoding, ExpertEncoding)) {
                    d.m_nEncodingOffset = 1;
                } else {
                    d.m_nEncodingOffset = static_cast<int64_t>(pos);
                    // With no glyph beyond glyph 0 the encoding is a bare format and count, both
                    // zero; the writing code below has the same special case.
                    pos += n < 2 ? 2 : PlanEncoding(d, false).GetSize();
                }
                d.m_nCharsetOffset = static_cast<int64_t>(pos);
                pos += nCharset;
            } else {
                d.m_nCharsetOffset = static_cast<int64_t>(pos);
                pos += nCharset;
                d.m_nFDSelectOffset = static_cast<int64_t>(pos);
                // A single Font DICT is described by one range in 8 bytes, whatever the glyph
                // count; otherwise there is a format byte and one byte per glyph.
                pos += d.m_nFontDicts == 1 ? 8 : static_cast<uint64_t>(n) + 1;
            }
            d.m_nCharStringsOffset = static_cast<int64_t>(pos);
            pos += d.m_CharStrings.GetSize();
            if (!d.IsCID()) {
                pos = PlacePrivate(d, pos);
            } else {
                CIndex fdArray;
                fdArray.Alloc(d.m_nFontDicts);
                for (int32_t j = 0; j < d.m_nFontDicts; ++j) {
                    CDictionary& fd = *d.m_pFontDicts[j];
                    // Reset in every pass, so the FDArray is measured at its long form before the
                    // Private DICTs behind it have places. The real offsets can only make it
                    // shorter, and the gap is padded when writing.
                    fd.m_nPrivateOffset = fd.m_nPrivateSize = kPlaceholder;
                    fd.StoreTopDict(fdArray[j]);
                }
                d.m_nFDArrayOffset = static_cast<int64_t>(pos);
                pos += fdArray.GetSize();
                for (int32_t j = 0; j < d.m_nFontDicts; ++j)
                    pos = PlacePrivate(*d.m_pFontDicts[j], pos);
            }
            // Comes last, once all offsets of this font are known; the new length counts in the
            // next pass.
            d.StoreTopDict(m_TopDicts[i]);
        }
        if (pos >= nPrevious)
            break;
        nPrevious = pos;
    }
    // The header, then the global INDEXes and every font's structures at their places.
    bool bOk = true, bPlaced = true;
    for (unsigned char b : m_header)
        bOk = bOk && Put(pOutput, b);
    // The third header byte is the header size, and the Name INDEX starts there.
    bPlaced &= FillToPosition(pOutput, m_header[2]);
    bOk = bOk && m_Names.Write(pOutput) && m_TopDicts.Write(pOutput) && m_Strings.Write(pOutput) &&
          m_GlobalSubrs.Write(pOutput);
    for (int32_t i = 0; i < nFonts && bOk; ++i) {
        CDictionary const& d = *m_pFonts[i];
        int32_t const n = d.m_CharStrings.m_nCount;
        if (!d.IsCID() && d.m_nEncodingOffset > 1) {
            bPlaced &= FillToPosition(pOutput, static_cast<uint64_t>(d.m_nEncodingOffset));
            if (n < 2)
                bOk = bOk && Put(pOutput, 0) && Put(pOutput, 0);
            else
                bOk = bOk && WriteEncoding(pOutput, d);
        }
        bPlaced &= FillToPosition(pOutput, static_cast<uint64_t>(d.m_nCharsetOffset));
        bOk = bOk && Put(pOutput, 0);
        for (int32_t g = 1; g < n; ++g)
            bOk = bOk && Put16(pOutput, d.m_pCharset ? d.m_pCharset[g] : 0);
        if (d.IsCID()) {
            bPlaced &= FillToPosition(pOutput, static_cast<uint64_t>(d.m_nFDSelectOffset));
            if (d.m_nFontDicts == 1) {
                // Format 3 with one range: it starts at glyph 0, uses Font DICT 0 and ends at the
                // sentinel n. That makes 1 + 2 + 2 + 1 + 2 = 8 bytes, as laid out.
                bOk = bOk && Put(pOutput, 3) && Put16(pOutput, 1) && Put16(pOutput, 0) && Put(pOutput, 0) &&
                      Put16(pOutput, static_cast<unsigned>(n));
            } else {
                bOk = bOk && Put(pOutput, 0);
                for (int32_t g = 0; g < n; ++g)
                    bOk = bOk && Put(pOutput, d.m_pFDSelect ? d.m_pFDSelect[g] : 0);
            }
        }
        bPlaced &= FillToPosition(pOutput, static_cast<uint64_t>(d.m_nCharStringsOffset));
        bOk = bOk && d.m_CharStrings.Write(pOutput);
        if (!d.IsCID()) {
            bOk = bOk && WritePrivate(pOutput, d, bPlaced);
        } else {
            CIndex fdArray;
            fdArray.Alloc(d.m_nFontDicts);
            // Built again because PlacePrivate() has since replaced the placeholders with the real
            // sizes and offsets.
            for (int32_t j = 0; j < d.m_nFontDicts; ++j)
                d.m_pFontDicts[j]->StoreTopDict(fdArray[j]);
            bPlaced &= FillToPosition(pOutput, static_cast<uint64_t>(d.m_nFDArrayOffset));
            bOk = bOk && fdArray.Write(pOutput);
            for (int32_t j = 0; j < d.m_nFontDicts && bOk; ++j)
                bOk = WritePrivate(pOutput, *d.m_pFontDicts[j], bPlaced);
        }
    }
    bOk = bOk && pOutput->Flush();
    return bOk && bPlaced;
}

} // namespace CFF
