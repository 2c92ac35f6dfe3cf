// The natives of signing, the built-in crypto provider and signature validation in a Java
// VM of the fuzzing process: the input carries a document and a blob (a PKCS#12 archive,
// certificates, an appearance description or a signature, as the steps read it), which
// reach the natives as Java memory streams and byte arrays, and a program of steps that
// set options, register handlers that count or throw, and run the actions with handles
// drawn from a pool (0 as a closed object passes, live handles of the right type and of
// another type). A step may leave only a handler's exception, which it clears; every
// failure is a 0, null or false with an error code; no JNI warning.
#include <jni.h>

#include "vorlex_sdk.h"
#include "java_fuzz_util.h"

#include "../../testsupport/jvm_harness.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
// These prototypes are written by hand and must match the definitions in the binding. Names with C
// linkage carry no parameter types, so a wrong type or a missing argument still links and shows up
// only as garbage at run time.
jlong Java_com_vorlex_pdf_Document_openNative(JNIEnv*, jclass, jobject, jstring);
jint Java_com_vorlex_internal_NativeBase_getLastErrorCode(JNIEnv*, jclass);
jstring Java_com_vorlex_internal_NativeBase_getLastErrorMessage(JNIEnv*, jclass);
void Java_com_vorlex_internal_NativeBase_initialize(JNIEnv*, jclass);
void Java_com_vorlex_internal_NativeObject_finalize(JNIEnv*, jclass, jlong);
jint Java_com_vorlex_pdf_SignedSignatureField_getType(JNIEnv*, jclass, jlong);
jstring Java_com_vorlex_pdf_SignedSignatureField_getNameNative(JNIEnv*, jclass, jlong);
jboolean Java_com_vorlex_pdf_Document_close(JNIEnv*, jclass, jlong);
jlong Java_com_vorlex_sign_Signer_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_sign_Signer_addWarningHandlerNative(JNIEnv*, jclass, jlong, jobject);
jboolean Java_com_vorlex_sign_Signer_removeWarningHandlerNative(JNIEnv*, jclass, jlong, jlong);
// The leading jlong is the signer's handle, followed by the document's. The calls below pass null
// for the jobject after the document and for the one after the configuration, then the output
// stream and the options handle, where 0 stands for no options.
jlong Java_com_vorlex_sign_Signer_signNative(JNIEnv*, jclass, jlong, jlong, jobject, jlong, jobject, jobject, jlong);
jlong Java_com_vorlex_sign_Signer_certifyNative(JNIEnv*, jclass, jlong, jlong, jobject, jlong, jobject, jobject, jlong,
                                                jobject, jlong);
jlong Java_com_vorlex_sign_Signer_addSignatureFieldNative(JNIEnv*, jclass, jlong, jlong, jobject, jlong, jobject,
                                                          jobject, jlong);
jlong Java_com_vorlex_sign_Signer_addPreparedSignatureNative(JNIEnv*, jclass, jlong, jlong, jobject, jlong, jobject,
                                                             jobject, jlong);
jlong Java_com_vorlex_sign_Signer_signPreparedSignatureNative(JNIEnv*, jclass, jlong, jlong, jobject, jlong, jobject,
                                                              jobject);
jlong Java_com_vorlex_sign_Signer_processNative(JNIEnv*, jclass, jlong, jlong, jobject, jobject, jlong, jobject, jlong);
jbyteArray Java_com_vorlex_sign_PreparedDocument_getHashNative(JNIEnv*, jclass, jlong, jint);
jlong Java_com_vorlex_sign_OutputOptions_newNative(JNIEnv*, jclass);
jboolean Java_com_vorlex_sign_OutputOptions_setRemoveSignaturesNative(JNIEnv*, jclass, jlong, jint);
jboolean Java_com_vorlex_sign_OutputOptions_setAddValidationInformationNative(JNIEnv*, jclass, jlong, jint);
jlong Java_com_vorlex_sign_MdpPermissionOptions_newNative(JNIEnv*, jclass, jint);
jlong Java_com_vorlex_sign_SignatureFieldOptions_newNative(JNIEnv*, jclass, jlong);
jboolean Java_com_vorlex_sign_SignatureFieldOptions_setFieldNameNative(JNIEnv*, jclass, jlong, jstring);
jlong Java_com_vorlex_sign_Appearance_createFromJsonNative(JNIEnv*, jclass, jobject);
jlong Java_com_vorlex_sign_Appearance_createFromXmlNative(JNIEnv*, jclass, jobject);
jlong Java_com_vorlex_sign_Appearance_createFieldBoundingBoxNative(JNIEnv*, jclass, jdouble, jdouble);
// The page number is a boxed object and not a jint, so that null can be passed for it.
jboolean Java_com_vorlex_sign_Appearance_setPageNumberNative(JNIEnv*, jclass, jlong, jobject);
jobject Java_com_vorlex_sign_Appearance_getPageNumberNative(JNIEnv*, jclass, jlong);
jboolean Java_com_vorlex_sign_Appearance_setTopNative(JNIEnv*, jclass, jlong, jobject);
jboolean Java_com_vorlex_sign_Appearance_setLeftNative(JNIEnv*, jclass, jlong, jobject);
jlong Java_com_vorlex_sign_Appearance_getCustomTextVariablesNative(JNIEnv*, jclass, jlong);
jboolean Java_com_vorlex_sign_CustomTextVariableMap_put(JNIEnv*, jclass, jlong, jstring, jstring);
// Map positions travel as plain jint values. They are compared with what getEnd gives and handed
// back to getNext, getKey, getValue and remove.
jint Java_com_vorlex_sign_CustomTextVariableMap_getIt(JNIEnv*, jclass, jlong, jstring);
jint Java_com_vorlex_sign_CustomTextVariableMap_getBegin(JNIEnv*, jclass, jlong);
jint Java_com_vorlex_sign_CustomTextVariableMap_getEnd(JNIEnv*, jclass, jlong);
jint Java_com_vorlex_sign_CustomTextVariableMap_getNext(JNIEnv*, jclass, jlong, jint);
jstring Java_com_vorlex_sign_CustomTextVariableMap_getKey(JNIEnv*, jclass, jlong, jint);
jstring Java_com_vorlex_sign_CustomTextVariableMap_getValue(JNIEnv*, jclass, jlong, jint);
jboolean Java_com_vorlex_sign_CustomTextVariableMap_remove(JNIEnv*, jclass, jlong, jint);
jboolean Java_com_vorlex_sign_SignatureConfiguration_setAppearanceNative(JNIEnv*, jclass, jlong, jlong);
jboolean Java_com_vorlex_sign_SignatureConfiguration_setReasonNative(JNIEnv*, jclass, jlong, jstring);
jboolean Java_com_vorlex_sign_SignatureConfiguration_setFieldNameNative(JNIEnv*, jclass, jlong, jstring);
jstring Java_com_vorlex_sign_SignatureConfiguration_getNameNative(JNIEnv*, jclass, jlong);
jlong Java_com_vorlex_crypto_providers_builtin_Provider_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_crypto_providers_builtin_Provider_createSignatureFromCertificateNative(JNIEnv*, jclass, jlong,
                                                                                            jobject, jstring);
jlong Java_com_vorlex_crypto_providers_builtin_Provider_createPreparedSignatureNative(JNIEnv*, jclass, jlong, jint,
                                                                                     jstring, jstring);
jlong Java_com_vorlex_crypto_providers_builtin_Provider_readExternalSignatureNative(JNIEnv*, jclass, jlong, jbyteArray);
jboolean Java_com_vorlex_crypto_providers_builtin_SignatureConfiguration_setHashAlgorithmNative(JNIEnv*, jclass, jlong,
                                                                                              jint);
jboolean Java_com_vorlex_crypto_providers_builtin_SignatureConfiguration_setSignaturePaddingTypeNative(JNIEnv*, jclass,
                                                                                                     jlong, jint);
jboolean Java_com_vorlex_crypto_providers_builtin_SignatureConfiguration_setSignatureFormatNative(JNIEnv*, jclass,
                                                                                                jlong, jint);
jlong Java_com_vorlex_crypto_providers_CertificateList_insertNative(JNIEnv*, jclass, jlong, jint, jlong);
jlong Java_com_vorlex_signaturevalidation_Validator_newNative(JNIEnv*, jclass);
jlong Java_com_vorlex_signaturevalidation_Validator_addConstraintHandlerNative(JNIEnv*, jclass, jlong, jobject);
jboolean Java_com_vorlex_signaturevalidation_Validator_removeConstraintHandlerNative(JNIEnv*, jclass, jlong, jlong);
jlong Java_com_vorlex_signaturevalidation_Validator_validateNative(JNIEnv*, jclass, jlong, jlong, jobject, jlong,
                                                                   jobject, jint);
jint Java_com_vorlex_signaturevalidation_ValidationResults_sizeNative(JNIEnv*, jclass, jlong);
jlong Java_com_vorlex_signaturevalidation_ValidationResults_getNative(JNIEnv*, jclass, jlong, jint);
jlong Java_com_vorlex_signaturevalidation_ValidationResult_getSignatureContentNative(JNIEnv*, jclass, jlong);
jlong Java_com_vorlex_signaturevalidation_ValidationResult_getSignatureFieldNative(JNIEnv*, jclass, jlong);
jint Java_com_vorlex_signaturevalidation_SignatureContent_getType(JNIEnv*, jclass, jlong);
jlong Java_com_vorlex_signaturevalidation_SignatureContent_getValidityNative(JNIEnv*, jclass, jlong);
jstring Java_com_vorlex_signaturevalidation_ConstraintResult_getMessageNative(JNIEnv*, jclass, jlong);
jobject Java_com_vorlex_signaturevalidation_CmsSignatureContent_getValidationTimeNative(JNIEnv*, jclass, jlong);
jlong Java_com_vorlex_signaturevalidation_CmsSignatureContent_getSigningCertificateNative(JNIEnv*, jclass, jlong);
jlong Java_com_vorlex_signaturevalidation_CmsSignatureContent_getCertificateChainNative(JNIEnv*, jclass, jlong);
jlong Java_com_vorlex_signaturevalidation_CmsSignatureContent_getTimeStampNative(JNIEnv*, jclass, jlong);
jobject Java_com_vorlex_signaturevalidation_TimeStampContent_getDateNative(JNIEnv*, jclass, jlong);
jbyteArray Java_com_vorlex_signaturevalidation_Certificate_getRawDataNative(JNIEnv*, jclass, jlong);
jobject Java_com_vorlex_signaturevalidation_Certificate_getNotAfterNative(JNIEnv*, jclass, jlong);
jstring Java_com_vorlex_signaturevalidation_Certificate_getSubjectNative(JNIEnv*, jclass, jlong);
jint Java_com_vorlex_signaturevalidation_CertificateChain_sizeNative(JNIEnv*, jclass, jlong);
jlong Java_com_vorlex_signaturevalidation_CertificateChain_getNative(JNIEnv*, jclass, jlong, jint);
jlong Java_com_vorlex_signaturevalidation_CustomTrustList_newNative(JNIEnv*, jclass);
jboolean Java_com_vorlex_signaturevalidation_CustomTrustList_addCertificatesNative(JNIEnv*, jclass, jlong, jobject);
jboolean Java_com_vorlex_signaturevalidation_CustomTrustList_addArchiveNative(JNIEnv*, jclass, jlong, jobject, jstring);
jlong Java_com_vorlex_signaturevalidation_profiles_Default_newNative(JNIEnv*, jclass);
jboolean Java_com_vorlex_signaturevalidation_profiles_Profile_setCustomTrustListNative(JNIEnv*, jclass, jlong, jlong);
jlong Java_com_vorlex_signaturevalidation_profiles_Profile_getValidationOptionsNative(JNIEnv*, jclass, jlong);
jboolean Java_com_vorlex_signaturevalidation_profiles_ValidationOptions_setCertificateSourcesNative(JNIEnv*, jclass,
                                                                                                   jlong, jint);
jlong Java_com_vorlex_signaturevalidation_profiles_Profile_getSigningCertTrustConstraintsNative(JNIEnv*, jclass, jlong);
jboolean Java_com_vorlex_signaturevalidation_profiles_TrustConstraints_setTrustSourcesNative(JNIEnv*, jclass, jlong,
                                                                                            jint);
}

#if !defined(LLVMFuzzerTestOneInput)
// The condition tests for a macro. A build that renames the entry point by defining
// LLVMFuzzerTestOneInput for the preprocessor takes no sanitizer defaults from here.
VORLEX_JVM_SANITIZER_DEFAULTS
#endif

namespace {

using javafuzz::TReader;
// A macro rather than a function, because __LINE__ has to expand where the check is written for
// the report to carry that line.
#define Check(b) javafuzz::CheckAt((b), "java_sign_natives_fuzz", __LINE__)

// The state of one input. It outlives the single steps, so a later step can reopen what an earlier
// one signed or be handed a handle that an earlier one made. It is created as CFuzz f{env}, which
// works as long as it stays an aggregate with env as its first member: a constructor or a private
// field would break that.
struct CFuzz {
    JNIEnv* env;
    jclass memoryClass = nullptr;
    jmethodID memoryFromBytes = nullptr;
    jmethodID memoryEmpty = nullptr;
    jmethodID toByteArray = nullptr;
    std::vector<uint8_t> document;
    std::vector<uint8_t> blob;
    // Result replaces it when an action succeeds and its output is a memory stream. OpenDocument
    // reads it, so a program can sign, then validate or sign again what came out. It stays empty
    // until then.
    std::vector<uint8_t> signedDocument;  // the last output of a signer action
    // Native handles, not JNI references, so popping a local frame leaves them valid. Zero is
    // never stored, which lets the release loop go without a test.
    std::vector<jlong> owned;             // released at the end
    // Handler registrations (object, token, signer or validator), removed before the release,
    // as the Java objects do when they close.
    struct TToken {
        // This has to be the handle the token came from, not one drawn from the pool, as the
        // removal at the end is checked for success.
        jlong hObject;
        jlong hToken;
        // Chooses between the two removal natives: true for a warning handler of a signer, false
        // for a constraint handler of a validator.
        bool bSigner;
    };
    std::vector<TToken> tokens;
    // Counts up and is not lowered within an input. Once one throwing handler exists, an
    // IllegalStateException from a later step is accepted as well.
    int nThrowing = 0;                    // handlers registered that may throw

    // No exception but a handler's (an IllegalStateException of the helpers), which is cleared.
    void Settled()
    {
        // ExceptionOccurred gives a new local reference, which stays usable after the pending
        // exception is cleared. That is what allows the class test further down.
        jthrowable e = env->ExceptionOccurred();
        if (!e)
            return;
        if (std::getenv("VORLEX_FUZZ_TRACE"))
            env->ExceptionDescribe();
        // The exception must be cleared before FindClass and IsInstanceOf, since JNI permits
        // hardly any calls while one is pending. Its class is examined afterwards through the
        // reference e.
        env->ExceptionClear();
        jclass c = env->FindClass("java/lang/IllegalStateException");
        Check(c && env->IsInstanceOf(e, c) && nThrowing > 0);
        env->DeleteLocalRef(c);
        env->DeleteLocalRef(e);
    }
    // A failed native leaves an error code (or a handler's exception).
    void Failed(bool bFailed)
    {
        // Noted before Settled, which clears the exception. Read afterwards it would be false, and
        // a failure caused by a throwing handler would be held to the rule that an error code must
        // be set.
        bool bThrown = env->ExceptionCheck();
        if (bFailed && std::getenv("VORLEX_FUZZ_TRACE"))
            std::fprintf(stderr, "java_sign_natives_fuzz: failed with %d%s\n", static_cast<int>(Vorlex_GetLastError()),
                         bThrown ? " and an exception" : "");
        Settled();
        if (bFailed && !bThrown)
            Check(Vorlex_GetLastError() != eVorlex_Error_Success);
    }
    // Gives a local reference that the step's frame frees unless the caller deletes it sooner. The
    // bytes are copied into the Java heap, so the vector may change afterwards.
    jbyteArray Array(const std::vector<uint8_t>& bytes)
    {
        jbyteArray a = env->NewByteArray(static_cast<jsize>(bytes.size()));
        env->SetByteArrayRegion(a, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
        return a;
    }
    // Builds a Java memory stream over the bytes. Just the local reference to the array is dropped
    // here. Whatever the stream object itself refers to stays alive with it.
    jobject Stream(const std::vector<uint8_t>& bytes)
    {
        jbyteArray a = Array(bytes);
        jobject s = env->NewObject(memoryClass, memoryFromBytes, a);
        Check(!env->ExceptionCheck());
        env->DeleteLocalRef(a);
        return s;
    }
    // Picks the kind of input object from one byte modulo 10: 0 gives null, 1 gives a String,
    // which has no stream methods, and 2 to 9 give a real stream. A byte of 21 gives the String, a
    // byte of 37 the stream. Most draws are real streams so that the natives get past their
    // argument checks.
    jobject Input(TReader& in, const std::vector<uint8_t>& bytes)
    {
        switch (in.Byte() % 10) {
        case 0:
            return nullptr;
        case 1:
            return env->NewStringUTF("no stream");
        default:
            return Stream(bytes);
        }
    }
    // The same split as Input, but with an empty stream to write into. Result must therefore be
    // ready for an output that is null or a String.
    jobject Output(TReader& in)
    {
        switch (in.Byte() % 10) {
        case 0:
            return nullptr;
        case 1:
            return env->NewStringUTF("no stream");
        default: {
            jobject s = env->NewObject(memoryClass, memoryEmpty);
            Check(!env->ExceptionCheck());
            return s;
        }
        }
    }
    // Makes a string from the input, or null for a length byte of 255. Other length bytes are
    // taken modulo 40, so 83 asks for 3 units and 40 for an empty string. The string ends early
    // when the input runs out.
    jstring Text(TReader& in)
    {
        uint8_t n = in.Byte();
        if (n == 255)
            return nullptr;
        std::vector<jchar> units;
        // Each unit takes two bytes of input, one for the low eight bits and one whose lowest bit
        // adds 0x2000. Units thus lie in 0x0000 to 0x00FF or 0x2000 to 0x20FF, for example 0x41 or
        // 0x2041. Embedded zeros can occur, surrogates cannot.
        for (uint8_t i = 0; i < n % 40 && in.More(); i++)
            units.push_back(static_cast<jchar>(in.Byte() | (in.Byte() & 1 ? 0x2000 : 0)));
        jstring s = env->NewString(units.data(), static_cast<jsize>(units.size()));
        Check(!env->ExceptionCheck());
        return s;
    }
    // Puts a handle into the pool that Pick draws from and that the end of the input releases. It
    // returns the handle unchanged, zero included, so it can wrap a creating call whose result is
    // then passed to Failed.
    jlong Keep(jlong h)
    {
        if (h)
            owned.push_back(h);
        return h;
    }
    // Mostly returns the handle that fits the call. A byte from 200 up draws from the pool instead
    // when the pool has entries: 205 with seven handles gives index 205 % 7 = 2, which may be of
    // another type. The test for an empty pool also guards the modulo against a division by zero.
    // The fitting handle may itself be 0 if its creation failed.
    jlong Pick(TReader& in, jlong hRight)
    {
        uint8_t b = in.Byte();
        if (b < 200 || owned.empty())
            return b < 220 ? hRight : 0;
        return owned[b % owned.size()];
    }
    // Gives null for a first byte below 100, otherwise a Double or an Integer made through valueOf
    // from a second, signed byte. For 0xFE, which is -2, the Integer is -2 and the Double -15.0.
    // Integers span -128 to 127 and doubles -960.0 to 952.5, so negative pages and positions
    // occur.
    jobject Boxed(TReader& in, bool bDouble)
    {
        uint8_t b = in.Byte();
        if (b < 100)
            return nullptr;
        jobject o;
        if (bDouble) {
            jclass c = env->FindClass("java/lang/Double");
            o = env->CallStaticObjectMethod(c, env->GetStaticMethodID(c, "valueOf", "(D)Ljava/lang/Double;"),
                                            static_cast<double>(static_cast<int8_t>(in.Byte())) * 7.5);
            env->DeleteLocalRef(c);
        } else {
            jclass c = env->FindClass("java/lang/Integer");
            o = env->CallStaticObjectMethod(c, env->GetStaticMethodID(c, "valueOf", "(I)Ljava/lang/Integer;"),
                                            static_cast<int>(static_cast<int8_t>(in.Byte())));
            env->DeleteLocalRef(c);
        }
        Check(!env->ExceptionCheck());
        return o;
    }
    // Creates a Java handler of the named helper class. An odd byte also sets its throwFrom field
    // to a value from 1 to 5: byte 7 gives 1 + 7 % 5 = 3. An even byte leaves the field as the
    // constructor set it.
    jobject Handler(TReader& in, const char* szClass)
    {
        jclass c = env->FindClass(szClass);
        Check(c != nullptr);
        jobject h = env->NewObject(c, env->GetMethodID(c, "<init>", "()V"));
        uint8_t b = in.Byte();
        if (b & 1) {
            env->SetIntField(h, env->GetFieldID(c, "throwFrom", "I"), 1 + b % 5);
            // Must go together with the field write, because Settled accepts a handler's exception
            // only when this count is above zero.
            ++nThrowing;
        }
        env->DeleteLocalRef(c);
        Check(!env->ExceptionCheck());
        return h;
    }
    // Opens the input's document or, on an odd byte and once there is one, the last signed output.
    // The handle goes to the pool and may be 0. Callers carry on with it, so the later natives
    // also see a document that failed to open.
    jlong OpenDocument(TReader& in)
    {
        const std::vector<uint8_t>& bytes = (in.Byte() & 1) && !signedDocument.empty() ? signedDocument : document;
        jlong h = Java_com_vorlex_pdf_Document_openNative(env, nullptr, Stream(bytes), nullptr);
        Failed(h == 0);
        return Keep(h);
    }
    int nResults = 0;  // actions that gave a document (VORLEX_FUZZ_TRACE prints them)
    // Takes what an action returned together with its output object, which may be null. The
    // returned document is never put in the pool: it is closed here, so no later step can draw it.
    void Result(jlong h, jobject out)
    {
        Failed(h == 0);
        nResults += h != 0;
        if (!h)
            return;
        // IsInstanceOf answers true for a null object, so null needs its own test. The class test
        // keeps out the String that Output may have produced, on which toByteArray of the stream
        // class must not be called.
        if (out && env->IsInstanceOf(out, memoryClass)) {
            auto a = static_cast<jbyteArray>(env->CallObjectMethod(out, toByteArray));
            Check(!env->ExceptionCheck());
            jsize n = env->GetArrayLength(a);
            signedDocument.resize(static_cast<size_t>(n));
            env->GetByteArrayRegion(a, 0, n, reinterpret_cast<jbyte*>(signedDocument.data()));
            env->DeleteLocalRef(a);
        }
        Java_com_vorlex_pdf_Document_close(env, nullptr, h);
    }

    // Builds a signature configuration from the blob and the provider. The result may be 0, and
    // the setters are still called on it, which covers their handling of a closed object.
    jlong Configuration(TReader& in, jlong provider)
    {
        // Every read of the input in its own statement: the order of arguments is the compiler's.
        jstring password = (in.Byte() & 3) ? env->NewStringUTF("secret") : Text(in);
        jlong hProvider = Pick(in, provider);
        jobject key = Input(in, blob);
        jlong config = Keep(Java_com_vorlex_crypto_providers_builtin_Provider_createSignatureFromCertificateNative(
            env, nullptr, hProvider, key, password));
        Failed(config == 0);
        // Each bit switches one setter on, and bytes are read only for the setters that run. With
        // 41, which is 32 + 8 + 1, the hash algorithm, the reason and the appearance are set. The
        // setters' return values are not examined.
        uint8_t b = in.Byte();
        if (b & 1)
            Java_com_vorlex_crypto_providers_builtin_SignatureConfiguration_setHashAlgorithmNative(env, nullptr, config,
                                                                                                 in.Byte() % 11);
        if (b & 2)
            Java_com_vorlex_crypto_providers_builtin_SignatureConfiguration_setSignaturePaddingTypeNative(
                env, nullptr, config, in.Byte() % 4);
        if (b & 4)
            Java_com_vorlex_crypto_providers_builtin_SignatureConfiguration_setSignatureFormatNative(env, nullptr, config,
                                                                                                   in.Byte() % 3);
        if (b & 8)
            Java_com_vorlex_sign_SignatureConfiguration_setReasonNative(env, nullptr, config, Text(in));
        if (b & 16)
            Java_com_vorlex_sign_SignatureConfiguration_setFieldNameNative(env, nullptr, config, Text(in));
        if (b & 32) {
            // Adding 1 keeps both sides between 1 and 256, so this box is never empty. The box for
            // a signature field in Sign has no such floor and can be 0 wide or high.
            double w = 1 + in.Byte();
            double h = 1 + in.Byte();
            jlong box = Keep(Java_com_vorlex_sign_Appearance_createFieldBoundingBoxNative(env, nullptr, w, h));
            Java_com_vorlex_sign_SignatureConfiguration_setAppearanceNative(env, nullptr, config, Pick(in, box));
        }
        Settled();
        Java_com_vorlex_sign_SignatureConfiguration_getNameNative(env, nullptr, config);
        Settled();
        return config;
    }

    // Runs one signer action from start to end: document, provider, configuration, signer, an
    // optional warning handler, optional output options and an output object, then one of five
    // actions. The objects are made whichever action follows, and their handles stay in the pool
    // for later steps.
    void Sign(TReader& in)
    {
        jlong doc = OpenDocument(in);
        jlong provider = Keep(Java_com_vorlex_crypto_providers_builtin_Provider_newNative(env, nullptr));
        jlong config = Configuration(in, provider);
        jlong signer = Keep(Java_com_vorlex_sign_Signer_newNative(env, nullptr));
        if (in.Byte() & 1) {
            jlong t = Java_com_vorlex_sign_Signer_addWarningHandlerNative(
                env, nullptr, signer, Handler(in, "com/vorlex/testing/JniHelpers$ThrowingWarnings"));
            // The handler is added to the signer made just above, not to a drawn handle, so there
            // is no excuse for a missing token.
            Check(t != 0);
            tokens.push_back({signer, t, true});
        }
        // Stays 0 when the byte is even, which passes the action no options at all.
        jlong options = 0;
        if (in.Byte() & 1) {
            options = Keep(Java_com_vorlex_sign_OutputOptions_newNative(env, nullptr));
            Java_com_vorlex_sign_OutputOptions_setRemoveSignaturesNative(env, nullptr, options, in.Byte() % 5);
            Java_com_vorlex_sign_OutputOptions_setAddValidationInformationNative(env, nullptr, options, 1);
        }
        jobject out = Output(in);
        int action = in.Byte() % 5;
        // Signer and document are drawn once, before the switch, so the five actions read the same
        // input layout up to this point.
        jlong hSigner = Pick(in, signer);
        jlong hDoc = Pick(in, doc);
        switch (action) {
        case 0: {
            jlong hConfig = Pick(in, config);
            jlong hOptions = Pick(in, options);
            Result(Java_com_vorlex_sign_Signer_signNative(env, nullptr, hSigner, hDoc, nullptr, hConfig, nullptr, out,
                                                          hOptions),
                   out);
            break;
        }
        case 1: {
            // The modulo gives permission values 0 to 4. A creation that fails yields 0, which
            // Pick may then pass on to the action.
            jlong mdp = Keep(Java_com_vorlex_sign_MdpPermissionOptions_newNative(env, nullptr, in.Byte() % 5));
            jlong hConfig = Pick(in, config);
            jlong hMdp = Pick(in, mdp);
            jlong hOptions = Pick(in, options);
            Result(Java_com_vorlex_sign_Signer_certifyNative(env, nullptr, hSigner, hDoc, nullptr, hConfig, nullptr, out,
                                                             hMdp, nullptr, hOptions),
                   out);
            break;
        }
        case 2: {
            double w = in.Byte();
            double h = in.Byte();
            jlong box = Keep(Java_com_vorlex_sign_Appearance_createFieldBoundingBoxNative(env, nullptr, w, h));
            // Applied to the new box itself, while the field options below may be given another
            // handle from the pool.
            Java_com_vorlex_sign_Appearance_setPageNumberNative(env, nullptr, box, Boxed(in, false));
            Settled();
            jlong field = Keep(Java_com_vorlex_sign_SignatureFieldOptions_newNative(env, nullptr, Pick(in, box)));
            Java_com_vorlex_sign_SignatureFieldOptions_setFieldNameNative(env, nullptr, field, Text(in));
            Settled();
            jlong hField = Pick(in, field);
            jlong hOptions = Pick(in, options);
            Result(Java_com_vorlex_sign_Signer_addSignatureFieldNative(env, nullptr, hSigner, hDoc, nullptr, hField,
                                                                       nullptr, out, hOptions),
                   out);
            break;
        }
        // The two-phase way of signing: a placeholder signature is added to the document, its hash
        // is fetched, then an external signature is read from the blob and put into the prepared
        // document. The provider is used directly here, and it is the prepared and external
        // signatures that may be swapped.
        case 3: {
            // Subtracting 100 lets small values become negative sizes: 40 gives -60, and 100 gives
            // 0.
            jint nSize = static_cast<jint>(in.U16()) - 100;
            jstring format = Text(in);
            jstring name = Text(in);
            jlong prepared = Keep(Java_com_vorlex_crypto_providers_builtin_Provider_createPreparedSignatureNative(
                env, nullptr, provider, nSize, format, name));
            Failed(prepared == 0);
            jlong hPrepared = Pick(in, prepared);
            jlong hOptions = Pick(in, options);
            // This handle is not kept in the pool, so it is closed by hand at the end of the case.
            // When it is 0 the case ends early, as there is nothing to hash, sign or close.
            jlong pd = Java_com_vorlex_sign_Signer_addPreparedSignatureNative(env, nullptr, hSigner, hDoc, nullptr,
                                                                             hPrepared, nullptr, out, hOptions);
            Failed(pd == 0);
            if (!pd)
                break;
            jbyteArray hash = Java_com_vorlex_sign_PreparedDocument_getHashNative(env, nullptr, pd, in.Byte() % 11);
            Failed(hash == nullptr);
            // An odd byte passes null instead of the signature bytes, so a missing array is tried
            // as well.
            jbyteArray signature = in.Byte() & 1 ? nullptr : Array(blob);
            jlong external = Keep(Java_com_vorlex_crypto_providers_builtin_Provider_readExternalSignatureNative(
                env, nullptr, provider, signature));
            Failed(external == 0);
            jobject out2 = Output(in);
            jlong hExternal = Pick(in, external);
            // The null given to Result means that the output of this action is not read back.
            // signedDocument keeps what an earlier action left in it.
            Result(Java_com_vorlex_sign_Signer_signPreparedSignatureNative(env, nullptr, hSigner, pd, nullptr, hExternal,
                                                                           nullptr, out2),
                   nullptr);
            Java_com_vorlex_pdf_Document_close(env, nullptr, pd);
            break;
        }
        // Processes the document without signing it. This action takes the provider directly and
        // leaves the configuration unused.
        default: {
            jlong hOptions = Pick(in, options);
            jlong hProvider = Pick(in, provider);
            Result(Java_com_vorlex_sign_Signer_processNative(env, nullptr, hSigner, hDoc, nullptr, out, hOptions, nullptr,
                                                             hProvider),
                   out);
        }
        }
        Settled();
    }

    // Visits at most eight results and follows each from its content to the certificates,
    // releasing each handle as it goes. These handles bypass the pool. The caller keeps the result
    // list alive until the walk is over and releases it afterwards.
    void Walk(jlong results)
    {
        jint n = Java_com_vorlex_signaturevalidation_ValidationResults_sizeNative(env, nullptr, results);
        for (jint i = 0; i < n && i < 8; i++) {
            // The natives return strings, dates and arrays that are ignored here. A frame per
            // result frees them together, where the step's own frame would otherwise collect them
            // over the whole loop.
            env->PushLocalFrame(32);
            jlong r = Java_com_vorlex_signaturevalidation_ValidationResults_getNative(env, nullptr, results, i);
            jlong field = Java_com_vorlex_signaturevalidation_ValidationResult_getSignatureFieldNative(env, nullptr, r);
            jlong content = Java_com_vorlex_signaturevalidation_ValidationResult_getSignatureContentNative(env, nullptr, r);
            jlong validity = Java_com_vorlex_signaturevalidation_SignatureContent_getValidityNative(env, nullptr, content);
            Java_com_vorlex_signaturevalidation_ConstraintResult_getMessageNative(env, nullptr, validity);
            // They stay 0 for content that is not of type 2. The certificate and chain natives
            // below are called even so, which tries them with a closed object.
            jlong certificate = 0, chain = 0, stamp = 0;
            jint type = Java_com_vorlex_signaturevalidation_SignatureContent_getType(env, nullptr, content);
            // The CMS getters must run on CMS content only, so the type reported by the native is
            // asked before the handle is passed to them.
            if (type == 2) {
                Java_com_vorlex_signaturevalidation_CmsSignatureContent_getValidationTimeNative(env, nullptr, content);
                certificate =
                    Java_com_vorlex_signaturevalidation_CmsSignatureContent_getSigningCertificateNative(env, nullptr, content);
                chain = Java_com_vorlex_signaturevalidation_CmsSignatureContent_getCertificateChainNative(env, nullptr, content);
                stamp = Java_com_vorlex_signaturevalidation_CmsSignatureContent_getTimeStampNative(env, nullptr, content);
                if (stamp)
                    Java_com_vorlex_signaturevalidation_TimeStampContent_getDateNative(env, nullptr, stamp);
            }
            Java_com_vorlex_signaturevalidation_Certificate_getRawDataNative(env, nullptr, certificate);
            Java_com_vorlex_signaturevalidation_Certificate_getNotAfterNative(env, nullptr, certificate);
            Java_com_vorlex_signaturevalidation_Certificate_getSubjectNative(env, nullptr, certificate);
            // A size of 0 or below, as a missing chain may give, just skips the loop. The cap of
            // eight bounds the time spent on long chains.
            jint m = Java_com_vorlex_signaturevalidation_CertificateChain_sizeNative(env, nullptr, chain);
            for (jint k = 0; k < m && k < 8; k++) {
                jlong c = Java_com_vorlex_signaturevalidation_CertificateChain_getNative(env, nullptr, chain, k);
                Java_com_vorlex_signaturevalidation_Certificate_getRawDataNative(env, nullptr, c);
                if (c)
                    Vorlex_Release(reinterpret_cast<void*>(static_cast<intptr_t>(c)));
            }
            Check(!env->ExceptionCheck());
            // Released from the inside out, parts before the result they came from. Zero handles
            // are skipped, since a getter may have had nothing to return.
            for (jlong h : {stamp, chain, certificate, validity, content, field, r})
                if (h)
                    Vorlex_Release(reinterpret_cast<void*>(static_cast<intptr_t>(h)));
            env->PopLocalFrame(nullptr);
        }
    }

    // Runs one validation: document, validator with up to two constraint handlers, a default
    // profile that may be altered, then the validation itself. If it gives results, they are
    // walked and released at once and do not enter the pool.
    void Validate(TReader& in)
    {
        jlong doc = OpenDocument(in);
        jlong validator = Keep(Java_com_vorlex_signaturevalidation_Validator_newNative(env, nullptr));
        for (int i = in.Byte() % 3; i > 0; i--) {
            jlong t = Java_com_vorlex_signaturevalidation_Validator_addConstraintHandlerNative(
                env, nullptr, validator, Handler(in, "com/vorlex/testing/JniHelpers$ThrowingConstraints"));
            Check(t != 0);
            tokens.push_back({validator, t, false});
        }
        jlong profile = Keep(Java_com_vorlex_signaturevalidation_profiles_Default_newNative(env, nullptr));
        // Three independent switches: bit 0 for the certificate sources, bit 1 for the trust
        // sources and bit 2 for a custom trust list. A byte of 6 leaves the certificate sources at
        // their defaults and changes the other two.
        uint8_t b = in.Byte();
        if (b & 1) {
            jlong options = Keep(Java_com_vorlex_signaturevalidation_profiles_Profile_getValidationOptionsNative(env, nullptr,
                                                                                                              profile));
            // Never online: the fuzzer reaches no network.
            Java_com_vorlex_signaturevalidation_profiles_ValidationOptions_setCertificateSourcesNative(
                env, nullptr, options, in.Byte() & 0x703 & ~4);
        }
        if (b & 2) {
            // The value set below has bit 1024 in it whatever the input says, and the two low bits
            // come from the input. A byte of 6 gives 1024 | 2 = 1026.
            jlong constraints = Keep(
                Java_com_vorlex_signaturevalidation_profiles_Profile_getSigningCertTrustConstraintsNative(env, nullptr,
                                                                                                       profile));
            Java_com_vorlex_signaturevalidation_profiles_TrustConstraints_setTrustSourcesNative(env, nullptr, constraints,
                                                                                               1024 | (in.Byte() & 3));
        }
        if (b & 4) {
            jlong list = Keep(Java_com_vorlex_signaturevalidation_CustomTrustList_newNative(env, nullptr));
            // Read into a variable ahead of the handle and the source, so their bytes keep a fixed
            // order. The password string is drawn last, and only for an archive.
            bool bCertificates = in.Byte() & 1;
            jlong hList = Pick(in, list);
            jobject source = Input(in, blob);
            jboolean ok = bCertificates ? Java_com_vorlex_signaturevalidation_CustomTrustList_addCertificatesNative(
                                              env, nullptr, hList, source)
                                        : Java_com_vorlex_signaturevalidation_CustomTrustList_addArchiveNative(
                                              env, nullptr, hList, source, Text(in));
            Failed(!ok);
            // The list is set on the profile even if adding to it failed, so validation also runs
            // with an empty list.
            Java_com_vorlex_signaturevalidation_profiles_Profile_setCustomTrustListNative(env, nullptr, profile,
                                                                                         Pick(in, list));
        }
        jlong hValidator = Pick(in, validator);
        jlong hDoc = Pick(in, doc);
        jlong hProfile = Pick(in, profile);
        // Yields 1, 2 or 3, so 0 is never passed as the selector.
        jint selector = 1 + in.Byte() % 3;
        jlong results = Java_com_vorlex_signaturevalidation_Validator_validateNative(env, nullptr, hValidator, hDoc,
                                                                                     nullptr, hProfile, nullptr, selector);
        // A constraint handler may have thrown during validation. Failed clears that exception
        // before the walk, which calls natives and requires that none is pending.
        Failed(results == 0);
        if (results) {
            ++nResults;
            Walk(results);
            Vorlex_Release(reinterpret_cast<void*>(static_cast<intptr_t>(results)));
        }
    }

    // Creates an appearance from the blob, changes its position, edits its text variables and
    // lists them. Setters may get a drawn handle, while the variables are taken from the
    // appearance made here.
    void Appearance(TReader& in)
    {
        jobject s = Input(in, blob);
        jlong a = Keep(in.Byte() & 1 ? Java_com_vorlex_sign_Appearance_createFromJsonNative(env, nullptr, s)
                                     : Java_com_vorlex_sign_Appearance_createFromXmlNative(env, nullptr, s));
        Failed(a == 0);
        // A blob that does not parse would end the step here. A plain 10 by 10 box takes its
        // place, so the setters and the map below still get a live object.
        if (!a)
            a = Keep(Java_com_vorlex_sign_Appearance_createFieldBoundingBoxNative(env, nullptr, 10, 10));
        jlong hA = Pick(in, a);
        Java_com_vorlex_sign_Appearance_setPageNumberNative(env, nullptr, hA, Boxed(in, false));
        Java_com_vorlex_sign_Appearance_getPageNumberNative(env, nullptr, a);
        hA = Pick(in, a);
        Java_com_vorlex_sign_Appearance_setTopNative(env, nullptr, hA, Boxed(in, true));
        Java_com_vorlex_sign_Appearance_setLeftNative(env, nullptr, a, Boxed(in, true));
        Settled();
        jlong map = Keep(Java_com_vorlex_sign_Appearance_getCustomTextVariablesNative(env, nullptr, a));
        // Up to five edits. They work on the same map, except that an insertion may go to a drawn
        // handle instead.
        for (int i = in.Byte() % 6; i > 0; i--) {
            switch (in.Byte() % 3) {
            case 0: {
                jlong hMap = Pick(in, map);
                jstring key = Text(in);
                jstring value = Text(in);
                Java_com_vorlex_sign_CustomTextVariableMap_put(env, nullptr, hMap, key, value);
                break;
            }
            // The position found for the key goes straight to remove, without a test for a key
            // that is not there. A failed lookup therefore tries remove with whatever getIt
            // reports for it.
            case 1:
                Java_com_vorlex_sign_CustomTextVariableMap_remove(
                    env, nullptr, map, Java_com_vorlex_sign_CustomTextVariableMap_getIt(env, nullptr, map, Text(in)));
                break;
            // A signed byte serves as the position, from -128 to 127, so negative positions and
            // positions past the end are tried.
            default:
                Java_com_vorlex_sign_CustomTextVariableMap_remove(env, nullptr, map, static_cast<int8_t>(in.Byte()));
            }
            Settled();
        }
        // The end is read once, which is enough because the loop below does not change the map. It
        // must be read after the edits, as they may move it.
        jint end = Java_com_vorlex_sign_CustomTextVariableMap_getEnd(env, nullptr, map);
        int n = 0;
        // Besides reaching the end, a negative position stops the loop, and so does a count of 64,
        // should the positions never arrive at the end.
        for (jint it = Java_com_vorlex_sign_CustomTextVariableMap_getBegin(env, nullptr, map); it >= 0 && it != end && n < 64;
             it = Java_com_vorlex_sign_CustomTextVariableMap_getNext(env, nullptr, map, it), n++) {
            Java_com_vorlex_sign_CustomTextVariableMap_getKey(env, nullptr, map, it);
            Java_com_vorlex_sign_CustomTextVariableMap_getValue(env, nullptr, map, it);
        }
        Check(!env->ExceptionCheck());
        // The read-only list refuses insertion with its exception.
        Java_com_vorlex_crypto_providers_CertificateList_insertNative(env, nullptr, 0, 0, 0);
        jthrowable e = env->ExceptionOccurred();
        // The exception is required here, so it is cleared by hand. Settled would reject it unless
        // it were an IllegalStateException and a throwing handler had been registered.
        Check(e != nullptr);
        env->ExceptionClear();
        env->DeleteLocalRef(e);
    }
};

// The signature fields that constraint events hand to the Java handlers are Java objects
// whose classes call natives. This program holds the natives itself (no library for the VM
// to load): they are registered with their classes before those are initialized, and the
// library the binding loads first is one the process has already.
void RegisterNatives(JNIEnv* env)
{
    // The property has to be set before the first class of the binding is initialized, since that
    // is when it is read.
    jclass system = env->FindClass("java/lang/System");
    jmethodID set = env->GetStaticMethodID(system, "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    env->CallStaticObjectMethod(system, set, env->NewStringUTF("vorlex.library"),
                                env->NewStringUTF("/lib/x86_64-linux-gnu/libc.so.6"));
    Check(!env->ExceptionCheck());
    // FindClass would initialize the class (and run the binding's load): Class.forName
    // without initialization instead.
    jclass loaderClass = env->FindClass("java/lang/ClassLoader");
    // Class.forName with three arguments wants the loader named. The system class loader is the
    // one that sees the class path the VM was started with.
    jobject loader = env->CallStaticObjectMethod(
        loaderClass, env->GetStaticMethodID(loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;"));
    Check(!env->ExceptionCheck());
    jclass classClass = env->FindClass("java/lang/Class");
    jmethodID forName = env->GetStaticMethodID(classClass, "forName",
                                               "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;");
    // Loads one class by its dotted name without initializing it and binds the listed functions.
    // RegisterNatives fails if the class declares no native method with the given name and
    // descriptor, so a changed Java signature is caught here at startup and not at the first call.
    auto reg = [&](const char* szClass, std::vector<JNINativeMethod> methods) {
        auto c = static_cast<jclass>(
            env->CallStaticObjectMethod(classClass, forName, env->NewStringUTF(szClass), JNI_FALSE, loader));
        Check(!env->ExceptionCheck());
        if (!c && std::getenv("VORLEX_FUZZ_TRACE"))
            env->ExceptionDescribe();
        Check(c != nullptr);
        Check(env->RegisterNatives(c, methods.data(), static_cast<jint>(methods.size())) == 0);
        env->DeleteLocalRef(c);
    };
    // The casts drop const because the name and signature fields of JNINativeMethod are plain char
    // pointers. The string literals behind them are not written to.
    reg("com.vorlex.internal.NativeBase",
        {{const_cast<char*>("getLastErrorCode"), const_cast<char*>("()I"),
          reinterpret_cast<void*>(&Java_com_vorlex_internal_NativeBase_getLastErrorCode)},
         {const_cast<char*>("getLastErrorMessage"), const_cast<char*>("()Ljava/lang/String;"),
          reinterpret_cast<void*>(&Java_com_vorlex_internal_NativeBase_getLastErrorMessage)},
         {const_cast<char*>("initialize"), const_cast<char*>("()V"),
          reinterpret_cast<void*>(&Java_com_vorlex_internal_NativeBase_initialize)}});
    reg("com.vorlex.internal.NativeObject",
        {{const_cast<char*>("finalize"), const_cast<char*>("(J)V"),
          reinterpret_cast<void*>(&Java_com_vorlex_internal_NativeObject_finalize)}});
    reg("com.vorlex.pdf.SignedSignatureField",
        {{const_cast<char*>("getType"), const_cast<char*>("(J)I"),
          reinterpret_cast<void*>(&Java_com_vorlex_pdf_SignedSignatureField_getType)},
         {const_cast<char*>("getNameNative"), const_cast<char*>("(J)Ljava/lang/String;"),
          reinterpret_cast<void*>(&Java_com_vorlex_pdf_SignedSignatureField_getNameNative)}});
    env->DeleteLocalRef(system);
}

} // namespace

// Runs one input in a VM that is shared by the inputs of the process. Whatever an input creates
// has to be gone when it returns: handler registrations are removed first, then the handles
// released, then the local frame popped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JNIEnv* env = jvm_harness::Env(VORLEX_JAVA_CLASSPATH);
    Check(env != nullptr);
    if (env->PushLocalFrame(64) != 0)
        return 0;
    // A static initializer, so registration happens on the first input only and the bindings hold
    // for the life of the VM. It runs inside the frame pushed above, which frees the local
    // references it leaves.
    static bool s_bRegistered = (RegisterNatives(env), true);
    Check(s_bRegistered);
    TReader in{data, size};
    CFuzz f{env};
    // A local reference of the outer frame. It remains valid while the steps push and pop their
    // own frames, and so do the method IDs, which hold as long as the class is loaded.
    f.memoryClass = env->FindClass("com/vorlex/MemoryStream");
    Check(f.memoryClass != nullptr);
    f.memoryFromBytes = env->GetMethodID(f.memoryClass, "<init>", "([B)V");
    f.memoryEmpty = env->GetMethodID(f.memoryClass, "<init>", "()V");
    f.toByteArray = env->GetMethodID(f.memoryClass, "toByteArray", "()[B");
    // The input starts with two blocks, each led by its length: first the document, then the blob.
    // What is left after them is the program of steps.
    f.document = in.Bytes(in.U16());
    f.blob = in.Bytes(in.U16());
    // At most six steps, fewer if the input ends sooner. Each has a frame of its own for the
    // strings, streams and handlers it creates, and most helpers rely on that frame to free them.
    for (int steps = 0; in.More() && steps < 6; steps++) {
        Check(env->PushLocalFrame(128) == 0);
        switch (in.Byte() % 3) {
        case 0:
            f.Sign(in);
            break;
        case 1:
            f.Validate(in);
            break;
        default:
            f.Appearance(in);
        }
        // Clears an exception that the step's last calls may have left, so that the next step
        // starts without one pending.
        f.Settled();
        env->PopLocalFrame(nullptr);
    }
    for (const auto& t : f.tokens) {
        jboolean ok = t.bSigner
                          ? Java_com_vorlex_sign_Signer_removeWarningHandlerNative(env, nullptr, t.hObject, t.hToken)
                          : Java_com_vorlex_signaturevalidation_Validator_removeConstraintHandlerNative(env, nullptr,
                                                                                                       t.hObject, t.hToken);
        // The object handles are still alive here and each token is removed once, so a refusal is
        // an error.
        Check(ok);
    }
    // Released in reverse order of creation, so that an object made from another, such as the
    // variable map of an appearance, goes before the one it came from.
    for (auto it = f.owned.rbegin(); it != f.owned.rend(); ++it)
        Vorlex_Release(reinterpret_cast<void*>(static_cast<intptr_t>(*it)));
    env->PopLocalFrame(nullptr);
    if (std::getenv("VORLEX_FUZZ_TRACE"))
        std::fprintf(stderr, "java_sign_natives_fuzz: %d results, last error %d\n", f.nResults,
                     static_cast<int>(Vorlex_GetLastError()));
    // The text the VM printed, where the JNI checks leave their WARNING and FATAL lines. It is
    // taken last, so that messages caused by the cleanup are included.
    std::string out = jvm_harness::TakeOutput();
    if (out.find("WARNING") != std::string::npos || out.find("FATAL") != std::string::npos)
        std::fprintf(stderr, "%s\n", out.c_str());
    // The text is printed before this check, so the VM's own message is already in the log when
    // the check fails.
    Check(out.find("WARNING") == std::string::npos && out.find("FATAL") == std::string::npos);
    return 0;
}
