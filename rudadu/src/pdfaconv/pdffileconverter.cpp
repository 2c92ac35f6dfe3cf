// The file converter: the whole run of one file with its printed lines and result
// codes, and the settling of embedded files by nested runs.
#include <rudadu/pdfaconv/pdffileconverter.h>

#include "pdfacopy/pdfdoccopier_internal.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include <cstdio>
#include <memory>
#include <string>

namespace PDF {

namespace {

using CEvents = CConversionEvents;

// Three families by use: c_msg codes are printed lines, c_err codes are wrapped in a CError and
// reported or thrown, c_ev codes go with conversion events.
constexpr TPDFErrorCode c_msgOpening = 0x06430001u;
constexpr TPDFErrorCode c_msgCannotOpen = 0x06430002u;
constexpr TPDFErrorCode c_msgAnalyzing = 0x06430003u;
constexpr TPDFErrorCode c_msgCannotCreate = 0x06430004u;
constexpr TPDFErrorCode c_msgCopyOnly = 0x06430005u;
constexpr TPDFErrorCode c_msgRestart = 0x06430006u;
constexpr TPDFErrorCode c_msgAbort = 0x06430007u;
constexpr TPDFErrorCode c_msgAbortCorrupt = 0x06430008u;
constexpr TPDFErrorCode c_msgDowngraded = 0x06430009u;
constexpr TPDFErrorCode c_msgProcessingEF = 0x0643000Du;
constexpr TPDFErrorCode c_msgEvents = 0x0643000Fu;
constexpr TPDFErrorCode c_msgPostAnalysis = 0x06430010u;
constexpr TPDFErrorCode c_msgPostAnalysisOk = 0x06430011u;
constexpr TPDFErrorCode c_msgPostAnalysisFailed = 0x06430012u;
constexpr TPDFErrorCode c_msgConverted = 0x06430015u;
constexpr TPDFErrorCode c_msgConversionErrors = 0x06430016u;
constexpr TPDFErrorCode c_errCreate = 0x80410102u;
constexpr TPDFErrorCode c_errStopped = 0x80410625u;
constexpr TPDFErrorCode c_errConversion = 0x83410540u;
constexpr TPDFErrorCode c_errPostAnalysis = 0x83410541u;
constexpr TPDFErrorCode c_errCompliance = 0x83410546u;
constexpr TPDFErrorCode c_errNotConforming = 0x83410612u;
constexpr TPDFErrorCode c_evCopied = 0x06431000u;
constexpr TPDFErrorCode c_evConverted = 0x06431001u;
constexpr TPDFErrorCode c_evNotConverted = 0x06431101u;

// The summary bits and their lines, in the order they are printed.
struct SSummaryLine {
    // Tested against both m_nSummary and m_nErrorCategories, which share one numbering of bits.
    std::uint32_t nBit;
    TPDFErrorCode code;
};
// A bit without a row prints no line of its own, yet it still counts when __Convert compares
// m_nSummary with m_nErrorCategories. With m_nSummary 0x100, for instance, ReportSummary prints
// the heading alone.
constexpr SSummaryLine c_aSummary[] = {
    {0x4, 0x06430102u},    {0x8, 0x06430103u},    {0x10, 0x06430104u},   {0x20, 0x06430105u},
    {0x40, 0x06430106u},   {0x80, 0x06430107u},   {0x200, 0x06430108u},  {0x1000, 0x06430109u},
    {0x4000, 0x0643010Au}, {0x8000, 0x0643010Bu}, {0x10000, 0x0643010Cu},
};

unsigned short const c_szEmpty[] = {0};

// Clears the handler's last code.
struct CLastCode : RUV::CErrorHandler {
    // The inherited member is named through the derived class, which gives a member pointer that
    // works on any CErrorHandler. No object of type CLastCode is ever made.
    static void Reset(RUV::CErrorHandler* pHandler) noexcept
    {
        if (RUV::IsObjectAddress(pHandler))
            pHandler->*(&CLastCode::m_lastCode) = 0;
    }
};

std::string Utf8(unsigned short const* sz)
{
    // A std::string must not be built from a null pointer, so both a null argument and a null
    // conversion result become an empty string.
    if (!sz)
        return std::string();
    RUV::CStringAdapter<unsigned short, char> const text(sz);
    return text.data() ? std::string(text.data()) : std::string();
}

RUV::CBasicString<unsigned short> DisplayName(TPDFCompliance compliance)
{
    RUV::CBasicString<unsigned short> text;
    CCompliance(compliance).GetDisplayName(text, false);
    return text;
}

// The invoice kinds whose XML would clash with the file name.
bool ClashesWithInvoice(TInvoice invoice, RUV::CBasicString<unsigned short> const& name)
{
    // The compare is exact, upper and lower case included. Invoice bit 0x8 clashes with
    // "zugferd-invoice.xml" but not with "ZUGFeRD-invoice.xml", which belongs to bits 0x1 to 0x4.
    std::string const text = Utf8(name.data());
    if ((invoice & 0x7u) != 0 && text == "ZUGFeRD-invoice.xml")
        return true;
    if ((invoice & 0xF8u) != 0 && text == "zugferd-invoice.xml")
        return true;
    if ((invoice & 0x7FF00u) != 0 && (text == "factur-x.xml" || text == "xrechnung.xml"))
        return true;
    return false;
}

// Every font of the input of a known kind that is no descendant has an embedded program.
bool AllFontsEmbedded(CDocument* pDocument)
{
    // One font without a program settles the answer; an input without fonts counts as fully
    // embedded.
    for (CFont* const pFont : CFont::GetDocumentFonts(pDocument)) {
        if (!pFont || pFont->IsDescendant() || (pFont->m_nValidationFlags & 0x200u) != 0)
            continue;
        // A Type 3 font draws its glyphs with content streams of the PDF itself, so it has no font
        // program to look for.
        if (pFont->GetType() == CFont::eType3)
            continue;
        if (!pFont->GetFontDescriptor() || !pFont->GetFontFile())
            return false;
    }
    return true;
}

// Copies the whole input into the output, both from their starts.
bool CopyStream(TByteStream* pInput, TByteStream* pOutput)
{
    // Both streams are rewound first, because the input has already been read by the validation
    // when __Convert comes here.
    if (!pInput || !pOutput || !pInput->Reset() || !pOutput->Reset())
        return false;
    unsigned char buffer[65536];
    for (;;) {
        // A negative count is a read error and 0 is the end of the data. An error midway leaves
        // what was written so far in the output; the caller has to treat it as not created.
        std::int64_t const nRead = pInput->Read2(buffer, sizeof buffer);
        if (nRead < 0)
            return false;
        if (nRead == 0)
            break;
        if (!pOutput->WriteAll(buffer, static_cast<std::uint64_t>(nRead)))
            return false;
    }
    return true;
}

} // namespace

CFileConverter::CFileConverter(RUV::CAPIErrorHandler* pHandler) : CConverter(pHandler)
{
    m_bUseDefaultProfiles = true;
}

CFileConverter::~CFileConverter() = default;

RUV::CAPIErrorHandler* CFileConverter::GetHandler() const
{
    // Null when the error context is not a CAPIErrorHandler, so a caller that dereferences the
    // result must test it first.
    return dynamic_cast<RUV::CAPIErrorHandler*>(GetErrorContext());
}

void CFileConverter::OnConversionEvent(CConversionEvents::CEvent const& event)
{
    PrintConversionEvent(event);
}

void CFileConverter::GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>& text)
{
    static unsigned short const szConverted[] = {'C', 'o', 'n', 'v', 'e', 'r', 't', 'e', 'd', ' ', 't', 'o', ' ', 0};
    text = szConverted;
    m_compliance.GetDisplayName(text, true);
    // A run without summary bits leaves the text at the single "Converted to" line, without a
    // colon.
    if (m_nSummary == 0)
        return;
    static unsigned short const szColon[] = {':', '\n', 0};
    text += RUV::CBasicString<unsigned short>(szColon);
    // Lines follow the table, not the order of events: m_nSummary 0x24 gives the lines of 0x4 and
    // then 0x20.
    for (SSummaryLine const& line : c_aSummary) {
        if ((m_nSummary & line.nBit) == 0)
            continue;
        unsigned short const* const szTemplate = RUV::CError::GetTemplate(line.code);
        if (!szTemplate)
            continue;
        RUV::CBasicString<unsigned short> formatted;
        // The mark is "-" for each line here, whereas ReportSummary shows the error categories
        // with "*".
        formatted.Format(szTemplate, "-");
        // A line is cut to c_nMessageSize - 1 units, which bounds each appended line.
        if (formatted.size() >= c_nMessageSize)
            formatted = RUV::CBasicString<unsigned short>(formatted.data(), c_nMessageSize - 1);
        text += formatted;
    }
}

void CFileConverter::ReportSummary()
{
    if (m_nSummary == 0)
        return;
    RUV::IErrorContext* const pContext = GetErrorContext();
    RUV::IErrorContext::Report(pContext, c_msgEvents);
    // The mark tells the categories that count as errors. With m_nSummary 0x14 and
    // m_nErrorCategories 0x10, the line of 0x4 gets "-" and the line of 0x10 gets "*", and the
    // same overlap later makes __Convert return eConversionErrors.
    for (SSummaryLine const& line : c_aSummary)
        if ((m_nSummary & line.nBit) != 0)
            RUV::IErrorContext::Report(pContext, line.code, (m_nErrorCategories & line.nBit) != 0 ? "*" : "-");
}

// Runs __Convert and turns whatever it throws into reported errors and eAbort, so callers get a
// result code. It is also entered again from inside a run: by the restart with a higher part and
// by the nested converters of embedded files.
int CFileConverter::Convert(TByteStream* pInput, CTextString const& password, CByteStreamPtr& pOutput)
{
    RUV::IErrorContext* const pContext = GetErrorContext();
    int nResult = eAbort;
    // What the run threw, handled once the converter is closed.
    enum { eNone, eError, eNullError, eOther } thrown = eNone;
    // Errors are thrown as pointers, so the one caught here has to be either handed to ReportError
    // or deleted below.
    RUV::IError* pThrown = nullptr;
    try {
        nResult = __Convert(pInput, password, pOutput);
    } catch (RUV::CError const* pError) {
        // A thrown null pointer still lands in this handler; it is told apart because it has no
        // message to read.
        thrown = pError ? eError : eNullError;
        pThrown = const_cast<RUV::CError*>(pError);
    } catch (RUV::IError* pError) {
        thrown = pError ? eError : eNullError;
        pThrown = pError;
    } catch (...) {
        thrown = eOther;
    }
    // Closing happens on each path, also after __Convert has closed by itself, so Close must bear
    // repeated calls. An exception from it is dropped so that it does not hide the result or the
    // first error.
    try {
        Close();
    } catch (...) {
    }
    if (thrown == eNone) {
        // Errors noted on the way to a good result must not look like a failure afterwards. Any
        // other result keeps the last code for the caller, and ProcessEFStream reads the last
        // message after a failed nested run.
        if (nResult == eConverted)
            CLastCode::Reset(RUV::IErrorContext::GetErrorHandler(pContext));
        return nResult;
    }
    if (thrown == eError) {
        // The text is taken into its own string now, because the error object may be gone by the
        // time the text is used.
        RUV::CBasicString<unsigned short> const message = MessageOf(pThrown);
        RUV::IErrorContext::Report(pContext, c_msgAbort, message.data());
        auto* const pContextError = dynamic_cast<RUV::CContextError*>(pThrown);
        // A context error is passed on as it is. Any other error is replaced by c_errStopped
        // carrying its message, and the original is deleted, except the memory allocation error, a
        // shared object that must never be deleted here.
        if (pContextError && pThrown != RUV::CError::GetMemoryAllocateError()) {
            RUV::IErrorContext::ReportError(pContext, pContextError);
        } else {
            RUV::IErrorContext::ReportError(pContext, new RUV::CError(c_errStopped, "reason", message));
            if (pThrown != RUV::CError::GetMemoryAllocateError())
                delete pThrown;
        }
    } else {
        // A null error or a foreign exception offers no message, so a fixed reason is reported.
        RUV::IErrorContext::Report(pContext, c_msgAbortCorrupt);
        RUV::IErrorContext::ReportError(
            pContext, new RUV::CError(c_errStopped, "reason", "the file is corrupt and cannot be repaired"));
    }
    return eAbort;
}

// One run in order: open, validate, settle the embedded files, then validate only, copy or
// convert, and last the summary and the checks of the output. Failures come back as result codes
// or as thrown CError pointers, which Convert catches; paths that return early rely on Convert to
// close the documents.
int CFileConverter::__Convert(TByteStream* pInput, CTextString const& password, CByteStreamPtr& pOutput)
{
    // Checked before anything is opened, so a wrong target leaves input and output untouched.
    if (!m_compliance.IsPDFA())
        throw new RUV::CError(c_errCompliance);
    RUV::IErrorContext* const pContext = GetErrorContext();
    CDocument* const pInputDocument = GetInputDocument();
    CDocument* const pOutputDocument = GetOutputDocument();
    // Both guards must live until the function returns, since messages down to the last one print
    // m_strInputName and m_strOutputName.
    CFileNameGuard const inputName(m_strInputName, pInput, m_szDefaultInputName,
                                   pInputDocument ? pInputDocument->GetFile() : nullptr);
    CFileNameGuard const outputName(m_strOutputName, pOutput.get(), m_szDefaultOutputName,
                                    pOutputDocument ? pOutputDocument->GetFile() : nullptr);
    {
        std::string const name = Utf8(m_strInputName.data());
        RUV_LOG_INFO("Start conversion of file {}.", name);
    }

    RUV::IErrorContext::Report(pContext, c_msgOpening, m_strInputName.data());
    // A restarted run goes on with the summary and events that the first attempt gathered; only a
    // fresh run starts empty.
    if (!m_bRestarted) {
        m_nSummary = 0;
        m_events.Clear();
    }

    std::unique_ptr<CValidator> pValidator(DoOpen(pInput, password));
    if (!pValidator) {
        RUV::IErrorContext::Report(pContext, c_msgCannotOpen, m_strInputName.data());
        // An output file made for this input goes again.
        if (RUV::IsObjectAddress(pOutput.get()) && pOutput->IsFile() && pOutput->GetFileName()) {
            // The path is copied before the stream is let go, because the name belongs to the
            // stream. The stream is let go before the removal, because some systems refuse to
            // delete an open file.
            std::string const path = pOutput->GetFileName();
            pOutput = nullptr;
            std::remove(path.c_str());
        }
        return eCannotOpen;
    }

    int const nPart = m_compliance.GetPDFAPart();
    bool bValidated = false;
    bool bAllUnchanged = true;
    RUV::IErrorContext::Report(pContext, c_msgAnalyzing, m_strInputName.data());
    {
        // The block ends the indentation, so that only the lines of the analysis and of the
        // embedded files are set in.
        RUV::CIndentOutput const indent(RUV::IErrorContext::GetErrorHandler(pContext));
        bValidated = DoValidate(pValidator.get());
        // PDF/A-1 does not permit embedded files, so there is nothing to settle for part 1.
        if (nPart > 1) {
            for (int i = m_mapEFRefs.GetBegin(); i != m_mapEFRefs.GetEnd(); i = m_mapEFRefs.GetNext(i)) {
                CEFRef* const pRef = ProcessEFStream(m_mapEFRefs.GetValue(i), password);
                // One file that is dropped, converted or left undecided rules out the plain copy
                // below. The loop still goes on, because the other files need their decision too.
                if (!pRef || !(pRef->m_bDecided && pRef->m_bKeep && pRef->m_bUnchanged))
                    bAllUnchanged = false;
            }
        }
    }
    // A walk that did not end tells nothing about conformance.
    bool const bRecommended = !bValidated || !pValidator->IsConforming();

    // The validator is destroyed before Close, the order kept wherever this function closes, so
    // that it never outlives the opened documents it was made for.
    auto const success = [&]() {
        pValidator.reset();
        Close();
        RUV::IErrorContext::Report(pContext, c_msgConverted, m_strInputName.data());
        return static_cast<int>(eConverted);
    };

    // Ends before any output is made. An unfinished validation counts as not conforming here,
    // because bRecommended is then true.
    if (m_bValidateOnly) {
        if (!bRecommended)
            return success();
        RUV::IErrorContext::ReportError(pContext, new RUV::CError(c_errNotConforming));
        return eNotConforming;
    }

    // The input can serve as the output only if nothing asks for a change: it conforms, conversion
    // is not forced, no metadata, file or invoice is to be added, and the embedded files keep
    // their bytes. With m_bCheckFontPrograms set, a single font without a program is enough to
    // force a conversion.
    bool const bCopyOnly = !m_bForceConversion && !bRecommended && !RUV::IsObjectAddress(m_pUserMetadata.get()) &&
                           bAllUnchanged && m_aEmbeddedFiles.size() == 0 && !m_pInvoice &&
                           (!m_bCheckFontPrograms || AllFontsEmbedded(pInputDocument));
    if (bCopyOnly) {
        if (RUV::IsObjectAddress(pOutput.get())) {
            RUV::IErrorContext::Report(pContext, c_msgCopyOnly, m_strInputName.data());
            if (!CopyStream(pInput, pOutput.get())) {
                RUV::IErrorContext::Report(pContext, c_msgCannotCreate, m_strOutputName.data());
                RUV::IErrorContext::ReportError(pContext, new RUV::CError(c_errCreate));
                return eCannotCreate;
            }
        } else {
            // Without a given output the input stream itself is handed back. ProcessEFStream
            // recognises an unchanged file by exactly this equal pointer.
            pOutput = CByteStreamPtr(pInput);
        }
        pValidator.reset();
        Close();
    } else {
        if (nPart == 1 && pValidator->GetPartUpgradeHint() == 3 && m_bAutoUpgrade) {
            RUV::IErrorContext::Report(pContext, c_msgRestart);
            // Level a stays level a, while 1b becomes 2u rather than 2b. If the input cannot meet
            // the Unicode demand, the downgrade of the second run can still bring it to b.
            m_compliance = m_compliance.GetConformanceLevel() == CCompliance::eLevelA ? ePDFA2a : ePDFA2u;
            // The second run opens the same input from the beginning, so everything of the first
            // must be closed before.
            pValidator.reset();
            Close();
            // Set only while the second run lasts. That run has part 2 and so cannot come to this
            // branch again, which limits the restart to one.
            RUV::CValueGuard<bool> const restarted(m_bRestarted, true);
            return Convert(pInput, password, pOutput);
        }

        // A failed update is logged and the conversion goes on with the encodings as they are.
        if (RUV::IsValidObject(m_pEncodingUpdates.get()) && pInputDocument &&
            !pInputDocument->UpdateEncodings(m_pEncodingUpdates.get()))
            RUV_LOG_ERROR("Failures occured during update of font encodings.");

        CPdfALevelPremise tagging;
        CPdfALevelPremise unicode;
        GetPdfALevelPremises(nPart, pValidator->GetTaggingFlags(), tagging, unicode);
        // The downgrade must come before the check below. With target 2a and no tagging, the level
        // becomes u and the check passes if the Unicode premise holds; without m_bAutoDowngrade
        // the same input is refused.
        if (m_bAutoDowngrade) {
            TPDFCompliance const before = m_compliance.GetCompliance();
            AutoLevelDowngrade(tagging, unicode);
            if (m_compliance.GetCompliance() != before) {
                int const nLevel = m_compliance.GetConformanceLevel();
                char const* const szLevel = nLevel == CCompliance::eLevelA   ? "A"
                                            : nLevel == CCompliance::eLevelU ? "U"
                                                                             : "B";
                RUV::IErrorContext::Report(pContext, c_msgDowngraded, szLevel);
            }
        }
        // The check returns a new error or null. Thrown here, it is reported by Convert and the
        // run ends with eAbort.
        if (RUV::CError* const pError = VerifyPdfALevelPremises(tagging, unicode))
            throw pError;

        // A caller that gave no output gets a temporary file through the reference pOutput.
        if (!RUV::IsObjectAddress(pOutput.get()))
            pOutput = CByteStreamPtr(new RUV::CTempFileStream());
        int const nConverted = DoConvert(pValidator.get(), pOutput);
        if (nConverted != eResultOk) {
            pValidator.reset();
            return nConverted;
        }
    }

    ReportSummary();
    if (m_bPostAnalysis) {
        RUV::IErrorContext::Report(pContext, c_msgPostAnalysis, m_strOutputName.data());
        // Rewound, because writing leaves the stream at its end and the analysis has to read it
        // from the start.
        if (RUV::IsObjectAddress(pOutput.get()))
            pOutput->Reset();
        if (!DoPostAnalyze(pOutput.get())) {
            RUV::IErrorContext::Report(pContext, c_msgPostAnalysisFailed, m_strOutputName.data());
            RUV::IErrorContext::ReportError(pContext, new RUV::CError(c_errPostAnalysis));
            pValidator.reset();
            return ePostAnalysisFailed;
        }
        RUV::IErrorContext::Report(pContext, c_msgPostAnalysisOk, m_strOutputName.data());
    }
    // The output exists and stays with the caller, but at least one event falls in a category that
    // counts as an error. A failed post-analysis has returned before and so takes precedence.
    if ((m_nSummary & m_nErrorCategories) != 0) {
        RUV::IErrorContext::Report(pContext, c_msgConversionErrors, m_strOutputName.data());
        RUV::IErrorContext::ReportError(pContext, new RUV::CError(c_errConversion));
        pValidator.reset();
        return eConversionErrors;
    }
    return success();
}

// ---------------------------------------------------------------------------
// Nested conversion of embedded files

CEFRef* CFileConverter::ProcessEFStream(CEFRef* pRef, CTextString const& password)
{
    // The decision is written into the reference: m_bDecided, m_bKeep, m_bUnchanged and m_pData.
    // The return value is the pointer passed in, so callers must look at those fields to learn the
    // outcome.
    if (!pRef)
        return pRef;
    RUV::IErrorContext* const pContext = GetErrorContext();
    CStaticContextDescription const context(m_pContext, "embedded file");
    RUV::CBasicString<unsigned short> const& name = pRef->GetFileName();
    // szName points into the name held by pRef, so that name must not change while this function
    // runs.
    unsigned short const* const szName = name.empty() ? c_szEmpty : name.data();
    RUV::IErrorContext::Report(pContext, c_msgProcessingEF, szName);
    RUV::CIndentOutput const indent(RUV::IErrorContext::GetErrorHandler(pContext));

    // PDF/A-3 permits embedded files of any kind, PDF/A-2 only files that are PDF/A-1 or PDF/A-2.
    // Hence a file that cannot be converted is kept as it is for part 3 and removed otherwise.
    bool const bPart3 = m_compliance.GetPDFAPart() == 3;
    auto const keepUnchanged = [&](RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pData) {
        pRef->m_bDecided = true;
        pRef->m_bKeep = true;
        pRef->m_bUnchanged = true;
        pRef->m_pData = pData;
        OnConversionEvent(CEvents::eEmbeddedFile, CEvents::eEmbeddedFileCopied, c_evCopied, "file", szName);
    };
    auto const decoded = [&]() {
        CObjectPtr const pStream = pRef->GetStream();
        // Gives an empty pointer when the reference leads to no stream object.
        return RUV::IsObjectAddress(pStream.get()) && pStream->IsStream()
                   ? RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pStream->GetDecodedStream())
                   : RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
    };
    // A file kept with its bytes is read again from the input when it is written, so
    // that its temporary copy goes now: otherwise every kept file would hold a copy on
    // disk until the output is written.
    auto const inputBytes = [&](RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pCopy) {
        // The temporary copy is the fallback when the input's stream cannot be decoded again.
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pData = decoded();
        return RUV::IsValidObject(pData.get()) ? pData : pCopy;
    };
    // With bSettle false only the event is raised and the decision fields stay as they were, which
    // the caller's loop takes as not unchanged.
    auto const removed = [&](CEvents::TCode code, char const* szOp, char const* szError, bool bSettle) {
        if (bSettle) {
            pRef->m_bDecided = true;
            pRef->m_bKeep = false;
        }
        OnConversionEvent(CEvents::eEmbeddedFileRemoved, code, c_evNotConverted, "file", szName, "op", szOp, "error",
                          szError);
    };

    if (bPart3 && (!m_bConvertEmbeddedForPdfA3 || !pRef->IsPdf())) {
        // A kept file of the same name would stand beside the invoice XML about to be added, so it
        // gives way.
        if (ClashesWithInvoice(m_invoice, name)) {
            removed(CEvents::eEmbeddedFileNotConverted, "copied", "Potential conflicts with newly added invoice.",
                    true);
            return pRef;
        }
        keepUnchanged(decoded());
        return pRef;
    }
    if (!bPart3 && !pRef->IsPdf()) {
        removed(CEvents::eEmbeddedFileNotConverted, "converted to PDF/A", "It is not a PDF file.", true);
        return pRef;
    }

    // The nesting the input chooses is bounded.
    if (m_nNestingDepth >= c_nMaxNestingDepth) {
        RUV_LOG_ERROR("The embedded file is nested more than {} levels deep; it is not converted.",
                      c_nMaxNestingDepth);
        if (bPart3)
            keepUnchanged(decoded());
        else
            removed(CEvents::eEmbeddedFileNotConverted, "converted to PDF/A",
                    "It is nested too deeply in embedded files.", true);
        return pRef;
    }

    // Only data that looks like a PDF file is copied, and no more than the bound.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pCopy =
        pRef->GetTempFileStream(m_nMaxEmbeddedFileSize, true);
    TPDFCompliance claimed = 0;
    if (RUV::IsObjectAddress(pCopy.get()))
        claimed = CEFRef::GetClaimedCompliance(pCopy.get(), password);
    // A claim of 0 means the copy could not be opened. A PDF without any PDF/A claim still gives a
    // value other than 0, and IsPDFA tells the two apart later.
    bool const bOpened = RUV::IsObjectAddress(pCopy.get()) && claimed != 0;
    if (!bOpened)
        RUV::IErrorContext::Report(pContext, c_msgCannotOpen, szName);

    CCompliance const claim(claimed);
    TPDFCompliance target = m_compliance.GetCompliance();
    if (bPart3) {
        if (!bOpened || !m_bConvertEmbeddedForPdfA3) {
            keepUnchanged(inputBytes(pCopy));
            return pRef;
        }
        // A file that claims PDF/A is held to its own claim: one claiming 2b inside a 3b target is
        // converted to 2b, and one without a claim to 3b.
        if (claim.IsPDFA())
            target = claimed;
    } else {
        if (!bOpened) {
            removed(CEvents::eEmbeddedFileDropped, "read", "Invalid stream.", false);
            return pRef;
        }
        // A claim of part 3 is not taken over, since such a file may not be embedded in PDF/A-2;
        // the target stays that of the outer file.
        if (claim.IsPDFA() && (claim.GetPDFAPart() == 1 || claim.GetPDFAPart() == 2))
            target = claimed;
    }

    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pData;
    int nResult = eAbort;
    {
        // The nested converter knows only the settings copied here, so a new option has no effect
        // on embedded files until it is added. User metadata, invoice and files to embed are left
        // out, because they belong to the outer file and would also prevent the unchanged copy.
        CFileConverter nested(GetHandler());
        nested.SetCompliance(target);
        nested.m_aProfileFiles = m_aProfileFiles;
        nested.m_iOutputIntentProfile = m_iOutputIntentProfile;
        nested.m_bUseDefaultProfiles = m_bUseDefaultProfiles;
        nested.m_iImageQuality = m_iImageQuality;
        nested.m_bForceConversion = m_bForceConversion;
        nested.m_bStrictMode = m_bStrictMode;
        nested.m_bReportDetails = m_bReportDetails;
        nested.m_bReportSummary = m_bReportSummary;
        nested.m_bReportValidation = m_bReportValidation;
        nested.m_nErrorCategories = m_nErrorCategories;
        nested.m_bSubsetFonts = m_bSubsetFonts;
        nested.m_bCheckFontPrograms = m_bCheckFontPrograms;
        nested.m_bTextFlag = m_bTextFlag;
        nested.m_bStampSignedWidgets = m_bStampSignedWidgets;
        nested.m_bRemoveStructure = m_bRemoveStructure;
        nested.m_bFontFlag2 = m_bFontFlag2;
        nested.m_nMaxOutputSize = m_nMaxOutputSize;
        nested.m_pEncodingUpdates = m_pEncodingUpdates;
        nested.m_bAutoUpgrade = m_bAutoUpgrade;
        nested.m_bAutoDowngrade = m_bAutoDowngrade;
        nested.m_bConvertEmbeddedForPdfA3 = m_bConvertEmbeddedForPdfA3;
        nested.m_bValidateOnly = m_bValidateOnly;
        // Post-analysis is off for the nested run, whatever the outer setting.
        nested.m_bPostAnalysis = false;
        nested.m_nNestingDepth = m_nNestingDepth + 1;
        nested.m_nMaxEmbeddedFileSize = m_nMaxEmbeddedFileSize;
        nested.m_strInputName = name;
        nested.m_strOutputName = name;

        // Reading the claim has moved the position, so the copy is rewound for the nested run.
        pCopy->Reset();
        // Left empty on purpose: the nested run then returns either the copy itself or a temporary
        // file of its own.
        CByteStreamPtr pOutput;
        nResult = nested.Convert(pCopy.get(), password, pOutput);
        nested.Close();
        // This reference keeps the result alive after the nested converter is destroyed at the end
        // of the block.
        pData = pOutput;

        // A result with conversion errors is still accepted, except for part 3 when the file
        // claimed no PDF/A: there the original bytes may stay and are preferred to a flawed
        // conversion.
        bool const bSuccess = nResult == eConverted ||
                              (nResult == eConversionErrors && !(bPart3 && !claim.IsPDFA()));
        if (bSuccess) {
            // The events of a nested run join the outer ones only if its result is used.
            MoveConversionEvents(nested);
            pRef->m_bDecided = true;
            pRef->m_bKeep = true;
            pRef->m_bUnchanged = pData.get() == pCopy.get();
            if (pRef->m_bUnchanged)
                pData = inputBytes(pCopy);
            // Whoever writes the file later has to find the data at its start.
            if (RUV::IsObjectAddress(pData.get()))
                pData->Reset();
            pRef->m_pData = pData;
            if (pRef->m_bUnchanged) {
                OnConversionEvent(CEvents::eEmbeddedFile, CEvents::eEmbeddedFileCopied, c_evCopied, "file", szName);
            } else {
                // Held in a variable so that the text behind cf.data() lasts through the call.
                RUV::CBasicString<unsigned short> const cf = DisplayName(target);
                OnConversionEvent(CEvents::eEmbeddedFile, CEvents::eEmbeddedFileConverted, c_evConverted, "file",
                                  szName, "cf", cf.data());
            }
        } else if (bPart3) {
            keepUnchanged(inputBytes(pCopy));
        } else {
            std::string const op = "converted to " + Utf8(DisplayName(target).data());
            RUV::CAPIErrorHandler* const pHandler = GetHandler();
            // Read right after the nested run, which was given the same handler, so the last
            // message tells why it failed. A missing handler gives an empty text.
            unsigned short const* const szLast = pHandler ? pHandler->GetLastErrorMessage() : nullptr;
            std::string const error = Utf8(szLast);
            removed(CEvents::eEmbeddedFileNotConverted, op.c_str(), error.c_str(), true);
        }
    }
    return pRef;
}

} // namespace PDF
