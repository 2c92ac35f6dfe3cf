// Validation inside a conversion: the converter's validator, which registers embedded
// files, DoValidate, which keeps the findings that steer the rules, and the
// post-analysis of a written output.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <memory>
#include <strings.h>

namespace PDF {

namespace {

// "application/pdf" in any case.
bool IsPdfSubtype(CObjectPtr const& pStream)
{
    CObjectPtr const pSubtype = RUV::IsObjectAddress(pStream.get()) ? pStream->GetEntry("Subtype") : CObjectPtr();
    if (!RUV::IsObjectAddress(pSubtype.get()) || !pSubtype->IsName())
        return false;
    char const* const szName = pSubtype->GetName();
    return szName && strcasecmp(szName, "application/pdf") == 0;
}

// The extension after the last "." of the name, in its 8-bit form, is "pdf" in any case.
bool HasPdfExtension(CTextString const& fileName)
{
    char const* const szName = fileName.GetLocal();
    if (!szName)
        return false;
    char const* const szDot = std::strrchr(szName, '.');
    return szDot && strcasecmp(szDot + 1, "pdf") == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// The converter's validator

CConverterValidator::CConverterValidator(CConverter* pConverter, CDocument* pDocument)
    : CValidator(pDocument), m_pConverter(pConverter)
{
}

CConverterValidator::~CConverterValidator() = default;

bool CConverterValidator::OnEmbeddedFileStream(CObjectPtr const& pStream, CTextString const& fileName)
{
    if (!m_pConverter)
        return false;
    int const nKey = RUV::IsObjectAddress(pStream.get()) ? pStream->GetObjNumber() : 0;
    if (m_pConverter->m_mapEFRefs.Get(nKey))
        return false;
    bool const bPdf = IsPdfSubtype(pStream) || HasPdfExtension(fileName);
    auto pRef = std::make_unique<CEFRef>(pStream, fileName.GetUnicode(), bPdf);
    m_pConverter->m_mapEFRefs.Set(nKey, pRef.release());
    return true;
}

// ---------------------------------------------------------------------------
// The converter's side

bool CConverter::DoValidate(CValidator* pValidator)
{
    if (!pValidator)
        return false;
    CFile* const pFile = GetInputFile();
    CFileNameGuard const name(m_strInputName, pFile ? pFile->GetInputStream().get() : nullptr,
                              m_szDefaultInputName, pFile);
    bool const bValidated = pValidator->Validate();
    if (bValidated) {
        pValidator->GetObjFlags(m_aObjFlags);
        pValidator->GetFontProps(m_mapFontProps);
        pValidator->GetStructTypes(m_mapStructTypes);
        m_bNestingExceeded = pValidator->GetGStateOverflow();
    }
    return bValidated;
}

bool CConverter::DoPostAnalyze(TByteStream* pStream)
{
    CDocument* const pOutputDocument = GetOutputDocument();
    CFileNameGuard const name(m_strOutputName, pStream, m_szDefaultOutputName,
                              pOutputDocument ? pOutputDocument->GetFile() : nullptr);
    RUV::CIndentOutput const indent(RUV::IErrorContext::GetErrorHandler(GetErrorContext()));
    CDocument document(GetErrorContext());
    if (document.GetFile()) {
        RUV::CStringAdapter<unsigned short, char> const szName(m_strOutputName.data());
        document.GetFile()->SetFileName(m_strOutputName.empty() ? nullptr : szName.data());
    }
    bool bResult = false;
    try {
        CValidator validator(&document);
        validator.SetReportDetails(m_bReportDetails);
        validator.SetReportSummary(m_bReportSummary);
        if (pStream && validator.Open(pStream, CTextString(), m_compliance.GetCompliance()) &&
            validator.Validate())
            bResult = validator.IsConforming();
        validator.Close();
    } catch (RUV::CError* pError) {
        if (pError != RUV::CError::GetMemoryAllocateError())
            delete pError;
        bResult = false;
    }
    document.Close();
    return bResult;
}

} // namespace PDF
