package com.vorlex.pdf2image;

import java.lang.ref.Reference;

/** PNG images. */
public class PngImageOptions extends ImageOptions {
    public PngImageOptions() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected PngImageOptions(long handle) {
        super(handle);
    }

    public static PngImageOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new PngImageOptions(handle);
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

    public int getColorSpace() {
        try {
            return getColorSpaceNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setColorSpace(int value) {
        try {
            if (!setColorSpaceNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native int getBackgroundNative(long handle);

    static native boolean setBackgroundNative(long handle, int value);

    static native int getColorSpaceNative(long handle);

    static native boolean setColorSpaceNative(long handle, int value);
}
