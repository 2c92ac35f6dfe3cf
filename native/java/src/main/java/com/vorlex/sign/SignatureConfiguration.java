package com.vorlex.sign;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** What a signature is made with: made by a provider; prepared and external signatures belong to none. */
public class SignatureConfiguration extends NativeObject {
    protected SignatureConfiguration(long handle) {
        super(handle);
    }

    /** The object of the configuration's provider class; it takes over the handle's reference. */
    public static SignatureConfiguration createDynamicObject(long handle) {
        if (handle == 0)
            return null;
        switch (getType(handle)) {
        case 1:
            return com.vorlex.crypto.providers.globalsigndss.SignatureConfiguration.createDynamicObject(handle);
        case 2:
            return com.vorlex.crypto.providers.swisscomsigsrv.SignatureConfiguration.createDynamicObject(handle);
        case 3:
            return com.vorlex.crypto.providers.pkcs11.SignatureConfiguration.createDynamicObject(handle);
        case 4:
            return com.vorlex.crypto.providers.builtin.SignatureConfiguration.createDynamicObject(handle);
        default:
            return new SignatureConfiguration(handle);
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

    public String getName() {
        try {
            return Checks.value(getNameNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getLocation() {
        try {
            return Checks.value(getLocationNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setLocation(String value) {
        try {
            if (!setLocationNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getReason() {
        try {
            return Checks.value(getReasonNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setReason(String value) {
        try {
            if (!setReasonNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getContactInfo() {
        try {
            return Checks.value(getContactInfoNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setContactInfo(String value) {
        try {
            if (!setContactInfoNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native String getFieldNameNative(long handle);

    static native boolean setFieldNameNative(long handle, String value);

    static native long getAppearanceNative(long handle);

    static native boolean setAppearanceNative(long handle, long value);

    static native String getNameNative(long handle);

    static native String getLocationNative(long handle);

    static native boolean setLocationNative(long handle, String value);

    static native String getReasonNative(long handle);

    static native boolean setReasonNative(long handle, String value);

    static native String getContactInfoNative(long handle);

    static native boolean setContactInfoNative(long handle, String value);

    static native int getType(long handle);
}
