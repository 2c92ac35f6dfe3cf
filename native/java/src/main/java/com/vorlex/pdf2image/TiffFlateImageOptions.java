package com.vorlex.pdf2image;

import java.lang.ref.Reference;

/** TIFF images with Flate compression. */
public class TiffFlateImageOptions extends ImageOptions {
    public TiffFlateImageOptions() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected TiffFlateImageOptions(long handle) {
        super(handle);
    }

    public static TiffFlateImageOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new TiffFlateImageOptions(handle);
    }

    public int getBackground() {
        try {
            return getBackgroundNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setBackground(int value) {
        try {
            if (!setBackgroundNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public Integer getColorSpace() {
        try {
            return getColorSpaceNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setColorSpace(Integer value) {
        try {
            if (!setColorSpaceNative(getHandle(), value == null ? 0 : value, value == null))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native int getBackgroundNative(long handle);

    static native boolean setBackgroundNative(long handle, int value);

    static native Integer getColorSpaceNative(long handle);

    static native boolean setColorSpaceNative(long handle, int value, boolean notSet);
}
