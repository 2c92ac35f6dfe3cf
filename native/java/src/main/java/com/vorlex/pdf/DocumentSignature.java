package com.vorlex.pdf;

/** An approval signature. */
public final class DocumentSignature extends Signature {
    DocumentSignature(long handle) {
        super(handle);
    }
}
