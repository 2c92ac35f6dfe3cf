// The handle classes of PDF/A validation and conversion at the C API and the bridges
// between them and the engines: CValidator (a validation's validator), CAnalysis (the
// validator of the converter an analysis opens) and CConverter (the converter that an
// analysis result keeps for its conversion). Bodies of validation and analysis in
// vorlex_pdfa_c.cpp.
#pragma once

#include "frame/capi.h"
#include "document/vorlex_c_impl.h"

#include <rudadu/pdfacopy/pdfconversionevents.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>
#include <rudadu/pdfaconv/pdfpdfalevel.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/system/ruverrorhandlers.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

struct TVorlexPdfAConversion_Converter;

namespace PDFAAPI {

// Registered (context, function) pairs in registration order. Add appends without looking
// for duplicates; Remove takes away the first pair equal in both and tells whether there
// was one. Actions work on copies.
template <class F>
class CHandlerList {
public:
    using TPair = std::pair<void*, F>;

    void Add(void* pContext, F pFunction) { m_pairs.emplace_back(pContext, pFunction); }
    bool Remove(void* pContext, F pFunction)
    {
        for (auto it = m_pairs.begin(); it != m_pairs.end(); ++it) {
            if (it->first == pContext && it->second == pFunction) {
                m_pairs.erase(it);
                return true;
            }
        }
        return false;
    }
    bool empty() const noexcept { return m_pairs.empty(); }
    std::vector<TPair> const& Pairs() const noexcept { return m_pairs; }

private:
    std::vector<TPair> m_pairs;
};

// The validation-error handlers of a validator handle, A and W.
struct TValidationHandlers {
    CHandlerList<TVorlexPdfAValidation_Validator_ErrorHandlerA> a;
    CHandlerList<TVorlexPdfAValidation_Validator_ErrorHandlerW> w;
    bool empty() const noexcept { return a.empty() && w.empty(); }
};

// Hands one finding to every W handler, then (texts converted to 8-bit once) to every A
// handler.
void DeliverFinding(TValidationHandlers const& handlers, PDF::CErrorRecorder::CError const& record);

// Embedded documents are opened this many levels deep, as the validator itself does: each
// level holds a converter or validator, documents and a temporary copy, and the input
// chooses the depth.
constexpr int c_nMaxNestingDepth = PDF::CValidator::c_nMaxEmbeddedDepth;

// The data part of a document embedded in one with the given data part under the name:
// the enclosing part, "/" when it is not empty, "embedded-file:" and the name (nothing
// appended for an empty name).
RUV::CBasicString<unsigned short> NestedDataPart(RUV::CBasicString<unsigned short> const& enclosing,
                                                 unsigned short const* szName);

// ---------------------------------------------------------------------------
// Validation

// The validator of one Validate call (and of each embedded PDF it meets, one level down).
class CValidator : public PDF::CValidator {
public:
    // Copies the handler lists; without any handler the observer records nothing.
    CValidator(PDF::CDocument* pDocument, TValidationHandlers const& handlers, int nDepth = 0);
    ~CValidator() override;

    bool OnValidateEmbeddedPdf(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pData,
                               PDF::CTextString const& fileName, TPDFCompliance compliance) override;
    // Nothing: the verdict is the result's, not a finding.
    bool OnValidateEnd() override;
    void OnNewValidationError(PDF::CErrorRecorder::CError const& record) const override;

    // The data part of the document (empty for the validated one).
    RUV::CBasicString<unsigned short> m_dataPart;

private:
    TValidationHandlers m_handlers;
};

// ---------------------------------------------------------------------------
// Analysis and conversion

class CConverter;

// The validator of the converter an analysis opens: delivers findings as CValidator does,
// and opens each embedded PDF in a nested converter.
class CAnalysis : public PDF::CConverterValidator {
public:
    CAnalysis(CConverter* pConverter, PDF::CDocument* pDocument, TPDFCompliance target,
              TValidationHandlers const& handlers);
    ~CAnalysis() override;

    bool OnEmbeddedFileStream(PDF::CObjectPtr const& pStream, PDF::CTextString const& fileName) override;
    bool OnValidateEnd() override;
    void OnNewValidationError(PDF::CErrorRecorder::CError const& record) const override;

    CConverter* GetBridge() const noexcept;

private:
    TPDFCompliance m_target;
    TValidationHandlers m_handlers;
};

// The conversion-event handlers of a converter handle, A and W.
struct TConversionHandlers {
    CHandlerList<TVorlexPdfAConversion_Converter_ConversionEventHandlerA> a;
    CHandlerList<TVorlexPdfAConversion_Converter_ConversionEventHandlerW> w;
    bool empty() const noexcept { return a.empty() && w.empty(); }
};

// The converter an analysis opens and its result keeps until the conversion.
class CConverter : public PDF::CConverter {
public:
    // Detail reports of the validator on, its summary off, signed widgets stamped; nDepth
    // is 0 for the analysed document, one more per embedded level.
    CConverter(RUV::CAPIErrorHandler* pHandler, TValidationHandlers const& handlers, int nDepth = 0);
    ~CConverter() override;

    // Closes what the bridge held and opens the input; false when no validator came back.
    bool Open(PDF::TByteStream* pStream, PDF::CTextString const& password);
    // Validates the input with the kept validator.
    bool Validate();
    // Deletes the validator and the nested converters and closes the engine.
    bool Close() override;

    void SetCopyMetadata(bool bCopy) noexcept { m_bCopyMetadata = bCopy; }
    void SetImageQuality(int nPercent) noexcept { m_iImageQuality = nPercent; }
    void SetMetadataSettings(TVorlexPdf_MetadataSettings* pSettings);

    // Converts the opened input into the stream at the conformance (0: the analysed part at
    // level b), with the premises of the analysis and the handlers of the converter handle.
    bool Convert(PDF::CByteStreamPtr const& pStream, TPDFCompliance conformance, PDF::CPdfALevelPremise const& tagging,
                 PDF::CPdfALevelPremise const& unicode, TConversionHandlers const& handlers);

    bool OnCopyDocumentMetadata() override;
    PDF::CValidator* OnCreateValidator(PDF::CDocument* pDocument) override;
    void PrepareEmbeddedFiles() override;
    using PDF::CConverter::OnConversionEvent;
    void OnConversionEvent(PDF::CConversionEvents::CEvent const& event) override;
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>& text) override;

    CAnalysis* GetValidator() const noexcept { return m_pValidator.get(); }
    PDF::CTextString const& GetPassword() const noexcept { return m_password; }
    int GetNestingDepth() const noexcept { return m_nNestingDepth; }
    TValidationHandlers const& GetValidationHandlers() const noexcept { return m_validationHandlers; }
    RUV::CAPIErrorHandler* GetHandler() const noexcept { return m_pErrorHandler; }

    RUV::CObjectPtr<TVorlexPdf_MetadataSettings> m_pMetadataSettings;
    bool m_bCopyMetadata = true;
    bool m_bAutoLevelUpgrade = true;
    bool m_bAutoLevelDowngrade = false;
    TValidationHandlers m_validationHandlers;
    TConversionHandlers m_eventHandlers;
    std::unique_ptr<CAnalysis> m_pValidator;
    std::uint32_t m_nReportedCategories = 0;
    PDF::CTextString m_password;
    // The converters of the embedded PDF files opened during the analysis, by the object
    // number of their stream.
    std::map<int, std::unique_ptr<CConverter>> m_nestedConverters;
    // The document's data part (empty for the analysed one) and, for a nested converter,
    // the name of its embedded file.
    RUV::CBasicString<unsigned short> m_dataPart;
    RUV::CBasicString<unsigned short> m_fileName;
    // The categories delivered since the last conversion started: the run closes the
    // converter at its end, which clears the reported ones, and a nested conversion's go
    // into the enclosing converter's history text.
    std::uint32_t m_nConversionCategories = 0;

private:
    RUV::CAPIErrorHandler* m_pErrorHandler;
    int m_nNestingDepth;
};

} // namespace PDFAAPI

// ---------------------------------------------------------------------------
// Handles

struct TVorlexPdfAValidation_Validator : public CApiObject {
    TVorlexPdfAValidation_Validator() = default;
    ~TVorlexPdfAValidation_Validator() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdfAValidation_Validator* pOther) override { return pOther == this; }

protected:
    bool OnIsValid() const override { return true; }

public:
    PDFAAPI::TValidationHandlers m_handlers;
};

struct TVorlexPdfAValidation_ValidationOptions : public CApiObject {
    TVorlexPdfAValidation_ValidationOptions() = default;
    ~TVorlexPdfAValidation_ValidationOptions() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    // CRC-32 of the conformance (4 bytes).
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdfAValidation_ValidationOptions* pOther) override;

protected:
    bool OnIsValid() const override { return true; }

public:
    // 0: none set.
    int32_t m_iConformance = 0;
};

struct TVorlexPdfAValidation_ValidationResult : public CApiObject {
    TVorlexPdfAValidation_ValidationResult(bool bConforming, int32_t iConformance)
        : m_bConforming(bConforming), m_iConformance(iConformance)
    {
    }
    ~TVorlexPdfAValidation_ValidationResult() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    // CRC-32 of the conforming flag (4 bytes) and the conformance (4 bytes).
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdfAValidation_ValidationResult* pOther) override;

protected:
    bool OnIsValid() const override { return true; }

public:
    bool m_bConforming;
    int32_t m_iConformance;
};

struct TVorlexPdfAValidation_AnalysisOptions : public CApiObject {
    TVorlexPdfAValidation_AnalysisOptions() = default;
    ~TVorlexPdfAValidation_AnalysisOptions() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    // CRC-32 of the conformance (4 bytes) and the strict mode (4 bytes).
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdfAValidation_AnalysisOptions* pOther) override;

protected:
    bool OnIsValid() const override { return true; }

public:
    int32_t m_iConformance = 0x1701;
    bool m_bStrictMode = true;
};

// The result of an analysis, a child of the analysed document: it owns the handler and the
// converter (which owns its validator and the opened input) until it is closed.
struct TVorlexPdfAValidation_AnalysisResult : public CApiObject {
    // Takes the handler and the converter.
    TVorlexPdfAValidation_AnalysisResult(TVorlexPdf_Document* pDocument, RUV::CAPIErrorHandler* pHandler,
                                         std::unique_ptr<PDFAAPI::CConverter> pConverter);
    ~TVorlexPdfAValidation_AnalysisResult() override;

    using CApiObject::OnEquals;
    // Deletes the converter and the handler; true.
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdfAValidation_AnalysisResult* pOther) override { return pOther == this; }

    TVorlexPdf_Document* GetDocument() const noexcept;
    PDFAAPI::CConverter* GetConverter() const noexcept { return m_pConverter.get(); }
    RUV::CAPIErrorHandler* GetHandler() const noexcept { return m_pHandler.get(); }
    // The conformance the analysis checked (0 when none).
    TPDFCompliance GetCheckedConformance() const;
    // Computed on the first call, then kept.
    TPDFCompliance GetRecommendedConformance();

protected:
    bool OnIsValid() const override;

public:
    std::unique_ptr<RUV::CAPIErrorHandler> m_pHandler;
    std::unique_ptr<PDFAAPI::CConverter> m_pConverter;
    PDF::CPdfALevelPremise m_premiseA;
    PDF::CPdfALevelPremise m_premiseU;
    TPDFCompliance m_recommended = 0;
    bool m_bRecommendedComputed = false;
};
