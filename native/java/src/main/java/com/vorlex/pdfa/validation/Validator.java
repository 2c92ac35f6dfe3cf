package com.vorlex.pdfa.validation;

import com.vorlex.internal.Handlers;
import com.vorlex.internal.NativeObject;
import com.vorlex.pdf.Document;
import java.lang.ref.Reference;

/** Validates and analyses documents against PDF/A; reports each finding to its handlers. */
public class Validator extends NativeObject {
    private final Handlers<ErrorHandler> errorHandlers = new Handlers<>(new Handlers.Natives() {
        @Override
        public long add(long handle, Object handler) {
            return addErrorHandlerNative(handle, handler);
        }

        @Override
        public boolean remove(long handle, long token) {
            return removeErrorHandlerNative(handle, token);
        }
    });

    public Validator() {
        this(newNativeChecked());
    }

    private static long newNativeChecked() {
        long h = newNative();
        if (h == 0)
            throw lastError();
        return h;
    }

    protected Validator(long handle) {
        super(handle);
    }

    public static Validator createDynamicObject(long handle) {
        return handle == 0 ? null : new Validator(handle);
    }

    public void addErrorHandler(ErrorHandler handler) {
        try {
            errorHandlers.add(getHandle(), handler);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean removeErrorHandler(ErrorHandler handler) {
        try {
            return errorHandlers.remove(getHandle(), handler);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Validates against the options' conformance, else the one the document claims. */
    public ValidationResult validate(Document document, ValidationOptions options) {
        try {
            long h = validateNative(getHandle(), handleOf(document), document, handleOf(options));
            if (h == 0)
                throw lastError();
            return ValidationResult.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(document);
            Reference.reachabilityFence(options);
        }
    }

    /** Analyses the document for a conversion (PDF/A-2b in strict mode without options). */
    public AnalysisResult analyze(Document document, AnalysisOptions options) {
        try {
            long h = analyzeNative(getHandle(), handleOf(document), document, handleOf(options));
            if (h == 0)
                throw lastError();
            return AnalysisResult.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(document);
            Reference.reachabilityFence(options);
        }
    }

    @Override
    protected boolean onClose() {
        errorHandlers.removeAll(getHandle());
        return false;
    }

    static native long addErrorHandlerNative(long handle, Object handler);

    static native boolean removeErrorHandlerNative(long handle, long token);

    static native long newNative();

    static native long validateNative(long handle, long document, Object documentObject, long options);

    static native long analyzeNative(long handle, long document, Object documentObject, long options);
}
