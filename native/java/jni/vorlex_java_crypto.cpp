// JNI natives of the crypto provider classes (generic, built-in, PKCS#11, GlobalSign DSS,
// Swisscom): each calls one C function (the list insertions none: they throw).
#include "vorlex_java.h"

#include "com_vorlex_crypto_providers_Certificate.h"
#include "com_vorlex_crypto_providers_CertificateList.h"
#include "com_vorlex_crypto_providers_Provider.h"
#include "com_vorlex_crypto_providers_builtin_Provider.h"
#include "com_vorlex_crypto_providers_builtin_SignatureConfiguration.h"
#include "com_vorlex_crypto_providers_builtin_TimestampConfiguration.h"
#include "com_vorlex_crypto_providers_globalsigndss_Session.h"
#include "com_vorlex_crypto_providers_globalsigndss_SignatureConfiguration.h"
#include "com_vorlex_crypto_providers_globalsigndss_TimestampConfiguration.h"
#include "com_vorlex_crypto_providers_pkcs11_Device.h"
#include "com_vorlex_crypto_providers_pkcs11_DeviceList.h"
#include "com_vorlex_crypto_providers_pkcs11_Module.h"
#include "com_vorlex_crypto_providers_pkcs11_Session.h"
#include "com_vorlex_crypto_providers_pkcs11_SignatureConfiguration.h"
#include "com_vorlex_crypto_providers_pkcs11_TimestampConfiguration.h"
#include "com_vorlex_crypto_providers_swisscomsigsrv_Session.h"
#include "com_vorlex_crypto_providers_swisscomsigsrv_SignatureConfiguration.h"
#include "com_vorlex_crypto_providers_swisscomsigsrv_StepUp.h"
#include "com_vorlex_crypto_providers_swisscomsigsrv_TimestampConfiguration.h"

using namespace VorlexJava;

extern "C" {

// crypto.providers.Provider

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_Provider_getType(JNIEnv*, jclass, jlong h)
{
    // The C result goes back as a plain jint, without ToJ and without any mapping, so Java sees
    // the same number the C function returned. Turning it into a Java constant or a provider
    // subclass has to happen on the Java side.
    return VorlexCryptoProviders_Provider_GetType(Handle<TVorlexCryptoProviders_Provider>(h));
}

// This short JNI name carries no argument signature, which is enough for the JVM as long as the
// Java class has no second native method called close. Renaming the Java method, its class or its
// package without renaming this symbol ends in an UnsatisfiedLinkError at the first call.
JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_Provider_close(JNIEnv*, jclass, jlong h)
{
    // The handle arrives by value, so the number stored in the Java object is unchanged after the
    // close. Clearing it, and not passing it in again, is up to the Java side, as this function
    // keeps no record of closed handles.
    return ToJ(VorlexCryptoProviders_Provider_Close(Handle<TVorlexCryptoProviders_Provider>(h)));
}

// crypto.providers.Certificate

JNIEXPORT jstring JNICALL Java_com_vorlex_crypto_providers_Certificate_getNameNative(JNIEnv* pEnv, jclass, jlong h)
{
    // TextOut supplies the buffer and its length and builds the jstring, so the lambda just adds
    // the handle and forwards all three. Capturing h by reference works because TextOut has
    // finished by the time it returns the string, while h is still in scope. The other text
    // getters follow the same pattern.
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexCryptoProviders_Certificate_GetNameW(Handle<TVorlexCryptoProviders_Certificate>(h), b, n); });
}

JNIEXPORT jstring JNICALL Java_com_vorlex_crypto_providers_Certificate_getSubjectNative(JNIEnv* pEnv, jclass, jlong h)
{
    // The W function fills a buffer of 16-bit characters. Java strings are UTF-16 as well, so a
    // name with non-ASCII letters does not have to pass through JNI's modified UTF-8 form.
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexCryptoProviders_Certificate_GetSubjectW(Handle<TVorlexCryptoProviders_Certificate>(h), b, n); });
}

JNIEXPORT jstring JNICALL Java_com_vorlex_crypto_providers_Certificate_getIssuerNative(JNIEnv* pEnv, jclass, jlong h)
{
    // This differs from the subject getter just in the C function it names. Both have the same
    // parameters and result, so calling the wrong one would still compile and would show up only
    // as wrong text in Java.
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexCryptoProviders_Certificate_GetIssuerW(Handle<TVorlexCryptoProviders_Certificate>(h), b, n); });
}

JNIEXPORT jstring JNICALL Java_com_vorlex_crypto_providers_Certificate_getFingerprintNative(JNIEnv* pEnv, jclass, jlong h)
{
    // The fingerprint travels as text like the name fields, not as a jbyteArray. A caller that
    // needs the raw bytes must parse the string.
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexCryptoProviders_Certificate_GetFingerprintW(Handle<TVorlexCryptoProviders_Certificate>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_Certificate_getHasPrivateKeyNative(JNIEnv*, jclass, jlong h)
{
    // ToJ makes the jboolean, which JNI defines as an unsigned 8-bit type. Returning a wider
    // integer directly would keep just its low byte: a result of 256, for example, would turn into
    // 0 and read as false.
    return ToJ(VorlexCryptoProviders_Certificate_GetHasPrivateKey(Handle<TVorlexCryptoProviders_Certificate>(h)));
}

// crypto.providers.CertificateList

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_CertificateList_sizeNative(JNIEnv*, jclass, jlong h)
{
    // The count is handed over unconverted and read from the list at each call; this layer caches
    // nothing.
    return VorlexCryptoProviders_CertificateList_GetCount(Handle<TVorlexCryptoProviders_CertificateList>(h));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_CertificateList_getNative(JNIEnv*, jclass, jlong h, jint iIndex)
{
    // The index is forwarded as it comes, with no range check at this level, so what happens for a
    // value outside the list is decided by the C function. The element returns as a jlong handle,
    // which the Java side has to wrap in an object.
    return ToJ(VorlexCryptoProviders_CertificateList_Get(Handle<TVorlexCryptoProviders_CertificateList>(h), iIndex));
}

// The handle, index and element are left unnamed because the body reads none of them, but they
// must stay in the signature: the Java method passes them, and the definition has to agree with
// its declaration.
JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_CertificateList_insertNative(JNIEnv* pEnv, jclass, jlong, jint, jlong)
{
    // Throwing through JNI only marks a Java exception as pending; it does not leave the C++
    // function. Control runs on to the return below, and the exception surfaces in Java once the
    // native has returned.
    RUV::Java::ThrowUnsupportedOperation(pEnv);
    // A value is needed because the function returns jlong, but Java code never receives this 0:
    // the pending exception takes its place. No further JNI work should be put between the throw
    // and this return, since most JNI calls are not allowed while an exception is pending.
    return 0;
}

// crypto.providers.builtin.SignatureConfiguration

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_builtin_SignatureConfiguration_getHashAlgorithmNative(JNIEnv*, jclass, jlong h)
{
    // A jlong carries no type information, so the template argument of Handle alone decides which
    // C type the number is taken for. When one of these natives is copied for another class, both
    // the C function and this argument have to change.
    return VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetHashAlgorithm(Handle<TVorlexCryptoProvidersBuiltIn_SignatureConfiguration>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_builtin_SignatureConfiguration_setHashAlgorithmNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    // The jint goes to the C function unconverted, and the getter above returns it the same way,
    // so Java and C must agree on the numeric values. The jboolean tells Java whether the C
    // function accepted the call; this line itself throws nothing for a zero result.
    return ToJ(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetHashAlgorithm(Handle<TVorlexCryptoProvidersBuiltIn_SignatureConfiguration>(h), iValue));
}

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_builtin_SignatureConfiguration_getSignaturePaddingTypeNative(JNIEnv*, jclass, jlong h)
{
    // Hash algorithm, padding type and signature format are all plain integers here. The compiler
    // therefore cannot notice when a value of one setting is passed as another, so each getter and
    // setter pair must name the same property.
    return VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignaturePaddingType(Handle<TVorlexCryptoProvidersBuiltIn_SignatureConfiguration>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_builtin_SignatureConfiguration_setSignaturePaddingTypeNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    // No check is made here that the padding suits the hash algorithm or format already set. Each
    // setter forwards a single value, and any rule that ties the settings together lies beyond
    // this layer.
    return ToJ(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignaturePaddingType(Handle<TVorlexCryptoProvidersBuiltIn_SignatureConfiguration>(h), iValue));
}

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_builtin_SignatureConfiguration_getSignatureFormatNative(JNIEnv*, jclass, jlong h)
{
    return VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetSignatureFormat(Handle<TVorlexCryptoProvidersBuiltIn_SignatureConfiguration>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_builtin_SignatureConfiguration_setSignatureFormatNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    // The format is an integer in this setter, whereas createPreparedSignatureNative takes its
    // format as a string. The two are not interchangeable.
    return ToJ(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetSignatureFormat(Handle<TVorlexCryptoProvidersBuiltIn_SignatureConfiguration>(h), iValue));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_builtin_SignatureConfiguration_getAddTimestampNative(JNIEnv*, jclass, jlong h)
{
    // Unlike the integer settings around it, this one needs ToJ on the getter too, since the Java
    // method returns a boolean and not an int.
    return ToJ(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetAddTimestamp(Handle<TVorlexCryptoProvidersBuiltIn_SignatureConfiguration>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_builtin_SignatureConfiguration_setAddTimestampNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    // The conditional reduces the jboolean to exactly 0 or 1 before it reaches C. JNI_TRUE gives
    // 1, JNI_FALSE gives 0, and any other non-zero byte, such as 2, also gives 1.
    return ToJ(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetAddTimestamp(Handle<TVorlexCryptoProvidersBuiltIn_SignatureConfiguration>(h), bValue ? 1 : 0));
}

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_builtin_SignatureConfiguration_getValidationInformationNative(JNIEnv*, jclass, jlong h)
{
    // Validation information is an integer setting for this configuration, so more than two values
    // can pass. The Swisscom configuration further down has a boolean for its embedding of
    // validation information instead.
    return VorlexCryptoProvidersBuiltIn_SignatureConfiguration_GetValidationInformation(Handle<TVorlexCryptoProvidersBuiltIn_SignatureConfiguration>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_builtin_SignatureConfiguration_setValidationInformationNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    return ToJ(VorlexCryptoProvidersBuiltIn_SignatureConfiguration_SetValidationInformation(Handle<TVorlexCryptoProvidersBuiltIn_SignatureConfiguration>(h), iValue));
}

// crypto.providers.builtin.TimestampConfiguration

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_builtin_TimestampConfiguration_getHashAlgorithmNative(JNIEnv*, jclass, jlong h)
{
    // Timestamp configurations have a handle type of their own. A signature configuration's handle
    // would look the same as a jlong, so the Java classes must keep the two apart.
    return VorlexCryptoProvidersBuiltIn_TimestampConfiguration_GetHashAlgorithm(Handle<TVorlexCryptoProvidersBuiltIn_TimestampConfiguration>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_builtin_TimestampConfiguration_setHashAlgorithmNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    return ToJ(VorlexCryptoProvidersBuiltIn_TimestampConfiguration_SetHashAlgorithm(Handle<TVorlexCryptoProvidersBuiltIn_TimestampConfiguration>(h), iValue));
}

// crypto.providers.builtin.Provider

JNIEXPORT jstring JNICALL Java_com_vorlex_crypto_providers_builtin_Provider_getTimestampUrlNative(JNIEnv* pEnv, jclass, jlong h)
{
    // The URL is stored on the provider, not on a timestamp configuration, so
    // createTimestampNative needs no URL argument.
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexCryptoProvidersBuiltIn_Provider_GetTimestampUrlW(Handle<TVorlexCryptoProvidersBuiltIn_Provider>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_builtin_Provider_setTimestampUrlNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    // The guard is a named local so that the text it provides stays valid throughout the C call on
    // the next line. It is destroyed after the return value has been computed.
    CJStringParamGuard text(pEnv, jText);
    return ToJ(VorlexCryptoProvidersBuiltIn_Provider_SetTimestampUrlW(Handle<TVorlexCryptoProvidersBuiltIn_Provider>(h), text));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_builtin_Provider_newNative(JNIEnv*, jclass)
{
    // The new pointer is not kept on the native side of this binding, so the returned jlong is
    // what the Java object must hold on to. A jlong has 64 bits and can carry a pointer on both
    // 32-bit and 64-bit platforms.
    return ToJ(VorlexCryptoProvidersBuiltIn_Provider_New());
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_builtin_Provider_createSignatureFromCertificateNative(JNIEnv* pEnv, jclass, jlong h, jobject jStream,
                                                                    jstring jPassword)
{
    // The wrapper turns the Java stream object into something the C function can use through Get.
    // It must outlive that call, because the certificate data is read through it.
    CJStream stream(pEnv, jStream);
    CJStringParamGuard password(pEnv, jPassword);
    // The pointer is stored instead of returned at once because it is needed twice: first to tell
    // the stream how the call ended, then as the result for Java.
    auto* pConfiguration =
        VorlexCryptoProvidersBuiltIn_Provider_CreateSignatureFromCertificateW(Handle<TVorlexCryptoProvidersBuiltIn_Provider>(h), stream.Get(), password);
    // Done has to follow the C call, since its argument is the outcome of that call: a non-null
    // configuration counts as success. It must also come before the return, and it runs on the
    // failure path as well, with false.
    stream.Done(pConfiguration != nullptr);
    return ToJ(pConfiguration);
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_builtin_Provider_createTimestampNative(JNIEnv*, jclass, jlong h)
{
    // The new configuration is returned as a handle of its own, which the getHashAlgorithmNative
    // and setHashAlgorithmNative methods of the built-in TimestampConfiguration then work on.
    return ToJ(VorlexCryptoProvidersBuiltIn_Provider_CreateTimestamp(Handle<TVorlexCryptoProvidersBuiltIn_Provider>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_builtin_Provider_createPreparedSignatureNative(JNIEnv* pEnv, jclass, jlong h, jint iSize, jstring jFormat,
                                                             jstring jName)
{
    // Two guards are alive at once here, and C++ destroys them in reverse order, name before
    // format. Both last until the C call has returned.
    CJStringParamGuard format(pEnv, jFormat);
    CJStringParamGuard name(pEnv, jName);
    // Format and name are passed as the same kind of argument, so exchanging them would compile
    // without a message. The size is forwarded as a signed jint, with no check for zero or
    // negative values at this level.
    return ToJ(VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureW(Handle<TVorlexCryptoProvidersBuiltIn_Provider>(h), iSize, format, name));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_builtin_Provider_readExternalSignatureNative(JNIEnv* pEnv, jclass, jlong h, jbyteArray jSignature)
{
    CJByteArrayParam signature(pEnv, jSignature);
    // Signature bytes are binary and may contain zeros, so the length must travel with the
    // pointer; there is no terminator to search for. Both values come from the same wrapper, which
    // keeps them consistent.
    return ToJ(VorlexCryptoProvidersBuiltIn_Provider_ReadExternalSignature(Handle<TVorlexCryptoProvidersBuiltIn_Provider>(h), signature.Data(),
                                                                          signature.Size()));
}

// crypto.providers.pkcs11.SignatureConfiguration

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_pkcs11_SignatureConfiguration_getHashAlgorithmNative(JNIEnv*, jclass, jlong h)
{
    // The PKCS#11 configuration repeats the built-in one's settings, but with its own C functions
    // and handle type. A change to the shared pattern therefore has to be made in both groups.
    return VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetHashAlgorithm(Handle<TVorlexCryptoProvidersPkcs11_SignatureConfiguration>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_pkcs11_SignatureConfiguration_setHashAlgorithmNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    return ToJ(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetHashAlgorithm(Handle<TVorlexCryptoProvidersPkcs11_SignatureConfiguration>(h), iValue));
}

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_pkcs11_SignatureConfiguration_getSignaturePaddingTypeNative(JNIEnv*, jclass, jlong h)
{
    return VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetSignaturePaddingType(Handle<TVorlexCryptoProvidersPkcs11_SignatureConfiguration>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_pkcs11_SignatureConfiguration_setSignaturePaddingTypeNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    // As with the built-in provider, the jint is not translated on the way. A refused value is
    // reported to Java just as a false result.
    return ToJ(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetSignaturePaddingType(Handle<TVorlexCryptoProvidersPkcs11_SignatureConfiguration>(h), iValue));
}

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_pkcs11_SignatureConfiguration_getSignatureFormatNative(JNIEnv*, jclass, jlong h)
{
    return VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetSignatureFormat(Handle<TVorlexCryptoProvidersPkcs11_SignatureConfiguration>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_pkcs11_SignatureConfiguration_setSignatureFormatNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    return ToJ(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetSignatureFormat(Handle<TVorlexCryptoProvidersPkcs11_SignatureConfiguration>(h), iValue));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_pkcs11_SignatureConfiguration_getAddTimestampNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetAddTimestamp(Handle<TVorlexCryptoProvidersPkcs11_SignatureConfiguration>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_pkcs11_SignatureConfiguration_setAddTimestampNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    // The same reduction to 0 or 1 as in the built-in setter is applied here, so the C function
    // does not depend on which non-zero byte a caller put into the jboolean.
    return ToJ(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetAddTimestamp(Handle<TVorlexCryptoProvidersPkcs11_SignatureConfiguration>(h), bValue ? 1 : 0));
}

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_pkcs11_SignatureConfiguration_getValidationInformationNative(JNIEnv*, jclass, jlong h)
{
    return VorlexCryptoProvidersPkcs11_SignatureConfiguration_GetValidationInformation(Handle<TVorlexCryptoProvidersPkcs11_SignatureConfiguration>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_pkcs11_SignatureConfiguration_setValidationInformationNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    return ToJ(VorlexCryptoProvidersPkcs11_SignatureConfiguration_SetValidationInformation(Handle<TVorlexCryptoProvidersPkcs11_SignatureConfiguration>(h), iValue));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_pkcs11_SignatureConfiguration_addCertificateNative(JNIEnv* pEnv, jclass, jlong h, jobject jStream)
{
    // This is the one configuration native that reads a stream. It changes an existing
    // configuration, so its result is a success flag and not a new handle.
    CJStream stream(pEnv, jStream);
    int ok = VorlexCryptoProvidersPkcs11_SignatureConfiguration_AddCertificate(
        Handle<TVorlexCryptoProvidersPkcs11_SignatureConfiguration>(h), stream.Get());
    // The C function returns an int here and not a pointer, so success is tested against 0: with
    // ok = 1 the stream is told true, with ok = 0 it is told false. The same ok then becomes the
    // jboolean, so the stream and the Java caller get the same verdict.
    stream.Done(ok != 0);
    return ToJ(ok);
}

// crypto.providers.pkcs11.TimestampConfiguration

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_pkcs11_TimestampConfiguration_getHashAlgorithmNative(JNIEnv*, jclass, jlong h)
{
    return VorlexCryptoProvidersPkcs11_TimestampConfiguration_GetHashAlgorithm(Handle<TVorlexCryptoProvidersPkcs11_TimestampConfiguration>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_pkcs11_TimestampConfiguration_setHashAlgorithmNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    // Of the timestamp configurations, the built-in, PKCS#11 and Swisscom ones let Java set the
    // hash algorithm. The GlobalSign DSS one offers just the getter.
    return ToJ(VorlexCryptoProvidersPkcs11_TimestampConfiguration_SetHashAlgorithm(Handle<TVorlexCryptoProvidersPkcs11_TimestampConfiguration>(h), iValue));
}

// crypto.providers.pkcs11.Module

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_pkcs11_Module_getEnableFullParallelizationNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexCryptoProvidersPkcs11_Module_GetEnableFullParallelization(Handle<TVorlexCryptoProvidersPkcs11_Module>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_pkcs11_Module_setEnableFullParallelizationNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    // This setting belongs to the module handle, not to a device or session. It can thus be set as
    // soon as loadNative has returned a module, before any session is created.
    return ToJ(VorlexCryptoProvidersPkcs11_Module_SetEnableFullParallelization(Handle<TVorlexCryptoProvidersPkcs11_Module>(h), bValue ? 1 : 0));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_pkcs11_Module_getDevicesNative(JNIEnv*, jclass, jlong h)
{
    // The device list is a separate handle with its own natives. Java obtains it here and then
    // picks a device with getSingleNative, or by index with sizeNative and getNative.
    return ToJ(VorlexCryptoProvidersPkcs11_Module_GetDevices(Handle<TVorlexCryptoProvidersPkcs11_Module>(h)));
}

// Loading takes no handle because it is the start of the PKCS#11 chain: load a module, get its
// device list, choose a device, create a session on it, then create signature or timestamp
// configurations from that session. Each step needs the handle returned by the one before.
JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_pkcs11_Module_loadNative(JNIEnv* pEnv, jclass, jstring jLibrary)
{
    CJStringParamGuard library(pEnv, jLibrary);
    return ToJ(VorlexCryptoProvidersPkcs11_Module_LoadW(library));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_pkcs11_Module_close(JNIEnv*, jclass, jlong h)
{
    // Closing concerns the module at the root of that chain. Device, list and session handles held
    // by Java objects are not touched by this function, so the Java side must keep track of which
    // of them it may still use.
    return ToJ(VorlexCryptoProvidersPkcs11_Module_Close(Handle<TVorlexCryptoProvidersPkcs11_Module>(h)));
}

// crypto.providers.pkcs11.Device

JNIEXPORT jstring JNICALL Java_com_vorlex_crypto_providers_pkcs11_Device_getDescriptionNative(JNIEnv* pEnv, jclass, jlong h)
{
    // Description and manufacturer ID are read by device handle without a session, so Java can use
    // them to choose a device before a PIN is asked for.
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexCryptoProvidersPkcs11_Device_GetDescriptionW(Handle<TVorlexCryptoProvidersPkcs11_Device>(h), b, n); });
}

JNIEXPORT jstring JNICALL Java_com_vorlex_crypto_providers_pkcs11_Device_getManufacturerIDNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexCryptoProvidersPkcs11_Device_GetManufacturerIDW(Handle<TVorlexCryptoProvidersPkcs11_Device>(h), b, n); });
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_pkcs11_Device_createSessionNative(JNIEnv* pEnv, jclass, jlong h, jstring jPin)
{
    // The PIN can reach the library at two points: here, while the session is created, or later
    // through loginNative on a session that already exists.
    CJStringParamGuard pin(pEnv, jPin);
    return ToJ(VorlexCryptoProvidersPkcs11_Device_CreateSessionW(Handle<TVorlexCryptoProvidersPkcs11_Device>(h), pin));
}

// crypto.providers.pkcs11.DeviceList

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_pkcs11_DeviceList_getSingleNative(JNIEnv*, jclass, jlong h)
{
    // No index is given, so the C function itself must decide what to do if the list is empty or
    // holds several devices. Use sizeNative and getNative where that choice should be made in
    // Java.
    return ToJ(VorlexCryptoProvidersPkcs11_DeviceList_GetSingle(Handle<TVorlexCryptoProvidersPkcs11_DeviceList>(h)));
}

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_pkcs11_DeviceList_sizeNative(JNIEnv*, jclass, jlong h)
{
    return VorlexCryptoProvidersPkcs11_DeviceList_GetCount(Handle<TVorlexCryptoProvidersPkcs11_DeviceList>(h));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_pkcs11_DeviceList_getNative(JNIEnv*, jclass, jlong h, jint iIndex)
{
    // Valid positions follow from sizeNative on the same list handle: with zero-based indexes and
    // a size of 3, they would be 0, 1 and 2. The value is forwarded without being compared to that
    // size.
    return ToJ(VorlexCryptoProvidersPkcs11_DeviceList_Get(Handle<TVorlexCryptoProvidersPkcs11_DeviceList>(h), iIndex));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_pkcs11_DeviceList_insertNative(JNIEnv* pEnv, jclass, jlong, jint, jlong)
{
    // Device lists refuse insertion the same way certificate lists do: the exception is set as
    // pending, no C function is called, and the list is left as it was.
    RUV::Java::ThrowUnsupportedOperation(pEnv);
    return 0;
}

// crypto.providers.pkcs11.Session

JNIEXPORT jstring JNICALL Java_com_vorlex_crypto_providers_pkcs11_Session_getTimestampUrlNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexCryptoProvidersPkcs11_Session_GetTimestampUrlW(Handle<TVorlexCryptoProvidersPkcs11_Session>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_pkcs11_Session_setTimestampUrlNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    // For PKCS#11 the timestamp URL is held by the session, so setting it on one session handle is
    // a separate step for each session that needs it.
    return ToJ(VorlexCryptoProvidersPkcs11_Session_SetTimestampUrlW(Handle<TVorlexCryptoProvidersPkcs11_Session>(h), text));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_pkcs11_Session_getCertificatesNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexCryptoProvidersPkcs11_Session_GetCertificates(Handle<TVorlexCryptoProvidersPkcs11_Session>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_pkcs11_Session_loginNative(JNIEnv* pEnv, jclass, jlong h, jstring jPin)
{
    CJStringParamGuard pin(pEnv, jPin);
    // Login changes the state of an existing session and returns a flag, not a new handle. Java
    // goes on using the same session handle afterwards.
    return ToJ(VorlexCryptoProvidersPkcs11_Session_LoginW(Handle<TVorlexCryptoProvidersPkcs11_Session>(h), pin));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_pkcs11_Session_createSignatureNative(JNIEnv*, jclass, jlong h, jlong hCertificate)
{
    // Both handles arrive as jlong, so the compiler cannot tell session from certificate before
    // the casts. The template arguments must therefore follow the parameter order: h is the
    // session and hCertificate is the certificate, typed with the generic provider type and not a
    // PKCS#11 one.
    return ToJ(VorlexCryptoProvidersPkcs11_Session_CreateSignature(
        Handle<TVorlexCryptoProvidersPkcs11_Session>(h), Handle<TVorlexCryptoProviders_Certificate>(hCertificate)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_pkcs11_Session_createSignatureFromNameNative(JNIEnv* pEnv, jclass, jlong h, jstring jName)
{
    CJStringParamGuard name(pEnv, jName);
    // A name takes the place of the certificate handle here, so the lookup happens inside the C
    // function, and Java need not fetch the certificate list first.
    return ToJ(VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromNameW(Handle<TVorlexCryptoProvidersPkcs11_Session>(h), name));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_pkcs11_Session_createSignatureFromKeyIdNative(JNIEnv* pEnv, jclass, jlong h, jbyteArray jId,
                                                              jobject jCertificate)
{
    // The stream is bound before the array's elements are taken.
    CJStream certificate(pEnv, jCertificate);
    // Key identifiers are bytes, not text, which is why this variant takes an array while the
    // label variant takes a string. Being declared after the stream, the array wrapper is
    // destroyed before it.
    CJByteArrayParam id(pEnv, jId);
    auto* pConfiguration = VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyId(Handle<TVorlexCryptoProvidersPkcs11_Session>(h), id.Data(),
                                                                                        id.Size(), certificate.Get());
    // The array wrapper is still alive at this point, since locals are released at the end of the
    // function. The stream is told the outcome first, and the clean-up of both wrappers follows.
    certificate.Done(pConfiguration != nullptr);
    return ToJ(pConfiguration);
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_pkcs11_Session_createSignatureFromKeyLabelNative(JNIEnv* pEnv, jclass, jlong h, jstring jLabel,
                                                                 jobject jCertificate)
{
    CJStringParamGuard label(pEnv, jLabel);
    CJStream certificate(pEnv, jCertificate);
    // Apart from the label replacing the key identifier, this follows the previous function: the
    // certificate comes from a stream, and the pointer is kept so that it can serve for both Done
    // and the return value.
    auto* pConfiguration =
        VorlexCryptoProvidersPkcs11_Session_CreateSignatureFromKeyLabelW(Handle<TVorlexCryptoProvidersPkcs11_Session>(h), label, certificate.Get());
    certificate.Done(pConfiguration != nullptr);
    return ToJ(pConfiguration);
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_pkcs11_Session_createTimestampNative(JNIEnv*, jclass, jlong h)
{
    // The session is the sole input. Settings of the timestamp, such as its hash algorithm, are
    // changed afterwards through the handle returned here.
    return ToJ(VorlexCryptoProvidersPkcs11_Session_CreateTimestamp(Handle<TVorlexCryptoProvidersPkcs11_Session>(h)));
}

// crypto.providers.globalsigndss.SignatureConfiguration

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_globalsigndss_SignatureConfiguration_getHashAlgorithmNative(JNIEnv*, jclass, jlong h)
{
    // In the GlobalSign DSS configuration, hash algorithm and padding type can be read but not set
    // from Java. Format, timestamp and validation information have setters as well.
    return VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetHashAlgorithm(Handle<TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration>(h));
}

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_globalsigndss_SignatureConfiguration_getSignaturePaddingTypeNative(JNIEnv*, jclass, jlong h)
{
    return VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetSignaturePaddingType(Handle<TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration>(h));
}

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_globalsigndss_SignatureConfiguration_getSignatureFormatNative(JNIEnv*, jclass, jlong h)
{
    return VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetSignatureFormat(Handle<TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_globalsigndss_SignatureConfiguration_setSignatureFormatNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    return ToJ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_SetSignatureFormat(Handle<TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration>(h), iValue));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_globalsigndss_SignatureConfiguration_getAddTimestampNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetAddTimestamp(Handle<TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_globalsigndss_SignatureConfiguration_setAddTimestampNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_SetAddTimestamp(Handle<TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration>(h), bValue ? 1 : 0));
}

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_globalsigndss_SignatureConfiguration_getValidationInformationNative(JNIEnv*, jclass, jlong h)
{
    return VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_GetValidationInformation(Handle<TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_globalsigndss_SignatureConfiguration_setValidationInformationNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    // The value is an integer as in the built-in and PKCS#11 configurations, so it goes through
    // without the 0 or 1 reduction that the boolean setter above needs.
    return ToJ(VorlexCryptoProvidersGlobalSignDss_SignatureConfiguration_SetValidationInformation(Handle<TVorlexCryptoProvidersGlobalSignDss_SignatureConfiguration>(h), iValue));
}

// crypto.providers.globalsigndss.TimestampConfiguration

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_globalsigndss_TimestampConfiguration_getHashAlgorithmNative(JNIEnv*, jclass, jlong h)
{
    return VorlexCryptoProvidersGlobalSignDss_TimestampConfiguration_GetHashAlgorithm(Handle<TVorlexCryptoProvidersGlobalSignDss_TimestampConfiguration>(h));
}

// crypto.providers.globalsigndss.Session

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_globalsigndss_Session_newNative(JNIEnv* pEnv, jclass, jstring jUrl, jstring jApiKey, jstring jApiSecret,
                                            jlong hHandler)
{
    CJStringParamGuard url(pEnv, jUrl);
    CJStringParamGuard apiKey(pEnv, jApiKey);
    CJStringParamGuard apiSecret(pEnv, jApiSecret);
    // URL, key and secret are three text arguments in a row, so a changed order would compile and
    // fail only at run time. The HTTP handler is an object created elsewhere and passed in by its
    // handle, so it has to exist before the session does.
    return ToJ(VorlexCryptoProvidersGlobalSignDss_Session_NewW(url, apiKey, apiSecret,
                                                               Handle<TVorlex_HttpClientHandler>(hHandler)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_globalsigndss_Session_createSignatureForStaticIdentityNative(JNIEnv*, jclass, jlong h)
{
    // A static identity needs no further input beyond the session, whereas the dynamic variant
    // below takes a string that describes the identity. The results of both are returned as
    // handles in the same way.
    return ToJ(VorlexCryptoProvidersGlobalSignDss_Session_CreateSignatureForStaticIdentity(Handle<TVorlexCryptoProvidersGlobalSignDss_Session>(h)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_globalsigndss_Session_createSignatureForDynamicIdentityNative(JNIEnv* pEnv, jclass, jlong h, jstring jIdentity)
{
    CJStringParamGuard identity(pEnv, jIdentity);
    // The identity text is forwarded as it stands, so any checking of its content is left to the C
    // function.
    return ToJ(VorlexCryptoProvidersGlobalSignDss_Session_CreateSignatureForDynamicIdentityW(Handle<TVorlexCryptoProvidersGlobalSignDss_Session>(h), identity));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_globalsigndss_Session_createTimestampNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexCryptoProvidersGlobalSignDss_Session_CreateTimestamp(Handle<TVorlexCryptoProvidersGlobalSignDss_Session>(h)));
}

// crypto.providers.swisscomsigsrv.SignatureConfiguration

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_SignatureConfiguration_getHashAlgorithmNative(JNIEnv*, jclass, jlong h)
{
    return VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetHashAlgorithm(Handle<TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_SignatureConfiguration_setHashAlgorithmNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    // Hash algorithm and format can be set for Swisscom, but there is no padding type property
    // among these natives. Code that treats all providers alike cannot count on one.
    return ToJ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetHashAlgorithm(Handle<TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration>(h), iValue));
}

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_SignatureConfiguration_getSignatureFormatNative(JNIEnv*, jclass, jlong h)
{
    return VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetSignatureFormat(Handle<TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_SignatureConfiguration_setSignatureFormatNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    return ToJ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetSignatureFormat(Handle<TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration>(h), iValue));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_SignatureConfiguration_getAddTimestampNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetAddTimestamp(Handle<TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_SignatureConfiguration_setAddTimestampNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    return ToJ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetAddTimestamp(Handle<TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration>(h), bValue ? 1 : 0));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_SignatureConfiguration_getEmbedValidationInformationNative(JNIEnv*, jclass, jlong h)
{
    return ToJ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_GetEmbedValidationInformation(Handle<TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_SignatureConfiguration_setEmbedValidationInformationNative(JNIEnv*, jclass, jlong h, jboolean bValue)
{
    // This setting is a yes or no choice here, so it gets the boolean treatment in both
    // directions: reduced to 0 or 1 on the way in, and passed through ToJ in the getter.
    return ToJ(VorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration_SetEmbedValidationInformation(Handle<TVorlexCryptoProvidersSwisscomSigSrv_SignatureConfiguration>(h), bValue ? 1 : 0));
}

// crypto.providers.swisscomsigsrv.TimestampConfiguration

JNIEXPORT jint JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_TimestampConfiguration_getHashAlgorithmNative(JNIEnv*, jclass, jlong h)
{
    return VorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration_GetHashAlgorithm(Handle<TVorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_TimestampConfiguration_setHashAlgorithmNative(JNIEnv*, jclass, jlong h, jint iValue)
{
    return ToJ(VorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration_SetHashAlgorithm(Handle<TVorlexCryptoProvidersSwisscomSigSrv_TimestampConfiguration>(h), iValue));
}

// crypto.providers.swisscomsigsrv.StepUp

JNIEXPORT jstring JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_StepUp_getMSISDNNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMSISDNW(Handle<TVorlexCryptoProvidersSwisscomSigSrv_StepUp>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_StepUp_setMSISDNNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    // The number given to newNative can be replaced later through this setter, and the same holds
    // for message and language. A StepUp is thus a changeable object that stays separate from the
    // session.
    return ToJ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetMSISDNW(Handle<TVorlexCryptoProvidersSwisscomSigSrv_StepUp>(h), text));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_StepUp_getMessageNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetMessageW(Handle<TVorlexCryptoProvidersSwisscomSigSrv_StepUp>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_StepUp_setMessageNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    return ToJ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetMessageW(Handle<TVorlexCryptoProvidersSwisscomSigSrv_StepUp>(h), text));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_StepUp_getLanguageNative(JNIEnv* pEnv, jclass, jlong h)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return VorlexCryptoProvidersSwisscomSigSrv_StepUp_GetLanguageW(Handle<TVorlexCryptoProvidersSwisscomSigSrv_StepUp>(h), b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_StepUp_setLanguageNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    return ToJ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_SetLanguageW(Handle<TVorlexCryptoProvidersSwisscomSigSrv_StepUp>(h), text));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_StepUp_newNative(JNIEnv* pEnv, jclass, jstring jMsisdn, jstring jMessage, jstring jLanguage)
{
    CJStringParamGuard msisdn(pEnv, jMsisdn);
    CJStringParamGuard message(pEnv, jMessage);
    CJStringParamGuard language(pEnv, jLanguage);
    // All three arguments are text, so their order is the one thing that tells them apart: number,
    // message, language. The handle returned is what createSignatureForOnDemandIdentityNative
    // expects as hStepUp.
    return ToJ(VorlexCryptoProvidersSwisscomSigSrv_StepUp_NewW(msisdn, message, language));
}

// crypto.providers.swisscomsigsrv.Session

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_Session_newNative(JNIEnv* pEnv, jclass, jstring jUrl, jlong hHandler)
{
    CJStringParamGuard url(pEnv, jUrl);
    // Unlike the GlobalSign DSS session, this one takes no key or secret as text; its inputs are
    // the URL and the HTTP handler's handle.
    return ToJ(VorlexCryptoProvidersSwisscomSigSrv_Session_NewW(url, Handle<TVorlex_HttpClientHandler>(hHandler)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_Session_createSignatureForStaticIdentityNative(JNIEnv* pEnv, jclass, jlong h, jstring jIdentity,
                                                                      jstring jName)
{
    CJStringParamGuard identity(pEnv, jIdentity);
    CJStringParamGuard name(pEnv, jName);
    // The identity comes before the name, and both are text, so the compiler would accept them the
    // wrong way round. Both guards stay alive until the C call is done.
    return ToJ(VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForStaticIdentityW(Handle<TVorlexCryptoProvidersSwisscomSigSrv_Session>(h), identity,
                                                                                           name));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_Session_createSignatureForOnDemandIdentityNative(JNIEnv* pEnv, jclass, jlong h, jstring jIdentity,
                                                                        jstring jDistinguishedName, jlong hStepUp)
{
    CJStringParamGuard identity(pEnv, jIdentity);
    CJStringParamGuard distinguishedName(pEnv, jDistinguishedName);
    // Two objects come together here: the session in h and the StepUp in hStepUp, which Java must
    // have created beforehand with the StepUp natives. Each jlong is cast to its own type, so
    // mixing them up in this call would hand C a pointer to the wrong kind of object.
    return ToJ(VorlexCryptoProvidersSwisscomSigSrv_Session_CreateSignatureForOnDemandIdentityW(
        Handle<TVorlexCryptoProvidersSwisscomSigSrv_Session>(h), identity, distinguishedName, Handle<TVorlexCryptoProvidersSwisscomSigSrv_StepUp>(hStepUp)));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_crypto_providers_swisscomsigsrv_Session_createTimestampNative(JNIEnv* pEnv, jclass, jlong h, jstring jIdentity)
{
    CJStringParamGuard identity(pEnv, jIdentity);
    // Timestamps need an identity string with this provider, while the built-in, PKCS#11 and
    // GlobalSign DSS versions take just the provider or session handle. A common Java method for
    // creating timestamps has to allow for that extra argument.
    return ToJ(VorlexCryptoProvidersSwisscomSigSrv_Session_CreateTimestampW(Handle<TVorlexCryptoProvidersSwisscomSigSrv_Session>(h), identity));
}

} // extern "C"
