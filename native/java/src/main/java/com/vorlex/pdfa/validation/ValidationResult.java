package com.vorlex.pdfa.validation;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** The conformance a validation checked and whether the document meets it. */
public class ValidationResult extends NativeObject {
    protected ValidationResult(long handle) {
        super(handle);
    }

    public static ValidationResult createDynamicObject(long handle) {
        return handle == 0 ? null : new ValidationResult(handle);
    }

    public int getConformance() {
        try {
            return getConformanceNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean isConforming() {
        try {
            return getIsConformingNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getConformanceNative(long handle);

    static native boolean getIsConformingNative(long handle);
}
