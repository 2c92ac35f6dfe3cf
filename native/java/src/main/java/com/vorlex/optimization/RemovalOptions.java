package com.vorlex.optimization;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** What an optimization profile removes or flattens; part of the profile. */
public class RemovalOptions extends NativeObject {
    /** Takes over the reference that the handle carries. */
    protected RemovalOptions(long handle) {
        super(handle);
    }

    public static RemovalOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new RemovalOptions(handle);
    }

    public boolean getRemoveAlternateImages() {
        try {
            return getRemoveAlternateImagesNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRemoveAlternateImages(boolean value) {
        try {
            if (!setRemoveAlternateImagesNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getRemoveArticleThreads() {
        try {
            return getRemoveArticleThreadsNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRemoveArticleThreads(boolean value) {
        try {
            if (!setRemoveArticleThreadsNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getRemoveMetadata() {
        try {
            return getRemoveMetadataNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRemoveMetadata(boolean value) {
        try {
            if (!setRemoveMetadataNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getRemoveOutputIntents() {
        try {
            return getRemoveOutputIntentsNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRemoveOutputIntents(boolean value) {
        try {
            if (!setRemoveOutputIntentsNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getRemovePieceInfo() {
        try {
            return getRemovePieceInfoNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRemovePieceInfo(boolean value) {
        try {
            if (!setRemovePieceInfoNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getRemoveStructureTree() {
        try {
            return getRemoveStructureTreeNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRemoveStructureTree(boolean value) {
        try {
            if (!setRemoveStructureTreeNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getRemoveThumbnails() {
        try {
            return getRemoveThumbnailsNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRemoveThumbnails(boolean value) {
        try {
            if (!setRemoveThumbnailsNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int getRemoveSignatureAppearances() {
        try {
            return getRemoveSignatureAppearancesNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setRemoveSignatureAppearances(int value) {
        try {
            if (!setRemoveSignatureAppearancesNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int getAnnotations() {
        try {
            return getAnnotationsNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setAnnotations(int value) {
        try {
            if (!setAnnotationsNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int getFormFields() {
        try {
            return getFormFieldsNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setFormFields(int value) {
        try {
            if (!setFormFieldsNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int getLinks() {
        try {
            return getLinksNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setLinks(int value) {
        try {
            if (!setLinksNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native boolean getRemoveAlternateImagesNative(long handle);

    static native boolean setRemoveAlternateImagesNative(long handle, boolean value);

    static native boolean getRemoveArticleThreadsNative(long handle);

    static native boolean setRemoveArticleThreadsNative(long handle, boolean value);

    static native boolean getRemoveMetadataNative(long handle);

    static native boolean setRemoveMetadataNative(long handle, boolean value);

    static native boolean getRemoveOutputIntentsNative(long handle);

    static native boolean setRemoveOutputIntentsNative(long handle, boolean value);

    static native boolean getRemovePieceInfoNative(long handle);

    static native boolean setRemovePieceInfoNative(long handle, boolean value);

    static native boolean getRemoveStructureTreeNative(long handle);

    static native boolean setRemoveStructureTreeNative(long handle, boolean value);

    static native boolean getRemoveThumbnailsNative(long handle);

    static native boolean setRemoveThumbnailsNative(long handle, boolean value);

    static native int getRemoveSignatureAppearancesNative(long handle);

    static native boolean setRemoveSignatureAppearancesNative(long handle, int value);

    static native int getAnnotationsNative(long handle);

    static native boolean setAnnotationsNative(long handle, int value);

    static native int getFormFieldsNative(long handle);

    static native boolean setFormFieldsNative(long handle, int value);

    static native int getLinksNative(long handle);

    static native boolean setLinksNative(long handle, int value);
}
