// Drawing calls driven by bytes on a graphics over a fresh dictionary, handed to a page
// whose resources already use every name the graphics may pick, for other objects.
// Each byte picks a call (save, restore, images, inline images with a resource colour
// space, text with any bytes, shadings, graphics states, colours in a resource colour
// space); the bytes after it give the operands. The content must parse without a report
// before and after the hand-over, and every resource use must reach the same object
// before (through the graphics' resources) and after (through the page's).
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/content/pdfgraphics.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_file.h"
#include "pdffuzz_input.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Draws with a CGraphics over one small document and parses the resulting content twice through
// Uses. The first parse looks names up in the graphics' own resources, the second in the page's
// after AddToPage. CUses turns each name into an identity, so the two lists compare equal even
// when names change between the parses. The file bytes are built once, but every input opens its
// own document, because drawing and the hand-over alter it. One handler serves document and
// parses, so Uses compares its report count with the value on entry.
std::string MakePdf()
{
    // An entry's position is its object number: the entry point fetches 4 and 5 as images, 6 as
    // the font and 7 as the shading, so inserting an entry shifts them all. The page has neither
    // resources nor contents; both are supplied later.
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        pdffuzz::Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                        "A"),
        pdffuzz::Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true", "B"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] "
        "/C0 [0] /C1 [1] /N 1 >> >>",
    };
    return pdffuzz::MakeFile(objects, "1.6");
}

// Records, for every resource use, the object the name reaches in the resources.
class CUses : public PDF::CContentParser {
public:
    CUses(PDF::CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream, PDF::CObjectPtr const& resources)
        : PDF::CContentParser(pDocument, pStream, PDF::CRect(0, 0, 612, 792), 0), m_resources(resources)
    {
    }

    // One entry per resource use, in content order. A name that reaches nothing is kept as
    // nullptr, so later uses hold their positions in the comparison.
    std::vector<void const*> m_uses;

protected:
    // A null name is looked up as the empty string. The address test comes before Identity because
    // Identity calls methods on the object.
    void Use(char const* szCategory, char const* szName)
    {
        PDF::CObjectPtr const p = m_resources->GetEntry(szCategory)->GetEntry(szName ? szName : "");
        m_uses.push_back(RUV::IsObjectAddress(p.get()) ? Identity(p) : nullptr);
    }
    // The shift turns object 4 into 0x40 and object 5 into 0x50. A direct object matches itself
    // only while both resource dictionaries hold the same instance; an equal copy at another
    // address counts as a different object.
    static void const* Identity(PDF::CObjectPtr const& p)
    {
        // Indirect objects by number; direct ones by address.
        if (p->IsReference())
            return reinterpret_cast<void const*>(static_cast<uintptr_t>(p->GetObjNumber()) << 4);
        return p.get();
    }
    // This callback and the two after it only record the name. They do not call the base, so
    // whatever the base does for these operators is left out of the parse.
    void OnGraphicsStateParameters(char const* szName) override { Use("ExtGState", szName); }
    void OnInvokeXObject(char const* szName) override { Use("XObject", szName); }
    void OnFillWithShading(char const* szName) override { Use("Shading", szName); }
    void OnFont(char const* szName, double dSize) override
    {
        Use("Font", szName);
        PDF::CContentParser::OnFont(szName, dSize);
    }
    // The base callbacks keep the current space, whose component count "sc" reads.
    void OnFillColorSpace(char const* szName) override
    {
        UseSpace(szName);
        PDF::CContentParser::OnFillColorSpace(szName);
    }
    void OnStrokeColorSpace(char const* szName) override
    {
        UseSpace(szName);
        PDF::CContentParser::OnStrokeColorSpace(szName);
    }
    // Records only names that need an entry in the resources. Pattern and the names GetDefaultCS
    // knows stand for themselves in the content, and a null name is skipped.
    void UseSpace(char const* szName)
    {
        if (szName && PDF::CResources::GetDefaultCS(szName) == nullptr && std::string(szName) != "Pattern")
            Use("ColorSpace", szName);
    }
    void OnInlineImage(PDF::CObjectPtr const& pImage) override
    {
        // The space is read under the abbreviated key. G and RGB are the inline abbreviations of
        // DeviceGray and DeviceRGB and need no resource; a space that is not a name is not
        // recorded either.
        PDF::CObjectPtr const pSpace = pImage->GetEntry("CS");
        if (pSpace->IsName() && std::string(pSpace->GetName()) != "G" && std::string(pSpace->GetName()) != "RGB")
            Use("ColorSpace", pSpace->GetName());
    }

private:
    // Must be the dictionary that the parser context gets, or the recorded objects would not be
    // those the parse itself finds. Uses passes the same one to both.
    PDF::CObjectPtr m_resources;
};

class CInput : public pdffuzz::CByteInput {
public:
    using CByteInput::CByteInput;
    // Two bytes make a signed 16-bit value in sixteenths, from -2048 to 2047.9375: 0x0010 gives 1
    // and 0xFFF0 gives -1.
    double Number() { return static_cast<int16_t>(Byte() | Byte() << 8) / 16.0; }
};

std::vector<void const*> Uses(PDF::CDocument* pDocument, std::vector<unsigned char> const& content,
                              PDF::CObjectPtr const& resources, pdffuzz::CCountingHandler& handler)
{
    PDF::CByteStreamPtr const pIn(new RUV::CMemoryStream(content.data(), static_cast<unsigned long>(content.size())));
    CUses parser(pDocument, pIn.get(), resources);
    PDF::CParserContext context(pDocument, resources);
    // Reports made earlier, for instance while opening or drawing, stay in the count and must not
    // be blamed on this content.
    int const nBefore = handler.m_nReports;
    // Either a failed parse or a single new report ends the run; the content goes to stderr so
    // that the failing operators can be read.
    if (!parser.ParseContent(&context, false) || handler.m_nReports != nBefore) {
        std::fprintf(stderr, "content reported 0x%08X\n", handler.m_nLast);
        std::fwrite(content.data(), 1, content.size(), stderr);
        std::abort();
    }
    return parser.m_uses;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static std::string const bytes = MakePdf();
    pdffuzz::CCountingHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const p(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    // The file is fixed, so a failure here points to MakePdf or to opening, not to the fuzz input.
    if (!document.Open(p.get(), PDF::CTextString(), false))
        std::abort();
    PDF::CFile* pFile = document.GetFile();
    PDF::CObjectPtr const images[2] = {pFile->GetObject(4, 0), pFile->GetObject(5, 0)};
    PDF::CFont* pFont = PDF::CFont::Create(&document, pFile->GetObject(6, 0));
    PDF::CObjectPtr const pShading = pFile->GetObject(7, 0);
    // An Indexed space made from its array, for paints that need a colour-space resource.
    PDF::CObjectPtr const pSpaces(new PDF::CDictionaryObject());
    {
        PDF::CObjectPtr const pArray(new PDF::CArrayObject());
        pArray->Add(PDF::CObjectPtr(new PDF::CNameObject("Indexed")));
        pArray->Add(PDF::CObjectPtr(new PDF::CNameObject("DeviceRGB")));
        pArray->Add(PDF::CObjectPtr(new PDF::CIntegerObject(1)));
        // The highest index is 1, so the table needs two RGB entries, six bytes. None of them is
        // zero, so the literal is not cut short when read as a C string.
        pArray->Add(PDF::CObjectPtr(new PDF::CStringObject(PDF::CString("\x01\x02\x03\x04\x05\x06"))));
        PDF::CObjectPtr const pCategory(new PDF::CDictionaryObject());
        pCategory->AddEntry("I", pArray);
        pSpaces->AddEntry("ColorSpace", pCategory);
    }
    PDF::CResources spaces(pSpaces);
    PDF::CColorSpace* pIndexed = spaces.GetColorSpace(&document, "I");
    if (!pFont || !pIndexed)
        std::abort();

    // The page names everything the graphics may pick, for objects of its own.
    PDF::CPage page = document.GetPage(1);
    PDF::CObjectPtr const pResources(new PDF::CDictionaryObject());
    struct SCategory {
        char const* szCategory;
        char const* szStem;
    };
    for (SCategory const& c : {SCategory{"XObject", "X"}, SCategory{"Font", "F"}, SCategory{"ExtGState", "GS"},
                               SCategory{"ColorSpace", "CS"}, SCategory{"Shading", "Sh"}}) {
        PDF::CObjectPtr const pCategory(new PDF::CDictionaryObject());
        // The input size sets the density of taken names. A remainder of 0 takes all 24, 1 takes
        // every second (0, 2 to 22) and 2 every third (0, 3 to 21), so free numbers also lie
        // between taken ones.
        for (int i = 0; i < 24; i += 1 + static_cast<int>(size % 3))
            pCategory->AddEntry((c.szStem + std::to_string(i)).c_str(), PDF::CObjectPtr(new PDF::CDictionaryObject()));
        pResources->AddEntry(c.szCategory, pCategory);
    }
    // Has to precede AddToPage, or there would be no clashing names to avoid.
    page.SetResources(pResources);

    CInput in(data, size);
    PDF::CGraphics g(&document);
    PDF::CPath* pPath = g.CreatePath(8);
    pPath->Rectangle(0, 0, 10, 10);
    int nSteps = 0;
    // The bound of 200 steps keeps long inputs short; the input may also end earlier.
    while (in.More() && nSteps++ < 200) {
        switch (in.Byte() % 10) {
        case 0:
            g.Save();
            break;
        case 1:
            // Nothing pairs this with a save: a restore may come first, and saves may stay open at
            // the end. The content must parse without a report in both cases.
            g.Restore();
            break;
        case 2:
            g.PaintImage(images[in.Byte() & 1], nullptr);
            break;
        case 3:
        case 9: {
            // Up to 11 units, each from 0 to 255. ShowText gets no length, so a zero unit ends the
            // text early, while size() below still counts what follows it.
            std::basic_string<unsigned short> text;
            for (unsigned n = in.Byte() % 12; n > 0; --n)
                text.push_back(static_cast<unsigned short>(in.Byte()));
            // The length picks the overload: an odd one takes the call without a position, an even
            // one, zero included, the call with position operands. A count byte of 15 gives 15 %
            // 12 = 3 units and so the first.
            if (text.size() % 2)
                g.ShowText(text.c_str(), nullptr, pFont, nullptr);
            else
                g.ShowText(in.Number(), in.Number(), text.c_str(), nullptr, pFont, in.Number(), nullptr, nullptr,
                           nullptr);
            break;
        }
        case 4:
            g.SetOverprint(in.Byte() & 1, in.Byte() & 1, in.Byte() & 1);
            break;
        case 5:
            g.FillWithShading(pShading);
            break;
        case 6: {
            // Hexadecimal data, so that the data never holds an end marker.
            PDF::CObjectPtr const pImage = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
            std::string hex;
            // Four samples fill the image: 2 by 2 pixels, one component, 8 bits.
            for (int i = 0; i < 4; ++i) {
                char sz[3];
                std::snprintf(sz, sizeof sz, "%02x", in.Byte());
                hex += sz;
            }
            // The closing mark ends ASCIIHexDecode data, which makes nine bytes in all.
            hex += ">";
            PDF::CByteStreamPtr const pData(
                new RUV::CMemoryStream(hex.data(), static_cast<unsigned long>(hex.size())));
            pImage->Encode(pData.get(), nullptr, PDF::CObjectPtr::Null);
            pImage->AddEntry("Width", PDF::CObjectPtr(new PDF::CIntegerObject(2)));
            pImage->AddEntry("Height", PDF::CObjectPtr(new PDF::CIntegerObject(2)));
            pImage->AddEntry("BitsPerComponent", PDF::CObjectPtr(new PDF::CIntegerObject(8)));
            // The data was already hexadecimal when Encode got it with a null second argument, so
            // the filter entry describes an encoding that is already applied.
            pImage->AddEntry("Filter", PDF::CObjectPtr(new PDF::CNameObject("ASCIIHexDecode")));
            PDF::CObjectPtr const pSpace(new PDF::CArrayObject());
            pSpace->Add(PDF::CObjectPtr(new PDF::CNameObject("Indexed")));
            pSpace->Add(PDF::CObjectPtr(new PDF::CNameObject("DeviceGray")));
            pSpace->Add(PDF::CObjectPtr(new PDF::CIntegerObject(255)));
            // Highest index 255 over DeviceGray needs 256 entries of one byte. The table inverts:
            // index 0 gives 255 and index 255 gives 0.
            std::string lookup(256, '\0');
            for (int i = 0; i < 256; ++i)
                lookup[static_cast<size_t>(i)] = static_cast<char>(255 - i);
            PDF::CString table;
            // The length is passed explicitly because the table ends in a zero byte, which a C
            // string would lose.
            table.Copy(reinterpret_cast<unsigned char const*>(lookup.data()), 256);
            pSpace->Add(PDF::CObjectPtr(new PDF::CStringObject(table)));
            pImage->AddEntry("ColorSpace", pSpace);
            g.PaintInlineImage(pImage, nullptr);
            break;
        }
        case 7: {
            PDF::CColor color;
            color.m_nCount = 1;
            // An Indexed colour has one component, the index; masking to 0 or 1 keeps it within
            // the two table entries.
            color.m_aComponents[0] = in.Byte() & 1;
            g.FillPath(pPath, g.CreatePaint(pIndexed, color, nullptr), false);
            break;
        }
        // Only remainder 8 arrives here, since 9 shares the text case. The paint carries a
        // transparency, which differs from the overprint case as a way to graphics-state
        // parameters.
        default:
            g.FillPath(pPath, g.CreatePaint(0.5, g.CreateTransparency(0.5, false, PDF::ePDFBlendNormal)), false);
            break;
        }
    }

    std::vector<unsigned char> const before = g.GetContent();
    // Runs before the hand-over, over the names the graphics chose. If its X0 is a reference to
    // image 4, the page's X0 is a different dictionary, so the name must change, yet both parses
    // have to record 0x40.
    std::vector<void const*> const usesBefore = Uses(&document, before, g.GetResources(), handler);
    g.AddToPage(&page);
    PDF::CObjectPtr const pContents = page.GetContents();
    PDF::CByteStreamPtr const pAfter = PDF::CPage::GetContent(pContents);
    std::vector<unsigned char> after;
    unsigned char buffer[4096];
    // A null stream leaves the content empty, which then fails the comparison if there was any use
    // before.
    for (int64_t n; pAfter && (n = pAfter->Read2(buffer, sizeof buffer)) > 0;)
        after.insert(after.end(), buffer, buffer + n);
    std::vector<void const*> const usesAfter = Uses(&document, after, page.GetResources(), handler);
    // The comparison covers length and order, so a lost, added or swapped use fails as well as a
    // wrong object.
    if (usesBefore != usesAfter) {
        std::fprintf(stderr, "the uses reach other objects after the hand-over\n");
        std::fwrite(after.data(), 1, after.size(), stderr);
        std::abort();
    }
    return 0;
}
