// The OpenType program with CFF outlines: reading the sfnt into the TrueType side and its
// "CFF " table into the CFF side, the descriptor metrics from the sfnt tables with the CFF
// as fallback, widths, glyph maps and outlines, edits kept in step on both sides, and
// writing back as OpenType or as a plain CFF or TrueType program.
#include <rudadu/fontfile/cff.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/document/pdfvaluetypes.h>

#include "pdffontprogram_truetype.h"

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace PDF {

namespace {

// Reads the bytes of a table in place (the CFF table of a large font is megabytes; a
// memory stream would copy it). Seeking beyond the end lengthens the stream with zero
// bytes, as a memory stream does, so that the reader sees the same data either way.
class CTableBytesStream : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    CTableBytesStream(unsigned char const* p, uint64_t n) : m_p(p), m_nData(p ? n : 0), m_nLength(m_nData) {}

    using CObject::IsValid;

protected:
    bool OnIsValid() const override { return true; }
    int64_t OnGetLength() const override { return static_cast<int64_t>(m_nLength); }
    bool OnIsSeekable() const override { return true; }
    bool OnReset() override
    {
        m_nPosition = 0;
        return true;
    }
    bool OnSkip(uint64_t n) override
    {
        if (n == kSkipToEnd) {
            m_nPosition = m_nLength;
            return true;
        }
        if (n > static_cast<uint64_t>(INT64_MAX) - m_nPosition)
            return false;
        return OnSeek(static_cast<int64_t>(m_nPosition + n));
    }
    int64_t OnTell() const override { return static_cast<int64_t>(m_nPosition); }
    bool OnSeek(int64_t nPosition) override
    {
        uint64_t nTarget;
        if (nPosition < 0) {
            // -1 is the last byte; positions before the start become the start.
            uint64_t const nBack = static_cast<uint64_t>(-(nPosition + 1)) + 1;
            nTarget = nBack >= m_nLength ? 0 : m_nLength - nBack;
        } else {
            nTarget = static_cast<uint64_t>(nPosition);
        }
        if (nTarget > m_nLength) {
            if (nTarget > (uint64_t(1) << 47))
                return false;
            m_nLength = nTarget;
        }
        m_nPosition = nTarget;
        return true;
    }
    uint64_t OnGetPreferredBufferSize() const override { return 8192; }
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        if (!pBuffer || nCount == 0 || m_nPosition >= m_nLength)
            return 0;
        nCount = std::min(nCount, m_nLength - m_nPosition);
        uint64_t const nReal = m_nPosition < m_nData ? std::min(nCount, m_nData - m_nPosition) : 0;
        if (nReal)
            std::memcpy(pBuffer, m_p + m_nPosition, static_cast<std::size_t>(nReal));
        if (nCount > nReal)
            std::memset(pBuffer + nReal, 0, static_cast<std::size_t>(nCount - nReal));
        m_nPosition += nCount;
        return nCount;
    }
    uint64_t OnWrite(unsigned char const*, uint64_t) override { return 0; }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

private:
    unsigned char const* m_p;
    uint64_t m_nData;
    uint64_t m_nLength;
    uint64_t m_nPosition = 0;
};

constexpr uint32_t kOTTO = 0x4F54544F;
constexpr uint32_t kTrueType = 0x00010000;
constexpr uint32_t kCFFTag = TTF::MakeTag('C', 'F', 'F', ' ');
constexpr uint32_t kVORGTag = TTF::MakeTag('V', 'O', 'R', 'G');

// Font units scaled to 1/1000 em, truncated; 0 without units per em.
double Thousandths(int nValue, unsigned nUpem)
{
    return nUpem ? static_cast<double>(int64_t(nValue) * 1000 / int64_t(nUpem)) : 0;
}

uint32_t Get32(uint8_t const* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void Put16(std::vector<uint8_t>& v, uint32_t n)
{
    v.push_back(uint8_t(n >> 8));
    v.push_back(uint8_t(n));
}

void Put32(std::vector<uint8_t>& v, uint32_t n)
{
    Put16(v, n >> 16);
    Put16(v, n & 0xFFFF);
}

// A format 12 subtable (kept as raw bytes) with its glyphs renumbered; false when it is
// not one that can be walked.
bool RenumberFormat12(TTF::CEncodingRecord& r, std::vector<int> const& target)
{
    uint8_t const* p = r.m_pRaw;
    if (!p || r.m_nRawLength < 16 || (p[0] << 8 | p[1]) != 12)
        return false;
    uint32_t const nGroups = Get32(p + 12);
    if (nGroups > (r.m_nRawLength - 16) / 12)
        return false;
    std::vector<uint8_t> out;
    Put16(out, 12);
    Put16(out, 0);
    Put32(out, 0); // length, set below
    Put32(out, Get32(p + 8));
    Put32(out, 0); // groups, set below
    uint32_t nOut = 0;
    uint32_t nStart = 0, nEnd = 0, nGlyph = 0;
    bool bOpen = false;
    auto const flush = [&] {
        if (!bOpen)
            return;
        Put32(out, nStart);
        Put32(out, nEnd);
        Put32(out, nGlyph);
        ++nOut;
        bOpen = false;
    };
    for (uint32_t i = 0; i < nGroups; ++i) {
        uint8_t const* g = p + 16 + 12 * i;
        uint32_t const a = Get32(g), b = std::min(Get32(g + 4), 0x10FFFFu), first = Get32(g + 8);
        for (uint32_t c = a; c <= b && b >= a; ++c) {
            uint64_t const old = uint64_t(first) + (c - a);
            int const t = old < target.size() ? target[size_t(old)] : -1;
            if (t <= 0) {
                flush();
                continue;
            }
            if (bOpen && c == nEnd + 1 && uint32_t(t) == nGlyph + (c - nStart)) {
                nEnd = c;
                continue;
            }
            flush();
            nStart = nEnd = c;
            nGlyph = uint32_t(t);
            bOpen = true;
        }
    }
    flush();
    uint32_t const nLength = uint32_t(out.size());
    for (int k = 0; k < 4; ++k) {
        out[size_t(4 + k)] = uint8_t(nLength >> (24 - 8 * k));
        out[size_t(12 + k)] = uint8_t(nOut >> (24 - 8 * k));
    }
    auto* pRaw = static_cast<uint8_t*>(std::malloc(out.size()));
    if (!pRaw)
        tt::ThrowOutOfMemory();
    std::memcpy(pRaw, out.data(), out.size());
    std::free(r.m_pRaw);
    r.m_pRaw = pRaw;
    r.m_nRawLength = nLength;
    return true;
}

// The sfnt data the TrueType subset leaves alone but that names glyphs by index, after
// the glyphs were renumbered (target[old] the new index, -1 for a removed glyph): cmap
// subtables kept as bytes, vertical origins, and the tables a PDF font does not need,
// which go.
void RenumberSfnt(TTF::CTTF& ttf, std::vector<int> const& target)
{
    TTF::CCMap& cmap = ttf.m_cmap;
    for (int i = cmap.numTables - 1; i >= 0; --i) {
        TTF::CEncodingRecord& r = cmap.m_pTables[i];
        if (!r.m_pRaw)
            continue;
        if (!RenumberFormat12(r, target))
            cmap.DeleteTable(i);
    }
    cmap.Clear();
    if (TTF::CTable* pVORG = ttf.GetTable(kVORGTag)) {
        uint8_t const* p = pVORG->m_pData;
        uint32_t const nLength = pVORG->m_nLength;
        std::vector<uint8_t> out;
        if (p && nLength >= 8) {
            uint32_t const n = std::min<uint32_t>(uint32_t(p[6] << 8 | p[7]), (nLength - 8) / 4);
            out.assign(p, p + 6);
            Put16(out, 0);
            uint32_t nKept = 0;
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t const g = uint32_t(p[8 + 4 * i] << 8 | p[9 + 4 * i]);
                int const t = g < target.size() ? target[g] : -1;
                if (t < 0)
                    continue;
                Put16(out, uint32_t(t));
                out.push_back(p[10 + 4 * i]);
                out.push_back(p[11 + 4 * i]);
                ++nKept;
            }
            out[6] = uint8_t(nKept >> 8);
            out[7] = uint8_t(nKept);
        }
        if (out.empty()) {
            ttf.RemoveTable(kVORGTag);
        } else {
            pVORG->Alloc(uint32_t(out.size()));
            std::memcpy(pVORG->m_pData, out.data(), out.size());
        }
    }
    static constexpr char const* kGlyphTables[] = {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "kern", "hdmx", "LTSH",
                                                   "EBDT", "EBLC", "EBSC", "bdat", "bloc", "morx", "mort", "lcar",
                                                   "opbd", "prop", "just", "bsln", "DSIG"};
    for (char const* t : kGlyphTables)
        ttf.RemoveTable(TTF::MakeTag(t[0], t[1], t[2], t[3]));
}

// A duplicated glyph (appended as the last glyph) stands where its source stands in
// vertical writing: the source's vertical origin record, when it has one, is appended.
void CopyVerticalOrigin(TTF::CTTF& ttf, int nFrom, int nTo)
{
    TTF::CTable* pVORG = ttf.GetTable(kVORGTag);
    if (!pVORG || !pVORG->m_pData || pVORG->m_nLength < 8 || nFrom < 0 || nTo <= nFrom || nTo > 0xFFFF)
        return;
    uint8_t const* p = pVORG->m_pData;
    uint32_t const n = std::min<uint32_t>(uint32_t(p[6] << 8 | p[7]), (pVORG->m_nLength - 8) / 4);
    if (n >= 0xFFFF)
        return;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t const g = uint32_t(p[8 + 4 * i] << 8 | p[9 + 4 * i]);
        if (g >= uint32_t(nTo))
            return; // records must stay sorted: one at or past the copy leaves it alone
    }
    std::vector<uint8_t> out(p, p + 8 + 4 * n);
    bool bFound = false;
    for (uint32_t i = 0; i < n && !bFound; ++i) {
        if (uint32_t(p[8 + 4 * i] << 8 | p[9 + 4 * i]) == uint32_t(nFrom)) {
            Put16(out, uint32_t(nTo));
            out.push_back(p[10 + 4 * i]);
            out.push_back(p[11 + 4 * i]);
            bFound = true;
        }
    }
    if (!bFound)
        return; // the source takes the default origin, and so does the copy
    out[6] = uint8_t((n + 1) >> 8);
    out[7] = uint8_t(n + 1);
    pVORG->Alloc(uint32_t(out.size()));
    std::memcpy(pVORG->m_pData, out.data(), out.size());
}

// The run of equal advances at the end of hmtx and vmtx is written as side bearings
// only (a CJK subset has one advance for nearly all its glyphs).
template <class M, class F>
uint16_t LongMetrics(M const* p, int32_t nHeld, int32_t nGlyphs, uint16_t nLong, F advance)
{
    if (!p || nLong == 0 || nLong > nGlyphs || nHeld < nGlyphs)
        return nLong;
    int32_t k = nGlyphs;
    while (k > 1 && advance(p[k - 2]) == advance(p[nGlyphs - 1]))
        --k;
    return static_cast<uint16_t>(std::min<int32_t>(k, nLong));
}

void CompactMetrics(TTF::CTTF& ttf)
{
    int32_t const n = ttf.m_maxp.numGlyphs;
    ttf.m_hhea.numberOfHMetrics =
        LongMetrics(ttf.m_hmtx.hMetrics, ttf.m_hmtx.m_nMetrics, n, ttf.m_hhea.numberOfHMetrics,
                    [](TTF::CLongHorMetric const& m) { return m.advanceWidth; });
    ttf.m_vhea.numOfLongVerMetrics =
        LongMetrics(ttf.m_vmtx.vMetrics, ttf.m_vmtx.m_nMetrics, n, ttf.m_vhea.numOfLongVerMetrics,
                    [](TTF::CLongVerMetric const& m) { return m.advanceHeight; });
}

} // namespace

CFontProgramOpenType::CFontProgramOpenType() = default;

CFontProgramOpenType::~CFontProgramOpenType()
{
    // The inner programs never own a lent used-glyph set.
    Clear();
}

bool CFontProgramOpenType::CanRead(RUV::IBasicStream<unsigned char>* pStream, int64_t nOffset)
{
    if (!RUV::IsObjectAddress(pStream) || !pStream->Seek(nOffset))
        return false;
    unsigned char b[4];
    if (pStream->ReadAll(b, 4) != 4)
        return false;
    return (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]) == kOTTO;
}

template <class F>
auto CFontProgramOpenType::WithGIDSet(CFontProgram& inner, F&& f)
{
    // What the inner program made of the set (grown, marked) comes back, also on a throw.
    struct SReturn {
        CFontProgram& outer;
        CFontProgram& inner;
        ~SReturn()
        {
            outer.m_pGIDSet = inner.m_pGIDSet;
            outer.m_nGIDSet = inner.m_nGIDSet;
            inner.m_pGIDSet = nullptr;
            inner.m_nGIDSet = 0;
        }
    } back{*this, inner};
    inner.m_pGIDSet = m_pGIDSet;
    inner.m_nGIDSet = m_nGIDSet;
    return f();
}

// ---------------------------------------------------------------------------------------
// Reading and writing

bool CFontProgramOpenType::OnRead(RUV::CBufferedInputStream* pInput, char const* szFontName, bool bFlag)
{
    Clear();
    m_bCFF = false;
    if (!m_tt.OnRead(pInput, szFontName, bFlag))
        return false;
    // Written back under the tag it was read with.
    m_tt.m_ttf.m_nDefaultVersion = kOTTO;
    TTF::CTable* pTable = m_tt.m_ttf.GetTable(kCFFTag);
    if (!pTable || !pTable->m_pData || pTable->m_nLength == 0)
        return true;
    m_bCFF = true;
    // A subset interprets only the glyphs it keeps.
    m_cff.m_bDeferGlyphCheck = true;
    // The glyph programs stay in the table's bytes, which outlive any later change to
    // the table (a write puts the new program in bytes of the table's own).
    CFF::SSource source{pTable->ShareData(), pTable->m_nLength};
    RUV::CObjectPtr<CTableBytesStream> pData(new CTableBytesStream(source.pBytes.get(), source.nLength));
    RUV::CObjectPtr<RUV::CBufferedInputStream> pCFF(new RUV::CBufferedInputStream(pData.get(), true, 8192));
    if (!pCFF->IsValid() || !m_cff.m_pCFF)
        return false;
    m_cff.m_pCFF->m_source = std::move(source);
    return m_cff.OnRead(pCFF.get(), nullptr, bFlag);
}

bool CFontProgramOpenType::WriteCFF(RUV::CBufferedOutputStream* pOutput)
{
    // A subset's CFF side drops the subroutines its glyphs no longer call on its own.
    return m_cff.Font() && m_cff.OnWrite(pOutput);
}

bool CFontProgramOpenType::OnWrite(RUV::CBufferedOutputStream* pOutput)
{
    TTF::CTTF& ttf = m_tt.m_ttf;
    ttf.m_nDefaultVersion = kOTTO;
    if (m_bCFF) {
        RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(0, 8192));
        bool bWritten;
        {
            RUV::CObjectPtr<RUV::CBufferedOutputStream> pCFF(new RUV::CBufferedOutputStream(pMemory.get(), true));
            bWritten = WriteCFF(pCFF.get()) && pCFF->Flush();
        }
        TTF::CTable* pTable = ttf.GetTable(kCFFTag);
        int64_t const n = pMemory->GetLength();
        // Read back straight into the table: no second copy of the program.
        if (!bWritten || !pTable || n <= 0 || n > int64_t{0xFFFFFFF0} || !pMemory->Reset()) {
            RUV_LOG_ERROR("CFF data of the OpenType font could not be written.");
            return false;
        }
        pTable->Alloc(static_cast<uint32_t>(n));
        if (pMemory->ReadAll(pTable->m_pData, uint64_t(n)) != uint64_t(n)) {
            RUV_LOG_ERROR("CFF data of the OpenType font could not be written.");
            return false;
        }
    }
    return m_tt.OnWrite(pOutput);
}

bool CFontProgramOpenType::OnWrite(RUV::CBufferedOutputStream* pOutput, CFont* pFont, char const* szFileName,
                                   bool bFlag, bool bExtractable)
{
    if (szFileName && std::strstr(szFileName, ".cff"))
        return m_cff.OnWrite(pOutput, pFont, szFileName, bFlag, bExtractable);
    if (m_bCFF && szFileName && std::strstr(szFileName, ".ttf")) {
        // A failed conversion writes nothing rather than a broken font.
        TTF::CTTF ttf;
        if (!ConvertToTTF(ttf, pFont, bExtractable)) {
            RUV_LOG_ERROR("OpenType font could not be converted to TrueType.");
            return false;
        }
        return ttf.Write(pOutput);
    }
    if (bFlag)
        return m_tt.OnWrite(pOutput, pFont, szFileName, true, bExtractable);
    return m_cff.OnWrite(pOutput, pFont, szFileName, false, bExtractable);
}

CFontProgram* CFontProgramOpenType::ConvertToCFForTTF()
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(0, 8192));
    bool bWritten;
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pMemory.get(), true));
        if (m_bCFF) {
            bWritten = WriteCFF(pOut.get());
        } else {
            TTF::CTTF& ttf = m_tt.m_ttf;
            uint32_t const nTag = ttf.m_nDefaultVersion;
            ttf.m_nDefaultVersion = kTrueType;
            bWritten = m_tt.OnWrite(pOut.get());
            ttf.m_nDefaultVersion = nTag;
            ttf.m_nVersion = nTag;
        }
        bWritten = bWritten && pOut->Flush();
    }
    if (!bWritten || !pMemory->Reset())
        return nullptr;
    CFontProgram* pProgram = nullptr;
    try {
        pProgram = CFontProgram::Create(pMemory.get(), nullptr, false);
    } catch (RUV::CError* pError) {
        // Data that does not read back is no program; running out of memory is passed on.
        if (pError == RUV::CError::GetMemoryAllocateError())
            throw;
        return nullptr;
    }
    if (!pProgram || !m_pGIDSet)
        return pProgram;
    int const n = std::min(pProgram->OnGetGlyphCount(), OnGetGlyphCount());
    unsigned char* pSet = n > 0 ? pProgram->GetGIDSet() : nullptr;
    if (pSet)
        std::memcpy(pSet, m_pGIDSet, size_t(std::min(n, m_nGIDSet)));
    return pProgram;
}

bool CFontProgramOpenType::OnPrepareInstalledFontForPdf()
{
    CFF::CDictionary* p = m_bCFF ? m_cff.Font() : nullptr;
    if (p && p->m_nRegistry != 0 && p->m_pCharset) {
        int const n = std::min(p->GetGlyphCount(), 0x10000);
        for (int g = 0; g < n; ++g)
            p->m_pCharset[g] = uint16_t(g);
        std::free(m_cff.m_pGIDToCID);
        m_cff.m_pGIDToCID = nullptr;
        std::free(m_pCIDToGIDMap);
        m_pCIDToGIDMap = nullptr;
        m_nCIDToGIDMap = 0;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Metrics

bool CFontProgramOpenType::OnIsCID() const
{
    return !m_bCFF || m_cff.OnIsCID();
}

double const* CFontProgramOpenType::OnGetWidths()
{
    if (m_pWidths)
        return m_pWidths;
    int const n = m_tt.m_ttf.m_maxp.numGlyphs;
    int const nCount = m_bCFF ? m_cff.OnGetGlyphCount() : 0;
    double const* pTT = m_tt.OnGetWidths();
    if (pTT && n >= nCount)
        return pTT;
    double const* pCFF = m_bCFF ? m_cff.OnGetWidths() : nullptr;
    if (pCFF && n == 0)
        return pCFF;
    m_pWidths = static_cast<double*>(tt::Calloc(size_t(std::max(nCount, 1)), sizeof(double)));
    int const nFirst = pTT ? std::min(n, nCount) : 0;
    std::copy(pTT, pTT + nFirst, m_pWidths);
    for (int g = nFirst; pCFF && g < nCount; ++g)
        m_pWidths[g] = pCFF[g];
    return m_pWidths;
}

char const* const* CFontProgramOpenType::OnGetCharset()
{
    return m_bCFF ? m_cff.OnGetCharset() : nullptr;
}

bool CFontProgramOpenType::OnSetCharset(char const* const* pNames)
{
    return m_bCFF && m_cff.OnSetCharset(pNames);
}

char const* const* CFontProgramOpenType::OnGetEncoding()
{
    return m_bCFF ? m_cff.OnGetEncoding() : nullptr;
}

uint16_t const* CFontProgramOpenType::OnGetGIDToUnicodeMap()
{
    if (m_pGIDToUnicode)
        return m_pGIDToUnicode;
    uint16_t const* pTT = m_tt.OnGetGIDToUnicodeMap();
    int const n = OnGetGlyphCount(), nTT = m_tt.m_ttf.m_maxp.numGlyphs;
    if (pTT && n <= nTT)
        return pTT;
    // Callers index the map by this program's glyphs: the sfnt side's is too short.
    m_pGIDToUnicode = static_cast<uint16_t*>(tt::Calloc(size_t(std::max(n, 1)), sizeof(uint16_t)));
    if (pTT)
        std::copy(pTT, pTT + std::min(n, nTT), m_pGIDToUnicode);
    return m_pGIDToUnicode;
}

bool CFontProgramOpenType::OnGetFontMatrix(CTransformMatrix& matrix)
{
    if (unsigned const nUpem = GetUnitsPerEm()) {
        matrix = CTransformMatrix(1.0 / nUpem, 0, 0, 1.0 / nUpem, 0, 0);
        return true;
    }
    return m_bCFF && m_cff.OnGetFontMatrix(matrix);
}

char const* CFontProgramOpenType::OnGetFontStretch() const
{
    uint16_t const nStyle = m_tt.m_ttf.m_head.macStyle;
    if (nStyle & 0x20)
        return "Condensed";
    if (nStyle & 0x40)
        return "Expanded";
    return "Normal";
}

int CFontProgramOpenType::OnGetFontWeight() const
{
    if (tt::Os2Length(m_tt.m_ttf) > 67)
        return m_tt.m_ttf.m_os2.usWeightClass;
    return (m_tt.m_ttf.m_head.macStyle & 1) ? 700 : 400;
}

bool CFontProgramOpenType::OnGetFontBBox(RUV::CRect& rect)
{
    if (unsigned const nUpem = GetUnitsPerEm()) {
        TTF::CHead const& h = m_tt.m_ttf.m_head;
        double const d = nUpem;
        rect.left = h.xMin * 1000.0 / d;
        rect.bottom = h.yMin * 1000.0 / d;
        rect.right = h.xMax * 1000.0 / d;
        rect.top = h.yMax * 1000.0 / d;
        return true;
    }
    if (!m_bCFF || !m_cff.OnGetFontBBox(rect))
        rect.left = rect.bottom = rect.right = rect.top = 0;
    return true;
}

double CFontProgramOpenType::OnGetItalicAngle() const
{
    if (tt::PostLength(m_tt.m_ttf) < 32)
        return 0;
    int32_t const nAngle = static_cast<int32_t>(m_tt.m_ttf.m_post.italicAngle);
    return std::round(nAngle / 6553.6) / 10;
}

double CFontProgramOpenType::OnGetAscent() const
{
    if (double const d = Thousandths(m_tt.m_ttf.m_hhea.ascender, GetUnitsPerEm()); d != 0)
        return d;
    return m_bCFF ? m_cff.OnGetAscent() : 0;
}

double CFontProgramOpenType::OnGetDescent() const
{
    if (double const d = Thousandths(m_tt.m_ttf.m_hhea.descender, GetUnitsPerEm()); d != 0)
        return d;
    return m_bCFF ? m_cff.OnGetDescent() : 0;
}

double CFontProgramOpenType::OnGetLeading() const
{
    return Thousandths(m_tt.m_ttf.m_hhea.lineGap, GetUnitsPerEm());
}

// sxHeight and sCapHeight lie at bytes 86 and 88: a shorter table (version 0 or 1) has
// neither.
double CFontProgramOpenType::OnGetCapHeight() const
{
    if (tt::Os2Length(m_tt.m_ttf) < 90)
        return 0;
    return Thousandths(m_tt.m_ttf.m_os2.sCapHeight, GetUnitsPerEm());
}

double CFontProgramOpenType::OnGetXHeight() const
{
    if (tt::Os2Length(m_tt.m_ttf) < 90)
        return 0;
    return Thousandths(m_tt.m_ttf.m_os2.sxHeight, GetUnitsPerEm());
}

bool CFontProgramOpenType::OnGetCpr(uint32_t* pRanges)
{
    TTF::CTTF const& ttf = m_tt.m_ttf;
    if (tt::Os2Length(ttf) > 85) {
        pRanges[0] = ttf.m_os2.ulCodePageRange1;
        pRanges[1] = ttf.m_os2.ulCodePageRange2;
        if (pRanges[0] || pRanges[1])
            return true;
    }
    return m_tt.CFontProgram::OnGetCpr(pRanges);
}

// ---------------------------------------------------------------------------------------
// Glyph maps and outlines

bool CFontProgramOpenType::OnGetCIDToGIDMap(int nCount, bool bSymbolic, char const* const* pNames)
{
    if (HoldsMapFor(nCount, bSymbolic, pNames))
        return true;
    CFontProgram& inner = m_bCFF ? static_cast<CFontProgram&>(m_cff) : m_tt;
    bool const bResult = inner.OnGetCIDToGIDMap(nCount, bSymbolic, pNames);
    // Handed over: this program owns the map from now on.
    m_pCIDToGIDMap = inner.m_pCIDToGIDMap;
    m_nCIDToGIDMap = inner.m_nCIDToGIDMap;
    inner.m_pCIDToGIDMap = nullptr;
    inner.m_nCIDToGIDMap = 0;
    return bResult && m_pCIDToGIDMap;
}

uint16_t* CFontProgramOpenType::OnGetCIDToGIDMap(int nCount, wchar_t const* pUnicodes)
{
    std::free(m_pCIDToGIDMap);
    m_pCIDToGIDMap = nullptr;
    m_nCIDToGIDMap = 0;
    m_mapInputs.clear(); // a map of Unicode values serves no caller of names
    m_tt.OnGetCIDToGIDMap(nCount, pUnicodes);
    m_pCIDToGIDMap = m_tt.m_pCIDToGIDMap;
    m_nCIDToGIDMap = m_tt.m_nCIDToGIDMap;
    m_tt.m_pCIDToGIDMap = nullptr;
    m_tt.m_nCIDToGIDMap = 0;
    return m_pCIDToGIDMap;
}

uint16_t const* CFontProgramOpenType::OnGetGIDToCIDMap()
{
    return m_bCFF ? m_cff.OnGetGIDToCIDMap() : nullptr;
}

int CFontProgramOpenType::OnGetCIDCount(char const* const* pNames) const
{
    return m_bCFF ? m_cff.OnGetCIDCount(pNames) : m_tt.OnGetCIDCount(pNames);
}

int CFontProgramOpenType::OnGetGlyphCount() const
{
    return m_bCFF ? m_cff.OnGetGlyphCount() : 0;
}

bool CFontProgramOpenType::OnHasGlyphOutline(int nGlyph)
{
    return m_bCFF && m_cff.OnHasGlyphOutline(nGlyph);
}

CFontOutlineTypes::COutline* CFontProgramOpenType::OnGetGlyphOutline(int nGlyph, bool bFlag)
{
    return m_bCFF ? m_cff.OnGetGlyphOutline(nGlyph, bFlag) : nullptr;
}

bool CFontProgramOpenType::HasVORG() const
{
    return m_tt.m_ttf.GetTable(kVORGTag) != nullptr;
}

// ---------------------------------------------------------------------------------------
// Edits

bool CFontProgramOpenType::OnSetBaseFont(unsigned short const* szName)
{
    bool const bCFF = m_cff.OnSetBaseFont(szName);
    bool const bTT = m_tt.OnSetBaseFont(szName);
    return bCFF && bTT;
}

bool CFontProgramOpenType::OnSetEncoding(char const* const* pNames)
{
    if (!m_bCFF)
        return false;
    std::free(m_cff.m_pCIDToGIDMap);
    m_cff.m_pCIDToGIDMap = nullptr;
    m_cff.m_nCIDToGIDMap = 0;
    m_cff.OnGetEncoding();
    return m_cff.OnSetEncoding(pNames);
}

bool CFontProgramOpenType::OnSetFontWeight(int nWeight)
{
    m_cff.OnSetFontWeight(nWeight);
    if (nWeight >= 700) {
        m_tt.m_ttf.m_head.macStyle |= 1;
        m_tt.m_ttf.m_head.Clear();
    }
    return true;
}

bool CFontProgramOpenType::OnSetFlags(unsigned nFlags)
{
    m_cff.OnSetFlags(nFlags);
    m_tt.OnSetFlags(nFlags);
    return true;
}

bool CFontProgramOpenType::OnSetFontBBox(CRect const& rect)
{
    m_cff.OnSetFontBBox(rect);
    // The sfnt side clamps to 16 bits, drops the raw head when it grew and widens hhea.
    m_tt.OnSetFontBBox(rect);
    return true;
}

bool CFontProgramOpenType::OnSetItalicAngle(double dAngle)
{
    m_cff.OnSetItalicAngle(dAngle);
    m_tt.OnSetItalicAngle(dAngle);
    return true;
}

bool CFontProgramOpenType::OnSetAscent(double d)
{
    m_cff.OnSetAscent(d);
    m_tt.OnSetAscent(d);
    return true;
}

bool CFontProgramOpenType::OnSetDescent(double d)
{
    m_cff.OnSetDescent(d);
    m_tt.OnSetDescent(d);
    return true;
}

bool CFontProgramOpenType::OnSetLeading(double d)
{
    m_tt.OnSetLeading(d);
    return true;
}

bool CFontProgramOpenType::OnSetStemV(double d)
{
    m_cff.OnSetStemV(d);
    return true;
}

bool CFontProgramOpenType::OnSetStemH(double d)
{
    m_cff.OnSetStemH(d);
    return true;
}

// ---------------------------------------------------------------------------------------
// Subsetting, fingerprints and duplicates

bool CFontProgramOpenType::OnPrepareSubsetting()
{
    // The vertical origins (VORG) follow the glyphs the subset renumbers (RenumberSfnt),
    // so CJK programs are subset like any other.
    if (!m_pGIDSet || !m_bCFF)
        return false;
    WithGIDSet(m_cff, [&] { return m_cff.OnPrepareSubsetting(); });
    return true;
}

bool CFontProgramOpenType::OnDoSubsetting(int nFlags)
{
    if (!m_pGIDSet || !m_bCFF)
        return false;
    // The CFF side refuses this before changing anything: the sfnt side must not change
    // alone either.
    if (!m_cff.OnIsCID() && (nFlags & 1) && (nFlags & 6))
        return false;
    // Both sides keep the used glyphs in order.
    int const nOld = m_tt.m_ttf.m_maxp.numGlyphs;
    std::vector<int> target(size_t(nOld), -1);
    for (int g = 0, n = 0; g < nOld && g < m_nGIDSet; ++g)
        if (m_pGIDSet[g])
            target[size_t(g)] = n++;
    WithGIDSet(m_tt, [&] { return m_tt.OnDoSubsetting(nFlags); });
    if (!m_tt.m_ttf.GetTable(TTF::MakeTag('l', 'o', 'c', 'a'))) {
        RenumberSfnt(m_tt.m_ttf, target);
        CompactMetrics(m_tt.m_ttf);
    }
    bool const bResult = WithGIDSet(m_cff, [&] { return m_cff.OnDoSubsetting(nFlags); });
    // The glyph-indexed caches of this program no longer match.
    std::free(m_pWidths);
    m_pWidths = nullptr;
    std::free(m_pGIDToUnicode);
    m_pGIDToUnicode = nullptr;
    std::free(m_pCIDToGIDMap);
    m_pCIDToGIDMap = nullptr;
    m_nCIDToGIDMap = 0;
    FreeOutlines();
    return bResult;
}

void CFontProgramOpenType::OnComputeFingerprint(RUV::CHashFunction& hash)
{
    if (m_bCFF)
        m_cff.OnComputeFingerprint(hash);
    m_tt.OnComputeFingerprint(hash);
}

void CFontProgramOpenType::OnComputeGlyphFingerprint(RUV::CHashFunction& hash, int nGlyph, bool bFlag)
{
    if (m_bCFF)
        m_cff.OnComputeGlyphFingerprint(hash, nGlyph, bFlag);
    m_tt.OnComputeGlyphFingerprint(hash, nGlyph, bFlag);
}

int CFontProgramOpenType::OnDuplicateGlyph(int nGlyph, int nCode, char const* szName)
{
    if (!m_bCFF)
        return WithGIDSet(m_tt, [&] { return m_tt.OnDuplicateGlyph(nGlyph, nCode, szName); });
    // The CFF program grows the set it holds.
    int const nNew = WithGIDSet(m_cff, [&] { return m_cff.OnDuplicateGlyph(nGlyph, nCode, szName); });
    if (nNew != 0) {
        m_tt.OnDuplicateGlyph(nGlyph, nCode, szName);
        CopyVerticalOrigin(m_tt.m_ttf, nGlyph, nNew);
        std::free(m_pWidths);
        m_pWidths = nullptr;
        std::free(m_pGIDToUnicode);
        m_pGIDToUnicode = nullptr;
    }
    return nNew;
}

} // namespace PDF
