// Wrapping a CFF font set into a complete OpenType font ('OTTO') that a font consumer
// outside PDF can load: metrics, widths and names from the program, outlines from the
// font set, the code-to-Unicode cmap from the PDF font.
#include <rudadu/fontfile/cff.h>
#include <rudadu/fontfile/otf.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cmap.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include "fontprog/pdffontprogram_truetype.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace PDF {

namespace {

constexpr uint32_t kSecondsFrom1904To1970 = 2082844800u;

// Rounds half up by truncation towards zero, as the sfnt fields take their values.
int32_t RoundHalf(double v)
{
    double const r = v + 0.5;
    if (!(r > -2147483648.0 && r < 2147483647.0))
        return r > 0 ? 2147483647 : (r < 0 ? -2147483647 - 1 : 0);
    return static_cast<int32_t>(r);
}

int16_t Clamp16(int32_t v)
{
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// The seven Windows names of a font installed for the moment under the name N.
void FillNames(TTF::CName& name, unsigned short const* pBaseFont)
{
    name.FreeRecords();
    name.format = 0;
    // The identifier is built in a buffer of 512 units.
    tt::AddTemporaryNames(name, 1, pBaseFont, 511);
}

// The post header of a font without glyph names, from the font DICT.
void FillPost(TTF::CPost& post, CFF::CDictionary const* pDict)
{
    post.FreeNames();
    post.version = 0x00030000;
    double const dAngle = pDict ? std::trunc(pDict->m_dItalicAngle) : 0;
    post.italicAngle = static_cast<uint32_t>(static_cast<int32_t>(std::clamp(dAngle, -32767.0, 32767.0)) * 65536);
    post.underlinePosition = pDict ? Clamp16(static_cast<int32_t>(std::clamp(pDict->m_dUnderlinePosition, -1e9, 1e9))) : 0;
    post.underlineThickness = pDict ? Clamp16(static_cast<int32_t>(std::clamp(pDict->m_dUnderlineThickness, -1e9, 1e9))) : 0;
    post.isFixedPitch = pDict && pDict->m_bFixedPitch ? 1 : 0;
    post.minMemType42 = post.maxMemType42 = post.minMemType1 = post.maxMemType1 = 0;
    post.numGlyphs = 0;
    post.OnStore(nullptr);
}

// The (3,0) subtable without Unicode values: code c reaches its glyph as 0xF000 + c.
void StoreSymbolFallback(TTF::CEncodingRecord& r, std::vector<uint16_t> const& codeGlyphs)
{
    r.Clear();
    r.platformID = 3;
    r.encodingID = 0;
    r.format = 4;
    r.language = 0;
    r.AllocSegments(2);
    r.segCountX2 = 4;
    r.endCode[0] = 0xF0FF;
    r.endCode[1] = 0xFFFF;
    r.startCode[0] = 0xF000;
    r.startCode[1] = 0xFFFF;
    r.idDelta[0] = 0;
    r.idDelta[1] = 1;
    r.idRangeOffset[0] = 4;
    r.idRangeOffset[1] = 0;
    r.count = 256;
    r.AllocGlyphs(256);
    for (size_t c = 0; c < 256 && c < codeGlyphs.size(); ++c)
        r.glyphs[c] = codeGlyphs[c] == 0xFFFF ? 0 : codeGlyphs[c];
}

// The CFF font set's bytes, written through a memory stream; false when the write
// failed or gave nothing.
bool WriteCFF(CFF::CCFF& cff, std::vector<uint8_t>& out)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(0, 8192));
    bool bOk = false;
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
        bOk = cff.Write(pOutput.get());
        bOk = pOutput->Flush() && bOk;
    }
    int64_t const n = pMemory->GetLength();
    if (!bOk || n <= 0 || n > 0x7FFFFFFF)
        return false;
    out.resize(static_cast<size_t>(n));
    return pMemory->Reset() && pMemory->ReadAll(out.data(), out.size()) == out.size();
}

} // namespace

bool CFontProgram::ConvertToOTF(CFF::CCFF& cff, OTF::COTF& otf, CFont* pFont, bool bExtractable)
{
    // 1. The bounding box, the time, and the tables in their order.
    RUV::CRect box;
    OnGetFontBBox(box);
    uint64_t const nNow = static_cast<uint64_t>(std::max<std::time_t>(std::time(nullptr), 0)) + kSecondsFrom1904To1970;
    TTF::CHead& head = otf.m_head;
    TTF::Chhea& hhea = otf.m_hhea;
    TTF::Cmaxp& maxp = otf.m_maxp;
    TTF::Chmtx& hmtx = otf.m_hmtx;
    otf.AddTable(TTF::MakeTag('h', 'e', 'a', 'd'), &head);
    otf.AddTable(TTF::MakeTag('h', 'h', 'e', 'a'), &hhea);
    otf.AddTable(TTF::MakeTag('m', 'a', 'x', 'p'), &maxp);
    otf.AddTable(TTF::MakeTag('O', 'S', '/', '2'), &otf.m_os2);
    otf.AddTable(TTF::MakeTag('n', 'a', 'm', 'e'), &otf.m_name);
    otf.AddTable(TTF::MakeTag('c', 'm', 'a', 'p'), &otf.m_cmap);
    otf.AddTable(TTF::MakeTag('p', 'o', 's', 't'), &otf.m_post);
    otf.AddTable(TTF::MakeTag('C', 'F', 'F', ' '), &otf.m_cff);
    otf.AddTable(TTF::MakeTag('h', 'm', 't', 'x'), &hmtx);

    // 2. head and hhea.
    head.version = 0x00010000;
    head.fontRevision = 0x00010000;
    head.checkSumAdjustment = 0;
    head.magicNumber = 0x5F0F3CF5;
    head.flags = 0x1003;
    head.unitsPerEm = 1000;
    head.created[0] = head.modified[0] = static_cast<uint32_t>(nNow >> 32);
    head.created[1] = head.modified[1] = static_cast<uint32_t>(nNow);
    head.xMin = Clamp16(RoundHalf(box.left));
    head.yMin = Clamp16(RoundHalf(box.bottom));
    head.xMax = Clamp16(RoundHalf(box.right));
    head.yMax = Clamp16(RoundHalf(box.top));
    head.macStyle = 0;
    head.lowestRecPPEM = 9;
    head.fontDirectionHint = 2;
    head.indexToLocFormat = 0;
    head.glyphDataFormat = 0;

    hhea.version = 0x00010000;
    hhea.ascender = std::max(Clamp16(RoundHalf(OnGetAscent())), head.yMax);
    hhea.descender = std::min(Clamp16(RoundHalf(OnGetDescent())), head.yMin);
    hhea.lineGap = 100;
    hhea.advanceWidthMax = 0;
    hhea.minLeftSideBearing = hhea.minRightSideBearing = 0;
    hhea.xMaxExtent = Clamp16(int32_t(head.xMax) - head.xMin);
    hhea.caretSlopeRise = 1;
    hhea.caretSlopeRun = 0;
    hhea.caretOffset = 0;
    std::fill(std::begin(hhea.reserved), std::end(hhea.reserved), int16_t(0));
    hhea.metricDataFormat = 0;

    // 3. maxp and hmtx.
    int const nGlyphs = std::clamp(OnGetGlyphCount(), 0, 0xFFFF);
    maxp.version = 0x00005000;
    maxp.numGlyphs = static_cast<uint16_t>(nGlyphs);
    hhea.numberOfHMetrics = static_cast<uint16_t>(nGlyphs);
    hmtx.SetSize(nGlyphs);
    double const* pWidths = OnGetWidths();
    for (int g = 0; g < nGlyphs; ++g) {
        int32_t w = pWidths ? RoundHalf(pWidths[g]) : 0;
        if (w < 0 || w > 32767)
            w = 0;
        hmtx.hMetrics[g].advanceWidth = static_cast<uint16_t>(w);
        hmtx.hMetrics[g].leftSideBearing = 0;
        if (w > head.xMax)
            head.xMax = static_cast<int16_t>(w);
        if (w > hhea.advanceWidthMax) {
            hhea.advanceWidthMax = static_cast<uint16_t>(w);
            hhea.xMaxExtent = static_cast<int16_t>(w);
        }
    }

    // 4. name.
    unsigned short const kEmpty[1] = {0};
    unsigned short const* pBaseFont = OnGetBaseFont();
    FillNames(otf.m_name, pBaseFont ? pBaseFont : kEmpty);

    // 5. The Unicode source.
    bool const bCID = pFont && pFont->IsCID();
    bool const bSymbolic = pFont && pFont->IsSymbolic();
    CEncoding* pEncoding = pFont ? pFont->GetEncoding() : nullptr;
    IToUnicode* pSource = nullptr;
    if (pEncoding && pEncoding->HasUnicodes() && !bExtractable)
        pSource = pEncoding;
    else if (pFont)
        pSource = pFont->GetToUnicode();
    bool const bSourceUnicodes = pSource && pSource->HasUnicodes();

    // 6. The glyph of each code. Without a PDF font the program's own encoding serves.
    char const* const* pNames = nullptr;
    int nCodes = 256;
    if (pFont) {
        nCodes = std::clamp(pFont->GetCIDCount(), 0, 0x10000);
        if (!bCID && pEncoding)
            pNames = pEncoding->GetEncoding();
    } else {
        pNames = OnGetEncoding();
    }
    // A map left from an earlier call may stand for other codes.
    std::free(m_pCIDToGIDMap);
    m_pCIDToGIDMap = nullptr;
    m_nCIDToGIDMap = 0;
    std::vector<uint16_t> codeGlyphs(static_cast<size_t>(nCodes));
    bool const bMap = OnGetCIDToGIDMap(nCodes, bSymbolic, pNames) && m_pCIDToGIDMap;
    for (int c = 0; c < nCodes; ++c) {
        int g = c;
        if (bMap)
            g = c < m_nCIDToGIDMap ? m_pCIDToGIDMap[c] : 0xFFFF;
        // A code beyond the glyphs reaches none: a cmap must not point past them.
        codeGlyphs[size_t(c)] = g < nGlyphs ? static_cast<uint16_t>(g) : uint16_t(0xFFFF);
    }
    std::free(m_pCIDToGIDMap);
    m_pCIDToGIDMap = nullptr;
    m_nCIDToGIDMap = 0;

    // 7. Unicode entries.
    CTTFcmapHelper helper(0);
    bool bAllPrivate = true;
    int nEntries = 0;
    if (!bSymbolic || bCID || (bExtractable && bSourceUnicodes)) {
        std::vector<wchar_t> unicodes(static_cast<size_t>(nCodes) + 1, 0);
        if (bExtractable && pFont) {
            if (bCID)
                MakeCmapEncodingExtractable(pEncoding && !pEncoding->GetEncoding() ? pEncoding : nullptr, pFont,
                                            unicodes.data(), nCodes);
            else
                MakeEncodingExtractable(pEncoding, pFont, unicodes.data(), nCodes);
        } else if (pSource) {
            pSource->GetCIDToUnicodeMap(unicodes.data(), nCodes);
        }
        for (int c = 0; c < nCodes; ++c) {
            uint16_t const g = codeGlyphs[size_t(c)];
            auto const u = static_cast<int64_t>(unicodes[size_t(c)]);
            if (g == 0 || g == 0xFFFF || u < 1 || u > 0xFFFE)
                continue;
            auto const k = static_cast<uint16_t>(u);
            helper.Add(k, k, g);
            bAllPrivate = bAllPrivate && k >= 0xF000 && k <= 0xF0FF;
            ++nEntries;
        }
    }

    // 8. cmap: one Windows subtable.
    TTF::CCMap& cmap = otf.m_cmap;
    cmap.version = 0;
    cmap.SetTableCount(1);
    TTF::CEncodingRecord& record = cmap.m_pTables[0];
    bool bStored = false;
    if (nEntries > 0) {
        record.platformID = 3;
        record.encodingID = bAllPrivate ? 0 : 1;
        record.format = 4;
        record.language = 0;
        bStored = helper.StoreFormat4(&record);
        if (!bStored)
            RUV_LOG_ERROR("The Unicode values of the font do not fit a cmap subtable.");
        record.platformID = 3;
        record.encodingID = bAllPrivate ? 0 : 1;
        record.language = 0;
    }
    if (!bStored)
        StoreSymbolFallback(record, codeGlyphs);

    // 9. post, encoded at once.
    CFF::CDictionary const* pTop = cff.m_TopDicts.m_nCount > 0 ? cff.GetDictionary(0) : nullptr;
    FillPost(otf.m_post, pTop);

    // 10. CFF. A write that fails would embed an empty or cut font: the conversion fails.
    std::vector<uint8_t> bytes;
    if (!WriteCFF(cff, bytes)) {
        RUV_LOG_ERROR("The CFF font could not be written into the OpenType font.");
        return false;
    }
    otf.m_cff.Alloc(static_cast<uint32_t>(bytes.size()));
    std::memcpy(otf.m_cff.m_pData, bytes.data(), bytes.size());

    // 11. The font is made ready for the platform.
    bool const bSymbolicCmap = bStored ? bAllPrivate : bSymbolic;
    bool const bResult = otf.UpdateForWindows(bCID, bSymbolicCmap);
    // The platform update gives post the values of a font without PostScript data; the
    // font set's italic angle, underline and pitch are what this font has.
    FillPost(otf.m_post, pTop);
    return bResult;
}

} // namespace PDF
