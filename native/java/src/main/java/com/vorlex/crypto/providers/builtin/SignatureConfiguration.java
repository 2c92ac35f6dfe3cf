package com.vorlex.crypto.providers.builtin;

import com.vorlex.crypto.HashAlgorithm;
import com.vorlex.crypto.SignatureFormat;
import com.vorlex.crypto.SignaturePaddingType;
import com.vorlex.crypto.ValidationInformation;
import com.vorlex.internal.Checks;
import java.lang.ref.Reference;

/** A signature with a software key. */
public class SignatureConfiguration extends com.vorlex.sign.SignatureConfiguration {
    protected SignatureConfiguration(long handle) {
        super(handle);
    }

    public static SignatureConfiguration createDynamicObject(long handle) {
        return handle == 0 ? null : new SignatureConfiguration(handle);
    }

    public HashAlgorithm getHashAlgorithm() {
        try {
            return HashAlgorithm.fromValue(Checks.value(getHashAlgorithmNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setHashAlgorithm(HashAlgorithm value) {
        try {
            if (!setHashAlgorithmNative(getHandle(), value.getValue()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public SignaturePaddingType getSignaturePaddingType() {
        try {
            return SignaturePaddingType.fromValue(Checks.value(getSignaturePaddingTypeNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setSignaturePaddingType(SignaturePaddingType value) {
        try {
            if (!setSignaturePaddingTypeNative(getHandle(), value.getValue()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public SignatureFormat getSignatureFormat() {
        try {
            return SignatureFormat.fromValue(Checks.value(getSignatureFormatNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setSignatureFormat(SignatureFormat value) {
        try {
            if (!setSignatureFormatNative(getHandle(), value.getValue()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getAddTimestamp() {
        try {
            return Checks.value(getAddTimestampNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setAddTimestamp(boolean value) {
        try {
            if (!setAddTimestampNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public ValidationInformation getValidationInformation() {
        try {
            return ValidationInformation.fromValue(Checks.value(getValidationInformationNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setValidationInformation(ValidationInformation value) {
        try {
            if (!setValidationInformationNative(getHandle(), value.getValue()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getHashAlgorithmNative(long handle);

    static native boolean setHashAlgorithmNative(long handle, int value);

    static native int getSignaturePaddingTypeNative(long handle);

    static native boolean setSignaturePaddingTypeNative(long handle, int value);

    static native int getSignatureFormatNative(long handle);

    static native boolean setSignatureFormatNative(long handle, int value);

    static native boolean getAddTimestampNative(long handle);

    static native boolean setAddTimestampNative(long handle, boolean value);

    static native int getValidationInformationNative(long handle);

    static native boolean setValidationInformationNative(long handle, int value);
}
