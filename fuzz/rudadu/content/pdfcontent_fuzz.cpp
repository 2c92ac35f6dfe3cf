// The content parser over arbitrary content bytes in a fixed page: its resources hold
// nested forms (one of which invokes itself), coloured and uncoloured patterns, a simple
// and a Type 3 font, graphics-state dictionaries, an image, a shading, colour spaces and
// an optional-content group that is hidden, and a chain of 60 forms each painting the
// next four times (/Rep: the parse ends at its work bound, set low here so that a run
// stays short). The same bytes are also read as a Type 3
// glyph procedure and through a reader that converts marked-content properties.
#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvstream.h>

#include "pdffuzz_file.h"
#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using pdffuzz::Stream;

constexpr int kRepeatChain = 60;
// The work bound of each parse of the target: the forms of /Rep reach it.
constexpr int64_t kWorkBound = 200000;

std::string MakePdf()
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [9 0 R 10 0 R] /D << /OFF [9 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R >>",
        "<< /Font << /F1 5 0 R /T3 6 0 R >> /XObject << /Fm 7 0 R /Self 8 0 R /Im 11 0 R /Hid 12 0 R /Rep 19 0 R >> "
        "/Properties << /Off 9 0 R /On 10 0 R >> /ExtGState << /G1 13 0 R /G2 14 0 R >> "
        "/Pattern << /P1 15 0 R /P2 16 0 R >> /Shading << /Sh 17 0 R >> "
        "/ColorSpace << /CS0 [/Pattern /DeviceRGB] /CS1 [/Indexed /DeviceRGB 1 <000000FFFFFF>] /CS2 /DeviceCMYK >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 18 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
        "/LastChar 97 /Widths [600] /Resources << >> >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Matrix [2 0 0 2 5 5] "
               "/Resources << /XObject << /Self 8 0 R >> /Font << /F1 5 0 R >> >>",
               "q 1 0 0 rg 0 0 10 10 re f BT /F1 9 Tf (x) Tj ET /Self Do Q"),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /XObject << /Fm 7 0 R >> >>",
               "/Fm Do 0 0 m 5 5 l S"),
        "<< /Type /OCG /Name (off) >>",
        "<< /Type /OCG /Name (on) >>",
        Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
               "abcd"),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /OC 9 0 R", "0 0 9 9 re f"),
        "<< /LW 3 /D [[2 1] 0] /Font [5 0 R 12] /BM /Multiply /SMask /None /CA 0.5 /ca 0.5 /OP true >>",
        "<< /Font [6 0 R 1] /SMask << /S /Luminosity /G 7 0 R >> /BM [/Foo /Screen] /TR /Identity >>",
        Stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
               "0 0 5 5 re f"),
        Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
               "0 0 1 rg 0 0 5 5 re f"),
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] "
        "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
        Stream("", "600 0 d0 0 0 m 500 0 l 500 500 l f"),
    };
    // Objects 19 to 78: form i paints form i + 1 four times; the last fills in grey.
    for (int i = 0; i < kRepeatChain; ++i)
        objects.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /Rep " +
                                     std::to_string(20 + i) + " 0 R >> >>",
                                 i + 1 < kRepeatChain ? "q /Rep Do Q q /Rep Do Q q /Rep Do Q q /Rep Do Q"
                                                      : "0.5 g 0 0 1 1 re f"));
    return pdffuzz::MakeFile(objects, "1.6");
}

struct CPage {
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document{&handler};
    PDF::CPage page;
    CPage()
    {
        static std::string const bytes = MakePdf();
        PDF::CByteStreamPtr const p(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
        if (!document.Open(p.get(), PDF::CTextString(), false))
            std::abort();
        page = document.GetPage(1);
    }
};

// Converts the properties of every BDC and DP and reads the tracked state.
class CReader : public PDF::CContentParser {
public:
    using PDF::CContentParser::CContentParser;

protected:
    void OnBeginMarkedContent(char const* szTag, PDF::CContentOperand* p, int n) override
    {
        if (p && n > 0)
            GetMCProperties(p, n);
        PDF::CContentParser::OnBeginMarkedContent(szTag, p, n);
    }
    void OnDesignateMarkedContentPoint(char const*, PDF::CContentOperand* p, int n) override
    {
        if (p && n > 0)
            GetMCProperties(p, n);
    }
    void OnInlineImage(PDF::CObjectPtr const& p) override
    {
        PDF::CByteStreamPtr const s = p->GetStream();
        unsigned char b[64];
        if (s.IsValid())
            while (s->Read(b, sizeof b) > 0) {
            }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static CPage* pPage = new CPage();
    PDF::CObjectPtr const pResources = pPage->page.GetResources();
    {
        PDF::CByteStreamPtr const s(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
        CReader reader(&pPage->document, s.get(), PDF::CRect(0, 0, 612, 792), size % 4 * 90);
        reader.SetCheckNumbers(size % 2 == 1);
        reader.SetIgnoreOptionalContent(size % 3 == 0);
        reader.SetOperatorLimit(kWorkBound);
        PDF::CParserContext context(&pPage->document, pResources);
        reader.Reset(true);
        reader.ParseContent(&context, size % 5 == 0);
        (void)(reader.GetGraphicsState() == context.m_InitialState);
    }
    {
        PDF::CByteStreamPtr const s(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
        PDF::CCharProcParser glyph(&pPage->document, s.get());
        glyph.ParseBBox();
    }
    return 0;
}
