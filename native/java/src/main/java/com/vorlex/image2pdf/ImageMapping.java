package com.vorlex.image2pdf;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** How an image is placed on its page. */
public abstract class ImageMapping extends NativeObject {
    /** Takes over the reference that the handle carries. */
    protected ImageMapping(long handle) {
        super(handle);
    }

    /** The object of the handle's own class; null for handle 0. */
    public static ImageMapping createDynamicObject(long handle) {
        if (handle == 0)
            return null;
        switch (getType(handle)) {
        case 1:
            return new Auto(handle);
        case 2:
            return new ShrinkToPage(handle);
        case 3:
            return new ShrinkToFit(handle);
        case 4:
            return new ShrinkToPortrait(handle);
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
