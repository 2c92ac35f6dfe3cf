// Code to glyph width and code to vertical metric for one font.
#include <libdoc/doctexthelper.h>

#include "doctexthelperchain.h"

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <vector>

namespace DOC {

namespace {

// Builds tables that give, for a character code, the glyph's width or its vertical metric, and
// decodes code strings with them. For CID-keyed fonts, ForEachCmap feeds the CMaps of the
// encoding, bases first, to a loader that turns CID ranges into code ranges with one value each;
// simple fonts map their codes straight to widths. Both decoders keep one table for CID ranges and
// one for notdef ranges, and ask the second when the first has no match. Unlike the text decoder,
// they throw on codes that they can't decode. A font must be loaded before its strings are
// decoded.
constexpr TPDFErrorCode c_codeDecodeText = 0x80310002;
// Limits how many encodings a chain of bases may have, so that a long or circular chain comes to
// an end.
constexpr int kMaxBaseDepth = 16;
// Kept in 64 bits like the running CIDs that are compared with it, which may step past the limit
// without overflowing.
constexpr int64_t kMaxCid = 0xFFFF;

using TSlice = CCmapEntry::TSlice;

// The range of a table sorted by first index that covers the CID, or null.
template <class T>
typename CGlyphMetrics<T>::CRange const* FindRange(CGlyphMetrics<T> const& table, uint64_t nKey) noexcept
{
    // Binary search over ranges that must be sorted and must not overlap. An empty table gives
    // null.
    int lo = 0;
    int hi = table.m_Ranges.size() - 1;
    while (lo <= hi) {
        int const mid = lo + (hi - lo) / 2;
        auto const& r = table.m_Ranges[mid];
        if (nKey < r.m_nFirst)
            hi = mid - 1;
        else if (r.m_nCount == 0 || nKey - r.m_nFirst >= r.m_nCount)
            lo = mid + 1;
        else
            return &r;
    }
    return nullptr;
}

template <class T>
T RangeValue(typename CGlyphMetrics<T>::CRange const& r, uint64_t nKey) noexcept
{
    // The key must lie in the range, as it indexes the value array directly. An explicit range
    // without an array falls back to its single value.
    return r.m_iKind == CGlyphMetrics<T>::eExplicit && r.m_pValues ? r.m_pValues[nKey - r.m_nFirst] : r.m_Value;
}

double WidthOf(CGlyphMetrics<double> const& widths, int64_t iCid) noexcept
{
    // CIDs outside 0 to 0xFFFF get the default width without a search, which also keeps negative
    // ones out of the unsigned conversion.
    if (iCid < 0 || iCid > kMaxCid)
        return widths.m_Default;
    auto const* r = FindRange(widths, static_cast<uint64_t>(iCid));
    return r ? RangeValue<double>(*r, static_cast<uint64_t>(iCid)) : widths.m_Default;
}

CVerticalGlyphMetric MetricOf(CGlyphMetrics<double> const& widths, CGlyphMetrics<CVerticalGlyphMetric> const& metrics,
                              int64_t iCid) noexcept
{
    // A vertical metric given for the CID wins unchanged. Without one, the default is used with
    // its horizontal origin at half the glyph's width: a width of 1000 gives 500.
    if (iCid >= 0 && iCid <= kMaxCid) {
        if (auto const* r = FindRange(metrics, static_cast<uint64_t>(iCid)))
            return RangeValue<CVerticalGlyphMetric>(*r, static_cast<uint64_t>(iCid));
    }
    CVerticalGlyphMetric m = metrics.m_Default;
    m.m_dVx = WidthOf(widths, iCid) / 2;
    return m;
}

// The number of codes from the CID that a range covers, at least 1.
template <class T>
uint64_t RemainingInRange(typename CGlyphMetrics<T>::CRange const& r, uint64_t nKey) noexcept
{
    // The key must lie in the range, which makes the result at least 1. A range from 100 with 10
    // entries has 7 left at key 103.
    return r.m_nCount - (nKey - r.m_nFirst);
}

// The encoding and its bases, the encoding first; cycles and over-long chains end it.
std::vector<RUV::CObjectPtr<ICmapEncoding>> EncodingChain(ICmapEncoding* pEncoding)
{
    return TextHelper::BaseChain<ICmapEncoding>(pEncoding, &TextHelper::CmapBase, kMaxBaseDepth);
}

// Calls f with the entries of each CMap of the encoding's chain, the bases first.
template <class F>
void ForEachCmap(ICmapEncoding* pEncoding, RUV::IErrorContext* pContext, F const& f)
{
    // Without an encoding f isn't called, and the decoder's tables stay as they were.
    if (!RUV::IsObjectAddress(pEncoding))
        return;
    auto chain = EncodingChain(pEncoding);
    // The adds made by the loaders override, so a CMap must come after its bases for its own
    // ranges to win.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        ICmapEncoding* p = it->get();
        if (dynamic_cast<IStandardCmapEncoding*>(p)) {
            RUV::CBasicString<char> name;
            p->GetName(name);
            // The identity CMaps have their own extractor; other standard CMaps are found by name.
            if (name == "Identity-H" || name == "Identity-V") {
                RUV::CObjectPtr<CIdentityCmapExtractor> pExtractor(new CIdentityCmapExtractor());
                f(*pExtractor);
            } else {
                RUV::CObjectPtr<CStandardCmapExtractor> pExtractor(new CStandardCmapExtractor(name.data()));
                f(*pExtractor);
            }
        } else if (auto* pCustom = dynamic_cast<ICustomCmapEncoding*>(p)) {
            RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pStream = pCustom->GetCMap();
            if (!pStream)
                continue;
            RUV::CObjectPtr<CCmapParser> pParser(new CCmapParser(pStream.get(), pContext));
            f(*pParser);
        }
    }
}

bool UsableRange(TSlice low, TSlice high)
{
    // The range walk indexes both ends by the length of the low one and computes that length minus
    // one. Empty or unequal codes would take it out of bounds, so they are refused here.
    if (low.empty() || low.size() > 4 || high.size() != low.size()) {
        uint64_t const nLength = low.size();
        RUV_LOG_ERROR("CID range with codes of {:d} bytes refused.", nLength);
        return false;
    }
    return true;
}

[[noreturn]] void ThrowDecodeError(bool bIncomplete)
{
    if (bIncomplete)
        RUV_LOG_ERROR("Error decoding text fragment: Incomplete code sequence.");
    else
        RUV_LOG_ERROR("Error decoding text fragment: Invalid code sequence.");
    // Thrown as a pointer, so a handler has to catch RUV::CError*.
    throw new RUV::CError(c_codeDecodeText);
}

// One step of a multi-byte CID range walk: the first byte position that varies, when it
// is not the last one, is walked with the inner positions by recursion; CIDs stop at
// 0xFFFF and the rest of the range is handed to pfnRest. Returns false when the last byte
// is the only one that varies (the caller walks it).
template <class FInner, class FRest>
bool SplitRange(RUV::CBuffer<unsigned char>& lo, RUV::CBuffer<unsigned char>& hi, std::size_t nPos, int64_t iCid,
                FInner const& inner, FRest const& rest)
{
    // Needs lo and hi of equal length, with equal bytes before nPos. On a false result nothing has
    // been changed or added; on true the whole range is done.
    std::size_t const L = lo.size();
    std::size_t p = nPos;
    while (p < L - 1 && lo[p] == hi[p])
        ++p;
    if (p >= L - 1)
        return false;
    // The number of codes below one value of byte p. For 00 00 to 01 FF it is 256, so with a first
    // CID of 0xFF80 the second row would start at 0x10080, and 01 00 to 01 FF goes to rest.
    int64_t b = 1;
    for (std::size_t j = p + 1; j < L; ++j)
        b *= static_cast<int64_t>(hi[j]) - lo[j] + 1;
    unsigned char const nLow = lo[p];
    unsigned char const nHigh = hi[p];
    for (unsigned v = nLow; v <= nHigh; ++v) {
        if (iCid < 0 || iCid > kMaxCid) {
            lo[p] = static_cast<unsigned char>(v);
            hi[p] = nHigh;
            rest(lo.GetSlice(), hi.GetSlice());
            break;
        }
        // Fixing byte p in both buffers gives the inner walk an equal prefix. It has to leave the
        // later bytes as it found them, because the next value of v uses them again.
        lo[p] = hi[p] = static_cast<unsigned char>(v);
        inner(p + 1, iCid);
        iCid += b;
    }
    // Restores the bounds for the level above, which may still have values to walk.
    lo[p] = nLow;
    hi[p] = nHigh;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------
// CWidthsDecoder

void CWidthsDecoder::LoadFont(IFont* pFont, RUV::IErrorContext* pContext)
{
    if (!RUV::IsObjectAddress(pFont))
        return;
    CGlyphMetrics<double> widths;
    pFont->GetGlyphWidths(widths);
    if (dynamic_cast<ISimpleFont*>(pFont)) {
        unsigned char const lo = 0x00;
        unsigned char const hi = 0xFF;
        // The default goes in first for all 256 codes, so that a simple font has a width for each
        // byte. The ranges that follow override it.
        m_CidWidths.AddRange(TSlice(&lo, 1), TSlice(&hi, 1), widths.m_Default, false, true);
        for (int i = 0; i < widths.m_Ranges.size(); ++i) {
            auto const& r = widths.m_Ranges[i];
            // A simple font has one-byte codes, so a range that starts above 0xFF is out of reach.
            // An empty range is skipped because the count minus one is used next.
            if (r.m_nFirst > 0xFF || r.m_nCount == 0)
                continue;
            // The count is cut to 256 before the addition, so a huge count can't overflow. A range
            // from 250 with 1000 entries gives 505, which is then cut to 255.
            uint64_t const nLast = std::min<uint64_t>(0xFF, r.m_nFirst + std::min<uint64_t>(r.m_nCount, 256) - 1);
            if (r.m_iKind == CGlyphMetrics<double>::eExplicit) {
                for (uint64_t c = r.m_nFirst; c <= nLast; ++c) {
                    unsigned char const b = static_cast<unsigned char>(c);
                    m_CidWidths.AddRange(TSlice(&b, 1), TSlice(&b, 1), r.m_pValues[c - r.m_nFirst], false, true);
                }
            } else {
                unsigned char const a = static_cast<unsigned char>(r.m_nFirst);
                unsigned char const b = static_cast<unsigned char>(nLast);
                m_CidWidths.AddRange(TSlice(&a, 1), TSlice(&b, 1), r.m_Value, false, true);
            }
        }
        return;
    }
    // Fonts of other kinds load nothing.
    if (auto* pCid = dynamic_cast<ICidKeyedFont*>(pFont)) {
        RUV::CObjectPtr<ICmapEncoding> pEncoding = pCid->GetEncoding();
        LoadCmapEncoding(pEncoding.get(), widths, pContext);
    }
}

void CWidthsDecoder::LoadCmapEncoding(ICmapEncoding* pEncoding, CGlyphMetrics<double> const& widths,
                                      RUV::IErrorContext* pContext)
{
    ForEachCmap(pEncoding, pContext, [&](IExtractor<CCmapEntry>& entries) { LoadCmapEncoding(entries, widths); });
}

void CWidthsDecoder::LoadCmapEncoding(IExtractor<CCmapEntry>& entries, CGlyphMetrics<double> const& widths)
{
    // Code space ranges add no widths; codes get theirs through CID and notdef ranges.
    for (CCmapEntry entry = entries.GetNext(); entry; entry = entries.GetNext()) {
        switch (entry.m_eType) {
        case CCmapEntry::eCodeSpaceRange:
            break;
        case CCmapEntry::eCidRange:
            AddCidRange(entry.m_Low, entry.m_High, entry.m_iCid, widths);
            break;
        case CCmapEntry::eNotdefRange:
            AddNotdefRange(entry.m_Low, entry.m_High, entry.m_iCid, widths);
            break;
        default: {
            int const iType = entry.m_eType;
            RUV_LOG_ERROR("Invalid range type {:d}.", iType);
            break;
        }
        }
    }
}

void CWidthsDecoder::AddCidRange(TSlice low, TSlice high, int iCid, CGlyphMetrics<double> const& widths)
{
    if (!UsableRange(low, high))
        return;
    // Copies, because the walk edits both ends in place.
    RUV::CBuffer<unsigned char> lo(low);
    RUV::CBuffer<unsigned char> hi(high);
    int64_t iStart = iCid;
    AddCidRun(lo, hi, 0, iStart, widths);
}

void CWidthsDecoder::AddCidRun(RUV::CBuffer<unsigned char>& lo, RUV::CBuffer<unsigned char>& hi, std::size_t nPos,
                               int64_t& iCidRef, CGlyphMetrics<double> const& widths)
{
    // Turns a code range with consecutive CIDs into ranges of equal width. SplitRange fixes the
    // leading bytes and calls back here until just the last byte varies. That part is cut up
    // below, and lo and hi are put back at the end.
    int64_t iCid = iCidRef;
    // Codes whose CID would pass 0xFFFF decode as the notdef CID 0.
    double const dNotdef = WidthOf(widths, 0);
    auto rest = [&](TSlice l, TSlice h) {
        // The CID table is asked first when decoding, so an entry left by a base CMap would hide
        // the notdef width and has to be removed.
        m_CidWidths.RemoveRange(l, h);
        m_NotdefWidths.AddRange(l, h, dNotdef, false, true);
    };
    auto inner = [&](std::size_t nNext, int64_t iInner) { AddCidRun(lo, hi, nNext, iInner, widths); };
    if (SplitRange(lo, hi, nPos, iCid, inner, rest))
        return;

    std::size_t const L = lo.size();
    unsigned const nFirst = lo[L - 1];
    unsigned const nLast = hi[L - 1];
    auto add = [&](unsigned a, unsigned b, double w) {
        lo[L - 1] = static_cast<unsigned char>(a);
        hi[L - 1] = static_cast<unsigned char>(b);
        m_CidWidths.AddRange(lo.GetSlice(), hi.GetSlice(), w, false, true);
    };
    // Start of the current run of codes whose CIDs have no width entry, or -1. Such a run gets the
    // default width as one range instead of one per code.
    int iRun = -1;
    auto closeRun = [&](unsigned nEnd) {
        if (iRun >= 0)
            add(static_cast<unsigned>(iRun), nEnd, widths.m_Default);
        iRun = -1;
    };
    unsigned c = nFirst;
    while (c <= nLast) {
        // CIDs can pass the limit in the middle of the last byte. The open run is closed first,
        // then the remaining codes up to nLast go to the notdef table together.
        if (iCid > kMaxCid || iCid < 0) {
            closeRun(c - 1);
            lo[L - 1] = static_cast<unsigned char>(c);
            hi[L - 1] = static_cast<unsigned char>(nLast);
            rest(lo.GetSlice(), hi.GetSlice());
            c = nLast + 1;
            break;
        }
        auto const* r = FindRange(widths, static_cast<uint64_t>(iCid));
        if (!r) {
            if (iRun < 0)
                iRun = static_cast<int>(c);
            ++c;
            ++iCid;
            continue;
        }
        closeRun(c - 1);
        uint64_t const nKey = static_cast<uint64_t>(iCid);
        // Explicit ranges may have a different width for each CID, so their codes are added one by
        // one.
        if (r->m_iKind == CGlyphMetrics<double>::eExplicit) {
            add(c, c, RangeValue<double>(*r, nKey));
            ++c;
            ++iCid;
        } else {
            // One width holds for the whole range, so its codes are added together. With 50 codes
            // left after c and 8 CIDs left in the range, n is 7 and eight codes are added.
            uint64_t const n = std::min<uint64_t>(nLast - c, RemainingInRange<double>(*r, nKey) - 1);
            add(c, c + static_cast<unsigned>(n), r->m_Value);
            c += static_cast<unsigned>(n) + 1;
            iCid += static_cast<int64_t>(n) + 1;
        }
    }
    // Closes a run that reaches the last code. After the limit was passed no run is open, and this
    // does nothing.
    closeRun(nLast);
    lo[L - 1] = static_cast<unsigned char>(nFirst);
    hi[L - 1] = static_cast<unsigned char>(nLast);
}

void CWidthsDecoder::AddNotdefRange(TSlice low, TSlice high, int iCid, CGlyphMetrics<double> const& widths)
{
    if (!UsableRange(low, high))
        return;
    // The whole range shares the width of one CID; here the CID doesn't step with the code.
    m_NotdefWidths.AddRange(low, high, WidthOf(widths, iCid), false, true);
}

double CWidthsDecoder::DecodeChar(TSlice& text)
{
    double w = 0.0;
    std::ptrdiff_t r = m_CidWidths.Decode(w, text);
    // The notdef table is asked for codes without a match, not for incomplete ones: a negative
    // result goes straight to the error.
    if (r == 0)
        r = m_NotdefWidths.Decode(w, text);
    if (r < 0)
        ThrowDecodeError(true);
    if (r == 0)
        ThrowDecodeError(false);
    text = text.subslice(static_cast<uint64_t>(r));
    return w;
}

void CWidthsDecoder::Decode(RUV::CBuffer<double>& widths, TSlice& text)
{
    while (!text.empty()) {
        // The slot is added before decoding, so if DecodeChar throws, widths ends with a 0.0 for
        // the code that failed.
        widths.push_back(0.0);
        widths.back() = DecodeChar(text);
    }
}

// ---------------------------------------------------------------------------------------
// CVerticalMetricsDecoder

void CVerticalMetricsDecoder::LoadFont(ICidKeyedFont* pFont, RUV::IErrorContext* pContext)
{
    if (!RUV::IsObjectAddress(pFont))
        return;
    // The widths are needed as well as the metrics, because a glyph without its own vertical
    // metric takes its horizontal origin from half its width.
    CGlyphMetrics<double> widths;
    pFont->GetGlyphWidths(widths);
    CGlyphMetrics<CVerticalGlyphMetric> metrics;
    pFont->GetVerticalGlyphMetrics(metrics);
    RUV::CObjectPtr<ICmapEncoding> pEncoding = pFont->GetEncoding();
    LoadCmapEncoding(pEncoding.get(), widths, metrics, pContext);
}

void CVerticalMetricsDecoder::LoadCmapEncoding(ICmapEncoding* pEncoding, CGlyphMetrics<double> const& widths,
                                               CGlyphMetrics<CVerticalGlyphMetric> const& metrics,
                                               RUV::IErrorContext* pContext)
{
    ForEachCmap(pEncoding, pContext,
                [&](IExtractor<CCmapEntry>& entries) { LoadCmapEncoding(entries, widths, metrics); });
}

void CVerticalMetricsDecoder::LoadCmapEncoding(IExtractor<CCmapEntry>& entries, CGlyphMetrics<double> const& widths,
                                               CGlyphMetrics<CVerticalGlyphMetric> const& metrics)
{
    for (CCmapEntry entry = entries.GetNext(); entry; entry = entries.GetNext()) {
        switch (entry.m_eType) {
        case CCmapEntry::eCodeSpaceRange:
            break;
        case CCmapEntry::eCidRange:
            AddCidRange(entry.m_Low, entry.m_High, entry.m_iCid, widths, metrics);
            break;
        case CCmapEntry::eNotdefRange:
            AddNotdefRange(entry.m_Low, entry.m_High, entry.m_iCid, widths, metrics);
            break;
        default: {
            int const iType = entry.m_eType;
            RUV_LOG_ERROR("Invalid range type {:d}.", iType);
            break;
        }
        }
    }
}

void CVerticalMetricsDecoder::AddCidRange(TSlice low, TSlice high, int iCid, CGlyphMetrics<double> const& widths,
                                          CGlyphMetrics<CVerticalGlyphMetric> const& metrics)
{
    if (!UsableRange(low, high))
        return;
    RUV::CBuffer<unsigned char> lo(low);
    RUV::CBuffer<unsigned char> hi(high);
    int64_t iStart = iCid;
    AddCidRun(lo, hi, 0, iStart, widths, metrics);
}

void CVerticalMetricsDecoder::AddCidRun(RUV::CBuffer<unsigned char>& lo, RUV::CBuffer<unsigned char>& hi,
                                        std::size_t nPos, int64_t& iCidRef, CGlyphMetrics<double> const& widths,
                                        CGlyphMetrics<CVerticalGlyphMetric> const& metrics)
{
    // The same walk as for widths, with two tables to consult. A vertical metric for the CID comes
    // first, then the default metric adjusted by the glyph's width, and last the default metric
    // with half the default width.
    int64_t iCid = iCidRef;
    CVerticalGlyphMetric const notdef = MetricOf(widths, metrics, 0);
    auto rest = [&](TSlice l, TSlice h) {
        // Removed for the same reason as with the widths: the CID table would otherwise win over
        // the notdef metric.
        m_CidMetrics.RemoveRange(l, h);
        m_NotdefMetrics.AddRange(l, h, notdef, false, true);
    };
    auto inner = [&](std::size_t nNext, int64_t iInner) { AddCidRun(lo, hi, nNext, iInner, widths, metrics); };
    if (SplitRange(lo, hi, nPos, iCid, inner, rest))
        return;

    std::size_t const L = lo.size();
    unsigned const nFirst = lo[L - 1];
    unsigned const nLast = hi[L - 1];
    auto add = [&](unsigned a, unsigned b, CVerticalGlyphMetric const& m) {
        lo[L - 1] = static_cast<unsigned char>(a);
        hi[L - 1] = static_cast<unsigned char>(b);
        m_CidMetrics.AddRange(lo.GetSlice(), hi.GetSlice(), m, false, true);
    };
    // The metric of CIDs found in neither table. It is the same for all of them, so their codes
    // can be joined into one run.
    CVerticalGlyphMetric defaultMetric = metrics.m_Default;
    defaultMetric.m_dVx = widths.m_Default / 2;
    int iRun = -1;
    auto closeRun = [&](unsigned nEnd) {
        if (iRun >= 0)
            add(static_cast<unsigned>(iRun), nEnd, defaultMetric);
        iRun = -1;
    };
    unsigned c = nFirst;
    while (c <= nLast) {
        if (iCid > kMaxCid || iCid < 0) {
            closeRun(c - 1);
            lo[L - 1] = static_cast<unsigned char>(c);
            hi[L - 1] = static_cast<unsigned char>(nLast);
            rest(lo.GetSlice(), hi.GetSlice());
            c = nLast + 1;
            break;
        }
        uint64_t const nKey = static_cast<uint64_t>(iCid);
        // Asked before the widths, since a metric stated for the CID already has its own origin
        // and must not be adjusted.
        if (auto const* r = FindRange(metrics, nKey)) {
            closeRun(c - 1);
            if (r->m_iKind == CGlyphMetrics<CVerticalGlyphMetric>::eExplicit) {
                add(c, c, RangeValue<CVerticalGlyphMetric>(*r, nKey));
                ++c;
                ++iCid;
            } else {
                // A shared metric covers the rest of its range or of the last byte, whichever ends
                // first; the minus one is there because c itself is counted apart.
                uint64_t const n = std::min<uint64_t>(nLast - c, RemainingInRange<CVerticalGlyphMetric>(*r, nKey) - 1);
                add(c, c + static_cast<unsigned>(n), r->m_Value);
                c += static_cast<unsigned>(n) + 1;
                iCid += static_cast<int64_t>(n) + 1;
            }
            continue;
        }
        // A width alone still changes the metric, so the code can't join the default run, which is
        // closed first. These codes are added one at a time, even where the width range has a
        // single value.
        if (auto const* w = FindRange(widths, nKey)) {
            closeRun(c - 1);
            CVerticalGlyphMetric m = metrics.m_Default;
            m.m_dVx = RangeValue<double>(*w, nKey) / 2;
            add(c, c, m);
            ++c;
            ++iCid;
            continue;
        }
        if (iRun < 0)
            iRun = static_cast<int>(c);
        ++c;
        ++iCid;
    }
    closeRun(nLast);
    // Puts the last byte back, which add has overwritten; the outer level reuses both bounds for
    // its next value.
    lo[L - 1] = static_cast<unsigned char>(nFirst);
    hi[L - 1] = static_cast<unsigned char>(nLast);
}

void CVerticalMetricsDecoder::AddNotdefRange(TSlice low, TSlice high, int iCid, CGlyphMetrics<double> const& widths,
                                             CGlyphMetrics<CVerticalGlyphMetric> const& metrics)
{
    if (!UsableRange(low, high))
        return;
    // One metric for the whole range, worked out from a single CID by the same order of precedence
    // as in the walk.
    m_NotdefMetrics.AddRange(low, high, MetricOf(widths, metrics, iCid), false, true);
}

void CVerticalMetricsDecoder::DecodeChar(TSlice& text, CVerticalGlyphMetric& metric)
{
    CVerticalGlyphMetric m;
    std::ptrdiff_t r = m_CidMetrics.Decode(m, text);
    if (r == 0)
        r = m_NotdefMetrics.Decode(m, text);
    if (r < 0)
        ThrowDecodeError(true);
    if (r == 0)
        ThrowDecodeError(false);
    text = text.subslice(static_cast<uint64_t>(r));
    // Written after both checks, so the caller's metric is left unchanged when an error is thrown.
    metric = m;
}

void CVerticalMetricsDecoder::Decode(RUV::CBuffer<CVerticalGlyphMetric>& metrics, TSlice& text)
{
    while (!text.empty()) {
        // As with the widths, the new element exists before decoding and stays in the buffer if
        // DecodeChar throws.
        metrics.push_back(CVerticalGlyphMetric());
        DecodeChar(text, metrics.back());
    }
}

} // namespace DOC
