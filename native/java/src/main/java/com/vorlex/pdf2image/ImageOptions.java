package com.vorlex.pdf2image;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** The format of rendered images. */
public abstract class ImageOptions extends NativeObject {
    /** Takes over the reference that the handle carries. */
    protected ImageOptions(long handle) {
        super(handle);
    }

    /** The object of the handle's own class; null for handle 0. */
    public static ImageOptions createDynamicObject(long handle) {
        if (handle == 0)
            return null;
        switch (getType(handle)) {
        case 1:
            return new FaxImageOptions(handle);
        case 2:
            return new TiffJpegImageOptions(handle);
        case 3:
            return new TiffLzwImageOptions(handle);
        case 4:
            return new TiffFlateImageOptions(handle);
        case 5:
            return new PngImageOptions(handle);
        case 6:
            return new JpegImageOptions(handle);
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
