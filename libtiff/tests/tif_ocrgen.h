// A seeded generator of recognition results for the tests: every element class at every
// place it may stand, per-character arrays, styles, the four orientations and barcodes of
// every type; and a line dump of a tree that tif_ocrtree.py reads back.
#pragma once

#include <libtiff/tifocrstructure.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace tiftest {

// Builds random recognition trees from a seed and flattens a tree into text lines that can be
// compared. The options set the limits: nMaxDepth is what ends the recursion between content and
// its captions and cells, and nMaxChildren must be at least 1. The generator takes each choice
// from one random engine in call order, so the same seed, options and calls repeat the same tree,
// and an added or moved draw changes what follows it. The dumper then visits a tree parent first
// and writes the fields that the generator filled.
struct SOcrGenOptions {
    // Depth of nested content (captions and cells hold content again).
    int nMaxDepth = 3;
    // Most children of one container.
    int nMaxChildren = 3;
    // Texts of printable ASCII only (no tab or line feed), so that they pass the
    // process locale unchanged.
    bool bAsciiOnly = true;
    // Empty and null texts among the fragments.
    bool bEmptyTexts = true;
};

// MakeResult goes down through PageElement, SectionElement and Content to the text elements, and
// each level picks the next by a random number. Fragment and Barcode are public and can also be
// called alone; they draw from the same sequence as the trees.
class COcrGenerator {
public:
    explicit COcrGenerator(unsigned nSeed, SOcrGenOptions options = {}) : m_random(nSeed), m_options(options) {}

    // A new result; the caller owns it.
    TIFF::COCRResult* MakeResult()
    {
        // The blank mark is drawn apart from the contents, so a result marked blank still has its
        // 1 to 4 page elements.
        auto* pResult = new TIFF::COCRResult();
        pResult->m_sPluginName = Text16(Word(1, 8).c_str()).c_str();
        pResult->m_sPluginVersion = Text16(Word(1, 4).c_str()).c_str();
        pResult->m_sEngineVersion = Text16(Word(0, 4).c_str()).c_str();
        pResult->SetIsBlank(Chance(10));
        int const n = Range(1, 4);
        for (int i = 0; i < n; ++i)
            pResult->Append(PageElement());
        return pResult;
    }

    TIFF::COcrTextFragment* Fragment()
    {
        auto* p = new TIFF::COcrTextFragment();
        Box(*p);
        static double const kSizes[] = {0, 7.5, 10.5, 11, 12.25, 9.123456789, 144, 3.3333333333333};
        // Range includes both ends, so the upper bound is the last index of the table and has to
        // change with it; the same holds for the other tables here.
        p->m_dFontSize = kSizes[Range(0, 7)];
        static char const* const kFonts[] = {"", "Times", "Arial Bold", "Courier New", "DejaVuSans-Oblique"};
        p->SetFontName(Text16(kFonts[Range(0, 4)]).c_str());
        p->m_eFontFamily = static_cast<TIFF::TPDFOCRFontFamily>(Range(0, 2));
        // Draws five bits and clears the lowest, so the styles are even numbers from 0 to 30: a
        // draw of 13 gives 12.
        p->m_eFontStyles = static_cast<TIFF::TPDFOCRFontStyle>(Range(0, 31) & ~1);
        static int32_t const kOrientations[] = {0, 90, 180, 270};
        p->m_nOrientation = kOrientations[Range(0, 3)];
        p->m_nBaseline = Range(0, 3000);
        static char const* const kLocales[] = {"", "en", "de-DE", "fr_CA"};
        p->SetLocale(Text16(kLocales[Range(0, 3)]).c_str());
        // One fragment in ten keeps a null text and one in ten gets an empty one, which are
        // different states in the dump. Without bEmptyTexts the kind is fixed at 2, so the text
        // has 1 to 12 units and no number is drawn here.
        int const nKind = m_options.bEmptyTexts ? Range(0, 9) : 2;
        if (nKind == 0)
            return p; // null text
        std::u16string const text = nKind == 1 ? std::u16string() : Text(1, 12);
        p->SetText(reinterpret_cast<unsigned short const*>(text.c_str()), static_cast<int64_t>(text.size()));
        // Positions come after SetText because the arrays are sized and filled by m_nCharCount.
        // For an empty text the loop does nothing.
        if (Chance(70) && p->AllocatePositions(Chance(50))) {
            // The characters stand side by side from the left edge of the box, each starting where
            // the one before ends: from 100 with widths 5 and 12 they cover 100 to 105 and 105 to
            // 117. They are not fitted to m_nRight and may go beyond it.
            int32_t x = p->m_nLeft;
            for (int32_t i = 0; i < p->m_nCharCount; ++i) {
                p->m_pLeft[i] = x;
                x += Range(1, 20);
                p->m_pRight[i] = x;
                // The flags are optional and are filled only when the fragment has an array for
                // them.
                if (p->m_pFlags)
                    p->m_pFlags[i] = Range(0, 7);
            }
        }
        return p;
    }

    TIFF::COcrBarcode* Barcode()
    {
        auto* p = new TIFF::COcrBarcode();
        Box(*p);
        p->m_eType = static_cast<TIFF::COcrBarcode::TType>(Range(0, TIFF::COcrBarcode::kTypeCount));
        p->m_bHex = Chance(30);
        // One barcode in ten is left without a value. A hex value has 2 to 16 bytes, so 4 to 32
        // digits, while a plain one may be empty.
        if (!Chance(10)) {
            std::u16string const value = p->m_bHex ? Hex(Range(2, 16)) : Text(0, 16);
            p->SetValue(reinterpret_cast<unsigned short const*>(value.c_str()), static_cast<int64_t>(value.size()));
        }
        return p;
    }

private:
    // Both ends are included, and a must not be greater than b.
    int Range(int a, int b) { return std::uniform_int_distribution<int>(a, b)(m_random); }
    // Draws 0 to 99, so 30 is met by 0 to 29, a chance of 0 never succeeds and one of 100 always
    // does.
    bool Chance(int nPercent) { return Range(0, 99) < nPercent; }
    // At least 1, so containers filled through this count are not empty.
    int Children() { return Range(1, m_options.nMaxChildren); }

    // The right and bottom edges are at least 1 beyond the left and top, so no box is empty. Boxes
    // are drawn without regard to the parent's box and need not lie inside it.
    void Box(TIFF::COcrBlock& block)
    {
        block.m_nLeft = Range(0, 2000);
        block.m_nTop = Range(0, 3000);
        block.m_nRight = block.m_nLeft + Range(1, 500);
        block.m_nBottom = block.m_nTop + Range(1, 200);
    }

    static std::basic_string<unsigned short> Text16(char const* sz)
    {
        std::basic_string<unsigned short> s;
        // Going through unsigned char keeps a byte from 0x80 up from being sign-extended where
        // char is signed: 0xE9 would become 0xFFE9.
        for (; *sz; ++sz)
            s.push_back(static_cast<unsigned char>(*sz));
        return s;
    }

    std::string Word(int nMin, int nMax)
    {
        std::string s;
        int const n = Range(nMin, nMax);
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>('a' + Range(0, 25)));
        return s;
    }

    // Gives nMin to nMax UTF-16 units. The wide characters in the table are single units, so the
    // length drawn is the length in units and no surrogate pairs occur.
    std::u16string Text(int nMin, int nMax)
    {
        std::u16string s;
        int const n = Range(nMin, nMax);
        for (int i = 0; i < n; ++i) {
            // With bAsciiOnly the chance is not drawn at all, so the same seed gives different
            // trees for the two settings.
            if (!m_options.bAsciiOnly && Chance(15)) {
                static char16_t const kWide[] = {u'\u00e9', u'\u00df', u'\u20ac', u'\u4e2d', u'\u0416'};
                s.push_back(kWide[Range(0, 4)]);
            } else {
                s.push_back(static_cast<char16_t>(Range(0x20, 0x7E)));
            }
        }
        return s;
    }

    // Takes a number of bytes and writes two digits for each, so the length is even: 3 gives 6
    // digits.
    std::u16string Hex(int n)
    {
        static char const kDigits[] = "0123456789ABCDEF";
        std::u16string s;
        for (int i = 0; i < n * 2; ++i)
            s.push_back(static_cast<char16_t>(kDigits[Range(0, 15)]));
        return s;
    }

    // Chooses among four kinds with equal chance. The contents start at depth 1, from which
    // Content counts up to nMaxDepth.
    TIFF::IOcrPageElement* PageElement()
    {
        switch (Range(0, 3)) {
        case 0: {
            auto* p = new TIFF::COcrPageSection();
            int const n = Children();
            for (int i = 0; i < n; ++i)
                p->Append(SectionElement(1));
            return p;
        }
        case 1:
            return Fill(new TIFF::COcrHeader(), 1);
        case 2:
            return Fill(new TIFF::COcrFooter(), 1);
        default:
            return Fill(new TIFF::COcrArtifact(), 1);
        }
    }

    // Three of the six draws give plain content and the other three an incut group, an incut or a
    // footnote. The filled ones pass on a greater depth, so their contents reach the limit sooner.
    TIFF::IOcrPageSectionElement* SectionElement(int nDepth)
    {
        switch (Range(0, 5)) {
        case 0: {
            auto* p = new TIFF::COcrIncutGroup();
            int const n = Children();
            for (int i = 0; i < n; ++i)
                p->Append(Fill(new TIFF::COcrIncut(), nDepth + 1));
            return p;
        }
        case 1:
            return Fill(new TIFF::COcrIncut(), nDepth + 1);
        case 2:
            return Fill(new TIFF::COcrFootnote(), nDepth + 1);
        default:
            return Content(nDepth);
        }
    }

    // Appends 1 to nMaxChildren content elements and returns the same pointer with its own type,
    // so that a new element can be filled within an Append call or a return. nDepth is the depth
    // of the children, which the callers have raised already.
    template <class T>
    T* Fill(T* p, int nDepth)
    {
        int const n = Children();
        for (int i = 0; i < n; ++i)
            p->Append(Content(nDepth));
        return p;
    }

    TIFF::IOcrContentElement* Content(int nDepth)
    {
        // At the depth limit only 0 to 3 can be drawn: texts, barcodes and pictures without
        // captions, none of which calls Content again. With nMaxDepth 3, depths 1 and 2 may still
        // nest and depth 3 may not.
        int const nPick = nDepth >= m_options.nMaxDepth ? Range(0, 3) : Range(0, 7);
        switch (nPick) {
        case 0:
        case 1:
            return TextBlock();
        case 2:
            return Barcode();
        case 3: {
            auto* p = new TIFF::COcrPicture();
            Box(*p);
            p->m_nKind = Chance(30) ? 1 : 0;
            return p;
        }
        case 4: {
            auto* p = new TIFF::COcrPicture();
            Box(*p);
            p->m_nKind = Chance(30) ? 1 : 0;
            int const n = Range(1, 2);
            // Captions are filled one level deeper, and this raised depth is what makes the
            // recursion end.
            for (int i = 0; i < n; ++i)
                p->Append(Fill(new TIFF::COcrCaption(), nDepth + 1));
            return p;
        }
        case 5:
        case 6:
            return Table(nDepth);
        default:
            return TextBlock();
        }
    }

    TIFF::COcrTable* Table(int nDepth)
    {
        auto* p = new TIFF::COcrTable();
        int const nRows = Range(1, 3);
        // The captions before and after the rows are drawn separately, so a table can have none,
        // one at either end, or both.
        if (Chance(30))
            p->Append(Fill(new TIFF::COcrCaption(), nDepth + 1));
        for (int r = 0; r < nRows; ++r) {
            auto* pRow = new TIFF::COcrTableRow();
            int const nCells = Range(1, 3);
            for (int c = 0; c < nCells; ++c) {
                auto* pCell = new TIFF::COcrTableCell();
                pCell->m_nKind = Chance(20) ? 1 : 0;
                // Spans are drawn cell by cell and rows have their own numbers of cells, so the
                // cells need not add up to a regular grid.
                pCell->m_nRowSpan = Chance(20) ? Range(2, 3) : 1;
                pCell->m_nColumnSpan = Chance(20) ? Range(2, 3) : 1;
                // About 15 cells in 100 stay without children, unlike the containers that are
                // filled in every case.
                if (!Chance(15))
                    Fill(pCell, nDepth + 1);
                pRow->Append(pCell);
            }
            p->Append(pRow);
        }
        if (Chance(30))
            p->Append(Fill(new TIFF::COcrCaption(), nDepth + 1));
        return p;
    }

    // Does not take a depth, since text elements hold no content elements. What limits nesting
    // here is the bLists argument.
    TIFF::COcrText* TextBlock()
    {
        auto* p = new TIFF::COcrText();
        int const n = Children();
        for (int i = 0; i < n; ++i)
            p->Append(TextElement(true));
        return p;
    }

    // Gives a list, a heading or a paragraph. List items call it with bLists false, where 3 cannot
    // be drawn, so lists do not nest and the recursion is at most one step deep.
    TIFF::IOcrTextElement* TextElement(bool bLists)
    {
        int const nPick = Range(0, bLists ? 3 : 2);
        if (nPick == 3) {
            auto* p = new TIFF::COcrList();
            int const n = Range(1, 3);
            for (int i = 0; i < n; ++i) {
                auto* pItem = new TIFF::COcrListItem();
                int const m = Range(1, 2);
                for (int j = 0; j < m; ++j)
                    pItem->Append(TextElement(false));
                p->Append(pItem);
            }
            return p;
        }
        // A heading is a kind of paragraph, so both share the code below that gives them a box and
        // children.
        TIFF::COcrParagraph* p = nPick == 0 ? new TIFF::COcrHeading() : new TIFF::COcrParagraph();
        Box(*p);
        int const n = Range(1, 4);
        for (int i = 0; i < n; ++i) {
            // A paragraph mixes words that hold 1 or 2 fragments with fragments placed directly in
            // it, so readers of the tree meet both forms.
            if (Chance(60)) {
                auto* pWord = new TIFF::COcrWord();
                Box(*pWord);
                int const m = Range(1, 2);
                for (int j = 0; j < m; ++j)
                    pWord->Append(Fragment());
                p->Append(pWord);
            } else {
                p->Append(Fragment());
            }
        }
        return p;
    }

    std::mt19937 m_random;
    SOcrGenOptions m_options;
};

// One line per element in tree order: depth, class name and the fields, tab-separated;
// texts as the hex of their UTF-16 units ("-" for null). Read by tif_ocrtree.py. The
// walk goes through the child lists directly (not through the traverser under test).
class COcrDumper {
public:
    std::string m_text;

    // Finds the class by trying casts in turn, and the first that succeeds decides the name.
    // Containers go to Walk, which calls back here for the children, while barcodes and fragments
    // write a single line.
    void Dump(TIFF::IOcrElement* p, int nDepth)
    {
        using namespace TIFF;
        if (auto* e = dynamic_cast<COCRResult*>(p))
            return Walk("result", *e, "", nDepth);
        if (auto* e = dynamic_cast<COcrHeader*>(p))
            return Walk("header", *e, "", nDepth);
        if (auto* e = dynamic_cast<COcrFooter*>(p))
            return Walk("footer", *e, "", nDepth);
        if (auto* e = dynamic_cast<COcrPageSection*>(p))
            return Walk("section", *e, "", nDepth);
        if (auto* e = dynamic_cast<COcrArtifact*>(p))
            return Walk("artifact", *e, "", nDepth);
        if (auto* e = dynamic_cast<COcrIncutGroup*>(p))
            return Walk("incutgroup", *e, "", nDepth);
        if (auto* e = dynamic_cast<COcrIncut*>(p))
            return Walk("incut", *e, "", nDepth);
        if (auto* e = dynamic_cast<COcrFootnote*>(p))
            return Walk("footnote", *e, "", nDepth);
        if (auto* e = dynamic_cast<COcrPicture*>(p))
            return Walk("picture", *e, BoxText(*e) + "\t" + std::to_string(e->m_nKind), nDepth);
        if (auto* e = dynamic_cast<COcrTable*>(p))
            return Walk("table", *e, "", nDepth);
        if (auto* e = dynamic_cast<COcrTableRow*>(p))
            return Walk("row", *e, "", nDepth);
        if (auto* e = dynamic_cast<COcrTableCell*>(p))
            return Walk("cell", *e,
                        std::to_string(e->m_nKind) + "\t" + std::to_string(e->m_nRowSpan) + "\t" +
                            std::to_string(e->m_nColumnSpan),
                        nDepth);
        if (auto* e = dynamic_cast<COcrCaption*>(p))
            return Walk("caption", *e, "", nDepth);
        if (auto* e = dynamic_cast<COcrText*>(p))
            return Walk("text", *e, "", nDepth);
        if (auto* e = dynamic_cast<COcrList*>(p))
            return Walk("list", *e, "", nDepth);
        if (auto* e = dynamic_cast<COcrListItem*>(p))
            return Walk("item", *e, "", nDepth);
        // Must be tested before the paragraph: a heading also passes that cast and would be
        // written as "paragraph".
        if (auto* e = dynamic_cast<COcrHeading*>(p))
            return Walk("heading", *e, BoxText(*e), nDepth);
        if (auto* e = dynamic_cast<COcrParagraph*>(p))
            return Walk("paragraph", *e, BoxText(*e), nDepth);
        if (auto* e = dynamic_cast<COcrWord*>(p))
            return Walk("word", *e, BoxText(*e), nDepth);
        // The value is written up to its terminating zero, as -1 asks Hex to do.
        if (auto* e = dynamic_cast<COcrBarcode*>(p))
            return Line("barcode",
                        BoxText(*e) + "\t" + std::to_string(e->m_eType) + "\t" + (e->m_bHex ? "1" : "0") + "\t" +
                            Hex(e->m_pValue, -1),
                        nDepth);
        if (auto* e = dynamic_cast<COcrTextFragment*>(p)) {
            char size[64];
            // 17 significant digits are enough to read any double back to exactly the same value;
            // with fewer, sizes such as 3.3333333333333 might come back changed. The longest such
            // number fits the buffer easily.
            std::snprintf(size, sizeof(size), "%.17g", e->m_dFontSize);
            // The order of the fields is the format: a reader finds them by position, so a new
            // field or a swap has to be made on both sides. With depth and name the line has 18
            // columns.
            return Line("fragment",
                        BoxText(*e) + "\t" + size + "\t" + Hex(e->m_szFontName, -1) + "\t" +
                            std::to_string(e->m_eFontFamily) + "\t" + std::to_string(e->m_eFontStyles) + "\t" +
                            std::to_string(e->m_nBaseline) + "\t" + std::to_string(e->m_nOrientation) + "\t" +
                            Hex(e->m_szLocale, -1) + "\t" + std::to_string(e->m_nCharCount) + "\t" +
                            Hex(e->m_pText, e->m_nCharCount) + "\t" + Ints(e->m_pLeft, e->m_nCharCount) + "\t" +
                            Ints(e->m_pRight, e->m_nCharCount) + "\t" + Ints(e->m_pFlags, e->m_nCharCount),
                        nDepth);
        }
        // Reached when no cast succeeds, so an element of another class shows up in the dump and
        // is not lost silently.
        Line("unknown", "", nDepth);
    }

private:
    template <class T>
    void Walk(char const* szKind, TIFF::COcrContainer<T>& e, std::string const& fields, int nDepth)
    {
        // Writes the parent before its children, which sit one level deeper, so depth and order
        // are enough to rebuild the tree.
        Line(szKind, fields, nDepth);
        // Ends at the first null child as well as at the count; children after a null would not be
        // written.
        for (int32_t i = 0; i < e.GetCount() && e.GetAt(i) != nullptr; ++i)
            Dump(e.GetAt(i), nDepth + 1);
    }
    void Line(char const* szKind, std::string const& fields, int nDepth)
    {
        m_text += std::to_string(nDepth) + "\t" + szKind;
        // Without fields the tab is left out too, so a root result is just "0", a tab and
        // "result".
        if (!fields.empty())
            m_text += "\t" + fields;
        m_text += "\n";
    }
    static std::string BoxText(TIFF::COcrBlock const& b)
    {
        return std::to_string(b.m_nLeft) + "\t" + std::to_string(b.m_nTop) + "\t" + std::to_string(b.m_nRight) +
               "\t" + std::to_string(b.m_nBottom);
    }
    // A negative count means that the string ends at a zero unit; otherwise exactly nCount units
    // are written, zeros included. The leading "x" keeps an empty text, "x", apart from null, "-",
    // and "Hi" becomes "x00480069".
    static std::string Hex(unsigned short const* p, int32_t nCount)
    {
        if (p == nullptr)
            return "-";
        std::string s = "x";
        char unit[8];
        for (int32_t i = 0; nCount < 0 ? p[i] != 0 : i < nCount; ++i) {
            // A 16-bit unit gives exactly four digits, so units need no separator and the buffer
            // of 8 suffices.
            std::snprintf(unit, sizeof(unit), "%04x", p[i]);
            s += unit;
        }
        return s;
    }
    // Uses the same marks as Hex for null and empty, but decimal numbers with commas: 100 and 105
    // give "x100,105". The array must hold nCount values.
    static std::string Ints(int32_t const* p, int32_t nCount)
    {
        if (p == nullptr)
            return "-";
        std::string s = "x";
        for (int32_t i = 0; i < nCount; ++i)
            s += (i ? "," : "") + std::to_string(p[i]);
        return s;
    }
};

// Starts at depth 0 with a fresh dumper, because m_text only grows and a second Dump on the same
// object would append to the first.
inline std::string DumpTree(TIFF::COCRResult& result)
{
    COcrDumper dumper;
    dumper.Dump(&result, 0);
    return dumper.m_text;
}

} // namespace tiftest
