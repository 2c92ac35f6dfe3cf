package com.vorlex.image;

import java.lang.ref.Reference;

/** An image document of several pages (TIFF). */
public final class MultiPageDocument extends Document {
    MultiPageDocument(long handle) {
        super(handle);
    }

    public PageList getPages() {
        try {
            long h = getPagesNative(getHandle());
            if (h == 0)
                throw lastError();
            return new PageList(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long getPagesNative(long handle);
}
