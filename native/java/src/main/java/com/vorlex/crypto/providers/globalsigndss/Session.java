package com.vorlex.crypto.providers.globalsigndss;

import com.vorlex.HttpClientHandler;
import com.vorlex.crypto.providers.Provider;
import com.vorlex.internal.Checks;
import java.lang.ref.Reference;

/** A session with the GlobalSign Digital Signing Service: a provider. */
public class Session extends Provider {
    public Session(String url, String apiKey, String apiSecret, HttpClientHandler handler) {
        this(newChecked(url, apiKey, apiSecret, handler));
    }

    protected Session(long handle) {
        super(handle);
    }

    private static long newChecked(String url, String apiKey, String apiSecret, HttpClientHandler handler) {
        try {
            long h = newNative(url, apiKey, apiSecret, handleOf(handler));
            if (h == 0)
                throw lastError();
            return h;
        } finally {
            Reference.reachabilityFence(handler);
        }
    }

    public static Session createDynamicObject(long handle) {
        return handle == 0 ? null : new Session(handle);
    }

    public SignatureConfiguration createSignatureForStaticIdentity() {
        try {
            long h = createSignatureForStaticIdentityNative(getHandle());
            if (h == 0)
                throw lastError();
            return new SignatureConfiguration(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public SignatureConfiguration createSignatureForDynamicIdentity(String identity) {
        try {
            long h = createSignatureForDynamicIdentityNative(getHandle(), identity);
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

    static native long newNative(String url, String apiKey, String apiSecret, long httpClientHandler);

    static native long createSignatureForStaticIdentityNative(long handle);

    static native long createSignatureForDynamicIdentityNative(long handle, String identity);

    static native long createTimestampNative(long handle);
}
