package com.vorlex.pdf2image.profiles;

import com.vorlex.pdf2image.FaxImageOptions;
import com.vorlex.pdf2image.RenderPageAsFax;
import java.lang.ref.Reference;

/** Rendering into fax TIFF images. */
public class Fax extends Profile {
    public Fax() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected Fax(long handle) {
        super(handle);
    }

    public static Fax createDynamicObject(long handle) {
        return handle == 0 ? null : new Fax(handle);
    }

    public FaxImageOptions getImageOptions() {
        try {
            return FaxImageOptions.createDynamicObject(getImageOptionsNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public RenderPageAsFax getImageSectionMapping() {
        try {
            return RenderPageAsFax.createDynamicObject(getImageSectionMappingNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native long getImageOptionsNative(long handle);

    static native long getImageSectionMappingNative(long handle);
}
