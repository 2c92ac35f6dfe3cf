package com.vorlex.pdfa.validation;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** The conformance a validation checks; none set means the one the document claims. */
public class ValidationOptions extends NativeObject {
    public ValidationOptions() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    protected ValidationOptions(long handle) {
        super(handle);
    }

    public static ValidationOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new ValidationOptions(handle);
    }

    /** The conformance value, or null when none is set. */
    public Integer getConformance() {
        try {
            return getConformanceNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setConformance(Integer value) {
        try {
            if (!setConformanceNative(getHandle(), value == null ? 0 : value, value == null))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native Integer getConformanceNative(long handle);

    static native boolean setConformanceNative(long handle, int value, boolean notSet);
}
