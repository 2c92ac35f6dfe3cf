package com.vorlex.signaturevalidation;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** The outcome of a checked constraint. */
public class ConstraintResult extends NativeObject {
    protected ConstraintResult(long handle) {
        super(handle);
    }

    public static ConstraintResult createDynamicObject(long handle) {
        return handle == 0 ? null : new ConstraintResult(handle);
    }

    public String getMessage() {
        try {
            return Checks.value(getMessageNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public Indication getIndication() {
        try {
            return Indication.fromValue(Checks.value(getIndicationNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public SubIndication getSubIndication() {
        try {
            return SubIndication.fromValue(Checks.value(getSubIndicationNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native String getMessageNative(long handle);

    static native int getIndicationNative(long handle);

    static native int getSubIndicationNative(long handle);
}
