package com.vorlex.crypto.providers.pkcs11;

import com.vorlex.Stream;
import com.vorlex.crypto.providers.Certificate;
import com.vorlex.crypto.providers.CertificateList;
import com.vorlex.crypto.providers.Provider;
import com.vorlex.internal.Checks;
import java.lang.ref.Reference;

/** A session on a PKCS#11 token: a provider. */
public class Session extends Provider {
    protected Session(long handle) {
        super(handle);
    }

    public static Session createDynamicObject(long handle) {
        return handle == 0 ? null : new Session(handle);
    }

    public void login(String pin) {
        try {
            if (!loginNative(getHandle(), pin))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public SignatureConfiguration createSignature(Certificate certificate) {
        try {
            long h = createSignatureNative(getHandle(), handleOf(certificate));
            if (h == 0)
                throw lastError();
            return new SignatureConfiguration(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(certificate);
        }
    }

    public SignatureConfiguration createSignatureFromName(String name) {
        try {
            long h = createSignatureFromNameNative(getHandle(), name);
            if (h == 0)
                throw lastError();
            return new SignatureConfiguration(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public SignatureConfiguration createSignatureFromKeyId(byte[] id, Stream certificate) {
        try {
            long h = createSignatureFromKeyIdNative(getHandle(), id, certificate);
            if (h == 0)
                throw lastError();
            return new SignatureConfiguration(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public SignatureConfiguration createSignatureFromKeyLabel(String label, Stream certificate) {
        try {
            long h = createSignatureFromKeyLabelNative(getHandle(), label, certificate);
            if (h == 0)
                throw lastError();
            return new SignatureConfiguration(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public TimestampConfiguration createTimestamp() {
        try {
            long h = createTimestampNative(getHandle());
            if (h == 0)
                throw lastError();
            return new TimestampConfiguration(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getTimestampUrl() {
        try {
            return Checks.value(getTimestampUrlNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setTimestampUrl(String value) {
        try {
            if (!setTimestampUrlNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public CertificateList getCertificates() {
        try {
            return CertificateList.createDynamicObject(Checks.value(getCertificatesNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native String getTimestampUrlNative(long handle);

    static native boolean setTimestampUrlNative(long handle, String value);

    static native long getCertificatesNative(long handle);

    static native boolean loginNative(long handle, String pin);

    static native long createSignatureNative(long handle, long certificate);

    static native long createSignatureFromNameNative(long handle, String name);

    static native long createSignatureFromKeyIdNative(long handle, byte[] id, Object certificate);

    static native long createSignatureFromKeyLabelNative(long handle, String label, Object certificate);

    static native long createTimestampNative(long handle);
}
