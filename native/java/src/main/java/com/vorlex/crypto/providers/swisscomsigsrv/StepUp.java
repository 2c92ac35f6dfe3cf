package com.vorlex.crypto.providers.swisscomsigsrv;

import com.vorlex.internal.Checks;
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

    public StepUp(String msisdn, String message, String language) {
        this(newNative(msisdn, message, language));
    }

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

    public String getMSISDN() {
        try {
            return Checks.value(getMSISDNNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setMSISDN(String value) {
        try {
            if (!setMSISDNNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getMessage() {
        try {
            return Checks.value(getMessageNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setMessage(String value) {
        try {
            if (!setMessageNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getLanguage() {
        try {
            return Checks.value(getLanguageNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setLanguage(String value) {
        try {
            if (!setLanguageNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native String getMSISDNNative(long handle);

    static native boolean setMSISDNNative(long handle, String value);

    static native String getMessageNative(long handle);

    static native boolean setMessageNative(long handle, String value);

    static native String getLanguageNative(long handle);

    static native boolean setLanguageNative(long handle, String value);

    static native long addConsentRequiredHandlerNative(long handle, Object handler);

    static native boolean removeConsentRequiredHandlerNative(long handle, long token);

    static native long newNative(String msisdn, String message, String language);
}
