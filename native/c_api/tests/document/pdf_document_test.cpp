// PDF documents as a C caller sees them through libVorlexSdk.so: opening with its failure
// codes, closing, properties and metadata compared with pdfinfo and qpdf, and the
// conformance names. The fixtures are made once per program by pdf_document_fixtures.py.
#include "vorlex_sdk.h"

#include "vorlex_test_texlive.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// Gives the folder with the generated PDF files, or an empty string if the script failed. The
// outcome, good or bad, is settled by the first call and kept for the process.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfdoc-fixtures");
        int status = 0;
        std::string const out =
            RunCommand(vorlex_test::Python() + " " +
                           ShellQuote(vorlex_test::SourceDir() + "/pdf_document_fixtures.py") + " " +
                           ShellQuote(folder) + " 2>&1",
                       &status);
        if (status != 0)
            std::fprintf(stderr, "fixtures failed: %s\n", out.c_str());
        // The script's exit status alone decides; the folder name is handed out only when it is 0.
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

// Only builds the path. Call it after REQUIRE_FIXTURES, when the folder name is known not to be
// empty.
std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// The peers whose answers the tests take as expected values. The macro asks this before it touches
// Fixtures(), so nothing is generated when they are missing.
bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdfinfo");
}

// Skips the test it is written in, which works only as a macro because GTEST_SKIP returns from the
// enclosing function. Put it first in a test, before any fixture path is built.
#define REQUIRE_FIXTURES()                                                        \
    do {                                                                          \
        if (!HavePeers())                                                         \
            GTEST_SKIP() << "qpdf and pdfinfo are needed";                        \
        if (Fixtures().empty())                                                   \
            GTEST_SKIP() << "fixtures need /usr/bin/python3 with pikepdf and qpdf"; \
    } while (0)

std::string LastMessage()
{
    char sz[1024] = {};
    Vorlex_GetLastErrorMessageA(sz, sizeof sz);
    return sz;
}

// Widens each byte to one UTF-16 unit, which is right for the ASCII texts used here but does not
// decode UTF-8. The cast to unsigned char keeps a byte such as 0xE9 from turning into 0xFFE9
// through its sign.
std::u16string U(char const* sz)
{
    std::u16string s;
    for (; *sz; ++sz)
        s.push_back(static_cast<unsigned char>(*sz));
    return s;
}

// Points into the string it is given. W(U(...)) inside a call is fine, because the temporary lives
// to the end of the full expression; a pointer kept for longer would dangle.
TVorlex_Char16 const* W(std::u16string const& s)
{
    return reinterpret_cast<TVorlex_Char16 const*>(s.c_str());
}

// A file opened as a descriptor for one test, closed at its end.
struct TFile {
    TVorlexSys_StreamDescriptor desc{};
    bool ok = false;
    explicit TFile(std::string const& path) { ok = VorlexSys_PathStreamDescriptor_CreateA(&desc, path.c_str(), 1); }
    ~TFile()
    {
        // A descriptor that was never created is left alone.
        if (ok)
            VorlexSys_PathStreamDescriptor_Close(&desc);
    }
};

// An opened document with its file; closed first.
struct TDoc {
    TFile file;
    TVorlexPdf_Document* p = nullptr;
    // Without a password argument null is passed on. The tests read the last error straight after
    // this constructor, so nothing else may call the library in here after the open.
    explicit TDoc(std::string const& name, char const* szPassword = nullptr) : file(Fixture(name))
    {
        if (file.ok)
            p = VorlexPdf_Document_OpenA(&file.desc, szPassword);
    }
    // Runs before the file member is destroyed, so the document never outlives its descriptor.
    ~TDoc()
    {
        if (p)
            VorlexPdf_Document_Close(p);
    }
};

// pdfinfo's "Key:   value" lines.
std::map<std::string, std::string> PdfInfo(std::string const& path, std::string const& options = "")
{
    // Keys without a line are simply not in the map. Reading one with [] yields an empty string,
    // which matches what Text returns for a missing entry, but it also inserts the key, so ask
    // count() before [] when presence matters.
    std::map<std::string, std::string> info;
    // The option -isodates makes pdfinfo print dates in the form that Iso builds below.
    std::string const out = RunCommand("pdfinfo -isodates " + options + " " + ShellQuote(path) + " 2>/dev/null");
    // The key may hold only letters and spaces, so it ends at the first colon and later colons
    // stay in the value. A date line gives the key CreationDate and the whole time, colons
    // included.
    std::regex const line("^([A-Za-z ]+):\\s*(.*)$");
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        std::smatch m;
        std::string const text = out.substr(start, end - start);
        if (std::regex_match(text, m, line))
            info[m[1]] = m[2];
        start = end + 1;
    }
    return info;
}

using TTextGetter = size_t (*)(TVorlexPdf_Metadata*, char*, size_t);

// A return of 0 becomes an empty string, whether the entry is missing or the call failed. Text
// that needs more than 512 bytes with its terminator would read as empty too, since the getters
// return 0 for a short buffer.
std::string Text(TVorlexPdf_Metadata* pMetadata, TTextGetter get)
{
    char sz[512] = {};
    size_t const n = get(pMetadata, sz, sizeof sz);
    return n ? std::string(sz) : std::string();
}

// pdfinfo's ISO form of a date record: seconds always, the offset as pdfinfo prints it
// ("+01:30", "-05", "Z").
std::string Iso(TVorlexSys_Date const& d)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02dT%02d:%02d:%02d", d.iYear, d.iMonth, d.iDay, d.iHour, d.iMinute,
                  d.iSecond);
    std::string s = sz;
    // The sign is not looked at when hours and minutes are both 0, so UTC has a single form.
    if (d.iTZHour == 0 && d.iTZMinute == 0)
        return s + "Z";
    // Hours and minutes are stored without a sign. Sign 1 with 1 and 30 gives "+01:30"; sign -1
    // with 5 and 0 gives "-05", as the minutes are added only when they are not 0.
    std::snprintf(sz, sizeof sz, "%c%02d", d.iTZSign < 0 ? '-' : '+', d.iTZHour);
    s += sz;
    if (d.iTZMinute) {
        std::snprintf(sz, sizeof sz, ":%02d", d.iTZMinute);
        s += sz;
    }
    return s;
}

// ---------------------------------------------------------------------------
// Opening

struct TCallerStream {
    // A caller's own stream over bytes in memory. TFailing further down builds on it and swaps the
    // read function.
    std::string data;
    int64_t pos = 0;
    // Expects exactly the pointer that Desc stored, which is a TCallerStream pointer even when the
    // object is of a derived type.
    static TCallerStream& S(void* h) { return *static_cast<TCallerStream*>(h); }
    static int64_t Length(void* h) { return static_cast<int64_t>(S(h).data.size()); }
    static int Seek(void* h, int64_t p)
    {
        // The end itself is a valid position; anything beyond it or below 0 is refused and leaves
        // pos unchanged.
        if (p < 0 || p > Length(h))
            return 0;
        S(h).pos = p;
        return 1;
    }
    static int64_t Tell(void* h) { return S(h).pos; }
    static ptrdiff_t Read(void* h, void* p, size_t n)
    {
        TCallerStream& s = S(h);
        // Never hands out more than is left, and gives 0 at the end, which is how a reader sees
        // the end of the data.
        size_t const k = std::min(n, s.data.size() - static_cast<size_t>(s.pos));
        std::memcpy(p, s.data.data() + s.pos, k);
        s.pos += static_cast<int64_t>(k);
        return static_cast<ptrdiff_t>(k);
    }
    TVorlexSys_StreamDescriptor Desc(bool bRead, bool bSeek)
    {
        TVorlexSys_StreamDescriptor d{};
        d.pfGetLength = Length;
        // Leaving out a function is how the tests describe a stream that cannot seek or read.
        d.pfSeek = bSeek ? Seek : nullptr;
        d.pfTell = Tell;
        d.pfRead = bRead ? Read : nullptr;
        d.pHandle = this;
        return d;
    }
};

TEST(Open, ChecksTheDescriptorInOrder)
{
    REQUIRE_FIXTURES();
    TCallerStream stream{vorlex_test::ReadFile(Fixture("info.pdf"))};
    EXPECT_EQ(VorlexPdf_Document_OpenA(nullptr, nullptr), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(LastMessage(), "Argument stream must not be null.");
    // An address that cannot be a descriptor gets the same answer as null, here through the UTF-16
    // entry point.
    EXPECT_EQ(VorlexPdf_Document_OpenW(reinterpret_cast<TVorlexSys_StreamDescriptor const*>(100), nullptr),
              nullptr);
    EXPECT_EQ(LastMessage(), "Argument stream must not be null.");

    // The middle row lacks both abilities and expects the message about reading, so reading is
    // checked first.
    struct {
        bool bRead, bSeek;
        char const* szMessage;
    } const cases[] = {
        {false, true, "Argument stream must be a readable stream."},
        {false, false, "Argument stream must be a readable stream."},
        {true, false, "Argument stream must be a seekable stream."},
    };
    for (auto const& c : cases) {
        TVorlexSys_StreamDescriptor const d = stream.Desc(c.bRead, c.bSeek);
        EXPECT_EQ(VorlexPdf_Document_OpenA(&d, nullptr), nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
        EXPECT_EQ(LastMessage(), c.szMessage);
    }

    // Read and seek suffice; no write function is needed.
    TVorlexSys_StreamDescriptor const d = stream.Desc(true, true);
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&d, nullptr);
    ASSERT_NE(pDocument, nullptr) << LastMessage();
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    // Goes past the open itself: the page count shows that the document was really read through
    // the caller's functions.
    EXPECT_EQ(VorlexPdf_Document_GetPageCount(pDocument), 3);
    EXPECT_EQ(VorlexPdf_Document_Close(pDocument), 1);
}

// Wrong password code 17 exactly where qpdf says a password is needed.
TEST(Open, PasswordsAsQpdfRequiresThem)
{
    REQUIRE_FIXTURES();
    for (char const* szName : {"enc_all.pdf", "enc_print.pdf", "enc_none.pdf", "enc_openuser.pdf", "enc_aes256.pdf",
                               "info.pdf"}) {
        SCOPED_TRACE(szName);
        std::string const path = Fixture(szName);
        int status = 0;
        RunCommand("qpdf --requires-password " + ShellQuote(path), &status);
        // With this option qpdf exits with 0 when a password is needed and with another status
        // when it is not, whether or not the file is encrypted.
        bool const bRequired = status == 0;

        // No password at all. The result must agree with qpdf: either no handle and the password
        // error, or a handle.
        TDoc const none(szName);
        if (bRequired) {
            EXPECT_EQ(none.p, nullptr);
            EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Password);
            EXPECT_EQ(LastMessage(), "The authentication failed due to a wrong password.");
        } else {
            EXPECT_NE(none.p, nullptr) << LastMessage();
        }
        // The rest tries passwords, which says nothing about a file that opens without one.
        if (!bRequired)
            continue;
        // One fixture was made with a different pair of passwords from the others.
        char const* szUser = std::strcmp(szName, "enc_aes256.pdf") == 0 ? "u256" : "user";
        char const* szOwner = std::strcmp(szName, "enc_aes256.pdf") == 0 ? "o256" : "owner";
        // A wrong password must give the same code as a missing one.
        TDoc const wrong(szName, "wrong");
        EXPECT_EQ(wrong.p, nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Password);
        TDoc const user(szName, szUser);
        EXPECT_NE(user.p, nullptr) << LastMessage();
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
        TDoc const owner(szName, szOwner);
        EXPECT_NE(owner.p, nullptr) << LastMessage();

        // The UTF-16 form takes the same password.
        TFile file(path);
        // A second descriptor on the same file, with the handle closed by hand below while that
        // descriptor is still open.
        TVorlexPdf_Document* const pW = VorlexPdf_Document_OpenW(&file.desc, W(U(szUser)));
        EXPECT_NE(pW, nullptr) << LastMessage();
        EXPECT_EQ(VorlexPdf_Document_Close(pW), 1);
    }
}

TEST(Open, DamagedFilesFailAsCorrupt)
{
    REQUIRE_FIXTURES();
    // A null message means that the wording is left open for that file and only has to be
    // non-empty.
    struct {
        char const* szName;
        TVorlex_ErrorCode code;
        char const* szMessage;
    } const cases[] = {
        {"notpdf.pdf", eVorlex_Error_Corrupt, nullptr},
        {"empty.pdf", eVorlex_Error_Corrupt, nullptr},
        {"nopages.pdf", eVorlex_Error_Corrupt, "The document is corrupt and has no pages."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        TDoc const doc(c.szName);
        EXPECT_EQ(doc.p, nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), c.code) << LastMessage();
        EXPECT_FALSE(LastMessage().empty());
        if (c.szMessage) {
            EXPECT_EQ(LastMessage(), c.szMessage);
        }
    }
    // A file cut short either opens with what can be recovered or fails with a code;
    // pdfinfo is no judge of which.
    TDoc const truncated("truncated.pdf");
    // Both outcomes are accepted. Only a null handle together with Success would be wrong, since
    // the caller could not learn why the open failed.
    if (!truncated.p) {
        EXPECT_NE(Vorlex_GetLastError(), eVorlex_Error_Success);
    }
}

// Real manuals cut to 70% of their length lose the end, where pdfTeX writes the catalog,
// the page tree and the cross-reference stream: every one whose page dictionaries are left
// (by qpdf's table of the whole file) opens with exactly those pages, under a catalog made
// anew; one whose pages all lay in the lost end is refused, as qpdf and mutool refuse it.
// A page in the object stream the cut went through counts when what is left of the
// stream's data decodes past it (babelbib's last 13 pages).
TEST(Open, TruncatedManualsOpenWithTheirSurvivingPages)
{
    // Some keep pages in the first 70%, some keep none.
    std::vector<std::string> manuals;
    for (char const* szName : {"ltnews18.pdf", "alltt.pdf", "lppl.pdf", "cfgguide.pdf", "usrguide.pdf",
                               "ltshipout-doc.pdf", "ltnews36.pdf", "clsguide.pdf"})
        manuals.push_back(vorlex_test::c_latexBaseDir + "/" + szName);
    manuals.push_back("/usr/share/doc/texlive-doc/bibtex/babelbib/babelbib.pdf");
    VORLEX_REQUIRE_FILES(manuals);
    REQUIRE_FIXTURES();
    std::string const folder = vorlex_test::NewScratchFolder("truncated");
    // A single run of the script serves all the files: the loop adds a path and a cut length for
    // each, and the answer has one line per pair in the same order.
    std::string command = vorlex_test::Python() + " " +
                          ShellQuote(vorlex_test::SourceDir() + "/pdf_document_fixtures.py") + " --surviving";
    std::vector<std::string> cuts;
    for (std::string const& path : manuals) {
        std::string const data = vorlex_test::ReadFile(path);
        // Multiplies before dividing to keep the precision: 1005 bytes give 7035 / 10 = 703,
        // whereas dividing first would give 700.
        size_t const nCut = data.size() * 7 / 10;
        // The size before the new entry is the name, so the copies are 0.pdf, 1.pdf and so on,
        // with the index of their manual.
        cuts.push_back(folder + "/" + std::to_string(cuts.size()) + ".pdf");
        vorlex_test::WriteFile(cuts.back(), data.substr(0, nCut));
        command += " " + ShellQuote(path) + " " + std::to_string(nCut);
    }
    std::string const counts = RunCommand(command);
    int nOpened = 0;
    int nWithPages = 0;
    size_t nAt = 0;
    for (size_t i = 0; i < manuals.size(); ++i) {
        SCOPED_TRACE(manuals[i]);
        size_t const nEnd = counts.find('\n', nAt);
        // Too few lines mean that the script failed. Its output is shown, and the test stops
        // before it pairs counts with the wrong files.
        ASSERT_NE(nEnd, std::string::npos) << counts;
        // The number of pages left in the cut copy, which decides everything below: 0 means the
        // open must fail, any other number must be the page count.
        int const nLeft = std::atoi(counts.substr(nAt, nEnd - nAt).c_str());
        nAt = nEnd + 1;
        nWithPages += nLeft > 0 ? 1 : 0;
        TVorlexSys_StreamDescriptor desc{};
        ASSERT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&desc, cuts[i].c_str(), 1));
        TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&desc, nullptr);
        EXPECT_EQ(pDocument != nullptr, nLeft > 0) << LastMessage();
        if (pDocument) {
            ++nOpened;
            EXPECT_EQ(VorlexPdf_Document_GetPageCount(pDocument), nLeft);
            TVorlexPdf_Conformance conformance = 0;
            // Asked only to see that it can be answered, even though the original catalog lay in
            // the part that was cut off.
            EXPECT_EQ(VorlexPdf_Document_GetConformance(pDocument, &conformance), 1);
            VorlexPdf_Document_Close(pDocument);
        } else {
            EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Corrupt) << LastMessage();
        }
        VorlexSys_PathStreamDescriptor_Close(&desc);
    }
    EXPECT_EQ(nOpened, nWithPages);
    // Guards the test itself: if the script found no surviving pages anywhere, the checks above
    // would hold with every file refused.
    EXPECT_GE(nWithPages, 4);
}

// A file whose pages are there but whose catalog and page tree are not: the pages found,
// in object-number order.
TEST(Open, PagesWithoutCatalogOrTreeOpenInObjectOrder)
{
    REQUIRE_FIXTURES();
    TDoc const doc("lostroot.pdf");
    ASSERT_NE(doc.p, nullptr) << LastMessage();
    EXPECT_EQ(VorlexPdf_Document_GetPageCount(doc.p), 3);
}

// A caller's stream whose reads fail from the middle of the file on (-1, the C convention's
// error) is no shorter file: the open fails with code 4 instead of recovering what came before.
TEST(Open, StreamFailingMidFileFailsTheOpen)
{
    REQUIRE_FIXTURES();
    struct TFailing : TCallerStream {
        // The position from which reads fail. It is set only after the whole file has been opened
        // once.
        int64_t failAt = 0;
        // A read that begins before failAt is shortened to end there, and one that begins at or
        // after it fails. With failAt 1000 and pos 900, a request for 4096 bytes gives 100, and
        // the next one gives -1.
        static ptrdiff_t FailingRead(void* h, void* p, size_t n)
        {
            // Cast in two steps because Desc stored a TCallerStream pointer: first back to that
            // type, then down to the derived one.
            auto& s = *static_cast<TFailing*>(static_cast<TCallerStream*>(h));
            if (s.pos >= s.failAt)
                return -1;
            return Read(h, p, std::min<size_t>(n, static_cast<size_t>(s.failAt - s.pos)));
        }
    };
    TFailing caller;
    FILE* f = std::fopen(Fixture("info.pdf").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        caller.data.append(buf, n);
    std::fclose(f);
    // The counter-check: the same bytes open when no read fails, so the failure below is due to
    // the reads alone.
    TVorlexSys_StreamDescriptor whole = caller.Desc(true, true);
    TVorlexPdf_Document* pWhole = VorlexPdf_Document_OpenA(&whole, nullptr);
    ASSERT_NE(pWhole, nullptr) << LastMessage();
    VorlexPdf_Document_Close(pWhole);
    caller.failAt = static_cast<int64_t>(caller.data.size() / 2);
    // The first open moved the position, so it is set back for the second.
    caller.pos = 0;
    TVorlexSys_StreamDescriptor d = caller.Desc(true, true);
    // The callbacks are static functions, so deriving does not replace them; the pointer has to be
    // exchanged in the finished descriptor.
    d.pfRead = TFailing::FailingRead;
    EXPECT_EQ(VorlexPdf_Document_OpenA(&d, nullptr), nullptr);
    // An input error and not Corrupt: the caller must be able to tell a broken stream from a
    // broken file.
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IO) << LastMessage();
    EXPECT_EQ(LastMessage(), "Unable to read the input stream.");
}

TEST(Open, XfaFormsOpen)
{
    REQUIRE_FIXTURES();
    TDoc const doc("xfa_dynamic.pdf");
    ASSERT_NE(doc.p, nullptr) << LastMessage();
    // A form that still needs rendering is not refused at the open; its state is reported for the
    // caller to act on.
    EXPECT_EQ(VorlexPdf_Document_GetXfa(doc.p), eVorlexPdf_XfaType_XfaNeedsRendering);
}

// ---------------------------------------------------------------------------
// Closing, validity, equality

TEST(Close, NullHandleAndChildren)
{
    REQUIRE_FIXTURES();
    // Closing null is an illegal argument with the general message, unlike a call on an invalid
    // document, which is an illegal state.
    EXPECT_EQ(VorlexPdf_Document_Close(nullptr), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(LastMessage(), "An illegal argument was passed");

    // Not a TDoc, since the closing is done by the test itself.
    TFile file(Fixture("info.pdf"));
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&file.desc, nullptr);
    ASSERT_NE(pDocument, nullptr);
    TVorlexPdf_Metadata* const pMetadata = VorlexPdf_Document_GetMetadata(pDocument);
    ASSERT_NE(pMetadata, nullptr);
    // A null buffer asks for the size needed, so a result above 0 shows that the metadata handle
    // works before the close.
    EXPECT_GT(VorlexPdf_Metadata_GetTitleA(pMetadata, nullptr, 0), 0u);

    // A reference of the caller's own keeps the handle after it is closed.
    Vorlex_AddRef(pDocument);
    EXPECT_EQ(VorlexPdf_Document_Close(pDocument), 1);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);

    // The children close with the document.
    EXPECT_EQ(VorlexPdf_Metadata_GetTitleA(pMetadata, nullptr, 0), 0u);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    // -1 and not 0, because 0 is a real page count, for instance for the portfolio further down.
    EXPECT_EQ(VorlexPdf_Document_GetPageCount(pDocument), -1);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The document object must be valid.");
    // Closing again runs on empty members and succeeds.
    EXPECT_EQ(VorlexPdf_Document_Close(pDocument), 1);
    Vorlex_Release(pMetadata);
}

TEST(Close, EqualityAndHash)
{
    REQUIRE_FIXTURES();
    // Two openings of one file, to tell equality of objects from equality of content.
    TDoc const a("info.pdf");
    TDoc const b("info.pdf");
    ASSERT_NE(a.p, nullptr);
    ASSERT_NE(b.p, nullptr);
    EXPECT_TRUE(Vorlex_Equals(a.p, a.p));
    EXPECT_FALSE(Vorlex_Equals(a.p, b.p));
    EXPECT_EQ(Vorlex_GetHashCode(a.p), Vorlex_GetHashCode(a.p));
    EXPECT_EQ(VorlexPdf_Document_GetType(a.p), eVorlexPdf_DocumentType_Document);

    TVorlexPdf_Metadata* const m1 = VorlexPdf_Document_GetMetadata(a.p);
    TVorlexPdf_Metadata* const m2 = VorlexPdf_Document_GetMetadata(a.p);
    TVorlexPdf_Metadata* const m3 = VorlexPdf_Document_GetMetadata(b.p);
    ASSERT_TRUE(m1 && m2 && m3);
    // Each call returns a new handle. They are equal because they belong to the same document, and
    // m3 is not because it belongs to the other.
    EXPECT_NE(m1, m2);
    EXPECT_TRUE(Vorlex_Equals(m1, m2));
    EXPECT_EQ(Vorlex_GetHashCode(m1), Vorlex_GetHashCode(m2));
    EXPECT_FALSE(Vorlex_Equals(m1, m3));
    EXPECT_FALSE(Vorlex_Equals(m1, a.p));
    Vorlex_Release(m1);
    Vorlex_Release(m2);
    Vorlex_Release(m3);
}

// ---------------------------------------------------------------------------
// Properties

TEST(Properties, AsPdfinfoReadsThem)
{
    REQUIRE_FIXTURES();
    for (char const* szName : {"info.pdf", "linearized.pdf", "bare.pdf", "version13.pdf", "version15.pdf",
                               "version20.pdf", "enc_openuser.pdf", "xfa_static.pdf"}) {
        SCOPED_TRACE(szName);
        // Not const, because reading a missing key with [] inserts it. Such a key then compares as
        // an empty string with the empty text of the library.
        auto info = PdfInfo(Fixture(szName));
        TDoc const doc(szName);
        ASSERT_NE(doc.p, nullptr) << LastMessage();
        EXPECT_EQ(std::to_string(VorlexPdf_Document_GetPageCount(doc.p)), info["Pages"]);
        // Optimized is pdfinfo's word for a linearized file.
        EXPECT_EQ(VorlexPdf_Document_IsLinearized(doc.p) ? "yes" : "no", info["Optimized"]);
        TVorlexPdf_Conformance conformance = 0;
        EXPECT_EQ(VorlexPdf_Document_GetConformance(doc.p, &conformance), 1);
        char const* szConformance = VorlexPdf_Conformance_ToStringA(conformance);
        ASSERT_NE(szConformance, nullptr);
        // For these files the conformance is the PDF version, so its name has to be pdfinfo's
        // number with "PDF " before it, such as "PDF 1.5".
        EXPECT_EQ(szConformance, "PDF " + info["PDF version"]);

        TVorlexPdf_Metadata* const pMetadata = VorlexPdf_Document_GetMetadata(doc.p);
        ASSERT_NE(pMetadata, nullptr);
        EXPECT_EQ(Text(pMetadata, VorlexPdf_Metadata_GetTitleA), info["Title"]);
        EXPECT_EQ(Text(pMetadata, VorlexPdf_Metadata_GetAuthorA), info["Author"]);
        EXPECT_EQ(Text(pMetadata, VorlexPdf_Metadata_GetSubjectA), info["Subject"]);
        EXPECT_EQ(Text(pMetadata, VorlexPdf_Metadata_GetKeywordsA), info["Keywords"]);
        EXPECT_EQ(Text(pMetadata, VorlexPdf_Metadata_GetCreatorA), info["Creator"]);
        EXPECT_EQ(Text(pMetadata, VorlexPdf_Metadata_GetProducerA), info["Producer"]);
        TVorlexSys_Date date{};
        // Both directions are checked: a date the library finds must match, and one it does not
        // find must be missing from pdfinfo too. The count works because this key was not read
        // with [] before.
        if (VorlexPdf_Metadata_GetCreationDate(pMetadata, &date)) {
            EXPECT_EQ(Iso(date), info["CreationDate"]);
        } else {
            EXPECT_EQ(info.count("CreationDate"), 0u);
        }
        if (VorlexPdf_Metadata_GetModificationDate(pMetadata, &date)) {
            EXPECT_EQ(Iso(date), info["ModDate"]);
        } else {
            EXPECT_EQ(info.count("ModDate"), 0u);
        }
        // Missing entries and dates are not errors; the last call, whatever it found, must leave
        // Success behind.
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
        Vorlex_Release(pMetadata);

        int status = 0;
        // A second judge for the same property. qpdf prints this sentence only for a file that is
        // linearized and in order, so its absence stands for not linearized.
        std::string const lin = RunCommand("qpdf --check-linearization " + ShellQuote(Fixture(szName)), &status);
        EXPECT_EQ(VorlexPdf_Document_IsLinearized(doc.p) == 1, lin.find("no linearization errors") != std::string::npos);
    }
}

TEST(Properties, DatesAndTextsInDetail)
{
    REQUIRE_FIXTURES();
    TDoc const doc("info.pdf");
    ASSERT_NE(doc.p, nullptr);
    TVorlexPdf_Metadata* const pMetadata = VorlexPdf_Document_GetMetadata(doc.p);
    ASSERT_NE(pMetadata, nullptr);
    TVorlexSys_Date d{};
    ASSERT_EQ(VorlexPdf_Metadata_GetCreationDate(pMetadata, &d), 1);
    // The parts of the date one by one, where the comparison with pdfinfo sees only the finished
    // text.
    EXPECT_EQ(d.iYear, 2024);
    EXPECT_EQ(d.iMonth, 1);
    EXPECT_EQ(d.iDay, 31);
    EXPECT_EQ(d.iTZSign, 1);
    EXPECT_EQ(d.iTZHour, 1);
    EXPECT_EQ(d.iTZMinute, 30);
    ASSERT_EQ(VorlexPdf_Metadata_GetModificationDate(pMetadata, &d), 1);
    // The direction is in the sign alone and the hour stays positive: five hours behind UTC is -1
    // and 5.
    EXPECT_EQ(d.iTZSign, -1);
    EXPECT_EQ(d.iTZHour, 5);
    // A null record asks whether the date exists.
    EXPECT_EQ(VorlexPdf_Metadata_GetCreationDate(pMetadata, nullptr), 1);

    // "A document title": 16 characters and the terminator.
    EXPECT_EQ(VorlexPdf_Metadata_GetTitleW(pMetadata, nullptr, 0), 17u);
    TVorlex_Char16 w[32];
    // Sizes are counted in characters with the terminator. 16 is one short and gives 0 instead of
    // a cut title; 17 is an exact fit.
    EXPECT_EQ(VorlexPdf_Metadata_GetTitleW(pMetadata, w, 16), 0u);
    EXPECT_EQ(VorlexPdf_Metadata_GetTitleW(pMetadata, w, 17), 17u);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t const*>(w)), U("A document title"));
    // The byte form needs the same 17 here because the title is plain ASCII.
    EXPECT_EQ(VorlexPdf_Metadata_GetTitleA(pMetadata, nullptr, 0), 17u);
    Vorlex_Release(pMetadata);

    // No Info and no XMP: nothing, and no error.
    TDoc const bare("bare.pdf");
    ASSERT_NE(bare.p, nullptr);
    TVorlexPdf_Metadata* const pBare = VorlexPdf_Document_GetMetadata(bare.p);
    // The size query is used for each text. 0 together with Success is how a caller recognises an
    // entry that does not exist.
    for (TTextGetter get : {VorlexPdf_Metadata_GetTitleA, VorlexPdf_Metadata_GetAuthorA,
                            VorlexPdf_Metadata_GetSubjectA, VorlexPdf_Metadata_GetKeywordsA}) {
        EXPECT_EQ(get(pBare, nullptr, 0), 0u);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    }
    EXPECT_EQ(VorlexPdf_Metadata_GetCreationDate(pBare, &d), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    Vorlex_Release(pBare);

    TDoc const bad("baddate.pdf");
    ASSERT_NE(bad.p, nullptr);
    TVorlexPdf_Metadata* const pBad = VorlexPdf_Document_GetMetadata(bad.p);
    // A date entry that does not read as a date counts as absent.
    EXPECT_EQ(VorlexPdf_Metadata_GetCreationDate(pBad, &d), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    Vorlex_Release(pBad);

    // The code separates an invalid handle from a missing title, as the return value is 0 for
    // both. The message is a general one and does not name the document object.
    EXPECT_EQ(VorlexPdf_Metadata_GetTitleA(nullptr, nullptr, 0), 0u);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The object is in an illegal state");
    EXPECT_EQ(VorlexPdf_Document_GetMetadata(nullptr), nullptr);
    EXPECT_EQ(LastMessage(), "The object is in an illegal state");
}

// The XMP packet's values, as pdfinfo -meta shows the packet.
// Restores the process locale at the end of a test.
struct TLocale {
    // A copy, since the string that setlocale returns may be overwritten by the next call. It is
    // initialised before the constructor body changes the locale.
    std::string saved;
    bool ok = false;
    explicit TLocale(char const* szName) : saved(std::setlocale(LC_ALL, nullptr))
    {
        // Fails when the machine does not have the locale. The old one then stays in force and the
        // test passes over that round.
        ok = std::setlocale(LC_ALL, szName) != nullptr;
    }
    ~TLocale() { std::setlocale(LC_ALL, saved.c_str()); }
};

// The A getters never lose a text to the locale: a character it cannot hold comes out as
// its compatibility form (ligatures as their letters, full-width letters as letters) or
// '?', and the call succeeds.
TEST(Properties, TextsBeyondTheLocaleAreSubstitutedNotLost)
{
    REQUIRE_FIXTURES();
    // One getter with the text expected from it in each of the two locales.
    struct TCase {
        TTextGetter get;
        char const* szC;
        char const* szUtf8;
    };
    // In the C locale a character without a replacement gives one question mark, however many
    // bytes it takes in UTF-8: the author's twelve bytes become four marks. A character may also
    // grow, as in the row that ends in three dots.
    TCase const cases[] = {
        {VorlexPdf_Metadata_GetTitleA, "financial report flow", "\xEF\xAC\x81nancial report \xEF\xAC\x82ow"},
        {VorlexPdf_Metadata_GetAuthorA, "????", "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E"},
        {VorlexPdf_Metadata_GetSubjectA, "caf? ABC", "caf\xC3\xA9 \xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3"},
        {VorlexPdf_Metadata_GetKeywordsA, "TM ...", "\xE2\x84\xA2 \xE2\x80\xA6"},
        {VorlexPdf_Metadata_GetCreatorA, "? 2024", "\xC2\xA9 2024"},
        {VorlexPdf_Metadata_GetProducerA, "Microsoft? Word for Microsoft 365",
         "Microsoft\xC2\xAE Word for Microsoft 365"},
    };
    TDoc const doc("nonascii.pdf");
    ASSERT_NE(doc.p, nullptr) << LastMessage();
    TVorlexPdf_Metadata* const pMetadata = VorlexPdf_Document_GetMetadata(doc.p);
    ASSERT_NE(pMetadata, nullptr);
    for (char const* szLocale : {"C", "C.UTF-8"}) {
        // Changed after the document was opened, so one metadata handle must serve both locales:
        // what counts is the locale at the time of the call. The old one returns at the end of
        // each round.
        TLocale const locale(szLocale);
        if (!locale.ok)
            continue;
        bool const bUtf8 = std::string(szLocale) != "C";
        for (TCase const& c : cases) {
            std::string const expected = bUtf8 ? c.szUtf8 : c.szC;
            SCOPED_TRACE(szLocale + (" " + expected));
            size_t const n = c.get(pMetadata, nullptr, 0);
            // Counted in bytes, not characters. The creator needs 8 in UTF-8, seven bytes and the
            // terminator, but 7 in the C locale.
            EXPECT_EQ(n, expected.size() + 1);
            EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
            // Larger than needed and filled with X. The call must return the size it used and not
            // that of the buffer.
            std::vector<char> buffer(n + 2, 'X');
            EXPECT_EQ(c.get(pMetadata, buffer.data(), buffer.size()), n);
            EXPECT_EQ(std::string(buffer.data()), expected);
            // A buffer one byte short: 0 and untouched.
            std::fill(buffer.begin(), buffer.end(), 'X');
            // One byte short gives nothing at all: no shortened text, and the first byte is still
            // the X.
            EXPECT_EQ(c.get(pMetadata, buffer.data(), n - 1), 0u);
            EXPECT_EQ(buffer[0], 'X');
        }
    }
    Vorlex_Release(pMetadata);
}

// UTC dates, "Z" and "+00'00'" alike, give sign 1 and no hours; a date that names no
// offset gives the same whatever the machine's time zone.
TEST(Properties, UtcAndZonelessDates)
{
    REQUIRE_FIXTURES();
    char const* const szSaved = std::getenv("TZ");
    // Copied at once, because setenv may invalidate what getenv returned. After that the old
    // pointer serves only to tell whether the variable was set.
    std::string const saved = szSaved ? szSaved : "";
    for (char const* szZone : {"UTC", "Asia/Tokyo", "America/New_York"}) {
        SCOPED_TRACE(szZone);
        setenv("TZ", szZone, 1);
        // Makes the C library take over the new zone. The documents are opened inside the loop, so
        // the dates are read under each zone in turn.
        tzset();
        for (char const* szName : {"nonascii.pdf", "nozone.pdf"}) {
            TDoc const doc(szName);
            ASSERT_NE(doc.p, nullptr) << LastMessage();
            TVorlexPdf_Metadata* const pMetadata = VorlexPdf_Document_GetMetadata(doc.p);
            ASSERT_NE(pMetadata, nullptr);
            for (auto get : {VorlexPdf_Metadata_GetCreationDate, VorlexPdf_Metadata_GetModificationDate}) {
                TVorlexSys_Date d{};
                ASSERT_EQ(get(pMetadata, &d), 1);
                EXPECT_EQ(d.iYear, 2024);
                EXPECT_EQ(d.iTZSign, 1);
                EXPECT_EQ(d.iTZHour, 0);
                EXPECT_EQ(d.iTZMinute, 0);
            }
            TVorlexSys_Date d{};
            ASSERT_EQ(VorlexPdf_Metadata_GetCreationDate(pMetadata, &d), 1);
            // Noon stays noon. Had the machine's zone crept in, the hour would be off by nine in
            // Tokyo.
            EXPECT_EQ(Iso(d), "2024-01-01T12:00:00Z");
            Vorlex_Release(pMetadata);
        }
    }
    // A variable that was not set is removed again and not left behind as an empty one, which
    // would be a different state.
    if (szSaved)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(Properties, XmpAsPdfinfoMetaShowsIt)
{
    REQUIRE_FIXTURES();
    std::string const xmp = RunCommand("pdfinfo -meta " + ShellQuote(Fixture("xmp.pdf")) + " 2>/dev/null");
    // Returns the first captured group of the first match, or an empty string when the pattern is
    // not found.
    auto const grab = [&](char const* szPattern) {
        std::smatch m;
        std::regex const re(szPattern);
        return std::regex_search(xmp, m, re) ? std::string(m[1]) : std::string();
    };
    // These three are lists in XMP, and the first item is taken. The dot does not match a line
    // break in this regex grammar, so the item has to start on the line where the opening tag
    // ends.
    std::string const title = grab("<dc:title[^>]*>.*?<rdf:li[^>]*>([^<]*)</rdf:li>");
    std::string const author = grab("<dc:creator[^>]*>.*?<rdf:li[^>]*>([^<]*)</rdf:li>");
    std::string const subject = grab("<dc:description[^>]*>.*?<rdf:li[^>]*>([^<]*)</rdf:li>");
    // The remaining three are written as attributes in this packet, not as elements. A fixture
    // that used elements would need other patterns.
    std::string const keywords = grab("pdf:Keywords=\"([^\"]*)\"");
    std::string const creator = grab("xmp:CreatorTool=\"([^\"]*)\"");
    std::string const producer = grab("pdf:Producer=\"([^\"]*)\"");
    // If not even the title is found the packet was not read, and the comparisons below would set
    // the library against empty strings.
    ASSERT_FALSE(title.empty()) << xmp;

    TDoc const doc("xmp.pdf");
    ASSERT_NE(doc.p, nullptr);
    TVorlexPdf_Metadata* const pMetadata = VorlexPdf_Document_GetMetadata(doc.p);
    EXPECT_EQ(Text(pMetadata, VorlexPdf_Metadata_GetTitleA), title);
    EXPECT_EQ(Text(pMetadata, VorlexPdf_Metadata_GetAuthorA), author);
    EXPECT_EQ(Text(pMetadata, VorlexPdf_Metadata_GetSubjectA), subject);
    EXPECT_EQ(Text(pMetadata, VorlexPdf_Metadata_GetKeywordsA), keywords);
    EXPECT_EQ(Text(pMetadata, VorlexPdf_Metadata_GetCreatorA), creator);
    EXPECT_EQ(Text(pMetadata, VorlexPdf_Metadata_GetProducerA), producer);
    TVorlexSys_Date d{};
    ASSERT_EQ(VorlexPdf_Metadata_GetCreationDate(pMetadata, &d), 1);
    // The offset has no minutes, so Iso leaves them out and the text ends in "+02".
    EXPECT_EQ(Iso(d), "2023-03-04T05:06:07+02");
    Vorlex_Release(pMetadata);
}

// A title given only in named languages reads as the first of them; an alternative
// without items falls back to Info.
TEST(Properties, TitleInNamedLanguagesAndEmptyAlternative)
{
    REQUIRE_FIXTURES();
    TDoc const doc("xmp_lang.pdf");
    ASSERT_NE(doc.p, nullptr) << LastMessage();
    TVorlexPdf_Metadata* const pMetadata = VorlexPdf_Document_GetMetadata(doc.p);
    ASSERT_NE(pMetadata, nullptr);
    EXPECT_EQ(Text(pMetadata, VorlexPdf_Metadata_GetTitleA), "English title");
    // The alternative in the XMP packet has no items, so the text comes from Info.
    EXPECT_EQ(Text(pMetadata, VorlexPdf_Metadata_GetSubjectA), "Info subject");
    // "English title" has 13 characters and the terminator makes 14. A buffer of 13 below is
    // therefore refused and one of 14 just fits.
    EXPECT_EQ(VorlexPdf_Metadata_GetTitleW(pMetadata, nullptr, 0), 14u);
    TVorlex_Char16 w[16];
    EXPECT_EQ(VorlexPdf_Metadata_GetTitleW(pMetadata, w, 13), 0u);
    EXPECT_EQ(VorlexPdf_Metadata_GetTitleW(pMetadata, w, 14), 14u);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    Vorlex_Release(pMetadata);
    // pdfinfo shows a title too.
    EXPECT_EQ(PdfInfo(Fixture("xmp_lang.pdf"))["Title"], "Info title");
}

// P masked with 3900, as qpdf --show-encryption gives P.
TEST(Properties, PermissionsAsQpdfShowsThem)
{
    REQUIRE_FIXTURES();
    for (char const* szName : {"enc_all.pdf", "enc_print.pdf", "enc_noprint.pdf", "enc_nocopy.pdf", "enc_forms.pdf",
                               "enc_none.pdf", "enc_openuser.pdf"}) {
        SCOPED_TRACE(szName);
        bool const bOpenUser = std::strcmp(szName, "enc_openuser.pdf") == 0;
        std::string const out = RunCommand("qpdf --show-encryption --password=" + std::string(bOpenUser ? "" : "user") +
                                           " " + ShellQuote(Fixture(szName)) + " 2>&1");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, std::regex("P = (-?[0-9]+)"))) << out;
        // A signed number, usually negative because the unused high bits of P are set.
        int const p = std::stoi(m[1]);

        TDoc const doc(szName, bOpenUser ? nullptr : "user");
        ASSERT_NE(doc.p, nullptr) << LastMessage();
        // A value that masking cannot produce, so a call that leaves it untouched shows up.
        TVorlexPdf_Permission permissions = -7;
        EXPECT_EQ(VorlexPdf_Document_GetPermissions(doc.p, &permissions), 1);
        // Masking drops the bits without a meaning here: a P of -4 gives 3900, which is everything
        // allowed, and a P of -3904 gives 0.
        EXPECT_EQ(permissions, p & eVorlexPdf_Permission_All);
        if (std::strcmp(szName, "enc_all.pdf") == 0) {
            EXPECT_EQ(permissions, eVorlexPdf_Permission_All);
        }
    }
    // Unencrypted: false, the value untouched, no error.
    TDoc const plain("info.pdf");
    TVorlexPdf_Permission permissions = -7;
    EXPECT_EQ(VorlexPdf_Document_GetPermissions(plain.p, &permissions), 0);
    EXPECT_EQ(permissions, -7);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    // The missing place for the result is reported even for an unencrypted file. The return is 0
    // as above, so only the code tells the cases apart.
    EXPECT_EQ(VorlexPdf_Document_GetPermissions(plain.p, nullptr), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(VorlexPdf_Document_GetConformance(plain.p, nullptr), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
}

// ---------------------------------------------------------------------------
// What a document opened without the owner password may be used for

// A memory output for one action, saved to a file for the peers.
struct TOutput {
    TVorlexSys_StreamDescriptor desc{};
    TOutput() { VorlexSys_MemoryStreamDescriptor_Create(&desc); }
    ~TOutput() { VorlexSys_MemoryStreamDescriptor_Close(&desc); }
    // A copy would hold the same descriptor and both destructors would close it.
    TOutput(TOutput const&) = delete;
    TOutput& operator=(TOutput const&) = delete;
    // Takes the whole length from the start, whatever position the writer left. Call it once the
    // action is over and its output document is closed, as Finish does.
    std::string Save(std::string const& name)
    {
        std::string bytes(static_cast<size_t>(desc.pfGetLength(desc.pHandle)), '\0');
        desc.pfSeek(desc.pHandle, 0);
        desc.pfRead(desc.pHandle, bytes.data(), bytes.size());
        std::string const path = vorlex_test::ScratchPath(name);
        vorlex_test::WriteFile(path, bytes);
        return path;
    }
};

// The outcome of one action: the code, and the output handle closed.
int Finish(TVorlexPdf_Document* pOutput)
{
    // Read before the close, because a successful close resets the last error.
    int const iCode = Vorlex_GetLastError();
    if (pOutput)
        VorlexPdf_Document_Close(pOutput);
    // A handle means success whatever the last error says. Without one nothing was closed, so the
    // code and its message are still there for the test.
    return pOutput ? 0 : iCode;
}

int Optimize(TDoc const& doc, TOutput& out, TVorlexPdf_OutputOptions* pOptions = nullptr)
{
    TVorlexOptimization_Optimizer* const pOptimizer = VorlexOptimization_Optimizer_New();
    TVorlexOptimizationProfiles_Web* const pProfile = VorlexOptimizationProfiles_Web_New();
    // The call is made inside the argument of Finish, so its error is picked up at once, before
    // the profile and the optimizer are released.
    int const iCode = Finish(VorlexOptimization_Optimizer_OptimizeDocument(
        pOptimizer, doc.p, &out.desc, reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(pProfile), pOptions));
    Vorlex_Release(pProfile);
    Vorlex_Release(pOptimizer);
    return iCode;
}

int Obfuscate(TDoc const& doc, TOutput& out)
{
    TVorlexObfuscation_Processor* const pProcessor = VorlexObfuscation_Processor_New();
    TVorlexObfuscationProfiles_EBill* const pProfile = VorlexObfuscationProfiles_EBill_New();
    // Same order as in Optimize: act, take the code, then release the helper objects.
    int const iCode = Finish(VorlexObfuscation_Processor_ProcessDocument(
        pProcessor, doc.p, &out.desc, reinterpret_cast<TVorlexObfuscationProfiles_Profile*>(pProfile), nullptr));
    Vorlex_Release(pProfile);
    Vorlex_Release(pProcessor);
    return iCode;
}

int ConvertToPdfA(TDoc const& doc, TOutput& out)
{
    TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
    // The conversion needs the result of an analysis of the same document, so that comes first.
    TVorlexPdfAValidation_AnalysisResult* const pAnalysis =
        VorlexPdfAValidation_Validator_Analyze(pValidator, doc.p, nullptr);
    TVorlexPdfAConversion_Converter* const pConverter = VorlexPdfAConversion_Converter_New();
    int const iCode =
        pAnalysis ? Finish(VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, doc.p, &out.desc, nullptr,
                                                                  nullptr))
                  : -1;
    if (pAnalysis)
        Vorlex_Release(pAnalysis);
    Vorlex_Release(pConverter);
    Vorlex_Release(pValidator);
    return iCode;
}

int ExtractText(TDoc const& doc, TOutput& out)
{
    TVorlexExtraction_Extractor* const pExtractor = VorlexExtraction_Extractor_New();
    // Extraction returns only whether it worked and creates no output document, so Finish does not
    // apply and the code is read directly.
    int const bDone = VorlexExtraction_Extractor_ExtractText(pExtractor, doc.p, &out.desc, nullptr, nullptr, nullptr);
    int const iCode = Vorlex_GetLastError();
    Vorlex_Release(pExtractor);
    return bDone ? 0 : iCode;
}

// Appends the document to a new output, encrypted by the output options given.
int Assemble(TDoc const& doc, TOutput& out, TVorlexPdf_OutputOptions* pOptions = nullptr)
{
    TVorlexDocumentAssembly_DocumentAssembler* const pAssembler =
        VorlexDocumentAssembly_DocumentAssembler_New(&out.desc, pOptions, nullptr);
    if (!pAssembler)
        return -1;
    // Append can already be refused, and then nothing is assembled. The code is read at once,
    // while it still belongs to this call.
    int iCode = VorlexDocumentAssembly_DocumentAssembler_Append(pAssembler, doc.p, nullptr, nullptr, nullptr, nullptr)
                    ? 0
                    : Vorlex_GetLastError();
    if (iCode == 0)
        iCode = Finish(VorlexDocumentAssembly_DocumentAssembler_Assemble(pAssembler));
    // Closing succeeds and clears the last error: the failure is put back for the caller.
    std::string const message = LastMessage();
    VorlexDocumentAssembly_DocumentAssembler_Close(pAssembler);
    if (iCode != 0)
        Vorlex_SetLastErrorA(iCode, message.c_str());
    return iCode;
}

// qpdf's view of an output: "plain", or the revision and P of its encryption.
std::string EncryptionOf(std::string const& path, std::string const& password)
{
    // Error output is joined in, so if qpdf cannot read the file its complaint is part of the
    // returned text.
    std::string const out =
        RunCommand("qpdf --show-encryption --password=" + password + " " + ShellQuote(path) + " 2>&1");
    if (out.find("File is not encrypted") != std::string::npos)
        return "plain";
    std::smatch r, p;
    // If the two numbers are not found the whole output is returned. It equals no expected value,
    // and the failed comparison then shows what qpdf said.
    if (!std::regex_search(out, r, std::regex("R = ([0-9]+)")) || !std::regex_search(out, p, std::regex("P = (-?[0-9]+)")))
        return out;
    // For example "R6 P-4". A single string lets input and output be compared in one step.
    return "R" + r[1].str() + " P" + p[1].str();
}

// Each engine that writes a changed copy, and text extraction, against the permissions of
// a document opened with its user password: refused with code 23 naming the permission;
// where allowed the copy keeps the encryption (same handler, permissions, passwords). The
// owner may do everything, and his copies are written unencrypted.
TEST(Rights, OfADocumentOpenedWithoutTheOwnerPassword)
{
    REQUIRE_FIXTURES();
    // An iCode of 0 expects success and has no message part; a refusal names the words its message
    // must contain.
    struct SCase {
        char const* szFile;
        char const* szPassword;
        char const* szEngine;
        int iCode;
        char const* szMessagePart;
    };
    // Rows for the same file with user and owner show that the right comes from the password used
    // and not from the file.
    SCase const cases[] = {
        {"enc_nocopy.pdf", "user", "text", eVorlex_Error_Permission, "copying its text"},
        {"enc_nocopy.pdf", "owner", "text", 0, nullptr},
        {"enc_all.pdf", "user", "text", 0, nullptr},
        {"enc_forms.pdf", "user", "optimize", eVorlex_Error_Permission, "modifying its contents"},
        {"enc_forms.pdf", "user", "obfuscate", eVorlex_Error_Permission, "modifying its contents"},
        {"enc_forms.pdf", "user", "pdfa", eVorlex_Error_Permission, "modifying its contents"},
        {"enc_forms.pdf", "owner", "optimize", 0, nullptr},
        {"enc_none.pdf", "user", "assemble", eVorlex_Error_Permission, "assembling the document"},
        // Allowed to assemble, but the output is not encrypted: that would remove it.
        {"enc_all.pdf", "user", "assemble", eVorlex_Error_Permission, "only into an encrypted output"},
        {"enc_all.pdf", "owner", "assemble", 0, nullptr},
        {"enc_all.pdf", "user", "optimize", 0, nullptr},
        {"enc_all.pdf", "user", "obfuscate", 0, nullptr},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szFile) + " " + c.szPassword + " " + c.szEngine);
        TDoc const doc(c.szFile, c.szPassword);
        ASSERT_NE(doc.p, nullptr) << LastMessage();
        TOutput out;
        std::string const engine = c.szEngine;
        // Any name not listed, here "assemble", goes to the last branch.
        int const iCode = engine == "text"       ? ExtractText(doc, out)
                          : engine == "optimize"  ? Optimize(doc, out)
                          : engine == "obfuscate" ? Obfuscate(doc, out)
                          : engine == "pdfa"      ? ConvertToPdfA(doc, out)
                                                  : Assemble(doc, out);
        EXPECT_EQ(iCode, c.iCode) << LastMessage();
        if (c.szMessagePart) {
            // Each refusal must give both the reason, a document opened without its owner
            // password, and the action that was denied.
            EXPECT_NE(LastMessage().find("opened without the owner password"), std::string::npos) << LastMessage();
            EXPECT_NE(LastMessage().find(c.szMessagePart), std::string::npos) << LastMessage();
            continue;
        }
        // Extracted text is no PDF, so there is no encryption to look at.
        if (engine == "text" || iCode != 0)
            continue;
        std::string const path = out.Save("rights-" + engine + "-" + c.szPassword + ".pdf");
        std::string const input = EncryptionOf(Fixture(c.szFile), "owner");
        bool const bOwner = std::strcmp(c.szPassword, "owner") == 0;
        // A copy made under the user password must show the same revision and P as the input; a
        // copy made by the owner must show none.
        EXPECT_EQ(EncryptionOf(path, "user"), bOwner ? "plain" : input);
        if (!bOwner) {
            // The owner password must still be accepted as such, so the copy kept both passwords
            // and not only the one it was opened with.
            std::string const owner = RunCommand("qpdf --show-encryption --password=owner " + ShellQuote(path));
            EXPECT_NE(owner.find("Supplied password is owner password"), std::string::npos) << owner;
        }
    }

    // An encryption of the caller's: the pages go into the output encrypted that way.
    TDoc const doc("enc_all.pdf", "user");
    TVorlexPdf_OutputOptions* const pOptions = VorlexPdf_OutputOptions_New();
    TVorlexPdf_Encryption* const pEncryption = VorlexPdf_Encryption_NewA("new", "newowner", eVorlexPdf_Permission_Print);
    ASSERT_TRUE(VorlexPdf_OutputOptions_SetEncryption(pOptions, pEncryption));
    for (bool const bAssemble : {true, false}) {
        TOutput out;
        EXPECT_EQ(bAssemble ? Assemble(doc, out, pOptions) : Optimize(doc, out, pOptions), 0) << LastMessage();
        std::string const path = out.Save(bAssemble ? "rights-assemble-given.pdf" : "rights-optimize-given.pdf");
        // Only the revision is compared: the given encryption is written with revision 6 whatever
        // the input had. Reading it with the new password shows that this password is in force.
        EXPECT_EQ(EncryptionOf(path, "new").substr(0, 2), "R6");
    }
    Vorlex_Release(pEncryption);
    Vorlex_Release(pOptions);
}

TEST(Properties, XfaStates)
{
    REQUIRE_FIXTURES();
    struct {
        char const* szName;
        TVorlexPdf_XfaType xfa;
    } const cases[] = {
        {"info.pdf", eVorlexPdf_XfaType_NoXfa},          {"xfa_dynamic.pdf", eVorlexPdf_XfaType_XfaNeedsRendering},
        {"xfa_static.pdf", eVorlexPdf_XfaType_XfaRendered}, {"xfa_false.pdf", eVorlexPdf_XfaType_XfaRendered},
        {"xfa_name.pdf", eVorlexPdf_XfaType_NoXfa},      {"xfa_dict.pdf", eVorlexPdf_XfaType_NoXfa},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        TDoc const doc(c.szName);
        ASSERT_NE(doc.p, nullptr) << LastMessage();
        // The call answers with one of three states, and each of them, the absence of a form
        // included, comes with Success.
        EXPECT_EQ(VorlexPdf_Document_GetXfa(doc.p), c.xfa);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    }
    EXPECT_EQ(VorlexPdf_Document_GetXfa(nullptr), 0);
    EXPECT_EQ(LastMessage(), "The document object must be valid.");
}

TEST(Properties, PortfolioCoverHasNoPages)
{
    REQUIRE_FIXTURES();
    auto info = PdfInfo(Fixture("portfolio.pdf"));
    // Confirms that the file does have a page in the ordinary sense, so the 0 below is the
    // library's own view of a portfolio.
    EXPECT_EQ(info["Pages"], "1");
    TDoc const doc("portfolio.pdf");
    ASSERT_NE(doc.p, nullptr) << LastMessage();
    EXPECT_EQ(VorlexPdf_Document_GetPageCount(doc.p), 0);
    // 0 is a valid answer here. An invalid handle gives -1 and an illegal-state error, as the next
    // lines show.
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    EXPECT_EQ(VorlexPdf_Document_GetPageCount(nullptr), -1);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
}

TEST(Properties, ClaimedConformance)
{
    REQUIRE_FIXTURES();
    // A file that claims a PDF/A level reports that level in place of its PDF version. The last
    // one makes no such claim and reports its version.
    struct {
        char const* szName;
        TVorlexPdf_Conformance conformance;
    } const cases[] = {
        {"pdfa1b.pdf", eVorlexPdf_Conformance_PdfA1B},
        {"pdfa2u.pdf", eVorlexPdf_Conformance_PdfA2U},
        {"pdfa3a.pdf", eVorlexPdf_Conformance_PdfA3A},
        {"version20.pdf", eVorlexPdf_Conformance_Pdf20},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        TDoc const doc(c.szName);
        ASSERT_NE(doc.p, nullptr) << LastMessage();
        TVorlexPdf_Conformance conformance = 0;
        EXPECT_EQ(VorlexPdf_Document_GetConformance(doc.p, &conformance), 1);
        EXPECT_EQ(conformance, c.conformance);
    }
}

// ---------------------------------------------------------------------------
// Conformance names

TEST(Conformance, EveryNameBothWays)
{
    // The high byte is the PDF version and the low byte the PDF/A level: 0x1401 is PDF 1.4 with
    // PDF/A-1b. PDF/A-2 and PDF/A-3 share 0x17, and PDF/A-3 has 0x10 added to the low byte.
    struct {
        int value;
        char const* szName;
    } const table[] = {
        {0x1000, "PDF 1.0"},  {0x1100, "PDF 1.1"},  {0x1200, "PDF 1.2"},  {0x1300, "PDF 1.3"},  {0x1400, "PDF 1.4"},
        {0x1500, "PDF 1.5"},  {0x1600, "PDF 1.6"},  {0x1700, "PDF 1.7"},  {0x2000, "PDF 2.0"},  {0x1401, "PDF/A-1b"},
        {0x1402, "PDF/A-1a"}, {0x1701, "PDF/A-2b"}, {0x1702, "PDF/A-2u"}, {0x1703, "PDF/A-2a"}, {0x1711, "PDF/A-3b"},
        {0x1712, "PDF/A-3u"}, {0x1713, "PDF/A-3a"},
    };
    for (auto const& row : table) {
        SCOPED_TRACE(row.szName);
        EXPECT_EQ(VorlexPdf_Conformance_ParseA(row.szName), row.value);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
        EXPECT_EQ(VorlexPdf_Conformance_ParseW(W(U(row.szName))), row.value);
        // Checked for null first, as the comparison below it is meant for a real string.
        ASSERT_NE(VorlexPdf_Conformance_ToStringA(row.value), nullptr);
        EXPECT_STREQ(VorlexPdf_Conformance_ToStringA(row.value), row.szName);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
        TVorlex_Char16 const* w = VorlexPdf_Conformance_ToStringW(row.value);
        ASSERT_NE(w, nullptr);
        // Compared by content after the cast; the strings returned are not released by the test.
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t const*>(w)), U(row.szName));
    }
    // The decimal form of 0x1700: 23 times 256 is 5888. Callers may have stored the number, so it
    // has to stay the same.
    EXPECT_EQ(VorlexPdf_Conformance_ParseA("PDF 1.7"), 5888);
    EXPECT_STREQ(VorlexPdf_Conformance_ToStringA(5888), "PDF 1.7");
}

TEST(Conformance, Refusals)
{
    // A name must match exactly: case, the space in the middle and a space at the end all count.
    // PDF/A-1 has no level u, so that name is refused as well.
    for (char const* szName : {"pdf 1.7", "PDF1.7", "PDF/A-1u", "", "PDF 1.7 "}) {
        SCOPED_TRACE(szName);
        EXPECT_EQ(VorlexPdf_Conformance_ParseA(szName), 0);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
        EXPECT_EQ(LastMessage(), "An illegal argument was passed");
        EXPECT_EQ(VorlexPdf_Conformance_ParseW(W(U(szName))), 0);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
        // The two forms refuse the same names with the same code but with different messages; for
        // null, below, the messages agree.
        EXPECT_EQ(LastMessage(), "Invalid conformance string.");
    }
    EXPECT_EQ(VorlexPdf_Conformance_ParseA(nullptr), 0);
    EXPECT_EQ(LastMessage(), "An illegal argument was passed");
    EXPECT_EQ(VorlexPdf_Conformance_ParseW(nullptr), 0);
    EXPECT_EQ(LastMessage(), "An illegal argument was passed");
    // 0 is what a failed parse returns, so passing that on is refused here as well. 0x1403 joins
    // version 1.4 with a level that the table has only under 0x17.
    for (int value : {0, 0x1800, 0x1403, -1}) {
        EXPECT_EQ(VorlexPdf_Conformance_ToStringA(value), nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
        EXPECT_EQ(LastMessage(), "Invalid conformance value.");
        EXPECT_EQ(VorlexPdf_Conformance_ToStringW(value), nullptr);
        EXPECT_EQ(LastMessage(), "Invalid conformance value.");
    }
}

} // namespace
