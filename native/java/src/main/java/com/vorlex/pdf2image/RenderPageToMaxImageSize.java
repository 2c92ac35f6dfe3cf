package com.vorlex.pdf2image;

import com.vorlex.geometry.integer.Size;
import java.lang.ref.Reference;

/** Pages rendered into an image of at most a size. */
public class RenderPageToMaxImageSize extends ImageSectionMapping {
    public RenderPageToMaxImageSize(Size size) {
        this(newNativeChecked(size.width(), size.height()));
    }

    /** Takes over the reference that the handle carries. */
    protected RenderPageToMaxImageSize(long handle) {
        super(handle);
    }

    public static RenderPageToMaxImageSize createDynamicObject(long handle) {
        return handle == 0 ? null : new RenderPageToMaxImageSize(handle);
    }

    private static long newNativeChecked(int width, int height) {
        long h = newNative(width, height);
        if (h == 0)
            throw lastError();
        return h;
    }

    public Size getSize() {
        try {
            return getSizeNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setSize(Size size) {
        try {
            if (!setSizeNative(getHandle(), size.width(), size.height()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative(int width, int height);

    static native Size getSizeNative(long handle);

    static native boolean setSizeNative(long handle, int width, int height);
}
