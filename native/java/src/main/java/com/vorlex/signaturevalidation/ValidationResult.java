package com.vorlex.signaturevalidation;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import com.vorlex.pdf.SignedSignatureField;
import java.lang.ref.Reference;

/** The result of one signature. */
public class ValidationResult extends NativeObject {
    protected ValidationResult(long handle) {
        super(handle);
    }

    public static ValidationResult createDynamicObject(long handle) {
        return handle == 0 ? null : new ValidationResult(handle);
    }

    public SignedSignatureField getSignatureField() {
        try {
            return SignedSignatureField.createDynamicObject(Checks.value(getSignatureFieldNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public SignatureContent getSignatureContent() {
        try {
            return SignatureContent.createDynamicObject(Checks.value(getSignatureContentNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long getSignatureFieldNative(long handle);

    static native long getSignatureContentNative(long handle);
}
