package com.vorlex.signaturevalidation;

import com.vorlex.internal.Checks;
import java.lang.ref.Reference;

/** A signature whose format is not supported. */
public class UnsupportedSignatureContent extends SignatureContent {
    protected UnsupportedSignatureContent(long handle) {
        super(handle);
    }

    public static UnsupportedSignatureContent createDynamicObject(long handle) {
        return handle == 0 ? null : new UnsupportedSignatureContent(handle);
    }

}
