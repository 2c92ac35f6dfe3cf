package com.vorlex.pdfa.conversion;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/**
 * The settings of a conversion: the conformance (none at start: the analysed part at level
 * b), whether metadata is copied (on) and the quality of recompressed images (0.8).
 */
public class ConversionOptions extends NativeObject {
    public ConversionOptions() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    protected ConversionOptions(long handle) {
        super(handle);
    }

    public static ConversionOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new ConversionOptions(handle);
    }

    /** The conformance value, or null when none is set. */
    public Integer getConformance() {
        try {
            return Checks.value(getConformanceNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** A PDF/A conformance, or null for the analysed part at level b. */
    public void setConformance(Integer value) {
        try {
            if (!setConformanceNative(getHandle(), value == null ? 0 : value, value == null))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getCopyMetadata() {
        try {
            return Checks.value(getCopyMetadataNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setCopyMetadata(boolean value) {
        try {
            if (!setCopyMetadataNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public double getImageQuality() {
        try {
            return Checks.value(getImageQualityNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** From 0.01 to 1.0. */
    public void setImageQuality(double value) {
        try {
            if (!setImageQualityNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native Integer getConformanceNative(long handle);

    static native boolean setConformanceNative(long handle, int value, boolean notSet);

    static native boolean getCopyMetadataNative(long handle);

    static native boolean setCopyMetadataNative(long handle, boolean value);

    static native double getImageQualityNative(long handle);

    static native boolean setImageQualityNative(long handle, double value);
}
