// The handle classes of document assembly: page and document copy options, and the
// assembler with the state of one assembly.
#pragma once

#include "frame/capi.h"
#include "frame/capi_usage.h"

#include <rudadu/syntax/pdfstring.h>
#include <rudadu/toolbox/pdftoolbox.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/system/ruverrorhandlers.h>

#include <cstdint>
#include <memory>

struct TVorlexPdf_MetadataSettings;

// ---------------------------------------------------------------------------
// Option objects

struct TVorlexDocumentAssembly_PageCopyOptions : public CApiObject {
    TVorlexDocumentAssembly_PageCopyOptions() = default;
    ~TVorlexDocumentAssembly_PageCopyOptions() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    // CRC-32 over the eight modes, then the four switches widened to 4 bytes.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexDocumentAssembly_PageCopyOptions* pOther) override;

    // The split/merge copier's option bits (TPdfCopyOption) these options stand for.
    uint32_t GetCopyOptionBits() const noexcept;
    // What a usage event reports of them.
    Analytics::TPageCopyOptionsValues GetUsageValues() const noexcept;

protected:
    bool OnIsValid() const override { return true; }

public:
    bool m_bCopyOutlineItems = true;
    bool m_bCopyAssociatedFiles = true;
    bool m_bCopyLogicalStructure = true;
    bool m_bOptimizeResources = true;
    int32_t m_iSignedSignatures = 2;
    int32_t m_iUnsignedSignatures = 1;
    int32_t m_iAnnotations = 1;
    int32_t m_iFormFields = 1;
    int32_t m_iLinks = 1;
    int32_t m_iNamedDestinations = 1;
    int32_t m_iFormFieldConflictResolution = 1;
    int32_t m_iPageRotation = 0;
};

struct TVorlexDocumentAssembly_DocumentCopyOptions : public CApiObject {
    TVorlexDocumentAssembly_DocumentCopyOptions() = default;
    ~TVorlexDocumentAssembly_DocumentCopyOptions() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    // CRC-32 over the four switches, each widened to 4 bytes.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexDocumentAssembly_DocumentCopyOptions* pOther) override;

    Analytics::TDocumentCopyOptionsValues GetUsageValues() const noexcept;

protected:
    bool OnIsValid() const override { return true; }

public:
    bool m_bCopyMetadata = false;
    bool m_bCopyOutputIntent = false;
    bool m_bCopyViewerSettings = false;
    bool m_bCopyEmbeddedFiles = false;
};

// The option bits of page copy options left at their defaults (or none given).
constexpr uint32_t c_nDefaultPageCopyBits = 0x4E3F;

// ---------------------------------------------------------------------------
// The assembly

// One assembly: the output document being built over the caller's output stream, with
// what is needed to finish it and to open the result.
class CDocumentAssembler : public RUV::CObject {
public:
    CDocumentAssembler(RUV::CObjectPtr<PDF::TBX::COutputDocument> const& pOutput,
                       RUV::CObjectPtr<CCAPIStreamAdapter> const& pStream,
                       std::unique_ptr<RUV::CAPIErrorHandler> pErrorHandler,
                       std::unique_ptr<RUV::CErrorContextPlugGuard> pGuard, PDF::CTextString const& userPassword,
                       TVorlexPdf_MetadataSettings* pMetadataSettings);
    // Not assembled: closes the output first, which writes the pages appended so far.
    ~CDocumentAssembler() override;
    CDocumentAssembler(CDocumentAssembler const&) = delete;
    CDocumentAssembler& operator=(CDocumentAssembler const&) = delete;

    bool IsAssembled() const noexcept { return !m_pOutput; }

    // Members in this order.
    RUV::CObjectPtr<PDF::TBX::COutputDocument> m_pOutput;
    RUV::CObjectPtr<CCAPIStreamAdapter> m_pStream;
    std::unique_ptr<RUV::CAPIErrorHandler> m_pErrorHandler;
    std::unique_ptr<RUV::CErrorContextPlugGuard> m_pGuard;
    RUV::CObjectPtr<TVorlexPdf_MetadataSettings> m_pMetadataSettings;
    PDF::CTextString m_userPassword;
    bool m_bMetadataCopied = false;
    bool m_bOutputIntentCopied = false;
    bool m_bViewerSettingsCopied = false;
    // Whether an append succeeded.
    bool m_bAppended = false;
    // The context the output document reports through, unplugged from the handler before
    // the handler goes: parts of the output that others still hold must not reach it.
    RUV::CObjectPtr<RUV::CErrorContextPlug> m_pPlug;
    // The output stream as given, put back when the assembly fails.
    CCAPIOutputMark m_outputMark;
    // A write of an append failed: the assembly cannot be written whole.
    bool m_bWriteFailed = false;
};

struct TVorlexDocumentAssembly_DocumentAssembler : public CApiObject {
    explicit TVorlexDocumentAssembly_DocumentAssembler(CDocumentAssembler* pAssembler);
    ~TVorlexDocumentAssembly_DocumentAssembler() override;

    using CApiObject::OnEquals;
    // Releases the assembly (which writes an unassembled output); true.
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(m_pAssembler.get()); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexDocumentAssembly_DocumentAssembler* pOther) override;

protected:
    // Until closed.
    bool OnIsValid() const override { return m_pAssembler.get() != nullptr; }

public:
    RUV::CObjectPtr<CDocumentAssembler> m_pAssembler;
};
