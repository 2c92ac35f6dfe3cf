// The content copier over arbitrary content: the input is the content stream of a page
// whose resources name a font, colour spaces, patterns, a shading, graphics-state
// dictionaries, property lists and XObjects; it is copied into a new document's
// resources. The copy must then parse in our content parser, over the resources the
// copier made, without a single report of a malformed operator or operand and without
// an unmatched restore.
#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfcontentcopier.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_file.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using pdffuzz::Stream;

// Copies each input from a source document to a target document and parses the result over the
// target. Both documents and the object copier live in one CWorld that is made on the first run
// and kept, while streams and resources are new each time. CContentCopier writes operators to pOut
// and fills pResources, and the second parse reads exactly these two. Reports count only during
// that parse, so malformed input does not matter, only malformed output.
std::string MakePdf()
{
    // Position gives the object number, and the references rely on it. F1 and F2 both name font 5,
    // so content can reach one object under two names.
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R] /D << /OFF [10 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R >>",
        "<< /Font << /F1 5 0 R /F2 5 0 R >> /XObject << /X1 6 0 R /Im 7 0 R >> "
        "/ExtGState << /GS1 << /LW 2 /D [[3 1] 0] >> /GS2 << /CA 0.5 /ca 0.3 /BM /Multiply >> >> "
        "/Pattern << /P1 8 0 R >> /Shading << /Sh1 9 0 R >> "
        "/ColorSpace << /CS1 /DeviceRGB /CS2 [/Pattern /DeviceGray] /CS3 [/Indexed /DeviceRGB 1 <FF000000FF00>] "
        "/CS4 [/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] "
        "/DefaultGray /DeviceGray >> "
        "/Properties << /MC0 10 0 R /MC1 << /Key 1 >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "0 0 10 10 re f"),
        Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
               "abcd"),
        Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
               "0 0 5 5 re f"),
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] "
        "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
        "<< /Type /OCG /Name (layer) >>",
    };
    return pdffuzz::MakeFile(objects, "1.6");
}

// Counts the reports a copy's re-parse makes that tell of malformed content.
class CCountingHandler : public RUV::CErrorHandler {
public:
    CCountingHandler() { SetReportingLevel(eReportAll); }
    int m_nReports = 0;
    TPDFErrorCode m_nLast = 0;
    // Off while the documents are opened and during the copy, where reports are expected from
    // arbitrary input.
    bool m_bCounting = false;

protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    // bKeep is cleared before the counting test, so it is false for uncounted errors too.
    void DoReportError(RUV::CContextError* pError, bool& bKeep) override
    {
        bKeep = false;
        if (!m_bCounting)
            return;
        // Codes outside the list pass uncounted: 0x8041050A is the last of the range, so
        // 0x8041050B does not fail a run.
        TPDFErrorCode const code = pError->GetCode();
        // Token, operator and operand errors, missing text or path starts, operators
        // out of place, and restores without a save.
        bool const bMalformed = (code >= 0x80410501 && code <= 0x8041050A) || code == 0x80410512 ||
                                code == 0x80410513 || code == 0x80410514 || code == 0x8041051A ||
                                code == 0x80410321;
        if (bMalformed) {
            ++m_nReports;
            m_nLast = code;
        }
    }
};

// Members are initialised in the order declared, so each handler must stand before the document
// that takes its address; it is also destroyed after it. Two handlers keep reports on the source
// out of the target's count.
struct CWorld {
    CCountingHandler sourceHandler;
    PDF::CDocument source{&sourceHandler};
    CCountingHandler targetHandler;
    PDF::CDocument target{&targetHandler};
    PDF::CPage page;
    PDF::CObjectCopier* pCopier = nullptr;
    CWorld()
    {
        static std::string const bytes = MakePdf();
        PDF::CByteStreamPtr const p(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
        if (!source.Open(p.get(), PDF::CTextString(), false))
            std::abort();
        if (!target.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), PDF::CTextString(), PDF::CTextString(),
                           -1, 0, nullptr, nullptr, PDF::CString(), false))
            std::abort();
        page = source.GetPage(1);
        // Needs both files, so it comes after source and target are open. The one copier then
        // serves every run.
        pCopier = new PDF::CObjectCopier(source.GetFile(), target.GetFile(), PDF::eObjStmCategoryNone);
        pCopier->SetStore(false);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static CWorld* pWorld = new CWorld();
    RUV::CObjectPtr<RUV::CMemoryStream> pIn(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    // Starts empty each run, so the parse finds only the names that this copy entered.
    PDF::CObjectPtr const pResources(new PDF::CDictionaryObject());
    {
        PDF::CContentCopier copier(&pWorld->source, pIn.get(), PDF::CRect(0, 0, 612, 792), 0, &pWorld->target,
                                   pWorld->pCopier);
        PDF::CParserContext context(&pWorld->source, pWorld->page.GetResources());
        PDF::CGeneratorContext target(pResources);
        // The result is not checked, since arbitrary content may fail to copy. Whatever was
        // written by then must still parse without a counted report.
        copier.CopyContent(&context, &target, pOut.get(), false);
    }
    // Writing leaves the position at the end; without the rewind the parser would find nothing to
    // read and the check would pass emptily.
    pOut->Seek(0);
    // The handler outlives the run, so both the count and the switch are set afresh here.
    pWorld->targetHandler.m_nReports = 0;
    pWorld->targetHandler.m_bCounting = true;
    PDF::CContentParser parser(&pWorld->target, pOut.get(), PDF::CRect(0, 0, 612, 792), 0);
    PDF::CParserContext context(&pWorld->target, pResources);
    // Only the counted reports decide; the return value is ignored, as an uncounted error may also
    // end the parse.
    parser.ParseContent(&context, false);
    // Switched off again before the next run copies into the same target.
    pWorld->targetHandler.m_bCounting = false;
    if (pWorld->targetHandler.m_nReports != 0) {
        std::fprintf(stderr, "copied content reported 0x%08X\n", pWorld->targetHandler.m_nLast);
        // The parse has consumed the stream, so it is rewound once more to print the whole copy.
        pOut->Seek(0);
        unsigned char b[4096];
        for (uint64_t n; (n = pOut->Read(b, sizeof b)) > 0;)
            std::fwrite(b, 1, n, stderr);
        std::abort();
    }
    return 0;
}
