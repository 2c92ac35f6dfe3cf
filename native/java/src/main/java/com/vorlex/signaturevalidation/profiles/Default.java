package com.vorlex.signaturevalidation.profiles;

import com.vorlex.internal.Checks;
import java.lang.ref.Reference;

/** The default validation profile. */
public class Default extends Profile {
    public Default() {
        this(newNative());
    }

    protected Default(long handle) {
        super(handle);
    }

    public static Default createDynamicObject(long handle) {
        return handle == 0 ? null : new Default(handle);
    }

    static native long newNative();
}
