package com.vorlex.signaturevalidation;

import com.vorlex.Stream;
import com.vorlex.internal.Checks;
import com.vorlex.internal.NativeObject;
import java.lang.ref.Reference;

/** Certificates trusted by a profile. */
public class CustomTrustList extends NativeObject {
    public CustomTrustList() {
        this(newNative());
    }

    protected CustomTrustList(long handle) {
        super(handle);
    }

    public static CustomTrustList createDynamicObject(long handle) {
        return handle == 0 ? null : new CustomTrustList(handle);
    }

    /** Adds the DER or PEM certificates of the stream. */
    public void addCertificates(Stream certificates) {
        try {
            if (!addCertificatesNative(getHandle(), certificates))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    /** Adds the certificates of a PKCS#12 archive. */
    public void addArchive(Stream archive, String password) {
        try {
            if (!addArchiveNative(getHandle(), archive, password))
                throw lastError();
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native long newNative();

    static native boolean addCertificatesNative(long handle, Object stream);

    static native boolean addArchiveNative(long handle, Object stream, String password);
}
