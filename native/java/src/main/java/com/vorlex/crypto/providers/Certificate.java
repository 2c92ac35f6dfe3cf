package com.vorlex.crypto.providers;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** A certificate of a provider, possibly with its private key. */
public class Certificate extends NativeObject {
    protected Certificate(long handle) {
        super(handle);
    }

    public static Certificate createDynamicObject(long handle) {
        return handle == 0 ? null : new Certificate(handle);
    }

    public String getName() {
        try {
            return Checks.value(getNameNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getSubject() {
        try {
            return Checks.value(getSubjectNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getIssuer() {
        try {
            return Checks.value(getIssuerNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getFingerprint() {
        try {
            return Checks.value(getFingerprintNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getHasPrivateKey() {
        try {
            return Checks.value(getHasPrivateKeyNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native String getNameNative(long handle);

    static native String getSubjectNative(long handle);

    static native String getIssuerNative(long handle);

    static native String getFingerprintNative(long handle);

    static native boolean getHasPrivateKeyNative(long handle);
}
