// The file record: attaching streams, creating, the paths through objects, identifiers,
// revisions, versions, file names in reports, compliance and the checks before loading.
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfparser.h>
#include <rudadu/syntax/pdfscanner.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include "vorlex_test_records.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace PDF;

namespace {

using vorlex_test::CRecordingHandler;

CObjectPtr Dict()
{
    return CObjectPtr(new CDictionaryObject);
}

CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

} // namespace

TEST(PdfFile, ANewFileObject)
{
    CFile file(nullptr);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.IsEncrypted());
    EXPECT_TRUE(file.HasBinaryMarker());
    EXPECT_EQ(file.GetVersion(), RUV::CMajorMinorVersion(1, 4));
    EXPECT_EQ(file.GetXRefType(), CFile::eXRefNone);
    EXPECT_EQ(file.GetHandler(), nullptr);
    EXPECT_EQ(file.GetFileName(), nullptr);
    EXPECT_FALSE(file.GetRootObject());
    EXPECT_EQ(file.GetRevisionCount(), 0);
    EXPECT_TRUE(file.GetXRefTable().IsEmpty());
    // Without encryption any password is accepted and no handler is made.
    EXPECT_TRUE(file.Authenticate(CTextString("secret")));
    EXPECT_EQ(file.GetHandler(), nullptr);
    // Flushing with nothing to write counts as success, while closing a file that was never opened
    // returns false.
    EXPECT_TRUE(file.Flush());
    EXPECT_FALSE(file.Close());
}

TEST(PdfFile, StreamsAndCreation)
{
    CRecordingHandler handler;
    CFile file(&handler);
    EXPECT_FALSE(file.SetStream(nullptr, false));
    EXPECT_FALSE(file.Create(CByteStreamPtr(), CString(), false));
    // The two refused calls leave a single record between them.
    ASSERT_EQ(handler.m_records.size(), 1u);
    EXPECT_EQ(handler.m_records[0].code, 0x80410102u);

    CByteStreamPtr pOutput(new RUV::CMemoryStream());
    ASSERT_TRUE(file.Create(pOutput, CString("0123456789abcdef"), true));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetOutputStream().get(), pOutput.get());
    // The file reads back what it writes through a separate stream object, not through the output
    // stream itself.
    EXPECT_NE(file.GetInputStream().get(), pOutput.get());
    EXPECT_TRUE(file.GetWriteCompressed());
    EXPECT_EQ(std::string(file.GetFirstID().ToStringView()), "0123456789abcdef");
    // Only the first identifier was given; the second is made up at the same length of 16 bytes
    // and must differ from it.
    EXPECT_EQ(file.GetIdentifier(1).GetLength(), 16);
    EXPECT_FALSE(file.GetIdentifier(1) == file.GetFirstID());
    // Nothing stored: the flush and the close succeed.
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());

    CFile other(nullptr);
    // An empty identifier asks for generated ones: both have 16 bytes and they differ from each
    // other.
    ASSERT_TRUE(other.Create(CByteStreamPtr(new RUV::CMemoryStream()), CString(), false));
    EXPECT_EQ(other.GetFirstID().GetLength(), 16);
    EXPECT_FALSE(other.GetFirstID() == other.GetIdentifier(1));
}

TEST(PdfFile, CreatingOverAnOpenedFileStartsEmpty)
{
    // The text has no cross-reference table and no startxref, so opening it has to find the
    // objects by recovery. That sets the recovered flag, which the later creation must clear.
    std::string const bytes = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                              "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                              "trailer << /Root 1 0 R /Info 2 0 R >>\n";
    CFile file(nullptr);
    // Held for the whole test, because Open is handed the bare pointer.
    CByteStreamPtr const pInput(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    ASSERT_TRUE(file.Open(pInput.get(), false));
    ASSERT_TRUE(file.GetRootObject()->IsDictionary());
    EXPECT_TRUE(file.IsRecovered());

    // A failed creation keeps the opened file.
    EXPECT_FALSE(file.Create(CByteStreamPtr(), CString(), false));
    EXPECT_TRUE(file.GetRootObject()->IsDictionary());

    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    ASSERT_TRUE(file.Create(CByteStreamPtr(pOutput.get()), CString(), false));
    // Nothing of the opened file is left, and the parser reads the new output.
    EXPECT_FALSE(file.GetRootObject());
    // The trailer above names object 2 as /Info, so a leftover from the opened file would show
    // here.
    EXPECT_FALSE(file.GetInfoObject());
    EXPECT_FALSE(file.IsRecovered());
    EXPECT_EQ(file.GetRevisionCount(), 0);
    EXPECT_TRUE(file.GetXRefTable().IsEmpty());
    ASSERT_NE(file.GetParser(), nullptr);
    // Follows the chain from parser to scanner to buffered stream to source. A parser still bound
    // to the first stream would read new objects from old bytes.
    EXPECT_EQ(file.GetParser()->GetScanner()->GetStream()->GetSource(), file.GetInputStream().get());

    // What is stored is read back from the new output.
    CObjectPtr const pCatalog = file.CreateObject(0, 0, 9);
    pCatalog->AddEntry("Type", Name("Catalog"));
    file.SetRootObject(pCatalog);
    ASSERT_TRUE(file.StoreObject(pCatalog, true));
    // Dropping the value forces the next access to load it from the written bytes; with the value
    // still in memory the check would prove nothing. It has to come after storing, since an object
    // with unsaved changes is not unloaded.
    pCatalog->Unload();
    EXPECT_TRUE(pCatalog->GetEntry("Type")->NameIs("Catalog"));
    ASSERT_TRUE(file.Flush());
    // Creation left the count at 0; writing the file out adds one revision.
    EXPECT_EQ(file.GetRevisionCount(), 1);
}

TEST(PdfFile, OpeningAnUnusableStreamFails)
{
    CRecordingHandler handler;
    CFile file(&handler);
    // Set before opening, so that the report of the failure can name the file.
    file.SetFileName("sample.pdf");
    EXPECT_FALSE(file.Open(nullptr, false));
    ASSERT_FALSE(handler.m_records.empty());
    EXPECT_EQ(handler.m_records.back().code, 0x80410101u);
    EXPECT_EQ(handler.m_records.back().Property(RUV::CError::g_szFile), "sample.pdf");
    EXPECT_FALSE(file.IsOpen());
}

TEST(PdfFile, PathsThroughObjects)
{
    CFile file(nullptr);
    CObjectPtr pCatalog = file.CreateObject(0, 0, 9);
    CObjectPtr pPages = file.CreateObject(0, 0, 9);
    CObjectPtr pPage = file.CreateObject(0, 0, 9);
    pCatalog->AddEntry("Type", Name("Catalog"));
    pCatalog->AddEntry("Pages", pPages);
    // The array is a direct object inside the pages dictionary, so paths cross both indirect and
    // direct objects.
    CObjectPtr pKids(new CArrayObject);
    pKids->Add(pPage);
    pPages->AddEntry("Kids", pKids);
    pPage->AddEntry("Type", Name("Page"));
    CObjectPtr pOdd = Dict();
    pOdd->AddEntry("C", Name("found"));
    // A key that contains a slash: the path /A/B/C must find the entry "A/B" although no entry "A"
    // exists.
    pPage->AddEntry("A/B", pOdd);
    // A key that looks like an array index: the path /X[1] must take it as the whole name, as
    // there is no entry "X" to index.
    pPage->AddEntry("X[1]", Name("bracket"));
    file.SetRootObject(pCatalog);

    // A null start object stands for the root, and a null path for the start object itself.
    EXPECT_EQ(file.GetObject(CObjectPtr(), nullptr).get(), pCatalog.get());
    EXPECT_TRUE(file.GetObject(CObjectPtr(), "/Pages/Kids[0]/Type")->NameIs("Page"));
    EXPECT_EQ(file.GetObject(CObjectPtr(), "/Pages/Kids[0]").get(), pPage.get());
    EXPECT_TRUE(file.GetObject(pPage, "/A/B/C")->NameIs("found"));
    EXPECT_TRUE(file.GetObject(pPage, "/X[1]")->NameIs("bracket"));
    // An empty path works like a null one and returns the start object.
    EXPECT_EQ(file.GetObject(pPages, "").get(), pPages.get());
    // In turn: an index past the single kid, a letter as index, no index, an unclosed bracket, no
    // leading slash, two missing keys, and an index too large for an int. Each must give a null
    // object.
    for (char const* szBad : {"/Pages/Kids[1]", "/Pages/Kids[x]", "/Pages/Kids[]", "/Pages/Kids[0", "Pages",
                              "/Missing", "/Pages/Kids[0]/Nothing", "/Pages/Kids[99999999999]"})
        EXPECT_FALSE(file.GetObject(CObjectPtr(), szBad)) << szBad;
    CFile empty(nullptr);
    // Without a root object there is nothing to start from, even for a null path.
    EXPECT_FALSE(empty.GetObject(CObjectPtr(), "/Pages"));
    EXPECT_FALSE(empty.GetObject(CObjectPtr(), nullptr));
}

TEST(PdfFile, Identifiers)
{
    CFile file(nullptr);
    // Asking for the identifier of a file that has none makes both of them.
    CString const& first = file.GetDocumentID();
    EXPECT_EQ(first.GetLength(), 16);
    EXPECT_EQ(file.GetIdentifier(1).GetLength(), 16);
    uint64_t const id = file.GetID();
    // Asked twice to show that the number is stable once the identifiers exist.
    EXPECT_EQ(file.GetID(), id);
    // Equal identifiers give the fold of the first.
    std::string const bytes = "ABCDEFGHabcdefgh";
    CString same;
    same.Copy(reinterpret_cast<unsigned char const*>(bytes.data()), 16);
    file.SetIdentifier(0, same);
    file.SetIdentifier(1, same);
    uint64_t a, b;
    std::memcpy(&a, bytes.data(), 8);
    std::memcpy(&b, bytes.data() + 8, 8);
    // The 16 bytes are folded into 64 bits by XOR of their halves. Here each upper case letter
    // meets its lower case one, 0x41 ^ 0x61 = 0x20 for the first, so all eight bytes are 0x20
    // whatever the byte order of the machine.
    EXPECT_EQ(file.GetID(), a ^ b);
    // A short identifier replaces both.
    file.SetIdentifier(1, CString("short"));
    // Called for its effect: it finds the second identifier with 5 bytes instead of 16 and makes
    // both anew, even though the first was well formed.
    file.GetID();
    EXPECT_EQ(file.GetIdentifier(1).GetLength(), 16);
    EXPECT_FALSE(file.GetFirstID() == same);
    // One identifier is too short and the other is empty. Despite the function's name, the short
    // one is replaced as well.
    CString pair[2] = {CString("x"), CString()};
    CreateIDsIfEmpty(pair);
    EXPECT_EQ(pair[0].GetLength(), 16);
    EXPECT_EQ(pair[1].GetLength(), 16);
    CString const kept = pair[0];
    // Identifiers of full length are left as they are, so a repeated call is harmless.
    CreateIDsIfEmpty(pair);
    EXPECT_TRUE(pair[0] == kept);
}

TEST(PdfFile, Revisions)
{
    CFile file(nullptr);
    EXPECT_EQ(file.GetRevision(-1), nullptr);
    EXPECT_EQ(file.GetRevision(0), nullptr);
    EXPECT_TRUE(file.AddRevision(40));
    EXPECT_TRUE(file.AddRevision(90));
    // An end that is already entered is refused and the count stays at 2.
    EXPECT_FALSE(file.AddRevision(40));
    EXPECT_EQ(file.GetRevisionCount(), 2);
    ASSERT_NE(file.GetRevision(1), nullptr);
    // The result points to the end position of the revision; positions in the list count from 0.
    EXPECT_EQ(*file.GetRevision(1), 90);
    EXPECT_EQ(file.GetRevision(2), nullptr);
    // The revision is known, but without an input stream there are no bytes to hand out.
    EXPECT_FALSE(file.GetRevisionData(0));

    std::string const bytes(120, 'r');
    CByteStreamPtr pInput(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    ASSERT_TRUE(file.SetStream(pInput, false));
    CByteStreamPtr pFirst = file.GetRevisionData(0);
    ASSERT_TRUE(pFirst.IsValid());
    EXPECT_EQ(pFirst->GetLength(), 40);
    // A revision reaches from the start of the file to its end position, so the second has 90
    // bytes and not the 50 added after the first.
    EXPECT_EQ(file.GetRevisionData(1)->GetLength(), 90);
    EXPECT_FALSE(file.GetRevisionData(5));
}

TEST(PdfFile, Versions)
{
    CFile file(nullptr);
    // 1.9 and 3.0 are refused, while 1.3, 1.7 and 2.0 are accepted below.
    EXPECT_FALSE(file.SetVersion(RUV::CMajorMinorVersion(1, 9)));
    EXPECT_FALSE(file.SetVersion(RUV::CMajorMinorVersion(3, 0)));
    EXPECT_TRUE(file.SetVersion(RUV::CMajorMinorVersion(1, 7)));
    EXPECT_EQ(file.GetVersion(), RUV::CMajorMinorVersion(1, 7));
    // Before anything is written a version may also be lowered.
    EXPECT_TRUE(file.SetVersion(RUV::CMajorMinorVersion(1, 3)));
    EXPECT_EQ(file.GetVersion(), RUV::CMajorMinorVersion(1, 3));
    EXPECT_TRUE(file.SetVersion(RUV::CMajorMinorVersion(2, 0)));
}

TEST(PdfFile, ComplianceAndNames)
{
    CFile file(nullptr);
    EXPECT_TRUE(file.GetValidateCompliance().IsEmpty());
    file.SetValidateCompliance(ePDFA2u, true);
    EXPECT_EQ(file.GetValidateCompliance().GetCompliance(), ePDFA2u);
    EXPECT_TRUE(file.GetValidateCompliance().IsPDFA());
    EXPECT_EQ(file.GetValidateCompliance().GetPDFAPart(), 2);
    // Gives back the second argument of SetValidateCompliance.
    EXPECT_TRUE(file.GetValidationChecks());
    EXPECT_EQ(CFile::ConvertCompliance("pdfa-3u"), ePDFA3u);
    EXPECT_STREQ(CFile::ConvertCompliance(ePDF16), "pdf1.6");

    file.SetFileName("a.pdf");
    EXPECT_STREQ(file.GetFileName(), "a.pdf");
    // Null removes the name again instead of storing an empty one.
    file.SetFileName(nullptr);
    EXPECT_EQ(file.GetFileName(), nullptr);
}

TEST(PdfFile, LoadingChecksTheObject)
{
    CRecordingHandler handler;
    CFile file(&handler);
    CObjectPtr pDirect(new CDictionaryObject);
    // A direct object, a null object and a special object are each refused with one report of the
    // same code, which makes the three records counted below.
    EXPECT_FALSE(file.LoadObject(pDirect));
    EXPECT_FALSE(file.LoadObject(CObjectPtr()));
    CObjectPtr pSpecial(new CIndirectObject(CIndirectObject::eSpecialTrailer, &file, 10));
    EXPECT_FALSE(file.LoadObject(pSpecial));
    ASSERT_EQ(handler.m_records.size(), 3u);
    for (TPDFErrorCode code : handler.Codes())
        EXPECT_EQ(code, 0x00418309u);
    // Without an output stream nothing is stored.
    file.GetXRefTable().AddNewEntry(3, 0, 30, -1, -1);
    EXPECT_FALSE(file.StoreObject(file.GetObject(3, 0), false));
}

// An /Encrypt that names a missing object, or is null, is null: the file opens as not
// encrypted (as qpdf and pdfinfo read it), rather than failing as encrypted by nothing.
TEST(PdfFile, EncryptNamingNoObjectIsNotEncryption)
{
    // The last case has no /Encrypt at all and shows what the other two must match.
    for (char const* szEncrypt : {"/Encrypt 99 0 R", "/Encrypt null", ""}) {
        std::string pdf = "%PDF-1.7\n";
        // Each offset is taken just before its object is appended, so the table is exact and the
        // file opens without recovery. Here that gives 9 for the catalog, the length of the header
        // line, and 58 for the pages.
        size_t const nCatalog = pdf.size();
        pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
        size_t const nPages = pdf.size();
        pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
        size_t const nXref = pdf.size();
        char szEntries[64];
        // An entry of the table has a fixed length of 20 bytes: ten digits, a space, five digits,
        // a space, the letter, a space and the line end. Two of them and the final zero take 41 of
        // the 64 bytes.
        std::snprintf(szEntries, sizeof(szEntries), "%010zu 00000 n \n%010zu 00000 n \n", nCatalog, nPages);
        pdf += std::string("xref\n0 3\n0000000000 65535 f \n") + szEntries + "trailer\n<< /Size 3 /Root 1 0 R " +
               szEncrypt + " /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>] >>\n" +
               "startxref\n" + std::to_string(nXref) + "\n%%EOF\n";
        CRecordingHandler handler;
        CFile file(&handler);
        CByteStreamPtr const pInput(new RUV::CMemoryStream(pdf.data(), static_cast<unsigned long>(pdf.size())));
        ASSERT_TRUE(file.Open(pInput.get(), false)) << szEncrypt;
        EXPECT_FALSE(file.IsEncrypted()) << szEncrypt;
        // An empty password is accepted, as for any file without encryption.
        EXPECT_TRUE(file.Authenticate(CTextString())) << szEncrypt;
        EXPECT_TRUE(file.GetRootObject()->IsDictionary()) << szEncrypt;
        // Opening must be silent as well: a missing object behind /Encrypt is no reason for a
        // report.
        EXPECT_TRUE(handler.m_records.empty()) << szEncrypt << handler.Dump();
    }
}
