package com.vorlex.documentassembly;

import com.vorlex.Stream;
import com.vorlex.internal.NativeObject;
import com.vorlex.pdf.Document;
import com.vorlex.pdf.OutputOptions;
import java.lang.ref.Reference;

/** Assembles a new PDF from page ranges of opened documents into the output stream, which
 * it uses until it is closed. */
public class DocumentAssembler extends NativeObject {
    /** Conformance null: the inputs' own. */
    public DocumentAssembler(Stream output, OutputOptions options, Integer conformance) {
        this(newNativeChecked(output, options, conformance));
    }

    /** Takes over the reference that the handle carries. */
    protected DocumentAssembler(long handle) {
        super(handle);
    }

    public static DocumentAssembler createDynamicObject(long handle) {
        return handle == 0 ? null : new DocumentAssembler(handle);
    }

    private static long newNativeChecked(Stream output, OutputOptions options, Integer conformance) {
        try {
            long h = newNative(output, handleOf(options), options, conformance == null ? 0 : conformance,
                    conformance == null);
            if (h == 0)
                throw lastError();
            return h;
        } finally {
            Reference.reachabilityFence(options);
        }
    }

    /** Pages first to last (from 1; null for the document's first or last). Null options: the defaults. */
    public void append(Document document, Integer firstPage, Integer lastPage, DocumentCopyOptions documentOptions,
            PageCopyOptions pageOptions) {
        try {
            if (!appendNative(getHandle(), handleOf(document), document, firstPage, lastPage,
                    handleOf(documentOptions), documentOptions, handleOf(pageOptions)))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(document);
            Reference.reachabilityFence(documentOptions);
            Reference.reachabilityFence(pageOptions);
        }
    }

    /** Writes the output and opens it. */
    public Document assemble() {
        try {
            long h = assembleNative(getHandle());
            if (h == 0)
                throw lastError();
            return Document.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** The C Close writes what was appended when assemble was not called, and gives the reference back. */
    @Override
    protected boolean onClose() {
        close(getHandle());
        return true;
    }

    static native long newNative(Object output, long options, Object unread, int conformance, boolean noConformance);

    static native boolean appendNative(long handle, long document, Object unread, Integer firstPage, Integer lastPage,
            long documentOptions, Object unread2, long pageOptions);

    static native long assembleNative(long handle);

    static native boolean close(long handle);
}
