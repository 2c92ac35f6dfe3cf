package com.vorlex.crypto.providers.pkcs11;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** A loaded PKCS#11 library; each library is loaded once per process. */
public class Module extends NativeObject {
    protected Module(long handle) {
        super(handle);
    }

    public static Module createDynamicObject(long handle) {
        return handle == 0 ? null : new Module(handle);
    }

    public static Module load(String library) {
        long h = loadNative(library);
        if (h == 0)
            throw lastError();
        return new Module(h);
    }

    /** Closes the module; the C Close gives the handle's reference back. */
    @Override
    protected boolean onClose() {
        close(getHandle());
        return true;
    }

    public boolean getEnableFullParallelization() {
        try {
            return Checks.value(getEnableFullParallelizationNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setEnableFullParallelization(boolean value) {
        try {
            if (!setEnableFullParallelizationNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public DeviceList getDevices() {
        try {
            return DeviceList.createDynamicObject(Checks.value(getDevicesNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native boolean getEnableFullParallelizationNative(long handle);

    static native boolean setEnableFullParallelizationNative(long handle, boolean value);

    static native long getDevicesNative(long handle);

    static native long loadNative(String library);

    static native boolean close(long handle);
}
