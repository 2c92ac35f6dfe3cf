package com.vorlex.sign;

import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import com.vorlex.pdf.MdpPermissions;
import java.lang.ref.Reference;

/** The changes a certification allows. */
public class MdpPermissionOptions extends NativeObject {
    public MdpPermissionOptions(MdpPermissions permissions) {
        this(newNative(permissions.getValue()));
    }

    protected MdpPermissionOptions(long handle) {
        super(handle);
    }

    public static MdpPermissionOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new MdpPermissionOptions(handle);
    }

    public MdpPermissions getPermissions() {
        try {
            return MdpPermissions.fromValue(Checks.value(getPermissionsNative(getHandle())));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setPermissions(MdpPermissions value) {
        try {
            if (!setPermissionsNative(getHandle(), value.getValue()))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getPermissionsNative(long handle);

    static native boolean setPermissionsNative(long handle, int value);

    static native long newNative(int permissions);
}
