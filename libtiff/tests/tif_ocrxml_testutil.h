// Helpers of the tests of the recognition result's XML form and copier: a seeded generator
// of result trees that only holds what the XML form can carry, a line dump of a tree, the
// form written to and read from memory, and page texts for hand-made fixtures.
#pragma once

#include <libtiff/tifocrengine.h>
#include <libtiff/tifocrstructure.h>
#include <libtiff/tifocrstructure_xml.h>

#include <duzuru/core/ruvstream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace ocrxmltest {

using vorlex_test::A;
using vorlex_test::U;

// Each byte becomes one UTF-16 unit with no decoding, so only ASCII input comes out right; text
// beyond ASCII has to be given as a char16_t literal, as in kTexts.
inline std::u16string U16(std::string const& s)
{
    return std::u16string(s.begin(), s.end());
}

// The pointer borrows the buffer of s and is good only while s lives. A temporary such as U16(...)
// lasts to the end of the statement that passes it, so don't store the result in a variable first.
inline unsigned short const* W(std::u16string const& s)
{
    return reinterpret_cast<unsigned short const*>(s.c_str());
}

// Trees of every class at every place the version-4 form puts it (incut groups, incuts
// and footnotes directly on the page, incuts directly in a section included).
class CTreeGenerator {
public:
    // The seed fixes the whole tree within one standard library. The results of
    // uniform_int_distribution are not set by the C++ standard, so another library may build
    // another tree from the same seed.
    explicit CTreeGenerator(unsigned nSeed) : m_random(nSeed) {}

    // The root gets one to six children at depth 0. The depth is passed down through the private
    // builders, which use it to stop nesting.
    std::unique_ptr<TIFF::COCRResult> Make()
    {
        std::unique_ptr<TIFF::COCRResult> pResult(new TIFF::COCRResult());
        pResult->m_sPluginName = W(U16("plug" + std::to_string(Range(0, 9))));
        pResult->m_sPluginVersion = W(U16("1." + std::to_string(Range(0, 9))));
        pResult->m_sEngineVersion = Chance(3) ? W(u"") : W(u"e2");
        pResult->SetIsBlank(Chance(5));
        for (int i = 0, n = Range(1, 6); i < n; ++i)
            pResult->Append(PageElement(0));
        return pResult;
    }

    // Both ends are included and nLow must not exceed nHigh. Each draw advances m_random, so
    // adding, removing or moving a draw changes the rest of the tree for a given seed.
    int Range(int nLow, int nHigh) { return std::uniform_int_distribution<int>(nLow, nHigh)(m_random); }
    // True about one time in n; n has to be at least 1, because Range(0, -1) would have its bounds
    // reversed.
    bool Chance(int n) { return Range(0, n - 1) == 0; }

    TIFF::COcrTextFragment* Fragment()
    {
        auto* p = new TIFF::COcrTextFragment();
        Box(*p);
        // The sizes mix whole, fractional and extreme values; the last one is dumped as 1e-05, so
        // a form that rounded it to 0 would show up as a difference.
        static double const kSizes[] = {0, 7.5, 10.5, 11, 12.25, 144, 0.00001};
        p->m_dFontSize = kSizes[Range(0, 6)];
        // An entry listed twice is drawn twice as often: Times comes up in two of five fragments.
        // The angles and locales below are weighted the same way.
        static char const* const kFonts[] = {"Times", "Times", "Arial Bold", "", "Courier New"};
        p->SetFontName(W(U16(kFonts[Range(0, 4)])));
        p->m_eFontFamily = static_cast<TIFF::TPDFOCRFontFamily>(Range(0, 2));
        // 0 to 31 covers every combination of the five lowest style bits.
        p->m_eFontStyles = static_cast<TIFF::TPDFOCRFontStyle>(Range(0, 31));
        static int const kAngles[] = {0, 0, 90, 180, 270};
        p->m_nOrientation = kAngles[Range(0, 4)];
        p->m_nBaseline = Range(0, 1000);
        static char const* const kLocales[] = {"en", "en", "de-DE", ""};
        p->SetLocale(W(U16(kLocales[Range(0, 3)])));
        // The texts include an empty one, one with characters that XML has to escape, and one
        // beyond the 16-bit range, which takes two units, so its size() is 2.
        static char16_t const* const kTexts[] = {u"word", u"x", u"\u00e9t\u00e9", u"a<b&c", u"", u"\u20ac 12,50",
                                                 u"\U0001F600"};
        std::u16string const text = kTexts[Range(0, 6)];
        p->SetText(W(text), static_cast<int64_t>(text.size()));
        // Positions need at least one character; of the fragments that have text, about a third
        // still go without, so both forms occur.
        if (p->m_nCharCount > 0 && !Chance(3)) {
            bool const bFlags = Chance(2);
            p->AllocatePositions(bFlags);
            for (int32_t i = 0; i < p->m_nCharCount; ++i) {
                // Characters are 3 apart and 2 wide: with m_nLeft 100, the character at index 2
                // runs from 106 to 108. One left edge in eight is moved back by 1000, which puts
                // it outside the box and often below zero.
                p->m_pLeft[i] = p->m_nLeft + i * 3 - (Chance(8) ? 1000 : 0);
                p->m_pRight[i] = p->m_nLeft + i * 3 + 2;
                if (bFlags)
                    p->m_pFlags[i] = Range(0, 7);
            }
            // Some fragments keep left edges without right ones. The pointer has to be cleared
            // after the delete, since FragmentLine takes a null array as absent and would read any
            // other.
            if (Chance(4)) {
                delete[] p->m_pRight;
                p->m_pRight = nullptr;
            }
        }
        return p;
    }

private:
    // Right and bottom are drawn as offsets from left and top, so a box is never reversed, though
    // its width or height can be 0.
    template <class T>
    void Box(T& block)
    {
        block.m_nLeft = Range(0, 2000);
        block.m_nTop = Range(0, 2000);
        block.m_nRight = block.m_nLeft + Range(0, 400);
        block.m_nBottom = block.m_nTop + Range(0, 100);
    }

    // Out of ten draws, one each gives a header, a footer and an artifact, two give a section, one
    // puts a section element directly on the page, and four give plain content.
    TIFF::IOcrPageElement* PageElement(int nDepth)
    {
        switch (Range(0, 9)) {
        case 0:
            return Fill(new TIFF::COcrHeader(), nDepth);
        case 1:
            return Fill(new TIFF::COcrFooter(), nDepth);
        case 2:
            return Fill(new TIFF::COcrArtifact(), nDepth);
        case 3:
        case 4: {
            auto* p = new TIFF::COcrPageSection();
            for (int i = 0, n = Range(0, 3); i < n; ++i)
                p->Append(SectionElement(nDepth + 1));
            return p;
        }
        case 5:
            return SectionElement(nDepth);
        default:
            return Content(nDepth);
        }
    }

    // Half of the draws give plain content; the other half is shared equally by incut groups,
    // single incuts and footnotes.
    TIFF::IOcrPageSectionElement* SectionElement(int nDepth)
    {
        switch (Range(0, 5)) {
        case 0: {
            auto* p = new TIFF::COcrIncutGroup();
            for (int i = 0, n = Range(0, 2); i < n; ++i)
                p->Append(Fill(new TIFF::COcrIncut(), nDepth + 1));
            return p;
        }
        case 1:
            return Fill(new TIFF::COcrIncut(), nDepth);
        case 2:
            return Fill(new TIFF::COcrFootnote(), nDepth);
        default:
            return Content(nDepth);
        }
    }

    // Appends up to three content children one level deeper and returns the same pointer with its
    // own type, so a new node can be filled inside an expression. An empty container is a regular
    // outcome.
    template <class T>
    T* Fill(T* p, int nDepth)
    {
        for (int i = 0, n = Range(0, 3); i < n; ++i)
            p->Append(Content(nDepth + 1));
        return p;
    }

    // Below depth 3 only barcodes and text are drawn, as pictures and tables would nest further
    // content. Together with the limit in TextElement this ends the recursion: Content(4) can call
    // Text(4), whose children at depth 5 are fragments or words.
    TIFF::IOcrContentElement* Content(int nDepth)
    {
        int const nKind = Range(0, nDepth > 3 ? 2 : 4);
        if (nKind == 0) {
            auto* p = new TIFF::COcrBarcode();
            Box(*p);
            p->m_bHex = Chance(3);
            p->m_eType = static_cast<TIFF::COcrBarcode::TType>(Range(0, 34));
            std::u16string const value = Chance(5) ? u"" : U16("BC" + std::to_string(Range(0, 99999)));
            p->SetValue(W(value));
            return p;
        }
        if (nKind == 1 || nKind == 2)
            return Text(nDepth);
        if (nKind == 3) {
            auto* p = new TIFF::COcrPicture();
            Box(*p);
            p->m_nKind = Chance(3) ? 1 : 0;
            for (int i = 0, n = Range(0, 1); i < n; ++i)
                p->Append(Fill(new TIFF::COcrCaption(), nDepth + 1));
            return p;
        }
        auto* p = new TIFF::COcrTable();
        // Tables may have no rows and rows no cells. Spans are drawn without regard to the grid,
        // so a cell can span three columns in a table of one; the values only have to be carried,
        // not laid out.
        for (int r = 0, nRows = Range(0, 2); r < nRows; ++r) {
            auto* pRow = new TIFF::COcrTableRow();
            for (int c = 0, nCells = Range(0, 2); c < nCells; ++c) {
                auto* pCell = Fill(new TIFF::COcrTableCell(), nDepth + 1);
                pCell->m_nKind = Chance(4) ? 1 : 0;
                pCell->m_nRowSpan = Chance(4) ? 2 : 1;
                pCell->m_nColumnSpan = Chance(4) ? 3 : 1;
                pRow->Append(pCell);
            }
            p->Append(pRow);
        }
        if (Chance(3))
            p->Append(Fill(new TIFF::COcrCaption(), nDepth + 1));
        return p;
    }

    TIFF::COcrText* Text(int nDepth)
    {
        auto* p = new TIFF::COcrText();
        for (int i = 0, n = Range(0, 3); i < n; ++i)
            p->Append(TextElement(nDepth + 1));
        return p;
    }

    // Beyond depth 4 only the first two cases can be drawn, which hold no lists or paragraphs and
    // so end the nesting. Otherwise 3 and 4 both fall to the default, making paragraphs and
    // headings two draws in five.
    TIFF::IOcrTextElement* TextElement(int nDepth)
    {
        switch (Range(0, nDepth > 4 ? 1 : 4)) {
        case 0:
            return Fragment();
        case 1:
            return Word();
        case 2: {
            auto* p = new TIFF::COcrList();
            for (int i = 0, n = Range(0, 2); i < n; ++i) {
                auto* pItem = new TIFF::COcrListItem();
                for (int j = 0, m = Range(0, 2); j < m; ++j)
                    pItem->Append(TextElement(nDepth + 1));
                p->Append(pItem);
            }
            return p;
        }
        default: {
            TIFF::COcrParagraph* p = Chance(3) ? new TIFF::COcrHeading() : new TIFF::COcrParagraph();
            Box(*p);
            for (int i = 0, n = Range(0, 3); i < n; ++i)
                p->Append(Chance(2) ? static_cast<TIFF::IOcrParagraphElement*>(Word()) : Fragment());
            return p;
        }
        }
    }

    // The word's box is drawn independently of its fragments' boxes, so nothing may expect it to
    // enclose them.
    TIFF::COcrWord* Word()
    {
        auto* p = new TIFF::COcrWord();
        Box(*p);
        for (int i = 0, n = Range(0, 3); i < n; ++i)
            p->Append(Fragment());
        return p;
    }

    std::mt19937 m_random;
};

// One line per element, indented by depth, with the values the version-4 form carries.
class CDump : public TIFF::COcrTraverser {
public:
    std::string m_text;
    int m_nDepth = 0;

    // Trees are compared through this string, so a value left out of the dump is a value the tests
    // can't see change. The root has no line from a Visit method, so its values are written here
    // before its children are visited.
    static std::string Of(TIFF::COCRResult& result)
    {
        CDump dump;
        dump.Line("result blank=" + std::to_string(result.GetIsBlank()) + " plugin=" + A(result.m_sPluginName) +
                  " pv=" + A(result.m_sPluginVersion) + " ev=" + A(result.m_sEngineVersion));
        dump.Down([&] { dump.VisitContainer(result); });
        return dump.m_text;
    }

    // Two spaces per level: a line at depth 2 starts with four. The indentation is what tells a
    // child from a sibling in the dump.
    void Line(std::string const& s) { m_text += std::string(static_cast<size_t>(m_nDepth) * 2, ' ') + s + "\n"; }
    template <class F>
    void Down(F f)
    {
        ++m_nDepth;
        f();
        --m_nDepth;
    }
    static std::string Box(TIFF::COcrBlock const& b)
    {
        return "[" + std::to_string(b.m_nLeft) + "," + std::to_string(b.m_nTop) + "," + std::to_string(b.m_nRight) +
               "," + std::to_string(b.m_nBottom) + "]";
    }

// For containers of which only the kind and the children are dumped. The override keyword makes
// the build fail if the traverser has no matching Visit for a class.
#define OCRXML_DUMP_CONTAINER(Class, Label)                                                                            \
    void Visit(TIFF::Class& e) override                                                                                \
    {                                                                                                                  \
        Line(Label);                                                                                                   \
        Down([&] { VisitContainer(e); });                                                                              \
    }
    OCRXML_DUMP_CONTAINER(COcrHeader, "header")
    OCRXML_DUMP_CONTAINER(COcrFooter, "footer")
    OCRXML_DUMP_CONTAINER(COcrPageSection, "section")
    OCRXML_DUMP_CONTAINER(COcrArtifact, "artifact")
    OCRXML_DUMP_CONTAINER(COcrIncutGroup, "incut-group")
    OCRXML_DUMP_CONTAINER(COcrIncut, "incut")
    OCRXML_DUMP_CONTAINER(COcrFootnote, "footnote")
    OCRXML_DUMP_CONTAINER(COcrTable, "table")
    OCRXML_DUMP_CONTAINER(COcrTableRow, "row")
    OCRXML_DUMP_CONTAINER(COcrCaption, "caption")
    OCRXML_DUMP_CONTAINER(COcrText, "textblock")
    OCRXML_DUMP_CONTAINER(COcrList, "list")
    OCRXML_DUMP_CONTAINER(COcrListItem, "item")
#undef OCRXML_DUMP_CONTAINER

    void Visit(TIFF::COcrPicture& e) override
    {
        // Any non-zero kind is dumped as 1, so two pictures whose kinds differ only in the
        // non-zero value give the same line; the kind of a table cell is printed as it is.
        Line("image " + Box(e) + " kind=" + std::to_string(e.m_nKind != 0));
        Down([&] { VisitContainer(e); });
    }
    void Visit(TIFF::COcrTableCell& e) override
    {
        Line("cell kind=" + std::to_string(e.m_nKind) + " span=" + std::to_string(e.m_nRowSpan) + "x" +
             std::to_string(e.m_nColumnSpan));
        Down([&] { VisitContainer(e); });
    }
    // Headings have their own line although a heading is also a paragraph, so one that came back
    // as a plain paragraph shows as a difference.
    void Visit(TIFF::COcrHeading& e) override
    {
        Line("heading " + Box(e));
        Down([&] { VisitContainer(e); });
    }
    void Visit(TIFF::COcrParagraph& e) override
    {
        Line("paragraph " + Box(e));
        Down([&] { VisitContainer(e); });
    }
    void Visit(TIFF::COcrWord& e) override
    {
        Line("word " + Box(e));
        Down([&] { VisitContainer(e); });
    }
    void Visit(TIFF::COcrBarcode& e) override
    {
        Line("barcode " + Box(e) + " hex=" + std::to_string(e.m_bHex) + " type=" + std::to_string(e.m_eType) +
             " value=" + A(e.m_pValue));
    }
    void Visit(TIFF::COcrTextFragment& e) override { Line(FragmentLine(e)); }

    static std::string FragmentLine(TIFF::COcrTextFragment const& e)
    {
        char size[64];
        // Twelve significant digits keep sizes such as 12.25 exact, while noise in the last digits
        // of a double, left by a trip through decimal text, does not count as a difference.
        std::snprintf(size, sizeof(size), "%.12g", e.m_dFontSize);
        std::string s = "text " + Box(e) + " size=" + size + " font=" + A(e.m_szFontName) +
                        " family=" + std::to_string(e.m_eFontFamily) + " styles=" + std::to_string(e.m_eFontStyles) +
                        " base=" + std::to_string(e.m_nBaseline) + " or=" + std::to_string(e.m_nOrientation) +
                        " locale=" + A(e.m_szLocale) + " n=" + std::to_string(e.m_nCharCount) + " text=" +
                        vorlex_test::Utf8(e.m_pText);
        // The passes print left edges, right edges and flags. A missing array gives a dash, so it
        // differs from an array that is present. Flags are cut to their three lowest bits, the
        // range the generator fills.
        for (int k = 0; k < 3; ++k) {
            int32_t const* p = k == 0 ? e.m_pLeft : k == 1 ? e.m_pRight : e.m_pFlags;
            s += k == 0 ? " left=" : k == 1 ? " right=" : " flags=";
            if (!p) {
                s += "-";
                continue;
            }
            for (int32_t i = 0; i < e.m_nCharCount; ++i)
                s += std::to_string(k == 2 ? (p[i] & 7) : p[i]) + ",";
        }
        return s;
    }
};

// The stream is reset first because it has normally just been written; reading goes on in blocks
// until a read returns 0.
inline std::string StreamText(RUV::CMemoryStream* pStream)
{
    pStream->Reset();
    std::string out;
    unsigned char buffer[4096];
    for (uint64_t n; (n = pStream->Read(buffer, sizeof(buffer))) > 0;)
        out.append(reinterpret_cast<char*>(buffer), n);
    return out;
}

// A failed save comes back as a marker text rather than a test failure, so a comparison with the
// expected form fails and shows the marker. The content and mask descriptions are optional and
// passed on as null.
inline std::string Save(TIFF::COCRResult& result, int nVersion, TIFF::COCRImageDescr const& page,
                        TIFF::COCRImageDescr const* pContent = nullptr, TIFF::COCRImageDescr const* pMask = nullptr)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    if (!result.SaveToXML(nVersion, pOut, &page, pContent, pMask))
        return "<save failed>";
    return StreamText(pOut);
}

// Empty input gets a default-made stream instead of a pointer with length 0, so loading from
// nothing can be tested too. The result of the load is returned unchecked.
inline bool Load(TIFF::COCRResult& result, std::string const& xml, TIFF::COCRImageDescr& page,
                 TIFF::COCRImageDescr* pContent = nullptr, TIFF::COCRImageDescr* pMask = nullptr)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pIn(
        xml.empty() ? new RUV::CMemoryStream()
                    : new RUV::CMemoryStream(xml.data(), static_cast<unsigned long>(xml.size())));
    return result.LoadFromXML(pIn, &page, pContent, pMask);
}

inline char const* kNs = "http://ns.vorlex.com/ocr/1.0/";

// A page in the form's namespace holding the content; version empty for none.
inline std::string Page(std::string const& version, std::string const& content, std::string const& contentAttrs = "",
                        std::string const& pageAttrs = "")
{
    // The pieces are joined without escaping: content must already be well-formed XML, and
    // contentAttrs and pageAttrs must each begin with a space, as they follow the preceding text
    // directly.
    std::string s = std::string("<page xmlns=\"") + kNs + "\"";
    if (!version.empty())
        s += " version=\"" + version + "\"";
    s += " bb=\"0 0 1000 2000\" res=\"300 300\"" + pageAttrs + "><page-content" + contentAttrs + ">" + content +
         "</page-content></page>";
    return s;
}

} // namespace ocrxmltest
