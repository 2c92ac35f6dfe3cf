package com.vorlex.pdf;

import java.lang.ref.Reference;
import java.time.OffsetDateTime;

/** A signature field that holds a signature or a time-stamp. */
public abstract class SignedSignatureField extends SignatureField {
    protected SignedSignatureField(long handle) {
        super(handle);
    }

    /** The object of the signed field's own class; it takes over the handle's reference. */
    public static SignedSignatureField createDynamicObject(long handle) {
        if (handle == 0)
            return null;
        switch (getType(handle)) {
        case 2:
            return new DocumentSignature(handle);
        case 3:
            return new CertificationSignature(handle);
        case 4:
            return new DocumentTimeStamp(handle);
        default:
            finalize(handle);
            throw lastError();
        }
    }

    public String getName() {
        try {
            return checkState(getNameNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public OffsetDateTime getDate() {
        try {
            return checkState(getDateNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public Revision getRevision() {
        try {
            long h = checkState(getRevisionNative(getHandle()));
            return h == 0 ? null : new Revision(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Whether the signature covers the whole revision it signed. */
    public boolean isFullRevisionCovered() {
        try {
            return checkState(getIsFullRevisionCoveredNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** The kind of signed field (the C API's signed signature field type values). */
    public int getSignedFieldType() {
        try {
            return checkState(getType(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getType(long handle);

    static native String getNameNative(long handle);

    static native OffsetDateTime getDateNative(long handle);

    static native long getRevisionNative(long handle);

    static native boolean getIsFullRevisionCoveredNative(long handle);
}
