package com.vorlex.pdf2image.profiles;

import com.vorlex.pdf2image.ImageOptions;
import com.vorlex.pdf2image.RenderPageAtResolution;
import java.lang.ref.Reference;

/** Rendering into TIFF images for archiving. */
public class Archive extends Profile {
    public Archive() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected Archive(long handle) {
        super(handle);
    }

    public static Archive createDynamicObject(long handle) {
        return handle == 0 ? null : new Archive(handle);
    }

    public ImageOptions getImageOptions() {
        try {
            return ImageOptions.createDynamicObject(getImageOptionsNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setImageOptions(ImageOptions value) {
        try {
            if (!setImageOptionsNative(getHandle(), handleOf(value)))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(value);
        }
    }

    public RenderPageAtResolution getImageSectionMapping() {
        try {
            return RenderPageAtResolution.createDynamicObject(getImageSectionMappingNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native long getImageOptionsNative(long handle);

    static native boolean setImageOptionsNative(long handle, long value);

    static native long getImageSectionMappingNative(long handle);
}
