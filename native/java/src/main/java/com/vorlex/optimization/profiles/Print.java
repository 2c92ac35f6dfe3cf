package com.vorlex.optimization.profiles;

import java.lang.ref.Reference;

/** Optimization for print. */
public class Print extends Profile {
    public Print() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected Print(long handle) {
        super(handle);
    }

    public static Print createDynamicObject(long handle) {
        return handle == 0 ? null : new Print(handle);
    }

    static native long newNative();
}
