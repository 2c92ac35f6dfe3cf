package com.vorlex.pdf2image;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** What of the page content is rendered; part of a profile. */
public class ContentOptions extends NativeObject {
    /** Takes over the reference that the handle carries. */
    protected ContentOptions(long handle) {
        super(handle);
    }

    public static ContentOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new ContentOptions(handle);
    }

    public int getAnnotations() {
        try {
            return getAnnotationsNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setAnnotations(int value) {
        try {
            if (!setAnnotationsNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getRenderText() {
        try {
            return getRenderTextNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRenderText(boolean value) {
        try {
            if (!setRenderTextNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getAnnotationsNative(long handle);

    static native boolean setAnnotationsNative(long handle, int value);

    static native boolean getRenderTextNative(long handle);

    static native boolean setRenderTextNative(long handle, boolean value);
}
