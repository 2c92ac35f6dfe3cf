package com.vorlex.pdf;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** Passwords and permissions of a produced document. */
public final class Encryption extends NativeObject {
    public Encryption(String userPassword, String ownerPassword, int permissions) {
        this(checked(newNative(userPassword, ownerPassword, permissions)));
    }

    Encryption(long handle) {
        super(handle);
    }

    private static long checked(long h) {
        if (h == 0)
            throw lastError();
        return h;
    }

    public static Encryption createDynamicObject(long handle) {
        return handle == 0 ? null : new Encryption(handle);
    }

    public String getUserPassword() {
        try {
            return checkState(getUserPasswordNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int getPermissions() {
        try {
            return checkState(getPermissionsNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public String getOwnerPassword() {
        try {
            return checkState(getOwnerPasswordNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setUserPassword(String password) {
        try {
            if (!checkState(setUserPasswordNative(getHandle(), password)))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Sets the owner password and the permissions together. */
    public void setPermissions(String ownerPassword, int permissions) {
        try {
            if (!checkState(setPermissionsNative(getHandle(), ownerPassword, permissions)))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative(String userPassword, String ownerPassword, int permissions);

    static native boolean setPermissionsNative(long handle, String ownerPassword, int permissions);

    static native String getUserPasswordNative(long handle);

    static native boolean setUserPasswordNative(long handle, String password);

    static native String getOwnerPasswordNative(long handle);

    static native int getPermissionsNative(long handle);
}
