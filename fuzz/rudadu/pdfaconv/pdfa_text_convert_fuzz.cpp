// The converter's text operators over arbitrary bytes: the input is three parts, each
// behind a little-endian 16-bit length, then the page content: a TrueType font program
// (embedded by a simple TrueType font and by a Type 0 font over Identity-H), a font
// record set-up (a flag byte, then pairs of code and new code, a signed byte: -1
// removes the glyph, below it draws an outline) and a Type 3 glyph procedure. The page
// also names Helvetica and a Type 3 font with d0 and d1 procedures. The page is
// converted to PDF/A-1b and to PDF/A-2u, its content written through the rewriter, and
// the glyph procedure is rewritten once. Whatever the input, the conversion ends, and
// every output it writes opens again and its page content parses.
#include <rudadu/font/pdffont.h>
#include <rudadu/pdfacontent/pdfconvcharproccopier.h>
#include <rudadu/pdfacontent/pdfconvcontentcopier.h>

#include "pdfa_fuzzshell.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace PDF;

class CFuzzConverter : public pdfafuzz::CBareConverter {
public:
    CFuzzConverter(RUV::CAPIErrorHandler* pHandler, std::string const& records, std::string const& glyph)
        : CBareConverter(pHandler), m_records(records), m_glyph(glyph)
    {
    }

    std::unique_ptr<CConverterContentCopier> CreateContentCopier(RUV::IBasicStream<unsigned char>* pContent,
                                                                 CRect const& rect, int nRotation) override
    {
        if (!m_bSetUp) {
            m_bSetUp = true;
            SetUpRecords();
            RewriteGlyph();
        }
        return CConverter::CreateContentCopier(pContent, rect, nRotation);
    }

private:
    void SetUpRecords()
    {
        CDocument* const pDoc = GetInputDocument();
        CObjectPtr const pFonts = pDoc->GetPage(1)->GetEntry("Resources")->GetEntry("Font");
        if (!pFonts->IsDictionary() || m_records.empty())
            return;
        unsigned char const nFlags = static_cast<unsigned char>(m_records[0]);
        int nFont = 0;
        for (int i = pFonts->GetBegin(); i != pFonts->GetEnd(); i = pFonts->GetNext(i), ++nFont) {
            CFont* const pFont = CFont::Create(pDoc, pFonts->GetValue(i));
            if (!pFont)
                continue;
            CFontRef* const pRef = CreateFontRef(pFont);
            if (!pRef || pRef->m_nCount <= 0)
                continue;
            pRef->SetReencoding(true);
            for (size_t k = 1; k + 1 < m_records.size(); k += 2) {
                int const nCode = static_cast<unsigned char>(m_records[k]) % pRef->m_nCount;
                pRef->m_pReencoding[nCode] = static_cast<signed char>(m_records[k + 1]);
            }
            pRef->m_bMarkedCodes = (nFlags >> nFont) & 1;
            pRef->m_bToType0 = (nFlags >> 4) & 1;
            if (((nFlags >> 5) & 1) && !pRef->m_pWidthDelta) {
                pRef->m_pWidthDelta = static_cast<std::int32_t*>(
                    std::calloc(static_cast<size_t>(pRef->m_nCount), sizeof(std::int32_t)));
                for (int c = 0; pRef->m_pWidthDelta && c < pRef->m_nCount; ++c)
                    pRef->m_pWidthDelta[c] = (c * 37) % 400 - 200;
            }
            pRef->m_bRemoveText = nFont == 3 && ((nFlags >> 6) & 1);
        }
    }

    void RewriteGlyph()
    {
        RUV::CObjectPtr<RUV::CMemoryStream> const pIn(new RUV::CMemoryStream(
            reinterpret_cast<unsigned char const*>(m_glyph.data()), static_cast<unsigned long>(m_glyph.size())));
        RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
        CConverterCharProcCopier copier(GetInputDocument(), pIn.get(), GetOutputDocument(), this);
        copier.SetGSInherited();
        CObjectPtr const pInRes(new CDictionaryObject());
        CObjectPtr const pOutRes(new CDictionaryObject());
        CParserContext source(GetInputDocument(), pInRes);
        CGeneratorContext target(pOutRes);
        copier.CopyContent(&source, &target, pOut.get(), false);
    }

    std::string m_records;
    std::string m_glyph;
    bool m_bSetUp = false;
};

using pdfafuzz::DataStream;

std::string Document(std::string const& program, std::string const& content)
{
    std::string const descriptor = "/Type /FontDescriptor /FontName /Fz /Flags 32 /FontBBox [0 -200 1000 900] "
                                   "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80";
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 5 0 R /Contents 4 0 R >>",
        DataStream(content),
        "<< /Font << /F1 6 0 R /F2 7 0 R /F3 8 0 R /F4 11 0 R >> /ExtGState << /A << /ca 0.001 /CA 0.5 >> "
        "/B << /ca 0.5 >> >> >>",
        // 6 Helvetica, 7 TrueType, 8 Type 0, 9 descendant, 10 descriptor
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /TrueType /BaseFont /Fz /FirstChar 32 /LastChar 126 /Widths [" +
            [] {
                std::string w;
                for (int i = 32; i <= 126; ++i)
                    w += std::to_string(300 + (i * 7) % 500) + " ";
                return w;
            }() +
            "] /FontDescriptor 10 0 R >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Fz /Encoding /Identity-H /DescendantFonts [9 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Fz /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /DW 600 /W [1 [500 700] 3 10 400] /FontDescriptor 10 0 R >>",
        "<< " + descriptor + (program.empty() ? std::string() : " /FontFile2 12 0 R") + " >>",
        // 11 Type 3 font, 12 program, 13 and 14 glyph procedures
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 13 0 R /b 14 0 R >> /Encoding << /Type /Encoding /Differences [65 /a /b] >> "
        "/FirstChar 65 /LastChar 66 /Widths [500 600] /Resources << >> >>",
        DataStream(program, "/Length1 " + std::to_string(program.size())),
        DataStream("500 0 d0 1 0 0 rg 0 0 500 500 re f"),
        DataStream("600 0 0 0 600 600 d1 0 0 600 600 re f"),
    };
    return pdffuzz::MakeFile(objects, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", "");
}

void Convert(std::string const& input, TPDFCompliance compliance, std::string const& records,
             std::string const& glyph)
{
    RUV::CAPIErrorHandler handler;
    CFuzzConverter converter(&handler, records, glyph);
    converter.SetCompliance(compliance);
    CByteStreamPtr const pOut = pdfafuzz::SaveToMemory(converter, input);
    if (RUV::IsObjectAddress(pOut.get()))
        pdfafuzz::Reopen(pOut, pdfafuzz::CheckPageContentParses);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    pdffuzz::SPartInput in{data, size};
    std::string const program = in.Part();
    std::string const records = in.Part();
    std::string const glyph = in.Part();
    std::string const content = in.Rest();
    std::string const document = Document(program, content);
    pdfafuzz::NothingEscapes([&] {
        Convert(document, ePDFA1b, records, glyph);
        Convert(document, ePDFA2u, records, glyph);
    });
    return 0;
}
