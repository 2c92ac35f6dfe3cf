package com.vorlex.pdf2image;

import com.vorlex.geometry.units.Resolution;
import java.lang.ref.Reference;

/** Pages rendered at a resolution. */
public class RenderPageAtResolution extends ImageSectionMapping {
    public RenderPageAtResolution(Resolution resolution) {
        this(newNativeChecked(resolution.xDpi(), resolution.yDpi()));
    }

    /** Takes over the reference that the handle carries. */
    protected RenderPageAtResolution(long handle) {
        super(handle);
    }

    public static RenderPageAtResolution createDynamicObject(long handle) {
        return handle == 0 ? null : new RenderPageAtResolution(handle);
    }

    private static long newNativeChecked(double xDpi, double yDpi) {
        long h = newNative(xDpi, yDpi);
        if (h == 0)
            throw lastError();
        return h;
    }

    public Resolution getResolution() {
        try {
            return getResolutionNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setResolution(Resolution resolution) {
        try {
            if (!setResolutionNative(getHandle(), resolution.xDpi(), resolution.yDpi()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative(double xDpi, double yDpi);

    static native Resolution getResolutionNative(long handle);

    static native boolean setResolutionNative(long handle, double xDpi, double yDpi);
}
