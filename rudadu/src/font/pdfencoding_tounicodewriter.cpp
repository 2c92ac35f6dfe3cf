/*
 * Writes the CMap that takes an encoding's character codes back to Unicode, the kind of stream a
 * PDF font names under ToUnicode. Codes are gathered into two lists, one-byte and two-byte, and
 * each list is sorted and folded into ranges. The codespace ranges are then worked out from the
 * folded lists and written ahead of the bfrange blocks. Folding has to come first, because the
 * codespace step takes the last range of a list as its highest code. A range stores the text of
 * its first code only; the text of a later code is found by adding the distance.
 */
#include <rudadu/font/pdfencoding.h>

#include "pdfcmaptext.h"

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace PDF {

namespace {

// Units of one text with its closing zero, so a text holds at most eleven UTF-16 units.
constexpr unsigned long kText = 12;

bool SameText(unsigned short const* a, unsigned short const* b)
{
    for (;; ++a, ++b) {
        if (*a != *b)
            return false;
        if (*a == 0)
            return true;
    }
}

void SetText(CUcsRange& r, unsigned short const* p)
{
    unsigned long n = 0;
    while (n < kText - 1 && p[n])
        ++n;
    std::memcpy(r.m_text, p, n * 2);
    std::fill(r.m_text + n, r.m_text + kText, 0);
    r.m_nLength = n;
}

void WriteBlocks(CMapText::CLineWriter& writer, std::vector<CUcsRange> const& ranges, bool bTwoBytes)
{
    std::size_t const nCount = ranges.size();
    // A bfrange block takes at most 100 entries, and its header must state the count: 250 ranges
    // give blocks of 100, 100 and 50. The block before is closed when the next one opens, the last
    // one after the loop.
    for (std::size_t i = 0; i < nCount; ++i) {
        if (i % 100 == 0) {
            if (i > 0)
                writer.Line("endbfrange");
            char sz[32];
            std::snprintf(sz, sizeof sz, "%d beginbfrange", static_cast<int>(std::min<std::size_t>(100, nCount - i)));
            writer.Line(sz);
        }
        CUcsRange const& r = ranges[i];
        char sz[256];
        int n = std::snprintf(sz, sizeof sz, bTwoBytes ? "<%04X> <%04X> <" : "<%02X> <%02X> <", r.m_nFirst, r.m_nLast);
        for (uint64_t u = 0; u < r.m_nLength && u < kText - 1; ++u)
            n += std::snprintf(sz + n, sizeof sz - static_cast<size_t>(n), "%04X", r.m_text[u]);
        std::snprintf(sz + n, sizeof sz - static_cast<size_t>(n), ">");
        writer.Line(sz);
    }
    if (nCount > 0)
        writer.Line("endbfrange");
}

} // namespace

int compare_ucsrange(void const* pLeft, void const* pRight)
{
    auto const* a = static_cast<CUcsRange const*>(pLeft);
    auto const* b = static_cast<CUcsRange const*>(pRight);
    if (a->m_nFirst != b->m_nFirst)
        return a->m_nFirst < b->m_nFirst ? -1 : 1;
    if (a->m_nLast != b->m_nLast)
        return a->m_nLast < b->m_nLast ? -1 : 1;
    return 0;
}

// Gives the text of nCode, the range's text taken as one number in base 65536 plus the distance
// from the first code. With first code 20 and text 0041, code 23 gives 0044 (hex); FFFF plus one
// gives the two units 0001 0000. The text is built against the end of the buffer, so the result
// points into it and is lost at the next call. The last code is not checked, which lets Simplify
// ask for the code after a range.
unsigned short* Get(unsigned short* pBuffer, unsigned long nSize, unsigned short nCode, CUcsRange const& range)
{
    if (!pBuffer || nSize < kText || nCode < range.m_nFirst)
        return nullptr;
    unsigned long const nLength = std::min<uint64_t>(range.m_nLength, kText - 1);
    unsigned short* pEnd = pBuffer + nSize - 1;
    *pEnd = 0;
    unsigned short* pStart = pEnd - nLength;
    std::memcpy(pStart, range.m_text, nLength * 2);
    unsigned carry = static_cast<unsigned>(nCode - range.m_nFirst);
    for (unsigned short* p = pEnd; carry != 0 && p > pStart;) {
        --p;
        unsigned const sum = *p + carry;
        *p = static_cast<unsigned short>(sum);
        carry = sum >> 16;
    }
    // A carry out of the top unit lengthens the text by one unit; without room in front there is
    // no answer.
    if (carry != 0) {
        if (pStart == pBuffer)
            return nullptr;
        *--pStart = static_cast<unsigned short>(carry);
    }
    return pStart;
}

void CCUcsRanges::Add(unsigned short nCode, unsigned short const* pUnits, unsigned long nCount)
{
    if (nCount == 0 || !pUnits)
        return;
    CUcsRange r{};
    r.m_nFirst = r.m_nLast = nCode;
    unsigned long const n = std::min<unsigned long>(nCount, kText - 1);
    std::memcpy(r.m_text, pUnits, n * 2);
    r.m_nLength = n;
    m_ranges.push_back(r);
}

// Sorts the ranges and folds them in place. The write position nKept never passes the read
// position i, so no unread range is overwritten. After an overlap in which both ranges give the
// same text, the kept one simply grows.
void CCUcsRanges::Simplify()
{
    std::stable_sort(m_ranges.begin(), m_ranges.end(),
                     [](CUcsRange const& a, CUcsRange const& b) { return compare_ucsrange(&a, &b) < 0; });
    std::size_t nKept = 0;
    unsigned short buffer[kText];
    for (std::size_t i = 0; i < m_ranges.size(); ++i) {
        CUcsRange r = m_ranges[i];
        if (nKept == 0) {
            m_ranges[nKept++] = r;
            continue;
        }
        CUcsRange& s = m_ranges[nKept - 1];
        if (r.m_nFirst <= s.m_nLast) {
            unsigned short const* p = Get(buffer, kText, r.m_nFirst, s);
            if (!p)
                continue;
            if (SameText(p, r.m_text)) {
                s.m_nLast = std::max(s.m_nLast, r.m_nLast);
                continue;
            }
            // The two ranges disagree about a shared code. The wider one wins it: a narrower kept
            // range is replaced, or cut to end before r. Otherwise only the codes of r past the
            // kept range survive, with the text moved on to match. Kept 10-14 against 12-20
            // becomes 10-11 and 12-20.
            if (s.m_nLast - s.m_nFirst < r.m_nLast - r.m_nFirst) {
                if (s.m_nFirst == r.m_nFirst) {
                    s = r;
                } else {
                    s.m_nLast = static_cast<uint16_t>(r.m_nFirst - 1);
                    m_ranges[nKept++] = r;
                }
            } else if (s.m_nLast < r.m_nLast) {
                unsigned short const* q = Get(buffer, kText, static_cast<unsigned short>(s.m_nLast + 1), r);
                if (!q)
                    continue;
                SetText(r, q);
                r.m_nFirst = static_cast<uint16_t>(s.m_nLast + 1);
                m_ranges[nKept++] = r;
            }
            continue;
        }
        // Neighbours join when the text runs on too: 41, 42, 43 with texts 0041, 0042, 0043 become
        // one range 41-43 with text 0041. A join stays within one high byte, and the codespace
        // blocks below count on that.
        if (r.m_nFirst == s.m_nLast + 1 && (r.m_nFirst >> 8) == (s.m_nFirst >> 8)) {
            unsigned short const* p = Get(buffer, kText, r.m_nFirst, s);
            if (p && SameText(p, r.m_text)) {
                s.m_nLast = r.m_nLast;
                continue;
            }
        }
        m_ranges[nKept++] = r;
    }
    m_ranges.resize(nKept);
}

bool CToUnicode::WriteToUnicode(RUV::IBasicStream<unsigned char>* pStream, unsigned short const* szName,
                                bool const* pUsed, int nCount, bool bSkipSymbol) const
{
    if (!m_Encoding)
        return false;
    // Without a stream the call just tells whether there is an encoding to write.
    if (!pStream)
        return true;
    if (!RUV::IsObjectAddress(pStream) || !pStream->IsValid())
        return false;
    int const nCodeLength = m_Encoding->GetCodeLength();
    if (nCount == 0)
        nCount = m_Encoding->GetCIDCount();
    nCount = std::min(nCount, 65536);

    CCUcsRanges one, two;
    unsigned short units[kText];
    for (int k = 0; k < nCount; ++k) {
        if (pUsed && !pUsed[k])
            continue;
        unsigned long n = GetUnicodes(static_cast<unsigned short>(k), units, kText);
        if (n == 0)
            continue;
        n = std::min<unsigned long>(n, kText);
        // Leaves out codes whose only text is the code itself moved to F000 or E000, private-use
        // values that say nothing about the character.
        if (bSkipSymbol && n == 1 &&
            (units[0] == static_cast<unsigned short>(k + 0xF000) || units[0] == static_cast<unsigned short>(k + 0xE000)))
            continue;
        unsigned char code[4] = {};
        int const nLength = m_Encoding->GetCharCode(static_cast<unsigned short>(k), code);
        if (nLength == 1)
            one.Add(code[0], units, n);
        else if (nLength == 2) {
            // The encodings give a two-byte code as one host-order 16-bit value.
            uint16_t nCode;
            std::memcpy(&nCode, code, sizeof nCode);
            two.Add(nCode, units, n);
        }
    }
    one.Simplify();
    two.Simplify();

    CMapText::CLineWriter w(pStream);
    CMapText::WritePrologue(w, CMapText::Registry(szName));
    char sz[64];
    if (nCodeLength == 1) {
        w.Line("1 begincodespacerange");
        int const nLast = one.m_ranges.empty() ? 0xFF : std::min<int>(one.m_ranges.back().m_nLast, 0xFF);
        std::snprintf(sz, sizeof sz, "<%02X> <%02X>", 0, nLast);
        w.Line(sz);
        w.Line("endcodespacerange");
    } else if (nCodeLength != 0) {
        w.Line("1 begincodespacerange");
        int const nLast = two.m_ranges.empty() ? 0xFF : two.m_ranges.back().m_nLast;
        std::snprintf(sz, sizeof sz, "<%04X> <%04X>", 0, nLast);
        w.Line(sz);
        w.Line("endcodespacerange");
    } else {
        // Codes of mixed length: each two-byte range is widened to its whole lead byte, so
        // 8140-817E claims 8100-81FF. Ranges arrive sorted, so comparing with the last end is
        // enough to drop repeats.
        CCodeRanges blocks;
        int nLastEnd = -1;
        for (CUcsRange const& r : two.m_ranges) {
            int const nFirst = r.m_nFirst & 0xFF00;
            int const nEnd = r.m_nLast | 0xFF;
            if (nLastEnd < 0 || nEnd != nLastEnd) {
                blocks.Add(static_cast<unsigned short>(nFirst), static_cast<unsigned short>(nEnd),
                           static_cast<unsigned short>(nFirst), true);
                nLastEnd = nEnd;
            }
        }
        std::vector<std::pair<int, int>> ones;
        std::size_t nCursor = 0;
        for (std::size_t i = 0; i < one.m_ranges.size();) {
            int const f = one.m_ranges[i].m_nFirst;
            int nBound = 65536;
            // One-byte ranges are grouped up to the next lead byte, so no group spans a lead byte.
            // With ranges 20-7E and A1-DF and lead bytes 81-9F and E0-FC, the first group stops
            // below 81 and the second below E0. The cursor only moves forward, since both lists
            // ascend.
            while (nCursor < blocks.GetCount()) {
                int const nLead = blocks[nCursor].m_nFirst >> 8;
                ++nCursor;
                if (nLead > f) {
                    nBound = nLead;
                    break;
                }
            }
            std::size_t j = i;
            while (j + 1 < one.m_ranges.size() && one.m_ranges[j + 1].m_nLast < nBound)
                ++j;
            ones.emplace_back(f, one.m_ranges[j].m_nLast);
            i = j + 1;
        }
        std::snprintf(sz, sizeof sz, "%d begincodespacerange", static_cast<int>(ones.size() + blocks.GetCount()));
        w.Line(sz);
        for (auto const& [nFirst, nLast] : ones) {
            std::snprintf(sz, sizeof sz, "  <%02X> <%02X>", nFirst, nLast);
            w.Line(sz);
        }
        for (std::size_t i = 0; i < blocks.GetCount(); ++i) {
            std::snprintf(sz, sizeof sz, "  <%04X> <%04X>", blocks[i].m_nFirst, blocks[i].m_nLast);
            w.Line(sz);
        }
        w.Line("endcodespacerange");
    }
    WriteBlocks(w, one.m_ranges, false);
    WriteBlocks(w, two.m_ranges, true);
    CMapText::WriteEpilogue(w);
    // Write failures have never failed this writer; only the flush is owed.
    w.Finish();
    return true;
}

} // namespace PDF
