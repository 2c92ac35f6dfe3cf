package com.vorlex.crypto.providers.pkcs11;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** The devices of a module. */
public class DeviceList extends NativeObject {
    protected DeviceList(long handle) {
        super(handle);
    }

    public static DeviceList createDynamicObject(long handle) {
        return handle == 0 ? null : new DeviceList(handle);
    }

    /** The one device; fails when there is none or more than one. */
    public Device getSingle() {
        try {
            long h = getSingleNative(getHandle());
            if (h == 0)
                throw lastError();
            return new Device(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int size() {
        try {
            return Checks.value(sizeNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public Device get(int index) {
        try {
            long h = getNative(getHandle(), index);
            if (h == 0)
                throw lastError();
            return Device.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** The list is read-only: always throws UnsupportedOperationException. */
    public void insert(int index, Device value) {
        try {
            insertNative(getHandle(), index, handleOf(value));
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(value);
        }
    }

    static native long getSingleNative(long handle);

    static native int sizeNative(long handle);

    static native long getNative(long handle, int index);

    static native long insertNative(long handle, int index, long item);
}
