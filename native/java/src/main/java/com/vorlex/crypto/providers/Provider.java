package com.vorlex.crypto.providers;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** A session with a crypto provider; closing it ends its configurations and certificates. */
public abstract class Provider extends NativeObject {
    protected Provider(long handle) {
        super(handle);
    }

    /** The object of the provider's own class; it takes over the handle's reference. */
    public static Provider createDynamicObject(long handle) {
        if (handle == 0)
            return null;
        switch (getType(handle)) {
        case 1:
            return com.vorlex.crypto.providers.globalsigndss.Session.createDynamicObject(handle);
        case 2:
            return com.vorlex.crypto.providers.swisscomsigsrv.Session.createDynamicObject(handle);
        case 3:
            return com.vorlex.crypto.providers.pkcs11.Session.createDynamicObject(handle);
        case 4:
            return com.vorlex.crypto.providers.builtin.Provider.createDynamicObject(handle);
        default:
            finalize(handle);
            throw lastError();
        }
    }

    /** Closes the provider; the C Close gives the handle's reference back. */
    @Override
    protected boolean onClose() {
        close(getHandle());
        return true;
    }

    static native int getType(long handle);

    static native boolean close(long handle);
}
