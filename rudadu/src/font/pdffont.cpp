/*
 * Creates, caches and deletes the fonts of a document together with their descriptors, font files
 * and font programs. CFont::Create chooses a class from the dictionary and the first bytes of the
 * embedded file; the font then reaches its program through its descriptor and font file, which are
 * made on demand and found again by key. Font files of equal data share one program, so code that
 * changes a program must ask for it with GetOwnFontProgram, while readers use GetFontProgram.
 * Parsed dictionaries are unloaded once their values are held and read again when needed. The
 * document's maps own the objects until DeleteDocumentFonts.
 */
#include <rudadu/font/pdffont.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/fontprog/pdffontprogram_type1.h>
#include <rudadu/syntax/pdfobjecthasher.h>
#include <rudadu/tables/pdftables.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace PDF {

// The font layer's caches of the document.
struct CFontCaches {
    static RUV::CPtrArray<CFont*>& Fonts(CDocument* p) { return p->m_aFonts; }
    // Holds three sorts of key, each with a CFont as its value: content keys of direct
    // dictionaries, address keys, and subset tags. The tag bytes in front of the last two tell
    // them apart. The map does not own the fonts; the array above does.
    static RUV::CBasicMap& ByHash(CDocument* p) { return p->m_mapFontsByHash; }
    static RUV::CBasicMap& Descriptors(CDocument* p) { return p->m_mapFontDescriptors; }
    static RUV::CBasicMap& Files(CDocument* p) { return p->m_mapFontFiles; }
    static RUV::CBasicMap& Programs(CDocument* p) { return p->m_mapFontPrograms; }
};

// A program the font files of equal data (and use) share, the font file it was read from,
// whose data others are compared with, and the number of files that use it. A file that
// takes the program over as its own leaves the entry empty; the next file of that data
// fills it again.
struct CSharedProgram {
    CFontProgram* m_pProgram;
    CObjectPtr m_pSource;
    int m_nUsers;
    // The entry owns the program, so a font file that takes it over must set m_pProgram to null,
    // or the program would be deleted twice.
    ~CSharedProgram() { delete m_pProgram; }
};

namespace {

// Size of a text key with its closing zero: longer keys are cut to 255 characters.
constexpr int kKeySize = 256;

// The address key under which the document knows its font objects, so that a user
// data pointer of another layer is never taken for a font: a tag byte and the address
// (no padding enters the key).
struct CAddressKey {
    unsigned char m_bytes[1 + sizeof(void*)];
    explicit CAddressKey(void const* p) noexcept
    {
        m_bytes[0] = 'F';
        std::memcpy(m_bytes + 1, &p, sizeof p);
    }
};

void RegisterAddress(CDocument* pDocument, CFont* pFont)
{
    CAddressKey const key(pFont);
    CFontCaches::ByHash(pDocument).AddEntry(key.m_bytes, sizeof key.m_bytes, pFont);
}

// Whether two programs keep the same glyphs when subset.
bool SameSubset(CFontProgram* pA, CFontProgram* pB)
{
    // One program is trivially the same subset. Two programs without glyph sets cannot be compared
    // and count as different, which costs no more than another tag.
    if (pA == pB)
        return true;
    if (!pA || !pB || pA->OnGetGlyphCount() != pB->OnGetGlyphCount() || !pA->m_pGIDSet || !pB->m_pGIDSet)
        return false;
    int const n = pA->OnGetGlyphCount();
    for (int i = 0; i < n; ++i) {
        // An index past the end of a glyph set counts as unused, so sets of different lengths
        // still compare equal when the longer one marks nothing further.
        bool const a = i < pA->m_nGIDSet && pA->m_pGIDSet[i];
        bool const b = i < pB->m_nGIDSet && pB->m_pGIDSet[i];
        if (a != b)
            return false;
    }
    return true;
}

// Subset tags are a digest of the used glyphs, so two different subsets can share one;
// within a document each different subset gets its own tag: a tag held by a font whose
// program keeps other glyphs gives way to the next free one.
void TakeSubsetTag(CDocument* pDocument, CFont* pFont, CFontProgram* pProgram, unsigned short* pTag)
{
    if (!pDocument)
        return;
    RUV::CBasicMap& map = CFontCaches::ByHash(pDocument);
    // Tries at most 17576 tags. The tag is changed in place, so the caller reads the final one
    // from its own array.
    for (int n = 0; n < 26 * 26 * 26; ++n) {
        // Key of a tag: two marker bytes, then the six units with the high byte first, 14 bytes in
        // all.
        unsigned char key[2 + 12] = {0x02, 'T'};
        for (int k = 0; k < 6; ++k) {
            key[2 + 2 * k] = static_cast<unsigned char>(pTag[k] >> 8);
            key[3 + 2 * k] = static_cast<unsigned char>(pTag[k]);
        }
        auto* pHolder = static_cast<CFont*>(map.GetEntry(key, sizeof key));
        if (!pHolder) {
            map.AddEntry(key, sizeof key, pFont);
            return;
        }
        // The tag may stay when its holder is this font or keeps the same glyphs. Asking the
        // holder for its program can load that program.
        if (pHolder == pFont || SameSubset(pHolder->GetFontProgram(), pProgram))
            return;
        CFontProgram::NextPrefix(pTag);
    }
}

// Looks up the bare address and does not follow it, so it can be asked about a user data pointer
// of unknown type before the pointer is cast.
bool IsFontOf(CDocument* pDocument, void const* pData)
{
    CAddressKey const key(pData);
    return CFontCaches::ByHash(pDocument).GetEntry(key.m_bytes, sizeof key.m_bytes) != nullptr;
}

// The data of a font file: decoded, or for a bare stream (one made in memory, with no
// dictionary or filters) its bytes from the start.
CByteStreamPtr StreamData(CObjectPtr const& pStream)
{
    CByteStreamPtr pData = pStream->GetDecodedStream();
    if (RUV::IsObjectAddress(pData.get()))
        return pData;
    pData = CByteStreamPtr(pStream->GetStream());
    // A bare stream may have been read before, so it is set back to its start.
    if (RUV::IsObjectAddress(pData.get()))
        pData->Reset();
    return pData;
}

// Feeds the decoded data of a direct stream.
void FeedStreamData(CObjectHasher& hasher, CObjectPtr const& pStream)
{
    if (!pStream->IsStream() || pStream->IsReference())
        return;
    CByteStreamPtr pData = StreamData(pStream);
    if (!RUV::IsObjectAddress(pData.get()))
        return;
    unsigned char buffer[4096];
    for (;;) {
        uint64_t const n = pData->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        hasher.Add(buffer, static_cast<unsigned long>(n));
    }
}

// The data of direct font files under a descriptor dictionary.
void FeedDescriptorData(CObjectHasher& hasher, CObjectPtr const& pDescriptor)
{
    if (pDescriptor->IsReference())
        return;
    for (char const* szKey : {"FontFile", "FontFile2", "FontFile3"})
        FeedStreamData(hasher, pDescriptor->GetEntry(szKey));
}

// Whether the stream's data are the nLength bytes of the input.
bool SameData(CObjectPtr const& pStream, RUV::IBasicStream<unsigned char>* pInput, uint64_t nLength)
{
    CByteStreamPtr const pData = StreamData(pStream);
    if (!RUV::IsObjectAddress(pData.get()))
        return false;
    unsigned char a[4096];
    unsigned char b[4096];
    uint64_t nSeen = 0;
    for (;;) {
        // ReadAll fills the buffer unless the data end, so both sides move in equal steps and a
        // short step means the end. Data of 5000 bytes compare as 4096 and 904 bytes. The input
        // must stand at its start when this is called.
        uint64_t const nA = pData->ReadAll(a, sizeof a);
        uint64_t const nB = pInput->ReadAll(b, sizeof b);
        if (nA != nB || std::memcmp(a, b, static_cast<size_t>(nA)) != 0)
            return false;
        nSeen += nA;
        if (nA < sizeof a)
            return nSeen == nLength;
    }
}

// The content key of a direct object. The hasher does not read stream data; direct font
// files would otherwise make fonts with different embedded programs equal.
std::string ContentKey(CObjectPtr const& pObject, int nLevel)
{
    // nLevel tells what the object is and so where direct font data may hang: 2 is a font file
    // stream, 1 a descriptor, and other values are treated as a font dictionary, whose descriptor
    // may also sit in the first descendant. Encodings come through with 3 and rarely have anything
    // to add there.
    CObjectHasher hasher;
    hasher.Add(pObject);
    if (nLevel == 2) {
        FeedStreamData(hasher, pObject);
    } else if (nLevel == 1) {
        FeedDescriptorData(hasher, pObject);
    } else {
        FeedDescriptorData(hasher, pObject->GetEntry("FontDescriptor"));
        CObjectPtr const pDescendants = pObject->GetEntry("DescendantFonts");
        if (pDescendants->IsArray() && !pDescendants->IsReference())
            FeedDescriptorData(hasher, pDescendants->GetAt(0)->GetEntry("FontDescriptor"));
    }
    std::string key = hasher.GetHash();
    if (key.size() > kKeySize - 1)
        key.resize(kKeySize - 1);
    return key;
}

// The encoding part of descriptor and font-file keys.
std::string EncodingPart(CFont* pFont)
{
    // Gives "none", "enc12" for a reference to object 12, the name itself for a named encoding
    // such as WinAnsiEncoding, or a content key for a direct dictionary. It is cut to 63
    // characters so that it leaves room for the other parts of the key.
    CObjectPtr const pDictionary = *pFont;
    if (!RUV::IsObjectAddress(pDictionary.get()))
        return "none";
    CObjectPtr const pEncoding = pDictionary->GetEntry("Encoding");
    std::string part;
    if (!RUV::IsObjectAddress(pEncoding.get()) || pEncoding->GetType() == CObject::eNull)
        part = "none";
    else if (pEncoding->IsReference())
        part = "enc" + std::to_string(pEncoding->GetObjNumber());
    else if (char const* szName = pEncoding->GetName())
        part = szName;
    else
        part = ContentKey(pEncoding, 3);
    if (part.size() > 63)
        part.resize(63);
    return part;
}

void Cut(std::string& key)
{
    if (key.size() > kKeySize - 1)
        key.resize(kKeySize - 1);
}

// UTF-16 to UTF-8 into a buffer of the size; empty on failure.
void ToUTF8(unsigned short const* sz, char* szBuffer, size_t nSize)
{
    if (nSize == 0)
        return;
    if (!sz || UTF16_to_UTF8(sz, static_cast<size_t>(-1), szBuffer, nSize) == 0)
        szBuffer[0] = 0;
}

bool HasTag(unsigned short const* sz, size_t nLength)
{
    // Looks for the form ABCDEF+Name. The length must exceed seven so that a name is left after
    // the tag; the six characters themselves are not checked.
    return nLength > 7 && sz[6] == '+';
}

// Glyph index to width of a standard font: the first metrics entry of each glyph.
struct CMetricIndex {
    std::vector<std::pair<uint16_t, uint16_t>> m_entries; // glyph, width; sorted by glyph

    int Find(int nGlyph) const
    {
        // The index is narrowed to 16 bits for the search but compared in full afterwards, so a
        // larger one finds nothing instead of another glyph. No entry gives -1, which callers can
        // tell from a real width of 0.
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), std::make_pair(static_cast<uint16_t>(nGlyph), uint16_t(0)),
                                   [](auto const& a, auto const& b) { return a.first < b.first; });
        return it != m_entries.end() && it->first == nGlyph ? it->second : -1;
    }
};

// Builds the indexes of the 14 standard fonts together at first use; call_once keeps threads from
// building them twice. nFont must be from 0 to 13.
CMetricIndex const& MetricIndex(int nFont)
{
    static CMetricIndex indexes[14];
    static std::once_flag once;
    std::call_once(once, [] {
        for (int f = 0; f < 14; ++f) {
            CStandardFont const& font = g_StandardFont[f];
            auto& entries = indexes[f].m_entries;
            for (int i = 0; i < font.m_nMetrics; ++i)
                entries.emplace_back(font.m_pMetrics[i].m_nGlyph, font.m_pMetrics[i].m_nWidth);
            // A stable sort keeps the metrics order among entries of one glyph, so unique leaves
            // the first: (5,500), (3,250), (5,600) become (3,250), (5,500).
            std::stable_sort(entries.begin(), entries.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
            entries.erase(std::unique(entries.begin(), entries.end(), [](auto const& a, auto const& b) { return a.first == b.first; }),
                          entries.end());
        }
    });
    return indexes[nFont];
}

// The width a standard font's metrics give a glyph name, -1 when none.
int StandardWidth(int nFont, char const* szGlyph)
{
    if (!szGlyph || !*szGlyph)
        return -1;
    int const nGlyph = FindGlyph(szGlyph);
    return nGlyph < 0 ? -1 : MetricIndex(nFont).Find(nGlyph);
}

int IndexOf(CStandardFont const* pFont)
{
    // The pointer must lie in g_StandardFont, as those of GetNearestStandardFont do.
    return static_cast<int>(pFont - g_StandardFont);
}

// Kinds while a font is made.
enum TKind { eKindUnknown, eKindType1, eKindCFF, eKindTrueType, eKindType0, eKindType3 };

} // namespace

// ---------------------------------------------------------------------------------------
// CFontBase

CFontBase::~CFontBase() = default;

// ---------------------------------------------------------------------------------------
// CFont

CFont::~CFont()
{
    // The map comes from the font program, which gave it up in GetToGIDMap; the font frees it
    // here.
    std::free(m_pToGIDMap);
    std::free(m_pCIDSet);
    // m_pGuessed has a meaning only once a guess was tried.
    if (m_bGuessed)
        delete m_pGuessed;
    m_pCompoundFont = nullptr;
    // The dictionary can outlive the font. Its user data is cleared if it still names this font,
    // so that a pointer set by someone else stays.
    if (RUV::IsObjectAddress(get()) && (*this)->GetUserData() == this)
        (*this)->SetUserData(nullptr);
}

namespace {

// An sfnt of CFF outlines: "OTTO" with a CFF (or CFF2) table in its directory. Writers
// embed such programs under any font subtype, so only the bytes tell the kind.
bool IsOpenTypeCFF(RUV::CBufferedInputStream* pInput)
{
    // An sfnt starts with 12 bytes: the tag, then the table count with its high byte first (00 0A
    // is ten tables). Records of 16 bytes follow, each beginning with its table tag. The input is
    // set back here first but is left moved on, so the next reader has to reset it.
    unsigned char header[12];
    if (!pInput->Reset() || pInput->ReadAll(header, sizeof header) != sizeof header ||
        std::memcmp(header, "OTTO", 4) != 0)
        return false;
    int const nTables = header[4] << 8 | header[5];
    for (int i = 0; i < nTables; ++i) {
        unsigned char record[16];
        if (pInput->ReadAll(record, sizeof record) != sizeof record)
            return false;
        if (std::memcmp(record, "CFF ", 4) == 0 || std::memcmp(record, "CFF2", 4) == 0)
            return true;
    }
    return false;
}

} // namespace

CFont* CFont::Create(CDocument* pDocument, CObjectPtr const& pDictionary)
{
    if (!pDocument || !RUV::IsObjectAddress(pDictionary.get()))
        return nullptr;
    bool const bIndirect = pDictionary->IsReference();
    std::string hashKey;
    // Two ways to find a font already made. An indirect dictionary keeps it in its user data,
    // which is trusted as a font only if the document knows the address. A direct dictionary is
    // known by its content, so two equal direct dictionaries share one CFont.
    if (bIndirect) {
        void* const pData = pDictionary->GetUserData();
        if (pData && IsFontOf(pDocument, pData))
            return static_cast<CFont*>(pData);
    } else {
        hashKey = ContentKey(pDictionary, 0);
        if (void* pHit = CFontCaches::ByHash(pDocument).GetEntry(hashKey.c_str(), hashKey.size() + 1))
            return static_cast<CFont*>(pHit);
    }
    if (!pDictionary->IsDictionary())
        return nullptr;

    // The subtype gives a first idea of the kind; descendants or the embedded bytes can overrule
    // it below. bCID is not changed later, so the subtype alone decides between the simple and the
    // CID class.
    TKind eKind = eKindUnknown;
    bool bCID = false;
    char const* const szSubtype = pDictionary->GetEntry("Subtype")->GetName();
    struct SSubtype {
        char const* m_szName;
        TKind m_eKind;
        bool m_bCID;
    };
    static SSubtype const subtypes[] = {{"Type1", eKindType1, false},        {"MMType1", eKindType1, false},
                                        {"TrueType", eKindTrueType, false},  {"Type3", eKindType3, false},
                                        {"Type0", eKindType0, false},        {"CIDFontType0", eKindType1, true},
                                        {"CIDFontType2", eKindTrueType, true}};
    for (auto const& s : subtypes) {
        if (szSubtype && std::strcmp(szSubtype, s.m_szName) == 0) {
            eKind = s.m_eKind;
            bCID = s.m_bCID;
            break;
        }
    }
    // An unknown subtype is logged, but the work goes on, since the font file or the entries
    // looked at below may still settle the kind.
    if (eKind == eKindUnknown)
        RUV_LOG_ERROR("Unimplemented font type {}", szSubtype ? szSubtype : "");

    // A font with descendants is composite whatever its subtype says.
    if (RUV::IsObjectAddress(pDictionary->GetEntry("DescendantFonts").get()) &&
        pDictionary->GetEntry("DescendantFonts")->GetType() != CObject::eNull) {
        eKind = eKindType0;
    } else {
        CObjectPtr const pDescriptor = pDictionary->GetEntry("FontDescriptor");
        CObjectPtr pFile;
        for (char const* szKey : {"FontFile2", "FontFile3", "FontFile"}) {
            CObjectPtr const p = pDescriptor->GetEntry(szKey);
            if (p->IsStream()) {
                pFile = p;
                break;
            }
        }
        if (RUV::IsObjectAddress(pFile.get())) {
            CByteStreamPtr const pData = StreamData(pFile);
            if (RUV::IsObjectAddress(pData.get())) {
                // Telling the kind takes only the first bytes, so a small buffer is enough.
                RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pData.get(), false, 256));
                // The formats are tried from the start of the data, so a reset stands before the
                // later tests; IsOpenTypeCFF does its own. A dictionary of subtype Type1 whose
                // file holds CFF data therefore becomes a CType1CFont. When nothing matches, the
                // kind from the subtype stays.
                if (CFontProgramTrueType::CanRead(pInput.get(), 0))
                    eKind = eKindTrueType;
                else if (IsOpenTypeCFF(pInput.get()))
                    eKind = eKindCFF;
                else if (pInput->Reset() && CFontProgramType1::CanRead(pInput.get()))
                    eKind = eKindType1;
                else if (pInput->Reset() && CFontProgramType1C::CanRead(pInput.get()))
                    eKind = eKindCFF;
            }
            // The program is read (and the stream's dictionary again) only when asked for.
            pFile->Unload();
        }
    }
    // With neither a usable subtype nor a readable file, a base font name or an encoding is enough
    // to treat the font as Type 1. Otherwise there is no font, and nothing is registered.
    if (eKind == eKindUnknown) {
        if (pDictionary->GetEntry("BaseFont")->IsName() ||
            (RUV::IsObjectAddress(pDictionary->GetEntry("Encoding").get()) &&
             pDictionary->GetEntry("Encoding")->GetType() != CObject::eNull))
            eKind = eKindType1;
        else
            return nullptr;
    }

    CFont* pFont = nullptr;
    switch (eKind) {
    case eKindType1:
        pFont = bCID ? static_cast<CFont*>(new CCIDType0Font(pDocument, pDictionary))
                     : new CType1Font(pDocument, pDictionary);
        break;
    case eKindCFF:
        pFont = bCID ? static_cast<CFont*>(new CCIDType0CFont(pDocument, pDictionary))
                     : new CType1CFont(pDocument, pDictionary);
        break;
    case eKindTrueType:
        pFont = bCID ? static_cast<CFont*>(new CCIDType2Font(pDocument, pDictionary))
                     : new CTrueTypeFont(pDocument, pDictionary);
        break;
    case eKindType0:
        pFont = new CType0Font(pDocument, pDictionary);
        break;
    default:
        pFont = new CType3Font(pDocument, pDictionary);
        break;
    }
    // From here on the document owns the font. The address is registered before the pointer goes
    // into the user data, because the next Create for this dictionary accepts the pointer only if
    // its address is known.
    CFontCaches::Fonts(pDocument).Add(pFont);
    RegisterAddress(pDocument, pFont);
    if (bIndirect)
        pDictionary->SetUserData(pFont);
    else if (!hashKey.empty())
        CFontCaches::ByHash(pDocument).AddEntry(hashKey.c_str(), hashKey.size() + 1, pFont);
    return pFont;
}

void CFont::GetFontMatrix(CTransformMatrix& matrix) const
{
    matrix = CTransformMatrix::Identity;
}

char const* CFont::_GetBaseFont()
{
    // Falls back from BaseFont to Name and then to a fixed word, so callers get neither null nor
    // an empty name.
    char const* sz = (*this)->GetEntry("BaseFont")->GetName();
    if (sz && *sz)
        return sz;
    sz = (*this)->GetEntry("Name")->GetName();
    if (sz && *sz)
        return sz;
    return "Unknown";
}

unsigned short const* CFont::GetBaseFont()
{
    // The name is worked out once and kept. Name bytes have no declared encoding, so several
    // readings are tried in turn: UTF-8, the library's narrow conversion, the Mac or Windows
    // encoding, and PDFDocEncoding. If none fits, the name is kUnknown.
    if (!m_baseFont.empty())
        return m_baseFont;
    char const* const sz = _GetBaseFont();
    size_t const nLength = std::strlen(sz);
    if (nLength == 0)
        return m_baseFont;
    // One unit per byte and one for the closing zero are enough, as UTF-8 does not yield more
    // UTF-16 units than it has bytes.
    std::vector<unsigned short> units(nLength + 1);
    if (UTF8_to_UTF16(sz, nLength + 1, units.data(), units.size()) != 0) {
        m_baseFont = units.data();
        return m_baseFont;
    }
    if (ruv_a2w(units.data(), units.size(), sz) != 0) {
        m_baseFont = units.data();
        return m_baseFont;
    }
    CEncoding const* pEncoding = (*this)->GetEntry("Encoding")->NameIs("MacRomanEncoding")
                                     ? static_cast<CEncoding const*>(&CEncoding::m_macroman)
                                     : static_cast<CEncoding const*>(&CEncoding::m_winansi);
    size_t i = 0;
    for (; i < nLength; ++i) {
        unsigned short u[2] = {0, 0};
        unsigned long const n = pEncoding->GetUnicodes(static_cast<unsigned char>(sz[i]), u, 2);
        // A byte that does not give exactly one nonzero unit rules the whole encoding out.
        if (n != 1 || u[0] == 0)
            break;
        units[i] = u[0];
    }
    if (i < nLength) {
        // Starts again at the first byte, so that the units written by the encoding that failed
        // are replaced and the name is not a mix of two readings.
        for (i = 0; i < nLength; ++i) {
            unsigned short u[2] = {0, 0};
            unsigned long const n =
                CEncoding::m_pdfdoc.GetUnicodes(static_cast<unsigned char>(sz[i]), u, 2);
            if (n != 1 || u[0] == 0) {
                m_baseFont = kUnknown;
                return m_baseFont;
            }
            units[i] = u[0];
        }
    }
    units[nLength] = 0;
    m_baseFont = units.data();
    return m_baseFont;
}

CFontProgram* CFont::GetFontProgram()
{
    CFontDescriptor* pDescriptor = GetFontDescriptor();
    CFontProgram* pProgram = pDescriptor ? pDescriptor->GetFontProgram(this) : nullptr;
    // Finding the font file may have read the dictionary again.
    ReleaseDictionary();
    return pProgram;
}

CFontProgram* CFont::GetOwnFontProgram()
{
    // For callers that will change the program. The result can differ from what GetFontProgram
    // returned before, because a shared program is replaced by a copy of this font's own; pointers
    // fetched earlier should not be used for the change.
    CFontDescriptor* pDescriptor = GetFontDescriptor();
    CFontProgram* pProgram = pDescriptor ? pDescriptor->GetOwnFontProgram(this) : nullptr;
    ReleaseDictionary();
    return pProgram;
}

void CFont::GetFontName(char* szBuffer, int nSize)
{
    if (!szBuffer || nSize <= 0)
        return;
    szBuffer[0] = 0;
    char utf8[256];
    ToUTF8(GetBaseFont(), utf8, sizeof utf8);
    char const* p = utf8;
    // Cuts after the last plus sign, not just after a six-letter tag, unless nothing would be
    // left.
    if (char const* pPlus = std::strrchr(utf8, '+'); pPlus && pPlus[1] != 0)
        p = pPlus + 1;
    static char const kHex[] = "0123456789ABCDEF";
    int n = 0;
    for (; *p; ++p) {
        unsigned char const c = static_cast<unsigned char>(*p);
        // Bytes outside 21-7E (hex) are written as a number sign and two hex digits, as in PDF
        // names: "ABCDEF+Arial Bold" gives "Arial#20Bold". The two bounds keep a place for the
        // closing zero, and an escape is written whole or not at all.
        if (c >= 0x21 && c <= 0x7E) {
            if (n < nSize - 1)
                szBuffer[n++] = static_cast<char>(c);
        } else if (n < nSize - 3) {
            szBuffer[n++] = '#';
            szBuffer[n++] = kHex[c >> 4];
            szBuffer[n++] = kHex[c & 15];
        }
    }
    szBuffer[n] = 0;
}

void CFont::GetFontNameUTF8(char* szBuffer, int nSize)
{
    if (!szBuffer || nSize <= 0)
        return;
    ToUTF8(GetBaseFont(), szBuffer, static_cast<size_t>(nSize));
    size_t const nLength = std::strlen(szBuffer);
    // Takes off one subset tag here and leaves other plus signs alone. The added 1 moves the
    // closing zero along.
    if (nLength > 7 && szBuffer[6] == '+')
        std::memmove(szBuffer, szBuffer + 7, nLength - 7 + 1);
}

CObjectPtr CFont::GetDescriptorDictionary()
{
    // A composite font has no descriptor of its own; it stands in the first descendant.
    if (IsCID() && !IsDescendant())
        return (*this)->GetEntry("DescendantFonts")->GetAt(0)->GetEntry("FontDescriptor");
    return (*this)->GetEntry("FontDescriptor");
}

int CFont::GetDescriptorFlags()
{
    // Reads the flags from the dictionary when no descriptor exists yet, so that asking for them
    // does not create one.
    if (m_pFontDescriptor)
        return m_pFontDescriptor->GetFlags();
    return GetDescriptorDictionary()->GetEntry("Flags")->GetIntegerValue();
}

bool CFont::OnIsSymbolic()
{
    int const nFlags = GetDescriptorFlags();
    CObjectPtr const pEncoding = (*this)->GetEntry("Encoding");
    bool const bHasEncoding = RUV::IsObjectAddress(pEncoding.get()) && pEncoding->GetType() != CObject::eNull;
    if ((*this)->GetEntry("Subtype")->NameIs("TrueType")) {
        // In the flags, 32 marks a nonsymbolic font and 4 a symbolic one. For TrueType the
        // nonsymbolic flag is believed first. The symbolic flag is believed without an encoding or
        // with one other than the two named here.
        if (nFlags & 32)
            return false;
        if (!bHasEncoding) {
            if (nFlags & 4)
                return true;
        } else if (pEncoding->NameIs("WinAnsiEncoding") || pEncoding->NameIs("MacRomanEncoding")) {
            // With WinAnsiEncoding the program has a say: without a TrueType program, or if the
            // looked-up cmap exists, the font is not symbolic, whatever the flag says.
            // MacRomanEncoding settles it as not symbolic in either case.
            auto* pProgram = dynamic_cast<CFontProgramTrueType*>(GetFontProgram());
            if (!pProgram || pEncoding->NameIs("MacRomanEncoding"))
                return false;
            if (pProgram->FindCMap(0x10003) >= 0)
                return false;
            return (nFlags & 4) != 0;
        } else if (nFlags & 4) {
            return true;
        }
    } else if (nFlags != 0) {
        // For other subtypes, flags that are not zero decide alone. Zero flags tell nothing, so
        // the base font name is tried below.
        return (nFlags & 4) != 0;
    }
    unsigned short const* szName = GetBaseFont();
    size_t const nLength = ruv_wcslen(szName);
    if (HasTag(szName, nLength))
        szName += 7;
    // A standard font is symbolic if its table entry points to one of the two symbol encodings;
    // the pointers are compared, not the text. A font that is not standard counts as symbolic when
    // it names no encoding.
    int const nStandard = FindStandardFont(szName);
    if (nStandard >= 0) {
        char const* szEncoding = g_StandardFont[nStandard].m_szEncoding;
        return szEncoding == g_szSymbolEncoding || szEncoding == g_szZapfDingbatsEncoding;
    }
    return !bHasEncoding;
}

CStandardFont const* CFont::GetNearestStandardFont()
{
    char sz[256];
    ToUTF8(GetBaseFont(), sz, sizeof sz);
    // The search minds upper and lower case and finds a part anywhere in the name, subset tag
    // included.
    auto has = [&sz](char const* szPart) { return std::strstr(sz, szPart) != nullptr; };
    bool const bBold = has("Semibold") || has("Demibold") || has("Bold") || has("Extrabold") || has("Ultrabold") ||
                       has("Heavy") || has("Black");
    CFontDescriptor* pDescriptor = GetFontDescriptor();
    int const nFlags = pDescriptor ? pDescriptor->GetFlags() : 0;
    bool const bItalic = has("Italic") || has("Oblique") || (nFlags & 64) != 0;
    // The name is asked before the flags, and the first match wins, so the order of the tests
    // matters: a name with both Arial and Roman is Helvetica. Without a match, flag 1 (fixed
    // pitch) gives Courier, flag 2 (serif) gives Times, and the rest get Helvetica.
    enum { eCourier, eHelvetica, eTimes, eSymbol, eDingbats } eFamily;
    if (has("Arial"))
        eFamily = eHelvetica;
    else if (has("Courier") || has("Elite") || has("Pica"))
        eFamily = eCourier;
    else if (has("Times") || has("Roman") || has("Century"))
        eFamily = eTimes;
    else if (has("Symbol"))
        eFamily = eSymbol;
    else if (has("Dingbats"))
        eFamily = eDingbats;
    else if (nFlags & 1)
        eFamily = eCourier;
    else if (nFlags & 2)
        eFamily = eTimes;
    else
        eFamily = eHelvetica;
    // plain, italic, bold, bold italic
    static int const table[5][4] = {{0, 3, 1, 2}, {4, 7, 5, 6}, {12, 11, 9, 10}, {8, 8, 8, 8}, {13, 13, 13, 13}};
    // Bold adds two to the column and italic one. "TimesNewRoman-BoldItalic" takes row 2, column
    // 3, which is standard font 10. The two symbol families have one face, so style makes no
    // difference. The result is not null.
    return &g_StandardFont[table[eFamily][(bBold ? 2 : 0) + (bItalic ? 1 : 0)]];
}

void CFont::UpdateBaseFont()
{
    // Drops the kept name so that it is read from the dictionary again, then strips the tags,
    // including several in a row. szName points into m_baseFont, which must therefore stay as it
    // is until the name has been copied below.
    m_baseFont = RUV::CBasicString<unsigned short>();
    unsigned short const* szName = GetBaseFont();
    size_t nLength = ruv_wcslen(szName);
    while (HasTag(szName, nLength)) {
        szName += 7;
        nLength -= 7;
    }
    std::vector<unsigned short> name;
    // The program is renamed below.
    CFontProgram* pProgram = GetOwnFontProgram();
    if (unsigned short const* pPrefix = pProgram ? pProgram->GetPrefix() : nullptr; pPrefix && *pPrefix) {
        unsigned short tag[7];
        // Works on a copy of six letters and a zero, because TakeSubsetTag may move the tag on;
        // the program learns the final tag with its new name.
        std::memcpy(tag, pPrefix, sizeof tag);
        TakeSubsetTag(GetDocument(), this, pProgram, tag);
        for (unsigned short const* p = tag; *p; ++p)
            name.push_back(*p);
        name.push_back('+');
    }
    name.insert(name.end(), szName, szName + nLength);

    CObjectPtr pDescendant;
    std::vector<unsigned short> suffix;
    if (IsCID()) {
        pDescendant = (*this)->GetEntry("DescendantFonts")->GetAt(0);
        CEncoding* pEncoding = GetEncoding();
        // The name of a composite font over a CIDFontType0 is the descendant's name, a hyphen and
        // the encoding's name. A suffix already there is taken off first, so "Name-Identity-H"
        // does not end up with it twice when the method runs again.
        if (pEncoding && pEncoding->GetName() && pDescendant->GetEntry("Subtype")->NameIs("CIDFontType0")) {
            suffix.push_back('-');
            for (char const* p = pEncoding->GetName(); *p; ++p)
                suffix.push_back(static_cast<unsigned char>(*p));
            if (name.size() >= suffix.size() && std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size())))
                name.resize(name.size() - suffix.size());
        }
    }
    name.push_back(0);
    // The program, the descriptor and the descendant get the name without the suffix. It is added
    // afterwards for the composite font's own dictionary alone, so this order must hold.
    if (pProgram)
        pProgram->OnSetBaseFont(name.data());
    CObjectPtr const pDescriptor = GetDescriptorDictionary();
    if (pDescriptor->IsDictionary())
        pDescriptor->AddEntry("FontName", CObjectPtr(new CNameObject(name.data())));
    if (pDescendant->IsDictionary()) {
        pDescendant->AddEntry("BaseFont", CObjectPtr(new CNameObject(name.data())));
        if (!suffix.empty()) {
            // The closing zero has to make way before the suffix is added, or the name would end
            // there.
            name.pop_back();
            name.insert(name.end(), suffix.begin(), suffix.end());
            name.push_back(0);
        }
    }
    (*this)->AddEntry("BaseFont", CObjectPtr(new CNameObject(name.data())));
    m_baseFont = name.data();
}

bool CFont::MergeFontPrograms(CFont* pOther, int nMode)
{
    if (!pOther)
        return false;
    // The receiver gains glyphs; the other is only read.
    CFontProgram* pProgram = GetOwnFontProgram();
    CFontProgram* pOtherProgram = pOther->GetFontProgram();
    if (!pProgram || !pOtherProgram)
        return false;
    // Fonts sharing one font file share one program: there is nothing to merge, and
    // detaching the other's program would delete this font's own.
    if (pProgram == pOtherProgram)
        return true;
    int const nBefore = GetCIDCount();
    int const nResult = pProgram->OnMerge(pOtherProgram, nMode);
    // New glyphs make the glyph map out of date and can raise the CID count. Setting the count to
    // -1 makes GetCIDCount ask the program again, and the CID set then grows to match.
    if (nResult == CFontProgram::eMergeChanged) {
        std::free(m_pToGIDMap);
        m_pToGIDMap = nullptr;
        m_nCIDCount = -1;
        int const nAfter = GetCIDCount();
        if (nAfter != nBefore)
            OnUpdateCIDCount(nBefore, nAfter);
    } else if (nResult != CFontProgram::eMergeNothing) {
        return false;
    }
    // The other font now uses this font's file. Its own program is dropped first, and deleted if
    // it was not shared, so pOtherProgram must not be used after this point.
    CFontDescriptor* pOtherDescriptor = pOther->GetFontDescriptor();
    if (CFontFile* pOtherFile = pOtherDescriptor ? pOtherDescriptor->GetFontFile(pOther) : nullptr)
        pOtherFile->SetFontProgram(nullptr);
    CFontDescriptor* pDescriptor = GetFontDescriptor();
    if (pOtherDescriptor)
        pOtherDescriptor->SetFontFile(pDescriptor ? pDescriptor->GetFontFile(this) : nullptr);
    return true;
}

CFontFile* CFont::GetFontFile()
{
    CFontDescriptor* const pDescriptor = GetFontDescriptor();
    return pDescriptor ? pDescriptor->GetFontFile(this) : nullptr;
}

bool CFont::Write(RUV::IBasicStream<unsigned char>* pOutput, bool bFlag1, bool bFlag2)
{
    if (!GetFontDescriptor() || !RUV::IsObjectAddress(pOutput))
        return false;
    // Writing fits the program to the font.
    CFontProgram* pProgram = GetOwnFontProgram();
    if (!pProgram)
        return false;
    RUV::CObjectPtr<RUV::CBufferedOutputStream> pBuffered(new RUV::CBufferedOutputStream(pOutput));
    // The program learns the file name only when the output really is a file.
    bool const bResult = pProgram->OnWrite(pBuffered.get(), this, pOutput->IsFile() ? pOutput->GetFileName() : nullptr,
                                           bFlag1, bFlag2);
    // The buffer must be flushed before it is let go and the caller uses the output.
    pBuffered->Flush();
    pBuffered = nullptr;
    return bResult;
}

IToUnicode* CFont::GuessToUnicode()
{
    // The guess is made once. The flag is set beforehand and also covers a guess that gave
    // nothing; in that case the font's ordinary mapping is returned on each call.
    if (!m_bGuessed) {
        m_bGuessed = true;
        m_pGuessed = CToUnicodeGuesser::Create(this, true, false, true, true);
    }
    return m_pGuessed ? static_cast<IToUnicode*>(m_pGuessed) : GetToUnicode();
}

int CFont::GetCIDCount()
{
    // -1 means not worked out yet. A CID font asks its program; a simple font, or a CID font
    // without a program, takes the count of its encoding, and without an encoding the count is 0.
    if (m_nCIDCount != -1)
        return m_nCIDCount;
    if (IsCID()) {
        if (CFontProgram* pProgram = GetFontDescriptor() ? GetFontProgram() : nullptr) {
            m_nCIDCount = pProgram->OnGetCIDCount(nullptr);
            return m_nCIDCount;
        }
    }
    m_nCIDCount = 0;
    if (CEncoding* pEncoding = GetEncoding())
        m_nCIDCount = pEncoding->GetCIDCount();
    return m_nCIDCount;
}

uint16_t* CFont::GetToGIDMap()
{
    if (m_pToGIDMap)
        return m_pToGIDMap;
    if (!GetFontDescriptor())
        return nullptr;
    CFontProgram* pProgram = GetFontProgram();
    if (!pProgram)
        return nullptr;
    char const* const* pNames = nullptr;
    if (!IsCID()) {
        if (CEncoding* pEncoding = GetEncoding())
            pNames = pEncoding->GetEncoding();
    }
    // The program builds the map in its own member, and the font takes it over by setting that
    // member to null. A program shared by several fonts can so build another map for the next one.
    // Glyph names are passed for simple fonts only. If the build fails, the result is null and the
    // next call tries again.
    if (pProgram->OnGetCIDToGIDMap(GetCIDCount(), IsSymbolic(), pNames)) {
        m_pToGIDMap = pProgram->m_pCIDToGIDMap;
        pProgram->m_pCIDToGIDMap = nullptr;
    }
    return m_pToGIDMap;
}

unsigned char* CFont::GetCIDSet()
{
    if (m_pCIDSet)
        return m_pCIDSet;
    // One byte for each CID, zero at first. At least one byte is asked for, since calloc may
    // return null for a size of zero and that would be taken for lack of memory.
    int const nCount = std::max(GetCIDCount(), 1);
    m_pCIDSet = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(nCount), 1));
    if (!m_pCIDSet)
        RUV::ThrowMemoryAllocateError();
    return m_pCIDSet;
}

void CFont::OnUpdateCIDCount(int nOld, int nNew)
{
    // Growth from 200 to 300 keeps the first 200 bytes of the CID set and clears bytes 200 to 299;
    // realloc leaves them undefined. The glyph map is dropped, as it was built for the old count.
    // A lower count leaves both arrays as they are.
    if (nNew > nOld) {
        if (m_pCIDSet) {
            auto* p = static_cast<unsigned char*>(std::realloc(m_pCIDSet, static_cast<size_t>(nNew)));
            if (!p)
                RUV::ThrowMemoryAllocateError();
            std::memset(p + std::max(nOld, 0), 0, static_cast<size_t>(nNew - std::max(nOld, 0)));
            m_pCIDSet = p;
        }
        std::free(m_pToGIDMap);
        m_pToGIDMap = nullptr;
    }
    m_nCIDCount = nNew;
}

// ---------------------------------------------------------------------------------------
// CSimpleFont

namespace {

// Width tables of simple fonts, shared by content (fonts of one face in one document
// mostly have equal ones), each counted by the fonts that hold it. Lives for the process.
struct CWidthTable {
    double m_dWidths[256];
    // Kept so that a release can find the table's entry without working out the digest again.
    uint64_t m_nHash;
    int32_t m_nRefs;
};

// The mutex guards the map and the holder counts of the tables in it. A multimap is used because
// different tables can have the same digest.
struct CWidthStore {
    std::mutex m_mutex;
    std::unordered_multimap<uint64_t, CWidthTable*> m_tables;
};

CWidthStore& WidthStore()
{
    // Created at first use and not destroyed, so a font that goes away late in the process can
    // still release its table.
    static CWidthStore* const s_pStore = new CWidthStore();
    return *s_pStore;
}

// Stands for widths not loaded yet. It is not in the store and not counted; ReleaseWidths knows it
// by its address.
double const s_noWidths[256] = {};

double const* ShareWidths(double const (&dWidths)[256])
{
    // FNV-1a over the bytes of the table. The digest only narrows the search; the comparison of
    // the bytes below decides, so a collision cannot give a font the wrong widths. The returned
    // table is counted for the caller, who owes one ReleaseWidths.
    uint64_t h = 1469598103934665603ull;
    unsigned char const* p = reinterpret_cast<unsigned char const*>(dWidths);
    for (std::size_t i = 0; i < sizeof dWidths; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    CWidthStore& store = WidthStore();
    std::lock_guard<std::mutex> const lock(store.m_mutex);
    auto const range = store.m_tables.equal_range(h);
    for (auto it = range.first; it != range.second; ++it) {
        if (std::memcmp(it->second->m_dWidths, dWidths, sizeof dWidths) == 0) {
            ++it->second->m_nRefs;
            return it->second->m_dWidths;
        }
    }
    auto* pTable = new CWidthTable();
    std::memcpy(pTable->m_dWidths, dWidths, sizeof dWidths);
    pTable->m_nHash = h;
    pTable->m_nRefs = 1;
    store.m_tables.emplace(h, pTable);
    return pTable->m_dWidths;
}

void ReleaseWidths(double const* pWidths)
{
    if (pWidths == s_noWidths)
        return;
    // m_dWidths is the first member.
    auto* pTable = reinterpret_cast<CWidthTable*>(const_cast<double*>(pWidths));
    CWidthStore& store = WidthStore();
    std::lock_guard<std::mutex> const lock(store.m_mutex);
    // The last holder takes the table out of the store before deleting it, all under one lock, so
    // ShareWidths in another thread cannot find a table that is going away.
    if (--pTable->m_nRefs > 0)
        return;
    auto const range = store.m_tables.equal_range(pTable->m_nHash);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == pTable) {
            store.m_tables.erase(it);
            break;
        }
    }
    delete pTable;
}

} // namespace

CSimpleFont::CSimpleFont(CDocument* pDocument, CObjectPtr const& pDictionary)
    : CFont(pDocument, pDictionary), m_pWidths(s_noWidths)
{
}

CSimpleFont::~CSimpleFont()
{
    // The descriptor is not deleted here, because the document owns it and other fonts may use it.
    // The width table is released, not deleted, for the same reason.
    delete m_pEncoding;
    delete m_pToUnicode;
    ReleaseWidths(m_pWidths);
}

// Unloads the dictionary only when the widths, the encoding and the ToUnicode entry have been
// dealt with, since those are what it is read for most. Called after each of these steps, it takes
// effect at the last one.
void CSimpleFont::ReleaseDictionary()
{
    // Type 3 fonts keep reading their resources and glyph procedures.
    if (m_bWidthsLoaded && m_pEncoding && m_bToUnicodeTried && GetType() != eType3)
        (*this)->Unload();
}

CType1Font::~CType1Font() = default;
CType1CFont::~CType1CFont() = default;
CTrueTypeFont::~CTrueTypeFont() = default;

CEncoding* CSimpleFont::GetEncoding()
{
    if (m_pEncoding)
        return m_pEncoding;
    CObjectPtr const pEntry = (*this)->GetEntry("Encoding");
    // A null entry, or the name "nullptr", counts as no encoding. The encoding is then made from
    // the font itself, as it is when the entry cannot be used.
    if (RUV::IsObjectAddress(pEntry.get()) && pEntry->GetType() != CObject::eNull && !pEntry->NameIs("nullptr"))
        m_pEncoding = CEncoding::Create(pEntry, this, false);
    if (!m_pEncoding)
        m_pEncoding = CEncoding::Create(static_cast<CFont*>(this));
    return m_pEncoding;
}

IToUnicode* CSimpleFont::GetToUnicode()
{
    // Returns the font's own map if it has one, and the encoding otherwise. The font keeps both,
    // so the caller must not delete the result.
    if (m_pToUnicode)
        return m_pToUnicode;
    if (!m_bToUnicodeTried) {
        // Set before the entry is read, so that a map that cannot be used is not read again on
        // each call.
        m_bToUnicodeTried = true;
        CObjectPtr const pEntry = (*this)->GetEntry("ToUnicode");
        if (RUV::IsObjectAddress(pEntry.get()) && pEntry->GetType() != CObject::eNull) {
            m_pToUnicode = CToUnicode::Create(pEntry, GetEncoding(), false);
        }
        // Called for its effect: ReleaseDictionary keeps the dictionary until an encoding is held.
        GetEncoding();
        ReleaseDictionary();
        if (m_pToUnicode)
            return m_pToUnicode;
    }
    return GetEncoding();
}

CToUnicode* CSimpleFont::CreateToUnicode()
{
    if (m_pToUnicode)
        return m_pToUnicode;
    // Looks for a map in the dictionary first. If there is none, a new one is made over the font's
    // encoding, and GetToUnicode returns that one from then on.
    GetToUnicode();
    if (!m_pToUnicode)
        m_pToUnicode = new CToUnicode(GetEncoding());
    return m_pToUnicode;
}

double const* CSimpleFont::GetWidths()
{
    if (m_bWidthsLoaded)
        return m_pWidths;
    // Three sources, in this order: the metrics of a standard font, the Widths array, which
    // replaces them, and failing both the metrics of the nearest standard font. Without an array
    // or an encoding nothing is loaded; the zero table is returned, and the next call tries again.
    double dWidths[256] = {};
    CEncoding* pEncoding = GetEncoding();
    int const nStandard = FindStandardFont(GetBaseFont());
    if (nStandard >= 0 && pEncoding) {
        CStandardFont const& font = g_StandardFont[nStandard];
        // Codes whose glyph name has no metrics get the width of the font's first metrics entry.
        double const dFirst = font.m_nMetrics > 0 ? font.m_pMetrics[0].m_nWidth : 0;
        for (double& d : dWidths)
            d = dFirst;
        for (int i = 0; i < 256; ++i) {
            int const nWidth = StandardWidth(nStandard, pEncoding->Decode(i));
            if (nWidth >= 0)
                dWidths[i] = nWidth;
        }
        m_bWidthsLoaded = true;
    }
    CObjectPtr const pWidths = (*this)->GetEntry("Widths");
    if (pWidths->IsArray()) {
        int const nCount = pWidths->GetSize();
        CObjectPtr const pFirst = (*this)->GetEntry("FirstChar");
        CObjectPtr const pLast = (*this)->GetEntry("LastChar");
        long long const nFirstChar = pFirst->IsNumber() ? pFirst->GetIntegerValue() : 0;
        long long const nLastChar = pLast->IsNumber() ? pLast->GetIntegerValue() : 255;
        CFontDescriptor* pDescriptor = GetFontDescriptor();
        double const dMissing = pDescriptor ? pDescriptor->GetMissingWidth() : 0;
        for (int k = 0; k < 256; ++k) {
            // Codes outside FirstChar to LastChar, or past the end of a short array, get the
            // missing width. With FirstChar 32, LastChar 126 and 95 entries, code 65 reads entry
            // 33 and code 200 the missing width.
            if (k < nFirstChar || k > nLastChar || k - nFirstChar >= nCount)
                dWidths[k] = dMissing;
            else
                dWidths[k] = pWidths->GetAt(static_cast<int>(k - nFirstChar))->GetRealValue();
        }
        m_bWidthsLoaded = true;
    } else if (!m_bWidthsLoaded && pEncoding) {
        int const nNearest = IndexOf(GetNearestStandardFont());
        for (int i = 0; i < 256; ++i) {
            int const nWidth = StandardWidth(nNearest, pEncoding->Decode(i));
            if (nWidth >= 0)
                dWidths[i] = nWidth;
        }
        m_bWidthsLoaded = true;
    }
    // The array on the stack is exchanged for a shared table, which the destructor releases.
    if (m_bWidthsLoaded)
        m_pWidths = ShareWidths(dWidths);
    ReleaseDictionary();
    return m_pWidths;
}

double CSimpleFont::GetW0(int nCode)
{
    if (!m_bWidthsLoaded)
        GetWidths();
    // Only the low byte of the code counts, which keeps the index inside the 256 entries.
    return m_pWidths[nCode & 0xFF];
}

CFontDescriptor* CSimpleFont::GetFontDescriptor()
{
    if (m_pFontDescriptor)
        return m_pFontDescriptor;
    CObjectPtr const pDictionary = (*this)->GetEntry("FontDescriptor");
    // Without a descriptor dictionary the result is null and is looked for again at the next call.
    if (pDictionary->IsDictionary())
        m_pFontDescriptor = CFontDescriptor::Create(m_pDocument, this, pDictionary);
    return m_pFontDescriptor;
}

double CSimpleFont::DefaultSpaceWidth()
{
    CFontDescriptor* pDescriptor = GetFontDescriptor();
    bool const bFixed = pDescriptor && (pDescriptor->GetFlags() & 1);
    double const dScale = GetScale();
    // Widths of 0.6 em for fixed pitch and 0.278 em otherwise, turned into glyph space: a scale of
    // 0.001 gives 600 and 278.
    double const dWidth = (bFixed ? 0.6 : 0.278) / dScale;
    // A degenerate glyph space (a Type 3 matrix with a zero scale) gives no usable
    // width: the default of a 1000-unit glyph space stands in.
    if (!std::isfinite(dWidth) || dWidth == 0)
        return bFixed ? 600 : 278;
    return dWidth;
}

double CSimpleFont::OnGetSpaceWidth()
{
    // Takes the first width that is not zero from these: the code encoded as space, the mean of
    // the Widths array, the missing width, and the default. A zero is passed over because it would
    // give a space no room.
    if (CEncoding* pEncoding = GetEncoding()) {
        int const nCode = pEncoding->Encode("space");
        if (nCode >= 0) {
            double const d = GetW0(nCode);
            if (d != 0)
                return d;
        }
    }
    CObjectPtr const pWidths = (*this)->GetEntry("Widths");
    if (pWidths->IsArray()) {
        double dSum = 0;
        int nCount = 0;
        for (int i = 0, n = pWidths->GetSize(); i < n; ++i) {
            double const d = pWidths->GetAt(i)->GetRealValue();
            // Zero entries are left out of the mean, as they usually stand for unused codes: 500,
            // 0, 700 gives 600.
            if (d != 0) {
                dSum += d;
                ++nCount;
            }
        }
        if (nCount > 0 && dSum / nCount != 0)
            return dSum / nCount;
    }
    if (CFontDescriptor* pDescriptor = GetFontDescriptor()) {
        double const d = pDescriptor->GetMissingWidth();
        if (d != 0)
            return d;
    }
    return DefaultSpaceWidth();
}

double CSimpleFont::GetLegacySpaceWidth()
{
    if (CEncoding* pEncoding = GetEncoding()) {
        int const nCode = pEncoding->Encode("space");
        if (nCode >= 0) {
            double const d = GetW0(nCode);
            if (d != 0)
                return d;
        }
    }
    // Differs from OnGetSpaceWidth in this step: it takes the width of code 32, whatever that code
    // encodes, instead of the mean of the array.
    if (double const d = GetW0(32); d != 0)
        return d;
    if (CFontDescriptor* pDescriptor = GetFontDescriptor()) {
        double const d = pDescriptor->GetMissingWidth();
        if (d != 0)
            return d;
    }
    return DefaultSpaceWidth();
}

// ---------------------------------------------------------------------------------------
// CFontDescriptor

CFontDescriptor::~CFontDescriptor()
{
    // Several descriptors can be made over one dictionary, so its user data is cleared only by the
    // one it names.
    if (RUV::IsObjectAddress(get()) && (*this)->GetUserData() == this)
        (*this)->SetUserData(nullptr);
}

CFontDescriptor* CFontDescriptor::Create(CDocument* pDocument, CFont* pFont, CObjectPtr const& pDictionary)
{
    if (!pDocument || !RUV::IsObjectAddress(pDictionary.get()))
        return nullptr;
    // The key holds the object number or content, the use by a CID or simple font, and the
    // encoding: object 15 under a simple font with WinAnsiEncoding gives "15-S-WinAnsiEncoding". A
    // dictionary used with two encodings so gets two descriptors, and through them can have two
    // font files.
    std::string key = pDictionary->IsReference() ? std::to_string(pDictionary->GetObjNumber())
                                                 : ContentKey(pDictionary, 1);
    if (pFont) {
        key += pFont->IsCID() ? "-C-" : "-S-";
        key += EncodingPart(pFont);
    }
    Cut(key);
    if (void* pHit = CFontCaches::Descriptors(pDocument).GetEntry(key.c_str(), key.size() + 1))
        return static_cast<CFontDescriptor*>(pHit);
    auto* pDescriptor = new CFontDescriptor(pDocument, pDictionary);
    CFontCaches::Descriptors(pDocument).AddEntry(key.c_str(), key.size() + 1, pDescriptor);
    // Other descriptors over the same dictionary leave the first one's mark in place.
    if (pDictionary->IsReference() && !pDictionary->GetUserData())
        pDictionary->SetUserData(pDescriptor);
    return pDescriptor;
}

int CFontDescriptor::GetFlags() const
{
    // A descriptor without a dictionary gives 0, the same as no flags set. The value is read from
    // the dictionary at each call, so a change there shows at once.
    if (!RUV::IsObjectAddress(get()))
        return 0;
    return (*this)->GetEntry("Flags")->GetIntegerValue();
}

void CFontDescriptor::GetFontBBox(CRect& box) const
{
    box = (*this)->GetEntry("FontBBox");
}

double CFontDescriptor::GetReal(char const* szKey) const
{
    if (!RUV::IsObjectAddress(get()))
        return 0;
    return (*this)->GetEntry(szKey)->GetRealValue();
}

double CFontDescriptor::GetItalicAngle() const { return GetReal("ItalicAngle"); }
double CFontDescriptor::GetFontWeight() const { return GetReal("FontWeight"); }
double CFontDescriptor::GetAscent() const { return GetReal("Ascent"); }
double CFontDescriptor::GetDescent() const { return GetReal("Descent"); }
double CFontDescriptor::GetLeading() const { return GetReal("Leading"); }
double CFontDescriptor::GetCapHeight() const { return GetReal("CapHeight"); }
double CFontDescriptor::GetXHeight() const { return GetReal("XHeight"); }
double CFontDescriptor::GetStemV() const { return GetReal("StemV"); }
double CFontDescriptor::GetStemH() const { return GetReal("StemH"); }
double CFontDescriptor::GetAvgWidth() const { return GetReal("AvgWidth"); }
double CFontDescriptor::GetMaxWidth() const { return GetReal("MaxWidth"); }
double CFontDescriptor::GetMissingWidth() const { return GetReal("MissingWidth"); }

CString const& CFontDescriptor::GetCharSet() const
{
    if (!RUV::IsObjectAddress(get()))
        return CString::Null;
    return (*this)->GetEntry("CharSet")->GetStringValue();
}

int CFontDescriptor::GetFontFileType() const
{
    if (!RUV::IsObjectAddress(get()))
        return 0;
    static char const* const keys[] = {"FontFile", "FontFile2", "FontFile3"};
    // The result is the place in the list: 1 for FontFile, 2 for FontFile2, 3 for FontFile3, and 0
    // when there is none. The first one present counts.
    for (int i = 0; i < 3; ++i) {
        CObjectPtr const p = (*this)->GetEntry(keys[i]);
        if (RUV::IsObjectAddress(p.get()) && p->GetType() != CObject::eNull)
            return i + 1;
    }
    return 0;
}

CFontFile* CFontDescriptor::GetFontFile(CFont* pFont)
{
    if (m_pFontFile)
        return m_pFontFile;
    CObjectPtr pValue;
    // An indirect file under one of the three keys is preferred, in this order, to a direct one
    // under FontFile3. The file found is kept; when there is none, the next call looks again.
    for (char const* szKey : {"FontFile", "FontFile2", "FontFile3"}) {
        CObjectPtr const p = (*this)->GetEntry(szKey);
        if (p->IsReference()) {
            pValue = p;
            break;
        }
    }
    if (!RUV::IsObjectAddress(pValue.get())) {
        CObjectPtr const p = (*this)->GetEntry("FontFile3");
        if (RUV::IsObjectAddress(p.get()) && p->GetType() != CObject::eNull)
            pValue = p;
    }
    if (!RUV::IsObjectAddress(pValue.get()))
        return nullptr;
    m_pFontFile = CFontFile::Create(m_pDocument, pFont, pValue);
    return m_pFontFile;
}

CFontProgram* CFontDescriptor::GetOwnFontProgram(CFont* pFont)
{
    // Goes through GetFontProgram first, so that a first load also unloads the dictionary and a
    // failed one is reported, whichever of the two methods is called first.
    CFontFile* pFile = GetFontProgram(pFont) ? GetFontFile(pFont) : nullptr;
    return pFile ? pFile->GetOwnFontProgram() : nullptr;
}

CFontProgram* CFontDescriptor::GetFontProgram(CFont* pFont)
{
    CFontFile* pFile = GetFontFile(pFont);
    if (!pFile)
        return nullptr;
    // Noted before the load, which changes the answer. Later calls then leave the dictionary
    // alone, as it may have been read again for another purpose.
    bool const bFirst = !pFile->IsLoaded();
    CFontProgram* pProgram = pFile->GetFontProgram(false);
    // The descriptor has given its program: its parsed dictionary may go (it is read
    // again when asked for).
    if (pProgram && bFirst)
        (*this)->Unload();
    if (!pProgram && !pFile->m_bReported) {
        // Once per font file: the failed read is remembered, and so is its report.
        pFile->m_bReported = true;
        char const* szName = (*this)->GetEntry("FontName")->GetName();
        RUV_LOG_ERROR("Couldn't read font program for font {}.", szName ? szName : "");
    }
    return pProgram;
}

// ---------------------------------------------------------------------------------------
// CFontFile

CFontFile::~CFontFile()
{
    // A shared program belongs to the document's map of programs and is deleted with its entry
    // there.
    if (!m_pShared)
        delete m_pProgram;
}

CFontFile* CFontFile::Create(CDocument* pDocument, CFont* pFont, CObjectPtr const& pStream)
{
    if (!pDocument)
        return nullptr;
    // Direct streams have no number to tell them apart: their content does.
    std::string key;
    // The letter in front keeps a content key from being taken for an object number.
    if (RUV::IsObjectAddress(pStream.get()) && !pStream->IsReference()) {
        std::string const content = ContentKey(pStream, 2);
        key.reserve(content.size() + 1);
        key.push_back('h');
        key.append(content);
    } else {
        key = std::to_string(pStream->GetObjNumber());
    }
    std::string use;
    // Records how the file is used: C or S for a CID or simple font, then s for a symbolic font, n
    // for one that is not, or a question mark without a descriptor. Object 20 under a simple
    // symbolic font with WinAnsiEncoding gives the key "20-S-s-WinAnsiEncoding".
    if (pFont) {
        use += pFont->IsCID() ? "-C-" : "-S-";
        CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
        use += !pDescriptor ? '?' : (pDescriptor->GetFlags() & 4) ? 's' : 'n';
        use += '-';
    }
    key += use;
    if (pFont)
        key += EncodingPart(pFont);
    Cut(key);
    if (void* pHit = CFontCaches::Files(pDocument).GetEntry(key.c_str(), key.size() + 1))
        return static_cast<CFontFile*>(pHit);
    auto* pFile = new CFontFile(pDocument, pStream);
    // The program is shared whatever the encoding: it is read without one, and the
    // code-to-glyph map it keeps serves only callers of the names it was built from.
    pFile->m_use = std::move(use);
    CFontCaches::Files(pDocument).AddEntry(key.c_str(), key.size() + 1, pFile);
    return pFile;
}

CFontProgram* CFontFile::ReadProgram(bool bShare)
{
    CByteStreamPtr const pData = StreamData(*this);
    if (!RUV::IsObjectAddress(pData.get()))
        return nullptr;
    RUV::CObjectPtr<RUV::CCachedInputStream> pInput(new RUV::CCachedInputStream(pData.get()));
    // Without sharing, the program is read for this file alone and neither looked up nor entered
    // in the map.
    if (!bShare || !m_pDocument)
        return CFontProgram::Create(pInput.get(), nullptr, true);
    // Documents often embed one program in many font files (a font per page, say): a
    // digest of the data finds the program already read, and the data of the file it
    // was read from is compared byte for byte. The cached stream keeps the data, so it
    // is decoded once for the digest, the comparison and the reader. (No library
    // digest: starting one costs more memory than the programs shared here.)
    // FNV-1a over eight bytes a step (a byte a step cost more than the look-up saves on
    // a document of a thousand font files); whole buffers but the last, so that equal
    // data give one digest however the stream hands it out. The length goes into the key.
    uint64_t nDigest = 14695981039346656037ULL;
    uint64_t nLength = 0;
    unsigned char buffer[4096];
    for (;;) {
        uint64_t const n = pInput->ReadAll(buffer, sizeof buffer);
        if (n == 0)
            break;
        // A full buffer of 4096 bytes is 512 whole words, so single bytes are taken only from the
        // last, short one: 4099 bytes are 512 words and three bytes.
        uint64_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t nWord;
            std::memcpy(&nWord, buffer + i, sizeof nWord);
            nDigest = (nDigest ^ nWord) * 1099511628211ULL;
        }
        for (; i < n; ++i)
            nDigest = (nDigest ^ buffer[i]) * 1099511628211ULL;
        nLength += n;
        if (n < sizeof buffer)
            break;
    }
    // The letter P, eight bytes of digest, eight of length, then the use. The bytes can include
    // zeros, so the map is given the size of the key and not a text.
    std::string key(1 + 2 * sizeof(uint64_t), 'P');
    std::memcpy(key.data() + 1, &nDigest, sizeof nDigest);
    std::memcpy(key.data() + 1 + sizeof nDigest, &nLength, sizeof nLength);
    key += m_use;
    RUV::CBasicMap& programs = CFontCaches::Programs(m_pDocument);
    auto* pShared = static_cast<CSharedProgram*>(programs.GetEntry(key.data(), key.size()));
    // An entry can be empty because its program was taken over. A program found is used only after
    // the data themselves match, since different data can have the same digest. The input was read
    // to its end for the digest and must be set back before the comparison, and again before the
    // reader below.
    if (pShared && pShared->m_pProgram && pInput->Reset() && SameData(pShared->m_pSource, pInput.get(), nLength)) {
        ++pShared->m_nUsers;
        m_pShared = pShared;
        return pShared->m_pProgram;
    }
    if (!pInput->Reset())
        return nullptr;
    CFontProgram* pProgram = CFontProgram::Create(pInput.get(), nullptr, true);
    // Enters the program for others, in a new entry or an emptied one. If the entry is held by a
    // program of different data, this file keeps its program to itself: m_pShared stays null and
    // the destructor deletes the program.
    if (pProgram && (!pShared || !pShared->m_pProgram)) {
        if (!pShared) {
            pShared = new CSharedProgram{nullptr, CObjectPtr(), 0};
            programs.AddEntry(key.data(), key.size(), pShared);
        }
        pShared->m_pProgram = pProgram;
        pShared->m_pSource = *this;
        pShared->m_nUsers = 1;
        m_pShared = pShared;
    }
    return pProgram;
}

bool CFontFile::IsShared() const noexcept
{
    // A program in the map with this file as its one user does not count as shared.
    return m_pShared && m_pShared->m_nUsers > 1;
}

void CFontFile::LeaveShared() noexcept
{
    // Gives up the count and the link but leaves m_pProgram to the caller, who must replace it or
    // have taken it out of the entry. An entry whose count falls to zero keeps its program for the
    // next file of that data.
    if (m_pShared)
        --m_pShared->m_nUsers;
    m_pShared = nullptr;
}

CFontProgram* CFontFile::GetFontProgram(bool bDetach)
{
    if (!m_pProgram && !m_bLoaded) {
        // Set before reading, so a read that fails is not tried again at each call.
        m_bLoaded = true;
        LeaveShared();
        m_pProgram = ReadProgram(true);
        // The program has what it needs of the stream: its parsed dictionary may go.
        if (m_pProgram)
            (*this)->Unload();
    }
    // A detached program goes over to the caller, who must delete it, so a shared one is first
    // exchanged for one of this file's own. Clearing the two members makes a later call read the
    // stream again.
    if (bDetach && m_pShared)
        GetOwnFontProgram();
    CFontProgram* pProgram = m_pProgram;
    if (bDetach) {
        m_pProgram = nullptr;
        m_bLoaded = false;
    }
    return pProgram;
}

CFontProgram* CFontFile::GetOwnFontProgram()
{
    GetFontProgram(false);
    if (!m_pShared)
        return m_pProgram;
    // With three files on one program, the first two that ask here each read a copy, and the count
    // falls from 3 to 1. The third is then the only user and takes the program itself, without
    // another read. The entry must be emptied before LeaveShared, which drops the link to it.
    if (m_pShared->m_nUsers <= 1) {
        // No other file uses it: the program becomes this file's, where it is.
        m_pShared->m_pProgram = nullptr;
        m_pShared->m_pSource = CObjectPtr();
        LeaveShared();
        return m_pProgram;
    }
    // The others keep the shared program; this file reads its own.
    LeaveShared();
    // If this read fails, the file is left without a program and is not read again, as m_bLoaded
    // stays set.
    m_pProgram = ReadProgram(false);
    if (m_pProgram)
        (*this)->Unload();
    return m_pProgram;
}

void CFontFile::SetFontProgram(CFontProgram* pProgram)
{
    // The file takes ownership of the new program. The old one is deleted only if it is a
    // different one and is this file's own; a shared one stays with its entry.
    if (pProgram != m_pProgram && !m_pShared)
        delete m_pProgram;
    if (pProgram != m_pProgram || !m_pShared) {
        LeaveShared();
    } else if (m_pShared->m_nUsers <= 1) {
        // The shared program set again as this file's own.
        m_pShared->m_pProgram = nullptr;
        m_pShared->m_pSource = CObjectPtr();
        LeaveShared();
    } else {
        // Another file still uses it: it stays shared.
    }
    m_pProgram = pProgram;
    // Setting null makes the file count as not loaded, so the next request reads the stream again.
    m_bLoaded = pProgram != nullptr;
}

bool CFontFile::EncodeFontProgram(int nMode, char const* szFilter)
{
    // Nothing to write without a program; preparing it changes it.
    if (!m_pProgram || !GetOwnFontProgram())
        return false;
    // m_pProgram is read again here, after GetOwnFontProgram, which may have replaced it with a
    // copy. OnUpdateForPdf changes the program, and on a shared one that would reach the other
    // files.
    m_pProgram->OnUpdateForPdf(nMode);
    return EncodeFontProgram(*this, m_pProgram, (nMode & 7) == 1, szFilter);
}

bool CFontFile::EncodeFontProgram(CObjectPtr const& pStream, CFontProgram* pProgram, bool bCID, char const* szFilter)
{
    if (!pProgram || !RUV::IsObjectAddress(pStream.get()))
        return false;
    CByteStreamPtr pFilter = pStream->GetEncodeFilter(szFilter, CObjectPtr());
    if (!RUV::IsObjectAddress(pFilter.get()))
        return false;
    bool bResult;
    {
        // The block ends the life of the buffer before the filter it writes to is released. The
        // filter in turn goes before the stream's dictionary gets its new entries.
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pBuffered(new RUV::CBufferedOutputStream(pFilter.get()));
        // An OpenType program embeds as the whole sfnt; its write by (no) file name would
        // give the bare CFF, which a FontFile3 of subtype OpenType must not hold.
        if (dynamic_cast<CFontProgramOpenType*>(pProgram))
            bResult = pProgram->OnWrite(pBuffered.get());
        else
            bResult = pProgram->OnWrite(pBuffered.get(), nullptr, nullptr, false, false);
        pBuffered->Flush();
    }

    pFilter = nullptr;
    if (!bResult)
        return false;
    // The entries depend on the format: Type 1 needs the lengths of its three parts, TrueType its
    // one length, and a FontFile3 a subtype. OpenType is tested ahead of TrueType and bare CFF, so
    // that it gets its own subtype even if it counts as one of those as well.
    if (auto* p1 = dynamic_cast<CFontProgramType1*>(pProgram)) {
        pStream->AddEntry("Length1", CObjectPtr(new CIntegerObject(static_cast<long long>(p1->m_nLength1))));
        pStream->AddEntry("Length2", CObjectPtr(new CIntegerObject(static_cast<long long>(p1->m_nLength2))));
        pStream->AddEntry("Length3", CObjectPtr(new CIntegerObject(static_cast<long long>(p1->m_nLength3))));
    } else if (dynamic_cast<CFontProgramOpenType*>(pProgram)) {
        pStream->AddEntry("Subtype", CObjectPtr(new CNameObject("OpenType")));
    } else if (auto* pTT = dynamic_cast<CFontProgramTrueType*>(pProgram)) {
        pStream->AddEntry("Length1", CObjectPtr(new CIntegerObject(static_cast<long long>(pTT->m_nLength1))));
    } else if (dynamic_cast<CFontProgramType1C*>(pProgram)) {
        pStream->AddEntry("Subtype", CObjectPtr(new CNameObject(bCID ? "CIDFontType0C" : "Type1C")));
    }
    return true;
}

// ---------------------------------------------------------------------------------------

std::vector<CFont*> CFont::GetDocumentFonts(CDocument* pDocument)
{
    // Returns a copy of the list, which stays valid as a list when fonts are added later. The
    // document still owns the fonts. A null document gives an empty list.
    std::vector<CFont*> fonts;
    if (!pDocument)
        return fonts;
    RUV::CPtrArray<CFont*>& all = CFontCaches::Fonts(pDocument);
    fonts.reserve(static_cast<size_t>(all.size()));
    for (int i = 0; i < all.size(); ++i)
        fonts.push_back(all[i]);
    return fonts;
}

std::vector<CFontDescriptor*> CFont::GetDocumentFontDescriptors(CDocument* pDocument)
{
    std::vector<CFontDescriptor*> descriptors;
    if (!pDocument)
        return descriptors;
    RUV::CBasicMap& map = CFontCaches::Descriptors(pDocument);
    // One dictionary can turn up several times here, as there is a descriptor for each use and
    // encoding.
    for (int i = map.GetBegin(); i != map.GetEnd(); i = map.GetNext(i))
        descriptors.push_back(static_cast<CFontDescriptor*>(map.GetValue(i)));
    return descriptors;
}

std::vector<CFontFile*> CFont::GetDocumentFontFiles(CDocument* pDocument)
{
    std::vector<CFontFile*> files;
    if (!pDocument)
        return files;
    RUV::CBasicMap& map = CFontCaches::Files(pDocument);
    for (int i = map.GetBegin(); i != map.GetEnd(); i = map.GetNext(i))
        files.push_back(static_cast<CFontFile*>(map.GetValue(i)));
    return files;
}

void DeleteDocumentFonts(CDocument* pDocument)
{
    // Users go before what they use: fonts, then descriptors, then font files, then shared
    // programs. Pointers to these objects held elsewhere are dead afterwards.
    for (int i = 0; i < CFontCaches::Fonts(pDocument).size(); ++i)
        delete CFontCaches::Fonts(pDocument)[i];
    CFontCaches::Fonts(pDocument).Clear();
    // Holds pointers to the fonts just deleted, so it is cleared and nothing in it is deleted.
    CFontCaches::ByHash(pDocument).Clear();
    RUV::CBasicMap& descriptors = CFontCaches::Descriptors(pDocument);
    for (int i = descriptors.GetBegin(); i != descriptors.GetEnd(); i = descriptors.GetNext(i))
        delete static_cast<CFontDescriptor*>(descriptors.GetValue(i));
    descriptors.Clear();
    RUV::CBasicMap& files = CFontCaches::Files(pDocument);
    for (int i = files.GetBegin(); i != files.GetEnd(); i = files.GetNext(i))
        delete static_cast<CFontFile*>(files.GetValue(i));
    files.Clear();
    RUV::CBasicMap& programs = CFontCaches::Programs(pDocument);
    // Comes last, as font files leave a shared program to its entry. An entry whose program was
    // taken over holds null, and the file has already deleted that program.
    for (int i = programs.GetBegin(); i != programs.GetEnd(); i = programs.GetNext(i))
        delete static_cast<CSharedProgram*>(programs.GetValue(i));
    programs.Clear();
}

} // namespace PDF
