package com.vorlex.extraction;

import com.vorlex.Stream;
import com.vorlex.internal.NativeObject;
import com.vorlex.pdf.Document;
import java.lang.ref.Reference;

/** Extracts the text of documents. */
public class Extractor extends NativeObject {
    public Extractor() {
        this(newNativeChecked());
    }

    /** Takes over the reference that the handle carries. */
    protected Extractor(long handle) {
        super(handle);
    }

    public static Extractor createDynamicObject(long handle) {
        return handle == 0 ? null : new Extractor(handle);
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /**
     * The text of pages first to last (from 1; null for the first or last) into the stream, as UTF-8 whatever
     * the locale the process runs in.
     */
    public void extractText(Document document, Stream output, TextOptions options, Integer firstPage, Integer lastPage) {
        try {
            if (!extractTextNative(getHandle(), handleOf(document), document, output, handleOf(options), options, firstPage,
                    lastPage))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(document);
            Reference.reachabilityFence(options);
        }
    }

    static native long newNative();

    static native boolean extractTextNative(long handle, long document, Object unread, Object output, long options,
            Object unread2, Integer firstPage, Integer lastPage);
}
