// PDF/A conversion at the C API: the converter and conversion-options handles, the
// conversion action over an analysis result, the converter bridge's conversion, its
// conversion events and history text, the files it adds to the output and its decisions
// on the files the input embeds.
#include "vorlex_pdfa_c_impl.h"

#include "frame/capi_export_helpers.h"
#include "action/vorlex_actions_c.h"
#include "optimization/vorlex_optimizer_c.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruvfilestream.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Handles

struct TVorlexPdfAConversion_Converter : public CApiObject {
    TVorlexPdfAConversion_Converter() = default;
    ~TVorlexPdfAConversion_Converter() override;

    using CApiObject::OnEquals;
    // Closing releases nothing: the handlers and queued files stay in the members until the object
    // itself is destroyed.
    bool DoClose() override { return true; }
    // The hash comes from the address, in step with OnEquals, which treats two converters as equal
    // when they are the same object, whatever files or handlers they hold.
    int32_t GetHashCode() override { return HashAddress(this); }
    // Double dispatch: inside this class "this" has the converter type, so pOther->OnEquals(this)
    // selects the overload for converters. An object of another kind answers it with the
    // CApiObject default, false; another converter compares addresses.
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdfAConversion_Converter* pOther) override { return pOther == this; }

protected:
    bool OnIsValid() const override { return true; }

public:
    // Two separate lists, a for 8-bit and w for 16-bit handlers. The conversion action hands both
    // to the bridge when it runs, so adding a handler between two conversions affects the later
    // one.
    PDFAAPI::TConversionHandlers m_handlers;
    // The error context of the queued files while they are made.
    RUV::CAPIErrorHandler m_errorHandler;
    // One invoice at most: adding another replaces it. Null while none was added.
    RUV::CObjectPtr<PDF::CEmbeddedFile> m_pInvoice;
    // Stored as the caller gave it, without a range check; InvoiceKinds gives a mask for values it
    // does not know too.
    int32_t m_iInvoiceType = 1;
    // Empty stands for "no relationship given"; the conversion action turns it back into a null
    // pointer for the engine.
    RUV::CBasicString<char> m_invoiceRelationship;
    // Files in the order they were added. A conversion copies from this list and does not empty
    // it, so a second run with the same converter adds the same files again.
    std::vector<RUV::CObjectPtr<PDF::CEmbeddedFile>> m_associatedFiles;
};

TVorlexPdfAConversion_Converter::~TVorlexPdfAConversion_Converter() = default;

// Plain settings that the conversion action reads when it is called. Unlike converters, two
// options objects are equal when their values are equal, and the hash is built from the same three
// values.
struct TVorlexPdfAConversion_ConversionOptions : public CApiObject {
    TVorlexPdfAConversion_ConversionOptions() = default;
    ~TVorlexPdfAConversion_ConversionOptions() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    // CRC-32 over the conformance (4 bytes), copy metadata (4 bytes) and the image quality
    // (the 8 bytes of the double).
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdfAConversion_ConversionOptions* pOther) override;

protected:
    bool OnIsValid() const override { return true; }

public:
    // 0: none set.
    int32_t m_iConformance = 0;
    // Passed to the bridge at conversion time. When the caller gives no options object at all, the
    // bridge's own setting is left as it is and this default plays no part.
    bool m_bCopyMetadata = true;
    // A fraction that the setter holds within 0.01..1.0. The conversion action turns it into an
    // integer percentage: 0.8 becomes 80, and the limits become 1 and 100.
    double m_dImageQuality = 0.8;
};

TVorlexPdfAConversion_ConversionOptions::~TVorlexPdfAConversion_ConversionOptions() = default;

int32_t TVorlexPdfAConversion_ConversionOptions::GetHashCode()
{
    // Widened to four bytes so that the hashed length does not depend on the size of bool, and so
    // that the value is exactly 0 or 1.
    int32_t const iCopy = m_bCopyMetadata ? 1 : 0;
    RUV::CHashCRC32 crc;
    crc.BeginHash();
    crc.ContinueHash(&m_iConformance, sizeof m_iConformance);
    crc.ContinueHash(&iCopy, sizeof iCopy);
    crc.ContinueHash(&m_dImageQuality, sizeof m_dImageQuality);
    return static_cast<int32_t>(crc.GetValue());
}

bool TVorlexPdfAConversion_ConversionOptions::OnEquals(TVorlexPdfAConversion_ConversionOptions* pOther)
{
    // The doubles are compared exactly, which fits the hash over their bytes: equal options give
    // equal hashes. The setter lets no NaN in, so an object equals itself.
    return pOther && pOther->m_iConformance == m_iConformance && pOther->m_bCopyMetadata == m_bCopyMetadata &&
           pOther->m_dImageQuality == m_dImageQuality;
}

// The defaults behind the double dispatch in Equals: a handle type that does not override the
// overload for a converter (or, below, for conversion options) is not equal to one. A new handle
// type needs its own overload and default in the same way.
bool CApiObject::OnEquals(TVorlexPdfAConversion_Converter*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdfAConversion_ConversionOptions*)
{
    return false;
}

namespace {

using CEvents = PDF::CConversionEvents;
using TText = RUV::CBasicString<unsigned short>;

char const g_szConverterInvalid[] = "The converter object must be valid.";
// The same kind of handle has two texts: this one when the conversion action gets an invalid
// options object, the next one when a getter or setter of the options does.
char const g_szOptionsInvalid[] = "The options object must be valid.";
char const g_szConversionOptionsInvalid[] = "The conversion options object must be valid.";
char const g_szAnalysisInvalid[] = "The analysis result object must be valid.";
char const g_szVersionMismatch[] = "The PDF/A version of the analysis and the conversion options do not match.";
char const g_szAnalysisNotPdfA[] = "The analysis conformance must be PDF/A.";
char const g_szWrongDocument[] = "The argument analysis is not the analysis result of the argument document.";
char const g_szEncryption[] = "Encryption not allowed for PDF/A output.";
char const g_szAssociate[] = "Invalid value for the 'associate' parameter for the embedded file.";
char const g_szNotPdfA[] = "The conversion conformance must be PDF/A.";
char const g_szQualityRange[] = "The image quality value is out of range (0.01..1.0).";
char const g_szPostAnalysis[] = "Unable to convert document to PDF/A.";
char const g_szInvoiceNull[] = "Argument invoice stream must not be null.";
char const g_szInvoiceNotReadable[] = "Argument invoice stream must be a readable stream.";
char const g_szInvoiceNotSeekable[] = "Argument invoice stream must be a seekable stream.";
char const g_szInvoiceInvalid[] = "The invoice stream object must be valid.";

// Reported by the bridge when the written output fails its check, and recognised again in the
// conversion action, which then uses a fixed text and appends the finding. Both places must use
// the same value.
constexpr TPDFErrorCode c_errPostAnalysis = 0x83410541u;
constexpr TPDFErrorCode c_errCompliance = 0x83410546u;
// The codes passed along with the events that PrepareEmbeddedFiles raises about single files:
// copied, converting, converted, removed and not converted.
constexpr TPDFErrorCode c_evCopied = 0x06431000u;
constexpr TPDFErrorCode c_evConverting = 0x06431002u;
constexpr TPDFErrorCode c_evConverted = 0x06431003u;
constexpr TPDFErrorCode c_evRemoved = 0x06431102u;
constexpr TPDFErrorCode c_evNotConverted = 0x06431103u;

// The API code of the engine's last code after a failed conversion, and whether the
// analysis stays usable.
struct SFailure {
    TVorlex_ErrorCode iCode;
    // True lets the action try to preserve the analysis through KeepAnalysis; false closes it at
    // once.
    bool bKeep;
};

// Works on the last code left in the analysis result's error handler. The bridge's own two codes,
// c_errPostAnalysis and c_errCompliance, are not listed and so end in the default, as does the 0
// the action uses when there is no handler: a generic error, and the analysis is closed.
SFailure MapConversionFailure(TPDFErrorCode code)
{
    switch (code) {
    case 0x80300060u:
    case 0x80300061u:
    case 0x80300062u:
    case 0x80410102u:
        // The analysis survives an input/output failure, so the caller can convert again with
        // another output stream and need not repeat the analysis.
        return {eVorlex_Error_IO, true};
    case 0x83410542u:
        return {eVorlex_Error_Conformance, true};
    case 0x80410117u:
        return {eVorlex_Error_UnsupportedFeature, false};
    case 0x80410408u:
    case 0x80410601u:
    case 0x80410625u:
        return {eVorlex_Error_Corrupt, false};
    case 0x80410812u:
        return {eVorlex_Error_Processing, false};
    case 0x83410543u:
        return {eVorlex_Error_NotFound, false};
    case 0x80300105u: // a library that cannot be loaded; a later call tries again
        return {eVorlex_Error_NotFound, true};
    default:
        return {eVorlex_Error_Generic, false};
    }
}

// The invoice kinds an invoice type lets the engine accept.
PDF::TInvoice InvoiceKinds(int32_t iType)
{
    // The first two masks share no bit and together make up the third: 0x7E0FF | 0x1F00 = 0x7FFFF.
    // Types other than 1 and 2 therefore accept what either of the two accepts.
    switch (iType) {
    case 1:
        return 0x7E0FFu;
    case 2:
        return 0x1F00u;
    default:
        return 0x7FFFFu;
    }
}

// The relationship name of a value; null for none, 0 and unknown values.
char const* RelationshipName(TVorlexPdfAConversion_AFRelationship const* pRelationship)
{
    if (!pRelationship)
        return nullptr;
    // The strings are the names PDF itself defines for AFRelationship, so their spelling and case
    // matter.
    switch (*pRelationship) {
    case 1:
        return "Source";
    case 2:
        return "Data";
    case 3:
        return "Alternative";
    case 4:
        return "Supplement";
    case 5:
        return "Unspecified";
    default:
        return nullptr;
    }
}

// Severity 1 for the categories that only inform, 2 for every other.
TVorlexPdfAConversion_EventSeverity SeverityOf(std::uint32_t nCategory)
{
    // The category is compared as a whole value, not tested bit by bit. A value with two flags
    // set, such as 0x4 | 0x8 = 0xC, matches no case and counts as a warning, as do the gaps in the
    // list, such as 0x80.
    switch (nCategory) {
    case 0x4:
    case 0x8:
    case 0x10:
    case 0x20:
    case 0x40:
    case 0x100:
    case 0x200:
    case 0x400:
    case 0x800:
    case 0x1000:
    case 0x4000:
    case 0x10000:
        return eVorlexPdfAConversion_EventSeverity_Information;
    default:
        return eVorlexPdfAConversion_EventSeverity_Warning;
    }
}

// Level b of a PDF/A part.
TPDFCompliance LevelB(int nPart)
{
    // Whatever is neither part 1 nor part 3 gives 2b, also the part of a compliance that is not
    // PDF/A. Callers therefore test IsPDFA() before they ask.
    return nPart == 1 ? ePDFA1b : nPart == 3 ? ePDFA3b : ePDFA2b;
}

// Supplies the "cf" value of the embedded-file events. The text is returned by value, and a caller
// must hold it in a variable while it passes data() on.
TText DisplayName(TPDFCompliance compliance)
{
    TText text;
    PDF::CCompliance(compliance).GetDisplayName(text, false);
    return text;
}

TText Wide(char const* sz)
{
    RUV::CStringAdapter<char, unsigned short> const text(sz);
    // The adapter may yield no buffer; an empty literal then takes its place, so that the text is
    // not built from a null pointer. The cast is needed because u"" consists of char16_t while
    // these texts use unsigned short.
    return TText(text.data() ? text.data() : reinterpret_cast<unsigned short const*>(u""));
}

// An 8-bit copy (process locale, '?' for what it cannot represent) of a text for the A
// handlers; null stays null.
std::optional<std::string> Narrow(unsigned short const* sz)
{
    // Null becomes an empty optional, which callers pass on as a null pointer. Callers that
    // replace null by an empty text beforehand dereference the result without a test.
    if (!sz)
        return std::nullopt;
    return LocaleText(sz);
}

bool StartsWith(unsigned short const* sz, char const* szPrefix)
{
    if (!sz)
        return false;
    // No length check is needed: when the text is shorter than the prefix, its terminating 0
    // differs from the next prefix character and ends the loop. "emb" against "embedded-file:"
    // stops at the fourth character.
    for (; *szPrefix; ++sz, ++szPrefix)
        if (*sz != static_cast<unsigned char>(*szPrefix))
            return false;
    return true;
}

// A copy of a queued file for one run. Storing a file into an output ties the object to
// that output (its Filespec dictionary, its embedded file stream, and its data read back from
// there): the converter's own object would carry the first output into every later run,
// and keep the caller's output stream in use after the run, also after a failed one.
RUV::CObjectPtr<PDF::CEmbeddedFile> CopyForRun(PDF::CEmbeddedFile const& file)
{
    PDF::CEmbeddedFile::TText const& name = file.GetFileName();
    PDF::CEmbeddedFile::TText const& desc = file.GetDesc();
    // Wide copies held in locals because Create below receives raw pointers into them.
    TText const relationship = Wide(file.GetAFRelationship());
    TText const mimeType = Wide(file.GetMimeType());
    PDF::CDate const modDate = file.GetModDate();
    // The copy is made over the stream of the queued file and takes over its name, page
    // association, relationship, type, description and date. An empty name or description is
    // passed as null, that is, as not given. No error handler is passed, unlike when the file was
    // queued.
    return PDF::CEmbeddedFile::Create(PDF::CByteStreamPtr(file.GetStream()), nullptr,
                                      name.empty() ? nullptr : name.data(), file.GetAssociate(),
                                      relationship.data(), mimeType.data(), desc.empty() ? nullptr : desc.data(),
                                      &modDate);
}

} // namespace

// ---------------------------------------------------------------------------
// The bridge's conversion

namespace PDFAAPI {

// Runs one conversion: replay earlier events, settle the target level, check its premises, write
// the output, then analyse what was written. The steps depend on this order. It is used for the
// main document and, through PrepareEmbeddedFiles, for embedded documents. On false, the caller
// finds the reason in the error handler.
bool CConverter::Convert(PDF::CByteStreamPtr const& pStream, TPDFCompliance conformance,
                         PDF::CPdfALevelPremise const& tagging, PDF::CPdfALevelPremise const& unicode,
                         TConversionHandlers const& handlers)
{
    // The handlers are installed for the length of this call. The guard is a local, so every
    // return path below ends it.
    RUV::CValueGuard<TConversionHandlers> const installed(m_eventHandlers, handlers);
    RUV::IErrorContext* const pContext = GetErrorContext();
    // The categories of this conversion start with what opening and analysis already reported, so
    // the result covers the whole history and not just the events raised from here on.
    m_nConversionCategories = m_nReportedCategories;

    // What opening and analysis collected reaches the handlers first, in the order it
    // occurred.
    if (!m_eventHandlers.empty()) {
        m_events.Sort(CEvents::eOrderByIndex);
        for (int i = 0; i < m_events.GetCount(); ++i)
            OnConversionEvent(*m_events.GetAt(i));
    }

    PDF::CFile* const pInputFile = GetInputFile();
    // The compliance the input was validated against. Without an input file it is 0, and the part
    // comparison below then has no PDF/A part to match.
    PDF::CCompliance const analysed(pInputFile ? pInputFile->GetValidateCompliance().GetCompliance() : 0);
    // A target of 0 leaves the choice to the input: level b of the part it was analysed against.
    // An input analysed as 3u gives 3b here. The nested conversions of embedded files rely on this
    // and pass 0.
    if (conformance == 0 && analysed.IsPDFA())
        conformance = LevelB(analysed.GetPDFAPart());
    SetCompliance(conformance);

    // The findings of the analysis hold for one part of the standard, so the target must stay
    // within it, though its level may differ: after an analysis for 2b, 2u passes here and 3b is
    // refused.
    if (!m_compliance.IsPDFA() || m_compliance.GetPDFAPart() != analysed.GetPDFAPart()) {
        RUV::IErrorContext::ReportError(pContext, new RUV::CError(c_errCompliance));
        return false;
    }
    // Both adjustments need the compliance set above and may change it, so they come before the
    // premises are verified: the check has to see the level that will really be written.
    if (m_bAutoLevelUpgrade)
        AutoLevelUpgrade(tagging, unicode);
    if (m_bAutoLevelDowngrade)
        AutoLevelDowngrade(tagging, unicode);
    // A null result means the premises hold. Otherwise the returned error is reported, and nothing
    // has been written to the output yet.
    if (RUV::CError* const pError = VerifyPdfALevelPremises(tagging, unicode)) {
        RUV::IErrorContext::ReportError(pContext, pError);
        return false;
    }
    // No error is added here; the caller has to go by what the engine left in the error handler.
    if (DoConvert(m_pValidator.get(), pStream) != eResultOk)
        return false;

    bool bPostAnalysis = true;
    {
        // Reporting of details is off while the output is analysed and comes back at the end of
        // this block, before the failure is reported.
        RUV::CValueGuard<bool> const details(m_bReportDetails, false);
        if (RUV::IsObjectAddress(pStream.get()))
            pStream->Reset();
        // The stream has just been written and is read again here, after the reset. The output
        // must therefore be readable as well as writable.
        bPostAnalysis = DoPostAnalyze(pStream.get());
    }
    if (!bPostAnalysis) {
        RUV::IErrorContext::ReportError(pContext, new RUV::CError(c_errPostAnalysis));
        return false;
    }
    return true;
}

// Delivers one event to the handlers: first those of the w list, then those of the a list, each in
// its list's order. Severity is derived from the category, and the same code, category and page go
// to both kinds.
void CConverter::OnConversionEvent(PDF::CConversionEvents::CEvent const& event)
{
    std::uint32_t const nCategory = event.GetCategory();
    TVorlexPdfAConversion_EventSeverity const iSeverity = SeverityOf(nCategory);
    // The engine names the document by its input; an event of this document carries the
    // bridge's own data part, one merged from a nested conversion keeps its own.
    unsigned short const* szDataPart = event.GetDataPart();
    if (!StartsWith(szDataPart, "embedded-file:"))
        szDataPart = m_dataPart.empty() ? nullptr : m_dataPart.data();
    // Handlers get null, not an empty text, when there is no data part.
    if (szDataPart && !*szDataPart)
        szDataPart = nullptr;
    unsigned short const* const szMessage = event.GetMessage();
    unsigned short const* const szContext = event.GetContext();
    auto const iCategory = static_cast<TVorlexPdfAConversion_EventCategory>(nCategory);
    auto const iCode = static_cast<TVorlexPdfAConversion_EventCode>(event.GetCode());
    int const nPage = event.GetPage();

    // Each pair holds the caller's context pointer first and the function second; the context is
    // handed back unchanged as the first argument.
    for (auto const& pair : m_eventHandlers.w.Pairs())
        pair.second(pair.first, szDataPart, szMessage, iSeverity, iCategory, iCode, szContext, nPage);
    // The 8-bit copies are made once for all A handlers, and not at all when there are none. They
    // live until the end of this block, so a handler that wants to keep a text must copy it during
    // the call.
    if (!m_eventHandlers.a.empty()) {
        std::optional<std::string> const dataPart = Narrow(szDataPart);
        // A null message is replaced by an empty text before it is narrowed. That is why message
        // is dereferenced below without a test, while dataPart and context are tested and may
        // arrive as null.
        std::optional<std::string> const message = Narrow(szMessage ? szMessage : reinterpret_cast<unsigned short const*>(u""));
        std::optional<std::string> const context = Narrow(szContext);
        for (auto const& pair : m_eventHandlers.a.Pairs())
            pair.second(pair.first, dataPart ? dataPart->c_str() : nullptr, message->c_str(), iSeverity, iCategory,
                        iCode, context ? context->c_str() : nullptr, nPage);
    }
    // Recorded whether or not a handler is installed, so the category masks do not depend on
    // someone listening.
    m_nReportedCategories |= nCategory;
    m_nConversionCategories |= nCategory;
}

// Decides for each embedded file not yet decided whether the output keeps it, and raises an event
// for the decision. The part of the target settles it: part 3 keeps a file unchanged, part 1 drops
// it, and otherwise it depends on the analysis of the file, which may be converted by a nested run
// of Convert. A file that cannot be converted is dropped and does not make the whole conversion
// fail.
void CConverter::PrepareEmbeddedFiles()
{
    PDF::CConverter::PrepareEmbeddedFiles();
    if (!m_compliance.IsPDFA())
        return;
    PDF::CStaticContextDescription const context(m_pContext, "embedded files");
    int const nPart = m_compliance.GetPDFAPart();
    // Stands in for a missing file name or error text, so that the events get a valid pointer.
    unsigned short const szEmpty[] = {0};

    for (int i = m_mapEFRefs.GetBegin(); i != m_mapEFRefs.GetEnd(); i = m_mapEFRefs.GetNext(i)) {
        PDF::CEFRef* const pRef = m_mapEFRefs.GetValue(i);
        // An entry that already carries a decision keeps it and raises no second event.
        if (!pRef || pRef->m_bDecided)
            continue;
        TText const& name = pRef->GetFileName();
        unsigned short const* const szName = name.empty() ? szEmpty : name.data();
        // Gives the file's data with its stream filters undone, or a null stream when the entry
        // has no usable stream object.
        auto const decoded = [&]() {
            PDF::CObjectPtr const pStream = pRef->GetStream();
            return RUV::IsObjectAddress(pStream.get()) && pStream->IsStream()
                       ? RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pStream->GetDecodedStream())
                       : RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
        };
        // Marks the file as kept as it is and attaches its decoded data before the event goes out.
        auto const keepUnchanged = [&]() {
            pRef->m_bDecided = true;
            pRef->m_bKeep = true;
            pRef->m_bUnchanged = true;
            pRef->m_pData = decoded();
            OnConversionEvent(CEvents::eEmbeddedFile, CEvents::eEmbeddedFileCopied, c_evCopied, "file", szName);
        };
        // The entry stays in the map with m_bKeep false; it is the flag that drops the file, not a
        // removal from the map.
        auto const remove = [&]() {
            pRef->m_bDecided = true;
            pRef->m_bKeep = false;
            OnConversionEvent(CEvents::eEmbeddedFileRemoved, CEvents::eEmbeddedFileDropped, c_evRemoved, "file",
                              szName);
        };

        // PDF/A-3 allows embedded files of any format, so there is nothing to analyse or convert.
        if (nPart == 3) {
            keepUnchanged();
            continue;
        }
        // PDF/A-1 does not allow embedded files at all.
        if (nPart == 1) {
            remove();
            continue;
        }
        // From here on the file itself must conform, since PDF/A-2 allows only PDF/A files to be
        // embedded. The nested converters use the same keys as the map of files. An entry without
        // one, or whose converter has no validator, has no analysis that could show conformance,
        // and is removed.
        auto const found = m_nestedConverters.find(m_mapEFRefs.GetKey(i));
        CConverter* const pNested = found != m_nestedConverters.end() ? found->second.get() : nullptr;
        if (!pNested || !pNested->GetValidator()) {
            remove();
            continue;
        }
        CAnalysis* const pNestedValidator = pNested->GetValidator();
        // An analysis without findings means that the file conforms already: it is kept unchanged
        // instead of being written anew, and its converter is closed.
        if (!pNestedValidator->GetFindingSeen()) {
            keepUnchanged();
            pNested->Close();
            continue;
        }

        // The target before the run. The conversion may raise the level, so the event after
        // success asks again for the compliance that was reached.
        TText const cf = DisplayName(pNested->GetTargetCompliance().GetCompliance());
        OnConversionEvent(CEvents::eEmbeddedFile, CEvents::eEmbeddedFileConverting, c_evConverting, "file", szName,
                          "cf", cf.data());
        PDF::CFile* const pNestedFile = pNested->GetInputFile();
        // The premises must belong to the part the file was checked against. When the validated
        // compliance is not PDF/A, the part of the nested converter's target is used.
        PDF::CCompliance const checked(pNestedFile ? pNestedFile->GetValidateCompliance().GetCompliance() : 0);
        int const nNestedPart =
            checked.IsPDFA() ? checked.GetPDFAPart() : pNested->GetTargetCompliance().GetPDFAPart();
        PDF::CPdfALevelPremise tagging;
        PDF::CPdfALevelPremise unicode;
        pNested->GetPdfALevelPremises(nNestedPart, pNestedValidator->GetTaggingFlags(), tagging, unicode);
        // The converted file goes to a temporary file stream, which becomes the data of the entry
        // on success.
        PDF::CByteStreamPtr const pOutput(new RUV::CTempFileStream());
        // With a target of 0 below, the nested run starts at level b of its part and may rise from
        // there, but not fall. The signature, font subset and font check settings follow the outer
        // conversion.
        pNested->m_bAutoLevelUpgrade = true;
        pNested->m_bAutoLevelDowngrade = false;
        pNested->m_bStampSignedWidgets = m_bStampSignedWidgets;
        pNested->m_bSubsetFonts = m_bSubsetFonts;
        pNested->m_bCheckFontPrograms = m_bCheckFontPrograms;
        // If the temporary file could not be created, Convert is not called and the file is
        // treated like one that failed to convert. The nested run gets the same handlers as the
        // outer one.
        bool const bConverted =
            pOutput->IsValid() && pNested->Convert(pOutput, 0, tagging, unicode, m_eventHandlers);
        if (bConverted) {
            pRef->m_bDecided = true;
            pRef->m_bKeep = true;
            pRef->m_bUnchanged = false;
            // The nested run has written and analysed this stream; it is reset so that whoever
            // takes m_pData reads it from the start.
            pOutput->Reset();
            pRef->m_pData = pOutput;
            // The nested history joins that of this document, and its categories are merged into
            // both masks, so that a summary of the outer document also covers what was changed
            // inside the file.
            MoveConversionEvents(*pNested);
            m_nReportedCategories |= pNested->m_nReportedCategories | pNested->m_nConversionCategories;
            m_nConversionCategories |= pNested->m_nConversionCategories;
            TText const reached = DisplayName(pNested->GetTargetCompliance().GetCompliance());
            OnConversionEvent(CEvents::eEmbeddedFile, CEvents::eEmbeddedFileConverted, c_evConverted, "file", szName,
                              "cf", reached.data());
        } else {
            pRef->m_bDecided = true;
            pRef->m_bKeep = false;
            RUV::CAPIErrorHandler* const pHandler = GetHandler();
            // Read before the nested converter is closed below. The reason goes into the event,
            // which is how the caller learns why the file is missing from the output.
            unsigned short const* const szLast = pHandler ? pHandler->GetLastErrorMessage() : nullptr;
            std::optional<std::string> const error = Narrow(szLast ? szLast : szEmpty);
            std::string const file = Narrow(szName).value_or(std::string());
            std::string const cfText = Narrow(cf.data()).value_or(std::string());
            OnConversionEvent(CEvents::eEmbeddedFileRemoved, CEvents::eEmbeddedFileNotConverted, c_evNotConverted,
                              "file", szName, "cf", cfText.c_str(), "error", error->c_str());
        }
        // Closed after success and failure alike, once its compliance and the error text have been
        // used.
        pNested->Close();
    }
}

} // namespace PDFAAPI

// ---------------------------------------------------------------------------
// The conversion action

namespace {

// The run closes the engine's input whatever its outcome, so an analysis that is to stay
// usable after a failure inside the run (a failing write) opens and validates its document
// again, against the target it had, without delivering the findings a second time. False
// when that fails.
bool KeepAnalysis(TVorlexPdfAValidation_AnalysisResult& result, TVorlexPdf_Document& document,
                  TPDFCompliance analysisTarget)
{
    PDFAAPI::CConverter* const pBridge = result.GetConverter();
    if (!pBridge)
        return false;
    // Some failures come before the engine has closed its input, for example a target of the wrong
    // part. Validator and document are then still in place, and nothing needs to be repeated.
    if (pBridge->GetValidator() && pBridge->GetInputDocument() && pBridge->GetInputDocument()->IsOpen())
        return true;
    // The handlers are taken away for the repeated validation and given back below, also when
    // reopening fails.
    PDFAAPI::TValidationHandlers const handlers = std::move(pBridge->m_validationHandlers);
    // A moved-from object has no guaranteed content, so an empty set is assigned explicitly.
    pBridge->m_validationHandlers = PDFAAPI::TValidationHandlers();
    // Convert has set the bridge to the target of the conversion; the validation has to run
    // against the one used for the analysis.
    pBridge->SetCompliance(analysisTarget);
    TCApiByteStreamPtr const pStream = document.GetInStrDuplicate();
    // Validation runs only when opening succeeded.
    bool const bReopened = pBridge->Open(pStream.get(), document.GetPassword()) && pBridge->Validate();
    pBridge->m_validationHandlers = handlers;
    return bReopened;
}

// Checks the arguments, settles the target, hands settings and queued files to the bridge, runs it
// and opens the output as a new document. Failures found before the run leave the analysis open.
// Success closes it, so it yields one output at most, and a failed run closes it unless the error
// allows keeping it.
TVorlexPdf_Document* Convert(CActionFrame& frame, TVorlexPdfAConversion_Converter* pConverter,
                             TVorlexPdfAValidation_AnalysisResult* pAnalysis, TVorlexPdf_Document* pDocument,
                             TVorlexSys_StreamDescriptor const* pStreamDesc,
                             TVorlexPdfAConversion_ConversionOptions* pOptions,
                             TVorlexPdf_OutputOptions* pOutOptions)
{
    Analytics::CUsageEventBuilder& event = frame.GetEvent();
    // Null both for absent and for invalid options; the check further down compares with pOptions
    // to tell the two apart. The usage values are gathered before the checks, so a refused call
    // carries them too.
    TVorlexPdfAConversion_ConversionOptions* const pValidOptions =
        TypedHandle<TVorlexPdfAConversion_ConversionOptions>(pOptions);
    if (pValidOptions) {
        Analytics::TConversionOptionsValues values;
        values.iConformance = pValidOptions->m_iConformance;
        values.bCopyMetadata = pValidOptions->m_bCopyMetadata;
        event.WithConverisionOptions(values);
    }
    TVorlexPdf_OutputOptions* const pOutputOptions = RUV::IsObjectAddress(pOutOptions) ? pOutOptions : nullptr;
    if (TypedHandle<TVorlexPdf_OutputOptions>(pOutputOptions) && pOutputOptions->GetType() == 0)
        event.WithOutputOptions(OutputOptionsUsageValues(*pOutputOptions));
    TVorlexPdf_Document* const pInput = TypedHandle<TVorlexPdf_Document>(pDocument);
    if (pInput && pInput->GetInputDocument()) {
        event.WithNumOfPages(pInput->GetInputDocument()->GetPageCount());
        // A length of -1 stands for an input without a stream.
        event.WithFileSize(pInput->m_pInputStream ? pInput->m_pInputStream->GetLength() : -1);
    }

    TVorlexPdfAConversion_Converter* const pHandle = TypedHandle<TVorlexPdfAConversion_Converter>(pConverter);
    if (!pHandle) {
        frame.FailCheck(eVorlex_Error_IllegalState, g_szConverterInvalid);
        return nullptr;
    }
    // Leaving the options out is allowed; a pointer that is given must be a valid options handle.
    if (pOptions && !pValidOptions) {
        frame.FailCheck(eVorlex_Error_IllegalArgument, g_szOptionsInvalid);
        return nullptr;
    }
    TVorlexPdfAValidation_AnalysisResult* const pResult = TypedHandle<TVorlexPdfAValidation_AnalysisResult>(pAnalysis);
    if (!pResult) {
        frame.FailCheck(eVorlex_Error_IllegalArgument, g_szAnalysisInvalid);
        return nullptr;
    }
    if (!pInput || !pInput->GetInputDocument()) {
        frame.FailCheck(eVorlex_Error_IllegalArgument, g_szActionInputDocumentInvalid);
        return nullptr;
    }
    if (!frame.CheckOutputDescriptor(pStreamDesc))
        return nullptr;
    RUV::CObjectPtr<CCAPIStreamAdapter> const pOutput = frame.WrapOutput(pStreamDesc);
    if (!pOutput)
        return nullptr;
    if (!frame.CheckOutputOptions(pOutputOptions, eVorlex_Error_IllegalArgument))
        return nullptr;
    // PDF/A output is never encrypted: converting is changing the contents, which a
    // document opened without owner authentication must allow.
    if (char const* const szDenied = DeniedUse(*pInput, TDocumentUse::eModify)) {
        frame.FailCheck(eVorlex_Error_Permission, szDenied);
        return nullptr;
    }

    PDFAAPI::CConverter* const pBridge = pResult->GetConverter();
    RUV::CAPIErrorHandler* const pHandler = pResult->GetHandler();

    // The target conformance.
    PDF::CCompliance const analysed(pResult->GetCheckedConformance());
    TPDFCompliance target = 0;
    // An explicit conformance may choose another level of the analysed part but not another part:
    // after an analysis for 2b, 2u is accepted and 3b is a version mismatch.
    if (pValidOptions && pValidOptions->m_iConformance != 0) {
        PDF::CCompliance const asked(static_cast<TPDFCompliance>(pValidOptions->m_iConformance));
        if (asked.GetPDFAPart() != analysed.GetPDFAPart() || !analysed.IsPDFA()) {
            frame.Fail(eVorlex_Error_IllegalArgument, g_szVersionMismatch);
            return nullptr;
        }
        target = asked.GetCompliance();
    } else {
        if (!analysed.IsPDFA()) {
            frame.Fail(eVorlex_Error_IllegalArgument, g_szAnalysisNotPdfA);
            return nullptr;
        }
        // Without a requested conformance the target is level b of the analysed part, also when
        // the analysis was made for a higher level: 2a gives 2b as the starting point.
        target = LevelB(analysed.GetPDFAPart());
    }
    if (pValidOptions) {
        pBridge->SetCopyMetadata(pValidOptions->m_bCopyMetadata);
        // Truncated, not rounded: 0.555 is 55.
        pBridge->SetImageQuality(static_cast<int>(pValidOptions->m_dImageQuality * 100.0));
    }

    // Compared by handle: a second handle opened on the same file does not count as the analysed
    // document.
    if (pResult->GetDocument() != pInput) {
        frame.Fail(eVorlex_Error_IllegalArgument, g_szWrongDocument);
        return nullptr;
    }
    if (pOutputOptions) {
        // PDF/A forbids encryption, so such output options are refused instead of being ignored.
        if (pOutputOptions->GetEncryption()) {
            frame.Fail(eVorlex_Error_IllegalArgument, g_szEncryption);
            return nullptr;
        }
        pBridge->SetMetadataSettings(pOutputOptions->GetMetadataSettings());
    }

    // Errors of the output stream are led to the analysis result's handler during the run. A
    // failing write can then be found there as the last code and mapped to an error for the
    // caller. It is optional so that it can be ended early, before the handler goes.
    std::optional<RUV::CErrorContextPlugGuard> plug(std::in_place, pOutput->GetErrorContext(), pHandler);

    // The queued files go to the engine, as copies of this run (CopyForRun).
    int const nPages = pInput->GetInputDocument()->GetPageCount();
    for (auto const& pFile : pHandle->m_associatedFiles) {
        int const nAssociate = pFile->GetAssociate();
        // -1 is what a file gets when no association was given. With 10 pages, -1 to 10 are
        // accepted. The test is made here because the page count is not known when a file is
        // queued, and it covers the whole list before the first file is handed over.
        if (nAssociate < -1 || nAssociate > nPages) {
            plug.reset();
            frame.Fail(eVorlex_Error_IllegalState, g_szAssociate);
            return nullptr;
        }
    }
    if (pHandle->m_pInvoice) {
        char const* const szRelationship =
            pHandle->m_invoiceRelationship.empty() ? nullptr : pHandle->m_invoiceRelationship.data();
        pBridge->SetInvoiceXml(InvoiceKinds(pHandle->m_iInvoiceType), CopyForRun(*pHandle->m_pInvoice),
                               szRelationship);
    }
    // Starts from an empty list, so the run adds exactly the files of this converter.
    pBridge->m_aEmbeddedFiles.Clear();
    for (auto const& pFile : pHandle->m_associatedFiles) {
        RUV::CObjectPtr<PDF::CEmbeddedFile> const pCopy = CopyForRun(*pFile);
        if (pCopy)
            pBridge->m_aEmbeddedFiles.Add(pCopy.get());
    }

    // Noted before the run, because Convert overwrites the bridge's compliance and KeepAnalysis
    // needs the earlier one.
    TPDFCompliance const analysisTarget = pBridge->GetTargetCompliance().GetCompliance();
    // The bridge writes through the same adapter object that is later opened as the result. The
    // premises are those stored with the analysis.
    bool const bConverted =
        pBridge->Convert(PDF::CByteStreamPtr(pOutput.get()), target, pResult->m_premiseA, pResult->m_premiseU,
                         pHandle->m_handlers);
    // The run's copies go with it: nothing of this output stays with the analysis.
    pBridge->m_aEmbeddedFiles.Clear();
    // Done before the outcome is looked at, so the invoice and the files are detached after a
    // failure as well.
    pBridge->SetInvoiceXml(0, RUV::CObjectPtr<PDF::CEmbeddedFile>(), nullptr);
    if (!bConverted) {
        TPDFErrorCode const code = pHandler ? pHandler->GetLastCode() : 0;
        SFailure const failure = MapConversionFailure(code);
        unsigned short const* const szLast = pHandler ? pHandler->GetLastErrorMessage() : nullptr;
        // The text is copied now, because the handler it comes from may go away when the analysis
        // is closed. A failed check of the output gets the fixed text; otherwise the handler's
        // last message is used, or none.
        TText message = code == c_errPostAnalysis ? Wide(g_szPostAnalysis)
                        : szLast                  ? TText(szLast)
                                                  : TText();
        // What kept the output from conforming, with the object it is about.
        if (code == c_errPostAnalysis && !pBridge->GetPostAnalysisFinding().empty()) {
            // The finding follows the fixed sentence after a space: "Unable to convert document to
            // PDF/A." and then the text of the finding.
            message += static_cast<unsigned short>(' ');
            message += pBridge->GetPostAnalysisFinding();
        }
        plug.reset();
        frame.Fail(failure.iCode, message.empty() ? nullptr : message.data());
        // KeepAnalysis is tried only for errors that allow it. If it cannot restore the document,
        // the analysis is closed as for the other errors.
        if (!failure.bKeep || !KeepAnalysis(*pResult, *pInput, analysisTarget))
            pResult->DoClose();
        return nullptr;
    }

    // The plug goes before the handler it names.
    plug.reset();
    pResult->DoClose();
    frame.Succeed();
    // The adapter stands where writing and checking left it; the new document reads the same
    // stream from its beginning.
    pOutput->Seek(0);
    TVorlexPdf_Document* const pDocumentOut =
        __VorlexPdf_Document_Open<TVorlexPdf_Document>(TCApiByteStreamPtr(pOutput.get()), PDF::CTextString());
    frame.TakeOver();
    return pDocumentOut;
}

// Whether the record's fields make a date: the date type's own test only tells an empty
// date, so that a month 13 would be written as it is.
bool DateFieldsValid(TVorlexSys_Date const& d)
{
    // February has 29 here so that the table lets a leap day through; the leap-year test below
    // then sorts it out.
    static constexpr int c_aDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it serves as index; the order of the conditions keeps the table
    // access in range. 31 April is refused because c_aDays[3] is 30.
    if (d.iMonth < 1 || d.iMonth > 12 || d.iDay < 1 || d.iDay > c_aDays[d.iMonth - 1])
        return false;
    // The Gregorian rule: 2024 and 2000 are leap years, 1900 is not, being divisible by 100 but
    // not by 400.
    bool const bLeap = (d.iYear % 4 == 0 && d.iYear % 100 != 0) || d.iYear % 400 == 0;
    if (d.iMonth == 2 && d.iDay == 29 && !bLeap)
        return false;
    // A second of 60 is let through for leap seconds. The time zone sign may be 1, -1 or 0.
    return d.iHour >= 0 && d.iHour <= 23 && d.iMinute >= 0 && d.iMinute <= 59 && d.iSecond >= 0 &&
           d.iSecond <= 60 && d.iTZHour >= 0 && d.iTZHour <= 23 && d.iTZMinute >= 0 && d.iTZMinute <= 59 &&
           (d.iTZSign == 1 || d.iTZSign == -1 || d.iTZSign == 0);
}

// The W form of adding an associated file.
int AddAssociatedFile(TVorlexPdfAConversion_Converter* pConverter, TVorlexSys_StreamDescriptor const* pDescriptor,
                      unsigned short const* szName, int const* pAssociate,
                      TVorlexPdfAConversion_AFRelationship const* pRelationship, unsigned short const* szMimeType,
                      unsigned short const* szDescription, TVorlexSys_Date const* pDate)
{
    // Shared by the A and W entry points. The file joins the queue as the last step, so a call
    // that fails leaves the queue as it was.
    return WithTypedHandle<TVorlexPdfAConversion_Converter>(
        pConverter, nullptr, 0, [&](RUV::CLastErrorSetter& setter, TVorlexPdfAConversion_Converter& converter) {
            if (!RUV::IsObjectAddress(pDescriptor)) {
                SetApiError(setter, eVorlex_Error_IllegalArgument);
                return 0;
            }
            RUV::CObjectPtr<CCAPIStreamAdapter> const pStream(new CCAPIStreamAdapter(pDescriptor));
            if (!pStream->IsValid()) {
                SetApiError(setter, eVorlex_Error_IO);
                return 0;
            }
            std::optional<PDF::CDate> date;
            // A date that is missing or does not exist does not make the call fail: the file is
            // then added without a modification date.
            if (pDate && DateFieldsValid(*pDate)) {
                CApiDate const given(*pDate);
                if (given.GetDate().IsValid())
                    date = PDF::CDate(given.GetDate());
            }
            // No relationship, 0 and an unknown value look the same from here on: Create receives
            // null.
            char const* const szRelationship = RelationshipName(pRelationship);
            TText const relationship = szRelationship ? Wide(szRelationship) : TText();
            // A missing association becomes -1. Whether a given page number exists is tested by
            // the conversion action, which knows the document.
            RUV::CObjectPtr<PDF::CEmbeddedFile> const pFile = PDF::CEmbeddedFile::Create(
                PDF::CByteStreamPtr(pStream.get()), &converter.m_errorHandler, szName, pAssociate ? *pAssociate : -1,
                szRelationship ? relationship.data() : nullptr, szMimeType, szDescription, date ? &*date : nullptr);
            if (!pFile) {
                SetApiError(setter, eVorlex_Error_IO);
                return 0;
            }
            converter.m_associatedFiles.push_back(pFile);
            return 1;
        });
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// The converter

VORLEX_API TVorlexPdfAConversion_Converter* VorlexPdfAConversion_Converter_New(void)
{
    return NewTypedHandle<TVorlexPdfAConversion_Converter>();
}

VORLEX_API int VorlexPdfAConversion_Converter_AddConversionEventHandlerA(
    TVorlexPdfAConversion_Converter* pConverter, void* pContext,
    TVorlexPdfAConversion_Converter_ConversionEventHandlerA pFunction)
{
    return WithTypedHandle<TVorlexPdfAConversion_Converter>(
        pConverter, g_szConverterInvalid, 0, [&](RUV::CLastErrorSetter&, TVorlexPdfAConversion_Converter& converter) {
            // The A and W lists are independent: a handler added here has to be removed with the A
            // function.
            converter.m_handlers.a.Add(pContext, pFunction);
            return 1;
        });
}

VORLEX_API int VorlexPdfAConversion_Converter_AddConversionEventHandlerW(
    TVorlexPdfAConversion_Converter* pConverter, void* pContext,
    TVorlexPdfAConversion_Converter_ConversionEventHandlerW pFunction)
{
    return WithTypedHandle<TVorlexPdfAConversion_Converter>(
        pConverter, g_szConverterInvalid, 0, [&](RUV::CLastErrorSetter&, TVorlexPdfAConversion_Converter& converter) {
            converter.m_handlers.w.Add(pContext, pFunction);
            return 1;
        });
}

VORLEX_API int VorlexPdfAConversion_Converter_RemoveConversionEventHandlerA(
    TVorlexPdfAConversion_Converter* pConverter, void* pContext,
    TVorlexPdfAConversion_Converter_ConversionEventHandlerA pFunction)
{
    return WithTypedHandle<TVorlexPdfAConversion_Converter>(
        pConverter, nullptr, 0, [&](RUV::CLastErrorSetter& setter, TVorlexPdfAConversion_Converter& converter) {
            // Context and function together identify the handler, so both must be the values it
            // was added with. A pair that is not found sets the not-found error and returns 0.
            if (converter.m_handlers.a.Remove(pContext, pFunction))
                return 1;
            SetApiError(setter, eVorlex_Error_NotFound);
            return 0;
        });
}

VORLEX_API int VorlexPdfAConversion_Converter_RemoveConversionEventHandlerW(
    TVorlexPdfAConversion_Converter* pConverter, void* pContext,
    TVorlexPdfAConversion_Converter_ConversionEventHandlerW pFunction)
{
    return WithTypedHandle<TVorlexPdfAConversion_Converter>(
        pConverter, nullptr, 0, [&](RUV::CLastErrorSetter& setter, TVorlexPdfAConversion_Converter& converter) {
            if (converter.m_handlers.w.Remove(pContext, pFunction))
                return 1;
            SetApiError(setter, eVorlex_Error_NotFound);
            return 0;
        });
}

VORLEX_API int VorlexPdfAConversion_Converter_AddInvoiceXml(TVorlexPdfAConversion_Converter* pConverter,
                                                            TVorlexPdfAConversion_InvoiceType iInvoiceType,
                                                            const TVorlexSys_StreamDescriptor* pInvoice,
                                                            const TVorlexPdfAConversion_AFRelationship* pRelationship)
{
    return WithTypedHandle<TVorlexPdfAConversion_Converter>(
        pConverter, nullptr, 0, [&](RUV::CLastErrorSetter& setter, TVorlexPdfAConversion_Converter& converter) {
            // The order matters: the descriptor pointer must be known to be usable before its read
            // and seek callbacks are looked up. The first failing test supplies the message.
            char const* const szError = !RUV::IsObjectAddress(pInvoice)           ? g_szInvoiceNull
                                        : !CCAPIStreamAdapter::HasRead(pInvoice) ? g_szInvoiceNotReadable
                                        : !CCAPIStreamAdapter::HasSeek(pInvoice) ? g_szInvoiceNotSeekable
                                                                                 : nullptr;
            if (szError) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, szError);
                return 0;
            }
            RUV::CObjectPtr<CCAPIStreamAdapter> const pStream(new CCAPIStreamAdapter(pInvoice));
            if (!pStream->IsValid()) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, g_szInvoiceInvalid);
                return 0;
            }
            // Created without name, type, description, date or relationship. The relationship is
            // kept on the converter instead and goes to the engine together with the invoice.
            RUV::CObjectPtr<PDF::CEmbeddedFile> const pFile =
                PDF::CEmbeddedFile::Create(PDF::CByteStreamPtr(pStream.get()), &converter.m_errorHandler, nullptr, -1,
                                           nullptr, nullptr, nullptr, nullptr);
            if (!pFile) {
                SetApiError(setter, eVorlex_Error_IllegalArgument);
                return 0;
            }
            // Replaces an earlier invoice. This point is reached after the checks have passed, so
            // a failed call keeps the earlier invoice with its type and relationship.
            converter.m_pInvoice = pFile;
            converter.m_iInvoiceType = iInvoiceType;
            char const* const szRelationship = RelationshipName(pRelationship);
            // Null cannot be stored in the text, so "none" is kept as an empty one.
            converter.m_invoiceRelationship = szRelationship ? szRelationship : "";
            return 1;
        });
}

VORLEX_API int VorlexPdfAConversion_Converter_AddAssociatedFileW(
    TVorlexPdfAConversion_Converter* pConverter, const TVorlexSys_StreamDescriptor* pEmbeddedFile,
    const TVorlex_Char16* szName, const int* pAssociate, const TVorlexPdfAConversion_AFRelationship* pRelationship,
    const TVorlex_Char16* szMimeType, const TVorlex_Char16* szDescription, const TVorlexSys_Date* pModificationDate)
{
    return AddAssociatedFile(pConverter, pEmbeddedFile, szName, pAssociate, pRelationship, szMimeType, szDescription,
                             pModificationDate);
}

VORLEX_API int VorlexPdfAConversion_Converter_AddAssociatedFileA(
    TVorlexPdfAConversion_Converter* pConverter, const TVorlexSys_StreamDescriptor* pEmbeddedFile,
    const char* szName, const int* pAssociate, const TVorlexPdfAConversion_AFRelationship* pRelationship,
    const char* szMimeType, const char* szDescription, const TVorlexSys_Date* pModificationDate)
{
    // The holders keep the widened texts alive until the shared function has returned.
    CTextHolder const name(A2WDup(szName));
    CTextHolder const mimeType(A2WDup(szMimeType));
    CTextHolder const description(A2WDup(szDescription));
    return AddAssociatedFile(pConverter, pEmbeddedFile, name.Get(), pAssociate, pRelationship, mimeType.Get(),
                             description.Get(), pModificationDate);
}

VORLEX_API TVorlexPdf_Document* VorlexPdfAConversion_Converter_Convert(
    TVorlexPdfAConversion_Converter* pConverter, TVorlexPdfAValidation_AnalysisResult* pAnalysis,
    TVorlexPdf_Document* pDocument, const TVorlexSys_StreamDescriptor* pOutStreamDesc,
    TVorlexPdfAConversion_ConversionOptions* pOptions, TVorlexPdf_OutputOptions* pOutOptions)
{
    // Declared first and so destroyed last: the document stays locked until the output guard and
    // the frame are gone.
    CDocumentLock const lock(pDocument);
    CActionFrame frame(Analytics::eEventPdfA, "Convert");
    CCAPIOutputGuard output(pOutStreamDesc);
    // A null document is the result handed back when the guarded call does not complete.
    return output.Keep(frame.GetSetter(), GuardedAnyCall(frame.GetSetter(), static_cast<TVorlexPdf_Document*>(nullptr), [&] {
        return Convert(frame, pConverter, pAnalysis, pDocument, pOutStreamDesc, pOptions, pOutOptions);
    }));
}

// ---------------------------------------------------------------------------
// Conversion options

VORLEX_API TVorlexPdfAConversion_ConversionOptions* VorlexPdfAConversion_ConversionOptions_New(void)
{
    return NewTypedHandle<TVorlexPdfAConversion_ConversionOptions>();
}

VORLEX_API int VorlexPdfAConversion_ConversionOptions_GetConformance(
    TVorlexPdfAConversion_ConversionOptions* pOptions, TVorlexPdf_Conformance* pConformance)
{
    return WithTypedHandle<TVorlexPdfAConversion_ConversionOptions>(
        pOptions, g_szConversionOptionsInvalid, 0,
        [&](RUV::CLastErrorSetter& setter, TVorlexPdfAConversion_ConversionOptions& options) {
            // Returning 0 without setting an error tells "none set" apart from a failure. It comes
            // before the pointer test, so a null pConformance is no error while nothing is set.
            if (options.m_iConformance == 0)
                return 0;
            if (!pConformance) {
                SetApiError(setter, eVorlex_Error_IllegalArgument);
                return 0;
            }
            *pConformance = options.m_iConformance;
            return 1;
        });
}

VORLEX_API int VorlexPdfAConversion_ConversionOptions_SetConformance(
    TVorlexPdfAConversion_ConversionOptions* pOptions, const TVorlexPdf_Conformance* pConformance)
{
    return WithTypedHandle<TVorlexPdfAConversion_ConversionOptions>(
        pOptions, g_szConversionOptionsInvalid, 0,
        [&](RUV::CLastErrorSetter& setter, TVorlexPdfAConversion_ConversionOptions& options) {
            // Null clears the setting; the conversion then chooses level b of the analysed part.
            if (!pConformance) {
                options.m_iConformance = 0;
                return 1;
            }
            // A conformance outside PDF/A is refused and the earlier value stays. Whether the part
            // fits the analysis is decided later, in the conversion action.
            if (!PDF::CCompliance(static_cast<TPDFCompliance>(*pConformance)).IsPDFA()) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, g_szNotPdfA);
                return 0;
            }
            options.m_iConformance = *pConformance;
            return 1;
        });
}

VORLEX_API int VorlexPdfAConversion_ConversionOptions_GetCopyMetadata(
    TVorlexPdfAConversion_ConversionOptions* pOptions)
{
    return WithTypedHandle<TVorlexPdfAConversion_ConversionOptions>(
        pOptions, g_szConversionOptionsInvalid, 0,
        [&](RUV::CLastErrorSetter&, TVorlexPdfAConversion_ConversionOptions& options) {
            // 0 means "off" but is also the result for an invalid handle, so a caller has to look
            // at the last error to tell them apart.
            return options.m_bCopyMetadata ? 1 : 0;
        });
}

VORLEX_API int VorlexPdfAConversion_ConversionOptions_SetCopyMetadata(
    TVorlexPdfAConversion_ConversionOptions* pOptions, int bCopyMetadata)
{
    return WithTypedHandle<TVorlexPdfAConversion_ConversionOptions>(
        pOptions, g_szConversionOptionsInvalid, 0,
        [&](RUV::CLastErrorSetter&, TVorlexPdfAConversion_ConversionOptions& options) {
            // Any value other than 0 counts as true, so 1 and 2 give options that compare as
            // equal.
            options.m_bCopyMetadata = bCopyMetadata != 0;
            return 1;
        });
}

VORLEX_API double VorlexPdfAConversion_ConversionOptions_GetImageQuality(
    TVorlexPdfAConversion_ConversionOptions* pOptions)
{
    return WithTypedHandle<TVorlexPdfAConversion_ConversionOptions>(
        pOptions, g_szConversionOptionsInvalid, -1.0,
        [&](RUV::CLastErrorSetter&, TVorlexPdfAConversion_ConversionOptions& options) {
            return options.m_dImageQuality;
        });
}

VORLEX_API int VorlexPdfAConversion_ConversionOptions_SetImageQuality(
    TVorlexPdfAConversion_ConversionOptions* pOptions, double dImageQuality)
{
    return WithTypedHandle<TVorlexPdfAConversion_ConversionOptions>(
        pOptions, g_szConversionOptionsInvalid, 0,
        [&](RUV::CLastErrorSetter& setter, TVorlexPdfAConversion_ConversionOptions& options) {
            // A NaN fails both comparisons and so the range.
            if (!(dImageQuality >= 0.01 && dImageQuality <= 1.0)) {
                // The earlier quality stays in place: 0.0 and 1.01 are refused, 0.01 and 1.0 are
                // accepted. The range also keeps the conversion action's cast to an integer
                // percentage well defined.
                SetApiError(setter, eVorlex_Error_IllegalArgument, g_szQualityRange);
                return 0;
            }
            options.m_dImageQuality = dImageQuality;
            return 1;
        });
}

} // extern "C"
