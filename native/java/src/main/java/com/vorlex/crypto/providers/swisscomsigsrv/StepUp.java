package com.vorlex.crypto.providers.swisscomsigsrv;

import com.vorlex.internal.Handlers;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** The step-up parameters of the signing service; asks its handlers for consent. */
public class StepUp extends NativeObject {
    private final Handlers<ConsentRequiredHandler> consentHandlers = new Handlers<>(new Handlers.Natives() {
        @Override
        public long add(long handle, Object handler) {
            return addConsentRequiredHandlerNative(handle, handler);
        }

        @Override
        public boolean remove(long handle, long token) {
            return removeConsentRequiredHandlerNative(handle, token);
        }
    });

    protected StepUp(long handle) {
        super(handle);
    }

    public static StepUp createDynamicObject(long handle) {
        return handle == 0 ? null : new StepUp(handle);
    }

    public void addConsentRequiredHandler(ConsentRequiredHandler handler) {
        try {
            consentHandlers.add(getHandle(), handler);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean removeConsentRequiredHandler(ConsentRequiredHandler handler) {
        try {
            return consentHandlers.remove(getHandle(), handler);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    @Override
    protected boolean onClose() {
        consentHandlers.removeAll(getHandle());
        return false;
    }

    static native long addConsentRequiredHandlerNative(long handle, Object handler);

    static native boolean removeConsentRequiredHandlerNative(long handle, long token);
}
