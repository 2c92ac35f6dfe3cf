package com.vorlex.pdf2image;

import java.lang.ref.Reference;

/** TIFF images with JPEG compression. */
public class TiffJpegImageOptions extends ImageOptions {
    public TiffJpegImageOptions() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected TiffJpegImageOptions(long handle) {
        super(handle);
    }

    public static TiffJpegImageOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new TiffJpegImageOptions(handle);
    }

    public int getJpegQuality() {
        try {
            return getJpegQualityNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setJpegQuality(int value) {
        try {
            if (!setJpegQualityNative(getHandle(), value))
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

    static native int getJpegQualityNative(long handle);

    static native boolean setJpegQualityNative(long handle, int value);

    static native Integer getColorSpaceNative(long handle);

    static native boolean setColorSpaceNative(long handle, int value, boolean notSet);
}
