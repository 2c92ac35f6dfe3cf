// File specs, embedded files and a document's embedded files: name selection,
// relative names and resolution, the safe leaf name; files created, stored and read
// back by qpdf and poppler byte for byte; portfolio order and de-duplication; the
// loaded file that keeps its own stream; portfolios whose initial document opens, with
// a decoding bound.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/document/pdffilespec.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/document/pdfvaluetypes.h>

#include "pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace pdfdoctest;
using PDF::CByteStreamPtr;
using PDF::CDocument;
using PDF::CEmbeddedFile;
using PDF::CFileSpec;
using PDF::CObjectPtr;
using PDF::CTextString;
using vorlex_test::CRecordingHandler;
using TText = RUV::CBasicString<unsigned short>;
using PDF::TByteStream;

// The folder is made on the first call and kept in a static, so the tests of one run share it. A
// name used twice means the same file: a later write replaces the earlier one, and tests that need
// both files must use different names.
std::string Scratch(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("pdfembeddedfile");
    return dir + "/" + name;
}

// Widens byte by byte and stops at the first NUL, so a name holding a NUL has to be put together
// by hand. The step through unsigned char keeps high bytes positive: 0xE9 becomes 0x00E9 and not
// 0xFFE9. Callers pass the data() of the temporary straight into a call, because it dies at the
// end of that expression.
TText T(char const* sz)
{
    TText text;
    for (; *sz; ++sz)
        text += static_cast<unsigned short>(static_cast<unsigned char>(*sz));
    return text;
}

// Turns units from 0x80 on into '?', so a comparison on the result is exact for ASCII names only.
// A NUL unit is kept as a character of the string and does not end it.
std::string Narrow(TText const& text)
{
    std::string out;
    for (uint64_t i = 0; i < text.size(); ++i)
        out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return out;
}

// The length is passed along with the pointer, so zero bytes in the data do not cut the stream
// short; the binary test file relies on this.
CByteStreamPtr Memory(std::string const& bytes)
{
    return CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// Every byte of the stream from its start (decoded streams may not know their length).
std::string Bytes(TByteStream* pStream)
{
    std::string out;
    // A null stream gives the same empty string as a stream without data, so a test that expects
    // no bytes has to check the pointer itself.
    if (!pStream)
        return out;
    // The stream may already have been read up to some position; without the rewind the result
    // would hold only what is left from there.
    pStream->Reset();
    unsigned char buffer[4096];
    for (;;) {
        // Zero and negative results both end the loop, so a read that fails midway returns the
        // bytes gathered until then. The tests notice this by comparing with the full expected
        // content.
        int64_t const n = pStream->Read2(buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    }
    return out;
}

// pdfdetach stands in for poppler here; tests that use other poppler programs, such as pdfinfo,
// ask for those separately.
bool HaveQpdfAndPoppler()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdfdetach");
}

// --- File specs -------------------------------------------------------------------

TEST(FileSpec, SelectsTheNameAndTellsRelativeNames)
{
    // One lookup for each case: the same szPlatform goes to both the name getter and IsRelative,
    // and null means that no platform key is preferred. bRelative is the expected answer for the
    // name that was selected, not for the other entries of the dictionary.
    struct SCase {
        char const* szWhat;
        CObjectPtr pSpec;
        char const* szPlatform;
        char const* szName;
        bool bRelative;
    };
    // The explicit length of 6 keeps the zero bytes: FE FF 00 2F 00 61, a byte-order mark and
    // "/a". The literal is split before the a because "\x00a" would be read as one hexadecimal
    // escape.
    std::string const utf16 = std::string("\xFE\xFF\x00/\x00" "a", 6);
    SCase const cases[] = {
        {"plain string", Str("docs/a.pdf"), nullptr, "docs/a.pdf", true},
        {"UF before F", Dict({{"F", Str("f.pdf")}, {"UF", Str("/uf.pdf")}}), nullptr, "/uf.pdf", false},
        {"platform key wins", Dict({{"F", Str("f.pdf")}, {"Unix", Str("/u.pdf")}}), "Unix", "/u.pdf", false},
        {"absent platform key falls back", Dict({{"DOS", Str("d.pdf")}}), "Unix", "d.pdf", true},
        {"URL with colon", Dict({{"FS", Name("URL")}, {"F", Str("http://h/x")}}), nullptr, "http://h/x", false},
        {"URL without colon", Dict({{"FS", Name("URL")}, {"F", Str("/x/y")}}), nullptr, "/x/y", true},
        // The byte-order mark is the first stored byte.
        {"UTF-16 /a", Dict({{"F", Str(utf16)}}), nullptr, "/a", true},
        {"stored as is", Str("..\\C:\\evil/../x"), nullptr, "..\\C:\\evil/../x", true},
    };
    for (SCase const& c : cases) {
        CFileSpec const spec(c.pSpec);
        TText name;
        EXPECT_TRUE(spec.GetSystemIndependentFileName(name, c.szPlatform)) << c.szWhat;
        EXPECT_EQ(Narrow(name), c.szName) << c.szWhat;
        EXPECT_EQ(spec.IsRelative(c.szPlatform), c.bRelative) << c.szWhat;
    }
    // A failed lookup must leave the caller's text alone, which the preset "kept" makes visible.
    TText name = T("kept");
    EXPECT_FALSE(CFileSpec(CObjectPtr()).GetFileName(name, nullptr));
    EXPECT_EQ(Narrow(name), "kept");
    // /FS is judged only when it is a name: the name "Other" refuses the spec, while the string
    // "Other" in the next check is ignored and /F is read. The order matters, since the last
    // comparison expects the text written by that second lookup.
    EXPECT_FALSE(CFileSpec(Dict({{"F", Str("a")}, {"FS", Name("Other")}})).GetFileName(name, nullptr));
    EXPECT_TRUE(CFileSpec(Dict({{"F", Str("a")}, {"FS", Str("Other")}})).GetFileName(name, nullptr));
    EXPECT_EQ(Narrow(name), "a");
}

TEST(FileSpec, SetsNamesInTheirForms)
{
    // With no platform key a name with a scheme becomes a URL spec and gets both /UF and /F. The
    // same kind of name given with the key "UNIX" below is stored under that key alone, beside one
    // other entry, and is no URL.
    CFileSpec url(T("https://example.org/a b").data(), nullptr);
    EXPECT_TRUE(url.IsUrl());
    EXPECT_TRUE(url.GetObject()->GetEntry("Type")->NameIs("Filespec"));
    EXPECT_TRUE(url.GetObject()->GetEntry("UF")->IsString());
    EXPECT_TRUE(url.GetObject()->GetEntry("F")->IsString());
    CFileSpec unix(T("https://example.org/a").data(), "UNIX");
    EXPECT_FALSE(unix.IsUrl());
    EXPECT_EQ(unix.GetObject()->GetSize(), 2);
    EXPECT_TRUE(unix.GetObject()->GetEntry("UNIX")->IsString());
    CFileSpec plain(T("a.txt").data(), nullptr);
    EXPECT_FALSE(plain.IsUrl());
    EXPECT_EQ(plain.GetObject()->GetIndex("FS"), -1);
    // An unsupported platform key is refused and changes nothing, which the next line confirms by
    // finding the first name still in /F.
    EXPECT_FALSE(plain.SetFileName(T("x").data(), "Mac"));
    EXPECT_EQ(plain.GetObject()->GetEntry("F")->GetStringValue(), PDF::CString("a.txt"));

    CObjectPtr const pEF = Dict({{"F", Dict({{"Type", Name("F")}})}, {"UF", Dict({{"Type", Name("UF")}})}});
    CFileSpec const withFiles(Dict({{"EF", pEF}}));
    EXPECT_TRUE(withFiles.GetEmbeddedFile(nullptr)->GetEntry("Type")->NameIs("UF"));
    EXPECT_TRUE(withFiles.GetEmbeddedFile("F")->GetEntry("Type")->NameIs("F"));
    // An absent platform key does not fall back to another entry here, unlike the lookup of a file
    // name, where "Unix" was answered from /DOS.
    EXPECT_FALSE(RUV::IsObjectAddress(withFiles.GetEmbeddedFile("DOS").get()));
    EXPECT_EQ(withFiles.GetAFRelationship(), nullptr);
}

TEST(FileSpec, ResolvesAgainstABase)
{
    CFileSpec base(Dict({{"F", Str("/home/u/in.fdf")}}));
    CFileSpec plain(Str("docs/a.pdf"));
    // A spec that is a bare string reports success but keeps its text; only the dictionary form
    // below is rewritten.
    EXPECT_TRUE(plain.ResolveAgainstBase(base));
    EXPECT_EQ(plain.GetObject()->GetStringValue(), PDF::CString("docs/a.pdf"));
    // The last component of the base is dropped and the rest joined: /home/u/ and docs/../b/a.pdf
    // give /home/u/docs/../b/a.pdf, in which docs/.. cancels out to /home/u/b/a.pdf. Each entry is
    // handled for itself, so the absolute /Unix name stays as it is.
    CFileSpec dict(Dict({{"F", Str("docs/../b/a.pdf")}, {"Unix", Str("/abs/x")}}));
    EXPECT_TRUE(dict.ResolveAgainstBase(base));
    EXPECT_EQ(dict.GetObject()->GetEntry("F")->GetStringValue(), PDF::CString("/home/u/b/a.pdf"));
    EXPECT_EQ(dict.GetObject()->GetEntry("Unix")->GetStringValue(), PDF::CString("/abs/x"));
    EXPECT_EQ(dict.GetObject()->GetIndex("FS"), -1);
    // The kind of the base carries over: resolved against a URL, the spec becomes a URL itself,
    // whereas the file base above left it without /FS.
    CFileSpec urlBase(Dict({{"FS", Name("URL")}, {"F", Str("http://h/dir/in.fdf")}}));
    CFileSpec relative(Dict({{"F", Str("x.pdf")}}));
    EXPECT_TRUE(relative.ResolveAgainstBase(urlBase));
    EXPECT_TRUE(relative.IsUrl());
}

TEST(FileSpec, SafeLeafNameKeepsOneHarmlessComponent)
{
    struct SCase {
        TText name;
        char const* szLeaf; // null: refused
    };
    // T stops at a NUL, so the three pieces are appended one after the other to get the seven
    // units a, NUL, b, ., t, x, t.
    TText withNul = T("a");
    withNul += static_cast<unsigned short>(0);
    withNul += T("b.txt");
    // Slash, backslash and a drive's colon all count as separators, and what follows the last of
    // them is judged. So "C:evil.exe" gives "evil.exe", and "x/.." is refused for its last part
    // "..", while "..hidden" is an ordinary name that merely starts with dots.
    SCase const cases[] = {
        {T("a.txt"), "a.txt"},
        {T("../../etc/passwd"), "passwd"},
        {T("C:\\Users\\x\\evil.exe"), "evil.exe"},
        {T("C:evil.exe"), "evil.exe"},
        {T("dir/"), nullptr},
        {T(".."), nullptr},
        {T("x/.."), nullptr},
        {T("."), nullptr},
        {T(""), nullptr},
        {T("line\nbreak.txt"), nullptr},
        {withNul, nullptr},
        {T("..hidden"), "..hidden"},
    };
    for (SCase const& c : cases) {
        // The preset "old" shows that a refusal empties the output. GetFileName behaves
        // differently and leaves the caller's text as it was, so code that switches between the
        // two must not rely on the old value.
        TText leaf = T("old");
        bool const bOk = CFileSpec::GetSafeLeafName(c.name, leaf);
        EXPECT_EQ(bOk, c.szLeaf != nullptr) << Narrow(c.name);
        EXPECT_EQ(Narrow(leaf), c.szLeaf ? c.szLeaf : "") << Narrow(c.name);
    }
    // The getter stays faithful: control characters and NUL come back as stored.
    TText name;
    EXPECT_TRUE(CFileSpec(Str(std::string("a\0b\n", 4))).GetSystemIndependentFileName(name, nullptr));
    ASSERT_EQ(name.size(), 4u);
    EXPECT_EQ(name[1], 0);
    EXPECT_EQ(name[3], '\n');
}

// --- Embedded files ------------------------------------------------------------------------

TEST(EmbeddedFile, SettersSetTheirFlags)
{
    // The null arguments and the associate of -1 take the defaults that the checks below list:
    // relationship "Unspecified", MIME type "application/octet-stream" and a modification date. A
    // new file counts as modified in both its properties and its data.
    auto pFile = CEmbeddedFile::Create(Memory("abc"), nullptr, T("a.txt").data(), -1, nullptr, nullptr, nullptr,
                                       nullptr);
    ASSERT_TRUE(pFile.IsValid());
    EXPECT_EQ(Narrow(pFile->GetFileName()), "a.txt");
    EXPECT_STREQ(pFile->GetAFRelationship(), "Unspecified");
    EXPECT_STREQ(pFile->GetMimeType(), "application/octet-stream");
    EXPECT_TRUE(pFile->GetModDate().IsValid()) << "the current time when none is given";
    EXPECT_TRUE(pFile->IsModified());
    EXPECT_TRUE(pFile->IsDataChanged());
    EXPECT_FALSE(CEmbeddedFile::Create(CByteStreamPtr(), nullptr, nullptr, -1, nullptr, nullptr, nullptr, nullptr)
                     .IsValid());
    // The cast selects the overload that takes a path, so a null path is tested here and a null
    // stream above.
    EXPECT_FALSE(
        CEmbeddedFile::Create(static_cast<char const*>(nullptr), nullptr, nullptr, -1, nullptr, nullptr, nullptr,
                              nullptr)
            .IsValid());
    // A memory stream has no name of its own.
    auto pNameless = CEmbeddedFile::Create(Memory("x"), nullptr, nullptr, -1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(pNameless->GetFileName().empty());
    // From a path: the last component of the path, the file's time.
    std::string const path = Scratch("named-file.bin");
    vorlex_test::WriteFile(path, "data");
    // No name is passed, so the file name comes from the path. The associate, relationship, MIME
    // type and description that are passed replace the defaults seen in the first part of the
    // test.
    auto pFromPath =
        CEmbeddedFile::Create(path.c_str(), nullptr, nullptr, 2, T("Source").data(), T("text/plain").data(),
                              T("a description").data(), nullptr);
    ASSERT_TRUE(pFromPath.IsValid());
    EXPECT_EQ(Narrow(pFromPath->GetFileName()), "named-file.bin");
    EXPECT_EQ(pFromPath->GetAssociate(), 2);
    EXPECT_STREQ(pFromPath->GetAFRelationship(), "Source");
    EXPECT_STREQ(pFromPath->GetMimeType(), "text/plain");
    EXPECT_EQ(Narrow(pFromPath->GetDesc()), "a description");
    EXPECT_FALSE(CEmbeddedFile::Create(Scratch("missing").c_str(), nullptr, nullptr, -1, nullptr, nullptr, nullptr,
                                       nullptr)
                     .IsValid());
}

// A document created at the path with a page, the embedded files given as name and
// bytes (with folder numbers), written; the files' identifiers in order.
std::vector<std::string> CreateWithFiles(std::string const& path, CRecordingHandler& handler,
                                         std::vector<std::pair<std::string, std::string>> const& files,
                                         std::vector<int> const& folders = {})
{
    // The checks in here are EXPECT and not ASSERT, since a failing ASSERT returns without a value
    // and so cannot be used in a function that returns one. After a failure the function therefore
    // carries on.
    std::vector<std::string> keys;
    CDocument document(&handler);
    EXPECT_TRUE(document.Create(NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr, nullptr,
                                PDF::CString(), false));
    AddPage(document);
    for (size_t i = 0; i < files.size(); ++i) {
        // A fixed date instead of the current time, so that the reading test can compare the year
        // it gets back with 2024.
        PDF::CDate const date(RUV::CDate(2024, 3, 4, 5, 6, 7));
        auto pFile = CEmbeddedFile::Create(Memory(files[i].second), nullptr, T(files[i].first.c_str()).data(), -1,
                                           nullptr, nullptr, nullptr, &date);
        // The folder list may be shorter than the file list; files past its end go into folder 0,
        // which adds no prefix to their key.
        EXPECT_TRUE(document.AddEmbeddedFile(pFile, i < folders.size() ? folders[i] : 0));
        // The identifier must be read after the file was added, because adding settles the final
        // key: a second "a.txt" comes out as "a.txt (0)".
        keys.push_back(std::string(pFile->GetIdentifier().ToStringView()));
    }
    // The peers and the second reading open the path from disk, so the document has to be closed
    // before its keys are handed back.
    EXPECT_TRUE(document.Close());
    return keys;
}

TEST(EmbeddedFile, AddedFilesComeBackByteForByteThroughThePeers)
{
    if (!HaveQpdfAndPoppler())
        GTEST_SKIP() << "qpdf or pdfdetach missing";
    // The factor 7919 is odd, so 256 steps in a row give each byte value once: i = 1 gives 239, i
    // = 2 gives 222. The 5000 bytes thus include zeros, line ends and high bytes, which a text
    // conversion on the way would damage.
    std::string binary;
    for (int i = 0; i < 5000; ++i)
        binary += static_cast<char>((i * 7919) & 0xFF);
    // Two files share a name but differ in content, one is empty and one lies in folder 5.
    // Together they cover the suffix for a repeated key, a stream of length zero and the folder
    // prefix.
    std::vector<std::pair<std::string, std::string>> const files = {
        {"b.bin", binary}, {"a.txt", "hello\n"}, {"a.txt", "second\n"}, {"empty.txt", ""}, {"c.txt", "in folder"}};
    std::string const path = Scratch("added.pdf");
    CRecordingHandler handler;
    std::vector<std::string> const keys = CreateWithFiles(path, handler, files, {0, 0, 0, 0, 5});
    EXPECT_EQ(keys, (std::vector<std::string>{"b.bin", "a.txt", "a.txt (0)", "empty.txt", "<5>c.txt"}));
    std::string out;
    ASSERT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    std::string const list = RunCommand("qpdf --list-attachments " + ShellQuote(path));
    // The arrow belongs to the search text: "a.txt ->" cannot be satisfied by the line of "a.txt
    // (0)", so each key needs a line of its own.
    for (std::string const& key : keys)
        EXPECT_NE(list.find(key + " ->"), std::string::npos) << key << "\n" << list;
    std::string const detach = RunCommand("pdfdetach -list " + ShellQuote(path));
    EXPECT_NE(detach.find("5 embedded files"), std::string::npos) << detach;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string const extracted = Scratch("extracted-" + std::to_string(i));
        vorlex_test::WriteFile(Scratch("expected-" + std::to_string(i)), files[i].second);
        // Quoting is needed for the keys as well as the paths: in "<5>c.txt" the shell would take
        // < and > for redirections, and "a.txt (0)" holds a space and parentheses.
        EXPECT_EQ(Status("qpdf --show-attachment=" + ShellQuote(keys[i]) + " " + ShellQuote(path) + " > " +
                         ShellQuote(extracted)),
                  0);
        EXPECT_EQ(Status("cmp " + ShellQuote(extracted) + " " + ShellQuote(Scratch("expected-" + std::to_string(i)))),
                  0)
            << keys[i];
    }
    // poppler numbers the files in name-tree order: compare every one of them.
    for (int n = 1; n <= 5; ++n) {
        // By key the order would be "<5>c.txt", "a.txt", "a.txt (0)", "b.bin", "empty.txt", since
        // '<' sorts before the letters. The number is therefore no index into files, and the saved
        // bytes are looked up among all the contents instead.
        std::string const saved = Scratch("saved-" + std::to_string(n));
        ASSERT_EQ(Status("pdfdetach -save " + std::to_string(n) + " -o " + ShellQuote(saved) + " " + ShellQuote(path)),
                  0);
        std::string const bytes = vorlex_test::ReadFile(saved);
        bool bFound = false;
        for (auto const& file : files)
            bFound = bFound || file.second == bytes;
        EXPECT_TRUE(bFound) << "pdfdetach file " << n;
    }

    // Our own reading: the list in file-name order, every file's bytes, sizes, dates.
    CRecordingHandler reading;
    // The handler is declared before the document that reports to it, so it is destroyed after it.
    // The tests here keep this order throughout.
    CDocument document(&reading);
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
    ASSERT_EQ(document.GetEmbeddedFilesCount(), 5);
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        RUV::CObjectPtr<CEmbeddedFile> pFile(new CEmbeddedFile());
        ASSERT_TRUE(pFile->Load(document.GetEmbeddedFileNo(i).get(), &document));
        names.push_back(Narrow(pFile->GetFileName()));
        EXPECT_EQ(pFile->GetAssociate(), -1) << "PDF 1.x files are not associated";
        EXPECT_EQ(pFile->GetModDate().year, 2024);
        std::string data = Bytes(pFile->GetStream());
        // Name and bytes have to match in the same entry. The name alone would not do, because
        // both files called "a.txt" appear in the list and the test leaves open which of them
        // comes first.
        bool bFound = false;
        for (auto const& file : files)
            bFound = bFound || (file.first == names.back() && file.second == data);
        EXPECT_TRUE(bFound) << names.back();
    }
    // This list is sorted by file name and not by key: "c.txt" stands after "b.bin", although its
    // key "<5>c.txt" would come first in the name tree.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "a.txt", "b.bin", "c.txt", "empty.txt"}));
    // The valid numbers are 0 to 4. One past the end and -1 both give a result that is no object,
    // which is tested with IsObjectAddress and not by comparing with null.
    EXPECT_FALSE(RUV::IsObjectAddress(document.GetEmbeddedFileNo(5).get()));
    EXPECT_FALSE(RUV::IsObjectAddress(document.GetEmbeddedFileNo(-1).get()));
    EXPECT_TRUE(RUV::IsObjectAddress(document.GetEmbeddedFile(PDF::CString("<5>c.txt")).get()));
    EXPECT_FALSE(RUV::IsObjectAddress(document.GetEmbeddedFile(PDF::CString("nope")).get()));
}

TEST(EmbeddedFile, EmptyStreamWritesNoSize)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                nullptr, nullptr, PDF::CString(), false));
    auto pFile = CEmbeddedFile::Create(Memory(""), nullptr, T("e").data(), -1, nullptr, nullptr, nullptr, nullptr);
    // Stores only the stream; the file spec around it is made by Store further down.
    PDF::CObject* pStream = pFile->StoreEmbeddedFile(&document);
    ASSERT_NE(pStream, nullptr);
    // GetIndex gives -1 for an absent key. A length of zero thus leaves /Size out entirely, while
    // the default modification date is still written.
    EXPECT_EQ(pStream->GetEntry("Params")->GetIndex("Size"), -1);
    EXPECT_TRUE(pStream->GetEntry("Params")->GetEntry("ModDate")->IsString());
    EXPECT_EQ(pStream->GetObjStmCategory(), 9);
    // Without an associate no relationship is written, even when one is set.
    pFile->SetAFRelationship("Data");
    // The file was created with associate -1, and setting the relationship does not change that,
    // so the spec is written without /AFRelationship.
    PDF::CObject* pSpec = pFile->Store(&document);
    ASSERT_NE(pSpec, nullptr);
    EXPECT_EQ(pSpec->GetIndex("AFRelationship"), -1);
    EXPECT_EQ(pFile->Store(&document), pSpec) << "unmodified: the same object";
    // With nothing left to write no document is needed, and the spec stored before is returned. A
    // file that was never stored has none to give, so the same call on pUnbound returns null.
    EXPECT_EQ(pFile->Store(nullptr), pSpec);
    RUV::CObjectPtr<CEmbeddedFile> pUnbound(new CEmbeddedFile());
    EXPECT_EQ(pUnbound->Store(nullptr), nullptr);
}

TEST(EmbeddedFile, CollectionItemFieldsAndLateAssociation)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                nullptr, nullptr, PDF::CString(), false));
    auto pFile = CEmbeddedFile::Create(Memory("data"), nullptr, T("ci.txt").data(), -1, T("Data").data(), nullptr,
                                       nullptr, nullptr);
    // Only "n" ends up in the /CI dictionary. "Desc" and "CreationDate" are recognised as
    // properties of the file itself and are read back through GetDesc and GetCreationDate.
    pFile->AddCIField(T("n").data(), CObjectPtr(new PDF::CIntegerObject(3)));
    pFile->AddCIField(T("Desc").data(), Str("from the portfolio"));
    pFile->AddCIField(T("CreationDate").data(), Str("D:20200102030405Z"));
    EXPECT_EQ(Narrow(pFile->GetDesc()), "from the portfolio");
    EXPECT_EQ(pFile->GetCreationDate().year, 2020);
    PDF::CObject* pSpec = pFile->Store(&document);
    ASSERT_NE(pSpec, nullptr);
    CObjectPtr const pCI = pSpec->GetEntry("CI");
    EXPECT_NE(pCI->GetObjNumber(), 0) << "an indirect object";
    EXPECT_EQ(pCI->GetEntry("n")->GetIntegerValue(), 3);
    EXPECT_EQ(pCI->GetIndex("Desc"), -1);
    // The relationship "Data" was given at creation, but the file belongs to nothing yet, so it is
    // held back until the association below.
    EXPECT_EQ(pSpec->GetIndex("AFRelationship"), -1);
    // Associating a file later marks its properties as modified but not its data. The next Store
    // therefore has something to write and adds the relationship remembered from creation.
    pFile->SetAssociate(0);
    EXPECT_TRUE(pFile->IsModified());
    EXPECT_FALSE(pFile->IsDataChanged());
    pSpec = pFile->Store(&document);
    EXPECT_TRUE(pSpec->GetEntry("AFRelationship")->NameIs("Data"));
}

TEST(EmbeddedFile, LoadedFileKeepsItsStreamAndFilters)
{
    // An ASCIIHex-encoded file without /Subtype, an invalid /ModDate, /Size and
    // /CheckSum; listed in the catalog's /AF.
    std::string const path = Scratch("loaded.pdf");
    // The extra objects are numbered from 4, so the spec is 4 and its stream 5. The 11 stored
    // bytes are ten hexadecimal digits and the closing >, which decode to the 5 bytes "hello" that
    // /Size states.
    vorlex_test::WriteFile(
        path, OnePagePdf("/Names << /EmbeddedFiles << /Names [(k) 4 0 R] >> >> /AF [4 0 R]",
                         {"<< /Type /Filespec /F (k.txt) /Desc (old) /AFRelationship /Data /EF << /F 5 0 R >> >>",
                          "<< /Length 11 /Filter /ASCIIHexDecode /Params << /ModDate (garbage) /Size 5 /CheckSum "
                          "<00112233> >> >>\nstream\n68656C6C6F>\nendstream"},
                         "1.7"));
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Open(ReadWriteStream(path).get(), CTextString(), true)) << handler.Dump();
    ASSERT_EQ(document.GetEmbeddedFilesCount(), 1);
    CObjectPtr const pSpec = document.GetEmbeddedFileNo(0);
    RUV::CObjectPtr<CEmbeddedFile> pFile(new CEmbeddedFile());
    ASSERT_TRUE(pFile->Load(pSpec.get(), &document));
    // The associate is 0 because the spec is listed in the /AF of the catalog, which stands for
    // the document as a whole.
    EXPECT_EQ(pFile->GetAssociate(), 0);
    // Loading does not fill in the defaults of Create: a missing /Subtype gives an empty MIME
    // type, and a date that cannot be parsed stays invalid and is not replaced by the current
    // time.
    EXPECT_STREQ(pFile->GetMimeType(), "");
    EXPECT_FALSE(pFile->GetModDate().IsValid());
    EXPECT_EQ(pFile->GetSize(), 5);
    EXPECT_EQ(pFile->GetCheckSum().GetLength(), 4);
    EXPECT_STREQ(pFile->GetAFRelationship(), "Data");
    EXPECT_EQ(Bytes(pFile->GetStream()), "hello");
    EXPECT_FALSE(pFile->IsModified());
    // Loading leaves the file unmodified, so Store hands back the spec it was loaded from.
    EXPECT_EQ(pFile->Store(&document), pSpec.get());

    // The stream is fetched before the changes so that it can be compared by address after Store.
    CObjectPtr const pStream = CFileSpec(pSpec).GetEmbeddedFile(nullptr);
    // Only properties change here, not the data. Store then rewrites the entries in place: /Params
    // gains /CreationDate, loses the unreadable /ModDate and keeps its /Size, while the encoded
    // bytes and their filter are not touched.
    pFile->SetDesc(T("new").data());
    pFile->SetCreationDate(PDF::CDate(RUV::CDate(2020, 1, 2)));
    ASSERT_EQ(pFile->Store(&document), pSpec.get());
    CObjectPtr const pAfter = CFileSpec(pSpec).GetEmbeddedFile(nullptr);
    EXPECT_EQ(pAfter.get(), pStream.get()) << "the file's own stream stays";
    EXPECT_TRUE(pAfter->GetEntry("Filter")->NameIs("ASCIIHexDecode"));
    EXPECT_EQ(pAfter->GetEntry("Params")->GetIndex("ModDate"), -1) << "no date, no /ModDate";
    EXPECT_TRUE(pAfter->GetEntry("Params")->GetEntry("CreationDate")->IsString());
    EXPECT_EQ(pAfter->GetEntry("Params")->GetEntry("Size")->GetIntegerValue(), 5);
    document.SetModified();
    ASSERT_TRUE(document.Close());
    // qpdf reads the closed file for the rest of the test, the replaced stream included, so
    // everything from here on runs only where it is installed.
    if (!vorlex_test::HaveTool("qpdf"))
        return;
    std::string out;
    EXPECT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    EXPECT_EQ(RunCommand("qpdf --show-attachment=k " + ShellQuote(path)), "hello");
    EXPECT_NE(RunCommand("qpdf --list-attachments --verbose " + ShellQuote(path)).find("new"), std::string::npos);

    // SetStream discards the loaded size and checksum; the data is encoded anew.
    CRecordingHandler again;
    CDocument second(&again);
    ASSERT_TRUE(second.Open(ReadWriteStream(path).get(), CTextString(), true));
    RUV::CObjectPtr<CEmbeddedFile> pReloaded(new CEmbeddedFile());
    ASSERT_TRUE(pReloaded->Load(second.GetEmbeddedFileNo(0).get(), &second));
    // The second document reads what the first one wrote, and now the data itself is replaced.
    // Size and checksum described the old bytes, so they go back to unknown: -1 and empty.
    pReloaded->SetStream(Memory("changed data").get());
    EXPECT_EQ(pReloaded->GetSize(), -1);
    EXPECT_TRUE(pReloaded->GetCheckSum().IsEmpty());
    PDF::CObject* pNewStream = pReloaded->StoreEmbeddedFile(&second);
    ASSERT_NE(pNewStream, nullptr);
    // Storing measures the new data: "changed data" has 12 bytes. No checksum is made up for it,
    // and the former hexadecimal filter gives way to FlateDecode.
    EXPECT_EQ(pNewStream->GetEntry("Params")->GetEntry("Size")->GetIntegerValue(), 12);
    EXPECT_EQ(pNewStream->GetEntry("Params")->GetIndex("CheckSum"), -1);
    EXPECT_TRUE(pNewStream->GetEntry("Filter")->NameIs("FlateDecode"));
    second.SetModified();
    ASSERT_TRUE(second.Close());
    EXPECT_EQ(RunCommand("qpdf --show-attachment=k " + ShellQuote(path)), "changed data");
}

TEST(EmbeddedFile, AssociationFollowsTheCompliance)
{
    // An associate of -1 means none, 0 the document and 1 or more the page of that number.
    // nExpected is the value after the file was added, since adding may change the one asked for.
    struct SCase {
        TPDFCompliance compliance;
        int nAssociate;
        int nExpected;
    };
    // PDF/A-3b turns "none" into the document, so -1 becomes 0, but it keeps a page that was
    // named. PDF 1.7 drops the association, so 0 becomes -1, and PDF 2.0 takes both values as
    // given.
    SCase const cases[] = {
        {ePDFA3b, -1, 0},
        {ePDFA3b, 1, 1},
        {ePDF17, 0, -1},
        {ePDF20, 1, 1},
        {ePDF20, -1, -1},
    };
    for (SCase const& c : cases) {
        CRecordingHandler handler;
        CDocument document(&handler);
        // The compliance is set before Create, so it already holds when the file is added and its
        // association is decided.
        document.SetCompliance(c.compliance);
        ASSERT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                    nullptr, nullptr, PDF::CString(), false));
        // Page 1 has to exist before a file is associated with it; the last part of the test shows
        // that a page number without a page makes AddEmbeddedFile fail.
        ASSERT_TRUE(document.AddPage(document.CreatePage()));
        auto pFile = CEmbeddedFile::Create(Memory("x"), nullptr, T("x.txt").data(), c.nAssociate, nullptr,
                                           nullptr, nullptr, nullptr);
        ASSERT_TRUE(document.AddEmbeddedFile(pFile, 0)) << c.compliance << " " << c.nAssociate;
        EXPECT_EQ(pFile->GetAssociate(), c.nExpected);
        CObjectPtr const pSpec = pFile->GetObject();
        // A file is listed in one /AF array at most: in the catalog's for 0, in the page's for 1
        // and in neither for -1. The size is compared with 1 so that a second entry would be
        // noticed as well.
        bool const bInCatalog = document.GetCatalog()->GetEntry("AF")->GetSize() == 1;
        bool const bInPage = document.GetPageTree()->GetPage(1)->GetEntry("AF")->GetSize() == 1;
        EXPECT_EQ(bInCatalog, c.nExpected == 0);
        EXPECT_EQ(bInPage, c.nExpected == 1);
        EXPECT_EQ(pSpec->GetIndex("AFRelationship") >= 0, c.nExpected >= 0);
        // What counts is the file object and not its name: the same object is entered once and
        // reported as success, whereas another file of the same name would get a key with a
        // suffix.
        EXPECT_TRUE(document.AddEmbeddedFile(pFile, 0)) << "entered before: nothing happens";
        EXPECT_EQ(document.GetEmbeddedFilesTree().GetCount(), 1);
    }
    // A page that does not exist.
    CRecordingHandler handler;
    CDocument document(&handler);
    document.SetCompliance(ePDF20);
    ASSERT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                nullptr, nullptr, PDF::CString(), false));
    // The document has no pages at all, so the association with page 7 cannot be made and the file
    // is not accepted.
    auto pFile = CEmbeddedFile::Create(Memory("x"), nullptr, T("x").data(), 7, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(document.AddEmbeddedFile(pFile, 0));
    EXPECT_FALSE(document.AddEmbeddedFile(RUV::CObjectPtr<CEmbeddedFile>(), 0));
}

TEST(EmbeddedFile, FolderNumbersOfAnySizeMakeTheirKeys)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                nullptr, nullptr, PDF::CString(), false));
    struct SCase {
        int nFolder;
        char const* szKey;
    };
    // The smallest int is written as a difference because 2147483648 does not fit an int. Its
    // prefix "<-2147483648>" is the longest a folder number can need, 13 characters.
    SCase const cases[] = {{5, "<5>a.txt"}, {1234567890, "<1234567890>a.txt"}, {-2147483647 - 1, "<-2147483648>a.txt"}};
    for (SCase const& c : cases) {
        // The file name is the same each time, yet no key gets a suffix like " (0)", because the
        // folder prefix already tells the keys apart.
        auto pFile = CEmbeddedFile::Create(Memory("x"), nullptr, T("a.txt").data(), -1, nullptr, nullptr, nullptr,
                                           nullptr);
        ASSERT_TRUE(document.AddEmbeddedFile(pFile, c.nFolder));
        EXPECT_EQ(pFile->GetIdentifier().ToStringView(), c.szKey);
        EXPECT_EQ(document.GetEmbeddedFile(PDF::CString(c.szKey)).get(), pFile->GetObject().get());
    }
}

TEST(EmbeddedFile, SavingIntoAFolderStaysInIt)
{
    // Folders of this run's own: an earlier run (--gtest_repeat) left its files in others.
    std::string const outside = vorlex_test::NewScratchFolder("embedded-save");
    std::string const folder = outside + "/saved";
    // The subfolder exists, so the refusal of "sub/.." below comes from the name and not from a
    // missing folder.
    ASSERT_EQ(Status("mkdir -p " + ShellQuote(folder + "/sub")), 0);
    struct SCase {
        char const* szName;
        char const* szWritten; // null: refused
    };
    // The order matters: the last case repeats the first and is refused only because "plain.txt"
    // was written by then. An existing file is not overwritten and no other name is tried.
    SCase const cases[] = {
        {"plain.txt", "plain.txt"},
        {"../../escape.txt", "escape.txt"},
        {"C:\\Windows\\evil.dll", "evil.dll"},
        {"sub/..", nullptr},
        {"bad\x01name", nullptr},
        {"plain.txt", nullptr}, // exists now
    };
    for (SCase const& c : cases) {
        auto pFile = CEmbeddedFile::Create(Memory("payload"), nullptr, T(c.szName).data(), -1, nullptr, nullptr,
                                           nullptr, nullptr);
        RUV::CBasicString<char> path;
        bool const bOk = pFile->SaveToFolder(folder.c_str(), &path);
        EXPECT_EQ(bOk, c.szWritten != nullptr) << c.szName;
        // The reported path is looked at only after a success, and it must be the folder plus the
        // leaf name, whatever folders the stored name contained.
        if (bOk) {
            EXPECT_EQ(std::string(path.data()), folder + "/" + c.szWritten);
            EXPECT_EQ(vorlex_test::ReadFile(path.data()), "payload");
        }
    }
    EXPECT_NE(Status("test -e " + ShellQuote(outside + "/escape.txt")), 0) << "nothing outside the folder";
    // A link of the name is not followed.
    ASSERT_EQ(Status("ln -s " + ShellQuote(outside + "/target") + " " + ShellQuote(folder + "/link.txt")), 0);
    // The link points to a file that does not exist, so a check that followed it would find
    // nothing in the way and the write would create the target. Both the refusal and the absence
    // of the target are therefore checked.
    auto pLinked =
        CEmbeddedFile::Create(Memory("x"), nullptr, T("link.txt").data(), -1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(pLinked->SaveToFolder(folder.c_str()));
    EXPECT_NE(Status("test -e " + ShellQuote(outside + "/target")), 0);
}

// --- The document's list: annotations, portfolio order --------------------------------

TEST(EmbeddedFile, AnnotationFileIsListedOnce)
{
    std::string const path = Scratch("annotated.pdf");
    // The objects are numbered by position, starting at 1. Spec 4 is reached from the name tree
    // and from the first annotation, spec 8 from the second annotation only, so three references
    // lead to two files.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(n) 4 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [6 0 R 7 0 R] >>",
        "<< /Type /Filespec /F (shared.txt) /EF << /F 5 0 R >> >>",
        "<< /Length 6 >>\nstream\nshared\nendstream",
        "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /FS 4 0 R >>",
        "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /FS 8 0 R >>",
        "<< /Type /Filespec /F (annot-only.txt) /EF << /F 9 0 R >> >>",
        "<< /Length 4 >>\nstream\nonly\nendstream",
    };
    vorlex_test::WriteFile(path, MakePdf(objects, "1.7"));
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
    ASSERT_EQ(document.GetEmbeddedFilesCount(), 2);
    RUV::CObjectPtr<CEmbeddedFile> pFirst(new CEmbeddedFile());
    // The merged list is sorted by file name, which puts "annot-only.txt" before "shared.txt"
    // although it is missing from the name tree.
    ASSERT_TRUE(pFirst->Load(document.GetEmbeddedFileNo(0).get(), &document));
    EXPECT_EQ(Narrow(pFirst->GetFileName()), "annot-only.txt");
    EXPECT_TRUE(pFirst->GetUsedInAnnot());
    if (!HaveQpdfAndPoppler())
        return;
    // qpdf lists the name tree only; poppler also lists file-attachment annotations.
    std::string const qpdf = RunCommand("qpdf --list-attachments " + ShellQuote(path));
    EXPECT_NE(qpdf.find("n ->"), std::string::npos) << qpdf;
    EXPECT_EQ(qpdf.find("annot-only"), std::string::npos) << qpdf;
    std::string const detach = RunCommand("pdfdetach -list " + ShellQuote(path));
    EXPECT_NE(detach.find("annot-only.txt"), std::string::npos) << detach;
    EXPECT_NE(detach.find("shared.txt"), std::string::npos) << detach;
}

// A portfolio of files named f0.txt ... with /CI fields, sorted by the collection.
std::vector<std::string> SortedNames(std::string const& collection,
                                     std::vector<std::pair<std::string, std::string>> const& files)
{
    // Each file takes two objects, its spec at 4 + 2i and its stream right after: file 0 uses 4
    // and 5, file 3 uses 10 and 11. The keys k0, k1 and so on stay in the order a name tree
    // requires for up to ten files.
    std::string names;
    std::vector<std::string> extra;
    for (size_t i = 0; i < files.size(); ++i) {
        int const nSpec = 4 + static_cast<int>(2 * i);
        names += "(k" + std::to_string(i) + ") " + std::to_string(nSpec) + " 0 R ";
        extra.push_back("<< /Type /Filespec /F (" + files[i].first + ") /CI << " + files[i].second +
                        " >> /EF << /F " + std::to_string(nSpec + 1) + " 0 R >> >>");
        extra.push_back("<< /Length 1 >>\nstream\nx\nendstream");
    }
    std::string const path = Scratch("sorted.pdf");
    vorlex_test::WriteFile(path, OnePagePdf("/Collection " + collection +
                                                " /Names << /EmbeddedFiles << /Names [" + names + "] >> >>",
                                            extra, "1.7"));
    CRecordingHandler handler;
    CDocument document(&handler);
    EXPECT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
    std::vector<std::string> result;
    for (int i = 0; i < document.GetEmbeddedFilesCount(); ++i) {
        TText name;
        CFileSpec(document.GetEmbeddedFileNo(i)).GetFileName(name, nullptr);
        result.push_back(Narrow(name));
    }
    return result;
}

TEST(EmbeddedFile, PortfolioOrder)
{
    // The fields have gaps and ties on purpose: a and d share n = 3, c has no n, b has no t, and c
    // and d share the text "alpha".
    std::vector<std::pair<std::string, std::string>> const files = {
        {"a", "/n 3 /t (beta)"}, {"b", "/n 1"}, {"c", "/t (alpha)"}, {"d", "/n 3 /t (alpha)"}};
    struct SCase {
        char const* szCollection;
        std::vector<std::string> order;
    };
    // By n ascending, c comes first for lack of a value, then b with 1, then the tie a and d by
    // file name. Descending is that list turned round, d a b c, and not a new sort that would keep
    // a before d. In the last case /A is a number and not true, which also gives the descending
    // order.
    SCase const cases[] = {
        {"<< /View /D >>", {"a", "b", "c", "d"}},
        {"<< /Schema << /n << /Subtype /N >> >> /Sort << /S /n >> >>", {"c", "b", "a", "d"}},
        // Descending reverses everything, ties included.
        {"<< /Schema << /n << /Subtype /N >> >> /Sort << /S /n /A false >> >>", {"d", "a", "b", "c"}},
        {"<< /Schema << /n << /Subtype /N >> >> /Sort << /S [/n] /A [true] >> >>", {"c", "b", "a", "d"}},
        // Files without the text field come first.
        {"<< /Schema << /t << /Subtype /S >> >> /Sort << /S /t >> >>", {"b", "c", "d", "a"}},
        {"<< /Schema << /t << /Subtype /S >> >> /Sort << /S /t /A false >> >>", {"a", "d", "c", "b"}},
        // A key the schema does not describe sorts by file name.
        {"<< /Sort << /S /t /A false >> >>", {"d", "c", "b", "a"}},
        {"<< /Schema << /t << /Subtype /S >> >> /Sort << /S /t /A 1 >> >>", {"a", "d", "c", "b"}},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(SortedNames(c.szCollection, files), c.order) << c.szCollection;
}

TEST(EmbeddedFile, CyclicNameTreeEnds)
{
    std::string const path = Scratch("cyclic-tree.pdf");
    // Node 4 lists itself and node 5, and node 5 lists both again before the only leaf, node 6.
    // The walk has to remember the nodes it visited, not just to end but also to count the one
    // file once, however many paths lead to it.
    vorlex_test::WriteFile(
        path, OnePagePdf("/Names << /EmbeddedFiles 4 0 R >>",
                         {"<< /Kids [4 0 R 5 0 R] >>", "<< /Kids [4 0 R 5 0 R 6 0 R] >>",
                          "<< /Names [(a) << /Type /Filespec /F (a) /EF << /F 7 0 R >> >>] >>",
                          "<< /Length 1 >>\nstream\nx\nendstream"},
                         "1.7"));
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
    EXPECT_EQ(document.GetEmbeddedFilesCount(), 1);
}

// --- Portfolios ----------------------------------------------------------------------------

// A portfolio whose initial document (key "init", file name as given) is the inner PDF,
// stored with the filter and stream data given.
std::string Portfolio(std::string const& view, std::string const& fileName, std::string const& filter,
                      std::string const& data)
{
    // /D names the key in the tree and not the file name, so the two can differ. The data goes in
    // as given and /Length is taken from its size, so the caller must encode it to suit the
    // filter. The title "Cover" tells the wrapper from the document inside.
    return OnePagePdf("/Collection << " + view + " /D (init) >> /Names << /EmbeddedFiles << /Names [(init) 4 0 R] >> >>",
                      {"<< /Type /Filespec /F (" + fileName + ") /EF << /F 5 0 R >> >>",
                       "<< /Length " + std::to_string(data.size()) + " " + filter + " /Type /EmbeddedFile >>\nstream\n" +
                           data + "\nendstream"},
                      "1.7", "/Info << /Title (Cover) >>");
}

TEST(EmbeddedFile, PortfolioOpensItsInitialDocument)
{
    // Title and version differ from those of the cover, "Inner" and 1.6 against "Cover" and 1.7,
    // so the checks can tell which document was opened.
    std::string const inner = OnePagePdf("", {}, "1.6", "/Info << /Title (Inner) >>");
    // The backslashes are escaped twice, once for C++ and once for the PDF string: four in the
    // source are two in the file and one in the name, which reads ..\..\dir/inner.pdf.
    for (std::string const fileName : {"inner.pdf", "..\\\\..\\\\dir/inner.pdf"}) {
        std::string const path = Scratch("portfolio.pdf");
        vorlex_test::WriteFile(path, Portfolio("/View /D", fileName, "", inner));
        CRecordingHandler handler;
        CDocument document(&handler);
        ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false)) << handler.Dump();
        EXPECT_FALSE(document.IsDummyCollectionCover());
        EXPECT_EQ(document.GetFile()->GetInfoObject()->GetEntry("Title")->GetStringValue(), PDF::CString("Inner"));
        ASSERT_NE(document.GetFile()->GetFileName(), nullptr);
        EXPECT_STREQ(document.GetFile()->GetFileName(), "inner.pdf") << "the last component only";
        EXPECT_EQ(document.GetPageCount(), 1);
        EXPECT_TRUE(document.Close());

        // The cover stays open when asked.
        CDocument cover(&handler);
        // Has to be set before Open, since it is Open that replaces the cover by the initial
        // document.
        cover.SetOpenCollectionDocument(false);
        ASSERT_TRUE(cover.Open(ReadStream(path).get(), CTextString(), false));
        EXPECT_TRUE(cover.IsDummyCollectionCover());
        EXPECT_TRUE(cover.IsCollection());
        EXPECT_EQ(cover.GetFile()->GetInfoObject()->GetEntry("Title")->GetStringValue(), PDF::CString("Cover"));
        EXPECT_TRUE(cover.IsInitialDocument(cover.GetEmbeddedFile(PDF::CString("init"))));
        // In a portfolio that names an initial document, a null object is not that document. In a
        // plain file, which has no collection, the same question is answered with true, as the end
        // of this test shows.
        EXPECT_FALSE(cover.IsInitialDocument(CObjectPtr()));
        if (vorlex_test::HaveTool("pdfinfo") && vorlex_test::HaveTool("qpdf")) {
            // What the peers read of the extracted initial document agrees with ours.
            std::string const extracted = Scratch("initial.pdf");
            ASSERT_EQ(Status("qpdf --show-attachment=init " + ShellQuote(path) + " > " + ShellQuote(extracted)), 0);
            std::string const info = RunCommand("pdfinfo " + ShellQuote(extracted));
            EXPECT_EQ(Field(info, "Title"), "Inner");
            EXPECT_EQ(Field(info, "Pages"), "1");
            EXPECT_EQ(Field(info, "PDF version"), "1.6");
        }
    }
    CDocument plain(static_cast<RUV::IErrorContext*>(nullptr));
    std::string const path = Scratch("not-portfolio.pdf");
    vorlex_test::WriteFile(path, OnePagePdf());
    ASSERT_TRUE(plain.Open(ReadStream(path).get(), CTextString(), false));
    EXPECT_FALSE(plain.IsCollection());
    EXPECT_TRUE(plain.IsInitialDocument(CObjectPtr()));
}

TEST(EmbeddedFile, DecompressionBombIsNotOpened)
{
    // 4 MiB of zeros, deflated; the document may decode 1 MiB.
    std::string const bombPath = Scratch("bomb.bin");
    // zlib.compress writes the format that FlateDecode reads, so the output can serve as stream
    // data unchanged. 4<<20 is 4194304 bytes, four times the bound set below.
    ASSERT_EQ(Status("/usr/bin/python3 -c \"import sys,zlib; sys.stdout.buffer.write(zlib.compress(bytes(4<<20),9))\" > " +
                     ShellQuote(bombPath)),
              0);
    std::string const bomb = vorlex_test::ReadFile(bombPath);
    std::string const path = Scratch("bomb-portfolio.pdf");
    vorlex_test::WriteFile(path, Portfolio("/View /D", "bomb.pdf", "/Filter /FlateDecode", bomb));
    CRecordingHandler handler;
    CDocument document(&handler);
    // The bound of 1048576 bytes must be in place before Open, because the initial document is
    // decoded during that call.
    document.SetMaxEmbeddedDocumentSize(1 << 20);
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
    // Going over the bound does not make Open fail: the handler receives a message, and the
    // document goes on with the cover, as the title confirms.
    EXPECT_TRUE(handler.Has(0x82410A01u)) << handler.Dump();
    EXPECT_TRUE(document.IsDummyCollectionCover()) << "the cover stays open";
    EXPECT_EQ(document.GetFile()->GetInfoObject()->GetEntry("Title")->GetStringValue(), PDF::CString("Cover"));

    // An unencrypted wrapper whose payload is the bomb does not open at all.
    std::string const wrapper = Scratch("bomb-wrapper.pdf");
    // The order of the objects differs from Portfolio: the stream is 4 and the spec 5. The payload
    // is found through /AF and its relationship, not through a name tree or /D.
    vorlex_test::WriteFile(
        wrapper, OnePagePdf("/Collection << /View /H >> /AF [5 0 R]",
                            {"<< /Length " + std::to_string(bomb.size()) + " /Filter /FlateDecode >>\nstream\n" +
                                 bomb + "\nendstream",
                             "<< /Type /Filespec /F (p.pdf) /AFRelationship /EncryptedPayload /EF << /F 4 0 R >> >>"},
                            "1.7"));
    CRecordingHandler wrapped;
    CDocument closed(&wrapped);
    closed.SetMaxEmbeddedDocumentSize(1 << 20);
    // Here the cover is no substitute for the payload, so the same bound leads to failure. The
    // handler gets the message of the portfolio case and a second one, and the document stays
    // closed.
    EXPECT_FALSE(closed.Open(ReadStream(wrapper).get(), CTextString(), false));
    EXPECT_TRUE(wrapped.Has(0x82410A01u)) << wrapped.Dump();
    EXPECT_TRUE(wrapped.Has(0x8041011Du)) << wrapped.Dump();
    EXPECT_FALSE(closed.IsOpen());
}

} // namespace
