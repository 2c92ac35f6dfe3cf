package com.vorlex.optimization.profiles;

import java.lang.ref.Reference;

/**
 * Optimization for archiving: nothing removed that archives keep, images never resampled. Lossy at the default
 * compression quality: continuous-tone images become JPEG 2000 at quality 83 where that is smaller (a quality of 1.0
 * keeps them lossless).
 */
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

    static native long newNative();
}
