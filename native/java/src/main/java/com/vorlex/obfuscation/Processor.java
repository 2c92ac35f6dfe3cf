package com.vorlex.obfuscation;

import com.vorlex.Stream;
import com.vorlex.internal.NativeObject;
import com.vorlex.obfuscation.profiles.Profile;
import com.vorlex.pdf.Document;
import com.vorlex.pdf.OutputOptions;
import java.lang.ref.Reference;

/** Obfuscates documents by profile. */
public class Processor extends NativeObject {
    public Processor() {
        this(newNativeChecked());
    }

    /** Takes over the reference that the handle carries. */
    protected Processor(long handle) {
        super(handle);
    }

    public static Processor createDynamicObject(long handle) {
        return handle == 0 ? null : new Processor(handle);
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** The obfuscated document, opened over the output stream (options may be null). */
    public Document processDocument(Document document, Stream output, Profile profile, OutputOptions options) {
        try {
            long h = processDocumentNative(getHandle(), handleOf(document), document, output, handleOf(profile), profile,
                    handleOf(options));
            if (h == 0)
                throw lastError();
            return Document.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(document);
            Reference.reachabilityFence(profile);
            Reference.reachabilityFence(options);
        }
    }

    static native long newNative();

    static native long processDocumentNative(long handle, long document, Object unread, Object output, long profile,
            Object unread2, long options);
}
