package com.vorlex.image;

import com.vorlex.Stream;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** An opened image document, single- or multi-page. */
public abstract class Document extends NativeObject {
    protected Document(long handle) {
        super(handle);
    }

    public static Document open(Stream stream) {
        long h = openNative(stream);
        if (h == 0)
            throw lastError();
        return createDynamicObject(h);
    }

    public static Document createDynamicObject(long handle) {
        if (handle == 0)
            return null;
        int type = getType(handle);
        if (type == 2)
            return new MultiPageDocument(handle);
        if (type == 1)
            return new SinglePageDocument(handle);
        finalize(handle);
        throw lastError();
    }

    /** Closes the document; the C Close gives the handle's reference back. */
    @Override
    protected boolean onClose() {
        close(getHandle());
        return true;
    }

    public int getTypeValue() {
        try {
            return getType(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int getType(long handle);

    static native long openNative(Object stream);

    static native boolean close(long handle);
}
