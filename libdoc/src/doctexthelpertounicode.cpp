// Code to Unicode text for one font, from its ToUnicode CMap, its CMap encoding through the
// Adobe character collections, or its simple encoding.
#include <libdoc/doctexthelper.h>

#include "doctexthelperchain.h"

#include <duzuru/core/ruvlog.h>

#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/tables/pdftables.h>

#include <cstring>
#include <vector>

namespace DOC {

// Builds, for one font, a table from character codes to UTF-16 text and then decodes strings of
// codes with it. LoadFont picks one source, and the loaders for CMaps and simple encodings reduce
// it to code ranges that end up in m_Codes, in m_Fallback or, for longer texts, in m_Strings.
// Later loads override earlier ones, so bases are loaded before what refines them. Decoding asks
// m_Codes first and m_Fallback second, and writes U+FFFD where neither has an answer. Loading has
// to come before decoding, as the decode methods are const and read just what the loaders left.
unsigned short const sz_Symbol[] = {'S', 'y', 'm', 'b', 'o', 'l', 0};
// Both names are zero-terminated strings of 16-bit units, the same unit type as the font names
// that LoadBuiltinEncoding compares with them.
unsigned short const sz_ZapfDingbats[] = {'Z', 'a', 'p', 'f', 'D', 'i', 'n', 'g', 'b', 'a', 't', 's', 0};

namespace {

using TextHelper::BaseChain;
using TextHelper::CmapBase;

// Thrown by GetCidSystemInfo when the encoding and the font disagree on registry or ordering.
constexpr TPDFErrorCode c_codeConflictingSystem = 0x80310014;
// Reported, not thrown, when no loaded ordering matches; loading then goes on with a null
// ordering.
constexpr TPDFErrorCode c_codeUnknownSystem = 0x80310015;
// Stands in the output for codes without usable text, and is also the value that Fallback stores
// for whole ranges.
constexpr unsigned short c_replacement = 0xFFFD;

using TSlice = CCmapEntry::TSlice;
using CResult = CToUnicodeDecoder::CResult;

bool IsHighSurrogate(unsigned u) noexcept
{
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(unsigned u) noexcept
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The sizes are compared first, so memcmp runs on equal lengths, and two empty strings match
// without their data pointers being touched.
bool SameText(RUV::CBasicString<char> const& a, RUV::CBasicString<char> const& b) noexcept
{
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// The range of a sorted list of CID ranges that holds the CID, or null.
PDF::CCodeRange const* FindCid(PDF::CCodeRange const* pRanges, int nRanges, unsigned nCid) noexcept
{
    // Binary search with both range ends inclusive. It needs ranges sorted by CID that don't
    // overlap; an empty table gives hi = -1 and so null at once.
    int lo = 0;
    int hi = nRanges - 1;
    while (lo <= hi) {
        int const mid = lo + (hi - lo) / 2;
        if (nCid < pRanges[mid].m_nFirst)
            hi = mid - 1;
        else if (nCid > pRanges[mid].m_nLast)
            lo = mid + 1;
        else
            return &pRanges[mid];
    }
    return nullptr;
}


// Adapter with the plain function signature that BaseChain takes for stepping from one ToUnicode
// map to the map it uses.
RUV::CObjectPtr<IToUnicode> ToUnicodeBase(IToUnicode* p)
{
    return p->GetBase();
}


} // namespace

// ---------------------------------------------------------------------------------------
// CResult

CResult CResult::Unit(unsigned short nUnit) noexcept
{
    // The unit is stored low byte first: U+20AC becomes the bytes AC and 20 after the kind.
    CResult r;
    r.m_Bytes[0] = eUnit;
    r.m_Bytes[1] = static_cast<unsigned char>(nUnit & 0xFF);
    r.m_Bytes[2] = static_cast<unsigned char>(nUnit >> 8);
    return r;
}

// Both halves of a pair start with the hex digit D, so 12 bits of each are enough and the pair
// fits in three bytes. U+1F600 is D83D DE00: the field is 0x83DE00, and GetHigh and GetLow add
// 0xD000 back to 0x83D and 0xE00.
CResult CResult::Surrogates(unsigned short nHigh, unsigned short nLow) noexcept
{
    uint32_t const field = (nLow & 0xFFFu) | (nHigh & 0xFFFu) << 12;
    CResult r;
    r.m_Bytes[0] = eSurrogates;
    r.m_Bytes[1] = static_cast<unsigned char>(field & 0xFF);
    r.m_Bytes[2] = static_cast<unsigned char>(field >> 8 & 0xFF);
    r.m_Bytes[3] = static_cast<unsigned char>(field >> 16 & 0xFF);
    return r;
}

// The index keeps 16 bits, so m_Strings must not grow past 0x10000 texts, or two texts would share
// an index. The offset is the distance from the first code of a range and steps the last character
// when the text is appended.
CResult CResult::String(unsigned nIndex, unsigned char nOffset) noexcept
{
    CResult r;
    r.m_Bytes[0] = eString;
    r.m_Bytes[1] = static_cast<unsigned char>(nIndex & 0xFF);
    r.m_Bytes[2] = static_cast<unsigned char>(nIndex >> 8 & 0xFF);
    r.m_Bytes[3] = nOffset;
    return r;
}

unsigned short CResult::GetHigh() const noexcept
{
    uint32_t const field = m_Bytes[1] | m_Bytes[2] << 8 | m_Bytes[3] << 16;
    return static_cast<unsigned short>(0xD000 + (field >> 12));
}

unsigned short CResult::GetLow() const noexcept
{
    uint32_t const field = m_Bytes[1] | m_Bytes[2] << 8 | m_Bytes[3] << 16;
    return static_cast<unsigned short>(0xD000 + (field & 0xFFF));
}

// Moves a result k steps on, as needed for a code that lies k places into a range that was stored
// with the result of its first code. What is stepped depends on the kind: the unit, the code point
// of a pair, or the offset of a string.
CResult& CResult::operator+=(int k) noexcept
{
    switch (m_Bytes[0]) {
    case eUnit:
        *this = Unit(static_cast<unsigned short>(GetUnit() + static_cast<unsigned>(k)));
        break;
    case eSurrogates: {
        // Step the code point, so that the low surrogate carries into the high one.
        unsigned short const nHigh = GetHigh();
        unsigned short const nLow = GetLow();
        // The 12-bit fields can hold values from D000 to DFFF, so a pair is checked before the
        // arithmetic, which subtracts the surrogate bases.
        if (!IsHighSurrogate(nHigh) || !IsLowSurrogate(nLow)) {
            *this = Unit(c_replacement);
            break;
        }
        // The sum is 64 bits wide so that a large k can't wrap round to a valid code point. D83D
        // DFFF plus 1 gives 0x1F800, which is split again into D83E DC00.
        uint64_t const cp =
            0x10000u + (static_cast<uint64_t>(nHigh - 0xD800u) << 10) + (nLow - 0xDC00u) + static_cast<uint32_t>(k);
        // Beyond U+10FFFF there is no surrogate pair, so the result changes its kind to a single
        // U+FFFD. Callers that expect a pair have to check Kind() afterwards, as Append does.
        if (cp > 0x10FFFF) {
            *this = Unit(c_replacement);
            break;
        }
        uint32_t const v = static_cast<uint32_t>(cp - 0x10000);
        *this = Surrogates(static_cast<unsigned short>(0xD800 + (v >> 10)), static_cast<unsigned short>(0xDC00 + (v & 0x3FF)));
        break;
    }
    default:
        // The offset is one byte and wraps at 256, which is enough for steps within the last byte
        // of a code.
        m_Bytes[3] = static_cast<unsigned char>(m_Bytes[3] + static_cast<unsigned>(k));
        break;
    }
    return *this;
}

// Compares the raw bytes, including those that a kind doesn't use. Equal results therefore need
// equal unused bytes, which the factory functions leave as the default constructor set them.
bool CResult::operator==(CResult const& other) const noexcept
{
    return std::memcmp(m_Bytes, other.m_Bytes, sizeof(m_Bytes)) == 0;
}

// ---------------------------------------------------------------------------------------
// Loading

void CToUnicodeDecoder::LoadFont(IFont* pFont, THeuristic heuristic, RUV::IErrorContext* pContext)
{
    // A ToUnicode map wins outright: once the font has one, its encoding isn't looked at, even for
    // codes that the map leaves out.
    if (!RUV::IsObjectAddress(pFont))
        return;
    RUV::CObjectPtr<IToUnicode> pToUnicode = pFont->GetToUnicode();
    if (pToUnicode) {
        LoadToUnicode(pToUnicode.get(), pContext);
        return;
    }
    {
        RUV::CBasicString<unsigned short> name;
        pFont->GetName(name);
        static char const s_szWord[] = "Dingbats";
        m_bDingbats = false;
        // Looks for the word at each position of the name, with case, so that a prefix doesn't
        // matter: in "ABCDEF+ZapfDingbats" it is found at position 11. The flag must be set before
        // the differences are loaded, since LoadDifferences uses it to decide whether dingbat
        // glyph names count.
        for (uint64_t i = 0; i < name.size() && !m_bDingbats; ++i) {
            uint64_t k = 0;
            while (s_szWord[k] && i + k < name.size() && name[i + k] == static_cast<unsigned char>(s_szWord[k]))
                ++k;
            m_bDingbats = s_szWord[k] == 0;
        }
    }
    auto* pSimple = dynamic_cast<ISimpleFont*>(pFont);
    if (!pSimple) {
        // A font that is neither simple nor CID-keyed leaves the tables as they are.
        if (auto* pCid = dynamic_cast<ICidKeyedFont*>(pFont)) {
            RUV::CObjectPtr<ICmapEncoding> pEncoding = pCid->GetEncoding();
            CCidSystemInfo info;
            pCid->GetCidSystemInfo(info);
            LoadCmapEncoding(pEncoding.get(), info, pContext);
        }
        return;
    }
    RUV::CObjectPtr<ISimpleEncoding> pEncoding = pSimple->GetEncoding();
    auto* pDifferences = dynamic_cast<IDifferenceEncoding*>(pEncoding.get());
    RUV::CObjectPtr<IPredefinedSimpleEncoding> pPredefined(dynamic_cast<IPredefinedSimpleEncoding*>(pEncoding.get()));
    // An encoding made of differences may name a predefined base. With neither a predefined
    // encoding nor such a base, the kind of font decides what lies beneath the differences.
    if (!pPredefined && pDifferences)
        pPredefined = pDifferences->GetBase();
    if (pPredefined) {
        LoadPredefinedSimpleEncoding(pPredefined.get());
    } else if (auto* pType3 = dynamic_cast<IType3Font*>(pFont)) {
        if (pType3->GetType() == 0)
            LoadStandardEncoding();
    } else if (auto* pStream = dynamic_cast<ISimpleStreamFont*>(pFont)) {
        // An embedded font, or one of type 1, may have an encoding of its own; LoadBuiltinEncoding
        // looks for it. Other stream fonts get StandardEncoding.
        if (pStream->IsEmbedded() || pStream->GetType() == 1)
            LoadBuiltinEncoding(pStream, heuristic);
        else
            LoadStandardEncoding();
    }
    // The differences come last because they must override the codes that the base has just set.
    if (pDifferences)
        LoadDifferences(pDifferences, heuristic);
}

void CToUnicodeDecoder::LoadToUnicode(IToUnicode* pToUnicode, RUV::IErrorContext* pContext)
{
    if (!RUV::IsObjectAddress(pToUnicode))
        return;
    // The chain is cut at kMaxBaseDepth, so a map that leads back to itself can't keep the loader
    // busy without end.
    auto chain = BaseChain<IToUnicode>(pToUnicode, &ToUnicodeBase, kMaxBaseDepth);
    // The maps used come first; the using map overrides them.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pStream = (*it)->GetCMap();
        if (pStream)
            LoadToUnicode(pStream.get(), pContext);
    }
}

void CToUnicodeDecoder::LoadToUnicode(RUV::IBasicStream<unsigned char>* pStream, RUV::IErrorContext* pContext)
{
    RUV::CObjectPtr<CCmapParser> pParser(new CCmapParser(pStream, pContext));
    LoadToUnicode(*pParser);
}

void CToUnicodeDecoder::LoadToUnicode(IExtractor<CCmapEntry>& entries)
{
    // One text of up to 0x8000 units plus its terminator. The buffer is shared by the entries of
    // the loop, and AddRange has to be done with it before the next entry overwrites it.
    unsigned short text[0x8000 + 1];
    for (CCmapEntry entry = entries.GetNext(); entry; entry = entries.GetNext()) {
        switch (entry.m_eType) {
        case CCmapEntry::eCodeSpaceRange:
        // Covering the code space with U+FFFD lets a code that is valid but has no mapping be
        // consumed at its full length. DecodeChar would otherwise step over it byte by byte.
        case CCmapEntry::eNotdefRange:
            Fallback(entry.m_Low, entry.m_High, true);
            break;
        case CCmapEntry::eCidRange: {
            RUV_LOG_ERROR("CID char is not valid in ToUnicode CMap");
            // The CID is taken as if it were a Unicode value, cut to 16 bits, so the range still
            // yields text after the error is logged.
            unsigned short const unit[2] = {static_cast<unsigned short>(entry.m_iCid & 0xFFFF), 0};
            AddRange(entry.m_Low, entry.m_High, unit);
            break;
        }
        case CCmapEntry::eBfRange: {
            // The destination is big-endian UTF-16: the bytes 00 66 00 69 become the units 0066
            // 0069, "fi". An odd last byte is dropped, and a longer text is cut at 0x8000 units to
            // fit the buffer.
            uint64_t const nUnits = entry.m_Destination.size() / 2 < 0x8000 ? entry.m_Destination.size() / 2 : 0x8000;
            for (uint64_t i = 0; i < nUnits; ++i)
                text[i] = static_cast<unsigned short>(entry.m_Destination[2 * i] << 8 | entry.m_Destination[2 * i + 1]);
            // AddRange finds the end by this zero, so a zero unit inside the destination also ends
            // the text there.
            text[nUnits] = 0;
            AddRange(entry.m_Low, entry.m_High, text);
            break;
        }
        default: {
            int const iType = entry.m_eType;
            RUV_LOG_ERROR("Invalid range type {:d}.", iType);
            break;
        }
        }
    }
}

void CToUnicodeDecoder::LoadCmapEncoding(ICmapEncoding* pEncoding, CCidSystemInfo const& fontInfo,
                                         RUV::IErrorContext* pContext)
{
    if (!RUV::IsObjectAddress(pEncoding))
        return;
    // Standard and custom encodings are told apart by their interface; an encoding with neither
    // adds nothing.
    if (auto* pStandard = dynamic_cast<IStandardCmapEncoding*>(pEncoding))
        LoadStandardCmapEncoding(pStandard, fontInfo, pContext);
    else if (auto* pCustom = dynamic_cast<ICustomCmapEncoding*>(pEncoding))
        LoadCustomCmapEncoding(pCustom, fontInfo, pContext);
}

void CToUnicodeDecoder::LoadStandardCmapEncoding(IStandardCmapEncoding* pEncoding, CCidSystemInfo const& fontInfo,
                                                 RUV::IErrorContext* pContext)
{
    RUV::CBasicString<char> name;
    pEncoding->GetName(name);
    // For the two identity CMaps the code is the CID, so the character collection can come from
    // the font alone. The encoding's own system info isn't asked for and can't conflict here.
    if (name == "Identity-H" || name == "Identity-V") {
        LoadIdentityCmapEncoding(fontInfo, pContext);
        return;
    }
    RUV::CObjectPtr<CStandardCmapExtractor> pExtractor(new CStandardCmapExtractor(name.data()));
    LoadCmapEncoding(*pExtractor, GetOrdering(pEncoding, fontInfo, pContext));
}

void CToUnicodeDecoder::LoadCustomCmapEncoding(ICustomCmapEncoding* pEncoding, CCidSystemInfo const& fontInfo,
                                               RUV::IErrorContext* pContext)
{
    auto chain = BaseChain<ICmapEncoding>(pEncoding, &CmapBase, kMaxBaseDepth);
    // Parents first; each CMap of the chain adds only its own ranges.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        ICmapEncoding* p = it->get();
        if (auto* pStandard = dynamic_cast<IStandardCmapEncoding*>(p)) {
            LoadStandardCmapEncoding(pStandard, fontInfo, pContext);
        } else if (auto* pCustom = dynamic_cast<ICustomCmapEncoding*>(p)) {
            RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pStream = pCustom->GetCMap();
            // A CMap without a stream is passed over, while the rest of the chain is still loaded.
            if (!pStream)
                continue;
            // The ordering is worked out for this CMap alone, since CMaps of one chain may state
            // different system info.
            PDF::COrdering const* pOrdering = GetOrdering(pCustom, fontInfo, pContext);
            RUV::CObjectPtr<CCmapParser> pParser(new CCmapParser(pStream.get(), pContext));
            LoadCmapEncoding(*pParser, pOrdering);
        }
    }
}

void CToUnicodeDecoder::LoadCustomCmapEncoding(RUV::IBasicStream<unsigned char>* pStream, CCidSystemInfo const& info,
                                               RUV::IErrorContext* pContext)
{
    PDF::COrdering const* pOrdering = GetOrdering(info, pContext);
    RUV::CObjectPtr<CCmapParser> pParser(new CCmapParser(pStream, pContext));
    LoadCmapEncoding(*pParser, pOrdering);
}

void CToUnicodeDecoder::LoadIdentityCmapEncoding(CCidSystemInfo const& info, RUV::IErrorContext* pContext)
{
    PDF::COrdering const* pOrdering = GetOrdering(info, pContext);
    RUV::CObjectPtr<CIdentityCmapExtractor> pExtractor(new CIdentityCmapExtractor());
    LoadCmapEncoding(*pExtractor, pOrdering);
}

void CToUnicodeDecoder::LoadCmapEncoding(IExtractor<CCmapEntry>& entries, PDF::COrdering const* pOrdering)
{
    for (CCmapEntry entry = entries.GetNext(); entry; entry = entries.GetNext()) {
        switch (entry.m_eType) {
        // Code space ranges add nothing on this path, unlike in a ToUnicode map; CID and notdef
        // ranges alone fill the tables.
        case CCmapEntry::eCodeSpaceRange:
            break;
        case CCmapEntry::eCidRange:
            AddCidRange(entry.m_Low, entry.m_High, entry.m_iCid, pOrdering);
            break;
        case CCmapEntry::eNotdefRange:
            AddNotdefRange(entry.m_Low, entry.m_High, entry.m_iCid, pOrdering);
            break;
        default: {
            int const iType = entry.m_eType;
            RUV_LOG_ERROR("Invalid range type {:d}.", iType);
            break;
        }
        }
    }
}

// Takes a table of 256 glyph indexes, one per code, and adds the text of each glyph that has a
// Unicode value. Glyphs without one get no entry, so whatever was loaded for the code before
// remains.
void CToUnicodeDecoder::LoadEncoding(unsigned short const* pGlyphs)
{
    // Runs of consecutive codes with consecutive Unicode values become one range each.
    int iStart = -1;
    unsigned nStartUnicode = 0;
    auto flush = [&](int iEnd) {
        if (iStart < 0)
            return;
        unsigned char const lo = static_cast<unsigned char>(iStart);
        unsigned char const hi = static_cast<unsigned char>(iEnd);
        unsigned short const text[2] = {static_cast<unsigned short>(nStartUnicode), 0};
        AddRange(TSlice(&lo, 1), TSlice(&hi, 1), text);
        iStart = -1;
    };
    for (int c = 0; c < 256; ++c) {
        unsigned const g = pGlyphs[c];
        // An index at or beyond the glyph list counts as having no Unicode value, which also keeps
        // the lookup within g_iUnicode.
        unsigned const u = g < static_cast<unsigned>(PDF::g_nGlyphs) ? PDF::g_iUnicode[g] : 0;
        // The run goes on while the value keeps pace with the code. With 'A' to 'Z' at 0x41 to
        // 0x5A, the run starts at 0x41 and ends as one range when 0x5B breaks the sequence or has
        // no value.
        if (iStart >= 0 && u != 0 && u == nStartUnicode + static_cast<unsigned>(c - iStart))
            continue;
        flush(c - 1);
        if (u != 0) {
            iStart = c;
            nStartUnicode = u;
        }
    }
    // Closes a run that reaches code 255, which no later code would close.
    flush(255);
}

void CToUnicodeDecoder::LoadPredefinedSimpleEncoding(IPredefinedSimpleEncoding* pEncoding)
{
    switch (pEncoding->GetType()) {
    case IPredefinedSimpleEncoding::eMacRomanEncoding:
        LoadEncoding(PDF::g_iMacRomanEncoding);
        break;
    case IPredefinedSimpleEncoding::eMacExpertEncoding:
        LoadEncoding(PDF::g_iMacExpertEncoding);
        break;
    case IPredefinedSimpleEncoding::eWinAnsiEncoding:
        LoadEncoding(PDF::g_iWinAnsiEncoding);
        break;
    // Other types add no codes, so the differences, if there are some, stand alone.
    default:
        break;
    }
}

void CToUnicodeDecoder::LoadStandardEncoding()
{
    LoadEncoding(PDF::g_iStandardEncoding);
}

void CToUnicodeDecoder::LoadDifferences(char const* const* ppNames, THeuristic heuristic)
{
    // The value of each named code: of the glyph list (the Zapf Dingbats names only in a
    // font of the dingbats), else, for a name that only numbers its glyph (a85 of a dvips
    // bitmap font), the code read as Latin-1.
    unsigned values[256] = {};
    bool bUnknown = false;
    for (int c = 0; c < 256; ++c) {
        char const* const szName = ppNames[c];
        if (!szName)
            continue;
        int const g = PDF::FindGlyph(szName);
        // Outside a dingbats font, a dingbat name isn't looked up in the glyph list. It goes on to
        // the next test and may end up as unknown.
        if (g >= 0 && (m_bDingbats || !PDF::IsDingbatName(szName))) {
            values[c] = PDF::g_iUnicode[g];
        } else if (PDF::IsCodeName(szName)) {
            // Control codes, 0x00 to 0x1F and 0x7F to 0x9F, stay 0 and so get no text, but they
            // don't count as unknown. A numbered name at 0x41 gives "A", while at 0x05 it gives
            // nothing.
            values[c] = (c >= 0x20 && c < 0x7F) || c >= 0xA0 ? static_cast<unsigned>(c) : 0;
        } else {
            bUnknown = true;
        }
    }
    // Codes without a name keep what the base gave them: only named codes form runs.
    int iStart = -1;
    unsigned nStartUnicode = 0;
    auto flush = [&](int iEnd) {
        if (iStart < 0)
            return;
        unsigned char const lo = static_cast<unsigned char>(iStart);
        unsigned char const hi = static_cast<unsigned char>(iEnd);
        unsigned short const text[2] = {static_cast<unsigned short>(nStartUnicode), 0};
        AddRange(TSlice(&lo, 1), TSlice(&hi, 1), text);
        iStart = -1;
    };
    for (int c = 0; c < 256; ++c) {
        unsigned const u = values[c];
        if (iStart >= 0 && u != 0 && u == nStartUnicode + static_cast<unsigned>(c - iStart))
            continue;
        flush(c - 1);
        if (u != 0) {
            iStart = c;
            nStartUnicode = u;
        }
    }
    flush(255);
    // A single unknown name makes the whole set of names doubtful. Unless the heuristic asks to
    // keep the known ones, the entries of all named codes are removed, both those just added and
    // those of the base. This has to follow the flush, or the last run would be added back.
    if (bUnknown && (heuristic & eKeepKnownDifferences) == 0) {
        for (int c = 0; c < 256; ++c) {
            if (ppNames[c]) {
                unsigned char const b = static_cast<unsigned char>(c);
                m_Codes.RemoveRange(TSlice(&b, 1), TSlice(&b, 1));
            }
        }
    }
}

void CToUnicodeDecoder::LoadDifferences(IDifferenceEncoding* pEncoding, THeuristic heuristic)
{
    // Entries that GetDifferences doesn't fill stay null, which LoadDifferences reads as "no name
    // for this code".
    char const* names[256] = {};
    pEncoding->GetDifferences(names);
    LoadDifferences(names, heuristic);
}

void CToUnicodeDecoder::LoadBuiltinEncoding(ISimpleStreamFont* pFont, THeuristic heuristic)
{
    RUV::CBasicString<unsigned short> name;
    pFont->GetName(name);
    if (!pFont->IsEmbedded()) {
        // The comparison is exact, so a name with a subset prefix or a style suffix doesn't match.
        // Both fonts have their own code layout, for which StandardEncoding would give wrong text.
        if (name == sz_Symbol) {
            LoadEncoding(PDF::g_iSymbolEncoding);
            return;
        }
        if (name == sz_ZapfDingbats) {
            LoadEncoding(PDF::g_iZapfDingbatsEncoding);
            return;
        }
    }
    IStreamFont::TFormat const format = pFont->GetFontFileFormat();
    // Just these three formats are searched for an encoding by glyph name; for other formats
    // nothing is loaded here.
    if (format != IStreamFont::eFormatType1 && format != IStreamFont::eFormatCFF &&
        format != IStreamFont::eFormatOpenTypeCFF)
        return;
    // Loaded before the font program is read, so that it serves as the base for its names and
    // remains if there is no file or no reader for it.
    LoadStandardEncoding();
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pFile = pFont->GetFontFile();
    if (!pFile)
        return;
    std::vector<char> name8;
    // The program reader takes a char string, so units from 0x80 up become '?', which keeps the
    // length of the name.
    for (uint64_t i = 0; i < name.size(); ++i)
        name8.push_back(name[i] < 0x80 ? static_cast<char>(name[i]) : '?');
    name8.push_back(0);
    // The program's own encoding; until a reader accepts the font file's format, Create
    // makes nothing and the font keeps StandardEncoding.
    PDF::CFontProgram* pProgram = PDF::CFontProgram::Create(pFile.get(), name8.data(), pFont->IsEmbedded());
    if (!pProgram) {
        RUV_LOG_INFO("No font program read for the built-in encoding; StandardEncoding is used.");
        return;
    }
    // The names come from the program object, so they must be used up before it is deleted below.
    char const* const* ppNames = pProgram->OnGetEncoding();
    if (ppNames)
        LoadDifferences(ppNames, heuristic);
    delete pProgram;
}

// ---------------------------------------------------------------------------------------
// Building blocks

void CToUnicodeDecoder::Fallback(TSlice low, TSlice high, bool bOverride)
{
    m_Fallback.AddRange(low, high, CResult::Unit(c_replacement), false, bOverride);
}

void CToUnicodeDecoder::AddRange(TSlice low, TSlice high, unsigned short const* szText)
{
    uint64_t n = 0;
    while (szText && szText[n])
        ++n;
    CResult result;
    // Short texts are held in the result itself: one unit, or two that form a surrogate pair. Two
    // ordinary units such as "fi" go to m_Strings like longer texts.
    if (n <= 1) {
        result = CResult::Unit(n == 1 ? szText[0] : 0);
    } else if (n == 2 && IsHighSurrogate(szText[0]) && IsLowSurrogate(szText[1])) {
        result = CResult::Surrogates(szText[0], szText[1]);
    } else if (m_Strings.size() >= kMaxStrings) {
        RUV_LOG_ERROR("More than {:d} texts in one ToUnicode map: the rest decode as U+FFFD.", kMaxStrings);
        result = CResult::Unit(c_replacement);
    } else {
        // The index is the size before the text is added, so these two lines can't be swapped.
        result = CResult::String(static_cast<unsigned>(m_Strings.size()));
        m_Strings.Add(szText);
    }
    m_Codes.AddRange(low, high, result, true, true);
}

// The CID of a notdef range is not used, because a notdef glyph has no text of its own: the codes
// decode as U+FFFD.
void CToUnicodeDecoder::AddNotdefRange(TSlice low, TSlice high, int /*iCid*/, PDF::COrdering const* /*pOrdering*/)
{
    Fallback(low, high, true);
}

void CToUnicodeDecoder::AddUnmapped(TSlice low, TSlice high)
{
    // Decoding asks m_Codes first, so a mapping left there by a base CMap would still win. It has
    // to go before the fallback can take effect.
    m_Codes.RemoveRange(low, high);
    Fallback(low, high, false);
}

void CToUnicodeDecoder::AddCidRange(TSlice low, TSlice high, int iFirstCid, PDF::COrdering const* pOrdering)
{
    // The walk below indexes both ends by the length of the low one and computes that length minus
    // one, so empty codes and unequal lengths must be turned away here.
    if (low.empty() || low.size() > CCmapDecoder<CResult>::kMaxCodeLength || high.size() != low.size()) {
        uint64_t const nLength = low.size();
        RUV_LOG_ERROR("CID range with codes of {:d} bytes refused.", nLength);
        return;
    }
    // Without a character collection a CID says nothing about text, but the codes are still
    // registered so that they are consumed at their right length.
    if (!pOrdering) {
        Fallback(low, high, true);
        return;
    }
    // AddCidRun changes the ends in place while it walks, so it works on copies.
    RUV::CBuffer<unsigned char> lo(low);
    RUV::CBuffer<unsigned char> hi(high);
    int64_t iCid = iFirstCid;
    AddCidRun(lo, hi, 0, iCid, pOrdering);
}

void CToUnicodeDecoder::AddCidRun(RUV::CBuffer<unsigned char>& lo, RUV::CBuffer<unsigned char>& hi, std::size_t nPos,
                                  int64_t& iCidRef, PDF::COrdering const* pOrdering)
{
    // Walks a range in which each byte runs between its own bounds, and gives consecutive CIDs to
    // the codes in order. Bytes before nPos are already fixed and equal in lo and hi. On return
    // both buffers hold what they held on entry, which the loop of the calling level relies on;
    // iCidRef is read but not written.
    int64_t iCid = iCidRef;
    std::size_t const L = lo.size();
    std::size_t p = nPos;
    while (p < L - 1 && lo[p] == hi[p])
        ++p;
    if (p < L - 1) {
        // The number of codes below one value of byte p, by which the CID grows per step. For 81
        // 40 to 82 7E it is 0x7E - 0x40 + 1 = 63: if 81 40 has CID 633, then 82 40 has CID 696.
        int64_t b = 1;
        for (std::size_t j = p + 1; j < L; ++j)
            b *= static_cast<int64_t>(hi[j]) - lo[j] + 1;
        unsigned char const nLow = lo[p];
        unsigned char const nHigh = hi[p];
        for (unsigned v = nLow; v <= nHigh; ++v) {
            if (iCid < 0 || iCid > 0xFFFF) {
                // CIDs stop at 0xFFFF: the rest of the range has no text.
                lo[p] = static_cast<unsigned char>(v);
                hi[p] = nHigh;
                AddUnmapped(lo.GetSlice(), hi.GetSlice());
                break;
            }
            // Byte p gets the same value in both buffers, so the recursion sees a fixed prefix and
            // the untouched bounds of the bytes after it.
            lo[p] = hi[p] = static_cast<unsigned char>(v);
            int64_t iInner = iCid;
            AddCidRun(lo, hi, p + 1, iInner, pOrdering);
            iCid += b;
        }
        lo[p] = nLow;
        hi[p] = nHigh;
        return;
    }
    // Only the last byte varies.
    unsigned const nLast = hi[L - 1];
    unsigned const nFirst = lo[L - 1];
    int iRun = -1;
    // Hands the codes gathered since iRun to AddUnmapped as one range. While no run is open it
    // returns before looking at nEnd, so the c - 1 passed for c = 0 does no harm.
    auto closeRun = [&](unsigned nEnd) {
        if (iRun < 0)
            return;
        lo[L - 1] = static_cast<unsigned char>(iRun);
        hi[L - 1] = static_cast<unsigned char>(nEnd);
        AddUnmapped(lo.GetSlice(), hi.GetSlice());
        iRun = -1;
    };
    unsigned short text[65];
    unsigned c = nFirst;
    while (c <= nLast) {
        PDF::CCodeRange const* pRange = nullptr;
        bool bPool = false;
        if (iCid >= 0 && iCid <= 0xFFFF) {
            pRange = FindCid(pOrdering->m_pRanges, pOrdering->m_nRanges, static_cast<unsigned>(iCid));
            // The exceptions are a second list, asked when the main one has no match; their value
            // is a position in the text pool, not a Unicode value.
            if (!pRange && pOrdering->m_pExceptions) {
                pRange = FindCid(pOrdering->m_pExceptions, pOrdering->m_nExceptions, static_cast<unsigned>(iCid));
                bPool = pRange != nullptr;
            }
        } else {
            // Past CID 0xFFFF: the rest of the byte's codes have no text.
            if (iRun < 0)
                iRun = static_cast<int>(c);
            break;
        }
        if (!pRange) {
            if (iRun < 0)
                iRun = static_cast<int>(c);
            ++c;
            ++iCid;
            continue;
        }
        closeRun(c - 1);
        unsigned const nOffset = static_cast<unsigned>(iCid) - pRange->m_nFirst;
        // The number of further codes that the same range covers, limited by the last byte and by
        // the range. With 62 codes left after c and 9 CIDs left after iCid, n is 9 and ten codes
        // are added at once.
        unsigned const n = std::min<unsigned>(nLast - c, pRange->m_nLast - static_cast<unsigned>(iCid));
        if (bPool) {
            // The pool text belongs to the first CID of the range. It is copied up to 64 units,
            // leaving room for the terminator, and its last unit is then moved on by the distance
            // of this CID.
            unsigned short const* pText = pOrdering->m_pPool + pRange->m_nValue;
            unsigned k = 0;
            while (k < 64 && pText[k])
                text[k] = pText[k], ++k;
            text[k] = 0;
            if (k > 0)
                text[k - 1] = static_cast<unsigned short>(text[k - 1] + nOffset);
        } else {
            text[0] = static_cast<unsigned short>(pRange->m_nValue + nOffset);
            text[1] = 0;
        }
        lo[L - 1] = static_cast<unsigned char>(c);
        hi[L - 1] = static_cast<unsigned char>(c + n);
        // Given with the text of code c alone; the codes after it step the last character, which
        // matches how the collection's range runs.
        AddRange(lo.GetSlice(), hi.GetSlice(), text);
        c += n + 1;
        iCid += n + 1;
    }
    // Closes a run that lasts to the end, including the one opened for CIDs past 0xFFFF, whose
    // loop was left early.
    closeRun(nLast);
    lo[L - 1] = static_cast<unsigned char>(nFirst);
    hi[L - 1] = static_cast<unsigned char>(nLast);
}

void CToUnicodeDecoder::GetCidSystemInfo(CCidSystemInfo& result, ICmapEncoding* pEncoding,
                                         CCidSystemInfo const& fontInfo)
{
    if (RUV::IsObjectAddress(pEncoding))
        pEncoding->GetCidSystemInfo(result);
    else
        result = fontInfo;
    // Checked before the identity rule below, so the registries must agree even for an Identity
    // ordering. The error is thrown as a pointer, and result may already be filled in.
    if (!SameText(result.m_Registry, fontInfo.m_Registry))
        throw new RUV::CError(c_codeConflictingSystem, "property", "registry", "encoding", result.m_Registry.data(),
                              "font", fontInfo.m_Registry.data());
    // An Identity ordering names no collection, so the font's system info takes its place. The
    // reverse also passes: a font with Identity accepts the encoding's ordering.
    if (result.m_Ordering == "Identity") {
        result.m_Registry = fontInfo.m_Registry;
        result.m_Ordering = fontInfo.m_Ordering;
        result.m_iSupplement = fontInfo.m_iSupplement;
    }
    if (!(fontInfo.m_Ordering == "Identity") && !SameText(fontInfo.m_Ordering, result.m_Ordering))
        throw new RUV::CError(c_codeConflictingSystem, "property", "ordering", "encoding", result.m_Ordering.data(),
                              "font", fontInfo.m_Ordering.data());
    // The lower supplement counts, as both sides have to know the characters: a font of 2 with a
    // CMap of 6 gives 2.
    if (fontInfo.m_iSupplement < result.m_iSupplement)
        result.m_iSupplement = fontInfo.m_iSupplement;
}

PDF::COrdering const* CToUnicodeDecoder::GetOrdering(CCidSystemInfo const& info, RUV::IErrorContext* pContext)
{
    if (info.m_Registry == "Adobe") {
        // Has to run before the count and the orderings of g_cjk are read. The pointer returned
        // leads into that shared table, so callers must not free it.
        PDF::g_cjk.Load();
        for (int i = 0; i < PDF::g_cjk.m_nOrderings; ++i) {
            if (info.m_Ordering == PDF::g_cjk.m_pOrderings[i].m_szName)
                return &PDF::g_cjk.m_pOrderings[i];
        }
    }
    RUV::IErrorContext::ReportError(pContext, new RUV::CError(c_codeUnknownSystem, "registry", info.m_Registry.data(),
                                                              "ordering", info.m_Ordering.data(), "supplement",
                                                              static_cast<int>(info.m_iSupplement)));
    return nullptr;
}

PDF::COrdering const* CToUnicodeDecoder::GetOrdering(ICmapEncoding* pEncoding, CCidSystemInfo const& fontInfo,
                                                     RUV::IErrorContext* pContext)
{
    CCidSystemInfo info;
    try {
        GetCidSystemInfo(info, pEncoding, fontInfo);
    } catch (RUV::CError* pError) {
        // The out-of-memory error is recognised by its address and passed on, since loading can't
        // sensibly continue. Other errors are reported, and the null returned makes the codes
        // decode as U+FFFD.
        if (pError == RUV::CError::GetMemoryAllocateError())
            throw;
        RUV::IErrorContext::ReportError(pContext, pError);
        return nullptr;
    }
    return GetOrdering(info, pContext);
}

// ---------------------------------------------------------------------------------------
// Decoding

void CToUnicodeDecoder::Append(RUV::CBasicString<unsigned short>& text, CResult const& result) const
{
    switch (result.Kind()) {
    case CResult::eUnit: {
        unsigned short const u = result.GetUnit();
        // A lone surrogate (a range stepped into the surrogate block) is no text.
        text += (u >= 0xD800 && u <= 0xDFFF) ? c_replacement : u;
        break;
    }
    case CResult::eSurrogates:
        text += result.GetHigh();
        text += result.GetLow();
        break;
    default: {
        unsigned short const* pString = m_Strings[static_cast<int>(result.GetIndex())];
        // An index without a stored text gives U+FFFD, so the code still leaves a mark in the
        // output.
        if (!pString || !*pString) {
            text += c_replacement;
            break;
        }
        uint64_t const nStart = text.size();
        text += pString;
        // Taken after the append, which may move the buffer. The edits below start at nStart or
        // work back from nEnd, so text from earlier codes isn't changed.
        unsigned short* p = text.data();
        uint64_t const nEnd = text.size();
        if (result.GetOffset() != 0) {
            // The offset steps the last character; a final surrogate pair carries.
            if (nEnd - nStart >= 2 && IsHighSurrogate(p[nEnd - 2]) && IsLowSurrogate(p[nEnd - 1])) {
                // Stepped as a pair so that the low half can carry into the high one. If that runs
                // past U+10FFFF, both units are replaced and the length stays the same.
                CResult pair = CResult::Surrogates(p[nEnd - 2], p[nEnd - 1]);
                pair += result.GetOffset();
                if (pair.Kind() == CResult::eSurrogates) {
                    p[nEnd - 2] = pair.GetHigh();
                    p[nEnd - 1] = pair.GetLow();
                } else {
                    p[nEnd - 2] = c_replacement;
                    p[nEnd - 1] = c_replacement;
                }
            } else {
                // With "fi" stored for the first code of a range, the code two places on has
                // offset 2 and gives "fk".
                p[nEnd - 1] = static_cast<unsigned short>(p[nEnd - 1] + result.GetOffset());
            }
        }
        // Texts of a CMap may hold lone surrogates: the output stays valid UTF-16.
        for (uint64_t i = nStart; i < nEnd; ++i) {
            if (IsHighSurrogate(p[i]) && i + 1 < nEnd && IsLowSurrogate(p[i + 1]))
                ++i;
            else if (IsHighSurrogate(p[i]) || IsLowSurrogate(p[i]))
                p[i] = c_replacement;
        }
        break;
    }
    }
}

void CToUnicodeDecoder::DecodeChar(RUV::CBasicString<unsigned short>& text, TSlice& codes) const
{
    // The decoders give the number of bytes used, 0 for no match, or a negative number for an
    // incomplete code. An empty slice is treated as incomplete and adds one U+FFFD.
    CResult result;
    std::ptrdiff_t r = codes.empty() ? -1 : m_Codes.Decode(result, codes);
    if (r == 0)
        r = m_Fallback.Decode(result, codes);
    if (r > 0) {
        Append(text, result);
        codes = codes.subslice(static_cast<uint64_t>(r));
    } else if (r == 0) {
        // One byte is skipped per unknown code, so decoding picks up again at the next byte.
        text += c_replacement;
        codes = codes.subslice(1);
    } else {
        // An incomplete code at the end uses up the rest of the input and gives a single U+FFFD.
        text += c_replacement;
        codes = codes.subslice(codes.size());
    }
}

void CToUnicodeDecoder::Decode(RUV::CBasicString<unsigned short>& text, TSlice& codes) const
{
    // Ends because DecodeChar shortens a non-empty slice by at least one byte, whatever the input.
    while (!codes.empty())
        DecodeChar(text, codes);
}

} // namespace DOC
