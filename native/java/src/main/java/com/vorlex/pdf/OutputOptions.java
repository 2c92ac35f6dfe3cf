package com.vorlex.pdf;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** Options of a produced PDF file: encryption and metadata settings. */
public class OutputOptions extends NativeObject {
    public OutputOptions() {
        this(newNative());
    }

    protected OutputOptions(long handle) {
        super(handle);
    }

    public static OutputOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new OutputOptions(handle);
    }

    public Encryption getEncryption() {
        try {
            return Encryption.createDynamicObject(getEncryptionNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setEncryption(Encryption encryption) {
        try {
            if (!setEncryptionNative(getHandle(), handleOf(encryption)))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(encryption);
        }
    }

    public MetadataSettings getMetadataSettings() {
        try {
            return MetadataSettings.createDynamicObject(getMetadataSettingsNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setMetadataSettings(MetadataSettings settings) {
        try {
            if (!setMetadataSettingsNative(getHandle(), handleOf(settings)))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(settings);
        }
    }

    /** The kind of output options (the C API's output options type values). */
    public int getOptionsType() {
        try {
            return checkState(getType(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getType(long handle);

    static native long newNative();

    static native long getEncryptionNative(long handle);

    static native boolean setEncryptionNative(long handle, long encryption);

    static native long getMetadataSettingsNative(long handle);

    static native boolean setMetadataSettingsNative(long handle, long settings);
}
