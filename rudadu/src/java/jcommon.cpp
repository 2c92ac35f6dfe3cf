// Values, streams and handler contexts between a Java VM and the C API.
#include <rudadu/java/jcommon.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace RUV {
namespace Java {

namespace {

// A class named by a type descriptor ("Lpkg/Name;"): FindClass takes the name inside.
std::string ClassNameOf(const char* szDescriptor)
{
    // The inner name is cut out only when both the leading L and the closing semicolon are there:
    // "Lpkg/Name;" has 10 characters and gives the 8 of "pkg/Name". Other text passes unchanged,
    // which suits an array descriptor such as "[Lpkg/Name;", the form FindClass takes for arrays.
    size_t n = std::strlen(szDescriptor);
    if (n >= 2 && szDescriptor[0] == 'L' && szDescriptor[n - 1] == ';')
        return std::string(szDescriptor + 1, n - 2);
    return std::string(szDescriptor, n);
}

// The handler whose event is being delivered on this thread: a thread the VM did not start
// finds only the system loader's classes, which need not be the handler's.
thread_local jobject t_jEventHandler = nullptr;

// The class of the name through the class loader of the handler's class; null, the
// exception pending, when it throws. The bootstrap loader (null) is asked by FindClass.
jclass LoadClassOfHandler(JNIEnv* pEnv, jobject jHandler, std::string name)
{
    // getClassLoader is an instance method of java.lang.Class, so the handler's jclass is itself
    // the receiver. A step that fails leaves null for the next one, and the single exception check
    // below covers the whole chain.
    jclass handlerClass = pEnv->GetObjectClass(jHandler);
    jclass classClass = pEnv->FindClass("java/lang/Class");
    jmethodID getLoader =
        classClass ? pEnv->GetMethodID(classClass, "getClassLoader", "()Ljava/lang/ClassLoader;") : nullptr;
    jobject loader = getLoader && handlerClass ? pEnv->CallObjectMethod(handlerClass, getLoader) : nullptr;
    if (pEnv->ExceptionCheck())
        return nullptr;
    if (!loader)
        return pEnv->FindClass(name.c_str());
    jclass loaderClass = pEnv->FindClass("java/lang/ClassLoader");
    jmethodID loadClass =
        loaderClass ? pEnv->GetMethodID(loaderClass, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;") : nullptr;
    if (!loadClass)
        return nullptr;
    // loadClass takes a name with dots where FindClass takes slashes: "pkg/Name" becomes
    // "pkg.Name". The FindClass fallback above therefore has to come before this change. The name
    // is a by-value copy, so the caller's text is untouched.
    for (char& c : name)
        if (c == '/')
            c = '.';
    jstring jName = pEnv->NewStringUTF(name.c_str());
    if (!jName)
        return nullptr;
    jobject result = pEnv->CallObjectMethod(loader, loadClass, jName);
    if (pEnv->ExceptionCheck())
        return nullptr;
    return static_cast<jclass>(result);
}

// The thread's own lookup first, then the loader of the handler given (or of the one whose
// event this thread delivers).
jclass FindClassByDescriptor(JNIEnv* pEnv, const char* szDescriptor, jobject jHandler = nullptr)
{
    std::string name = ClassNameOf(szDescriptor);
    jclass cls = pEnv->FindClass(name.c_str());
    // A handler passed in wins over the thread's own, which is set while a CJavaEvent has its
    // frame open. With neither, the plain FindClass result stands and its exception stays pending.
    if (!jHandler)
        jHandler = t_jEventHandler;
    if (cls || !jHandler)
        return cls;
    // The failed FindClass left an exception pending, and JNI forbids most calls in that state, so
    // it has to go before the loader is asked. If the loader fails too, the caller sees the
    // loader's exception.
    pEnv->ExceptionClear();
    return LoadClassOfHandler(pEnv, jHandler, std::move(name));
}

} // namespace

// ---------------------------------------------------------------------------
// Text

jstring MakeJStringW(JNIEnv* pEnv, const unsigned short* szText)
{
    // A null text becomes a null Java string, while a text holding just its terminator becomes an
    // empty one.
    if (!szText)
        return nullptr;
    size_t n = 0;
    while (szText[n] != 0)
        ++n;
    return MakeJStringW(pEnv, szText, n);
}

jstring MakeJStringW(JNIEnv* pEnv, const unsigned short* pText, size_t nLength)
{
    if (!pText)
        return nullptr;
    // jsize is a signed 32-bit type, so a larger count could turn negative in the cast. Longer
    // text is cut at INT32_MAX UTF-16 units.
    if (nLength > static_cast<size_t>(INT32_MAX))
        nLength = static_cast<size_t>(INT32_MAX);
    return pEnv->NewString(reinterpret_cast<const jchar*>(pText), static_cast<jsize>(nLength));
}

// With a null environment or string m_pText stays null, which keeps a null argument apart from an
// empty string, where it points at a lone terminator. The guard owns the buffer, so a pointer
// taken from it ends with the guard.
CJStringParamGuard::CJStringParamGuard(JNIEnv* pEnv, jstring jString)
    : m_nLength(0), m_pText(nullptr)
{
    if (!pEnv || !jString)
        return;
    m_nLength = pEnv->GetStringLength(jString);
    // The extra unit is for the terminator, which the region copy does not supply. A Java string
    // may hold zero characters inside, so m_nLength gives its real length where a scan for zero
    // could stop early.
    m_pText = new unsigned short[static_cast<size_t>(m_nLength) + 1];
    // A region copy needs no release and cannot leave the characters pinned.
    pEnv->GetStringRegion(jString, 0, m_nLength, reinterpret_cast<jchar*>(m_pText));
    // After a failed copy the contents cannot be relied on, so the length drops to 0 and the
    // terminator below makes the buffer an empty string. The exception is left pending.
    if (pEnv->ExceptionCheck())
        m_nLength = 0;
    m_pText[m_nLength] = 0;
}

CJStringParamGuard::~CJStringParamGuard()
{
    delete[] m_pText;
}

// ---------------------------------------------------------------------------
// Optional values, enumerations, objects

jobject MakeJPrimitiveTypeInteger(JNIEnv* pEnv, const int* pValue)
{
    // A null pointer stands for an absent value and becomes a Java null, so 0 and "no value" stay
    // distinct. Failures below also give null, but with an exception pending, which is how a
    // caller tells the two apart.
    if (!pValue)
        return nullptr;
    jclass cls = pEnv->FindClass("java/lang/Integer");
    if (!cls)
        return nullptr;
    jmethodID valueOf = pEnv->GetStaticMethodID(cls, "valueOf", "(I)Ljava/lang/Integer;");
    if (!valueOf)
        return nullptr;
    jobject result = pEnv->CallStaticObjectMethod(cls, valueOf, static_cast<jint>(*pValue));
    return pEnv->ExceptionCheck() ? nullptr : result;
}

jobject MakeJPrimitiveTypeDouble(JNIEnv* pEnv, const double* pValue)
{
    // As for the integer, null in gives null out without an exception.
    if (!pValue)
        return nullptr;
    jclass cls = pEnv->FindClass("java/lang/Double");
    if (!cls)
        return nullptr;
    jmethodID valueOf = pEnv->GetStaticMethodID(cls, "valueOf", "(D)Ljava/lang/Double;");
    if (!valueOf)
        return nullptr;
    jobject result = pEnv->CallStaticObjectMethod(cls, valueOf, static_cast<jdouble>(*pValue));
    return pEnv->ExceptionCheck() ? nullptr : result;
}

void MakeCPrimitiveTypeInteger(JNIEnv* pEnv, jobject jValue, int& iValue, const int*& pValue)
{
    // Resetting both outputs first lets each early return mean "no value". On success pValue
    // points at the caller's iValue, so it is usable only while that variable lives and sees later
    // changes to it.
    iValue = 0;
    pValue = nullptr;
    if (!jValue)
        return;
    // The method is looked up on the object's own class, so another type with an intValue()
    // returning int works as well as Integer.
    jclass cls = pEnv->GetObjectClass(jValue);
    jmethodID intValue = cls ? pEnv->GetMethodID(cls, "intValue", "()I") : nullptr;
    if (!intValue)
        return;
    jint v = pEnv->CallIntMethod(jValue, intValue);
    if (pEnv->ExceptionCheck())
        return;
    iValue = v;
    pValue = &iValue;
}

void MakeCPrimitiveTypeDouble(JNIEnv* pEnv, jobject jValue, double& dValue, const double*& pValue)
{
    // The contract is that of the integer version: 0 and a null pointer unless doubleValue()
    // returned normally, and a pointer into the caller's own variable when it did.
    dValue = 0;
    pValue = nullptr;
    if (!jValue)
        return;
    jclass cls = pEnv->GetObjectClass(jValue);
    jmethodID doubleValue = cls ? pEnv->GetMethodID(cls, "doubleValue", "()D") : nullptr;
    if (!doubleValue)
        return;
    jdouble v = pEnv->CallDoubleMethod(jValue, doubleValue);
    if (pEnv->ExceptionCheck())
        return;
    dValue = v;
    pValue = &dValue;
}

jobject MakeJEnum(JNIEnv* pEnv, int iValue, const char* szDescriptor)
{
    jclass cls = FindClassByDescriptor(pEnv, szDescriptor);
    if (!cls)
        return nullptr;
    // The descriptor doubles as the return type: "(I)" and "Lpkg/Name;" give "(I)Lpkg/Name;". The
    // class must therefore declare a static fromValue(int) returning exactly itself, since JNI
    // matches the signature literally.
    std::string signature = std::string("(I)") + szDescriptor;
    jmethodID fromValue = pEnv->GetStaticMethodID(cls, "fromValue", signature.c_str());
    if (!fromValue)
        return nullptr;
    jobject result = pEnv->CallStaticObjectMethod(cls, fromValue, static_cast<jint>(iValue));
    return pEnv->ExceptionCheck() ? nullptr : result;
}

jobject MakeJNativeObject(JNIEnv* pEnv, jlong hHandle, const char* szDescriptor)
{
    // A zero handle is no object: the result is null without an exception and without loading the
    // class.
    if (hHandle == 0)
        return nullptr;
    jclass cls = FindClassByDescriptor(pEnv, szDescriptor);
    if (!cls)
        return nullptr;
    std::string signature = std::string("(J)") + szDescriptor;
    jmethodID create = pEnv->GetStaticMethodID(cls, "createDynamicObject", signature.c_str());
    if (!create)
        return nullptr;
    jobject result = pEnv->CallStaticObjectMethod(cls, create, hHandle);
    return pEnv->ExceptionCheck() ? nullptr : result;
}

jobject MakeJOffsetDateTimeFields(JNIEnv* pEnv, int iYear, int iMonth, int iDay, int iHour, int iMinute, int iSecond,
                                  int iTZSign, int iTZHour, int iTZMinute)
{
    // The sign arrives apart from the magnitudes and must go on both, because ofHoursMinutes
    // rejects hours and minutes of opposite signs. Sign -1 with 5 and 30 gives (-5, -30), that is
    // -05:30. A sign of 0 counts as negative, which changes nothing for a zero offset.
    int s = iTZSign > 0 ? 1 : -1;
    jclass zoneClass = pEnv->FindClass("java/time/ZoneOffset");
    if (!zoneClass)
        return nullptr;
    jmethodID ofHoursMinutes = pEnv->GetStaticMethodID(zoneClass, "ofHoursMinutes", "(II)Ljava/time/ZoneOffset;");
    if (!ofHoursMinutes)
        return nullptr;
    jobject offset = pEnv->CallStaticObjectMethod(zoneClass, ofHoursMinutes, static_cast<jint>(iTZHour * s),
                                                  static_cast<jint>(iTZMinute * s));
    if (pEnv->ExceptionCheck() || !offset)
        return nullptr;
    jclass dateClass = pEnv->FindClass("java/time/OffsetDateTime");
    if (!dateClass)
        return nullptr;
    jmethodID of =
        pEnv->GetStaticMethodID(dateClass, "of", "(IIIIIIILjava/time/ZoneOffset;)Ljava/time/OffsetDateTime;");
    if (!of)
        return nullptr;
    // The seventh number is the nanosecond, fixed at 0. Java does the range checks: month 13 or 30
    // February throws, and the result is null with that exception pending.
    jobject result = pEnv->CallStaticObjectMethod(dateClass, of, static_cast<jint>(iYear), static_cast<jint>(iMonth),
                                                  static_cast<jint>(iDay), static_cast<jint>(iHour),
                                                  static_cast<jint>(iMinute), static_cast<jint>(iSecond), jint{0},
                                                  offset);
    return pEnv->ExceptionCheck() ? nullptr : result;
}

jobject MakeJGeometry4(JNIEnv* pEnv, const char* szDescriptor, double d1, double d2, double d3, double d4)
{
    jclass cls = FindClassByDescriptor(pEnv, szDescriptor);
    // The class must have a constructor taking exactly four doubles. If the class was not found
    // the lookup is skipped, so no JNI call is made on top of the pending exception.
    jmethodID init = cls ? pEnv->GetMethodID(cls, "<init>", "(DDDD)V") : nullptr;
    if (!init)
        return nullptr;
    jobject result = pEnv->NewObject(cls, init, d1, d2, d3, d4);
    return pEnv->ExceptionCheck() ? nullptr : result;
}

jobject MakeJGeometry2(JNIEnv* pEnv, const char* szDescriptor, double d1, double d2)
{
    jclass cls = FindClassByDescriptor(pEnv, szDescriptor);
    jmethodID init = cls ? pEnv->GetMethodID(cls, "<init>", "(DD)V") : nullptr;
    if (!init)
        return nullptr;
    jobject result = pEnv->NewObject(cls, init, d1, d2);
    return pEnv->ExceptionCheck() ? nullptr : result;
}

jobject MakeJGeometryInt2(JNIEnv* pEnv, const char* szDescriptor, int i1, int i2)
{
    jclass cls = FindClassByDescriptor(pEnv, szDescriptor);
    jmethodID init = cls ? pEnv->GetMethodID(cls, "<init>", "(II)V") : nullptr;
    if (!init)
        return nullptr;
    jobject result = pEnv->NewObject(cls, init, static_cast<jint>(i1), static_cast<jint>(i2));
    return pEnv->ExceptionCheck() ? nullptr : result;
}

void ThrowUnsupportedOperation(JNIEnv* pEnv)
{
    // ThrowNew only makes the exception pending and does not leave the native. The caller has to
    // return to Java for it to take effect.
    jclass cls = pEnv->FindClass("java/lang/UnsupportedOperationException");
    if (cls)
        pEnv->ThrowNew(cls, nullptr);
}

// ---------------------------------------------------------------------------
// Streams

CGetJniEnvGuard::CGetJniEnvGuard(JavaVM* pVM) : m_pDetachVM(nullptr), m_pEnv(nullptr)
{
    if (!pVM)
        return;
    void* pEnv = nullptr;
    jint rc = pVM->GetEnv(&pEnv, JNI_VERSION_1_4);
    if (rc == JNI_OK) {
        m_pEnv = static_cast<JNIEnv*>(pEnv);
    } else if (rc == JNI_EDETACHED) {
        // m_pDetachVM is set only when this guard did the attaching. A thread that was already
        // attached, by Java or by an outer guard, is left attached, since detaching it here would
        // invalidate the environment still in use further up the stack.
        if (pVM->AttachCurrentThread(&pEnv, nullptr) == JNI_OK && pEnv) {
            m_pEnv = static_cast<JNIEnv*>(pEnv);
            m_pDetachVM = pVM;
        } else {
            RUV_LOG_ERROR("Failed to attach current thread to Java VM.");
        }
    } else if (rc == JNI_EVERSION) {
        RUV_LOG_ERROR("The specified JNI version is not supported.");
    }
}

CGetJniEnvGuard::~CGetJniEnvGuard()
{
    if (m_pDetachVM)
        m_pDetachVM->DetachCurrentThread();
}

namespace {

// The context is the opaque handle the __jsh functions receive. Its global reference keeps the
// stream and thereby its class alive, so the stored method IDs stay valid across calls and
// threads. A JNIEnv belongs to one thread, so the VM is kept instead.
struct TJavaStreamContext {
    jobject jStream = nullptr;
    JavaVM* pVM = nullptr;
    jmethodID getLength = nullptr;
    jmethodID seek = nullptr;
    jmethodID tell = nullptr;
    jmethodID read = nullptr;
    jmethodID write = nullptr;
    // The flag of the native that filled the descriptor, while its frame lasts.
    bool* pReleased = nullptr;
};

// Clears a pending exception; true when there was one.
bool Cleared(JNIEnv* pEnv)
{
    if (!pEnv->ExceptionCheck())
        return false;
    pEnv->ExceptionClear();
    return true;
}

} // namespace

void* NewJavaStreamContext(JNIEnv* pEnv, jobject jStream, bool* pReleased)
{
    if (!pEnv || !jStream)
        return nullptr;
    auto* pContext = new TJavaStreamContext;
    bool ok = false;
    // The loop runs once; it exists so that a failing step can break to the shared cleanup below.
    do {
        pContext->jStream = pEnv->NewGlobalRef(jStream);
        if (!pContext->jStream)
            break;
        if (pEnv->GetJavaVM(&pContext->pVM) != 0 || !pContext->pVM)
            break;
        jclass cls = pEnv->GetObjectClass(jStream);
        if (!cls)
            break;
        if (!(pContext->getLength = pEnv->GetMethodID(cls, "getLength", "()J")))
            break;
        if (!(pContext->seek = pEnv->GetMethodID(cls, "seek", "(J)Z")))
            break;
        if (!(pContext->tell = pEnv->GetMethodID(cls, "tell", "()J")))
            break;
        if (!(pContext->read = pEnv->GetMethodID(cls, "read", "([BII)I")))
            break;
        if (!(pContext->write = pEnv->GetMethodID(cls, "write", "([BII)V")))
            break;
        pEnv->DeleteLocalRef(cls);
        ok = true;
    } while (false);
    // The flag is attached only to a finished context, so the cleanup of a failed one leaves the
    // caller's variable alone.
    if (ok) {
        pContext->pReleased = pReleased;
        return pContext;
    }
    // A stream class without one of the five methods leaves NoSuchMethodError pending. It is
    // dropped here, so null is the caller's sole sign of failure.
    pEnv->ExceptionClear();
    if (pContext->jStream)
        pEnv->DeleteGlobalRef(pContext->jStream);
    delete pContext;
    return nullptr;
}

void ForgetJavaStreamReleaseFlag(void* pHandle)
{
    // When the context outlives the native that lent the flag, this has to run before that native
    // returns. Otherwise a later release would write into a variable that no longer exists.
    if (pHandle)
        static_cast<TJavaStreamContext*>(pHandle)->pReleased = nullptr;
}

extern "C" {

int64_t __jshGetLength(void* pHandle)
{
    auto* pContext = static_cast<TJavaStreamContext*>(pHandle);
    // A thread unknown to the VM is attached for this one call and detached on return, so many
    // small calls from such a thread pay for that each time.
    CGetJniEnvGuard guard(pContext->pVM);
    JNIEnv* pEnv = guard.Env();
    if (!pEnv)
        return -1;
    jlong n = pEnv->CallLongMethod(pContext->jStream, pContext->getLength);
    // The C caller cannot see a Java exception, and a pending one would disturb the next JNI call,
    // so it is turned into -1. The number from a method that threw has no meaning.
    return Cleared(pEnv) ? -1 : n;
}

int __jshSeek(void* pHandle, int64_t nPosition)
{
    auto* pContext = static_cast<TJavaStreamContext*>(pHandle);
    CGetJniEnvGuard guard(pContext->pVM);
    JNIEnv* pEnv = guard.Env();
    if (!pEnv)
        return 0;
    jboolean ok = pEnv->CallBooleanMethod(pContext->jStream, pContext->seek, static_cast<jlong>(nPosition));
    // The answer is 1 for success and 0 for a refusal, an exception or no environment; the three
    // failures are not told apart.
    return Cleared(pEnv) ? 0 : (ok ? 1 : 0);
}

int64_t __jshTell(void* pHandle)
{
    auto* pContext = static_cast<TJavaStreamContext*>(pHandle);
    CGetJniEnvGuard guard(pContext->pVM);
    JNIEnv* pEnv = guard.Env();
    if (!pEnv)
        return -1;
    jlong n = pEnv->CallLongMethod(pContext->jStream, pContext->tell);
    return Cleared(pEnv) ? -1 : n;
}

// 0 is the end of the stream, -1 a failure (a Java exception, a count the stream cannot
// have read, or a negative answer other than the end), which the C side must not take
// for the end.
ptrdiff_t __jshRead(void* pHandle, void* pBuffer, size_t nCount)
{
    auto* pContext = static_cast<TJavaStreamContext*>(pHandle);
    CGetJniEnvGuard guard(pContext->pVM);
    JNIEnv* pEnv = guard.Env();
    if (!pEnv)
        return -1;
    if (nCount == 0)
        return 0;
    // One call asks for no more than a chunk, which also keeps the count within jint. A large
    // request can thus come back short without being at its end, and the caller has to go on until
    // it gets 0.
    jint nAsk = static_cast<jint>(nCount < kMaxJavaStreamChunk ? nCount : kMaxJavaStreamChunk);
    jbyteArray array = pEnv->NewByteArray(nAsk);
    if (!array) {
        pEnv->ExceptionClear();
        return -1;
    }
    jint n = pEnv->CallIntMethod(pContext->jStream, pContext->read, array, jint{0}, nAsk);
    ptrdiff_t result = -1;
    if (Cleared(pEnv)) {
        result = -1;
    } else if (n == -1 || n == 0) {
        // Java streams report the end as -1. A 0 for a request of at least one byte is treated as
        // the end too, so a reading loop cannot spin on it.
        result = 0;
    } else if (n > 0) {
        // The array has nAsk elements, so a larger answer makes this copy throw: asked for 100 and
        // told 120, the result is -1.
        pEnv->GetByteArrayRegion(array, 0, n, static_cast<jbyte*>(pBuffer));
        result = Cleared(pEnv) ? -1 : n;
    }
    // The reference is dropped by hand because a Java thread may run many reads within one native
    // call, and local references would pile up until that call returns.
    pEnv->DeleteLocalRef(array);
    return result;
}

ptrdiff_t __jshWrite(void* pHandle, const void* pData, size_t nCount)
{
    auto* pContext = static_cast<TJavaStreamContext*>(pHandle);
    CGetJniEnvGuard guard(pContext->pVM);
    JNIEnv* pEnv = guard.Env();
    if (!pEnv)
        return -1;
    if (nCount == 0)
        return 0;
    // The count is returned as a signed number on success, so a larger one could not be reported.
    if (nCount > static_cast<size_t>(PTRDIFF_MAX))
        return -1;
    jint nChunk = static_cast<jint>(nCount < kMaxJavaStreamChunk ? nCount : kMaxJavaStreamChunk);
    jbyteArray array = pEnv->NewByteArray(nChunk);
    if (!array) {
        pEnv->ExceptionClear();
        return -1;
    }
    auto const* pBytes = static_cast<const jbyte*>(pData);
    size_t nDone = 0;
    bool ok = true;
    // One array serves all the chunks. With a chunk of 4, 10 bytes go out as 4, 4 and 2, the last
    // using just the front of the array.
    while (ok && nDone < nCount) {
        size_t nLeft = nCount - nDone;
        jint n = static_cast<jint>(nLeft < static_cast<size_t>(nChunk) ? nLeft : static_cast<size_t>(nChunk));
        pEnv->SetByteArrayRegion(array, 0, n, pBytes + nDone);
        if (Cleared(pEnv)) {
            ok = false;
            break;
        }
        pEnv->CallVoidMethod(pContext->jStream, pContext->write, array, jint{0}, n);
        if (Cleared(pEnv)) {
            ok = false;
            break;
        }
        nDone += static_cast<size_t>(n);
    }
    pEnv->DeleteLocalRef(array);
    // The result is the full count or -1. After a failure in a later chunk the earlier ones have
    // already been handed to the Java stream.
    return ok ? static_cast<ptrdiff_t>(nCount) : -1;
}

void __jshRelease(void* pHandle)
{
    auto* pContext = static_cast<TJavaStreamContext*>(pHandle);
    if (!pContext)
        return;
    CGetJniEnvGuard guard(pContext->pVM);
    JNIEnv* pEnv = guard.Env();
    if (!pEnv)
        return;
    // The flag is raised before the context is deleted, because the pointer to it lives inside the
    // context. It lets the native that lent it see that the handle is gone.
    if (pContext->pReleased)
        *pContext->pReleased = true;
    pEnv->DeleteGlobalRef(pContext->jStream);
    delete pContext;
}

} // extern "C"

// ---------------------------------------------------------------------------
// Handler contexts

CJavaContextHandle::~CJavaContextHandle()
{
    // A null VM marks a context that GetContext gave up on after returning its reference itself,
    // so nothing is left to free.
    if (!m_pVM)
        return;
    CGetJniEnvGuard guard(m_pVM);
    if (!guard.Env())
        return;
    // The acquire load pairs with the release store in Cached(), so the entries below n are seen
    // completely written. Method entries hold no class and are skipped.
    int n = m_nCached.load(std::memory_order_acquire);
    for (int i = 0; i < n; i++)
        if (m_cached[i].cls)
            guard.Env()->DeleteGlobalRef(m_cached[i].cls);
    if (m_jHandler)
        guard.Env()->DeleteGlobalRef(m_jHandler);
}

CJavaContextHandle* GetContext(JNIEnv* pEnv, jobject jHandler)
{
    if (!pEnv || !jHandler)
        return nullptr;
    auto* pContext = new CJavaContextHandle;
    pContext->m_jHandler = pEnv->NewGlobalRef(jHandler);
    if (!pContext->m_jHandler || pEnv->GetJavaVM(&pContext->m_pVM) != 0) {
        pEnv->ExceptionClear();
        if (pContext->m_jHandler)
            pEnv->DeleteGlobalRef(pContext->m_jHandler);
        // Both fields are cleared so that the destructor does not delete the same global reference
        // again.
        pContext->m_jHandler = nullptr;
        pContext->m_pVM = nullptr;
        delete pContext;
        return nullptr;
    }
    return pContext;
}

namespace {

struct TTokenEntry {
    const void* pObject;
    int iEvent;
};

std::mutex& TokenMutex()
{
    // A static inside a function is built on first use, and by one thread, so registration does
    // not depend on the order in which other static objects are set up.
    static std::mutex mutex;
    return mutex;
}

std::map<jlong, TTokenEntry>& Tokens()
{
    static std::map<jlong, TTokenEntry> tokens;
    return tokens;
}

} // namespace

void RegisterHandlerToken(CJavaContextHandle* pContext, const void* pObject, int iEvent)
{
    std::lock_guard<std::mutex> lock(TokenMutex());
    // The token is the context's address as a jlong. The object and event are stored with it so
    // that a removal can prove it means this registration.
    Tokens()[static_cast<jlong>(reinterpret_cast<intptr_t>(pContext))] = TTokenEntry{pObject, iEvent};
}

bool LockedRemoveHandlerToken(jlong hToken, const void* pObject, int iEvent, bool (*pfRemove)(void*, void*),
                              void* pUser)
{
    CJavaContextHandle* pFree = nullptr;
    {
        std::lock_guard<std::mutex> lock(TokenMutex());
        auto it = Tokens().find(hToken);
        // The number is looked up before it is treated as a pointer. One already removed, or
        // registered for another object or event, ends here without being dereferenced.
        if (it == Tokens().end() || it->second.pObject != pObject || it->second.iEvent != iEvent)
            return false;
        auto* pContext = reinterpret_cast<CJavaContextHandle*>(static_cast<intptr_t>(hToken));
        // The callback runs with the mutex held, so check and removal form one step. It must not
        // register or remove a token itself, because std::mutex is not recursive. If it answers
        // false, the entry and context stay, yet the function still returns true: the token was
        // recognised.
        if (pfRemove(pUser, pContext)) {
            Tokens().erase(it);
            pFree = pContext;
        }
    }
    // Deleting the global reference may attach the thread: outside the lock.
    delete pFree;
    return true;
}

// ---------------------------------------------------------------------------
// Events

namespace {

// The first exception a handler (or a conversion for it) threw on this thread.
thread_local jobject t_jKeptException = nullptr;

using TCachedMethod = CJavaContextHandle::TCachedMethod;

bool SameText(const std::string& s, const char* sz)
{
    return std::strcmp(s.c_str(), sz) == 0;
}

// The published entry of the name and key, or null.
const TCachedMethod* FindCached(const CJavaContextHandle& context, const char* szName, const char* szKey)
{
    int n = context.m_nCached.load(std::memory_order_acquire);
    // Comparing addresses first is cheap and hits when the same literal is passed again. The
    // stored pointers identify an entry, so names and keys must be strings whose contents never
    // change, such as literals.
    for (int i = 0; i < n; i++) {
        const TCachedMethod& entry = context.m_cached[i];
        if (entry.szKey == szKey && entry.szName == szName)
            return &entry;
    }
    // Equal literals may have different addresses in different places, so the text decides when no
    // pointer matched.
    for (int i = 0; i < n; i++) {
        const TCachedMethod& entry = context.m_cached[i];
        if (SameText(entry.sKey, szKey) && SameText(entry.sName, szName))
            return &entry;
    }
    return nullptr;
}

// The entry of the name and key, looked up by lookup(cls, method) on first use (outside
// the lock: a class loader runs Java code) and published for every later event. A class
// given back is a global reference the entry takes. Null when lookup fails (its exception
// pending) or when the context has no room: then out is the uncached answer.
template <class F>
const TCachedMethod* Cached(JNIEnv* pEnv, CJavaContextHandle& context, const char* szName, const char* szKey,
                            TCachedMethod& out, F&& lookup)
{
    if (const TCachedMethod* p = FindCached(context, szName, szKey))
        return p;
    out = TCachedMethod{};
    if (!lookup(out.cls, out.method))
        return nullptr;
    // The lookup ran unlocked, so two threads may have done it at once. Searching again under the
    // lock keeps one entry for a name and key.
    std::lock_guard<std::mutex> lock(context.m_cacheMutex);
    if (const TCachedMethod* p = FindCached(context, szName, szKey)) {
        // Another thread published it first.
        if (out.cls)
            pEnv->DeleteGlobalRef(out.cls);
        out.cls = nullptr;
        return p;
    }
    int n = context.m_nCached.load(std::memory_order_relaxed);
    // With the table full, out keeps its class reference and the caller has to use it and then
    // delete it.
    if (n == CJavaContextHandle::kCachedMethods)
        return nullptr;
    TCachedMethod& entry = context.m_cached[n];
    entry.sName = szName;
    entry.sKey = szKey;
    entry.szName = szName;
    entry.szKey = szKey;
    entry.cls = out.cls;
    entry.method = out.method;
    out.cls = nullptr;
    // The count goes up last, with release order, so a reader without the lock never meets a
    // half-filled entry. Published entries are not changed afterwards, which is why pointers to
    // them can be handed out.
    context.m_nCached.store(n + 1, std::memory_order_release);
    return &entry;
}

// A class and one of its static methods, the class as a global reference.
bool LookupStatic(JNIEnv* pEnv, jobject jHandler, const char* szDescriptor, const char* szMethod, const char* szArgs,
                  jclass& cls, jmethodID& method)
{
    jclass local = FindClassByDescriptor(pEnv, szDescriptor, jHandler);
    if (!local)
        return false;
    std::string signature = std::string(szArgs) + szDescriptor;
    method = pEnv->GetStaticMethodID(local, szMethod, signature.c_str());
    if (!method)
        return false;
    // A local reference would die with the event's frame, while the cached class must serve later
    // events and other threads.
    cls = static_cast<jclass>(pEnv->NewGlobalRef(local));
    pEnv->DeleteLocalRef(local);
    return cls != nullptr;
}

// A static factory of the value class for one event: through the registration's cache.
jobject CallStaticFactory(JNIEnv* pEnv, CJavaContextHandle& context, const char* szDescriptor, const char* szMethod,
                          const char* szArgs, jvalue argument)
{
    TCachedMethod uncached;
    const TCachedMethod* p = Cached(pEnv, context, szMethod, szDescriptor, uncached, [&](jclass& cls, jmethodID& m) {
        return LookupStatic(pEnv, context.m_jHandler, szDescriptor, szMethod, szArgs, cls, m);
    });
    // A null p covers both a failed lookup and a full cache. In the second case uncached holds a
    // usable pair, called once and given back below.
    jclass cls = p ? p->cls : uncached.cls;
    jmethodID method = p ? p->method : uncached.method;
    // Null when the lookup failed (its exception pending); a factory that throws gives null
    // too, which the adapter's Converted() looks at.
    jobject result = cls && method ? pEnv->CallStaticObjectMethodA(cls, method, &argument) : nullptr;
    if (uncached.cls)
        pEnv->DeleteGlobalRef(uncached.cls);  // allowed with an exception pending
    return result;
}

} // namespace

CJavaEvent::CJavaEvent(CJavaContextHandle* pContext, const char* szMethod, const char* szSignature)
    : m_pContext(pContext), m_guard(pContext ? pContext->m_pVM : nullptr)
{
    // A null context gives the guard a null VM and so no environment. This test therefore has to
    // come before the context is dereferenced.
    JNIEnv* pEnv = m_guard.Env();
    if (!pEnv || !pContext->m_jHandler)
        return;
    // What an exception pending on entry would hide: kept first.
    KeepPending();
    // Each event's local references go with its frame, however many events an operation has.
    if (pEnv->PushLocalFrame(16) != 0) {
        pEnv->ExceptionClear();
        return;
    }
    m_bFrame = true;
    // The previous handler is saved because a handler may cause another event on the same thread;
    // the destructor puts it back for the outer one.
    m_jPreviousHandler = t_jEventHandler;
    t_jEventHandler = pContext->m_jHandler;
    TCachedMethod uncached;
    const TCachedMethod* p =
        Cached(pEnv, *pContext, szMethod, szSignature, uncached, [&](jclass&, jmethodID& method) {
            // The class reference is left to the local frame. The cached entry stores no class,
            // since the context's reference to the handler keeps the method ID valid.
            jclass cls = pEnv->GetObjectClass(pContext->m_jHandler);
            method = cls ? pEnv->GetMethodID(cls, szMethod, szSignature) : nullptr;
            return method != nullptr;
        });
    m_method = p ? p->method : uncached.method;
    if (!m_method)
        pEnv->ExceptionClear();  // a handler without the method is not called, and no error
}

jobject CJavaEvent::MakeEnum(int iValue, const char* szDescriptor)
{
    // This does the work of MakeJEnum, but through the context's cache, so the class and method
    // are looked up once per registration while there is room.
    jvalue argument;
    argument.i = static_cast<jint>(iValue);
    return CallStaticFactory(m_guard.Env(), *m_pContext, szDescriptor, "fromValue", "(I)", argument);
}

jobject CJavaEvent::MakeNativeObject(jlong hHandle, const char* szDescriptor)
{
    if (hHandle == 0)
        return nullptr;
    jvalue argument;
    argument.j = hHandle;
    return CallStaticFactory(m_guard.Env(), *m_pContext, szDescriptor, "createDynamicObject", "(J)", argument);
}

CJavaEvent::~CJavaEvent()
{
    JNIEnv* pEnv = m_guard.Env();
    if (!pEnv)
        return;
    // Called() has already collected the exception when m_bChecked is set. Otherwise an early exit
    // may have left one pending, and it has to be kept before the frame is popped.
    if (!m_bChecked)
        KeepPending();
    if (m_bFrame) {
        t_jEventHandler = m_jPreviousHandler;
        pEnv->PopLocalFrame(nullptr);
    }
    // No Java caller on a thread attached for this event will ever see the exception.
    if (m_guard.Attached())
        DiscardHandlerException(pEnv);
}

void CJavaEvent::KeepPending()
{
    JNIEnv* pEnv = m_guard.Env();
    if (!pEnv->ExceptionCheck())
        return;
    // The exception is fetched and then cleared before NewGlobalRef, which is not among the calls
    // JNI allows while one is pending.
    jthrowable thrown = pEnv->ExceptionOccurred();
    pEnv->ExceptionClear();
    // The first exception wins and later ones are dropped. The global reference lets it outlive
    // the event's frame until it is rethrown or discarded.
    if (!t_jKeptException && thrown)
        t_jKeptException = pEnv->NewGlobalRef(thrown);
    if (thrown)
        pEnv->DeleteLocalRef(thrown);
}

bool CJavaEvent::Converted()
{
    // A false answer means that making an argument threw. The exception is already stored, so the
    // thread is clear for further JNI calls.
    if (!m_guard.Env()->ExceptionCheck())
        return true;
    KeepPending();
    return false;
}

void CJavaEvent::Called()
{
    KeepPending();
    m_bChecked = true;
}

bool RethrowHandlerException(JNIEnv* pEnv)
{
    jobject kept = t_jKeptException;
    if (!kept || !pEnv)
        return false;
    // The slot is emptied before the throw, so the exception is delivered once and the next
    // operation on this thread starts without it.
    t_jKeptException = nullptr;
    // The local reference is made before the global one is deleted, as nothing else may be holding
    // the exception object.
    jthrowable local = static_cast<jthrowable>(pEnv->NewLocalRef(kept));
    pEnv->DeleteGlobalRef(kept);
    if (!local)
        return false;
    pEnv->Throw(local);
    return true;
}

void DiscardHandlerException(JNIEnv* pEnv)
{
    // Without an environment the reference cannot be deleted, but the slot is still cleared.
    if (t_jKeptException && pEnv)
        pEnv->DeleteGlobalRef(t_jKeptException);
    t_jKeptException = nullptr;
}

} // namespace Java
} // namespace RUV
