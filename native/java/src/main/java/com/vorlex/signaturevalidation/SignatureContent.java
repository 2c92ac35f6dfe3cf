package com.vorlex.signaturevalidation;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** What a signature holds, as far as it was understood. */
public abstract class SignatureContent extends NativeObject {
    protected SignatureContent(long handle) {
        super(handle);
    }

    /** The object of the content's own class; it takes over the handle's reference. */
    public static SignatureContent createDynamicObject(long handle) {
        if (handle == 0)
            return null;
        switch (getType(handle)) {
        case 1:
            return new UnsupportedSignatureContent(handle);
        case 2:
            return new CmsSignatureContent(handle);
        case 3:
            return new TimeStampContent(handle);
        default:
            finalize(handle);
            throw lastError();
        }
    }

    public ConstraintResult getValidity() {
        try {
            return ConstraintResult.createDynamicObject(Checks.value(getValidityNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long getValidityNative(long handle);

    static native int getType(long handle);
}
