// Fonts made from font programs: the cache keys, the decision of font kind, embedding
// and subsetting, the descriptor and widths, code-page files and the CID-keyed branch,
// checked in memory and, for fonts complete at creation, against poppler and mupdf.
#include "pdfcreator_testutil.h"
#include "vorlex_test_records.h"

#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/creator/pdfcreatorcompoundfont.h>
#include <rudadu/font/pdfcompoundfont.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/font/pdfinstalledfonts.h>

#include <duzuru/system/ruvfilestream.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace pdfcreatortest;
using PDF::CFont;
using PDF::CObjectPtr;

std::string const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string const kType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
std::string const kCFF = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
std::string const kThai = "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf";
std::string const kCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Reads the whole file, so an empty or unreadable font counts as missing just like an absent one.
bool Have(std::string const& path)
{
    return !vorlex_test::ReadFile(path).empty();
}

// A symbolic TrueType font: DejaVu Sans with only a (3,0) cmap in the symbol area, made
// once per run by fontTools; empty when it cannot be made.
std::string SymbolicFont()
{
    // The static local runs the lambda on the first call only, and later calls reuse its result. A
    // failure is remembered as well: the empty path stays for the rest of the run.
    static std::string const path = [] {
        std::string const out = vorlex_test::ScratchPath("symbolic.ttf");
        std::string const script = vorlex_test::ScratchPath("symbolic.py");
        // Each printable ASCII character c that the font has is moved to 0xF000 + c, so "A" at
        // 0x41 is found at 0xF041 only. Replacing the table list drops the ordinary Unicode cmaps,
        // which would otherwise still make the font look nonsymbolic.
        vorlex_test::WriteFile(script,
                               "import sys\nfrom fontTools.ttLib import TTFont\n"
                               "from fontTools.ttLib.tables._c_m_a_p import cmap_format_4\n"
                               "f=TTFont(sys.argv[1])\nbest=f.getBestCmap()\nt=cmap_format_4(4)\n"
                               "t.platformID=3\nt.platEncID=0\nt.language=0\n"
                               "t.cmap={0xF000+c:best[c] for c in range(0x20,0x7F) if c in best}\n"
                               "f['cmap'].tables=[t]\nf.save(sys.argv[2])\n");
        // Starts as a failure, so the path is returned only after the script has reported exit
        // status 0.
        int status = 1;
        RunCommand("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(kDejaVu) + " " + ShellQuote(out) +
                       " 2>&1",
                   &status);
        return status == 0 ? out : std::string();
    }();
    return path;
}

PDF::CByteStreamPtr Open(std::string const& path)
{
    return PDF::CByteStreamPtr(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
}

// Makes a font from a file through the stream overload. A null szName is passed on as null, not as
// an empty string, while a given name is converted into a local buffer that lives until the call
// returns. The local stream handle ends here as well, so a font that needs its program later has
// to hold it by itself.
CFont* Make(CNewDocument<>& doc, std::string const& path, char const* szEncoding, bool bSubset, bool bEmbed,
            char16_t const* szName = nullptr)
{
    PDF::CByteStreamPtr const p = Open(path);
    vorlex_test::U16 name = szName ? vorlex_test::U(szName) : vorlex_test::U16();
    return doc.creator.CreateEmbeddedFont(p.get(), szName ? name.c_str() : nullptr, szEncoding, bSubset, bEmbed);
}

// A null font gives an empty pointer, which Has and NameOf accept; Descendant and Descriptor need
// a real dictionary.
CObjectPtr Dict(CFont* pFont)
{
    return pFont ? static_cast<CObjectPtr const&>(*pFont) : CObjectPtr();
}

// Gives "" for a missing object, a missing key and a value without a name alike. DecisionTable
// builds on this: an entry that is present but yields "" is taken for a stream.
std::string NameOf(CObjectPtr const& p, char const* szKey)
{
    CObjectPtr const v = RUV::IsObjectAddress(p.get()) ? p->GetEntry(szKey) : CObjectPtr();
    char const* sz = RUV::IsObjectAddress(v.get()) ? v->GetName() : nullptr;
    return sz ? sz : "";
}

// An entry holding the null object counts as absent, in line with PDF, where a null value means
// the same as no entry.
bool Has(CObjectPtr const& p, char const* szKey)
{
    CObjectPtr const v = RUV::IsObjectAddress(p.get()) ? p->GetEntry(szKey) : CObjectPtr();
    return RUV::IsObjectAddress(v.get()) && v->GetType() != PDF::CObject::eNull;
}

// The font passed in must be a Type0 font: the result of DescendantFonts is used without a check.
// The array's first element is the CID font.
CObjectPtr Descendant(CObjectPtr const& pType0)
{
    return pType0->GetEntry("DescendantFonts")->GetAt(0);
}

// A CID-keyed font keeps its descriptor on the descendant and a simple font on its own dictionary,
// so callers can ask for it without knowing the kind.
CObjectPtr Descriptor(CObjectPtr const& pFont)
{
    CObjectPtr const p = Has(pFont, "DescendantFonts") ? Descendant(pFont) : pFont;
    return p->GetEntry("FontDescriptor");
}

// Shows the lines with the font on the document's page, one line each.
void ShowLines(CNewDocument<>& doc, CFont* pFont, std::vector<std::u16string> const& lines, bool bUnicode = true)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream());
    CObjectPtr const pResources(new PDF::CDictionaryObject());
    {
        // The generator gets the same resource dictionary that later becomes the page's Resources,
        // so the font name used in the content can be resolved there. The inner block ends the
        // generator before the stream is read back.
        PDF::CContentGeneratorEx gen(&doc.creator, pResources, pStream.get());
        gen.SetFont(pFont);
        gen.SetFontSize(14);
        gen.BeginText();
        // The offset is relative to the previous line start: the first line begins at (40, 740),
        // the second at (40, 716), the third at (40, 692).
        gen.MoveToNextLine(40, 740);
        for (std::u16string const& line : lines) {
            vorlex_test::U16 const text = vorlex_test::U(line.c_str());
            // With bUnicode true the text is given as Unicode values; with false the units are
            // character codes, as CodePageFiles needs.
            EXPECT_TRUE(gen.ShowTextEx(text.c_str(), nullptr, -1, bUnicode));
            gen.MoveToNextLine(0, -24);
        }
        gen.EndText();
        gen.EndStream();
    }
    // Generating the content left the position at the end, so the stream is rewound before Encode
    // reads it.
    pStream->Seek(0);
    CObjectPtr const pContents = doc.creator.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pContents->Encode(pStream.get(), "FlateDecode", CObjectPtr());
    // The page the document began with gives way to one that shows the text.
    PDF::CFile* pFile = doc.creator.GetFile();
    CObjectPtr const pRoot = doc.creator.GetCatalog()->GetEntry("Pages");
    CObjectPtr const pPage = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pPage->AddEntry("Type", CObjectPtr(new PDF::CNameObject("Page")));
    // The new page points up to the existing Pages node, and that node's Kids and Count are
    // replaced below. Links in both directions and the count must agree for the page tree to be
    // valid.
    pPage->AddEntry("Parent", pRoot);
    CObjectPtr const pBox(new PDF::CArrayObject());
    for (int n : {0, 0, 612, 792})
        pBox->Add(CObjectPtr(new PDF::CIntegerObject(n)));
    pPage->AddEntry("MediaBox", pBox);
    pPage->AddEntry("Contents", pContents);
    pPage->AddEntry("Resources", pResources);
    CObjectPtr const pKids(new PDF::CArrayObject());
    pKids->Add(pPage);
    pRoot->AddEntry("Kids", pKids);
    pRoot->AddEntry("Count", CObjectPtr(new PDF::CIntegerObject(1)));
}

// The peers differ in the line ends, spaces and form feeds they put around text, so both sides of
// a comparison go through here: "Hello World\n\f" becomes "HelloWorld". Working byte by byte is
// fine for UTF-8, whose multi-byte sequences contain no ASCII bytes.
std::string Squeeze(std::string const& text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\f' && c != '\t')
            out += c;
    return out;
}

std::string Utf8(std::u16string const& s)
{
    vorlex_test::U16 const u = vorlex_test::U(s.c_str());
    return vorlex_test::Utf8(u.c_str());
}

// pdffonts, pdftotext and mutool come on top of what HavePeers asks for. A test that compares
// extracted text skips when one is missing.
bool HaveAllPeers()
{
    return HavePeers() && vorlex_test::HaveTool("pdffonts") && vorlex_test::HaveTool("pdftotext") &&
           vorlex_test::HaveTool("mutool");
}

// One row of pdffonts for the first font: type, embedded, subset, ToUnicode.
std::string PopplerFont(std::string const& path)
{
    std::string const out = RunCommand("pdffonts " + ShellQuote(path) + " 2>&1");
    // Finds the end of the dashed line under the column heads. Without dashes the inner find gives
    // npos, and so does the outer one; the whole output is then returned and appears in the failed
    // comparison.
    size_t const at = out.find("\n", out.find("-----"));
    if (at == std::string::npos)
        return out;
    std::string const row = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    // name type [encoding] emb sub uni object ID: the columns are split by spaces.
    std::vector<std::string> cols;
    size_t i = 0;
    // Splits at runs of spaces. The test j > i keeps trailing spaces from adding an empty column.
    while (i < row.size()) {
        while (i < row.size() && row[i] == ' ')
            ++i;
        size_t j = i;
        while (j < row.size() && row[j] != ' ')
            ++j;
        if (j > i)
            cols.push_back(row.substr(i, j - i));
        i = j;
    }
    if (cols.size() < 7)
        return row;
    // The type may contain spaces, so the fixed columns are counted from the end: emb, sub, uni
    // and the two numbers of the object ID are the last five, with the encoding before them. For
    // "DejaVuSans CID TrueType Identity-H yes no yes 7 0", n is 9, columns 1 and 2 form "CID
    // TrueType", and column 4 is emb.
    size_t const n = cols.size();
    std::string type;
    for (size_t k = 1; k + 6 < n; ++k)
        type += (type.empty() ? "" : " ") + cols[k];
    return type + " emb=" + cols[n - 5] + " sub=" + cols[n - 4] + " uni=" + cols[n - 3];
}

// One font request together with what the peers should report. A null szFace means no name is
// passed; the font collection rows give one to pick the face. The last two fields are the
// PopplerFont summary and the kind printed by mutool info.
struct SPeerCase {
    char const* szName;
    std::string path;
    char16_t const* szFace;
    char const* szEncoding;
    bool bEmbed;
    std::vector<std::u16string> lines;
    char const* szPoppler;
    char const* szMupdfKind;
};

TEST(CreatorEmbeddedFont, CompleteFontsShowTheirTextInPeers)
{
    if (!HaveAllPeers())
        GTEST_SKIP() << "qpdf, poppler utils, mupdf or /usr/bin/python3 missing";
    // No row asks for a subset: such fonts are finished only when the document is, and this table
    // covers fonts that are complete as soon as they are made.
    std::vector<SPeerCase> const cases = {
        {"latin cyrillic greek symbols, Identity-H embedded", kDejaVu, nullptr, "Identity-H", true,
         {u"Hello World", u"\u041F\u0440\u0438\u0432\u0435\u0442", u"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1",
          u"\u2211\u2192\u221E"},
         "CID TrueType emb=yes sub=no uni=yes", "Type0"},
        {"thai, Identity-H embedded", kThai, nullptr, "Identity-H", true, {u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35"},
         "CID TrueType emb=yes sub=no uni=yes", "Type0"},
        {"latin, Type 1 embedded", kType1, nullptr, "WinAnsiEncoding", true, {u"Hello World"},
         "Type 1 emb=yes sub=no uni=no", "Type1"},
        {"latin, CFF simple embedded", kCFF, nullptr, "WinAnsiEncoding", true, {u"Hello World"},
         "Type 1C emb=yes sub=no uni=no", "Type1"},
        {"latin, CFF Identity-H embedded", kCFF, nullptr, "Identity-H", true, {u"Hello World"},
         "CID Type 0C emb=yes sub=no uni=yes", "Type0"},
        {"latin, TrueType not embedded", kDejaVu, nullptr, "WinAnsiEncoding", false, {u"Hello World"},
         "TrueType emb=no sub=no uni=no", "TrueType"},
        {"CJK, UniJIS-UCS2-H embedded TrueType", kDejaVu, nullptr, "UniJIS-UCS2-H", true, {u"Hello World"},
         "CID TrueType emb=yes sub=no uni=no", "Type0"},
        {"japanese, UniJIS-UCS2-H embedded", kCJK, u"NotoSansCJKjp-Regular", "UniJIS-UCS2-H", true,
         {u"\u65E5\u672C\u8A9E\u306E\u6587\u5B57"}, "CID Type 0C emb=yes sub=no uni=no", "Type0"},
        // Characters whose glyphs no Kangxi radical shares: the program's map from glyphs to
        // Unicode gives such a glyph the radical's value.
        {"japanese, Identity-H embedded", kCJK, u"NotoSansCJKjp-Regular", "Identity-H", true,
         {u"\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8"}, "CID Type 0C emb=yes sub=no uni=yes", "Type0"},
        {"japanese, UniJIS-UCS2-H not embedded", kCJK, u"NotoSansCJKjp-Regular", "UniJIS-UCS2-H", false,
         {u"\u65E5\u672C\u8A9E\u306E\u6587\u5B57"}, "CID Type 0 emb=no sub=no uni=no", "Type0"},
    };
    for (SPeerCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        // A missing font file is a failure, not a skip, and the remaining rows still run.
        if (!Have(c.path)) {
            ADD_FAILURE() << "fixture missing: " << c.path;
            continue;
        }
        // A fresh document for each row keeps the creator's font cache from carrying a font over
        // to the next request.
        CNewDocument<> doc;
        CFont* const pFont = Make(doc, c.path, c.szEncoding, false, c.bEmbed, c.szFace);
        ASSERT_NE(pFont, nullptr);
        // Zero registered fonts means nothing is left to finish later, so the dictionaries already
        // are what the peers will read.
        EXPECT_EQ(doc.creator.RegisteredFonts(), 0u);
        ShowLines(doc, pFont, c.lines);
        // The address difference is the row's index, so the files are embed-0.pdf, embed-1.pdf and
        // so on, and rows do not overwrite each other.
        std::string const path = doc.Write(std::string("embed-") + std::to_string(&c - cases.data()) + ".pdf");
        ExpectClean(path);
        EXPECT_EQ(PopplerFont(path), c.szPoppler);
        std::string const info = RunCommand("mutool info -F " + ShellQuote(path) + " 2>&1");
        // The tab before the kind and the quote after it make the match exact, so "Type1" could
        // not be satisfied by a longer kind that merely contains it.
        EXPECT_NE(info.find(std::string(":\t") + c.szMupdfKind + " '"), std::string::npos) << info;
        // The lines are joined without separators, which is enough because Squeeze removes the
        // line breaks from the peers' output.
        std::string expected;
        for (std::u16string const& line : c.lines)
            expected += Utf8(line);
        // Text through the ToUnicode map (or the CMap's collection), as both peers read it.
        std::string const poppler = RunCommand("pdftotext -raw " + ShellQuote(path) + " - 2>/dev/null");
        std::string const mupdf = RunCommand("mutool draw -q -F txt -o - " + ShellQuote(path) + " 2>/dev/null");
        EXPECT_EQ(Squeeze(poppler), Squeeze(expected)) << poppler;
        EXPECT_EQ(Squeeze(mupdf), Squeeze(expected)) << mupdf;
    }
}

// What the decision table makes of each kind of request, read from the dictionaries the
// factory wrote.
TEST(CreatorEmbeddedFont, DecisionTable)
{
    // One request and the expected shape of its dictionaries. An empty string in the later fields
    // stands for an entry that must be absent, so each row also tests what is not written.
    struct SCase {
        char const* szName;
        std::string path;
        char const* szEncoding;
        bool bSubset;
        bool bEmbed;
        char const* szSubtype;     // of the font, then of the descendant
        char const* szDescendant;  // "" for a simple font
        char const* szFontFile;    // "" when not embedded
        bool bRegistered;
        char const* szCIDToGIDMap; // "", "Identity" or "stream"
        bool bToUnicode;
    };
    // The rows show that bEmbed and bSubset are requests, not guarantees. Identity-H over TrueType
    // with both false is still embedded and registered as a subset, and a Type 1 program stays
    // simple even when a CMap is named.
    std::vector<SCase> const cases = {
        {"nonsymbolic TrueType, not embedded", kDejaVu, "WinAnsiEncoding", false, false, "TrueType", "", "", false, "",
         false},
        {"nonsymbolic TrueType, not embedded, subset", kDejaVu, "WinAnsiEncoding", true, false, "TrueType", "", "",
         true, "", false},
        {"symbolic TrueType without bEmbed becomes Identity-H", SymbolicFont(), "WinAnsiEncoding", false, false, "Type0",
         "CIDFontType2", "FontFile2", true, "Identity", false},
        {"symbolic TrueType embedded stays simple", SymbolicFont(), "WinAnsiEncoding", false, true, "TrueType", "",
         "FontFile2", false, "", false},
        {"Type 1 embedded, not subset", kType1, "WinAnsiEncoding", false, true, "Type1", "", "FontFile", false, "",
         false},
        {"Type 1 with a CMap stays simple", kType1, "Identity-H", false, true, "Type1", "", "FontFile", false, "",
         false},
        {"CFF with Identity-H becomes CID-keyed", kCFF, "Identity-H", false, true, "Type0", "CIDFontType0",
         "FontFile3", false, "", true},
        {"CFF with WinAnsiEncoding stays simple", kCFF, "WinAnsiEncoding", false, true, "Type1", "", "FontFile3",
         false, "", false},
        {"TrueType Identity-H embedded", kDejaVu, "Identity-H", false, true, "Type0", "CIDFontType2", "FontFile2",
         false, "Identity", true},
        {"TrueType Identity-V embedded", kDejaVu, "Identity-V", false, true, "Type0", "CIDFontType2", "FontFile2",
         false, "Identity", true},
        {"TrueType Identity-H subset: no ToUnicode yet", kDejaVu, "Identity-H", true, true, "Type0", "CIDFontType2",
         "FontFile2", true, "Identity", false},
        {"TrueType Identity-H without bEmbed is embedded and subset", kDejaVu, "Identity-H", false, false, "Type0",
         "CIDFontType2", "FontFile2", true, "Identity", false},
        {"TrueType with a CJK CMap, not embedded", kDejaVu, "UniJIS-UCS2-H", true, false, "Type0", "CIDFontType2",
         "", false, "", false},
        {"TrueType with a CJK CMap, embedded", kDejaVu, "UniJIS-UCS2-H", false, true, "Type0", "CIDFontType2",
         "FontFile2", false, "stream", false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        // SymbolicFont returns an empty path when the font could not be made, so that case is
        // reported in the same way as a missing file.
        if (c.path.empty() || !Have(c.path)) {
            ADD_FAILURE() << "fixture missing: " << c.path;
            continue;
        }
        CNewDocument<> doc;
        CFont* const pFont = Make(doc, c.path, c.szEncoding, c.bSubset, c.bEmbed);
        ASSERT_NE(pFont, nullptr);
        CObjectPtr const pDict = Dict(pFont);
        EXPECT_EQ(NameOf(pDict, "Subtype"), c.szSubtype);
        bool const bCID = *c.szDescendant != 0;
        EXPECT_EQ(pFont->IsCID(), bCID);
        // DW, W and CIDToGIDMap belong to the CID font, so the checks look at the descendant for
        // Type0 fonts and at the font itself otherwise.
        CObjectPtr const pTarget = bCID ? Descendant(pDict) : pDict;
        if (bCID) {
            EXPECT_EQ(NameOf(pTarget, "Subtype"), c.szDescendant);
            EXPECT_TRUE(Has(pTarget, "DW"));
            EXPECT_TRUE(Has(pTarget, "W"));
            EXPECT_FALSE(Has(Descriptor(pDict), "MissingWidth"));
            // Reduces three states to one string: no entry gives "", a name gives that name, and
            // an entry without a name gives "stream".
            std::string const map = Has(pTarget, "CIDToGIDMap")
                                        ? (NameOf(pTarget, "CIDToGIDMap").empty() ? "stream"
                                                                                   : NameOf(pTarget, "CIDToGIDMap"))
                                        : "";
            EXPECT_EQ(map, c.szCIDToGIDMap);
        } else {
            // Simple fonts list a width for each code from 0 to 255, so an index into Widths is
            // the character code itself; WidthsAgreeWithTheProgram relies on that.
            EXPECT_EQ(pDict->GetEntry("Widths")->GetSize(), 256);
            EXPECT_EQ(pDict->GetEntry("FirstChar")->GetIntegerValue(), 0);
            EXPECT_EQ(pDict->GetEntry("LastChar")->GetIntegerValue(), 255);
        }
        CObjectPtr const pDescriptor = Descriptor(pDict);
        // All three keys are tried for each row: the expected one must exist and the other two
        // must not. For a row with "" none may exist.
        for (char const* szKey : {"FontFile", "FontFile2", "FontFile3"})
            EXPECT_EQ(Has(pDescriptor, szKey), std::string(szKey) == c.szFontFile) << szKey;
        // Registration and the lock go together: a font waiting to be finished has its dictionary
        // locked, and a finished one is in neither state.
        EXPECT_EQ(doc.creator.RegisteredFonts(), c.bRegistered ? 1u : 0u);
        EXPECT_EQ(pDict->IsLocked(), c.bRegistered);
        EXPECT_EQ(Has(pDict, "ToUnicode"), c.bToUnicode);
        if (*c.szFontFile)
            EXPECT_NE(pFont->GetFontFile(), nullptr);
        else
            EXPECT_EQ(pFont->GetFontFile(), nullptr);
    }
}

TEST(CreatorEmbeddedFont, SameRequestSameFontAndFlagsMakeNewOnes)
{
    CNewDocument<> doc;
    CFont* const pFont = Make(doc, kDejaVu, "WinAnsiEncoding", false, false);
    ASSERT_NE(pFont, nullptr);
    // A new object serves as a probe for the next free number. If the repeated request creates
    // nothing, the probe after it gets exactly before + 1; one extra object made by the request
    // would push it higher.
    int const before = doc.creator.GetFile()->CreateObject(0, 0, 9)->GetObjNumber();
    EXPECT_EQ(Make(doc, kDejaVu, "WinAnsiEncoding", false, false), pFont);
    EXPECT_EQ(doc.creator.GetFile()->CreateObject(0, 0, 9)->GetObjNumber(), before + 1);
    // Changing just one of the two flags must lead to another font, so both have to be part of the
    // cache key.
    CFont* const pSubset = Make(doc, kDejaVu, "WinAnsiEncoding", true, false);
    CFont* const pEmbedded = Make(doc, kDejaVu, "WinAnsiEncoding", false, true);
    EXPECT_NE(pSubset, pFont);
    EXPECT_NE(pEmbedded, pFont);
    EXPECT_NE(pEmbedded, pSubset);
    // Two non-embedded fonts of one program share the descriptor; embedded ones do not.
    EXPECT_EQ(Descriptor(Dict(pSubset)).get(), Descriptor(Dict(pFont)).get());
    EXPECT_NE(Descriptor(Dict(pEmbedded)).get(), Descriptor(Dict(pFont)).get());
    CFont* const pEmbedded2 = Make(doc, kDejaVu, "Identity-H", false, true);
    EXPECT_NE(Descriptor(Dict(pEmbedded2)).get(), Descriptor(Dict(pEmbedded)).get());
}

TEST(CreatorEmbeddedFont, LongNamesKeepWholeKeys)
{
    // A name beyond 255 characters: keys cut there would lose the flags and make the
    // embedded and non-embedded requests meet in one font.
    std::u16string name(300, u'x');
    CNewDocument<> doc;
    // The two requests differ in bEmbed alone, so a shared result could only come from a key that
    // lost its flags.
    CFont* const pA = Make(doc, kDejaVu, "WinAnsiEncoding", false, false, name.c_str());
    CFont* const pB = Make(doc, kDejaVu, "WinAnsiEncoding", false, true, name.c_str());
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(pB, nullptr);
    EXPECT_NE(pA, pB);
    EXPECT_TRUE(Has(Descriptor(Dict(pB)), "FontFile2"));
    EXPECT_FALSE(Has(Descriptor(Dict(pA)), "FontFile2"));
}

// An installed font is cached under two keys, one from its path and one from its name as used for
// streams. The test reaches the same font through each of them.
TEST(CreatorEmbeddedFont, InstalledFontFoundByBothKeys)
{
    CNewDocument<> doc;
    PDF::CInstalledFont installed;
    installed.Path = kDejaVu;
    installed.FontName = u"DejaVuSans";
    CFont* const pFont = doc.creator.CreateEmbeddedFont(&installed, "WinAnsiEncoding", true, false);
    ASSERT_NE(pFont, nullptr);
    // Found again without opening the file.
    installed.Path = "/nonexistent/font.ttf";
    EXPECT_EQ(doc.creator.CreateEmbeddedFont(&installed, "WinAnsiEncoding", true, false), pFont);
    // A different bSubset must miss the cached entry, even though path and name are the same.
    EXPECT_NE(doc.creator.CreateEmbeddedFont(&installed, "WinAnsiEncoding", false, false), pFont);
    // And by the key of the stream form with the same name.
    EXPECT_EQ(Make(doc, kDejaVu, "WinAnsiEncoding", true, false, u"DejaVuSans"), pFont);
}

TEST(CreatorEmbeddedFont, BadInputGivesNullAndTheMessage)
{
    CNewDocument<> doc;
    // The cast selects the stream overload; a bare nullptr would fit the overload for installed
    // fonts equally well.
    EXPECT_EQ(doc.creator.CreateEmbeddedFont(static_cast<RUV::IBasicStream<unsigned char>*>(nullptr), nullptr,
                                             "WinAnsiEncoding", true, true),
              nullptr);
    std::string const garbage = "not a font at all, just some bytes";
    PDF::CByteStreamPtr const p(new RUV::CMemoryStream());
    p->Write(reinterpret_cast<unsigned char const*>(garbage.data()), garbage.size());
    EXPECT_EQ(doc.creator.CreateEmbeddedFont(p.get(), nullptr, "Identity-H", true, true), nullptr);
    // For bytes that are not a font, null alone is not enough: the document's handler must have
    // received the message. The failed request must also leave nothing registered for finishing.
    EXPECT_TRUE(doc.handler.Has(0x8A1A0001u)) << doc.handler.Dump();
    EXPECT_EQ(doc.creator.RegisteredFonts(), 0u);
}

// Widths: plus 0.5 and truncated; MissingWidth from glyph 0; W only in the first-CID and
// widths form, checked against fontTools' advances.
TEST(CreatorEmbeddedFont, WidthsAgreeWithTheProgram)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 missing";
    // Prints two lines: the scaled advance of each glyph in glyph order, then the glyph number of
    // "A". With 2048 units per em an advance of 1228 gives 599.6, plus 0.5 is 600.1, truncated to
    // 600.
    std::string const script =
        "import sys\nfrom fontTools.ttLib import TTFont\nf=TTFont(sys.argv[1])\nu=f['head'].unitsPerEm\n"
        "m=f['hmtx'].metrics\no=f.getGlyphOrder()\ncm=f.getBestCmap()\n"
        "print(' '.join(str(int(m[g][0]*1000.0/u+0.5)) for g in o))\n"
        "print(f.getGlyphID(cm[0x41]))\n";
    std::string const path = vorlex_test::ScratchPath("widths.py");
    vorlex_test::WriteFile(path, script);
    std::string const out = RunCommand("/usr/bin/python3 " + ShellQuote(path) + " " + ShellQuote(kDejaVu));
    std::vector<int> widths;
    size_t at = 0;
    std::string const first = out.substr(0, out.find('\n'));
    // atoi stops at the space after a number, and the search then moves to the start of the next
    // one. The last number has no space after it, which ends the loop.
    while (at < first.size()) {
        widths.push_back(std::atoi(first.c_str() + at));
        at = first.find(' ', at);
        if (at == std::string::npos)
            break;
        ++at;
    }
    int const nGlyphA = std::atoi(out.c_str() + out.find('\n') + 1);
    // Guards the indexing below: when fontTools fails, the output holds too few numbers and the
    // test stops here with that output shown.
    ASSERT_GT(widths.size(), 100u) << out;

    CNewDocument<> doc;
    CObjectPtr const pSimple = Dict(Make(doc, kDejaVu, "WinAnsiEncoding", false, false));
    EXPECT_EQ(Descriptor(pSimple)->GetEntry("MissingWidth")->GetIntegerValue(), widths[0]);
    // Code 0x41 is "A" in WinAnsiEncoding, so its width must equal the advance of the glyph the
    // program's cmap gives for that letter.
    EXPECT_EQ(pSimple->GetEntry("Widths")->GetAt(0x41)->GetIntegerValue(), widths[static_cast<size_t>(nGlyphA)]);

    CObjectPtr const pCID = Descendant(Dict(Make(doc, kDejaVu, "Identity-H", false, true)));
    int const nDW = pCID->GetEntry("DW")->GetIntegerValue();
    EXPECT_EQ(nDW, widths[0]);
    // Rebuilds the full width list the way a reader does: each CID starts with DW, and the runs in
    // W then overwrite the exceptions. Under Identity-H the CID is the glyph number, so the result
    // can be compared with the program's list directly.
    std::vector<int> fromW(widths.size(), nDW);
    CObjectPtr const pW = pCID->GetEntry("W");
    ASSERT_EQ(pW->GetSize() % 2, 0);
    // The entries come in pairs, a first CID and an array. With [36 [684 686]], CID 36 is 684 wide
    // and CID 37 is 686. The other form PDF allows, first, last and width, takes three elements
    // and would fail the checks on size and type.
    for (int i = 0; i < pW->GetSize(); i += 2) {
        int const nFirst = pW->GetAt(i)->GetIntegerValue();
        CObjectPtr const pRun = pW->GetAt(i + 1);
        ASSERT_EQ(pRun->GetType(), PDF::CObject::eArray);
        for (int k = 0; k < pRun->GetSize(); ++k) {
            // A width equal to DW must not be listed, since the default already covers it. A run
            // therefore ends wherever a glyph of default width comes.
            EXPECT_NE(pRun->GetAt(k)->GetIntegerValue(), nDW);
            fromW[static_cast<size_t>(nFirst + k)] = pRun->GetAt(k)->GetIntegerValue();
        }
    }
    EXPECT_EQ(fromW, widths);
}

// The CIDs of a CJK CMap reach the embedded TrueType program's glyphs through the map
// stream: CID 34 of Adobe-Japan1 is "A".
TEST(CreatorEmbeddedFont, CJKCMapWithEmbeddedTrueTypeWritesTheGlyphMap)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 missing";
    std::string const glyph = RunCommand(
        "/usr/bin/python3 -c \"import sys;from fontTools.ttLib import TTFont;f=TTFont(sys.argv[1]);"
        "print(f.getGlyphID(f.getBestCmap()[0x41]))\" " +
        ShellQuote(kDejaVu));
    CNewDocument<> doc;
    // The CMap assigns CIDs of a character collection, which are not this program's glyph numbers.
    // An embedded TrueType font therefore needs a stream that translates them, instead of the name
    // Identity.
    CObjectPtr const pCID = Descendant(Dict(Make(doc, kDejaVu, "UniJIS-UCS2-H", false, true)));
    CObjectPtr const pMap = pCID->GetEntry("CIDToGIDMap");
    EXPECT_TRUE(NameOf(pCID, "CIDToGIDMap").empty());
    PDF::CByteStreamPtr const pDecoded = pMap->GetDecodedStream();
    ASSERT_TRUE(pDecoded.IsValid());
    std::vector<unsigned char> bytes;
    unsigned char buf[4096];
    // Read returns an unsigned count. Zero ends the loop, and so does a value larger than the
    // buffer, which could not be a number of bytes placed in it.
    for (uint64_t n; (n = pDecoded->Read(buf, sizeof buf)) > 0 && n <= sizeof buf;)
        bytes.insert(bytes.end(), buf, buf + n);
    // Makes sure the entry for CID 34 exists before it is read: it takes bytes 68 and 69, so more
    // than 70 are asked for.
    ASSERT_GT(bytes.size(), 2u * 35);
    EXPECT_EQ(bytes.size() % 2, 0u);
    // Each CID has two bytes with the high one first, so 0x00 0x24 at offset 68 would mean glyph
    // 36.
    EXPECT_EQ(bytes[2 * 34] * 256 + bytes[2 * 34 + 1], std::atoi(glyph.c_str()));
    // CID 0 stays unmapped.
    EXPECT_EQ(bytes[0] * 256 + bytes[1], 0);
}

// Code-page files: bare names in the code-page folder only; what the lines do to the
// glyph names, and the text peers read through them.
TEST(CreatorEmbeddedFont, CodePageFiles)
{
    if (!HaveAllPeers())
        GTEST_SKIP() << "qpdf, poppler utils, mupdf or /usr/bin/python3 missing";
    // The Differences array uses the program's own glyph names, so the names for U+0411 and U+0412
    // are asked from the font instead of being written into the test.
    std::string const names = RunCommand(
        "/usr/bin/python3 -c \"import sys;from fontTools.ttLib import TTFont;f=TTFont(sys.argv[1]);"
        "c=f.getBestCmap();print(c[0x411]+' '+c[0x412])\" " +
        ShellQuote(kDejaVu));
    std::string const be = names.substr(0, names.find(' '));
    std::string const ve = names.substr(names.find(' ') + 1, names.find('\n') - names.find(' ') - 1);
    std::string const folder = vorlex_test::NewScratchFolder("codepages");
    // Each line tries one rule. Code 0x41 already has that meaning in the base encoding, 0x100 is
    // no single-byte code, and the comment and "garbage" are not pairs; none of these leaves a
    // trace. 0xE123 becomes .notdef, and the last two lines give Cyrillic letters at neighbouring
    // codes.
    vorlex_test::WriteFile(folder + "/cp-test_1.txt", "# a test code page\n0x41 0x0041\n0x80 0xE123\n0x100 0x0042\n"
                                                      "garbage\n0xC0 0x0411\n0xC1 0x0412\n");
    vorlex_test::WriteFile(folder + "/outside.txt", "0xC0 0x0411\n");
    // The folder is read from the environment, so this has to be set before the fonts are made. It
    // is removed again below, so that tests running later in this process do not see it.
    setenv("VORLEX_CODEPAGE_DIR", folder.c_str(), 1);

    CNewDocument<> doc;
    CFont* const pFont = Make(doc, kDejaVu, "cp-test_1", false, false);
    ASSERT_NE(pFont, nullptr);
    CObjectPtr const pEncoding = Dict(pFont)->GetEntry("Encoding");
    EXPECT_EQ(NameOf(pEncoding, "Type"), "Encoding");
    EXPECT_EQ(NameOf(pEncoding, "BaseEncoding"), "WinAnsiEncoding");
    CObjectPtr const pDifferences = pEncoding->GetEntry("Differences");
    std::string differences;
    for (int i = 0; i < pDifferences->GetSize(); ++i) {
        CObjectPtr const p = pDifferences->GetAt(i);
        differences += (i ? " " : "") + (p->GetType() == PDF::CObject::eInteger
                                              ? std::to_string(p->GetIntegerValue())
                                              : "/" + std::string(p->GetName()));
    }
    // 128 is code 0x80. 192 is 0xC0, and 0xC1 needs no number of its own, because in a Differences
    // array each further name belongs to the next code.
    EXPECT_EQ(differences, "128 /.notdef 192 /" + be + " /" + ve);

    // Anything but a bare name is refused with the message, and the font has WinAnsi.
    for (char const* szEncoding : {"../codepages/outside", "sub/outside", ".outside", "missing", "cp test"}) {
        SCOPED_TRACE(szEncoding);
        // The capture is made anew for each name, so comparing with a list of one message also
        // proves that it is logged exactly once.
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::warn);
        testing::internal::CaptureStderr();
        CFont* const pOther = Make(doc, kDejaVu, szEncoding, false, false);
        std::string const err = testing::internal::GetCapturedStderr();
        ASSERT_NE(pOther, nullptr);
        // Said in the log, not on the console.
        EXPECT_EQ(err, "");
        EXPECT_EQ(log.Messages(), std::vector<std::string>{std::string("Cannot open codepage file ") + szEncoding + "."});
        EXPECT_EQ(NameOf(Dict(pOther), "Encoding"), "WinAnsiEncoding");
    }
    unsetenv("VORLEX_CODEPAGE_DIR");

    // The codes as they are: the peers read the text from the glyph names.
    ShowLines(doc, pFont, {u"AB \u00C0\u00C1"}, false);
    std::u16string const text = u"AB \u0411\u0412";
    std::string const path = doc.Write("codepage.pdf");
    ExpectClean(path);
    // There is no ToUnicode map, so the peers can only get the Cyrillic text from the names in
    // Differences.
    EXPECT_EQ(PopplerFont(path), "TrueType emb=no sub=no uni=no");
    EXPECT_EQ(Squeeze(RunCommand("pdftotext -raw " + ShellQuote(path) + " - 2>/dev/null")), Squeeze(Utf8(text)));
    EXPECT_EQ(Squeeze(RunCommand("mutool draw -q -F txt -o - " + ShellQuote(path) + " 2>/dev/null")),
              Squeeze(Utf8(text)));
}

// Subset fonts are left to FinalizeDocument: registered with their dictionaries locked,
// and the document they are in stays readable however far finishing has come.
TEST(CreatorEmbeddedFont, SubsetFontsAreRegisteredForFinishing)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    CNewDocument<> doc;
    // One simple and one CID-keyed subset, so both kinds go through registration and finishing.
    // Only the second is used on the page; the first is finished without having shown text.
    CFont* const pSimple = Make(doc, kDejaVu, "WinAnsiEncoding", true, true);
    CFont* const pCID = Make(doc, kDejaVu, "Identity-H", true, true);
    ASSERT_NE(pSimple, nullptr);
    ASSERT_NE(pCID, nullptr);
    EXPECT_EQ(doc.creator.RegisteredFonts(), 2u);
    EXPECT_TRUE(Dict(pSimple)->IsLocked());
    EXPECT_TRUE(Dict(pCID)->IsLocked());
    // The program waits in the font file.
    ASSERT_NE(pSimple->GetFontFile(), nullptr);
    // The font file must still hold the program at this point, because subsetting can start only
    // when the characters in use are known.
    EXPECT_NE(pSimple->GetFontFile()->GetFontProgram(false), nullptr);
    EXPECT_NE(pCID->GetFontFile()->GetFontProgram(false), nullptr);
    ShowLines(doc, pCID, {u"Subset"});
    std::string const path = doc.Write("subset.pdf");
    // Writing finishes the document, which empties the registry and the font map. Entries left
    // behind would mean fonts that were not finished.
    EXPECT_EQ(doc.creator.RegisteredFonts(), 0u);
    EXPECT_EQ(doc.creator.MappedFonts(), 0);
    ExpectClean(path);
}

// The ToUnicode map written with a non-subset identity font: the glyphs' Unicode values
// in the ranges of the shared writer, the name "?" where PDFDocEncoding has no byte.
TEST(CreatorEmbeddedFont, IdentityFontToUnicodeAtCreation)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 missing";
    std::string const script = vorlex_test::ScratchPath("renamed.py");
    std::string const renamed = vorlex_test::ScratchPath("renamed.ttf");
    // Gives the font a PostScript name, name ID 6, containing U+4E00. The doubled backslash leaves
    // the escape for Python to interpret. The name is then written in two ways: the map's text has
    // "?" in that place, while the BaseFont name keeps the character.
    vorlex_test::WriteFile(script, "import sys\nfrom fontTools.ttLib import TTFont\nf=TTFont(sys.argv[1])\n"
                                   "n=f['name']\nn.removeNames(nameID=6)\nn.setName('Sample\\u4e00Name',6,3,1,0x409)\n"
                                   "f.save(sys.argv[2])\n"
                                   "cm=f.getBestCmap()\nprint(f.getGlyphID(cm[0x41]))\n");
    std::string const out = RunCommand("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(kDejaVu) + " " +
                                       ShellQuote(renamed));
    int const nGlyphA = std::atoi(out.c_str());
    // Glyph 0 is .notdef, and atoi also gives 0 when the script printed no number, so a positive
    // value proves that the renamed font was made and has an "A".
    ASSERT_GT(nGlyphA, 0) << out;
    CNewDocument<> doc;
    CFont* const pFont = Make(doc, renamed, "Identity-H", false, true);
    ASSERT_NE(pFont, nullptr);
    CObjectPtr const pToUnicode = Dict(pFont)->GetEntry("ToUnicode");
    PDF::CByteStreamPtr const pDecoded = pToUnicode->GetDecodedStream();
    ASSERT_TRUE(pDecoded.IsValid());
    std::string text;
    unsigned char buf[4096];
    for (uint64_t n; (n = pDecoded->Read(buf, sizeof buf)) > 0 && n <= sizeof buf;)
        text.append(reinterpret_cast<char const*>(buf), static_cast<size_t>(n));
    EXPECT_NE(text.find("/CIDSystemInfo << /Registry (Sample?Name) /Ordering (UCS) /Supplement 0 >> def\n"
                        "/CMapName /Sample?Name def\n"),
              std::string::npos)
        << text.substr(0, 300);
    char line[64];
    // The simple case first: a range holding only this glyph, such as <0024> <0024> <0041> for
    // glyph 36.
    std::snprintf(line, sizeof line, "<%04X> <%04X> <0041>\n", nGlyphA, nGlyphA);
    // "A" opens or continues a range; its glyph's value is found through the range.
    bool bFound = text.find(line) != std::string::npos;
    // Otherwise the lines are scanned for the range that contains the glyph. With <0020> <0030>
    // <003D>, glyph 0x24 is 4 past the start, and 0x3D + 4 gives 0x41. A line with fewer than
    // three hex values, such as a codespace range, is passed over.
    for (size_t at = 0; !bFound && (at = text.find('\n', at)) != std::string::npos; ++at) {
        unsigned a = 0, b = 0, u = 0;
        if (std::sscanf(text.c_str() + at + 1, "<%4X> <%4X> <%4X>", &a, &b, &u) == 3)
            bFound = a <= unsigned(nGlyphA) && unsigned(nGlyphA) <= b && u + (nGlyphA - a) == 0x41 && (a >> 8) == (b >> 8);
    }
    EXPECT_TRUE(bFound);
    // No range crosses a block of 256 glyphs and no block holds more than 100.
    int nInBlock = 0;
    // A line that is not a triple, such as the operator closing a block, sets the count back to 0,
    // so the limit of 100 applies to each block and not to the whole map.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
        unsigned a = 0, b = 0, u = 0;
        if (std::sscanf(text.c_str() + at + 1, "<%4X> <%4X> <%4X>", &a, &b, &u) == 3) {
            EXPECT_EQ(a >> 8, b >> 8);
            EXPECT_LE(++nInBlock, 100);
        } else {
            nInBlock = 0;
        }
    }
    // The name object holds the base font as UTF-8.
    EXPECT_EQ(NameOf(Dict(pFont), "BaseFont"), "Sample\xE4\xB8\x80Name-Identity-H");
}

// The seam through which the creator's compound font is made: asked for the wrapped case
// only (simple, non-symbolic, non-embedded TrueType), with code page 1252, the stream and
// the program, which it takes.
class CCompoundRecorder : public PDF::CCompoundFont {
public:
    explicit CCompoundRecorder(PDF::CFontProgram* pProgram) : m_pProgram(pProgram) {}
    // Deleting the program here makes the recorder its owner, as the seam expects of a compound
    // font. The creator must not delete it as well after handing it over.
    ~CCompoundRecorder() override { delete m_pProgram; }
    CFont* GetFont(int) override { return nullptr; }
    PDF::CFontProgram* m_pProgram;
};

class CSeamCreator : public PDF::CCreator {
public:
    using PDF::CCreator::CCreator;
    // Replaces the factory method, so no real compound font is made. It checks the arguments,
    // notes the code page and attaches the recorder to the font, which the test later sees through
    // GetCompoundFont.
    PDF::CCompoundFont* CreateCompoundFont(CFont* pFont, int nCodePage, RUV::IBasicStream<unsigned char>* pStream,
                                           unsigned short const*, PDF::CFontProgram* pProgram, bool bFlag) override
    {
        asked.push_back(nCodePage);
        EXPECT_TRUE(RUV::IsObjectAddress(pStream));
        EXPECT_NE(pProgram, nullptr);
        EXPECT_TRUE(bFlag);
        auto* pCompound = new CCompoundRecorder(pProgram);
        pFont->SetCompoundFont(pCompound);
        return pCompound;
    }
    // One code page per call, in call order, so the list's length also tells how often the seam
    // was used.
    std::vector<int> asked;
};

TEST(CreatorEmbeddedFont, CompoundFontSeamForWrappedTrueType)
{
    CNewDocument<CTestCreator<CSeamCreator>> doc;
    // Does the work of Make for this document, whose type differs because of its creator; Make
    // accepts only the default CNewDocument.
    auto const make = [&](std::string const& path, char const* szEncoding, bool bEmbed) {
        PDF::CByteStreamPtr const p = Open(path);
        return doc.creator.CreateEmbeddedFont(p.get(), nullptr, szEncoding, false, bEmbed);
    };
    CFont* const pWrapped = make(kDejaVu, "WinAnsiEncoding", false);
    ASSERT_NE(pWrapped, nullptr);
    EXPECT_EQ(doc.creator.asked, std::vector<int>{1252});
    EXPECT_NE(pWrapped->GetCompoundFont(), nullptr);
    // Embedded, CID-keyed and Type 1 fonts are not wrapped.
    EXPECT_NE(make(kDejaVu, "WinAnsiEncoding", true), nullptr);
    EXPECT_NE(make(kDejaVu, "Identity-H", true), nullptr);
    EXPECT_NE(make(kType1, "WinAnsiEncoding", false), nullptr);
    // Still the single entry from the first font, so none of the three requests above reached the
    // seam.
    EXPECT_EQ(doc.creator.asked, std::vector<int>{1252});
    // The creator's own compound font wraps the font, under code page 1252.
    CNewDocument<> plain;
    CFont* const pWrappedByCreator = Make(plain, kDejaVu, "WinAnsiEncoding", false, false);
    ASSERT_NE(pWrappedByCreator, nullptr);
    // The cast gives null both when there is no compound font and when it is of another class, so
    // the assertion below covers both.
    auto* const pCompound = dynamic_cast<PDF::CCreatorCompoundFont*>(pWrappedByCreator->GetCompoundFont());
    ASSERT_NE(pCompound, nullptr);
    EXPECT_EQ(pCompound->GetMainFont(), pWrappedByCreator);
    EXPECT_EQ(pWrappedByCreator->GetCompoundKey(), 1252);
}

// A CJK CMap over a program whose cmap maps nothing: the message and no font.
TEST(CreatorEmbeddedFont, CJKCMapWithoutUnicodeRangesGivesNull)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 missing";
    std::string const script = vorlex_test::ScratchPath("macroman.py");
    std::string const font = vorlex_test::ScratchPath("macroman.ttf");
    // Leaves a single (3,1) table without entries: the font is still readable, but no Unicode
    // value leads to a glyph, so the glyph map for the CJK CIDs cannot be built.
    vorlex_test::WriteFile(script, "import sys\nfrom fontTools.ttLib import TTFont\n"
                                   "from fontTools.ttLib.tables._c_m_a_p import cmap_format_4\n"
                                   "f=TTFont(sys.argv[1])\nt=cmap_format_4(4)\n"
                                   "t.platformID=3\nt.platEncID=1\nt.language=0\nt.cmap={}\n"
                                   "f['cmap'].tables=[t]\nf.save(sys.argv[2])\n");
    int status = 1;
    RunCommand("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(kDejaVu) + " " + ShellQuote(font), &status);
    ASSERT_EQ(status, 0);
    // The capture has to exist before the font is requested, or the message would be missed. The
    // name in that message comes from the program, since no name is passed to Make.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    CNewDocument<> doc;
    EXPECT_EQ(Make(doc, font, "UniJIS-UCS2-H", false, true), nullptr);
    EXPECT_EQ(log.Count("Unable to get unicode ranges of font DejaVuSans."), 1);
    // A request that fails this late must not leave a half-made font in the registry or the map.
    EXPECT_EQ(doc.creator.RegisteredFonts(), 0u);
    EXPECT_EQ(doc.creator.MappedFonts(), 0);
}

// Viewers draw the glyphs the map leads the CJK CIDs to: the page looks as the same text
// set through Identity-H, where CIDs are the glyph numbers.
TEST(CreatorEmbeddedFont, CJKCMapGlyphsRenderAsIdentityGlyphs)
{
    if (!HaveAllPeers() || !vorlex_test::HaveTool("pdftoppm"))
        GTEST_SKIP() << "qpdf, poppler utils, mupdf or /usr/bin/python3 missing";
    std::string paths[2];
    char const* const encodings[2] = {"UniJIS-UCS2-H", "Identity-H"};
    // Both files show the same text in the same place and differ only in the encoding, so a
    // difference between the pages can only come from the glyphs chosen or their widths.
    for (int i = 0; i < 2; ++i) {
        CNewDocument<> doc;
        CFont* const pFont = Make(doc, kDejaVu, encodings[i], false, true);
        ASSERT_NE(pFont, nullptr);
        ShowLines(doc, pFont, {u"Hello World 0123"});
        paths[i] = doc.Write(std::string("render-") + encodings[i] + ".pdf");
        ExpectClean(paths[i]);
    }
    // Both commands write the picture to standard output as uncompressed gray, so the results can
    // be compared byte for byte. Each tool is compared with itself, because two renderers would
    // not agree on antialiasing.
    for (char const* szTool : {"pdftoppm -r 40 -gray", "mutool draw -q -r 40 -c gray -F pgm -o -"}) {
        SCOPED_TRACE(szTool);
        std::string const a = RunCommand(std::string(szTool) + " " + ShellQuote(paths[0]) + " 2>/dev/null");
        std::string const b = RunCommand(std::string(szTool) + " " + ShellQuote(paths[1]) + " 2>/dev/null");
        // Two failed runs would both give empty output and compare equal, so a minimum size is
        // required first. A 612 by 792 page at 40 dpi is 340 by 440 pixels, about 149,600 bytes.
        EXPECT_GT(a.size(), 1000u);
        // Comparing inside EXPECT_TRUE keeps the binary picture data out of the failure message,
        // which EXPECT_EQ would print.
        EXPECT_TRUE(a == b) << "the pages differ";
    }
}

} // namespace
