package com.vorlex.sign;

import com.vorlex.internal.Checks;
import java.lang.ref.Reference;

/** Options of a signed document: besides encryption and metadata, which signatures stay and validation information. */
public class OutputOptions extends com.vorlex.pdf.OutputOptions {
    public OutputOptions() {
        this(newNative());
    }

    protected OutputOptions(long handle) {
        super(handle);
    }

    public static OutputOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new OutputOptions(handle);
    }

    public SignatureRemoval getRemoveSignatures() {
        try {
            return SignatureRemoval.fromValue(Checks.value(getRemoveSignaturesNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRemoveSignatures(SignatureRemoval value) {
        try {
            if (!setRemoveSignaturesNative(getHandle(), value.getValue()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public AddValidationInformation getAddValidationInformation() {
        try {
            return AddValidationInformation.fromValue(Checks.value(getAddValidationInformationNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setAddValidationInformation(AddValidationInformation value) {
        try {
            if (!setAddValidationInformationNative(getHandle(), value.getValue()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getRemoveSignaturesNative(long handle);

    static native boolean setRemoveSignaturesNative(long handle, int value);

    static native int getAddValidationInformationNative(long handle);

    static native boolean setAddValidationInformationNative(long handle, int value);

    static native long newNative();
}
