package com.vorlex.pdf;

import java.lang.ref.Reference;

/** A signature made with a signing certificate. */
public abstract class Signature extends SignedSignatureField {
    protected Signature(long handle) {
        super(handle);
    }

    public String getReason() {
        try {
            return checkState(getReasonNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getLocation() {
        try {
            return checkState(getLocationNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getContactInfo() {
        try {
            return checkState(getContactInfoNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** The kind of signature (the C API's signature type values). */
    public int getSignatureType() {
        try {
            return checkState(getType(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getType(long handle);

    static native String getLocationNative(long handle);

    static native String getReasonNative(long handle);

    static native String getContactInfoNative(long handle);
}
