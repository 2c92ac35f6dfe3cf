// Encodings of converted fonts: the re-encoding of fonts whose encoding must be
// rewritten (built-in codes, WinAnsi or MacRoman, Differences, an embedded CMap of the
// used CIDs, or the Type 0 form), and the Encoding values written for them (names,
// Differences dictionaries, CMap streams from the PostScript resource template).
#include "pdfafont/pdfconvfonts_internal.h"

#include <rudadu/font/pdfencoding.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace PDF {

using namespace convfonts;

// ---------------------------------------------------------------------------
// CMap text

namespace {

// Lines made with a value hold at most this many bytes (a 256-byte buffer).
constexpr std::size_t c_nMaxLine = 255;

void Line(std::string& out, char const* sz)
{
    out += sz;
    out += '\n';
}

// A line made with a value, cut at the line limit.
template <class... T>
void Linef(std::string& out, char const* szFormat, T... args)
{
    // snprintf cuts the text at 255 bytes and Line adds the newline afterwards, so even a cut line
    // is ended properly.
    char sz[c_nMaxLine + 1];
    std::snprintf(sz, sizeof sz, szFormat, args...);
    Line(out, sz);
}

std::string PSName(char const* szName)
{
    // The written name is held to 255 bytes by this buffer; a null name is written as an empty
    // one.
    char sz[c_nMaxLine + 1];
    CName::WritePSName(sz, sizeof sz, szName ? szName : "");
    return sz;
}

// Two-byte CID ranges as pieces of one first byte each.
struct SPiece {
    // Both ends are inclusive two-byte codes that share their first byte; nCID belongs to nStart
    // and rises by one with each code.
    unsigned nStart;
    unsigned nEnd;
    unsigned nCID;
};

// Splits a range wherever the first byte changes, since a CMap range line may vary in its last
// byte only. Codes 12F0 to 1405 from CID 100 become 12F0-12FF from 100, 1300-13FF from 116 and
// 1400-1405 from 372.
void PiecesOf(CCodeRange const& r, std::vector<SPiece>& pieces)
{
    unsigned const f = r.m_nFirst;
    unsigned const l = r.m_nLast;
    // A range that ends under a smaller first byte than it starts yields no piece;
    // TwoByteCIDBlocks skips such a range.
    if ((l >> 8) < (f >> 8))
        return;
    for (unsigned b = f >> 8; b <= (l >> 8); ++b) {
        unsigned const nStart = b == (f >> 8) ? f : b << 8;
        unsigned const nEnd = b == (l >> 8) ? l : (b << 8) | 0xFF;
        // The CID advances by the distance from the start of the whole range and is held to 16
        // bits.
        pieces.push_back({nStart, nEnd, (r.m_nValue + (nStart - f)) & 0xFFFF});
    }
}

// Serves both CID and notdef ranges; the caller passes the operator pair. A CMap section may hold
// at most 100 entries, so 250 ranges are written as blocks of 100, 100 and 50. An empty list
// writes nothing.
void OneByteBlocks(std::string& out, CCodeRanges const& list, char const* szBegin, char const* szEnd)
{
    std::size_t const n = list.GetCount();
    for (std::size_t i = 0; i < n; i += 100) {
        std::size_t const nBlock = std::min<std::size_t>(100, n - i);
        Linef(out, "%d %s", static_cast<int>(nBlock), szBegin);
        for (std::size_t k = i; k < i + nBlock; ++k)
            Linef(out, "  <%02X> <%02X> %d", list[k].m_nFirst & 0xFF, list[k].m_nLast & 0xFF,
                  static_cast<int>(list[k].m_nValue));
        Line(out, szEnd);
    }
}

// Writes two-byte CID ranges after splitting them by first byte. The 100-entry limit therefore
// applies to the pieces, not to the ranges of the list.
void TwoByteCIDBlocks(std::string& out, CCodeRanges const& list)
{
    std::size_t const n = list.GetCount();
    std::size_t i = 0;
    std::vector<SPiece> block;
    std::vector<SPiece> pieces;
    // Splits once more at 100 lines, which matters for a single range with more pieces than that:
    // 0000 to FFFF has 256 pieces and is written as blocks of 100, 100 and 56.
    auto flush = [&out](std::vector<SPiece> const& lines) {
        for (std::size_t k = 0; k < lines.size(); k += 100) {
            std::size_t const nLines = std::min<std::size_t>(100, lines.size() - k);
            Linef(out, "%d begincidrange", static_cast<int>(nLines));
            for (std::size_t j = k; j < k + nLines; ++j)
                Linef(out, "  <%04X> <%04X> %d", lines[j].nStart, lines[j].nEnd, static_cast<int>(lines[j].nCID));
            Line(out, "endcidrange");
        }
    };
    while (i < n) {
        block.clear();
        // A block takes whole ranges while its pieces stay at most 100; a range of more
        // pieces than that is a block of its own.
        for (; i < n; ++i) {
            pieces.clear();
            PiecesOf(list[i], pieces);
            if (pieces.empty())
                continue;
            // The range that no longer fits is not consumed; i stays on it and the next block
            // begins with it. The test for a non-empty block is needed for progress: without it a
            // range of more than 100 pieces would be put off again and again, and the outer loop
            // would not end.
            if (!block.empty() && block.size() + pieces.size() > 100)
                break;
            block.insert(block.end(), pieces.begin(), pieces.end());
            if (block.size() >= 100) {
                // The break skips the loop's own increment, so the range just taken is stepped
                // over here; otherwise it would be written a second time.
                ++i;
                break;
            }
        }
        // The block is empty when the rest of the list held only ranges without pieces.
        if (!block.empty())
            flush(block);
    }
}

// Groups neighbouring ranges whose first codes share a first byte, at most 100 to a block. First
// codes 8100, 8140 and 8200 give a block of two and a block of one. The list should be sorted, as
// equal first bytes that stand apart open separate blocks.
void TwoByteNotdefBlocks(std::string& out, CCodeRanges const& list)
{
    std::size_t const n = list.GetCount();
    std::size_t i = 0;
    while (i < n) {
        unsigned const nByte = list[i].m_nFirst >> 8;
        std::size_t k = i + 1;
        while (k < n && k - i < 100 && (list[k].m_nFirst >> 8) == nByte)
            ++k;
        Linef(out, "%d beginnotdefrange", static_cast<int>(k - i));
        for (std::size_t j = i; j < k; ++j)
            Linef(out, "  <%04X> <%04X> %d", list[j].m_nFirst, list[j].m_nLast, static_cast<int>(list[j].m_nValue));
        Line(out, "endnotdefrange");
        i = k;
    }
}

// Declares which codes are one byte long and which are two. Where both lengths occur, the one-byte
// entries are kept from running across the first bytes of two-byte codes, since a reader could not
// tell the lengths apart there. Both lists must be in ascending order.
void CodespaceSection(std::string& out, CCodeRanges const& cid1, CCodeRanges const& cid2)
{
    if (cid1.IsEmpty() && cid2.IsEmpty())
        return;
    // With a single code length there is nothing to tell apart, so the whole space of that length
    // is declared.
    if (cid1.IsEmpty() || cid2.IsEmpty()) {
        Line(out, "1 begincodespacerange");
        Line(out, cid1.IsEmpty() ? "  <0000> <FFFF>" : "  <00> <FF>");
        Line(out, "endcodespacerange");
        return;
    }
    // Each two-byte range is widened to full second bytes, and a neighbour with the same widened
    // end is dropped: 8140-817E and 8180-81FC together give the one entry 8100-81FF.
    CCodeRanges two;
    for (std::size_t i = 0; i < cid2.GetCount(); ++i) {
        unsigned short const nFirst = cid2[i].m_nFirst & 0xFF00;
        unsigned short const nLast = cid2[i].m_nLast | 0x00FF;
        if (two.IsEmpty() || two[two.GetCount() - 1].m_nLast != nLast)
            two.Add(nFirst, nLast, nFirst, true);
    }
    // Joins one-byte ranges across gaps as long as no two-byte first byte lies between them. With
    // two-byte entries at 81 and E0, the ranges 20-3F and 41-7E become 20-7E, while A0-DF stays an
    // entry of its own. Had there been no entry at 81, all three would become 20-DF.
    CCodeRanges one;
    std::size_t p = 0;
    for (std::size_t i = 0; i < cid1.GetCount();) {
        unsigned const f = cid1[i].m_nFirst;
        // The first byte of the next two-byte entry beyond f limits the one-byte entry.
        while (p < two.GetCount() && (two[p].m_nFirst >> 8) <= f)
            ++p;
        // With no two-byte entry left above f, 65536 lies beyond each possible code and limits
        // nothing.
        unsigned const nLimit = p < two.GetCount() ? (two[p].m_nFirst >> 8) : 65536;
        unsigned nEnd = cid1[i].m_nLast;
        std::size_t k = i + 1;
        while (k < cid1.GetCount() && cid1[k].m_nLast < nLimit) {
            nEnd = std::max<unsigned>(nEnd, cid1[k].m_nLast);
            ++k;
        }
        one.Add(static_cast<unsigned short>(f), static_cast<unsigned short>(nEnd), static_cast<unsigned short>(f),
                true);
        // k is at least i + 1, so the loop moves on even when nothing was joined.
        i = k;
    }
    Linef(out, "%d begincodespacerange", static_cast<int>(one.GetCount() + two.GetCount()));
    for (std::size_t i = 0; i < one.GetCount(); ++i)
        Linef(out, "  <%02X> <%02X>", one[i].m_nFirst & 0xFF, one[i].m_nLast & 0xFF);
    for (std::size_t i = 0; i < two.GetCount(); ++i)
        Linef(out, "  <%04X> <%04X>", two[i].m_nFirst, two[i].m_nLast);
    Line(out, "endcodespacerange");
}

// The ranges of one code length that `from` adds under the codes `cover` already
// maps: the parts of each range outside the cover, appended to `to`. A CID range's
// value moves with its first code; a notdef range maps all its codes to one CID.
void AddUncovered(CCodeRanges& to, CCodeRanges const& from, CCodeRanges const& cover, bool bShift)
{
    // The cover is turned into inclusive pairs in unsigned, wider than the 16-bit codes, so that
    // adding 1 to FFFF below gives 10000 instead of wrapping to 0.
    std::vector<std::pair<unsigned, unsigned>> held;
    held.reserve(cover.GetCount());
    for (std::size_t i = 0; i < cover.GetCount(); ++i)
        held.emplace_back(cover[i].m_nFirst, cover[i].m_nLast);
    std::sort(held.begin(), held.end());
    // Merged, so that one pass over the sorted cover cuts each range.
    std::size_t n = 0;
    // Touching ranges are joined as well as overlapping ones: 20-2F and 30-3F become 20-3F. The
    // list is compacted in place, which works because n never passes the element being read.
    for (auto const& h : held) {
        if (n > 0 && h.first <= held[n - 1].second + 1)
            held[n - 1].second = std::max(held[n - 1].second, h.second);
        else
            held[n++] = h;
    }
    held.resize(n);
    auto add = [&to, bShift](CCodeRange const& r, unsigned nFirst, unsigned nLast) {
        // Take a range 20-7E from CID 1 with 30-39 covered. The parts are 20-2F from CID 1 and
        // 3A-7E from CID 27, as 3A lies 26 codes after 20. Without bShift both parts keep the
        // value 1.
        unsigned const nValue = bShift ? r.m_nValue + (nFirst - r.m_nFirst) : r.m_nValue;
        to.Entries().push_back({static_cast<unsigned short>(nFirst), static_cast<unsigned short>(nLast),
                                static_cast<unsigned short>(nValue & 0xFFFF)});
    };
    for (std::size_t i = 0; i < from.GetCount(); ++i) {
        CCodeRange const& r = from[i];
        if (r.m_nLast < r.m_nFirst)
            continue;
        // nCur is the first code of the range not yet dealt with: each gap before a held range is
        // added and nCur then jumps behind that range.
        unsigned nCur = r.m_nFirst;
        // Finds the first held range that does not end before nCur. The search by end is valid
        // because the merged ranges are disjoint and ascending, so their ends ascend too.
        auto it = std::lower_bound(held.begin(), held.end(), nCur,
                                   [](std::pair<unsigned, unsigned> const& h, unsigned c) { return h.second < c; });
        for (; it != held.end() && it->first <= r.m_nLast && nCur <= r.m_nLast; ++it) {
            if (it->first > nCur)
                add(r, nCur, it->first - 1);
            nCur = std::max(nCur, it->second + 1);
        }
        // What remains behind the last held range; nothing if the cover reaches the end of this
        // range.
        if (nCur <= r.m_nLast)
            add(r, nCur, r.m_nLast);
    }
    to.Touch();
}

// A CMap with the ranges of its embedded bases written into it: what a base maps and
// the CMap itself does not, as a reader applies "usecmap". The chain ends at the first
// base that is not embedded (a predefined CMap), which stays its base.
struct SFlatCMap {
    CCodeRanges cid1;
    CCodeRanges cid2;
    CCodeRanges notdef1;
    CCodeRanges notdef2;
    // The first base that is not an embedded CMap, or null when the chain has none. It is only
    // referred to, not owned.
    CEncoding const* pBase = nullptr;
};

// Collects the ranges of the CMap and then of its embedded bases, nearest first. That order
// decides who wins: a code mapped nearer to the CMap is already covered when a farther base is
// looked at, so the farther mapping is left out.
void Flatten(CEmbeddedCMapEncoding const& cmap, SFlatCMap& out)
{
    out.cid1 = cmap.GetCIDRanges(1);
    out.cid2 = cmap.GetCIDRanges(2);
    out.notdef1 = cmap.GetNotdefRanges(1);
    out.notdef2 = cmap.GetNotdefRanges(2);
    CEncoding const* pBase = cmap.GetBase();
    // Bases nest only as deep as the reader allowed, so this walk ends.
    while (auto const* pEmbedded = dynamic_cast<CEmbeddedCMapEncoding const*>(pBase)) {
        // These copies hold what the CMap and the nearer bases map; they are the cover for this
        // base. CID and notdef ranges are covered separately, each by its own kind and code
        // length.
        CCodeRanges const cid1 = out.cid1;
        CCodeRanges const cid2 = out.cid2;
        CCodeRanges const notdef1 = out.notdef1;
        CCodeRanges const notdef2 = out.notdef2;
        AddUncovered(out.cid1, pEmbedded->GetCIDRanges(1), cid1, true);
        AddUncovered(out.cid2, pEmbedded->GetCIDRanges(2), cid2, true);
        AddUncovered(out.notdef1, pEmbedded->GetNotdefRanges(1), notdef1, false);
        AddUncovered(out.notdef2, pEmbedded->GetNotdefRanges(2), notdef2, false);
        pBase = pEmbedded->GetBase();
    }
    // The parts taken from bases were appended at the end, while CodespaceSection needs ascending
    // ranges, so each list is sorted before use.
    for (CCodeRanges* p : {&out.cid1, &out.cid2, &out.notdef1, &out.notdef2}) {
        p->Sort();
        p->Touch();
    }
    out.pBase = pBase;
}

} // namespace

// Makes text fit for a PostScript string in parentheses, using at most nMax bytes of output. Null
// gives an empty string. The text ends at the first character whose written form does not fit,
// even if a later, shorter one would.
std::string EscapePSString(char const* sz, std::size_t nMax)
{
    std::string out;
    for (auto const* p = reinterpret_cast<unsigned char const*>(sz ? sz : ""); *p; ++p) {
        char piece[8];
        unsigned const c = *p;
        if (c == '(' || c == ')' || c == '\\') {
            piece[0] = '\\';
            piece[1] = static_cast<char>(c);
            piece[2] = 0;
        } else if (c < 0x20 || c > 0x7E) {
            // The three octal digits are fixed, so a digit that follows in the text is not read as
            // part of the escape. Byte E9 becomes \351, which takes four bytes of the allowance.
            std::snprintf(piece, sizeof piece, "\\%03o", c);
        } else {
            piece[0] = static_cast<char>(c);
            piece[1] = 0;
        }
        std::size_t const n = std::strlen(piece);
        // An escape is written whole or not at all.
        if (out.size() + n > nMax)
            break;
        out += piece;
    }
    return out;
}

// Writes the complete CMap program: the structuring comments, CIDSystemInfo, name, optional base,
// code space, and then the CID and notdef ranges. Null range lists count as empty. The two-byte
// and one-byte lists are expected in ascending order, as the code space is derived from them.
std::string FormatCMapProgram(SCMapProgram const& cmap)
{
    static CCodeRanges const empty;
    CCodeRanges const& cid1 = cmap.pCID1 ? *cmap.pCID1 : empty;
    CCodeRanges const& cid2 = cmap.pCID2 ? *cmap.pCID2 : empty;
    CCodeRanges const& notdef1 = cmap.pNotdef1 ? *cmap.pNotdef1 : empty;
    CCodeRanges const& notdef2 = cmap.pNotdef2 ? *cmap.pNotdef2 : empty;
    std::string out;
    // An estimate to save reallocations; the text may grow beyond it.
    out.reserve(1024 + 40 * (cid1.GetCount() + cid2.GetCount() + notdef1.GetCount() + notdef2.GetCount()));
    // The texts inside PostScript strings are escaped and cut so that the rest of each
    // line (its closing parenthesis) always fits.
    std::string const name = EscapePSString(cmap.szName, c_nMaxLine - 30);
    Line(out, "%!PS-Adobe-3.0 Resource-CMap");
    Line(out, "%%DocumentNeededResources: ProcSet (CIDInit)");
    Line(out, "%%IncludeResource: ProcSet (CIDInit)");
    // Linef treats its text as a format, so four percent signs give two, while Line copies the two
    // as they stand. The name takes at most 225 bytes and the fixed text 24, which keeps the line
    // at 249.
    Linef(out, "%%%%BeginResource: CMap (%s)", name.c_str());
    {
        // The three texts share one line: at most 80 + 70 + 70 bytes plus 14 of fixed text make
        // 234, and a supplement of up to 11 characters still fits within 255.
        std::string const n = EscapePSString(cmap.szName, 80);
        std::string const r = EscapePSString(cmap.szRegistry, 70);
        std::string const o = EscapePSString(cmap.szOrdering, 70);
        Linef(out, "%%%%Title: (%s %s %s %d)", n.c_str(), r.c_str(), o.c_str(), cmap.nSupplement);
    }
    Linef(out, "%%%%Version: %f", cmap.dVersion);
    Line(out, "%%EndComments");
    Line(out, "/CIDInit /ProcSet findresource begin");
    Line(out, "12 dict begin");
    Line(out, "begincmap");
    Line(out, "/CIDSystemInfo 3 dict dup begin");
    // At most 235 bytes of text and 18 around it give 253, so the closing parenthesis and the def
    // are kept.
    Linef(out, "  /Registry (%s) def", EscapePSString(cmap.szRegistry, c_nMaxLine - 20).c_str());
    Linef(out, "  /Ordering (%s) def", EscapePSString(cmap.szOrdering, c_nMaxLine - 20).c_str());
    Linef(out, "  /Supplement %d def", cmap.nSupplement);
    Line(out, "end def");
    // Appended directly instead of through Linef: PSName alone may fill 255 bytes, and a cut would
    // lose the def behind it.
    out += "/CMapName " + PSName(cmap.szName) + " def\n";
    Linef(out, "/CMapVersion %f def", cmap.dVersion);
    // The base is named before the code ranges, so that the ranges written below apply on top of
    // it.
    if (cmap.szUseCMap)
        out += PSName(cmap.szUseCMap) + " usecmap\n";
    Line(out, "/CMapType 1 def");
    // The object number ends the XUID, which gives CMaps with different object numbers in one
    // output file different values.
    Linef(out, "/XUID [ 99 10 %d] def", cmap.nObjNumber);
    Linef(out, "/WMode %d def", cmap.bVertical ? 1 : 0);
    CodespaceSection(out, cid1, cid2);
    OneByteBlocks(out, cid1, "begincidrange", "endcidrange");
    TwoByteCIDBlocks(out, cid2);
    OneByteBlocks(out, notdef1, "beginnotdefrange", "endnotdefrange");
    TwoByteNotdefBlocks(out, notdef2);
    Line(out, "endcmap");
    Line(out, "CMapName currentdict /CMap defineresource pop");
    // The first end closes the 12-entry dictionary, the second the CIDInit ProcSet, both opened
    // above with begin.
    Line(out, "end");
    Line(out, "end");
    Line(out, "%%EndResource");
    Line(out, "%%EOF");
    return out;
}

// ---------------------------------------------------------------------------
// Encoding values of converted fonts

CObjectPtr CConverter::CreateEncoding(CEncoding const* pEncoding, CFont* pFont)
{
    // Three kinds of value come out of this method: a name for a plain encoding, a dictionary for
    // Differences and a stream for an embedded CMap. A null encoding gives a null object.
    if (!pEncoding)
        return CObjectPtr();
    // Without an output document pFile is null. Encodings that are written as a mere name still
    // work then; a dictionary or a stream is answered with a null object.
    CFile* const pFile = GetOutputDocument() ? GetOutputFile() : nullptr;
    if (auto const* pDiff = dynamic_cast<CDifferenceEncoding const*>(pEncoding)) {
        CEncoding const* const pBase = pDiff->GetBaseEncoding();
        CObjectPtr pBaseName;
        // StandardEncoding is not among the values PDF allows for BaseEncoding, so it is left out
        // as a name. Its codes still serve below to find what differs.
        if (pBase && pBase->GetName() && std::strcmp(pBase->GetName(), "StandardEncoding") != 0)
            pBaseName = CObjectPtr(new CNameObject(pBase->GetName()));
        CObjectPtr const pArray(new CArrayObject());
        // Far enough below 0 that even code 0 is preceded by its number; a start of -1 would make
        // code 0 look like the continuation of a run.
        int nLast = -99;
        for (int c = 0; c < 256; ++c) {
            char const* const szName = pDiff->Decode(c);
            if (!szName || !*szName)
                continue;
            // A code that the base already gives the same name needs no entry. Unnamed codes were
            // skipped before, so a name that only the base has is not cancelled here.
            if (pBase) {
                char const* const szBase = pBase->Decode(c);
                if (szBase && *szBase && std::strcmp(szBase, szName) == 0)
                    continue;
            }
            // A number is written only where a run of consecutive codes begins: A, B and F at 65,
            // 66 and 70 give 65 /A /B 70 /F.
            if (c - 1 != nLast)
                pArray->Add(CObjectPtr(new CIntegerObject(c)));
            pArray->Add(CObjectPtr(new CNameObject(szName)));
            nLast = c;
        }
        // Nothing differs from a base that can be named, so the name alone replaces the
        // dictionary.
        if (pArray->GetSize() == 0 && Has(pBaseName))
            return pBaseName;
        if (!pFile)
            return CObjectPtr();
        CObjectPtr const pDict = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        pDict->AddEntry("Type", CObjectPtr(new CNameObject("Encoding")));
        if (Has(pBaseName))
            pDict->AddEntry("BaseEncoding", pBaseName);
        if (pArray->GetSize() > 0)
            pDict->AddEntry("Differences", pArray);
        return pDict;
    }
    auto const* pCMap = dynamic_cast<CEmbeddedCMapEncoding const*>(pEncoding);
    // An encoding that is neither kind is written by its name; one without a name gives an empty
    // name object.
    if (!pCMap) {
        char const* const szName = pEncoding->GetName();
        return CObjectPtr(new CNameObject(szName ? szName : ""));
    }
    if (!pFile)
        return CObjectPtr();

    std::string const name = pCMap->GetName() ? pCMap->GetName() : "";
    // A missing or empty registry falls back to "Adobe"; an ordering may stay empty.
    std::string registry = pCMap->GetRegistry() && *pCMap->GetRegistry() ? pCMap->GetRegistry() : "Adobe";
    std::string ordering = pCMap->GetOrderingText() ? pCMap->GetOrderingText() : "";
    int nSupplement = pCMap->GetSupplement();
    // The CIDSystemInfo of the descendant font takes precedence over the CMap's own values, as PDF
    // requires the two to agree. Each entry is taken by itself and only if it has the expected
    // type, so a partial dictionary replaces just what it holds.
    if (pFont && Has(*pFont)) {
        CObjectPtr const pDescendants = (*pFont)->GetEntry("DescendantFonts");
        CObjectPtr const pInfo = pDescendants->IsArray() ? pDescendants->GetAt(0)->GetEntry("CIDSystemInfo")
                                                         : CObjectPtr();
        if (pInfo->IsDictionary()) {
            if (CObjectPtr const p = pInfo->GetEntry("Registry"); p->IsString())
                registry = std::string(p->GetStringValue().ToStringView());
            if (CObjectPtr const p = pInfo->GetEntry("Ordering"); p->IsString())
                ordering = std::string(p->GetStringValue().ToStringView());
            if (CObjectPtr const p = pInfo->GetEntry("Supplement"); p->IsInteger())
                nSupplement = p->GetIntegerValue();
        }
    }
    // Strings may hold zero bytes; the PostScript text stops at the first, as 8-bit text.
    registry = registry.c_str();
    ordering = ordering.c_str();

    CObjectPtr const pStream = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    pStream->AddEntry("Type", CObjectPtr(new CNameObject("CMap")));
    pStream->AddEntry("CMapName", CObjectPtr(new CNameObject(name.c_str())));
    CObjectPtr const pInfo(new CDictionaryObject());
    pInfo->AddEntry("Registry", CObjectPtr(new CStringObject(reinterpret_cast<unsigned char const*>(registry.data()),
                                                             static_cast<int>(registry.size()))));
    pInfo->AddEntry("Ordering", CObjectPtr(new CStringObject(reinterpret_cast<unsigned char const*>(ordering.data()),
                                                             static_cast<int>(ordering.size()))));
    pInfo->AddEntry("Supplement", CObjectPtr(new CIntegerObject(nSupplement)));
    pStream->AddEntry("CIDSystemInfo", pInfo);
    // WMode is 0 by default in PDF, so only vertical writing needs the entry in the stream
    // dictionary. The program text states it in both cases.
    if (pCMap->IsVertical())
        pStream->AddEntry("WMode", CObjectPtr(new CIntegerObject(1)));
    char const* szUseCMap = nullptr;
    // PDF/A lets an embedded CMap use predefined CMaps only: embedded bases are written
    // into the CMap itself. Other targets keep each base as a CMap stream of its own.
    std::optional<SFlatCMap> flat;
    if (m_compliance.IsPDFA() && dynamic_cast<CEmbeddedCMapEncoding const*>(pCMap->GetBase())) {
        flat.emplace();
        Flatten(*pCMap, *flat);
    }
    // After flattening only a base that is not embedded can be left here, if there is one at all.
    if (CEncoding const* const pBase = flat ? flat->pBase : pCMap->GetBase()) {
        // Bases nest only as deep as the reader allowed, so this recursion ends.
        pStream->AddEntry("UseCMap", CreateEncoding(pBase, pFont));
        // Only a base that is not an embedded CMap is also named by usecmap in the program text;
        // szUseCMap stays null otherwise, and no such line is written.
        if (!dynamic_cast<CEmbeddedCMapEncoding const*>(pBase))
            szUseCMap = pBase->GetName() ? pBase->GetName() : "";
    }
    // The program only borrows pointers, to the local strings, to the base's name and to the range
    // lists, so these must stay unchanged until FormatCMapProgram returns.
    SCMapProgram program;
    program.szName = name.c_str();
    program.szRegistry = registry.c_str();
    program.szOrdering = ordering.c_str();
    program.nSupplement = nSupplement;
    program.dVersion = pCMap->GetVersion();
    program.bVertical = pCMap->IsVertical();
    program.szUseCMap = szUseCMap;
    // The stream object has to exist before the text is made, because its object number goes into
    // the XUID.
    program.nObjNumber = pStream->GetObjNumber();
    // flat is declared outside the block that fills it, since these pointers lead into it.
    program.pCID1 = flat ? &flat->cid1 : &pCMap->GetCIDRanges(1);
    program.pCID2 = flat ? &flat->cid2 : &pCMap->GetCIDRanges(2);
    program.pNotdef1 = flat ? &flat->notdef1 : &pCMap->GetNotdefRanges(1);
    program.pNotdef2 = flat ? &flat->notdef2 : &pCMap->GetNotdefRanges(2);
    std::string const text = FormatCMapProgram(program);
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream(
        reinterpret_cast<unsigned char const*>(text.data()), static_cast<unsigned long>(text.size())));
    pData->Seek(0);
    pStream->Encode(pData.get(), "FlateDecode", CObjectPtr());
    return pStream;
}

// ---------------------------------------------------------------------------
// Re-encoding of fonts whose encoding must be rewritten

namespace {

// A fresh table of 256 used marks (C allocator, as the record frees it).
unsigned char* NewMarks()
{
    auto* const p = static_cast<unsigned char*>(std::calloc(256, 1));
    if (!p)
        RUV::ThrowMemoryAllocateError();
    return p;
}

// Gives the record a new table of 256 marks. The table must come from the C allocator, as the next
// call frees it with std::free. m_nCount is set along with it because IsUsed relies on it as the
// bound of the table.
void TakeMarks(CFontRef* pRef, unsigned char* pMarks)
{
    std::free(pRef->m_pOwnUsed);
    pRef->m_pOwnUsed = pRef->m_pUsed = pMarks;
    pRef->m_nCount = 256;
}

// Hands a glyph map over to the record under the same allocator rule. A null map changes nothing,
// so a failed lookup by Unicode leaves an earlier map in place.
void TakeGIDMap(CFontRef* pRef, std::uint16_t* pMap)
{
    if (!pMap)
        return;
    std::free(pRef->m_pOwnGIDMap);
    pRef->m_pOwnGIDMap = pRef->m_pGIDMap = pMap;
}

// Without marks each code counts as used; with marks, codes from m_nCount on do not, and the table
// is not read there.
bool IsUsed(CFontRef const* pRef, int c)
{
    return !pRef->m_pUsed || (c < pRef->m_nCount && pRef->m_pUsed[c]);
}

bool IsMissingName(char const* szName)
{
    return !szName || !*szName || std::strcmp(szName, ".notdef") == 0;
}

// "a" followed only by digits: a TrueType name that says nothing of the glyph.
bool IsNumberedName(char const* szName)
{
    // "a" alone is not such a name, as at least one digit must follow: "a12" passes, "a" and
    // "acute" do not.
    if (!szName || szName[0] != 'a' || !szName[1])
        return false;
    for (char const* p = szName + 1; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// The program's map by Unicode for the font's codes: from the encoding's values, else
// from the ToUnicode map; with bOwnCodes each code is its own value.
std::uint16_t* GIDMapByUnicode(CFontProgram* pProgram, CFont* pFont, CEncoding* pEncoding, int nCount, bool bOwnCodes)
{
    // Returns a map that the caller has to take over, for which TakeGIDMap is used here, or null
    // when there is no program, no codes or no Unicode values.
    if (!pProgram || nCount <= 0)
        return nullptr;
    std::vector<wchar_t> unicodes(static_cast<std::size_t>(nCount), 0);
    bool bBuilt = false;
    if (bOwnCodes) {
        for (int c = 0; c < nCount; ++c)
            unicodes[static_cast<std::size_t>(c)] = static_cast<wchar_t>(c);
        bBuilt = true;
    } else if (pEncoding && pEncoding->HasUnicodes()) {
        // An encoding that has Unicode values is decisive: if its map cannot be built, the
        // ToUnicode map is not tried instead.
        bBuilt = pEncoding->GetCIDToUnicodeMap(unicodes.data(), nCount);
    } else if (IToUnicode* const pToUnicode = pFont->GetToUnicode()) {
        bBuilt = pToUnicode->GetCIDToUnicodeMap(unicodes.data(), nCount);
    }
    if (!bBuilt)
        return nullptr;
    std::uint16_t* const pMap = pProgram->OnGetCIDToGIDMap(nCount, unicodes.data());
    // The program keeps the map it made until it is taken over.
    if (pMap && pProgram->m_pCIDToGIDMap == pMap)
        pProgram->m_pCIDToGIDMap = nullptr;
    return pMap;
}

// The name in PDFDocEncoding, "?" for what it cannot hold, at most nMax bytes.
std::string ToPDFDoc(unsigned short const* sz, std::size_t nMax)
{
    // One output byte stands for each 16-bit unit, and a null name gives an empty string.
    // ReencodeCIDFont looks for the "?" to find names that were not held completely, so a real
    // question mark in a name looks the same to it.
    std::string out;
    for (; sz && *sz && out.size() < nMax; ++sz) {
        int const c = CEncoding::m_pdfdoc.EncodeEx(*sz);
        out += c > 0 ? static_cast<char>(c) : '?';
    }
    return out;
}

} // namespace

// Chooses the new encoding and records it in the font's CFontRef. m_pReencoding maps old codes to
// new ones, with -1 for a code that has none, and m_bToType0 asks for the Type 0 form where a
// simple encoding will not do. CID fonts go to ReencodeCIDFont. Symbolic TrueType fonts take case
// A whatever the PDF/A part, other TrueType fonts case B for part 1, and the rest case C.
void CConverter::ReencodeFont(CFont* pFont)
{
    CFontRef* const pRef = CreateFontRef(pFont);
    std::uint32_t& nFlags = pFont->m_nValidationFlags;
    if (pFont->IsCID()) {
        ReencodeCIDFont(pFont, pRef);
        if (!pRef->m_pEncoding && !pRef->m_pToUnicode)
            pFont->GetToUnicode();
        return;
    }
    CFontDescRef* const pDesc = pRef->m_pDescRef;
    CFontProgram* const pProgram = pDesc ? pDesc->m_pProgram : nullptr;
    // The type of the font program decides over the type the font declares; the declared one
    // serves only when there is no program.
    int const nKind = pProgram ? pProgram->OnGetType() : pFont->GetType();
    bool const bTrueType = nKind == 2;
    bool const bFull = HasFullEmbeddingMark(pFont);
    bool const bStandard = pDesc && pDesc->m_bStandardFont;
    bool const bWasEmbedded = pDesc && pDesc->m_bWasEmbedded;
    CEncoding* const pEncoding = pFont->GetEncoding();
    char const* const szEncoding = pEncoding ? pEncoding->GetName() : nullptr;
    auto named = [szEncoding](char const* sz) { return szEncoding && std::strcmp(szEncoding, sz) == 0; };
    int const nPart = m_compliance.GetPDFAPart();
    // The loops of cases B and C read no code beyond the record's own count and none above 255.
    int const nCodes = std::min(pRef->m_nCount, 256);

    if (bTrueType && pRef->m_bSymbolic) {
        // Case A: the standard font's built-in codes.
        if (!HasBaseFontName(pFont))
            return;
        int const nStandard = FindStandardFont(GetPlainFontName(pFont->GetBaseFont()));
        if (nStandard < 0)
            return;
        std::unique_ptr<CEncoding> pBuiltIn(CEncoding::Create(g_StandardFont[nStandard].m_szEncoding, false));
        // Owned here until TakeMarks, so an early return frees the table and leaves the record's
        // marks as they were.
        std::unique_ptr<unsigned char, decltype(&std::free)> pMarks(NewMarks(), &std::free);
        std::vector<std::int32_t> map(256);
        // Codes that are not used keep their own value; the loop below replaces only the used
        // ones.
        for (int c = 0; c < 256; ++c)
            map[static_cast<std::size_t>(c)] = c;
        bool bFailed = false;
        // With a program and no full embedding mark, each used code must find a place in the new
        // encoding. Otherwise a code without a place is just mapped to -1.
        bool const bStrict = !bFull && pProgram;
        for (int c = 0; c < 256 && !bFailed; ++c) {
            if (!IsUsed(pRef, c))
                continue;
            char const* const szName = pEncoding ? pEncoding->Decode(c) : nullptr;
            int nNew = -1;
            if (szName && *szName)
                nNew = pBuiltIn->Encode(szName);
            // Code 32 has to stay 32, because PDF applies word spacing to that single-byte code;
            // moving it would change the spacing of existing text.
            if (bStrict && (!szName || !*szName || nNew < 0 || (c == 32 && nNew != 32))) {
                bFailed = true;
                break;
            }
            map[static_cast<std::size_t>(c)] = nNew;
            if (nNew >= 0)
                pMarks.get()[nNew] = 1;
        }
        // Only the local map and marks were filled so far, so giving up needs no undoing in the
        // record.
        if (bFailed) {
            pRef->m_bToType0 = true;
            pRef->SetReencoding(false);
            return;
        }
        // The record is brought to 256 codes and its table switched on before the table is filled,
        // as the loop writes all 256 entries.
        pRef->Realloc(pFont, 256);
        pRef->SetReencoding(true);
        for (int c = 0; c < 256; ++c)
            pRef->m_pReencoding[c] = map[static_cast<std::size_t>(c)];
        pRef->SetEncoding(pBuiltIn.release(), pFont);
        TakeMarks(pRef, pMarks.release());
        if (pProgram)
            nFlags |= c_nWidths;
        if (Has(*pFont) && Has((*pFont)->GetEntry("ToUnicode")))
            nFlags |= c_nWriteToUnicode;
        return;
    }

    if (bTrueType && nPart == 1) {
        // Case B: WinAnsi, else MacRoman.
        if (named("IntrinsicEncoding")) {
            // Such a font goes straight to the Type 0 form without trying either target; the glyph
            // map is replaced only if one can be built from Unicode values.
            pRef->m_bToType0 = true;
            if (pProgram)
                TakeGIDMap(pRef, GIDMapByUnicode(pProgram, pFont, pEncoding, pRef->m_nCount, false));
            return;
        }
        // Both are what this case aims for, so the font stays as it is.
        if (named("WinAnsiEncoding") || named("MacRomanEncoding"))
            return;
        std::unique_ptr<unsigned char, decltype(&std::free)> pMarks(NewMarks(), &std::free);
        std::vector<std::int32_t> map(256);
        // Tries to move all used codes into one target encoding and returns false if the target
        // cannot serve. It fills only the shared local map and marks, so the record is untouched
        // until a target is chosen.
        auto pass = [&](CSimpleEncoding const& target, bool bWinAnsi) {
            // Map and marks start anew on each call, so nothing of a failed WinAnsi attempt is
            // carried into the MacRoman one.
            std::memset(pMarks.get(), 0, 256);
            for (int c = 0; c < 256; ++c)
                map[static_cast<std::size_t>(c)] = c;
            // WinAnsi is strict only with a program, so it is accepted whenever there is no
            // program or the full embedding mark is set. The MacRoman attempt is therefore reached
            // only with a program and without that mark.
            bool const bStrict = !bFull && (!bWinAnsi || pProgram);
            for (int c = 0; c < nCodes; ++c) {
                if (!IsUsed(pRef, c))
                    continue;
                char const* const szName = pEncoding ? pEncoding->Decode(c) : nullptr;
                if (IsMissingName(szName)) {
                    // A used code without a glyph name rules the target out only for a font that
                    // came embedded and is not a standard font. For others the code is given up
                    // with -1.
                    if (!bStandard && bWasEmbedded && !bFull && (!bWinAnsi || pProgram))
                        return false;
                    map[static_cast<std::size_t>(c)] = -1;
                    continue;
                }
                int const nNew = target.Encode(szName);
                if (bStrict) {
                    if (nNew < 0)
                        return false;
                    // Code 32 must neither move nor be gained: a code 160 whose name encodes to 32
                    // would begin to receive word spacing, and a moved 32 would lose it.
                    if (nNew != c && (c == 32 || nNew == 32))
                        return false;
                }
                // Two codes with the same glyph name may end up on one new code; both entries then
                // hold the same value and the mark is simply set twice.
                map[static_cast<std::size_t>(c)] = nNew;
                if (nNew >= 0)
                    pMarks.get()[nNew] = 1;
            }
            return true;
        };
        char const* szTarget = nullptr;
        // WinAnsi is preferred; MacRoman is tried only after it failed, and if both fail the font
        // goes to the Type 0 form.
        if (pass(CEncoding::m_winansi, true))
            szTarget = "WinAnsiEncoding";
        else if (pass(CEncoding::m_macroman, false))
            szTarget = "MacRomanEncoding";
        if (!szTarget) {
            pRef->m_bToType0 = true;
            pRef->SetReencoding(false);
            return;
        }
        pRef->Realloc(pFont, 256);
        pRef->SetReencoding(true);
        for (int c = 0; c < 256; ++c)
            pRef->m_pReencoding[c] = map[static_cast<std::size_t>(c)];
        nFlags &= ~c_nToUnicode;
        if (pProgram)
            nFlags |= c_nWidths;
        pRef->SetEncoding(CEncoding::Create(szTarget, false), pFont);
        TakeMarks(pRef, pMarks.release());
        return;
    }

    // Case C: a Differences encoding over WinAnsi or MacRoman.
    if (bTrueType && named("IntrinsicEncoding")) {
        pRef->SetReencoding(false);
        pRef->m_bToType0 = true;
        // For a symbolic font each code is looked up as its own Unicode value, such as 41 as
        // U+0041; otherwise the values come from the encoding or the ToUnicode map.
        if (pProgram)
            TakeGIDMap(pRef, GIDMapByUnicode(pProgram, pFont, pEncoding, pRef->m_nCount, pFont->IsSymbolic()));
        return;
    }
    char const* szBase = "WinAnsiEncoding";
    // WinAnsi is the default base. MacRoman is chosen for fonts that name MacRomanEncoding or
    // StandardEncoding, or whose Differences already build on MacRoman.
    if (named("MacRomanEncoding") || named("StandardEncoding")) {
        szBase = "MacRomanEncoding";
    } else if (auto const* pDiff = dynamic_cast<CDifferenceEncoding const*>(pEncoding)) {
        if (pDiff->GetBaseEncoding() && pDiff->GetBaseEncoding()->NameIs("MacRomanEncoding"))
            szBase = "MacRomanEncoding";
    }
    auto pDifferences = std::make_unique<CDifferenceEncoding>(szBase);
    CFontProgram* const pEmbedded = GetEmbeddedProgram(pFont);
    // A map already taken into the record goes before the font's own; with neither, the code
    // itself serves as the glyph index below.
    std::uint16_t const* const pFontMap = pRef->m_pGIDMap ? pRef->m_pGIDMap : pFont->GetToGIDMap();
    // Codes to be given up are collected first and applied after the loop, because a later code
    // may still send the font to the Type 0 form, and the record's table and marks must not be
    // half changed then.
    std::vector<int> dropped;
    for (int c = 0; c < nCodes; ++c) {
        if (!IsUsed(pRef, c))
            continue;
        char const* const szName = pEncoding ? pEncoding->Decode(c) : nullptr;
        // In a TrueType font a name such as "a12" counts as unknown even if FindGlyph finds it.
        bool const bKnown = szName && *szName && FindGlyph(szName) >= 0 && !(bTrueType && IsNumberedName(szName));
        // A font that is not TrueType keeps each used code under its name, even an unknown or
        // empty one, so only TrueType codes reach the glyph test below.
        if (bKnown || !bTrueType) {
            pDifferences->AddCode(static_cast<unsigned char>(c), szName ? szName : "");
            continue;
        }
        int const g = pFontMap ? pFontMap[c] : c;
        bool const bOutline = pEmbedded && g != 0xFFFF && pEmbedded->OnHasGlyphOutline(g);
        // A code with an unknown name is not dropped if it has an outline, or if the font came
        // embedded and is not a standard font: with a program and no full embedding mark, the
        // whole font then goes to the Type 0 form. The value FFFF in the map counts as no glyph.
        if ((bOutline || (!bStandard && bWasEmbedded)) && !bFull && pProgram) {
            pRef->m_bToType0 = true;
            pRef->SetReencoding(false);
            return;
        }
        dropped.push_back(c);
    }
    for (int c : dropped) {
        pRef->SetReencoding(true);
        pRef->m_pReencoding[c] = -1;
        // The mark goes together with the code, so that a dropped code no longer counts as used.
        if (pRef->m_pUsed)
            pRef->m_pUsed[c] = 0;
    }
    nFlags &= ~c_nToUnicode;
    if (pProgram)
        nFlags |= c_nWidths;
    // The Differences encoding is finished before the record takes it over; release() ends the
    // ownership held here.
    pDifferences->Finish();
    pRef->SetEncoding(pDifferences.release(), pFont);
    if (!pRef->m_pEncoding && !pRef->m_pToUnicode)
        pFont->GetToUnicode();
}

// Replaces a predefined CMap by an embedded one that holds only the ranges in which a used CID
// occurs. Fonts with another kind of encoding or with an Identity CMap are left alone. The codes
// of the text stay valid, as the kept ranges carry over their codes and CIDs unchanged.
void CConverter::ReencodeCIDFont(CFont* pFont, CFontRef* pRef)
{
    auto const* const pStandard = dynamic_cast<CStandardCMapEncoding const*>(pFont->GetEncoding());
    // Identity CMaps may stay; only the other predefined CMaps are embedded.
    if (!pStandard || pStandard->IsIdentity())
        return;
    int const nCount = pRef->m_nCount;
    // A range is kept whole as soon as one of its CIDs is used; it is not cut down to the used
    // ones. Codes 20 to 7E from CID 231 reach CID 325, and with a count of 300 the marks 231 to
    // 299 are looked at.
    auto wanted = [pRef, nCount](CCodeRange const& r) {
        unsigned const nFirstCID = r.m_nValue;
        unsigned const nLastCID = r.m_nValue + (r.m_nLast - r.m_nFirst);
        if (static_cast<int>(nFirstCID) >= nCount || r.m_nLast < r.m_nFirst)
            return false;
        // Without marks all CIDs count as used, so a range that begins below the count is kept.
        if (!pRef->m_pUsed)
            return true;
        // The end is held to the last CID that has a mark, which keeps the loop inside the table.
        unsigned const nEnd = std::min<unsigned>(nLastCID, static_cast<unsigned>(nCount - 1));
        for (unsigned cid = nFirstCID; cid <= nEnd; ++cid)
            if (pRef->m_pUsed[cid])
                return true;
        return false;
    };
    CCodeRanges one;
    CCodeRanges two;
    CCodeRange const* pNotdef1 = nullptr;
    CCodeRange const* pNotdef2 = nullptr;
    int nNotdef1 = 0;
    int nNotdef2 = 0;
    bool bNotdef = false;
    // Walks the chain from its last entry to entry 0 and gathers the CID ranges of all entries,
    // since the new CMap is made without a base.
    for (int i = pStandard->GetChainLength() - 1; i >= 0; --i) {
        CStandardCMap const* const pCMap = pStandard->GetChainEntry(i);
        if (!pCMap)
            continue;
        for (int k = 0; k < pCMap->m_nRanges1; ++k)
            if (wanted(pCMap->m_pRanges1[k]))
                one.Add(pCMap->m_pRanges1[k].m_nFirst, pCMap->m_pRanges1[k].m_nLast, pCMap->m_pRanges1[k].m_nValue,
                        true);
        for (int k = 0; k < pCMap->m_nRanges2; ++k)
            if (wanted(pCMap->m_pRanges2[k]))
                two.Add(pCMap->m_pRanges2[k].m_nFirst, pCMap->m_pRanges2[k].m_nLast, pCMap->m_pRanges2[k].m_nValue,
                        true);
        // Both notdef lists come from the first entry in this order that has any, so the one-byte
        // and two-byte lists belong to the same CMap. If no entry has one, they stay null with a
        // count of 0.
        if (!bNotdef && (pCMap->m_nNotdef1 > 0 || pCMap->m_nNotdef2 > 0)) {
            bNotdef = true;
            pNotdef1 = pCMap->m_pNotdef1;
            nNotdef1 = pCMap->m_nNotdef1;
            pNotdef2 = pCMap->m_pNotdef2;
            nNotdef2 = pCMap->m_nNotdef2;
        }
    }
    // The ranges of several chain entries are mixed here, and the code space written later from
    // these lists needs them ascending.
    one.Sort();
    two.Sort();
    std::string name = ToPDFDoc(pFont->GetBaseFont(), 255);
    // A "?" shows that the font's name does not fit PDFDocEncoding; the name in the font program
    // is then tried instead.
    if (name.find('?') != std::string::npos && pRef->m_pDescRef && pRef->m_pDescRef->m_pProgram) {
        if (unsigned short const* const szProgram = pRef->m_pDescRef->m_pProgram->OnGetBaseFont()) {
            // The subset tag the font's name carries, kept in front of the program's name.
            std::string other;
            unsigned short const* const szBase = pFont->GetBaseFont();
            // GetPlainFontName returns a different pointer when a tag stands in front. The tag is
            // six letters and a plus sign, hence 7 characters.
            if (szBase && GetPlainFontName(szBase) != szBase)
                other = ToPDFDoc(szBase, 7);
            // The program's own tag is removed first, so the new name does not carry two of them.
            other += ToPDFDoc(GetPlainFontName(szProgram), 256 - other.size());
            if (other.size() > 255)
                other.resize(255);
            // The replacement counts only if it is itself free of "?"; otherwise the first name
            // stays, question marks included.
            if (!other.empty() && other.find('?') == std::string::npos)
                name = other;
        }
    }
    auto* const pNew = new CEmbeddedCMapEncoding(one.GetData(), static_cast<int>(one.GetCount()), two.GetData(),
                                                 static_cast<int>(two.GetCount()), pNotdef1, nNotdef1, pNotdef2,
                                                 nNotdef2, name.c_str(), pStandard->IsVertical(),
                                                 pStandard->GetOrdering());
    // The record takes over the new encoding, so it is not deleted here.
    pRef->SetEncoding(pNew, pFont);
}

} // namespace PDF
