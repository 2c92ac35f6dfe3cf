// PDF/A validation and analysis at the C API: the validator handle with its error-handler
// lists, the validation and analysis options and results, the actions Validate and
// Analyze, and the bridges that hand every finding of the engines to the handlers
// (CValidator, CAnalysis) and keep the opened converter for the conversion (CConverter:
// opening, validation, closing, its validator and the nested converters of embedded
// PDF files). Logger "c_api".
#include "vorlex_pdfa_c_impl.h"

#include "frame/capi_export_helpers.h"
#include "frame/capi_guard.h"
#include "frame/capi_usage.h"
#include "action/vorlex_actions_c.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <cmath>
#include <string>

// ---------------------------------------------------------------------------
// The equality slots of the family: objects of other classes are never equal.

bool CApiObject::OnEquals(TVorlexPdfAValidation_Validator*)
{
    // Where Equals is written as pOther->OnEquals(this), the way the image handle classes do it,
    // the static type of this picks the overload and the class of pOther picks the body. These
    // base bodies therefore answer for each class that does not override the slot for that type,
    // and two handles can only be equal when pOther overrides the slot for the caller's own class.
    return false;
}

bool CApiObject::OnEquals(TVorlexPdfAValidation_ValidationOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdfAValidation_ValidationResult*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdfAValidation_AnalysisOptions*)
{
    return false;
}

bool CApiObject::OnEquals(TVorlexPdfAValidation_AnalysisResult*)
{
    return false;
}

namespace {

// Both codes are reported by CAnalysis::OnEmbeddedFileStream. The first is for an embedded file
// that is not a PDF, gives no data or cannot be opened; the second is for one nested too deep to
// be opened, or opened and found not conforming.
constexpr TPDFErrorCode c_errNotPdf = 0x0041860Fu;
constexpr TPDFErrorCode c_errNotPdfA = 0x00418610u;

// Used where a text must not be null: a finding without a message, an embedded file without a
// name, and the default input name of the converter.
unsigned short const c_szEmpty[] = {0};
// Spelled out character by character because a u"" literal has the element type char16_t and
// cannot initialise an array of unsigned short. The closing 0 ends the text.
unsigned short const c_szEmbeddedFile[] = {'e', 'm', 'b', 'e', 'd', 'd', 'e', 'd', '-', 'f', 'i', 'l', 'e', ':', 0};

// CRC-32 over 32-bit values fed in order.
class CHashFeed {
public:
    // The CRC is started in the constructor and the feeding methods return the object itself, so a
    // temporary can be fed and read in one expression, as in
    // CHashFeed().Int(3).Bool(true).Value().
    CHashFeed() { m_crc.BeginHash(); }
    CHashFeed& Int(int32_t v)
    {
        // Feeds the four bytes of the value as they lie in memory. The result depends on the order
        // of the calls, so each GetHashCode has to keep its fields in a fixed order.
        m_crc.ContinueHash(&v, sizeof v);
        return *this;
    }
    // A flag is widened to a full 32-bit 0 or 1 and so adds four bytes to the hash, like any other
    // field.
    CHashFeed& Bool(bool b) { return Int(b ? 1 : 0); }
    // The unsigned CRC is reinterpreted as signed: 0xFFFFFFFF comes out as -1, so a negative hash
    // code is an ordinary value and not an error.
    int32_t Value() { return static_cast<int32_t>(m_crc.GetValue()); }

private:
    RUV::CHashCRC32 m_crc;
};

// An empty text counts as none.
unsigned short const* OrNull(unsigned short const* sz) noexcept
{
    return sz && *sz ? sz : nullptr;
}

// 8-bit form of a text that stays null when it is null.
class CNarrow {
public:
    // Whether the text was null is remembered apart from the converted text, because a std::string
    // cannot tell null from empty. A null input gives null from Get, an empty one gives an empty
    // text.
    explicit CNarrow(unsigned short const* sz) : m_bNull(sz == nullptr), m_text(LocaleText(sz)) {}
    // The pointer refers to the string held in this object and is valid only as long as the object
    // lives.
    char const* Get() const noexcept { return m_bNull ? nullptr : m_text.c_str(); }

private:
    bool m_bNull;
    std::string m_text;
};

std::string Local(RUV::CBasicString<unsigned short> const& text)
{
    return text.empty() ? std::string() : LocaleText(text.data());
}

PDF::CFile* FileOf(PDF::CDocument& document)
{
    // Yields null when the document has no usable file object, so each caller tests the result
    // before it sets a name or reads the compliance.
    PDF::CFile* const pFile = document.GetFile();
    return RUV::IsObjectAddress(pFile) ? pFile : nullptr;
}

} // namespace

namespace PDFAAPI {

// ---------------------------------------------------------------------------
// Findings to handlers

void DeliverFinding(TValidationHandlers const& handlers, PDF::CErrorRecorder::CError const& record)
{
    // The recorder keeps "(null)" for a finding without a file: that is the document
    // itself, as is the empty name.
    static unsigned short const s_szNullName[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    // Three spellings of "the document itself" are folded into null: a null name, an empty name
    // and the text "(null)". The last is compared by content, not by address. A real name such as
    // "embedded-file:a.pdf" passes unchanged.
    unsigned short const* szFile = OrNull(record.m_szFile);
    if (szFile && RUV::CBasicString<unsigned short>(szFile) == RUV::CBasicString<unsigned short>(s_szNullName))
        szFile = nullptr;
    // Handlers get a message that is never null, while the file and the context may be null.
    unsigned short const* const szMessage = record.m_szMessage ? record.m_szMessage : c_szEmpty;
    unsigned short const* const szContext = record.m_szContextDesc;
    int const nCategory = record.m_nCategory;
    // Wide handlers are called first, then the 8-bit ones. In each pair the first member is the
    // context given at registration and the second is the function, so every handler gets its own
    // context back as its first argument.
    for (auto const& pair : handlers.w.Pairs())
        pair.second(pair.first, szFile, szMessage, nCategory, szContext, record.m_nPage, record.m_nObjNo);
    // Without 8-bit handlers the three conversions below are skipped for this finding.
    if (handlers.a.empty())
        return;
    // Converted once and shared by all 8-bit handlers. The texts are destroyed when this function
    // returns, so a handler that wants to keep one has to copy it during the call.
    CNarrow const file(szFile);
    CNarrow const message(szMessage);
    CNarrow const context(szContext);
    for (auto const& pair : handlers.a.Pairs())
        pair.second(pair.first, file.Get(), message.Get(), nCategory, context.Get(), record.m_nPage,
                    record.m_nObjNo);
}

RUV::CBasicString<unsigned short> NestedDataPart(RUV::CBasicString<unsigned short> const& enclosing,
                                                 unsigned short const* szName)
{
    // The path grows by one step for each level. An empty enclosing part and the name "a.pdf" give
    // "embedded-file:a.pdf"; a file "b.pdf" inside that one gives
    // "embedded-file:a.pdf/embedded-file:b.pdf". A null or empty name adds no step and returns the
    // enclosing path as it is.
    RUV::CBasicString<unsigned short> part(enclosing);
    if (!szName || !*szName)
        return part;
    static unsigned short const s_szSlash[] = {'/', 0};
    // The slash only separates steps, so the outermost part does not begin with one.
    if (!part.empty())
        part += s_szSlash;
    part += c_szEmbeddedFile;
    part += szName;
    return part;
}

// ---------------------------------------------------------------------------
// CValidator

CValidator::CValidator(PDF::CDocument* pDocument, TValidationHandlers const& handlers, int nDepth)
    : PDF::CValidator(pDocument), m_handlers(handlers)
{
    // OnValidateEmbeddedPdf compares this depth with c_nMaxNestingDepth before it goes deeper, and
    // hands the nested validator the depth plus one.
    m_nEmbeddedDepth = nDepth;
    // With no handler registered there is nobody to deliver a finding to, so the observer's
    // reporting level is lowered to 0.
    if (m_handlers.empty())
        GetObserver().SetReportingLevel(0);
}

CValidator::~CValidator() = default;

bool CValidator::OnValidateEmbeddedPdf(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pData,
                                       PDF::CTextString const& fileName, TPDFCompliance compliance)
{
    // Without a usable stream the embedded file counts as not validated, which the caller sees as
    // false.
    if (!RUV::IsValidObject(pData.get()))
        return false;
    // Each level holds a copy, a document and a validator: a file that embeds itself, or
    // a long chain, ends here, and the engine reports the file as not conforming.
    if (m_nEmbeddedDepth >= c_nMaxNestingDepth) {
        RUV_LOG_INFO("An embedded file is nested more than {} levels deep; it is not validated.", c_nMaxNestingDepth);
        return false;
    }
    // Destroyed in reverse: the validator, the document, the handler.
    RUV::CAPIErrorHandler handler;
    PDF::CDocument document(&handler);
    RUV::CBasicString<unsigned short> const dataPart = NestedDataPart(m_dataPart, fileName.GetUnicode());
    // The path of data parts becomes the file name of the nested document, so that a handler can
    // tell from the file argument which embedded file a finding belongs to.
    if (PDF::CFile* const pFile = FileOf(document))
        pFile->SetFileName(Local(dataPart).c_str());
    CValidator nested(&document, m_handlers, m_nEmbeddedDepth + 1);
    // Stored as well as used for the file name: a file embedded one level further down builds its
    // own path from this value.
    nested.m_dataPart = dataPart;
    nested.SetReportDetails(false);
    nested.SetReportSummary(false);
    // The inner file is checked under the same settings as the outer one. A new setting that
    // affects the verdict has to be copied here too, or embedded files would be judged by
    // different rules.
    nested.m_bRecordFindings = m_bRecordFindings;
    nested.m_bNoTempFiles = m_bNoTempFiles;
    nested.m_bStrictMode = m_bStrictMode;
    // All levels share one size limit, as the engine's own nested validation does.
    int64_t const nHeld = pData->GetLength();
    long long const nLimit = GetEmbeddedFileSizeLimit();
    // The bytes already held for this level are taken off what deeper levels may use. With a limit
    // of 100, a file of 30 leaves 70; one of 100 or more leaves 1, so the subtraction cannot give
    // zero or a negative number. When the length is not positive, nothing is deducted.
    nested.SetMaxEmbeddedFileSize(nHeld <= 0 ? nLimit : nHeld < nLimit ? nLimit - nHeld : 1);
    // The document gets the same reduced limit as its validator, so both apply one bound to files
    // embedded further down.
    document.SetMaxEmbeddedDocumentSize(nested.GetMaxEmbeddedFileSize());

    bool bResult = false;
    // An embedded file is opened with an empty password. If that fails, bResult stays false and
    // the two Close calls below still run.
    if (nested.Open(pData.get(), PDF::CTextString(""), compliance)) {
        nested.SetStopOnError(m_bStopOnError);
        // Two conditions have to hold: the run completed, and no finding was seen during it. A
        // completed run with findings still gives false.
        bResult = nested.Validate() && !nested.GetFindingSeen();
    }
    // The validator works on the document, so it is closed first. The Validate action keeps the
    // same order on each of its exits.
    nested.Close();
    document.Close();
    return bResult;
}

bool CValidator::OnValidateEnd()
{
    // Ends the run with success and without calling the base class's end step.
    return true;
}

void CValidator::OnNewValidationError(PDF::CErrorRecorder::CError const& record) const
{
    // The engine's hook for a new finding. It is passed on at once, while the validation is still
    // running, so handlers are called from inside Validate.
    DeliverFinding(m_handlers, record);
}

// ---------------------------------------------------------------------------
// CAnalysis

CAnalysis::CAnalysis(CConverter* pConverter, PDF::CDocument* pDocument, TPDFCompliance target,
                     TValidationHandlers const& handlers)
    : PDF::CConverterValidator(pConverter, pDocument), m_target(target), m_handlers(handlers)
{
    // The depth is taken from the converter that owns this validator, which keeps both counts
    // equal. Without a converter the inherited value stays.
    if (pConverter)
        m_nEmbeddedDepth = pConverter->GetNestingDepth();
    if (m_handlers.empty())
        GetObserver().SetReportingLevel(0);
}

CAnalysis::~CAnalysis() = default;

CConverter* CAnalysis::GetBridge() const noexcept
{
    // The downcast relies on the constructor, which accepts only a CConverter of this namespace.
    // The result can be null, since the constructor also takes a null converter.
    return static_cast<CConverter*>(GetConverter());
}

bool CAnalysis::OnEmbeddedFileStream(PDF::CObjectPtr const& pStream, PDF::CTextString const& fileName)
{
    // The base class registers the stream first. A file it does not register is not examined any
    // further.
    bool const bRegistered = PDF::CConverterValidator::OnEmbeddedFileStream(pStream, fileName);
    if (!bRegistered)
        return false;
    CConverter* const pBridge = GetBridge();
    // The object number is the key in both m_mapEFRefs and m_nestedConverters, which ties a nested
    // converter to the embedded stream it was made for. A stream without a usable address gets the
    // key 0.
    int const nKey = RUV::IsObjectAddress(pStream.get()) ? pStream->GetObjNumber() : 0;
    PDF::CEFRef* const pRef = pBridge ? pBridge->m_mapEFRefs.Get(nKey) : nullptr;
    if (!pRef)
        return false;
    PDF::CCompliance const& checked = GetCompliance();
    // Only PDF/A-2 goes on from here, because that part demands that embedded files be PDF/A
    // themselves. For any other level the registration alone decides the result.
    if (!checked.IsPDFA() || checked.GetPDFAPart() != 2)
        return bRegistered;

    unsigned short const* const szName = fileName.GetUnicode() ? fileName.GetUnicode() : c_szEmpty;
    // Gives each finding of this method the same category and the file's name; only the code
    // differs.
    auto const report = [&](TPDFErrorCode code) {
        ReportError(PDF::CValidatorErrors::Create(code, PDF::eIssueEmbeddedFile, "name", szName));
    };
    // The file is reported but stays registered, so the result is still that of the registration.
    if (!pRef->IsPdf()) {
        report(c_errNotPdf);
        return bRegistered;
    }
    // The nesting ends where the validator's own ends: the input chooses the depth, and
    // every level keeps an opened converter until the conversion.
    if (pBridge->GetNestingDepth() >= c_nMaxNestingDepth) {
        RUV_LOG_INFO("An embedded file is nested more than {} levels deep; it is not opened.", c_nMaxNestingDepth);
        report(c_errNotPdfA);
        return pRef->IsPdf();
    }
    // The size limit goes along with the request for the data. When no usable stream comes back,
    // the file is reported like one that is not a PDF.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pData =
        pRef->GetTempFileStream(static_cast<std::uint64_t>(GetEmbeddedFileSizeLimit()));
    if (!RUV::IsValidObject(pData.get())) {
        report(c_errNotPdf);
        return pRef->IsPdf();
    }
    PDF::CTextString const& password = pBridge->GetPassword();
    PDF::CCompliance const claimed(PDF::CEFRef::GetClaimedCompliance(pData.get(), password));
    // The nested file is measured against its own claim if that is part 1 or 2. A file that claims
    // part 3, or no PDF/A level at all, is checked against 0x1701 instead, since PDF/A-2 does not
    // admit it as it is.
    TPDFCompliance const target = claimed.IsPDFA() && (claimed.GetPDFAPart() == 1 || claimed.GetPDFAPart() == 2)
                                      ? claimed.GetCompliance()
                                      : TPDFCompliance(0x1701);
    // The claimed level was read from this same stream, so it is rewound before the nested
    // converter opens it.
    pData->Reset();

    // The nested converter reports to the same error handler and the same registered handlers as
    // this one, one level deeper. The shared error handler therefore has to outlive all nested
    // converters.
    auto pNested = std::make_unique<CConverter>(pBridge->GetHandler(), pBridge->GetValidationHandlers(),
                                                pBridge->GetNestingDepth() + 1);
    pNested->SetCompliance(target);
    pNested->m_bStrictMode = pBridge->m_bStrictMode;
    // The path of data parts also serves as the input name, so findings in the nested file are
    // told apart from those in the outer one. The plain file name is kept separately in
    // m_fileName.
    pNested->m_dataPart = NestedDataPart(pBridge->m_dataPart, szName);
    pNested->m_strInputName = pNested->m_dataPart;
    pNested->m_fileName = pRef->GetFileName();
    // A file that looked like a PDF but cannot be opened is reported with the same code as a file
    // that is not a PDF. No converter is stored for it.
    if (!pNested->Open(pData.get(), password)) {
        pNested.reset();
        report(c_errNotPdf);
        return pRef->IsPdf();
    }
    bool const bValidated = pNested->Validate();
    CAnalysis* const pNestedValidator = pNested->GetValidator();
    // The conditions are tested in this order so that IsConforming is asked only after a completed
    // validation and only on an existing validator.
    if (!bValidated || !pNestedValidator || !pNestedValidator->IsConforming())
        report(c_errNotPdfA);
    // A finding inside the embedded file also marks the outer one. The analysis result can thus
    // recommend a conversion even when the outer document has no finding of its own.
    if (pNestedValidator && pNestedValidator->GetFindingSeen())
        m_bFindingSeen = true;
    // Stored whether or not the file conforms, and kept open until CConverter::Close clears the
    // map. The key is the stream's object number, so a second visit to the same stream replaces
    // the earlier converter.
    pBridge->m_nestedConverters[nKey] = std::move(pNested);
    return pRef->IsPdf();
}

bool CAnalysis::OnValidateEnd()
{
    return true;
}

void CAnalysis::OnNewValidationError(PDF::CErrorRecorder::CError const& record) const
{
    DeliverFinding(m_handlers, record);
}

// ---------------------------------------------------------------------------
// CConverter: opening, validation, closing

CConverter::CConverter(RUV::CAPIErrorHandler* pHandler, TValidationHandlers const& handlers, int nDepth)
    : PDF::CConverter(pHandler), m_validationHandlers(handlers), m_pErrorHandler(pHandler), m_nNestingDepth(nDepth)
{
    m_bReportDetails = true;
    m_bReportSummary = false;
    m_bStampSignedWidgets = true;
    // Findings in the analysed document itself carry no data part.
    m_szDefaultInputName = c_szEmpty;
}

CConverter::~CConverter()
{
    // Closing here, in the destructor's body, happens while the validator and the nested
    // converters still exist and before the base class is destroyed. A virtual call made at this
    // point resolves to this class's Close, so its own members are released too.
    Close();
    m_pMetadataSettings = nullptr;
}

bool CConverter::Open(PDF::TByteStream* pStream, PDF::CTextString const& password)
{
    // Makes the converter reusable: the validator, the nested converters and the category bits of
    // an earlier document are gone before the new one is opened.
    Close();
    // The cast relies on OnCreateValidator, which creates nothing but CAnalysis objects. Ownership
    // passes to m_pValidator, and a null result means that the document could not be opened.
    m_pValidator.reset(static_cast<CAnalysis*>(DoOpen(pStream, password)));
    // Kept because OnEmbeddedFileStream tries the same password on embedded PDF files during the
    // validation.
    m_password = password;
    return m_pValidator != nullptr;
}

bool CConverter::Validate()
{
    // Works on the validator that Open stored, so a successful Open has to come first.
    return DoValidate(m_pValidator.get());
}

bool CConverter::Close()
{
    // The validator goes first, since it refers to this converter and to its document. The nested
    // converters follow, and the base class closes last.
    m_pValidator.reset();
    // Without this reset, the history text of the next document would list changes reported for
    // the previous one.
    m_nReportedCategories = 0;
    m_nestedConverters.clear();
    return PDF::CConverter::Close();
}

void CConverter::SetMetadataSettings(TVorlexPdf_MetadataSettings* pSettings)
{
    // Replaces any earlier settings. A null argument clears them, after which
    // OnCopyDocumentMetadata leaves the whole work to the base class.
    m_pMetadataSettings = RUV::CObjectPtr<TVorlexPdf_MetadataSettings>(pSettings);
}

PDF::CValidator* CConverter::OnCreateValidator(PDF::CDocument* pDocument)
{
    // The caller becomes the owner of the new validator; Open puts it into m_pValidator. A target
    // that is not a PDF/A level is passed on as 0.
    PDF::CCompliance const& target = GetTargetCompliance();
    return new CAnalysis(this, pDocument, target.IsPDFA() ? target.GetCompliance() : TPDFCompliance(0),
                         m_validationHandlers);
}

bool CConverter::OnCopyDocumentMetadata()
{
    if (!m_pMetadataSettings)
        return PDF::CConverter::OnCopyDocumentMetadata();
    // The input's metadata is copied first, if copying is asked for, so that the settings are
    // applied on top of it. In the opposite order the copy could overwrite them. A failed copy
    // ends the step before the settings are applied.
    if (m_bCopyMetadata && !PDF::CConverter::OnCopyDocumentMetadata())
        return false;
    PDF::CDocument* const pOutput = GetOutputDocument();
    // Without an output document nothing is applied, and the step still counts as successful.
    if (pOutput)
        m_pMetadataSettings->Apply(RUV::CObjectPtr<PDF::CMetadata>(pOutput->GetMetadata()));
    return true;
}

void CConverter::GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>& text)
{
    static unsigned short const s_szConverted[] = {'C', 'o', 'n', 'v', 'e', 'r', 't', 'e', 'd', ' ', 't', 'o', ' ', 0};
    text = s_szConverted;
    GetTargetCompliance().GetDisplayName(text, true);
    struct SLine {
        std::uint32_t nBit;
        char const* szText;
    };
    // The order of this table is the order of the lines in the text, not that of the bits. A
    // reported bit without an entry, such as 0x4, leaves no trace in the history.
    static SLine const s_aLines[] = {
        {0x1, "Visual differences in output file."},
        {0x8, "Resolved name collisions of colorants."},
        {0x2000, "Removed optional content groups (layers)."},
        {0x80, "Removed transparency."},
        {0x8000, "Removed embedded files."},
        {0x800, "Parts of the XMP metadata could not be repaired and had to be removed."},
        {0x10000, "Removed signatures of signed input file."},
        {0x2, "Repaired corrupt input document."},
        {0x40, "Font substituted."},
        {0x10, "Removed references to extrenal content."},
        {0x100, "Removed prohibited annotation type."},
        {0x200, "Removed multimedia content (sound, movie)."},
        {0x400, "Removed prohibited action type (e.g. JavaScript)."},
        {0x1000, "Removed logical structure information."},
    };
    // A first pass finds out whether any listed bit is set, so that the colon and line break are
    // added only when at least one line follows them.
    bool bAny = false;
    for (SLine const& line : s_aLines)
        bAny = bAny || (m_nReportedCategories & line.nBit) != 0;
    if (!bAny)
        return;
    auto const append = [&](char const* sz) {
        for (; *sz; ++sz) {
            // The conversion through unsigned char keeps a character above 0x7F from being
            // sign-extended into a wrong 16-bit value. The second element ends the one-character
            // text.
            unsigned short const c[2] = {static_cast<unsigned char>(*sz), 0};
            text += c;
        }
    };
    append(":\n");
    for (SLine const& line : s_aLines) {
        // With m_nReportedCategories at 0x82, the text gets two lines: first the one about removed
        // transparency (0x80), then the one about the repaired input (0x2), because that is their
        // order in the table.
        if ((m_nReportedCategories & line.nBit) == 0)
            continue;
        append("  - ");
        append(line.szText);
        append("\n");
    }
}

} // namespace PDFAAPI

// ---------------------------------------------------------------------------
// Handles

TVorlexPdfAValidation_Validator::~TVorlexPdfAValidation_Validator() = default;

TVorlexPdfAValidation_ValidationOptions::~TVorlexPdfAValidation_ValidationOptions() = default;

int32_t TVorlexPdfAValidation_ValidationOptions::GetHashCode()
{
    // Hashes exactly the field that OnEquals compares, so equal options have equal hash codes. A
    // new field has to be added to both methods.
    return CHashFeed().Int(m_iConformance).Value();
}

bool TVorlexPdfAValidation_ValidationOptions::OnEquals(TVorlexPdfAValidation_ValidationOptions* pOther)
{
    // The overload already guarantees the class of pOther, so its fields are read without a
    // further type check.
    return pOther->m_iConformance == m_iConformance;
}

TVorlexPdfAValidation_ValidationResult::~TVorlexPdfAValidation_ValidationResult() = default;

int32_t TVorlexPdfAValidation_ValidationResult::GetHashCode()
{
    // Covers the same two fields as OnEquals below, with the flag fed before the level.
    return CHashFeed().Bool(m_bConforming).Int(m_iConformance).Value();
}

bool TVorlexPdfAValidation_ValidationResult::OnEquals(TVorlexPdfAValidation_ValidationResult* pOther)
{
    return pOther->m_bConforming == m_bConforming && pOther->m_iConformance == m_iConformance;
}

TVorlexPdfAValidation_AnalysisOptions::~TVorlexPdfAValidation_AnalysisOptions() = default;

int32_t TVorlexPdfAValidation_AnalysisOptions::GetHashCode()
{
    // The level is fed before the flag. OnEquals compares the same two fields.
    return CHashFeed().Int(m_iConformance).Bool(m_bStrictMode).Value();
}

bool TVorlexPdfAValidation_AnalysisOptions::OnEquals(TVorlexPdfAValidation_AnalysisOptions* pOther)
{
    return pOther->m_iConformance == m_iConformance && pOther->m_bStrictMode == m_bStrictMode;
}

// Takes over the error handler and the converter, and registers the document as the parent, which
// is where GetDocument finds it again.
TVorlexPdfAValidation_AnalysisResult::TVorlexPdfAValidation_AnalysisResult(
    TVorlexPdf_Document* pDocument, RUV::CAPIErrorHandler* pHandler, std::unique_ptr<PDFAAPI::CConverter> pConverter)
    : CApiObject(pDocument), m_pHandler(pHandler), m_pConverter(std::move(pConverter))
{
}

TVorlexPdfAValidation_AnalysisResult::~TVorlexPdfAValidation_AnalysisResult()
{
    // An explicit close may already have happened. Resetting empty pointers does nothing, so the
    // second run is harmless, and the order of release is the same on both paths.
    DoClose();
}

bool TVorlexPdfAValidation_AnalysisResult::DoClose()
{
    // The converter reports through the handler while it closes.
    m_pConverter.reset();
    m_pHandler.reset();
    return true;
}

bool TVorlexPdfAValidation_AnalysisResult::OnIsValid() const
{
    // False as soon as DoClose has run, since the converter and the handler are then gone. The
    // getters below depend on this check when they dereference the converter and its validator.
    return m_pConverter && m_pConverter->GetValidator() && m_pHandler;
}

TVorlexPdf_Document* TVorlexPdfAValidation_AnalysisResult::GetDocument() const noexcept
{
    // The cast goes through CApiObject, the common base of the handles. It holds because the
    // constructor accepts only a document as the parent.
    return static_cast<TVorlexPdf_Document*>(static_cast<CApiObject*>(GetParent()));
}

TPDFCompliance TVorlexPdfAValidation_AnalysisResult::GetCheckedConformance() const
{
    // Reads the level recorded in the input's file object, which need not be the one set in the
    // options. The result is 0 when the converter, its input document or the file object is
    // missing.
    PDF::CDocument* const pInput = m_pConverter ? m_pConverter->GetInputDocument() : nullptr;
    PDF::CFile* const pFile = pInput ? FileOf(*pInput) : nullptr;
    return pFile ? pFile->GetValidateCompliance().GetCompliance() : 0;
}

TPDFCompliance TVorlexPdfAValidation_AnalysisResult::GetRecommendedConformance()
{
    // The level is computed on the first call and kept. The premises therefore have to be filled
    // in before that call, which Analyze does before it returns the result.
    if (m_bRecommendedComputed)
        return m_recommended;
    PDF::CCompliance const checked(GetCheckedConformance());
    // An input that was not checked against a PDF/A level is treated like part 2.
    int const nPart = checked.IsPDFA() ? checked.GetPDFAPart() : 2;
    // The part is kept and its starting level chosen: part 1 gives 0x1401, part 3 gives 0x1711,
    // and anything else gives 0x1701. AutoLevelUpgrade then decides from the two premises whether
    // a higher level is possible.
    TPDFCompliance const base = nPart == 1 ? 0x1401 : nPart == 3 ? 0x1711 : 0x1701;
    m_recommended = PDF::CConverter::AutoLevelUpgrade(base, m_premiseA, m_premiseU);
    m_bRecommendedComputed = true;
    return m_recommended;
}

// ---------------------------------------------------------------------------
// Exports

namespace {

char const g_szValidatorInvalid[] = "The validator object must be valid.";
char const g_szDocumentInvalid[] = "The document object must be valid.";
char const g_szOptionsInvalid[] = "The options object must be valid.";
char const g_szInvalidInput[] = "Invalid input document.";
char const g_szValidationOptionsInvalid[] = "The validation options object must be valid.";
char const g_szValidationResultInvalid[] = "The validation result object must be valid.";
char const g_szAnalysisOptionsInvalid[] = "The analysis options object must be valid.";
char const g_szAnalysisResultInvalid[] = "The analysis result object must be valid.";
char const g_szUnsupportedConformance[] = "Unsupported conformance value.";
char const g_szInvalidAnalysisConformance[] = "Invalid analysis conformance.";

// The registration functions: code 2 with the text (or none) for an invalid validator.
template <class F, class L>
int AddHandler(TVorlexPdfAValidation_Validator* pValidator, void* pContext, F pFunction, L list)
{
    // The list argument is a pointer to a member of TValidationHandlers. It selects the 8-bit or
    // the wide list, so one template serves both kinds of handler.
    return WithTypedHandle<TVorlexPdfAValidation_Validator>(pValidator, g_szValidatorInvalid, 0,
                                                            [&](RUV::CLastErrorSetter&, auto& validator) {
                                                                (validator.m_handlers.*list).Add(pContext, pFunction);
                                                                return 1;
                                                            });
}

template <class F, class L>
int RemoveHandler(TVorlexPdfAValidation_Validator* pValidator, void* pContext, F pFunction, L list)
{
    RUV::CLastErrorSetter setter;
    auto* const pTyped = TypedHandle<TVorlexPdfAValidation_Validator>(pValidator);
    if (!pTyped) {
        SetApiError(setter, eVorlex_Error_IllegalState);
        return 0;
    }
    // The entry is looked up by context and function together, so both must be the values used at
    // registration. A pair that is not in the list gives the not-found error and 0.
    if (!(pTyped->m_handlers.*list).Remove(pContext, pFunction)) {
        SetApiError(setter, eVorlex_Error_NotFound);
        return 0;
    }
    return 1;
}

// The document a valid handle opened; null for anything else.
TVorlexPdf_Document* OpenedDocument(TVorlexPdf_Document* pDocument)
{
    // Two checks in one: the handle has to be of the document class, and it has to hold an opened
    // input. Callers may then use GetInputDocument without testing it again.
    TVorlexPdf_Document* const pTyped = TypedHandle<TVorlexPdf_Document>(pDocument);
    return pTyped && pTyped->GetInputDocument() ? pTyped : nullptr;
}

PDF::CDocument& EngineDocument(TVorlexPdf_Document& document)
{
    // Dereferences the input document unchecked, so it may only be called with a document that
    // OpenedDocument has returned.
    return static_cast<PDF::CDocument&>(*document.GetInputDocument());
}

void AddDocumentValues(Analytics::CUsageEventBuilder& event, TVorlexPdf_Document& document)
{
    PDF::TBX::CInputDocument* const pInput = document.GetInputDocument();
    // The placeholder page of a collection without a real cover is not counted, so such a document
    // is recorded with 0 pages. A document without an input stream is recorded with size 0.
    event.WithNumOfPages(pInput->IsDummyCollectionCover() ? 0 : pInput->GetPageCount());
    event.WithFileSize(document.m_pInputStream ? document.m_pInputStream->GetLength() : 0);
}

TVorlexPdfAValidation_ValidationResult* Validate(CActionFrame& frame, TVorlexPdfAValidation_Validator* pValidator,
                                                 TVorlexPdf_Document* pDocument,
                                                 TVorlexPdfAValidation_ValidationOptions* pOptions)
{
    Analytics::CUsageEventBuilder& event = frame.GetEvent();
    auto* const pTypedValidator = TypedHandle<TVorlexPdfAValidation_Validator>(pValidator);
    // An invalid validator is an illegal state, because it is the object the call is made on. An
    // invalid document or options object is an illegal argument.
    if (!pTypedValidator) {
        frame.FailCheck(eVorlex_Error_IllegalState, g_szValidatorInvalid);
        return nullptr;
    }
    TVorlexPdf_Document* const pInput = OpenedDocument(pDocument);
    if (!pInput) {
        frame.FailCheck(eVorlex_Error_IllegalArgument, g_szDocumentInvalid);
        return nullptr;
    }
    // Options that are given must be options: a stray pointer is not read.
    auto* const pTypedOptions = TypedHandle<TVorlexPdfAValidation_ValidationOptions>(pOptions);
    if (pOptions && !pTypedOptions) {
        frame.FailCheck(eVorlex_Error_IllegalArgument, g_szOptionsInvalid);
        return nullptr;
    }
    if (pTypedOptions)
        event.WithValidationOptions(Analytics::TValidationOptionsValues{pTypedOptions->m_iConformance});
    AddDocumentValues(event, *pInput);

    bool bConforming = false;
    TPDFCompliance checked = 0;
    {
        // Destroyed in reverse: the validator, the document, the handler.
        RUV::CAPIErrorHandler handler;
        handler.SetReportingLevel(RUV::CErrorHandler::eReportWarnings);
        PDF::CDocument document(&handler);
        // The empty name marks the outermost document: DeliverFinding turns it into null, whereas
        // findings in embedded files carry their data part.
        if (PDF::CFile* const pFile = FileOf(document))
            pFile->SetFileName("");
        PDFAAPI::CValidator validator(&document, pTypedValidator->m_handlers);

        // A level set in the options wins. With no options, or with the level left at 0, the
        // document is checked against the level it claims for itself.
        TPDFCompliance const conformance = pTypedOptions && pTypedOptions->m_iConformance != 0
                                               ? TPDFCompliance(pTypedOptions->m_iConformance)
                                               : EngineDocument(*pInput).GetClaimedCompliance();
        // The validator reads from a duplicate of the input stream, separate from the one the open
        // document uses.
        TCApiByteStreamPtr const pStream = pInput->GetInStrDuplicate();
        if (!validator.Open(pStream.get(), pInput->GetPassword(), conformance)) {
            validator.Close();
            document.Close();
            frame.Fail(eVorlex_Error_IllegalArgument, g_szInvalidInput);
            return nullptr;
        }
        // A false return means that the validation could not be carried out, not that the document
        // does not conform. A document that merely fails the check still gets a result object,
        // with its flag set to false.
        if (!validator.Validate()) {
            validator.Close();
            document.Close();
            // The error is taken from the local handler, so this has to happen inside the block,
            // before the handler is destroyed.
            frame.FailFromHandler(eVorlex_Error_Processing, handler);
            return nullptr;
        }
        // The verdict and the checked level are read before the validator and the document are
        // closed.
        bConforming = validator.IsConforming();
        if (PDF::CFile* const pFile = FileOf(document))
            checked = pFile->GetValidateCompliance().GetCompliance();
        validator.Close();
        document.Close();
    }
    // The result holds two plain values and nothing of the engine, so it stays usable after
    // everything in the block above is gone.
    auto* const pResult = new TVorlexPdfAValidation_ValidationResult(bConforming, static_cast<int32_t>(checked));
    // This reference belongs to the caller of the API function.
    pResult->AddRef();
    frame.Succeed();
    return pResult;
}

TVorlexPdfAValidation_AnalysisResult* Analyze(CActionFrame& frame, TVorlexPdfAValidation_Validator* pValidator,
                                              TVorlexPdf_Document* pDocument,
                                              TVorlexPdfAValidation_AnalysisOptions* pOptions)
{
    Analytics::CUsageEventBuilder& event = frame.GetEvent();
    auto* const pTypedValidator = TypedHandle<TVorlexPdfAValidation_Validator>(pValidator);
    if (!pTypedValidator) {
        frame.FailCheck(eVorlex_Error_IllegalState, g_szValidatorInvalid);
        return nullptr;
    }
    TVorlexPdf_Document* const pInput = OpenedDocument(pDocument);
    if (!pInput) {
        frame.FailCheck(eVorlex_Error_IllegalArgument, g_szDocumentInvalid);
        return nullptr;
    }
    auto* const pTypedOptions = TypedHandle<TVorlexPdfAValidation_AnalysisOptions>(pOptions);
    if (pOptions && !pTypedOptions) {
        frame.FailCheck(eVorlex_Error_IllegalArgument, g_szOptionsInvalid);
        return nullptr;
    }
    if (pTypedOptions)
        event.WithAnalysisOptions(
            Analytics::TAnalysisOptionsValues{pTypedOptions->m_iConformance, pTypedOptions->m_bStrictMode});
    AddDocumentValues(event, *pInput);

    // Without options the analysis runs in strict mode against 0x1701. Unlike Validate, it does
    // not fall back on the level the document claims.
    TPDFCompliance const target = pTypedOptions ? TPDFCompliance(pTypedOptions->m_iConformance) : 0x1701;
    bool const bStrict = pTypedOptions ? pTypedOptions->m_bStrictMode : true;

    // Allocated on the heap, unlike in Validate, because the result keeps the converter and its
    // handler after this function returns. The handler is declared first, so on an early exit the
    // converter that reports to it is destroyed before it.
    auto pHandler = std::make_unique<RUV::CAPIErrorHandler>();
    auto pConverter = std::make_unique<PDFAAPI::CConverter>(pHandler.get(), pTypedValidator->m_handlers);
    pConverter->SetCompliance(target);
    pConverter->m_bStrictMode = bStrict;

    TCApiByteStreamPtr const pStream = pInput->GetInStrDuplicate();
    // On failure no result object exists yet, so the converter is destroyed here and the handler
    // when the function returns.
    if (!pConverter->Open(pStream.get(), pInput->GetPassword())) {
        pConverter.reset();
        frame.Fail(eVorlex_Error_IllegalArgument, g_szInvalidInput);
        return nullptr;
    }
    if (!pConverter->Validate()) {
        // The message outlives the converter: it is taken before it goes.
        CTextHolder const message(DupText(pHandler->GetLastErrorMessage()));
        pConverter.reset();
        frame.Fail(eVorlex_Error_Corrupt, message.Get());
        return nullptr;
    }
    // The raw pointer stays valid below: moving the unique_ptr into the result changes the owner
    // of the converter, not the address of the converter or its validator.
    PDFAAPI::CAnalysis* const pAnalysis = pConverter->GetValidator();
    // From here on the result owns the handler and the converter. It keeps them open so that a
    // later conversion can continue from this analysis.
    auto* const pResult = new TVorlexPdfAValidation_AnalysisResult(pInput, pHandler.release(), std::move(pConverter));
    pResult->AddRef();
    PDF::CCompliance const checked(pResult->GetCheckedConformance());
    // Fills in the two premises that GetRecommendedConformance reads later. They are derived from
    // the part that was checked, 0 if it was not PDF/A, and from the tagging flags of the
    // validator.
    pResult->GetConverter()->GetPdfALevelPremises(checked.IsPDFA() ? checked.GetPDFAPart() : 0,
                                                  pAnalysis->GetTaggingFlags(), pResult->m_premiseA,
                                                  pResult->m_premiseU);
    frame.Succeed();
    return pResult;
}

// The analysis result's getters: code 2 once it is closed.
template <class R, class F>
R GetAnalysis(TVorlexPdfAValidation_AnalysisResult* pResult, R failure, F&& read)
{
    return GetTyped<TVorlexPdfAValidation_AnalysisResult>(pResult, g_szAnalysisResultInvalid, failure, read);
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// The validator

VORLEX_API TVorlexPdfAValidation_Validator* VorlexPdfAValidation_Validator_New(void)
{
    return NewTypedHandle<TVorlexPdfAValidation_Validator>();
}

VORLEX_API int VorlexPdfAValidation_Validator_AddErrorHandlerA(TVorlexPdfAValidation_Validator* pValidator,
                                                               void* pContext,
                                                               TVorlexPdfAValidation_Validator_ErrorHandlerA pFunction)
{
    // The 8-bit and the wide handlers are kept in separate lists. One added here can only be
    // removed with the A variant of the remove function.
    return AddHandler(pValidator, pContext, pFunction, &PDFAAPI::TValidationHandlers::a);
}

VORLEX_API int VorlexPdfAValidation_Validator_AddErrorHandlerW(TVorlexPdfAValidation_Validator* pValidator,
                                                               void* pContext,
                                                               TVorlexPdfAValidation_Validator_ErrorHandlerW pFunction)
{
    return AddHandler(pValidator, pContext, pFunction, &PDFAAPI::TValidationHandlers::w);
}

VORLEX_API int VorlexPdfAValidation_Validator_RemoveErrorHandlerA(
    TVorlexPdfAValidation_Validator* pValidator, void* pContext, TVorlexPdfAValidation_Validator_ErrorHandlerA pFunction)
{
    return RemoveHandler(pValidator, pContext, pFunction, &PDFAAPI::TValidationHandlers::a);
}

VORLEX_API int VorlexPdfAValidation_Validator_RemoveErrorHandlerW(
    TVorlexPdfAValidation_Validator* pValidator, void* pContext, TVorlexPdfAValidation_Validator_ErrorHandlerW pFunction)
{
    return RemoveHandler(pValidator, pContext, pFunction, &PDFAAPI::TValidationHandlers::w);
}

VORLEX_API TVorlexPdfAValidation_ValidationResult* VorlexPdfAValidation_Validator_Validate(
    TVorlexPdfAValidation_Validator* pValidator, TVorlexPdf_Document* pDocument,
    TVorlexPdfAValidation_ValidationOptions* pOptions)
{
    // Declared before the frame and so released after it: the document stays locked for the whole
    // action, including the frame's own end.
    CDocumentLock const lock(pDocument);
    CActionFrame frame(Analytics::eEventPdfA, "Validate");
    // The setter and the typed null go to the guard, so that an action that throws can end as an
    // error with a null result instead of an exception crossing the C interface.
    return GuardedAnyCall(frame.GetSetter(), static_cast<TVorlexPdfAValidation_ValidationResult*>(nullptr),
                          [&] { return Validate(frame, pValidator, pDocument, pOptions); });
}

VORLEX_API TVorlexPdfAValidation_AnalysisResult* VorlexPdfAValidation_Validator_Analyze(
    TVorlexPdfAValidation_Validator* pValidator, TVorlexPdf_Document* pDocument,
    TVorlexPdfAValidation_AnalysisOptions* pOptions)
{
    CDocumentLock const lock(pDocument);
    CActionFrame frame(Analytics::eEventPdfA, "Analyze");
    return GuardedAnyCall(frame.GetSetter(), static_cast<TVorlexPdfAValidation_AnalysisResult*>(nullptr),
                          [&] { return Analyze(frame, pValidator, pDocument, pOptions); });
}

// ---------------------------------------------------------------------------
// Validation options and result

VORLEX_API TVorlexPdfAValidation_ValidationOptions* VorlexPdfAValidation_ValidationOptions_New(void)
{
    return NewTypedHandle<TVorlexPdfAValidation_ValidationOptions>();
}

VORLEX_API int VorlexPdfAValidation_ValidationOptions_GetConformance(
    TVorlexPdfAValidation_ValidationOptions* pOptions, TVorlexPdf_Conformance* pConformance)
{
    return WithTypedHandle<TVorlexPdfAValidation_ValidationOptions>(
        pOptions, g_szValidationOptionsInvalid, 0, [&](RUV::CLastErrorSetter& setter, auto& options) {
            if (!pConformance) {
                SetApiError(setter, eVorlex_Error_IllegalArgument);
                return 0;
            }
            // No level set: 0 is returned without an error being set here and *pConformance is
            // left untouched. A caller tells this case from a failure by the last error.
            if (options.m_iConformance == 0)
                return 0;
            *pConformance = options.m_iConformance;
            return 1;
        });
}

VORLEX_API int VorlexPdfAValidation_ValidationOptions_SetConformance(
    TVorlexPdfAValidation_ValidationOptions* pOptions, const TVorlexPdf_Conformance* pConformance)
{
    return WithTypedHandle<TVorlexPdfAValidation_ValidationOptions>(
        pOptions, g_szValidationOptionsInvalid, 0, [&](RUV::CLastErrorSetter& setter, auto& options) {
            // Null clears the level, so that Validate goes back to the level the document claims.
            if (!pConformance) {
                options.m_iConformance = 0;
                return 1;
            }
            // Both bounds are accepted: 0x1000 and 0x2000 pass, 0x0FFF and 0x2001 do not. A 0 is
            // refused as well, since clearing is done with a null pointer. On refusal the earlier
            // level stays.
            if (*pConformance < 0x1000 || *pConformance > 0x2000) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, g_szUnsupportedConformance);
                return 0;
            }
            options.m_iConformance = *pConformance;
            return 1;
        });
}

VORLEX_API TVorlexPdf_Conformance VorlexPdfAValidation_ValidationResult_GetConformance(
    TVorlexPdfAValidation_ValidationResult* pResult)
{
    return GetTyped<TVorlexPdfAValidation_ValidationResult>(pResult, g_szValidationResultInvalid, 0,
                                                       [](auto& o) { return o.m_iConformance; });
}

VORLEX_API int VorlexPdfAValidation_ValidationResult_IsConforming(TVorlexPdfAValidation_ValidationResult* pResult)
{
    // A 0 can mean a document that does not conform or an invalid handle; the last error tells the
    // two apart.
    return GetTyped<TVorlexPdfAValidation_ValidationResult>(pResult, g_szValidationResultInvalid, 0,
                                                       [](auto& o) { return o.m_bConforming ? 1 : 0; });
}

// ---------------------------------------------------------------------------
// Analysis options and result

VORLEX_API TVorlexPdfAValidation_AnalysisOptions* VorlexPdfAValidation_AnalysisOptions_New(void)
{
    return NewTypedHandle<TVorlexPdfAValidation_AnalysisOptions>();
}

VORLEX_API TVorlexPdf_Conformance VorlexPdfAValidation_AnalysisOptions_GetConformance(
    TVorlexPdfAValidation_AnalysisOptions* pOptions)
{
    return GetTyped<TVorlexPdfAValidation_AnalysisOptions>(pOptions, g_szAnalysisOptionsInvalid, 0,
                                                      [](auto& o) { return o.m_iConformance; });
}

VORLEX_API int VorlexPdfAValidation_AnalysisOptions_SetConformance(TVorlexPdfAValidation_AnalysisOptions* pOptions,
                                                                   TVorlexPdf_Conformance iConformance)
{
    return WithTypedHandle<TVorlexPdfAValidation_AnalysisOptions>(
        pOptions, g_szAnalysisOptionsInvalid, 0, [&](RUV::CLastErrorSetter& setter, auto& options) {
            // An analysis needs a target, and Analyze passes the stored level straight to the
            // converter. There is no unset state here, unlike in the validation options.
            if (iConformance == 0) {
                SetApiError(setter, eVorlex_Error_IllegalArgument, g_szInvalidAnalysisConformance);
                return 0;
            }
            options.m_iConformance = iConformance;
            return 1;
        });
}

VORLEX_API int VorlexPdfAValidation_AnalysisOptions_GetStrictMode(TVorlexPdfAValidation_AnalysisOptions* pOptions)
{
    return GetTyped<TVorlexPdfAValidation_AnalysisOptions>(pOptions, g_szAnalysisOptionsInvalid, 0,
                                                      [](auto& o) { return o.m_bStrictMode ? 1 : 0; });
}

VORLEX_API int VorlexPdfAValidation_AnalysisOptions_SetStrictMode(TVorlexPdfAValidation_AnalysisOptions* pOptions,
                                                                  int bStrictMode)
{
    return GetTyped<TVorlexPdfAValidation_AnalysisOptions>(pOptions, g_szAnalysisOptionsInvalid, 0, [&](auto& o) {
        // Any non-zero value counts as true, so setting 5 reads back as 1.
        o.m_bStrictMode = bStrictMode != 0;
        return 1;
    });
}

VORLEX_API TVorlexPdf_Conformance VorlexPdfAValidation_AnalysisResult_GetConformance(
    TVorlexPdfAValidation_AnalysisResult* pResult)
{
    return GetAnalysis(pResult, 0, [](auto& o) { return static_cast<int>(o.GetCheckedConformance()); });
}

VORLEX_API TVorlexPdf_Conformance VorlexPdfAValidation_AnalysisResult_GetRecommendedConformance(
    TVorlexPdfAValidation_AnalysisResult* pResult)
{
    // The first call computes the level and stores it in the result; later calls return the stored
    // value.
    return GetAnalysis(pResult, 0, [](auto& o) { return static_cast<int>(o.GetRecommendedConformance()); });
}

VORLEX_API int VorlexPdfAValidation_AnalysisResult_IsConversionRecommended(
    TVorlexPdfAValidation_AnalysisResult* pResult)
{
    // Findings in nested PDF files count too, because CAnalysis passes their mark up to the outer
    // validator. The chain of calls needs no null checks, as a result is valid only while its
    // converter and validator exist.
    return GetAnalysis(pResult, 0,
                       [](auto& o) { return o.GetConverter()->GetValidator()->GetFindingSeen() ? 1 : 0; });
}

VORLEX_API int VorlexPdfAValidation_AnalysisResult_IsConforming(TVorlexPdfAValidation_AnalysisResult* pResult)
{
    return GetAnalysis(pResult, 0,
                       [](auto& o) { return o.GetConverter()->GetValidator()->IsConforming() ? 1 : 0; });
}

VORLEX_API int VorlexPdfAValidation_AnalysisResult_IsSigned(TVorlexPdfAValidation_AnalysisResult* pResult)
{
    return GetAnalysis(pResult, 0, [](auto& o) { return o.GetConverter()->GetValidator()->GetSigned() ? 1 : 0; });
}

VORLEX_API int VorlexPdfAValidation_AnalysisResult_GetHasEmbeddedFiles(TVorlexPdfAValidation_AnalysisResult* pResult)
{
    return GetAnalysis(pResult, 0, [](auto& o) {
        PDFAAPI::CConverter* const pConverter = o.GetConverter();
        PDF::CDocument* const pInput = pConverter->GetInputDocument();
        // Equal begin and end positions mean that no embedded file was registered.
        bool const bFiles = pConverter->m_mapEFRefs.GetBegin() != pConverter->m_mapEFRefs.GetEnd();
        // The condition groups as (bFiles or an outer file) ? 1 : 0, so an input document with an
        // outer file also gives 1, even if the map is empty.
        return bFiles || (pInput && pInput->GetOuterFile()) ? 1 : 0;
    });
}

VORLEX_API int VorlexPdfAValidation_AnalysisResult_GetFontCount(TVorlexPdfAValidation_AnalysisResult* pResult)
{
    // Failure is -1 here, because 0 is a valid count for a document without fonts.
    return GetAnalysis(pResult, -1, [](auto& o) { return o.GetConverter()->GetValidator()->GetFontCount(); });
}

} // extern "C"
