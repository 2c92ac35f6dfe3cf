package com.vorlex.signaturevalidation;

import com.vorlex.crypto.HashAlgorithm;
import com.vorlex.internal.Checks;
import java.lang.ref.Reference;
import java.time.OffsetDateTime;

/** A time-stamp token. */
public class TimeStampContent extends SignatureContent {
    protected TimeStampContent(long handle) {
        super(handle);
    }

    public static TimeStampContent createDynamicObject(long handle) {
        return handle == 0 ? null : new TimeStampContent(handle);
    }

    public OffsetDateTime getValidationTime() {
        try {
            return Checks.value(getValidationTimeNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int getValidationTimeSource() {
        try {
            return Checks.value(getValidationTimeSourceNative(getHandle()));  // bits of TimeSource
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public HashAlgorithm getHashAlgorithm() {
        try {
            int v = Checks.value(getHashAlgorithmNative(getHandle()));
            return v == 0 ? null : HashAlgorithm.fromValue(v);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public OffsetDateTime getDate() {
        try {
            return Checks.value(getDateNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public Certificate getSigningCertificate() {
        try {
            return Certificate.createDynamicObject(Checks.value(getSigningCertificateNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public CertificateChain getCertificateChain() {
        try {
            return CertificateChain.createDynamicObject(Checks.value(getCertificateChainNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native OffsetDateTime getValidationTimeNative(long handle);

    static native int getValidationTimeSourceNative(long handle);

    static native int getHashAlgorithmNative(long handle);

    static native OffsetDateTime getDateNative(long handle);

    static native long getSigningCertificateNative(long handle);

    static native long getCertificateChainNative(long handle);
}
