package com.vorlex.signaturevalidation;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** A certificate chain, the signing certificate first. */
public class CertificateChain extends NativeObject {
    protected CertificateChain(long handle) {
        super(handle);
    }

    public static CertificateChain createDynamicObject(long handle) {
        return handle == 0 ? null : new CertificateChain(handle);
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

    public boolean getIsComplete() {
        try {
            return Checks.value(getIsCompleteNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native boolean getIsCompleteNative(long handle);

    static native int sizeNative(long handle);

    static native long getNative(long handle, int index);

    static native long insertNative(long handle, int index, long item);
}
