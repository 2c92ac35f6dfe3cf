// Document assembly: a new PDF made of page ranges of opened documents, each range copied
// by one split/merge copier into the assembler's toolbox output document.
#include "vorlex_doc_assembler.h"

#include "frame/capi_export_helpers.h"
#include "frame/capi_guard.h"
#include "document/vorlex_c_impl.h"

#include <rudadu/document/pdfmetadata.h>
#include <rudadu/splmrg/pdfsplmrg.h>
#include <rudadu/syntax/pdfcompliance.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstring.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

// The base library's "not found" code, which a library that cannot be loaded throws.
constexpr TPDFErrorCode c_nNotFound = 0x80300105u;

// A valid handle of the class its argument is declared as: a live handle of another class
// (a profile passed as a document) is refused instead of being used as one.
template <class T>
bool IsHandleOf(T* pHandle)
{
    // Answers by identity of class, not just by a pointer being set, so callers may use the
    // members of T once this returns true.
    return TypedHandle<T>(pHandle) != nullptr;
}

// The accessors and Append share these two texts but not the code: an accessor reports a bad
// options object as an illegal state, Append as an illegal argument.
char const g_szInvalidPageOptions[] = "The page copy options object must be valid.";
char const g_szInvalidDocumentOptions[] = "The document copy options object must be valid.";
char const g_szInvalidAssembler[] = "The document assembler object must be valid.";
// Append and Assemble both give this text, with the illegal state code, once the output has been
// assembled.
char const g_szAssembled[] = "The document has already been assembled.";
char const g_szInvalidInput[] = "The input document object must be valid.";

// ---------------------------------------------------------------------------
// Option accessors: one body for every getter and setter

TVorlexDocumentAssembly_PageCopyOptions* CheckedPageOptions(RUV::CLastErrorSetter& setter,
                                                             TVorlexDocumentAssembly_PageCopyOptions* pOptions)
{
    // Hands the same pointer back on success, so an accessor can check and fetch in one step. On
    // null the error is already recorded and the accessor only has to return its failure value.
    if (IsHandleOf(pOptions))
        return pOptions;
    SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidPageOptions);
    return nullptr;
}

TVorlexDocumentAssembly_DocumentCopyOptions* CheckedDocumentOptions(
    RUV::CLastErrorSetter& setter, TVorlexDocumentAssembly_DocumentCopyOptions* pOptions)
{
    if (IsHandleOf(pOptions))
        return pOptions;
    SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidDocumentOptions);
    return nullptr;
}

// Reads an integer mode or a switch through a member pointer; a switch comes out as 0 or 1. The
// failure value can equal a real setting: the links getter fails with 1, which is also the mode
// that copies links. A caller can tell the two apart only by the last error.
template <class T>
int32_t GetPageMember(TVorlexDocumentAssembly_PageCopyOptions* pOptions, T TVorlexDocumentAssembly_PageCopyOptions::*pMember,
                      int32_t failure)
{
    RUV::CLastErrorSetter setter;
    TVorlexDocumentAssembly_PageCopyOptions* const p = CheckedPageOptions(setter, pOptions);
    return p ? static_cast<int32_t>(p->*pMember) : failure;
}

// The value is stored without a range check. Numbers that GetCopyOptionBits does not know simply
// set no bit there, and an unknown rotation is turned into no rotation when the pages are copied.
int SetPageMode(TVorlexDocumentAssembly_PageCopyOptions* pOptions,
                int32_t TVorlexDocumentAssembly_PageCopyOptions::*pMember, int32_t iValue)
{
    RUV::CLastErrorSetter setter;
    TVorlexDocumentAssembly_PageCopyOptions* const p = CheckedPageOptions(setter, pOptions);
    if (!p)
        return 0;
    p->*pMember = iValue;
    return 1;
}

int SetPageSwitch(TVorlexDocumentAssembly_PageCopyOptions* pOptions,
                  bool TVorlexDocumentAssembly_PageCopyOptions::*pMember, int bValue)
{
    RUV::CLastErrorSetter setter;
    TVorlexDocumentAssembly_PageCopyOptions* const p = CheckedPageOptions(setter, pOptions);
    if (!p)
        return 0;
    // Reduced to true or false, so a switch set with 5 reads back as 1 and hashes and compares
    // like one set with 1.
    p->*pMember = bValue != 0;
    return 1;
}

// A switch that is off and an invalid handle both give 0; the last error tells them apart.
int GetDocumentSwitch(TVorlexDocumentAssembly_DocumentCopyOptions* pOptions,
                      bool TVorlexDocumentAssembly_DocumentCopyOptions::*pMember)
{
    RUV::CLastErrorSetter setter;
    TVorlexDocumentAssembly_DocumentCopyOptions* const p = CheckedDocumentOptions(setter, pOptions);
    return p && p->*pMember ? 1 : 0;
}

// Works like SetPageSwitch on the other options class: 1 means stored, 0 means the handle was
// refused and nothing changed.
int SetDocumentSwitch(TVorlexDocumentAssembly_DocumentCopyOptions* pOptions,
                      bool TVorlexDocumentAssembly_DocumentCopyOptions::*pMember, int bValue)
{
    RUV::CLastErrorSetter setter;
    TVorlexDocumentAssembly_DocumentCopyOptions* const p = CheckedDocumentOptions(setter, pOptions);
    if (!p)
        return 0;
    p->*pMember = bValue != 0;
    return 1;
}

// Each value goes in as the four bytes of an int32_t, switches included, so a field takes the same
// room whatever its value.
void HashInt(RUV::CHashCRC32& crc, int32_t n)
{
    crc.ContinueHash(&n, sizeof n);
}

// ---------------------------------------------------------------------------
// The assembler's operations

std::string LocalText(unsigned short const* szText)
{
    return LocaleText(szText);
}

// A conformance's display name ("PDF 1.7", "PDF/A-2b").
std::string ComplianceName(PDF::CCompliance const& compliance)
{
    // The name is only used inside messages, so an empty one is replaced by words that still read
    // well in a sentence.
    RUV::CBasicString<char> name;
    compliance.GetDisplayName(name, false);
    return name.empty() ? std::string("an unknown conformance") : std::string(name.data());
}

// Why the output refused an input's conformance, as the rest of the message after "cannot
// be appended": the caller learns which claim is missing or which one stands in the way.
std::string MergeRefusal(PDF::CCompliance const& target, PDF::CCompliance const& own, PDF::CCompliance const& input)
{
    // This only explains a refusal that MergeCompliance has already made; it decides nothing. The
    // tests run from the general to the particular: unknown input, input without PDF/A, wrong
    // part, and what is then left is the level.
    std::string const targetName = ComplianceName(target);
    std::string const inputName = ComplianceName(input);
    if (!target.IsEmpty() && !target.CanMergeWith(input)) {
        if (input.IsEmpty())
            return "its conformance is not known, and the output must conform to " + targetName;
        if (target.IsPDFA()) {
            if (!input.IsPDFA())
                return "it claims no PDF/A conformance (it is " + inputName + "), and the output must conform to " +
                       targetName;
            // A part 3 output takes parts 2 and 3, any other part takes only itself. With a
            // PDF/A-3 target a PDF/A-2 input passes here and a PDF/A-1 input does not; with a
            // PDF/A-2 target a PDF/A-3 input does not pass either.
            bool const bPart = target.GetPDFAPart() == 3 ? input.GetPDFAPart() == 2 || input.GetPDFAPart() == 3
                                                          : input.GetPDFAPart() == target.GetPDFAPart();
            if (!bPart)
                return "it claims " + inputName + ", and a " + targetName + " output takes only " +
                       (target.GetPDFAPart() == 3 ? std::string("PDF/A-2 and PDF/A-3")
                                                  : "PDF/A-" + std::to_string(target.GetPDFAPart())) +
                       " inputs";
            // The part fits but the merge was still refused, so the conformance level is the
            // reason left to name.
            return "it claims " + inputName + ", a conformance level below the output's " + targetName;
        }
        // Reached for a target that is not PDF/A, where the message puts the refusal down to the
        // PDF version.
        return "it is " + inputName + ", a PDF version that a " + targetName + " output cannot hold";
    }
    // Reached when no target was set or the target itself would accept the input. The obstacle is
    // then what the output has become through earlier appends, so the message names the output's
    // own conformance and not the target.
    return "it is " + inputName + ", and the pages appended before it are " + ComplianceName(own) +
           ", of another major PDF version";
}

// The usage event of one append: the options as given, the range's page count and the
// input's length; a failure's code and message.
void SubmitAppendEvent(TVorlexDocumentAssembly_DocumentCopyOptions* pDocumentOptions,
                       TVorlexDocumentAssembly_PageCopyOptions* pPageOptions, int32_t nPages, int64_t nFileSize,
                       TVorlex_ErrorCode iCode = 0, char const* szMessage = nullptr)
{
    // Asked first, so that no event is built when tracking is not allowed.
    Analytics::CUsageTracker& tracker = Analytics::CUsageTracker::Instance();
    if (!tracker.IsUsageTrackingAllowed())
        return;
    Analytics::CUsageEventBuilder builder;
    builder.WithEventType(Analytics::eEventDocumentAssembly).WithSubfeature("Append");
    // Append can send an event before it has checked the options, namely when the document is
    // already assembled. They are therefore checked again here, and what is not a live options
    // object is left out of the event.
    if (IsHandleOf(pDocumentOptions))
        builder.WithDocumentCopyOptions(pDocumentOptions->GetUsageValues());
    if (IsHandleOf(pPageOptions))
        builder.WithPageCopyOptions(pPageOptions->GetUsageValues());
    builder.WithNumOfPages(nPages).WithFileSize(nFileSize);
    // Code 0 stands for success, and a message given with it would be ignored.
    if (iCode != 0) {
        builder.WithErrorCode(iCode);
        if (szMessage)
            builder.WithErrorMessage(szMessage);
    }
    tracker.Submit(builder.Build());
}

// Gives -1 for a length that cannot be told: an invalid document, one without an input stream, or
// a stream that reports a negative length. The handle is checked here because the event of an
// already assembled output is sent before Append checks the document.
int64_t InputLength(TVorlexPdf_Document* pDocument)
{
    if (!IsHandleOf(pDocument) || !pDocument->m_pInputStream)
        return -1;
    int64_t const n = pDocument->m_pInputStream->GetLength();
    return n >= 0 ? n : -1;
}

// Runs in three stages. The handles, the page range and the one-time copies are checked first, and
// these refusals leave the output untouched. Permission, encryption and conformance come next and
// are reported through the fail lambda, which also sends the usage event. Only then does a copier
// write into the output. The order matters because nothing here takes back what a copier has
// already added.
bool Append(RUV::CLastErrorSetter& setter, TVorlexDocumentAssembly_DocumentAssembler* pHandle,
            TVorlexPdf_Document* pDocument, int const* pFirstPage, int const* pLastPage,
            TVorlexDocumentAssembly_DocumentCopyOptions* pDocumentOptions,
            TVorlexDocumentAssembly_PageCopyOptions* pPageOptions)
{
    // Both counters belong to the thread and keep running across calls, so only a difference from
    // these starting values says that a stream failed during this append. They have to be read
    // before the input or the output is touched.
    uint64_t const nReadFailures = CCAPIStreamAdapter::GetThreadReadFailures();
    uint64_t const nWriteFailures = CCAPIStreamAdapter::GetThreadWriteFailures();
    if (!IsHandleOf(pHandle)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidAssembler);
        return false;
    }
    CDocumentAssembler& assembler = *pHandle->m_pAssembler;
    // Unlike the argument checks below, this refusal also sends a usage event, with 0 pages
    // because the range has not been worked out yet.
    if (assembler.IsAssembled()) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szAssembled);
        SubmitAppendEvent(pDocumentOptions, pPageOptions, 0, InputLength(pDocument), eVorlex_Error_IllegalState,
                          g_szAssembled);
        return false;
    }
    if (!IsHandleOf(pDocument)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szInvalidInput);
        return false;
    }
    // Null options are allowed and mean the defaults; only a pointer that is set but is not a live
    // options object is refused.
    if (pDocumentOptions && !IsHandleOf(pDocumentOptions)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szInvalidDocumentOptions);
        return false;
    }
    if (pPageOptions && !IsHandleOf(pPageOptions)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szInvalidPageOptions);
        return false;
    }

    PDF::TBX::CInputDocument* const pInput = pDocument->GetInputDocument();
    int const nPageCount = pInput->GetPageCount();
    // Page numbers start at 1 and both ends are inclusive. Each bound is checked only when given.
    // In a document of 5 pages, 0 and 6 are refused.
    if (pFirstPage && (*pFirstPage < 1 || *pFirstPage > nPageCount)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "First page must be in the valid range.");
        return false;
    }
    if (pLastPage && (*pLastPage < 1 || *pLastPage > nPageCount)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "Last page must be in the valid range");
        return false;
    }
    // Needed only when both bounds are given, since a missing one becomes the first or the last
    // page. First 4 with last 3 is refused, while 4 with 4 is a range of one page.
    if (pFirstPage && pLastPage && *pLastPage < *pFirstPage) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "The given page range is invalid.");
        return false;
    }
    // For a document of 5 pages, first 2 with no last page gives 2 to 5, which is counted as 5 - 2
    // + 1 = 4 pages in the usage event.
    int const nFirst = pFirstPage ? *pFirstPage : 1;
    int const nLast = pLastPage ? *pLastPage : nPageCount;

    // Without document options nothing at document level is asked for, and only pages are copied.
    bool const bMetadata = pDocumentOptions && pDocumentOptions->m_bCopyMetadata;
    bool const bOutputIntent = pDocumentOptions && pDocumentOptions->m_bCopyOutputIntent;
    bool const bViewerSettings = pDocumentOptions && pDocumentOptions->m_bCopyViewerSettings;
    bool const bEmbeddedFiles = pDocumentOptions && pDocumentOptions->m_bCopyEmbeddedFiles;
    // Metadata, output intent and viewer settings exist once in the output, so a second request
    // for one is refused before anything is copied. Embedded files have no such flag and may be
    // copied from several inputs.
    if (bMetadata && assembler.m_bMetadataCopied) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "The metadata have already been copied.");
        return false;
    }
    if (bOutputIntent && assembler.m_bOutputIntentCopied) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "The output intent has already been copied.");
        return false;
    }
    if (bViewerSettings && assembler.m_bViewerSettingsCopied) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "The viewer settings have already been copied.");
        return false;
    }

    // Without page options the default set of bits applies, which is not the same as an options
    // object with everything switched off.
    uint32_t const nBits = pPageOptions ? pPageOptions->GetCopyOptionBits() : c_nDefaultPageCopyBits;
    int32_t const nPages = nLast - nFirst + 1;
    int64_t const nFileSize = InputLength(pDocument);
    // Evaluated anew at each use. It looks at both the thread's counter, for failures during this
    // call, and the output stream's own mark, which also covers a write that failed in an earlier
    // append.
    auto const writeFailed = [&] {
        return CCAPIStreamAdapter::GetThreadWriteFailures() != nWriteFailures || assembler.m_pStream->HasWriteFailed();
    };
    // A copier that fails on a full disk has failed for the output's sake, not the input's.
    auto const fail = [&](TVorlex_ErrorCode iCode, char const* szMessage) {
        // This string has to live as long as the lambda runs, because szMessage may point into it
        // until the error and the event have been made.
        std::string const written = writeFailed() ? OutputWriteFailure() : std::string();
        if (!written.empty()) {
            iCode = eVorlex_Error_IO;
            szMessage = written.c_str();
        }
        // The last error and the event get the same code and text, after the write failure has had
        // its chance to replace them. Returning false lets callers write return fail(...).
        SetApiError(setter, iCode, szMessage);
        SubmitAppendEvent(pDocumentOptions, pPageOptions, nPages, nFileSize, iCode, szMessage);
        return false;
    };

    PDF::TBX::COutputDocument& output = *assembler.m_pOutput;
    // DeniedUse gives a text when the document may not be used for assembly and null when it may;
    // the text becomes the error message.
    if (char const* const szDenied = DeniedUse(*pDocument, TDocumentUse::eAssemble))
        return fail(eVorlex_Error_Permission, szDenied);
    // The output's encryption was fixed when it was begun: the pages of a document whose
    // encryption only its owner may remove go only into an encrypted output.
    if (KeepsEncryption(*pDocument, output.GetFile() && output.GetFile()->IsEncrypted(), false))
        return fail(eVorlex_Error_Permission, "The document was opened without the owner password: its pages can "
                                              "be assembled only into an encrypted output.");
    // This is the conformance asked for when the assembler was made. Level A calls for tagged
    // content, so copying pages without their logical structure is refused here, before a single
    // page is added. Leaving that option off is fine for every other target.
    PDF::CCompliance const& target = output.GetBaseCompliance();
    if (target.IsPDFA() && target.GetConformanceLevel() == PDF::CCompliance::eLevelA &&
        (nBits & PDF::ePdfCopyLogicalStructure) == 0)
        return fail(eVorlex_Error_Conformance,
                    "Logical structure and tagging information must be copied for PDF/A level A compliance.");
    // Asked before the copier exists, so a refused input adds no pages.
    if (!output.MergeCompliance(pInput)) {
        // Two conformances of the output go into the text: the one requested at the start, and the
        // one it has now that earlier inputs have been merged. MergeRefusal picks the one that
        // stood in the way.
        std::string const message = "The input document cannot be appended: " +
                                    MergeRefusal(target, static_cast<PDF::CDocument&>(output).GetCompliance(),
                                                 static_cast<PDF::CDocument*>(pInput)->GetCompliance()) + ".";
        return fail(eVorlex_Error_Conformance, message.c_str());
    }

    {
        // The copier lives only in this block. It is gone before the stream failures are looked at
        // below, so anything it does to the streams while it is destroyed is counted too.
        PDF::CSplMrgCopier copier(pInput, &output, static_cast<int>(nBits));
        int32_t const iRotation = pPageOptions ? pPageOptions->m_iPageRotation : 0;
        // Modes 1, 2 and 3 become 90, 180 and 270 degrees. Any other stored value, such as 0, 4 or
        // -1, gives no rotation, since the setter accepts every number.
        copier.SetRotate(iRotation >= 1 && iRotation <= 3 ? 90 * iRotation : 0);
        if (bMetadata && !copier.CopyDocumentMetadata())
            return fail(eVorlex_Error_Processing, "Failed to copy the metadata.");
        // A PDF/A output without an output intent would get the input's device colours
        // re-mapped into calibrated default spaces, which readers draw differently (gray
        // turns pink): the output takes the input's output intent instead, and its pages
        // stay as they were. An intent taken so also answers a later request to copy one.
        bool const bHasIntent = RUV::IsObjectAddress(output.GetOutputIntent().get());
        // The intent is taken unasked only if the output has none, the input has one and the
        // output now claims PDF/A. With a target that is not PDF/A, a PDF/A claim of the output
        // itself still counts, as its current conformance is asked.
        bool const bTakeIntent = !bHasIntent && RUV::IsObjectAddress(pInput->GetOutputIntent().get()) &&
                                 output.PDF::CDocument::GetCompliance().IsPDFA();
        // An output that already has an intent keeps it, and a request to copy one then succeeds
        // without copying. A failed copy stops the append only if the caller asked for it; if the
        // intent was merely taken along, the pages are still copied.
        if ((bOutputIntent || bTakeIntent) && !bHasIntent && !copier.CopyOutputIntent() && bOutputIntent)
            return fail(eVorlex_Error_Processing, "Failed to copy the output intent.");
        if (bViewerSettings && !copier.CopyViewerProperties())
            return fail(eVorlex_Error_Processing, "Failed to copy the viewer settings.");
        if (bEmbeddedFiles && !copier.CopyEmbeddedFiles(true))
            return fail(eVorlex_Error_Processing, "Failed to copy the embedded files.");
        // Raised before the pages are copied, because the document parts are in the output by now
        // even if the pages then fail. A later append that asks for the same part again is
        // refused. An intent taken without being asked for does not raise its flag.
        assembler.m_bMetadataCopied = assembler.m_bMetadataCopied || bMetadata;
        assembler.m_bOutputIntentCopied = assembler.m_bOutputIntentCopied || bOutputIntent;
        assembler.m_bViewerSettingsCopied = assembler.m_bViewerSettingsCopied || bViewerSettings;
        if (!copier.CopyPages(nFirst, nLast)) {
            // A library that cannot be loaded fails the copy as "not found", naming its package.
            for (RUV::CAPIErrorHandler* const pHandler :
                 {static_cast<RUV::CAPIErrorHandler*>(assembler.m_pErrorHandler.get()),
                  static_cast<RUV::CAPIErrorHandler*>(&pDocument->GetErrorHandler())}) {
                // Either side can have met the missing library, so the output's handler is asked
                // first and then the input's. The first one whose last code matches supplies the
                // message.
                if (pHandler && pHandler->GetLastCode() == c_nNotFound) {
                    std::string const missing = LocalText(pHandler->GetLastErrorMessage());
                    return fail(eVorlex_Error_NotFound, missing.c_str());
                }
            }
            // A damaged page tree that loops back on itself is a cause the caller can act on, so
            // its description is added to the message when there is one. The joined text is a
            // temporary that lives until fail has returned, which is long enough for its pointer.
            std::string const cycle = static_cast<PDF::CDocument*>(pInput)->DescribePageTreeCycle();
            return fail(eVorlex_Error_Processing, cycle.empty()
                                                      ? "Failed to copy pages of the input document."
                                                      : ("Failed to copy pages of the input document: " + cycle + ".").c_str());
        }
    }
    // A write that failed (a full disk) fails the assembly when it is written out, also
    // when the copier then failed to read back what it had written; Assemble says so.
    if (writeFailed()) {
        // The append still counts as done and returns true. The mark makes Assemble fail later,
        // and makes the destructor restore the stream if Assemble is never called.
        assembler.m_bWriteFailed = true;
    } else if (CCAPIStreamAdapter::GetThreadReadFailures() != nReadFailures) {
        // The copier takes unreadable objects for missing ones: pages were lost.
        SetApiError(setter, eVorlex_Error_IO, "Failed to read from the input stream.");
        // The error is set directly here and not through fail, as the test above has already ruled
        // out a failed write. The pages that were copied stay in the output, but this append does
        // not raise m_bAppended.
        SubmitAppendEvent(pDocumentOptions, pPageOptions, nPages, nFileSize, eVorlex_Error_IO,
                          "Failed to read from the input stream.");
        return false;
    }
    SubmitAppendEvent(pDocumentOptions, pPageOptions, nPages, nFileSize);
    // Once one append has succeeded, an assembler closed without Assemble keeps its output;
    // without this mark the destructor puts the stream back as it was.
    assembler.m_bAppended = true;
    return true;
}

// Finishes the output and opens it again as an input document on the same stream. The steps depend
// on their order: settings before the close, the close before the flush, and the flush before the
// document is opened. If writing or opening fails, the stream is restored and null is returned.
TVorlexPdf_Document* Assemble(RUV::CLastErrorSetter& setter, TVorlexDocumentAssembly_DocumentAssembler* pHandle)
{
    if (!IsHandleOf(pHandle)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidAssembler);
        return nullptr;
    }
    CDocumentAssembler& assembler = *pHandle->m_pAssembler;
    if (assembler.IsAssembled()) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szAssembled);
        return nullptr;
    }
    // Has to happen before the close, which writes the document. The settings change the metadata
    // the output already holds, including metadata copied from an input. If the output gives no
    // metadata object, they are passed over.
    if (assembler.m_pMetadataSettings) {
        RUV::CObjectPtr<PDF::CMetadata> const pMetadata(assembler.m_pOutput->GetMetadata());
        if (pMetadata)
            assembler.m_pMetadataSettings->Apply(pMetadata);
    }
    // The opener repairs damaged files: an output whose write failed could come back as
    // a document that silently lacks pages, so a failed close fails here.
    bool const bClosed = assembler.m_pOutput->Close();
    // Errors of the stream must no longer reach the output document's context.
    assembler.m_pGuard.reset();
    // Clearing the pointer also tells the destructor that the output has been closed, so it will
    // neither close it again nor restore the stream.
    assembler.m_pOutput = nullptr;
    // What a path descriptor still buffers goes out now, checked: the caller's close
    // would lose it without a word. A close that failed on a full disk says so too.
    if (assembler.m_bWriteFailed || assembler.m_pStream->HasWriteFailed() || !assembler.m_outputMark.Flush()) {
        // A failed write is reported ahead of a failed close, as it is the cause the caller can do
        // something about. Because the conditions are tested from left to right, the flush is
        // tried only when no write has failed so far.
        setter.Set(new CAPIError(eVorlex_Error_IO, OutputWriteFailure().c_str()));
        assembler.m_outputMark.Restore();
        return nullptr;
    }
    if (!bClosed) {
        // The guard is gone but the handler is still there, and it holds the code and text of the
        // failed close. They are read for the log and the error before the stream is restored.
        TPDFErrorCode const nCode = assembler.m_pErrorHandler->GetLastCode();
        unsigned short const* szMessage = assembler.m_pErrorHandler->GetLastErrorMessage();
        RUV_LOG_ERROR("Error {:#08X} writing the assembled document: {}", nCode, LocalText(szMessage));
        setter.Set(new CAPIError(eVorlex_Error_IO, szMessage));
        assembler.m_outputMark.Restore();
        return nullptr;
    }
    // The adapter that took the output now serves as the input of the new document.
    TCApiByteStreamPtr const pStream(assembler.m_pStream.get());
    TVorlexPdf_Document* const pDocument =
        __VorlexPdf_Document_Open<TVorlexPdf_Document>(pStream, assembler.m_userPassword);
    // Opening is a C API call of its own and leaves its own last error. That outcome is passed on
    // as the result of this call, both when a document came back and when none did.
    setter.Propagate();
    if (!pDocument)
        assembler.m_outputMark.Restore();
    return pDocument;
}

// Checks the stream and the options, begins the PDF on the stream and wraps everything in a
// handle. Whatever can be refused from the arguments alone is refused before Create runs. The
// conformance and the encryption are fixed here, and every later append is measured against them.
TVorlexDocumentAssembly_DocumentAssembler* New(RUV::CLastErrorSetter& setter,
                                               TVorlexSys_StreamDescriptor const* pStreamDesc,
                                               TVorlexPdf_OutputOptions* pOutputOptions,
                                               TVorlexPdf_Conformance const* pConformance)
{
    // The null test comes first because the three tests after it are handed the descriptor.
    // Reading is needed as well as writing, since Assemble opens the finished document from this
    // same stream.
    if (!RUV::IsObjectAddress(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "Argument output stream must not be null.");
        return nullptr;
    }
    if (!CCAPIStreamAdapter::HasRead(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "Argument output stream must be a readable stream.");
        return nullptr;
    }
    if (!CCAPIStreamAdapter::HasWrite(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "Argument output stream must be a writeable stream.");
        return nullptr;
    }
    if (!CCAPIStreamAdapter::HasSeek(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "Argument output stream must be a seekable stream.");
        return nullptr;
    }
    // Taken before the adapter exists, so it marks the stream as the caller handed it over. A copy
    // moves into the assembler, which uses it to put the stream back after a failure.
    CCAPIOutputMark const outputMark(pStreamDesc);
    RUV::CObjectPtr<CCAPIStreamAdapter> const pStream(new CCAPIStreamAdapter(pStreamDesc));
    if (!pStream->IsValid()) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "The output stream object must be valid.");
        return nullptr;
    }
    // Options may be left out. A pointer that is not a live options object is an illegal state,
    // while a valid object of a type other than 0 is an illegal argument.
    if (pOutputOptions) {
        if (!IsHandleOf(pOutputOptions)) {
            SetApiError(setter, eVorlex_Error_IllegalState, "The output options object must be valid.");
            return nullptr;
        }
        if (pOutputOptions->GetType() != 0) {
            SetApiError(setter, eVorlex_Error_IllegalArgument,
                        "The type of the output options object is not supported.");
            return nullptr;
        }
    }
    // A null conformance pointer stands for the value 0.
    PDF::CCompliance target(static_cast<TPDFCompliance>(pConformance ? *pConformance : 0));

    // These values hold when no encryption is given: both passwords stay as constructed, the
    // permissions are -1, which has every bit set, and no crypt filter is named.
    PDF::CTextString userPassword;
    PDF::CTextString ownerPassword;
    int32_t nPermissions = -1;
    int32_t nKeyLength = 128;
    char const* szCryptFilter = nullptr;
    TVorlexPdf_Encryption* const pEncryption = pOutputOptions ? pOutputOptions->GetEncryption() : nullptr;
    if (pEncryption) {
        // Checked before the encryption is applied, because PDF/A forbids encryption whatever its
        // settings are.
        if (target.IsPDFA()) {
            SetApiError(setter, eVorlex_Error_IllegalArgument, "PDF/A files must not be encrypted.");
            return nullptr;
        }
        // Apply gets the target and the variables above to work on. When it refuses, it has
        // already left the reason as the last error, so that one is passed on and no new one is
        // made.
        if (!pEncryption->Apply(target, userPassword, ownerPassword, nPermissions, nKeyLength, szCryptFilter)) {
            setter.Propagate();
            return nullptr;
        }
    }

    // The plug keeps a plain pointer to the handler. Moving the unique_ptr into the assembler
    // later does not move the handler itself, so the pointer stays good, but the plug has to be
    // emptied before the handler is destroyed.
    auto pErrorHandler = std::make_unique<RUV::CAPIErrorHandler>();
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(pErrorHandler.get()));
    RUV::CObjectPtr<PDF::TBX::COutputDocument> const pOutput(new PDF::TBX::COutputDocument(pPlug.get(), false));
    // Append reads this base conformance to decide which inputs fit and whether the logical
    // structure is required.
    pOutput->GetBaseCompliance() = target;
    // Links the stream's error context with the output's, so that stream errors arise where the
    // output's handler sees them. It has to stand before Create, which is the first to write.
    auto pGuard = std::make_unique<RUV::CErrorContextPlugGuard>(pStream->GetErrorContext(), pOutput->GetErrorContext());
    if (!pOutput->PDF::CDocument::Create(PDF::CByteStreamPtr(pStream.get()), userPassword, ownerPassword,
                                         static_cast<int>(nPermissions), 128, szCryptFilter, szCryptFilter,
                                         PDF::CString::Null, false)) {
        TPDFErrorCode const nCode = pErrorHandler->GetLastCode();
        // Three neighbouring codes and one single code count as I/O errors, and every other
        // failure of Create is reported as generic. The text comes from the handler in both cases.
        bool const bIO = (nCode >= 0x80300060u && nCode <= 0x80300062u) || nCode == 0x80410102u;
        setter.Set(new CAPIError(bIO ? eVorlex_Error_IO : eVorlex_Error_Generic, pErrorHandler->GetLastErrorMessage()));
        // The error above has been made from the handler's text by now. The guard goes while both
        // contexts still exist, and the plug is emptied because the handler is destroyed when this
        // function returns.
        pGuard.reset();
        pPlug->Plug(nullptr);
        return nullptr;
    }
    // Sets the document's own conformance once it has been created. This is separate from the base
    // conformance set above: the base is the request, this is what the document claims.
    pOutput->PDF::CDocument::SetCompliance(target);

    // The handler and the guard change owner here, so from now on the assembler's destructor has
    // to take them down in the right order. Without output options there are no metadata settings
    // to keep.
    RUV::CObjectPtr<CDocumentAssembler> const pAssembler(
        new CDocumentAssembler(pOutput, pStream, std::move(pErrorHandler), std::move(pGuard), userPassword,
                               pOutputOptions ? pOutputOptions->GetMetadataSettings() : nullptr));
    // The constructor does not take the plug and the mark, so they are added before a handle can
    // reach the assembler. The destructor needs both: one to unplug the handler, the other to
    // restore the stream.
    pAssembler->m_pPlug = pPlug;
    pAssembler->m_outputMark = outputMark;
    auto* const pHandle = new TVorlexDocumentAssembly_DocumentAssembler(pAssembler.get());
    // This reference is the caller's. Closing the handle gives it up.
    pHandle->AddRef();
    return pHandle;
}

} // namespace

// ---------------------------------------------------------------------------
// Option objects

TVorlexDocumentAssembly_PageCopyOptions::~TVorlexDocumentAssembly_PageCopyOptions() = default;

// Runs over the same twelve fields as OnEquals, eight modes and four switches, so equal options
// have equal hashes. A field added to one of the two has to be added to the other.
int32_t TVorlexDocumentAssembly_PageCopyOptions::GetHashCode()
{
    RUV::CHashCRC32 crc;
    crc.BeginHash();
    for (int32_t const n : {m_iSignedSignatures, m_iUnsignedSignatures, m_iAnnotations, m_iFormFields, m_iLinks,
                            m_iNamedDestinations, m_iFormFieldConflictResolution, m_iPageRotation})
        HashInt(crc, n);
    for (bool const b : {m_bCopyOutlineItems, m_bCopyAssociatedFiles, m_bCopyLogicalStructure, m_bOptimizeResources})
        HashInt(crc, b ? 1 : 0);
    return static_cast<int32_t>(crc.GetValue());
}

// Compares the stored numbers and not their effect: two objects whose link modes are 0 and 7
// differ here although both set no link bit.
bool TVorlexDocumentAssembly_PageCopyOptions::OnEquals(TVorlexDocumentAssembly_PageCopyOptions* pOther)
{
    return pOther && m_bCopyOutlineItems == pOther->m_bCopyOutlineItems &&
           m_bCopyAssociatedFiles == pOther->m_bCopyAssociatedFiles &&
           m_bCopyLogicalStructure == pOther->m_bCopyLogicalStructure &&
           m_bOptimizeResources == pOther->m_bOptimizeResources && m_iSignedSignatures == pOther->m_iSignedSignatures &&
           m_iUnsignedSignatures == pOther->m_iUnsignedSignatures && m_iAnnotations == pOther->m_iAnnotations &&
           m_iFormFields == pOther->m_iFormFields && m_iLinks == pOther->m_iLinks &&
           m_iNamedDestinations == pOther->m_iNamedDestinations &&
           m_iFormFieldConflictResolution == pOther->m_iFormFieldConflictResolution &&
           m_iPageRotation == pOther->m_iPageRotation;
}

// Turns the modes and switches into the copier's bit set. For links, annotations, form fields and
// unsigned signatures, 1 copies and 2 flattens, and any other value sets neither bit, which leaves
// that content out of the request. With links 2, annotations 1 and everything else at 0 or off,
// the result is optional content, flattened links and copied annotations. The rotation is not a
// bit; Append hands it to the copier by itself.
uint32_t TVorlexDocumentAssembly_PageCopyOptions::GetCopyOptionBits() const noexcept
{
    // Optional content is always requested, as there is no option to turn it off.
    uint32_t n = PDF::ePdfCopyOptionalContent;
    if (m_iLinks == 1)
        n |= PDF::ePdfCopyLinks;
    if (m_iAnnotations == 1)
        n |= PDF::ePdfCopyAnnotations;
    if (m_iFormFields == 1)
        n |= PDF::ePdfCopyFormFields;
    if (m_bCopyOutlineItems)
        n |= PDF::ePdfCopyOutlineItems;
    if (m_bCopyLogicalStructure)
        n |= PDF::ePdfCopyLogicalStructure;
    if (m_iNamedDestinations == 1)
        n |= PDF::ePdfCopyNamedDestinations;
    if (m_iAnnotations == 2)
        n |= PDF::ePdfFlattenAnnotations;
    if (m_iFormFields == 2)
        n |= PDF::ePdfFlattenFormFields;
    // Signed signatures have no copy bit: 1 flattens them, and any other value sets nothing.
    if (m_iSignedSignatures == 1)
        n |= PDF::ePdfFlattenSignedSignatures;
    if (m_bOptimizeResources)
        n |= PDF::ePdfOptimizeResources;
    if (m_bCopyAssociatedFiles)
        n |= PDF::ePdfCopyAssociatedFiles;
    // Only mode 2 renames fields whose names clash. Every other value leaves the bit clear and the
    // conflict to the copier's default.
    if (m_iFormFieldConflictResolution == 2)
        n |= PDF::ePdfRenameConflictingFields;
    if (m_iLinks == 2)
        n |= PDF::ePdfFlattenLinks;
    if (m_iUnsignedSignatures == 1)
        n |= PDF::ePdfCopyUnsignedSignatures;
    if (m_iUnsignedSignatures == 2)
        n |= PDF::ePdfFlattenUnsignedSignatures;
    return n;
}

// Reports the settings as stored, before they become copier bits, so an unknown mode number
// appears in the event unchanged. The page rotation is not among the values.
Analytics::TPageCopyOptionsValues TVorlexDocumentAssembly_PageCopyOptions::GetUsageValues() const noexcept
{
    Analytics::TPageCopyOptionsValues values;
    values.bAssociatedFiles = m_bCopyAssociatedFiles;
    values.bLogicalStructure = m_bCopyLogicalStructure;
    values.bOutlineItems = m_bCopyOutlineItems;
    values.bOptimizeResources = m_bOptimizeResources;
    values.iAnnotations = m_iAnnotations;
    values.iFormFields = m_iFormFields;
    values.iLinks = m_iLinks;
    values.iSignedSignatures = m_iSignedSignatures;
    values.iUnsignedSignatures = m_iUnsignedSignatures;
    values.iFormFieldConflictResolution = m_iFormFieldConflictResolution;
    values.iNamedDestinations = m_iNamedDestinations;
    return values;
}

TVorlexDocumentAssembly_DocumentCopyOptions::~TVorlexDocumentAssembly_DocumentCopyOptions() = default;

// Covers the four switches that OnEquals compares, in a fixed order. Only copying metadata and
// only copying the output intent therefore feed different bytes into the sum.
int32_t TVorlexDocumentAssembly_DocumentCopyOptions::GetHashCode()
{
    RUV::CHashCRC32 crc;
    crc.BeginHash();
    for (bool const b : {m_bCopyMetadata, m_bCopyOutputIntent, m_bCopyViewerSettings, m_bCopyEmbeddedFiles})
        HashInt(crc, b ? 1 : 0);
    return static_cast<int32_t>(crc.GetValue());
}

// Another object is equal if all four switches match, and null is never equal.
bool TVorlexDocumentAssembly_DocumentCopyOptions::OnEquals(TVorlexDocumentAssembly_DocumentCopyOptions* pOther)
{
    return pOther && m_bCopyMetadata == pOther->m_bCopyMetadata && m_bCopyOutputIntent == pOther->m_bCopyOutputIntent &&
           m_bCopyViewerSettings == pOther->m_bCopyViewerSettings &&
           m_bCopyEmbeddedFiles == pOther->m_bCopyEmbeddedFiles;
}

// Copies the switches by name. They tell what the caller asked for, not what the append managed to
// copy.
Analytics::TDocumentCopyOptionsValues TVorlexDocumentAssembly_DocumentCopyOptions::GetUsageValues() const noexcept
{
    Analytics::TDocumentCopyOptionsValues values;
    values.bMetadata = m_bCopyMetadata;
    values.bViewerSettings = m_bCopyViewerSettings;
    values.bOutputIntent = m_bCopyOutputIntent;
    values.bEmbeddedFiles = m_bCopyEmbeddedFiles;
    return values;
}

// ---------------------------------------------------------------------------
// The assembly

CDocumentAssembler::CDocumentAssembler(RUV::CObjectPtr<PDF::TBX::COutputDocument> const& pOutput,
                                       RUV::CObjectPtr<CCAPIStreamAdapter> const& pStream,
                                       std::unique_ptr<RUV::CAPIErrorHandler> pErrorHandler,
                                       std::unique_ptr<RUV::CErrorContextPlugGuard> pGuard,
                                       PDF::CTextString const& userPassword,
                                       TVorlexPdf_MetadataSettings* pMetadataSettings)
    : m_pOutput(pOutput),
      m_pStream(pStream),
      m_pErrorHandler(std::move(pErrorHandler)),
      m_pGuard(std::move(pGuard)),
      m_pMetadataSettings(pMetadataSettings),
      m_userPassword(userPassword)
{
}

// Closes an output that was never assembled and decides whether the stream keeps it. It is kept
// only if an append succeeded, the close worked, no write failed and the last flush went through.
// In every other case the stream is restored. After Assemble the output pointer is null, so only
// the members are released.
CDocumentAssembler::~CDocumentAssembler()
{
    if (m_pOutput) {
        // What was appended is written, without the metadata settings; the caller's
        // last error stays as it was.
        RUV::CLastErrorSetter setter;
        // Makes the last error found on entry the outcome of this scope, so that closing the
        // output cannot change what the caller will read.
        setter.Propagate();
        bool const bClosed = m_pOutput->Close();
        if (!bClosed)
            RUV_LOG_ERROR("Error {:#08X} writing the unassembled document: {}", m_pErrorHandler->GetLastCode(),
                          LocalText(m_pErrorHandler->GetLastErrorMessage()));
        // No append succeeded: a document without pages is no output, the stream stays
        // as it was given; so does one that could not be written whole.
        if (!m_bAppended || !bClosed || m_bWriteFailed || m_pStream->HasWriteFailed() || !m_outputMark.Flush())
            m_outputMark.Restore();
    }
    // The order of release matters. The guard ties the contexts of the stream and the output
    // together, so it goes before either of them. The plug is emptied before the handler it points
    // to is destroyed, as someone else may still hold the plug.
    m_pGuard.reset();
    m_pOutput = nullptr;
    if (m_pPlug)
        m_pPlug->Plug(nullptr);
    m_pPlug = nullptr;
    m_pErrorHandler.reset();
    m_pStream = nullptr;
    m_pMetadataSettings = nullptr;
}

// The handle keeps the assembler alive from here on, since the pointer that New holds ends with
// that call.
TVorlexDocumentAssembly_DocumentAssembler::TVorlexDocumentAssembly_DocumentAssembler(CDocumentAssembler* pAssembler)
    : m_pAssembler(pAssembler)
{
}

TVorlexDocumentAssembly_DocumentAssembler::~TVorlexDocumentAssembly_DocumentAssembler()
{
    m_pAssembler = nullptr;
}

// Lets go of the assembler. If that was the last reference, the assembler's destructor runs here
// and writes or restores an output that was never assembled.
bool TVorlexDocumentAssembly_DocumentAssembler::DoClose()
{
    m_pAssembler = nullptr;
    return true;
}

// Handles are equal when they share one assembler, not when their contents look alike. Two handles
// that have both let go of theirs compare equal as well.
bool TVorlexDocumentAssembly_DocumentAssembler::OnEquals(TVorlexDocumentAssembly_DocumentAssembler* pOther)
{
    return pOther && pOther->m_pAssembler.get() == m_pAssembler.get();
}

// ---------------------------------------------------------------------------
// Exported functions

extern "C" {

VORLEX_API TVorlexDocumentAssembly_PageCopyOptions* VorlexDocumentAssembly_PageCopyOptions_New(void)
{
    // The setter comes first in the exported functions that create one, so the guarded body and
    // its failures fall within its scope.
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<TVorlexDocumentAssembly_PageCopyOptions*>(nullptr), [&] {
        auto* const p = new TVorlexDocumentAssembly_PageCopyOptions();
        // The new object is returned with a reference that belongs to the caller.
        p->AddRef();
        return p;
    });
}

// Makes the exported getter and setter of one integer mode. The third argument is what the getter
// returns for an invalid handle, while the setter returns 1 when it stored the value and 0 when
// the handle was refused.
#define VORLEX_PAGE_MODE(Name, member, failure)                                                                  \
    VORLEX_API int32_t VorlexDocumentAssembly_PageCopyOptions_Get##Name(TVorlexDocumentAssembly_PageCopyOptions* p) \
    {                                                                                                            \
        return GetPageMember(p, &TVorlexDocumentAssembly_PageCopyOptions::member, failure);                      \
    }                                                                                                            \
    VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_Set##Name(TVorlexDocumentAssembly_PageCopyOptions* p,   \
                                                                    int32_t iValue)                              \
    {                                                                                                            \
        return SetPageMode(p, &TVorlexDocumentAssembly_PageCopyOptions::member, iValue);                         \
    }

// The same pair for a switch. Its getter always fails with 0, so it needs no failure argument.
#define VORLEX_PAGE_SWITCH(Name, member)                                                                         \
    VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_Get##Name(TVorlexDocumentAssembly_PageCopyOptions* p)   \
    {                                                                                                            \
        return GetPageMember(p, &TVorlexDocumentAssembly_PageCopyOptions::member, 0);                            \
    }                                                                                                            \
    VORLEX_API int VorlexDocumentAssembly_PageCopyOptions_Set##Name(TVorlexDocumentAssembly_PageCopyOptions* p,   \
                                                                    int bValue)                                  \
    {                                                                                                            \
        return SetPageSwitch(p, &TVorlexDocumentAssembly_PageCopyOptions::member, bValue);                       \
    }

// The first line, for example, makes VorlexDocumentAssembly_PageCopyOptions_GetLinks and its
// SetLinks. The failure value is 1 for most modes, but 2 for signed signatures and 0 for the
// rotation. These names are exported, so changing the first argument breaks callers.
VORLEX_PAGE_MODE(Links, m_iLinks, 1)
VORLEX_PAGE_MODE(FormFields, m_iFormFields, 1)
VORLEX_PAGE_MODE(SignedSignatures, m_iSignedSignatures, 2)
VORLEX_PAGE_MODE(UnsignedSignatures, m_iUnsignedSignatures, 1)
VORLEX_PAGE_MODE(Annotations, m_iAnnotations, 1)
VORLEX_PAGE_MODE(FormFieldConflictResolution, m_iFormFieldConflictResolution, 1)
VORLEX_PAGE_MODE(NamedDestinations, m_iNamedDestinations, 1)
VORLEX_PAGE_MODE(PageRotation, m_iPageRotation, 0)
VORLEX_PAGE_SWITCH(CopyOutlineItems, m_bCopyOutlineItems)
VORLEX_PAGE_SWITCH(CopyAssociatedFiles, m_bCopyAssociatedFiles)
VORLEX_PAGE_SWITCH(CopyLogicalStructure, m_bCopyLogicalStructure)
VORLEX_PAGE_SWITCH(OptimizeResources, m_bOptimizeResources)

#undef VORLEX_PAGE_MODE
#undef VORLEX_PAGE_SWITCH

VORLEX_API TVorlexDocumentAssembly_DocumentCopyOptions* VorlexDocumentAssembly_DocumentCopyOptions_New(void)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<TVorlexDocumentAssembly_DocumentCopyOptions*>(nullptr), [&] {
        auto* const p = new TVorlexDocumentAssembly_DocumentCopyOptions();
        // As with the page options, the caller owns this reference.
        p->AddRef();
        return p;
    });
}

// Makes the getter and setter of one document switch. Both go through the checked accessors, so an
// invalid handle leaves an error and gives 0.
#define VORLEX_DOCUMENT_SWITCH(Name, member)                                                                      \
    VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_Get##Name(                                          \
        TVorlexDocumentAssembly_DocumentCopyOptions* p)                                                           \
    {                                                                                                             \
        return GetDocumentSwitch(p, &TVorlexDocumentAssembly_DocumentCopyOptions::member);                        \
    }                                                                                                             \
    VORLEX_API int VorlexDocumentAssembly_DocumentCopyOptions_Set##Name(                                          \
        TVorlexDocumentAssembly_DocumentCopyOptions* p, int bValue)                                               \
    {                                                                                                             \
        return SetDocumentSwitch(p, &TVorlexDocumentAssembly_DocumentCopyOptions::member, bValue);                \
    }

// Of these four, metadata, output intent and viewer settings can each be requested successfully
// only once per assembler; embedded files can be requested with every append.
VORLEX_DOCUMENT_SWITCH(CopyMetadata, m_bCopyMetadata)
VORLEX_DOCUMENT_SWITCH(CopyOutputIntent, m_bCopyOutputIntent)
VORLEX_DOCUMENT_SWITCH(CopyViewerSettings, m_bCopyViewerSettings)
VORLEX_DOCUMENT_SWITCH(CopyEmbeddedFiles, m_bCopyEmbeddedFiles)

#undef VORLEX_DOCUMENT_SWITCH

VORLEX_API TVorlexDocumentAssembly_DocumentAssembler* VorlexDocumentAssembly_DocumentAssembler_New(
    const TVorlexSys_StreamDescriptor* pOutStreamDesc, TVorlexPdf_OutputOptions* pOutOptions,
    const TVorlexPdf_Conformance* pConformance)
{
    RUV::CLastErrorSetter setter;
    // Stands before New runs and is given its result through Keep, so the guard learns whether an
    // assembler came out or null.
    CCAPIOutputGuard output(pOutStreamDesc);
    return output.Keep(setter, GuardedCall(setter, static_cast<TVorlexDocumentAssembly_DocumentAssembler*>(nullptr),
                                   [&] { return New(setter, pOutStreamDesc, pOutOptions, pConformance); }));
}

VORLEX_API int VorlexDocumentAssembly_DocumentAssembler_Append(TVorlexDocumentAssembly_DocumentAssembler* pAssembler,
                                                               TVorlexPdf_Document* pInDoc, const int* pFirstPage,
                                                               const int* pLastPage,
                                                               TVorlexDocumentAssembly_DocumentCopyOptions* pDocumentCopyOptions,
                                                               TVorlexDocumentAssembly_PageCopyOptions* pPageCopyOptions)
{
    // Declared first, so it is released last: the input document stays locked until the setter has
    // finished too. The lock is on the input, not on the assembler.
    CDocumentLock const lock(pInDoc);
    RUV::CLastErrorSetter setter;
    // An append that lost pages to a failed read gives 0, but one whose output write failed gives
    // 1, and that failure appears when the document is assembled.
    return GuardedCall(setter, 0, [&] {
        return Append(setter, pAssembler, pInDoc, pFirstPage, pLastPage, pDocumentCopyOptions, pPageCopyOptions) ? 1
                                                                                                                  : 0;
    });
}

VORLEX_API TVorlexPdf_Document* VorlexDocumentAssembly_DocumentAssembler_Assemble(
    TVorlexDocumentAssembly_DocumentAssembler* pAssembler)
{
    RUV::CLastErrorSetter setter;
    // The assembler handle stays open after this and still has to be closed by the caller, whether
    // or not a document came back.
    return GuardedCall(setter, static_cast<TVorlexPdf_Document*>(nullptr),
                       [&] { return Assemble(setter, pAssembler); });
}

VORLEX_API int VorlexDocumentAssembly_DocumentAssembler_Close(TVorlexDocumentAssembly_DocumentAssembler* pAssembler)
{
    // Closing without assembling does not throw the pages away. When the last reference goes, the
    // assembler's destructor writes what was appended, but without the metadata settings.
    return CloseApiHandle(pAssembler) ? 1 : 0;
}

} // extern "C"
