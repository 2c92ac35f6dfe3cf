// The font program base: the factory that recognises a font file's format, the caches
// every format shares, the used-glyph set with its subset tag, width statistics,
// code-page ranges from Unicode coverage and the merge dispatch.
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/fontprog/pdffontprogram_type1.h>
#include <rudadu/fontprog/pdffontprogram_ttc.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvobject.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace PDF {

namespace {

// A big-endian 32-bit value at the stream's position; false when four bytes are missing.
bool ReadTag(RUV::CBufferedInputStream* pInput, uint32_t& nTag)
{
    unsigned char b[4];
    if (pInput->ReadAll(b, 4) != 4)
        return false;
    nTag = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return true;
}

constexpr uint32_t kTrueTypeTag = 0x00010000;
constexpr uint32_t kTrueTag = 0x74727565;  // "true"
constexpr uint32_t kCollectionTag = 0x74746366; // "ttcf"

// The collection members the factory needs, from one read of the directory: nStart, the
// member of that name, else 0, which gives the whole collection to the reader (it takes
// its first font, as it does without a name); nMember, the member the reader takes: the
// one of that name, else the first.
void CollectionOffsets(RUV::CBufferedInputStream* pInput, char const* szName, int64_t& nStart, int64_t& nMember)
{
    std::vector<unsigned short> name;
    // Each byte is widened as unsigned, so 0xE9 becomes 0x00E9 and not a sign-extended 0xFFE9. The
    // zero pushed afterwards ends the string and keeps data() usable for an empty name.
    for (char const* p = szName; p && *p; ++p)
        name.push_back(static_cast<unsigned char>(*p));
    name.push_back(0);
    CTrueTypeCollection const collection(pInput);
    CTrueTypeCollection::SEntry const* pNamed = szName ? collection.GetEntry(name.data()) : nullptr;
    CTrueTypeCollection::SEntry const* pMember = pNamed ? pNamed : collection.GetEntry(nullptr);
    nStart = pNamed ? pNamed->Offset : 0;
    nMember = pMember ? pMember->Offset : 0;
}

} // namespace

// Comparator in the style of qsort: by unicode, then by gid, so that records for one character
// have a fixed order. Find needs an array in this order.
int mapping_comp_unicode(void const* pA, void const* pB)
{
    auto const* a = static_cast<SMapping const*>(pA);
    auto const* b = static_cast<SMapping const*>(pB);
    if (a->unicode != b->unicode)
        return a->unicode - b->unicode;
    return a->gid - b->gid;
}

// Orders by gid alone; records with equal gid compare as equal and may end up in either order.
int mapping_comp_gid(void const* pA, void const* pB)
{
    return static_cast<SMapping const*>(pA)->gid - static_cast<SMapping const*>(pB)->gid;
}

// Binary search over records ascending by unicode. Searching 97 in 32, 65, 66, 97 probes indices
// 1, 2 and 3. If a character occurs more than once, the record returned is whichever probe hits
// first, not necessarily the lowest gid. A null array or a count of 0 gives null.
SMapping* Find(SMapping* pRecords, int nCount, int nUnicode)
{
    int nLow = 0, nHigh = nCount - 1;
    while (pRecords && nLow <= nHigh) {
        int const nMid = nLow + (nHigh - nLow) / 2;
        if (pRecords[nMid].unicode == nUnicode)
            return pRecords + nMid;
        if (pRecords[nMid].unicode < nUnicode)
            nLow = nMid + 1;
        else
            nHigh = nMid - 1;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Factory

CFontProgram* CFontProgram::Create(RUV::IBasicStream<unsigned char>* pStream, char const* szFontName, bool bNoThrow)
{
    if (!RUV::IsObjectAddress(pStream))
        return nullptr;
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pStream, true, 8192));
    if (!pInput->IsValid())
        return nullptr;
    CFontProgram* pProgram = nullptr;
    int64_t nStart = 0, nMember = 0;
    uint32_t nTag = 0;
    bool bCollection = false;
    // A stream shorter than four bytes is simply not a collection and still goes through the
    // format tests below.
    if (pInput->Reset() && ReadTag(pInput.get(), nTag) && nTag == kCollectionTag) {
        bCollection = true;
        CollectionOffsets(pInput.get(), szFontName, nStart, nMember);
    }
    // A collection member is read by the class of its own format: OpenType collections
    // hold "OTTO" members.
    if (bCollection && CFontProgramOpenType::CanRead(pInput.get(), nMember)) {
        // This test uses nMember because nStart is 0 when no member has the name, and at 0 only
        // the collection tag would be seen. The TrueType test accepts that tag, so it has to come
        // after this one.
        pProgram = new CFontProgramOpenType();
    } else if (CFontProgramTrueType::CanRead(pInput.get(), nStart)) {
        pProgram = new CFontProgramTrueType();
    } else if (CFontProgramOpenType::CanRead(pInput.get(), nStart)) {
        pProgram = new CFontProgramOpenType();
    } else if (CFontProgramType1::CanRead(pInput.get())) {
        pProgram = new CFontProgramType1();
    } else if (CFontProgramType1C::CanRead(pInput.get())) {
        pProgram = new CFontProgramType1C();
    } else {
        RUV_LOG_ERROR("Font program is of unknown type.");
        return nullptr;
    }
    // Whatever way reading fails, the half-read program is deleted here. A CError travels on to
    // the caller only when bNoThrow is false; any other exception ends as a null result.
    try {
        if (pProgram->OnRead(pInput.get(), szFontName, bNoThrow))
            return pProgram;
        RUV_LOG_ERROR("Font program is invalid and could not be read.");
        delete pProgram;
        return nullptr;
    } catch (RUV::CError* pError) {
        RUV_LOG_ERROR("Exception {:#08X} thrown while reading font program.", pError ? pError->GetCode() : 0u);
        delete pProgram;
        if (!bNoThrow)
            throw;
        return nullptr;
    } catch (...) {
        RUV_LOG_ERROR("Exception thrown while reading font program.");
        delete pProgram;
        return nullptr;
    }
}

// Moves the stream to nOffset itself, so the tests can run in sequence whatever position the last
// one left. "OTTO" is not accepted here, which leaves such fonts to the OpenType test.
bool CFontProgramTrueType::CanRead(RUV::IBasicStream<unsigned char>* pStream, int64_t nOffset)
{
    if (!RUV::IsObjectAddress(pStream) || !pStream->Seek(nOffset))
        return false;
    unsigned char b[4];
    if (pStream->ReadAll(b, 4) != 4)
        return false;
    uint32_t const nTag = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return nTag == kTrueTypeTag || nTag == kTrueTag || nTag == kCollectionTag;
}

// A segmented binary Type 1 file starts with 0x80 0x01, a text one with "%!".
bool CFontProgramType1::CanRead(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!RUV::IsObjectAddress(pStream) || !pStream->Reset())
        return false;
    unsigned char b[2];
    if (pStream->ReadAll(b, 2) != 2)
        return false;
    return (b[0] == 0x80 && b[1] == 0x01) || (b[0] == '%' && b[1] == '!');
}


// ---------------------------------------------------------------------------------------
// Caches

CFontProgram::~CFontProgram()
{
    Clear();
}

// Only resets the fields and frees nothing, so on a program that holds caches it must follow the
// releases, as in Clear.
void CFontProgram::Init() noexcept
{
    m_pCharset = nullptr;
    m_pEncoding = nullptr;
    m_pWidths = nullptr;
    m_pGIDToUnicode = nullptr;
    m_pCIDToGIDMap = nullptr;
    m_nCIDToGIDMap = 0;
    m_pGIDSet = nullptr;
    m_nGIDSet = 0;
    m_prefix[0] = 0;
}

void CFontProgram::FreeOutlines() noexcept
{
    for (COutline* p : m_outlines)
        delete p;
    m_outlines.clear();
}

// The release calls must match the allocations: the encoding array comes from new[], the others
// are handed to free. Maps set aside by HoldsMapFor end their life here, so pointers to them are
// invalid afterwards.
void CFontProgram::Clear() noexcept
{
    std::free(m_pCharset);
    delete[] m_pEncoding;
    std::free(m_pWidths);
    std::free(m_pGIDToUnicode);
    std::free(m_pCIDToGIDMap);
    for (uint16_t* p : m_setAsideMaps)
        std::free(p);
    m_setAsideMaps.clear();
    m_mapInputs.clear();
    std::free(m_pGIDSet);
    FreeOutlines();
    Init();
}

// Made on first use, one byte per glyph, all zero and therefore unused. It has to come from the C
// allocator, since Clear frees it and the CFF merge grows it with realloc. Null when the program
// has no glyphs.
unsigned char* CFontProgram::GetGIDSet()
{
    if (m_pGIDSet)
        return m_pGIDSet;
    int const n = OnGetGlyphCount();
    if (n <= 0)
        return nullptr;
    m_pGIDSet = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(n), 1));
    if (!m_pGIDSet)
        throw const_cast<RUV::CError*>(RUV::CError::GetMemoryAllocateError());
    m_nGIDSet = n;
    return m_pGIDSet;
}

// Packs the used flags into 24-bit groups, XORs the groups and writes the result as six base-26
// letters plus a zero, so pTag needs seven entries. With three glyphs of which 0 and 2 are used,
// the bits are 101, the value is 5 and the tag is "AAAAAF".
void CFontProgram::ComputePrefix(unsigned char const* pSet, int nGlyphs, unsigned short* pTag) noexcept
{
    uint32_t a = 0, f = 0;
    int n = 0;
    for (int i = 0; i < nGlyphs; ++i) {
        a = a * 2 | (pSet[i] ? 1u : 0u);
        if (++n == 24) {
            f ^= a;
            a = 0;
            n = 0;
        }
    }
    // The last, shorter group is folded in unshifted, so the glyph count matters as well as the
    // flags: a fourth, unused glyph turns 101 into 1010 and the tag into "AAAAAK".
    if (n != 0)
        f ^= a;
    uint32_t nDivisor = 26u * 26u * 26u * 26u * 26u;
    for (int k = 0; k < 6; ++k) {
        pTag[k] = static_cast<unsigned short>('A' + (f / nDivisor) % 26);
        nDivisor /= 26;
    }
    pTag[6] = 0;
}

// Counts up like an odometer from the last letter: "AAAAAZ" becomes "AAAABA", and "ZZZZZZ" wraps
// to "AAAAAA". The six letters must already be in A to Z.
void CFontProgram::NextPrefix(unsigned short* pTag) noexcept
{
    for (int k = 5; k >= 0; --k) {
        if (pTag[k] < 'Z') {
            ++pTag[k];
            return;
        }
        pTag[k] = 'A';
    }
}

// Null until GetGIDSet has made the set. The tag is computed anew on each call into m_prefix, so a
// later call overwrites what an earlier pointer shows.
unsigned short const* CFontProgram::GetPrefix()
{
    if (!m_pGIDSet)
        return nullptr;
    // The set holds the glyph count it was made with; a program that grew since (a
    // duplicated glyph) counts the new glyphs as unused.
    int const n = OnGetGlyphCount();
    if (n <= m_nGIDSet) {
        ComputePrefix(m_pGIDSet, n, m_prefix);
    } else {
        std::vector<unsigned char> set(static_cast<size_t>(n), 0);
        std::memcpy(set.data(), m_pGIDSet, static_cast<size_t>(m_nGIDSet));
        ComputePrefix(set.data(), n, m_prefix);
    }
    return m_prefix;
}

bool CFontProgram::SetEncoding(char const* const* pNames)
{
    if (!m_pEncoding) {
        m_pEncoding = new char const*[256];
        std::memset(m_pEncoding, 0, sizeof(char const*) * 256);
    }
    // The map depends on the encoding and must go with it. It is freed rather than set aside, so
    // pointers to it die here. m_mapInputs may keep its old text, because HoldsMapFor also tests
    // the map pointer.
    std::free(m_pCIDToGIDMap);
    m_pCIDToGIDMap = nullptr;
    m_nCIDToGIDMap = 0;
    return OnSetEncoding(pNames);
}

// True when the current map was built from exactly these inputs. On false the old map is set
// aside, not freed, so pointers already handed out live until Clear, and the caller has to build a
// new one. pNames, if given, must have nCount entries.
bool CFontProgram::HoldsMapFor(int nCount, bool bSymbolic, char const* const* pNames)
{
    // The inputs in full, not a digest: a map is handed out only for the very names it
    // was built from. Each name is marked, so that a missing name and an empty one differ.
    std::string inputs;
    inputs.push_back(bSymbolic ? 's' : 'n');
    inputs.append(std::to_string(nCount));
    if (!pNames) {
        inputs.push_back('-');
    } else {
        inputs.push_back('+');
        for (int c = 0; c < nCount; ++c) {
            if (!pNames[c]) {
                inputs.push_back('0');
                continue;
            }
            inputs.push_back('1');
            inputs.append(pNames[c]);
            // Without this end mark the names "A1B", "" and "A", "B1" would both be recorded as
            // 1A1B1 and share a map.
            inputs.push_back('\0');
        }
    }
    if (m_pCIDToGIDMap && inputs == m_mapInputs)
        return true;
    if (m_pCIDToGIDMap)
        m_setAsideMaps.push_back(m_pCIDToGIDMap);
    m_pCIDToGIDMap = nullptr;
    m_nCIDToGIDMap = 0;
    // Recorded before the map exists. If building it fails, the pointer stays null and the next
    // call answers false again.
    m_mapInputs = std::move(inputs);
    return false;
}

// The mean over all glyphs, those of zero width included: 0, 500 and 1000 give 500. Without glyphs
// or widths the result is 0, which also avoids the division by zero.
double CFontProgram::GetAvgWidth()
{
    int const n = OnGetGlyphCount();
    double const* pWidths = OnGetWidths();
    if (n <= 0 || !pWidths)
        return 0;
    double dSum = 0;
    for (int i = 0; i < n; ++i)
        dSum += pWidths[i];
    return dSum / n;
}

// Starts from 0, so the result is never negative and is 0 when there are no widths.
double CFontProgram::GetMaxWidth()
{
    int const n = OnGetGlyphCount();
    double const* pWidths = OnGetWidths();
    double dMax = 0;
    for (int i = 0; pWidths && i < n; ++i)
        if (pWidths[i] > dMax)
            dMax = pWidths[i];
    return dMax;
}

bool CFontProgram::OnGetCpr(uint32_t* pRanges)
{
    pRanges[0] = 0;
    pRanges[1] = 0;
    CCodeRanges ranges, inverse;
    OnGetUnicodeRanges(ranges, inverse);
    for (size_t i = 0; i < ranges.GetCount(); ++i) {
        CCodeRange const& r = ranges[i];
        // The counter is 32 bits wide because a 16-bit one would wrap after 0xFFFF and never get
        // past a range that ends there.
        for (uint32_t c = r.m_nFirst; c <= r.m_nLast; ++c)
            pRanges[0] |= GetCodePageBits(static_cast<uint16_t>(c));
    }
    return true;
}

// The format's own OnDoMerge does the work; the caches built for the old glyphs are dropped only
// if it reports a change. The map is freed outright here, so pointers to it must not be kept
// across a merge.
int CFontProgram::OnMerge(CFontProgram* pOther, int nFlags)
{
    int const nResult = OnDoMerge(pOther, nFlags);
    if (nResult == eMergeChanged) {
        std::free(m_pWidths);
        m_pWidths = nullptr;
        std::free(m_pGIDToUnicode);
        m_pGIDToUnicode = nullptr;
        std::free(m_pCIDToGIDMap);
        m_pCIDToGIDMap = nullptr;
        m_nCIDToGIDMap = 0;
    }
    return nResult;
}

} // namespace PDF
