package com.vorlex.optimization;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** How an optimization profile treats fonts; part of the profile. */
public class FontOptions extends NativeObject {
    /** Takes over the reference that the handle carries. */
    protected FontOptions(long handle) {
        super(handle);
    }

    public static FontOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new FontOptions(handle);
    }

    public boolean getMerge() {
        try {
            return getMergeNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setMerge(boolean value) {
        try {
            if (!setMergeNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getRemoveStandardFonts() {
        try {
            return getRemoveStandardFontsNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRemoveStandardFonts(boolean value) {
        try {
            if (!setRemoveStandardFontsNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native boolean getMergeNative(long handle);

    static native boolean setMergeNative(long handle, boolean value);

    static native boolean getRemoveStandardFontsNative(long handle);

    static native boolean setRemoveStandardFontsNative(long handle, boolean value);
}
