package com.vorlex.optimization.profiles;

import java.lang.ref.Reference;

/** Optimization by mixed raster content of scanned pages. */
public class Mrc extends Profile {
    public Mrc() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected Mrc(long handle) {
        super(handle);
    }

    public static Mrc createDynamicObject(long handle) {
        return handle == 0 ? null : new Mrc(handle);
    }

    public double getLayerCompressionQuality() {
        try {
            return getLayerCompressionQualityNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setLayerCompressionQuality(double value) {
        try {
            if (!setLayerCompressionQualityNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public Double getLayerResolutionDPI() {
        try {
            return getLayerResolutionDPINative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setLayerResolutionDPI(Double value) {
        try {
            if (!setLayerResolutionDPINative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getRecognizePictures() {
        try {
            return getRecognizePicturesNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRecognizePictures(boolean value) {
        try {
            if (!setRecognizePicturesNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native double getLayerCompressionQualityNative(long handle);

    static native boolean setLayerCompressionQualityNative(long handle, double value);

    static native Double getLayerResolutionDPINative(long handle);

    static native boolean setLayerResolutionDPINative(long handle, Double value);

    static native boolean getRecognizePicturesNative(long handle);

    static native boolean setRecognizePicturesNative(long handle, boolean value);
}
