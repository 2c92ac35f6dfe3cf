package com.vorlex.sign;

import com.vorlex.internal.Handlers;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** Signs documents; reports warnings to its handlers. */
public class Signer extends NativeObject {
    private final Handlers<WarningHandler> warningHandlers = new Handlers<>(new Handlers.Natives() {
        @Override
        public long add(long handle, Object handler) {
            return addWarningHandlerNative(handle, handler);
        }

        @Override
        public boolean remove(long handle, long token) {
            return removeWarningHandlerNative(handle, token);
        }
    });

    /** Takes over the reference of a signer handle. */
    protected Signer(long handle) {
        super(handle);
    }

    public static Signer createDynamicObject(long handle) {
        return handle == 0 ? null : new Signer(handle);
    }

    public void addWarningHandler(WarningHandler handler) {
        try {
            warningHandlers.add(getHandle(), handler);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean removeWarningHandler(WarningHandler handler) {
        try {
            return warningHandlers.remove(getHandle(), handler);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    @Override
    protected boolean onClose() {
        warningHandlers.removeAll(getHandle());
        return false;
    }

    static native long addWarningHandlerNative(long handle, Object handler);

    static native boolean removeWarningHandlerNative(long handle, long token);
}
