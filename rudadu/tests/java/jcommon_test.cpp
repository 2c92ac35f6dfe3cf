// The JNI support of the natives in a VM of the test process: text, boxed values, dates,
// enums and objects with the exceptions their Java factories throw, geometry values,
// streams as descriptors (answers, chunking of large counts, foreign threads, release),
// the registry of handler tokens and the delivery of events with their kept exception.
#include <rudadu/java/jcommon.h>

#include "jvm_harness.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace RUV::Java;

VORLEX_JVM_SANITIZER_DEFAULTS

namespace {

struct TDate {
    short iYear, iMonth, iDay, iHour, iMinute, iSecond, iTZSign, iTZHour, iTZMinute;
};

struct TDescriptor {
    int64_t (*pfGetLength)(void*);
    int (*pfSeek)(void*, int64_t);
    int64_t (*pfTell)(void*);
    ptrdiff_t (*pfRead)(void*, void*, size_t);
    ptrdiff_t (*pfWrite)(void*, const void*, size_t);
    void (*pfRelease)(void*);
    void* pHandle;
};

class Jni : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = jvm_harness::Env(VORLEX_JAVA_CLASSPATH);
        ASSERT_NE(env, nullptr) << "no Java VM";
        jvm_harness::TakeOutput();
        ASSERT_EQ(env->PushLocalFrame(64), 0);
    }
    void TearDown() override
    {
        if (!env)
            return;
        EXPECT_FALSE(env->ExceptionCheck()) << "an exception left pending";
        env->ExceptionClear();
        env->PopLocalFrame(nullptr);
        std::string out = jvm_harness::TakeOutput();
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
        EXPECT_EQ(out.find("FATAL"), std::string::npos) << out;
    }

    // The test's own calls check for exceptions as the library's do (-Xcheck:jni insists).
    template <class T>
    T Chk(T v)
    {
        EXPECT_FALSE(env->ExceptionCheck());
        return v;
    }

    jobject New(const char* szClass, const char* szSignature, ...)
    {
        jclass cls = env->FindClass(szClass);
        EXPECT_NE(cls, nullptr) << szClass;
        jmethodID init = env->GetMethodID(cls, "<init>", szSignature);
        va_list args;
        va_start(args, szSignature);
        jobject o = env->NewObjectV(cls, init, args);
        va_end(args);
        return Chk(o);
    }
    jlong LongField(jobject o, const char* szName)
    {
        return env->GetLongField(o, env->GetFieldID(env->GetObjectClass(o), szName, "J"));
    }
    void SetIntField(jobject o, const char* szName, jint v)
    {
        env->SetIntField(o, env->GetFieldID(env->GetObjectClass(o), szName, "I"), v);
    }
    void SetLongField(jobject o, const char* szName, jlong v)
    {
        env->SetLongField(o, env->GetFieldID(env->GetObjectClass(o), szName, "J"), v);
    }
    void SetBoolField(jobject o, const char* szName, bool v)
    {
        env->SetBooleanField(o, env->GetFieldID(env->GetObjectClass(o), szName, "Z"), v);
    }
    jint IntField(jobject o, const char* szName)
    {
        return env->GetIntField(o, env->GetFieldID(env->GetObjectClass(o), szName, "I"));
    }
    std::string CallString(jobject o, const char* szMethod)
    {
        jmethodID m = env->GetMethodID(env->GetObjectClass(o), szMethod, "()Ljava/lang/String;");
        auto s = Chk(static_cast<jstring>(env->CallObjectMethod(o, m)));
        const char* sz = env->GetStringUTFChars(s, nullptr);
        std::string r(sz);
        env->ReleaseStringUTFChars(s, sz);
        return r;
    }
    // The pending exception's class name and message, cleared.
    std::string TakeException()
    {
        jthrowable t = env->ExceptionOccurred();
        if (!t)
            return "";
        env->ExceptionClear();
        jclass cls = env->GetObjectClass(t);
        jmethodID getName = env->GetMethodID(env->FindClass("java/lang/Class"), "getName", "()Ljava/lang/String;");
        auto name = Chk(static_cast<jstring>(env->CallObjectMethod(cls, getName)));
        const char* sz = env->GetStringUTFChars(name, nullptr);
        std::string r(sz);
        env->ReleaseStringUTFChars(name, sz);
        jmethodID getMessage = env->GetMethodID(cls, "getMessage", "()Ljava/lang/String;");
        auto msg = Chk(static_cast<jstring>(env->CallObjectMethod(t, getMessage)));
        if (msg) {
            sz = env->GetStringUTFChars(msg, nullptr);
            r += std::string(": ") + sz;
            env->ReleaseStringUTFChars(msg, sz);
        }
        return r;
    }

    JNIEnv* env = nullptr;
};

TEST_F(Jni, TextBothWays)
{
    EXPECT_EQ(MakeJStringW(env, nullptr), nullptr);
    const unsigned short szEmpty[] = {0};
    jstring empty = MakeJStringW(env, szEmpty);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(env->GetStringLength(empty), 0);
    const unsigned short szText[] = {'a', 0x20AC, 'b', 0};
    jstring text = MakeJStringW(env, szText);
    EXPECT_EQ(env->GetStringLength(text), 3);
    {
        CJStringParamGuard guard(env, text);
        ASSERT_NE(guard.Get(), nullptr);
        EXPECT_EQ(std::memcmp(guard.Get(), szText, sizeof szText), 0);
    }
    {
        CJStringParamGuard guard(env, nullptr);
        EXPECT_EQ(guard.Get(), nullptr);
    }
    // A zero unit inside: the C side sees the text up to it.
    const jchar withZero[] = {'x', 0, 'y'};
    jstring cut = env->NewString(withZero, 3);
    CJStringParamGuard guard(env, cut);
    EXPECT_EQ(guard.Get()[0], 'x');
    EXPECT_EQ(guard.Get()[1], 0);
    // Text out: 4 units in the frame, longer texts on the heap; empty is "", failure null.
    std::vector<unsigned short> longText(1000, 'q');
    longText.push_back(0);
    auto getter = [&](const std::vector<unsigned short>& t) {
        return [&t](unsigned short* b, size_t n) -> size_t {
            if (!b)
                return t.size();
            if (n < t.size())
                return 0;
            std::memcpy(b, t.data(), t.size() * 2);
            return t.size();
        };
    };
    jstring out = MakeJStringFromGetter<4>(env, getter(longText));
    EXPECT_EQ(env->GetStringLength(out), 1000);
    std::vector<unsigned short> one{0};
    jstring none = MakeJStringFromGetter<4>(env, getter(one));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(env->GetStringLength(none), 0);
    EXPECT_EQ(MakeJStringFromGetter<4>(env, [](unsigned short*, size_t) -> size_t { return 0; }), nullptr);
    // The text changed between the two calls: null.
    int calls = 0;
    EXPECT_EQ(MakeJStringFromGetter<4>(env, [&](unsigned short*, size_t) -> size_t { return ++calls == 1 ? 9 : 0; }),
              nullptr);
}

TEST_F(Jni, OptionalValues)
{
    EXPECT_EQ(MakeJPrimitiveTypeInteger(env, nullptr), nullptr);
    EXPECT_EQ(MakeJPrimitiveTypeDouble(env, nullptr), nullptr);
    int i = -42;
    double d = 2.5;
    jobject boxedInt = MakeJPrimitiveTypeInteger(env, &i);
    jobject boxedDouble = MakeJPrimitiveTypeDouble(env, &d);
    ASSERT_NE(boxedInt, nullptr);
    ASSERT_NE(boxedDouble, nullptr);
    EXPECT_TRUE(env->IsInstanceOf(boxedInt, env->FindClass("java/lang/Integer")));
    EXPECT_TRUE(env->IsInstanceOf(boxedDouble, env->FindClass("java/lang/Double")));
    int iBack = 7;
    const int* pInt = &iBack;
    MakeCPrimitiveTypeInteger(env, nullptr, iBack, pInt);
    EXPECT_EQ(pInt, nullptr);
    EXPECT_EQ(iBack, 0);
    MakeCPrimitiveTypeInteger(env, boxedInt, iBack, pInt);
    ASSERT_EQ(pInt, &iBack);
    EXPECT_EQ(iBack, -42);
    double dBack = 1;
    const double* pDouble = nullptr;
    MakeCPrimitiveTypeDouble(env, boxedDouble, dBack, pDouble);
    ASSERT_EQ(pDouble, &dBack);
    EXPECT_EQ(dBack, 2.5);
    MakeCPrimitiveTypeDouble(env, nullptr, dBack, pDouble);
    EXPECT_EQ(pDouble, nullptr);
}

TEST_F(Jni, DatesOutAndIn)
{
    struct {
        TDate date;
        int offsetSeconds;
    } const cases[] = {
        {{2024, 1, 2, 3, 4, 5, 1, 5, 30}, 19800},
        {{2024, 1, 2, 3, 4, 5, -1, 2, 0}, -7200},
        {{2024, 1, 2, 3, 4, 5, 0, 0, 0}, 0},
    };
    jclass odt = env->FindClass("java/time/OffsetDateTime");
    jmethodID getOffset = env->GetMethodID(odt, "getOffset", "()Ljava/time/ZoneOffset;");
    jmethodID getNano = env->GetMethodID(odt, "getNano", "()I");
    jmethodID total = env->GetMethodID(env->FindClass("java/time/ZoneOffset"), "getTotalSeconds", "()I");
    for (auto const& c : cases) {
        jobject o = MakeJOffsetDateTime(env, &c.date);
        ASSERT_NE(o, nullptr);
        jobject offset = Chk(env->CallObjectMethod(o, getOffset));
        EXPECT_EQ(Chk(env->CallIntMethod(offset, total)), c.offsetSeconds);
        EXPECT_EQ(Chk(env->CallIntMethod(o, getNano)), 0);
    }
    EXPECT_EQ(MakeJOffsetDateTime<TDate>(env, nullptr), nullptr);
    // 19 hours: ofHoursMinutes refuses it; null at once with its exception pending.
    TDate far{2024, 1, 2, 3, 4, 5, 1, 19, 0};
    EXPECT_EQ(MakeJOffsetDateTime(env, &far), nullptr);
    EXPECT_EQ(TakeException().rfind("java.time.DateTimeException", 0), 0u);
    // A month OffsetDateTime.of refuses.
    TDate month{2024, 13, 2, 3, 4, 5, 1, 0, 0};
    EXPECT_EQ(MakeJOffsetDateTime(env, &month), nullptr);
    EXPECT_NE(TakeException(), "");

    struct {
        int offset;
        short sign, hours, minutes;
    } const in[] = {{0, 1, 0, 0}, {-3600, -1, 1, 0}, {19800, 1, 5, 30}, {45, 1, 0, 0}, {-45, -1, 0, 0},
                    {-5430, -1, 1, 30}};
    for (auto const& c : in) {
        TDate d{};
        FillCDate(d, 70000, 2, 3, 4, 5, 6, c.offset);
        EXPECT_EQ(d.iTZSign, c.sign) << c.offset;
        EXPECT_EQ(d.iTZHour, c.hours) << c.offset;
        EXPECT_EQ(d.iTZMinute, c.minutes) << c.offset;
        EXPECT_EQ(d.iYear, static_cast<short>(70000));
        EXPECT_EQ(d.iSecond, 6);
    }
}

TEST_F(Jni, EnumsAndObjectsByDescriptor)
{
    jobject e = MakeJEnum(env, 2, "Lcom/vorlex/sign/WarningCategory;");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(CallString(e, "name"), "SIGNED_DOC_ENCRYPTION_UNCHANGED");
    // An unknown value: fromValue throws; null with the exception pending.
    EXPECT_EQ(MakeJEnum(env, 99, "Lcom/vorlex/sign/WarningCategory;"), nullptr);
    EXPECT_EQ(TakeException(), "java.lang.IllegalArgumentException: Unknown value for WarningCategory: 99");
    // A class that is not there.
    EXPECT_EQ(MakeJEnum(env, 1, "Lcom/vorlex/NoSuchEnum;"), nullptr);
    EXPECT_EQ(TakeException().rfind("java.lang.NoClassDefFoundError", 0), 0u);

    EXPECT_EQ(MakeJNativeObject(env, 0, "Lcom/vorlex/testing/JniHelpers$Wrapped;"), nullptr);
    jobject w = MakeJNativeObject(env, 0x123456789LL, "Lcom/vorlex/testing/JniHelpers$Wrapped;");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(LongField(w, "handle"), 0x123456789LL);
    EXPECT_EQ(MakeJNativeObject(env, 13, "Lcom/vorlex/testing/JniHelpers$Wrapped;"), nullptr);
    EXPECT_EQ(TakeException(), "java.lang.IllegalArgumentException: unlucky");
}

TEST_F(Jni, GeometryValues)
{
    jobject r = MakeJGeometry4(env, "Lcom/vorlex/geometry/units/Rectangle;", 1, 2, 3, 4);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(CallString(r, "toString"), "Rectangle[x=1.0, y=2.0, width=3.0, height=4.0]");
    jobject s = MakeJGeometryInt2(env, "Lcom/vorlex/geometry/integer/Size;", 640, 480);
    EXPECT_EQ(CallString(s, "toString"), "Size[width=640, height=480]");
    jobject res = MakeJGeometry2(env, "Lcom/vorlex/geometry/units/Resolution;", 300, 150);
    EXPECT_EQ(CallString(res, "toString"), "Resolution[xDpi=300.0, yDpi=150.0]");
    jobject m = MakeJGeometry4(env, "Lcom/vorlex/geometry/units/Margin;", 1, 2, 3, 4);
    EXPECT_NE(m, nullptr);
    // A class without that constructor: null, NoSuchMethodError pending.
    EXPECT_EQ(MakeJGeometry2(env, "Lcom/vorlex/geometry/units/Rectangle;", 1, 2), nullptr);
    EXPECT_EQ(TakeException().rfind("java.lang.NoSuchMethodError", 0), 0u);
}

TEST_F(Jni, UnsupportedInsertion)
{
    ThrowUnsupportedOperation(env);
    EXPECT_EQ(TakeException(), "java.lang.UnsupportedOperationException");
}

// Byte arrays out by the two-call protocol: -1 is failure, 0 an empty array, and a size no
// Java array holds is refused before it reaches NewByteArray as a wrapped jsize.
TEST_F(Jni, ByteArraysFromGetters)
{
    struct SCase {
        size_t nSize;      // what the size query answers
        size_t nSecond;    // what the copy answers
        int nLength;       // the array's length, -1 for null
        bool bTooLarge;
    };
    const size_t kFailed = static_cast<size_t>(-1);
    const SCase cases[] = {
        {3, 3, 3, false},
        {0, 0, 0, false},
        {kFailed, 0, -1, false},
        {5, kFailed, -1, false},
        {size_t{1} << 31, 0, -1, true},            // 2^31: one past the largest jsize
        {(size_t{1} << 32) + 7, 0, -1, true},      // would wrap to 7
        {kFailed - 1, 0, -1, true},
    };
    for (const SCase& c : cases) {
        int nCalls = 0, nTooLarge = 0;
        jbyteArray a = MakeJByteArrayFromGetter(
            env,
            [&](unsigned char* pBuffer, size_t nBuffer) {
                if (nCalls++ == 0) {
                    EXPECT_EQ(pBuffer, nullptr);
                    return c.nSize;
                }
                EXPECT_NE(pBuffer, nullptr);
                EXPECT_EQ(nBuffer, c.nSize);
                for (size_t i = 0; i < nBuffer; ++i)
                    pBuffer[i] = static_cast<unsigned char>(0xA0 + i);
                return c.nSecond;
            },
            [&] { ++nTooLarge; });
        EXPECT_EQ(nTooLarge, c.bTooLarge ? 1 : 0) << c.nSize;
        EXPECT_EQ(nCalls, c.bTooLarge || c.nSize == kFailed ? 1 : 2) << c.nSize;
        if (c.nLength < 0) {
            EXPECT_EQ(a, nullptr) << c.nSize;
            continue;
        }
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(env->GetArrayLength(a), c.nLength);
        if (c.nLength > 0) {
            jbyte bytes[3];
            env->GetByteArrayRegion(a, 0, 3, bytes);
            EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 0xA2);
        }
        env->DeleteLocalRef(a);
    }
    EXPECT_FALSE(env->ExceptionCheck());
}

// A byte array argument: null gives a null pointer and 0; elements are given back in mode 0.
TEST_F(Jni, ByteArrayParameters)
{
    {
        CJByteArrayParam none(env, nullptr);
        EXPECT_EQ(none.Data(), nullptr);
        EXPECT_EQ(none.Size(), 0u);
    }
    jbyteArray empty = env->NewByteArray(0);
    {
        CJByteArrayParam p(env, empty);
        EXPECT_EQ(p.Size(), 0u);
    }
    jbyteArray a = env->NewByteArray(4);
    const jbyte bytes[4] = {1, 2, 3, 4};
    env->SetByteArrayRegion(a, 0, 4, bytes);
    {
        CJByteArrayParam p(env, a);
        ASSERT_EQ(p.Size(), 4u);
        EXPECT_EQ(p.Data()[3], 4);
        // What the C side writes reaches the Java array when the parameter is given back.
        const_cast<unsigned char*>(p.Data())[0] = 9;
    }
    jbyte back[4];
    env->GetByteArrayRegion(a, 0, 4, back);
    EXPECT_EQ(back[0], 9);
    env->DeleteLocalRef(a);
    env->DeleteLocalRef(empty);
    EXPECT_FALSE(env->ExceptionCheck());
}

// ---------------------------------------------------------------------------
// Streams

class JniStream : public Jni {
protected:
    jobject Stream(long long length)
    {
        return New("com/vorlex/testing/JniHelpers$ScriptedStream", "(J)V", static_cast<jlong>(length));
    }
    TDescriptor Bind(jobject stream)
    {
        TDescriptor d{};
        EXPECT_TRUE(FillStreamDescriptor(env, stream, &d));
        return d;
    }
};

TEST_F(JniStream, BindingNeedsAllFiveMethods)
{
    TDescriptor d{};
    EXPECT_FALSE(FillStreamDescriptor(env, nullptr, &d));
    EXPECT_FALSE(FillStreamDescriptor<TDescriptor>(env, Stream(1), nullptr));
    EXPECT_FALSE(FillStreamDescriptor<TDescriptor>(nullptr, Stream(1), &d));
    EXPECT_FALSE(FillStreamDescriptor(env, New("com/vorlex/testing/JniHelpers$NoWrite", "()V"), &d));
    EXPECT_FALSE(env->ExceptionCheck()) << "the missing method's exception is cleared";
    EXPECT_EQ(d.pHandle, nullptr) << "the descriptor is left untouched";
    TDescriptor ok = Bind(Stream(10));
    EXPECT_EQ(ok.pfRead, &__jshRead);
    EXPECT_EQ(ok.pfRelease, &__jshRelease);
    ok.pfRelease(ok.pHandle);
}

TEST_F(JniStream, ReadAnswers)
{
    struct {
        int mode;
        ptrdiff_t expected;
    } const cases[] = {{1, 0}, {2, 0}, {3, -1}, {4, -1}, {5, -1}};
    for (auto const& c : cases) {
        jobject s = Stream(100);
        SetIntField(s, "readMode", c.mode);
        TDescriptor d = Bind(s);
        char buf[16];
        EXPECT_EQ(d.pfRead(d.pHandle, buf, sizeof buf), c.expected) << "mode " << c.mode;
        EXPECT_FALSE(env->ExceptionCheck());
        d.pfRelease(d.pHandle);
    }
    jobject s = Stream(10);
    TDescriptor d = Bind(s);
    char buf[16] = {};
    EXPECT_EQ(d.pfRead(d.pHandle, buf, 4), 4);
    EXPECT_EQ(buf[0], 7);
    EXPECT_EQ(d.pfTell(d.pHandle), 4);
    EXPECT_EQ(d.pfSeek(d.pHandle, 8), 1);
    EXPECT_EQ(d.pfRead(d.pHandle, buf, 16), 2);
    EXPECT_EQ(d.pfRead(d.pHandle, buf, 16), 0);
    EXPECT_EQ(d.pfSeek(d.pHandle, 11), 0);
    EXPECT_EQ(d.pfGetLength(d.pHandle), 10);
    SetBoolField(s, "lengthThrows", true);
    EXPECT_EQ(d.pfGetLength(d.pHandle), -1);
    EXPECT_FALSE(env->ExceptionCheck());
    d.pfRelease(d.pHandle);
}

// Counts beyond a Java int: reads come back short, writes go in pieces of at most 2^20.
TEST_F(JniStream, ThreeGigabyteCounts)
{
    size_t const n = size_t{3} << 30;
    void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    jobject s = Stream(static_cast<long long>(n));
    TDescriptor d = Bind(s);
    ptrdiff_t got = d.pfRead(d.pHandle, p, n);
    EXPECT_EQ(got, static_cast<ptrdiff_t>(kMaxJavaStreamChunk));
    EXPECT_EQ(LongField(s, "largestAsk"), static_cast<jlong>(kMaxJavaStreamChunk));
    SetLongField(s, "largestAsk", 0);
    EXPECT_EQ(d.pfWrite(d.pHandle, p, n), static_cast<ptrdiff_t>(n));
    EXPECT_EQ(LongField(s, "written"), static_cast<jlong>(n));
    EXPECT_EQ(LongField(s, "largestAsk"), static_cast<jlong>(kMaxJavaStreamChunk));
    // A write that fails part of the way is a failure, not a count.
    SetLongField(s, "failWriteAfter", LongField(s, "written") + 5 * static_cast<jlong>(kMaxJavaStreamChunk));
    EXPECT_EQ(d.pfWrite(d.pHandle, p, n), -1);
    EXPECT_FALSE(env->ExceptionCheck());
    d.pfRelease(d.pHandle);
    munmap(p, n);
}

TEST_F(JniStream, ForeignThreadsAttachPerCallAndRelease)
{
    jobject s = Stream(100);
    jweak weak = env->NewWeakGlobalRef(s);
    TDescriptor d = Bind(s);
    ptrdiff_t got = 0;
    int64_t length = 0;
    std::thread t([&] {
        char buf[8];
        got = d.pfRead(d.pHandle, buf, sizeof buf);
        length = d.pfGetLength(d.pHandle);
        // The VM does not know this thread between calls.
        JNIEnv* pEnv = nullptr;
        EXPECT_EQ(jvm_harness::TheVM()->GetEnv(reinterpret_cast<void**>(&pEnv), JNI_VERSION_1_4), JNI_EDETACHED);
        d.pfRelease(d.pHandle);
    });
    t.join();
    EXPECT_EQ(got, 8);
    EXPECT_EQ(length, 100);
    env->DeleteLocalRef(s);
    jclass system = env->FindClass("java/lang/System");
    jmethodID gc = env->GetStaticMethodID(system, "gc", "()V");
    for (int i = 0; i < 50 && !env->IsSameObject(weak, nullptr); i++)
        Chk((env->CallStaticVoidMethod(system, gc), 0));
    EXPECT_TRUE(env->IsSameObject(weak, nullptr)) << "released on the foreign thread, the stream is free";
    env->DeleteWeakGlobalRef(weak);
}

// A native's stream argument: released by the native after a failed call that did not
// release it, left to the C side after a success.
TEST_F(JniStream, StreamParamReleasesWhatAFailedCallKept)
{
    jobject s = Stream(10);
    jweak weak = env->NewWeakGlobalRef(s);
    {
        CJStreamParam<TDescriptor> param(env, s);
        ASSERT_NE(param.Get(), nullptr);
        param.Done(false);
    }
    {
        CJStreamParam<TDescriptor> none(env, nullptr);
        EXPECT_EQ(none.Get(), nullptr);
    }
    // Released by the C side during the call: nothing more to do.
    {
        CJStreamParam<TDescriptor> param(env, s);
        TDescriptor* p = param.Get();
        p->pfRelease(p->pHandle);
        param.Done(false);
    }
    // Kept by the C side after success: released later, with the native's frame gone.
    TDescriptor kept{};
    {
        CJStreamParam<TDescriptor> param(env, s);
        kept = *param.Get();
        param.Done(true);
    }
    kept.pfRelease(kept.pHandle);
    env->DeleteLocalRef(s);
    jclass system = env->FindClass("java/lang/System");
    jmethodID gc = env->GetStaticMethodID(system, "gc", "()V");
    for (int i = 0; i < 50 && !env->IsSameObject(weak, nullptr); i++)
        Chk((env->CallStaticVoidMethod(system, gc), 0));
    EXPECT_TRUE(env->IsSameObject(weak, nullptr));
    env->DeleteWeakGlobalRef(weak);
}

// ---------------------------------------------------------------------------
// Handler contexts, tokens and events

TEST_F(Jni, ContextsAndTheTokenRegistry)
{
    EXPECT_EQ(GetContext(env, nullptr), nullptr);
    EXPECT_EQ(GetContext(nullptr, New("java/lang/Object", "()V")), nullptr);
    CJavaContextHandle* a = GetContext(env, New("java/lang/Object", "()V"));
    ASSERT_NE(a, nullptr);
    int objectA = 0, objectB = 0;
    RegisterHandlerToken(a, &objectA, 2);
    auto token = static_cast<jlong>(reinterpret_cast<intptr_t>(a));
    int calls = 0;
    auto removeGone = [&](CJavaContextHandle* p) {
        EXPECT_EQ(p, a);
        ++calls;
        return true;
    };
    auto removeKept = [&](CJavaContextHandle*) {
        ++calls;
        return false;
    };
    // Another object, another event, any number: not live, remove not called.
    EXPECT_FALSE(WithLiveHandlerToken(token, &objectB, 2, removeGone));
    EXPECT_FALSE(WithLiveHandlerToken(token, &objectA, 3, removeGone));
    EXPECT_FALSE(WithLiveHandlerToken(12345, &objectA, 2, removeGone));
    EXPECT_EQ(calls, 0);
    // Remove says the registration stays (an invalid object): the token stays live.
    EXPECT_TRUE(WithLiveHandlerToken(token, &objectA, 2, removeKept));
    EXPECT_TRUE(WithLiveHandlerToken(token, &objectA, 2, removeGone));
    EXPECT_EQ(calls, 2);
    // Gone and freed: stale.
    EXPECT_FALSE(WithLiveHandlerToken(token, &objectA, 2, removeGone));
    EXPECT_EQ(calls, 2);
}

class JniEvent : public Jni {
protected:
    // One event of the test handler's "event" method, as an adapter delivers it: the enum
    // through the registration's cache, or (bCached false) through MakeJEnum.
    static void Deliver(CJavaContextHandle* pContext, int iCategory, bool bCached = false)
    {
        CJavaEvent event(pContext, "event", "(Ljava/lang/String;Lcom/vorlex/sign/WarningCategory;)V");
        if (!event.Ready())
            return;
        JNIEnv* pEnv = event.Env();
        const unsigned short szText[] = {'w', 0};
        jstring jText = MakeJStringW(pEnv, szText);
        if (!event.Converted())
            return;
        jobject jCategory = bCached ? event.MakeEnum(iCategory, "Lcom/vorlex/sign/WarningCategory;")
                                    : MakeJEnum(pEnv, iCategory, "Lcom/vorlex/sign/WarningCategory;");
        if (!event.Converted())
            return;
        pEnv->CallVoidMethod(event.Handler(), event.Method(), jText, jCategory);
        event.Called();
    }

    // The value of the handler's last enum, -1 for null.
    jint LastEnumValue(jobject h)
    {
        jobject e = env->GetObjectField(h, env->GetFieldID(env->GetObjectClass(h), "lastEnum", "Ljava/lang/Object;"));
        if (!e)
            return -1;
        jmethodID getValue = env->GetMethodID(env->GetObjectClass(e), "getValue", "()I");
        return Chk(env->CallIntMethod(e, getValue));
    }
};

// The handler's method and the enum's class and fromValue are looked up on the first event
// and kept for the registration; later events, failing conversions included, use them.
TEST_F(JniEvent, LookupsAreKeptForTheRegistration)
{
    jobject h = New("com/vorlex/testing/JniHelpers$CountingHandler", "()V");
    CJavaContextHandle* p = GetContext(env, h);
    EXPECT_EQ(p->m_nCached.load(), 0);
    Deliver(p, 2, true);
    EXPECT_EQ(IntField(h, "count"), 1);
    EXPECT_EQ(LastEnumValue(h), 2);
    ASSERT_EQ(p->m_nCached.load(), 2) << "the handler's method and fromValue";
    EXPECT_EQ(p->m_cached[0].cls, nullptr);
    EXPECT_EQ(p->m_cached[0].sName, "event");
    EXPECT_EQ(p->m_cached[1].sName, "fromValue");
    EXPECT_EQ(p->m_cached[1].sKey, "Lcom/vorlex/sign/WarningCategory;");
    EXPECT_EQ(env->GetObjectRefType(p->m_cached[1].cls), JNIGlobalRefType);
    for (int i = 0; i < 1000; i++)
        Deliver(p, 1 + i % 3, true);
    EXPECT_EQ(IntField(h, "count"), 1001);
    EXPECT_EQ(LastEnumValue(h), 1 + 999 % 3);
    EXPECT_EQ(p->m_nCached.load(), 2);
    // fromValue refusing a value through the kept method: kept, the handler not called.
    Deliver(p, 77, true);
    EXPECT_EQ(IntField(h, "count"), 1001);
    EXPECT_TRUE(RethrowHandlerException(env));
    EXPECT_EQ(TakeException(), "java.lang.IllegalArgumentException: Unknown value for WarningCategory: 77");
    Deliver(p, 3, true);
    EXPECT_EQ(IntField(h, "count"), 1002);
    EXPECT_EQ(LastEnumValue(h), 3);
    // A handler without the method: nothing kept, nothing called, no error.
    CJavaContextHandle* q = GetContext(env, New("java/lang/Object", "()V"));
    Deliver(q, 1, true);
    EXPECT_EQ(q->m_nCached.load(), 0);
    EXPECT_FALSE(RethrowHandlerException(env));
    delete q;
    delete p;
}

// Factories of classes that do not exist: the lookup's exception is kept, nothing is cached,
// and the registration's other entries stay usable; a native object through its factory.
TEST_F(JniEvent, FailedLookupsAreNotKept)
{
    jobject h = New("com/vorlex/testing/JniHelpers$CountingHandler", "()V");
    CJavaContextHandle* p = GetContext(env, h);
    {
        CJavaEvent event(p, "event", "(Ljava/lang/String;Lcom/vorlex/sign/WarningCategory;)V");
        ASSERT_TRUE(event.Ready());
        EXPECT_EQ(event.MakeEnum(1, "Lcom/vorlex/testing/NoSuchEnum;"), nullptr);
        EXPECT_FALSE(event.Converted());
        EXPECT_EQ(event.MakeEnum(1, "Ljava/lang/String;"), nullptr) << "no fromValue";
        EXPECT_FALSE(event.Converted());
        EXPECT_EQ(event.MakeNativeObject(0, "Lcom/vorlex/testing/JniHelpers$Wrapped;"), nullptr);
        EXPECT_TRUE(event.Converted());
        jobject w = event.MakeNativeObject(0x123456789LL, "Lcom/vorlex/testing/JniHelpers$Wrapped;");
        ASSERT_TRUE(event.Converted());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(LongField(w, "handle"), 0x123456789LL);
        EXPECT_EQ(event.MakeNativeObject(13, "Lcom/vorlex/testing/JniHelpers$Wrapped;"), nullptr);
        EXPECT_FALSE(event.Converted()) << "createDynamicObject threw";
    }
    EXPECT_EQ(p->m_nCached.load(), 2) << "the handler's method and createDynamicObject";
    EXPECT_TRUE(RethrowHandlerException(env));
    EXPECT_NE(TakeException().find("NoSuchEnum"), std::string::npos) << "the first one is kept";
    Deliver(p, 1, true);
    EXPECT_EQ(IntField(h, "count"), 1);
    delete p;
}

// Events of one registration on several threads at once, each attached for its events:
// the lookups are published once, and the context's global references go on any thread.
TEST_F(JniEvent, ConcurrentEventsShareTheKeptLookups)
{
    jobject h = New("com/vorlex/testing/JniHelpers$CountingHandler", "()V");
    CJavaContextHandle* p = GetContext(env, h);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([p] {
            for (int i = 0; i < 50; i++)
                Deliver(p, 1 + i % 3, true);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(p->m_nCached.load(), 2);
    EXPECT_GT(IntField(h, "count"), 0);  // the handler's count is not synchronized
    std::thread release([&] { delete p; });
    release.join();
}

TEST_F(JniEvent, HandlerWithoutTheMethodIsNotCalled)
{
    CJavaContextHandle* p = GetContext(env, New("java/lang/Object", "()V"));
    Deliver(p, 1);
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_FALSE(RethrowHandlerException(env)) << "no error from a missing method";
    delete p;
}

TEST_F(JniEvent, FirstHandlerExceptionIsKeptAndRethrown)
{
    jobject h = New("com/vorlex/testing/JniHelpers$CountingHandler", "()V");
    SetIntField(h, "throwFrom", 2);
    CJavaContextHandle* p = GetContext(env, h);
    for (int i = 0; i < 5; i++)
        Deliver(p, 1);
    EXPECT_EQ(IntField(h, "count"), 5) << "the operation goes on after a handler throws";
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_TRUE(RethrowHandlerException(env));
    EXPECT_EQ(TakeException(), "java.lang.IllegalStateException: handler 2");
    EXPECT_FALSE(RethrowHandlerException(env)) << "the slot is empty once thrown";
    // A conversion that fails (fromValue of an unknown value): kept, the handler not called.
    SetIntField(h, "throwFrom", 1000);
    Deliver(p, 77);
    EXPECT_EQ(IntField(h, "count"), 5);
    EXPECT_TRUE(RethrowHandlerException(env));
    EXPECT_EQ(TakeException(), "java.lang.IllegalArgumentException: Unknown value for WarningCategory: 77");
    // Dropped without throwing.
    SetIntField(h, "throwFrom", 1);
    Deliver(p, 1);
    DiscardHandlerException(env);
    EXPECT_FALSE(RethrowHandlerException(env));
    delete p;
}

TEST_F(JniEvent, EventsOnAForeignThreadFindTheHandlersClasses)
{
    jobject h = New("com/vorlex/testing/JniHelpers$CountingHandler", "()V");
    SetIntField(h, "throwFrom", 1);
    CJavaContextHandle* p = GetContext(env, h);
    std::thread t([&] {
        for (int i = 0; i < 3; i++)
            Deliver(p, 3);
    });
    t.join();
    EXPECT_EQ(IntField(h, "count"), 3);
    // What threw on a thread attached for the event is dropped there: no Java caller sees it.
    EXPECT_FALSE(RethrowHandlerException(env));
    std::thread release([&] { delete p; });
    release.join();
}

// 100,000 events in one native call: each event's references go with its own frame, so
// -Xcheck:jni sees no growth of the local references (the fixture fails on its warning).
TEST_F(JniEvent, HundredThousandEventsKeepTheLocalReferencesConstant)
{
    jobject h = New("com/vorlex/testing/JniHelpers$CountingHandler", "()V");
    CJavaContextHandle* p = GetContext(env, h);
    ASSERT_EQ(env->EnsureLocalCapacity(16), 0);
    for (int i = 0; i < 100000; i++)
        Deliver(p, 1 + i % 3, i % 2 == 0);  // the kept lookups and MakeJEnum in turn
    EXPECT_EQ(IntField(h, "count"), 100000);
    delete p;
}

} // namespace
