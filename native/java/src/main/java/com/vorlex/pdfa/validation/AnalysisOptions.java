package com.vorlex.pdfa.validation;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** The target conformance of an analysis (PDF/A-2b at start) and its strict mode (on). */
public class AnalysisOptions extends NativeObject {
    public AnalysisOptions() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    protected AnalysisOptions(long handle) {
        super(handle);
    }

    public static AnalysisOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new AnalysisOptions(handle);
    }

    public int getConformance() {
        try {
            return getConformanceNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setConformance(int value) {
        try {
            if (!setConformanceNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getStrictMode() {
        try {
            return getStrictModeNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setStrictMode(boolean value) {
        try {
            if (!setStrictModeNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native int getConformanceNative(long handle);

    static native boolean setConformanceNative(long handle, int value);

    static native boolean getStrictModeNative(long handle);

    static native boolean setStrictModeNative(long handle, boolean value);
}
