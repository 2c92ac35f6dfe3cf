package com.vorlex.image;

import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** The pages of a multi-page image document. */
public final class PageList extends NativeObject {
    PageList(long handle) {
        super(handle);
    }

    public static PageList createDynamicObject(long handle) {
        return handle == 0 ? null : new PageList(handle);
    }

    public int size() {
        try {
            return sizeNative(getHandle());
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public Page get(int index) {
        try {
            long h = getNative(getHandle(), index);
            if (h == 0)
                throw lastError();
            return new Page(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native int sizeNative(long handle);

    static native long getNative(long handle, int index);

    static native long insertNative(long handle, int index, long page);
}
