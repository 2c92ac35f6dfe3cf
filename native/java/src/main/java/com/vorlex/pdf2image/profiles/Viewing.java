package com.vorlex.pdf2image.profiles;

import com.vorlex.pdf2image.ImageOptions;
import com.vorlex.pdf2image.ImageSectionMapping;
import java.lang.ref.Reference;

/** Rendering into PNG or JPEG images for viewing. */
public class Viewing extends Profile {
    public Viewing() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected Viewing(long handle) {
        super(handle);
    }

    public static Viewing createDynamicObject(long handle) {
        return handle == 0 ? null : new Viewing(handle);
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

    public ImageSectionMapping getImageSectionMapping() {
        try {
            return ImageSectionMapping.createDynamicObject(getImageSectionMappingNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setImageSectionMapping(ImageSectionMapping value) {
        try {
            if (!setImageSectionMappingNative(getHandle(), handleOf(value)))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(value);
        }
    }

    static native long newNative();

    static native long getImageOptionsNative(long handle);

    static native boolean setImageOptionsNative(long handle, long value);

    static native long getImageSectionMappingNative(long handle);

    static native boolean setImageSectionMappingNative(long handle, long value);
}
