package com.vorlex.optimization;

import com.vorlex.Stream;
import com.vorlex.internal.NativeObject;
import com.vorlex.optimization.profiles.Profile;
import com.vorlex.pdf.Document;
import com.vorlex.pdf.OutputOptions;
import java.lang.ref.Reference;

/** Optimizes documents by profile. */
public class Optimizer extends NativeObject {
    public Optimizer() {
        this(newNativeChecked());
    }

    /** Takes over the reference that the handle carries. */
    protected Optimizer(long handle) {
        super(handle);
    }

    public static Optimizer createDynamicObject(long handle) {
        return handle == 0 ? null : new Optimizer(handle);
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    /** The optimized document, opened over the output stream (options may be null). */
    public Document optimizeDocument(Document document, Stream output, Profile profile, OutputOptions options) {
        try {
            long h = optimizeDocumentNative(getHandle(), handleOf(document), document, output, handleOf(profile), profile,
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

    static native long optimizeDocumentNative(long handle, long document, Object unread, Object output, long profile,
            Object unread2, long options);
}
