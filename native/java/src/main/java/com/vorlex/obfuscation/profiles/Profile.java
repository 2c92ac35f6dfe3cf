package com.vorlex.obfuscation.profiles;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** An obfuscation profile. */
public abstract class Profile extends NativeObject {
    /** Takes over the reference that the handle carries. */
    protected Profile(long handle) {
        super(handle);
    }

    /** The object of the handle's own class; null for handle 0. */
    public static Profile createDynamicObject(long handle) {
        if (handle == 0)
            return null;
        switch (getType(handle)) {
        case 1:
            return new EBill(handle);
        default:
            finalize(handle);
            throw lastError();
        }
    }

    /** The type value of the C API. */
    public int getTypeValue() {
        try {
            return getType(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getType(long handle);
}
