// Stream data objects and the stream hooks of indirect objects: decoding the filter
// chains of stream dictionaries exactly as qpdf does (plain and encrypted files made at
// test time), the reports under validation, bounded chains, the four data kinds, and
// setting new data with a filter, read back by qpdf.
#include <rudadu/syntax/pdfcrypt.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdffilter.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfsecurityhandler.h>
#include <rudadu/syntax/pdfstandardsecurity.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/filters/ruvfilterflate.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include "pdfstream_testutil.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace streamtest;
using PDF::CFilter;
using PDF::CIndirectObject;

// The end of the error chain of a test file: keeps every report with its properties.
class CRecordingContext : public RUV::IErrorContext {
public:
    struct SReport {
        TPDFErrorCode code;
        std::map<std::string, std::string> properties;
    };
    std::vector<SReport> m_reports;

    std::vector<TPDFErrorCode> Codes() const
    {
        std::vector<TPDFErrorCode> codes;
        for (SReport const& r : m_reports)
            codes.push_back(r.code);
        return codes;
    }

protected:
    RUV::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(RUV::CContextError* pError) override
    {
        SReport report{pError->GetCode(), {}};
        RUV::CErrorProperties const& properties = pError->GetProperties();
        for (int i = properties.GetBegin(); i != properties.GetEnd(); i = properties.GetNext(i)) {
            std::string text;
            for (unsigned short const* p = properties.GetProperty(i)->GetString(); p && *p; ++p)
                text += static_cast<char>(*p);
            report.properties[properties.GetName(i)] = text;
        }
        m_reports.push_back(report);
        delete pError;
    }
    void OnReport(TPDFErrorCode, va_list) override {}
    void OnAddContextInfo(RUV::CContextError*) override {}
};

// A file whose objects load a fixed dictionary, standing in for the parser.
class CLoadingFile : public PDF::CFile {
public:
    explicit CLoadingFile(RUV::IErrorContext* pParent) : PDF::CFile(pParent) {}
    std::string m_dictionary = "<< /Type /XObject /Subtype /Form /Length 12 /Filter /AHx /DP << /Predictor 1 >> >>";
    int m_nLoads = 0;

protected:
    bool OnLoadObject(CIndirectObject* pObject) override
    {
        ++m_nLoads;
        pObject->SetLoadedValue(ParseObject(m_dictionary));
        pObject->SetLoadedStreamObject(CObjectPtr(new PDF::CStreamObject(MemoryStream(Bytes("414243>")).get())));
        return true;
    }
};

struct STestFile {
    CRecordingContext context;
    PDF::CFile file{&context};
};

// A new (dirty) stream object of the file with that dictionary and stream data object.
CObjectPtr NewStream(PDF::CFile* pFile, int nObjNumber, std::string const& dictionary, CObjectPtr const& pData)
{
    auto* pObject = new CIndirectObject(nObjNumber, 0, pFile, -1, PDF::eObjStmCategoryNone);
    CObjectPtr p(pObject);
    pObject->SetLoadedValue(ParseObject(dictionary));
    pObject->SetLoadedStreamObject(pData);
    return p;
}

// The same with data in memory.
CObjectPtr NewStream(PDF::CFile* pFile, int nObjNumber, std::string const& dictionary, TBytes const& raw)
{
    return NewStream(pFile, nObjNumber, dictionary, CObjectPtr(new PDF::CStreamObject(MemoryStream(raw).get())));
}

// The object of the file's table over a byte range of the file's input, as the parser
// makes it.
CObjectPtr EmbeddedStream(PDF::CFile* pFile, int nObjNumber, std::string const& dictionary, long long nOffset,
                          long long nLength)
{
    CObjectPtr p = pFile->CreateObject(nObjNumber, 0, PDF::eObjStmCategoryNone);
    auto* pObject = dynamic_cast<CIndirectObject*>(p.get());
    EXPECT_NE(pObject, nullptr);
    if (!pObject)
        return p;
    pObject->SetLoadedValue(ParseObject(dictionary));
    pObject->SetLoadedStreamObject(CObjectPtr(new PDF::CEmbeddedStreamObject(p, nOffset, nLength)));
    return p;
}

TBytes Decoded(CObjectPtr const& pObject, std::size_t nChunk = 4096)
{
    CByteStreamPtr p = pObject->GetDecodedStream();
    EXPECT_TRUE(p.IsValid());
    return ReadAll(p.get(), nChunk);
}

TBytes EncodeWith(char const* szName, TBytes const& data, CObjectPtr const& pParms = CObjectPtr())
{
    CByteStreamPtr pOutput(new RUV::CMemoryStream());
    {
        CObjectPtr parms = pParms;
        CByteStreamPtr pFilter = CFilter::CreateEncodeFilter(pOutput.get(), szName, CObjectPtr(), parms);
        EXPECT_TRUE(pFilter.IsValid());
        pFilter->Write(data.data(), data.size());
    }
    return Contents(pOutput.get());
}

std::string Folder(std::string const& name)
{
    std::string const folder = TempPath(name);
    mkdir(folder.c_str(), 0700);
    return folder;
}

// qpdf's data of one stream; bOk when qpdf could give it (warnings allowed).
TBytes QpdfData(std::string const& pdf, int nObjNumber, bool bFiltered, bool& bOk)
{
    int status = 0;
    std::string const command = "qpdf --show-object=" + std::to_string(nObjNumber) +
                                (bFiltered ? " --filtered-stream-data --decode-level=all '" : " --raw-stream-data '") + pdf +
                                "' 2>/dev/null";
    TBytes out = RunCommand(command, &status);
    int const nExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    bOk = nExit == 0 || nExit == 3;
    return out;
}

class PdfStreamQpdf : public testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveProgram("qpdf") || !HaveProgram("python3"))
            GTEST_SKIP() << "qpdf and python3 are needed";
        m_folder = Folder("fixtures");
        m_streams = MakeFixtures(m_folder);
        ASSERT_GT(m_streams.size(), 50u);
    }

    // Compares every stream of the manifest with qpdf's raw and filtered data.
    void CompareWithQpdf(PDF::CFile& file, CRecordingContext& context, std::string const& pdf,
                         std::vector<SFixtureStream> const& streams)
    {
        for (SFixtureStream const& s : streams) {
            SCOPED_TRACE("object " + std::to_string(s.nObjNumber) + " " + s.dictionary);
            CObjectPtr const pObject = EmbeddedStream(&file, s.nObjNumber, s.dictionary, s.nOffset, s.nLength);
            bool bOk = false;
            TBytes const raw = QpdfData(pdf, s.nObjNumber, false, bOk);
            ASSERT_TRUE(bOk);
            CByteStreamPtr pRaw(pObject->GetStream());
            EXPECT_EQ(ReadAll(pRaw.get()), raw);

            TBytes const filtered = QpdfData(pdf, s.nObjNumber, true, bOk);
            std::size_t const nReports = context.m_reports.size();
            CByteStreamPtr pDecoded = pObject->GetDecodedStream();
            if (!bOk) {
                EXPECT_FALSE(pDecoded.IsValid());
                ASSERT_EQ(context.m_reports.size(), nReports + 1);
                EXPECT_EQ(context.m_reports.back().code, 0x80410201u);
                EXPECT_EQ(context.m_reports.back().properties["Object No."], std::to_string(s.nObjNumber));
                continue;
            }
            ASSERT_TRUE(pDecoded.IsValid());
            EXPECT_EQ(ReadAll(pDecoded.get()), filtered);
            // One byte at a time gives the same bytes.
            if (filtered.size() < 8000) {
                EXPECT_EQ(ReadAll(pObject->GetDecodedStream().get(), 1), filtered);
            }
        }
    }

    std::string m_folder;
    std::vector<SFixtureStream> m_streams;
};

// Every stream of the fixture file: single names and arrays, parameters as a dictionary,
// an array with nulls, predictors, abbreviations, malformed data, unknown names.
TEST_F(PdfStreamQpdf, DecodesLikeQpdf)
{
    STestFile t;
    std::string const pdf = m_folder + "/streams.pdf";
    ASSERT_TRUE(t.file.SetStream(new RUV::CFileStream(pdf.c_str(), RUV::CFileStream::eRead), false));
    for (SFixtureStream const& s : m_streams) {
        bool bOk = false;
        QpdfData(pdf, s.nObjNumber, true, bOk);
        EXPECT_EQ(bOk, s.bDecodable) << "qpdf and the fixture disagree on object " << s.nObjNumber;
    }
    CompareWithQpdf(t.file, t.context, pdf, m_streams);
}

// The same streams in files encrypted by qpdf: the data is decrypted through the file's
// security handler before the filters see it.
TEST_F(PdfStreamQpdf, DecodesEncryptedFilesLikeQpdf)
{
    struct SMethod {
        char const* szName;
        char const* szArguments;
    } const methods[] = {
        {"rc4-40", "--allow-weak-crypto --encrypt '' owner 40"},
        {"rc4-128", "--allow-weak-crypto --encrypt '' owner 128 --use-aes=n"},
        {"aes-128", "--encrypt '' owner 128 --use-aes=y"},
        {"aes-256", "--encrypt '' owner 256"},
        // Metadata streams stay in the clear, the document's and a page's.
        {"aes-128-clear", "--encrypt '' owner 128 --use-aes=y --cleartext-metadata"},
    };
    for (SMethod const& method : methods) {
        SCOPED_TRACE(method.szName);
        int status = 0;
        RunCommand("python3 '" + vorlex_test::SourceDir() + "/pdfstream_fixtures.py' '" + m_folder + "' encrypt " +
                       method.szName + " " + method.szArguments,
                   &status);
        ASSERT_EQ(status, 0);
        std::ifstream in(m_folder + "/enc-" + method.szName + ".tsv");
        std::string line;
        std::string id;
        CObjectPtr pEncrypt;
        std::vector<SFixtureStream> streams;
        while (std::getline(in, line)) {
            std::size_t const tab = line.find('\t');
            std::string const head = line.substr(0, tab);
            if (head == "id") {
                id = line.substr(tab + 1);
            } else if (head == "encrypt") {
                pEncrypt = ParseObject(line.substr(tab + 1));
            } else {
                streams.push_back(FixtureStreamOf(line));
            }
        }
        ASSERT_TRUE(pEncrypt->IsDictionary());
        ASSERT_GT(streams.size(), 50u);
        PDF::CString firstID;
        firstID.Alloc(static_cast<int>(id.size() / 2));
        for (std::size_t i = 0; i < id.size() / 2; ++i)
            firstID.GetData()[i] = static_cast<unsigned char>(std::stoi(id.substr(2 * i, 2), nullptr, 16));

        STestFile t;
        std::string const pdf = m_folder + "/enc-" + method.szName + ".pdf";
        ASSERT_TRUE(t.file.SetStream(new RUV::CFileStream(pdf.c_str(), RUV::CFileStream::eRead), false));
        auto* pHandler = new PDF::CStandardSecurityHandler(pEncrypt, firstID);
        t.file.AttachHandler(pHandler);
        t.file.SetEncryptDictionary(pEncrypt);
        ASSERT_TRUE(pHandler->Authenticate(PDF::CTextString(""), nullptr));
        CompareWithQpdf(t.file, t.context, pdf, streams);
    }
}

// Data that our encoders wrote, in a file that qpdf decodes.
TEST_F(PdfStreamQpdf, QpdfReadsWhatWeEncode)
{
    STestFile t;
    TBytes const data = SampleText(20000);
    TBytes const noise = RandomBytes(3000, 11);
    std::vector<std::pair<char const*, TBytes>> const cases = {
        {"ASCIIHexDecode", noise}, {"ASCII85Decode", noise},    {"RunLengthDecode", data}, {"LZWDecode", data},
        {"FlateDecode", data},     {"FlateDecode", noise},      {"AHx", data},            {"LZWDecode", noise},
    };
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    offsets.push_back(pdf.size());
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    offsets.push_back(pdf.size());
    pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        int const nObjNumber = static_cast<int>(i) + 3;
        CObjectPtr const pObject = NewStream(&t.file, nObjNumber, "<< >>", TBytes());
        {
            CByteStreamPtr pFilter = pObject->GetEncodeFilter(cases[i].first, CObjectPtr());
            ASSERT_TRUE(pFilter.IsValid());
            ASSERT_EQ(pFilter->Write(cases[i].second.data(), cases[i].second.size()), cases[i].second.size());
        }
        CByteStreamPtr pEncoded(pObject->GetStream());
        TBytes const encoded = Contents(pEncoded.get());
        // The dictionary names the filter in the key its name belongs to.
        std::string const key = CFilter::IsAbbreviation(cases[i].first) ? "F" : "Filter";
        ASSERT_TRUE(pObject->GetEntry(key.c_str())->NameIs(cases[i].first));
        offsets.push_back(pdf.size());
        pdf += std::to_string(nObjNumber) + " 0 obj\n<< /Filter /" + CFilter::GetFullName(cases[i].first) + " /Length " +
               std::to_string(encoded.size()) + " >>\nstream\n" + Text(encoded) + "\nendstream\nendobj\n";
    }
    std::size_t const xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::string const path = TempPath("encoded.pdf");
    WriteFile(path, Bytes(pdf));
    int status = 0;
    RunCommand("qpdf --check '" + path + "' >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        bool bOk = false;
        EXPECT_EQ(QpdfData(path, static_cast<int>(i) + 3, true, bOk), cases[i].second) << cases[i].first;
        EXPECT_TRUE(bOk) << cases[i].first;
    }
}

// ---------------------------------------------------------------------------------------
// Filter chains

TEST(PdfStreamDecode, WithoutFilterTheRawData)
{
    STestFile t;
    TBytes const raw = Bytes("41 42 43>");
    for (char const* szDictionary : {"<< >>", "<< /Filter 5 >>", "<< /F (file.dat) >>", "<< /Filter (AHx) >>"})
        EXPECT_EQ(Decoded(NewStream(&t.file, 4, szDictionary, raw)), raw) << szDictionary;
    EXPECT_EQ(Decoded(NewStream(&t.file, 4, "<< /Filter [] /DecodeParms [<< /Predictor 12 >>] >>", raw)), raw);
    EXPECT_TRUE(t.context.m_reports.empty());
    // No stream data at all: nothing to decode.
    CObjectPtr const pNoData = NewStream(&t.file, 5, "<< >>", CObjectPtr());
    EXPECT_FALSE(pNoData->GetDecodedStream().IsValid());
    CObjectPtr const pDictionary = ParseObject("<< /Filter /AHx >>");
    EXPECT_FALSE(pDictionary->GetDecodedStream().IsValid());
}

TEST(PdfStreamDecode, ChainAppliesFiltersInOrder)
{
    STestFile t;
    TBytes const rows = {2, 1, 2, 3, 4, 2, 1, 1, 1, 1};
    TBytes const flate = EncodeWith("FlateDecode", rows);
    TBytes const hex = EncodeWith("ASCIIHexDecode", flate);
    CObjectPtr const pObject = NewStream(
        &t.file, 4, "<< /Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 4 >>] >>", hex);
    EXPECT_EQ(Decoded(pObject), (TBytes{1, 2, 3, 4, 2, 3, 4, 5}));
    // Both "Filter" and "F": "Filter" counts.
    CObjectPtr const pBoth = NewStream(&t.file, 5, "<< /Filter /AHx /F /A85 >>", Bytes("414243>"));
    EXPECT_EQ(Text(Decoded(pBoth)), "ABC");
    // "F" and "DP" when there is no "Filter".
    CObjectPtr const pAbbreviated =
        NewStream(&t.file, 6, "<< /F [/AHx /Fl] /DP [null << /Predictor 12 /Columns 4 >>] >>", hex);
    EXPECT_EQ(Decoded(pAbbreviated), (TBytes{1, 2, 3, 4, 2, 3, 4, 5}));
    EXPECT_TRUE(t.context.m_reports.empty());
}

// A single name takes the parameters entry whatever its kind; an array of names with a
// parameters entry that is not an array gives every filter the defaults.
TEST(PdfStreamDecode, ParametersThatAreNoArray)
{
    STestFile t;
    TBytes const rows = {2, 1, 2, 3, 4, 2, 1, 1, 1, 1};
    TBytes const flate = EncodeWith("FlateDecode", rows);
    EXPECT_EQ(Decoded(NewStream(&t.file, 4, "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> >>", flate)),
              (TBytes{1, 2, 3, 4, 2, 3, 4, 5}));
    EXPECT_EQ(Decoded(NewStream(&t.file, 4, "<< /Filter [/FlateDecode] /DecodeParms << /Predictor 12 /Columns 4 >> >>", flate)),
              rows);
    EXPECT_EQ(Decoded(NewStream(&t.file, 4, "<< /Filter /FlateDecode /DecodeParms [<< /Predictor 12 /Columns 4 >>] >>", flate)),
              rows);
    // A parameters array shorter than the filters: the rest get the defaults.
    TBytes const hex = EncodeWith("ASCIIHexDecode", flate);
    EXPECT_EQ(Decoded(NewStream(&t.file, 4, "<< /Filter [/AHx /Fl] /DecodeParms [null] >>", hex)), rows);
}

TEST(PdfStreamDecode, UnknownFilterInChainReportsOnce)
{
    STestFile t;
    CObjectPtr const pObject = NewStream(&t.file, 17, "<< /Filter [/ASCIIHexDecode /Foo /FlateDecode] >>", Bytes("414243>"));
    EXPECT_FALSE(pObject->GetDecodedStream().IsValid());
    ASSERT_EQ(t.context.m_reports.size(), 1u);
    EXPECT_EQ(t.context.m_reports[0].code, 0x80410201u);
    EXPECT_EQ(t.context.m_reports[0].properties["name"], "Foo");
    EXPECT_EQ(t.context.m_reports[0].properties["Object No."], "17");
    // An element that is no name is unknown too.
    CObjectPtr const pNumber = NewStream(&t.file, 18, "<< /Filter [/AHx 7] >>", Bytes("414243>"));
    EXPECT_FALSE(pNumber->GetDecodedStream().IsValid());
    EXPECT_EQ(t.context.Codes().size(), 2u);
    // Image codecs not in this library: their data is refused, not passed on.
    for (char const* szName : {"DCTDecode", "JPXDecode", "JBIG2Decode", "DCT"}) {
        CObjectPtr const p = NewStream(&t.file, 19, std::string("<< /Filter /") + szName + " >>", Bytes("\xFF\xD8\xFF"));
        EXPECT_FALSE(p->GetDecodedStream().IsValid()) << szName;
        EXPECT_EQ(t.context.m_reports.back().properties["name"], szName);
    }
}

// Chains are bounded: each filter holds buffers, and the predictors of one chain share
// one row budget.
TEST(PdfStreamHostile, LongChainsAndStackedPredictors)
{
    STestFile t;
    TBytes data = Bytes("nested");
    std::string names;
    for (int i = 0; i < 32; ++i) {
        data = EncodeWith("FlateDecode", data);
        names += " /Fl";
    }
    EXPECT_EQ(Text(Decoded(NewStream(&t.file, 4, "<< /Filter [" + names + "] >>", data))), "nested");

    std::string many;
    for (int i = 0; i < 1000; ++i)
        many += " /FlateDecode";
    CObjectPtr const pLong = NewStream(&t.file, 5, "<< /Filter [" + many + "] >>", data);
    EXPECT_FALSE(pLong->GetDecodedStream().IsValid());
    ASSERT_EQ(t.context.m_reports.size(), 1u);
    EXPECT_EQ(t.context.m_reports[0].code, 0x80410607u);
    EXPECT_EQ(t.context.m_reports[0].properties["key"], "Filter");
    CObjectPtr const p33 = NewStream(&t.file, 5, "<< /Filter [" + names + " /Fl] >>", EncodeWith("Fl", data));
    EXPECT_FALSE(p33->GetDecodedStream().IsValid());
    EXPECT_EQ(t.context.m_reports.size(), 2u);

    // One row of the largest size is accepted; two of them in one chain are not.
    std::string const big = "<< /Predictor 12 /Columns " + std::to_string(CFilter::kMaxPredictorRow) + " >>";
    TBytes const flate = EncodeWith("Fl", TBytes(100, 0));
    EXPECT_TRUE(NewStream(&t.file, 6, "<< /Filter /Fl /DecodeParms " + big + " >>", flate)->GetDecodedStream().IsValid());
    CObjectPtr const pStacked =
        NewStream(&t.file, 7, "<< /Filter [/Fl /Fl] /DecodeParms [" + big + " " + big + "] >>", EncodeWith("Fl", flate));
    EXPECT_FALSE(pStacked->GetDecodedStream().IsValid());
    EXPECT_EQ(t.context.m_reports.back().code, 0x80410607u);
    EXPECT_EQ(t.context.m_reports.back().properties["key"], "DecodeParms");
}

// ---------------------------------------------------------------------------------------
// Reports under validation

TEST(PdfStreamValidation, ProhibitedFiltersAndAbbreviations)
{
    TBytes const text = Bytes("compliance");
    TBytes const lzw = EncodeWith("LZWDecode", text);
    TBytes const flate = EncodeWith("FlateDecode", text);
    struct SCase {
        TPDFCompliance compliance;
        std::string dictionary;
        TBytes raw;
        std::vector<TPDFErrorCode> codes;
        std::string property;
    } const cases[] = {
        {ePDFA2b, "<< /Filter /LZWDecode >>", lzw, {0x418608}, "LZWDecode"},
        {ePDFA2b, "<< /Filter /LZW >>", lzw, {0x418608, 0x41862E}, "LZW"},
        {ePDF17, "<< /Filter /LZWDecode >>", lzw, {}, ""},
        {ePDFUnk, "<< /Filter /Fl >>", flate, {}, ""},
        {ePDF17, "<< /Filter /Fl >>", flate, {0x41862E}, "Fl"},
        {ePDFA1b, "<< /Filter [/FlateDecode] >>", flate, {}, ""},
        {ePDFA2b, "<< /F /FlateDecode >>", flate, {0x41862E}, "F"},
        {ePDF17, "<< /F /FlateDecode >>", flate, {}, ""},
        {ePDFA2b, "<< /Filter /FlateDecode /DP << /Predictor 1 >> >>", flate, {0x41862E}, "DP"},
        {ePDFA2b, "<< /Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Identity >> null] >>", flate, {}, ""},
        {ePDFA2b, "<< /Filter [/Crypt /FlateDecode] >>", flate, {}, ""},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.dictionary);
        STestFile t;
        t.file.SetValidateCompliance(c.compliance, false);
        CObjectPtr const pObject = NewStream(&t.file, 9, c.dictionary, c.raw);
        // Reports do not stop decoding.
        EXPECT_EQ(Decoded(pObject), text);
        EXPECT_EQ(t.context.Codes(), c.codes);
        if (!c.codes.empty()) {
            auto& properties = t.context.m_reports[0].properties;
            EXPECT_EQ(properties.count("key") ? properties["key"] : properties["name"], c.property);
        }
    }
}

// Abbreviations belong to inline images: there they are not reported.
TEST(PdfStreamValidation, InlineImagesMayAbbreviate)
{
    STestFile t;
    t.file.SetValidateCompliance(ePDFA2b, false);
    TBytes const text = Bytes("inline");
    auto* pImage = new CIndirectObject(CIndirectObject::eSpecialInlineImage, &t.file, 0);
    CObjectPtr const p(pImage);
    pImage->SetLoadedValue(ParseObject("<< /W 2 /H 3 /F /Fl /DP << /Predictor 1 >> >>"));
    pImage->SetLoadedStreamObject(CObjectPtr(new PDF::CStreamObject(MemoryStream(EncodeWith("Fl", text)).get())));
    EXPECT_EQ(Decoded(p), text);
    EXPECT_TRUE(t.context.m_reports.empty());
}

// ---------------------------------------------------------------------------------------
// The data kinds

TEST(PdfStreamKinds, EveryKindIsAStream)
{
    STestFile t;
    std::string const path = TempPath("data.bin");
    WriteFile(path, Bytes("file data"));
    CObjectPtr const kinds[] = {
        CObjectPtr(new PDF::CStreamObject(MemoryStream(Bytes("memory")).get())),
        CObjectPtr(new PDF::CFileStreamObject(path.c_str(), &t.context)),
        CObjectPtr(new PDF::CEmbeddedStreamObject(CObjectPtr(), 0, 10)),
        CObjectPtr(new PDF::CEncodedStreamObject(MemoryStream(Bytes("source")).get(), "FlateDecode",
                                                 ParseObject("<< >>"), CObjectPtr())),
    };
    for (CObjectPtr const& p : kinds) {
        EXPECT_EQ(p->GetType(), PDF::CObject::eStream);
        EXPECT_TRUE(p->IsStream());
        EXPECT_FALSE(p->IsDictionary());
        EXPECT_EQ(p->GetObjNumber(), 0);
        EXPECT_EQ(p->GetFile(), nullptr);
    }
    CByteStreamPtr pMemory(kinds[0]->GetStream());
    EXPECT_EQ(pMemory.get(), kinds[0]->GetStream());
    EXPECT_EQ(kinds[0]->GetSourceStream(), pMemory.get());
    CByteStreamPtr pFile(kinds[1]->GetStream());
    EXPECT_EQ(Text(ReadAll(pFile.get())), "file data");
    CByteStreamPtr pFileSource(kinds[1]->GetSourceStream());
    EXPECT_EQ(Text(ReadAll(pFileSource.get())), "file data");
    EXPECT_EQ(kinds[2]->GetStream(), nullptr);
    EXPECT_EQ(kinds[3]->GetStream(), nullptr);
    CByteStreamPtr pSource(kinds[3]->GetSourceStream());
    EXPECT_EQ(Text(ReadAll(pSource.get())), "source");
    EXPECT_FALSE(kinds[0]->GetSinkFilter(pMemory.get()).IsValid());
}

TEST(PdfStreamKinds, FileStreamReportsAMissingFile)
{
    STestFile t;
    CObjectPtr const pMissing(new PDF::CFileStreamObject(TempPath("missing.bin").c_str(), &t.context));
    CByteStreamPtr pStream(pMissing->GetStream());
    EXPECT_FALSE(pStream.IsValid());
    ASSERT_EQ(t.context.m_reports.size(), 1u);
    EXPECT_EQ(t.context.m_reports[0].code, static_cast<TPDFErrorCode>(ENOENT));
    // An empty name names no file (the file stream would read standard input).
    CObjectPtr const pEmpty(new PDF::CFileStreamObject("", &t.context));
    EXPECT_EQ(pEmpty->GetStream(), nullptr);
    CObjectPtr const pNull(new PDF::CFileStreamObject(nullptr, &t.context));
    EXPECT_EQ(pNull->GetStream(), nullptr);
}

// Each read of embedded data gets a window of its own; the window never reaches beyond
// the file, whatever length was declared, and an empty stream is empty.
TEST(PdfStreamKinds, EmbeddedWindows)
{
    STestFile t;
    TBytes const file = Bytes("0123456789abcdefghij");
    ASSERT_TRUE(t.file.SetStream(MemoryStream(file).get(), false));
    CObjectPtr const pObject = EmbeddedStream(&t.file, 3, "<< >>", 5, 10);
    CByteStreamPtr pFirst(pObject->GetStream());
    CByteStreamPtr pSecond(pObject->GetStream());
    ASSERT_NE(pFirst.get(), pSecond.get());
    unsigned char buffer[3];
    ASSERT_EQ(pFirst->Read(buffer, 3), 3u);
    EXPECT_EQ(Text(ReadAll(pSecond.get())), "56789abcde");
    EXPECT_EQ(Text(ReadAll(pFirst.get())), "89abcde");

    struct SCase {
        long long nOffset, nLength;
        bool bStream;
        std::string data;
    } const cases[] = {
        {15, 1LL << 40, true, "fghij"},  // a huge declared length
        {0, 0, true, ""},                // empty data, not the rest of the file
        {7, 0, true, ""},
        {18, -5, true, ""},
        {30, 10, true, ""},  // beyond the end
        {-1, 10, false, ""},
    };
    int nObjNumber = 20;
    for (SCase const& c : cases) {
        CObjectPtr const p = EmbeddedStream(&t.file, nObjNumber++, "<< >>", c.nOffset, c.nLength);
        CByteStreamPtr pStream(p->GetStream());
        EXPECT_EQ(pStream.IsValid(), c.bStream) << c.nOffset << " " << c.nLength;
        EXPECT_EQ(Text(ReadAll(pStream.get())), c.data) << c.nOffset << " " << c.nLength;
    }
    auto const* pData = dynamic_cast<PDF::CEmbeddedStreamObject*>(pObject->GetStreamObject().get());
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pData->GetSourceFile(), &t.file);
    EXPECT_EQ(pData->GetSourceObjNumber(), 3);
    EXPECT_EQ(pData->GetOffset(), 5);
    EXPECT_EQ(pData->GetDataLength(), 10);
    // Without file or without input there is no data.
    STestFile closed;
    EXPECT_EQ(EmbeddedStream(&closed.file, 3, "<< >>", 0, 5)->GetStream(), nullptr);
}

// A memory stream that counts the questions for its length.
class CLengthCountingStream : public RUV::CMemoryStream {
public:
    explicit CLengthCountingStream(TBytes const& data)
        : RUV::CMemoryStream(data.data(), static_cast<unsigned long>(data.size()))
    {
    }
    mutable int m_nLengths = 0;

protected:
    int64_t OnGetLength() const override
    {
        ++m_nLengths;
        return RUV::CMemoryStream::OnGetLength();
    }
};

// Windows on the input are cut to its length, which the file asks once between two of
// its writes (a caller's stream may pay a seek to its end and back for each question),
// and asks again after it wrote: a window over the old end then reaches the new bytes.
TEST(PdfStreamKinds, WindowsAskTheInputLengthOncePerWrite)
{
    TBytes const file = Bytes("0123456789abcdefghij");
    {
        STestFile t;
        RUV::CObjectPtr<CLengthCountingStream> const pInput(new CLengthCountingStream(file));
        ASSERT_TRUE(t.file.SetStream(pInput.get(), false));
        for (int i = 0; i < 12; ++i) {
            CObjectPtr const p = EmbeddedStream(&t.file, 3 + i, "<< >>", 2 * i, 1000);
            CByteStreamPtr pStream(p->GetStream());
            std::string const expected = 2 * i < 20 ? std::string("0123456789abcdefghij").substr(2 * i) : "";
            EXPECT_EQ(Text(ReadAll(pStream.get())), expected) << i;
            EXPECT_EQ(pStream->GetLength(), static_cast<int64_t>(expected.size())) << i;
        }
        EXPECT_EQ(pInput->m_nLengths, 1);
        // A new input is asked again.
        RUV::CObjectPtr<CLengthCountingStream> const pShorter(new CLengthCountingStream(Bytes("0123")));
        ASSERT_TRUE(t.file.SetStream(pShorter.get(), false));
        CByteStreamPtr pStream(EmbeddedStream(&t.file, 40, "<< >>", 1, 1000)->GetStream());
        EXPECT_EQ(Text(ReadAll(pStream.get())), "123");
        EXPECT_EQ(pShorter->m_nLengths, 1);
    }

    // Updating the stream it reads: what the file stored shows in windows made after it.
    STestFile t;
    CByteStreamPtr const pStream = MemoryStream(file);
    ASSERT_TRUE(t.file.SetStream(pStream.get(), true));
    CByteStreamPtr pBefore(EmbeddedStream(&t.file, 3, "<< >>", 0, 1 << 20)->GetStream());
    EXPECT_EQ(Text(ReadAll(pBefore.get())), "0123456789abcdefghij");
    CObjectPtr const pObject = NewStream(&t.file, 4, "<< /Length 6 >>", Bytes("stored"));
    ASSERT_TRUE(t.file.StoreObject(pObject, false));
    ASSERT_TRUE(t.file.SyncInput());
    TBytes const written = Contents(pStream.get());
    ASSERT_GT(written.size(), file.size());
    CByteStreamPtr pAfter(EmbeddedStream(&t.file, 5, "<< >>", 0, 1 << 20)->GetStream());
    EXPECT_EQ(ReadAll(pAfter.get()), written);
    std::string const text = Text(written);
    EXPECT_NE(text.find("stored"), std::string::npos);
    EXPECT_TRUE(t.context.m_reports.empty());
}

// In an encrypted file the window is decrypted with the object's key; the Identity crypt
// filter takes that off, and a crypt filter of its own decrypts with its own method.
TEST(PdfStreamKinds, EncryptedDataAndCryptFilters)
{
    STestFile t;
    PDF::CString id("0123456789abcdef");
    auto* pHandler = new PDF::CStandardSecurityHandler(id, PDF::CTextString("user"), PDF::CTextString("owner"), -4, 128,
                                                       "AESV2", "AESV2");
    ASSERT_TRUE(pHandler->IsValid());
    ASSERT_TRUE(pHandler->IsAuthenticated());
    t.file.AttachHandler(pHandler);
    t.file.SetEncryptDictionary(ParseObject(
        "<< /Filter /Standard /V 4 /StmF /StdCF /StrF /StdCF /CF << /StdCF << /CFM /AESV2 >> /Other << /CFM /V2 >> "
        "/Nothing << /CFM /None >> /NoMethod << /Length 16 >> >> >>"));
    TBytes const plain = SampleText(1000);
    TBytes const flate = EncodeWith("FlateDecode", plain);

    // The data of object 12 encrypted with its key by the default method, and by RC4.
    auto encrypt = [&](char const* szMethod) {
        std::unique_ptr<PDF::CCryptAlgorithm> pAlgorithm(PDF::CCryptAlgorithm::Create(szMethod));
        CByteStreamPtr pSink(new RUV::CMemoryStream());
        {
            auto* pFilter = new PDF::CEncryptFilter(pSink.get(), pAlgorithm.get());
            CByteStreamPtr p(pFilter);
            pHandler->SetObject(12, 0);
            EXPECT_TRUE(pFilter->SetEncryptKey(pHandler));
            p->Write(flate.data(), flate.size());
        }
        return Contents(pSink.get());
    };
    TBytes const aes = encrypt("AESV2");
    TBytes const rc4 = encrypt("V2");
    TBytes file = Bytes("head ");
    file.insert(file.end(), aes.begin(), aes.end());
    file.insert(file.end(), rc4.begin(), rc4.end());
    file.insert(file.end(), flate.begin(), flate.end());
    ASSERT_TRUE(t.file.SetStream(MemoryStream(file).get(), false));
    long long const nAES = 5;
    long long const nRC4 = nAES + static_cast<long long>(aes.size());
    long long const nPlain = nRC4 + static_cast<long long>(rc4.size());

    pHandler->SetObject(99, 0);
    EXPECT_EQ(Decoded(EmbeddedStream(&t.file, 12, "<< /Filter /FlateDecode >>", nAES, aes.size())), plain);
    // The handler's current object is left as it was.
    EXPECT_EQ(pHandler->GetObjNumber(), 99);
    EXPECT_EQ(Decoded(EmbeddedStream(&t.file, 12,
                                     "<< /Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Identity >> null] >>",
                                     nPlain, flate.size())),
              plain);
    EXPECT_EQ(Decoded(EmbeddedStream(&t.file, 12, "<< /Filter [/Crypt /FlateDecode] >>", nPlain, flate.size())), plain);
    EXPECT_EQ(Decoded(EmbeddedStream(&t.file, 12,
                                     "<< /Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /StdCF >> null] >>", nAES,
                                     aes.size())),
              plain);
    EXPECT_EQ(Decoded(EmbeddedStream(&t.file, 12,
                                     "<< /Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Other >> null] >>", nRC4,
                                     rc4.size())),
              plain);
    EXPECT_EQ(pHandler->GetObjNumber(), 99);
    EXPECT_TRUE(t.context.m_reports.empty());
    // A declared length of a terabyte reads what the file holds, no more.
    CByteStreamPtr pHuge(EmbeddedStream(&t.file, 13, "<< >>", nAES, 1LL << 40)->GetStream());
    ASSERT_TRUE(pHuge.IsValid());
    EXPECT_LE(ReadAll(pHuge.get()).size(), file.size());
    // Crypt filters that name no usable method are refused, never passed through: the
    // filter is known, its parameters are what cannot be used.
    for (char const* szName : {"Missing", "Nothing", "NoMethod"}) {
        CObjectPtr const p = EmbeddedStream(
            &t.file, 12, std::string("<< /Filter /Crypt /DecodeParms << /Name /") + szName + " >> >>", nRC4, rc4.size());
        EXPECT_FALSE(p->GetDecodedStream().IsValid()) << szName;
        EXPECT_EQ(t.context.m_reports.back().code, 0x80410202u);
    }
}

// ---------------------------------------------------------------------------------------
// New data with a filter

TEST(PdfStreamEncode, EncodeReplacesTheDataEntries)
{
    STestFile t;
    CObjectPtr const pObject = NewStream(&t.file, 4, "<< /Type /XObject /Length 99 /Filter /AHx /DP << /K 1 >> /F /A85 >>",
                                         Bytes("414243>"));
    pObject->SetDirty(false);
    ASSERT_FALSE(pObject->IsDirty());
    TBytes const data = SampleText(5000);
    CByteStreamPtr pData = MemoryStream(data);
    ASSERT_TRUE(pObject->Encode(pData.get(), "FlateDecode", CObjectPtr()));
    EXPECT_TRUE(pObject->IsDirty());
    for (char const* szGone : {"Length", "DP", "F", "DecodeParms"})
        EXPECT_EQ(pObject->GetEntry(szGone).get(), nullptr) << szGone;
    EXPECT_TRUE(pObject->GetEntry("Filter")->NameIs("FlateDecode"));
    EXPECT_TRUE(pObject->GetEntry("Type")->NameIs("XObject"));
    // Until it is written, the data reads as it was given.
    EXPECT_EQ(Decoded(pObject), data);
    EXPECT_EQ(Decoded(pObject), data);
    // Written through the sink filter it is Flate data.
    CByteStreamPtr pOutput(new RUV::CMemoryStream());
    {
        CByteStreamPtr pSink = pObject->GetStreamObject()->GetSinkFilter(pOutput.get());
        ASSERT_TRUE(pSink.IsValid());
        CByteStreamPtr pSource(pObject->GetStreamObject()->GetSourceStream());
        pSource->Reset();
        ASSERT_TRUE(pSink->Copy(pSource.get(), INT64_MAX, false));
    }
    CByteStreamPtr pWritten = MemoryStream(Contents(pOutput.get()));
    EXPECT_EQ(ReadAll(CFilter::CreateDecodeFilter(pWritten.get(), "FlateDecode", CObjectPtr(), CObjectPtr()).get()), data);
    EXPECT_TRUE(t.context.m_reports.empty());
}

// The Flate level set on encoded data reaches the compressor when the data is written;
// other data and objects without any take no level.
TEST(PdfStreamEncode, EncodeLevelReachesTheCompressor)
{
    TBytes const data = SampleText(40000);
    auto const written = [&](int iLevel, bool bSet) {
        STestFile t;
        CObjectPtr const pObject = NewStream(&t.file, 4, "<< >>", TBytes());
        CByteStreamPtr pData = MemoryStream(data);
        EXPECT_TRUE(pObject->Encode(pData.get(), "FlateDecode", CObjectPtr()));
        if (bSet)
            PDF::SetEncodeLevel(pObject, iLevel);
        CByteStreamPtr pOutput(new RUV::CMemoryStream());
        {
            CByteStreamPtr pSink = pObject->GetStreamObject()->GetSinkFilter(pOutput.get());
            EXPECT_TRUE(pSink.IsValid());
            CByteStreamPtr pSource(pObject->GetStreamObject()->GetSourceStream());
            pSource->Reset();
            EXPECT_TRUE(pSink->Copy(pSource.get(), INT64_MAX, false));
        }
        return Contents(pOutput.get());
    };
    auto const direct = [&](int iLevel) {
        CByteStreamPtr pOutput(new RUV::CMemoryStream());
        {
            CByteStreamPtr pEncoder(new RUV::CFlateEncodeFilter(pOutput.get(), nullptr, false, iLevel));
            pEncoder->Write(data.data(), data.size());
        }
        return Contents(pOutput.get());
    };
    TBytes const byDefault = written(0, false);
    EXPECT_EQ(byDefault, direct(-1));
    for (int iLevel : {1, 3, 9}) {
        TBytes const encoded = written(iLevel, true);
        EXPECT_EQ(encoded, direct(iLevel)) << iLevel;
        CByteStreamPtr pWritten = MemoryStream(encoded);
        EXPECT_EQ(ReadAll(CFilter::CreateDecodeFilter(pWritten.get(), "FlateDecode", CObjectPtr(), CObjectPtr()).get()),
                  data);
    }
    EXPECT_NE(written(1, true), byDefault);
    // Nothing to set on data without a filter, nor on an empty pointer.
    STestFile t;
    CObjectPtr const pPlain = NewStream(&t.file, 5, "<< >>", Bytes("plain"));
    PDF::SetEncodeLevel(pPlain, 1);
    PDF::SetEncodeLevel(CObjectPtr(), 1);
    EXPECT_EQ(Decoded(pPlain), Bytes("plain"));
}

TEST(PdfStreamEncode, EncodeParametersAndAbbreviations)
{
    STestFile t;
    TBytes const data = Bytes("abbreviated");
    CObjectPtr const pObject = NewStream(&t.file, 4, "<< >>", TBytes());
    CByteStreamPtr pData = MemoryStream(data);
    ASSERT_TRUE(pObject->Encode(pData.get(), "Fl", ParseObject("<< /Predictor 1 >>")));
    EXPECT_TRUE(pObject->GetEntry("F")->NameIs("Fl"));
    EXPECT_TRUE(pObject->GetEntry("DP")->IsDictionary());
    EXPECT_EQ(pObject->GetEntry("Filter").get(), nullptr);
    auto const* pEncoded = dynamic_cast<PDF::CEncodedStreamObject*>(pObject->GetStreamObject().get());
    ASSERT_NE(pEncoded, nullptr);
    EXPECT_TRUE(pEncoded->IsAbbreviated());
    // The encoded data needs no parameters: writing it drops them.
    CByteStreamPtr pOutput(new RUV::CMemoryStream());
    EXPECT_TRUE(pObject->GetStreamObject()->GetSinkFilter(pOutput.get()).IsValid());
    EXPECT_EQ(pObject->GetEntry("DP").get(), nullptr);
    EXPECT_TRUE(pObject->GetEntry("F")->NameIs("Fl"));

    // Without a filter the data is stored as it is.
    ASSERT_TRUE(pObject->Encode(pData.get(), nullptr, CObjectPtr()));
    EXPECT_EQ(pObject->GetEntry("F").get(), nullptr);
    EXPECT_NE(dynamic_cast<PDF::CStreamObject*>(pObject->GetStreamObject().get()), nullptr);
    EXPECT_EQ(Decoded(pObject), data);
}

// A filter that cannot be made when the data is written is reported to the file, and the
// dictionary then names no filter, so the data is written as it is.
TEST(PdfStreamEncode, UnknownFilterAtWriteTime)
{
    STestFile t;
    CObjectPtr const pObject = NewStream(&t.file, 4, "<< >>", TBytes());
    CByteStreamPtr pData = MemoryStream(Bytes("data"));
    ASSERT_TRUE(pObject->Encode(pData.get(), "Foo", ParseObject("<< /K 1 >>")));
    EXPECT_TRUE(pObject->GetEntry("Filter")->NameIs("Foo"));
    CByteStreamPtr pOutput(new RUV::CMemoryStream());
    EXPECT_FALSE(pObject->GetStreamObject()->GetSinkFilter(pOutput.get()).IsValid());
    EXPECT_EQ(pObject->GetEntry("Filter").get(), nullptr);
    EXPECT_EQ(pObject->GetEntry("DecodeParms").get(), nullptr);
    ASSERT_EQ(t.context.m_reports.size(), 1u);
    EXPECT_EQ(t.context.m_reports[0].code, 0x80410201u);
    EXPECT_EQ(t.context.m_reports[0].properties["name"], "Foo");
    // Asked again, there is nothing to encode with.
    EXPECT_FALSE(pObject->GetStreamObject()->GetSinkFilter(pOutput.get()).IsValid());
    EXPECT_EQ(t.context.m_reports.size(), 1u);
}

TEST(PdfStreamEncode, EncodeFilterWritesTheData)
{
    STestFile t;
    TBytes const data = SampleText(30000);
    CObjectPtr const pObject = NewStream(&t.file, 4, "<< /Length 5 /Filter /AHx >>", Bytes("41>"));
    {
        CByteStreamPtr pFilter = pObject->GetEncodeFilter("FlateDecode", ParseObject("<< /Predictor 1 >>"));
        ASSERT_TRUE(pFilter.IsValid());
        for (std::size_t i = 0; i < data.size(); i += 1000)
            ASSERT_EQ(pFilter->Write(data.data() + i, 1000), 1000u);
    }
    EXPECT_TRUE(pObject->IsDirty());
    EXPECT_TRUE(pObject->GetEntry("Filter")->NameIs("FlateDecode"));
    EXPECT_EQ(pObject->GetEntry("DecodeParms").get(), nullptr);
    EXPECT_EQ(pObject->GetEntry("Length").get(), nullptr);
    CByteStreamPtr pRaw(pObject->GetStream());
    EXPECT_LT(Contents(pRaw.get()).size(), data.size() / 10);
    EXPECT_EQ(Decoded(pObject), data);

    // Without a filter name the data is stored unencoded.
    {
        CByteStreamPtr pPlain = pObject->GetEncodeFilter(nullptr, CObjectPtr());
        ASSERT_TRUE(pPlain.IsValid());
        pPlain->Write(data.data(), 100);
    }
    EXPECT_EQ(pObject->GetEntry("Filter").get(), nullptr);
    EXPECT_EQ(Decoded(pObject), TBytes(data.begin(), data.begin() + 100));
    EXPECT_TRUE(t.context.m_reports.empty());

    // An unknown filter: the data goes in unencoded, reported once.
    {
        CByteStreamPtr pUnknown = pObject->GetEncodeFilter("Foo", CObjectPtr());
        ASSERT_TRUE(pUnknown.IsValid());
        EXPECT_NE(dynamic_cast<RUV::CMemoryStream*>(pUnknown.get()), nullptr);
        pUnknown->Write(data.data(), 10);
    }
    EXPECT_EQ(pObject->GetEntry("Filter").get(), nullptr);
    EXPECT_EQ(t.context.Codes(), std::vector<TPDFErrorCode>{0x80410201});
    EXPECT_EQ(Decoded(pObject), TBytes(data.begin(), data.begin() + 10));
}

// New data on an object that is not loaded yet keeps the rest of its dictionary.
TEST(PdfStreamEncode, UnloadedObjectKeepsItsDictionary)
{
    CRecordingContext context;
    CLoadingFile file(&context);
    for (int nCase = 0; nCase < 2; ++nCase) {
        CObjectPtr const pObject(new CIndirectObject(5, 0, &file, 1234, PDF::eObjStmCategoryNone));
        // Stands for the reference of the file's table: with only one reference a clean
        // object drops its value.
        CObjectPtr const pTable = pObject;
        CByteStreamPtr pData = MemoryStream(Bytes("new data"));
        if (nCase == 0) {
            ASSERT_TRUE(pObject->Encode(pData.get(), "FlateDecode", CObjectPtr()));
        } else {
            CByteStreamPtr pFilter = pObject->GetEncodeFilter("FlateDecode", CObjectPtr());
            pFilter->Write(reinterpret_cast<unsigned char const*>("new data"), 8);
        }
        EXPECT_TRUE(pObject->GetEntry("Type")->NameIs("XObject")) << nCase;
        EXPECT_TRUE(pObject->GetEntry("Subtype")->NameIs("Form")) << nCase;
        EXPECT_TRUE(pObject->GetEntry("Filter")->NameIs("FlateDecode")) << nCase;
        EXPECT_EQ(pObject->GetEntry("DP").get(), nullptr) << nCase;
        EXPECT_EQ(pObject->GetEntry("Length").get(), nullptr) << nCase;
        EXPECT_EQ(Text(Decoded(pObject)), "new data") << nCase;
    }
    EXPECT_EQ(file.m_nLoads, 2);
}

// The encoded data object does not keep its owner alive: dropping an object that was
// given new data frees both (the leak checker of the test run sees the rest).
TEST(PdfStreamEncode, OwnerAndDataAreFreed)
{
    STestFile t;
    PDF::CObject* pWeak = nullptr;
    {
        CObjectPtr const pObject = NewStream(&t.file, 4, "<< >>", TBytes());
        CByteStreamPtr pData = MemoryStream(Bytes("data"));
        ASSERT_TRUE(pObject->Encode(pData.get(), "FlateDecode", CObjectPtr()));
        pWeak = pObject.get();
        EXPECT_EQ(pWeak->GetRefCount(), 1);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Decompression bombs

// Byte filters make at most what deflate could of a stream's raw data (1100 times, and a
// megabyte more): RunLength under Flate, whose runs make 64 bytes of two, ends there and
// says so once; a Flate stream at deflate's own ratio, or a chain within the bound, is
// decoded whole.
TEST(PdfStreamBounds, ChainedByteFiltersEndWhereDeflateWould)
{
    STestFile t;
    // 1 MiB of runs of 128 zeros: 64 MiB decoded, from a few kilobytes.
    TBytes runs;
    for (int i = 0; i < (1 << 19); ++i) {
        runs.push_back(0x81);
        runs.push_back(0);
    }
    TBytes const packed = EncodeWith("FlateDecode", runs);
    CObjectPtr const pBomb = NewStream(&t.file, 5, "<< /Filter [/FlateDecode /RunLengthDecode] >>", packed);
    std::size_t const nLimit = packed.size() * CFilter::kMaxExpansion + CFilter::kExpansionAllowance;
    ASSERT_LT(nLimit, std::size_t{64} << 20);
    std::size_t const nReports = t.context.m_reports.size();
    TBytes const decoded = Decoded(pBomb, 1 << 16);
    EXPECT_EQ(decoded.size(), nLimit);
    ASSERT_EQ(t.context.m_reports.size(), nReports + 1);
    EXPECT_EQ(t.context.m_reports.back().code, 0x80410203u);
    EXPECT_EQ(t.context.m_reports.back().properties["max"], std::to_string(nLimit));
    EXPECT_EQ(t.context.m_reports.back().properties["raw"], std::to_string(packed.size()));
    // Read again: the same bytes, and each reading says it once.
    EXPECT_EQ(Decoded(pBomb, 1 << 16).size(), nLimit);

    // 8 MiB of zeros in one Flate stream: deflate's ratio, decoded whole; and the runs of
    // a smaller chain that fits.
    TBytes const zeros(std::size_t{8} << 20, 0);
    CObjectPtr const pFlate = NewStream(&t.file, 6, "<< /Filter /FlateDecode >>", EncodeWith("FlateDecode", zeros));
    EXPECT_EQ(Decoded(pFlate, 1 << 16), zeros);
    TBytes const few(runs.begin(), runs.begin() + 2048);
    CObjectPtr const pFits =
        NewStream(&t.file, 7, "<< /Filter [/FlateDecode /RunLengthDecode] >>", EncodeWith("FlateDecode", few));
    EXPECT_EQ(Decoded(pFits).size(), std::size_t{1024} * 128);
    EXPECT_EQ(t.context.m_reports.size(), nReports + 2);
}
