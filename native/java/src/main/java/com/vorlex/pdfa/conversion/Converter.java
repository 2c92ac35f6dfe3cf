package com.vorlex.pdfa.conversion;

import com.vorlex.Stream;
import com.vorlex.internal.Handlers;
import com.vorlex.internal.NativeObject;
import com.vorlex.pdf.Document;
import com.vorlex.pdf.OutputOptions;
import com.vorlex.pdfa.validation.AnalysisResult;
import java.lang.ref.Reference;
import java.time.OffsetDateTime;

/**
 * Converts analysed documents to PDF/A, with an invoice and associated files added to
 * every output; reports each change to its handlers.
 */
public class Converter extends NativeObject {
    private final Handlers<ConversionEventHandler> eventHandlers = new Handlers<>(new Handlers.Natives() {
        @Override
        public long add(long handle, Object handler) {
            return addConversionEventHandlerNative(handle, handler);
        }

        @Override
        public boolean remove(long handle, long token) {
            return removeConversionEventHandlerNative(handle, token);
        }
    });

    public Converter() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    protected Converter(long handle) {
        super(handle);
    }

    public static Converter createDynamicObject(long handle) {
        return handle == 0 ? null : new Converter(handle);
    }

    public void addConversionEventHandler(ConversionEventHandler handler) {
        try {
            eventHandlers.add(getHandle(), handler);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean removeConversionEventHandler(ConversionEventHandler handler) {
        try {
            return eventHandlers.remove(getHandle(), handler);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /**
     * The invoice (embedded in PDF/A-3 output only) replaces an earlier one; the stream must
     * stay readable until this converter is closed. The relationship may be null.
     */
    public void addInvoiceXml(InvoiceType type, Stream invoice, AFRelationship relationship) {
        try {
            if (!addInvoiceXmlNative(getHandle(), type.getValue(), invoice,
                    relationship == null ? 0 : relationship.getValue(), relationship == null))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /**
     * An associated file of every output: associated with the document (associate null or
     * 0), a page (1 to the page count) or nothing (-1). Everything but the stream may be
     * null; the stream must stay readable until this converter is closed.
     */
    public void addAssociatedFile(Stream embeddedFile, String name, Integer associate, AFRelationship relationship,
            String mimeType, String description, OffsetDateTime modificationDate) {
        try {
            boolean ok = modificationDate == null
                    ? addAssociatedFileNative(getHandle(), embeddedFile, name, associate,
                            relationship == null ? 0 : relationship.getValue(), relationship == null, mimeType,
                            description, true, 0, 0, 0, 0, 0, 0, 0)
                    : addAssociatedFileNative(getHandle(), embeddedFile, name, associate,
                            relationship == null ? 0 : relationship.getValue(), relationship == null, mimeType,
                            description, false, modificationDate.getYear(), modificationDate.getMonthValue(),
                            modificationDate.getDayOfMonth(), modificationDate.getHour(), modificationDate.getMinute(),
                            modificationDate.getSecond(), modificationDate.getOffset().getTotalSeconds());
            if (!ok)
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /**
     * The PDF/A document written to the output stream and opened over it. The analysis is
     * used up. Options and output options may be null. What a handler threw during the
     * conversion is thrown here (the output is closed then).
     */
    public Document convert(AnalysisResult analysis, Document document, Stream output, ConversionOptions options,
            OutputOptions outputOptions) {
        try {
            long h = convertNative(getHandle(), handleOf(analysis), analysis, handleOf(document), document, output,
                    handleOf(options), options, handleOf(outputOptions));
            if (h == 0)
                throw lastError();
            return Document.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(analysis);
            Reference.reachabilityFence(document);
            Reference.reachabilityFence(options);
            Reference.reachabilityFence(outputOptions);
        }
    }

    @Override
    protected boolean onClose() {
        eventHandlers.removeAll(getHandle());
        return false;
    }

    static native long addConversionEventHandlerNative(long handle, Object handler);

    static native boolean removeConversionEventHandlerNative(long handle, long token);

    static native long newNative();

    static native boolean addInvoiceXmlNative(long handle, int invoiceType, Object invoice, int relationship,
            boolean noRelationship);

    static native boolean addAssociatedFileNative(long handle, Object embeddedFile, String name, Integer associate,
            int relationship, boolean noRelationship, String mimeType, String description, boolean noDate, int year,
            int month, int day, int hour, int minute, int second, int offset);

    static native long convertNative(long handle, long analysis, Object unread, long document, Object unread2,
            Object output, long options, Object unread3, long outputOptions);
}
