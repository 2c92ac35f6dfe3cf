// Test-only natives of com.vorlex.testing.NativeTest: C API operations run with the
// handlers the binding's add natives registered, on the calling thread or on a thread of
// their own that the VM does not know; streams bound by the binding's own natives used
// from such threads.
#include <jni.h>

#include "vorlex_sdk.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>

// The binding's natives, exported by the SDK.
extern "C" jlong Java_com_vorlex_pdf_Document_openNative(JNIEnv*, jclass, jobject, jstring);
extern "C" jlong Java_com_vorlex_signaturevalidation_Validator_addConstraintHandlerNative(JNIEnv*, jclass, jlong,
                                                                                        jobject);

namespace {

template <class T>
T* H(jlong h)
{
    return reinterpret_cast<T*>(static_cast<intptr_t>(h));
}

template <class F>
void Run(jboolean bNewThread, F&& f)
{
    if (bNewThread) {
        std::thread t(f);
        t.join();
    } else {
        f();
    }
}

jlong OpenPath(const char* szPath)
{
    TVorlexSys_StreamDescriptor d{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&d, szPath, 1))
        return 0;
    TVorlexPdf_Document* pDocument = VorlexPdf_Document_OpenA(&d, nullptr);
    if (!pDocument)
        VorlexSys_PathStreamDescriptor_Close(&d);
    return static_cast<jlong>(reinterpret_cast<intptr_t>(pDocument));
}

} // namespace

namespace {

std::string Utf8(const TVorlex_Char16* sz)
{
    std::string out;
    for (; sz && *sz; ++sz) {
        unsigned c = *sz;
        if (c >= 0xD800 && c < 0xDC00 && sz[1] >= 0xDC00 && sz[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (sz[1] - 0xDC00);
            ++sz;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

template <class G>
std::string TextOf(G getter)
{
    size_t n = getter(nullptr, 0);
    if (n == 0)
        return "<null>";
    std::u16string buffer(n, u'\0');
    if (getter(reinterpret_cast<TVorlex_Char16*>(buffer.data()), n) == 0)
        return "<null>";
    return Utf8(reinterpret_cast<const TVorlex_Char16*>(buffer.data()));
}

std::string DateOf(int ok, const TVorlexSys_Date& d)
{
    if (!ok)
        return "<null>";
    char sz[96];
    std::snprintf(sz, sizeof sz, "%d-%d-%d %d:%d:%d %d %d %d", d.iYear, d.iMonth, d.iDay, d.iHour, d.iMinute,
                  d.iSecond, (d.iTZSign > 0 || (d.iTZHour == 0 && d.iTZMinute == 0)) ? 1 : -1, d.iTZHour,
                  d.iTZMinute);
    return sz;
}

} // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_vorlex_testing_NativeTest_newSigner(JNIEnv*, jclass)
{
    return static_cast<jlong>(reinterpret_cast<intptr_t>(VorlexSign_Signer_New()));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_testing_NativeTest_newValidator(JNIEnv*, jclass)
{
    return static_cast<jlong>(reinterpret_cast<intptr_t>(VorlexSignatureValidation_Validator_New()));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_testing_NativeTest_newStepUp(JNIEnv*, jclass)
{
    static const TVorlex_Char16 szMsisdn[] = {'4', '1', '7', '9', '0', 0};
    static const TVorlex_Char16 szMessage[] = {'O', 'K', '?', 0};
    static const TVorlex_Char16 szLanguage[] = {'e', 'n', 0};
    return static_cast<jlong>(reinterpret_cast<intptr_t>(
        VorlexCryptoProvidersSwisscomSigSrv_StepUp_NewW(szMsisdn, szMessage, szLanguage)));
}

JNIEXPORT void JNICALL Java_com_vorlex_testing_NativeTest_release(JNIEnv*, jclass, jlong h)
{
    Vorlex_Release(H<void>(h));
}

// Validates every signature of the document at the path with the default profile; the
// number of results, -1 on failure.
JNIEXPORT jint JNICALL Java_com_vorlex_testing_NativeTest_validate(JNIEnv* pEnv, jclass, jlong hValidator,
                                                                    jstring jPath, jboolean bNewThread)
{
    const char* szPath = pEnv->GetStringUTFChars(jPath, nullptr);
    if (!szPath)
        return -1;
    jlong hDocument = OpenPath(szPath);
    pEnv->ReleaseStringUTFChars(jPath, szPath);
    if (!hDocument)
        return -1;
    int n = -1;
    Run(bNewThread, [&] {
        TVorlexSignatureValidationProfiles_Default* pProfile = VorlexSignatureValidationProfiles_Default_New();
        TVorlexSignatureValidation_ValidationResults* pResults = VorlexSignatureValidation_Validator_Validate(
            H<TVorlexSignatureValidation_Validator>(hValidator), H<TVorlexPdf_Document>(hDocument),
            reinterpret_cast<TVorlexSignatureValidationProfiles_Profile*>(pProfile),
            eVorlexSignatureValidation_SignatureSelector_All);
        if (pResults) {
            n = VorlexSignatureValidation_ValidationResults_GetCount(pResults);
            Vorlex_Release(pResults);
        }
        Vorlex_Release(pProfile);
    });
    VorlexPdf_Document_Close(H<TVorlexPdf_Document>(hDocument));
    return n;
}

// Opens the Java stream through the binding on this thread, then, on a thread of its own,
// reads the page count and writes the first signature's revision (which reads the input)
// and closes the document: the descriptor's functions and its release run there. The
// revision's size in bytes, -1 on failure.
JNIEXPORT jlong JNICALL Java_com_vorlex_testing_NativeTest_openAndUseElsewhere(JNIEnv* pEnv, jclass cls,
                                                                                jobject jStream)
{
    jlong hDocument = Java_com_vorlex_pdf_Document_openNative(pEnv, cls, jStream, nullptr);
    if (!hDocument)
        return -1;
    jlong nSize = -1;
    std::thread t([&] {
        TVorlexPdf_Document* pDocument = H<TVorlexPdf_Document>(hDocument);
        TVorlexPdf_SignatureFieldList* pList = VorlexPdf_Document_GetSignatureFields(pDocument);
        TVorlexPdf_SignatureField* pField = pList ? VorlexPdf_SignatureFieldList_Get(pList, 0) : nullptr;
        TVorlexPdf_Revision* pRevision =
            pField ? VorlexPdf_SignedSignatureField_GetRevision(
                         reinterpret_cast<TVorlexPdf_SignedSignatureField*>(pField))
                   : nullptr;
        TVorlexSys_StreamDescriptor out{};
        if (pRevision && VorlexSys_MemoryStreamDescriptor_Create(&out)) {
            if (VorlexPdf_Revision_Write(pRevision, &out))
                nSize = out.pfGetLength(out.pHandle);
            VorlexSys_MemoryStreamDescriptor_Close(&out);
        }
        if (pRevision)
            Vorlex_Release(pRevision);
        if (pField)
            Vorlex_Release(pField);
        if (pList)
            Vorlex_Release(pList);
        VorlexPdf_Document_Close(pDocument);  // gives the reference back
    });
    t.join();
    return nSize;
}


// What the C functions answer for the document at the path, one line each, in the order
// of the Java test's list: page count, conformance, linearized, signed, XFA, title, author,
// subject, keywords, creator, producer, creation date, modification date (the date's nine
// fields; a zero offset's sign, which no Java offset keeps, as +1), then per signature field: type, name, page, box, signer name, date, reason,
// location, contact info.
JNIEXPORT jstring JNICALL Java_com_vorlex_testing_NativeTest_cDocumentFacts(JNIEnv* pEnv, jclass, jstring jPath)
{
    const char* szPath = pEnv->GetStringUTFChars(jPath, nullptr);
    if (!szPath)
        return nullptr;
    jlong h = OpenPath(szPath);
    pEnv->ReleaseStringUTFChars(jPath, szPath);
    if (!h)
        return nullptr;
    auto* pDocument = H<TVorlexPdf_Document>(h);
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\n"; };
    line(std::to_string(VorlexPdf_Document_GetPageCount(pDocument)));
    TVorlexPdf_Conformance conformance = 0;
    line(VorlexPdf_Document_GetConformance(pDocument, &conformance) ? std::to_string(conformance) : "<null>");
    line(std::to_string(VorlexPdf_Document_IsLinearized(pDocument)));
    line(std::to_string(VorlexPdf_Document_IsSigned(pDocument)));
    line(std::to_string(VorlexPdf_Document_GetXfa(pDocument)));
    TVorlexPdf_Metadata* pM = VorlexPdf_Document_GetMetadata(pDocument);
    line(TextOf([&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Metadata_GetTitleW(pM, b, n); }));
    line(TextOf([&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Metadata_GetAuthorW(pM, b, n); }));
    line(TextOf([&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Metadata_GetSubjectW(pM, b, n); }));
    line(TextOf([&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Metadata_GetKeywordsW(pM, b, n); }));
    line(TextOf([&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Metadata_GetCreatorW(pM, b, n); }));
    line(TextOf([&](TVorlex_Char16* b, size_t n) { return VorlexPdf_Metadata_GetProducerW(pM, b, n); }));
    TVorlexSys_Date d{};
    int ok = VorlexPdf_Metadata_GetCreationDate(pM, &d);
    line(DateOf(ok, d));
    ok = VorlexPdf_Metadata_GetModificationDate(pM, &d);
    line(DateOf(ok, d));
    Vorlex_Release(pM);
    TVorlexPdf_SignatureFieldList* pList = VorlexPdf_Document_GetSignatureFields(pDocument);
    int n = VorlexPdf_SignatureFieldList_GetCount(pList);
    for (int i = 0; i < n; i++) {
        TVorlexPdf_SignatureField* pF = VorlexPdf_SignatureFieldList_Get(pList, i);
        auto* pS = reinterpret_cast<TVorlexPdf_SignedSignatureField*>(pF);
        auto* pG = reinterpret_cast<TVorlexPdf_Signature*>(pF);
        int type = VorlexPdf_SignatureField_GetType(pF);
        line(std::to_string(type));
        line(TextOf([&](TVorlex_Char16* b, size_t k) { return VorlexPdf_SignatureField_GetFieldNameW(pF, b, k); }));
        line(std::to_string(VorlexPdf_SignatureField_GetPageNumber(pF)));
        TVorlexGeomUnits_Rectangle box{};
        if (VorlexPdf_SignatureField_GetBoundingBox(pF, &box)) {
            char sz[128];
            std::snprintf(sz, sizeof sz, "%g %g %g %g", box.dX, box.dY, box.dWidth, box.dHeight);
            line(sz);
        } else {
            line("<null>");
        }
        if (type != eVorlexPdf_SignatureFieldType_UnsignedSignatureField) {
            line(TextOf([&](TVorlex_Char16* b, size_t k) { return VorlexPdf_SignedSignatureField_GetNameW(pS, b, k); }));
            ok = VorlexPdf_SignedSignatureField_GetDate(pS, &d);
            line(DateOf(ok, d));
        }
        if (type == eVorlexPdf_SignatureFieldType_DocumentSignature ||
            type == eVorlexPdf_SignatureFieldType_CertificationSignature) {
            line(TextOf([&](TVorlex_Char16* b, size_t k) { return VorlexPdf_Signature_GetReasonW(pG, b, k); }));
            line(TextOf([&](TVorlex_Char16* b, size_t k) { return VorlexPdf_Signature_GetLocationW(pG, b, k); }));
            line(TextOf([&](TVorlex_Char16* b, size_t k) { return VorlexPdf_Signature_GetContactInfoW(pG, b, k); }));
        }
        Vorlex_Release(pF);
    }
    Vorlex_Release(pList);
    VorlexPdf_Document_Close(pDocument);
    return pEnv->NewStringUTF(out.c_str());
}

// Signs the signed document at the path again with encryption asked for, on this thread or
// a thread of its own: the signer keeps the file unencrypted and warns once
// (SignedDocEncryptionUnchanged). 1 when the signature was made, 0 otherwise.
JNIEXPORT jint JNICALL Java_com_vorlex_testing_NativeTest_signAgainEncrypted(JNIEnv* pEnv, jclass, jlong hSigner,
                                                                              jstring jPath, jstring jP12,
                                                                              jboolean bNewThread)
{
    const char* szPath = pEnv->GetStringUTFChars(jPath, nullptr);
    const char* szP12 = pEnv->GetStringUTFChars(jP12, nullptr);
    if (!szPath || !szP12)
        return 0;
    std::string path(szPath), p12(szP12);
    pEnv->ReleaseStringUTFChars(jPath, szPath);
    pEnv->ReleaseStringUTFChars(jP12, szP12);
    int ok = 0;
    Run(bNewThread, [&] {
        TVorlexCryptoProvidersBuiltIn_Provider* pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
        TVorlexSys_StreamDescriptor key{};
        VorlexSys_PathStreamDescriptor_CreateA(&key, p12.c_str(), 1);
        TVorlexCryptoProvidersBuiltIn_SignatureConfiguration* pConfig =
            VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateA(pProvider, &key, "secret");
        VorlexSys_PathStreamDescriptor_Close(&key);
        jlong hDocument = OpenPath(path.c_str());
        TVorlexSign_OutputOptions* pOptions = VorlexSign_OutputOptions_New();
        TVorlexPdf_Encryption* pEncryption = VorlexPdf_Encryption_NewA("user", "owner", eVorlexPdf_Permission_All);
        VorlexPdf_OutputOptions_SetEncryption(reinterpret_cast<TVorlexPdf_OutputOptions*>(pOptions), pEncryption);
        TVorlexSys_StreamDescriptor out{};
        VorlexSys_MemoryStreamDescriptor_Create(&out);
        if (pConfig && hDocument) {
            TVorlexPdf_Document* pSigned =
                VorlexSign_Signer_Sign(H<TVorlexSign_Signer>(hSigner), H<TVorlexPdf_Document>(hDocument),
                                       reinterpret_cast<TVorlexSign_SignatureConfiguration*>(pConfig), &out, pOptions);
            ok = pSigned != nullptr;
            if (pSigned)
                VorlexPdf_Document_Close(pSigned);
        }
        VorlexSys_MemoryStreamDescriptor_Close(&out);
        Vorlex_Release(pEncryption);
        Vorlex_Release(pOptions);
        if (hDocument)
            VorlexPdf_Document_Close(H<TVorlexPdf_Document>(hDocument));
        if (pConfig)
            Vorlex_Release(pConfig);
        Vorlex_Release(pProvider);
    });
    return ok;
}

// Signs the document at the path through the signing service at the URL with an on-demand
// identity and the step-up, on this thread or a thread of its own: a service that answers
// "pending" with a consent URL makes the step-up call its consent handlers. 1 when the
// signature was made.
JNIEXPORT jint JNICALL Java_com_vorlex_testing_NativeTest_signWithStepUp(JNIEnv* pEnv, jclass, jlong hStepUp,
                                                                          jstring jUrl, jstring jPath,
                                                                          jboolean bNewThread)
{
    const char* szUrl = pEnv->GetStringUTFChars(jUrl, nullptr);
    const char* szPath = pEnv->GetStringUTFChars(jPath, nullptr);
    if (!szUrl || !szPath)
        return 0;
    std::string url(szUrl), path(szPath);
    pEnv->ReleaseStringUTFChars(jUrl, szUrl);
    pEnv->ReleaseStringUTFChars(jPath, szPath);
    int ok = 0;
    Run(bNewThread, [&] {
        TVorlex_HttpClientHandler* pHandler = Vorlex_HttpClientHandler_New();
        TVorlexCryptoProvidersSwisscomSigSrv_Session* pSession =
            VorlexCryptoProvidersSwisscomSigSrv_Session_NewA(url.c_str(), pHandler);
        TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration* pConfig =
            pSession ? VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForOnDemandIdentityA(
                           pSession, "cust:ondemand", "cn=Alice Example,c=CH",
                           H<TVorlexCryptoProvidersSwisscomSigSrv_StepUp>(hStepUp))
                     : nullptr;
        jlong hDocument = OpenPath(path.c_str());
        TVorlexSign_Signer* pSigner = VorlexSign_Signer_New();
        TVorlexSys_StreamDescriptor out{};
        VorlexSys_MemoryStreamDescriptor_Create(&out);
        if (pConfig && hDocument) {
            TVorlexPdf_Document* pSigned =
                VorlexSign_Signer_Sign(pSigner, H<TVorlexPdf_Document>(hDocument),
                                       reinterpret_cast<TVorlexSign_SignatureConfiguration*>(pConfig), &out, nullptr);
            ok = pSigned != nullptr;
            if (pSigned)
                VorlexPdf_Document_Close(pSigned);
        }
        VorlexSys_MemoryStreamDescriptor_Close(&out);
        Vorlex_Release(pSigner);
        if (hDocument)
            VorlexPdf_Document_Close(H<TVorlexPdf_Document>(hDocument));
        if (pConfig)
            Vorlex_Release(pConfig);
        if (pSession)
            Vorlex_Release(pSession);
        Vorlex_Release(pHandler);
    });
    return ok;
}

// Adds the handler through the binding on a thread of its own, attached by this library
// the way a foreign caller would: the token, 0 on failure.
JNIEXPORT jlong JNICALL Java_com_vorlex_testing_NativeTest_addConstraintHandlerAttached(JNIEnv* pEnv, jclass cls,
                                                                                       jlong hValidator,
                                                                                       jobject jHandler)
{
    JavaVM* pVM = nullptr;
    if (pEnv->GetJavaVM(&pVM) != 0)
        return 0;
    jobject global = pEnv->NewGlobalRef(jHandler);
    jlong token = 0;
    std::thread t([&] {
        void* p = nullptr;
        if (pVM->AttachCurrentThread(&p, nullptr) != JNI_OK)
            return;
        JNIEnv* pThreadEnv = static_cast<JNIEnv*>(p);
        token = Java_com_vorlex_signaturevalidation_Validator_addConstraintHandlerNative(pThreadEnv, cls, hValidator,
                                                                                        global);
        pVM->DetachCurrentThread();
    });
    t.join();
    pEnv->DeleteGlobalRef(global);
    return token;
}

} // extern "C"

// The C functions by name, for the tests that compare each getter of a native with its C
// function on the same handle: dlsym finds them in the SDK this library links.
namespace {

template <class F>
F CFunction(JNIEnv* pEnv, jstring jName)
{
    const char* szName = pEnv->GetStringUTFChars(jName, nullptr);
    if (!szName)
        return nullptr;
    void* p = dlsym(RTLD_DEFAULT, szName);
    pEnv->ReleaseStringUTFChars(jName, szName);
    return reinterpret_cast<F>(p);
}

void CountConstraint(void* pContext, const TVorlex_Char16*, TVorlexSignatureValidation_Indication,
                     TVorlexSignatureValidation_SubIndication, TVorlexPdf_SignedSignatureField* pSignature,
                     const TVorlex_Char16*)
{
    ++*static_cast<int*>(pContext);
    if (pSignature)
        Vorlex_Release(pSignature);
}

} // namespace

extern "C" {

// int F(handle); Integer.MIN_VALUE when there is no such function.
JNIEXPORT jint JNICALL Java_com_vorlex_testing_NativeTest_cInt(JNIEnv* pEnv, jclass, jstring jName, jlong h)
{
    auto pf = CFunction<int (*)(void*)>(pEnv, jName);
    return pf ? pf(H<void>(h)) : INT32_MIN;
}

// size_t F(handle, buffer, size) as text; null when there is none (or no such function).
JNIEXPORT jstring JNICALL Java_com_vorlex_testing_NativeTest_cText(JNIEnv* pEnv, jclass, jstring jName, jlong h)
{
    auto pf = CFunction<size_t (*)(void*, TVorlex_Char16*, size_t)>(pEnv, jName);
    if (!pf)
        return nullptr;
    std::string text = TextOf([&](TVorlex_Char16* b, size_t n) { return pf(H<void>(h), b, n); });
    return text == "<null>" ? nullptr : pEnv->NewStringUTF(text.c_str());
}

// int F(handle, TVorlexSys_Date*) as the nine fields (see DateOf).
JNIEXPORT jstring JNICALL Java_com_vorlex_testing_NativeTest_cDate(JNIEnv* pEnv, jclass, jstring jName, jlong h)
{
    auto pf = CFunction<int (*)(void*, TVorlexSys_Date*)>(pEnv, jName);
    if (!pf)
        return nullptr;
    TVorlexSys_Date d{};
    int ok = pf(H<void>(h), &d);
    return pEnv->NewStringUTF(DateOf(ok, d).c_str());
}

// The bytes of a C byte getter, null for (size_t)-1.
JNIEXPORT jbyteArray JNICALL Java_com_vorlex_testing_NativeTest_cCertificateRawData(JNIEnv* pEnv, jclass, jlong h)
{
    auto* pCertificate = H<TVorlexSignatureValidation_Certificate>(h);
    size_t n = VorlexSignatureValidation_Certificate_GetRawData(pCertificate, nullptr, 0);
    if (n == static_cast<size_t>(-1))
        return nullptr;
    std::string buffer(n, '\0');
    VorlexSignatureValidation_Certificate_GetRawData(pCertificate, reinterpret_cast<unsigned char*>(buffer.data()), n);
    jbyteArray a = pEnv->NewByteArray(static_cast<jsize>(n));
    pEnv->SetByteArrayRegion(a, 0, static_cast<jsize>(n), reinterpret_cast<const jbyte*>(buffer.data()));
    return a;
}

JNIEXPORT jbyteArray JNICALL Java_com_vorlex_testing_NativeTest_cPreparedHash(JNIEnv* pEnv, jclass, jlong h, jint iAlgorithm)
{
    auto* pDocument = H<TVorlexSign_PreparedDocument>(h);
    size_t n = VorlexSign_PreparedDocument_GetHash(pDocument, iAlgorithm, nullptr, 0);
    if (n == static_cast<size_t>(-1))
        return nullptr;
    std::string buffer(n, '\0');
    VorlexSign_PreparedDocument_GetHash(pDocument, iAlgorithm, reinterpret_cast<unsigned char*>(buffer.data()), n);
    jbyteArray a = pEnv->NewByteArray(static_cast<jsize>(n));
    pEnv->SetByteArrayRegion(a, 0, static_cast<jsize>(n), reinterpret_cast<const jbyte*>(buffer.data()));
    return a;
}

// The number of constraint results a C handler receives while every signature of the
// document at the path is validated with the default profile; -1 on failure.
JNIEXPORT jint JNICALL Java_com_vorlex_testing_NativeTest_cConstraintCount(JNIEnv* pEnv, jclass, jstring jPath)
{
    const char* szPath = pEnv->GetStringUTFChars(jPath, nullptr);
    if (!szPath)
        return -1;
    jlong hDocument = OpenPath(szPath);
    pEnv->ReleaseStringUTFChars(jPath, szPath);
    if (!hDocument)
        return -1;
    int nCount = 0;
    TVorlexSignatureValidation_Validator* pValidator = VorlexSignatureValidation_Validator_New();
    VorlexSignatureValidation_Validator_AddConstraintHandlerW(pValidator, &nCount, &CountConstraint);
    TVorlexSignatureValidationProfiles_Default* pProfile = VorlexSignatureValidationProfiles_Default_New();
    TVorlexSignatureValidation_ValidationResults* pResults = VorlexSignatureValidation_Validator_Validate(
        pValidator, H<TVorlexPdf_Document>(hDocument), reinterpret_cast<TVorlexSignatureValidationProfiles_Profile*>(pProfile),
        eVorlexSignatureValidation_SignatureSelector_All);
    if (!pResults)
        nCount = -1;
    else
        Vorlex_Release(pResults);
    Vorlex_Release(pProfile);
    Vorlex_Release(pValidator);
    VorlexPdf_Document_Close(H<TVorlexPdf_Document>(hDocument));
    return nCount;
}

// Sets a variable of the process environment (read by the scripted PKCS#11 module).
JNIEXPORT void JNICALL Java_com_vorlex_testing_NativeTest_setEnv(JNIEnv* pEnv, jclass, jstring jName, jstring jValue)
{
    const char* szName = pEnv->GetStringUTFChars(jName, nullptr);
    const char* szValue = pEnv->GetStringUTFChars(jValue, nullptr);
    if (szName && szValue)
        setenv(szName, szValue, 1);
    if (szName)
        pEnv->ReleaseStringUTFChars(jName, szName);
    if (szValue)
        pEnv->ReleaseStringUTFChars(jValue, szValue);
}

} // extern "C"
