// The text extraction of the C API: text options, the extractor, and the extraction of a
// page range of a PDF document into a caller's stream through the plain-text traverser.
#include "document/vorlex_c_impl.h"

#include "frame/capi_guard.h"

#include <rudadu/extract/pdftextextract.h>

#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvtextstream.h>

#include <algorithm>
#include <cstdint>
#include <optional>

// ---------------------------------------------------------------------------
// Handles

struct TVorlexExtraction_TextOptions : public CApiObject {
    using CApiObject::OnEquals;
    // The options hold plain values and no reference to a document or stream, so closing has
    // nothing to give back.
    bool DoClose() override { return true; }
    // Hashes the same four values that OnEquals compares, with an unset length read as 0 in both
    // places. An unset line height therefore hashes like one set to 0. A field added to the
    // comparison belongs here too.
    int32_t GetHashCode() override
    {
        // The CRC reads raw bytes through an address, so the values are first copied into locals;
        // for the two optionals this also settles what an empty one contributes.
        int32_t const nFormat = m_iFormat;
        double const dFactor = m_dWordSeparationFactor;
        double const dLineHeight = m_lineHeight.value_or(0.0);
        double const dAdvanceWidth = m_advanceWidth.value_or(0.0);
        RUV::CHashCRC32 crc;
        crc.BeginHash();
        crc.ContinueHash(&nFormat, sizeof(nFormat));
        crc.ContinueHash(&dFactor, sizeof(dFactor));
        crc.ContinueHash(&dLineHeight, sizeof(dLineHeight));
        crc.ContinueHash(&dAdvanceWidth, sizeof(dAdvanceWidth));
        return static_cast<int32_t>(crc.GetValue());
    }
    // The address and validity test comes first because the next step is a virtual call on pOther;
    // a null pointer gives false instead of being followed.
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    // An unset length compares as 0.
    bool OnEquals(TVorlexExtraction_TextOptions* pOther) override
    {
        // The doubles are compared exactly, without a tolerance: 7.2 and 7.2000001 make two
        // different option sets.
        return pOther && pOther->m_dWordSeparationFactor == m_dWordSeparationFactor &&
               pOther->m_advanceWidth.value_or(0.0) == m_advanceWidth.value_or(0.0) &&
               pOther->m_lineHeight.value_or(0.0) == m_lineHeight.value_or(0.0) && pOther->m_iFormat == m_iFormat;
    }

    // Fields in this order.
    double m_dWordSeparationFactor = 0.3;
    // Starts out set, unlike the line height. Clearing it changes what the getter reports and how
    // the object compares, but not the extraction, which falls back to the same 7.2.
    std::optional<double> m_advanceWidth = 7.2;
    // Empty until a caller sets it, and handed to the traverser as an optional, so "not set" stays
    // distinct from 0 there.
    std::optional<double> m_lineHeight;
    // Kept as the plain integer the caller passed. ExtractText tests it only against the monospace
    // value; whatever else it holds leads to document order.
    int32_t m_iFormat = eVorlexExtraction_TextExtractionFormat_DocumentOrder;

protected:
    bool OnIsValid() const override { return true; }
};

// Carries no settings or results: the document, stream, options and range come with each call, and
// ExtractText only checks that this handle is valid and of the right type.
struct TVorlexExtraction_Extractor : public CApiObject {
    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    // Without content to compare, identity decides: the hash comes from the address, which matches
    // the pointer comparison in OnEquals.
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexExtraction_Extractor* pOther) override { return pOther == this; }

protected:
    bool OnIsValid() const override { return true; }
};

namespace {

char const g_szInvalidOptions[] = "The text options object must be valid.";
// The null and negative messages are passed into GetLength and SetLength, which lets both lengths
// share one implementation and still name the right parameter.
char const g_szAdvanceWidthNull[] = "The advance width parameter must not be null.";
char const g_szAdvanceWidthNegative[] = "The advance width parameter must be non-negative.";
char const g_szLineHeightNull[] = "The line height parameter must not be null.";
char const g_szLineHeightNegative[] = "The line height parameter must be non-negative.";
char const g_szFactorNegative[] = "The word separation factor has to be non-negative.";

// Applies when the caller gives no options or has cleared the width. It has to equal the initial
// value of m_advanceWidth, or null options would lay out text differently from a newly created
// options object.
constexpr double c_dDefaultAdvanceWidth = 7.2;

// A handle of the wrong type counts as invalid rather than being read as the wrong class.
template <class T, class H>
T* ValidHandle(H* pHandle)
{
    // The handle goes through void*, so no base class adjustment takes place; this relies on the
    // CApiObject part sitting at the object's own address.
    CApiObject* const pObject = HandleObject(pHandle);
    if (!IsValidHandle(pObject))
        return nullptr;
    // The cast reads the object's type information, so it may only run after the validity test
    // above. It gives null when the object is of another class.
    return dynamic_cast<T*>(pObject);
}

// Records the error itself when the handle is unusable, so callers just return their failure value
// on null. A null handle fails here too; ExtractText, where null is allowed, tests for that before
// calling.
TVorlexExtraction_TextOptions* CheckOptions(RUV::CLastErrorSetter& setter, TVorlexExtraction_TextOptions* pOptions)
{
    TVorlexExtraction_TextOptions* const pObject = ValidHandle<TVorlexExtraction_TextOptions>(pOptions);
    if (!pObject)
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidOptions);
    return pObject;
}

// A result of 0 has three causes: a bad handle, a null pValue, or a length that is not set. Only
// the first two record an error, and in none of them is *pValue written. On new options the line
// height gives 0 without an error, while the advance width gives 1 and 7.2.
int GetLength(TVorlexExtraction_TextOptions* pOptions, std::optional<double> TVorlexExtraction_TextOptions::*pMember,
              double* pValue, char const* szNull)
{
    RUV::CLastErrorSetter setter;
    TVorlexExtraction_TextOptions* const pObject = CheckOptions(setter, pOptions);
    if (!pObject)
        return 0;
    if (!pValue) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, szNull);
        return 0;
    }
    std::optional<double> const& value = pObject->*pMember;
    // Unset is no failure.
    if (!value)
        return 0;
    *pValue = *value;
    return 1;
}

// A null pValue is a request to clear the length and succeeds; it is not an argument error as it
// is in GetLength.
int SetLength(TVorlexExtraction_TextOptions* pOptions, std::optional<double> TVorlexExtraction_TextOptions::*pMember,
              double const* pValue, char const* szNegative)
{
    RUV::CLastErrorSetter setter;
    TVorlexExtraction_TextOptions* const pObject = CheckOptions(setter, pOptions);
    if (!pObject)
        return 0;
    if (!pValue) {
        (pObject->*pMember).reset();
        return 1;
    }
    // Tested before the member is touched, so a refused value such as -1 leaves the earlier
    // setting in place. Zero is accepted.
    if (*pValue < 0) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, szNegative);
        return 0;
    }
    // A stored 0 is a set value: GetLength then returns 1 and writes 0, although OnEquals treats
    // it like an unset length.
    pObject->*pMember = *pValue;
    return 1;
}

// Records what goes wrong in the caller's stream while the text is written: the stream
// reports its failures into the adapter's error context.
class CStreamFailureHandler : public RUV::CAPIErrorHandler {
public:
    // ExtractText fails with an I/O error as soon as this handler holds a code, so the level set
    // here decides which reports make an extraction fail.
    CStreamFailureHandler() { SetReportingLevel(eReportErrors); }
};

// The traverser, telling how far it got: the last page of the range it finished.
class CRangeTextTraverser : public PDF::CTextExtractTraverser {
public:
    using PDF::CTextExtractTraverser::CTextExtractTraverser;

    // Counts a page only after the base class has finished it successfully and only inside the
    // requested range. With range 3 to 5, success on pages 1 and 2 leaves the count at 0; if page
    // 5 then fails, the count stands at 4 and ExtractText sees that 4 is less than 5.
    bool OnPage(PDF::CObjectPtr const& pPage, int nPage) override
    {
        bool const bResult = PDF::CTextExtractTraverser::OnPage(pPage, nPage);
        if (bResult && nPage >= m_nFirstPage && nPage <= m_nLastPage)
            m_nDone = std::max(m_nDone, nPage);
        return bResult;
    }
    int GetLastPageDone() const noexcept { return m_nDone; }

private:
    // Pages count from 1, so 0 means that no page of the range was finished.
    int m_nDone = 0;
};

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Text options

VORLEX_API TVorlexExtraction_TextOptions* VorlexExtraction_TextOptions_New(void)
{
    RUV::CLastErrorSetter setter;
    // The cast gives the null argument the handle's type; a bare nullptr would have the type
    // std::nullptr_t.
    return GuardedCall(setter, static_cast<TVorlexExtraction_TextOptions*>(nullptr), [] {
        auto* const pOptions = new TVorlexExtraction_TextOptions();
        // This reference goes with the returned handle to the caller.
        pOptions->AddRef();
        return pOptions;
    });
}

VORLEX_API TVorlexExtraction_TextExtractionFormat VorlexExtraction_TextOptions_GetExtractionFormat(
    TVorlexExtraction_TextOptions* pOptions)
{
    RUV::CLastErrorSetter setter;
    TVorlexExtraction_TextOptions* const pObject = CheckOptions(setter, pOptions);
    // An unusable handle gives 0 and leaves an illegal-state error, which is what tells the caller
    // of the failure.
    return pObject ? pObject->m_iFormat : 0;
}

VORLEX_API int VorlexExtraction_TextOptions_SetExtractionFormat(TVorlexExtraction_TextOptions* pOptions,
                                                                TVorlexExtraction_TextExtractionFormat iFormat)
{
    RUV::CLastErrorSetter setter;
    TVorlexExtraction_TextOptions* const pObject = CheckOptions(setter, pOptions);
    if (!pObject)
        return 0;
    // Stored without a range check, so the getter returns exactly what was set.
    pObject->m_iFormat = iFormat;
    return 1;
}

VORLEX_API int VorlexExtraction_TextOptions_GetAdvanceWidth(TVorlexExtraction_TextOptions* pOptions, double* pWidth)
{
    // The member pointer selects the length that the shared helper works on; the four length
    // functions differ in nothing but this pointer and the message.
    return GetLength(pOptions, &TVorlexExtraction_TextOptions::m_advanceWidth, pWidth, g_szAdvanceWidthNull);
}

VORLEX_API int VorlexExtraction_TextOptions_SetAdvanceWidth(TVorlexExtraction_TextOptions* pOptions,
                                                            const double* pWidth)
{
    return SetLength(pOptions, &TVorlexExtraction_TextOptions::m_advanceWidth, pWidth, g_szAdvanceWidthNegative);
}

VORLEX_API int VorlexExtraction_TextOptions_GetLineHeight(TVorlexExtraction_TextOptions* pOptions, double* pHeight)
{
    return GetLength(pOptions, &TVorlexExtraction_TextOptions::m_lineHeight, pHeight, g_szLineHeightNull);
}

VORLEX_API int VorlexExtraction_TextOptions_SetLineHeight(TVorlexExtraction_TextOptions* pOptions,
                                                          const double* pHeight)
{
    return SetLength(pOptions, &TVorlexExtraction_TextOptions::m_lineHeight, pHeight, g_szLineHeightNegative);
}

VORLEX_API double VorlexExtraction_TextOptions_GetWordSeparationFactor(TVorlexExtraction_TextOptions* pOptions)
{
    RUV::CLastErrorSetter setter;
    TVorlexExtraction_TextOptions* const pObject = CheckOptions(setter, pOptions);
    // The setter refuses negative factors, so -1.0 cannot be mistaken for a stored one.
    return pObject ? pObject->m_dWordSeparationFactor : -1.0;
}

VORLEX_API int VorlexExtraction_TextOptions_SetWordSeparationFactor(TVorlexExtraction_TextOptions* pOptions,
                                                                    double dFactor)
{
    RUV::CLastErrorSetter setter;
    TVorlexExtraction_TextOptions* const pObject = CheckOptions(setter, pOptions);
    if (!pObject)
        return 0;
    // Written so that NaN is refused as well.
    if (!(dFactor >= 0)) {
        // The earlier factor stays in force after a refusal. A factor of 0 is allowed and does not
        // get here.
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szFactorNegative);
        return 0;
    }
    pObject->m_dWordSeparationFactor = dFactor;
    return 1;
}

// ---------------------------------------------------------------------------
// The extractor

VORLEX_API TVorlexExtraction_Extractor* VorlexExtraction_Extractor_New(void)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<TVorlexExtraction_Extractor*>(nullptr), [] {
        auto* const pExtractor = new TVorlexExtraction_Extractor();
        pExtractor->AddRef();
        return pExtractor;
    });
}

} // extern "C"

namespace {

// Both entry points: they differ only in the encoding of the text written.
int ExtractText(TVorlexExtraction_Extractor* pExtractor, TVorlexPdf_Document* pDocument,
                const TVorlexSys_StreamDescriptor* pStreamDesc, TVorlexExtraction_TextOptions* pOptions,
                const int* piFirstPage, const int* piLastPage, RUV::CTextStream::TEncoding encoding)
{
    // Declared first and so destroyed last: the document stays locked until the output guard has
    // put back a failed output and the error setter has gone out of scope.
    CDocumentLock const lock(pDocument);
    RUV::CLastErrorSetter setter;
    // The checks run in a fixed order and the first failure decides the error. All of them come
    // before the output guard and the adapter exist, so a refused call leaves the caller's stream
    // untouched.
    if (!ValidHandle<TVorlexExtraction_Extractor>(pExtractor)) {
        SetApiError(setter, eVorlex_Error_IllegalState, "The extractor object must be valid.");
        return 0;
    }
    TVorlexPdf_Document* const pInput = ValidHandle<TVorlexPdf_Document>(pDocument);
    if (!pInput) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "The input document object must be valid.");
        return 0;
    }
    if (!RUV::IsObjectAddress(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "Argument output stream must not be null.");
        return 0;
    }
    // Reading, writing and seeking are tested one by one so that the message names the missing
    // ability.
    if (!CCAPIStreamAdapter::HasRead(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "Argument output stream must be a readable stream.");
        return 0;
    }
    if (!CCAPIStreamAdapter::HasWrite(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "Argument output stream must be a writeable stream.");
        return 0;
    }
    if (!CCAPIStreamAdapter::HasSeek(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "Argument output stream must be a seekable stream.");
        return 0;
    }
    // Null means the defaults; a handle given must be usable.
    TVorlexExtraction_TextOptions* pSettings = nullptr;
    // The assignment inside the condition is intended: pSettings stays null for null options, and
    // CheckOptions has already recorded the error when a given handle is unusable.
    if (RUV::IsObjectAddress(pOptions) && !(pSettings = CheckOptions(setter, pOptions)))
        return 0;
    // As pdftotext does: without owner authentication the copy permission decides.
    if (char const* const szDenied = DeniedUse(*pInput, TDocumentUse::eCopyText)) {
        // A non-null result is both the refusal and its message.
        SetApiError(setter, eVorlex_Error_Permission, szDenied);
        return 0;
    }
    // Must be made before the adapter, so that the mark holds the stream's state from before this
    // call. Its destructor restores that state unless Keep has seen a success.
    CCAPIOutputGuard output(pStreamDesc);
    // Keep runs after the lambda has returned and the adapter reference is gone. It can still turn
    // a 1 into 0 when a read or write of a caller's stream failed during the call.
    return output.Keep(setter, GuardedCall(setter, 0, [&] {
        // Released last, after the text stream has written out what it buffers.
        RUV::CObjectPtr<CCAPIStreamAdapter> const pAdapter(new CCAPIStreamAdapter(pStreamDesc));
        if (!pAdapter->IsValid()) {
            SetApiError(setter, eVorlex_Error_IllegalArgument, "The output stream object must be valid.");
            return 0;
        }
        PDF::TBX::CInputDocument* const pTBXDocument = pInput->GetInputDocument();
        PDF::CDocument* const pPDF = pTBXDocument;

        // The range is settled before anything is written.
        int nFirst = 1;
        if (piFirstPage) {
            // Null means page 1, but an explicit 0 or negative number is refused, not raised to 1.
            if (*piFirstPage < 1) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, "First page must be bigger than 0.");
                return 0;
            }
            nFirst = *piFirstPage;
        }
        // A last page beyond the end is cut to the page count: with 10 pages, 99 becomes 10.
        int nLast = pPDF->GetPageCount();
        if (piLastPage)
            nLast = std::min(nLast, *piLastPage);
        // Also catches what has no check of its own. A last page of 0 or less, a document without
        // pages, and a first page past the end (12 of 10) all leave nFirst above nLast.
        if (nFirst > nLast) {
            SetApiError(setter, eVorlex_Error_IllegalArgument, "First page shall not be bigger than last page.");
            return 0;
        }

        // Declared before the guard that plugs it in, so it is unplugged before it is destroyed.
        // Both outlive the block below and thus also see failures raised while the text stream is
        // torn down.
        CStreamFailureHandler streamHandler;
        RUV::CErrorContextPlugGuard const streamGuard(pAdapter->GetErrorContext(), &streamHandler);
        // These results are kept outside the block because the traverser and the text stream are
        // gone by the time they are judged.
        bool bTraversed = false;
        bool bFlushed = false;
        int nDone = 0;
        {
            // Lines end in LF on every platform, and the encoding is the one thing the two
            // exported functions choose differently.
            RUV::CObjectPtr<RUV::CTextOutputStream> const pText(new RUV::CTextOutputStream(
                pAdapter.get(), encoding, false, RUV::CTextStream::eLineEndingLF));
            CRangeTextTraverser traverser(pPDF, pText);
            bool const bMonospace = pSettings && pSettings->m_iFormat == eVorlexExtraction_TextExtractionFormat_Monospace;
            traverser.SetMode(bMonospace ? PDF::CTextExtractTraverser::eModeMonospace
                                         : PDF::CTextExtractTraverser::eModeDocumentOrder);
            traverser.SetAdvanceWidth(pSettings && pSettings->m_advanceWidth ? *pSettings->m_advanceWidth
                                                                             : c_dDefaultAdvanceWidth);
            // Unlike the width, an unset line height gets no substitute number here; the traverser
            // receives the empty optional.
            traverser.SetLineHeight(pSettings ? pSettings->m_lineHeight : std::nullopt);
            // Has to match the initial value of m_dWordSeparationFactor, so that null options and
            // new options give the same text.
            traverser.SetSpaceFactor(pSettings ? pSettings->m_dWordSeparationFactor : 0.3);
            // Needed before Traverse, since OnPage compares page numbers with the range to track
            // progress.
            traverser.SetPageRange(nFirst, nLast);
            // A false result does not end the call yet: the buffered text is still flushed, and
            // the cause is sorted out below.
            bTraversed = traverser.Traverse();
            nDone = traverser.GetLastPageDone();
            // What the text stream still buffers goes out now, where its failure is seen.
            bFlushed = pText->Flush();
        }
        // A full disk and the like: the text did not arrive.
        if (!bFlushed || streamHandler.GetLastCode() != 0) {
            // Stream failures are judged before the traversal result, so a walk that stopped
            // because the output could not be written is reported as an I/O error and not as a
            // document problem.
            unsigned short const* szMessage = streamHandler.GetLastErrorMessage();
            // The handler's message is UTF-16, which SetApiError does not take, so the error
            // object is built directly.
            setter.Set(new CAPIError(eVorlex_Error_IO, szMessage));
            return 0;
        }
        // The walk stopped before the end of the range: a broken page tree, or content
        // beyond the traversal's work bound.
        if (!bTraversed && nDone < nLast) {
            // Both conditions are needed. For range 2 to 4, a traversal that reports false after
            // finishing page 4 still counts as success, because all requested text was written;
            // one that stopped after page 3 fails.
            CDocumentErrorHandler& handler = pInput->GetErrorHandler();
            // Without a recorded document error the message stays null, and the API code's default
            // text is used.
            unsigned short const* szMessage = handler.GetLastCode() != 0 ? handler.GetLastErrorMessage() : nullptr;
            setter.Set(new CAPIError(eVorlex_Error_Generic, szMessage));
            return 0;
        }
        return 1;
    }));
}

} // namespace

extern "C" {

VORLEX_API int VorlexExtraction_Extractor_ExtractText(TVorlexExtraction_Extractor* pExtractor,
                                                      TVorlexPdf_Document* pDocument,
                                                      const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                      TVorlexExtraction_TextOptions* pOptions,
                                                      const int* piFirstPage, const int* piLastPage)
{
    // The bytes written depend on the process locale, so the same document can give different
    // output in another environment.
    return ExtractText(pExtractor, pDocument, pStreamDesc, pOptions, piFirstPage, piLastPage,
                       RUV::CTextStream::eEncodingLocale);
}

// What a caller that has no locale of its own needs (the Java binding, a service started
// with LANG unset): every character, whatever the process locale.
VORLEX_API int VorlexExtraction_Extractor_ExtractTextUtf8(TVorlexExtraction_Extractor* pExtractor,
                                                          TVorlexPdf_Document* pDocument,
                                                          const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                          TVorlexExtraction_TextOptions* pOptions,
                                                          const int* piFirstPage, const int* piLastPage)
{
    // Checks, page range rules and errors are those of the locale variant, since both run the same
    // function.
    return ExtractText(pExtractor, pDocument, pStreamDesc, pOptions, piFirstPage, piLastPage,
                       RUV::CTextStream::eEncodingUTF8);
}

} // extern "C"
