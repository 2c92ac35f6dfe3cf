package com.vorlex.pdf;

import java.lang.ref.Reference;

/** A certification signature and the changes it allows. */
public final class CertificationSignature extends Signature {
    CertificationSignature(long handle) {
        super(handle);
    }

    /** The changes the certification allows (1, 2 or 3). */
    public int getPermissions() {
        try {
            return checkState(getPermissionsNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getPermissionsNative(long handle);
}
