// New form XObjects: the entries in their order, the one-space data without a filter, the
// object-stream category, and the written form as qpdf reads it and mutool draws it.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfvaluetypes.h>

#include "pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace pdfdoctest;
using PDF::CByteStreamPtr;
using PDF::CDocument;
using PDF::CObjectPtr;
using PDF::CTextString;
using vorlex_test::CRecordingHandler;

// The folder is made at the first call and shared by later ones, since the variable is static. A
// name used twice means the same file, as with form.json, which each round overwrites.
std::string Scratch(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("pdfdocform");
    return dir + "/" + name;
}

// Collects the keys in the order of the dictionary's own iteration, so that a comparison also
// checks the order. Positions are advanced by GetNext and not by counting, and the loop ends at
// GetEnd.
std::vector<std::string> Keys(CObjectPtr const& p)
{
    std::vector<std::string> keys;
    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
        keys.emplace_back(p->GetKey(i));
    return keys;
}

TEST(DocumentForm, EntriesInOrderAndOneSpaceWithoutFilter)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                nullptr, nullptr, PDF::CString(), true));
    // Object streams on: the form still stays out of them.
    document.SetObjStmMapping(true);
    CObjectPtr const pForm = document.CreateForm(PDF::CRect(10, 20, 110.5, 70));
    ASSERT_TRUE(RUV::IsObjectAddress(pForm.get()));
    EXPECT_EQ(pForm->GetType(), PDF::CObject::eIndirect);
    EXPECT_GT(pForm->GetObjNumber(), 0);
    // Category 9 is the one the catalog keeps as well when object streams are on; the mapping set
    // above must not change it for a form.
    EXPECT_EQ(pForm->GetObjStmCategory(), 9);
    EXPECT_EQ(Keys(pForm), (std::vector<std::string>{"Type", "Subtype", "FormType", "BBox"}));
    EXPECT_TRUE(pForm->GetEntry("Type")->NameIs("XObject"));
    EXPECT_TRUE(pForm->GetEntry("Subtype")->NameIs("Form"));
    EXPECT_EQ(pForm->GetEntry("FormType")->GetIntegerValue(), 1);
    // Reading BBox back through CRect shows that the fraction of 110.5 survives.
    EXPECT_EQ(PDF::CRect(pForm->GetEntry("BBox")).right, 110.5);
    EXPECT_EQ(pForm->GetEntry("BBox")->GetSize(), 4);
    EXPECT_FALSE(RUV::IsObjectAddress(pForm->GetEntry("Filter").get()));
    EXPECT_FALSE(RUV::IsObjectAddress(pForm->GetEntry("DecodeParms").get()));
    EXPECT_TRUE(pForm->IsStream());
    // The data is a single space and not empty. With no Filter entry, the decoded bytes are the
    // stored ones.
    PDF::CByteStreamPtr const pData = pForm->GetDecodedStream();
    ASSERT_TRUE(pData.IsValid());
    EXPECT_EQ(Bytes(pData.get()), " ");

    // Two forms are two objects.
    CObjectPtr const pOther = document.CreateForm(PDF::CRect(0, 0, 1, 1));
    EXPECT_NE(pOther->GetObjNumber(), pForm->GetObjNumber());
    EXPECT_TRUE(handler.m_records.empty()) << handler.Dump();
}

TEST(DocumentForm, WrittenFormReadsInQpdfAndDrawsInMutool)
{
    if (!vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("jq") || !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "qpdf, jq or mutool missing";
    for (bool bCompressed : {false, true}) {
        std::string const path = Scratch(bCompressed ? "form-xrefstm.pdf" : "form.pdf");
        // Declared outside the block because the number is needed after the document is gone, to
        // find the form in qpdf's output.
        int nForm = 0;
        {
            CRecordingHandler handler;
            CDocument document(&handler);
            // Set before Create, since the objects that Create makes take their category at that
            // time, as the page-tree root does.
            if (bCompressed)
                document.SetObjStmMapping(true);
            ASSERT_TRUE(document.Create(NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr, nullptr,
                                        PDF::CString(), bCompressed));
            AddPage(document);
            // A negative and a fractional coordinate, so that the BBox query below checks sign and
            // decimals in the written text.
            CObjectPtr const pForm = document.CreateForm(PDF::CRect(-5, 0, 200, 100.25));
            nForm = pForm->GetObjNumber();
            // The page shows the form, so that a reader has to parse it.
            CObjectPtr const pPage = document.GetCatalog()->GetEntry("Pages")->GetEntry("Kids")->GetAt(0);
            pPage->AddEntry("Resources", Dict({{"XObject", Dict({{"Fm0", pForm}})}}));
            CObjectPtr const pContent = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
            std::string const ops = "/Fm0 Do\n";
            RUV::CObjectPtr<RUV::CMemoryStream> const pOps(new RUV::CMemoryStream());
            pOps->WriteAll(reinterpret_cast<unsigned char const*>(ops.data()), ops.size());
            // Writing leaves the position behind the data, so the stream is rewound before Encode
            // reads it.
            pOps->Seek(0);
            pContent->Encode(pOps.get(), nullptr, CObjectPtr());
            pPage->AddEntry("Contents", pContent);
            // Close writes the file. It has to succeed before the block ends, because the tools
            // below read the finished file from disk.
            ASSERT_TRUE(document.Close()) << handler.Dump();
        }
        std::string out;
        EXPECT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
        std::string const json = Scratch("form.json");
        // Inline stream data puts the form's bytes into the JSON as base64, where the last query
        // can compare them.
        RunCommand("qpdf --json=2 --json-stream-data=inline " + ShellQuote(path) + " > " + ShellQuote(json));
        std::string const key = "obj:" + std::to_string(nForm) + " 0 R";
        // Each filter is appended to the path of the form's stream. For form 5 and ".data", jq
        // gets .qpdf[1]["obj:5 0 R"].stream.data. The expected texts end in a line feed because jq
        // prints one.
        auto const Query = [&](std::string const& filter) {
            return RunCommand("jq -c " + ShellQuote(".qpdf[1][\"" + key + "\"].stream" + filter) + " " +
                              ShellQuote(json));
        };
        // qpdf leaves out Length when it shows the data.
        EXPECT_EQ(Query(".dict | keys"), "[\"/BBox\",\"/FormType\",\"/Subtype\",\"/Type\"]\n");
        EXPECT_EQ(Query(".dict[\"/Type\"]"), "\"/XObject\"\n");
        EXPECT_EQ(Query(".dict[\"/Subtype\"]"), "\"/Form\"\n");
        EXPECT_EQ(Query(".dict[\"/FormType\"]"), "1\n");
        EXPECT_EQ(Query(".dict[\"/BBox\"]"), "[-5,0,200,100.25]\n");
        EXPECT_EQ(Query(".data"), "\"IA==\"\n"); // base64 of one space
        // The JSON cannot show the order, because jq's keys function sorts. The order is therefore
        // read from the raw bytes.
        if (!bCompressed) {
            // The keys as written, in their order.
            std::string const bytes = vorlex_test::ReadFile(path);
            std::string const head = std::to_string(nForm) + " 0 obj";
            size_t const at = bytes.find(head);
            ASSERT_NE(at, std::string::npos);
            std::string const obj = bytes.substr(at, bytes.find("endobj", at) - at);
            // The slash matters: "/Type" matches neither "/Subtype" nor "/FormType", so each
            // search finds its own key.
            size_t const t = obj.find("/Type"), s = obj.find("/Subtype"), f = obj.find("/FormType"),
                         b = obj.find("/BBox");
            // A key that is not found gives npos, the largest value. The rising chain together
            // with the check of the last position therefore proves that all four are present.
            EXPECT_TRUE(t < s && s < f && f < b && b != std::string::npos) << obj;
        }
        // The output is searched for "error" as well, so a complaint that leaves the exit status
        // at 0 still fails the test.
        EXPECT_EQ(Status("mutool draw -q -o /dev/null " + ShellQuote(path), &out), 0) << out;
        EXPECT_EQ(out.find("error"), std::string::npos) << out;
    }
}

} // namespace
