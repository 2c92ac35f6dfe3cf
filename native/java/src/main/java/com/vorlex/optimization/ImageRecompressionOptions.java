package com.vorlex.optimization;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** How an optimization profile recompresses images; part of the profile. */
public class ImageRecompressionOptions extends NativeObject {
    /** Takes over the reference that the handle carries. */
    protected ImageRecompressionOptions(long handle) {
        super(handle);
    }

    public static ImageRecompressionOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new ImageRecompressionOptions(handle);
    }

    public int getAlgorithmSelection() {
        try {
            return getAlgorithmSelectionNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setAlgorithmSelection(int value) {
        try {
            if (!setAlgorithmSelectionNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public double getCompressionQuality() {
        try {
            return getCompressionQualityNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setCompressionQuality(double value) {
        try {
            if (!setCompressionQualityNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getReduceColorComplexity() {
        try {
            return getReduceColorComplexityNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setReduceColorComplexity(boolean value) {
        try {
            if (!setReduceColorComplexityNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getAlgorithmSelectionNative(long handle);

    static native boolean setAlgorithmSelectionNative(long handle, int value);

    static native double getCompressionQualityNative(long handle);

    static native boolean setCompressionQualityNative(long handle, double value);

    static native boolean getReduceColorComplexityNative(long handle);

    static native boolean setReduceColorComplexityNative(long handle, boolean value);
}
