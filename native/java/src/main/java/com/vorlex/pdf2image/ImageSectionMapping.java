package com.vorlex.pdf2image;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** How a page is mapped onto the image. */
public abstract class ImageSectionMapping extends NativeObject {
    /** Takes over the reference that the handle carries. */
    protected ImageSectionMapping(long handle) {
        super(handle);
    }

    /** The object of the handle's own class; null for handle 0. */
    public static ImageSectionMapping createDynamicObject(long handle) {
        if (handle == 0)
            return null;
        switch (getType(handle)) {
        case 1:
            return new RenderPageAsFax(handle);
        case 2:
            return new RenderPageAtResolution(handle);
        case 3:
            return new RenderPageToMaxImageSize(handle);
        default:
            finalize(handle);
            throw lastError();
        }
    }

    /** The type value of the C API. */
    public int getTypeValue() {
        try {
            return getType(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getType(long handle);
}
