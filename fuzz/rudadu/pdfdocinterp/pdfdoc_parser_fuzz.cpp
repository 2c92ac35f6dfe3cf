// The content-stream interpreter over arbitrary content bytes in a page with a small
// resource dictionary (a font, a form, an image, an ExtGState with a soft mask, a
// pattern, a shading, colour spaces and a hidden optional-content group). Each input is
// parsed in one pass and in slices of no CPU time at all; the two callback logs must be
// equal, and so must the results.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsoperators.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstatestack.h>

#include <duzuru/core/ruvstream.h>

#include "pdffuzz_file.h"
#include "pdffuzz_quiet.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using pdffuzz::Stream;

// Builds a fixed one-page file whose resources the fuzzed content can name. The page is opened
// once and kept for all inputs; each input is then interpreted twice over it, by separate parsers
// feeding separate loggers. A logger turns callbacks into letters and numbers, so comparing two
// strings compares the order of the calls and the values picked from them.
std::string MakePdf()
{
    // A string's position is its object number, starting at 1: the resource dictionary is object
    // 4, the font 5 and the second ExtGState 12. Inserting a string anywhere but at the end shifts
    // the later numbers, and the references must follow.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [9 0 R] /D << /OFF [9 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R >>",
        "<< /Font << /F1 5 0 R >> /XObject << /Fm 6 0 R /Im 7 0 R >> /Properties << /Off 9 0 R >> "
        "/ExtGState << /G1 8 0 R /G2 12 0 R >> /Pattern << /P1 10 0 R >> /Shading << /Sh 11 0 R >> "
        "/ColorSpace << /CS0 [/Pattern /DeviceRGB] /CS1 [/Indexed /DeviceRGB 1 <000000FFFFFF>] >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << >>", "0 0 10 10 re f"),
        Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
               "abcd"),
        "<< /LW 3 /BM [/Foo /Screen] /SMask << /S /Luminosity /G 6 0 R >> /CA 0.5 /OP true >>",
        "<< /Type /OCG /Name (off) >>",
        Stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
               "0 0 5 5 re f"),
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] "
        "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
        "<< /LC 7 /LJ -1 /ML 2 /D [[3 1.5] 0] /RI /Perceptual /op false /OPM 1 /Font [5 0 R 9] /BG /Foo "
        "/UCR2 /Bar /TR [/Identity /Identity /Identity /Identity] /TR2 /Default /HT 3 /FL 2 /SM 0.1 /SA true "
        "/SMask /None /ca 0.3 /AIS true /TK false >>",
    };
    return pdffuzz::MakeFile(objects, "1.6");
}

// Member order matters: the document takes the handler's address, and the page comes from the
// document, so destruction runs page, document, handler.
struct CPage {
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document{&handler};
    PDF::CPage page;
    CPage()
    {
        // Static, so the bytes outlive any stream or document reading from them.
        static std::string const bytes = MakePdf();
        PDF::CByteStreamPtr const p(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
        // The file is fixed, so failing to open it is a broken setup and not a result of the
        // input.
        if (!document.Open(p.get(), PDF::CTextString(), false))
            std::abort();
        page = document.GetPage(1);
    }
};

// Writes one token per callback, with the numbers that must agree between two parses.
class CLogger : public PDFDOC::IGraphicsOperators {
public:
    void Save() override { m_log += 's'; }
    void Restore() override { m_log += 'r'; }
    void ModifyTransform(PDF::CTransformMatrix const& m) override
    {
        m_log += 'm';
        // One sum stands for the six entries: the matrix 1 0 0 1 3 4 is logged as m9.000000.
        Add(m.a + m.b + m.c + m.d + m.e + m.f);
    }
    void SetSoftMask(PDF::CResources&, PDF::CObjectPtr const& p, PDFDOC::CGraphicsState const&) override
    {
        // A null object, meaning no soft mask, gets its own letter, so setting and clearing differ
        // in the log.
        m_log += p ? 'M' : 'N';
    }
    void PaintPath(PDF::CResources&, RUV::CPath const& path, PDFDOC::CPaint const& fill, TPDFFillRule,
                   PDFDOC::CPaint const& stroke, DOC::CStrokeShape const&, bool bClip, TPDFFillRule, double,
                   PDFDOC::CColorParams const&, double) override
    {
        m_log += 'p';
        // Each count has its own decimal places. A path count of 5, three fill components, one
        // stroke component and clipping give 5 + 300 + 10000 + 1000000, logged as p1010305.000000.
        Add(path.GetCount() + fill.m_Color.m_nCount * 100 + stroke.m_Color.m_nCount * 10000 + (bClip ? 1e6 : 0));
    }
    void PaintImage(PDF::CResources&, PDF::CImage&, bool, PDFDOC::CColorParams const&, double, bool) override
    {
        m_log += 'i';
    }
    void PaintImageMask(PDF::CResources&, PDF::CImage&, PDFDOC::CPaint const&, PDFDOC::CColorParams const&, double,
                        bool) override
    {
        m_log += 'k';
    }
    void PaintForm(PDF::CResources&, PDF::CObjectPtr const&, PDFDOC::CGraphicsState const&) override { m_log += 'f'; }
    void PaintGroup(PDF::CResources&, PDF::CObjectPtr const&, PDFDOC::CGraphicsState const&, bool,
                    PDFDOC::CColorParams const&, double) override
    {
        m_log += 'g';
    }
    void PaintShading(PDF::CResources&, PDF::CObjectPtr const&, bool, PDFDOC::CColorParams const&, double,
                      double) override
    {
        m_log += 'h';
    }
    void BeginText(bool b) override { m_log += b ? 'B' : 'b'; }
    void EndText() override { m_log += 'E'; }
    void PaintText(PDF::CResources&, PDFDOC::CGraphicsState const&, PDF::CContentOperand const*, int n,
                   PDF::CTransformMatrix const& tm, PDFDOC::CTextParams const&, PDFDOC::CPaint const&,
                   PDFDOC::CPaint const&, DOC::CStrokeShape const&, bool, double, PDFDOC::CColorParams const&,
                   double) override
    {
        m_log += 't';
        // Adds the operand count to the translation of the text matrix, so a text position that
        // drifts between passes shows up.
        Add(n + tm.e + tm.f);
    }
    void End(PDFDOC::CGraphicsStateStack& stack) override
    {
        m_log += 'e';
        // Logs the state stack's own result too, which no paint callback would reveal.
        Add(stack.GetUsedButNotSet());
    }

    std::string m_log;

private:
    void Add(double d)
    {
        // NaN compares unequal to itself: log it as a word.
        m_log += d == d ? std::to_string(d) : std::string("nan");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Created on the first input and never deleted; parses of all inputs share this document.
    static CPage* pPage = new CPage();
    PDF::CResources resources(pPage->page.GetResources());
    // The length alone sets the switches, so both passes get the same ones: divisible by 3 for
    // this option, by 2 for the parser's flag and by 5 for parsing all elements. Length 30 turns
    // on all three, length 7 none.
    uint32_t const option = size % 3 == 0 ? PDFDOC::CContentStreamParser::eFreshTextState : 0u;
    std::string logs[2];
    bool results[2] = {false, false};
    for (int pass = 0; pass < 2; ++pass) {
        // A new stream and parser for each pass, so the second starts at the first byte and
        // inherits no parser state.
        PDF::CByteStreamPtr const s(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
        PDFDOC::CContentStreamParser parser(&pPage->document, s.get(), resources, nullptr, size % 2 == 0,
                                            RUV::CTransformMatrix(1, 0, 0, 1, 3, 4));
        parser.SetParseAllElements(size % 5 == 0);
        CLogger logger;
        if (pass == 0) {
            results[pass] = parser.ParseContent(&logger, option);
        } else {
            // Set before parsing begins, so that the first slice is already without time.
            parser.SetSlice(std::chrono::nanoseconds(0));
            // If the start is refused, the result stays false and the one-pass parse must have
            // returned false as well.
            if (parser.BeginParseContent(&logger, option)) {
                // True means there is nothing left to continue, which includes an aborted parse;
                // success is therefore asked separately below.
                while (!parser.ContinueParseContent()) {
                }
                results[pass] = !parser.IsAborted();
            }
        }
        // Taken before the logger goes out of scope at the end of the pass.
        logs[pass] = std::move(logger.m_log);
    }
    if (logs[0] != logs[1] || results[0] != results[1])
        std::abort();
    return 0;
}
