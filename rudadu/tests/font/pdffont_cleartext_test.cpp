// The built-in encoding of Type 1 font files read from their clear text alone: the forms
// font writers use give the program's names, every other form is left to the program;
// and on real manuals the names equal those of the programs read whole.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_texlive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PDF;

namespace {

// A font file stream of a new document over the text, with the entries of a Type 1 file
// (or a FontFile3's).
CObjectPtr FontFileStream(CDocument& document, std::string const& text, bool bType1)
{
    CObjectPtr const p = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    p->SetStreamObject(CObjectPtr(new CStreamObject(new RUV::CMemoryStream(text.data(), text.size()))));
    // Length1 spans the whole text, even what stands after eexec, so in the case that puts the
    // encoding behind eexec the length cannot end the search: the eexec token has to.
    p->AddEntry("Length1", pdfdoctest::Int(static_cast<long long>(text.size())));
    // Both kinds carry the same bytes and differ in this entry. The FontFile3 case, whose text
    // equals the standard one, thus checks that the dictionary decides and not the data.
    if (bType1)
        p->AddEntry("Length2", pdfdoctest::Int(0));
    else
        p->AddEntry("Subtype", CObjectPtr(new CNameObject("Type1C")));
    return p;
}

// Turns a table of 256 names into strings, so that two tables compare by content and not by
// address. A null name and an empty one become equal; a null table gives an empty vector, whose
// size 0 a caller can tell from 256.
std::vector<std::string> Names(char const* const* pNames)
{
    std::vector<std::string> out;
    for (int i = 0; pNames && i < 256; ++i)
        out.emplace_back(pNames[i] ? pNames[i] : "");
    return out;
}

TEST(ClearTextEncoding, FormsOfTheEncoding)
{
    std::string const head = "%!PS-AdobeFont-1.0: CMR10\n/FontName /CMR10 def\n";
    std::string const tail = "currentdict end\ncurrentfile eexec\n";
    // With bRead false the table must be null, which leaves the encoding to the program; nCode and
    // szName are then fillers that the loop does not look at.
    struct SCase {
        char const* szWhat;
        std::string text;
        bool bType1;
        bool bRead;
        int nCode;         // a code to look at
        char const* szName; // its name when read
    };
    // Unnamed codes have to read as an empty string, not as null or .notdef: in the filled array
    // code 12 is fi and code 13 is the empty name. One entry that cannot be taken makes the whole
    // table null, as dup 300 does in an array of 256.
    SCase const cases[] = {
        {"standard", head + "/Encoding StandardEncoding def\n" + tail, true, true, 'A', "A"},
        {"standard, unnamed code", head + "/Encoding StandardEncoding def\n" + tail, true, true, 1, ""},
        {"array filled with .notdef",
         head + "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 12 /fi put\nreadonly def\n" + tail,
         true, true, 12, "fi"},
        {"array filled, other code", head + "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                                            "dup 12 /fi put\nreadonly def\n" + tail,
         true, true, 13, ""},
        {"array without fill, a comment between",
         head + "/Encoding 256 array\n% the codes\ndup 65 /angbracketleft put dup 66 /B put def\n" + tail, true, true,
         65, "angbracketleft"},
        {"array without fill, unnamed code", head + "/Encoding 256 array\ndup 65 /A put def\n" + tail, true, true, 0,
         ""},
        {"a later put wins", head + "/Encoding 256 array\ndup 65 /A put dup 65 /B put def\n" + tail, true, true, 65,
         "B"},
        {"an array of another size", head + "/Encoding 128 array\ndup 65 /A put def\n" + tail, true, false, 0, ""},
        {"a code beyond 255", head + "/Encoding 256 array\ndup 300 /A put def\n" + tail, true, false, 0, ""},
        {"a procedure builds it", head + "/Encoding 256 array\n0 1 255 {dup /x put} for\ndef\n" + tail, true, false,
         0, ""},
        {"no encoding before eexec", head + tail + "/Encoding StandardEncoding def\n", true, false, 0, ""},
        {"no eexec", head + "/Encoding StandardEncoding def\n", true, false, 0, ""},
        {"not PostScript", "\x80\x01" + head + "/Encoding StandardEncoding def\n" + tail, true, false, 0, ""},
        {"a FontFile3 stream", head + "/Encoding StandardEncoding def\n" + tail, false, false, 0, ""},
        {"truncated entry", head + "/Encoding 256 array\ndup 65 /A", true, false, 0, ""},
    };
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};
    ASSERT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                nullptr, nullptr, PDF::CString(), false));
    for (SCase const& c : cases) {
        // A new font file object for each row, so that no row is answered from a table kept for an
        // earlier one.
        CFontFile file(&document, FontFileStream(document, c.text, c.bType1));
        char const* const* pNames = file.GetClearTextEncoding();
        EXPECT_EQ(pNames != nullptr, c.bRead) << c.szWhat;
        // The check above does not end the test when it fails, so a null table has to be kept from
        // being indexed here.
        if (pNames && c.bRead) {
            EXPECT_STREQ(pNames[c.nCode], c.szName) << c.szWhat;
        }
        // Asked again: the same answer.
        EXPECT_EQ(file.GetClearTextEncoding(), pNames) << c.szWhat;
    }
}

// Every Type 1 font file of two manuals: the names from the clear text are the program's.
TEST(ClearTextEncoding, AgreesWithTheProgramOnManuals)
{
    std::vector<std::string> const paths = {vorlex_test::c_latexBaseDir + "/ltnews36.pdf",
                                            vorlex_test::c_latexBaseDir + "/lamport-manual.pdf"};
    VORLEX_REQUIRE_FILES(paths);
    int nCompared = 0;
    for (std::string const& path : paths) {
        vorlex_test::CRecordingHandler handler;
        CDocument document{&handler};
        ASSERT_TRUE(document.Open(pdfdoctest::ReadStream(path), CTextString(), false)) << path;
        for (int nPage = 1; nPage <= document.GetPageCount(); ++nPage) {
            CObjectPtr const pFonts = document.GetPage(nPage)->GetEntry("Resources")->GetEntry("Font");
            if (!pFonts->IsDictionary())
                continue;
            for (int i = pFonts->GetBegin(); i != pFonts->GetEnd(); i = pFonts->GetNext(i)) {
                CObjectPtr const pDict = pFonts->GetValue(i);
                // FontFile is the key for Type 1 programs; fonts embedded under another key, or
                // not at all, end at the stream test below.
                CObjectPtr const pStream = pDict->GetEntry("FontDescriptor")->GetEntry("FontFile");
                if (!pStream->IsStream())
                    continue;
                // Files of their own, so that neither read sees the other's work.
                CFontFile clear(&document, pStream);
                std::vector<std::string> const fromText = Names(clear.GetClearTextEncoding());
                // Stops when the clear text was not read: a null table comes back as 0 strings and
                // fails here, not as a mismatch of names further down.
                ASSERT_EQ(fromText.size(), 256u) << path << " page " << nPage << " font " << i;
                CFontFile whole(&document, pStream);
                // With false the file keeps the program, so nothing is deleted here; with true the
                // caller would take it over.
                CFontProgram* const pProgram = whole.GetFontProgram(false);
                ASSERT_NE(pProgram, nullptr) << path;
                EXPECT_EQ(fromText, Names(pProgram->OnGetEncoding())) << path << " page " << nPage << " font " << i;
                ++nCompared;
            }
        }
        document.Close();
    }
    // Keeps the test from passing on manuals whose fonts were all skipped. A font used on several
    // pages counts once for each of them.
    EXPECT_GT(nCompared, 10);
}

} // namespace
