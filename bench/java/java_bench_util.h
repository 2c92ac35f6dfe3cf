// The Java VM of the Java binding benches: made in the bench process on first use, with the
// binding's jar on its class path and no JNI checking (it would be timed too).
#pragma once

#include <jni.h>

#include <string>

namespace javabench {

// The main thread's environment, or null when the VM cannot be made; szMaxHeap is the
// -Xmx option of the first call.
inline JNIEnv* Env(char const* szMaxHeap)
{
    static JNIEnv* pEnv = [szMaxHeap]() -> JNIEnv* {
        static std::string classPath = std::string("-Djava.class.path=") + VORLEX_JAVA_CLASSPATH;
        static std::string maxHeap = szMaxHeap;
        JavaVMOption options[2] = {};
        options[0].optionString = const_cast<char*>(classPath.c_str());
        options[1].optionString = const_cast<char*>(maxHeap.c_str());
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_10;
        args.nOptions = 2;
        args.options = options;
        JavaVM* pVM = nullptr;
        JNIEnv* p = nullptr;
        if (JNI_CreateJavaVM(&pVM, reinterpret_cast<void**>(&p), &args) != JNI_OK)
            return nullptr;
        return p;
    }();
    return pEnv;
}

} // namespace javabench
