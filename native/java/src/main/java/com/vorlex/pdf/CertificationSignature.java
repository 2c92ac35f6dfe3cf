package com.vorlex.pdf;

/** A certification signature and the changes it allows. */
public final class CertificationSignature extends Signature {
    CertificationSignature(long handle) {
        super(handle);
    }

    static native int getPermissionsNative(long handle);
}
