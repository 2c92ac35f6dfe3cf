// Reads the bytes as the choices that build a document graph in memory (text left out:
// fonts are not copied into PDF documents yet), copies it with the driver into a new PDF
// document through its content generators and resource factories, writes the file,
// reopens it and copies it back into memory through the content extractors. Every step
// must end without a crash or a run-away; what a step refuses it reports.
#include <rudadu/pdfdoc/pdfdocdocument.h>

#include <rudadu/syntax/pdfstring.h>

#include <libdoc/docdriver.h>

#include "memdoc.h"
#include "memgen.h"

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace {

class CCounter : public RUV::IErrorContext {
public:
    int m_nReports = 0;

protected:
    RUV::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(RUV::CContextError* pError) override
    {
        ++m_nReports;
        delete pError;
    }
    void OnReport(TPDFErrorCode, va_list) override { ++m_nReports; }
    void OnAddContextInfo(RUV::CContextError*) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    MemDoc::CGraphOptions options;
    options.m_bCycles = data[0] & 1;
    options.m_bText = false;
    // Mostly content PDF can hold (every save closed); now and then a lone restore, which
    // the generator refuses.
    options.m_bBalanced = (data[0] & 0x80) == 0;
    options.m_bPageMetadata = (data[0] & 0x40) != 0;
    options.m_nMaxPages = 1 + data[0] % 3;
    options.m_nMaxDepth = 1 + (data[0] >> 2) % 3;
    options.m_nMaxOperators = 1 + data[1] % 8;
    options.m_nSharePercent = 30 + data[1] % 50;
    MemDoc::CByteChoices choices(data + 2, size - 2);
    MemDoc::CGraphBuilder builder(choices, options);
    RUV::CObjectPtr<MemDoc::CMemDocument> const pSource(new MemDoc::CMemDocument(MemDoc::eIdsLikePdf));
    builder.BuildDocument(*pSource);

    CCounter context;
    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<PDFDOC::CDocument> const pPdf =
            PDFDOC::CDocument::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), &context);
        if (!pPdf)
            return 0;
        try {
            DOC::CDriver driver(&context);
            driver.CopyDocument(*pSource, *pPdf);
        } catch (RUV::CContextError const&) {
            // A refused operator or resource ends the copy; the file is still finished.
        }
        pPdf->Close();
    }
    std::string const bytes = MemDoc::ReadStream(pOutput.get());
    RUV::CObjectPtr<RUV::CMemoryStream> const pInput(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    try {
        RUV::CObjectPtr<PDFDOC::CDocument> const pReopened =
            PDFDOC::CDocument::Open(pInput.get(), PDF::CTextString(), &context, false);
        if (!pReopened)
            return 0;
        RUV::CObjectPtr<MemDoc::CMemDocument> const pBack(new MemDoc::CMemDocument(MemDoc::eIdsLikePdf));
        DOC::CDriver driver(&context);
        driver.CopyDocument(*pReopened, *pBack);
    } catch (RUV::CContextError const&) {
    }
    return 0;
}
