package com.vorlex;

import java.io.File;
import java.io.IOException;
import java.io.RandomAccessFile;

/** A stream over a file. */
public class FileStream implements Stream {
    public enum Mode {
        READ_ONLY("r"), READ_WRITE_NEW("rw"), READ_WRITE("rw");

        private final String mode;

        Mode(String mode) {
            this.mode = mode;
        }
    }

    private final RandomAccessFile file;

    public FileStream(String path, Mode mode) throws IOException {
        this(new File(path), mode);
    }

    public FileStream(File path, Mode mode) throws IOException {
        file = new RandomAccessFile(path, mode.mode);
        if (mode == Mode.READ_WRITE_NEW)
            file.setLength(0);
    }

    @Override
    public long getLength() throws IOException {
        return file.length();
    }

    @Override
    public boolean seek(long position) throws IOException {
        if (position < 0)
            return false;
        file.seek(position);
        return true;
    }

    @Override
    public long tell() throws IOException {
        return file.getFilePointer();
    }

    @Override
    public int read(byte[] buffer, int offset, int len) throws IOException {
        return file.read(buffer, offset, len);
    }

    @Override
    public void write(byte[] buffer, int offset, int len) throws IOException {
        file.write(buffer, offset, len);
    }

    @Override
    public void close() throws IOException {
        file.close();
    }
}
