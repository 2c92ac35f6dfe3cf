package com.vorlex.image2pdf;

import com.vorlex.Stream;
import com.vorlex.image.DocumentList;
import com.vorlex.image2pdf.profiles.Profile;
import com.vorlex.internal.NativeObject;
import com.vorlex.pdf.Document;
import com.vorlex.pdf.OutputOptions;
import java.lang.ref.Reference;

/** Converts image documents into PDF documents. */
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

    /** Every page of the image into a page of the new document, opened over the output stream. */
    public Document convert(com.vorlex.image.Document image, Stream output, Profile profile, OutputOptions options) {
        try {
            long h = convertNative(getHandle(), handleOf(image), image, output, handleOf(profile), profile, handleOf(options));
            if (h == 0)
                throw lastError();
            return Document.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(image);
            Reference.reachabilityFence(profile);
            Reference.reachabilityFence(options);
        }
    }

    /** The pages of every image of the list, in order. */
    public Document convertMultiple(DocumentList images, Stream output, Profile profile, OutputOptions options) {
        try {
            long h = convertMultipleNative(getHandle(), handleOf(images), images, output, handleOf(profile), profile,
                    handleOf(options));
            if (h == 0)
                throw lastError();
            return Document.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(images);
            Reference.reachabilityFence(profile);
            Reference.reachabilityFence(options);
        }
    }

    static native long newNative();

    static native long convertNative(long handle, long image, Object unread, Object output, long profile, Object unread2,
            long options);

    static native long convertMultipleNative(long handle, long images, Object unread, Object output, long profile,
            Object unread2, long options);
}
