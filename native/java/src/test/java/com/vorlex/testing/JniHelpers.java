package com.vorlex.testing;

/**
 * Java objects for the native tests and the fuzz target of the JNI support code, which
 * run the VM inside their own process: streams with chosen answers, handlers that count
 * or throw, and a class with a createDynamicObject factory.
 */
public final class JniHelpers {
    private JniHelpers() {
    }

    /** A stream of length bytes of value 7 whose read answers can be chosen. */
    public static class ScriptedStream {
        public static final int NORMAL = 0;
        public static final int END = 1;      // -1
        public static final int ZERO = 2;     // 0
        public static final int MINUS_TWO = 3;
        public static final int TOO_MANY = 4; // more than asked
        public static final int THROW = 5;

        public long length;
        public long position;
        public int readMode;
        public int writeMode;
        public boolean lengthThrows;
        public long largestAsk;
        public long calls;
        public long written;
        public long failWriteAfter = Long.MAX_VALUE;

        public ScriptedStream(long length) {
            this.length = length;
        }

        public long getLength() {
            calls++;
            if (lengthThrows)
                throw new IllegalStateException("length");
            return length;
        }

        public boolean seek(long p) {
            calls++;
            if (p < 0 || p > length)
                return false;
            position = p;
            return true;
        }

        public long tell() {
            calls++;
            return position;
        }

        public int read(byte[] buffer, int offset, int len) {
            calls++;
            largestAsk = Math.max(largestAsk, len);
            switch (readMode) {
            case END:
                return -1;
            case ZERO:
                return 0;
            case MINUS_TWO:
                return -2;
            case TOO_MANY:
                return len + 1;
            case THROW:
                throw new IllegalStateException("read");
            default:
                if (position >= length)
                    return -1;
                int n = (int) Math.min(len, length - position);
                java.util.Arrays.fill(buffer, offset, offset + n, (byte) 7);
                position += n;
                return n;
            }
        }

        public void write(byte[] buffer, int offset, int len) {
            calls++;
            largestAsk = Math.max(largestAsk, len);
            if (written + len > failWriteAfter)
                throw new IllegalStateException("write");
            written += len;
            position += len;
            length = Math.max(length, position);
        }
    }

    /** Has every stream method but write. */
    public static class NoWrite {
        public long getLength() {
            return 0;
        }

        public boolean seek(long p) {
            return true;
        }

        public long tell() {
            return 0;
        }

        public int read(byte[] b, int o, int n) {
            return -1;
        }
    }

    /** Counts its events; throws on the chosen ones (numbered from 1). */
    public static class CountingHandler {
        public int count;
        public int throwFrom = Integer.MAX_VALUE;
        public String lastText;
        public Object lastEnum;

        public void event(String text, com.vorlex.sign.WarningCategory category) {
            count++;
            lastText = text;
            lastEnum = category;
            if (count >= throwFrom)
                throw new IllegalStateException("handler " + count);
        }
    }

    /** An object over a handle, made by createDynamicObject. */
    public static class Wrapped {
        public final long handle;

        Wrapped(long handle) {
            this.handle = handle;
        }

        public static Wrapped createDynamicObject(long handle) {
            if (handle == 13)
                throw new IllegalArgumentException("unlucky");
            return new Wrapped(handle);
        }
    }

    /** A signer warning handler that counts and throws from the chosen event on (numbered from 1). */
    public static class ThrowingWarnings implements com.vorlex.sign.WarningHandler {
        public int count;
        public int throwFrom = Integer.MAX_VALUE;

        @Override
        public void warningHandler(String message, com.vorlex.sign.WarningCategory category, String context) {
            if (++count >= throwFrom)
                throw new IllegalStateException("warning " + count);
        }
    }

    /** A constraint handler that counts, closes the field and throws from the chosen event on. */
    public static class ThrowingConstraints implements com.vorlex.signaturevalidation.ConstraintHandler {
        public int count;
        public int throwFrom = Integer.MAX_VALUE;

        @Override
        public void constraintHandler(String message, com.vorlex.signaturevalidation.Indication indication,
                com.vorlex.signaturevalidation.SubIndication subIndication, com.vorlex.pdf.SignedSignatureField signature,
                String dataPart) {
            if (signature != null)
                signature.close();
            if (++count >= throwFrom)
                throw new IllegalStateException("constraint " + count);
        }
    }

    /** A conversion-event handler that counts and throws from the chosen event on. */
    public static class ThrowingConversionEvents implements com.vorlex.pdfa.conversion.ConversionEventHandler {
        public int count;
        public int throwFrom = Integer.MAX_VALUE;

        @Override
        public void conversionEventHandler(String dataPart, String message,
                com.vorlex.pdfa.conversion.EventSeverity severity, com.vorlex.pdfa.conversion.EventCategory category,
                com.vorlex.pdfa.conversion.EventCode code, String context, int pageNo) {
            if (message == null || severity == null || category == null || code == null)
                throw new AssertionError("an event without its values");
            if (++count >= throwFrom)
                throw new IllegalStateException("conversion event " + count);
        }
    }
}
