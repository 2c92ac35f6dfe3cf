package com.vorlex.image2pdf;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** The image mapping of a profile; part of the profile. */
public class ImageOptions extends NativeObject {
    /** Takes over the reference that the handle carries. */
    protected ImageOptions(long handle) {
        super(handle);
    }

    public static ImageOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new ImageOptions(handle);
    }

    public ImageMapping getMapping() {
        try {
            return ImageMapping.createDynamicObject(getMappingNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setMapping(ImageMapping value) {
        try {
            if (!setMappingNative(getHandle(), handleOf(value)))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(value);
        }
    }

    static native long getMappingNative(long handle);

    static native boolean setMappingNative(long handle, long value);
}
