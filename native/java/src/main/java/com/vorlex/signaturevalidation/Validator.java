package com.vorlex.signaturevalidation;

import com.vorlex.internal.Checks;
import com.vorlex.internal.Handlers;
import com.vorlex.internal.NativeObject;
import com.vorlex.pdf.Document;
import com.vorlex.signaturevalidation.profiles.Profile;
import java.lang.ref.Reference;

/** Validates signatures; reports each constraint result to its handlers. */
public class Validator extends NativeObject {
    private final Handlers<ConstraintHandler> constraintHandlers = new Handlers<>(new Handlers.Natives() {
        @Override
        public long add(long handle, Object handler) {
            return addConstraintHandlerNative(handle, handler);
        }

        @Override
        public boolean remove(long handle, long token) {
            return removeConstraintHandlerNative(handle, token);
        }
    });

    public Validator() {
        this(newNative());
    }

    protected Validator(long handle) {
        super(handle);
    }

    public static Validator createDynamicObject(long handle) {
        return handle == 0 ? null : new Validator(handle);
    }

    public void addConstraintHandler(ConstraintHandler handler) {
        try {
            constraintHandlers.add(getHandle(), handler);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean removeConstraintHandler(ConstraintHandler handler) {
        try {
            return constraintHandlers.remove(getHandle(), handler);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Validates the selected signatures; a handler's exception is thrown here. */
    public ValidationResults validate(Document document, Profile profile, SignatureSelector selector) {
        try {
            long h = validateNative(getHandle(), handleOf(document), document, handleOf(profile), profile,
                    selector.getValue());
            if (h == 0)
                throw lastError();
            return ValidationResults.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(document);
            Reference.reachabilityFence(profile);
        }
    }

    @Override
    protected boolean onClose() {
        constraintHandlers.removeAll(getHandle());
        return false;
    }

    static native long addConstraintHandlerNative(long handle, Object handler);

    static native boolean removeConstraintHandlerNative(long handle, long token);

    static native long newNative();

    static native long validateNative(long handle, long document, Object documentObject, long profile,
            Object profileObject, int selector);
}
