package com.vorlex.pdf2image;

import com.vorlex.Stream;
import com.vorlex.internal.NativeObject;
import com.vorlex.pdf.Document;
import com.vorlex.pdf2image.profiles.Profile;
import java.lang.ref.Reference;

/** Renders the pages of PDF documents into images. */
public class Converter extends NativeObject {
    public Converter() {
        this(newNativeChecked());
    }

    /** Takes over the reference that the handle carries. */
    protected Converter(long handle) {
        super(handle);
    }

    public static Converter createDynamicObject(long handle) {
        return handle == 0 ? null : new Converter(handle);
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** Every page into one multi-page (TIFF) image, opened over the output stream. */
    public com.vorlex.image.MultiPageDocument convertDocument(Document document, Stream output, Profile profile) {
        try {
            long h = convertDocumentNative(getHandle(), handleOf(document), document, output, handleOf(profile));
            if (h == 0)
                throw lastError();
            return (com.vorlex.image.MultiPageDocument) com.vorlex.image.Document.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(document);
            Reference.reachabilityFence(profile);
        }
    }

    /** One page (from 1) into an image, opened over the output stream. */
    public com.vorlex.image.Document convertPage(Document document, Stream output, Profile profile, int pageNumber) {
        try {
            long h = convertPageNative(getHandle(), handleOf(document), document, output, handleOf(profile), profile,
                    pageNumber);
            if (h == 0)
                throw lastError();
            return com.vorlex.image.Document.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(document);
            Reference.reachabilityFence(profile);
        }
    }

    static native long newNative();

    static native long convertDocumentNative(long handle, long document, Object unread, Object output, long profile);

    static native long convertPageNative(long handle, long document, Object unread, Object output, long profile,
            Object unread2, int pageNumber);
}
