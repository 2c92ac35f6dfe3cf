package com.vorlex.pdf2image;

import java.lang.ref.Reference;

/** TIFF images with LZW compression. */
public class TiffLzwImageOptions extends ImageOptions {
    public TiffLzwImageOptions() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected TiffLzwImageOptions(long handle) {
        super(handle);
    }

    public static TiffLzwImageOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new TiffLzwImageOptions(handle);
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
