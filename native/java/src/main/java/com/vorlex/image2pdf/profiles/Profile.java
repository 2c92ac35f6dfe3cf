package com.vorlex.image2pdf.profiles;

import com.vorlex.image2pdf.ImageOptions;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** An image-to-PDF profile and its image options. */
public abstract class Profile extends NativeObject {
    /** Takes over the reference that the handle carries. */
    protected Profile(long handle) {
        super(handle);
    }

    /** The object of the handle's own class; null for handle 0. */
    public static Profile createDynamicObject(long handle) {
        if (handle == 0)
            return null;
        switch (getType(handle)) {
        case 1:
            return new Default(handle);
        case 2:
            return new Archive(handle);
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

    public ImageOptions getImageOptions() {
        try {
            return ImageOptions.createDynamicObject(getImageOptionsNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getType(long handle);

    static native long getImageOptionsNative(long handle);
}
