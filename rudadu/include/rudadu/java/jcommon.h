// Values, streams and handler contexts between a Java VM and the C API, for the JNI
// natives of the shared library. Everything here takes the calling thread's JNIEnv; the
// descriptor and handler functions find their own environment through the VM they keep.
//
// The C API's own records (stream descriptor, date) are not visible from this library:
// the helpers that fill or read them are templates over any record with the same field
// names, instantiated by the natives.
#pragma once

#include <jni.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

namespace RUV {
namespace Java {

// ---------------------------------------------------------------------------
// Text

// A new Java string of the zero-terminated UTF-16 text, or null for a null pointer.
jstring MakeJStringW(JNIEnv* pEnv, const unsigned short* szText);
// The same for a text of known length in units.
jstring MakeJStringW(JNIEnv* pEnv, const unsigned short* pText, size_t nLength);

// The text of a Java string for one C call: a zero-terminated UTF-16 copy of exactly the
// string's units (a zero unit inside cuts the text for the C side), null for a null string.
class CJStringParamGuard {
public:
    CJStringParamGuard(JNIEnv* pEnv, jstring jString);
    ~CJStringParamGuard();
    CJStringParamGuard(const CJStringParamGuard&) = delete;
    CJStringParamGuard& operator=(const CJStringParamGuard&) = delete;

    const unsigned short* Get() const { return m_pText; }
    operator const unsigned short*() const { return m_pText; }

private:
    int32_t m_nLength;
    unsigned short* m_pText;
};

// Text out by the two-call protocol of the C getters: G(buffer, size) returns the length
// including the terminator, 0 on failure or when there is no text. The first nLocal units
// live in the caller's frame; a longer text goes to the heap.
template <size_t nLocal, class G>
jstring MakeJStringFromGetter(JNIEnv* pEnv, G&& getter)
{
    size_t n = getter(static_cast<unsigned short*>(nullptr), size_t{0});
    if (n == 0)
        return nullptr;
    unsigned short local[nLocal];
    unsigned short* pBuffer = n <= nLocal ? local : new (std::nothrow) unsigned short[n];
    if (!pBuffer)
        return nullptr;
    size_t m = getter(pBuffer, n);
    jstring result = nullptr;
    if (m != 0) {
        pBuffer[n - 1] = 0;
        result = MakeJStringW(pEnv, pBuffer);
    }
    if (pBuffer != local)
        delete[] pBuffer;
    return result;
}

// ---------------------------------------------------------------------------
// Optional values, enumerations, objects

jobject MakeJPrimitiveTypeInteger(JNIEnv* pEnv, const int* pValue);
jobject MakeJPrimitiveTypeDouble(JNIEnv* pEnv, const double* pValue);
// Value 0 first; pointer null for a null object, else at the value read by intValue or
// doubleValue (null too when that throws; the exception stays pending).
void MakeCPrimitiveTypeInteger(JNIEnv* pEnv, jobject jValue, int& iValue, const int*& pValue);
void MakeCPrimitiveTypeDouble(JNIEnv* pEnv, jobject jValue, double& dValue, const double*& pValue);

// The constant the enum class's static fromValue gives, the class named by its type
// descriptor ("Lpkg/Name;"). Null, the exception pending, when anything throws.
jobject MakeJEnum(JNIEnv* pEnv, int iValue, const char* szDescriptor);
// Null for handle 0; else what the class's static createDynamicObject makes of the handle.
jobject MakeJNativeObject(JNIEnv* pEnv, jlong hHandle, const char* szDescriptor);

// The offset date-time of the fields (sign > 0 is east of UTC); nanoseconds 0.
jobject MakeJOffsetDateTimeFields(JNIEnv* pEnv, int iYear, int iMonth, int iDay, int iHour, int iMinute, int iSecond,
                                  int iTZSign, int iTZHour, int iTZMinute);

template <class TDate>
jobject MakeJOffsetDateTime(JNIEnv* pEnv, const TDate* pDate)
{
    if (!pDate)
        return nullptr;
    return MakeJOffsetDateTimeFields(pEnv, pDate->iYear, pDate->iMonth, pDate->iDay, pDate->iHour, pDate->iMinute,
                                     pDate->iSecond, pDate->iTZSign, pDate->iTZHour, pDate->iTZMinute);
}

// A date from Java's year to second and offset in seconds: each field cut to 16 bits,
// the offset to whole minutes toward zero.
template <class TDate>
void FillCDate(TDate& date, jint iYear, jint iMonth, jint iDay, jint iHour, jint iMinute, jint iSecond, jint iOffset)
{
    date.iYear = static_cast<short>(iYear);
    date.iMonth = static_cast<short>(iMonth);
    date.iDay = static_cast<short>(iDay);
    date.iHour = static_cast<short>(iHour);
    date.iMinute = static_cast<short>(iMinute);
    date.iSecond = static_cast<short>(iSecond);
    int64_t nMinutes = static_cast<int64_t>(iOffset) / 60;
    int64_t nAbs = nMinutes < 0 ? -nMinutes : nMinutes;
    date.iTZSign = static_cast<short>(iOffset < 0 ? -1 : 1);
    date.iTZHour = static_cast<short>(nAbs / 60);
    date.iTZMinute = static_cast<short>(nAbs % 60);
}

// A new object of the class (looked up by its descriptor) made by the constructor of the
// signature with the arguments; null, the exception pending, on failure.
jobject MakeJGeometry4(JNIEnv* pEnv, const char* szDescriptor, double d1, double d2, double d3, double d4);
jobject MakeJGeometry2(JNIEnv* pEnv, const char* szDescriptor, double d1, double d2);
jobject MakeJGeometryInt2(JNIEnv* pEnv, const char* szDescriptor, int i1, int i2);

// Throws a new java.lang.UnsupportedOperationException without a message.
void ThrowUnsupportedOperation(JNIEnv* pEnv);

// ---------------------------------------------------------------------------
// Streams

// An environment for the current thread: attached for the guard's life when it was not.
class CGetJniEnvGuard {
public:
    explicit CGetJniEnvGuard(JavaVM* pVM);
    ~CGetJniEnvGuard();
    CGetJniEnvGuard(const CGetJniEnvGuard&) = delete;
    CGetJniEnvGuard& operator=(const CGetJniEnvGuard&) = delete;

    JNIEnv* Env() const { return m_pEnv; }
    // Whether the guard attached the thread (it detaches it at the end).
    bool Attached() const { return m_pDetachVM != nullptr; }

private:
    JavaVM* m_pDetachVM;
    JNIEnv* m_pEnv;
};

// The most a descriptor function asks of the Java stream in one call: reads come back
// short, writes go in a loop, and no count passes a Java int.
constexpr size_t kMaxJavaStreamChunk = size_t{1} << 20;

extern "C" {
int64_t __jshGetLength(void* pHandle);
int __jshSeek(void* pHandle, int64_t nPosition);
int64_t __jshTell(void* pHandle);
ptrdiff_t __jshRead(void* pHandle, void* pBuffer, size_t nCount);
ptrdiff_t __jshWrite(void* pHandle, const void* pData, size_t nCount);
void __jshRelease(void* pHandle);
}

// The context of a Java stream bound to a descriptor, or null when the object lacks one
// of the five methods (the exception is cleared). pReleased, when given, is set true when
// the descriptor is released.
void* NewJavaStreamContext(JNIEnv* pEnv, jobject jStream, bool* pReleased);
// The native's frame is going away: the context no longer reports its release there.
void ForgetJavaStreamReleaseFlag(void* pHandle);

template <class TDescriptor>
bool FillStreamDescriptor(JNIEnv* pEnv, jobject jStream, TDescriptor* pDescriptor, bool* pReleased = nullptr)
{
    if (!pEnv || !jStream || !pDescriptor)
        return false;
    void* pContext = NewJavaStreamContext(pEnv, jStream, pReleased);
    if (!pContext)
        return false;
    pDescriptor->pfGetLength = &__jshGetLength;
    pDescriptor->pfSeek = &__jshSeek;
    pDescriptor->pfTell = &__jshTell;
    pDescriptor->pfRead = &__jshRead;
    pDescriptor->pfWrite = &__jshWrite;
    pDescriptor->pfRelease = &__jshRelease;
    pDescriptor->pHandle = pContext;
    return true;
}

// A Java stream argument of one native: filled on construction, given to the C function
// through Get (null when the stream is null or cannot be bound). Done(success) after the
// call: a descriptor that a failed call did not release is released here, so its global
// reference does not pin the Java stream.
template <class TDescriptor>
class CJStreamParam {
public:
    CJStreamParam(JNIEnv* pEnv, jobject jStream)
    {
        m_bFilled = jStream && FillStreamDescriptor(pEnv, jStream, &m_descriptor, &m_bReleased);
    }
    ~CJStreamParam() { Done(false); }
    CJStreamParam(const CJStreamParam&) = delete;
    CJStreamParam& operator=(const CJStreamParam&) = delete;

    TDescriptor* Get() { return m_bFilled ? &m_descriptor : nullptr; }

    void Done(bool bSuccess)
    {
        if (!m_bFilled)
            return;
        m_bFilled = false;
        if (m_bReleased)
            return;
        if (bSuccess)
            ForgetJavaStreamReleaseFlag(m_descriptor.pHandle);
        else
            m_descriptor.pfRelease(m_descriptor.pHandle);
    }

private:
    TDescriptor m_descriptor{};
    bool m_bFilled = false;
    bool m_bReleased = false;
};

// ---------------------------------------------------------------------------
// Handler contexts

// One registration of a Java handler with a C API object.
class CJavaContextHandle {
public:
    CJavaContextHandle() = default;
    ~CJavaContextHandle();
    CJavaContextHandle(const CJavaContextHandle&) = delete;
    CJavaContextHandle& operator=(const CJavaContextHandle&) = delete;

    jobject m_jHandler = nullptr;
    JavaVM* m_pVM = nullptr;

    // What the registration's events look up once, on the first event that needs it: the
    // handler's method, and the value classes (global references) with their static
    // factories. Entries are filled in order under the lock and read without it once
    // published; the handler's global reference keeps its class, and so its method, valid.
    struct TCachedMethod {
        std::string sName;       // method name
        std::string sKey;        // its signature (handler) or the class's descriptor (factory)
        const char* szName = nullptr;  // the texts as first given, compared by address first
        const char* szKey = nullptr;
        jclass cls = nullptr;    // null for the handler's method
        jmethodID method = nullptr;
    };
    static constexpr int kCachedMethods = 8;
    TCachedMethod m_cached[kCachedMethods];
    std::atomic<int> m_nCached{0};
    std::mutex m_cacheMutex;
};

// A new context holding a global reference to the handler, or null.
CJavaContextHandle* GetContext(JNIEnv* pEnv, jobject jHandler);

// Live tokens: a token is live from its add to its removal, for the object and event it
// was added to. Registering, checking and forgetting are locked.
void RegisterHandlerToken(CJavaContextHandle* pContext, const void* pObject, int iEvent);
// Runs remove (with the context) while the registry is locked when the token is live for
// the object and event; the context is forgotten and destroyed when remove says so.
// False without calling remove when the token is not live there.
template <class F>
bool WithLiveHandlerToken(jlong hToken, const void* pObject, int iEvent, F&& remove);
bool LockedRemoveHandlerToken(jlong hToken, const void* pObject, int iEvent, bool (*pfRemove)(void*, void*),
                              void* pUser);

template <class F>
bool WithLiveHandlerToken(jlong hToken, const void* pObject, int iEvent, F&& remove)
{
    // remove(context) returns whether the registration is gone and the context to be freed.
    using FT = std::remove_reference_t<F>;
    return LockedRemoveHandlerToken(
        hToken, pObject, iEvent,
        [](void* pUser, void* pContext) -> bool {
            return (*static_cast<FT*>(pUser))(static_cast<CJavaContextHandle*>(pContext));
        },
        const_cast<void*>(static_cast<const void*>(&remove)));
}

// Events: one local frame per event, the handler's method (looked up on the registration's
// first event), the exception of a handler or of a conversion kept in the thread's slot
// (the first one; later ones are cleared). Ready() is false when there is no environment,
// no frame or no method; the handler is then not called. Method names, signatures and
// descriptors are texts that live as long as the registration (the adapters' literals):
// a text at the address of one seen before is taken for the same.
class CJavaEvent {
public:
    CJavaEvent(CJavaContextHandle* pContext, const char* szMethod, const char* szSignature);
    ~CJavaEvent();
    CJavaEvent(const CJavaEvent&) = delete;
    CJavaEvent& operator=(const CJavaEvent&) = delete;

    bool Ready() const { return m_method != nullptr; }
    JNIEnv* Env() const { return m_guard.Env(); }
    jobject Handler() const { return m_pContext->m_jHandler; }
    jmethodID Method() const { return m_method; }
    // MakeJEnum and MakeJNativeObject for this event, the class and its factory looked up
    // once for the registration (the handler's class loader is asked when the thread's
    // own does not know the class).
    jobject MakeEnum(int iValue, const char* szDescriptor);
    jobject MakeNativeObject(jlong hHandle, const char* szDescriptor);
    // After each conversion: false (the exception kept) when it threw.
    bool Converted();
    // After the call: keeps what the handler threw.
    void Called();

private:
    void KeepPending();

    CJavaContextHandle* m_pContext;
    CGetJniEnvGuard m_guard;
    bool m_bFrame = false;
    jmethodID m_method = nullptr;
    jobject m_jPreviousHandler = nullptr;  // of an event this one runs inside
    bool m_bChecked = false;               // nothing pending since Called()
};

// Throws the first exception kept from a handler on this thread since the last call, and
// empties the slot. True when one was thrown.
bool RethrowHandlerException(JNIEnv* pEnv);
// Drops a kept exception without throwing it.
void DiscardHandlerException(JNIEnv* pEnv);

} // namespace Java
} // namespace RUV

namespace RUV {
namespace Java {

// ---------------------------------------------------------------------------
// Byte arrays

// Bytes out by the two-call protocol of the C byte getters: G(buffer, size) returns the
// size, (size_t)-1 on failure; a null buffer asks for the size. Null on failure or when
// the array cannot be made; an empty array for size 0. A size that no Java array can hold
// gives null after tooLarge() (the caller's error report) instead of wrapping in the jsize.
template <class G, class F>
jbyteArray MakeJByteArrayFromGetter(JNIEnv* pEnv, G&& getter, F&& tooLarge)
{
    constexpr size_t kFailed = static_cast<size_t>(-1);
    size_t n = getter(static_cast<unsigned char*>(nullptr), size_t{0});
    if (n == kFailed)
        return nullptr;
    if (n > static_cast<size_t>(INT32_MAX)) {
        tooLarge();
        return nullptr;
    }
    unsigned char local[1];
    unsigned char* pBuffer = n == 0 ? local : new (std::nothrow) unsigned char[n];
    if (!pBuffer)
        return nullptr;
    jbyteArray result = nullptr;
    if (getter(pBuffer, n) != kFailed) {
        result = pEnv->NewByteArray(static_cast<jsize>(n));
        if (result && n != 0)
            pEnv->SetByteArrayRegion(result, 0, static_cast<jsize>(n), reinterpret_cast<const jbyte*>(pBuffer));
    }
    if (pBuffer != local)
        delete[] pBuffer;
    return result;
}

// A Java byte array argument for one C call: a null array gives a null pointer and size
// 0; otherwise the elements (copied or not, as the VM likes) and the length, given back
// in mode 0 (copied back and freed) when the call is over.
class CJByteArrayParam {
public:
    CJByteArrayParam(JNIEnv* pEnv, jbyteArray jArray) : m_pEnv(pEnv), m_jArray(jArray)
    {
        if (!jArray)
            return;
        m_pElements = pEnv->GetByteArrayElements(jArray, nullptr);
        if (m_pElements)
            m_nSize = static_cast<size_t>(pEnv->GetArrayLength(jArray));
    }
    ~CJByteArrayParam()
    {
        if (m_pElements)
            m_pEnv->ReleaseByteArrayElements(m_jArray, m_pElements, 0);
    }
    CJByteArrayParam(const CJByteArrayParam&) = delete;
    CJByteArrayParam& operator=(const CJByteArrayParam&) = delete;

    const unsigned char* Data() const { return reinterpret_cast<const unsigned char*>(m_pElements); }
    size_t Size() const { return m_nSize; }

private:
    JNIEnv* m_pEnv;
    jbyteArray m_jArray;
    jbyte* m_pElements = nullptr;
    size_t m_nSize = 0;
};

} // namespace Java
} // namespace RUV
