// The creator's life: finishing fonts and the portfolio collection on Flush and Close, a
// font that cannot be written not holding the others back, split-and-merge input
// documents, the portfolio's initial document, and what Close forgets. Files checked
// with qpdf.
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/font/pdfcompoundfont.h>
#include <rudadu/font/pdffont.h>

#include "pdfcreator_testutil.h"

#include <gtest/gtest.h>

#include <string>

using namespace PDF;
using pdfcreatortest::CNewDocument;
using pdfcreatortest::CTestCreator;

namespace {

// A creator that finishes no fonts of its own, as the split-and-merge input document.
class CReadOnlyCreator : public CCreator {
public:
    // Font finishing is off from construction on, before any font can be registered. CTestCreator
    // inherits this constructor through its using declaration, so the single error-context
    // argument has to stay for CNewDocument to build this creator too.
    explicit CReadOnlyCreator(RUV::IErrorContext* pErrorContext) : CCreator(pErrorContext) { SetFinishesFonts(false); }
};

// A simple font over a new dictionary of the document's file, locked as the embedded-font
// factory leaves it, in which text has used the code 65 (finishing keeps only fonts
// with a used code).
CFont* LockedFont(CDocument& document, char const* szName)
{
    // Created through the file, the dictionary has an object number, by which the tests find the
    // font again in the written PDF.
    CObjectPtr const pDictionary = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    pDictionary->AddEntry("Type", CObjectPtr(new CNameObject("Font")));
    pDictionary->AddEntry("Subtype", CObjectPtr(new CNameObject("Type1")));
    pDictionary->AddEntry("BaseFont", CObjectPtr(new CNameObject(szName)));
    // Locked once its entries are complete. The tests later read the lock to see whether finishing
    // reached this font.
    pDictionary->Lock();
    CFont* const pFont = CFont::Create(&document, pDictionary);
    // Index 65 exists only from a count of 66 on. A null font is handed back as it is. With this
    // single code marked, the written font has FirstChar and LastChar 65 and one width.
    if (pFont && pFont->GetCIDCount() > 65)
        pFont->GetCIDSet()[65] = 1;
    return pFont;
}

// A font whose dictionary is direct: it can never be stored on its own.
CFont* UnstorableFont(CDocument& document)
{
    // Made with new instead of through the file, so it has no object number of its own. It is not
    // locked either.
    CObjectPtr const pDictionary(new CDictionaryObject());
    pDictionary->AddEntry("Type", CObjectPtr(new CNameObject("Font")));
    pDictionary->AddEntry("Subtype", CObjectPtr(new CNameObject("Type1")));
    pDictionary->AddEntry("BaseFont", CObjectPtr(new CNameObject("Courier")));
    return CFont::Create(&document, pDictionary);
}

// Counts how often finishing reaches a compound font and answers with a result the test chooses.
class CCountingCompoundFont : public CCompoundFont {
public:
    CFont* GetFont(int) override { return nullptr; }
    bool UnlockAndStore() override
    {
        // Counted before the result is returned, so a call that reports failure counts as well.
        ++m_nCalls;
        return m_bResult;
    }
    int m_nCalls = 0;
    bool m_bResult = true;
};

CObjectPtr LockedCollection(CDocument& document)
{
    CObjectPtr const pCollection = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    pCollection->AddEntry("Type", CObjectPtr(new CNameObject("Collection")));
    pCollection->AddEntry("View", CObjectPtr(new CNameObject("D")));
    // The catalog entry is the creator's only link to this collection: the tests do not register
    // it anywhere else.
    document.GetCatalog()->AddEntry("Collection", pCollection);
    pCollection->Lock();
    return pCollection;
}

} // namespace

TEST(PdfCreator, NothingToFinishAndFlushTwice)
{
    CNewDocument<> doc;
    // MapFont puts the key into both font maps. The null value checks that emptying them copes
    // with an entry that has no font.
    doc.creator.MapFont("Helvetica-", nullptr);
    EXPECT_TRUE(doc.creator.FinalizeDocument());
    EXPECT_EQ(doc.creator.MappedFonts(), 0);
    EXPECT_TRUE(doc.creator.Flush());
    // The second flush finds nothing to finish and only flushes the base.
    EXPECT_TRUE(doc.creator.Flush());
    // The file is closed and written before the tools are looked for, so Close is still exercised
    // where qpdf or Python is absent and only the outside check is skipped.
    std::string const path = doc.Write("plain.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
}

TEST(PdfCreator, FontsAreStoredAndTheBookkeepingEmptied)
{
    CNewDocument<> doc;
    CFont* const pA = LockedFont(doc.creator, "Helvetica");
    CFont* const pB = LockedFont(doc.creator, "Times-Roman");
    ASSERT_TRUE(pA && pB);
    doc.creator.Register(pA);
    doc.creator.Register(pB);
    // pA is now in the finishing list and in both maps, while pB is in the list alone; both must
    // come out unlocked and the maps empty.
    doc.creator.MapFont("A", pA);
    RUV::CObjectPtr<CCountingCompoundFont> const pCompound(new CCountingCompoundFont());
    pB->SetCompoundFont(pCompound.get());
    // Plain numbers are kept because the later comparison looks the objects up in the closed file.
    int const nA = (*pA)->GetObjNumber();
    int const nB = (*pB)->GetObjNumber();

    // FinalizeDocument is not called here: Flush has to finish the fonts by itself.
    EXPECT_TRUE(doc.creator.Flush());
    EXPECT_FALSE((*pA)->IsLocked());
    EXPECT_FALSE((*pB)->IsLocked());
    EXPECT_EQ(pCompound->m_nCalls, 1);
    EXPECT_EQ(doc.creator.RegisteredFonts(), 0u);
    EXPECT_EQ(doc.creator.MappedFonts(), 0);
    // pCompound is declared after doc and so is destroyed first. Detaching it here means no font
    // still refers to it by then.
    pB->SetCompoundFont(nullptr);
    std::string const path = doc.Write("fonts.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    // Code 65 is the letter A, the only one used, so the range is 65 to 65 and Widths has a single
    // entry: 667 for A in Helvetica, and 722 for A in Times-Roman below.
    EXPECT_EQ(pdfcreatortest::Json(path, nA), R"({"/BaseFont":"/Helvetica","/FirstChar":65,"/LastChar":65,"/Subtype":"/Type1","/Type":"/Font","/Widths":[667]})");
    EXPECT_EQ(pdfcreatortest::Json(path, nB), R"({"/BaseFont":"/Times-Roman","/FirstChar":65,"/LastChar":65,"/Subtype":"/Type1","/Type":"/Font","/Widths":[722]})");
}

// A font that cannot be stored makes the result false, yet the fonts after it (and their
// compound fonts) are still finished and written.
TEST(PdfCreator, AFailedStoreDoesNotStopTheOtherFonts)
{
    CNewDocument<> doc;
    CFont* const pBad = UnstorableFont(doc.creator);
    CFont* const pGood = LockedFont(doc.creator, "Times-Bold");
    ASSERT_TRUE(pBad && pGood);
    RUV::CObjectPtr<CCountingCompoundFont> const pFailing(new CCountingCompoundFont());
    pFailing->m_bResult = false;
    RUV::CObjectPtr<CCountingCompoundFont> const pLater(new CCountingCompoundFont());
    pBad->SetCompoundFont(pFailing.get());
    pGood->SetCompoundFont(pLater.get());
    // The font that fails is registered first, so the good one shows whether the work goes on
    // after a failure.
    doc.creator.Register(pBad);
    doc.creator.Register(pGood);
    int const nGood = (*pGood)->GetObjNumber();

    // One failure is enough for a false result, although pGood is finished in the same call.
    EXPECT_FALSE(doc.creator.FinalizeDocument());
    EXPECT_FALSE((*pGood)->IsLocked());
    // The compound font is asked once even though the font it belongs to cannot be stored.
    EXPECT_EQ(pFailing->m_nCalls, 1);
    EXPECT_EQ(pLater->m_nCalls, 1);
    EXPECT_EQ(doc.creator.RegisteredFonts(), 0u);
    // Not retried by the flush.
    EXPECT_TRUE(doc.creator.Flush());
    // The list was emptied in spite of the failure, so the flush above had nothing left to fail on
    // and returned true.
    EXPECT_EQ(pFailing->m_nCalls, 1);
    pBad->SetCompoundFont(nullptr);
    pGood->SetCompoundFont(nullptr);
    std::string const path = doc.Write("failed-store.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    EXPECT_EQ(pdfcreatortest::Json(path, nGood), R"({"/BaseFont":"/Times-Bold","/FirstChar":65,"/LastChar":65,"/Subtype":"/Type1","/Type":"/Font","/Widths":[722]})");
}

TEST(PdfCreator, LockedCollectionIsStored)
{
    CNewDocument<> doc;
    CObjectPtr const pCollection = LockedCollection(doc.creator);
    CFont* const pFont = LockedFont(doc.creator, "Symbol");
    doc.creator.Register(pFont);
    // One call has to handle both kinds: the font from the list and the collection found through
    // the catalog.
    EXPECT_TRUE(doc.creator.FinalizeDocument());
    EXPECT_FALSE(pCollection->IsLocked());
    EXPECT_FALSE((*pFont)->IsLocked());
    int const nCollection = pCollection->GetObjNumber();
    std::string const path = doc.Write("collection.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    EXPECT_EQ(pdfcreatortest::Json(path, nCollection), R"({"/Type":"/Collection","/View":"/D"})");
}

TEST(PdfCreator, SplitAndMergeInputFinishesNoFonts)
{
    // The test access is layered over the read-only creator, so the same helpers work on it.
    CNewDocument<CTestCreator<CReadOnlyCreator>> doc;
    CObjectPtr const pCollection = LockedCollection(doc.creator);
    CFont* const pFont = LockedFont(doc.creator, "ZapfDingbats");
    doc.creator.Register(pFont);
    doc.creator.MapFont("Z", pFont);
    EXPECT_TRUE(doc.creator.FinalizeDocument());
    // Turning font finishing off does not touch the collection, which is still unlocked and
    // stored.
    EXPECT_FALSE(pCollection->IsLocked());
    // The font keeps its lock, yet the list and the maps are emptied as in a normal run: the
    // switch skips the finishing, not the clearing.
    EXPECT_TRUE((*pFont)->IsLocked());
    EXPECT_EQ(doc.creator.RegisteredFonts(), 0u);
    EXPECT_EQ(doc.creator.MappedFonts(), 0);
    (*pFont)->Unlock();
    std::string const path = doc.Write("splmrg.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
}

TEST(PdfCreator, InitialDocumentOfAPortfolio)
{
    CNewDocument<> doc;
    auto const pFile = CEmbeddedFile::Create(CByteStreamPtr(new RUV::CMemoryStream("abc", 3)), nullptr,
                                             pdfcreatortest::U16("a.txt").data(), -1, nullptr, nullptr, nullptr,
                                             nullptr);
    ASSERT_TRUE(RUV::IsObjectAddress(pFile.get()));
    // Not a portfolio.
    EXPECT_FALSE(doc.creator.SetInitialDocument(pFile));
    CObjectPtr const pCollection(new CDictionaryObject());
    pCollection->AddEntry("Type", CObjectPtr(new CNameObject("Collection")));
    doc.creator.GetCatalog()->AddEntry("Collection", pCollection);
    // Still empty after the refused call above, so a refusal does not hand out an identifier. The
    // accepted call below does.
    EXPECT_TRUE(pFile->GetIdentifier().IsEmpty());
    EXPECT_TRUE(doc.creator.SetInitialDocument(pFile));
    EXPECT_FALSE(pFile->GetIdentifier().IsEmpty());
    CObjectPtr const pD = pCollection->GetEntry("D");
    ASSERT_TRUE(pD->IsString());
    EXPECT_TRUE(pD->GetStringValue() == pFile->GetIdentifier());
    // Built from data and length, so a zero byte in the identifier would not cut it short.
    std::string const name(reinterpret_cast<char const*>(pD->GetStringValue().GetData()),
                           static_cast<size_t>(pD->GetLength()));
    // Already set: false, and D stays.
    auto const pOther = CEmbeddedFile::Create(CByteStreamPtr(new RUV::CMemoryStream("xyz", 3)), nullptr,
                                              pdfcreatortest::U16("b.txt").data(), -1, nullptr, nullptr, nullptr,
                                              nullptr);
    EXPECT_FALSE(doc.creator.SetInitialDocument(pOther));
    // Compares the pointers: the very same string object has to stay, not just an equal one.
    EXPECT_EQ(pCollection->GetEntry("D").get(), pD.get());
    std::string const path = doc.Write("portfolio.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    std::string const json = vorlex_test::RunCommand("qpdf --json=2 " + vorlex_test::ShellQuote(path));
    // The quotes belong to the searched text, so the name must appear as a complete JSON string
    // and not as part of a longer one.
    EXPECT_NE(json.find("\"" + name + "\""), std::string::npos) << name;
}

TEST(PdfCreator, CloseForgetsTheAptSpacesAndTheSchemaCounter)
{
    CNewDocument<> doc;
    CColorSpace* const pRGB = doc.creator.CreateAptDeviceColorSpace(DOC::CColorSpace::eDeviceRGB);
    ASSERT_NE(pRGB, nullptr);
    EXPECT_EQ(doc.creator.AptRGB(), pRGB);
    // Any value other than 0 would do; it makes the reset to 0 on Close visible.
    doc.creator.SchemaFieldOrder() = 7;
    doc.Write("first.pdf");
    EXPECT_EQ(doc.creator.AptRGB(), nullptr);
    EXPECT_EQ(doc.creator.AptGray(), nullptr);
    EXPECT_EQ(doc.creator.AptCMYK(), nullptr);
    EXPECT_EQ(doc.creator.SchemaFieldOrder(), 0);
    // A new file makes its own.
    doc.Start(ePDFA2b);
    // The same creator object is reused. Start has given it a new output stream and the
    // compliance, so a space left over from the first file would show here.
    CColorSpace* const pNew = doc.creator.CreateAptDeviceColorSpace(DOC::CColorSpace::eDeviceRGB);
    ASSERT_NE(pNew, nullptr);
    // Asked for device RGB, the creator answers with a calibrated space under this compliance.
    EXPECT_EQ(pNew->GetType(), DOC::CColorSpace::eCalRGB);
    EXPECT_EQ(pNew->GetDocument(), &doc.creator);
    std::string const path = doc.Write("second.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
}
