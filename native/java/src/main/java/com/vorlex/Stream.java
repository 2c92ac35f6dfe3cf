package com.vorlex;

import java.io.IOException;

/**
 * What the library reads documents from and writes them to. The natives call these five
 * methods, on any thread; exceptions thrown by them become the C side's failure values.
 */
public interface Stream extends AutoCloseable {
    /** Length in bytes, -1 when unknown. */
    long getLength() throws IOException;

    /** Moves to an absolute position; true on success. */
    boolean seek(long position) throws IOException;

    /** The current position. */
    long tell() throws IOException;

    /** Reads at most len bytes into buffer at offset; the number read, -1 at the end. */
    int read(byte[] buffer, int offset, int len) throws IOException;

    /** Writes len bytes of buffer from offset. */
    void write(byte[] buffer, int offset, int len) throws IOException;

    @Override
    default void close() throws IOException {
    }
}
