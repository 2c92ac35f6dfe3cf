package com.vorlex.sign;

import com.vorlex.crypto.HashAlgorithm;
import com.vorlex.internal.Checks;
import com.vorlex.pdf.Document;
import java.lang.ref.Reference;

/** A document with a prepared signature: its hash is signed outside, the signature then written in. */
public class PreparedDocument extends Document {
    protected PreparedDocument(long handle) {
        super(handle);
    }

    public static PreparedDocument createDynamicObject(long handle) {
        return handle == 0 ? null : new PreparedDocument(handle);
    }

    public byte[] getHash(HashAlgorithm algorithm) {
        try {
            byte[] hash = getHashNative(getHandle(), algorithm.getValue());
            if (hash == null)
                throw lastError();
            return hash;
        } finally {
            Reference.reachabilityFence(this);
        }
    }

    static native byte[] getHashNative(long handle, int algorithm);
}
