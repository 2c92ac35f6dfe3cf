package com.vorlex.pdf;

import com.vorlex.Stream;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** An opened PDF document; the stream must stay usable until the document is closed. */
public class Document extends NativeObject {
    protected Document(long handle) {
        super(handle);
    }

    public static Document open(Stream stream, String password) {
        long h = openNative(stream, password);
        if (h == 0)
            throw lastError();
        return createDynamicObject(h);
    }

    public static Document createDynamicObject(long handle) {
        return handle == 0 ? null : new Document(handle);
    }

    public int getPageCount() {
        try {
            return checkState(getPageCountNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** The conformance value, null when it cannot be told. */
    public Integer getConformance() {
        try {
            return checkState(getConformanceNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public Metadata getMetadata() {
        try {
            long h = checkState(getMetadataNative(getHandle()));
            return h == 0 ? null : new Metadata(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public SignatureFieldList getSignatureFields() {
        try {
            long h = checkState(getSignatureFieldsNative(getHandle()));
            return h == 0 ? null : new SignatureFieldList(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** The permission bits of an encrypted document, null for one that is not encrypted. */
    public Integer getPermissions() {
        try {
            return checkState(getPermissionsNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Whether the file is linearized for fast web view. */
    public boolean isLinearized() {
        try {
            return checkState(getIsLinearizedNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Whether a signature field of the document is signed. */
    public boolean isSigned() {
        try {
            return checkState(getIsSignedNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** What XFA form data the document holds (the C API's XFA type values). */
    public int getXfa() {
        try {
            return checkState(getXfaNative(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** The kind of document handle (the C API's document type values). */
    public int getDocumentType() {
        try {
            return checkState(getType(getHandle()));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Closes the document; the C Close gives the handle's reference back. */
    @Override
    protected boolean onClose() {
        close(getHandle());
        return true;
    }

    static native int getType(long handle);

    static native long openNative(Object stream, String password);

    static native Integer getConformanceNative(long handle);

    static native int getPageCountNative(long handle);

    static native Integer getPermissionsNative(long handle);

    static native boolean getIsLinearizedNative(long handle);

    static native boolean getIsSignedNative(long handle);

    static native long getSignatureFieldsNative(long handle);

    static native int getXfaNative(long handle);

    static native long getMetadataNative(long handle);

    static native boolean close(long handle);
}
