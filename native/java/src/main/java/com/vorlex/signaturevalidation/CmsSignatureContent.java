package com.vorlex.signaturevalidation;

import com.vorlex.crypto.HashAlgorithm;
import com.vorlex.internal.Checks;
import java.lang.ref.Reference;
import java.time.OffsetDateTime;

/** A CMS signature. */
public class CmsSignatureContent extends SignatureContent {
    protected CmsSignatureContent(long handle) {
        super(handle);
    }

    public static CmsSignatureContent createDynamicObject(long handle) {
        return handle == 0 ? null : new CmsSignatureContent(handle);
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

    public TimeStampContent getTimeStamp() {
        try {
            return TimeStampContent.createDynamicObject(Checks.value(getTimeStampNative(getHandle())));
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

    static native long getTimeStampNative(long handle);

    static native long getSigningCertificateNative(long handle);

    static native long getCertificateChainNative(long handle);
}
