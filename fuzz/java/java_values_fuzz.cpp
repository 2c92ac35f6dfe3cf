// The JNI support code and the handler natives in a Java VM of the fuzzing process: the
// input is a program of small operations on text, dates, optional values, Java stream
// answers and handler add and remove sequences with live, stale, foreign and made-up
// tokens; each operation's result is checked against what it must be.
#include <rudadu/java/jcommon.h>

#include "vorlex_sdk.h"
#include "java_fuzz_util.h"

#include "../../testsupport/jvm_harness.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
jlong Java_com_vorlex_sign_Signer_addWarningHandlerNative(JNIEnv*, jclass, jlong, jobject);
jboolean Java_com_vorlex_sign_Signer_removeWarningHandlerNative(JNIEnv*, jclass, jlong, jlong);
jlong Java_com_vorlex_signaturevalidation_Validator_addConstraintHandlerNative(JNIEnv*, jclass, jlong, jobject);
jboolean Java_com_vorlex_signaturevalidation_Validator_removeConstraintHandlerNative(JNIEnv*, jclass, jlong, jlong);
}

VORLEX_JVM_SANITIZER_DEFAULTS

namespace {

using namespace RUV::Java;

// DateOut fills these nine fields by index through a pointer to iYear, so index 0 has to stay the
// year and index 6 the sign; the helpers also receive the struct by address or reference, which
// ties its layout to theirs.
struct TDate {
    short iYear, iMonth, iDay, iHour, iMinute, iSecond, iTZSign, iTZHour, iTZMinute;
};

// FillStreamDescriptor fills this table for a Java stream object; StreamAnswers then passes
// pHandle as the first argument of each callback.
struct TDescriptor {
    int64_t (*pfGetLength)(void*);
    int (*pfSeek)(void*, int64_t);
    int64_t (*pfTell)(void*);
    ptrdiff_t (*pfRead)(void*, void*, size_t);
    ptrdiff_t (*pfWrite)(void*, const void*, size_t);
    void (*pfRelease)(void*);
    void* pHandle;
};

using javafuzz::TReader;
// A macro rather than a function, so that __LINE__ is the line of the failing check.
#define Check(b) javafuzz::CheckAt((b), "java_values_fuzz", __LINE__)

// An exception a helper left pending, cleared; true when there was one.
bool Cleared(JNIEnv* env)
{
    // Few JNI calls are allowed while an exception is pending, so callers clear it here before
    // going on.
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionClear();
    return true;
}

void Text(JNIEnv* env, TReader& in)
{
    size_t n = in.Byte() % 40;
    std::vector<jchar> units(n);
    // A byte below 64 gives a zero unit, so about a quarter of the units are embedded terminators
    // when the bytes are evenly spread.
    for (auto& u : units)
        u = in.Byte() < 64 ? 0 : in.U16();
    jstring s = env->NewString(units.data(), static_cast<jsize>(n));
    Check(s != nullptr);
    CJStringParamGuard guard(env, s);
    Check(guard.Get() != nullptr);
    // The native string ends at its first zero unit, so only the units before it can be compared.
    // For {0x41, 0, 0x42}, n is 3 and cut is 1, and the string made back from the guard must have
    // length 1. Without a zero, cut equals n.
    size_t cut = 0;
    while (cut < n && units[cut] != 0)
        ++cut;
    for (size_t i = 0; i < cut; i++)
        Check(guard.Get()[i] == units[i]);
    // With no zero among the units, or with n equal to 0, this reads the terminator the guard must
    // have added itself.
    Check(guard.Get()[cut] == 0);
    jstring back = MakeJStringW(env, guard.Get());
    Check(back && env->GetStringLength(back) == static_cast<jsize>(cut));
    env->DeleteLocalRef(back);
    env->DeleteLocalRef(s);
}

void DateOut(JNIEnv* env, TReader& in)
{
    TDate d{};
    short* f = &d.iYear;
    // The year falls in 0 to 19999, the sign in -1 to 98 and the other fields in 0 to 99.
    // Impossible values such as month 0 or hour 60 are thus common and exercise the refusal path.
    for (int i = 0; i < 9; i++)
        f[i] = static_cast<short>(in.U16() % ((i == 0) ? 20000 : 100)) - static_cast<short>(i == 6 ? 1 : 0);
    jobject o = MakeJOffsetDateTime(env, &d);
    if (!o) {
        // Refused by ZoneOffset or OffsetDateTime: its exception is pending, nothing more was asked.
        Check(Cleared(env));
        return;
    }
    Check(!env->ExceptionCheck());
    jclass odt = env->FindClass("java/time/OffsetDateTime");
    jmethodID getOffset = env->GetMethodID(odt, "getOffset", "()Ljava/time/ZoneOffset;");
    jobject offset = env->CallObjectMethod(o, getOffset);
    Check(!Cleared(env));
    jmethodID total = env->GetMethodID(env->GetObjectClass(offset), "getTotalSeconds", "()I");
    jint seconds = env->CallIntMethod(offset, total);
    Check(!Cleared(env));
    // A sign of 0 counts as negative, just like -1. Sign 0 with 5 hours and 30 minutes must give
    // -(18000 + 1800) = -19800 seconds.
    int s = d.iTZSign > 0 ? 1 : -1;
    Check(seconds == s * (d.iTZHour * 3600 + d.iTZMinute * 60));
    env->DeleteLocalRef(offset);
    env->DeleteLocalRef(odt);
    env->DeleteLocalRef(o);
}

void DateIn(TReader& in)
{
    TDate d{};
    jint offset = in.I32();
    // The offset was drawn in its own statement because the checks need it. The six other draws
    // happen in an unspecified order, which is harmless as none of their results is checked.
    FillCDate(d, in.I32(), in.I32(), in.I32(), in.I32(), in.I32(), in.I32(), offset);
    // Division truncates toward zero: -90 seconds gives m = -1 and a = 1, hence sign -1, hour 0,
    // minute 1. For -30 seconds m is 0, yet the sign must still be -1, so it is checked against
    // offset and not m.
    int64_t m = static_cast<int64_t>(offset) / 60;
    int64_t a = m < 0 ? -m : m;
    Check(d.iTZSign == (offset < 0 ? -1 : 1));
    Check(d.iTZMinute == static_cast<short>(a % 60) && d.iTZMinute >= 0 && d.iTZMinute < 60);
    // Offsets are unrestricted here, so hours can reach 596523, beyond a short; the expected value
    // gets the same narrowing before the comparison.
    Check(d.iTZHour == static_cast<short>(a / 60));
}

void Optional(JNIEnv* env, TReader& in)
{
    int i = in.I32();
    jobject boxed = MakeJPrimitiveTypeInteger(env, in.Byte() & 1 ? &i : nullptr);
    // The start values differ from the result for an absent value, so the helper has to set back
    // to 0 and p to null itself.
    int back = 5;
    const int* p = &back;
    MakeCPrimitiveTypeInteger(env, boxed, back, p);
    Check(boxed ? (p == &back && back == i) : (p == nullptr && back == 0));
    // Dividing by 7 mostly gives fractions that use the full precision of a double, so a detour
    // through float would fail the exact comparison below.
    double dv = static_cast<double>(in.I32()) / 7.0;
    jobject boxedD = MakeJPrimitiveTypeDouble(env, &dv);
    double dback = 0;
    const double* pd = nullptr;
    MakeCPrimitiveTypeDouble(env, boxedD, dback, pd);
    Check(pd == &dback && dback == dv);
    jobject e = MakeJEnum(env, in.Byte() % 6, "Lcom/vorlex/sign/WarningCategory;");
    // Null is accepted only together with a pending exception.
    Check(e != nullptr || Cleared(env));
    if (boxed)
        env->DeleteLocalRef(boxed);
    env->DeleteLocalRef(boxedD);
    if (e)
        env->DeleteLocalRef(e);
}

void StreamAnswers(JNIEnv* env, TReader& in)
{
    // Shared by all calls and 2097152 bytes long, one more than the largest count drawn below
    // (0x1FFFFF), so no request can run past it.
    static std::vector<unsigned char> buffer(size_t{2} << 20);
    jclass cls = env->FindClass("com/vorlex/testing/JniHelpers$ScriptedStream");
    jobject s = env->NewObject(cls, env->GetMethodID(cls, "<init>", "(J)V"), static_cast<jlong>(in.I32() & 0x3FFFFF));
    Check(s && !Cleared(env));
    env->SetIntField(s, env->GetFieldID(cls, "readMode", "I"), in.Byte() % 6);
    env->SetBooleanField(s, env->GetFieldID(cls, "lengthThrows", "Z"), in.Byte() & 1);
    env->SetLongField(s, env->GetFieldID(cls, "failWriteAfter", "J"), in.I32() & 0x3FFFFF);
    TDescriptor d{};
    Check(FillStreamDescriptor(env, s, &d));
    for (int k = in.Byte() % 8; k > 0; k--) {
        size_t count = static_cast<size_t>(in.I32() & 0x1FFFFF);
        switch (in.Byte() % 5) {
        case 0: {
            ptrdiff_t r = d.pfRead(d.pHandle, buffer.data(), count);
            // A read may be short, limited by the chunk size as well as by count, whereas a write
            // must report either the full count or -1.
            Check(r >= -1 && r <= static_cast<ptrdiff_t>(count < kMaxJavaStreamChunk ? count : kMaxJavaStreamChunk));
            break;
        }
        case 1: {
            ptrdiff_t r = d.pfWrite(d.pHandle, buffer.data(), count);
            Check(r == -1 || r == static_cast<ptrdiff_t>(count));
            break;
        }
        case 2:
            Check(d.pfGetLength(d.pHandle) >= -1);
            break;
        case 3:
            d.pfSeek(d.pHandle, in.I32());
            break;
        default:
            Check(d.pfTell(d.pHandle) >= 0);
        }
        // Checked after each callback: a Java exception has to come back as a return value, not
        // stay pending for the next call.
        Check(!env->ExceptionCheck());
    }
    d.pfRelease(d.pHandle);
    env->DeleteLocalRef(s);
    env->DeleteLocalRef(cls);
}

// Adds and removes with tokens from the input against a model of the live registrations.
void Handlers(JNIEnv* env, TReader& in)
{
    // Dead entries stay in the list so that later steps can try their stale tokens again.
    struct TLive {
        jlong token;
        int object;
        bool live;
    };
    // Indices 0 and 1 are signers and index 2 is the validator; the value 2 selects the validator
    // natives throughout.
    jlong objects[3] = {
        static_cast<jlong>(reinterpret_cast<intptr_t>(VorlexSign_Signer_New())),
        static_cast<jlong>(reinterpret_cast<intptr_t>(VorlexSign_Signer_New())),
        static_cast<jlong>(reinterpret_cast<intptr_t>(VorlexSignatureValidation_Validator_New())),
    };
    jclass objectClass = env->FindClass("java/lang/Object");
    jobject handler = env->NewObject(objectClass, env->GetMethodID(objectClass, "<init>", "()V"));
    std::vector<TLive> tokens;
    for (int k = in.Byte() % 24; k > 0 && in.More(); k--) {
        uint8_t op = in.Byte();
        // The same byte gives the object and the flags: 0xC2 is 194, so o is 2 and bit 0x80 makes
        // it an add on the validator, while 0x41 is 65, so o is again 2 but a recorded token is
        // removed.
        int o = op % 3;
        if (op & 0x80) {
            jlong t = o == 2 ? Java_com_vorlex_signaturevalidation_Validator_addConstraintHandlerNative(
                                   env, nullptr, objects[o], handler)
                             : Java_com_vorlex_sign_Signer_addWarningHandlerNative(env, nullptr, objects[o], handler);
            Check(t != 0);
            tokens.push_back({t, o, true});
            continue;
        }
        jlong t;
        bool expected = false;
        size_t pick = in.Byte();
        if (!tokens.empty() && (op & 0x40)) {
            TLive& l = tokens[pick % tokens.size()];
            t = l.token;
            // Live for this object (and so this event): removed once.
            expected = l.live && l.object == o;
        } else {
            // A made-up number may happen to equal a live token, so the model is searched instead
            // of assuming a refusal.
            t = (op & 0x20) ? 0 : static_cast<jlong>(in.I32());
            for (auto const& l : tokens)
                if (l.token == t && l.live && l.object == o)
                    expected = true;
        }
        jboolean r = o == 2
                         ? Java_com_vorlex_signaturevalidation_Validator_removeConstraintHandlerNative(env, nullptr,
                                                                                                      objects[o], t)
                         : Java_com_vorlex_sign_Signer_removeWarningHandlerNative(env, nullptr, objects[o], t);
        Check((r != 0) == expected);
        if (r)
            for (auto& l : tokens)
                if (l.token == t && l.object == o && l.live) {
                    l.live = false;
                    break;
                }
        // Token 0 must be refused too, but no particular error code is required for it.
        if (!r && t != 0)
            Check(Vorlex_GetLastError() == eVorlex_Error_NotFound);
    }
    // Whatever the model still holds as live must be removable, which shows that earlier refused
    // removals did not drop it. This has to run before the objects are released.
    for (auto& l : tokens)
        if (l.live) {
            jboolean r = l.object == 2 ? Java_com_vorlex_signaturevalidation_Validator_removeConstraintHandlerNative(
                                             env, nullptr, objects[l.object], l.token)
                                       : Java_com_vorlex_sign_Signer_removeWarningHandlerNative(
                                             env, nullptr, objects[l.object], l.token);
            Check(r);
        }
    for (jlong h : objects)
        Vorlex_Release(reinterpret_cast<void*>(static_cast<intptr_t>(h)));
    env->DeleteLocalRef(handler);
    env->DeleteLocalRef(objectClass);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JNIEnv* env = jvm_harness::Env(VORLEX_JAVA_CLASSPATH);
    Check(env != nullptr);
    if (env->PushLocalFrame(64) != 0)
        return 0;
    TReader in{data, size};
    // The cap of 64 steps bounds the time spent on one long input.
    for (int steps = 0; in.More() && steps < 64; steps++) {
        // A native's local references go when it returns; one step stands for one native.
        Check(env->PushLocalFrame(32) == 0);
        switch (in.Byte() % 6) {
        case 0:
            Text(env, in);
            break;
        case 1:
            DateOut(env, in);
            break;
        case 2:
            DateIn(in);
            break;
        case 3:
            Optional(env, in);
            break;
        case 4:
            StreamAnswers(env, in);
            break;
        default:
            Handlers(env, in);
        }
        // Each operation has to consume the exceptions it expects; one left over fails here,
        // before the frame is popped.
        Check(!env->ExceptionCheck());
        env->PopLocalFrame(nullptr);
    }
    env->PopLocalFrame(nullptr);
    std::string out = jvm_harness::TakeOutput();
    // The captured output is printed before the check, so the message is visible when the check
    // fails.
    if (out.find("WARNING") != std::string::npos || out.find("FATAL") != std::string::npos)
        std::fprintf(stderr, "%s\n", out.c_str());
    Check(out.find("WARNING") == std::string::npos && out.find("FATAL") == std::string::npos);
    return 0;
}
