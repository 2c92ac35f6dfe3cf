package com.vorlex.image;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** A list of image documents. */
public final class DocumentList extends NativeObject {
    public DocumentList() {
        this(newNative());
    }

    DocumentList(long handle) {
        super(handle);
    }

    public static DocumentList createDynamicObject(long handle) {
        return handle == 0 ? null : new DocumentList(handle);
    }

    public int size() {
        try {
            return sizeNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public void add(Document document) {
        try {
            if (!addNative(getHandle(), handleOf(document)))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(document);
        }
    }

    public Document get(int index) {
        try {
            return Document.createDynamicObject(getNative(getHandle(), index));
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native int sizeNative(long handle);

    static native boolean addNative(long handle, long document);

    static native long getNative(long handle, int index);

    static native long insertNative(long handle, int index, long document);
}
