// Internal side of the C API frame: the handle base, the API error, text helpers, the
// stream adapter over a caller's descriptor, dates and conformance names.
#pragma once

#include "vorlex_c.h"
#include "vorlex_signaturevalidation_c.h"
#include "vorlex_sign_c.h"

#include <duzuru/system/ruvcapi.h>
#include <duzuru/system/ruvdate.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// Handles

// The base of every handle class. Equality is decided by double dispatch: Equals of a
// handle of type T calls the other's OnEquals slot for T, which only T overrides, so
// handles of different types never compare equal. Handle families of other libraries
// add their slots after these.
class CApiObject : public RUV::CAPIObject {
public:
    explicit CApiObject(RUV::CAPIObject* pParent = nullptr) : RUV::CAPIObject(pParent) {}

    virtual int32_t GetHashCode() = 0;
    virtual bool Equals(CApiObject* pOther) = 0;

    virtual bool OnEquals(TVorlex_HttpClientHandler* pOther);
    virtual bool OnEquals(TVorlex_StringList* pOther);
    virtual bool OnEquals(TVorlex_MetadataDictionary* pOther);
    virtual bool OnEquals(TVorlexPdf_Document* pOther);
    virtual bool OnEquals(TVorlexPdf_Metadata* pOther);
    virtual bool OnEquals(TVorlexPdf_SignatureField* pOther);
    virtual bool OnEquals(TVorlexPdf_SignatureFieldList* pOther);
    virtual bool OnEquals(TVorlexPdf_Revision* pOther);
    virtual bool OnEquals(TVorlexPdf_MetadataSettings* pOther);
    virtual bool OnEquals(TVorlexPdf_Encryption* pOther);
    virtual bool OnEquals(TVorlexPdf_OutputOptions* pOther);
    // Image documents and text extraction.
    virtual bool OnEquals(TVorlexImage_Document* pOther);
    virtual bool OnEquals(TVorlexImage_Page* pOther);
    virtual bool OnEquals(TVorlexImage_PageList* pOther);
    virtual bool OnEquals(TVorlexImage_DocumentList* pOther);
    virtual bool OnEquals(TVorlexExtraction_TextOptions* pOther);
    virtual bool OnEquals(TVorlexExtraction_Extractor* pOther);
    // Obfuscation.
    virtual bool OnEquals(TVorlexObfuscation_Processor* pOther);
    virtual bool OnEquals(TVorlexObfuscationProfiles_EBill* pOther);
    // Document assembly.
    virtual bool OnEquals(TVorlexDocumentAssembly_PageCopyOptions* pOther);
    virtual bool OnEquals(TVorlexDocumentAssembly_DocumentCopyOptions* pOther);
    virtual bool OnEquals(TVorlexDocumentAssembly_DocumentAssembler* pOther);
    // Signature validation (defaults in vorlex_signaturevalidation_c.cpp).
    virtual bool OnEquals(TVorlexSignatureValidation_Validator* pOther);
    virtual bool OnEquals(TVorlexSignatureValidation_ValidationResults* pOther);
    virtual bool OnEquals(TVorlexSignatureValidation_ValidationResult* pOther);
    virtual bool OnEquals(TVorlexSignatureValidation_ConstraintResult* pOther);
    virtual bool OnEquals(TVorlexSignatureValidation_SignatureContent* pOther);
    virtual bool OnEquals(TVorlexSignatureValidation_Certificate* pOther);
    virtual bool OnEquals(TVorlexSignatureValidation_CertificateChain* pOther);
    virtual bool OnEquals(TVorlexSignatureValidation_CustomTrustList* pOther);
    virtual bool OnEquals(TVorlexSignatureValidationProfiles_ValidationOptions* pOther);
    virtual bool OnEquals(TVorlexSignatureValidationProfiles_TrustConstraints* pOther);
    virtual bool OnEquals(TVorlexSignatureValidationProfiles_Profile* pOther);
    // Signing and crypto providers (defaults in vorlex_sign_c_handles.cpp).
    virtual bool OnEquals(TVorlexSign_Signer* pOther);
    virtual bool OnEquals(TVorlexSign_Appearance* pOther);
    virtual bool OnEquals(TVorlexSign_CustomTextVariableMap* pOther);
    virtual bool OnEquals(TVorlexSign_SignatureConfiguration* pOther);
    virtual bool OnEquals(TVorlexSign_TimestampConfiguration* pOther);
    virtual bool OnEquals(TVorlexSign_SignatureFieldOptions* pOther);
    virtual bool OnEquals(TVorlexSign_MdpPermissionOptions* pOther);
    virtual bool OnEquals(TVorlexCryptoProviders_Provider* pOther);
    virtual bool OnEquals(TVorlexCryptoProviders_Certificate* pOther);
    virtual bool OnEquals(TVorlexCryptoProviders_CertificateList* pOther);
    virtual bool OnEquals(TVorlexCryptoProvidersPkcs11_Module* pOther);
    virtual bool OnEquals(TVorlexCryptoProvidersPkcs11_Device* pOther);
    virtual bool OnEquals(TVorlexCryptoProvidersPkcs11_DeviceList* pOther);
    // GlobalSign DSS and Swisscom handles add their slots here.
    virtual bool OnEquals(TVorlexCryptoProvidersSwisscomSigSrv_StepUp* pOther);
    // Page-to-image rendering (defaults in vorlex_pdf2image_c.cpp).
    virtual bool OnEquals(TVorlexPdf2Image_ContentOptions* pOther);
    virtual bool OnEquals(TVorlexPdf2Image_FaxImageOptions* pOther);
    virtual bool OnEquals(TVorlexPdf2Image_TiffJpegImageOptions* pOther);
    virtual bool OnEquals(TVorlexPdf2Image_TiffLzwImageOptions* pOther);
    virtual bool OnEquals(TVorlexPdf2Image_TiffFlateImageOptions* pOther);
    virtual bool OnEquals(TVorlexPdf2Image_PngImageOptions* pOther);
    virtual bool OnEquals(TVorlexPdf2Image_JpegImageOptions* pOther);
    virtual bool OnEquals(TVorlexPdf2Image_RenderPageAsFax* pOther);
    virtual bool OnEquals(TVorlexPdf2Image_RenderPageAtResolution* pOther);
    virtual bool OnEquals(TVorlexPdf2Image_RenderPageToMaxImageSize* pOther);
    virtual bool OnEquals(TVorlexPdf2Image_Converter* pOther);
    virtual bool OnEquals(TVorlexPdf2ImageProfiles_Fax* pOther);
    virtual bool OnEquals(TVorlexPdf2ImageProfiles_Archive* pOther);
    virtual bool OnEquals(TVorlexPdf2ImageProfiles_Viewing* pOther);
    // Optimization (defaults in vorlex_optimizer_c.cpp).
    virtual bool OnEquals(TVorlexOptimization_ImageRecompressionOptions* pOther);
    virtual bool OnEquals(TVorlexOptimization_FontOptions* pOther);
    virtual bool OnEquals(TVorlexOptimization_RemovalOptions* pOther);
    virtual bool OnEquals(TVorlexOptimization_Optimizer* pOther);
    virtual bool OnEquals(TVorlexOptimizationProfiles_Web* pOther);
    virtual bool OnEquals(TVorlexOptimizationProfiles_Print* pOther);
    virtual bool OnEquals(TVorlexOptimizationProfiles_Archive* pOther);
    virtual bool OnEquals(TVorlexOptimizationProfiles_MinimalFileSize* pOther);
    virtual bool OnEquals(TVorlexOptimizationProfiles_Mrc* pOther);
    // Image-to-PDF conversion (defaults in vorlex_image2pdf_c.cpp).
    virtual bool OnEquals(TVorlexImage2Pdf_Auto* pOther);
    virtual bool OnEquals(TVorlexImage2Pdf_ShrinkToPage* pOther);
    virtual bool OnEquals(TVorlexImage2Pdf_ShrinkToFit* pOther);
    virtual bool OnEquals(TVorlexImage2Pdf_ShrinkToPortrait* pOther);
    virtual bool OnEquals(TVorlexImage2Pdf_ImageOptions* pOther);
    virtual bool OnEquals(TVorlexImage2Pdf_Converter* pOther);
    virtual bool OnEquals(TVorlexImage2PdfProfiles_Default* pOther);
    virtual bool OnEquals(TVorlexImage2PdfProfiles_Archive* pOther);

    virtual bool OnEquals(TVorlexPdfAValidation_Validator* pOther);
    virtual bool OnEquals(TVorlexPdfAValidation_ValidationOptions* pOther);
    virtual bool OnEquals(TVorlexPdfAValidation_ValidationResult* pOther);
    virtual bool OnEquals(TVorlexPdfAValidation_AnalysisOptions* pOther);
    virtual bool OnEquals(TVorlexPdfAValidation_AnalysisResult* pOther);
    // PDF/A conversion (defaults in vorlex_pdfa_conversion_c.cpp).
    virtual bool OnEquals(TVorlexPdfAConversion_Converter* pOther);
    virtual bool OnEquals(TVorlexPdfAConversion_ConversionOptions* pOther);

    // CRC-32 (zlib's, started from 0) of the pointer value's bytes in machine order.
    static int32_t HashAddress(void const* p);
};

// A handle is a pointer to its object, whose CApiObject part sits at the same address.
inline CApiObject* HandleObject(void* pHandle)
{
    return static_cast<CApiObject*>(pHandle);
}

// Not null, not below 4096, and the object reports itself valid.
template <class T>
inline bool IsValidHandle(T* pHandle)
{
    return RUV::IsObjectAddress(pHandle) && pHandle->IsValid();
}

// ---------------------------------------------------------------------------
// Errors

// The error the C API leaves as a thread's last error: an API code (kept where every
// error keeps its code) and an optional message replacing the code's default text.
class CAPIError : public RUV::IError {
public:
    CAPIError(TVorlex_ErrorCode code, unsigned short const* szMessage);
    CAPIError(TVorlex_ErrorCode code, char const* szMessage);
    // The inner error's text (at most 511 units) becomes the message.
    CAPIError(TVorlex_ErrorCode code, RUV::IError* pInner);
    ~CAPIError() override;
    CAPIError(CAPIError const&) = delete;
    CAPIError& operator=(CAPIError const&) = delete;

    // Exact convention: a buffer too small receives nothing and gives 0.
    unsigned long FormatMessage(unsigned short* pBuffer, unsigned long nSize) override;
    int GetLevel() const override;
    CAPIError* Clone() const override;

    TVorlex_ErrorCode GetApiCode() const noexcept { return static_cast<TVorlex_ErrorCode>(m_code); }
    unsigned short const* GetMessage() const noexcept { return m_szMessage; }

    // The default text of an API code; "Unknown error" for codes without one.
    static unsigned short const* GetDefaultText(TVorlex_ErrorCode code);

private:
    void SetMessage(unsigned short const* szMessage);

    unsigned short* m_szMessage;
};

TVorlex_ErrorCode MapGenericCode(TPDFErrorCode code, TVorlex_ErrorCode defaultCode);

// A base-library error's text as 8-bit text (at most 255 UTF-16 units of it).
std::string FormatErrorToString(RUV::IError& error);

// Puts a new API error into the scope.
void SetApiError(RUV::CLastErrorSetter& setter, TVorlex_ErrorCode code, char const* szMessage = nullptr);

// ---------------------------------------------------------------------------
// Texts

// A heap copy of a UTF-16 text (null stays null); free with delete[].
unsigned short* DupText(unsigned short const* szText);
// An 8-bit text (process locale) converted to a new UTF-16 text; null stays null, as
// does a text that does not convert.
unsigned short* A2WDup(char const* szText);

// The exact getter: count with terminator; null buffer asks; too small gives 0 and
// writes nothing.
size_t GetTextExact(unsigned short const* szText, unsigned short* pBuffer, size_t nSize);
size_t GetTextExact(char const* szText, char* pBuffer, size_t nSize);
// A UTF-16 text as 8-bit text of the process locale, each character that the locale
// cannot represent given as its compatibility form or '?' (ruv_w2a_subst); null gives
// an empty text.
std::string LocaleText(unsigned short const* szText);
// The exact getter over LocaleText: count with terminator; null buffer asks; too small
// gives 0 and writes nothing.
size_t GetLocaleTextExact(unsigned short const* szText, char* pBuffer, size_t nSize);
// The cut getter from UTF-16 to 8-bit: whole characters that fit, without terminator
// when the buffer is too small, count never above the size.
size_t GetTextCut(unsigned short const* szText, char* pBuffer, size_t nSize);
// The cut getter from 8-bit to UTF-16.
size_t GetTextCut(char const* szText, unsigned short* pBuffer, size_t nSize);

// Owns a UTF-16 text for a scope.
class CTextHolder {
public:
    explicit CTextHolder(unsigned short* sz = nullptr) noexcept : m_sz(sz) {}
    ~CTextHolder() { delete[] m_sz; }
    CTextHolder(CTextHolder const&) = delete;
    CTextHolder& operator=(CTextHolder const&) = delete;
    unsigned short* Get() const noexcept { return m_sz; }
    unsigned short* Release() noexcept
    {
        unsigned short* p = m_sz;
        m_sz = nullptr;
        return p;
    }

private:
    unsigned short* m_sz;
};

// ---------------------------------------------------------------------------
// Streams

// An internal byte stream over a caller's descriptor. While duplicates exist (shared
// mode) the adapter keeps its own position and seeks the caller's stream before every
// access. The caller's release function is called once, by the last non-duplicate.
class CCAPIStreamAdapter : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    explicit CCAPIStreamAdapter(TVorlexSys_StreamDescriptor const* pDescriptor);
    ~CCAPIStreamAdapter() override;
    CCAPIStreamAdapter(CCAPIStreamAdapter const&) = delete;
    CCAPIStreamAdapter& operator=(CCAPIStreamAdapter const&) = delete;

    using RUV::CObject::IsValid;

    // The plug into which an operation plugs its error handler.
    RUV::CErrorContextPlug* GetErrorContext() const noexcept { return m_pPlug; }
    int32_t GetShareCount() const noexcept { return m_nShareCount; }
    // Whether a read of the caller's stream failed (as opposed to reaching its end).
    bool HasReadFailed() const noexcept { return m_bReadFailed; }
    // Whether a write into the caller's stream failed.
    bool HasWriteFailed() const noexcept { return m_bWriteFailed; }
    // How many reads of callers' streams failed on this thread so far: an action whose
    // input could not be read in full has not succeeded, whatever the engine made of it.
    static uint64_t GetThreadReadFailures() noexcept;
    // The same of writes into callers' streams (and of flushes of path descriptors).
    static uint64_t GetThreadWriteFailures() noexcept;

    // Argument checks of exported operations (a value below 4096 counts as null).
    static bool HasRead(TVorlexSys_StreamDescriptor const* p) noexcept;
    static bool HasSeek(TVorlexSys_StreamDescriptor const* p) noexcept;
    static bool HasWrite(TVorlexSys_StreamDescriptor const* p) noexcept;

protected:
    struct TNoInitialSeek {};
    CCAPIStreamAdapter(TVorlexSys_StreamDescriptor const* pDescriptor, TNoInitialSeek);

    bool OnIsValid() const override;
    int64_t OnGetLength() const override;
    bool OnIsSeekable() const override;
    bool OnReset() override;
    bool OnSkip(uint64_t nCount) override;
    int64_t OnTell() const override;
    bool OnSeek(int64_t nPosition) override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    int64_t OnRead2(unsigned char* pBuffer, uint64_t nCount) override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
    bool OnIsFile() const override;
    char const* OnGetFileName() const override;
    RUV::IBasicStream<unsigned char>* OnDuplicate() override;

    bool IsShared() const noexcept { return m_nShareCount != 0; }
    void ReportFailure(TPDFErrorCode code);
    static void SetSuccess();
    // Positions the caller's stream at the kept position (shared mode).
    bool SeekToKept();
    // Makes a duplicate sharing this adapter's descriptor.
    RUV::IBasicStream<unsigned char>* MakeDuplicate();
    void EndDuplicate();

    TVorlexSys_StreamDescriptor m_descriptor;
    RUV::CObjectPtr<RUV::CErrorContextPlug> m_pPlug;
    int64_t m_nPosition;
    int32_t m_nShareCount;
    bool m_bDuplicate;
    bool m_bReadFailed = false;
    bool m_bWriteFailed = false;

    friend class CCAPIStreamAdapterDup;
};

// A duplicate: always in shared mode, holds its source, never releases the descriptor.
class CCAPIStreamAdapterDup : public CCAPIStreamAdapter {
public:
    explicit CCAPIStreamAdapterDup(CCAPIStreamAdapter* pSource);
    ~CCAPIStreamAdapterDup() override;

protected:
    RUV::IBasicStream<unsigned char>* OnDuplicate() override;

private:
    RUV::CObjectPtr<CCAPIStreamAdapter> m_pSource;
};

// What a caller's output stream held when an action began, to be put back when the action
// fails: a failed action leaves no partial file behind. Streams of the memory and path
// descriptors are cut back to the length they had and their position restored; what a
// failed action wrote into a stream of the caller's own functions stays (the header says
// so: they have no way to be cut).
class CCAPIOutputMark {
public:
    CCAPIOutputMark() noexcept = default;
    explicit CCAPIOutputMark(TVorlexSys_StreamDescriptor const* pDescriptor) noexcept;

    // Puts the stream back as it was marked; once only, later calls do nothing.
    void Restore() noexcept;
    // Whether the descriptor's stream can be put back.
    bool CanRestore() const noexcept { return m_eKind != eOther; }
    // Writes out what a path descriptor still buffers; false (counted as a failed write)
    // when that or an earlier write of the file failed. Other streams have nothing to say.
    bool Flush() noexcept;

private:
    enum TKind { eOther, eMemory, eFile };
    TVorlexSys_StreamDescriptor m_descriptor{};
    TKind m_eKind = eOther;
    int64_t m_nLength = 0;
    int64_t m_nPosition = 0;
};

// "Failed to write to the output stream", with the system's reason of the thread's last
// failed write into a path descriptor when there is one.
std::string OutputWriteFailure();

// The mark of one call's output, put back when the call returns without success. A call
// during which a read of a caller's stream failed (its input) fails with code 4 too: the
// engines take unreadable objects for missing ones and would write an output lacking them.
// So does a call during which a write failed, or whose output cannot be flushed at its
// end (the disk is full): its output is not whole, whatever the engine reported.
class CCAPIOutputGuard {
public:
    explicit CCAPIOutputGuard(TVorlexSys_StreamDescriptor const* pDescriptor) noexcept
        : m_mark(pDescriptor), m_nReadFailures(CCAPIStreamAdapter::GetThreadReadFailures()),
          m_nWriteFailures(CCAPIStreamAdapter::GetThreadWriteFailures())
    {
    }
    ~CCAPIOutputGuard()
    {
        if (!m_bKept)
            m_mark.Restore();
    }
    CCAPIOutputGuard(CCAPIOutputGuard const&) = delete;
    CCAPIOutputGuard& operator=(CCAPIOutputGuard const&) = delete;

    // The call's result: a null handle or a zero status is a failure; a result made from
    // an input not read in full is released and becomes one.
    template <class T>
    T* Keep(RUV::CLastErrorSetter& setter, T* pResult) noexcept
    {
        if (!CheckOutput(setter) || (pResult && !CheckInput(setter))) {
            if (pResult)
                pResult->Release();
            pResult = nullptr;
        }
        m_bKept = pResult != nullptr;
        return pResult;
    }
    int Keep(RUV::CLastErrorSetter& setter, int bResult) noexcept
    {
        if (!CheckOutput(setter) || (bResult && !CheckInput(setter)))
            bResult = 0;
        m_bKept = bResult != 0;
        return bResult;
    }

private:
    // False, with code 4 recorded, when a read failed during the call.
    bool CheckInput(RUV::CLastErrorSetter& setter) noexcept;
    // False, with code 4 recorded, when a write failed during the call or the output
    // cannot be flushed, whether the call succeeded so far or not.
    bool CheckOutput(RUV::CLastErrorSetter& setter) noexcept;

    CCAPIOutputMark m_mark;
    uint64_t m_nReadFailures;
    uint64_t m_nWriteFailures;
    bool m_bKept = false;
};

// Offers an internal stream to a caller through a descriptor backed by a native stream
// handle registered with pParent. False when the handle cannot be made.
bool FillStreamDescriptor(TVorlexSys_StreamDescriptor* pDescriptor, RUV::IBasicStream<unsigned char>* pStream,
                          RUV::CAPIObject* pParent, bool bWritable);

// ---------------------------------------------------------------------------
// Dates and conformance names

class CApiDate {
public:
    CApiDate() = default;
    explicit CApiDate(RUV::CDate const& date) : m_date(date) {}
    explicit CApiDate(TVorlexSys_Date const& date) { *this = date; }
    CApiDate& operator=(TVorlexSys_Date const& date);

    operator TVorlexSys_Date() const;
    RUV::CDate const& GetDate() const noexcept { return m_date; }
    RUV::CDate& GetDate() noexcept { return m_date; }

private:
    RUV::CDate m_date;
};

struct TConformanceName {
    int32_t iValue;
    char const* szName;
    unsigned short const* wszName;
};
extern TConformanceName const g_aConformances[17];
