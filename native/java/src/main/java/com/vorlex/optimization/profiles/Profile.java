package com.vorlex.optimization.profiles;

import com.vorlex.internal.NativeObject;
import com.vorlex.optimization.FontOptions;
import com.vorlex.optimization.ImageRecompressionOptions;
import com.vorlex.optimization.RemovalOptions;
import java.lang.ref.Reference;

/** An optimization profile: its image, font and removal options. */
public abstract class Profile extends NativeObject {
    /** Takes over the reference that the handle carries. */
    protected Profile(long handle) {
        super(handle);
    }

    /** The object of the handle's own class; null for handle 0. */
    public static Profile createDynamicObject(long handle) {
        if (handle == 0)
            return null;
        switch (getType(handle)) {
        case 1:
            return new Web(handle);
        case 2:
            return new Print(handle);
        case 3:
            return new Archive(handle);
        case 4:
            return new MinimalFileSize(handle);
        case 5:
            return new Mrc(handle);
        default:
            finalize(handle);
            throw lastError();
        }
    }

    /** The type value of the C API. */
    public int getTypeValue() {
        try {
            return getType(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public ImageRecompressionOptions getImageRecompressionOptions() {
        try {
            return ImageRecompressionOptions.createDynamicObject(getImageRecompressionOptionsNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public FontOptions getFontOptions() {
        try {
            return FontOptions.createDynamicObject(getFontOptionsNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public RemovalOptions getRemovalOptions() {
        try {
            return RemovalOptions.createDynamicObject(getRemovalOptionsNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getCopyMetadata() {
        try {
            return getCopyMetadataNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setCopyMetadata(boolean value) {
        try {
            if (!setCopyMetadataNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getType(long handle);

    static native long getImageRecompressionOptionsNative(long handle);

    static native long getFontOptionsNative(long handle);

    static native long getRemovalOptionsNative(long handle);

    static native boolean getCopyMetadataNative(long handle);

    static native boolean setCopyMetadataNative(long handle, boolean value);
}
