package com.vorlex.sign;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** What a document time-stamp is made with: made by a provider. */
public class TimestampConfiguration extends NativeObject {
    protected TimestampConfiguration(long handle) {
        super(handle);
    }

    /** The object of the configuration's provider class; it takes over the handle's reference. */
    public static TimestampConfiguration createDynamicObject(long handle) {
        if (handle == 0)
            return null;
        switch (getType(handle)) {
        case 1:
            return com.vorlex.crypto.providers.globalsigndss.TimestampConfiguration.createDynamicObject(handle);
        case 2:
            return com.vorlex.crypto.providers.swisscomsigsrv.TimestampConfiguration.createDynamicObject(handle);
        case 3:
            return com.vorlex.crypto.providers.pkcs11.TimestampConfiguration.createDynamicObject(handle);
        case 4:
            return com.vorlex.crypto.providers.builtin.TimestampConfiguration.createDynamicObject(handle);
        default:
            return new TimestampConfiguration(handle);
        }
    }

    public String getFieldName() {
        try {
            return Checks.value(getFieldNameNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setFieldName(String value) {
        try {
            if (!setFieldNameNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public Appearance getAppearance() {
        try {
            return Appearance.createDynamicObject(Checks.value(getAppearanceNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setAppearance(Appearance value) {
        try {
            if (!setAppearanceNative(getHandle(), handleOf(value)))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(value);
        }
    }

    static native String getFieldNameNative(long handle);

    static native boolean setFieldNameNative(long handle, String value);

    static native long getAppearanceNative(long handle);

    static native boolean setAppearanceNative(long handle, long value);

    static native int getType(long handle);
}
