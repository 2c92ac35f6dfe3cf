// Findings: how they are made, the validator's context information, the error observer
// that classifies, counts, records and stops, the issue categories and the reports.
#include <rudadu/pdfa/pdfvalidator.h>

#include "pdfa/pdfvalidator_internal.h"

#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruvlog.h>

#include <cstdint>

namespace PDF {

namespace {

// Ends the run: ErrorCallback throws this code and exempts it from requesting a further stop. Like
// the next two codes, it gets no default category, so a verdict about the whole run doesn't add an
// issue category of its own.
constexpr TPDFErrorCode c_errStopped = 0x80410601;
constexpr TPDFErrorCode c_errNotConforming = 0x83410612;
constexpr TPDFErrorCode c_errNoCompliance = 0x83410546;
// Bit 31 and bit 15 (0x8000) are both clear here and in the summary codes, so ErrorCallback would
// count a report line neither as an error nor as a warning.
constexpr TPDFErrorCode c_errDetailLine = 0x06420001;
// Base of a run of codes, one per category bit: the bit index is added to it, so bits 0 to 18 give
// 0x06420101 to 0x06420113.
constexpr TPDFErrorCode c_errSummaryFirst = 0x06420101;

// The group of a code: bits 16 to 30.
constexpr unsigned GroupOf(TPDFErrorCode code) noexcept
{
    // The mask drops bit 31, the error bit, so an error and a warning of the same group compare
    // equal: 0x83410612 >> 16 is 0x8341, which becomes 0x0341.
    return (code >> 16) & 0x7FFFu;
}

// Both ends are inclusive, and a single code is written as a range with equal ends. The full code
// is compared, bit 31 included, so the error and warning forms of a code need separate entries.
struct CCodeRange {
    TPDFErrorCode m_first;
    TPDFErrorCode m_last;
    TPdfIssueCategory m_category;
};

// The default categories, first match wins.
constexpr CCodeRange c_aDefaultCategories[] = {
    {0x00418114, 0x00418114, eIssueFormat},
    {0x00418309, 0x00418309, eIssueFormat},
    {0x0041810D, 0x0041810D, eIssueFormat},
    {0x0341851A, 0x0341851B, eIssueFormat},
    {0x0341851D, 0x03418526, eIssueFormat},
    {0x03418533, 0x03418533, eIssueFormat},
    {0x0341852C, 0x0341852C, eIssueMetadata},
    {0x0341852F, 0x0341852F, eIssueMetadata},
    {0x0341853F, 0x0341853F, eIssueMetadata},
    {0x0341852A, 0x0341852A, eIssueFont},
    {0x03418616, 0x03418616, eIssueExternal},
    {0x0342C884, 0x0342C884, eIssueMetadata},
    {0x0342C889, 0x0342C889, eIssueMetadata},
    {0x80410101, 0x80410101, eIssueFormat},
    {0x80410104, 0x80410104, eIssueFormat},
    {0x80410108, 0x80410108, eIssueFormat},
    {0x8041010A, 0x8041010B, eIssueFormat},
    {0x8041010E, 0x8041010F, eIssueFormat},
    {0x80410112, 0x80410112, eIssueEncryption},
    {0x80410119, 0x80410119, eIssueEncryption},
    {0x8041011B, 0x8041011B, eIssueEncryption},
    {0x8041011C, 0x8041011D, eIssueEncryption},
    {0x80410218, 0x80410218, eIssueFormat},
    {0x80410301, 0x80410304, eIssueFormat},
    {0x80410306, 0x80410308, eIssueFormat},
    {0x8041080E, 0x8041080E, eIssueFormat},
    {0x8341052B, 0x8341052B, eIssueMetadata},
    {0x8341052E, 0x8341052E, eIssueMetadata},
    {0x8341053D, 0x8341053E, eIssueMetadata},
    {0x8342052E, 0x8342052E, eIssueMetadata},
    {0x8342053E, 0x8342053E, eIssueMetadata},
};

// Stream defects whose object the converter re-encodes.
bool IsStreamDefect(TPDFErrorCode code) noexcept
{
    // Takes the whole group whatever the severity, since GroupOf ignores bit 31. The tests below
    // match exact codes.
    if (GroupOf(code) == 0x0A11)
        return true;
    if (code >= 0x80300002 && code <= 0x80300008)
        return true;
    switch (code) {
    case 0x80300019:
    case 0x8030001A:
    case 0x8041061A:
    case 0x8041061B:
    case 0x00418613:
    case 0x00418614:
    case 0x00418615:
    case 0x00418616:
    case 0x00418617:
    case 0x00418619:
    case 0x0041861B:
    case 0x0041862E:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Making findings

char const CValidatorErrors::g_szIssueCategory[] = "PdfIssueCat";
char const CValidatorErrors::g_szContextDesc[] = "ContextDesc";

// The error is allocated with new and returned as a raw pointer, so the caller owns it until it
// hands it on, for instance to ErrorCallback, which records or deletes it.
RUV::CContextError* CValidatorErrors::Create(TPDFErrorCode code, TPdfIssueCategory category)
{
    return SetIssueCategory(new RUV::CError(code), category);
}

RUV::CContextError* CValidatorErrors::Create(TPDFErrorCode code, TPdfIssueCategory category, char const* szName,
                                             char const* szValue)
{
    auto* pError = new RUV::CError(code);
    pError->GetProperties().Add(szName, szValue);
    return SetIssueCategory(pError, category);
}

RUV::CContextError* CValidatorErrors::Create(TPDFErrorCode code, TPdfIssueCategory category, char const* szName,
                                             unsigned short const* szValue)
{
    auto* pError = new RUV::CError(code);
    pError->GetProperties().Add(szName, szValue);
    return SetIssueCategory(pError, category);
}

// Stores the category as an integer property on the error itself, which is where GetIssueCategory
// reads it back. Null passes through, so calls can be chained without a check.
RUV::CContextError* CValidatorErrors::SetIssueCategory(RUV::CContextError* pError, TPdfIssueCategory category)
{
    if (pError)
        pError->GetProperties().Add(g_szIssueCategory, static_cast<int>(category));
    return pError;
}

RUV::CContextError* CValidatorErrors::SetContext(RUV::CContextError* pError, unsigned short const* szContext)
{
    if (pError)
        pError->GetProperties().Add(g_szContextDesc, szContext);
    return pError;
}

// Returns 0 both for a null error and for one without the property. ErrorCallback takes 0 to mean
// that no category was assigned and then looks for a default.
std::uint32_t CValidatorErrors::GetIssueCategory(RUV::CContextError const* pError)
{
    RUV::CErrorProperty const* pProperty = pError ? pError->GetProperties().Get(g_szIssueCategory) : nullptr;
    return pProperty ? static_cast<std::uint32_t>(pProperty->GetInteger()) : 0;
}

// A missing error, property or string yields the shared g_szNull instead of a null pointer.
unsigned short const* CValidatorErrors::GetContext(RUV::CContextError const* pError)
{
    RUV::CErrorProperty const* pProperty = pError ? pError->GetProperties().Get(g_szContextDesc) : nullptr;
    unsigned short const* szText = pProperty ? pProperty->GetString() : nullptr;
    return szText ? szText : RUV::CErrorProperty::g_szNull;
}

// ---------------------------------------------------------------------------------------
// The validator's context information and categories

void CValidator::OnAddContextInfo(RUV::CContextError* pError)
{
    if (!pError)
        return;
    RUV::CErrorProperties& properties = pError->GetProperties();
    // Number 0 means there is no current object, so the property is left out rather than added as
    // 0.
    if (m_nObjNo != 0)
        properties.Add(CError::g_szObjNo, m_nObjNo);
    // The page counter stands for the page being checked only while a page is visited.
    if (m_bInPage && m_nPageNo != 0)
        properties.Add(RUV::CError::g_szPageNo, m_nPageNo);
    if (m_pChainTop)
        properties.Add(CValidatorErrors::g_szContextDesc, m_pChainTop->GetDescription());
}

// Reduces the collected bits to the 19 that the summary can report. Bits 0 to 18 pass unchanged,
// two higher bits are folded into categories of that range, and the remaining high bits are
// dropped. For example, 0x100004 gives 0x4 combined with eIssuePdf.
std::uint32_t CValidator::GetCategories() const noexcept
{
    std::uint32_t nResult = 0;
    for (int i = 0; i < 32; ++i) {
        std::uint32_t const nBit = 1u << i;
        if ((m_nIssueCategories & nBit) == 0)
            continue;
        if (i <= 18)
            nResult |= nBit;
        else if (nBit == eIssueEmbeddedFile)
            nResult |= eIssueExternal;
        else if (nBit == 0x100000u)
            nResult |= eIssuePdf;
    }
    return nResult;
}

void CValidator::WriteDetailReport()
{
    // Sorting comes first because the loop reads the records by position; the lines then come out
    // by order index.
    m_observer.Sort(CErrorRecorder::eOrderIndex);
    static unsigned short const s_szEmpty[] = {0};
    for (int i = 0; i < m_observer.GetCount(); ++i) {
        CErrorRecorder::CError const* pRecord = m_observer.GetError(i);
        if (!pRecord)
            continue;
        // File and message may be null in a record; the static empty string takes their place so
        // that Report gets a string for both.
        unsigned short const* szFile = pRecord->m_szFile ? pRecord->m_szFile : s_szEmpty;
        unsigned short const* szMessage = pRecord->m_szMessage ? pRecord->m_szMessage : s_szEmpty;
        Report(c_errDetailLine, szFile, pRecord->m_nPage, pRecord->m_nObjNo, static_cast<unsigned>(pRecord->m_code),
               szMessage, pRecord->m_nCount);
    }
}

void CValidator::WriteSummaryReport()
{
    std::uint32_t const nCategories = GetCategories();
    // The bound must match the highest bit GetCategories passes through. Bit 3, for example, is
    // reported as 0x06420104.
    for (int i = 0; i <= 18; ++i)
        if ((nCategories & (1u << i)) != 0)
            Report(c_errSummaryFirst + static_cast<TPDFErrorCode>(i));
}

// ---------------------------------------------------------------------------------------
// The error observer

CValidatorErrorObserver::CValidatorErrorObserver(CValidator* pValidator)
    : CErrorRecorder(pValidator ? RUV::IErrorContext::GetErrorHandler(pValidator) : nullptr), m_pValidator(pValidator)
{
}

CValidatorErrorObserver::~CValidatorErrorObserver() = default;

// Tries the table first, then the group, so a table entry overrides the group rule. Codes matched
// by neither end up in eIssuePdf.
TPdfIssueCategory CValidatorErrorObserver::GetDefaultCategory(TPDFErrorCode code) noexcept
{
    for (CCodeRange const& range : c_aDefaultCategories)
        if (code >= range.m_first && code <= range.m_last)
            return range.m_category;
    unsigned const nGroup = GroupOf(code);
    if (nGroup == 0x0A08 || nGroup == 0x0A09)
        return eIssueMetadata;
    return eIssuePdf;
}

// Takes over the error: past the null check it is either passed to the recorder or deleted, so the
// caller must not use it afterwards. Counting and recording are decided separately, so a finding
// can affect the verdict without being recorded.
void CValidatorErrorObserver::ErrorCallback(RUV::CContextError* pError)
{
    if (!pError)
        return;
    CValidator* const pV = m_pValidator;
    TPDFErrorCode const code = pError->GetCode();
    bool bStop = false;
    // Bit 31 marks an error, hence the signed test. Bit 15 marks a warning, which counts only when
    // Start found a PDF/A compliance: 0x00418310 then counts, while 0x06420001 doesn't.
    bool const bError = static_cast<std::int32_t>(code) < 0;
    bool const bCounts = bError || ((code & 0x8000u) != 0 && m_bCountWarnings);
    if (bCounts && pV) {
        pV->m_bFindingSeen = true;
        // Group 0x0342 counts as seen and still gets a category, but it neither clears conformance
        // nor stops the run. 0x8342052E, for example, only adds eIssueMetadata.
        if (GroupOf(code) != 0x0342) {
            bStop = pV->m_bValidating && pV->m_bStopOnError && code != c_errStopped;
            pV->m_bConforming = false;
        }
        std::uint32_t nCategory = CValidatorErrors::GetIssueCategory(pError);
        // The exemption holds only while the error carries no category; one of these codes created
        // with a category is merged like other findings.
        bool const bUncategorised =
            nCategory == 0 && (code == c_errStopped || code == c_errNotConforming || code == c_errNoCompliance);
        if (!bUncategorised) {
            if (nCategory == 0) {
                nCategory = GetDefaultCategory(code);
                // Written back to the error before it is handed on below, so the recorder receives
                // it with its category.
                CValidatorErrors::SetIssueCategory(pError, static_cast<TPdfIssueCategory>(nCategory));
            }
            pV->m_nIssueCategories |= nCategory;
            switch (code) {
            case 0x00418310:
                ApplyHintRule(pV->m_nPartUpgradeHint);
                if (pV->m_bInStructTree)
                    pV->m_nTaggingFlags |= 2;
                break;
            case 0x00418313:
                if (pV->m_bInStructTree)
                    pV->m_nTaggingFlags |= 2;
                break;
            case 0x00418314:
            case 0x0041831F:
                if (pV->m_bNumberLimits)
                    ApplyHintRule(pV->m_nPartUpgradeHint);
                break;
            case 0x00418318:
            case 0x8041031D:
            case 0x80410511:
                pV->m_bGStateOverflow = true;
                break;
            default:
                break;
            }
        }
        // Marks the object so that the conversion can find it later. A finding without a positive
        // object number can't be tied to an object and is skipped.
        if (pV->m_bPrepareToConvert && IsStreamDefect(code)) {
            RUV::CErrorProperty const* pObjNo = pError->GetProperties().Get(PDF::CError::g_szObjNo);
            int const nObjNo = pObjNo ? pObjNo->GetInteger() : 0;
            if (nObjNo > 0)
                pV->AddObjFlag(nObjNo, CValidator::eObjFlagDefectiveStream);
        }
    }
    // The mask picks severities by bit: 0x80008000 lets errors and warnings through, while 0 lets
    // nothing through.
    if (pV && pV->m_bRecordFindings && (code & m_nRecordingMask) != 0)
        CErrorRecorder::ErrorCallback(pError);
    else
        delete pError;
    // Thrown last, so the finding that causes the stop is already counted and recorded. The
    // exception is a pointer to a heap object, so a handler must catch it by pointer.
    if (bStop)
        throw new RUV::CError(c_errStopped);
}

void CValidatorErrorObserver::OnNewError(CError* pRecord)
{
    if (m_pValidator && pRecord)
        m_pValidator->OnNewValidationError(*pRecord);
}

// May be called again while started: the handler's level is saved only the first time, so Stop
// restores the original one, while the mask and levels are recomputed on each call.
bool CValidatorErrorObserver::Start()
{
    RUV::CErrorHandler* const pHandler = GetHandler();
    if (!IsStarted()) {
        CErrorRecorder::Start();
        int nSaved = 0;
        // Translates the handler's threshold into the level number that Stop later casts back to
        // TReportingLevel. An unknown threshold is logged and saved as 1; without a usable handler
        // the value stays 0.
        if (RUV::IsObjectAddress(pHandler)) {
            std::uint32_t const nThreshold = pHandler->GetReportingThreshold();
            if (nThreshold == 0x80000000u)
                nSaved = 1;
            else if (nThreshold == 0x8000u)
                nSaved = 2;
            else if (nThreshold == 0)
                nSaved = 3;
            else if (nThreshold == 0xF0000000u)
                nSaved = 0;
            else {
                unsigned const nValue = nThreshold;
                RUV_LOG_ERROR("Unexpected reporting threshold 0x{:08X}.", nValue);
                nSaved = 1;
            }
        }
        m_nSavedReportingLevel = nSaved;
    }
    bool const bPDFA = m_pValidator && m_pValidator->GetCompliance().IsPDFA();
    m_bCountWarnings = bPDFA;
    // A negative m_nReportingLevel selects the default. With -1 and PDF/A the level is 2, the mask
    // 0x80008000, and the handler is set to report warnings.
    m_nEffectiveLevel = m_nReportingLevel >= 0 ? m_nReportingLevel : (bPDFA ? 2 : 1);
    switch (m_nEffectiveLevel) {
    case 0:
        m_nRecordingMask = 0;
        break;
    case 1:
        m_nRecordingMask = 0x80000000u;
        break;
    case 2:
        m_nRecordingMask = 0x80008000u;
        break;
    default:
        m_nRecordingMask = 0xFFFFFFFFu;
        break;
    }
    if (RUV::IsObjectAddress(pHandler)) {
        RUV::CErrorHandler::TReportingLevel level;
        // For PDF/A the handler is kept at warnings or above even when level 0 or 1 records fewer,
        // because warnings count towards the verdict there. Otherwise the lowest setting is
        // errors, even at level 0, where nothing is recorded.
        if (bPDFA)
            level = m_nEffectiveLevel >= 3 ? RUV::CErrorHandler::eReportAll : RUV::CErrorHandler::eReportWarnings;
        else if (m_nEffectiveLevel >= 3)
            level = RUV::CErrorHandler::eReportAll;
        else if (m_nEffectiveLevel == 2)
            level = RUV::CErrorHandler::eReportWarnings;
        else
            level = RUV::CErrorHandler::eReportErrors;
        pHandler->SetReportingLevel(level);
    }
    return true;
}

// Undoes Start by giving the handler its saved level back. Without a preceding Start it returns
// early, so the handler's level isn't overwritten with a value that was not saved.
void CValidatorErrorObserver::Stop()
{
    if (!IsStarted())
        return;
    CErrorRecorder::Stop();
    RUV::CErrorHandler* const pHandler = GetHandler();
    if (RUV::IsObjectAddress(pHandler) && m_nSavedReportingLevel >= 0 && m_nSavedReportingLevel <= 3)
        pHandler->SetReportingLevel(static_cast<RUV::CErrorHandler::TReportingLevel>(m_nSavedReportingLevel));
}

} // namespace PDF
