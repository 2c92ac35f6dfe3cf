// JNI natives of the base classes and the library-wide classes: each calls one C function.
#include "vorlex_java.h"

#include "com_vorlex_HttpClientHandler.h"
#include "com_vorlex_MetadataDictionary.h"
#include "com_vorlex_Sdk.h"
#include "com_vorlex_StringList.h"
#include "com_vorlex_internal_NativeBase.h"
#include "com_vorlex_internal_NativeObject.h"

using namespace VorlexJava;

extern "C" {

// ---------------------------------------------------------------------------
// NativeBase

JNIEXPORT jint JNICALL Java_com_vorlex_internal_NativeBase_getLastErrorCode(JNIEnv*, jclass)
{
    // The cast changes the type but not the number, so the Java side must map the same numeric
    // codes as the C enumeration. setLastError below makes the opposite cast.
    return static_cast<jint>(Vorlex_GetLastError());
}

JNIEXPORT jstring JNICALL Java_com_vorlex_internal_NativeBase_getLastErrorMessage(JNIEnv* pEnv, jclass)
{
    // The helper chooses b and n, and the lambda passes them on untouched. The frame buffer holds
    // 4 units, so a 40-character message needs the second call with a bigger buffer. The getter
    // must therefore give the same text when asked twice in a row.
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return Vorlex_GetLastErrorMessageW(b, n); });
}

JNIEXPORT void JNICALL Java_com_vorlex_internal_NativeBase_setLastError(JNIEnv* pEnv, jclass, jint iCode,
                                                                        jstring jMessage)
{
    // The guard is a named local, so the text it supplies stays valid until the function returns,
    // which covers the C call that reads it.
    CJStringParamGuard message(pEnv, jMessage);
    // iCode is not checked against the known codes here; whatever number Java passes reaches the C
    // function.
    Vorlex_SetLastErrorW(static_cast<TVorlex_ErrorCode>(iCode), message);
}

JNIEXPORT void JNICALL Java_com_vorlex_internal_NativeBase_initialize(JNIEnv*, jclass)
{
    // Nothing is returned, so a caller that needs the outcome has to ask getLastErrorCode.
    Vorlex_Initialize();
}

JNIEXPORT void JNICALL Java_com_vorlex_internal_NativeBase_uninitialize(JNIEnv*, jclass)
{
    Vorlex_Uninitialize();
}

// ---------------------------------------------------------------------------
// NativeObject

JNIEXPORT void JNICALL Java_com_vorlex_internal_NativeObject_finalize(JNIEnv*, jclass, jlong h)
{
    // Handle<void> lets one native serve handles of every class. The jlong held in Java is not
    // cleared by this call, so the caller must stop using h once its reference is given up.
    Vorlex_Release(Handle<void>(h));
}

JNIEXPORT void JNICALL Java_com_vorlex_internal_NativeObject_addRef(JNIEnv*, jclass, jlong h)
{
    // A reference added here has to be balanced by one more Vorlex_Release, which Java reaches
    // through the finalize native above.
    Vorlex_AddRef(Handle<void>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_internal_NativeObject_equalsNative(JNIEnv*, jclass, jlong h, jlong hOther)
{
    return ToJ(Vorlex_Equals(Handle<void>(h), Handle<void>(hOther)));
}

// Java requires equal objects to have equal hash codes, so this must stay tied to the same notion
// of equality as equalsNative. Replacing it with a hash of the handle value could break hash maps
// when two handles compare equal.
JNIEXPORT jint JNICALL Java_com_vorlex_internal_NativeObject_hashCodeNative(JNIEnv*, jclass, jlong h)
{
    return Vorlex_GetHashCode(Handle<void>(h));
}

// ---------------------------------------------------------------------------
// Sdk

JNIEXPORT jboolean JNICALL Java_com_vorlex_Sdk_addFontDirectoryNative(JNIEnv* pEnv, jclass, jstring jDirectory)
{
    CJStringParamGuard directory(pEnv, jDirectory);
    // The int overload of ToJ turns the C success flag into a jboolean. A plain cast would keep
    // the low 8 bits, so 256 would read as false, while ToJ(256) gives JNI_TRUE.
    return ToJ(Vorlex_Sdk_AddFontDirectoryW(directory));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_Sdk_getVersionNative(JNIEnv* pEnv, jclass)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return Vorlex_Sdk_GetVersionW(b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_Sdk_setProducerSuffixNative(JNIEnv* pEnv, jclass, jstring jSuffix)
{
    CJStringParamGuard suffix(pEnv, jSuffix);
    return ToJ(Vorlex_Sdk_SetProducerSuffixW(suffix));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_Sdk_getProducerFullNameNative(JNIEnv* pEnv, jclass)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return Vorlex_Sdk_GetProducerFullNameW(b, n); });
}

JNIEXPORT jstring JNICALL Java_com_vorlex_Sdk_getProxyNative(JNIEnv* pEnv, jclass)
{
    return TextOut(pEnv, [&](TVorlex_Char16* b, size_t n) { return Vorlex_Sdk_GetProxyW(b, n); });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_Sdk_setProxyNative(JNIEnv* pEnv, jclass, jstring jProxy)
{
    CJStringParamGuard proxy(pEnv, jProxy);
    return ToJ(Vorlex_Sdk_SetProxyW(proxy));
}

JNIEXPORT jlong JNICALL Java_com_vorlex_Sdk_getHttpClientHandlerNative(JNIEnv*, jclass)
{
    // The argument is a pointer, so the template overload of ToJ is chosen and the result is a
    // handle. A null pointer arrives in Java as 0.
    return ToJ(Vorlex_Sdk_GetHttpClientHandler());
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_Sdk_getUsageTrackingNative(JNIEnv*, jclass)
{
    return ToJ(Vorlex_Sdk_GetUsageTracking());
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_Sdk_setUsageTrackingNative(JNIEnv*, jclass, jboolean bOn)
{
    // A jboolean is an unsigned 8-bit value, so it is reduced to exactly 1 or 0 for the C
    // function's int parameter.
    return ToJ(Vorlex_Sdk_SetUsageTracking(bOn ? 1 : 0));
}

// ---------------------------------------------------------------------------
// StringList

JNIEXPORT jlong JNICALL Java_com_vorlex_StringList_newNative(JNIEnv*, jclass)
{
    return ToJ(Vorlex_StringList_New());
}

JNIEXPORT jint JNICALL Java_com_vorlex_StringList_sizeNative(JNIEnv*, jclass, jlong h)
{
    // The handle carries no type information. Java must pass one that came from a StringList, as
    // the cast cannot detect another kind.
    return Vorlex_StringList_GetCount(Handle<TVorlex_StringList>(h));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_StringList_getNative(JNIEnv* pEnv, jclass, jlong h, jint iIndex)
{
    // List entries use the 256-unit frame buffer, so typical entries need no second call when a
    // list is read item by item.
    return EntryTextOut(pEnv, [&](TVorlex_Char16* b, size_t n) {
        // iIndex goes through without a range check in this layer.
        return Vorlex_StringList_GetW(Handle<TVorlex_StringList>(h), iIndex, b, n);
    });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_StringList_addNative(JNIEnv* pEnv, jclass, jlong h, jstring jText)
{
    CJStringParamGuard text(pEnv, jText);
    return ToJ(Vorlex_StringList_AddW(Handle<TVorlex_StringList>(h), text));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_StringList_insertNative(JNIEnv* pEnv, jclass, jlong, jint, jstring)
{
    // Raising a Java exception from native code does not leave the C++ function; the exception
    // surfaces once control is back in Java.
    RUV::Java::ThrowUnsupportedOperation(pEnv);
    // A value is still needed to end the function. Java discards it because the pending exception
    // takes precedence.
    return JNI_FALSE;
}

// ---------------------------------------------------------------------------
// MetadataDictionary

JNIEXPORT jlong JNICALL Java_com_vorlex_MetadataDictionary_newNative(JNIEnv*, jclass)
{
    return ToJ(Vorlex_MetadataDictionary_New());
}

// The name has no Native suffix because it must match the Java method exactly. If either side is
// renamed alone, the first call fails with an UnsatisfiedLinkError.
JNIEXPORT jint JNICALL Java_com_vorlex_MetadataDictionary_size(JNIEnv*, jclass, jlong h)
{
    return Vorlex_MetadataDictionary_GetCount(Handle<TVorlex_MetadataDictionary>(h));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_MetadataDictionary_clear(JNIEnv*, jclass, jlong h)
{
    return ToJ(Vorlex_MetadataDictionary_Clear(Handle<TVorlex_MetadataDictionary>(h)));
}

// The result is a position, not the value. Java passes it on to getKey, getValue, setValue or
// remove to work on the entry.
JNIEXPORT jint JNICALL Java_com_vorlex_MetadataDictionary_getIt(JNIEnv* pEnv, jclass, jlong h, jstring jKey)
{
    CJStringParamGuard key(pEnv, jKey);
    return Vorlex_MetadataDictionary_GetW(Handle<TVorlex_MetadataDictionary>(h), key);
}

// A walk starts at this position, moves on with getNext and stops when the position equals getEnd.
// The cursor lives in Java as a plain int; this layer stores nothing between calls.
JNIEXPORT jint JNICALL Java_com_vorlex_MetadataDictionary_getBegin(JNIEnv*, jclass, jlong h)
{
    return Vorlex_MetadataDictionary_GetBegin(Handle<TVorlex_MetadataDictionary>(h));
}

JNIEXPORT jint JNICALL Java_com_vorlex_MetadataDictionary_getEnd(JNIEnv*, jclass, jlong h)
{
    return Vorlex_MetadataDictionary_GetEnd(Handle<TVorlex_MetadataDictionary>(h));
}

JNIEXPORT jint JNICALL Java_com_vorlex_MetadataDictionary_getNext(JNIEnv*, jclass, jlong h, jint it)
{
    return Vorlex_MetadataDictionary_GetNext(Handle<TVorlex_MetadataDictionary>(h), it);
}

JNIEXPORT jstring JNICALL Java_com_vorlex_MetadataDictionary_getKey(JNIEnv* pEnv, jclass, jlong h, jint it)
{
    return EntryTextOut(pEnv, [&](TVorlex_Char16* b, size_t n) {
        return Vorlex_MetadataDictionary_GetKeyW(Handle<TVorlex_MetadataDictionary>(h), it, b, n);
    });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_MetadataDictionary_remove(JNIEnv*, jclass, jlong h, jint it)
{
    // Removal is by position, so removing by key takes a getIt call first.
    return ToJ(Vorlex_MetadataDictionary_Remove(Handle<TVorlex_MetadataDictionary>(h), it));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_MetadataDictionary_put(JNIEnv* pEnv, jclass, jlong h, jstring jKey,
                                                                 jstring jValue)
{
    // Key and value each need their own guard, since both texts must be valid at the same time
    // during the call.
    CJStringParamGuard key(pEnv, jKey);
    CJStringParamGuard value(pEnv, jValue);
    return ToJ(Vorlex_MetadataDictionary_SetW(Handle<TVorlex_MetadataDictionary>(h), key, value));
}

JNIEXPORT jstring JNICALL Java_com_vorlex_MetadataDictionary_getValue(JNIEnv* pEnv, jclass, jlong h, jint it)
{
    return EntryTextOut(pEnv, [&](TVorlex_Char16* b, size_t n) {
        return Vorlex_MetadataDictionary_GetValueW(Handle<TVorlex_MetadataDictionary>(h), it, b, n);
    });
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_MetadataDictionary_setValue(JNIEnv* pEnv, jclass, jlong h, jint it,
                                                                      jstring jValue)
{
    CJStringParamGuard value(pEnv, jValue);
    // This changes the entry at a known position, whereas put above names the entry by its key.
    return ToJ(Vorlex_MetadataDictionary_SetValueW(Handle<TVorlex_MetadataDictionary>(h), it, value));
}

// ---------------------------------------------------------------------------
// HttpClientHandler

JNIEXPORT jlong JNICALL Java_com_vorlex_HttpClientHandler_newNative(JNIEnv*, jclass)
{
    return ToJ(Vorlex_HttpClientHandler_New());
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_HttpClientHandler_setClientCertificateNative(JNIEnv* pEnv, jclass, jlong h,
                                                                                       jobject jArchive,
                                                                                       jstring jPassword)
{
    CJStream archive(pEnv, jArchive);
    CJStringParamGuard password(pEnv, jPassword);
    // The result is kept in a local because two places need it: the stream wrapper and the return
    // value.
    int ok =
        Vorlex_HttpClientHandler_SetClientCertificateW(Handle<TVorlex_HttpClientHandler>(h), archive.Get(), password);
    // Done comes after the C call since it has to be told whether that call succeeded.
    archive.Done(ok != 0);
    return ToJ(ok);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_HttpClientHandler_setClientCertificateAndKeyNative(
    JNIEnv* pEnv, jclass, jlong h, jobject jCertificate, jobject jKey, jstring jPassword)
{
    CJStream certificate(pEnv, jCertificate);
    CJStream key(pEnv, jKey);
    CJStringParamGuard password(pEnv, jPassword);
    int ok = Vorlex_HttpClientHandler_SetClientCertificateAndKeyW(Handle<TVorlex_HttpClientHandler>(h),
                                                                   certificate.Get(), key.Get(), password);
    // Both streams receive the same outcome, as one C call consumed the two together. They are
    // finished in the reverse of the order in which they were created.
    key.Done(ok != 0);
    certificate.Done(ok != 0);
    return ToJ(ok);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_HttpClientHandler_addTrustedCertificateNative(JNIEnv* pEnv, jclass,
                                                                                        jlong h,
                                                                                        jobject jCertificate)
{
    CJStream certificate(pEnv, jCertificate);
    int ok = Vorlex_HttpClientHandler_AddTrustedCertificate(Handle<TVorlex_HttpClientHandler>(h), certificate.Get());
    certificate.Done(ok != 0);
    // ToJ reads the saved result, so the C function runs once although its outcome is used twice.
    return ToJ(ok);
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_HttpClientHandler_getSslVerifyServerCertificateNative(JNIEnv*, jclass,
                                                                                                jlong h)
{
    return ToJ(Vorlex_HttpClientHandler_GetSslVerifyServerCertificate(Handle<TVorlex_HttpClientHandler>(h)));
}

JNIEXPORT jboolean JNICALL Java_com_vorlex_HttpClientHandler_setSslVerifyServerCertificateNative(JNIEnv*, jclass,
                                                                                                jlong h,
                                                                                                jboolean bVerify)
{
    return ToJ(
        Vorlex_HttpClientHandler_SetSslVerifyServerCertificate(Handle<TVorlex_HttpClientHandler>(h), bVerify ? 1 : 0));
}

} // extern "C"
