package com.vorlex.pdf;

import com.vorlex.geometry.units.Rectangle;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** A signature field, signed or not. */
public abstract class SignatureField extends NativeObject {
    protected SignatureField(long handle) {
        super(handle);
    }

    /** The object of the field's own class. */
    public static SignatureField createDynamicObject(long handle) {
        if (handle == 0)
            return null;
        switch (getType(handle)) {
        case 1:
            return new UnsignedSignatureField(handle);
        case 4:
            return new DocumentSignature(handle);
        case 5:
            return new CertificationSignature(handle);
        case 6:
            return new DocumentTimeStamp(handle);
        default:
            NativeObject.finalize(handle);
            throw lastError();
        }
    }

    public String getFieldName() {
        try {
            return checkState(getFieldNameNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int getPageNumber() {
        try {
            return checkState(getPageNumberNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Null for an invisible field. */
    public Rectangle getBoundingBox() {
        try {
            return checkState(getBoundingBoxNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getType(long handle);

    static native String getFieldNameNative(long handle);

    static native int getPageNumberNative(long handle);

    static native Rectangle getBoundingBoxNative(long handle);
}
