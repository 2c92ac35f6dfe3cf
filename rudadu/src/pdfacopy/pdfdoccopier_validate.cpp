// Validation inside a conversion: the converter's validator, which registers embedded
// files, DoValidate, which keeps the findings that steer the rules, and the
// post-analysis of a written output.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

namespace PDF {

namespace {

// The top bit is set, so read as a signed number this code is negative and would pass the error
// test in KeepBlockingFinding. That loop therefore skips it by value, leaving room for a finding
// that gives a reason.
constexpr TPDFErrorCode c_errNotConforming = 0x83410612u;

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
    // The last dot decides: "a.b.PDF" matches, while "a.pdf.zip", "a." and a bare "pdf" do not.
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

// Returns true only when this call added an entry. The first registration of an object number
// wins: a later call with the same number returns false and leaves the entry as it is, even under
// another file name.
bool CConverterValidator::OnEmbeddedFileStream(CObjectPtr const& pStream, CTextString const& fileName)
{
    if (!m_pConverter)
        return false;
    int const nKey = RUV::IsObjectAddress(pStream.get()) ? pStream->GetObjNumber() : 0;
    if (m_pConverter->m_mapEFRefs.Get(nKey))
        return false;
    // Either sign is enough, so a stream with another Subtype still counts as PDF when its file is
    // named "x.PDF".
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
    // Both guards last until the function returns, so they cover the validation and the reading of
    // its results.
    CInstalledFontFileCache::CScope const fonts(*m_pInstalledFontFiles);
    CFileNameGuard const name(m_strInputName, pFile ? pFile->GetInputStream().get() : nullptr,
                              m_szDefaultInputName, pFile);
    bool const bValidated = pValidator->Validate();
    if (bValidated) {
        // Taken over only after a completed validation; otherwise these four members keep what
        // they held before the call.
        pValidator->GetObjFlags(m_aObjFlags);
        pValidator->GetFontProps(m_mapFontProps);
        pValidator->GetStructTypes(m_mapStructTypes);
        m_bNestingExceeded = pValidator->GetGStateOverflow();
    }
    // True means that the validation ran, not that the input conforms; DoPostAnalyze asks
    // IsConforming for that.
    return bValidated;
}

void CConverter::KeepBlockingFinding(CErrorRecorder const& findings)
{
    // The first finding in the order found that counts against conformance: an error, or
    // a warning of the PDF/A areas other than the observations.
    CErrorRecorder::CError const* pFirst = nullptr;
    // The records need not be in the order found: the lowest m_nIndex decides, not the position in
    // the list.
    for (int i = 0; i < findings.GetCount(); ++i) {
        CErrorRecorder::CError const* const p = findings.GetError(i);
        if (!p || !p->m_szMessage || p->m_code == c_errNotConforming)
            continue;
        bool const bError = static_cast<std::int32_t>(p->m_code) < 0;
        // For example, 0x03418001 counts as a warning, 0x03428001 is an observation and is passed
        // over, and 0x83428001 counts all the same because its top bit makes it an error.
        bool const bWarning = (p->m_code & 0x8000u) != 0 && ((p->m_code >> 16) & 0x7FFFu) != 0x0342u;
        if ((bError || bWarning) && (!pFirst || p->m_nIndex < pFirst->m_nIndex))
            pFirst = p;
    }
    if (!pFirst)
        return;
    m_postAnalysisFinding = pFirst->m_szMessage;
    // Object 12 on page 3 gives " (object 12, page 3)", page 3 alone " (page 3)"; with neither
    // number the message stays bare.
    std::string where;
    if (pFirst->m_nObjNo > 0)
        where = "object " + std::to_string(pFirst->m_nObjNo);
    if (pFirst->m_nPage > 0)
        where += (where.empty() ? "page " : ", page ") + std::to_string(pFirst->m_nPage);
    if (!where.empty()) {
        where = " (" + where + ")";
        for (char c : where)
            m_postAnalysisFinding += static_cast<unsigned short>(static_cast<unsigned char>(c));
    }
}

bool CConverter::DoPostAnalyze(TByteStream* pStream)
{
    // KeepBlockingFinding writes only when it finds something, so without this the text of an
    // earlier run would remain.
    m_postAnalysisFinding.Clear();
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
        // The records tell a failure's reason.
        validator.SetRecordFindings(true);
        // A null stream or a failed Open skips Validate and leaves the result false.
        if (pStream && validator.Open(pStream, CTextString(), m_compliance.GetCompliance()) &&
            validator.Validate())
            bResult = validator.IsConforming();
        // Read while the validator, which hands out these records, is still open.
        if (!bResult)
            KeepBlockingFinding(validator.GetObserver());
        validator.Close();
    } catch (RUV::CError* pError) {
        // Errors are thrown as pointers and deleted by the catcher, except the memory error, which
        // is one shared object.
        if (pError != RUV::CError::GetMemoryAllocateError())
            delete pError;
        // Close can throw after the result was already set to true.
        bResult = false;
    }
    // The validator lived inside the try block, so it is gone before the document it points to is
    // closed, on both paths.
    document.Close();
    return bResult;
}

} // namespace PDF
