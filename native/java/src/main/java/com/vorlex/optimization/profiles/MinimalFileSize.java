package com.vorlex.optimization.profiles;

import java.lang.ref.Reference;

/** Optimization for the least file size. */
public class MinimalFileSize extends Profile {
    public MinimalFileSize() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected MinimalFileSize(long handle) {
        super(handle);
    }

    public static MinimalFileSize createDynamicObject(long handle) {
        return handle == 0 ? null : new MinimalFileSize(handle);
    }

    public Double getResolutionDPI() {
        try {
            return getResolutionDPINative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setResolutionDPI(Double value) {
        try {
            if (!setResolutionDPINative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public double getThresholdDPI() {
        try {
            return getThresholdDPINative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setThresholdDPI(double value) {
        try {
            if (!setThresholdDPINative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native Double getResolutionDPINative(long handle);

    static native boolean setResolutionDPINative(long handle, Double value);

    static native double getThresholdDPINative(long handle);

    static native boolean setThresholdDPINative(long handle, double value);
}
