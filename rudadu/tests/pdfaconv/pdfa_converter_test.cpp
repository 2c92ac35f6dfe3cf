// The converter object and its settings (defaults, compliance, Close twice, moving
// events), the conversion events (merge, order, renumbering, printed lines byte-exact),
// the error observer's code table and reporting level, and the validator's
// embedded-file hook.
#include "pdfaconv/pdfa_converter_testutil.h"

#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfindirectobject.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PDF;
using namespace pdfaconv;
using vorlex_test::U;
using CE = PDF::CConversionEvents;

namespace {

// Copies a zero-terminated UTF-16 string so that EXPECT_EQ compares characters and not pointers.
// Null gives an empty string, so where a test must tell a null context or file from an empty one
// it compares the pointer with nullptr instead.
std::u16string Text(unsigned short const* sz)
{
    std::u16string s;
    for (; sz && *sz; ++sz)
        s += char16_t(*sz);
    return s;
}

// The returned pointer belongs to s, so s must stay alive and unchanged for as long as the pointer
// is used.
unsigned short const* W(vorlex_test::U16 const& s)
{
    return s.c_str();
}

// Counts its deletions.
class CCountedFontRef : public CFontRef {
public:
    // The counter is borrowed: it must still exist when the record is deleted.
    explicit CCountedFontRef(int* pDeleted) : m_pDeleted(pDeleted) {}
    // The override compiles only with a virtual base destructor, so a deletion through a CFontRef
    // pointer is counted too. A list that merely dropped its pointers would leave the counter
    // unchanged.
    ~CCountedFontRef() override { ++*m_pDeleted; }

private:
    int* m_pDeleted;
};

// Does for font descriptor records what CCountedFontRef does for font records. Both kinds can
// share one counter, as the Close test does.
class CCountedFontDescRef : public CFontDescRef {
public:
    explicit CCountedFontDescRef(int* pDeleted) : m_pDeleted(pDeleted) {}
    ~CCountedFontDescRef() override { ++*m_pDeleted; }

private:
    int* m_pDeleted;
};

} // namespace

// Pins the state straight after construction, before SetCompliance, an event or Close has touched
// it, so a changed default fails here first.
TEST(PdfaConverter, Defaults)
{
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    EXPECT_EQ(converter.m_compliance.GetCompliance(), ePDFA2b);
    EXPECT_EQ(converter.m_compliance.GetPDFAPart(), 2);
    EXPECT_EQ(converter.m_compliance.GetConformanceLevel(), CCompliance::eLevelB);
    EXPECT_EQ(converter.m_iImageQuality, 80);
    EXPECT_TRUE(converter.m_bSubsetFonts);
    EXPECT_TRUE(converter.m_bStrictMode);
    EXPECT_TRUE(converter.m_bPostAnalysis);
    EXPECT_TRUE(converter.m_bReportValidation);
    EXPECT_FALSE(converter.m_bReportDetails);
    EXPECT_FALSE(converter.m_bReportSummary);
    EXPECT_FALSE(converter.m_bForceConversion);
    EXPECT_FALSE(converter.m_bStampSignedWidgets);
    EXPECT_FALSE(converter.m_bUseDefaultProfiles);
    EXPECT_FALSE(converter.m_bRemoveStructure);
    // The value is 0x1000 + 0x80 + 0x40 + 0x20 + 0x10 + 0x4, the summary bits of the lines that
    // PrintedLinesAreByteExact expects to start with an asterisk. Bits of the dash lines, such as
    // 0x8, 0x200 and 0x4000, are not in it.
    EXPECT_EQ(converter.m_nErrorCategories, 0x10F4u);
    EXPECT_EQ(converter.m_nMaxOutputSize, 0);
    // Minus one means that no type has been settled. Close has to bring the field back to this
    // value, which the Close test checks.
    EXPECT_EQ(converter.m_iOutputIntentType, -1);
    EXPECT_EQ(converter.m_iOutputIntentProfile, -1);
    EXPECT_EQ(converter.m_pOutputIntentColorSpace, nullptr);
    EXPECT_EQ(converter.m_aProfileFiles.size(), 13);
    EXPECT_EQ(converter.m_aProfileStreams.size(), 13);
    EXPECT_EQ(converter.m_aDeviceSubstitutes.size(), 13);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(converter.m_aProfileFiles[i], nullptr);
        EXPECT_EQ(converter.m_aProfileStreams[i], nullptr);
        EXPECT_EQ(converter.m_aDeviceSubstitutes[i], nullptr);
    }
    EXPECT_EQ(Text(converter.m_szDefaultInputName), u"input file");
    EXPECT_EQ(Text(converter.m_szDefaultOutputName), u"output file");
    EXPECT_TRUE(converter.m_pColorantMap->IsDictionary());
    // The map exists from the start and is empty, so entries can be added to it without creating
    // it first.
    EXPECT_EQ(converter.m_pColorantMap->GetBegin(), converter.m_pColorantMap->GetEnd());
    EXPECT_EQ(converter.m_pCurrentNode, nullptr);
    EXPECT_EQ(converter.m_iCurrentPage, 0);
    EXPECT_EQ(converter.m_nSummary, 0u);
}

// One converter runs through all the rows, so each call must overwrite what the row before left.
// The two plain PDF rows come last for that reason: they follow part 3, level A, and must bring
// the part back to 0 and the level to none.
TEST(PdfaConverter, SetComplianceDerivesPartAndLevel)
{
    struct SCase {
        TPDFCompliance value;
        bool bPDFA;
        int nPart;
        CCompliance::TPDFAConfLevel level;
    } const cases[] = {
        {ePDFA1b, true, 1, CCompliance::eLevelB}, {ePDFA1a, true, 1, CCompliance::eLevelA},
        {ePDFA2b, true, 2, CCompliance::eLevelB}, {ePDFA2u, true, 2, CCompliance::eLevelU},
        {ePDFA2a, true, 2, CCompliance::eLevelA}, {ePDFA3b, true, 3, CCompliance::eLevelB},
        {ePDFA3u, true, 3, CCompliance::eLevelU}, {ePDFA3a, true, 3, CCompliance::eLevelA},
        {ePDF17, false, 0, CCompliance::eLevelNone}, {ePDF14, false, 0, CCompliance::eLevelNone},
    };
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    for (auto const& c : cases) {
        converter.SetCompliance(c.value);
        EXPECT_EQ(converter.m_compliance.GetCompliance(), c.value);
        // The value is streamed in hexadecimal so that a failing row can be told from the others.
        EXPECT_EQ(converter.m_compliance.IsPDFA(), c.bPDFA) << std::hex << c.value;
        EXPECT_EQ(converter.m_compliance.GetPDFAPart(), c.nPart) << std::hex << c.value;
        EXPECT_EQ(converter.m_compliance.GetConformanceLevel(), c.level) << std::hex << c.value;
    }
}

// Fills both kinds of state, what belongs to one run and what the caller chose, and checks that
// Close clears the first and leaves the second alone.
TEST(PdfaConverter, CloseTwiceKeepsTheSettingsAndDeletesRecordsOnce)
{
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    converter.SetCompliance(ePDFA1a);
    converter.m_iImageQuality = 55;
    converter.m_nMaxOutputSize = 1000;
    converter.m_aProfileFiles.SetAt(1, "/profiles/rgb.icc");
    int nDeleted = 0;
    // The list takes ownership of the raw pointer. Two font records and one descriptor record
    // share the counter, hence the expected 3 after Close.
    converter.m_aFontRefs.Add(new CCountedFontRef(&nDeleted));
    converter.m_aFontRefs.Add(new CCountedFontRef(&nDeleted));
    converter.m_aFontDescRefs.Add(new CCountedFontDescRef(&nDeleted));
    // Just the number of entries is checked later, so a record with a null object is enough here.
    converter.m_mapEFRefs.Set(7, new CEFRef(CObjectPtr(), nullptr, false));
    converter.m_aObjFlags.push_back(5);
    converter.m_bNestingExceeded = true;
    converter.m_iOutputIntentType = 2;
    converter.m_pContext = nullptr;
    converter.OnConversionEvent(CE::eCorrupt, CE::eUnspecified, 0x06430301u);
    converter.m_pColorantMap->AddEntry("Spot", CObjectPtr(new CNameObject("Spot")));
    // Holds a second reference to the old dictionary. Without it the old one could be freed by
    // Close and its replacement land at the same address, and the pointer comparison below would
    // fail by chance.
    CObjectPtr const pColorants = converter.m_pColorantMap;

    EXPECT_TRUE(converter.Close());
    EXPECT_EQ(nDeleted, 3);
    // The second call has to succeed on an already emptied converter, and the counter must stay at
    // 3: a list that kept its pointers after the first call would delete them again.
    EXPECT_TRUE(converter.Close());
    EXPECT_EQ(nDeleted, 3);

    EXPECT_EQ(converter.m_aFontRefs.size(), 0);
    EXPECT_EQ(converter.m_aFontDescRefs.size(), 0);
    EXPECT_EQ(converter.m_mapEFRefs.GetCount(), 0);
    EXPECT_EQ(converter.m_aObjFlags.size(), 0);
    EXPECT_FALSE(converter.m_bNestingExceeded);
    EXPECT_EQ(converter.m_iOutputIntentType, -1);
    EXPECT_EQ(converter.GetEvents().GetCount(), 0);
    // Close puts a new dictionary in place and does not empty the old one, so the two pointers
    // must differ.
    EXPECT_NE(converter.m_pColorantMap.get(), pColorants.get());
    EXPECT_EQ(converter.m_pColorantMap->GetBegin(), converter.m_pColorantMap->GetEnd());
    // Settings survive.
    EXPECT_EQ(converter.m_compliance.GetCompliance(), ePDFA1a);
    EXPECT_EQ(converter.m_iImageQuality, 55);
    EXPECT_EQ(converter.m_nMaxOutputSize, 1000);
    EXPECT_STREQ(converter.m_aProfileFiles[1], "/profiles/rgb.icc");
}

TEST(PdfaConverter, MoveConversionEventsKeepsTheSummaryBits)
{
    CCaptureHandler handler;
    CTestConverter parent(&handler);
    CTestConverter nested(&handler);
    // With printing off, OnConversionEvent does not reach PrintConversionEvent, which would add
    // summary bits of its own to the ones set by hand below.
    parent.m_bPrint = nested.m_bPrint = false;
    parent.OnConversionEvent(CE::eCorrupt, CE::eUnspecified, 0x06430301u);
    nested.OnConversionEvent(CE::eOCG, CE::eUnspecified, 0x06430F00u);
    nested.OnConversionEvent(CE::eAction, CE::eUnspecified, 0x06430C00u);
    parent.m_nSummary = 0x1000;
    nested.m_nSummary = 0x8010;
    parent.MoveConversionEvents(nested);
    // The two sets of bits are joined: 0x1000 | 0x8010 = 0x9010. Plain assignment would give
    // 0x8010 and lose the parent's bit.
    EXPECT_EQ(parent.m_nSummary, 0x9010u);
    EXPECT_EQ(nested.GetEvents().GetCount(), 0);
    ASSERT_EQ(parent.GetEvents().GetCount(), 3);
    // GetAt goes by position in the current order, so the list is sorted by index first. The
    // parent's own event then comes first, followed by the nested ones in the order they occurred.
    parent.GetEvents().Sort(CE::eOrderByIndex);
    EXPECT_EQ(Text(parent.GetEvents().GetAt(0)->GetMessage()), u"Recovered missing or invalid xref table.");
    EXPECT_EQ(Text(parent.GetEvents().GetAt(1)->GetMessage()), u"Removed optional content configuration (layers).");
    EXPECT_EQ(Text(parent.GetEvents().GetAt(2)->GetMessage()), u"Removed additional actions.");
}

// ---------------------------------------------------------------------------
// The event list

TEST(PdfaConversionEvents, MergesByCodePageMessageAndFile)
{
    vorlex_test::U16 const a = U(u"a.pdf"), b = U(u"b.pdf"), msg = U(u"Removed X."), ctx = U(u"page");
    CConversionEvents events;
    CE::CEvent* const p1 = events.AddEvent(W(a), CE::eVisualDiff, CE::eUnspecified, nullptr, 1, W(msg));
    EXPECT_EQ(p1->GetCount(), 1);
    // Same key: counted; the category of the first occurrence stays, the context is taken.
    CE::CEvent* const p2 = events.AddEvent(W(a), CE::eCorrupt, CE::eUnspecified, W(ctx), 1, W(msg));
    // The category is not part of the key: eCorrupt here against eVisualDiff above still finds the
    // same event.
    EXPECT_EQ(p2, p1);
    EXPECT_EQ(p1->GetCount(), 2);
    EXPECT_EQ(p1->GetCategory(), CE::eVisualDiff);
    EXPECT_EQ(Text(p1->GetContext()), u"page");
    // A later context does not replace the first.
    vorlex_test::U16 const other = U(u"other");
    events.AddEvent(W(a), CE::eVisualDiff, CE::eUnspecified, W(other), 1, W(msg));
    EXPECT_EQ(Text(p1->GetContext()), u"page");
    EXPECT_EQ(p1->GetCount(), 3);
    // Another code, page, file or no file: new events.
    events.AddEvent(W(a), CE::eVisualDiff, CE::eNumberClipped, nullptr, 1, W(msg));
    events.AddEvent(W(a), CE::eVisualDiff, CE::eUnspecified, nullptr, 2, W(msg));
    events.AddEvent(W(b), CE::eVisualDiff, CE::eUnspecified, nullptr, 1, W(msg));
    CE::CEvent* const pNull = events.AddEvent(nullptr, CE::eVisualDiff, CE::eUnspecified, nullptr, 1, W(msg));
    // The five are the first event, the one with the clipped code, the one on page 2, the one for
    // b.pdf and the one with no file.
    EXPECT_EQ(events.GetCount(), 5);
    EXPECT_EQ(pNull->GetDataPart(), nullptr);
    // No file is a key value like any other: a second null matches the first and raises its count
    // to 2.
    EXPECT_EQ(events.AddEvent(nullptr, CE::eVisualDiff, CE::eUnspecified, nullptr, 1, W(msg)), pNull);
    EXPECT_EQ(pNull->GetCount(), 2);
    // AddEvent leaves the list in key order, so the positions below can be read without a call to
    // Sort.
    EXPECT_EQ(events.GetOrder(), CE::eOrderByKey);
    // Key order: code, page, message, file (null first).
    for (int i = 1; i < events.GetCount(); ++i) {
        // The callback takes the addresses of two list elements, as a qsort comparison does, so
        // the pointers need variables of their own. A strictly negative result for each pair of
        // neighbours proves the order and also that no key occurs twice.
        CE::CEvent* pa = events.GetAt(i - 1);
        CE::CEvent* pb = events.GetAt(i);
        EXPECT_LT(conversionevents_comp_callback(&pa, &pb), 0) << i;
    }
    // Three events agree in code, page and message, so the file alone decides between them, and
    // null sorts before a.pdf and b.pdf.
    EXPECT_EQ(events.GetAt(0), pNull);
    // The code outranks the page: this event is on page 1 and still follows the one on page 2,
    // whose code is eUnspecified.
    EXPECT_EQ(events.GetAt(4)->GetCode(), CE::eNumberClipped);
}

// Six additions with two repeats leave four events. A repeat does not use up an index: m3, m1, m2
// and m0 get 0, 1, 2 and 3, although m0 was added fifth.
TEST(PdfaConversionEvents, SortByIndexGivesFirstOccurrence)
{
    std::vector<std::u16string> const messages = {u"m3", u"m1", u"m2", u"m1", u"m0", u"m3"};
    CConversionEvents events;
    for (auto const& m : messages) {
        vorlex_test::U16 const w(m.begin(), m.end());
        events.AddEvent(nullptr, CE::eCorrupt, CE::eUnspecified, nullptr, 0, W(w));
    }
    ASSERT_EQ(events.GetCount(), 4);
    events.Sort(CE::eOrderByIndex);
    EXPECT_EQ(events.GetOrder(), CE::eOrderByIndex);
    std::vector<std::u16string> order;
    for (int i = 0; i < events.GetCount(); ++i) {
        order.push_back(Text(events.GetAt(i)->GetMessage()));
        EXPECT_EQ(events.GetAt(i)->GetIndex(), i);
    }
    EXPECT_EQ(order, (std::vector<std::u16string>{u"m3", u"m1", u"m2", u"m0"}));
    // Sorting by index must not be final: going back to key order puts m0 first again, since code
    // and page are equal and the message decides.
    events.Sort(CE::eOrderByKey);
    EXPECT_EQ(Text(events.GetAt(0)->GetMessage()), u"m0");
}

TEST(PdfaConversionEvents, AddRenumbersAndEmptiesTheOther)
{
    CConversionEvents first, second;
    for (char16_t const* sz : {u"a", u"b"}) {
        vorlex_test::U16 const w = U(sz);
        first.AddEvent(nullptr, CE::eCorrupt, CE::eUnspecified, nullptr, 0, W(w));
    }
    for (char16_t const* sz : {u"c", u"d", u"e"}) {
        vorlex_test::U16 const w = U(sz);
        second.AddEvent(nullptr, CE::eCorrupt, CE::eUnspecified, nullptr, 0, W(w));
    }
    // The other list's events had the indexes 0, 1 and 2. They are appended behind the two events
    // here and shifted by 2, so indexes stay unique and first occurrences keep their order.
    first.Add(second);
    EXPECT_EQ(second.GetCount(), 0);
    ASSERT_EQ(first.GetCount(), 5);
    EXPECT_EQ(first.GetOrder(), CE::eUnordered);
    // The positions are read without sorting because Add appends and leaves the list unordered.
    std::vector<int> indexes;
    for (int i = 2; i < 5; ++i)
        indexes.push_back(first.GetAt(i)->GetIndex());
    EXPECT_EQ(indexes, (std::vector<int>{2, 3, 4}));
    // Adding again merges into the sorted list.
    vorlex_test::U16 const w = U(u"d");
    // The moved event arrived with a count of 1, so finding it again gives 2. A result of 1 would
    // mean that a duplicate had been added.
    EXPECT_EQ(first.AddEvent(nullptr, CE::eCorrupt, CE::eUnspecified, nullptr, 0, W(w))->GetCount(), 2);
    EXPECT_EQ(first.GetCount(), 5);
}

// The virtual OnConversionEvent that takes an event is the hook a derived converter overrides. It
// runs when an event first occurs; a repeat just raises the count.
TEST(PdfaConversionEvents, OnConversionEventIsCalledOncePerDistinctEvent)
{
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    converter.m_bPrint = false;
    // Spelled out character by character because a u"" literal has elements of type char16_t,
    // which does not convert to unsigned short const*.
    static unsigned short const szFile[] = {'i', 'n', '.', 'p', 'd', 'f', 0};
    converter.m_strInputName = szFile;
    converter.m_iCurrentPage = 3;
    // The next call repeats this one and is merged, so it is not handed on. The same code after
    // the move to page 4 is a new event because the page is part of the key. Four calls therefore
    // give three entries, on pages 3, 3 and 4.
    converter.OnConversionEvent(CE::eVisualDiff, CE::eNumberClipped, 0x06430204u);
    converter.OnConversionEvent(CE::eVisualDiff, CE::eNumberClipped, 0x06430204u);
    // Further arguments come in pairs of property name and value; the value "a signature" ends up
    // in the text "Removed a signature."
    converter.OnConversionEvent(CE::eSignature, CE::eUnspecified, 0x06431200u, "signature", "a signature");
    converter.m_iCurrentPage = 4;
    converter.OnConversionEvent(CE::eVisualDiff, CE::eNumberClipped, 0x06430204u);
    EXPECT_EQ(converter.m_handed, (std::vector<std::string>{"Clipped number value that exceeded the allowed maximum.",
                                                              "Removed a signature.",
                                                              "Clipped number value that exceeded the allowed maximum."}));
    EXPECT_EQ(converter.m_pages, (std::vector<int>{3, 3, 4}));
    ASSERT_EQ(converter.GetEvents().GetCount(), 3);
    converter.GetEvents().Sort(CE::eOrderByIndex);
    // The repeat shows up here, in the count, and not in m_handed.
    EXPECT_EQ(converter.GetEvents().GetAt(0)->GetCount(), 2);
    EXPECT_EQ(Text(converter.GetEvents().GetAt(0)->GetDataPart()), u"in.pdf");
    // The property forms fill the template's placeholders.
    static unsigned short const szFont[] = {'A', 'r', 'i', 'a', 'l', 0};
    // Values may be UTF-16, as here, or narrow strings, as in the next call. Three events were
    // handed on before, so these two are entries 3 and 4.
    converter.OnConversionEvent(CE::eFontSubst, CE::eFontSubstituted, 0x06430800u, "font", szFont, "subst",
                                szFont);
    converter.OnConversionEvent(CE::eColorProfile, CE::eOutputIntentSet, 0x06430401u, "cs", "CMYK", "file",
                                "coated.icc");
    EXPECT_EQ(converter.m_handed[3], "Substituted font 'Arial' with 'Arial'.");
    EXPECT_EQ(converter.m_handed[4], "Set CMYK output intent profile 'coated.icc'.");
}

// Feeds single events to PrintConversionEvent and compares the whole line, marker and line end
// included, as well as the bit it adds to the summary.
TEST(PdfaConversionEvents, PrintedLinesAreByteExact)
{
    struct SCase {
        // The label does not simply follow the category: eExternalData prints as VisualDiff, and
        // eAnnotation and eMultimedia print as Action. The code counts too: eColorants has a label
        // when colorants were unified and none when one was renamed.
        CE::TCategory category;
        CE::TCode code;
        // A context ending in the word page gets the number straight after it: "content of page"
        // with 3 gives "(content of page 3)". Other contexts get the words between: "annotation"
        // with 2 gives "(annotation on page 2)". Page 0 prints no page, and with neither context
        // nor page the brackets go as well.
        char16_t const* szContext;
        int nPage;
        char const* szLine;
        // Zero goes with the lines that have no label: such an event is printed but leaves the
        // summary unchanged.
        std::uint32_t nBit;
    } const cases[] = {
        {CE::eFontSubst, CE::eFontSubstituted, nullptr, 0, "- FontSubst: M\n", 0x4000},
        {CE::eOCG, CE::eUnspecified, nullptr, 0, "* OCG: M\n", 0x10},
        {CE::eVisualDiff, CE::eUnspecified, u"content of page", 3, "* VisualDiff: M (content of page 3)\n", 0x4},
        {CE::eExternalData, CE::eUnspecified, u"(page", 7, "* VisualDiff: M ((page 7)\n", 0x4},
        {CE::eCorrupt, CE::eUnspecified, u"annotation", 2, "* Corrupt: M (annotation on page 2)\n", 0x1000},
        {CE::eTransparency, CE::eUnspecified, u"graphics state", 0, "* Transparency: M (graphics state)\n", 0x20},
        {CE::eAction, CE::eUnspecified, nullptr, 5, "- Action: M (on page 5)\n", 0x8000},
        {CE::eAnnotation, CE::eAnnotationConverted, nullptr, 0, "- Action: M\n", 0x8000},
        {CE::eMultimedia, CE::eAnnotationConverted, nullptr, 0, "- Action: M\n", 0x8000},
        {CE::eColorants, CE::eColorantsUnified, nullptr, 0, "- Colorants: M\n", 0x8},
        {CE::eColorants, CE::eColorantRenamed, nullptr, 0, "- M\n", 0},
        {CE::eEmbeddedFileRemoved, CE::eEmbeddedFileDropped, nullptr, 0, "* EmbeddedFile: M\n", 0x40},
        {CE::eMetadata, CE::eUnspecified, nullptr, 0, "* Metadata: M\n", 0x80},
        {CE::eSignature, CE::eUnspecified, nullptr, 0, "- Signature: M\n", 0x200},
        {CE::eStructure, CE::eUnspecified, nullptr, 0, "- Structure: M\n", 0x10000},
        {CE::eColorProfile, CE::eOutputIntentSet, nullptr, 0, "- M\n", 0},
        {CE::eFontEmbedding, CE::eFontEmbedded, nullptr, 0, "- M\n", 0},
        {CE::eEmbeddedFile, CE::eEmbeddedFileCopied, nullptr, 0, "- M\n", 0},
        {CE::TCategory(0x40000), CE::eUnspecified, nullptr, 0, "- M\n", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szLine);
        // Printed text and summary bits both accumulate, so each row needs a handler and a
        // converter of its own.
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        vorlex_test::U16 const message = U(u"M");
        vorlex_test::U16 const context = c.szContext ? U(c.szContext) : vorlex_test::U16();
        // The event goes straight into the list, past OnConversionEvent. The test converter prints
        // by default, so the usual route would print the line a second time.
        CE::CEvent* const pEvent = converter.GetEvents().AddEvent(
            nullptr, c.category, c.code, c.szContext ? W(context) : nullptr, c.nPage, W(message));
        converter.PrintConversionEvent(*pEvent);
        EXPECT_EQ(handler.m_printed, c.szLine);
        EXPECT_EQ(converter.m_nSummary, c.nBit);
    }
}

TEST(PdfaConversionEvents, ContextComesFromTheInnermostDescription)
{
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    converter.m_bPrint = false;
    {
        // A description links itself into the chain at m_pContext for as long as it lives. The two
        // must be destroyed in reverse order, which the block's scope ensures.
        CStaticContextDescription const outer(converter.m_pContext, "catalog");
        CStaticContextDescription const inner(converter.m_pContext, "form fields");
        converter.OnConversionEvent(CE::eAction, CE::eUnspecified, 0x06430C00u);
    }
    // The destructors have put back the earlier head of the chain. A pointer left behind would
    // refer to a dead local in the next event.
    EXPECT_EQ(converter.m_pContext, nullptr);
    converter.OnConversionEvent(CE::eCorrupt, CE::eUnspecified, 0x06430301u);
    converter.GetEvents().Sort(CE::eOrderByIndex);
    // The innermost description alone is taken; the outer "catalog" is neither joined to it nor
    // used in its place.
    EXPECT_EQ(Text(converter.GetEvents().GetAt(0)->GetContext()), u"form fields");
    EXPECT_EQ(converter.GetEvents().GetAt(1)->GetContext(), nullptr);
}

// ---------------------------------------------------------------------------
// The error observer

TEST(PdfaConverterObserver, CodeTable)
{
    // Codes are matched singly and not as a range: 0x00418312 and 0x00418314 count as clipped
    // numbers while 0x00418313 between them is ignored. By contrast 0x8A090001 and 0x0A098001
    // differ in the top bit and still give the same event.
    struct SCase {
        TPDFErrorCode code;
        CE::TCategory category;
        CE::TCode eventCode;
        char const* szMessage; // null: ignored
    } const cases[] = {
        {0x00418312u, CE::eVisualDiff, CE::eNumberClipped, "Clipped number value that exceeded the allowed maximum."},
        {0x00418314u, CE::eVisualDiff, CE::eNumberClipped, "Clipped number value that exceeded the allowed maximum."},
        {0x00418316u, CE::eVisualDiff, CE::eNumberClipped, "Clipped number value that exceeded the allowed maximum."},
        {0x0041831Fu, CE::eVisualDiff, CE::eNumberClipped, "Clipped number value that exceeded the allowed maximum."},
        {0x00418320u, CE::eVisualDiff, CE::eNumberClipped, "Clipped number value that exceeded the allowed maximum."},
        {0x00418313u, CE::eVisualDiff, CE::eNumberClipped, nullptr},
        {0x0041831Au, CE::eVisualDiff, CE::eNumberClipped, nullptr},
        {0x0341853Fu, CE::eMetadata, CE::eUnspecified,
         "Removed the XMP metadata because it is invalid and cannot be read."},
        {0x8A090001u, CE::eMetadata, CE::eUnspecified, "Removed XMP metadata properties. "},
        {0x0A098001u, CE::eMetadata, CE::eUnspecified, "Removed XMP metadata properties. "},
        {0x8A110001u, CE::eMetadata, CE::eUnspecified, nullptr},
        {0x8A080001u, CE::eMetadata, CE::eUnspecified,
         "Removed the XMP metadata because it is not a valid XML stream. "},
        {0x80410102u, CE::eCorrupt, CE::eUnspecified, "Repaired corrupt document. "},
        {0x00418001u, CE::eCorrupt, CE::eUnspecified, nullptr}, // a warning of no listed area
        {0x00410001u, CE::eCorrupt, CE::eUnspecified, nullptr}, // information
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        converter.m_bPrint = false;
        {
            // The observer is attached while it lives, so the error has to be reported inside this
            // block.
            CErrorObserver const observer(&converter);
            RUV::IErrorContext::ReportError(&handler, new RUV::CError(c.code));
        }
        // Holds for the ignored codes too: they give no event, and they do not fall through to the
        // handler's own list either.
        EXPECT_TRUE(handler.m_errors.empty()) << "the observer takes every error";
        if (!c.szMessage) {
            EXPECT_EQ(converter.GetEvents().GetCount(), 0);
            continue;
        }
        ASSERT_EQ(converter.GetEvents().GetCount(), 1);
        CE::CEvent const* const p = converter.GetEvents().GetAt(0);
        EXPECT_EQ(p->GetCategory(), c.category);
        EXPECT_EQ(p->GetCode(), c.eventCode);
        // The error's own message follows the template's text ("%error%").
        std::string const message = vorlex_test::Utf8(p->GetMessage());
        std::string const expected = c.szMessage;
        // Just the start is compared, because the error's own text may follow. That is why some
        // expected texts end in a space.
        EXPECT_EQ(message.substr(0, expected.size()), expected);
    }
}

// The table above expects eUnspecified for this same code. An open document metadata description
// turns it into eMetadataRemoved, so the context decides the event code here.
TEST(PdfaConverterObserver, MetadataCodeInsideTheDocumentMetadata)
{
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    converter.m_bPrint = false;
    {
        CErrorObserver const observer(&converter);
        CDocumentMetadataContextDescription const metadata(converter.m_pContext);
        RUV::IErrorContext::ReportError(&handler, new RUV::CError(0x0341853Fu));
    }
    ASSERT_EQ(converter.GetEvents().GetCount(), 1);
    EXPECT_EQ(converter.GetEvents().GetAt(0)->GetCode(), CE::eMetadataRemoved);
}

// The observer borrows the handler: it changes the level and the observer on construction, and its
// destructor must put both back whatever they were.
TEST(PdfaConverterObserver, ReportingLevelIsSetAndRestored)
{
    struct SCase {
        RUV::CErrorHandler::TReportingLevel level;
        std::uint32_t nThreshold;
    } const cases[] = {
        {RUV::CErrorHandler::eReportNothing, 0xF0000000u},
        {RUV::CErrorHandler::eReportErrors, 0x80000000u},
        {RUV::CErrorHandler::eReportWarnings, 0x8000u},
        {RUV::CErrorHandler::eReportAll, 0u},
    };
    for (auto const& c : cases) {
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        handler.SetReportingLevel(c.level);
        RUV::IErrorObserver* const pPrevious = handler.GetObserver();
        {
            CErrorObserver const observer(&converter);
            // The threshold is the one of eReportWarnings for every starting level. Warnings thus
            // reach the observer even when the caller asked for nothing to be reported.
            EXPECT_EQ(handler.GetReportingThreshold(), 0x8000u);
            EXPECT_EQ(handler.GetObserver(), &observer);
        }
        EXPECT_EQ(handler.GetReportingThreshold(), c.nThreshold);
        // The earlier observer has to come back, not simply null, or a caller's own observer would
        // be lost after a conversion.
        EXPECT_EQ(handler.GetObserver(), pPrevious);
    }
    // A threshold no level stands for: logged on the base library's logger, restored as
    // errors only.
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    // The value equals none of the four thresholds in the table, so it cannot be turned back into
    // a level.
    handler.SetRawThreshold(0x1234u);
    {
        // The capture starts before the observer is created and outlasts it, so it sees what both
        // constructor and destructor log. The expected list has a single entry, so the two
        // together log once.
        vorlex_test::CLogCapture const log({"duzuru"}, RUV::Logging::error);
        { CErrorObserver const observer(&converter); }
        std::vector<std::string> const messages = log.Messages();
        EXPECT_EQ(messages, (std::vector<std::string>{"ERROR."}));
    }
    EXPECT_EQ(handler.GetReportingThreshold(), 0x80000000u);
}

// ---------------------------------------------------------------------------
// The validator's embedded-file hook

TEST(PdfaConverterValidator, RegistersEachEmbeddedFileOnce)
{
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    CDocument document(&handler);
    // The validator's hook writes its records into the converter's m_mapEFRefs, so the converter
    // is declared first and outlives it.
    CConverterValidator validator(&converter, &document);
    // Builds the least the hook needs: an indirect object for the number, with a dictionary as its
    // value that has a Subtype when one is given.
    auto stream = [](int nObjNumber, char const* szSubtype) {
        CObjectPtr const pDictionary(new CDictionaryObject());
        if (szSubtype)
            pDictionary->AddEntry("Subtype", CObjectPtr(new CNameObject(szSubtype)));
        CObjectPtr const pObject(new CIndirectObject(nObjNumber, 0, nullptr, 0, eObjStmCategoryNone));
        pObject->SetValueObject(pDictionary);
        return pObject;
    };
    // Either sign is enough for a PDF, and case does not matter: report.PDF counts by its name,
    // application/Pdf by its subtype despite the name invoice.xml, and notes.pdf by its name
    // despite text/plain. The match is a whole one: application/pdfx with a.pdfx does not count,
    // nor does the bare name pdf, which has no dot.
    struct SCase {
        int nObjNumber;
        char const* szSubtype;
        char const* szName;
        bool bRegistered;
        bool bPdf;
    } const cases[] = {
        {5, nullptr, "report.PDF", true, true},
        {5, "application/pdf", "again.pdf", false, true}, // referenced again: once
        {6, "application/Pdf", "invoice.xml", true, true},
        {7, nullptr, "invoice.xml", true, false},
        {8, "text/plain", "notes.pdf", true, true},
        {9, "application/pdfx", "a.pdfx", true, false},
        {10, nullptr, "pdf", true, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        // Each row passes a newly built object, so a repeat is recognised by its object number and
        // not by its address.
        EXPECT_EQ(validator.OnEmbeddedFileStream(stream(c.nObjNumber, c.szSubtype), CTextString(c.szName)),
                  c.bRegistered);
        // Looked up for the repeated row as well: a result of false must mean that the record is
        // already there, not that registering failed.
        CEFRef const* const pRef = converter.m_mapEFRefs.Get(c.nObjNumber);
        ASSERT_NE(pRef, nullptr);
        // The repeated row brings a different name, again.pdf, so its values are not compared with
        // the record made for report.PDF.
        if (c.bRegistered) {
            EXPECT_EQ(pRef->IsPdf(), c.bPdf);
            EXPECT_EQ(vorlex_test::Utf8(pRef->GetFileName().data()), c.szName);
        }
    }
    // Seven rows with object 5 used twice leave six records.
    EXPECT_EQ(converter.m_mapEFRefs.GetCount(), 6);
}
