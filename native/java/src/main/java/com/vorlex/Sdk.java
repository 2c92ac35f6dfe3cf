package com.vorlex;

import com.vorlex.internal.NativeBase;

/** Library-wide settings. */
public final class Sdk extends NativeBase {
    private Sdk() {
    }

    public static String getVersion() {
        return getVersionNative();
    }

    public static String getProducerFullName() {
        return getProducerFullNameNative();
    }

    public static void setProducerSuffix(String suffix) {
        if (!setProducerSuffixNative(suffix))
            throw lastError();
    }

    public static String getProxy() {
        return getProxyNative();
    }

    public static void setProxy(String proxy) {
        if (!setProxyNative(proxy))
            throw lastError();
    }

    public static void addFontDirectory(String directory) {
        if (!addFontDirectoryNative(directory))
            throw lastError();
    }

    public static HttpClientHandler getHttpClientHandler() {
        long h = getHttpClientHandlerNative();
        return h == 0 ? null : new HttpClientHandler(h);
    }

    public static boolean getUsageTracking() {
        return getUsageTrackingNative();
    }

    public static void setUsageTracking(boolean on) {
        if (!setUsageTrackingNative(on))
            throw lastError();
    }

    static native boolean addFontDirectoryNative(String directory);

    static native String getVersionNative();

    static native boolean setProducerSuffixNative(String suffix);

    static native String getProducerFullNameNative();

    static native String getProxyNative();

    static native boolean setProxyNative(String proxy);

    static native long getHttpClientHandlerNative();

    static native boolean getUsageTrackingNative();

    static native boolean setUsageTrackingNative(boolean on);
}
