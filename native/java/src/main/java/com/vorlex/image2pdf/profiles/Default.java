package com.vorlex.image2pdf.profiles;

import java.lang.ref.Reference;

/** Plain PDF output. */
public class Default extends Profile {
    public Default() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected Default(long handle) {
        super(handle);
    }

    public static Default createDynamicObject(long handle) {
        return handle == 0 ? null : new Default(handle);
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

    static native long newNative();

    static native int getConformanceNative(long handle);

    static native boolean setConformanceNative(long handle, int value);
}
