// The document's output intents and colour management: intents made from ICC profiles
// on plain PDF 1.7 documents and on PDF/A-1b and PDF/A-2b files that Ghostscript makes,
// the refusals (version, class, colour space) that leave the file untouched, the colour
// kind read back from the catalog, the modules and the shared colour spaces.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdflibrary.h>

#include "document/pdfcolor_testutil.h"

#include <libdoc/doccms.h>

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PDF;
using pdfcolortest::CObjects;
using pdfcolortest::Stream;
using vorlex_test::ShellQuote;

namespace {

// Each test gets a document from memory, from object text or from a Ghostscript file, sets or
// reads an output intent, and checks three views of the result: the returned profile object, the
// catalog's OutputIntents array, and the colour kind the document keeps. Where the stored file
// matters, the document is written or flushed and closed first, then inspected with qpdf or opened
// again so that DetermineOutputIntent has to work from the catalog alone. Refusals are checked by
// comparing the cross-reference count before and after the call. The last test leaves intents
// aside and checks which colour modules and colour spaces a document shares, hands over or
// releases.
std::string const c_icc = "/usr/share/color/icc/";
std::string const c_srgb21 = c_icc + "ghostscript/srgb.icc";          // v2.1 mntr RGB
std::string const c_adobe = c_icc + "compatibleWithAdobeRGB1998.icc";  // v2.2 mntr RGB
std::string const c_cmyk21 = c_icc + "ghostscript/default_cmyk.icc";  // v2.1 prtr CMYK
std::string const c_cmyk42 = c_icc + "ghostscript/ps_cmyk.icc";       // v4.2 prtr CMYK
std::string const c_gray21 = c_icc + "ghostscript/sgray.icc";         // v2.1 mntr gray
std::string const c_lab = c_icc + "ghostscript/lab.icc";              // 'spac' Lab
std::string const c_abstract = c_icc + "CineLogCurve.icc";            // 'abst'

// The prefix keeps these scratch files apart from those of other tests that use the same plain
// names.
std::string Scratch(std::string const& name)
{
    return vorlex_test::ScratchPath("intent-" + name);
}

// A new document on a memory stream with one page.
struct CNewDocument {
    // Declared before the document, which takes its address: members are built in this order and
    // destroyed in reverse, so the handler outlives the document.
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};
    // Held here as well as passed to Create, so that Write can still read the bytes after the
    // document is closed.
    CByteStreamPtr pOutput{new RUV::CMemoryStream()};

    CNewDocument()
    {
        // A constructor cannot use the ASSERT macros, because they return from the function; a
        // failed Create is therefore reported but does not stop the test.
        EXPECT_TRUE(document.Create(pOutput, CTextString(), CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                                    false));
        pdfdoctest::AddPage(document);
    }
    // Ends and closes the document and writes it to the file.
    void Write(std::string const& path)
    {
        // The order matters: the document is ended, then closed, and only then are the stream's
        // bytes taken as the finished file.
        EXPECT_TRUE(document.EndDocument());
        EXPECT_TRUE(document.Close());
        vorlex_test::WriteFile(path, pdfdoctest::Bytes(pOutput.get()));
    }
    // The cross-reference count serves as a witness: if a refused call had already added an
    // object, the number would differ from the one taken before it.
    int Objects() { return document.GetFile()->GetXRefTable().GetCount(); }
};

// Returns the keys in the order the dictionary yields them, unsorted, so a comparison with a list
// checks the order and also that no further key is present.
std::vector<std::string> Keys(CObjectPtr const& pDict)
{
    std::vector<std::string> keys;
    for (int i = pDict->GetBegin(); i != pDict->GetEnd(); i = pDict->GetNext(i))
        keys.emplace_back(pDict->GetKey(i));
    return keys;
}

// Counts the PDF/A intents only, so tests can tell a replaced intent from an added one: an array
// with one GTS_PDFA1 and one GTS_PDFX entry has size 2 but gives 1 here.
int CountGTS(CObjectPtr const& pIntents)
{
    int n = 0;
    for (int i = 0; i < pIntents->GetSize(); ++i)
        n += pIntents->GetAt(i)->GetEntry("S")->NameIs("GTS_PDFA1") ? 1 : 0;
    return n;
}

} // namespace

TEST(PdfOutputIntent, RGBProfileOnPlainDocument)
{
    CNewDocument doc;
    CObjectPtr const pProfile = doc.document.SetOutputIntent(c_srgb21.c_str());
    // Fatal on failure, since the checks below dereference the returned profile.
    ASSERT_TRUE(RUV::IsObjectAddress(pProfile.get()));
    EXPECT_TRUE(doc.document.IsOutputIntentDetermined());
    EXPECT_EQ(doc.document.GetOutputIntentKind(), CDocument::eOutputIntentRGB);
    CObjectPtr const pIntents = doc.document.GetCatalog()->GetEntry("OutputIntents");
    ASSERT_TRUE(pIntents->IsArray());
    ASSERT_EQ(pIntents->GetSize(), 1);
    CObjectPtr const pIntent = pIntents->GetAt(0);
    // The array holds the intent as an indirect object; the key and entry lookups below go through
    // the reference to its dictionary.
    EXPECT_TRUE(pIntent->IsReference());
    EXPECT_EQ(Keys(pIntent), (std::vector<std::string>{"Type", "S", "OutputCondition", "OutputConditionIdentifier",
                                                       "Info", "DestOutputProfile"}));
    EXPECT_TRUE(pIntent->GetEntry("Type")->NameIs("OutputIntent"));
    EXPECT_TRUE(pIntent->GetEntry("S")->NameIs("GTS_PDFA1"));
    // The three texts are the profile's description (one object, stored at once, so
    // read back here as three equal strings).
    CObjectPtr const pText = pIntent->GetEntry("OutputCondition");
    EXPECT_TRUE(pText->IsString());
    EXPECT_TRUE(pIntent->GetEntry("OutputConditionIdentifier")->GetStringValue() == pText->GetStringValue());
    EXPECT_TRUE(pIntent->GetEntry("Info")->GetStringValue() == pText->GetStringValue());
    EXPECT_GT(pText->GetLength(), 0);
    // Compares addresses, not contents: SetOutputIntent returns the very object that the intent
    // names as its profile.
    EXPECT_EQ(pIntent->GetEntry("DestOutputProfile").get(), pProfile.get());
    // N is the number of colour components, so an RGB profile gives 3; the CMYK and gray tests
    // expect 4 and 1.
    EXPECT_EQ(pProfile->GetEntry("N")->GetIntegerValue(), 3);
    // The profile is a stream, and PDF does not allow streams inside object streams, so it must
    // have no object stream category.
    EXPECT_EQ(pProfile->GetObjStmCategory(), eObjStmCategoryNone);
    // The number and the description are copied out before Write closes the document; both are
    // needed afterwards to find the objects in the file.
    int const nProfile = pProfile->GetObjNumber();
    std::string const description(reinterpret_cast<char const*>(pText->GetStringValue().GetData()),
                                  static_cast<size_t>(pText->GetLength()));

    std::string const path = Scratch("plain.pdf");
    doc.Write(path);
    // Skipping here keeps the results of the in-memory checks above, but it also leaves out the
    // reopening at the end of the test.
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    std::string out;
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    // Without a stream option qpdf prints the dictionary, which shows the compression filter; the
    // next call decodes the stream, which must equal the source profile byte for byte.
    EXPECT_NE(vorlex_test::RunCommand("qpdf --show-object=" + std::to_string(nProfile) + " " + ShellQuote(path))
                  .find("/FlateDecode"),
              std::string::npos);
    std::string const data = vorlex_test::RunCommand("qpdf --show-object=" + std::to_string(nProfile) +
                                                     " --filtered-stream-data " + ShellQuote(path));
    EXPECT_EQ(data, vorlex_test::ReadFile(c_srgb21));
    std::string const json = vorlex_test::RunCommand("qpdf --json=2 " + ShellQuote(path));
    EXPECT_NE(json.find(description.substr(0, 8)), std::string::npos);

    // Opened again, the kind is read from the catalog.
    vorlex_test::CRecordingHandler handler;
    CDocument reread(&handler);
    ASSERT_TRUE(reread.Open(pdfdoctest::ReadStream(path).get(), CTextString(), false));
    // Opening does not look at the intents; the kind counts as determined only after the explicit
    // call.
    EXPECT_FALSE(reread.IsOutputIntentDetermined());
    reread.DetermineOutputIntent();
    EXPECT_TRUE(reread.IsOutputIntentDetermined());
    EXPECT_EQ(reread.GetOutputIntentKind(), CDocument::eOutputIntentRGB);
}

TEST(PdfOutputIntent, SecondIntentReplacesTheFirst)
{
    CNewDocument doc;
    ASSERT_TRUE(RUV::IsObjectAddress(doc.document.SetOutputIntent(c_srgb21.c_str()).get()));
    CObjectPtr const pSecond = doc.document.SetOutputIntent(c_cmyk21.c_str());
    ASSERT_TRUE(RUV::IsObjectAddress(pSecond.get()));
    EXPECT_EQ(pSecond->GetEntry("N")->GetIntegerValue(), 4);
    CObjectPtr const pIntents = doc.document.GetCatalog()->GetEntry("OutputIntents");
    // Still one entry: the second call took the place of the first intent and did not append to
    // the array.
    EXPECT_EQ(pIntents->GetSize(), 1);
    EXPECT_EQ(CountGTS(pIntents), 1);
    EXPECT_EQ(pIntents->GetAt(0)->GetEntry("DestOutputProfile").get(), pSecond.get());
    EXPECT_EQ(doc.document.GetOutputIntentKind(), CDocument::eOutputIntentCMYK);
    // Another kind of intent is kept beside it.
    CObjectPtr const pPDFX(new CDictionaryObject());
    pPDFX->AddEntry("S", CObjectPtr(new CNameObject("GTS_PDFX")));
    EXPECT_TRUE(doc.document.DoSetOutputIntent(pPDFX, 0x02100000, DOC::CCMS::eCSRGB));
    // The array fetched before the call shows the new entry, so the addition reached that same
    // array.
    EXPECT_EQ(pIntents->GetSize(), 2);
    EXPECT_EQ(CountGTS(pIntents), 1);

    std::string const path = Scratch("twice.pdf");
    doc.Write(path);
    vorlex_test::CRecordingHandler handler;
    CDocument reread(&handler);
    ASSERT_TRUE(reread.Open(pdfdoctest::ReadStream(path).get(), CTextString(), false));
    reread.DetermineOutputIntent();
    // The GTS_PDFX intent was set last and as RGB, yet the reopened file gives CMYK: the kind
    // comes from the GTS_PDFA1 entry.
    EXPECT_EQ(reread.GetOutputIntentKind(), CDocument::eOutputIntentCMYK);
}

TEST(PdfOutputIntent, RefusalsLeaveNothingBehind)
{
    CNewDocument doc;
    std::string const link = Scratch("link.icc");
    // Removes a link left by an earlier run, so a non-empty file below proves that linkicc made it
    // this time.
    std::remove(link.c_str());
    if (vorlex_test::HaveTool("linkicc"))
        vorlex_test::RunCommand("linkicc -o " + ShellQuote(link) + " " + ShellQuote(c_icc + "sRGB.icc") + " " +
                                ShellQuote(c_cmyk21) + " 2>&1");
    // Covers a Lab profile, an abstract one and paths that give no profile; the device link joins
    // them only if it could be made, and otherwise the test fails but still runs the other cases.
    std::vector<std::string> refused = {c_lab, c_abstract, Scratch("missing.icc"), ""};
    if (!vorlex_test::ReadFile(link).empty())
        refused.push_back(link);
    else
        ADD_FAILURE() << "linkicc made no device link";
    // Taken once, after the page is added; every refusal below must leave exactly this count.
    int const nObjects = doc.Objects();
    for (std::string const& path : refused) {
        EXPECT_FALSE(RUV::IsObjectAddress(doc.document.SetOutputIntent(path.c_str()).get())) << path;
        EXPECT_EQ(doc.Objects(), nObjects) << path;
    }
    // The cast selects the path overload; a bare nullptr would fit the stream overload too.
    EXPECT_FALSE(RUV::IsObjectAddress(doc.document.SetOutputIntent(static_cast<char const*>(nullptr)).get()));
    // Bytes that are no profile.
    RUV::CObjectPtr<RUV::CMemoryStream> const pJunk(new RUV::CMemoryStream("no profile at all", 17));
    EXPECT_FALSE(RUV::IsObjectAddress(doc.document.SetOutputIntent(pJunk.get()).get()));
    EXPECT_EQ(doc.Objects(), nObjects);
    EXPECT_FALSE(doc.document.IsOutputIntentDetermined());
    // A negative index means the key is absent, so the refusals did not even leave an empty array
    // in the catalog.
    EXPECT_LT(doc.document.GetCatalog()->GetIndex("OutputIntents"), 0);

    // Gray intents are allowed: N 1 and kind 0.
    CObjectPtr const pGray = doc.document.SetOutputIntent(c_gray21.c_str());
    ASSERT_TRUE(RUV::IsObjectAddress(pGray.get()));
    EXPECT_EQ(pGray->GetEntry("N")->GetIntegerValue(), 1);
    EXPECT_EQ(doc.document.GetOutputIntentKind(), CDocument::eOutputIntentGray);

    // DoSetOutputIntent: the colour kinds, and Lab refused with nothing changed.
    CObjectPtr const pIntent(new CDictionaryObject());
    pIntent->AddEntry("S", CObjectPtr(new CNameObject("GTS_PDFA1")));
    EXPECT_FALSE(doc.document.DoSetOutputIntent(pIntent, 0x02100000, DOC::CCMS::eCSLab));
    EXPECT_EQ(doc.document.GetOutputIntentKind(), CDocument::eOutputIntentGray);
    // The same dictionary is passed with another colour space each time, and the kind follows the
    // argument: CMYK here, gray in the next call.
    EXPECT_TRUE(doc.document.DoSetOutputIntent(pIntent, 0x04200000, DOC::CCMS::eCSCMYK));
    EXPECT_EQ(doc.document.GetOutputIntentKind(), CDocument::eOutputIntentCMYK);
    EXPECT_TRUE(doc.document.DoSetOutputIntent(pIntent, 0x02100000, DOC::CCMS::eCSGray));
    EXPECT_EQ(doc.document.GetOutputIntentKind(), CDocument::eOutputIntentGray);
}

TEST(PdfOutputIntent, PDFAPartsLimitTheProfileVersion)
{
    if (!vorlex_test::HaveTool("gs") || !vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "gs or qpdf missing";
    for (int nPart : {1, 2}) {
        std::string const path = Scratch("pdfa" + std::to_string(nPart) + ".pdf");
        std::string out;
        ASSERT_EQ(pdfdoctest::GhostscriptPDFA(path, nPart, &out), 0) << out;
        // Declared outside the inner block because the profile is looked up in the file after the
        // document is gone.
        int nProfile = 0;
        {
            // The block ends the lifetime of document and stream before qpdf and the second
            // document read the same path.
            vorlex_test::CRecordingHandler handler;
            CDocument document(&handler);
            // Opened for reading and writing, since Flush stores the changes in this same file.
            CByteStreamPtr const pStream = pdfdoctest::ReadWriteStream(path);
            ASSERT_TRUE(document.Open(pStream.get(), CTextString(), true)) << handler.Dump();
            EXPECT_TRUE(document.GetCompliance().IsPDFA());
            EXPECT_EQ(document.GetCompliance().GetPDFAPart(), nPart);
            // The counts are taken before the first SetOutputIntent, so the part 1 branch can show
            // that the refused profile changed neither the objects nor the array.
            int const nObjects = document.GetFile()->GetXRefTable().GetCount();
            CObjectPtr const pIntents = document.GetCatalog()->GetEntry("OutputIntents");
            int const nIntents = pIntents->GetSize();
            CObjectPtr const pV4 = document.SetOutputIntent(c_cmyk42.c_str());
            if (nPart == 1) {
                // Version 4.2 is beyond PDF/A-1: nothing made, nothing changed.
                EXPECT_FALSE(RUV::IsObjectAddress(pV4.get()));
                EXPECT_EQ(document.GetFile()->GetXRefTable().GetCount(), nObjects);
                EXPECT_EQ(document.GetCatalog()->GetEntry("OutputIntents")->GetSize(), nIntents);
                EXPECT_FALSE(document.IsOutputIntentDetermined());
                // After the refusal the same document accepts the version 2.1 profile, so part 1
                // goes on with c_cmyk21 and part 2 with c_cmyk42.
                CObjectPtr const pV2 = document.SetOutputIntent(c_cmyk21.c_str());
                ASSERT_TRUE(RUV::IsObjectAddress(pV2.get()));
                nProfile = pV2->GetObjNumber();
            } else {
                ASSERT_TRUE(RUV::IsObjectAddress(pV4.get()));
                nProfile = pV4->GetObjNumber();
            }
            EXPECT_EQ(document.GetOutputIntentKind(), CDocument::eOutputIntentCMYK);
            // Exactly one PDF/A intent may remain, whatever the Ghostscript file brought along.
            EXPECT_EQ(CountGTS(document.GetCatalog()->GetEntry("OutputIntents")), 1);
            document.SetModified();
            ASSERT_TRUE(document.Flush()) << handler.Dump();
            EXPECT_TRUE(document.Close());
        }
        EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
        std::string const data = vorlex_test::RunCommand("qpdf --show-object=" + std::to_string(nProfile) +
                                                         " --filtered-stream-data " + ShellQuote(path));
        // The expected bytes depend on the part, which proves that the profile accepted above is
        // the one stored.
        EXPECT_EQ(data, vorlex_test::ReadFile(nPart == 1 ? c_cmyk21 : c_cmyk42)) << "part " << nPart;
        vorlex_test::CRecordingHandler handler;
        CDocument reread(&handler);
        ASSERT_TRUE(reread.Open(pdfdoctest::ReadStream(path).get(), CTextString(), false));
        reread.DetermineOutputIntent();
        EXPECT_EQ(reread.GetOutputIntentKind(), CDocument::eOutputIntentCMYK) << "part " << nPart;
        EXPECT_EQ(CountGTS(reread.GetCatalog()->GetEntry("OutputIntents")), 1);
    }
}

TEST(PdfOutputIntent, DetermineFromTheFirstGTSPDFA1Only)
{
    std::string const srgb = vorlex_test::ReadFile(c_srgb21);
    // The listed objects are numbered from 2, so the intents are 2 and 3 and their profiles 4 and
    // 5. The GTS_PDFX intent with the CMYK profile comes first, but the result must be RGB: the
    // choice goes by S, not by position.
    CObjects pdfx({"<< /S /GTS_PDFX /DestOutputProfile 4 0 R >>", "<< /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>",
                   Stream("/N 4", vorlex_test::ReadFile(c_cmyk21)), Stream("/N 3", srgb)},
                  "/OutputIntents [2 0 R 3 0 R]");
    ASSERT_TRUE(pdfx.IsOpen());
    pdfx->DetermineOutputIntent();
    EXPECT_EQ(pdfx->GetOutputIntentKind(), CDocument::eOutputIntentRGB);

    // The /Other intent is passed over, and the first GTS_PDFA1 has unreadable profile data. The
    // search ends there: object 3 with its good RGB profile is not tried, and the kind is none
    // although it counts as determined.
    CObjects broken({"<< /S /GTS_PDFA1 /DestOutputProfile 4 0 R >>", "<< /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>",
                     Stream("/N 3", "unreadable"), Stream("/N 3", srgb)},
                    "/OutputIntents [<< /S /Other >> 2 0 R 3 0 R]");
    ASSERT_TRUE(broken.IsOpen());
    broken->DetermineOutputIntent();
    EXPECT_TRUE(broken->IsOutputIntentDetermined());
    EXPECT_EQ(broken->GetOutputIntentKind(), CDocument::eOutputIntentNone);

    // With no intents in the catalog the answer is also none; Close then clears the determined
    // state.
    CObjects none({});
    ASSERT_TRUE(none.IsOpen());
    none->DetermineOutputIntent();
    EXPECT_EQ(none->GetOutputIntentKind(), CDocument::eOutputIntentNone);
    none->Close();
    EXPECT_FALSE(none->IsOutputIntentDetermined());
}

TEST(PdfOutputIntent, ModulesAndSharedSpaces)
{
    CObjects objects({});
    ASSERT_TRUE(objects.IsOpen());
    CDocument* pDocument = objects.get();
    // With false the document keeps the module and returns the same one on each call; with true it
    // hands that module over, and the caller must delete it.
    DOC::CCMS* pFirst = pDocument->GetCMS(false);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_TRUE(pFirst->GetBlackPointCompensation());
    EXPECT_EQ(pDocument->GetCMS(false), pFirst);
    DOC::CCMS* pDetached = pDocument->GetCMS(true);
    EXPECT_EQ(pDetached, pFirst);
    // The detached module must still be alive at this comparison; if it were deleted first, the
    // new module could get the same address.
    DOC::CCMS* pSecond = pDocument->GetCMS(false);
    EXPECT_NE(pSecond, pDetached);
    delete pDetached;

    PDF::CColorSpace* pRGB = pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    ASSERT_NE(pRGB, nullptr);
    // Asking again for the same kind returns the shared instance, not a new one.
    EXPECT_EQ(pRGB, pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceRGB));
    // ICCBased and Separation spaces need more than a type number, such as a profile or an
    // alternate space, so none can be made here.
    EXPECT_EQ(pDocument->CreateColorSpace(DOC::CColorSpace::eICCBased), nullptr);
    EXPECT_EQ(pDocument->CreateColorSpace(DOC::CColorSpace::eSeparation), nullptr);
    EXPECT_EQ(pDocument->CreateColorSpace(13), nullptr);
    EXPECT_EQ(pDocument->CreateColorSpace(-1), nullptr);
    for (int iType : {0, 1, 2, 5, 9}) {
        PDF::CColorSpace* p = pDocument->CreateColorSpace(iType);
        ASSERT_NE(p, nullptr) << iType;
        EXPECT_EQ(p->GetType(), iType);
        EXPECT_EQ(p->GetDocument(), pDocument);
    }
    CDeviceGrayColorSpace* pDefault = pDocument->GetDefaultDevGrayColorSpace();
    ASSERT_NE(pDefault, nullptr);
    EXPECT_EQ(pDefault, pDocument->GetDefaultDevGrayColorSpace());
    // The default gray space is a separate instance, not the shared space of type 0; the cast
    // brings both pointers to one type.
    EXPECT_NE(static_cast<PDF::CColorSpace*>(pDefault), pDocument->CreateColorSpace(0));

    // The engine by name, with black-point compensation carried over; spaces made with
    // the replaced module keep converting.
    pSecond->SetBlackPointCompensation(false);
    pDocument->SetCMSEngine("none");
    DOC::CCMS* pBuiltin = pDocument->GetCMS(false);
    ASSERT_NE(pBuiltin, nullptr);
    EXPECT_NE(dynamic_cast<DOC::CDefaultCMS*>(pBuiltin), nullptr);
    EXPECT_FALSE(pBuiltin->GetBlackPointCompensation());
    double rgb[3];
    DOC::CColor color;
    color.m_nCount = 3;
    color.m_aComponents[0] = 0.25;
    // pRGB was made before the engine was changed; only the success of the conversion is checked,
    // not the resulting values.
    EXPECT_TRUE(pRGB->ColorToRGB(color, rgb));
    // The module can be cleared and then set from outside; after that GetCMS must again return
    // one.
    pDocument->SetCMS(nullptr);
    pDocument->SetCMS(CLibrary::GetInstance()->CreateCMS(nullptr, true));
    EXPECT_NE(pDocument->GetCMS(false), nullptr);

    // Close releases the kinds: new instances after it.
    RUV::CObjectPtr<DOC::CColorSpace> const pKept(pRGB);
    pDocument->Close();
    EXPECT_EQ(pRGB->GetDocument(), nullptr);
}
