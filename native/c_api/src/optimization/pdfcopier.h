// A whole document copied into a new one with every content stream rewritten.
//
// CDocumentCopier is the schema-guided document copier whose pages, appearance streams,
// tiling patterns, invoked forms and Type 3 glyph procedures are parsed and written again
// through a content copier, Flate-compressed, each with a resource dictionary holding only
// what the rewritten content uses. Engines that change content on the way (the
// obfuscating copier) derive from it and override CreateContentCopier, the parser and
// generator contexts or OnSetConformance.
//
// A copier is used once: Open (base copier), SaveAs, Close.
#pragma once

#include <rudadu/content/pdfcontent.h>
#include <rudadu/copy/pdfcontextcopier.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/optimize/pdfoptimizer.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

struct TVorlexPdf_Encryption;
struct TVorlexPdf_MetadataSettings;

namespace RUV {
class IErrorContext;
}

namespace PDF {

class CDocumentCopier : public CContextDocumentCopier {
public:
    // Code reported for an exception other than a context error thrown while saving.
    static constexpr unsigned c_nUnexpectedError = 0x8030FFFF;

    explicit CDocumentCopier(RUV::IErrorContext* pErrorContext);
    ~CDocumentCopier() override;
    CDocumentCopier(CDocumentCopier const&) = delete;
    CDocumentCopier& operator=(CDocumentCopier const&) = delete;

    // Writes the opened input to pStream, encrypted (AES-256, PDF 1.7 at least) when
    // pEncryption is given; userPassword receives the password that opens the output
    // (empty when it is not encrypted). False when the output was not written; the
    // reason went to the error context.
    bool SaveAs(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream,
                RUV::CObjectPtr<TVorlexPdf_Encryption> const& pEncryption, CTextString& userPassword);
    // The same with the encryption's members given (bEncrypt false: not encrypted). A
    // context error thrown (by pointer) while saving is reported as its clone and deleted
    // unless it is the shared out-of-memory error; any other exception is reported as
    // c_nUnexpectedError.
    bool SaveAs(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream, bool bEncrypt,
                CTextString const& encryptionUserPassword, CTextString const& ownerPassword, int nPermissions,
                CTextString& userPassword);

    // --- Hooks of the schema-guided copier ------------------------------------------------

    CObjectPtr OnDictionaryObject(CObjectPtr const& pObject) override;
    CObjectPtr OnDictionaryElement(char const* szKey, CObjectPtr const& pValue) override;
    // The page with its content rewritten into one Flate stream and new resources.
    bool OnCopyPage(int nPage) override;
    // Appearance streams, tiling patterns and glyph procedures rewritten; a Type 3
    // font's glyph procedures share one new resource dictionary.
    CObjectPtr OnNewIndirectObject(CObjectPtr const& pInput, CObjectPtr const& pOutput) override;
    // Rewrites the stream's content into pOutputStream with pOutputResources collecting
    // what it uses; the other entries of the stream dictionary are copied. True when the
    // content was rewritten.
    bool OnCopyContentStream(CTX::IContext const* pContext, CObjectPtr const& pInputStream,
                             CObjectPtr const& pOutputStream, CObjectPtr const& pInputResources,
                             CObjectPtr const& pOutputResources) override;

    // The description of a signed widget's field for the stamp that replaces it, as the
    // signature fields describe it (the name in double quotation marks).
    bool GetSignatureDescription(CObjectPtr const& pWidget, CTextString& description) override;

    // --- Hooks of this copier ---------------------------------------------------------------

    // Sets the output's compliance before saving: the input's claimed one. False stops
    // the save.
    virtual bool OnSetConformance();
    // The content copier for one content stream (pContent decoded, read from the input),
    // writing into the output and copying resources through this copier. Owned by the
    // caller.
    virtual CContextContentCopier* CreateContentCopier(CTX::IContext const* pContext, CObjectPtr const& pObject,
                                                       RUV::IBasicStream<unsigned char>* pContent, CRect const& rcBox,
                                                       int nRotation);
    // The parser context of the input document over its resources; owned by the caller.
    virtual CParserContext* CreateParserContext(CObjectPtr const& pResources);
    // The generator context over the new output resources; owned by the caller.
    virtual CGeneratorContext* CreateGeneratorContext(CObjectPtr const& pResources);

    // The page rotation of the base copier and the inherited one, brought into 0 to 359.
    static int ReduceRotation(long long nExtra, long long nInherited) noexcept;

protected:
    // Content rewriting shared by pages and content streams: the copier, contexts and
    // Flate output. False when the content could not be copied.
    bool RewriteContent(CTX::IContext const* pContext, CObjectPtr const& pObject, CByteStreamPtr const& pContent,
                        CRect const& rcBox, int nRotation, CObjectPtr const& pInputResources,
                        CObjectPtr const& pOutputResources, CObjectPtr const& pOutputStream);

    // While a Type 3 font is copied: its input resources, and the new dictionary its
    // rewritten glyph procedures fill. Empty otherwise.
    CObjectPtr m_pType3Resources;
    CObjectPtr m_pType3OutputResources;
};

} // namespace PDF

namespace PDFOPT {

// The optimizer of the C API: the engine with the profile's copy-metadata switch and the
// caller's metadata settings added to the copy of the document metadata.
class COptimizer : public PDF::COptimizer {
public:
    // No metadata settings, copy-metadata on.
    explicit COptimizer(RUV::IErrorContext* pErrorContext);
    ~COptimizer() override;
    COptimizer(COptimizer const&) = delete;
    COptimizer& operator=(COptimizer const&) = delete;

    void SetCopyMetadata(bool bCopyMetadata) noexcept { m_bCopyMetadata = bCopyMetadata; }
    bool GetCopyMetadata() const noexcept { return m_bCopyMetadata; }
    // Keeps a reference (the new one taken before the old one is released).
    void SetMetadataSettings(TVorlexPdf_MetadataSettings* pSettings);
    TVorlexPdf_MetadataSettings* GetMetadataSettings() const noexcept { return m_pMetadataSettings.get(); }

    // Without settings the engine's own copy; with settings the "optimized" history entry
    // and the copier's default copy when copy-metadata is on, then the settings.
    bool OnCopyDocumentMetadata() override;

private:
    RUV::CObjectPtr<TVorlexPdf_MetadataSettings> m_pMetadataSettings;
    bool m_bCopyMetadata = true;
};

} // namespace PDFOPT
