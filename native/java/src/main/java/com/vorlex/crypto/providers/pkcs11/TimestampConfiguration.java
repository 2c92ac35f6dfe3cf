package com.vorlex.crypto.providers.pkcs11;

import com.vorlex.crypto.HashAlgorithm;
import com.vorlex.internal.Checks;
import java.lang.ref.Reference;

/** A time-stamp from the session's time-stamp authority. */
public class TimestampConfiguration extends com.vorlex.sign.TimestampConfiguration {
    protected TimestampConfiguration(long handle) {
        super(handle);
    }

    public static TimestampConfiguration createDynamicObject(long handle) {
        return handle == 0 ? null : new TimestampConfiguration(handle);
    }

    public HashAlgorithm getHashAlgorithm() {
        try {
            return HashAlgorithm.fromValue(Checks.value(getHashAlgorithmNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setHashAlgorithm(HashAlgorithm value) {
        try {
            if (!setHashAlgorithmNative(getHandle(), value.getValue()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getHashAlgorithmNative(long handle);

    static native boolean setHashAlgorithmNative(long handle, int value);
}
