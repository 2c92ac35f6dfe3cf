package com.vorlex.signaturevalidation.profiles;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import com.vorlex.signaturevalidation.CustomTrustList;
import java.lang.ref.Reference;

/** What a validation checks and trusts. */
public abstract class Profile extends NativeObject {
    protected Profile(long handle) {
        super(handle);
    }

    /** The object of the profile's own class; it takes over the handle's reference. */
    public static Profile createDynamicObject(long handle) {
        if (handle == 0)
            return null;
        if (getType(handle) == 1)
            return new Default(handle);
        finalize(handle);
        throw lastError();
    }

    public ValidationOptions getValidationOptions() {
        try {
            return ValidationOptions.createDynamicObject(Checks.value(getValidationOptionsNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public TrustConstraints getSigningCertTrustConstraints() {
        try {
            return TrustConstraints.createDynamicObject(Checks.value(getSigningCertTrustConstraintsNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public TrustConstraints getTimeStampTrustConstraints() {
        try {
            return TrustConstraints.createDynamicObject(Checks.value(getTimeStampTrustConstraintsNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public CustomTrustList getCustomTrustList() {
        try {
            return CustomTrustList.createDynamicObject(Checks.value(getCustomTrustListNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setCustomTrustList(CustomTrustList value) {
        try {
            if (!setCustomTrustListNative(getHandle(), handleOf(value)))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(value);
        }
    }

    static native long getValidationOptionsNative(long handle);

    static native long getSigningCertTrustConstraintsNative(long handle);

    static native long getTimeStampTrustConstraintsNative(long handle);

    static native long getCustomTrustListNative(long handle);

    static native boolean setCustomTrustListNative(long handle, long value);

    static native int getType(long handle);
}
