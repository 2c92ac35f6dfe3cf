package com.vorlex.signaturevalidation;

import com.vorlex.internal.Handlers;
import com.vorlex.internal.NativeObject;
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

    @Override
    protected boolean onClose() {
        constraintHandlers.removeAll(getHandle());
        return false;
    }

    static native long addConstraintHandlerNative(long handle, Object handler);

    static native boolean removeConstraintHandlerNative(long handle, long token);
}
