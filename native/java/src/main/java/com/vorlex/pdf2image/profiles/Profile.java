package com.vorlex.pdf2image.profiles;

import com.vorlex.internal.NativeObject;
import com.vorlex.pdf2image.ContentOptions;
import java.lang.ref.Reference;

/** A page-to-image profile: content options, image options and section mapping. */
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
            return new Fax(handle);
        case 2:
            return new Archive(handle);
        case 3:
            return new Viewing(handle);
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

    public ContentOptions getContentOptions() {
        try {
            return ContentOptions.createDynamicObject(getContentOptionsNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getType(long handle);

    static native long getContentOptionsNative(long handle);
}
