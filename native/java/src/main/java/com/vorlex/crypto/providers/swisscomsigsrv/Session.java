package com.vorlex.crypto.providers.swisscomsigsrv;

import com.vorlex.HttpClientHandler;
import com.vorlex.crypto.providers.Provider;
import com.vorlex.internal.Checks;
import java.lang.ref.Reference;

/** A session with the Swisscom signing service: a provider. */
public class Session extends Provider {
    public Session(String url, HttpClientHandler handler) {
        this(newChecked(url, handler));
    }

    protected Session(long handle) {
        super(handle);
    }

    private static long newChecked(String url, HttpClientHandler handler) {
        try {
            long h = newNative(url, handleOf(handler));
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

    public SignatureConfiguration createSignatureForStaticIdentity(String identity, String name) {
        try {
            long h = createSignatureForStaticIdentityNative(getHandle(), identity, name);
            if (h == 0)
                throw lastError();
            return new SignatureConfiguration(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public SignatureConfiguration createSignatureForOnDemandIdentity(String identity, String distinguishedName, StepUp stepUp) {
        try {
            long h = createSignatureForOnDemandIdentityNative(getHandle(), identity, distinguishedName, handleOf(stepUp));
            if (h == 0)
                throw lastError();
            return new SignatureConfiguration(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(stepUp);
        }
    }

    public TimestampConfiguration createTimestamp(String identity) {
        try {
            long h = createTimestampNative(getHandle(), identity);
            if (h == 0)
                throw lastError();
            return new TimestampConfiguration(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative(String url, long httpClientHandler);

    static native long createSignatureForStaticIdentityNative(long handle, String identity, String name);

    static native long createSignatureForOnDemandIdentityNative(long handle, String identity, String distinguishedName,
            long stepUp);

    static native long createTimestampNative(long handle, String identity);
}
