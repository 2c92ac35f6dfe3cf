package com.vorlex.signaturevalidation.profiles;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import com.vorlex.signaturevalidation.DataSource;
import java.lang.ref.Reference;

/** What makes a certificate trusted (trust sources as a bit set of DataSource values). */
public class TrustConstraints extends NativeObject {
    protected TrustConstraints(long handle) {
        super(handle);
    }

    public static TrustConstraints createDynamicObject(long handle) {
        return handle == 0 ? null : new TrustConstraints(handle);
    }

    public int getTrustSources() {
        try {
            return Checks.value(getTrustSourcesNative(getHandle()));  // bits of DataSource
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setTrustSources(int value) {
        try {
            if (!setTrustSourcesNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public RevocationCheckPolicy getRevocationCheckPolicy() {
        try {
            return RevocationCheckPolicy.fromValue(Checks.value(getRevocationCheckPolicyNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRevocationCheckPolicy(RevocationCheckPolicy value) {
        try {
            if (!setRevocationCheckPolicyNative(getHandle(), value.getValue()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getTrustSourcesNative(long handle);

    static native boolean setTrustSourcesNative(long handle, int value);

    static native int getRevocationCheckPolicyNative(long handle);

    static native boolean setRevocationCheckPolicyNative(long handle, int value);
}
