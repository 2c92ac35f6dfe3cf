package com.vorlex.signaturevalidation;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;
import java.time.OffsetDateTime;

/** A certificate met during a validation. */
public class Certificate extends NativeObject {
    protected Certificate(long handle) {
        super(handle);
    }

    public static Certificate createDynamicObject(long handle) {
        return handle == 0 ? null : new Certificate(handle);
    }

    /** The DER encoding. */
    public byte[] getRawData() {
        try {
            byte[] data = getRawDataNative(getHandle());
            if (data == null)
                throw lastError();
            return data;
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getSubjectName() {
        try {
            return Checks.value(getSubjectNameNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getSubject() {
        try {
            return Checks.value(getSubjectNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getIssuerName() {
        try {
            return Checks.value(getIssuerNameNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getFingerprint() {
        try {
            return Checks.value(getFingerprintNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public OffsetDateTime getNotAfter() {
        try {
            return Checks.value(getNotAfterNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public OffsetDateTime getNotBefore() {
        try {
            return Checks.value(getNotBeforeNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int getSource() {
        try {
            return Checks.value(getSourceNative(getHandle()));  // bits of DataSource
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public ConstraintResult getValidity() {
        try {
            return ConstraintResult.createDynamicObject(Checks.value(getValidityNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native String getSubjectNameNative(long handle);

    static native String getSubjectNative(long handle);

    static native String getIssuerNameNative(long handle);

    static native String getFingerprintNative(long handle);

    static native OffsetDateTime getNotAfterNative(long handle);

    static native OffsetDateTime getNotBeforeNative(long handle);

    static native int getSourceNative(long handle);

    static native long getValidityNative(long handle);

    static native byte[] getRawDataNative(long handle);
}
