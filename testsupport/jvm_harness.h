// A Java VM inside the test process, with the binding's jar and the test jar on its class
// path and -Xcheck:jni on; what the VM prints is kept, so that a test can fail on a JNI
// warning. The sanitizers leave the VM its own signals.
#pragma once

#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

// The program that includes this defines, once, the sanitizer defaults the VM needs:
//   VORLEX_JVM_SANITIZER_DEFAULTS
#define VORLEX_JVM_SANITIZER_DEFAULTS                                                             \
    extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()  \
    {                                                                                             \
        return "handle_segv=0:allow_user_segv_handler=1";                                         \
    }                                                                                             \
    extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() \
    {                                                                                             \
        return "leak:libjvm.so\nleak:libjli.so\nleak:libjava.so\nleak:libzip.so\nleak:libz.so.1\nleak:jvm_harness\n";             \
    }

namespace jvm_harness {

inline std::mutex& OutputMutex()
{
    static std::mutex m;
    return m;
}

inline std::string& Output()
{
    static std::string s;
    return s;
}

inline jint JNICALL VmPrintf(FILE* f, const char* szFormat, va_list args)
{
    char buffer[8192];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buffer, sizeof buffer, szFormat, copy);
    va_end(copy);
    {
        std::lock_guard<std::mutex> lock(OutputMutex());
        Output() += buffer;
    }
    std::fputs(buffer, f ? f : stderr);
    return n;
}

// The VM's output since the last call, emptied.
inline std::string TakeOutput()
{
    std::lock_guard<std::mutex> lock(OutputMutex());
    std::string s;
    s.swap(Output());
    return s;
}

inline JavaVM*& TheVM()
{
    static JavaVM* pVM = nullptr;
    return pVM;
}

// The main thread's environment; the VM is made on the first call.
inline JNIEnv* Env(const char* szClassPath)
{
    static JNIEnv* pEnv = [szClassPath]() -> JNIEnv* {
        static std::string classPath = std::string("-Djava.class.path=") + szClassPath;
        JavaVMOption options[4] = {};
        options[0].optionString = const_cast<char*>(classPath.c_str());
        options[1].optionString = const_cast<char*>("-Xcheck:jni");
        options[2].optionString = const_cast<char*>("-Xmx512m");
        options[3].optionString = const_cast<char*>("vfprintf");
        options[3].extraInfo = reinterpret_cast<void*>(&VmPrintf);
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_10;
        args.nOptions = 4;
        args.options = options;
        args.ignoreUnrecognized = JNI_FALSE;
        JNIEnv* p = nullptr;
        if (JNI_CreateJavaVM(&TheVM(), reinterpret_cast<void**>(&p), &args) != JNI_OK)
            return nullptr;
        return p;
    }();
    return pEnv;
}

} // namespace jvm_harness
