// The merged PDF of the creator: a copy of a PDF made by the FDF/XFDF merger into a
// creator of its own, written to a temporary file. It lives with the FDF code, which
// sits above the creator.
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/fdf/fdffile.h>

#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruvfilestream.h>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errFdfFile = 0x80410813u;
constexpr TPDFErrorCode c_errOpen = 0x80410101u;
constexpr TPDFErrorCode c_errCreate = 0x80410102u;
constexpr TPDFErrorCode c_errUnknown = 0x8030FFFFu;

} // namespace

CByteStreamPtr CCreator::GetMergedPdf(TByteStream* pStream, RUV::CObjectArray<TByteStream*> const& fdf,
                                      CTextString const& password)
{
    // The file only as an error context: a document made over a CFile would take it over.
    RUV::IErrorContext* const pContext = GetFile();
    RUV::CObjectArray<FDF::CFile*> files;
    for (int i = 0; i < fdf.size(); ++i) {
        RUV::CObjectPtr<FDF::CFile> const pFdf = FDF::CFile::OpenFdf(fdf[i], pContext, false);
        if (!RUV::IsObjectAddress(pFdf.get())) {
            RUV_LOG_ERROR("Unable to open FDF/XFDF file provided by the stream.");
            RUV::IErrorContext::ReportError(pContext, new CError(c_errFdfFile, 0));
            return CByteStreamPtr();
        }
        files.Add(pFdf.get());
    }

    try {
        // Declared in this order so that the merger goes first, then the documents.
        CDocument source(pContext);
        CCreator target(pContext);
        FDF::CMerger merger(&source, &target, files);
        if (!merger.Open(pStream, password)) {
            RUV_LOG_ERROR("Unable to open source file provided by the stream.");
            RUV::IErrorContext::ReportError(pContext, new CError(c_errOpen, 0));
            return CByteStreamPtr();
        }
        RUV::CObjectPtr<RUV::CTempFileStream> const pTemp(new RUV::CTempFileStream());
        bool const bMade = pTemp->GetTempName()[0] != 0;
        if (!bMade || !merger.SaveAs(pTemp.get(), nullptr)) {
            RUV_LOG_ERROR("Unable to merge source and FDF/XFDF file.");
            RUV::IErrorContext::ReportError(pContext, new CError(c_errCreate, 0));
            merger.Close();
            return CByteStreamPtr();
        }
        merger.Close();
        if (!pTemp->Reset()) {
            RUV_LOG_ERROR("Unable to merge source and FDF/XFDF file.");
            RUV::IErrorContext::ReportError(pContext, new CError(c_errCreate, 0));
            return CByteStreamPtr();
        }
        return CByteStreamPtr(pTemp.get());
    } catch (RUV::CContextError const& error) {
        RUV_LOG_ERROR("Unable to merge source and FDF/XFDF file.");
        RUV::IError* const pClone = error.Clone();
        auto* const pContextClone = dynamic_cast<RUV::CContextError*>(pClone);
        if (pContextClone) {
            RUV::IErrorContext::ReportError(pContext, pContextClone);
        } else {
            delete pClone;
            RUV::IErrorContext::ReportError(pContext, new CError(c_errUnknown, 0));
        }
    } catch (...) {
        RUV::IErrorContext::ReportError(pContext, new CError(c_errUnknown, 0));
    }
    return CByteStreamPtr();
}

} // namespace PDF
