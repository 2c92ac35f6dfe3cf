package com.vorlex.sign;

import com.vorlex.Stream;
import com.vorlex.crypto.providers.Provider;
import com.vorlex.internal.Checks;
import com.vorlex.internal.Handlers;
import com.vorlex.internal.NativeObject;
import com.vorlex.pdf.Document;
import java.lang.ref.Reference;

/** Signs, certifies and time-stamps documents; reports warnings to its handlers. */
public class Signer extends NativeObject {
    private final Handlers<WarningHandler> warningHandlers = new Handlers<>(new Handlers.Natives() {
        @Override
        public long add(long handle, Object handler) {
            return addWarningHandlerNative(handle, handler);
        }

        @Override
        public boolean remove(long handle, long token) {
            return removeWarningHandlerNative(handle, token);
        }
    });

    public Signer() {
        this(newNative());
    }

    /** Takes over the reference of a signer handle. */
    protected Signer(long handle) {
        super(handle);
    }

    public static Signer createDynamicObject(long handle) {
        return handle == 0 ? null : new Signer(handle);
    }

    public void addWarningHandler(WarningHandler handler) {
        try {
            warningHandlers.add(getHandle(), handler);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    public boolean removeWarningHandler(WarningHandler handler) {
        try {
            return warningHandlers.remove(getHandle(), handler);
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    @Override
    protected boolean onClose() {
        warningHandlers.removeAll(getHandle());
        return false;
    }

    /** Signs the document into the stream; the result is the output opened. A handler's exception is thrown here. */
    public Document sign(Document document, SignatureConfiguration configuration, Stream stream, OutputOptions outputOptions) {
        try {
            long h = signNative(getHandle(), handleOf(document), document, handleOf(configuration), configuration, stream, handleOf(outputOptions));
            if (h == 0)
                throw lastError();
            return Document.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(document);
            Reference.reachabilityFence(configuration);
            Reference.reachabilityFence(outputOptions);
        }
    }

    public Document certify(Document document, SignatureConfiguration configuration, Stream stream, MdpPermissionOptions permissions, OutputOptions outputOptions) {
        try {
            long h = certifyNative(getHandle(), handleOf(document), document, handleOf(configuration), configuration, stream, handleOf(permissions), permissions, handleOf(outputOptions));
            if (h == 0)
                throw lastError();
            return Document.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(document);
            Reference.reachabilityFence(configuration);
            Reference.reachabilityFence(permissions);
            Reference.reachabilityFence(outputOptions);
        }
    }

    public Document addTimestamp(Document document, TimestampConfiguration configuration, Stream stream, OutputOptions outputOptions) {
        try {
            long h = addTimestampNative(getHandle(), handleOf(document), document, handleOf(configuration), configuration, stream, handleOf(outputOptions));
            if (h == 0)
                throw lastError();
            return Document.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(document);
            Reference.reachabilityFence(configuration);
            Reference.reachabilityFence(outputOptions);
        }
    }

    public Document addSignatureField(Document document, SignatureFieldOptions options, Stream stream, OutputOptions outputOptions) {
        try {
            long h = addSignatureFieldNative(getHandle(), handleOf(document), document, handleOf(options), options, stream, handleOf(outputOptions));
            if (h == 0)
                throw lastError();
            return Document.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(document);
            Reference.reachabilityFence(options);
            Reference.reachabilityFence(outputOptions);
        }
    }

    public PreparedDocument addPreparedSignature(Document document, SignatureConfiguration configuration, Stream stream, OutputOptions outputOptions) {
        try {
            long h = addPreparedSignatureNative(getHandle(), handleOf(document), document, handleOf(configuration), configuration, stream, handleOf(outputOptions));
            if (h == 0)
                throw lastError();
            return PreparedDocument.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(document);
            Reference.reachabilityFence(configuration);
            Reference.reachabilityFence(outputOptions);
        }
    }

    public Document signPreparedSignature(Document document, SignatureConfiguration configuration, Stream stream) {
        try {
            long h = signPreparedSignatureNative(getHandle(), handleOf(document), document, handleOf(configuration), configuration, stream);
            if (h == 0)
                throw lastError();
            return Document.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(document);
            Reference.reachabilityFence(configuration);
        }
    }

    public Document process(Document document, Stream stream, OutputOptions outputOptions, Provider provider) {
        try {
            long h = processNative(getHandle(), handleOf(document), document, stream, handleOf(outputOptions), outputOptions, handleOf(provider));
            if (h == 0)
                throw lastError();
            return Document.createDynamicObject(h);
        } finally {
            Reference.reachabilityFence(this);
            Reference.reachabilityFence(document);
            Reference.reachabilityFence(outputOptions);
            Reference.reachabilityFence(provider);
        }
    }

    static native long addWarningHandlerNative(long handle, Object handler);

    static native boolean removeWarningHandlerNative(long handle, long token);

    static native long newNative();

    static native long signNative(long handle, long document, Object documentObject, long configuration,
            Object configurationObject, Object stream, long outputOptions);

    static native long certifyNative(long handle, long document, Object documentObject, long configuration,
            Object configurationObject, Object stream, long permissions, Object permissionsObject, long outputOptions);

    static native long addTimestampNative(long handle, long document, Object documentObject, long configuration,
            Object configurationObject, Object stream, long outputOptions);

    static native long addSignatureFieldNative(long handle, long document, Object documentObject, long options,
            Object optionsObject, Object stream, long outputOptions);

    static native long addPreparedSignatureNative(long handle, long document, Object documentObject,
            long configuration, Object configurationObject, Object stream, long outputOptions);

    static native long signPreparedSignatureNative(long handle, long document, Object documentObject,
            long configuration, Object configurationObject, Object stream);

    static native long processNative(long handle, long document, Object documentObject, Object stream,
            long outputOptions, Object outputOptionsObject, long provider);
}
