// Actions: the factory by S, URIs from URI actions and launchURL scripts, script texts in
// their three encodings (judged by pdfinfo), the PDFDocEncoding reader and the builders.
#include <rudadu/document/pdfaction.h>
#include <rudadu/document/pdfdoc.h>

#include "document/pdfdoc_testutil.h"

#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace PDF;
using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;
using pdfdoctest::Str;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The whole script as UTF-8.
std::string Script(CObjectPtr const& pAction)
{
    // The action is a temporary that is gone after this line; the reader outlives it through its
    // own pointer.
    RUV::CObjectPtr<RUV::CTextInputStream> const pReader = CActionJavaScript(pAction).GetJavaScript();
    // Tells a missing script apart from an empty one, which would give an empty string.
    if (!RUV::IsObjectAddress(pReader.get()))
        return "<none>";
    RUV::CBasicString<unsigned short> text;
    pReader->ReadAllText(text);
    std::basic_string<unsigned short> units(text.data(), text.size());
    // Utf8 takes a pointer without a length, so the text needs a closing zero. A zero inside the
    // script ends the result early.
    units.push_back(0);
    return vorlex_test::Utf8(units.data());
}

std::string Text(CTextString const& text)
{
    return vorlex_test::Utf8(text.GetUnicode());
}

} // namespace

TEST(PdfAction, FactoryBySName)
{
    char const* const aszNames[] = {"GoTo", "GoToR", "GoToE", "Launch", "Thread", "URI", "Sound",
                                    "Movie", "Hide", "Named", "SubmitForm", "ResetForm", "ImportData", "JavaScript"};
    for (char const* szName : aszNames) {
        CObjectPtr const pAction = Dict({{"S", Name(szName)}, {"Next", Dict({{"S", Name("GoTo")}})}});
        // The factory returns a plain pointer that the caller has to delete, hence the unique_ptr.
        std::unique_ptr<CAction> const p(CAction::Create(pAction));
        ASSERT_NE(p.get(), nullptr) << szName;
        // The action refers to the dictionary it was given, not to a copy.
        EXPECT_EQ(p->get(), pAction.get());
        EXPECT_STREQ(p->GetType(), szName);
        // Null for each of the listed types, although every dictionary here has a Next entry.
        EXPECT_EQ(p->GetNext().get(), nullptr);
    }
    // The temporary unique_ptr lives until the end of the full expression, so the cast result may
    // be compared with null here but not kept.
    EXPECT_NE(dynamic_cast<CActionJavaScript*>(
                  std::unique_ptr<CAction>(CAction::Create(Dict({{"S", Name("JavaScript")}}))).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CActionImportData*>(
                  std::unique_ptr<CAction>(CAction::Create(Dict({{"S", Name("ImportData")}}))).get()),
              nullptr);
    // Types outside the list above give null, and the comparison is case-sensitive: "goto" is not
    // "GoTo".
    for (char const* szName : {"SetOCGState", "Rendition", "Trans", "goto"})
        EXPECT_EQ(CAction::Create(Dict({{"S", Name(szName)}})), nullptr) << szName;
    // S has to be a name; a string with the same letters is not accepted.
    EXPECT_EQ(CAction::Create(Dict({{"S", Str("GoTo")}})), nullptr);
    EXPECT_EQ(CAction::Create(CObjectPtr()), nullptr);
    EXPECT_EQ(CAction().GetType(), nullptr);
    EXPECT_EQ(Text(CAction().GetURI()), "");
    EXPECT_EQ(CActionJavaScript(CObjectPtr()).GetJavaScript().get(), nullptr);
}

TEST(PdfAction, URIs)
{
    struct SCase {
        CObjectPtr pAction;
        char const* szURI;
    };
    // A script gives a URI only when it begins with the launchURL call, in either kind of quotes:
    // with "var a;" in front the result is empty. An unclosed quote, a missing JS and a URI that
    // is a name also give an empty text, not an error.
    SCase const aCases[] = {
        {Dict({{"S", Name("URI")}, {"URI", Str("https://a.example/")}}), "https://a.example/"},
        {Dict({{"S", Name("JavaScript")}, {"JS", Str("app.launchURL(\"x\", true);")}}), "x"},
        {Dict({{"S", Name("JavaScript")}, {"JS", Str("app.launchURL('y');")}}), "y"},
        {Dict({{"S", Name("JavaScript")}, {"JS", Str("var a;\napp.launchURL('z');")}}), ""},
        {Dict({{"S", Name("JavaScript")}, {"JS", Str("app.launchURL('open")}}), ""},
        {Dict({{"S", Name("JavaScript")}}), ""},
        {Dict({{"S", Name("URI")}, {"URI", Name("n")}}), ""},
    };
    for (SCase const& c : aCases)
        EXPECT_EQ(Text(CAction(c.pAction).GetURI()), c.szURI);
}

TEST(PdfAction, ScriptEncodings)
{
    struct SCase {
        std::string bytes;
        std::string text;
    };
    // The first two rows hold the same text in both byte orders: 00 41 is A and 04 16 is U+0416,
    // which is D0 96 in UTF-8. The length 6 is passed because the zero byte would otherwise end
    // the literal. In the fourth row 80, A0 and 18 become U+2022, U+20AC and U+02D8.
    SCase const aCases[] = {
        {std::string("\xFE\xFF\x00\x41\x04\x16", 6), "A\xD0\x96"},
        {std::string("\xFF\xFE\x41\x00\x16\x04", 6), "A\xD0\x96"},
        // The UTF-8 mark is no mark here: three PDFDocEncoding characters.
        {"\xEF\xBB\xBF" "a", "\xC3\xAF\xC2\xBB\xC2\xBF" "a"},
        {"\x80\xA0\x18", "\xE2\x80\xA2\xE2\x82\xAC\xCB\x98"},
        {"q", "q"},
        // Tab, line feed and carriage return are PDFDocEncoding characters too.
        {"a\tb\r\nc", "a\tb\r\nc"},
    };
    for (SCase const& c : aCases)
        EXPECT_EQ(Script(Dict({{"S", Name("JavaScript")}, {"JS", Str(c.bytes)}})), c.text) << c.bytes;
    // Undefined bytes give U+0000: the text stops there as a C string.
    std::string const undefined = Script(Dict({{"S", Name("JavaScript")}, {"JS", Str("a\x7F" "b")}}));
    // Only the first character is compared, which leaves open what follows the undefined byte.
    EXPECT_EQ(undefined.substr(0, 1), "a");
    // A JS entry that is a number gives no reader at all.
    EXPECT_EQ(Script(Dict({{"S", Name("JavaScript")}, {"JS", Int(3)}})), "<none>");
}

TEST(PdfAction, PdfDocDecodeReader)
{
    // Four bytes with a character, then three undefined ones: 7F, AD and 9F.
    unsigned char const bytes[] = {0x41, 0x80, 0xA0, 0x18, 0x7F, 0xAD, 0x9F};
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pSource(new RUV::CMemoryStream(bytes, sizeof bytes));
    RUV::CObjectPtr<RUV::IBasicStream<wchar_t>> const pReader(new CPdfDocDecodeReader(pSource.get()));
    wchar_t out[16] = {};
    // Two at a time: the rest stays pending.
    uint64_t n = pReader->Read(out, 2);
    n += pReader->Read(out + n, 16);
    // Undefined bytes count as characters, so 7 bytes give 7: 2 from the first read and 5 from the
    // second. The comparison below relies on this count.
    ASSERT_EQ(n, 7u);
    std::vector<wchar_t> const expected = {0x41, 0x2022, 0x20AC, 0x02D8, 0, 0, 0};
    EXPECT_EQ(std::vector<wchar_t>(out, out + 7), expected);
    // At the end of the source a read returns 0, and does so without an error.
    EXPECT_EQ(pReader->Read(out, 4), 0u);
    // The length is reported as -1 even though the source here is a memory stream of known size.
    EXPECT_EQ(pReader->GetLength(), -1);
}

TEST(PdfAction, Builders)
{
    CObjectPtr const pDestination = Array({Int(0), Name("Fit")});
    CObjectPtr const pGoTo = CActionGoTo::CreateNew(pDestination);
    EXPECT_STREQ(pGoTo->GetEntry("S")->GetName(), "GoTo");
    // The destination is entered as the same object, so a later change to it would show in the
    // action too.
    EXPECT_EQ(pGoTo->GetEntry("D").get(), pDestination.get());
    EXPECT_EQ(CAction(pGoTo).GetDestination().get(), pDestination.get());

    // The two numbers end up in the target dictionary T: 2 as P and 0 as A, with R set to C.
    CObjectPtr const pGoToE = CActionGoToE::CreateNew(2, 0);
    EXPECT_STREQ(pGoToE->GetEntry("S")->GetName(), "GoToE");
    CObjectPtr const pTarget = pGoToE->GetEntry("T");
    EXPECT_STREQ(pTarget->GetEntry("R")->GetName(), "C");
    EXPECT_EQ(pTarget->GetEntry("P")->GetIntegerValue(), 2);
    EXPECT_EQ(pTarget->GetEntry("A")->GetIntegerValue(), 0);
    CObjectPtr const pD = pGoToE->GetEntry("D");
    // Asserted before the elements are read by index.
    ASSERT_EQ(pD->GetSize(), 5);
    EXPECT_EQ(pD->GetAt(0)->GetIntegerValue(), 0);
    EXPECT_STREQ(pD->GetAt(1)->GetName(), "XYZ");
    CActionGoToE action(pGoToE);
    bool bNewWindow = true;
    // The return value says whether a usable entry exists; the setting itself comes back through
    // the argument. False here means no entry, not "same window".
    EXPECT_FALSE(action.GetNewWindow(bNewWindow));
    action.SetNewWindow(false);
    EXPECT_TRUE(action.GetNewWindow(bNewWindow));
    EXPECT_FALSE(bNewWindow);
    action.ClearNewWindow();
    // Clearing removes the key; it does not write false. A negative index means the key is absent.
    EXPECT_LT(pGoToE->GetIndex("NewWindow"), 0);
    pGoToE->AddEntry("NewWindow", Int(1));
    // Set to true beforehand to show that a rejected entry, here an integer instead of a boolean,
    // leaves the argument untouched.
    bNewWindow = true;
    EXPECT_FALSE(action.GetNewWindow(bNewWindow));
    EXPECT_TRUE(bNewWindow);

    vorlex_test::U16 const name = vorlex_test::U(u"f\u00e9.txt");
    CObjectPtr const pNamed = CActionGoToE::CreateNew(name.c_str());
    // The name is stored under N in the target T. U+00E9 comes back as C3 A9, so the character
    // outside ASCII survives the round trip.
    EXPECT_EQ(Text(CTextString(pNamed->GetEntry("T")->GetEntry("N")->GetStringValue())), "f\xC3\xA9.txt");
    vorlex_test::U16 const uri = vorlex_test::U(u"https://example.com/\u4e2d");
    CObjectPtr const pURI = CActionURI::CreateNew(uri.c_str());
    EXPECT_STREQ(pURI->GetEntry("S")->GetName(), "URI");
    EXPECT_EQ(Text(CAction(pURI).GetURI()), "https://example.com/\xE4\xB8\xAD");
}

// URIs as pdfinfo lists them, and the document scripts as pdfinfo prints them.
TEST(PdfAction, AgainstPdfinfo)
{
    // The output begins with 0 only if the import printed nothing and the exit code is 0. A failed
    // import prints its error first, so the 0 is not at the start.
    if (!vorlex_test::HaveTool("pdfinfo") ||
        RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>&1; echo $?").find('0') != 0)
        GTEST_SKIP() << "pdfinfo or pikepdf missing";
    std::string const dir = vorlex_test::NewScratchFolder("actionfixtures");
    int status = 0;
    std::string const made = RunCommand("/usr/bin/python3 " +
                                            ShellQuote(vorlex_test::SourceDir() + "/pdfaction_fixtures.py") + " " +
                                            ShellQuote(dir) + " 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << made;
    std::string const path = dir + "/actions.pdf";
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(document.Open(pdfdoctest::ReadStream(path).get(), CTextString(), false));
    CObjectPtr const pAnnots = document.GetPage(1)->GetEntry("Annots");
    std::vector<std::string> uris;
    for (int i = 0; i < pAnnots->GetSize(); ++i)
        uris.push_back(Text(CAction(pAnnots->GetAt(i)->GetEntry("A")).GetURI()));
    // The order is that of the Annots array, and the indexes used below depend on it.
    EXPECT_EQ(uris, (std::vector<std::string>{"https://example.com/a", "https://example.com/js", "https://example.com/q",
                                              "mailto:someone@example.com"}));
    std::string const listed = RunCommand("pdfinfo -url " + ShellQuote(path));
    // Only the first and last URIs are looked up in the pdfinfo listing; the middle two are
    // checked against the expected list alone.
    for (int i : {0, 3})
        EXPECT_NE(listed.find("Annotation    " + uris[static_cast<size_t>(i)] + "\n"), std::string::npos) << listed;
    std::string const scripts = RunCommand("pdfinfo -js " + ShellQuote(path));
    CObjectPtr const pNames = document.GetCatalog()->GetEntry("Names")->GetEntry("JavaScript")->GetEntry("Names");
    // A name tree's array alternates key and value, so 6 elements are 3 scripts.
    ASSERT_EQ(pNames->GetSize(), 6);
    // Steps over the values at 1, 3 and 5; the key of each is one place before it, at 0, 2 and 4.
    for (int i = 1; i < 6; i += 2) {
        std::string const ours = Script(pNames->GetAt(i));
        std::string const name(pNames->GetAt(i - 1)->GetStringValue().ToStringView());
        // Heading, script and closing line break are searched as one block, so a script cut short
        // on our side would not match.
        EXPECT_NE(scripts.find("Name Dictionary \"" + name + "\":\n" + ours + "\n"), std::string::npos)
            << ours << "\n" << scripts;
    }
}
