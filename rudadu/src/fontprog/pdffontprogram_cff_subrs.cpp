// Dropping and renumbering the subroutines of a CFF subset for the time of its write,
// shared by bare CFF programs and the CFF side of OpenType programs.
#include "pdffontprogram_cff_subrs.h"

#include <rudadu/fontfile/cff.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace PDF {

namespace {

// Marks the global subroutines and each Font DICT's local ones that glyphs call, also
// through other subroutines, and notes where each call's index was written: a literal
// just before the call can be rewritten when the subroutines are renumbered.
class CSubrUse : public CFF::CType2Parser {
public:
    struct SCall {
        CFF::CDictionary* pLocal; // null for a global subroutine
        int nIndex;
        uint64_t nStart, nEnd;
        uint64_t nSize; // of the program the call is in
    };

    explicit CSubrUse(CFF::CDictionary* p) : CFF::CType2Parser(p) {}

    void OnCallGSubr(int nIndex) override
    {
        int32_t const n = m_pDictionary->m_pOwner ? m_pDictionary->m_pOwner->m_GlobalSubrs.m_nCount : 0;
        if (m_global.size() < size_t(n))
            m_global.resize(size_t(n));
        if (nIndex >= 0 && nIndex < n)
            m_global[size_t(nIndex)] = true;
        Note(nullptr, nIndex);
    }
    void OnCallSubr(int nIndex) override
    {
        CFF::CDictionary* pDict = m_pDictionary->GetFontDict(m_nGlyph);
        std::vector<bool>& used = m_local[pDict];
        if (used.size() < size_t(pDict->m_Subrs.m_nCount))
            used.resize(size_t(pDict->m_Subrs.m_nCount));
        if (nIndex >= 0 && nIndex < pDict->m_Subrs.m_nCount)
            used[size_t(nIndex)] = true;
        Note(pDict, nIndex);
    }

    std::vector<bool> m_global;
    std::map<CFF::CDictionary*, std::vector<bool>> m_local;
    // Per program (charstring or subroutine bytes) the calls in it.
    std::map<unsigned char const*, std::vector<SCall>> m_calls;
    // False once a call takes its index from anything but a literal right before it.
    bool m_bLiterals = true;

private:
    void Note(CFF::CDictionary* pLocal, int nIndex)
    {
        if (m_pNumberData != m_pData || m_nPosition == 0 || m_nNumberEnd != m_nPosition - 1) {
            m_bLiterals = false;
            return;
        }
        m_calls[m_pData].push_back({pLocal, nIndex, m_nNumberStart, m_nNumberEnd, m_nSize});
    }
};

int SubrBias(int32_t n)
{
    return n < 1240 ? 107 : n < 33900 ? 1131 : 32768;
}

// A charstring integer in its shortest form.
void PutNumber(std::vector<unsigned char>& out, int v)
{
    if (v >= -107 && v <= 107) {
        out.push_back(static_cast<unsigned char>(v + 139));
    } else if (v >= 108 && v <= 1131) {
        v -= 108;
        out.push_back(static_cast<unsigned char>((v >> 8) + 247));
        out.push_back(static_cast<unsigned char>(v & 0xFF));
    } else if (v >= -1131 && v <= -108) {
        v = -v - 108;
        out.push_back(static_cast<unsigned char>((v >> 8) + 251));
        out.push_back(static_cast<unsigned char>(v & 0xFF));
    } else {
        out.push_back(28);
        out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
        out.push_back(static_cast<unsigned char>(v & 0xFF));
    }
}

// For the time of a write: only the called subroutines stay, renumbered in their order,
// and every call in the kept glyphs and subroutines names its subroutine's new index
// (under the bias of the new count). Everything is put back afterwards.
class CSubrRenumbering {
public:
    CSubrRenumbering() = default;
    CSubrRenumbering(CSubrRenumbering const&) = delete;
    CSubrRenumbering& operator=(CSubrRenumbering const&) = delete;
    ~CSubrRenumbering()
    {
        for (auto const& s : m_data) {
            s.pData->m_pData = s.pBytes;
            s.pData->m_nLength = s.nLength;
        }
        for (auto const& s : m_indexes) {
            s.pIndex->m_pItems = s.pItems;
            s.pIndex->m_nCount = s.nCount;
        }
    }

    // False (and nothing changed) when the calls cannot all be rewritten.
    bool Apply(CFF::CCFF& cff, CFF::CDictionary& top, CSubrUse const& use)
    {
        if (!use.m_bLiterals)
            return false;
        std::vector<int> const global = Numbering(cff.m_GlobalSubrs, use.m_global);
        std::map<CFF::CDictionary*, std::vector<int>> local;
        std::vector<CFF::CDictionary*> dicts;
        if (top.IsCID()) {
            for (int i = 0; i < top.m_nFontDicts && top.m_pFontDicts; ++i)
                if (top.m_pFontDicts[i])
                    dicts.push_back(top.m_pFontDicts[i]);
        } else {
            dicts.push_back(&top);
        }
        static std::vector<bool> const none;
        std::map<CFF::CDictionary*, int> localBias;
        for (CFF::CDictionary* d : dicts) {
            auto const it = use.m_local.find(d);
            local[d] = Numbering(d->m_Subrs, it == use.m_local.end() ? none : it->second);
            localBias[d] = SubrBias(Count(local[d]));
        }
        int const nGlobalBias = SubrBias(Count(global));
        // The new bytes of every program that calls, keyed by its old bytes.
        std::map<unsigned char const*, std::vector<unsigned char>> rewritten;
        for (auto const& [pBytes, calls] : use.m_calls) {
            std::vector<SEdit> edits;
            for (CSubrUse::SCall const& c : calls) {
                std::vector<int> const* pMap = &global;
                int nBias = nGlobalBias;
                if (c.pLocal) {
                    auto const it = local.find(c.pLocal);
                    if (it == local.end())
                        return false;
                    pMap = &it->second;
                    nBias = localBias[c.pLocal];
                }
                if (c.nIndex < 0 || size_t(c.nIndex) >= pMap->size() || (*pMap)[size_t(c.nIndex)] < 0)
                    return false;
                edits.push_back({c.nStart, c.nEnd, (*pMap)[size_t(c.nIndex)] - nBias});
            }
            std::sort(edits.begin(), edits.end(),
                      [](SEdit const& a, SEdit const& b) { return a.nStart < b.nStart; });
            std::vector<unsigned char> out;
            uint64_t nAt = 0;
            for (size_t i = 0; i < edits.size(); ++i) {
                SEdit const& e = edits[i];
                if (i > 0 && e.nStart == edits[i - 1].nStart) {
                    // One subroutine reached from glyphs whose Font DICTs number differently.
                    if (e.nValue != edits[i - 1].nValue || e.nEnd != edits[i - 1].nEnd)
                        return false;
                    continue;
                }
                if (e.nStart < nAt)
                    return false;
                out.insert(out.end(), pBytes + nAt, pBytes + e.nStart);
                PutNumber(out, e.nValue);
                nAt = e.nEnd;
            }
            uint64_t const nSize = calls.front().nSize;
            if (nAt > nSize)
                return false;
            out.insert(out.end(), pBytes + nAt, pBytes + nSize);
            rewritten[pBytes] = std::move(out);
        }
        // Every check passed: swap the new programs in.
        auto const swapIn = [&](CFF::CData& d) {
            auto const it = rewritten.find(d.m_pData);
            if (it == rewritten.end() || !d.m_pData)
                return;
            m_buffers.push_back(std::move(it->second));
            rewritten.erase(it);
            m_data.push_back({&d, d.m_pData, d.m_nLength});
            d.m_pData = m_buffers.back().data();
            d.m_nLength = m_buffers.back().size();
        };
        for (int32_t g = 0; g < top.m_CharStrings.m_nCount; ++g)
            swapIn(top.m_CharStrings[g]);
        Keep(cff.m_GlobalSubrs, global, swapIn);
        for (CFF::CDictionary* d : dicts)
            Keep(d->m_Subrs, local[d], swapIn);
        return true;
    }

private:
    struct SEdit {
        uint64_t nStart, nEnd;
        int nValue;
    };
    struct SSavedData {
        CFF::CData* pData;
        unsigned char* pBytes;
        uint64_t nLength;
    };
    struct SSavedIndex {
        CFF::CIndex* pIndex;
        CFF::CData** pItems;
        int32_t nCount;
    };

    static std::vector<int> Numbering(CFF::CIndex const& subrs, std::vector<bool> const& used)
    {
        std::vector<int> map(size_t(std::max(subrs.m_nCount, 0)), -1);
        int n = 0;
        for (size_t i = 0; i < map.size() && i < used.size(); ++i)
            if (used[i])
                map[i] = n++;
        return map;
    }
    static int Count(std::vector<int> const& map)
    {
        int n = 0;
        for (int v : map)
            n += v >= 0;
        return n;
    }
    template <class F>
    void Keep(CFF::CIndex& subrs, std::vector<int> const& map, F const& swapIn)
    {
        m_items.emplace_back();
        std::vector<CFF::CData*>& items = m_items.back();
        for (size_t i = 0; i < map.size(); ++i)
            if (map[i] >= 0) {
                swapIn(subrs[int32_t(i)]);
                items.push_back(&subrs[int32_t(i)]);
            }
        m_indexes.push_back({&subrs, subrs.m_pItems, subrs.m_nCount});
        subrs.m_pItems = items.empty() ? nullptr : items.data();
        subrs.m_nCount = int32_t(items.size());
    }

    std::vector<SSavedData> m_data;
    std::vector<SSavedIndex> m_indexes;
    std::deque<std::vector<unsigned char>> m_buffers;
    std::deque<std::vector<CFF::CData*>> m_items;
};

// Empties subroutines for the time of a write (each becomes a bare return) and puts them
// back afterwards.
class CSubrBlanking {
public:
    ~CSubrBlanking()
    {
        for (auto const& s : m_saved) {
            s.pData->m_pData = s.pBytes;
            s.pData->m_nLength = s.nLength;
        }
    }
    void Blank(CFF::CIndex& subrs, std::vector<bool> const& used)
    {
        for (int32_t i = 0; i < subrs.m_nCount; ++i) {
            CFF::CData& d = subrs[i];
            if ((size_t(i) < used.size() && used[size_t(i)]) || d.m_nLength <= 1)
                continue;
            m_saved.push_back({&d, d.m_pData, d.m_nLength});
            d.m_pData = m_return;
            d.m_nLength = 1;
        }
    }

private:
    struct SSaved {
        CFF::CData* pData;
        unsigned char* pBytes;
        uint64_t nLength;
    };
    std::vector<SSaved> m_saved;
    unsigned char m_return[2] = {11, 0};
};

} // namespace

struct CSubrPruning::SState {
    CSubrBlanking blanking;
    CSubrRenumbering renumbering;
};

CSubrPruning::CSubrPruning(CFF::CCFF& cff, CFF::CDictionary& top) : m_pState(new SState)
{
    CSubrUse use(&top);
    bool bComplete = true;
    for (int32_t g = 0; g < top.GetGlyphCount() && bComplete; ++g) {
        use.Parse(g);
        bComplete = use.m_nError == 0;
    }
    // A glyph that does not interpret to its end may call anything: all stay. Calls
    // whose index is computed cannot be renumbered: the unused ones become stubs.
    if (!bComplete || m_pState->renumbering.Apply(cff, top, use))
        return;
    m_pState->blanking.Blank(cff.m_GlobalSubrs, use.m_global);
    if (top.IsCID()) {
        for (int i = 0; i < top.m_nFontDicts && top.m_pFontDicts; ++i)
            if (CFF::CDictionary* fd = top.m_pFontDicts[i])
                m_pState->blanking.Blank(fd->m_Subrs, use.m_local[fd]);
    } else {
        m_pState->blanking.Blank(top.m_Subrs, use.m_local[&top]);
    }
}

CSubrPruning::~CSubrPruning() = default;

} // namespace PDF
