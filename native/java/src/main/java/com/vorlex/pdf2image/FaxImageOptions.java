package com.vorlex.pdf2image;

import java.lang.ref.Reference;

/** Bitonal fax TIFF images; part of a fax profile. */
public class FaxImageOptions extends ImageOptions {
    /** Takes over the reference that the handle carries. */
    protected FaxImageOptions(long handle) {
        super(handle);
    }

    public static FaxImageOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new FaxImageOptions(handle);
    }

    public int getVerticalResolution() {
        try {
            return getVerticalResolutionNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setVerticalResolution(int value) {
        try {
            if (!setVerticalResolutionNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int getCompression() {
        try {
            return getCompressionNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setCompression(int value) {
        try {
            if (!setCompressionNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getVerticalResolutionNative(long handle);

    static native boolean setVerticalResolutionNative(long handle, int value);

    static native int getCompressionNative(long handle);

    static native boolean setCompressionNative(long handle, int value);
}
