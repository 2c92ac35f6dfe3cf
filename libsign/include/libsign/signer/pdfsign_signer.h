// The signing engine. A CSigner copies one input document into one output with exactly one
// signing operation: a document signature, a certification signature, a document
// time-stamp, an empty signature field, a prepared signature (placeholders without value)
// or the signing of such a prepared signature. An input that already holds signatures is
// kept byte for byte and the signature is appended in an incremental update; any other
// input is copied object by object and the signature is added while the catalog is copied.
//
// CDSS is the document security store as the signer and the validator see it: the store
// of the signature library over three array sources ("Certs", "OCSPs", "CRLs") that read
// a document's arrays lazily and collect new items for the signer to write.
//
// Errors go to the error context the signer was built with; warnings to the caller's
// handlers. Logger "c_api".
#pragma once

#include <libsign/appearance/pdfsign_appearance.h>
#include <libsign/signer/pdfsign_outputsettings.h>

#include <rudadu/copy/pdfcontextcopier.h>
#include <rudadu/signature/pdfsignaturefield.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <libsig/revoke/sigdss.h>
#include <libsig/session/sigsession.h>
#include <libsig/session/sigsignature.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvdate.h>
#include <duzuru/system/ruvversion.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>


namespace PDF {
class CDocument;
namespace TBX {
class COutputDocument;
} // namespace TBX
} // namespace PDF

namespace PDFSIGN {

using TText = RUV::CBasicString<unsigned short>;

// Warning categories delivered to the handlers.
enum TWarningCategory : int32_t {
    eWarningPdfARemoved = 1,
    eWarningEncryptionIgnored = 2,
    eWarningValidationInformation = 3,
    eWarningEncryptionRemoved = 4,
};

// Output options of the signing actions.
enum TSignatureRemoval : int32_t { eRemovalNone = 1, eRemovalSigned = 2, eRemovalAll = 3 };
enum TValidationInformation : int32_t { eValidationNone = 1, eValidationLatest = 2, eValidationAll = 3 };

// The warning handlers of a signer handle: a context pointer and the function, as the C
// API hands them over.
struct SWarningHandlerA {
    void* pContext;
    void (*pFunction)(void* pContext, char const* szMessage, int32_t nCategory, char const* szContext);
};
struct SWarningHandlerW {
    void* pContext;
    void (*pFunction)(void* pContext, unsigned short const* szMessage, int32_t nCategory,
                      unsigned short const* szContext);
};

class CSigner;

// The document security store over a document's DSS dictionary.
class CDSS : public SIG::CDSS {
public:
    // One array of the DSS dictionary: the existing items (decoded streams) read on first
    // use, followed by the added ones.
    class CArray : public SIG::IDSSArraySource, public RUV::CObject {
    public:
        CArray(PDF::CDocument* pDocument, bool bWriteable, char const* szKey);
        ~CArray() override;

        uint64_t GetCount() override;
        bool GetAt(uint64_t nIndex, RUV::CBuffer<unsigned char, false, 8ul>& buffer) override;
        bool Add(unsigned char const* pData, uint64_t nSize) override;
        bool IsWriteable() const override { return m_bWriteable; }

        bool HasNew() const noexcept { return !m_newItems.empty(); }
        // Moves the new items out; true when there were any.
        bool GetNew(std::vector<RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>>& items);
        char const* GetKey() const noexcept { return m_szKey; }
        // Reads the existing items while there are none.
        void Load();

    private:
        PDF::CDocument* m_pDocument;
        bool m_bWriteable;
        std::vector<RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>> m_items;
        std::vector<RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>> m_newItems;
        char const* m_szKey;
        std::vector<PDF::CObjectPtr> m_sources;
    };

    CDSS(PDF::CDocument* pDocument, bool bWriteable);
    ~CDSS() override;

    bool HasNew() const;
    CArray* GetArray(int i) const noexcept { return m_apArrays[i]; }

private:
    CArray* m_apArrays[3];
};

// Writes the new items of one source into the document's DSS (Flate streams appended to
// the array under the source's key).
void DoUpdateDssEntry(PDF::CDocument* pDocument, CDSS::CArray* pSource);

// UTF-16 to 8-bit text in the process locale; empty for null.
std::string Narrow(unsigned short const* sz);
// Whether szOther names the field szName or one below it: szOther begins with szName and
// the next character is the end or ".".
bool CompareFieldNames(unsigned short const* szName, unsigned short const* szOther);
// Raises version and level to the minimal ones where they are lower.
void SetMinVersion(RUV::CMajorMinorVersion& version, int& nLevel, RUV::CMajorMinorVersion const& minimal,
                   int nMinimalLevel);

class CSigner : public PDF::CContextDocumentCopier {
public:
    enum TMode : int32_t {
        eModeNone = 0,
        eModeSignature = 1,
        eModeCertification = 2,
        eModeTimestamp = 3,
        eModeField = 4,
        eModePrepared = 5,
        eModeSignPrepared = 6,
    };

    CSigner(RUV::IErrorContext* pErrorContext, std::vector<SWarningHandlerA> const& handlersA,
            std::vector<SWarningHandlerW> const& handlersW);
    ~CSigner() override;
    CSigner(CSigner const&) = delete;
    CSigner& operator=(CSigner const&) = delete;

    // --- Set-up: one operation per signer --------------------------------------------------
    bool AddSignature(RUV::CObjectPtr<SIG::CSession> const& pSession,
                      RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig, TText const& fieldName,
                      RUV::CObjectPtr<CAppearance> const& pAppearance);
    bool AddDocMdpSignature(RUV::CObjectPtr<SIG::CSession> const& pSession,
                            RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig, TText const& fieldName,
                            int32_t nPermissions, RUV::CObjectPtr<CAppearance> const& pAppearance);
    bool AddTimestamp(RUV::CObjectPtr<SIG::CSession> const& pSession,
                      RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig, TText const& fieldName,
                      RUV::CObjectPtr<CAppearance> const& pAppearance);
    bool AddSignatureField(TText const& fieldName, RUV::CObjectPtr<CAppearance> const& pAppearance);
    bool AddPreparedSignature(RUV::CObjectPtr<SIG::CSession> const& pSession,
                              RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig, TText const& fieldName,
                              RUV::CObjectPtr<CAppearance> const& pAppearance);
    bool SignPreparedSignature(RUV::CObjectPtr<SIG::CSession> const& pSession,
                               RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig);
    void SetMetadataSettings(IOutputMetadata* pSettings);
    // What the text variables "[document:...]" read; null when none were given.
    IOutputMetadata const* GetMetadataSettings() const noexcept { return m_pMetadataSettings.get(); }
    void SetSignatureRemovalSetting(int32_t n) noexcept { m_nRemoval = n; }
    void SetValidationInformationSetting(int32_t n) noexcept { m_nValidation = n; }
    // Whether a full copy without an encryption of the caller's keeps the input's
    // encryption (the input was opened without owner authentication).
    void SetKeepEncryption(bool bKeep) noexcept { m_bKeepEncryption = bKeep; }
    // The session that fetches validation information when no operation brings one.
    void SetSession(RUV::CObjectPtr<SIG::CSession> const& pSession) { m_pSession = pSession; }
    int32_t GetMode() const noexcept { return m_nMode; }

    // --- Output --------------------------------------------------------------------------
    // Writes the output: an incremental update of a signed input, else a full copy.
    // password: the input's on entry, the one that opens the output on return.
    bool SaveAs(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream,
                IOutputEncryption* pEncryption, PDF::CTextString& password);
    bool Close() override;

    PDF::PDFSIG::TSignatureFieldArray const& GetSignatureFields();
    PDF::TBX::COutputDocument* GetOutputDocument() const noexcept { return m_pOutputDocument.get(); }
    void OnWarning(unsigned short const* szMessage, int32_t nCategory, unsigned short const* szContext);
    // The signature operation itself; the flag is not read.
    bool CreateSignature(bool bUnused);

    // --- Document security store ---------------------------------------------------------
    RUV::CObjectPtr<CDSS> const& GetDss(bool bWriteable);
    bool UpdateDSS();
    // For the latest signature, or for every signature with bAll.
    void AddValidationInformation(bool bAll);
    void AddValidationInformation(RUV::CObjectPtr<PDF::PDFSIG::CSignedSignatureField> const& pField);

    // --- Copier hooks --------------------------------------------------------------------
    PDF::CObjectPtr OnArrayObject(PDF::CObjectPtr const& pObject) override;
    PDF::CObjectPtr OnArrayElement(int nIndex, PDF::CObjectPtr const& pElement) override;
    PDF::CObjectPtr OnDictionaryElement(char const* szKey, PDF::CObjectPtr const& pValue) override;
    bool OnCopyCatalog() override;
    bool OnCopyDocumentMetadata() override;
    // The stamp that replaces a visible signed widget in a full copy is described by the
    // widget's signature field (the name in double quotation marks).
    bool GetSignatureDescription(PDF::CObjectPtr const& pWidget, PDF::CTextString& description) override;

private:
    bool DoSaveAs(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream,
                  IOutputEncryption* pEncryption, PDF::CTextString& password);
    bool SaveIncremental(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream,
                         IOutputEncryption* pEncryption, PDF::CTextString& password,
                         RUV::CMajorMinorVersion const& minimal, int nLevel);
    bool SaveFull(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream,
                  IOutputEncryption* pEncryption, PDF::CTextString& password,
                  RUV::CMajorMinorVersion const& minimal, int nLevel);
    // The full copy of an input that nothing in the copy would change but what the
    // signature adds: its objects keep their bytes, the changed ones and a section listing
    // them all follow (PDF::CFile::OpenCopy).
    bool SaveUnchangedCopy(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream,
                           PDF::CTextString& password, RUV::CMajorMinorVersion const& minimal, int nLevel);
    // Whether the full copy may take the input's objects as they stand.
    bool CanCopyUnchanged(IOutputEncryption* pEncryption);
    void ApplyVersionRule(RUV::CMajorMinorVersion const& minimal, int nLevel);
    // Whether the input is written as an incremental update.
    bool IsIncremental();
    // Reports an error with the code and the text as its "error" property.
    void Fail(TPDFErrorCode nCode, TText const& message);
    void Fail(TPDFErrorCode nCode, char const* szMessage);
    // Reports the thread's last error to the context.
    void ReportLastError();
    // The field of the signature for the steps of CreateSignature.
    bool FindOrCreateField(bool bNewDictionary, PDF::CObjectPtr& pField, PDF::CObjectPtr& pWidget,
                           PDF::CObjectPtr& pPage, bool& bNewField, PDF::CObjectPtr& pPrepared);
    // The widget's appearance (visible for an appearance from a description, else
    // invisible) and, for a new field, its rectangle (pdfsign_widget.cpp).
    bool CreateWidgetAppearance(PDF::CObjectPtr const& pWidget, PDF::CObjectPtr const& pPage, bool bNewField,
                                RUV::CDate const& signingDate);
    bool CreateVisibleAppearance(PDF::CObjectPtr const& pWidget, PDF::CObjectPtr const& pPage,
                                 RUV::CDate const& signingDate);
    // "% DSBlank" in [0 0 100 100], with empty resources in PDF/A-2 and -3.
    PDF::CObjectPtr CreateBlankLayer();
    // In a PDF/A output: the drawing layer a transparency group only where needed, and the
    // page then with its blending colour space (pdfsign_widget.cpp).
    void KeepConformance(PDF::CObjectPtr const& pDrawing, PDF::CObjectPtr const& pPage, PDF::CColorSpace* pColorSpace);
    bool HashAndSign(PDF::CObjectPtr const& pContents, long long const aRange[4],
                     RUV::CObjectPtr<SIG::CPreparedSignature> const& pPrepared);

    int32_t m_nRemoval = eRemovalNone;
    int32_t m_nValidation = eValidationNone;
    std::vector<SWarningHandlerA> m_handlersA;
    std::vector<SWarningHandlerW> m_handlersW;
    int32_t m_nMode = eModeNone;
    RUV::CObjectPtr<SIG::CSession> m_pSession;
    RUV::CObjectPtr<SIG::CSignatureConfiguration> m_pSignatureConfig;
    RUV::CObjectPtr<SIG::CTimestampConfiguration> m_pTimestampConfig;
    TText m_fieldName;
    int32_t m_nMdpPermissions = 0;
    RUV::CObjectPtr<CAppearance> m_pAppearance;
    RUV::CObjectPtr<RUV::CErrorContextPlug> m_pPlug;
    std::unique_ptr<PDF::TBX::COutputDocument> m_pOutputDocument;
    bool m_bRegenerateAppearances = false;
    bool m_bDropNeedAppearances = false;
    RUV::CObjectPtr<CDSS> m_pDSS;
    bool m_bFieldsLoaded = false;
    PDF::PDFSIG::TSignatureFieldArray m_fields;
    RUV::CObjectPtr<SIG::CSession> m_pFallbackSession;
    RUV::CObjectPtr<IOutputMetadata> m_pMetadataSettings;
    bool m_bIncremental = false;
    bool m_bKeepEncryption = false;
    // What the operation needs of the output's version and "ESIC" level (SaveAs).
    RUV::CMajorMinorVersion m_minimalVersion{1, 1};
    int m_nEsicLevel = 0;
};

} // namespace PDFSIGN
