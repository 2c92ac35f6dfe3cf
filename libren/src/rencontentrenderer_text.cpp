// Fonts, glyphs and text painting: PDF fonts as FreeType faces with code-to-glyph tables,
// the glyph caches, and the layout and painting of the text-showing operators.
#include <libren/rencontentrenderer_text.h>

#include <libren/pdfrenderer.h>
#include <libren/rencontentrenderer.h>
#include <libren/renrasterizer.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/pdfdocinterp/pdfdoccharproctypeparser.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/syntax/pdfobjecthasher.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvrestore.h>
#include <duzuru/system/ruvinifile.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

namespace RENDOC {

// One FreeType library per document renderer, with the faces opened from font files (shared
// by all fonts) and the installed fonts made for substitution. Fonts hold it too, so it
// outlives every face whatever order the resource cache destroys things in.
class CFreeTypeLibrary {
public:
    // A failed start leaves m_library null instead of throwing; CreateFont tests for that and then
    // serves Type 3 fonts only, which need no face.
    CFreeTypeLibrary()
    {
        if (FT_Init_FreeType(&m_library) != 0)
            m_library = nullptr;
    }
    // Closes the shared faces first and the library last, because FT_Done_FreeType would otherwise
    // free the faces itself and leave the map with dangling pointers. Faces opened from memory
    // belong to their CFont, whose destructor closes them before its own hold on this library is
    // released.
    ~CFreeTypeLibrary()
    {
        for (auto& [key, face] : m_faces)
            if (face)
                FT_Done_Face(face);
        m_faces.clear();
        if (m_library)
            FT_Done_FreeType(m_library);
    }
    // A copy would hold the same raw handles, and both destructors would close them.
    CFreeTypeLibrary(CFreeTypeLibrary const&) = delete;
    CFreeTypeLibrary& operator=(CFreeTypeLibrary const&) = delete;

    FT_Library m_library = nullptr;
    // Keyed by FaceMapKey. A failed open is stored as null, and OpenFromFile treats null as not
    // found and tries again.
    std::map<std::string, FT_Face> m_faces;
    // Handed to GetNearestFont by CreateFont, so it lives as long as the library and not just for
    // one lookup.
    PDF::CFontCollection m_collection;
};

namespace {

// The leading '#' keeps this entry apart from the font entries in the same cache, since the keys
// made by FontKey start with F or D.
constexpr char c_szLibraryKey[] = "#FreeType";

// The resource cache stores IResource objects, so the library goes in through this wrapper, while
// fonts share the library itself through the shared_ptr.
class CFreeTypeHolder : public IResource {
public:
    std::shared_ptr<CFreeTypeLibrary> m_pLibrary = std::make_shared<CFreeTypeLibrary>();
};

// Returns the library stored in the renderer's resource cache, creating and storing it on the
// first call.
std::shared_ptr<CFreeTypeLibrary> GetLibrary(CResources& cache)
{
    if (auto* const p = dynamic_cast<CFreeTypeHolder*>(cache.GetResource(c_szLibraryKey)))
        return p->m_pLibrary;
    auto* const pHolder = new CFreeTypeHolder;
    // The shared pointer is taken before the holder goes to the cache, so the result does not
    // depend on the holder after that.
    std::shared_ptr<CFreeTypeLibrary> pLibrary = pHolder->m_pLibrary;
    cache.AddResource(c_szLibraryKey, pHolder);
    return pLibrary;
}

// A paint without a colour space means that the operation is not asked for: PaintText derives its
// fill and stroke flags from this.
bool IsPresent(PDFDOC::CPaint const& paint) noexcept
{
    return paint.m_pColorSpace != nullptr;
}

// Copies up to the terminating zero; a null pointer gives an empty string, so callers can pass the
// result of a lookup straight in.
std::u16string ToU16(unsigned short const* sz)
{
    std::u16string s;
    if (sz)
        for (; *sz; ++sz)
            s.push_back(static_cast<char16_t>(*sz));
    return s;
}

// Encodes each 16-bit unit in UTF-8 form. For example 0x00E9 gives the bytes C3 A9: 0xE9 >> 6 is
// 3, added to 0xC0, and the low six bits 0x29 are added to 0x80.
std::string ToNarrow(std::u16string const& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Spaces removed, at most 255 units.
std::u16string CleanName(std::u16string s)
{
    s.erase(std::remove(s.begin(), s.end(), u' '), s.end());
    if (s.size() > 255)
        s.resize(255);
    return s;
}

// Turns "ABCDEF+Arial" into "Arial". Just the place of the plus sign is tested, not the six
// letters before it; the length test makes sure that something is left after the cut.
std::u16string WithoutSubsetPrefix(std::u16string const& s)
{
    return s.size() > 7 && s[6] == u'+' ? s.substr(7) : s;
}

// Returns an empty string when the library, its font settings, the section or the value is
// missing. FindByName reads empty as "nothing configured" and keeps the name it has.
std::u16string IniValue(char16_t const* szSection, std::u16string const& key)
{
    PDF::CLibrary* const pLibrary = PDF::CLibrary::GetInstance();
    RUV::CIniFile* const pIni = pLibrary ? pLibrary->GetFontsIni() : nullptr;
    if (!pIni)
        return std::u16string();
    RUV::CIniFile::CSection const* const pSection =
        pIni->GetSection(reinterpret_cast<unsigned short const*>(szSection));
    if (!pSection)
        return std::u16string();
    return ToU16(pSection->GetValue(reinterpret_cast<unsigned short const*>(key.c_str())));
}

// An empty name counts as not found and never reaches the collection.
PDF::CInstalledFont* LookupInstalled(PDF::CInstalledFontCollection* pFonts, std::u16string const& name)
{
    return name.empty() ? nullptr : pFonts->GetFont(name.c_str());
}

// The four steps of finding an installed font by name; the name found is returned too.
PDF::CInstalledFont* FindByName(PDF::CInstalledFontCollection* pFonts, PDF::CFont* pFont, std::u16string& name)
{
    name = CleanName(WithoutSubsetPrefix(ToU16(pFont->GetBaseFont())));
    // Step 1: the configured replacement, not looked up yet.
    std::u16string const replaced = CleanName(IniValue(u"Replace", name));
    // From here on the replacement stands in for the font's own name, so the synonym, alias and
    // suffix steps work on it.
    if (!replaced.empty())
        name = replaced;
    // Step 2: a synonym of a standard font stands for that font.
    int const iStandard = PDF::FindStandardFont(reinterpret_cast<unsigned short const*>(name.c_str()));
    // The index is checked against the table's bounds before use. If the standard font is not
    // installed, its name is still kept, and the alias step below looks for that.
    if (iStandard >= 0 && iStandard < PDF::g_nStandardFonts) {
        name = CleanName(ToU16(PDF::g_StandardFont[iStandard].m_szName));
        if (PDF::CInstalledFont* p = LookupInstalled(pFonts, name))
            return p;
    }
    // Step 3: the configured alias; looked up in any case.
    std::u16string const alias = CleanName(IniValue(u"Fonts", name));
    if (!alias.empty())
        name = alias;
    if (PDF::CInstalledFont* p = LookupInstalled(pFonts, name))
        return p;
    // Step 4: a style suffix cut.
    if (pFont->IsSymbolic())
        return nullptr;
    // Without Unicode values CreateFont has a CID font's CIDs taken as glyph indices of the font
    // found, so a CID font goes on to the shortened name only if it has them.
    if (pFont->IsCID()) {
        PDF::IToUnicode* const pToUnicode = pFont->GetToUnicode();
        if (!pToUnicode || !pToUnicode->HasUnicodes())
            return nullptr;
    }
    // Searching for ",Bold" first also handles both styles together: "Arial,BoldItalic" is cut at
    // position 5 to "Arial". ",Italic" is tried only if there is no ",Bold", and a name with
    // neither ends the search.
    size_t cut = name.find(u",Bold");
    if (cut == std::u16string::npos)
        cut = name.find(u",Italic");
    if (cut == std::u16string::npos)
        return nullptr;
    name.resize(cut);
    return LookupInstalled(pFonts, name);
}

// "Symbol" or "ZapfDingbats" for a font of that BaseFont (subset prefix aside), else 0;
// 1 Symbol, 2 ZapfDingbats.
int SymbolicStandard(PDF::CFont* pFont)
{
    std::u16string const name = CleanName(WithoutSubsetPrefix(ToU16(pFont->GetBaseFont())));
    if (name == u"Symbol")
        return 1;
    if (name == u"ZapfDingbats")
        return 2;
    return 0;
}

// Makes the first charmap of the given encoding current. Without one it returns false and leaves
// the current charmap as it was, so alternatives can be chained with ||.
bool SelectCharmap(FT_Face face, FT_Encoding encoding)
{
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->encoding == encoding)
            return FT_Set_Charmap(face, face->charmaps[i]) == 0;
    return false;
}

// Platform 3 with encoding 0 is the Microsoft symbol charmap. Such fonts commonly place their
// codes from 0xF000 up, which is why the table builders try 0xF000 + code for them.
bool IsMicrosoftSymbol(FT_Face face)
{
    return face->charmap && face->charmap->platform_id == 3 && face->charmap->encoding_id == 0;
}

// The single UTF-16 unit of a code's Unicode text, else 0.
unsigned SingleUnit(PDF::IToUnicode const* pSource, unsigned nCode)
{
    if (!pSource)
        return 0;
    // Room for two units lets a text of several characters be told from a single one; the former
    // gives 0, as do a code without text and a null source.
    unsigned short buffer[2] = {};
    unsigned long const n = pSource->GetUnicodes(static_cast<unsigned short>(nCode), buffer, 2);
    return n == 1 ? buffer[0] : 0;
}

// FreeType loads a composite glyph by recursing once per level of nesting, as deep as the
// font says: composites that refer on 65535 levels deep overflow the stack. A glyph whose
// composites nest deeper than this, or that takes more components than this in all, is
// not drawn; the walk loads one level at a time.
constexpr int c_nMaxComponentDepth = 16;
// Limits the total work. Depth alone would not, because each level can refer to many components
// and the number of glyphs multiplies from level to level.
constexpr int c_nMaxComponents = 1024;

// Walks the composites with an explicit stack in place of recursion. It loads into the face's own
// glyph slot and so overwrites what was there: call it before the real load, never between a load
// and the use of its result.
bool CompositeNestingBounded(FT_Face face, FT_UInt nGlyph)
{
    // Other formats are passed without a walk, since the composites looked for here are those of
    // SFNT fonts.
    if (!FT_IS_SFNT(face))
        return true;
    struct SItem {
        FT_UInt nGlyph;
        int nDepth;
    };
    // The glyph itself is at depth 0. A composite at depth 15 may still refer on, a plain outline
    // at depth 16 is accepted, and a composite at depth 16 is refused. A glyph that refers to
    // itself therefore ends there too.
    std::vector<SItem> pending{{nGlyph, 0}};
    // Counts glyphs taken from the stack, repeats included, so a component used twice counts
    // twice. The root counts as well.
    for (int nVisited = 0; !pending.empty(); ++nVisited) {
        if (nVisited >= c_nMaxComponents)
            return false;
        SItem const item = pending.back();
        pending.pop_back();
        // A glyph that does not load is left to the real load to report.
        if (FT_Load_Glyph(face, item.nGlyph, FT_LOAD_NO_RECURSE | FT_LOAD_NO_SCALE) != 0)
            continue;
        FT_GlyphSlot const slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_COMPOSITE)
            continue;
        if (item.nDepth >= c_nMaxComponentDepth)
            return false;
        for (FT_UInt i = 0; i < slot->num_subglyphs; ++i) {
            FT_Int nIndex = 0;
            FT_UInt nFlags = 0;
            FT_Int nArg1 = 0, nArg2 = 0;
            FT_Matrix matrix;
            // Components are only queued here and loaded after this loop, because loading one
            // would overwrite the slot that is being read.
            if (FT_Get_SubGlyph_Info(slot, i, &nIndex, &nFlags, &nArg1, &nArg2, &matrix) == 0 && nIndex >= 0)
                pending.push_back({static_cast<FT_UInt>(nIndex), item.nDepth + 1});
        }
    }
    return true;
}

// Gives the font a face shared through the library's map. m_bFaceOwned is not set, so the font's
// destructor leaves the face open for the other fonts that use it.
void OpenFromFile(CFont& font, CFreeTypeLibrary& library, PDF::CInstalledFont const& installed,
                  std::string const& sSearched)
{
    // The name searched for is part of the key, as one collection file can hold several fonts; the
    // path alone would not tell their faces apart.
    std::string const key = FaceMapKey(installed.Path, sSearched);
    auto const found = library.m_faces.find(key);
    if (found != library.m_faces.end() && found->second) {
        font.m_pFace = found->second;
        return;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library.m_library, installed.Path.c_str(), 0, &face) != 0)
        face = nullptr;
    if (face && face->num_faces > 1) {
        // A collection: the member of the installed font's name.
        std::string const wanted = ToNarrow(installed.FontName);
        // Starts at 1 because member 0 is already open. It remains the result if no member has the
        // wanted PostScript name, and members that fail to open or do not match are passed over.
        for (FT_Long i = 1; i < face->num_faces; ++i) {
            FT_Face member = nullptr;
            if (FT_New_Face(library.m_library, installed.Path.c_str(), i, &member) != 0)
                continue;
            char const* const szName = FT_Get_Postscript_Name(member);
            if (szName && wanted == szName) {
                // Exactly one face stays open: the first member is closed before the match takes
                // its place.
                FT_Done_Face(face);
                face = member;
                break;
            }
            FT_Done_Face(member);
        }
    }
    // FreeType selects a Unicode charmap by itself when it opens a face. Where it found none, the
    // first charmap of the Microsoft platform is taken, so that character lookups have a table to
    // work with.
    if (face && !face->charmap)
        for (int i = 0; i < face->num_charmaps; ++i)
            if (face->charmaps[i]->platform_id == 3) {
                FT_Set_Charmap(face, face->charmaps[i]);
                break;
            }
    library.m_faces[key] = face;
    font.m_pFace = face;
}

// FreeType does not copy the bytes, so pData has to stay unchanged in memory until the face is
// closed. The face belongs to this font alone; on failure, or with no data, the font's face and
// ownership flag are left alone.
void OpenFromMemory(CFont& font, CFreeTypeLibrary& library, unsigned char const* pData, size_t nSize)
{
    FT_Face face = nullptr;
    if (nSize && FT_New_Memory_Face(library.m_library, pData, static_cast<FT_Long>(nSize), 0, &face) == 0) {
        font.m_pFace = face;
        font.m_bFaceOwned = true;
    }
}

// Reads the whole stream from its start, replacing what was in data. An invalid or empty stream
// gives false, and CreateFont then goes on to look for an installed font.
bool ReadAll(RUV::IBasicStream<unsigned char>* pStream, std::vector<unsigned char>& data)
{
    data.clear();
    if (!pStream || !pStream->IsValid())
        return false;
    pStream->Reset();
    unsigned char buffer[65536];
    for (;;) {
        long const n = pStream->Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        data.insert(data.end(), buffer, buffer + n);
    }
    return !data.empty();
}

// Gives the font a zeroed table of its own, glyph 0 being the missing glyph. m_pTable points into
// m_ownedTable, so that vector must not be resized afterwards except through this function.
void OwnTable(CFont& font, int nCount)
{
    font.m_ownedTable.assign(static_cast<size_t>(nCount), 0);
    font.m_pTable = font.m_ownedTable.data();
    font.m_nTableCount = nCount;
    font.m_bTableOwned = true;
}

// Symbol and ZapfDingbats substitutes: by glyph names of the PDF encoding; every miss
// takes glyph 1.
void BuildNameTable(CFont& font)
{
    OwnTable(font, 256);
    FT_Face const face = font.m_pFace;
    PDF::CEncoding* const pEncoding = font.m_pFont->GetEncoding();
    // Tries the glyph name first, then the code itself, then the code in the symbol range: 0x41 is
    // looked up by its name, as 0x41 and as 0xF041.
    for (unsigned c = 0; c < 256; ++c) {
        FT_UInt gid = 0;
        if (face) {
            char const* const szName = pEncoding ? pEncoding->Decode(static_cast<int>(c)) : nullptr;
            if (szName && *szName && FT_HAS_GLYPH_NAMES(face))
                gid = FT_Get_Name_Index(face, szName);
            if (!gid)
                gid = FT_Get_Char_Index(face, c);
            if (!gid && IsMicrosoftSymbol(face))
                gid = FT_Get_Char_Index(face, 0xF000 + c);
        }
        font.m_ownedTable[c] = static_cast<uint16_t>(gid ? gid : 1);
    }
}

// The 256 entries of a simple font without a table.
void BuildSimpleTable(CFont& font)
{
    // Allocated before the face is tested, so a font without a face still gets 256 zero entries
    // and its table can be read for any byte.
    OwnTable(font, 256);
    FT_Face const face = font.m_pFace;
    if (!face)
        return;
    PDF::CEncoding* const pEncoding = font.m_pFont->GetEncoding();
    if (!font.m_bSubstituted) {
        // An embedded program: by the encoding's glyph names where the program has names,
        // else by the program's own codes.
        bool const bNames = FT_HAS_GLYPH_NAMES(face) && !FT_IS_SFNT(face);
        bool const bSymbol = IsMicrosoftSymbol(face);
        // A name found in the program wins over the code. For a symbol charmap a miss is repeated
        // in the 0xF000 range, so code 0x41 is also tried as 0xF041.
        for (unsigned c = 0; c < 256; ++c) {
            FT_UInt gid = 0;
            if (bNames && pEncoding)
                if (char const* szName = pEncoding->Decode(static_cast<int>(c)); szName && *szName)
                    gid = FT_Get_Name_Index(face, szName);
            if (!gid)
                gid = FT_Get_Char_Index(face, c);
            if (!gid && bSymbol)
                gid = FT_Get_Char_Index(face, 0xF000 + c);
            font.m_ownedTable[c] = static_cast<uint16_t>(gid);
        }
        if (bNames) {
            // Codes the encoding does not name: the program's built-in encoding.
            if (SelectCharmap(face, FT_ENCODING_ADOBE_CUSTOM) || SelectCharmap(face, FT_ENCODING_ADOBE_STANDARD))
                for (unsigned c = 0; c < 256; ++c)
                    if (!font.m_ownedTable[c])
                        font.m_ownedTable[c] = static_cast<uint16_t>(FT_Get_Char_Index(face, c));
            // Puts the Unicode charmap back, if there is one, because the lookups above may have
            // left one of the Adobe charmaps current on this face.
            SelectCharmap(face, FT_ENCODING_UNICODE);
        }
        return;
    }
    // A substitute has its own glyph order, so the route goes from code to Unicode to glyph. The
    // encoding's Unicode values come first and the font's ToUnicode map last; between them, a
    // symbol face is read by code directly.
    PDF::IToUnicode const* pSource = nullptr;
    if (pEncoding && pEncoding->HasUnicodes()) {
        pSource = pEncoding;
    } else if (IsMicrosoftSymbol(face)) {
        for (unsigned c = 0; c < 256; ++c)
            font.m_ownedTable[c] = static_cast<uint16_t>(FT_Get_Char_Index(face, 0xF000 + c));
        return;
    } else {
        pSource = font.m_pFont->GetToUnicode();
    }
    // The values looked up below are Unicode, so a face that opened with another charmap is
    // switched first. If it has no Unicode charmap the current one stays.
    if (face->charmap && face->charmap->encoding != FT_ENCODING_UNICODE)
        SelectCharmap(face, FT_ENCODING_UNICODE);
    // Codes without a single Unicode value are looked up as character 0, which also covers a null
    // source.
    for (unsigned c = 0; c < 256; ++c)
        font.m_ownedTable[c] = static_cast<uint16_t>(FT_Get_Char_Index(face, SingleUnit(pSource, c)));
}

// The font file stream of the descriptor and its kind: 1 Type 1, 2 TrueType, 3 CFF, 4
// OpenType; 0 without one.
int FontFileKind(PDF::CFont* pFont, PDF::CByteStreamPtr& pStream)
{
    // On success pStream receives the decoded font program. A result of 0, also for a font file
    // without a descriptor, makes CreateFont treat the font as not embedded.
    PDF::CFontFile* const pFile = pFont->GetFontFile();
    if (!pFile || !RUV::IsObjectAddress(pFile->get()))
        return 0;
    PDF::CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
    int const iType = pDescriptor ? pDescriptor->GetFontFileType() : 0;
    pStream = (*pFile)->GetDecodedStream();
    if (!pStream || !pStream->IsValid())
        return 0;
    // Kind 3 covers several formats that differ by Subtype; OpenType is told apart because
    // CreateFont treats it like TrueType when choosing a glyph table.
    if (iType == 3 && pFile->SubtypeIs("OpenType"))
        return 4;
    return iType;
}

// FreeType error codes as numbers for the log.
int ErrorCode(FT_Error e) noexcept
{
    return static_cast<int>(e);
}

// Used to name the font in log messages; 0 stands for a font without an object.
int FontObjectNumber(PDF::CFont* pFont)
{
    return pFont && RUV::IsObjectAddress(pFont->get()) ? (*pFont)->GetObjNumber() : 0;
}

// A x B: the point goes through A first.
RUV::CTransformMatrix Multiply(RUV::CTransformMatrix const& A, RUV::CTransformMatrix const& B) noexcept
{
    // Points are row vectors, hence the order. With A scaling by 2 and B moving by 10 in x, the
    // point x = 3 gives 3 * 2 + 10 = 16; the other order would give 26.
    return RUV::CTransformMatrix(A.a * B.a + A.b * B.c, A.a * B.b + A.b * B.d, A.c * B.a + A.d * B.c,
                                 A.c * B.b + A.d * B.d, A.e * B.a + A.f * B.c + B.e, A.e * B.b + A.f * B.d + B.f);
}

// The outline of the loaded glyph slot, each point mapped (26.6 units in, divided by 64 and
// scaled first).
struct COutlineSink {
    RUV::CPath* pPath;
    RUV::CTransformMatrix matrix;
    double dScale;
    // True while a contour is begun but not closed. FreeType reports no end of contour, so MoveTo
    // closes the previous one and ConvertOutline closes the last.
    bool bOpen = false;

    void Map(FT_Vector const* p, double& x, double& y) const noexcept
    {
        // For example a coordinate of 96 is 1.5 pixels, and with dScale 2 it becomes 3 before the
        // matrix is applied.
        double const px = p->x / 64.0 * dScale, py = p->y / 64.0 * dScale;
        x = matrix.a * px + matrix.c * py + matrix.e;
        y = matrix.b * px + matrix.d * py + matrix.f;
    }
    static int MoveTo(FT_Vector const* to, void* user)
    {
        auto* const s = static_cast<COutlineSink*>(user);
        if (s->bOpen)
            s->pPath->CloseSubPath();
        double x, y;
        s->Map(to, x, y);
        s->pPath->MoveTo(x, y);
        s->bOpen = true;
        // Zero tells FreeType to go on; any other value would stop the decomposition. The other
        // callbacks return it for the same reason.
        return 0;
    }
    static int LineTo(FT_Vector const* to, void* user)
    {
        auto* const s = static_cast<COutlineSink*>(user);
        double x, y;
        s->Map(to, x, y);
        s->pPath->LineTo(x, y);
        return 0;
    }
    static int ConicTo(FT_Vector const* control, FT_Vector const* to, void* user)
    {
        auto* const s = static_cast<COutlineSink*>(user);
        double cx, cy, x, y;
        s->Map(control, cx, cy);
        s->Map(to, x, y);
        s->pPath->Bezier2To(cx, cy, x, y);
        return 0;
    }
    static int CubicTo(FT_Vector const* c1, FT_Vector const* c2, FT_Vector const* to, void* user)
    {
        auto* const s = static_cast<COutlineSink*>(user);
        double x1, y1, x2, y2, x, y;
        s->Map(c1, x1, y1);
        s->Map(c2, x2, y2);
        s->Map(to, x, y);
        s->pPath->Bezier3To(x1, y1, x2, y2, x, y);
        return 0;
    }
};

// Replaces the path's contents. A slot that holds no outline, such as a bitmap, leaves the path
// empty, and PaintText takes an empty outline as nothing to stroke or clip with.
void ConvertOutline(FT_GlyphSlot slot, RUV::CTransformMatrix const& matrix, double dScale, RUV::CPath& path)
{
    path.Clear();
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return;
    COutlineSink sink{&path, matrix, dScale};
    FT_Outline_Funcs funcs = {};
    funcs.move_to = &COutlineSink::MoveTo;
    funcs.line_to = &COutlineSink::LineTo;
    funcs.conic_to = &COutlineSink::ConicTo;
    funcs.cubic_to = &COutlineSink::CubicTo;
    FT_Outline_Decompose(&slot->outline, &funcs, &sink);
    // Closes the last contour, which has no following MoveTo to do it. An outline without contours
    // leaves bOpen false and the path empty.
    if (sink.bOpen)
        path.CloseSubPath();
}

// The bitmap of the rendered slot as coverage relative to the glyph origin; false for a
// bitmap of no pixels.
bool BitmapToRegion(FT_GlyphSlot slot, CRegion& region)
{
    FT_Bitmap const& bitmap = slot->bitmap;
    int const rows = static_cast<int>(bitmap.rows), width = static_cast<int>(bitmap.width);
    if (rows <= 0 || width <= 0)
        return false;
    // bitmap_top counts upward from the baseline, so the rows reach down from it. Left 1, top 10,
    // 8 columns and 12 rows give the rectangle from (1, -2) to (9, 10), with part of the glyph
    // below the baseline.
    CRectI const rect(slot->bitmap_left, slot->bitmap_top - rows, slot->bitmap_left + width, slot->bitmap_top);
    region.Allocate(rect, eRegionMask, 0);
    unsigned char* const pMask = region.GetMask();
    for (int r = 0; r < rows; ++r) {
        // Source rows lie pitch bytes apart, which can be more than the width because of padding;
        // the mask's rows are packed at exactly the width.
        unsigned char const* src = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
        // The bitmap's first row is the top one, the mask's first row the bottom one. With 12
        // rows, source row 0 goes to mask row 11.
        unsigned char* const dst = pMask + static_cast<size_t>(rows - 1 - r) * width;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            // One bit per pixel, highest bit first: pixel 10 is in byte 1 under the mask 0x80 >> 2
            // = 0x20. Bits become full or no coverage, so later steps see a single format.
            for (int x = 0; x < width; ++x)
                dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else {
            std::memcpy(dst, src, static_cast<size_t>(width));
        }
    }
    return true;
}

// A copy of the coverage moved by (dx, dy).
void MoveRegion(CRegion const& source, int32_t dx, int32_t dy, CRegion& moved)
{
    CRectI const& r = source.GetRect();
    // Added in 64 bits, since an origin far off the page can push the edges out of the 32-bit
    // range. Such a glyph becomes an empty region instead of wrapping round to a visible place.
    int64_t const x0 = int64_t(r.x0) + dx, y0 = int64_t(r.y0) + dy, x1 = int64_t(r.x1) + dx, y1 = int64_t(r.y1) + dy;
    if (x0 < INT32_MIN || y0 < INT32_MIN || x1 > INT32_MAX || y1 > INT32_MAX) {
        moved.Clear();
        return;
    }
    CRectI const rect(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                      static_cast<int32_t>(y1));
    moved.Allocate(rect, source.GetType(), source.GetOutsideValue());
    // Only a mask region has a byte per pixel to copy; for the other types the rectangle, type and
    // outside value say it all.
    if (source.GetType() == eRegionMask)
        std::memcpy(moved.GetMask(), source.GetMask(), source.GetMaskSize());
}

// Appends the path's vertices mapped by the matrix, kinds unchanged.
void AppendMapped(RUV::CPath const& path, RUV::CTransformMatrix const& m, RUV::CPath& target)
{
    RUV::CVertex v;
    for (int i = 0; i < path.GetCount(); ++i) {
        path.GetAt(i, v);
        double const x = m.a * v.x + m.c * v.y + m.e;
        double const y = m.b * v.x + m.d * v.y + m.f;
        target.Add(RUV::CVertex(x, y, v.kind));
    }
}

// Both ends of each range are included: 7887 and 7916 are in, 7917 is not. PaintText asks this
// just for substituted CID fonts whose ordering is "Japan1".
bool InTurnedRange(int cid) noexcept
{
    static constexpr int c_aRanges[][2] = {{7887, 7916},   {8720, 9353},   {12870, 13319},
                                           {16469, 16778}, {20961, 21070}};
    for (auto const& r : c_aRanges)
        if (cid >= r[0] && cid <= r[1])
            return true;
    return false;
}

// Anything that is not an integer is read as a real number, so strings have to be sorted out by
// the caller first, as PaintText does.
double NumberOf(PDF::CContentOperand const& operand) noexcept
{
    return operand.m_iKind == PDF::CScanner::eTokenInteger ? static_cast<double>(operand.m_iValue)
                                                          : operand.m_dValue;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Keys and sizes

std::string FontKey(PDF::CFont* pFont)
{
    // Fonts without a dictionary share this one key, and so one cache entry.
    if (!pFont || !RUV::IsObjectAddress(pFont->get()))
        return "FUnknown";
    PDF::CObjectPtr const& pDictionary = *pFont;
    int const nObject = pDictionary->GetObjNumber();
    // An indirect object is identified by its number alone, for example "F12", which spares
    // hashing its contents each time text is shown.
    if (nObject > 0) {
        std::string key("F");
        key.append(std::to_string(nObject));
        return key;
    }
    // A direct dictionary has no number to go by, so the key combines the base font name with a
    // hash of the contents. Two equal dictionaries get the same key and share one entry.
    std::u16string const base = ToU16(pFont->GetBaseFont());
    std::string key("D");
    key.append(base.empty() ? std::string("Unknown") : ToNarrow(base));
    key.push_back('/');
    PDF::CObjectHasher hasher;
    key += hasher.Hash(pDictionary);
    return key;
}

std::string FaceMapKey(std::string const& sFile, std::string const& sName)
{
    return sFile + "-" + sName;
}

// Covers the fields that PaintText sets in a key. A field that takes part in equality but is left
// out here would cost speed only; one hashed but not compared could make equal keys miss each
// other.
size_t CGlyphKeyHash::operator()(CGlyphKey const& k) const noexcept
{
    // Each field folded in by a multiply of the 64-bit golden ratio and a rotation.
    uint64_t h = 0;
    auto const add = [&h](uint64_t v) {
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    };
    // Two 32-bit fields share one step. The cast to unsigned keeps a negative value from spreading
    // its sign into the upper half, where the other field sits.
    add(static_cast<uint32_t>(k.nGlyph) | uint64_t(k.nPixelSize) << 32);
    add(static_cast<uint64_t>(k.xx));
    add(static_cast<uint64_t>(k.xy));
    add(static_cast<uint64_t>(k.yx));
    add(static_cast<uint64_t>(k.yy));
    add(static_cast<uint32_t>(k.nLoadFlags) | uint64_t(static_cast<uint32_t>(k.nRenderMode)) << 32);
    add(static_cast<uint32_t>(k.nPhase) | uint64_t(k.bTurned ? 1 : 0) << 32);
    return static_cast<size_t>(h);
}

// Holds the code and the linear part of the matrix but not the position, so the same glyph
// elsewhere on the page finds the same entry. %f writes six decimals; matrices that differ only
// beyond those share an entry.
std::string Type3GlyphKey(int nCode, double a, double b, double c, double d)
{
    // %f of a huge value is long: size the text by what it needs.
    int const n = std::snprintf(nullptr, 0, "G3,%d,%f,%f,%f,%f", nCode, a, b, c, d);
    // One byte more than the text, for the terminating zero that snprintf writes; the last resize
    // takes it off again. A negative result from snprintf is treated as length 0.
    std::string key(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    std::snprintf(key.data(), key.size(), "G3,%d,%f,%f,%f,%f", nCode, a, b, c, d);
    key.resize(static_cast<size_t>(std::max(n, 0)));
    return key;
}

CGlyphSize GetGlyphSize(double a, double b, double c, double d) noexcept
{
    CGlyphSize size;
    // The largest entry of the matrix is taken as the size, so after the division below no entry
    // is greater than about 1 in magnitude, save for what the rounding took off.
    double const m = std::max({std::fabs(a), std::fabs(b), std::fabs(c), std::fabs(d)});
    // Sizes past what any device shows, and NaN, draw nothing.
    if (!(m >= 0.5) || !(m < 1e7))
        return size;
    // The lower limit of 0.5 makes this at least 1, so the divisions below never divide by zero.
    size.nPixelSize = static_cast<unsigned>(std::lround(m));
    // The transform keeps what rounding took from the size, so glyphs come out at their
    // exact size, not at the nearest whole pixel size.
    double const n = size.nPixelSize;
    // These are 16.16 fixed-point factors. At a size of 12.4 the pixel size is 12 and xx is 12.4 /
    // 12 * 65536 = 67720, which brings the glyph back to 12.4.
    size.xx = static_cast<long>(a / n * 65536.0);
    // FreeType's xy is the share of y in the new x, which is c in a PDF matrix; yx is b. Swapping
    // them would turn rotated text the wrong way.
    size.xy = static_cast<long>(c / n * 65536.0);
    size.yx = static_cast<long>(b / n * 65536.0);
    size.yy = static_cast<long>(d / n * 65536.0);
    return size;
}

CGlyphOrigin PlaceGlyph(double x, double y, bool bAlongY, int nPhases) noexcept
{
    // Other values fall back to the full number of phases, so that the division by n in place()
    // comes out whole and the phase stays in range.
    if (nPhases != 1 && nPhases != 2)
        nPhases = c_nGlyphPhases;
    // Along the baseline to a phase, across it to a whole pixel (halves upward).
    auto const place = [](double v, int n, int32_t& pixel, int& phase) {
        // With two phases 3.3 becomes 6.6, rounded to 7: pixel 3, second phase, so the glyph
        // stands at 3.5. For -0.3 the rounded value is -1, giving pixel -1 and again the second
        // phase, which is -0.5.
        int32_t const q = RoundOrigin(v * n);
        // Floor division and its remainder: the phase counts from the pixel's lower edge.
        pixel = q >= 0 ? q / n : -((-q + n - 1) / n);
        phase = (q - pixel * n) * (c_nGlyphPhases / n);
    };
    CGlyphOrigin origin;
    // The direction across the baseline gets one phase, so all the glyphs of a level line are
    // rounded to whole pixels there and sit at the same height.
    place(x, bAlongY ? 1 : nPhases, origin.x, origin.nPhaseX);
    place(y, bAlongY ? nPhases : 1, origin.y, origin.nPhaseY);
    return origin;
}

// The phase is part of the glyph cache key, so each one can cost another bitmap per glyph. Large
// glyphs take more memory and show a fraction of a pixel less, hence two phases from 24 and whole
// pixels from 48.
int GlyphPhases(double dPixelSize) noexcept
{
    if (dPixelSize < 24.0)
        return c_nGlyphPhases;
    return dPixelSize < 48.0 ? 2 : 1;
}

int32_t RoundOrigin(double v) noexcept
{
    // Halves go up for both signs: 2.5 gives 3 and -2.5 gives -2, so spacing stays even across
    // zero.
    double const r = std::floor(v + 0.5);
    // Limited to half the integer range, which leaves room for adding glyph offsets later. The
    // comparison is written in the negative so that NaN also ends here instead of reaching the
    // cast.
    if (!(r > INT32_MIN / 2))
        return INT32_MIN / 2;
    if (!(r < INT32_MAX / 2))
        return INT32_MAX / 2;
    return static_cast<int32_t>(r);
}

// ---------------------------------------------------------------------------------------
// Fonts and glyphs

CGlyph::~CGlyph() = default;

CFont::CFont() = default;

// The face is closed in the body, while m_pLibrary is released after it as a member; the FreeType
// library is therefore still there for FT_Done_Face. Shared faces are left to the library.
CFont::~CFont()
{
    m_glyphs.Clear();
    m_faceGlyphs.clear();
    if (m_pFace && m_bFaceOwned)
        FT_Done_Face(m_pFace);
    m_pFace = nullptr;
}

CFont* CContentRenderer::CreateFont(PDF::CFont* pPdfFont)
{
    if (!pPdfFont || !m_pRenderer)
        return nullptr;
    CResources& cache = m_pRenderer->GetResources();
    std::string const key = FontKey(pPdfFont);
    // A font that was tried before and has no face gives null here, so its file is not searched
    // and opened again for each piece of text.
    if (auto* const pFound = dynamic_cast<CFont*>(cache.GetResource(key)))
        return pFound->m_pFace || pFound->m_bType3 ? pFound : nullptr;

    std::shared_ptr<CFreeTypeLibrary> pLibrary = GetLibrary(cache);
    auto* const pFont = new CFont;
    // Stored before anything is opened. The cache then owns the font on every way out below, and a
    // failure is remembered too.
    cache.AddResource(key, pFont);
    // Needed before any face is opened, because a face must not outlive the library that made it.
    pFont->m_pLibrary = pLibrary;
    pFont->m_pFont = pPdfFont;
    // Type 3 glyphs are content streams, so this font needs neither FreeType nor a table. The
    // Resources entry is kept for running those streams.
    if (pPdfFont->GetType() == PDF::CFont::eType3) {
        pFont->m_bType3 = true;
        if (RUV::IsObjectAddress(pPdfFont->get()))
            pFont->m_pResources = (*pPdfFont)->GetEntry("Resources");
        return pFont;
    }
    if (!pLibrary->m_library)
        return nullptr;
    CFreeTypeLibrary& library = *pLibrary;
    bool const bCID = pPdfFont->IsCID();

    PDF::CByteStreamPtr pStream;
    int const iKind = FontFileKind(pPdfFont, pStream);
    // The program is read into the font's own m_data because the face goes on reading from there.
    // Once it has been read the font counts as embedded, and no installed font is looked for even
    // if FreeType cannot open it.
    if (iKind != 0 && ReadAll(pStream.get(), pFont->m_data)) {
        pFont->m_bEmbedded = true;
        OpenFromMemory(*pFont, library, pFont->m_data.data(), pFont->m_data.size());
        FT_Face const face = pFont->m_pFace;
        // For a CID-keyed font outside an SFNT wrapper FreeType takes the CID itself as the glyph
        // number. No table is set then, and PaintText passes the CID on unchanged.
        bool const bCIDKeyedCFF = face && FT_IS_CID_KEYED(face) && !FT_IS_SFNT(face);
        if (bCID && !bCIDKeyedCFF && (iKind == 2 || iKind == 4 || (face && FT_IS_SFNT(face)))) {
            pFont->m_pTable = pPdfFont->GetToGIDMap();
            pFont->m_nTableCount = pFont->m_pTable ? pPdfFont->GetCIDCount() : 0;
        } else if (!bCID && (iKind == 2 || iKind == 4) && face && FT_IS_SFNT(face)) {
            pFont->m_pTable = pPdfFont->GetToGIDMap();
            pFont->m_nTableCount = pFont->m_pTable ? std::max(pPdfFont->GetCIDCount(), 0) : 0;
            // A simple font's table is read with any byte as index, so a shorter one is dropped
            // and BuildSimpleTable makes a full one instead.
            if (pFont->m_nTableCount < 256)
                pFont->m_pTable = nullptr;
        }
        if (!bCID && !pFont->m_pTable)
            BuildSimpleTable(*pFont);
        return pFont;
    }

    PDF::CLibrary* const pPdfLibrary = PDF::CLibrary::GetInstance();
    PDF::CInstalledFontCollection* const pFonts =
        pPdfLibrary ? pPdfLibrary->GetInstalledFontCollection() : nullptr;
    if (!pFonts)
        return nullptr;
    std::u16string searched;
    PDF::CInstalledFont* pInstalled = FindByName(pFonts, pPdfFont, searched);
    // An entry with neither a path nor data cannot be opened, so it counts as not found and the
    // nearest font gets its turn.
    if (pInstalled && pInstalled->Path.empty() && pInstalled->Data.empty())
        pInstalled = nullptr;
    if (!pInstalled) {
        int nFlags = 0;
        pInstalled = pFonts->GetNearestFont(pPdfFont, &library.m_collection, nFlags, nullptr, 0);
        if (!pInstalled || (pInstalled->Path.empty() && pInstalled->Data.empty()))
            return nullptr;
        // The nearest font was not found by name, so the last name tried must not get into the
        // face key.
        searched.clear();
    }
    pFont->m_bSubstituted = true;
    if (bCID) {
        PDF::IToUnicode* const pToUnicode = pPdfFont->GetToUnicode();
        // A CID font without Unicode values gives no way to find the substitute's own glyphs. With
        // the flag off, PaintText uses its CIDs directly as glyph indices.
        if (!pToUnicode || !pToUnicode->HasUnicodes())
            pFont->m_bSubstituted = false;
    }
    if (!pInstalled->Path.empty())
        OpenFromFile(*pFont, library, *pInstalled, ToNarrow(searched));
    else
        OpenFromMemory(*pFont, library, pInstalled->Data.data(), pInstalled->Data.size());
    if (!bCID) {
        if (SymbolicStandard(pPdfFont) != 0)
            BuildNameTable(*pFont);
        else
            BuildSimpleTable(*pFont);
    } else if (pFont->m_pFace && pFont->m_bSubstituted) {
        // PaintText looks up this font's glyphs by Unicode value at the time of painting, so the
        // matching charmap has to be current. No table is built for it.
        SelectCharmap(pFont->m_pFace, FT_ENCODING_UNICODE);
    }
    return pFont;
}

// ---------------------------------------------------------------------------------------
// Text painting

void CContentRenderer::PaintText(PDF::CResources& resources, PDFDOC::CGraphicsState const& pdfState,
                                 PDF::CContentOperand const* pOperands, int nOperands,
                                 PDF::CTransformMatrix const& textMatrix, PDFDOC::CTextParams const& textParams,
                                 PDFDOC::CPaint const& fill, PDFDOC::CPaint const& stroke,
                                 DOC::CStrokeShape const& shape, bool bClip, double,
                                 PDFDOC::CColorParams const& colorParams, double)
{
    if (!m_pRenderer || (m_pRenderer->GetParams().m_nSkippedContent & eSkipText))
        return;
    // With a horizontal scaling of zero the text has no width, and its matrix could not be
    // inverted.
    double const dTh = textParams.m_dHorizontalScaling;
    if (dTh == 0 || !pOperands || nOperands <= 0)
        return;
    PDF::CFont* const pPdfFont = textParams.m_pFont;
    CFont* const pFont = CreateFont(pPdfFont);
    if (!pFont)
        return;
    // Painting needs a target group, but clipping does not: a clip-only text goes on with both
    // flags false.
    bool const bFill = IsPresent(fill) && m_pTargetGroup;
    bool bStroke = IsPresent(stroke) && m_pTargetGroup;
    if (!IsPresent(fill) && !IsPresent(stroke) && !bClip)
        return;
    // Set before the layout, so the request for a clip stands even if no glyph adds an outline to
    // m_textClipPath.
    if (bClip)
        m_bTextClipPending = true;

    CRendererParams const& params = m_pRenderer->GetParams();
    // Not constant: when a hinted load fails, the loop below switches to unhinted loading for the
    // glyphs that follow as well.
    int nLoadFlags = params.m_bNoHinting ? FT_LOAD_NO_HINTING : 0;
    int const nRenderMode = params.m_bTextAntialiasing ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;

    PDF::CEncoding* const pEncoding = pPdfFont->GetEncoding();
    PDF::IToUnicode const* pUnicodes = nullptr;
    if (pEncoding && pEncoding->HasUnicodes())
        pUnicodes = pEncoding;
    else
        pUnicodes = pPdfFont->GetToUnicode();
    bool const bCID = pPdfFont->IsCID();
    bool const bVertical = pEncoding && pEncoding->IsVertical();
    double const dScale = pPdfFont->GetScale();
    double const* const pWidths = bCID ? nullptr : pPdfFont->GetWidths();
    bool const bType3 = pFont->m_bType3;
    bool const bEmbedded = pFont->m_bEmbedded;
    bool const bSubstituted = pFont->m_bSubstituted;
    char const* const szOrdering = bCID && pEncoding ? pEncoding->GetOrdering() : nullptr;
    bool const bJapan1 = bCID && bSubstituted && szOrdering && std::strcmp(szOrdering, "Japan1") == 0;
    FT_Face const face = pFont->m_pFace;

    double const dSize = textParams.m_dFontSize;
    double const dTc = textParams.m_dCharacterSpacing, dTw = textParams.m_dWordSpacing;

    // Layout from the PDF font's metrics alone.
    std::vector<CLaidGlyph> glyphs;
    double x = 0, y = 0;
    for (int i = 0; i < nOperands; ++i) {
        PDF::CContentOperand const& operand = pOperands[i];
        if (operand.m_iKind != PDF::CScanner::eTokenString) {
            // Numbers are thousandths of the font size and are subtracted: 250 at size 12 moves
            // the pen back by 3. Horizontal scaling applies to the x direction only.
            double const d = -NumberOf(operand) / 1000.0 * dSize;
            if (bVertical)
                y += d;
            else
                x += d * dTh;
            continue;
        }
        unsigned char const* const p = operand.m_String.GetData();
        size_t const n = p ? static_cast<size_t>(std::max(operand.m_String.GetLength(), 0)) : 0;
        if (!bCID) {
            for (size_t k = 0; k < n; ++k) {
                unsigned const c = p[k];
                // For a Type 3 font the code itself stays in the glyph field, and PaintType3Glyphs
                // finds the procedure's name from it.
                uint32_t gid = c;
                if (!bType3) {
                    if (pFont->m_pTable) {
                        gid = pFont->GetTableEntry(c);
                        // 0xFFFF in a table means no glyph; simple fonts show glyph 0 in its
                        // place.
                        if (gid == 0xFFFF)
                            gid = 0;
                    } else if (bSubstituted && face) {
                        unsigned const u = pUnicodes ? pUnicodes->GetUnicode32(static_cast<unsigned short>(c)) : 0;
                        // If the face lacks the character, a second try uses its canonical
                        // decomposition, provided that this is a different character.
                        gid = FT_Get_Char_Index(face, u);
                        if (!gid && u)
                            if (wchar_t const w = PDF::GetCanonicalDecomposition(static_cast<wchar_t>(u)); w && w != static_cast<wchar_t>(u))
                                gid = FT_Get_Char_Index(face, static_cast<FT_ULong>(w));
                    } else if (face) {
                        gid = FT_Get_Char_Index(face, c);
                    } else {
                        gid = 0;
                    }
                }
                glyphs.push_back({gid, x, y, false});
                // A width of 500 with a scale of 0.001 at size 12 gives 6. Without widths the pen
                // moves by the character and word spacing alone.
                double const w = (pWidths ? pWidths[c] : 0.0) * dScale * dSize;
                x += (w + dTc + (c == 32 ? dTw : 0.0)) * dTh;
            }
            continue;
        }
        // Without an encoding the bytes cannot be split into codes, so the string is skipped and
        // the pen stays where it is.
        if (!pEncoding)
            continue;
        for (size_t k = 0; k < n; ++k) {
            unsigned const c = p[k];
            // A code is tried as one byte first; a negative result or 0xFFFF means that it needs a
            // second byte.
            int cid = pEncoding->GetCID1(static_cast<unsigned short>(c));
            bool bSpace = c == 32;
            if (cid < 0 || cid == 0xFFFF) {
                // Word spacing belongs to the single-byte code 32 only, so a two-byte code that
                // starts with 0x20 does not get it.
                bSpace = false;
                // The bytes 0x81 0x40 form the code 0x8140. A lone byte at the end of the string
                // is completed with 0 rather than read past the end.
                unsigned short const code = static_cast<unsigned short>((c << 8) | (k + 1 < n ? p[k + 1] : 0));
                ++k;
                cid = pEncoding->GetCID2(code);
                if (cid < 0 || cid == 0xFFFF)
                    cid = 0;
            }
            uint32_t gid;
            if (pFont->m_pTable) {
                // A CID beyond the table's end is replaced by 0, which also changes the metrics
                // used below, as these are looked up by the same variable.
                if (cid >= pFont->m_nTableCount)
                    cid = 0;
                gid = pFont->GetTableEntry(static_cast<uint32_t>(cid));
            } else if (!bSubstituted) {
                gid = static_cast<uint32_t>(cid);
            } else {
                gid = face ? FT_Get_Char_Index(face, SingleUnit(pUnicodes, static_cast<unsigned>(cid))) : 0;
            }
            bool bDrawn = true;
            // An embedded font shows its own missing glyph. For other fonts that glyph belongs to
            // a different design, so nothing is drawn, but the pen still moves on by the CID's
            // width.
            if (gid == 0xFFFF) {
                if (bEmbedded)
                    gid = 0;
                else
                    bDrawn = false;
            }
            if (gid == 0 && !bEmbedded)
                bDrawn = false;
            // The offset for vertical writing moves just this glyph's origin. The pen position in
            // x and y stays untouched, or the offsets would add up from glyph to glyph.
            double ox = x, oy = y;
            if (bVertical) {
                if (PDF::CVerticalMetric const* pMetric = pPdfFont->GetW2(cid)) {
                    ox -= pMetric->m_dVx * dSize / 1000.0;
                    oy -= pMetric->m_dVy * dSize / 1000.0;
                }
            }
            if (bDrawn)
                glyphs.push_back({gid, ox, oy, bJapan1 && InTurnedRange(cid)});
            double const dWord = bSpace ? dTw : 0.0;
            if (bVertical)
                y += dTc + dWord + pPdfFont->GetW1(cid) * dSize / 1000.0;
            else
                x += (dTc + dWord + pPdfFont->GetW0(cid) * dSize / 1000.0) * dTh;
        }
    }
    if (glyphs.empty())
        return;

    CGraphicsState& current = m_stack.GetCurrent();
    RUV::CTransformMatrix const& ctm = current.m_ctm;
    // Two matrices are kept: M1 takes the laid-out pen positions to the device, and M, with the
    // font size and scaling added, shapes the glyph. The positions already contain size and
    // scaling, so using M for them would apply both twice.
    RUV::CTransformMatrix const M1 = Multiply(textMatrix, ctm);
    RUV::CTransformMatrix const T(dTh * dSize, 0, 0, dSize, 0, textParams.m_dTextRise);
    RUV::CTransformMatrix M = Multiply(T, M1);
    if (bType3) {
        PDF::CTransformMatrix fontMatrix;
        pPdfFont->GetFontMatrix(fontMatrix);
        // The procedure's coordinates pass through the font matrix first; the scaling by the font
        // size follows.
        M = Multiply(fontMatrix, M);
    }
    RUV::CTransformMatrix const linearCtm(ctm.a, ctm.b, ctm.c, ctm.d, 0, 0);
    // Glyph outlines come from FreeType in device orientation. They are taken back to user space
    // with this inverse, so that a stroke is widened before the CTM is applied and its width
    // follows a skewed or uneven CTM.
    RUV::CTransformMatrix inverseCtm = linearCtm;
    bool const bInvertible = inverseCtm.Invert();
    bool const bNeedOutline = (bStroke || bClip) && !bType3;

    // Comes before the test for a face, as Type 3 fonts have none.
    if (bType3) {
        PaintType3Glyphs(resources, pdfState, *pFont, glyphs.data(), glyphs.size(), M, M1, textParams.m_dTextRise,
                         fill, colorParams);
        return;
    }
    if (!face)
        return;

    CGlyphSize operation = GetGlyphSize(M.a, M.b, M.c, M.d);
    if (operation.nPixelSize == 0)
        return;
    bool const bHuge = operation.nPixelSize > c_nMaxBitmapGlyphSize;
    // Beyond the limit the outline is loaded at the largest permitted size, and the difference is
    // made up by dOutlineScale: a glyph of twice the limit is scaled by 2.
    unsigned const nLoadSize = std::min(operation.nPixelSize, c_nMaxOutlineGlyphSize);
    // Outlines loaded at a smaller size are scaled up to the operation's.
    double const dOutlineScale = static_cast<double>(operation.nPixelSize) / nLoadSize;
    // Without antialiasing a stroke no wider than two pixel radii is left out when the text is
    // filled as well, so that the thin line does not thicken the letters.
    if (bStroke && bFill && !params.m_bTextAntialiasing && !(shape.m_dLineWidth > 2 * current.m_dPixelRadius))
        bStroke = false;

    // Unhinted glyphs are loaded at c_nGlyphOversampling times the size and brought down by
    // the transform: FreeType rounds the scaled outline to 1/64 of a pixel before it
    // transforms it and rounds again, and at the larger size the first rounding all but
    // vanishes. Hinting works at the pixel size itself; huge glyphs keep their own scaling.
    unsigned const nOversampling = (nLoadFlags & FT_LOAD_NO_HINTING) && !bHuge ? c_nGlyphOversampling : 1;
    auto const down = [nOversampling](long v) {
        // The transform shrinks by the same factor by which the loaded size is multiplied below,
        // so the two cancel out and the glyph keeps its size.
        return static_cast<long>(std::lround(static_cast<double>(v) / nOversampling));
    };
    // The transform with the sub-pixel phase of the glyph's origin as FreeType's delta
    // (26.6), so the glyph is drawn where it stands to a quarter of a pixel.
    auto const setTransform = [&](CGlyphSize const& s, CGlyphOrigin const& origin) {
        FT_Matrix matrix;
        matrix.xx = down(s.xx);
        matrix.xy = down(s.xy);
        matrix.yx = down(s.yx);
        matrix.yy = down(s.yy);
        FT_Vector delta;
        // FreeType's delta is in 1/64 of a pixel, so one phase step is 64 / c_nGlyphPhases units.
        delta.x = origin.nPhaseX * (64 / c_nGlyphPhases);
        delta.y = origin.nPhaseY * (64 / c_nGlyphPhases);
        FT_Set_Transform(face, &matrix, &delta);
    };
    // A face can be shared by several fonts and sizes, so the size is set anew for each operation
    // before any glyph is loaded.
    FT_Set_Pixel_Sizes(face, nLoadSize * nOversampling, nLoadSize * nOversampling);
    // The square root of the determinant is the glyph's mean scale, independent of rotation: a
    // matrix that scales by 12 both ways gives 12 at any angle.
    int const nPhases = GlyphPhases(std::sqrt(std::fabs(M.a * M.d - M.b * M.c)));
    int const nFontObject = FontObjectNumber(pPdfFont);

    for (CLaidGlyph const& laid : glyphs) {
        CGlyphSize glyphSize = operation;
        double dShift = 0;
        if (laid.bTurned) {
            // Maps (x, y) to (1 - y, 1 - x) in glyph units. Just the linear part of the product is
            // used for the shape; the place is corrected by dShift below, which is added to both
            // device coordinates.
            RUV::CTransformMatrix const R(0, -1, -1, 0, 1, 1);
            RUV::CTransformMatrix const Mt = Multiply(R, M);
            double const s = std::max({std::fabs(Mt.a), std::fabs(Mt.b), std::fabs(Mt.c), std::fabs(Mt.d)});
            if (s > 0) {
                glyphSize.xx = static_cast<long>(Mt.a / s * 65536.0);
                glyphSize.xy = static_cast<long>(Mt.c / s * 65536.0);
                glyphSize.yx = static_cast<long>(Mt.b / s * 65536.0);
                glyphSize.yy = static_cast<long>(Mt.d / s * 65536.0);
            }
            dShift = 0.85 * s;
        }
        double const tx = laid.x, ty = laid.y + textParams.m_dTextRise;
        double const dx = M1.a * tx + M1.c * ty + M1.e + dShift;
        double const dy = M1.b * tx + M1.d * ty + M1.f + dShift;
        // The baseline runs along device y when the glyph's x axis does.
        CGlyphOrigin origin = PlaceGlyph(dx, dy, std::fabs(M1.b) > std::fabs(M1.a), nPhases);
        if (nLoadSize != operation.nPixelSize) {
            // Outlines loaded smaller and scaled up would scale the phase too: whole pixels.
            origin.x = RoundOrigin(dx);
            origin.y = RoundOrigin(dy);
            origin.nPhaseX = origin.nPhaseY = 0;
        }
        // Joins the two phases into one number for the key: different pairs give different
        // numbers, as the x phase is less than c_nGlyphPhases.
        int const nPhase = origin.nPhaseX + c_nGlyphPhases * origin.nPhaseY;

        // Huge glyphs are neither cached nor rendered as bitmaps.
        CGlyph scratch;
        // A huge glyph uses this local object, which starts empty and is gone after the turn of
        // the loop; its outline is therefore loaded each time.
        CGlyph* pGlyph = &scratch;
        if (!bHuge) {
            // The key has to name whatever changes the bitmap: glyph, size, transform, load and
            // render modes, phase and turning. The whole-pixel position stays out, so one bitmap
            // serves the glyph everywhere on the page.
            CGlyphKey const key{static_cast<int32_t>(laid.nGlyph),
                                operation.nPixelSize,
                                glyphSize.xx,
                                glyphSize.xy,
                                glyphSize.yx,
                                glyphSize.yy,
                                nLoadFlags,
                                nRenderMode,
                                nPhase,
                                laid.bTurned};
            // The map holds pointers, so the glyph object itself stays in place when the map
            // grows.
            std::unique_ptr<CGlyph>& pSlot = pFont->m_faceGlyphs[key];
            if (!pSlot)
                pSlot = std::make_unique<CGlyph>();
            pGlyph = pSlot.get();
        }
        bool const bOutline = bNeedOutline || bHuge;
        // A glyph whose coverage and outline are cached already needs no load; a blank one
        // (a space) draws nothing at all.
        if (pGlyph->m_bBlank)
            continue;
        // Coverage and outline are made separately, when first asked for. A glyph that was filled
        // before and is now also stroked is loaded again for its outline.
        bool const bLoad = bHuge || (bFill && pGlyph->m_coverage.GetType() == eRegionEmpty) ||
                           (bOutline && pGlyph->m_outline.GetCount() == 0);
        // Done once per cached glyph, and before the load because the check uses the same glyph
        // slot.
        if (bLoad && !pGlyph->m_bNestingChecked) {
            if (!CompositeNestingBounded(face, laid.nGlyph)) {
                RUV_LOG_ERROR("Glyph {:d} of font obj {:d} nests its composites too deep.",
                              static_cast<int>(laid.nGlyph), nFontObject);
                pGlyph->m_bBlank = true;
                continue;
            }
            pGlyph->m_bNestingChecked = true;
        }
        if (bLoad)
            setTransform(glyphSize, origin);
        // Bitmaps stored in the font are refused, since the transform and the outline conversion
        // work on outlines.
        FT_Error error = bLoad ? FT_Load_Glyph(face, laid.nGlyph, nLoadFlags | FT_LOAD_NO_BITMAP) : 0;
        // Some glyph programs fail under hinting, so the glyph is tried once more without it. The
        // oversampling factor was fixed earlier and stays the same, so the size and the transform
        // still match.
        if (error && nLoadFlags == 0 && bLoad) {
            error = FT_Load_Glyph(face, laid.nGlyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
            if (!error)
                nLoadFlags = FT_LOAD_NO_HINTING;
        }
        if (error) {
            RUV_LOG_ERROR("Error {:d} loading glyph {:d} (flags {:d}) of font obj {:d}.", ErrorCode(error),
                          static_cast<int>(laid.nGlyph), nLoadFlags, nFontObject);
            // The glyph is skipped but not marked blank, so a later use tries to load it again.
            continue;
        }
        // Must come before FT_Render_Glyph, which turns the slot's outline into a bitmap. With a
        // CTM that cannot be inverted the outline stays empty, and nothing is stroked or clipped.
        if (bLoad && bOutline && pGlyph->m_outline.GetCount() == 0 && bInvertible)
            ConvertOutline(face->glyph, inverseCtm, dOutlineScale, pGlyph->m_outline);
        if (bFill && !bHuge && pGlyph->m_coverage.GetType() == eRegionEmpty) {
            error = FT_Render_Glyph(face->glyph, static_cast<FT_Render_Mode>(nRenderMode));
            if (error) {
                RUV_LOG_ERROR("Error {:d} rendering glyph {:d} of font obj {:d}.", ErrorCode(error),
                              static_cast<int>(laid.nGlyph), nFontObject);
                continue;
            }
            if (!BitmapToRegion(face->glyph, pGlyph->m_coverage)) {
                // Remembered, so that further spaces are passed over without a load.
                pGlyph->m_bBlank = !bHuge;
                continue;
            }
        }

        int32_t const ix = origin.x;
        int32_t const iy = origin.y;
        // The linear part of the CTM undoes the inverse that was applied to the outline, and the
        // translation is the glyph's rounded origin instead of the CTM's own.
        RUV::CTransformMatrix const toDevice(ctm.a, ctm.b, ctm.c, ctm.d, ix, iy);

        if (bFill) {
            CRegion region;
            if (!bHuge) {
                // Works on a copy, because the cached coverage stays relative to the origin for
                // the next use.
                MoveRegion(pGlyph->m_coverage, ix, iy, region);
                region.Intersect(current.m_clip);
            } else if (pGlyph->m_outline.GetCount() > 0) {
                RUV::CPath device;
                AppendMapped(pGlyph->m_outline, toDevice, device);
                // An identity matrix, as the path has already been mapped to device space.
                m_fillProcessor.SetParameters(RUV::CTransformMatrix(), 1.0, 1.0, false);
                CPolygons polygons(true);
                m_fillProcessor.Process(device, polygons);
                // Contours of a glyph may overlap.
                m_pConverter->SetOverlapsOnce(true, false);
                CoverageInClip(polygons, ePDFFillNonZero, region);
                // The converter is used for other paths too, so the setting is taken back right
                // after the glyph.
                m_pConverter->SetOverlapsOnce(false);
            }
            PaintRegion(region, fill, colorParams);
        }
        if (bStroke && pGlyph->m_outline.GetCount() > 0) {
            // The stroke is made from the user-space outline with the state's matrix applied in
            // the process, so the line width is in user units.
            CGraphicsState strokeState;
            strokeState.m_ctm = toDevice;
            strokeState.UpdatePixelRadius();
            m_strokeProcessor.SetParameters(strokeState, shape, 1.0);
            CPolygons polygons(true);
            m_strokeProcessor.Process(pGlyph->m_outline, polygons);
            CRegion region;
            // A glyph's stroked outline covers itself at its joins, as any stroke does.
            m_pConverter->SetOverlapsOnce(true);
            CoverageInClip(polygons, ePDFFillNonZero, region);
            m_pConverter->SetOverlapsOnce(false);
            PaintRegion(region, stroke, colorParams);
        }
        if (bClip && pGlyph->m_outline.GetCount() > 0)
            AppendMapped(pGlyph->m_outline, toDevice, m_textClipPath);
    }
}

void CContentRenderer::PaintType3Glyphs(PDF::CResources& resources, PDFDOC::CGraphicsState const& pdfState,
                                        CFont& font, CLaidGlyph const* glyphs, size_t nGlyphs,
                                        RUV::CTransformMatrix const& M, RUV::CTransformMatrix const& M1,
                                        double dRise, PDFDOC::CPaint const& fill,
                                        PDFDOC::CColorParams const& colorParams)
{
    // Type 3 glyphs are painted with the fill paint alone, so without it, or without a target,
    // there is nothing to do.
    if (!IsPresent(fill) || !m_pTargetGroup)
        return;
    PDF::CFont* const pPdfFont = font.m_pFont;
    PDF::CEncoding* const pEncoding = pPdfFont->GetEncoding();
    // The font's own Resources are used if they are a dictionary, else those of the content that
    // shows the text.
    PDF::CObjectPtr const pResources =
        RUV::IsObjectAddress(font.m_pResources.get()) && font.m_pResources->IsDictionary()
            ? font.m_pResources
            : static_cast<PDF::CObjectPtr const&>(resources);
    CGraphicsState& current = m_stack.GetCurrent();
    // The text's fill paint as both paints of the glyph's content.
    PDFDOC::CGraphicsState glyphPdfState(pdfState);
    // Both paints are replaced in a copy, so the caller's state is unaffected and strokes inside
    // the glyph also take the text's colour.
    glyphPdfState.m_Fill = fill;
    glyphPdfState.m_Stroke = fill;

    for (size_t i = 0; i < nGlyphs; ++i) {
        CLaidGlyph const& laid = glyphs[i];
        // The translation is not part of the key, as coverage is kept relative to the origin and
        // moved into place for each use.
        std::string const key = Type3GlyphKey(static_cast<int>(laid.nGlyph), M.a, M.b, M.c, M.d);
        auto* pGlyph = dynamic_cast<CGlyph*>(font.m_glyphs.GetResource(key));
        if (!pGlyph) {
            pGlyph = new CGlyph;
            font.m_glyphs.AddResource(key, pGlyph);
        }
        // A procedure that shows its own glyph again draws nothing the second time.
        if (pGlyph->m_bRendering)
            continue;
        double const tx = laid.x, ty = laid.y + dRise;
        // Rounded to whole pixels in both directions; unlike the FreeType glyphs, these have no
        // phases.
        int32_t const ix = RoundOrigin(M1.a * tx + M1.c * ty + M1.e);
        int32_t const iy = RoundOrigin(M1.b * tx + M1.d * ty + M1.f);

        if (!pGlyph->m_bProcedureRead) {
            // Set before the reading, so a missing or invalid procedure is looked up once; from
            // then on the glyph draws nothing.
            pGlyph->m_bProcedureRead = true;
            char const* const szName = pEncoding ? pEncoding->Decode(static_cast<int>(laid.nGlyph)) : nullptr;
            RUV::IBasicStream<unsigned char>* const pProcedure = szName ? pPdfFont->GetCharProc(szName) : nullptr;
            if (!pProcedure || !pProcedure->IsValid())
                continue;
            bool bColoured = true;
            double dWidth = 0;
            RUV::CRect box;
            // The parser tells whether the procedure declares its glyph coloured and gives its
            // box. If it fails, the glyph counts as coloured and is run as ordinary content.
            PDFDOC::CCharProcTypeParser parser(m_pDocument, pProcedure);
            if (!parser.ParseContent(bColoured, dWidth, box, 0))
                bColoured = true;
            pGlyph->m_pGlyphProcedure = pProcedure;
            if (!bColoured) {
                // Uncoloured: rendered once into coverage, within its box, when the box is of
                // a sensible size; a larger one is drawn as content each time, uncoloured.
                RUV::CTransformMatrix const glyphMatrix(M.a, M.b, M.c, M.d, 0, 0);
                // The box is measured in device pixels, as that is the size of the coverage to be
                // kept; the same glyph may be small at one text size and too large at another.
                RUV::CRect deviceBox = box;
                glyphMatrix.Transform(deviceBox);
                bool const bSmall = std::fabs(deviceBox.right - deviceBox.left) <= c_nMaxType3CoverageSize &&
                                    std::fabs(deviceBox.top - deviceBox.bottom) <= c_nMaxType3CoverageSize;
                if (bSmall && CanNest()) {
                    // Marks the glyph as busy for this scope and puts the old value back on each
                    // way out. The check at the top of the loop then stops a procedure that shows
                    // its own glyph.
                    RUV::CRestore<bool> const busy(pGlyph->m_bRendering, true);
                    CGraphicsState shapeState;
                    shapeState.m_ctm = glyphMatrix;
                    shapeState.UpdatePixelRadius();
                    shapeState.m_bUncolored = true;
                    RUV::CPath path;
                    path.Rectangle(box);
                    m_fillProcessor.SetParameters(shapeState, 1.0, false);
                    CPolygons polygons(true);
                    m_fillProcessor.Process(path, polygons);
                    CRegion clip;
                    // The bounds of 2 to the 28th on either side serve as a practically open area,
                    // so the glyph's box alone limits the clip.
                    Coverage(polygons, ePDFFillNonZero,
                             CRectI(-(1 << 28), -(1 << 28), 1 << 28, 1 << 28), clip);
                    shapeState.m_clip = clip;
                    if (!clip.GetRect().IsEmpty()) {
                        PDF::CColorSpace const* const pGray = m_pDocument->CreateColorSpace(0);
                        // The shape is drawn in a group of its own on the gray colour space with a
                        // fresh state, because only its coverage counts; the text's colour is
                        // applied when that coverage is painted.
                        CGroup group(true, false, m_pPageRenderer, nullptr, pGray, pResources, pProcedure);
                        group.SetNesting(GetNesting() + 1);
                        PDFDOC::CGraphicsState blackState(m_pDocument);
                        group.RenderContent(&blackState, shapeState, clip.GetRect());
                        group.GetSurface().ConvertToRegion(pGlyph->m_coverage);
                    }
                    // From here the coverage stands for the glyph and the procedure is not run
                    // again. If the box or the result is empty, the glyph has neither, and the
                    // test further down skips it.
                    pGlyph->m_pGlyphProcedure = PDF::CByteStreamPtr();
                } else {
                    // Taken for boxes that are too large and also when nesting is exhausted. The
                    // procedure is kept, and the flag makes each later drawing an uncoloured one.
                    pGlyph->m_bShape = true;
                }
            }
        }
        if (pGlyph->m_coverage.GetType() != eRegionEmpty) {
            CRegion region;
            MoveRegion(pGlyph->m_coverage, ix, iy, region);
            region.Intersect(current.m_clip);
            PaintRegion(region, fill, colorParams);
            continue;
        }
        // The nesting limit also ends chains of different glyphs that show one another, each level
        // counting one more than the last.
        if (!pGlyph->m_pGlyphProcedure || !CanNest())
            continue;
        // A coloured glyph (or a shape too large to keep) drawn as content.
        RUV::CRestore<bool> const busy(pGlyph->m_bRendering, true);
        // A copy of the current state, so the clip carries over to the glyph while changes made by
        // its content do not come back.
        CGraphicsState glyphState = current;
        glyphState.m_ctm = RUV::CTransformMatrix(M.a, M.b, M.c, M.d, ix, iy);
        glyphState.UpdatePixelRadius();
        if (pGlyph->m_bShape)
            glyphState.m_bUncolored = true;
        // The glyph's content is drawn straight into the same target group as the text, by a
        // separate renderer with its own state stack.
        CContentRenderer renderer(m_pPageRenderer, m_pTargetGroup, pResources, pGlyph->m_pGlyphProcedure.get());
        renderer.SetNesting(GetNesting() + 1);
        renderer.RenderContent(&glyphPdfState, glyphState, glyphState.m_clip.GetRect());
    }
}

} // namespace RENDOC
