// Text fragments: the glyphs of one run of text paired with their Unicode text, their
// positions and advances in text space, and the removal of one glyph that leaves every
// other glyph in its place; and the cache of the per-font decoders they use.
#include <rudadu/edit/pdfedit.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace PDF {
namespace Edit {

namespace {

// What the glyph box starts from, so that a side no glyph reached can be told apart.
constexpr double c_dBoxStart = 32767.0;
// TJ numbers are thousandths of a text-space unit, whatever the font matrix.
constexpr double c_dAdjustmentUnit = 0.001;

// The error's own message as UTF-8; empty when it has none or it does not convert.
std::string MessageOf(RUV::IError* pError)
{
    if (!pError)
        return std::string();
    unsigned long const nUnits = pError->FormatMessage(nullptr, 0);
    if (nUnits == 0)
        return std::string();
    std::vector<unsigned short> text(nUnits + 1, 0);
    pError->FormatMessage(text.data(), nUnits);
    text.back() = 0;
    size_t const nBytes = UTF16_to_UTF8(text.data(), static_cast<size_t>(-1), nullptr, 0);
    if (nBytes == 0)
        return std::string();
    std::vector<char> bytes(nBytes + 1, 0);
    if (UTF16_to_UTF8(text.data(), static_cast<size_t>(-1), bytes.data(), bytes.size()) == 0)
        return std::string();
    bytes.back() = 0;
    return std::string(bytes.data());
}

// The horizontal scale of a Type 3 font's glyph space, 0.001 for every other font.
double GlyphScale(DOC::IFont* pFont)
{
    auto* pType3 = dynamic_cast<DOC::IType3Font*>(pFont);
    return pType3 ? pType3->GetMatrix().a : 0.001;
}

// The entry of the font in the map, made (and loaded by load) when there is none yet.
// The entry keeps the font alive: a font freed while its entry lived could otherwise
// leave its address, and with it its decoders, to the next font made there.
template <class TEntry, class TKey, class TLoad>
auto* GetEntry(RUV::CBasicMap& map, TKey* pFont, TLoad const& load, char const* szFailure)
{
    using T = decltype(TEntry::m_Object);
    if (!pFont)
        return static_cast<T*>(nullptr);
    if (void* pValue = map.GetEntry(&pFont, sizeof pFont))
        return &static_cast<TEntry*>(pValue)->m_Object;
    std::unique_ptr<TEntry> pEntry;
    try {
        pEntry.reset(new TEntry());
        pEntry->m_pFont = pFont;
        bool bAdded = false;
        map.Insert(&pFont, sizeof pFont, pEntry.get(), bAdded);
        if (!bAdded)
            return static_cast<T*>(nullptr);
    } catch (...) {
        return static_cast<T*>(nullptr);
    }
    TEntry* pStored = pEntry.release();
    try {
        load(pStored->m_Object);
    } catch (RUV::IError* pError) {
        std::string const message = MessageOf(pError);
        delete pError;
        RUV_LOG_ERROR(szFailure, message);
    }
    return &pStored->m_Object;
}

template <class TEntry>
void ClearMap(RUV::CBasicMap& map) noexcept
{
    for (int i = map.GetBegin(); i != map.GetEnd(); i = map.GetNext(i))
        delete static_cast<TEntry*>(map.GetValue(i));
    map.Clear();
}

// Whether the CMap name ends with "-V": the predefined vertical CMaps.
bool IsVerticalName(RUV::CBasicString<char> const& name)
{
    uint64_t const n = name.size();
    return n >= 2 && name.data()[n - 2] == '-' && name.data()[n - 1] == 'V';
}

} // namespace

// ---------------------------------------------------------------------------------------
// CTextHelperCache

CTextHelperCache::~CTextHelperCache()
{
    Clear();
}

DOC::CToUnicodeDecoder* CTextHelperCache::GetToUnicodeDecoder(DOC::IFont* pFont)
{
    return GetEntry<TEntry<DOC::CToUnicodeDecoder>>(
        m_ToUnicodeDecoders, pFont,
        [&](DOC::CToUnicodeDecoder& d) { d.LoadFont(pFont, DOC::CToUnicodeDecoder::eKeepKnownDifferences, m_pContext); },
        "Error loading font unicodes: {}");
}

DOC::CWidthsDecoder* CTextHelperCache::GetWidthsDecoder(DOC::IFont* pFont)
{
    return GetEntry<TEntry<DOC::CWidthsDecoder>>(
        m_WidthsDecoders, pFont, [&](DOC::CWidthsDecoder& d) { d.LoadFont(pFont, m_pContext); },
        "Error loading font widths: {}");
}

DOC::CVerticalMetricsDecoder* CTextHelperCache::GetVerticalMetricsDecoder(DOC::ICidKeyedFont* pFont)
{
    return GetEntry<TEntry<DOC::CVerticalMetricsDecoder>>(
        m_VerticalMetricsDecoders, pFont, [&](DOC::CVerticalMetricsDecoder& d) { d.LoadFont(pFont, m_pContext); },
        "Error loading vertical font metrics: {}");
}

DOC::CFontMetrics* CTextHelperCache::GetFontMetrics(DOC::IFont* pFont)
{
    return GetEntry<TEntry<DOC::CFontMetrics>>(
        m_FontMetrics, pFont, [&](DOC::CFontMetrics& m) { pFont->GetMetrics(m); }, "Error loading font metrics: {}");
}

void CTextHelperCache::Clear()
{
    ClearMap<TEntry<DOC::CToUnicodeDecoder>>(m_ToUnicodeDecoders);
    ClearMap<TEntry<DOC::CWidthsDecoder>>(m_WidthsDecoders);
    ClearMap<TEntry<DOC::CVerticalMetricsDecoder>>(m_VerticalMetricsDecoders);
    ClearMap<TEntry<DOC::CFontMetrics>>(m_FontMetrics);
}

// ---------------------------------------------------------------------------------------
// CTextFragment

CTextFragment::CTextFragment(CElementStateTerminal* pTerminal, DOC::CTextFragmentParams* pParams,
                             CTextHelperCache* pCache, RUV::IErrorContext* pContext)
    : m_pTerminal(pTerminal), m_pCache(pCache), m_pContext(pContext), m_pParams(pParams)
{
    Extract();
}

CTextFragment::~CTextFragment()
{
    if (m_bOwnsParams)
        delete m_pParams;
}

unsigned short const* CTextFragment::GetUnicodeString() const
{
    static unsigned short const s_empty = 0;
    return m_UnicodeString.data() ? m_UnicodeString.data() : &s_empty;
}

void CTextFragment::GetConcatenatedCTM(RUV::CTransformMatrix& matrix) const
{
    matrix = RUV::CTransformMatrix();
    if (m_pTerminal)
        m_pTerminal->ComputeConcatenatedCTM(matrix);
    if (m_pParams)
        matrix.Concatenate(m_pParams->m_Matrix);
}

void CTextFragment::Extract()
{
    // A second run starts from nothing rather than appending to the first one's glyphs.
    m_Glyphs.clear();
    m_UnicodeString.Clear();
    m_RawString.clear();
    m_BoundingBox = RUV::CRect();
    m_bInconsistent = false;
    m_iWritingMode = 0;
    if (!m_pParams)
        return;
    DOC::CTextFragmentParams const& params = *m_pParams;
    DOC::IFont* const pFont = params.m_pFont.get();

    auto* const pCidFont = dynamic_cast<DOC::ICidKeyedFont*>(pFont);
    if (pCidFont) {
        RUV::CObjectPtr<DOC::ICmapEncoding> const pEncoding = pCidFont->GetEncoding();
        if (auto* pCustom = dynamic_cast<DOC::ICustomCmapEncoding*>(pEncoding.get())) {
            m_iWritingMode = pCustom->GetWritingMode() == DOC::eWritingVertical ? 1 : 0;
        } else if (pEncoding) {
            RUV::CBasicString<char> name;
            pEncoding->GetName(name);
            m_iWritingMode = IsVerticalName(name) ? 1 : 0;
        }
    }

    DOC::CWidthsDecoder* const pWidths = m_pCache ? m_pCache->GetWidthsDecoder(pFont) : nullptr;
    if (!pWidths) {
        RUV_LOG_ERROR("Failed to get width decoder");
        return;
    }
    DOC::CToUnicodeDecoder* const pToUnicode = m_pCache->GetToUnicodeDecoder(pFont);
    if (!pToUnicode) {
        RUV_LOG_ERROR("Failed to get to-unicode decoder");
        return;
    }
    DOC::CFontMetrics* pMetrics = nullptr;
    DOC::CVerticalMetricsDecoder* pVertical = nullptr;
    if (m_iWritingMode == 0) {
        pMetrics = m_pCache->GetFontMetrics(pFont);
        if (!pMetrics) {
            RUV_LOG_ERROR("Failed to get font metrics");
            return;
        }
    } else {
        pVertical = m_pCache->GetVerticalMetricsDecoder(pCidFont);
        if (!pVertical) {
            RUV_LOG_ERROR("Failed to get vertical metrics decoder");
            return;
        }
    }

    double const dSize = params.m_dFontSize;
    double const dCharSpacing = params.m_dCharSpacing;
    double const dWordSpacing = params.m_dWordSpacing;
    double x1 = c_dBoxStart, y1 = c_dBoxStart, x2 = -c_dBoxStart, y2 = -c_dBoxStart;
    double const k = GlyphScale(pFont);
    double const dScale = m_iWritingMode == 0 ? params.m_dHorizontalScaling : 1.0;
    double dPen = 0.0;
    uint64_t j = 0;

    DOC::CText const& text = params.m_Text;
    int const nStrings = text.GetCount();
    uint64_t nTotal = 0;
    for (int i = 0; i < nStrings; ++i)
        nTotal += text.m_Lengths[i];
    m_RawString.reserve(nTotal);

    for (int i = 0; i < nStrings; ++i) {
        unsigned char const* const pBytes = text.m_Strings[i];
        uint64_t const nLength = pBytes ? text.m_Lengths[i] : 0;
        DOC::CToUnicodeDecoder::TSlice const string(pBytes, nLength);
        m_RawString.append(string);

        // Unicode pass: one record per code with the text it maps to.
        for (DOC::CToUnicodeDecoder::TSlice codes = string; !codes.empty();) {
            uint64_t const nBefore = m_UnicodeString.size();
            pToUnicode->DecodeChar(m_UnicodeString, codes);
            m_Glyphs.push_back(TGlyph{static_cast<int32_t>(nBefore), m_UnicodeString.size() - nBefore, 0.0, 0.0});
        }

        dPen += -text.GetAdjustment(i) / 1000.0 * dSize * dScale;

        // Width pass: positions and advances, filling the records in order.
        for (DOC::CToUnicodeDecoder::TSlice codes = string; !codes.empty();) {
            DOC::CToUnicodeDecoder::TSlice const code = codes;
            unsigned char const c0 = codes[0];
            double const w = pWidths->DecodeChar(codes);
            double const dSpacing = dCharSpacing + (c0 == 32 ? dWordSpacing : 0.0);
            if (j >= m_Glyphs.size()) {
                RUV_LOG_ERROR("Text fragment has more glyphs than unicodes");
                m_bInconsistent = true;
                m_Glyphs.push_back(TGlyph{static_cast<int32_t>(m_UnicodeString.size()), 0, 0.0, 0.0});
            }
            TGlyph& glyph = m_Glyphs[j];
            if (m_iWritingMode == 0) {
                double const dAdvance = dSize * w * k * dScale;
                if (dScale > 0) {
                    x1 = std::min(x1, dPen);
                    x2 = std::max(x2, dPen + dAdvance);
                } else {
                    x1 = std::min(x1, dPen + dAdvance);
                    x2 = std::max(x2, dPen);
                }
                glyph.m_dPosition = dPen;
                glyph.m_dAdvance = dAdvance;
                dPen += (w * k * dSize + dSpacing) * dScale;
            } else {
                DOC::CVerticalMetricsDecoder::TSlice same = code;
                DOC::CVerticalGlyphMetric metric;
                pVertical->DecodeChar(same, metric);
                double const w1 = metric.m_dW1y;
                double const vx = metric.m_dVx;
                y1 = std::min(y1, dPen + k * w1 * dSize);
                y2 = std::max(y2, dPen);
                x1 = std::min(x1, -vx * k * dSize);
                x2 = std::max(x2, (w - vx) * k * dSize);
                glyph.m_dPosition = dPen;
                glyph.m_dAdvance = dSize * k * w1;
                dPen += k * w1 * dSize + dSpacing;
            }
            ++j;
        }
        // The records are not brought level: later codes keep filling the left-over ones.
        if (j < m_Glyphs.size()) {
            RUV_LOG_ERROR("Text fragment has more unicodes than glyphs");
            m_bInconsistent = true;
        }
    }

    if (m_iWritingMode == 0) {
        y1 = pMetrics->m_dDescent * dSize / 1000.0 + params.m_dRise;
        y2 = pMetrics->m_dAscent * dSize / 1000.0 + params.m_dRise;
    }
    m_BoundingBox.left = x1 == c_dBoxStart ? 0.0 : x1;
    m_BoundingBox.right = x2 == -c_dBoxStart ? 0.0 : x2;
    m_BoundingBox.bottom = y1 == c_dBoxStart ? 0.0 : y1;
    m_BoundingBox.top = y2 == -c_dBoxStart ? 0.0 : y2;
}

double CTextFragment::CalculateAdjustment(double dAdvance, bool bIsSpace) const
{
    if (!m_pParams)
        return 0.0;
    DOC::CTextFragmentParams const& params = *m_pParams;
    double const dUnit = c_dAdjustmentUnit * params.m_dFontSize;
    double const dSpacing = params.m_dCharSpacing + (bIsSpace ? params.m_dWordSpacing : 0.0);
    double r = 0.0;
    if (m_iWritingMode == 0) {
        // The advance already carries the horizontal scaling; the spacing gets it from
        // the adjustment's own scaling.
        double const dScale = params.m_dHorizontalScaling;
        if (dUnit == 0.0 || dScale == 0.0)
            return 0.0;
        r = -(dSpacing + dAdvance / dScale) / dUnit;
    } else {
        if (dUnit == 0.0)
            return 0.0;
        r = -(dSpacing + dAdvance) / dUnit;
    }
    return std::isfinite(r) ? r : 0.0;
}

void CTextFragment::UpdateGlyphs(unsigned long nIndex)
{
    if (nIndex >= m_Glyphs.size())
        return;
    uint64_t const nCount = m_Glyphs[nIndex].m_nUnicodeCount;
    for (uint64_t i = nIndex + 1; i < m_Glyphs.size(); ++i)
        m_Glyphs[i].m_iUnicodeStart -= static_cast<int32_t>(nCount);
    std::memmove(m_Glyphs.data() + nIndex, m_Glyphs.data() + nIndex + 1,
                 (m_Glyphs.size() - nIndex - 1) * sizeof(TGlyph));
    m_Glyphs.pop_back();
}

void CTextFragment::RemoveGlyphAt(int nIndex)
{
    if (!m_pParams)
        return;
    DOC::CToUnicodeDecoder* const pToUnicode =
        m_pCache ? m_pCache->GetToUnicodeDecoder(m_pParams->m_pFont.get()) : nullptr;
    if (!pToUnicode) {
        RUV_LOG_ERROR("Failed to get to-unicode decoder");
        return;
    }
    if (nIndex < 0 || static_cast<uint64_t>(nIndex) >= m_Glyphs.size())
        return;

    DOC::CText& text = m_pParams->m_Text;
    int p = -1;
    uint64_t s = 0, e = 0;
    RUV::CBasicString<unsigned short> scratch;
    int nCode = 0;
    for (int i = 0; i < text.GetCount() && p < 0; ++i) {
        unsigned char const* const pBytes = text.m_Strings[i];
        uint64_t const nLength = pBytes ? text.m_Lengths[i] : 0;
        DOC::CToUnicodeDecoder::TSlice const string(pBytes, nLength);
        for (DOC::CToUnicodeDecoder::TSlice codes = string; !codes.empty(); ++nCode) {
            uint64_t const nStart = nLength - codes.size();
            pToUnicode->DecodeChar(scratch, codes);
            if (nCode == nIndex) {
                p = i;
                s = nStart;
                e = nLength - codes.size();
                break;
            }
        }
    }
    if (p < 0)
        return;

    unsigned char* const pOld = text.m_Strings[p];
    uint64_t const nLength = text.m_Lengths[p];
    // Entries missing before p count as 0; they are written out so that the two halves
    // get their own entries at p and p + 1.
    if (text.m_Adjustments.size() <= p)
        text.m_Adjustments.SetSize(p + 1);
    double const dBefore = text.m_Adjustments[p];
    bool const bIsSpace = e - s == 1 && pOld[s] == 32;
    double const r = CalculateAdjustment(m_Glyphs[static_cast<uint64_t>(nIndex)].m_dAdvance, bIsSpace);

    auto* const pHead = static_cast<unsigned char*>(RUV::BufferDetail::HeapAllocate(s ? s : 1));
    unsigned char* pTail = nullptr;
    try {
        pTail = static_cast<unsigned char*>(RUV::BufferDetail::HeapAllocate(nLength - e ? nLength - e : 1));
    } catch (...) {
        RUV::BufferDetail::HeapFree(pHead);
        throw;
    }
    if (s)
        std::memcpy(pHead, pOld, s);
    if (nLength - e)
        std::memcpy(pTail, pOld + e, nLength - e);
    // The head takes string p's place, the tail a new entry after it: [A] head [r] tail.
    int nInserted = 0;
    try {
        text.m_Strings.Insert(p + 1);
        ++nInserted;
        text.m_Lengths.Insert(p + 1);
        ++nInserted;
        text.m_Adjustments.Insert(p + 1);
        ++nInserted;
    } catch (...) {
        if (nInserted > 1)
            text.m_Lengths.Delete(p + 1);
        if (nInserted > 0)
            text.m_Strings.Delete(p + 1);
        RUV::BufferDetail::HeapFree(pHead);
        RUV::BufferDetail::HeapFree(pTail);
        throw;
    }
    RUV::BufferDetail::HeapFree(pOld);
    text.m_Strings[p] = pHead;
    text.m_Lengths[p] = s;
    text.m_Adjustments[p] = dBefore;
    text.m_Strings[p + 1] = pTail;
    text.m_Lengths[p + 1] = nLength - e;
    text.m_Adjustments[p + 1] = r;

    TGlyph const& glyph = m_Glyphs[static_cast<uint64_t>(nIndex)];
    m_UnicodeString.CutOut(static_cast<uint64_t>(glyph.m_iUnicodeStart), glyph.m_nUnicodeCount);
    UpdateGlyphs(static_cast<unsigned long>(nIndex));
}

} // namespace Edit
} // namespace PDF
