package com.vorlex.crypto.providers.globalsigndss;

import com.vorlex.crypto.HashAlgorithm;
import com.vorlex.internal.Checks;
import java.lang.ref.Reference;

/** A time-stamp by the GlobalSign Digital Signing Service. */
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

    static native int getHashAlgorithmNative(long handle);
}
