// The obfuscating copier and the handle classes of the obfuscation operation.
//
// CObfuscator is the document copier that rewrites every content stream (pdfcopier.h)
// and, driven by four switches, drops URI links, embedded files and signatures from the
// object graph and makes text unextractable: every font that shows text gets a new
// ToUnicode map sending each shown code to a private-use character, "ActualText" and
// "E" entries, annotation texts, outline titles and the descriptive metadata go, and
// invisible text (rendering mode 3) is left out of the content. Every decision is
// taken from the schema node of the object being copied.
//
// The processor and the EBill profile are the C API's handles; the profile configures a
// copier before the processor runs it.
#pragma once

#include "frame/capi.h"
#include "optimization/pdfcopier.h"

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruverror.h>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include <vector>

namespace PDF {

class CObfuscator : public CDocumentCopier {
public:
    // Code of a font or portfolio that cannot be obfuscated as asked.
    static constexpr TPDFErrorCode c_nUnsupported = 0x80300113u;
    // Code of an input that does not claim the conformance obfuscation needs.
    static constexpr TPDFErrorCode c_nConformance = 0x83410612u;
    // The private-use characters the shown codes map to: U+E000 to U+F8FE.
    static constexpr int c_nFirstPrivateUse = 0xE000;
    static constexpr int c_nPrivateUseCount = 6399;

    // Signatures are removed with their widgets; a portfolio is copied as the file it is
    // (its cover), not as its initial document.
    explicit CObfuscator(RUV::IErrorContext* pErrorContext);
    ~CObfuscator() override;
    CObfuscator(CObfuscator const&) = delete;
    CObfuscator& operator=(CObfuscator const&) = delete;

    void SetRemoveUriLinks(bool b) noexcept { m_bRemoveUriLinks = b; }
    bool GetRemoveUriLinks() const noexcept { return m_bRemoveUriLinks; }
    void SetObfuscateText(bool b) noexcept { m_bObfuscateText = b; }
    bool GetObfuscateText() const noexcept { return m_bObfuscateText; }
    void SetRemoveEmbeddedFiles(bool b) noexcept { m_bRemoveEmbeddedFiles = b; }
    bool GetRemoveEmbeddedFiles() const noexcept { return m_bRemoveEmbeddedFiles; }
    // True removes the signature widgets too; false keeps a visible one as a stamp.
    void SetRemoveSignatureAppearances(bool b) noexcept
    {
        SetSignatureRemoval(b ? eRemoveSignedFields : eRemoveSignatureValues);
    }

    // Refuses a portfolio cover when embedded files go and an input that is not PDF/A
    // when text is obfuscated (reported, nothing written); otherwise the document
    // copier's save.
    bool SaveAs(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream,
                RUV::CObjectPtr<TVorlexPdf_Encryption> const& pEncryption, CTextString& userPassword);
    // Releases the fonts kept for the ToUnicode pass, then closes as the base copier.
    bool Close() override;

    CObjectPtr OnDictionaryObject(CObjectPtr const& pObject) override;
    CObjectPtr OnArrayElement(int nIndex, CObjectPtr const& pElement) override;
    CObjectPtr OnDictionaryElement(char const* szKey, CObjectPtr const& pValue) override;
    // The catalog, then the ToUnicode pass over the fonts the copy made.
    bool OnCopyCatalog() override;
    CObjectPtr OnNewIndirectObject(CObjectPtr const& pInput, CObjectPtr const& pOutput) override;
    // With text obfuscated, the output keeps no descriptive text of the input's Info
    // dictionary and XMP packet.
    bool OnCopyDocumentMetadata() override;
    // The input's compliance; level A becomes level B when text is obfuscated.
    bool OnSetConformance() override;
    CContextContentCopier* CreateContentCopier(CTX::IContext const* pContext, CObjectPtr const& pObject,
                                               RUV::IBasicStream<unsigned char>* pContent, CRect const& rcBox,
                                               int nRotation) override;

    // The private-use character a used code is shown as.
    static unsigned short PrivateUseOf(int nCode) noexcept
    {
        return static_cast<unsigned short>(c_nFirstPrivateUse + nCode % c_nPrivateUseCount);
    }

private:
    // Whether the object under the node is a URI action, or a JavaScript action whose
    // script opens a URI.
    static bool IsUriLink(CTX::IContext const* pNode, CObjectPtr const& pValue);
    // With text obfuscated: whether the entry is a text of the form, page labels, layers,
    // scripts or article threads that would give the bill's words away; pKept is what
    // stands in its place (null: the entry is left out).
    bool RemoveDescriptiveText(CTX::IContext const* pTop, CTX::IContext const* pChild, char const* szKey,
                               CObjectPtr& pKept);
    // Writes the private-use ToUnicode map of one output font.
    void ObfuscateFont(CObjectPtr const& pFontObject);
    // Keeps a new output font locked until the ToUnicode pass.
    void KeepFont(CObjectPtr const& pFontObject);
    // Unlocks the fonts the pass has not reached (after a failure) and forgets all.
    void ReleaseFonts();
    // Ends the copy with an unsupported-font error naming the font.
    [[noreturn]] void ThrowFontError(char const* szStart, char const* szBaseFont);

    bool m_bRemoveUriLinks = false;
    bool m_bObfuscateText = false;
    bool m_bRemoveEmbeddedFiles = false;
    // Every output font made while text is obfuscated, in the order made; the first
    // m_nFontsDone of them were unlocked by the ToUnicode pass.
    std::vector<CObjectPtr> m_fontObjects;
    size_t m_nFontsDone = 0;
    // True while the base copier fills a font's own indirect object.
    bool m_bInFontCopy = false;
    // Form field names given so far (each field is renamed f1, f2, ...).
    int m_nFieldNames = 0;
    // Content key of a direct font dictionary to the indirect output font made for it.
    std::unordered_map<std::string, CObjectPtr> m_fontMap;
};

// The content copier of the obfuscator: with obfuscation on, invisible text is not
// written (the text position still moves over it), and every line move is followed by
// the full text matrix so that later moves stay right after a left-out text.
class CObfuscatorContentCopier : public CContextContentCopier {
public:
    CObfuscatorContentCopier(CDocument* pInputDocument, RUV::IBasicStream<unsigned char>* pContent,
                             CRect const& rcPage, int nRotation, CDocument* pOutputDocument, CObfuscator* pObfuscator);
    ~CObfuscatorContentCopier() override;

    void OnMoveToNextLine(double tx, double ty) override;
    void OnShowText(CString const& s) override;
    void OnShowTextWithAdjustment(CContentOperand* pElements, int nCount) override;
    // An inline property list loses its ActualText and E as named ones do.
    void OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount) override;
    void OnDesignateMarkedContentPoint(char const* szTag, CContentOperand* pProperties, int nCount) override;

private:
    bool IsInvisibleText() const noexcept { return m_bObfuscateText && GetGraphicsState().m_iRenderingMode == 3; }
    // The operands of an inline property list without the entries that give text away;
    // false (nothing made) when there are none, or no inline list, or text stays.
    bool CleanInlineProperties(CContentOperand const* pProperties, int nCount,
                               std::vector<CContentOperand>& cleaned) const;
    void WriteTextMatrix();

    bool m_bObfuscateText;
};

} // namespace PDF

// ---------------------------------------------------------------------------
// Handles

struct TVorlexObfuscation_Processor : public CApiObject {
    TVorlexObfuscation_Processor() = default;
    ~TVorlexObfuscation_Processor() override;

    using CApiObject::OnEquals;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexObfuscation_Processor* pOther) override { return pOther == this; }
    bool DoClose() override { return true; }

protected:
    bool OnIsValid() const override { return true; }
};

struct TVorlexObfuscationProfiles_Profile : public CApiObject {
    TVorlexObfuscationProfiles_Profile() = default;
    ~TVorlexObfuscationProfiles_Profile() override;

    virtual TVorlexObfuscationProfiles_ProfileType GetType() = 0;
    virtual void Apply(PDF::CObfuscator& obfuscator) = 0;
    bool DoClose() override { return true; }

protected:
    bool OnIsValid() const override { return true; }
};

struct TVorlexObfuscationProfiles_EBill : public TVorlexObfuscationProfiles_Profile {
    TVorlexObfuscationProfiles_EBill() = default;
    ~TVorlexObfuscationProfiles_EBill() override;

    using CApiObject::OnEquals;
    // CRC-32 of the four switches, each widened to 4 bytes, in member order.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexObfuscationProfiles_EBill* pOther) override;
    TVorlexObfuscationProfiles_ProfileType GetType() override { return eVorlexObfuscationProfiles_ProfileType_EBill; }
    void Apply(PDF::CObfuscator& obfuscator) override;

    bool m_bRemoveUriLinks = false;
    bool m_bObfuscateText = false;
    bool m_bRemoveEmbeddedFiles = false;
    bool m_bRemoveSignatureAppearances = false;
};
