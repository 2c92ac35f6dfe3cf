package com.vorlex.pdf;

import java.lang.ref.Reference;

/** A signature made with a signing certificate. */
public abstract class Signature extends SignedSignatureField {
    protected Signature(long handle) {
        super(handle);
    }

    public String getReason() {
        try {
            return getReasonNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getType(long handle);

    static native String getLocationNative(long handle);

    static native String getReasonNative(long handle);

    static native String getContactInfoNative(long handle);
}
