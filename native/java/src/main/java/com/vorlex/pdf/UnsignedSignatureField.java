package com.vorlex.pdf;

/** A signature field that holds no signature yet. */
public final class UnsignedSignatureField extends SignatureField {
    UnsignedSignatureField(long handle) {
        super(handle);
    }
}
