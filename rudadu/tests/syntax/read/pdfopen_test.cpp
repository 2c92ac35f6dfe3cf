// Opening PDF files: classic, stream and hybrid cross-references, object streams,
// linearized files, revisions and identifiers, encrypted files with user and owner
// passwords. Every object read is compared with what qpdf reads from the same file.
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobjectstream.h>
#include <rudadu/syntax/pdfparser.h>
#include <rudadu/syntax/pdfsecurityhandler.h>
#include <rudadu/syntax/pdfxref.h>

#include "pdfread_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace PDF;
using namespace pdfreadtest;

namespace {

// The folder with the base file and the qpdf variants of it, made once per program.
class PdfOpenFiles : public CBaseFileSuite {
protected:
    // Runs qpdf on the base file and returns the path of the result, or an empty string on
    // failure, which callers have to check before opening it. The name becomes the file name, so
    // two tests that use the same name write the same file.
    static std::string Variant(std::string const& name, std::string const& options)
    {
        std::string const path = s_dir + "/" + name + ".pdf";
        int status = 0;
        RunCommand("qpdf " + options + " " + ShellQuote(s_base) + " " + ShellQuote(path) + " 2>&1", &status);
        // Exit code 3 means that qpdf wrote its output but had warnings, so it counts as success.
        return status == 0 || WEXITSTATUS(status) == 3 ? path : std::string();
    }
};

// With a null start object the path is followed from the catalog. The result is the Count that the
// root of the page tree states; the pages themselves are not visited.
int PageCount(CFile& file)
{
    return file.GetObject(CObjectPtr(), "/Pages/Count")->GetIntegerValue();
}

// Returns the page count that poppler's pdfinfo prints, or -1 when its output has no such line,
// for example because the tool is not there or refuses the password. A comparison with a real
// count then fails instead of passing unnoticed.
int PdfinfoPages(std::string const& path, std::string const& password = "")
{
    std::string const out = RunCommand("pdfinfo " + (password.empty() ? "" : "-upw " + ShellQuote(password) + " ") +
                                       ShellQuote(path) + " 2>/dev/null");
    size_t const at = out.find("Pages:");
    // The 6 skips "Pages:", and atoi passes over the blanks that follow, so "Pages:   3" gives 3.
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

} // namespace

TEST_F(PdfOpenFiles, TheBaseFileOpensAndReadsLikeQpdf)
{
    CRecordingHandler handler;
    CFile file(&handler);
    ASSERT_TRUE(file.Open(FileStream(s_base).get(), false));
    EXPECT_FALSE(file.IsRecovered());
    EXPECT_TRUE(file.IsTableValid());
    EXPECT_EQ(file.GetXRefType(), CFile::eXRefTable);
    EXPECT_EQ(file.GetVersion(), RUV::CMajorMinorVersion(1, 4));
    EXPECT_EQ(file.GetHeaderOffset(), 0);
    EXPECT_TRUE(file.HasBinaryMarker());
    EXPECT_FALSE(file.IsLinearized());
    EXPECT_EQ(file.GetRevisionCount(), 1);
    EXPECT_EQ(PageCount(file), 3);
    // The identifier is a pair of byte strings, and the two begin differently (01 and FE), so
    // mixing up the indexes 0 and 1 would show.
    EXPECT_EQ(file.GetIdentifier(0).GetLength(), 16);
    EXPECT_EQ(file.GetIdentifier(0)[0], 0x01);
    EXPECT_EQ(file.GetIdentifier(1)[0], 0xFE);
    EXPECT_EQ(std::string(file.GetInfoObject()->GetEntry("Producer")->GetStringValue().ToStringView()),
              "pdfread fixtures");
    // Nothing but the table (and the catalog) was read to open the file.
    EXPECT_TRUE(handler.m_records.empty());
    // An empty string from CompareWithQpdf means that both readers agree. Without qpdf the rest of
    // the test still counts.
    if (s_bHaveQpdf) {
        EXPECT_EQ(CompareWithQpdf(file, s_base), "");
    }
    EXPECT_EQ(PdfinfoPages(s_base), 3);
}

TEST_F(PdfOpenFiles, QpdfVariantsReadLikeQpdf)
{
    if (!s_bHaveQpdf)
        GTEST_SKIP() << "qpdf is not installed";
    // Object streams decide the expected type: compressed objects can be placed by a
    // cross-reference stream but not by a classic table, so the variants that generate them must
    // give eXRefStream.
    struct SCase {
        char const* szName;
        char const* szOptions;
        CFile::TXRefType xrefType;
        bool bLinearized;
    } const cases[] = {
        {"plain", "--object-streams=disable", CFile::eXRefTable, false},
        {"objstm", "--object-streams=generate", CFile::eXRefStream, false},
        {"qdf", "--qdf", CFile::eXRefTable, false},
        {"linearized", "--linearize", CFile::eXRefTable, true},
        {"linearized-objstm", "--linearize --object-streams=generate", CFile::eXRefStream, true},
        {"objstm-compressed", "--object-streams=generate --compress-streams=y --recompress-flate", CFile::eXRefStream, false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const path = Variant(c.szName, c.szOptions);
        // An empty path means that qpdf failed. Stopping here keeps that apart from a fault of the
        // reader.
        ASSERT_FALSE(path.empty());
        CRecordingHandler handler;
        CFile file(&handler);
        ASSERT_TRUE(file.Open(FileStream(path).get(), false));
        EXPECT_FALSE(file.IsRecovered());
        EXPECT_EQ(file.GetXRefType(), c.xrefType);
        EXPECT_EQ(file.IsLinearized(), c.bLinearized);
        EXPECT_EQ(PageCount(file), PdfinfoPages(path));
        EXPECT_EQ(CompareWithQpdf(file, path), "");
        // Linearized files have two sections but one revision.
        EXPECT_EQ(file.GetRevisionCount(), 1);
        // In these tests the codes with the top bit set go with something refused, such as
        // 0x8041010E for a file that does not open, and those without it with files that still
        // open, such as 0x00410106. Warnings are therefore let pass here and errors are not.
        for (TPDFErrorCode code : handler.Codes())
            EXPECT_EQ(code & 0x80000000u, 0u) << std::hex << code;
    }
}

TEST_F(PdfOpenFiles, ObjectStreamsLoadOnDemand)
{
    if (!s_bHaveQpdf)
        GTEST_SKIP() << "qpdf is not installed";
    // The name differs from the "objstm" variant, so this test does not write over that file.
    std::string const path = Variant("objstm-ondemand", "--object-streams=generate");
    CFile file(nullptr);
    ASSERT_TRUE(file.Open(FileStream(path).get(), false));
    // Opening reads the catalog only; its object stream is loaded, no other.
    RUV::CPtrArray<CObjectStream*> const& streams = file.GetObjectStreams();
    ASSERT_GE(streams.size(), 1);
    // IsLoaded looks at a stream without loading it, so the count shows what Open alone has done.
    // It has to be taken before the loop below, which loads streams by reading their objects.
    int nLoaded = 0;
    for (int i = 0; i < streams.size(); ++i)
        nLoaded += streams[i]->IsLoaded() ? 1 : 0;
    EXPECT_LE(nLoaded, 1);
    // Every compressed object is found at its index.
    CXRefTable& table = file.GetXRefTable();
    int nCompressed = 0;
    for (int n = 1; n < table.GetCount(); ++n) {
        // A number above 0 names the object stream that holds object n; anything else is an object
        // placed some other way, or none.
        if (table.GetObjStreamNumber(n) <= 0)
            continue;
        ++nCompressed;
        CObjectPtr const pObject = file.GetObject(n, 0);
        EXPECT_TRUE(RUV::IsObjectAddress(pObject->GetValueObject().get())) << n;
        EXPECT_EQ(pObject->GetObjStmCategory(), 0);
    }
    // Guards against an empty success: if the table named no object stream, the loop would have
    // checked nothing.
    EXPECT_GT(nCompressed, 5);
}

TEST_F(PdfOpenFiles, OtherProducersReadLikeQpdf)
{
    if (!s_bHaveQpdf)
        GTEST_SKIP() << "qpdf is not installed";
    // Files written by mupdf, poppler and cairo: other writers, other layouts (indirect
    // lengths after the stream, linearization, ASCIIHex data, their own encryption).
    struct SCase {
        char const* szName;
        char const* szTool;
        std::string command;
        char const* szPassword;
    };
    std::string const in = ShellQuote(s_base);
    // The path is quoted for the shell here, while the loop builds it again without quotes to open
    // the file. The name given to Out must therefore be the same as the row's szName, or the loop
    // would open another file than the tool wrote.
    auto const Out = [](char const* szName) { return ShellQuote(s_dir + "/" + szName + ".pdf"); };
    SCase const cases[] = {
        {"mutool-gc-deflate", "mutool", "mutool clean -gggg -z " + in + " " + Out("mutool-gc-deflate"), ""},
        {"mutool-decompress", "mutool", "mutool clean -d " + in + " " + Out("mutool-decompress"), ""},
        {"mutool-linearize", "mutool", "mutool clean -l " + in + " " + Out("mutool-linearize"), ""},
        {"mutool-asciihex", "mutool", "mutool clean -a " + in + " " + Out("mutool-asciihex"), ""},
        {"mutool-aes-256", "mutool",
         "mutool clean -E aes-256 -U user -O owner " + in + " " + Out("mutool-aes-256"), "user"},
        {"mutool-rc4-128", "mutool",
         "mutool clean -E rc4-128 -U user -O owner " + in + " " + Out("mutool-rc4-128"), "user"},
        {"pdfunite", "pdfunite", "pdfunite " + in + " " + in + " " + Out("pdfunite"), ""},
        {"pdftocairo", "pdftocairo", "pdftocairo -pdf " + in + " " + Out("pdftocairo"), ""},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        // A tool that is not installed skips its own rows, not the whole test.
        if (!HaveTool(c.szTool))
            continue;
        int status = 0;
        RunCommand(c.command + " 2>&1", &status);
        ASSERT_EQ(status, 0);
        std::string const path = s_dir + "/" + c.szName + ".pdf";
        CRecordingHandler handler;
        CFile file(&handler);
        ASSERT_TRUE(file.Open(FileStream(path).get(), false));
        EXPECT_FALSE(file.IsRecovered());
        // Authenticate is called for the plain files too, with an empty password; it succeeds
        // where there is no encryption, so the rows need no separate path.
        ASSERT_TRUE(file.Authenticate(CTextString(c.szPassword)));
        // The count is compared with pdfinfo and not with 3, since pdfunite joins the base file to
        // itself.
        EXPECT_EQ(PageCount(file), PdfinfoPages(path, c.szPassword));
        EXPECT_EQ(CompareWithQpdf(file, path, c.szPassword), "");
    }
}

TEST_F(PdfOpenFiles, HybridFileReadsBothSections)
{
    std::string const path = s_dir + "/hybrid.pdf";
    // The file comes from the fixture writer and not from qpdf, so the test also runs without qpdf
    // and leaves out just the last comparison.
    Fixtures("hybrid " + ShellQuote(path));
    CRecordingHandler handler;
    CFile file(&handler);
    ASSERT_TRUE(file.Open(FileStream(path).get(), false));
    EXPECT_FALSE(file.IsRecovered());
    EXPECT_EQ(file.GetXRefType(), CFile::eXRefHybrid);
    EXPECT_FALSE(file.GetWriteCompressed());
    // A classic table has no way to place an object inside an object stream, so this answer can
    // come only from the stream that XRefStm names.
    EXPECT_EQ(file.GetXRefTable().GetObjStreamNumber(7), 9);
    EXPECT_TRUE(file.GetObject(CObjectPtr(), "/Pages/Kids[0]/Resources/Font/F1/BaseFont")->NameIs("Courier"));
    // 5.5 has an exact binary form, so the real number can be compared without a tolerance.
    EXPECT_EQ(file.GetObject(CObjectPtr(), "/Pages/Kids[0]/X[4]")->GetRealValue(), 5.5);
    if (s_bHaveQpdf) {
        EXPECT_EQ(CompareWithQpdf(file, path), "");
    }
}

// A hybrid section whose XRefStm stream lists a few objects, with older sections behind it
// by Prev: the objects that only the older sections place stay where those put them, and
// the objects the stream lists are taken from it.
TEST_F(PdfOpenFiles, HybridSectionsKeepWhatOlderSectionsPlace)
{
    struct SCase {
        char const* szFixture;
        bool bLinearized;
        int nCompressed;    // an object the XRefStm stream places in an object stream
        int nObjStm;        // that object stream
        int nPlain;         // an object that only the older section places
        char const* szFont; // the first page's font, read through the compressed object
        int nRevisions;
    } const cases[] = {
        {"hybrid-update", false, 7, 11, 3, "Times-Roman", 2},
        {"hybrid-linearized", true, 4, 3, 2, "Courier", 1},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szFixture);
        std::string const path = s_dir + "/" + c.szFixture + ".pdf";
        Fixtures(std::string(c.szFixture) + " " + ShellQuote(path));
        CRecordingHandler handler;
        CFile file(&handler);
        ASSERT_TRUE(file.Open(FileStream(path).get(), false));
        EXPECT_FALSE(file.IsRecovered());
        EXPECT_EQ(file.IsLinearized(), c.bLinearized);
        EXPECT_EQ(file.GetXRefType(), CFile::eXRefHybrid);
        EXPECT_EQ(file.GetRevisionCount(), c.nRevisions);
        CXRefTable& table = file.GetXRefTable();
        EXPECT_EQ(table.GetObjStreamNumber(c.nCompressed), c.nObjStm);
        // If the newer section were taken to describe the whole file, this object would be missing
        // or free.
        EXPECT_EQ(table.GetEntry(c.nPlain).m_type, CXRefTable::eInUse);
        // Object 0 keeps the free-list head of the oldest table.
        EXPECT_EQ(table.GetEntry(0).m_type, CXRefTable::eFree);
        EXPECT_EQ(table.GetEntry(0).m_nGeneration, 65535);
        EXPECT_EQ(PageCount(file), 1);
        EXPECT_TRUE(file.GetObject(CObjectPtr(), "/Pages/Kids[0]/Resources/Font/F1/BaseFont")->NameIs(c.szFont));
        EXPECT_EQ(file.GetObject(CObjectPtr(), "/Pages/Kids[0]/X[4]")->GetRealValue(), 5.5);
        for (TPDFErrorCode code : handler.Codes())
            EXPECT_EQ(code & 0x80000000u, 0u) << std::hex << code;
        EXPECT_EQ(PdfinfoPages(path), 1);
        if (s_bHaveQpdf) {
            EXPECT_EQ(CompareWithQpdf(file, path), "");
        }
    }
}

TEST_F(PdfOpenFiles, IncrementalUpdatesAreRevisions)
{
    if (!s_bHaveQpdf)
        GTEST_SKIP() << "qpdf is not installed";
    // Two appended revisions: the newest value of each object wins, and each revision's
    // data is the file up to its end.
    std::string bytes = ReadFile(s_base);
    std::string const original = bytes;
    // The 10 skips the nine letters of "startxref" and the line end after them, which leaves atoll
    // at the digits. rfind takes the last one in the file, the one in force.
    long long nPrev = std::atoll(bytes.c_str() + bytes.rfind("startxref") + 10);
    for (int r = 0; r < 2; ++r) {
        // Both offsets are the size of the file before the piece is appended, so the order of
        // these statements matters.
        long long const nObject = static_cast<long long>(bytes.size());
        bytes += "2 0 obj\n<< /Producer (revision " + std::to_string(r + 1) + ") >>\nendobj\n";
        long long const nXRef = static_cast<long long>(bytes.size());
        char entry[32];
        // A table entry is exactly 20 bytes long: 10 digits, a space, 5 digits, a space, the
        // letter and a two-byte line end. Readers may compute the place of an entry from that, so
        // a shorter line end would shift those after it.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n\r\n", nObject);
        // Two subsections, one for object 0 and one for object 2. Objects the table does not list
        // are found through Prev.
        bytes += std::string("xref\n0 1\n0000000000 65535 f\r\n2 1\n") + entry;
        // Prev is the table before this one: that of the base file in the first round, that of the
        // first update in the second. The second half of ID is all zeros, to tell the new trailer
        // from the base file's, where it begins with FE.
        bytes += "trailer\n<< /Size 13 /Root 1 0 R /Info 2 0 R /Prev " + std::to_string(nPrev) +
                 " /ID [<0123456789abcdef0123456789abcdef> <00000000000000000000000000000000>] >>\nstartxref\n" +
                 std::to_string(nXRef) + "\n%%EOF\n";
        nPrev = nXRef;
    }
    std::string const path = s_dir + "/updated.pdf";
    WriteFile(path, bytes);
    CRecordingHandler handler;
    CFile file(&handler);
    ASSERT_TRUE(file.Open(FileStream(path).get(), false));
    EXPECT_FALSE(file.IsRecovered());
    // The base file and two updates make three. The assertion stops the test on any other count,
    // because GetRevision returns a null pointer for an index out of range and the next lines
    // dereference it.
    ASSERT_EQ(file.GetRevisionCount(), 3);
    // Revisions are numbered from the oldest, and the value is the offset at which a revision
    // ends: number 0 ends with the original bytes, number 2 with the whole file.
    EXPECT_EQ(*file.GetRevision(0), static_cast<long long>(original.size()));
    EXPECT_EQ(*file.GetRevision(2), static_cast<long long>(bytes.size()));
    EXPECT_EQ(file.GetRevision(3), nullptr);
    EXPECT_EQ(file.GetRevision(-1), nullptr);
    EXPECT_EQ(ReadAll(file.GetRevisionData(0).get()), original);
    EXPECT_EQ(std::string(file.GetInfoObject()->GetEntry("Producer")->GetStringValue().ToStringView()), "revision 2");
    EXPECT_EQ(file.GetIdentifier(1)[0], 0x00);
    EXPECT_EQ(CompareWithQpdf(file, path), "");
}

TEST_F(PdfOpenFiles, HeaderOffsetAndCatalogVersion)
{
    // 300 bytes before the header: every offset is relative to the header.
    std::string bytes = ReadFile(s_base);
    std::string const junk(300, 'x');
    // The table is left as it was, so an entry that says 15 now means byte 315 of the file.
    std::string shifted = junk + bytes;
    // The catalog raises the version; a lower one would not lower it.
    size_t const at = shifted.find("/PageMode /UseNone");
    shifted.replace(at, std::strlen("/PageMode /UseNone"), "/Version /1.7      ");
    std::string const path = s_dir + "/shifted.pdf";
    WriteFile(path, shifted);
    CFile file(nullptr);
    ASSERT_TRUE(file.Open(FileStream(path).get(), false));
    EXPECT_EQ(file.GetHeaderOffset(), 300);
    // Recovery would also find the pages by searching for objects, so this line is what shows that
    // the offsets were followed.
    EXPECT_FALSE(file.IsRecovered());
    EXPECT_EQ(file.GetVersion(), RUV::CMajorMinorVersion(1, 7));
    EXPECT_EQ(PageCount(file), 3);
}

TEST_F(PdfOpenFiles, FilesThatAreNoPdf)
{
    struct SCase {
        char const* szName;
        std::string bytes;
        TPDFErrorCode code;
    } const cases[] = {
        {"empty", "", 0x80410104u},
        {"no header", "hello world, this is no PDF at all\n", 0x80410104u},
        {"header only", "%PDF-1.7\n", 0x8041010Eu},
        // The header's version no longer refuses a file: this one fails for its trailer.
        {"bad version", "%PDF-x.y\n1 0 obj << >> endobj\n", 0x8041010Eu},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CRecordingHandler handler;
        CFile file(&handler);
        // The temporary stream lives to the end of this statement, which is enough here, since the
        // file is expected to refuse it.
        EXPECT_FALSE(file.Open(MemoryStream(c.bytes).get(), false));
        EXPECT_TRUE(handler.Has(c.code));
        EXPECT_FALSE(file.IsOpen());
    }
    // A null stream is refused with a code of its own and must not be dereferenced.
    CRecordingHandler handler;
    CFile file(&handler);
    EXPECT_FALSE(file.Open(nullptr, false));
    EXPECT_TRUE(handler.Has(0x80410101u));
}

TEST_F(PdfOpenFiles, ABadHeaderVersionOpensWithAWarningLikeQpdf)
{
    std::string const bytes = ReadFile(s_base);
    // The damaged headers are written over these 8 bytes, so the test stops if the base file
    // begins in another way.
    ASSERT_EQ(bytes.compare(0, 8, "%PDF-1.4"), 0);
    for (char const* szHeader : {"%PDF-a.4", "%PDF-1.x", "%PDF-   ", "%PDF-9"}) {
        SCOPED_TRACE(szHeader);
        // Headers of the same length keep every offset of the table.
        std::string damaged = bytes;
        // Shorter headers are padded with blanks: "%PDF-9" has 6 characters and gets 2, while the
        // others have 8 and get none.
        damaged.replace(0, 8, std::string(szHeader).append(8 - std::strlen(szHeader), ' '));
        std::string const path = s_dir + "/bad-header.pdf";
        WriteFile(path, damaged);
        CRecordingHandler handler;
        CFile file(&handler);
        ASSERT_TRUE(file.Open(FileStream(path).get(), false));
        // The reader must take the warning path: 0x80410104 is the code for a file with no header
        // at all, and here the header is present but its version cannot be read.
        EXPECT_TRUE(handler.Has(0x00410106u));
        EXPECT_FALSE(handler.Has(0x80410104u));
        // The version is 1.4 for each of the four headers, even for "%PDF-9", so the readable
        // digits of a damaged version are not used.
        EXPECT_EQ(file.GetVersion(), RUV::CMajorMinorVersion(1, 4));
        EXPECT_EQ(PageCount(file), 3);
        EXPECT_EQ(PdfinfoPages(path), 3);
        if (s_bHaveQpdf) {
            int status = 0;
            std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
            EXPECT_TRUE(status == 0 || WEXITSTATUS(status) == 3) << out;
            EXPECT_EQ(CompareWithQpdf(file, path), "");
        }
    }
}

TEST_F(PdfOpenFiles, ATableWithoutTheFreeEntryOfObjectZeroIsNoTrailerFault)
{
    std::string const bytes = ReadFile(s_base);
    // The text is 18 characters long, and so is its replacement below, which keeps the offsets
    // behind it and startxref valid.
    size_t const at = bytes.rfind("0000000000 65535 f");
    ASSERT_NE(at, std::string::npos);
    struct SCase {
        char const* szName;
        std::string bytes;
    } const cases[] = {
        // Object 0 in use at offset 0, as some writers leave it; then a healthy file.
        {"in use", std::string(bytes).replace(at, 18, "0000000000 00000 n")},
        {"sound", bytes},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const path = s_dir + "/free-head.pdf";
        WriteFile(path, c.bytes);
        CRecordingHandler handler;
        CFile file(&handler);
        ASSERT_TRUE(file.Open(FileStream(path).get(), false));
        bool const bDamaged = c.bytes != bytes;
        // Equality with bDamaged checks both directions: the warning must come for the changed
        // table and must stay away for the sound one.
        EXPECT_EQ(handler.Has(0x0041811Cu), bDamaged);
        EXPECT_FALSE(handler.Has(0x8041010Eu));
        EXPECT_EQ(PageCount(file), 3);
        EXPECT_EQ(PdfinfoPages(path), 3);
        if (s_bHaveQpdf) {
            // qpdf reads it too, with a warning of its own for the damaged one.
            int status = 0;
            std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
            // The exit code is compared exactly here, so a qpdf without a warning on the damaged
            // table would fail the test as well.
            EXPECT_EQ(WEXITSTATUS(status), bDamaged ? 3 : 0) << out;
            // qpdf lists a null object 0 for the damaged table; the real objects agree.
            if (!bDamaged) {
                EXPECT_EQ(CompareWithQpdf(file, path), "");
            }
        }
    }
}

TEST_F(PdfOpenFiles, AFileCanBeOpenedAgain)
{
    CFile file(nullptr);
    ASSERT_TRUE(file.Open(FileStream(s_base).get(), false));
    // The object is held across the second Open and the Close, so the file is replaced while a
    // caller still has a reference to one of its objects. As a later local it is released before
    // the file is destroyed.
    CObjectPtr const pOld = file.GetObject(10, 0);
    EXPECT_TRUE(pOld->IsDictionary());
    std::string const path = s_dir + "/hybrid-again.pdf";
    Fixtures("hybrid " + ShellQuote(path));
    ASSERT_TRUE(file.Open(FileStream(path).get(), false));
    EXPECT_EQ(file.GetXRefType(), CFile::eXRefHybrid);
    // The base file has 3 pages and this one has 1, so a table left over from the first Open would
    // show here.
    EXPECT_EQ(PageCount(file), 1);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
}

// --- Encrypted files ----------------------------------------------------------------------

TEST_F(PdfOpenFiles, EncryptedFilesReadLikeQpdfDecrypts)
{
    if (!s_bHaveQpdf)
        GTEST_SKIP() << "qpdf is not installed";
    // The rows cover RC4 and AES with 40, 128 and 256 bits, and the objstm rows add encrypted
    // object streams. The "--" closes the options of --encrypt, and --allow-weak-crypto is there
    // because qpdf refuses to write the old methods without it.
    struct SCase {
        char const* szName;
        char const* szOptions;
    } const cases[] = {
        {"rc4-40", "--allow-weak-crypto --encrypt user owner 40 --"},
        {"rc4-128", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --"},
        {"aes-128", "--encrypt user owner 128 --use-aes=y --"},
        {"aes-256", "--encrypt user owner 256 --"},
        {"aes-256-r5", "--allow-weak-crypto --encrypt user owner 256 --force-R5 --"},
        {"aes-128-cleartext", "--encrypt user owner 128 --use-aes=y --cleartext-metadata --"},
        {"aes-256-objstm", "--object-streams=generate --encrypt user owner 256 --"},
        {"rc4-128-objstm", "--allow-weak-crypto --object-streams=generate --encrypt user owner 128 --use-aes=n --"},
        {"aes-256-empty-user", "--encrypt '' owner 256 --"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const path = Variant(std::string("enc-") + c.szName, c.szOptions);
        ASSERT_FALSE(path.empty());
        // The name selects the special case, so a row with an empty user password has to contain
        // "empty-user".
        bool const bEmptyUser = std::strstr(c.szName, "empty-user") != nullptr;
        for (char const* szPassword : {"user", "owner"}) {
            SCOPED_TRACE(szPassword);
            // The condition covers both operands of &&: for "aes-256-empty-user" the round "user"
            // gives an empty password, and the round "owner" still gives "owner".
            char const* szGiven = bEmptyUser && szPassword[0] == 'u' ? "" : szPassword;
            CRecordingHandler handler;
            CFile file(&handler);
            // Open succeeds without a password; objects are read once Authenticate has returned
            // true. The handler is asserted before its use because it is null for files without
            // encryption.
            ASSERT_TRUE(file.Open(FileStream(path).get(), false));
            EXPECT_TRUE(file.IsEncrypted());
            ASSERT_TRUE(file.Authenticate(CTextString(szGiven)));
            ASSERT_NE(file.GetHandler(), nullptr);
            EXPECT_TRUE(file.GetHandler()->IsAuthenticated());
            EXPECT_EQ(PageCount(file), 3);
            EXPECT_EQ(std::string(file.GetInfoObject()->GetEntry("Producer")->GetStringValue().ToStringView()),
                      "pdfread fixtures");
            EXPECT_EQ(CompareWithQpdf(file, path, szGiven), "");
        }
        // A wrong password is refused with its code, and nothing is decrypted.
        CRecordingHandler handler;
        // A new file object is needed, since those above have already been authenticated with a
        // good password.
        CFile file(&handler);
        ASSERT_TRUE(file.Open(FileStream(path).get(), false));
        EXPECT_FALSE(file.Authenticate(CTextString("wrong")));
        EXPECT_TRUE(handler.Has(0x80410112u));
    }
}

TEST_F(PdfOpenFiles, AnEncryptedCatalogInAnObjectStream)
{
    // The catalog cannot be read before the file is authenticated: opening accepts its
    // entry, and reading waits for the password.
    std::string const path = s_dir + "/encrypted-objstm.pdf";
    Fixtures("encrypted-objstm " + ShellQuote(path));
    CRecordingHandler handler;
    CFile file(&handler);
    ASSERT_TRUE(file.Open(FileStream(path).get(), false));
    EXPECT_FALSE(file.IsRecovered());
    EXPECT_TRUE(file.IsEncrypted());
    // This is the warning for an object that cannot be read from its stream. It would appear if
    // Open tried to read the catalog before the password was known.
    EXPECT_FALSE(handler.Has(0x00418309u));
    // The user password is empty, yet Authenticate must still be called: Open does not stand in
    // for it.
    ASSERT_TRUE(file.Authenticate(CTextString("")));
    EXPECT_EQ(PageCount(file), 1);
    EXPECT_EQ(std::string(file.GetRootObject()->GetEntry("Title")->GetStringValue().ToStringView()), "catalog title");
    // The comparison of the page's text covers the way through decryption and then the stream's
    // filters, beyond the strings of the catalog.
    EXPECT_EQ(ReadAll(file.GetObject(CObjectPtr(), "/Pages/Kids[0]/Contents")->GetDecodedStream().get()),
              "BT /F1 12 Tf 72 712 Td (Secret page) Tj ET\n");
    if (s_bHaveQpdf) {
        EXPECT_EQ(CompareWithQpdf(file, path), "");
    }
    // With the owner password too.
    CFile owner(nullptr);
    ASSERT_TRUE(owner.Open(FileStream(path).get(), false));
    ASSERT_TRUE(owner.Authenticate(CTextString("owner")));
    EXPECT_EQ(PageCount(owner), 1);
}

TEST_F(PdfOpenFiles, UnencryptedFilesAuthenticateWithAnyPassword)
{
    CFile file(nullptr);
    ASSERT_TRUE(file.Open(FileStream(s_base).get(), false));
    EXPECT_FALSE(file.IsEncrypted());
    EXPECT_TRUE(file.Authenticate(CTextString("anything")));
    // Authenticate returned true and there is still no handler, so its success alone does not
    // allow GetHandler to be dereferenced.
    EXPECT_EQ(file.GetHandler(), nullptr);
}

// --- Listeners ------------------------------------------------------------------------------

namespace {

// Counts the events and keeps the numbers of the loaded objects in the order they arrive, so that
// the last load can be identified.
class CCountingListener : public CFileEventListener {
public:
    int m_nLoads = 0;
    int m_nRecovered = 0;
    std::vector<int> m_numbers;
    void CFileEvent_OnLoadObject(CFile*, int nObjNumber, int) override
    {
        ++m_nLoads;
        m_numbers.push_back(nObjNumber);
    }
    void CFileEvent_RecoveredXRefTable(CFile*) override { ++m_nRecovered; }
};

} // namespace

TEST_F(PdfOpenFiles, ListenersAreToldOfEveryLoad)
{
    // The listener is declared before the file and is therefore destroyed after it, so the pointer
    // the file was given does not dangle. It is added before Open because the loads made during
    // opening count as well.
    CCountingListener listener;
    CFile file(nullptr);
    file.AddListener(&listener);
    ASSERT_TRUE(file.Open(FileStream(s_base).get(), false));
    // How many objects Open loads is left open, at least one; the test measures the growth from
    // here, which must be exactly one for object 12.
    int const nAtOpen = listener.m_nLoads;
    EXPECT_GE(nAtOpen, 1);
    EXPECT_TRUE(file.GetObject(12, 0)->IsDictionary());
    EXPECT_EQ(listener.m_nLoads, nAtOpen + 1);
    EXPECT_EQ(listener.m_numbers.back(), 12);
    EXPECT_EQ(listener.m_nRecovered, 0);
}

// --- Memory stays bounded -------------------------------------------------------------------

TEST_F(PdfOpenFiles, WalkingEveryObjectUnloadsThem)
{
    if (!s_bHaveQpdf)
        GTEST_SKIP() << "qpdf is not installed";
    std::string const path = s_dir + "/big.pdf";
    Fixtures("big " + ShellQuote(path) + " 60 20");
    for (char const* szOptions : {"", "--object-streams=generate"}) {
        SCOPED_TRACE(szOptions);
        std::string target = path;
        // With empty options the fixture itself is walked; otherwise qpdf first writes a copy with
        // object streams.
        if (*szOptions) {
            target = s_dir + "/big-objstm.pdf";
            RunCommand(std::string("qpdf ") + szOptions + " " + ShellQuote(path) + " " + ShellQuote(target));
        }
        CFile file(nullptr);
        ASSERT_TRUE(file.Open(FileStream(target).get(), false));
        CXRefTable& table = file.GetXRefTable();
        // The count of live objects is taken after Open, so nMost measures just what the walk
        // adds.
        int const nBefore = g_iObjCount.load();
        int nObjects = 0;
        int nMost = 0;
        for (int n = 1; n < table.GetCount(); ++n) {
            CObjectPtr const pObject = file.GetObject(n, 0);
            // Numbers for which no object comes back, such as free ones, are passed over and not
            // counted.
            if (!RUV::IsObjectAddress(pObject.get()))
                continue;
            ASSERT_TRUE(RUV::IsObjectAddress(pObject->GetValueObject().get())) << n;
            ++nObjects;
            // An object that something loaded still refers to keeps its value; one that
            // only the table holds drops it as its last other reference goes. Unloading
            // what was visited leaves nothing that holds the next ones.
            pObject->Unload();
            nMost = std::max(nMost, g_iObjCount.load() - nBefore);
        }
        EXPECT_GT(nObjects, 60 * 22);
        int nLoaded = 0;
        for (int n = 1; n < table.GetCount(); ++n) {
            // The entry is read directly, because going through GetObject could load or create
            // what is being counted. Its pointer is null where no object was made.
            CXRefTable::CEntry const& entry = table.GetEntry(n);
            if (entry.m_pObject && entry.m_pObject->IsLoaded())
                ++nLoaded;
        }
        // The object streams of the cache of loaded streams keep their dictionaries.
        EXPECT_LE(nLoaded, *szOptions ? 10 : 0);
        // At most the indirect objects of the table and the values of one page at a time.
        EXPECT_LT(nMost, nObjects + 200);
    }
}

TEST_F(PdfOpenFiles, AnObjectOnlyTheTableHoldsDropsItsValue)
{
    CFile file(nullptr);
    ASSERT_TRUE(file.Open(FileStream(s_base).get(), false));
    // Looks into the table without taking a counted reference and without loading, so the check
    // itself neither keeps an object alive nor brings its value back.
    auto const Loaded = [&file](int n) {
        CXRefTable::CEntry const& entry = file.GetXRefTable().GetEntry(n);
        return entry.m_pObject && entry.m_pObject->IsLoaded();
    };
    {
        CObjectPtr const pAnnot = file.GetObject(12, 0);
        // Asking for an entry is what loads the value.
        EXPECT_TRUE(pAnnot->GetEntry("A")->IsDictionary());
        EXPECT_TRUE(Loaded(12));
    }
    EXPECT_FALSE(Loaded(12));
    {
        // A value that holds a reference keeps the referenced object alive (and loaded
        // once it was read) until the value goes.
        CObjectPtr const pPage = file.GetObject(8, 0);
        EXPECT_TRUE(pPage->GetEntry("Annots")->GetAt(0)->IsDictionary());
        EXPECT_TRUE(Loaded(12));
    }
    EXPECT_FALSE(Loaded(8));
    // Object 12 was held by the value of page 8. When pPage goes, that value goes, and with it the
    // last reference to object 12, so both are unloaded in turn.
    EXPECT_FALSE(Loaded(12));
    // A locked object stays loaded.
    CObjectPtr pFont = file.GetObject(10, 0);
    pFont->Lock();
    pFont = nullptr;
    EXPECT_TRUE(Loaded(10));
    // The lock is taken back before the file is destroyed, so that Lock and Unlock stay paired.
    file.GetObject(10, 0)->Unlock();
}
