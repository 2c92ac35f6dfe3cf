package com.vorlex.signaturevalidation.profiles;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import com.vorlex.signaturevalidation.DataSource;
import com.vorlex.signaturevalidation.TimeSource;
import java.lang.ref.Reference;

/** The sources a profile's validation uses (bit sets of TimeSource and DataSource values). */
public class ValidationOptions extends NativeObject {
    protected ValidationOptions(long handle) {
        super(handle);
    }

    public static ValidationOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new ValidationOptions(handle);
    }

    public int getTimeSource() {
        try {
            return Checks.value(getTimeSourceNative(getHandle()));  // bits of TimeSource
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setTimeSource(int value) {
        try {
            if (!setTimeSourceNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int getCertificateSources() {
        try {
            return Checks.value(getCertificateSourcesNative(getHandle()));  // bits of DataSource
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setCertificateSources(int value) {
        try {
            if (!setCertificateSourcesNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int getRevocationInformationSources() {
        try {
            return Checks.value(getRevocationInformationSourcesNative(getHandle()));  // bits of DataSource
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRevocationInformationSources(int value) {
        try {
            if (!setRevocationInformationSourcesNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getTimeSourceNative(long handle);

    static native boolean setTimeSourceNative(long handle, int value);

    static native int getCertificateSourcesNative(long handle);

    static native boolean setCertificateSourcesNative(long handle, int value);

    static native int getRevocationInformationSourcesNative(long handle);

    static native boolean setRevocationInformationSourcesNative(long handle, int value);
}
