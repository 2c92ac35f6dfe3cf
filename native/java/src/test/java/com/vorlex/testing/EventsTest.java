package com.vorlex.testing;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vorlex.internal.NativeBase;
import com.vorlex.pdf.SignedSignatureField;
import com.vorlex.signaturevalidation.ConstraintHandler;
import com.vorlex.signaturevalidation.Indication;
import com.vorlex.signaturevalidation.SubIndication;
import com.vorlex.signaturevalidation.Validator;
import java.lang.reflect.Method;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import org.junit.jupiter.api.Test;

/** Handlers added through the add natives, events delivered by the test library's operations. */
class EventsTest {
    static {
        NativeBase.load();
    }

    static final class Recorder implements ConstraintHandler {
        final List<String> messages = new CopyOnWriteArrayList<>();
        final List<Thread> threads = new CopyOnWriteArrayList<>();
        final List<SignedSignatureField> fields = new CopyOnWriteArrayList<>();
        final List<String> names = new CopyOnWriteArrayList<>();
        int throwOn = -1;

        @Override
        public void constraintHandler(String message, Indication indication, SubIndication subIndication,
                SignedSignatureField signature, String dataPart) {
            messages.add(message + "|" + indication + "|" + subIndication + "|" + dataPart);
            threads.add(Thread.currentThread());
            if (signature != null) {
                fields.add(signature);
                names.add(String.valueOf(signature.getName()));
            }
            if (messages.size() == throwOn)
                throw new IllegalStateException("handler failure");
        }

        void close() {
            for (SignedSignatureField f : fields)
                f.close();
        }
    }

    /** The natives, reached by reflection: they are package-private in the Java classes. */
    static long add(String cls, long handle, Object handler) throws Exception {
        Method m = Class.forName(cls).getDeclaredMethod(addName(cls), long.class, Object.class);
        m.setAccessible(true);
        return (long) m.invoke(null, handle, handler);
    }

    static boolean remove(String cls, long handle, long token) throws Exception {
        Method m = Class.forName(cls).getDeclaredMethod(addName(cls).replace("add", "remove"), long.class, long.class);
        m.setAccessible(true);
        return (boolean) m.invoke(null, handle, token);
    }

    static String addName(String cls) {
        if (cls.endsWith("Signer"))
            return "addWarningHandlerNative";
        if (cls.endsWith("StepUp"))
            return "addConsentRequiredHandlerNative";
        return "addConstraintHandlerNative";
    }

    static final String VALIDATOR = "com.vorlex.signaturevalidation.Validator";
    static final String SIGNER = "com.vorlex.sign.Signer";
    static final String STEPUP = "com.vorlex.crypto.providers.swisscomsigsrv.StepUp";

    @Test
    void addAndRemoveRowsOfEveryEvent() throws Exception {
        long[] objects = {NativeTest.newValidator(), NativeTest.newSigner(), NativeTest.newStepUp()};
        String[] classes = {VALIDATOR, SIGNER, STEPUP};
        String[] messages = {"The validator object must be valid.", "The signer object must be valid.",
                "The step-up object must be valid."};
        Object handler = new Object();
        for (int i = 0; i < 3; i++) {
            assertNotEquals(0, objects[i]);
            // Invalid object: 0 with code 2 and the object's message.
            assertEquals(0, add(classes[i], 0, handler));
            assertEquals(2, NativeBase.getLastErrorCode());
            assertEquals(messages[i], NativeBase.getLastErrorMessage());
            // Null handler: 0, last error unchanged.
            NativeBase.setLastError(6, "before");
            assertEquals(0, add(classes[i], objects[i], null));
            assertEquals(6, NativeBase.getLastErrorCode());
            long a = add(classes[i], objects[i], handler);
            long b = add(classes[i], objects[i], handler);
            assertNotEquals(0, a);
            assertNotEquals(0, b);
            assertNotEquals(a, b);
            // Token 0: false, last error unchanged.
            NativeBase.setLastError(6, "before");
            assertFalse(remove(classes[i], objects[i], 0));
            assertEquals(6, NativeBase.getLastErrorCode());
            // Any number, a token of another object or event: false, code 5, nothing freed.
            assertFalse(remove(classes[i], objects[i], 12345));
            assertEquals(5, NativeBase.getLastErrorCode());
            assertFalse(remove(classes[(i + 1) % 3], objects[(i + 1) % 3], a));
            assertEquals(5, NativeBase.getLastErrorCode());
            assertFalse(remove(classes[i], 0, a));
            assertEquals(5, NativeBase.getLastErrorCode());
            assertTrue(remove(classes[i], objects[i], a));
            // Already removed: stale.
            assertFalse(remove(classes[i], objects[i], a));
            assertEquals(5, NativeBase.getLastErrorCode());
            assertTrue(remove(classes[i], objects[i], b));
        }
        for (long o : objects)
            NativeTest.release(o);
    }

    @Test
    void everyRegistrationIsCalledInOrderAndRemovalLeavesTheOther() throws Exception {
        long v = NativeTest.newValidator();
        Recorder r = new Recorder();
        long a = add(VALIDATOR, v, r);
        long b = add(VALIDATOR, v, r);
        String path = Fixtures.path("sig/approval.pdf");
        assertTrue(NativeTest.validate(v, path, false) >= 1, NativeBase.getLastErrorMessage());
        int twice = r.messages.size();
        assertTrue(twice >= 2 && twice % 2 == 0, r.messages.toString());
        for (int i = 0; i < twice; i += 2)
            assertEquals(r.messages.get(i), r.messages.get(i + 1));
        for (Thread t : r.threads)
            assertEquals(Thread.currentThread(), t);
        assertFalse(r.names.isEmpty());
        for (String name : r.names)
            assertEquals("Alice Example", name);
        assertTrue(remove(VALIDATOR, v, a));
        r.close();
        Recorder once = new Recorder();
        long c = add(VALIDATOR, v, once);
        r.messages.clear();
        NativeTest.validate(v, path, false);
        assertEquals(twice / 2, r.messages.size());
        assertEquals(twice / 2, once.messages.size());
        assertTrue(remove(VALIDATOR, v, b));
        assertTrue(remove(VALIDATOR, v, c));
        r.close();
        once.close();
        NativeTest.release(v);
    }

    @Test
    void throwingHandlerDoesNotStopTheOperation() throws Exception {
        long v = NativeTest.newValidator();
        Recorder r = new Recorder();
        r.throwOn = 1;
        long a = add(VALIDATOR, v, r);
        int n = NativeTest.validate(v, Fixtures.path("sig/approval.pdf"), false);
        assertTrue(n >= 1);
        Recorder quiet = new Recorder();
        add(VALIDATOR, v, quiet);
        r.messages.clear();
        r.throwOn = 1;
        NativeTest.validate(v, Fixtures.path("sig/approval.pdf"), false);
        // The events after the one that threw still reach both handlers.
        assertEquals(quiet.messages.size(), r.messages.size());
        assertTrue(remove(VALIDATOR, v, a));
        r.close();
        quiet.close();
        NativeTest.release(v);
    }

    @Test
    void handlerWithoutTheMethodIsNeverCalled() throws Exception {
        long v = NativeTest.newValidator();
        Object noMethod = new Object() {
            @SuppressWarnings("unused")
            public void constraintHandler(String wrongSignature) {
                throw new AssertionError("called");
            }
        };
        long a = add(VALIDATOR, v, noMethod);
        assertNotEquals(0, a);
        assertTrue(NativeTest.validate(v, Fixtures.path("sig/approval.pdf"), false) >= 1);
        assertTrue(remove(VALIDATOR, v, a));
        NativeTest.release(v);
    }

    @Test
    void eventsOnANativeThreadAndAddFromAnAttachedThread() throws Exception {
        long v = NativeTest.newValidator();
        Recorder r = new Recorder();
        long a = NativeTest.addConstraintHandlerAttached(v, r);
        assertNotEquals(0, a);
        Recorder here = new Recorder();
        add(VALIDATOR, v, here);
        int n = NativeTest.validate(v, Fixtures.path("sig/approval.pdf"), true);
        assertTrue(n >= 1, "results " + n + ": " + NativeBase.getLastErrorMessage());
        assertFalse(here.messages.isEmpty(), "no event on the native thread");
        assertFalse(r.messages.isEmpty(), "no event for the handler added on an attached thread");
        assertEquals(r.messages, here.messages);
        for (Thread t : r.threads)
            assertNotEquals(Thread.currentThread(), t);
        assertTrue(remove(VALIDATOR, v, a));
        r.close();
        here.close();
        NativeTest.release(v);
    }

    /** Signer warnings reach a Java WarningHandler, on the calling and on a native thread. */
    @Test
    void signerWarningsReachTheJavaHandler() throws Exception {
        long signer = NativeTest.newSigner();
        List<String> seen = new CopyOnWriteArrayList<>();
        List<Thread> threads = new CopyOnWriteArrayList<>();
        com.vorlex.sign.WarningHandler handler = (message, category, context) -> {
            seen.add(category + "|" + message + "|" + context);
            threads.add(Thread.currentThread());
        };
        long a = add(SIGNER, signer, handler);
        String p12 = Fixtures.path("sig/signer.p12");
        assertEquals(1, NativeTest.signAgainEncrypted(signer, Fixtures.path("sig/approval.pdf"), p12, false),
                NativeBase.getLastErrorMessage());
        assertEquals(1, seen.size(), seen.toString());
        assertTrue(seen.get(0).startsWith("SIGNED_DOC_ENCRYPTION_UNCHANGED|"), seen.get(0));
        assertEquals(Thread.currentThread(), threads.get(0));
        assertEquals(1, NativeTest.signAgainEncrypted(signer, Fixtures.path("sig/approval.pdf"), p12, true));
        assertEquals(2, seen.size());
        assertEquals(seen.get(0), seen.get(1));
        assertNotEquals(Thread.currentThread(), threads.get(1));
        assertTrue(remove(SIGNER, signer, a));
        NativeTest.signAgainEncrypted(signer, Fixtures.path("sig/approval.pdf"), p12, false);
        assertEquals(2, seen.size(), "removed, the handler hears nothing more");
        NativeTest.release(signer);
    }

    @Test
    void closingTheJavaObjectRemovesItsTokens() throws Exception {
        Method create = Validator.class.getMethod("createDynamicObject", long.class);
        Validator validator = (Validator) create.invoke(null, NativeTest.newValidator());
        Recorder r = new Recorder();
        validator.addConstraintHandler(r);
        validator.addConstraintHandler(r);
        assertTrue(validator.removeConstraintHandler(r));
        validator.close();
        assertFalse(validator.removeConstraintHandler(r));
    }
}
