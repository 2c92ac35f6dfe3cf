package com.vorlex.sign;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** Options of an empty signature field: its bounding box is fixed at creation. */
public class SignatureFieldOptions extends NativeObject {
    public SignatureFieldOptions(Appearance boundingBox) {
        this(newChecked(boundingBox));
    }

    protected SignatureFieldOptions(long handle) {
        super(handle);
    }

    private static long newChecked(Appearance boundingBox) {
        try {
            long h = newNative(handleOf(boundingBox));
            if (h == 0)
                throw lastError();
            return h;
        } finally {
            Reference.reachabilityFence(boundingBox);
        }
    }

    public static SignatureFieldOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new SignatureFieldOptions(handle);
    }

    public Appearance getBoundingBox() {
        try {
            return Appearance.createDynamicObject(Checks.value(getBoundingBoxNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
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

    static native long getBoundingBoxNative(long handle);

    static native String getFieldNameNative(long handle);

    static native boolean setFieldNameNative(long handle, String value);

    static native long newNative(long boundingBox);
}
