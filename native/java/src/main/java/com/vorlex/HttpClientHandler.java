package com.vorlex;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** Client certificates and trust of the library's HTTP connections. */
public final class HttpClientHandler extends NativeObject {
    public HttpClientHandler() {
        this(newNative());
    }

    HttpClientHandler(long handle) {
        super(handle);
    }

    public static HttpClientHandler createDynamicObject(long handle) {
        return handle == 0 ? null : new HttpClientHandler(handle);
    }

    public void setClientCertificate(Stream archive, String password) {
        try {
            if (!setClientCertificateNative(getHandle(), archive, password))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setClientCertificateAndKey(Stream certificate, Stream key, String password) {
        try {
            if (!setClientCertificateAndKeyNative(getHandle(), certificate, key, password))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void addTrustedCertificate(Stream certificate) {
        try {
            if (!addTrustedCertificateNative(getHandle(), certificate))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getSslVerifyServerCertificate() {
        try {
            return getSslVerifyServerCertificateNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setSslVerifyServerCertificate(boolean verify) {
        try {
            if (!setSslVerifyServerCertificateNative(getHandle(), verify))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native boolean setClientCertificateNative(long handle, Object archive, String password);

    static native boolean setClientCertificateAndKeyNative(long handle, Object certificate, Object key,
            String password);

    static native boolean addTrustedCertificateNative(long handle, Object certificate);

    static native boolean getSslVerifyServerCertificateNative(long handle);

    static native boolean setSslVerifyServerCertificateNative(long handle, boolean verify);
}
