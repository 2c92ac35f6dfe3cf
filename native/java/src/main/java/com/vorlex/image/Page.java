package com.vorlex.image;

import com.vorlex.geometry.integer.Size;
import com.vorlex.geometry.units.Resolution;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** A page of an image document. */
public final class Page extends NativeObject {
    Page(long handle) {
        super(handle);
    }

    public static Page createDynamicObject(long handle) {
        return handle == 0 ? null : new Page(handle);
    }

    public Size getSize() {
        try {
            return getSizeNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Null when the image names none. */
    public Resolution getResolution() {
        try {
            return getResolutionNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native Size getSizeNative(long handle);

    static native Resolution getResolutionNative(long handle);
}
