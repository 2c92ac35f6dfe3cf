// Shared pieces of the JNI natives: handle and value conversions over the C API.
#pragma once

#include "vorlex_sdk.h"

#include <rudadu/java/jcommon.h>

#include <cstdint>

namespace VorlexJava {

using RUV::Java::CJStringParamGuard;
using RUV::Java::MakeJStringFromGetter;
using CJStream = RUV::Java::CJStreamParam<TVorlexSys_StreamDescriptor>;

template <class T>
inline T* Handle(jlong h)
{
    return reinterpret_cast<T*>(static_cast<intptr_t>(h));
}

template <class T>
inline jlong ToJ(T* p)
{
    return static_cast<jlong>(reinterpret_cast<intptr_t>(p));
}

inline jboolean ToJ(int b)
{
    return b != 0 ? JNI_TRUE : JNI_FALSE;
}

// Text by the two-call protocol: 4 units in the frame for most getters, 256 for list and
// map entries.
template <size_t nLocal = 4, class G>
inline jstring TextOut(JNIEnv* pEnv, G&& getter)
{
    return MakeJStringFromGetter<nLocal>(pEnv, getter);
}

template <class G>
inline jstring EntryTextOut(JNIEnv* pEnv, G&& getter)
{
    return MakeJStringFromGetter<256>(pEnv, getter);
}

// A date getter's result: null when it answers false.
template <class G>
inline jobject DateOut(JNIEnv* pEnv, G&& getter)
{
    TVorlexSys_Date date{};
    if (!getter(&date))
        return nullptr;
    return RUV::Java::MakeJOffsetDateTime(pEnv, &date);
}

// An optional integer through an out pointer: null when the getter answers false.
template <class T, class G>
inline jobject OptionalIntOut(JNIEnv* pEnv, G&& getter)
{
    T value{};
    if (!getter(&value))
        return nullptr;
    int i = static_cast<int>(value);
    return RUV::Java::MakeJPrimitiveTypeInteger(pEnv, &i);
}

using RUV::Java::CJByteArrayParam;

// Bytes by the two-call protocol into a Java array: null on failure with the C function's
// error; a size beyond a Java array gives null with code 3 rather than a wrapped length.
template <class G>
inline jbyteArray ByteArrayOut(JNIEnv* pEnv, G&& getter)
{
    return RUV::Java::MakeJByteArrayFromGetter(pEnv, getter, [] {
        Vorlex_SetLastErrorA(eVorlex_Error_IllegalArgument, "The data is too large for a Java byte array.");
    });
}

} // namespace VorlexJava
