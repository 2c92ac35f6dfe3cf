package com.vorlex.documentassembly;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** Which document-level parts of an input an assembly carries over. */
public class DocumentCopyOptions extends NativeObject {
    public DocumentCopyOptions() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected DocumentCopyOptions(long handle) {
        super(handle);
    }

    public static DocumentCopyOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new DocumentCopyOptions(handle);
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

    public boolean getCopyOutputIntent() {
        try {
            return getCopyOutputIntentNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setCopyOutputIntent(boolean value) {
        try {
            if (!setCopyOutputIntentNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getCopyViewerSettings() {
        try {
            return getCopyViewerSettingsNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setCopyViewerSettings(boolean value) {
        try {
            if (!setCopyViewerSettingsNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getCopyEmbeddedFiles() {
        try {
            return getCopyEmbeddedFilesNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setCopyEmbeddedFiles(boolean value) {
        try {
            if (!setCopyEmbeddedFilesNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native boolean getCopyMetadataNative(long handle);

    static native boolean setCopyMetadataNative(long handle, boolean value);

    static native boolean getCopyOutputIntentNative(long handle);

    static native boolean setCopyOutputIntentNative(long handle, boolean value);

    static native boolean getCopyViewerSettingsNative(long handle);

    static native boolean setCopyViewerSettingsNative(long handle, boolean value);

    static native boolean getCopyEmbeddedFilesNative(long handle);

    static native boolean setCopyEmbeddedFilesNative(long handle, boolean value);
}
