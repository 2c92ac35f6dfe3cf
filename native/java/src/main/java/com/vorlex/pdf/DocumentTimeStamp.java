package com.vorlex.pdf;

/** A document time-stamp. */
public final class DocumentTimeStamp extends SignedSignatureField {
    DocumentTimeStamp(long handle) {
        super(handle);
    }
}
