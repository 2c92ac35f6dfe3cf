package com.vorlex.extraction;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** How text is extracted: format, advance width, line height, word separation. */
public class TextOptions extends NativeObject {
    public TextOptions() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected TextOptions(long handle) {
        super(handle);
    }

    public static TextOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new TextOptions(handle);
    }

    public int getExtractionFormat() {
        try {
            return getExtractionFormatNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setExtractionFormat(int value) {
        try {
            if (!setExtractionFormatNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public Double getAdvanceWidth() {
        try {
            return getAdvanceWidthNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setAdvanceWidth(Double value) {
        try {
            if (!setAdvanceWidthNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public Double getLineHeight() {
        try {
            return getLineHeightNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setLineHeight(Double value) {
        try {
            if (!setLineHeightNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public double getWordSeparationFactor() {
        try {
            return getWordSeparationFactorNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setWordSeparationFactor(double value) {
        try {
            if (!setWordSeparationFactorNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native int getExtractionFormatNative(long handle);

    static native boolean setExtractionFormatNative(long handle, int value);

    static native Double getAdvanceWidthNative(long handle);

    static native boolean setAdvanceWidthNative(long handle, Double value);

    static native Double getLineHeightNative(long handle);

    static native boolean setLineHeightNative(long handle, Double value);

    static native double getWordSeparationFactorNative(long handle);

    static native boolean setWordSeparationFactorNative(long handle, double value);
}
