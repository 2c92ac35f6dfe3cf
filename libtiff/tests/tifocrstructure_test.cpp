// Recognition results: the classes and their defaults, dispatch to the exact class, the
// barcode type table, fragment copies and the cut of over-long font names and locales,
// the depth-first walk and the stack visitor, and the tab-separated form, byte for byte
// against fixed examples and against a python reading of generated trees.
#include "tif_ocrgen.h"
#include "tif_testutil.h"

#include <libtiff/tifocrstructure.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tiftest;

namespace {

using U16 = std::basic_string<unsigned short>;

// Each byte becomes one 16-bit unit. The cast to unsigned char keeps bytes above 0x7F from
// sign-extending: 0xE9 becomes 0x00E9, not 0xFFE9. sz must not be null. In calls such as
// W("x").c_str() the string is a temporary, so the pointer holds only until the end of that full
// expression and the callee has to copy the characters.
U16 W(char const* sz)
{
    U16 s;
    for (; *sz; ++sz)
        s.push_back(static_cast<unsigned char>(*sz));
    return s;
}

std::string A16(unsigned short const* p)
{
    return vorlex_test::A(p);
}

// Returns a raw pointer that the caller owns until it hands it to a container's Append. A null
// szText leaves m_pText null, while "" gives the fragment an allocated empty text; the tests use
// both forms.
TIFF::COcrTextFragment* MakeFragment(char const* szText, TIFF::COcrBlock box = {})
{
    auto* p = new TIFF::COcrTextFragment();
    // Assigns the block base alone, so the box is set and the fragment's other fields keep their
    // defaults.
    static_cast<TIFF::COcrBlock&>(*p) = box;
    if (szText)
        p->SetText(W(szText).c_str());
    return p;
}

// Records the class of every element it is handed, and walks like the traverser.
class CRecorder : public TIFF::COcrTraverser {
public:
    // Names in the order of the visits. It grows across walks, so a test that reuses a recorder
    // clears it in between.
    std::vector<std::string> m_seen;

    using TIFF::COcrTraverser::Visit;
    void Visit(TIFF::COCRResult& e) override { Record("result", e); }
    void Visit(TIFF::COcrHeader& e) override { Record("header", e); }
    void Visit(TIFF::COcrFooter& e) override { Record("footer", e); }
    void Visit(TIFF::COcrPageSection& e) override { Record("section", e); }
    void Visit(TIFF::COcrArtifact& e) override { Record("artifact", e); }
    void Visit(TIFF::COcrIncutGroup& e) override { Record("incutgroup", e); }
    void Visit(TIFF::COcrIncut& e) override { Record("incut", e); }
    void Visit(TIFF::COcrFootnote& e) override { Record("footnote", e); }
    void Visit(TIFF::COcrPicture& e) override { Record("picture", e); }
    void Visit(TIFF::COcrBarcode& e) override
    {
        m_seen.push_back("barcode");
        TIFF::COcrTraverser::Visit(e);
    }
    void Visit(TIFF::COcrTable& e) override { Record("table", e); }
    void Visit(TIFF::COcrTableRow& e) override { Record("row", e); }
    void Visit(TIFF::COcrTableCell& e) override { Record("cell", e); }
    void Visit(TIFF::COcrCaption& e) override { Record("caption", e); }
    void Visit(TIFF::COcrText& e) override { Record("text", e); }
    void Visit(TIFF::COcrList& e) override { Record("list", e); }
    void Visit(TIFF::COcrListItem& e) override { Record("item", e); }
    void Visit(TIFF::COcrHeading& e) override { Record("heading", e); }
    void Visit(TIFF::COcrParagraph& e) override { Record("paragraph", e); }
    void Visit(TIFF::COcrWord& e) override { Record("word", e); }
    void Visit(TIFF::COcrTextFragment& e) override
    {
        // The text goes into the entry so that an expected string shows which fragment was
        // reached, as in "fragment:cap". A fragment without text is logged as plain "fragment",
        // which also keeps a null pointer away from A16.
        m_seen.push_back(e.m_pText ? "fragment:" + A16(e.m_pText) : "fragment");
        TIFF::COcrTraverser::Visit(e);
    }

private:
    // Logs first and descends second, so a container's name stands before those of its children.
    // The call is qualified with the base class to bypass virtual dispatch: an unqualified
    // Visit(e) would land in the same override again and never end. T keeps the exact class, which
    // selects the matching base overload.
    template <class T>
    void Record(char const* sz, T& e)
    {
        m_seen.push_back(sz);
        TIFF::COcrTraverser::Visit(e);
    }
};

// The separator depends on whether anything has been written yet, not on the index, so an empty
// vector gives an empty string and no space leads or trails.
std::string Join(std::vector<std::string> const& v)
{
    std::string s;
    for (auto const& x : v)
        s += (s.empty() ? "" : " ") + x;
    return s;
}

// Saves into a fresh memory stream and returns whatever bytes arrived there, even when the save
// reports failure. A caller that cares about success passes pOk; the others compare the bytes
// alone.
std::string Csv(TIFF::COCRResult& result, bool* pOk = nullptr)
{
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    bool const bOk = result.SaveToCSV(pOut.get());
    if (pOk)
        *pOk = bOk;
    TBytes const bytes = BytesOf(pOut.get());
    return std::string(bytes.begin(), bytes.end());
}

// Ten column names, 78 bytes with the tabs and the line break. Every expected output starts with
// it, and its size is used below to set a stream limit that lets the header through but not all
// the rows.
std::string const kHeader = "FontSize\tFontName\tFontFamily\tFontStyles\tBaseline\tLeft\tTop\tRight\tBottom\tString\n";

// A memory stream that takes at most a number of bytes in all.
class CLimitedStream : public RUV::CMemoryStream {
public:
    explicit CLimitedStream(uint64_t nLimit) : m_nLimit(nLimit) {}

protected:
    // A write is taken whole or not at all. One that would pass the limit stores nothing, returns
    // 0 and leaves the total as it was, so a shorter write may still succeed later: with 20 bytes
    // left, 30 are refused and a following 15 are accepted.
    uint64_t OnWrite(unsigned char const* p, uint64_t n) override
    {
        if (m_nWritten + n > m_nLimit)
            return 0;
        m_nWritten += n;
        return RUV::CMemoryStream::OnWrite(p, n);
    }

private:
    uint64_t m_nLimit;
    uint64_t m_nWritten = 0;
};

// ---------------------------------------------------------------------------
// The classes.

TEST(OcrTree, DefaultsOfEveryClass)
{
    TIFF::COcrTableCell cell;
    // A new cell covers one row and one column, so the spans are the fields here whose default is
    // not zero.
    EXPECT_EQ(cell.m_nKind, 0);
    EXPECT_EQ(cell.m_nRowSpan, 1);
    EXPECT_EQ(cell.m_nColumnSpan, 1);
    EXPECT_EQ(cell.GetCount(), 0);

    TIFF::COcrPicture picture;
    EXPECT_EQ(picture.m_nKind, 0);
    // The OR of the four sides is 0 only if each of them is 0, so one check covers the whole box.
    EXPECT_EQ(picture.m_nLeft | picture.m_nTop | picture.m_nRight | picture.m_nBottom, 0);

    TIFF::COcrBarcode barcode;
    EXPECT_FALSE(barcode.m_bHex);
    EXPECT_EQ(barcode.m_pValue, nullptr);
    EXPECT_EQ(barcode.m_eType, 0);

    TIFF::COcrTextFragment f;
    EXPECT_EQ(f.m_dFontSize, 0);
    EXPECT_EQ(f.m_szFontName[0], 0);
    EXPECT_EQ(f.m_eFontFamily, 0);
    EXPECT_EQ(f.m_eFontStyles, 0);
    EXPECT_EQ(f.m_nBaseline, 0);
    EXPECT_EQ(f.m_nOrientation, 0);
    EXPECT_EQ(f.m_szLocale[0], 0);
    EXPECT_EQ(f.m_nCharCount, 0);
    EXPECT_EQ(f.m_pText, nullptr);
    EXPECT_EQ(f.m_pLeft, nullptr);
    EXPECT_EQ(f.m_pRight, nullptr);
    EXPECT_EQ(f.m_pExtra1, nullptr);
    EXPECT_EQ(f.m_pExtra2, nullptr);
    EXPECT_EQ(f.m_pExtra3, nullptr);
    EXPECT_EQ(f.m_pFlags, nullptr);

    TIFF::COCRResult result;
    EXPECT_EQ(result.GetCount(), 0);
    EXPECT_FALSE(result.GetIsBlank());
    EXPECT_TRUE(result.m_sPluginName.empty());
    EXPECT_TRUE(result.m_sPluginVersion.empty());
    EXPECT_TRUE(result.m_sEngineVersion.empty());

    // An element holds one IOcrElement, whichever interface it is reached through.
    auto* pSection = new TIFF::COcrPageSection();
    // One pointer is converted straight to IOcrElement, the other by way of IOcrPageElement. Equal
    // addresses show a single shared base object; with two separate copies of the base the direct
    // conversion would be ambiguous and would not compile.
    TIFF::IOcrPageElement* pPage = pSection;
    TIFF::IOcrElement* pA = pSection;
    TIFF::IOcrElement* pB = pPage;
    EXPECT_EQ(pA, pB);
    // Deletes a page section through its base pointer, which needs a virtual destructor in
    // IOcrElement.
    delete pB;
}

TEST(OcrTree, AcceptReachesTheExactClass)
{
    CRecorder r;
    // The vector owns one empty element of each class. Having no children, each Accept adds
    // exactly one name, so a class that dispatched to the wrong operation would show as a wrong
    // word at its own place in the joined string.
    std::vector<std::unique_ptr<TIFF::IOcrElement>> elements;
    elements.emplace_back(new TIFF::COCRResult());
    elements.emplace_back(new TIFF::COcrHeader());
    elements.emplace_back(new TIFF::COcrFooter());
    elements.emplace_back(new TIFF::COcrPageSection());
    elements.emplace_back(new TIFF::COcrArtifact());
    elements.emplace_back(new TIFF::COcrIncutGroup());
    elements.emplace_back(new TIFF::COcrIncut());
    elements.emplace_back(new TIFF::COcrFootnote());
    elements.emplace_back(new TIFF::COcrPicture());
    elements.emplace_back(new TIFF::COcrBarcode());
    elements.emplace_back(new TIFF::COcrTable());
    elements.emplace_back(new TIFF::COcrTableRow());
    elements.emplace_back(new TIFF::COcrTableCell());
    elements.emplace_back(new TIFF::COcrCaption());
    elements.emplace_back(new TIFF::COcrText());
    elements.emplace_back(new TIFF::COcrList());
    elements.emplace_back(new TIFF::COcrListItem());
    elements.emplace_back(new TIFF::COcrHeading());
    elements.emplace_back(new TIFF::COcrParagraph());
    elements.emplace_back(new TIFF::COcrWord());
    elements.emplace_back(new TIFF::COcrTextFragment());
    for (auto& p : elements)
        p->Accept(r);
    EXPECT_EQ(Join(r.m_seen), "result header footer section artifact incutgroup incut footnote picture barcode table "
                              "row cell caption text list item heading paragraph word fragment");
    // A heading reached through the paragraph type still reaches its own operation.
    TIFF::COcrHeading heading;
    TIFF::COcrParagraph& asParagraph = heading;
    r.m_seen.clear();
    asParagraph.Accept(r);
    EXPECT_EQ(Join(r.m_seen), "heading");
}

TEST(OcrTree, BarcodeTypeTable)
{
    static char const* const kNames[] = {
        "Code11",     "Code39",         "Code93",      "Code128",    "Codabar",  "Inter2of5",       "PatchCode",
        "EAN8",       "UPCE",           "EAN13",       "UPCA",       "Plus2",    "Plus5",           "PDF417",
        "DataMatrix", "QRCode",         "Postnet",     "Planet",     "RM4SCC",   "AustraliaPost",   "IntelligentMail",
        "Code39Extended", "MicroQRCode", "PharmaCode", "UCC128",     "RSS14",    "RSSLimited",      "RSSExpanded",
        "Indu2of5",   "IATA25",         "Matrix25",    "Aztec",      "MaxiCode", "Code32"};
    // Type numbers start at 1 and the array at 0, hence i - 1: type 16 is kNames[15], "QRCode".
    // Both directions are checked for each number, so inserting or reordering a type breaks the
    // test at the first shifted entry.
    for (int i = 1; i <= 34; ++i) {
        auto const type = static_cast<TIFF::COcrBarcode::TType>(i);
        ASSERT_NE(TIFF::COcrBarcode::TypeToString(type), nullptr);
        EXPECT_STREQ(TIFF::COcrBarcode::TypeToString(type), kNames[i - 1]);
        EXPECT_EQ(TIFF::COcrBarcode::ParseType(kNames[i - 1]), i);
    }
    // The lookup is exact. Another letter case, a trailing space, a mere prefix such as "Code", an
    // empty string and a null pointer all give 0, the unknown type.
    struct SCase {
        char const* szName;
        int nType;
    } const cases[] = {{"QRCode", 16}, {"Code32", 34}, {"qrcode", 0}, {"code32", 0}, {"", 0},
                       {nullptr, 0},   {"QRCode ", 0}, {"Code", 0},   {"EAN13", 10}};
    for (auto const& c : cases)
        EXPECT_EQ(TIFF::COcrBarcode::ParseType(c.szName), c.nType) << (c.szName ? c.szName : "(null)");
    EXPECT_STREQ(TIFF::COcrBarcode::TypeToString(TIFF::COcrBarcode::eCode11), "Code11");
    // 0, 35 and -1 lie just outside the range 1 to 34. They must give null and not an entry next
    // to the table.
    EXPECT_EQ(TIFF::COcrBarcode::TypeToString(TIFF::COcrBarcode::eUnknown), nullptr);
    EXPECT_EQ(TIFF::COcrBarcode::TypeToString(static_cast<TIFF::COcrBarcode::TType>(35)), nullptr);
    EXPECT_EQ(TIFF::COcrBarcode::TypeToString(static_cast<TIFF::COcrBarcode::TType>(-1)), nullptr);
}

TEST(OcrTree, ClearEmptiesTheResult)
{
    TIFF::COCRResult result;
    // Every field is moved off its default first; otherwise the checks after Clear would pass even
    // if it reset nothing.
    result.SetIsBlank(true);
    result.m_sPluginName = W("plug").c_str();
    result.m_sPluginVersion = W("1.0").c_str();
    result.m_sEngineVersion = W("2.0").c_str();
    auto* pSection = new TIFF::COcrPageSection();
    auto* pText = new TIFF::COcrText();
    auto* pParagraph = new TIFF::COcrParagraph();
    pParagraph->Append(MakeFragment("abc"));
    pText->Append(pParagraph);
    pSection->Append(pText);
    result.Append(pSection);
    result.Append(new TIFF::COcrHeader());
    // The count covers direct children only: the section and the header. The text, paragraph and
    // fragment below the section are not included.
    ASSERT_EQ(result.GetCount(), 2);
    result.Clear();
    EXPECT_EQ(result.GetCount(), 0);
    EXPECT_FALSE(result.GetIsBlank());
    EXPECT_TRUE(result.m_sPluginName.empty());
    EXPECT_TRUE(result.m_sPluginVersion.empty());
    EXPECT_TRUE(result.m_sEngineVersion.empty());
    // A cleared result is still usable and saves like a new one, with the header and no rows.
    EXPECT_EQ(Csv(result), kHeader);
    // Filled again after the clear, and destroyed with its elements (the leak checker
    // sees the rest).
    result.Append(new TIFF::COcrFooter());
    EXPECT_EQ(result.GetCount(), 1);
}

TEST(OcrTree, FragmentCopies)
{
    // A text without per-character arrays: own text, null arrays.
    TIFF::COcrTextFragment a;
    a.m_nLeft = 1;
    a.m_nTop = 2;
    a.m_nRight = 3;
    a.m_nBottom = 4;
    a.m_dFontSize = 10.5;
    a.SetFontName(W("Times").c_str());
    a.m_eFontFamily = TIFF::ePDFOCRFontFamilyMono;
    a.m_eFontStyles = static_cast<TIFF::TPDFOCRFontStyle>(TIFF::ePDFOCRFontStyleBold | TIFF::ePDFOCRFontStyleItalic);
    a.m_nBaseline = 40;
    a.m_nOrientation = 270;
    a.SetLocale(W("de-DE").c_str());
    a.SetText(W("Hello").c_str());
    // The copy is made before any per-character array exists, so the copy constructor has to carry
    // null arrays over as null and not allocate or read them.
    TIFF::COcrTextFragment b(a);
    EXPECT_EQ(b.m_nLeft, 1);
    EXPECT_EQ(b.m_nBottom, 4);
    EXPECT_EQ(b.m_dFontSize, 10.5);
    EXPECT_EQ(A16(b.m_szFontName), "Times");
    // Plain numbers are used in place of the enumerators because these values appear as digits in
    // the saved rows: mono is 2, and bold with italic is 6.
    EXPECT_EQ(b.m_eFontFamily, 2);
    EXPECT_EQ(b.m_eFontStyles, 6);
    EXPECT_EQ(b.m_nBaseline, 40);
    EXPECT_EQ(b.m_nOrientation, 270);
    EXPECT_EQ(A16(b.m_szLocale), "de-DE");
    // The test never assigns the count; SetText derived it from "Hello".
    EXPECT_EQ(b.m_nCharCount, 5);
    ASSERT_NE(b.m_pText, nullptr);
    // The text must be a second allocation. Each fragment owns its text, so a shared pointer would
    // be freed twice when both go out of scope.
    EXPECT_NE(b.m_pText, a.m_pText);
    EXPECT_EQ(A16(b.m_pText), "Hello");
    EXPECT_EQ(b.m_pLeft, nullptr);
    EXPECT_EQ(b.m_pRight, nullptr);
    EXPECT_EQ(b.m_pFlags, nullptr);
    EXPECT_EQ(b.m_pExtra1, nullptr);

    // Every array copied, each with its own storage.
    ASSERT_TRUE(a.AllocatePositions(true));
    // The three extra arrays are allocated by the test, with one entry for each of the five
    // characters. The fragment owns them from here on, which is why the test never deletes them.
    a.m_pExtra1 = new int32_t[5]{1, 2, 3, 4, 5};
    a.m_pExtra2 = new int32_t[5]{6, 7, 8, 9, 10};
    a.m_pExtra3 = new uint16_t[5]{11, 12, 13, 14, 15};
    // The values differ by array as well as by index, so arrays swapped in the copy would be
    // noticed: at i = 3 left is 30, right is 38 and the extras are 4, 9 and 14.
    for (int i = 0; i < 5; ++i) {
        a.m_pLeft[i] = i * 10;
        a.m_pRight[i] = i * 10 + 8;
        a.m_pFlags[i] = i & 7;
    }
    TIFF::COcrTextFragment c(a);
    ASSERT_NE(c.m_pLeft, nullptr);
    ASSERT_NE(c.m_pRight, nullptr);
    ASSERT_NE(c.m_pFlags, nullptr);
    ASSERT_NE(c.m_pExtra1, nullptr);
    ASSERT_NE(c.m_pExtra2, nullptr);
    ASSERT_NE(c.m_pExtra3, nullptr);
    EXPECT_NE(c.m_pLeft, a.m_pLeft);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.m_pLeft[i], i * 10);
        EXPECT_EQ(c.m_pRight[i], i * 10 + 8);
        EXPECT_EQ(c.m_pFlags[i], i & 7);
        EXPECT_EQ(c.m_pExtra1[i], i + 1);
        EXPECT_EQ(c.m_pExtra2[i], i + 6);
        EXPECT_EQ(c.m_pExtra3[i], i + 11);
    }

    // Character count 0 with an empty text: the terminator alone is copied.
    TIFF::COcrTextFragment empty;
    empty.SetText(W("").c_str());
    ASSERT_NE(empty.m_pText, nullptr);
    TIFF::COcrTextFragment d(empty);
    ASSERT_NE(d.m_pText, nullptr);
    EXPECT_EQ(d.m_pText[0], 0);
    EXPECT_EQ(d.m_nCharCount, 0);
    EXPECT_NE(d.m_pText, empty.m_pText);

    // No text: none in the copy.
    TIFF::COcrTextFragment none;
    // Together with the case above this keeps null and empty apart: an empty text is copied as an
    // allocated terminator, a missing one stays null.
    TIFF::COcrTextFragment e(none);
    EXPECT_EQ(e.m_pText, nullptr);
}

TEST(OcrTree, LongFontNamesAndLocalesAreCutToTheirArrays)
{
    TIFF::COcrTextFragment f;
    // 60 characters are more than the array takes: 39 are kept and index 39 holds the terminator.
    std::string const sName(60, 'N');
    f.SetFontName(W(sName.c_str()).c_str());
    EXPECT_EQ(A16(f.m_szFontName), std::string(39, 'N'));
    EXPECT_EQ(f.m_szFontName[39], 0);
    // The longest name that fits uncut, so a limit that is off by one would show here.
    f.SetFontName(W(std::string(39, 'x').c_str()).c_str());
    EXPECT_EQ(A16(f.m_szFontName), std::string(39, 'x'));
    // The second argument limits how many characters are taken, 3 of 6 here. The name set before
    // was longer, so the terminator must also be written afresh.
    f.SetFontName(W("abcdef").c_str(), 3);
    EXPECT_EQ(A16(f.m_szFontName), "abc");
    // A null name is accepted and empties the field.
    f.SetFontName(nullptr);
    EXPECT_EQ(f.m_szFontName[0], 0);
    // 15 characters are cut to the first 9, and the terminator goes to index 9.
    f.SetLocale(W("en-US-x-private").c_str());
    EXPECT_EQ(A16(f.m_szLocale), "en-US-x-p");
    EXPECT_EQ(f.m_szLocale[9], 0);
    f.SetLocale(W("fr").c_str());
    EXPECT_EQ(A16(f.m_szLocale), "fr");
    // The whole rest of the array must be zero, not just the terminator. After the longer locale,
    // writing only "fr" and its terminator would leave "US-x-p" standing from index 3 on.
    for (int i = 2; i < TIFF::COcrTextFragment::kLocaleSize; ++i)
        EXPECT_EQ(f.m_szLocale[i], 0);
}

// ---------------------------------------------------------------------------
// Walks.

TEST(OcrWalk, DepthFirstInTreeOrderWithCaptionsAndCells)
{
    // The tree is built from the leaves up, and each Append hands the child over to its container,
    // so destroying the result frees everything. The section holds a picture, a table, an incut
    // group and a footnote, so that captions, cells and lists are each walked below a different
    // parent.
    TIFF::COCRResult result;
    auto* pSection = new TIFF::COcrPageSection();
    auto* pPicture = new TIFF::COcrPicture();
    auto* pCaption = new TIFF::COcrCaption();
    auto* pCaptionText = new TIFF::COcrText();
    auto* pCaptionParagraph = new TIFF::COcrParagraph();
    pCaptionParagraph->Append(MakeFragment("cap"));
    pCaptionText->Append(pCaptionParagraph);
    pCaption->Append(pCaptionText);
    pPicture->Append(pCaption);
    pSection->Append(pPicture);

    auto* pTable = new TIFF::COcrTable();
    auto* pRow = new TIFF::COcrTableRow();
    auto* pCell = new TIFF::COcrTableCell();
    auto* pCellText = new TIFF::COcrText();
    auto* pHeading = new TIFF::COcrHeading();
    auto* pWord = new TIFF::COcrWord();
    pWord->Append(MakeFragment("cell"));
    pHeading->Append(pWord);
    pCellText->Append(pHeading);
    pCell->Append(pCellText);
    pRow->Append(pCell);
    pTable->Append(pRow);
    // The caption is appended after the row and must therefore be visited after all of the row's
    // content; a container's order is the order of its appends.
    auto* pTableCaption = new TIFF::COcrCaption();
    pTableCaption->Append(new TIFF::COcrBarcode());
    pTable->Append(pTableCaption);
    pSection->Append(pTable);

    auto* pGroup = new TIFF::COcrIncutGroup();
    auto* pIncut = new TIFF::COcrIncut();
    auto* pListText = new TIFF::COcrText();
    auto* pList = new TIFF::COcrList();
    auto* pItem = new TIFF::COcrListItem();
    auto* pItemParagraph = new TIFF::COcrParagraph();
    pItemParagraph->Append(MakeFragment("item"));
    pItem->Append(pItemParagraph);
    pList->Append(pItem);
    pListText->Append(pList);
    pIncut->Append(pListText);
    pGroup->Append(pIncut);
    pSection->Append(pGroup);
    auto* pFootnote = new TIFF::COcrFootnote();
    pFootnote->Append(new TIFF::COcrBarcode());
    pSection->Append(pFootnote);
    result.Append(pSection);
    // The header comes after the section here and is expected there too: the walk does not move
    // headers to the front.
    result.Append(new TIFF::COcrHeader());
    result.Append(new TIFF::COcrFooter());
    result.Append(new TIFF::COcrArtifact());

    CRecorder r;
    result.Accept(r);
    EXPECT_EQ(Join(r.m_seen), "result section picture caption text paragraph fragment:cap table row cell text heading "
                              "word fragment:cell caption barcode incutgroup incut text list item paragraph "
                              "fragment:item footnote barcode header footer artifact");
}

TEST(OcrWalk, NullChildEndsTheContainersWalk)
{
    TIFF::COCRResult result;
    result.Append(new TIFF::COcrHeader());
    // The null takes a place in the child list. The walk stops at it, so the footer behind it is
    // not visited, although it still belongs to the result.
    result.Append(nullptr);
    result.Append(new TIFF::COcrFooter());
    auto* pText = new TIFF::COcrText();
    auto* pParagraph = new TIFF::COcrParagraph();
    pParagraph->Append(MakeFragment("a"));
    pParagraph->Append(nullptr);
    pParagraph->Append(MakeFragment("b"));
    pText->Append(pParagraph);
    auto* pArtifact = new TIFF::COcrArtifact();
    pArtifact->Append(pText);
    // Here the null sits in a paragraph, three levels down, between two fragments: "a" is reached
    // and "b" is not.
    TIFF::COCRResult second;
    second.Append(pArtifact);

    CRecorder r;
    result.Accept(r);
    EXPECT_EQ(Join(r.m_seen), "result header");
    r.m_seen.clear();
    second.Accept(r);
    EXPECT_EQ(Join(r.m_seen), "result artifact text paragraph fragment:a");
    // Saving stops at the same place as the recorder, so there is a single row. Apart from the
    // text, its fields are zeros and an empty font name.
    EXPECT_EQ(Csv(second), kHeader + "0\t\t0\t0\t0\t0\t0\t0\t0\ta\n");
}

// A child's visitor moves its container's cursor: the walk follows it, and children
// appended during the walk are visited.
class CCursorMover : public TIFF::COcrTraverser {
public:
    std::vector<std::string> m_seen;
    // Borrowed, not owned. It must be set before the walk starts and must be the paragraph that
    // holds the visited fragments.
    TIFF::COcrParagraph* m_pParagraph = nullptr;
    bool m_bSkipped = false;
    bool m_bAppended = false;

    using TIFF::COcrTraverser::Visit;
    // Declaring one Visit hides the base's other overloads from name lookup; the using-declaration
    // above keeps them callable on this class.
    void Visit(TIFF::COcrTextFragment& e) override
    {
        std::string const text = A16(e.m_pText);
        m_seen.push_back(text);
        // The flags let each change happen once in the mover's life, so a second walk with the
        // same object passes over the children undisturbed.
        if (text == "a" && !m_bSkipped) {
            m_bSkipped = true;
            // The walk reads its position from this cursor, so raising it by one while "a" is
            // visited makes "c" the next child.
            m_pParagraph->SetCursor(m_pParagraph->GetCursor() + 1); // skip "b"
        }
        if (text == "c" && !m_bAppended) {
            m_bAppended = true;
            // Appended while the last child is being visited. It is reached only because the walk
            // looks at the current number of children; a count taken at the start would end it
            // after "c".
            m_pParagraph->Append(MakeFragment("d"));
        }
    }
};

TEST(OcrWalk, CursorMovesAndGrowthDuringTheWalk)
{
    TIFF::COcrParagraph paragraph;
    for (char const* sz : {"a", "b", "c"})
        paragraph.Append(MakeFragment(sz));
    CCursorMover mover;
    mover.m_pParagraph = &paragraph;
    paragraph.Accept(mover);
    EXPECT_EQ(Join(mover.m_seen), "a c d");
    // A walk starts every container over.
    mover.m_seen.clear();
    paragraph.Accept(mover);
    // "b" is back because the cursor starts from the first child again, and "d" is there because
    // the paragraph kept it from the first walk.
    EXPECT_EQ(Join(mover.m_seen), "a b c d");
}

TEST(OcrWalk, StackPushesAndResetsCursors)
{
    TIFF::COcrStack stack;
    // An empty stack answers with null, which the loop further down uses as its end condition.
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Peek(), nullptr);
    TIFF::COcrText text;
    // The cursors are set off zero so that the reset done by Push can be seen.
    text.SetCursor(5);
    TIFF::COcrHeading heading;
    heading.SetCursor(3);
    TIFF::COcrTextFragment fragment;
    TIFF::COcrBarcode barcode;
    // The elements are local variables, so the stack only borrows them: neither Pop nor Clear may
    // delete what it holds.
    stack.Push(&text);
    stack.Push(&heading);
    stack.Push(&fragment);
    stack.Push(&barcode);
    // A null is dropped, not stored, which the count of 4 confirms. If it were stored, Pop could
    // not tell it from an empty stack.
    stack.Push(nullptr);
    EXPECT_EQ(text.GetCursor(), 0);
    EXPECT_EQ(heading.GetCursor(), 0);
    EXPECT_EQ(stack.GetCount(), 4);
    EXPECT_EQ(stack.Peek(), static_cast<TIFF::IOcrElement*>(&barcode));
    EXPECT_EQ(stack.Pop(), static_cast<TIFF::IOcrElement*>(&barcode));
    EXPECT_EQ(stack.Pop(), static_cast<TIFF::IOcrElement*>(&fragment));
    EXPECT_EQ(stack.Pop(), static_cast<TIFF::IOcrElement*>(&heading));
    EXPECT_EQ(stack.Peek(), static_cast<TIFF::IOcrElement*>(&text));
    stack.Clear();
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Peek(), nullptr);

    // A walk kept on the stack: every container from its first child, in tree order.
    TIFF::COCRResult result;
    COcrGenerator gen(7);
    std::unique_ptr<TIFF::COCRResult> pTree(gen.MakeResult());
    std::vector<TIFF::IOcrElement*> byStack;
    struct SWalk {
        // Collects the direct children of an element whose class is known only at run time. Each
        // cast gives null unless p is a container of that child type, and the || chain ends at the
        // first match. Fragments and barcodes match none of them and yield no children.
        static void Children(TIFF::IOcrElement* p, std::vector<TIFF::IOcrElement*>& kids)
        {
            // Child lists reached by class, as a stack user would.
            auto take = [&](auto* c) {
                // Stops at the first null child, as the traverser does, so both walks cover the
                // same elements. The return value tells whether the type matched, not whether
                // children were found, so an empty container also ends the chain.
                if (c)
                    for (int32_t i = 0; i < c->GetCount() && c->GetAt(i); ++i)
                        kids.push_back(c->GetAt(i));
                return c != nullptr;
            };
            take(dynamic_cast<TIFF::COcrContainer<TIFF::IOcrPageElement>*>(p)) ||
                take(dynamic_cast<TIFF::COcrContainer<TIFF::IOcrPageSectionElement>*>(p)) ||
                take(dynamic_cast<TIFF::COcrContainer<TIFF::IOcrContentElement>*>(p)) ||
                take(dynamic_cast<TIFF::COcrContainer<TIFF::COcrIncut>*>(p)) ||
                take(dynamic_cast<TIFF::COcrContainer<TIFF::COcrCaption>*>(p)) ||
                take(dynamic_cast<TIFF::COcrContainer<TIFF::IOcrTableElement>*>(p)) ||
                take(dynamic_cast<TIFF::COcrContainer<TIFF::COcrTableCell>*>(p)) ||
                take(dynamic_cast<TIFF::COcrContainer<TIFF::IOcrTextElement>*>(p)) ||
                take(dynamic_cast<TIFF::COcrContainer<TIFF::COcrListItem>*>(p)) ||
                take(dynamic_cast<TIFF::COcrContainer<TIFF::IOcrParagraphElement>*>(p)) ||
                take(dynamic_cast<TIFF::COcrContainer<TIFF::COcrTextFragment>*>(p));
        }
    };
    stack.Push(pTree.get());
    // The popped elements still belong to pTree, which has to outlive byStack and the comparison
    // below.
    while (TIFF::IOcrElement* p = stack.Pop()) {
        byStack.push_back(p);
        std::vector<TIFF::IOcrElement*> kids;
        SWalk::Children(p, kids);
        // Pushed from last to first because the stack returns the latest one first. For children A
        // and B, B goes in before A, so A and everything below it come out before B, which is tree
        // order.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.Push(*it);
    }
    // Keeps the base behaviour for containers, so the walk still descends, and records only the
    // two kinds of leaf.
    class CCollect : public TIFF::COcrTraverser {
    public:
        std::vector<TIFF::IOcrElement*> m_order;
        using TIFF::COcrTraverser::Visit;
        void Visit(TIFF::COcrTextFragment& e) override { m_order.push_back(&e); }
        void Visit(TIFF::COcrBarcode& e) override { m_order.push_back(&e); }
    } collect;
    pTree->Accept(collect);
    std::vector<TIFF::IOcrElement*> leaves;
    // The stack walk also holds the containers, which the collector does not record, so they are
    // filtered out before comparing. The comparison is by address: the same objects in the same
    // order.
    for (TIFF::IOcrElement* p : byStack)
        if (dynamic_cast<TIFF::COcrTextFragment*>(p) || dynamic_cast<TIFF::COcrBarcode*>(p))
            leaves.push_back(p);
    EXPECT_EQ(leaves, collect.m_order);
    // Two empty lists would be equal as well, so this makes sure that something was compared.
    EXPECT_FALSE(leaves.empty());
}

// ---------------------------------------------------------------------------
// The tab-separated form.

TEST(OcrCsv, FixedExamples)
{
    {
        TIFF::COCRResult empty;
        bool bOk = false;
        EXPECT_EQ(Csv(empty, &bOk), kHeader);
        EXPECT_TRUE(bOk);
    }
    TIFF::COCRResult result;
    auto* pSection = new TIFF::COcrPageSection();
    auto* pBarcode = new TIFF::COcrBarcode();
    pBarcode->m_nLeft = 10;
    pBarcode->m_nTop = 20;
    pBarcode->m_nRight = 110;
    pBarcode->m_nBottom = 60;
    // The flag changes only the label in the font name column, to "BarcodeHex"; the value is
    // written as given, "4142". A barcode fills the other font columns with 11, 2 and 1 and
    // repeats its bottom edge as the baseline, so 60 appears twice in the row.
    pBarcode->m_bHex = true;
    pBarcode->SetValue(W("4142").c_str());
    pSection->Append(pBarcode);
    auto* pPlain = new TIFF::COcrBarcode();
    // With only the bottom set, the 5 must turn up both as baseline and as last coordinate, and
    // all the rest of the box stays 0.
    pPlain->m_nBottom = 5;
    pSection->Append(pPlain); // null value: an empty last field
    auto* pText = new TIFF::COcrText();
    auto* pParagraph = new TIFF::COcrParagraph();
    // The tab and the line break inside the text are written unchanged, so this one record runs
    // over two lines of the output.
    auto* pF = MakeFragment("Tab\there\nsplit", {1, 2, 3, 4});
    pF->m_dFontSize = 10.5;
    pF->SetFontName(W("Arial").c_str());
    pF->m_eFontFamily = TIFF::ePDFOCRFontFamilySans;
    // The style is a set of flags and is written as its decimal value, 10, not as names.
    pF->m_eFontStyles = static_cast<TIFF::TPDFOCRFontStyle>(10);
    pF->m_nBaseline = 3;
    pParagraph->Append(pF);
    pParagraph->Append(MakeFragment("")); // no line
    pParagraph->Append(MakeFragment(nullptr)); // no line
    // Negative coordinates and baselines keep their sign in the row. The box is given as left,
    // top, right, bottom, the same order as the columns.
    auto* pG = MakeFragment("x", {-5, 0, 7, 9});
    pG->m_dFontSize = 11;
    pG->m_nBaseline = -2;
    pParagraph->Append(pG);
    auto* pH = MakeFragment("y");
    // A fraction that does not end, to fix the precision at twelve significant digits. 10.5 and 11
    // above show that no trailing zeros are added.
    pH->m_dFontSize = 1.0 / 3.0;
    pParagraph->Append(pH);
    pText->Append(pParagraph);
    pSection->Append(pText);
    result.Append(pSection);
    bool bOk = false;
    std::string const csv = Csv(result, &bOk);
    EXPECT_TRUE(bOk);
    EXPECT_EQ(csv, kHeader + "11\tBarcodeHex\t2\t1\t60\t10\t20\t110\t60\t4142\n"
                             "11\tBarcode\t2\t1\t5\t0\t0\t0\t5\t\n"
                             "10.5\tArial\t1\t10\t3\t1\t2\t3\t4\tTab\there\nsplit\n"
                             "11\t\t0\t0\t-2\t-5\t0\t7\t9\tx\n"
                             "0.333333333333\t\t0\t0\t0\t0\t0\t0\t0\ty\n");
}

TEST(OcrCsv, MissingStreamsAndWriteFailures)
{
    TIFF::COCRResult result;
    auto* pHeader = new TIFF::COcrHeader();
    auto* pText = new TIFF::COcrText();
    auto* pParagraph = new TIFF::COcrParagraph();
    // Each fragment gives a row of 39 bytes, so fifty make 1950, far more than the 200 bytes
    // granted after the header below; about five rows fit.
    for (int i = 0; i < 50; ++i)
        pParagraph->Append(MakeFragment("some recognised words"));
    pText->Append(pParagraph);
    pHeader->Append(pText);
    pHeader->Append(new TIFF::COcrBarcode());
    result.Append(pHeader);

    // A missing stream is reported as false, both through the result and through the serializer
    // directly.
    EXPECT_FALSE(result.SaveToCSV(nullptr));
    TIFF::CCsvSerializer serializer;
    EXPECT_FALSE(serializer.Serialize(nullptr, result));
    // The header does not fit.
    CObjectPtr<CLimitedStream> pTiny(new CLimitedStream(10));
    EXPECT_FALSE(result.SaveToCSV(pTiny.get()));
    // Later lines do not fit: false, and the walk went on (the serializer is reusable).
    CObjectPtr<CLimitedStream> pSmall(new CLimitedStream(kHeader.size() + 200));
    EXPECT_FALSE(serializer.Serialize(pSmall.get(), result));
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    // The same serializer object has just failed twice. Success here shows that an earlier failure
    // does not stick to it and that each run starts with a fresh state.
    EXPECT_TRUE(serializer.Serialize(pOut.get(), result));
}

TEST(OcrCsv, GeneratedTreesMatchAnIndependentReading)
{
    std::string const python = vorlex_test::Python();
    // Without the interpreter the test is skipped, not failed, since nothing could be said about
    // the output.
    if (!vorlex_test::HaveTool(python))
        GTEST_SKIP() << "python3 is needed to read the trees independently";
    std::string const script = vorlex_test::SourceDir() + "/tif_ocrtree.py";
    for (unsigned seed = 1; seed <= 40; ++seed) {
        COcrGenerator gen(seed);
        std::unique_ptr<TIFF::COCRResult> pResult(gen.MakeResult());
        // The seed is part of both file names, so the files of one tree do not overwrite those of
        // another and can be looked at after a mismatch.
        std::string const dump = OutPath("ocrtree-" + std::to_string(seed) + ".txt");
        std::string const expected = OutPath("ocrtree-" + std::to_string(seed) + ".csv");
        // The script works from this dump and writes the expected rows itself, so the expectation
        // does not come from SaveToCSV.
        vorlex_test::WriteFile(dump, DumpTree(*pResult));
        int nStatus = 0;
        std::string const log = Shell(python + " " + vorlex_test::ShellQuote(script) + " csv " +
                                          vorlex_test::ShellQuote(dump) + " " + vorlex_test::ShellQuote(expected),
                                      &nStatus);
        // Ends the test at once and prints the script's output, since without a successful run
        // there is no expected file to compare with.
        ASSERT_EQ(nStatus, 0) << log;
        bool bOk = false;
        std::string const csv = Csv(*pResult, &bOk);
        EXPECT_TRUE(bOk);
        EXPECT_EQ(csv, vorlex_test::ReadFile(expected)) << "seed " << seed;
    }
}

} // namespace
