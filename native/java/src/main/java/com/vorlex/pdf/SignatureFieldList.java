package com.vorlex.pdf;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** The signature fields of a document, in signing order. */
public final class SignatureFieldList extends NativeObject {
    SignatureFieldList(long handle) {
        super(handle);
    }

    public static SignatureFieldList createDynamicObject(long handle) {
        return handle == 0 ? null : new SignatureFieldList(handle);
    }

    public int size() {
        try {
            return sizeNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public SignatureField get(int index) {
        try {
            long h = checkState(getNative(getHandle(), index));
            if (h == 0)
                throw lastError();
            return SignatureField.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int sizeNative(long handle);

    static native long getNative(long handle, int index);

    static native long insertNative(long handle, int index, long field);
}
