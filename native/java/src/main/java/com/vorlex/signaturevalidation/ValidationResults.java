package com.vorlex.signaturevalidation;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** The results of a validation, the latest signature's first. */
public class ValidationResults extends NativeObject {
    protected ValidationResults(long handle) {
        super(handle);
    }

    public static ValidationResults createDynamicObject(long handle) {
        return handle == 0 ? null : new ValidationResults(handle);
    }

    public int size() {
        try {
            return Checks.value(sizeNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public ValidationResult get(int index) {
        try {
            long h = getNative(getHandle(), index);
            if (h == 0)
                throw lastError();
            return ValidationResult.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** The list is read-only: always throws UnsupportedOperationException. */
    public void insert(int index, ValidationResult value) {
        try {
            insertNative(getHandle(), index, handleOf(value));
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(value);
        }
    }

    static native int sizeNative(long handle);

    static native long getNative(long handle, int index);

    static native long insertNative(long handle, int index, long item);
}
