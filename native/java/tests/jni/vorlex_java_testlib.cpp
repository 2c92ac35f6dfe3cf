// Test-only natives of com.vorlex.testing.NativeTest: C API operations run with the
// handlers the binding's add natives registered, on the calling thread or on a thread of
// their own that the VM does not know; streams bound by the binding's own natives used
// from such threads.
#include <jni.h>

#include "vorlex_sdk.h"

#include <cstdint>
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
