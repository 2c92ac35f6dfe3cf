package com.vorlex.documentassembly;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** How the pages of one input are copied: links, fields, annotations, outlines, structure, rotation. */
public class PageCopyOptions extends NativeObject {
    public PageCopyOptions() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Takes over the reference that the handle carries. */
    protected PageCopyOptions(long handle) {
        super(handle);
    }

    public static PageCopyOptions createDynamicObject(long handle) {
        return handle == 0 ? null : new PageCopyOptions(handle);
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

    public int getSignedSignatures() {
        try {
            return getSignedSignaturesNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setSignedSignatures(int value) {
        try {
            if (!setSignedSignaturesNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int getUnsignedSignatures() {
        try {
            return getUnsignedSignaturesNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setUnsignedSignatures(int value) {
        try {
            if (!setUnsignedSignaturesNative(getHandle(), value))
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

    public int getFormFieldConflictResolution() {
        try {
            return getFormFieldConflictResolutionNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setFormFieldConflictResolution(int value) {
        try {
            if (!setFormFieldConflictResolutionNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int getNamedDestinations() {
        try {
            return getNamedDestinationsNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setNamedDestinations(int value) {
        try {
            if (!setNamedDestinationsNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public int getPageRotation() {
        try {
            return getPageRotationNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setPageRotation(int value) {
        try {
            if (!setPageRotationNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getCopyOutlineItems() {
        try {
            return getCopyOutlineItemsNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setCopyOutlineItems(boolean value) {
        try {
            if (!setCopyOutlineItemsNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getCopyAssociatedFiles() {
        try {
            return getCopyAssociatedFilesNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setCopyAssociatedFiles(boolean value) {
        try {
            if (!setCopyAssociatedFilesNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getCopyLogicalStructure() {
        try {
            return getCopyLogicalStructureNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setCopyLogicalStructure(boolean value) {
        try {
            if (!setCopyLogicalStructureNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean getOptimizeResources() {
        try {
            return getOptimizeResourcesNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void setOptimizeResources(boolean value) {
        try {
            if (!setOptimizeResourcesNative(getHandle(), value))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native int getLinksNative(long handle);

    static native boolean setLinksNative(long handle, int value);

    static native int getFormFieldsNative(long handle);

    static native boolean setFormFieldsNative(long handle, int value);

    static native int getSignedSignaturesNative(long handle);

    static native boolean setSignedSignaturesNative(long handle, int value);

    static native int getUnsignedSignaturesNative(long handle);

    static native boolean setUnsignedSignaturesNative(long handle, int value);

    static native int getAnnotationsNative(long handle);

    static native boolean setAnnotationsNative(long handle, int value);

    static native int getFormFieldConflictResolutionNative(long handle);

    static native boolean setFormFieldConflictResolutionNative(long handle, int value);

    static native int getNamedDestinationsNative(long handle);

    static native boolean setNamedDestinationsNative(long handle, int value);

    static native int getPageRotationNative(long handle);

    static native boolean setPageRotationNative(long handle, int value);

    static native boolean getCopyOutlineItemsNative(long handle);

    static native boolean setCopyOutlineItemsNative(long handle, boolean value);

    static native boolean getCopyAssociatedFilesNative(long handle);

    static native boolean setCopyAssociatedFilesNative(long handle, boolean value);

    static native boolean getCopyLogicalStructureNative(long handle);

    static native boolean setCopyLogicalStructureNative(long handle, boolean value);

    static native boolean getOptimizeResourcesNative(long handle);

    static native boolean setOptimizeResourcesNative(long handle, boolean value);
}
