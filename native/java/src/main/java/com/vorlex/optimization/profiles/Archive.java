package com.vorlex.optimization.profiles;

import java.lang.ref.Reference;

/** Optimization for archiving. */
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
