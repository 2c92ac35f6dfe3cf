// Helpers of the font-finishing tests: fonts registered for finishing as the embedded-font
// factory leaves them (dictionaries written, the program held by the empty font file,
// the dictionary locked and listed), text shown in them on the page, and the written
// file checked by the peers.
#pragma once

#include "pdfcreator_testutil.h"

#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruvcrtl.h>

#include "vorlex_test_streams.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pdfcreatortest {

// The creator with the space-keeping switch reachable.
class CFontTestCreator : public CTestCreator<> {
public:
    using CTestCreator<>::CTestCreator;
    void KeepSpace(bool bKeep) { m_bKeepSpaceGlyph = bKeep; }
};

// These three wrappers put a bare new object into a CObjectPtr at once, so the dictionary code
// below can pass the result straight to AddEntry or Add.
inline PDF::CObjectPtr IntObject(long long n)
{
    return PDF::CObjectPtr(new PDF::CIntegerObject(n));
}
inline PDF::CObjectPtr NameObject(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CNameObject(sz));
}
inline PDF::CObjectPtr RealObject(double d)
{
    return PDF::CObjectPtr(new PDF::CRealObject(d));
}

inline std::string UTF8(unsigned short const* sz)
{
    // Null, empty and unconvertible text all come back as an empty string, so a caller can't tell
    // them apart.
    if (!sz)
        return std::string();
    // The first call has no output buffer and only asks for the size needed. The length -1 stands
    // in for a count, because the function receives just a pointer to terminated text.
    size_t const n = UTF16_to_UTF8(sz, static_cast<size_t>(-1), nullptr, 0);
    // The extra zero byte keeps the buffer terminated whether or not the reported size includes a
    // terminator. The return below relies on it, since it builds the string up to the first zero.
    std::vector<char> bytes(n + 1, 0);
    if (n == 0 || UTF16_to_UTF8(sz, static_cast<size_t>(-1), bytes.data(), bytes.size()) == 0)
        return std::string();
    return bytes.data();
}

// The program of a font file (the named face of a collection), an OpenType program
// converted to its CFF or TrueType program; the OpenType program stays in *ppMetrics
// (the caller deletes it), else *ppMetrics is the program.
inline PDF::CFontProgram* ReadProgram(std::string const& path, char const* szFace, PDF::CFontProgram** ppMetrics)
{
    std::string const data = vorlex_test::ReadFile(path);
    // This return and the next leave *ppMetrics untouched, so callers set their pointer to null
    // before the call.
    if (data.empty())
        return nullptr;
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream(data.data(), data.size()));
    PDF::CFontProgram* pProgram = PDF::CFontProgram::Create(pStream.get(), szFace, true);
    if (!pProgram)
        return nullptr;
    // Preparation runs on the program as loaded, before any conversion, so the converted program
    // is made from the prepared one.
    pProgram->OnPrepareInstalledFontForPdf();
    *ppMetrics = pProgram;
    if (auto* pOpenType = dynamic_cast<PDF::CFontProgramOpenType*>(pProgram)) {
        // The conversion yields a second object. From here there are two programs to account for:
        // the OpenType one, kept for its metrics, and the converted one, which gets embedded.
        PDF::CFontProgram* pConverted = pOpenType->ConvertToCFForTTF();
        if (!pConverted) {
            // Without a converted program the OpenType one has no further use. It is deleted here
            // and *ppMetrics cleared, so that the caller is not left with a pointer to a deleted
            // object.
            delete pProgram;
            *ppMetrics = nullptr;
            return nullptr;
        }
        return pConverted;
    }
    return pProgram;
}

// The descriptor with an empty font file of the program's kind.
inline PDF::CObjectPtr Descriptor(PDF::CDocument& document, PDF::CFontProgram* pMetrics, PDF::CFontProgram* pProgram,
                                  std::string const& fontName, bool bEmbed)
{
    PDF::CFile* pFile = document.GetFile();
    // The descriptor is an indirect object of the file, while the box array further down is a
    // direct object inside it.
    PDF::CObjectPtr const p = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    p->AddEntry("Type", NameObject("FontDescriptor"));
    p->AddEntry("FontName", NameObject(fontName.c_str()));
    // Weight, box, angle and heights are read from the metrics program, but the flags come from
    // the program being embedded. For a font that was not converted both pointers are the same
    // object.
    p->AddEntry("FontWeight", IntObject(pMetrics->OnGetFontWeight()));
    p->AddEntry("Flags", IntObject(static_cast<long long>(pProgram->OnGetFlags())));
    RUV::CRect box;
    pMetrics->OnGetFontBBox(box);
    PDF::CObjectPtr const pBox(new PDF::CArrayObject());
    // A PDF rectangle lists the lower left corner and then the upper right one, hence left,
    // bottom, right, top.
    for (double d : {box.left, box.bottom, box.right, box.top})
        pBox->Add(RealObject(d));
    p->AddEntry("FontBBox", pBox);
    p->AddEntry("ItalicAngle", RealObject(pMetrics->OnGetItalicAngle()));
    p->AddEntry("Ascent", RealObject(pMetrics->OnGetAscent()));
    p->AddEntry("Descent", RealObject(pMetrics->OnGetDescent()));
    p->AddEntry("CapHeight", RealObject(pMetrics->OnGetCapHeight()));
    p->AddEntry("StemV", RealObject(pMetrics->OnGetStemV()));
    if (bEmbed) {
        PDF::CObjectPtr const pFontFile = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        // The stream has no bytes yet. Its entry in the descriptor has to exist before Complete,
        // which reaches the font file through the descriptor and gives it the program there.
        pFontFile->SetStreamObject(PDF::CObjectPtr(new PDF::CStreamObject(new RUV::CMemoryStream())));
        int const nType = pProgram->OnGetType();
        // The key tells a reader which kind of program to expect: type 1 goes under FontFile, type
        // 2 (TrueType) under FontFile2 and the remaining types under FontFile3.
        p->AddEntry(nType == 1 ? "FontFile" : nType == 2 ? "FontFile2" : "FontFile3", pFontFile);
    }
    return p;
}

// Hands the program to the font's file; registered: locked and listed for finishing,
// else written whole and stored at once.
inline void Complete(CFontTestCreator& creator, PDF::CFont* pFont, PDF::CFontProgram* pProgram, bool bRegister)
{
    PDF::CFontFile* pFontFile = pFont->GetFontDescriptor()->GetFontFile(pFont);
    // From this call on the font file holds the program. The callers delete pProgram only on the
    // path where the font could not be created, which ends before Complete.
    pFontFile->SetFontProgram(pProgram);
    // A registered font is left with its program unencoded, to be dealt with when the creator
    // finishes its list. The other branch does the whole work here, and in this order: the program
    // is encoded into the stream before the font is stored.
    if (bRegister) {
        (*pFont)->Lock();
        creator.Register(pFont);
    } else {
        // IsCID is asked first, so a CID font takes mode 1 even if it is also symbolic. A simple
        // font takes 4 when symbolic and 2 otherwise.
        int const nMode = pFont->IsCID() ? 1 : pFont->IsSymbolic() ? 4 : 2;
        pFontFile->EncodeFontProgram(nMode, "FlateDecode");
        (*pFont)->Store(true);
    }
}

// An embedded simple font over the program of the file. The encoding is WinAnsiEncoding,
// or a dictionary over it whose Differences give the codes the program's glyphs for the
// Unicode values (code, value), as a code-page file would. Registered for finishing
// unless bRegister is false (then it is complete at once, the whole program embedded).
inline PDF::CFont* SimpleEmbeddedFont(CFontTestCreator& creator, std::string const& path,
                                      std::vector<std::pair<int, unsigned short>> const& codePage,
                                      bool bRegister = true)
{
    PDF::CFontProgram* pMetrics = nullptr;
    PDF::CFontProgram* pProgram = ReadProgram(path, nullptr, &pMetrics);
    if (!pProgram)
        return nullptr;
    // Owns the metrics program only when it is a separate object. When both pointers are equal the
    // owner stays null, because the program goes on to the font file and must not be deleted on
    // return.
    std::unique_ptr<PDF::CFontProgram> const metricsOwner(pMetrics != pProgram ? pMetrics : nullptr);
    std::string const base = UTF8(pMetrics->OnGetBaseFont());
    // The value 4 is the Symbolic flag of a PDF font descriptor. A symbolic font gets no Encoding
    // entry below, and its glyphs are looked up without names.
    bool const bSymbolic = (pProgram->OnGetFlags() & 4) != 0;
    int const nGlyphs = pProgram->OnGetGlyphCount();
    double const* pWidths = pProgram->OnGetWidths();
    char const* const* pCharset = pProgram->OnGetCharset();
    uint16_t const* pToUnicode = pProgram->OnGetGIDToUnicodeMap();

    // Glyph name for each code, used further down to find the glyph and so the width. The pointers
    // are borrowed from the encoding table and the program's charset, so pProgram has to outlive
    // this list.
    std::vector<char const*> names(256, nullptr);
    PDF::CObjectPtr pEncoding;
    if (!bSymbolic) {
        for (int c = 0; c < 256; ++c)
            names[c] = PDF::CEncoding::m_winansi.Decode(c);
        pEncoding = NameObject("WinAnsiEncoding");
        if (!codePage.empty()) {
            PDF::CObjectPtr const pDifferences(new PDF::CArrayObject());
            // Starting at -2 makes the first entry write its code number even for code 0. With -1,
            // code 0 would look like the continuation of a run and its number would be missing.
            int nLast = -2;
            // Differences holds a code followed by the names for it and the codes after it. Glyphs
            // found for 128, 129 and 144 give [128 /a /b 144 /c]. The codes index names, so they
            // must lie between 0 and 255.
            for (auto const& [nCode, nUnicode] : codePage) {
                char const* szName = nullptr;
                // Takes the first glyph that maps to the value and has a name. A program without a
                // charset or without a Unicode map finds nothing.
                for (int g = 0; pCharset && pToUnicode && g < nGlyphs && !szName; ++g)
                    if (pToUnicode[g] == nUnicode && pCharset[g])
                        szName = pCharset[g];
                // A value without a glyph keeps its WinAnsi name and leaves nLast alone, so the
                // next code found writes its own number. If 128 is found and 129 is not, 130
                // differs from 128 + 1 and starts a new run.
                if (!szName)
                    continue;
                names[nCode] = szName;
                if (nCode != nLast + 1)
                    pDifferences->Add(IntObject(nCode));
                pDifferences->Add(NameObject(szName));
                nLast = nCode;
            }
            // The dictionary replaces the plain name even if no value was found; Differences is
            // then an empty array over WinAnsiEncoding.
            pEncoding = PDF::CObjectPtr(new PDF::CDictionaryObject());
            pEncoding->AddEntry("Type", NameObject("Encoding"));
            pEncoding->AddEntry("BaseEncoding", NameObject("WinAnsiEncoding"));
            pEncoding->AddEntry("Differences", pDifferences);
        }
    }
    PDF::CObjectPtr const pWidthArray(new PDF::CArrayObject());
    uint16_t* pMap = nullptr;
    // The swap takes the map out of the program and leaves null behind, so this function alone
    // frees it after the widths are done. If the call fails, pMap stays null and the loop uses the
    // code itself as the glyph index.
    if (pProgram->OnGetCIDToGIDMap(256, bSymbolic, bSymbolic ? nullptr : names.data()))
        std::swap(pMap, pProgram->m_pCIDToGIDMap);
    for (int c = 0; c < 256; ++c) {
        int const g = pMap ? pMap[c] : c;
        // A glyph index past the end falls back to the width of glyph 0, which keeps the read
        // inside the width table. Without a table the widths are 0.
        double const w = pWidths ? pWidths[g < nGlyphs ? g : 0] : 0;
        // Adding 0.5 before truncation rounds to the nearest integer, so 499.6 is written as 500.
        pWidthArray->Add(IntObject(static_cast<long long>(w + 0.5)));
    }
    std::free(pMap);

    PDF::CObjectPtr const pDescriptor = Descriptor(creator, pMetrics, pProgram, base, true);
    PDF::CObjectPtr const pDictionary = creator.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pDictionary->AddEntry("Type", NameObject("Font"));
    pDictionary->AddEntry("Subtype", NameObject(pProgram->OnGetType() == 2 ? "TrueType" : "Type1"));
    pDictionary->AddEntry("BaseFont", NameObject(base.c_str()));
    pDictionary->AddEntry("FontDescriptor", pDescriptor);
    // The pointer was never set for a symbolic font, so no Encoding entry is written for it.
    if (RUV::IsObjectAddress(pEncoding.get()))
        pDictionary->AddEntry("Encoding", pEncoding);
    // FirstChar and LastChar must match the loop above, which put exactly 256 widths in the array.
    pDictionary->AddEntry("FirstChar", IntObject(0));
    pDictionary->AddEntry("LastChar", IntObject(255));
    pDictionary->AddEntry("Widths", pWidthArray);
    PDF::CFont* pFont = PDF::CFont::Create(&creator, pDictionary);
    if (!pFont) {
        // No font file has taken the program yet, so it still belongs to this function. The
        // metrics program, if separate, is freed by its owner.
        delete pProgram;
        return nullptr;
    }
    Complete(creator, pFont, pProgram, bRegister);
    return pFont;
}

// An embedded Type 0 font with Identity-H (or the encoding given) over the program of the
// file (the named face of a collection), its ToUnicode map in memory filled from the
// metrics program; registered for finishing unless bRegister is false.
inline PDF::CFont* CIDEmbeddedFont(CFontTestCreator& creator, std::string const& path, char const* szFace,
                                   bool bRegister = true, char const* szEncoding = "Identity-H")
{
    PDF::CFontProgram* pMetrics = nullptr;
    PDF::CFontProgram* pProgram = ReadProgram(path, szFace, &pMetrics);
    if (!pProgram)
        return nullptr;
    std::unique_ptr<PDF::CFontProgram> const metricsOwner(pMetrics != pProgram ? pMetrics : nullptr);
    std::string const base = UTF8(pMetrics->OnGetBaseFont());
    bool const bTrueType = pProgram->OnGetType() == 2;
    int const nGlyphs = pProgram->OnGetGlyphCount();
    double const* pWidths = pProgram->OnGetWidths();
    // The width of glyph 0 serves as the default. It is rounded just like the widths in the loop
    // below, so the comparison there is between the integers that get written.
    long long const nDefault = static_cast<long long>((pWidths ? pWidths[0] : 0) + 0.5);
    // W lists only the glyphs that differ from the default, as a start number followed by an array
    // of widths. Widths 500 500 600 610 500 700 give DW 500 and W [2 [600 610] 5 [700]]. Glyph
    // numbers stand as CIDs here, which fits an identity mapping.
    PDF::CObjectPtr const pW(new PDF::CArrayObject());
    {
        PDF::CObjectPtr pRun;
        int nStart = 0;
        // Writes the open run, if there is one, and forgets it. Without an open run it adds
        // nothing, so it can be called for each default width in a row.
        auto close = [&] {
            if (RUV::IsObjectAddress(pRun.get())) {
                pW->Add(IntObject(nStart));
                pW->Add(pRun);
            }
            pRun = PDF::CObjectPtr();
        };
        for (int g = 0; pWidths && g < nGlyphs; ++g) {
            long long const w = static_cast<long long>(pWidths[g] + 0.5);
            if (w == nDefault) {
                close();
                continue;
            }
            if (!RUV::IsObjectAddress(pRun.get())) {
                pRun = PDF::CObjectPtr(new PDF::CArrayObject());
                nStart = g;
            }
            pRun->Add(IntObject(w));
        }
        // A run that reaches the last glyph has no default width after it to close it, so it is
        // written here.
        close();
    }
    PDF::CFile* pFile = creator.GetFile();
    PDF::CObjectPtr const pDescriptor = Descriptor(creator, pMetrics, pProgram, base, true);
    PDF::CObjectPtr const pSystemInfo(new PDF::CDictionaryObject());
    pSystemInfo->AddEntry("Registry", PDF::CObjectPtr(new PDF::CStringObject(PDF::CString("Adobe"))));
    pSystemInfo->AddEntry("Ordering", PDF::CObjectPtr(new PDF::CStringObject(PDF::CString("Identity"))));
    pSystemInfo->AddEntry("Supplement", IntObject(0));
    PDF::CObjectPtr const pCIDFont = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pCIDFont->AddEntry("Type", NameObject("Font"));
    pCIDFont->AddEntry("Subtype", NameObject(bTrueType ? "CIDFontType2" : "CIDFontType0"));
    pCIDFont->AddEntry("BaseFont", NameObject(base.c_str()));
    pCIDFont->AddEntry("CIDSystemInfo", pSystemInfo);
    pCIDFont->AddEntry("FontDescriptor", pDescriptor);
    pCIDFont->AddEntry("DW", IntObject(nDefault));
    pCIDFont->AddEntry("W", pW);
    // CIDToGIDMap applies to TrueType-based CID fonts only, so a CFF-based one goes without it.
    if (bTrueType)
        pCIDFont->AddEntry("CIDToGIDMap", NameObject("Identity"));
    PDF::CObjectPtr const pDictionary = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pDictionary->AddEntry("Type", NameObject("Font"));
    pDictionary->AddEntry("Subtype", NameObject("Type0"));
    pDictionary->AddEntry("BaseFont", NameObject((base + "-" + szEncoding).c_str()));
    pDictionary->AddEntry("Encoding", NameObject(szEncoding));
    PDF::CObjectPtr const pDescendants(new PDF::CArrayObject());
    pDescendants->Add(pCIDFont);
    pDictionary->AddEntry("DescendantFonts", pDescendants);
    PDF::CFont* pFont = PDF::CFont::Create(&creator, pDictionary);
    // As with the simple font, the program is still this function's to delete when no font came
    // about.
    if (!pFont) {
        delete pProgram;
        return nullptr;
    }
    // The map is filled now because a separate metrics program is deleted on return, and because
    // Complete may store the font at once. A font that yields no map simply goes without this
    // step.
    if (PDF::CToUnicode* pMap = pFont->CreateToUnicode())
        pMap->SetEncoding(pMetrics);
    Complete(creator, pFont, pProgram, bRegister);
    return pFont;
}

// Shows the lines of text in the fonts on the document's first page (one line per
// font, 16 points, from the top) through the resource-managing generator.
inline bool ShowLines(PDF::CDocument& document, std::vector<std::pair<PDF::CFont*, std::u16string>> const& lines)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pContent(new RUV::CMemoryStream());
    PDF::CObjectPtr const pResources(new PDF::CDictionaryObject());
    bool bResult = true;
    {
        // The inner block ends the generator's life before the content is read back. The generator
        // works on pResources as well, which joins the page only after the block.
        PDF::CContentGeneratorEx gen(&document, pResources, pContent.get());
        gen.BeginText();
        // Lines start at 760 and go down by 30, so the second sits at 730 and the third at 700.
        double y = 760;
        for (auto const& [pFont, text] : lines) {
            gen.SetFont(pFont);
            gen.SetFontSize(16);
            gen.SetTextPosition(40, y);
            // The call stands left of the && so that it runs for each line even after an earlier
            // one failed. One failure still makes the final result false.
            bResult = gen.ShowTextEx(reinterpret_cast<unsigned short const*>(text.c_str()), nullptr, -1, true) &&
                      bResult;
            y -= 30;
        }
        gen.EndText();
        gen.EndStream();
    }
    // Writing left the position at the end, so the stream is rewound before it is read.
    pContent->Seek(0);
    std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pContent.get());
    PDF::CObjectPtr const pStream = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pStream->SetStreamObject(PDF::CObjectPtr(
        new PDF::CStreamObject(new RUV::CMemoryStream(reinterpret_cast<char const*>(bytes.data()), bytes.size()))));
    // Takes the first entry of the root Pages node as the page, which holds for a page tree
    // without intermediate nodes.
    PDF::CObjectPtr const pPage = document.GetCatalog()->GetEntry("Pages")->GetEntry("Kids")->GetAt(0);
    pPage->AddEntry("Contents", pStream);
    pPage->AddEntry("Resources", pResources);
    return bResult;
}

// --- Reading the written file back ---------------------------------------------------

// The text as UTF-8 in lower-case hexadecimal (BMP only).
inline std::string Hex(std::u16string const& text)
{
    std::string utf8;
    // The loop stops at the first zero unit, so text after an embedded zero is not included.
    // U+00E9 becomes c3a9 and U+4E00 becomes e4b880.
    for (char16_t const* p = text.c_str(); *p; ++p) {
        unsigned const u = *p;
        if (u < 0x80) {
            utf8 += static_cast<char>(u);
        } else if (u < 0x800) {
            utf8 += static_cast<char>(0xC0 | (u >> 6));
            utf8 += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (u >> 12));
            utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    std::string hex;
    char sz[3];
    // The unsigned loop variable keeps bytes from 0x80 up from being sign-extended, which would
    // print more than the two digits sz has room for.
    for (unsigned char c : utf8) {
        std::snprintf(sz, sizeof sz, "%02x", c);
        hex += sz;
    }
    return hex;
}

inline std::string Utf8(std::u16string const& text)
{
    // Decodes the digits of Hex again, two at a time, so both helpers share one conversion and its
    // limits.
    std::string const hex = Hex(text);
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The findings of pdfcreator_fontcheck.py for the font object ("ok" when none) and its
// facts line.
inline std::pair<std::string, std::string> FontCheck(std::string const& path, int nObject, std::string const& original,
                                              int nFace, std::u16string const& text, bool bKeepSpace)
{
    // The text travels as hexadecimal digits, so plain quotes are enough for it, while the paths
    // go through ShellQuote. Error output is merged in, so a failing script shows up in the
    // findings.
    std::string const out = vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfcreator_fontcheck.py") +
                                       " " + vorlex_test::ShellQuote(path) + " " + std::to_string(nObject) + " " +
                                       vorlex_test::ShellQuote(original) + " " + std::to_string(nFace) + " '" + Hex(text) + "' " +
                                       (bKeepSpace ? "1" : "0") + " 2>&1");
    // Looks for the line break before the last line, starting at size - 2 to step over the final
    // one. "ok\nfacts\n" has 9 characters, the search from 7 finds 2, and the parts are "ok" and
    // "facts". Output of a single line counts wholly as findings and leaves the facts empty.
    size_t const nl = out.rfind('\n', out.size() >= 2 ? out.size() - 2 : 0);
    std::string findings = nl == std::string::npos ? out : out.substr(0, nl);
    std::string facts = nl == std::string::npos ? std::string() : out.substr(nl + 1);
    while (!facts.empty() && facts.back() == '\n')
        facts.pop_back();
    return {findings, facts};
}

// The peers of the font tests: qpdf, poppler, mutool and fontTools.
inline bool HaveFontPeers()
{
    for (char const* tool : {"qpdf", "pdftotext", "pdftoppm", "mutool"})
        if (!vorlex_test::HaveTool(tool))
            return false;
    // A successful import prints nothing, so the output begins with the exit status 0. If the
    // import fails, its message comes first and the digit is not at position 0.
    return vorlex_test::RunCommand("/usr/bin/python3 -c 'import fontTools' 2>&1; echo $?").find('0') == 0;
}

// The page drawn by pdftoppm and by mutool, as gray PGM bytes.
inline std::pair<std::string, std::string> Renders(std::string const& path)
{
    std::string const base = path + "-poppler";
    // With -singlefile pdftoppm adds only the extension to the base name, whereas mutool is given
    // the complete output name. Both draw at 100 dpi in gray, so the two results can be compared.
    vorlex_test::RunCommand("pdftoppm -r 100 -gray -singlefile " + vorlex_test::ShellQuote(path) + " " + vorlex_test::ShellQuote(base) + " 2>&1");
    std::string const poppler = vorlex_test::ReadFile(base + ".pgm");
    vorlex_test::RunCommand("mutool draw -q -r 100 -c gray -o " + vorlex_test::ShellQuote(path + "-mupdf.pgm") + " " + vorlex_test::ShellQuote(path) +
               " 1 2>/dev/null");
    std::string const mupdf = vorlex_test::ReadFile(path + "-mupdf.pgm");
    return {poppler, mupdf};
}

// The number of pixels darker than mid-gray in a binary PGM.
inline size_t DarkPixels(std::string const& pgm)
{
    // The header: magic, width, height and maximum, each followed by white space.
    size_t at = 0;
    // Each round moves one past the next white space. For "P5\n850 1100\n255\n" the position goes
    // 3, 7, 12, 16, and 16 is the first pixel byte.
    for (int field = 0; field < 4 && at != std::string::npos; ++field) {
        at = pgm.find_first_of(" \t\r\n", at);
        if (at != std::string::npos)
            ++at;
    }
    size_t n = 0;
    // An incomplete header, or an empty string, starts the loop at the end and counts 0 pixels.
    // The cast matters because bytes from 0x80 up would be negative as signed characters and count
    // as dark.
    for (size_t i = at == std::string::npos ? pgm.size() : at; i < pgm.size(); ++i)
        n += static_cast<unsigned char>(pgm[i]) < 0x80 ? 1 : 0;
    return n;
}

inline std::string Trimmed(std::string text)
{
    // pdftotext ends a page with a form feed, so that is stripped along with line breaks and
    // spaces. White space at the start stays.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\f' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace pdfcreatortest
