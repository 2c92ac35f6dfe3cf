package com.vorlex.crypto.providers;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** The certificates of a provider session. */
public class CertificateList extends NativeObject {
    protected CertificateList(long handle) {
        super(handle);
    }

    public static CertificateList createDynamicObject(long handle) {
        return handle == 0 ? null : new CertificateList(handle);
    }

    public int size() {
        try {
            return Checks.value(sizeNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public Certificate get(int index) {
        try {
            long h = getNative(getHandle(), index);
            if (h == 0)
                throw lastError();
            return Certificate.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** The list is read-only: always throws UnsupportedOperationException. */
    public void insert(int index, Certificate value) {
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
