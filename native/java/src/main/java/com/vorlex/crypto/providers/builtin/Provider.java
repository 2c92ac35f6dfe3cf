package com.vorlex.crypto.providers.builtin;

import com.vorlex.Stream;
import com.vorlex.internal.Checks;
import java.lang.ref.Reference;

/** Software keys from PKCS#12 archives, time-stamps, prepared and external signatures. */
public class Provider extends com.vorlex.crypto.providers.Provider {
    public Provider() {
        this(newNative());
    }

    protected Provider(long handle) {
        super(handle);
    }

    public static Provider createDynamicObject(long handle) {
        return handle == 0 ? null : new Provider(handle);
    }

    /** A signature configuration with the key and certificates of a PKCS#12 archive. */
    public SignatureConfiguration createSignatureFromCertificate(Stream stream, String password) {
        try {
            long h = createSignatureFromCertificateNative(getHandle(), stream, password);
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

    /** A configuration that reserves size bytes for a signature made outside. */
    public com.vorlex.sign.SignatureConfiguration createPreparedSignature(int size, String format, String name) {
        try {
            long h = createPreparedSignatureNative(getHandle(), size, format, name);
            if (h == 0)
                throw lastError();
            return com.vorlex.sign.SignatureConfiguration.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** A configuration carrying a signature made outside. */
    public com.vorlex.sign.SignatureConfiguration readExternalSignature(byte[] signature) {
        try {
            long h = readExternalSignatureNative(getHandle(), signature);
            if (h == 0)
                throw lastError();
            return com.vorlex.sign.SignatureConfiguration.createDynamicObject(h);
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

    static native String getTimestampUrlNative(long handle);

    static native boolean setTimestampUrlNative(long handle, String value);

    static native long newNative();

    static native long createSignatureFromCertificateNative(long handle, Object stream, String password);

    static native long createTimestampNative(long handle);

    static native long createPreparedSignatureNative(long handle, int size, String format, String name);

    static native long readExternalSignatureNative(long handle, byte[] signature);
}
