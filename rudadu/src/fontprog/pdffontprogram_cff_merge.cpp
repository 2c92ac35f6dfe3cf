// Merging two CFF programs made from one font: every glyph of the other program is
// proven identical to one the receiver has, fills a placeholder slot of the same key, or
// is appended. The receiver keeps every glyph at its index; every refusal comes before
// the first change.
#include <rudadu/fontfile/cff.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>

#include <duzuru/core/ruverror.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace PDF {

namespace {

// Decides whether two CFF programs can become one and, if asked, carries the other's glyphs into
// the receiver. Merge does both in two phases: the first only reads the fonts and fills a map with
// one entry per resulting glyph, the second applies that map to charstrings, charset, FD
// selection, encoding and caches. OnDoMerge and OnDoMerge2 run both phases, PlanMerge stops after
// the first. The comparison helpers come first because equal charstring bytes mean equal outlines
// only when the subroutines and font settings behind them agree too.
constexpr uint32_t kOwn = 0x10000;
// A map entry is one of these flags plus a 16-bit glyph index: glyph 5 of the other font is
// 0x20005, and masking with 0xFFFF gives back 5.
constexpr uint32_t kOther = 0x20000;

bool Near(double a, double b, double dTolerance) noexcept
{
    // NaN never equals anything, as a hostile DICT might try.
    return std::fabs(a - b) <= dTolerance;
}

// The counts must agree exactly, but only entries inside the array are compared, so a count beyond
// nCapacity cannot read past its end. Equal negative counts compare as empty.
bool SameArray(double const* a, int32_t na, double const* b, int32_t nb, int nCapacity) noexcept
{
    if (na != nb)
        return false;
    int const n = std::clamp(na, 0, nCapacity);
    for (int i = 0; i < n; ++i)
        if (!Near(a[i], b[i], 0.01))
            return false;
    return true;
}

// Null data counts as length 0, so a null block equals an empty one and memcmp is never reached
// without bytes to compare.
bool SameBlock(CFF::CData const& a, CFF::CData const& b) noexcept
{
    uint64_t const na = a.m_pData ? a.m_nLength : 0;
    uint64_t const nb = b.m_pData ? b.m_nLength : 0;
    return na == nb && (na == 0 || std::memcmp(a.m_pData, b.m_pData, size_t(na)) == 0);
}

// Order matters: charstrings call subroutines by number, so the same blocks in another order are a
// different index.
bool SameIndex(CFF::CIndex const& a, CFF::CIndex const& b) noexcept
{
    if (a.m_nCount != b.m_nCount)
        return false;
    for (int32_t i = 0; i < a.m_nCount; ++i)
        if (!SameBlock(a[i], b[i]))
            return false;
    return true;
}

// A glyph counts as a placeholder when its charstring is missing, empty or starts with byte 14.
// The exception for key 1 is limited to name-keyed fonts, since in a CID font the charset holds
// CIDs and 1 is an ordinary one.
bool IsPlaceholder(CFF::CDictionary const& d, int32_t g) noexcept
{
    CFF::CData const& s = d.m_CharStrings[g];
    if (!d.IsCID() && d.m_pCharset && d.m_pCharset[g] == 1)
        return false; // "space" is blank by design, never a placeholder
    return !s.m_pData || s.m_nLength == 0 || s.m_pData[0] == 14;
}

// The key is the charset value, a string number or a CID; without a charset the glyph index serves
// as its own key.
uint16_t KeyOf(CFF::CDictionary const& d, int32_t g) noexcept
{
    return d.m_pCharset ? d.m_pCharset[g] : uint16_t(g == 0 ? 0 : g);
}

// A name key compared by its text, so that two String INDEXes agree.
std::string NameKey(CFF::CCFF const& cff, uint16_t sid)
{
    char const* s = cff.GetString(sid);
    return s ? std::string(s) : std::string();
}

void* GrowOrThrow(void* p, size_t n)
{
    // A size of 0 is raised to 1, so that a null result can only mean failure. On failure the old
    // block is untouched and still belongs to the caller, whose pointer is not yet overwritten.
    void* q = std::realloc(p, n ? n : 1);
    if (!q)
        throw const_cast<RUV::CError*>(RUV::CError::GetMemoryAllocateError());
    return q;
}

} // namespace

// Used for the top dictionaries and for single FDs. Any difference here refuses a merge or the
// sharing of an FD, because the same charstring could then render differently.
bool CompareFontDICTdata(CFF::CDictionary const& a, CFF::CDictionary const& b)
{
    if (a.m_bFontMatrix != b.m_bFontMatrix)
        return false;
    // The matrix needs a finer tolerance than the rest: 0.001 and 0.002 would pass as equal at
    // 0.01.
    for (int i = 0; i < 6; ++i)
        if (!Near(a.m_dFontMatrix[i], b.m_dFontMatrix[i], 1e-5))
            return false;
    for (int i = 0; i < 4; ++i)
        if (!Near(a.m_dFontBBox[i], b.m_dFontBBox[i], 0.01))
            return false;
    if (a.m_nCharstringType != b.m_nCharstringType)
        return false;
    if (!SameArray(a.m_dBlueValues, a.m_nBlueValues, b.m_dBlueValues, b.m_nBlueValues, 14) ||
        !SameArray(a.m_dOtherBlues, a.m_nOtherBlues, b.m_dOtherBlues, b.m_nOtherBlues, 10))
        return false;
    if (!Near(a.m_dStdHW, b.m_dStdHW, 0.01) || !Near(a.m_dStdVW, b.m_dStdVW, 0.01))
        return false;
    if (!SameArray(a.m_dStemSnapH, a.m_nStemSnapH, b.m_dStemSnapH, b.m_nStemSnapH, 12) ||
        !SameArray(a.m_dStemSnapV, a.m_nStemSnapV, b.m_dStemSnapV, b.m_nStemSnapV, 12))
        return false;
    return SameIndex(a.m_Subrs, b.m_Subrs);
}

// The entry that CFontProgram::OnMerge calls; the map is of no use to it and is dropped.
int CFontProgramType1C::OnDoMerge(CFontProgram* pOther, int nFlags)
{
    std::vector<uint32_t> map;
    return OnDoMerge2(pOther, nFlags, map);
}

int CFontProgramType1C::OnDoMerge2(CFontProgram* pOther, int nFlags, std::vector<uint32_t>& map)
{
    return Merge(pOther, nFlags, map, nullptr, true);
}

// Takes the same decisions as a real merge but returns before the first change, so a caller can
// learn the outcome and the map in advance.
int CFontProgramType1C::PlanMerge(CFontProgram* pOther, int nFlags, std::vector<uint32_t>& map,
                                  std::vector<int32_t>* pShared)
{
    return Merge(pOther, nFlags, map, pShared, false);
}

// A failed result means the fonts contradict each other or share nothing, eMergeNothing that the
// receiver needs no change, and eMergeChanged that glyphs or codes come over. In the map the
// position is the new glyph index and the entry tells which font and glyph it comes from.
int CFontProgramType1C::Merge(CFontProgram* pOther, int nFlags, std::vector<uint32_t>& map,
                              std::vector<int32_t>* pShared, bool bApply)
{
    map.clear();
    // The map is handed out only with a result of 1.
    struct SKeep {
        // Clears the map on every exit that does not set bKeep, exceptions included.
        std::vector<uint32_t>& m;
        bool bKeep = false;
        ~SKeep()
        {
            if (!bKeep)
                m.clear();
        }
    } keep{map};
    auto* pCFF = dynamic_cast<CFontProgramType1C*>(pOther);
    if (!pCFF)
        return eMergeFailed;
    CFF::CDictionary* pR = Font();
    CFF::CDictionary* pO = pCFF->Font();
    if (!pR || !pO)
        return eMergeFailed;
    CFF::CDictionary& r = *pR;
    CFF::CDictionary const& o = *pO;
    bool const bCID = r.IsCID();
    if (bCID != o.IsCID() || !CompareFontDICTdata(r, o) || !SameIndex(m_pCFF->m_GlobalSubrs, pCFF->m_pCFF->m_GlobalSubrs))
        return eMergeFailed;
    int const nFDs = bCID ? std::max(r.m_nFontDicts, 0) : 0;
    if (bCID && (r.m_nFontDicts != o.m_nFontDicts || (nFDs > 0 && (!r.m_pFontDicts || !o.m_pFontDicts))))
        return eMergeFailed;
    int32_t const nR = r.GetGlyphCount();
    int32_t const nO = o.GetGlyphCount();
    // Glyph indices must fit the low 16 bits of a map entry.
    if (nO > 0xFFFF || nR > 0xFFFF)
        return eMergeFailed;
    if (pCFF == this)
        return nR > 0 ? eMergeNothing : eMergeFailed;
    // For each glyph of the other font, the receiver's index of the identical glyph; -1 stays for
    // those that are copied, skipped or not compared.
    if (pShared)
        pShared->assign(size_t(nO), -1);

    // 0 not examined, 1 equal in both fonts, 2 copied from the other font.
    std::vector<uint8_t> fdState(size_t(nFDs), 0);
    auto const fdOf = [](CFF::CDictionary const& d, int32_t g) -> int {
        return d.m_pFDSelect && g >= 0 && g < d.GetGlyphCount() ? d.m_pFDSelect[g] : 0;
    };
    // The receiver's glyphs come first and in order, so their indices survive; later steps only
    // replace placeholder entries or append.
    map.reserve(size_t(nR));
    for (int32_t i = 0; i < nR; ++i)
        map.push_back(kOwn + uint32_t(i));
    bool bShared = false;
    int nResult = eMergeNothing;
    bool bFillCodes = false;
    // An FD the receiver's own glyphs use is copied over only when it is equal anyway.
    std::vector<bool> fdUsed(size_t(nFDs), false);
    // Placeholders are left out: their FD choice does not tie the receiver to that FD.
    for (int32_t k = 0; k < nR && nFDs > 0; ++k)
        if (!IsPlaceholder(r, k) && fdOf(r, k) < nFDs)
            fdUsed[size_t(fdOf(r, k))] = true;
    auto const sameFD = [&](int fd) {
        CFF::CDictionary const* a = r.m_pFontDicts[fd];
        CFF::CDictionary const* b = o.m_pFontDicts[fd];
        return a && b && CompareFontDICTdata(*a, *b);
    };
    // False when a received glyph needs an FD the receiver uses differently.
    auto const receive = [&](int32_t j) {
        if (!bCID)
            return true;
        int const fd = fdOf(o, j);
        if (fd >= nFDs || fdState[size_t(fd)] != 0)
            return true;
        if (fdUsed[size_t(fd)]) {
            if (!sameFD(fd))
                return false;
            fdState[size_t(fd)] = 1;
        } else {
            // No real glyph of the receiver uses this FD, so it may be overwritten. One copy
            // serves all later glyphs with the same FD, as they come from the same font.
            fdState[size_t(fd)] = 2;
        }
        return true;
    };

    if ((nFlags & 1) && !bCID) {
        // Glyph indices are the keys: slot by slot.
        for (int32_t j = 0; j < std::min(nR, nO); ++j) {
            bool const bRealR = !IsPlaceholder(r, j);
            bool const bRealO = !IsPlaceholder(o, j);
            if (!bRealO)
                continue;
            if (!bRealR) {
                // Indices must stay: the other's glyph takes the slot it has there.
                map[size_t(j)] = kOther + uint32_t(j);
                nResult = eMergeChanged;
            } else {
                // Both fonts have a real glyph at this index, and one index cannot stand for two
                // outlines.
                if (!SameBlock(r.m_CharStrings[j], o.m_CharStrings[j]))
                    return eMergeFailed;
                if (pShared)
                    (*pShared)[size_t(j)] = j;
                bShared = true;
            }
        }
        // The map has nR entries here, so glyph j lands at position j: with 10 and 12 glyphs, 10
        // and 11 are appended as 0x2000A and 0x2000B.
        for (int32_t j = nR; j < nO; ++j) {
            map.push_back(kOther + uint32_t(j));
            nResult = eMergeChanged;
        }
    } else {
        // The receiver's glyphs by key, the lowest index for a key held twice.
        std::unordered_map<uint32_t, int32_t> byCID;
        std::unordered_map<std::string, int32_t> byName;
        for (int32_t k = nR - 1; k >= 0; --k) {
            uint16_t const key = KeyOf(r, k);
            if (key == 0)
                continue;
            if (bCID)
                byCID[key] = k;
            else
                byName[NameKey(*m_pCFF, key)] = k;
        }
        for (int32_t j = 0; j < nO; ++j) {
            // Key 0 is never matched or copied; the receiver keeps its own glyph for it.
            uint16_t const key = KeyOf(o, j);
            if (key == 0)
                continue;
            int32_t k = -1;
            if (bCID) {
                auto it = byCID.find(key);
                k = it == byCID.end() ? -1 : it->second;
            } else {
                // String numbers belong to one font's String INDEX, so names are looked up by
                // text; CIDs can be compared directly.
                auto it = byName.find(NameKey(*pCFF->m_pCFF, key));
                k = it == byName.end() ? -1 : it->second;
            }
            if (k < 0) {
                map.push_back(kOther + uint32_t(j));
                if (!receive(j))
                    return eMergeFailed;
                nResult = eMergeChanged;
                continue;
            }
            // The key exists in both fonts. A placeholder on the other side adds nothing, one on
            // this side is filled in place, and two real glyphs must be identical.
            bool const bRealR = !IsPlaceholder(r, k);
            bool const bRealO = !IsPlaceholder(o, j);
            if (!bRealO)
                continue;
            if (!bRealR) {
                map[size_t(k)] = kOther + uint32_t(j);
                if (!receive(j))
                    return eMergeFailed;
                nResult = eMergeChanged;
                continue;
            }
            if (!SameBlock(r.m_CharStrings[k], o.m_CharStrings[j]))
                return eMergeFailed;
            if (bCID) {
                // Equal bytes are not enough in a CID font: the FD supplies the local subroutines
                // and hints, so number and content must match. fdState spares repeating the
                // comparison for each glyph.
                int const fd = fdOf(r, k);
                if (fd != fdOf(o, j))
                    return eMergeFailed;
                if (fd < nFDs && fdState[size_t(fd)] != 1) {
                    if (!sameFD(fd))
                        return eMergeFailed;
                    fdState[size_t(fd)] = 1;
                }
            } else if (nFlags & 8) {
                for (int c = 0; c < 256; ++c) {
                    // Each encoding is compared with the key from its own font, as the two
                    // numberings differ. A code the receiver leaves free is filled later, one it
                    // already gives to this glyph is fine, and one it gives to another glyph
                    // refuses the merge.
                    if (o.m_encoding[c] == 0 || o.m_encoding[c] != key)
                        continue;
                    if (r.m_encoding[c] == 0) {
                        bFillCodes = true;
                        nResult = eMergeChanged;
                    } else if (r.m_encoding[c] != KeyOf(r, k)) {
                        return eMergeFailed;
                    }
                }
            }
            if (pShared)
                (*pShared)[size_t(j)] = k;
            bShared = true;
        }
    }
    // At least one real glyph must be proven identical, otherwise nothing shows that the fonts
    // belong together. The one exception is two fonts that hold just a single glyph of key 0.
    if (!bShared) {
        bool const bOnlyNotdef = nR == 1 && nO == 1 && KeyOf(r, 0) == 0;
        map.clear();
        return bOnlyNotdef ? eMergeNothing : eMergeFailed;
    }
    if (nResult == eMergeNothing) {
        map.clear();
        return eMergeNothing;
    }
    // 40000 own glyphs and 30000 new ones make 70000, more than 16 bits can number.
    if (map.size() > 0xFFFF) {
        map.clear();
        return eMergeFailed;
    }
    if (!bApply) {
        keep.bKeep = true;
        return eMergeChanged;
    }

    // Application: nothing below refuses.
    FreeOutlines();
    int32_t const nNew = int32_t(map.size());
    if (nNew > nR || !r.m_pCharset) {
        bool const bHadCharset = r.m_pCharset != nullptr;
        r.m_CharStrings.Alloc(nNew);
        r.m_pCharset = static_cast<uint16_t*>(GrowOrThrow(r.m_pCharset, sizeof(uint16_t) * size_t(nNew)));
        // A charset made here repeats the keys KeyOf gave without one, the glyph indices. Appended
        // slots start at 0 and get their key in the copy loop, since every entry from nR on is a
        // kOther one.
        for (int32_t i = bHadCharset ? nR : 0; i < nNew; ++i)
            r.m_pCharset[i] = i < nR ? uint16_t(i) : uint16_t{0};
        if (bCID && r.m_pFDSelect) {
            r.m_pFDSelect = static_cast<unsigned char*>(GrowOrThrow(r.m_pFDSelect, size_t(nNew)));
            std::fill(r.m_pFDSelect + nR, r.m_pFDSelect + nNew, static_cast<unsigned char>(0));
        }
        if (m_pGIDSet) {
            int const nOldSet = m_nGIDSet;
            m_pGIDSet = static_cast<unsigned char*>(GrowOrThrow(m_pGIDSet, size_t(nNew)));
            if (nNew > nOldSet)
                std::memset(m_pGIDSet + nOldSet, 0, size_t(nNew - nOldSet));
            m_nGIDSet = std::max(nOldSet, nNew);
        }
    }
    unsigned char const* pTheirSet = pCFF->m_pGIDSet;
    int const nTheirSet = pCFF->m_nGIDSet;
    bool bCopied = false;
    for (int32_t i = 0; i < nNew; ++i) {
        uint32_t const e = map[size_t(i)];
        // Entries of the receiver's own glyphs need no work; they are already at their index.
        if (!(e & kOther))
            continue;
        int32_t const j = int32_t(e & 0xFFFF);
        r.m_CharStrings[i].Assign(o.m_CharStrings[j].m_pData, o.m_CharStrings[j].m_pData ? o.m_CharStrings[j].m_nLength : 0);
        if (r.m_pCharset) {
            uint16_t const key = KeyOf(o, j);
            // A CID means the same in both fonts, but a string number does not, so the name is
            // entered into the receiver's strings and gets a number there.
            r.m_pCharset[i] = bCID ? key : m_pCFF->PutString(NameKey(*pCFF->m_pCFF, key).c_str());
        }
        // The FD number can be taken over as it is: both fonts have the same count of FDs, and the
        // planning phase found this one equal or marked it for copying.
        if (bCID && r.m_pFDSelect && o.m_pFDSelect)
            r.m_pFDSelect[i] = o.m_pFDSelect[j];
        if (m_pGIDSet && pTheirSet && j < nTheirSet && pTheirSet[j] && i < m_nGIDSet)
            m_pGIDSet[i] = 1;
        bCopied = true;
    }
    for (int fd = 0; fd < nFDs; ++fd) {
        // Only FDs in state 2 are replaced; those in state 1 are already equal.
        if (fdState[size_t(fd)] != 2 || !r.m_pFontDicts[fd] || !o.m_pFontDicts[fd])
            continue;
        // The copy's strings are the other font's: its name is carried by text.
        std::string const name = NameKey(*pCFF->m_pCFF, o.m_pFontDicts[fd]->m_nFontName);
        r.m_pFontDicts[fd]->Set(*o.m_pFontDicts[fd]);
        r.m_pFontDicts[fd]->m_nFontName = o.m_pFontDicts[fd]->m_nFontName ? m_pCFF->PutString(name.c_str()) : 0;
    }
    if (!bCID && (bCopied || bFillCodes)) {
        for (int c = 0; c < 256; ++c) {
            // Codes the receiver already uses win; only its free ones take the other font's glyph
            // name.
            if (r.m_encoding[c] != 0 || o.m_encoding[c] == 0)
                continue;
            r.m_encoding[c] = m_pCFF->PutString(NameKey(*pCFF->m_pCFF, o.m_encoding[c]).c_str());
        }
        // The cached name array was derived from the old encoding, so it must not outlive the
        // change.
        delete[] m_pEncoding;
        m_pEncoding = nullptr;
    }
    // The union of both boxes. CompareFontDICTdata has already held them within 0.01 of each
    // other, so no edge moves further than that.
    r.m_dFontBBox[0] = std::min(r.m_dFontBBox[0], o.m_dFontBBox[0]);
    r.m_dFontBBox[1] = std::min(r.m_dFontBBox[1], o.m_dFontBBox[1]);
    r.m_dFontBBox[2] = std::max(r.m_dFontBBox[2], o.m_dFontBBox[2]);
    r.m_dFontBBox[3] = std::max(r.m_dFontBBox[3], o.m_dFontBBox[3]);
    if (bCID)
        r.m_nCIDCount = std::max(r.m_nCIDCount, o.m_nCIDCount);
    // Every glyph-indexed cache is rebuilt for the new glyph order.
    std::free(m_pCharset);
    m_pCharset = nullptr;
    // The widths and the Unicode and CID maps are not released here; CFontProgram::OnMerge does
    // that when it sees eMergeChanged.
    std::free(m_pGIDToCID);
    m_pGIDToCID = nullptr;
    // Set last, so an exception during application still leaves the caller with an empty map.
    keep.bKeep = true;
    return eMergeChanged;
}

} // namespace PDF
