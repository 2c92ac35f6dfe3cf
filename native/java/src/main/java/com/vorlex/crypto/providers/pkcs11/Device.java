package com.vorlex.crypto.providers.pkcs11;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** A slot of a module with a token in it. */
public class Device extends NativeObject {
    protected Device(long handle) {
        super(handle);
    }

    public static Device createDynamicObject(long handle) {
        return handle == 0 ? null : new Device(handle);
    }

    /** A new session, logged in when a PIN is given. */
    public Session createSession(String pin) {
        try {
            long h = createSessionNative(getHandle(), pin);
            if (h == 0)
                throw lastError();
            return new Session(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getDescription() {
        try {
            return Checks.value(getDescriptionNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getManufacturerID() {
        try {
            return Checks.value(getManufacturerIDNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native String getDescriptionNative(long handle);

    static native String getManufacturerIDNative(long handle);

    static native long createSessionNative(long handle, String pin);
}
