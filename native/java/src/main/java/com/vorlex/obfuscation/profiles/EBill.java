package com.vorlex.obfuscation.profiles;

import java.lang.ref.Reference;

/** Obfuscation of electronic bills. */
public class EBill extends Profile {
    public EBill() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected EBill(long handle) {
        super(handle);
    }

    public static EBill createDynamicObject(long handle) {
        return handle == 0 ? null : new EBill(handle);
    }

    public boolean getRemoveUriLinks() {
        try {
            return getRemoveUriLinksNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRemoveUriLinks(boolean value) {
        try {
            if (!setRemoveUriLinksNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getObfuscateText() {
        try {
            return getObfuscateTextNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setObfuscateText(boolean value) {
        try {
            if (!setObfuscateTextNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getRemoveEmbeddedFiles() {
        try {
            return getRemoveEmbeddedFilesNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRemoveEmbeddedFiles(boolean value) {
        try {
            if (!setRemoveEmbeddedFilesNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getRemoveSignatureAppearances() {
        try {
            return getRemoveSignatureAppearancesNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRemoveSignatureAppearances(boolean value) {
        try {
            if (!setRemoveSignatureAppearancesNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native boolean getRemoveUriLinksNative(long handle);

    static native boolean setRemoveUriLinksNative(long handle, boolean value);

    static native boolean getObfuscateTextNative(long handle);

    static native boolean setObfuscateTextNative(long handle, boolean value);

    static native boolean getRemoveEmbeddedFilesNative(long handle);

    static native boolean setRemoveEmbeddedFilesNative(long handle, boolean value);

    static native boolean getRemoveSignatureAppearancesNative(long handle);

    static native boolean setRemoveSignatureAppearancesNative(long handle, boolean value);
}
