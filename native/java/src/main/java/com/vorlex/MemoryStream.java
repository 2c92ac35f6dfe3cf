package com.vorlex;

import java.util.Arrays;

/** A stream over a growable byte array. */
public class MemoryStream implements Stream {
    private byte[] data;
    private int length;
    private long position;

    public MemoryStream() {
        this(new byte[0]);
    }

    /** A stream holding a copy of the bytes, at position 0. */
    public MemoryStream(byte[] bytes) {
        data = Arrays.copyOf(bytes, bytes.length);
        length = bytes.length;
    }

    public synchronized byte[] toByteArray() {
        return Arrays.copyOf(data, length);
    }

    @Override
    public synchronized long getLength() {
        return length;
    }

    @Override
    public synchronized boolean seek(long newPosition) {
        if (newPosition < 0 || newPosition > length)
            return false;
        position = newPosition;
        return true;
    }

    @Override
    public synchronized long tell() {
        return position;
    }

    @Override
    public synchronized int read(byte[] buffer, int offset, int len) {
        if (position >= length)
            return -1;
        int n = (int) Math.min(len, length - position);
        System.arraycopy(data, (int) position, buffer, offset, n);
        position += n;
        return n;
    }

    @Override
    public synchronized void write(byte[] buffer, int offset, int len) {
        long end = position + len;
        if (end > Integer.MAX_VALUE - 8)
            throw new IllegalStateException("A memory stream holds less than 2 GB.");
        if (end > data.length)
            data = Arrays.copyOf(data, (int) Math.max(end, Math.min((long) data.length * 2, Integer.MAX_VALUE - 8)));
        System.arraycopy(buffer, offset, data, (int) position, len);
        position = end;
        if (end > length)
            length = (int) end;
    }
}
