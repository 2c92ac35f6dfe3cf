package com.vorlex.image;

import java.lang.ref.Reference;

/** An image document of one page. */
public final class SinglePageDocument extends Document {
    SinglePageDocument(long handle) {
        super(handle);
    }

    public Page getPage() {
        try {
            long h = getPageNative(getHandle());
            if (h == 0)
                throw lastError();
            return new Page(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long getPageNative(long handle);
}
