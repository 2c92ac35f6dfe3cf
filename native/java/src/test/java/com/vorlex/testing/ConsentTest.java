package com.vorlex.testing;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.vorlex.crypto.providers.swisscomsigsrv.ConsentRequiredHandler;
import com.vorlex.internal.NativeBase;
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.CopyOnWriteArrayList;
import org.junit.jupiter.api.Test;

/** Consent requests of the signing service's step-up reach a Java handler (loopback stand-in of the service). */
class ConsentTest {
    static {
        NativeBase.load();
    }

    @Test
    void consentUrlReachesTheJavaHandler() throws Exception {
        String peer = System.getenv("VORLEX_JAVA_TESTS") + "/../../../libsig/tests/remote/swisscom_peer.py";
        Path dir = Files.createTempDirectory(Path.of(System.getenv("PDFTMPDIR")), "swisscom");
        Path keys = dir.resolve("keys");
        Path state = dir.resolve("state");
        Files.createDirectories(state);
        Fixtures.Result made = Fixtures.run("/usr/bin/python3", peer, "make", keys.toString());
        assumeTrue(made.code == 0, "the service stand-in needs openssl, cryptography and asn1crypto: " + made.err);
        Files.writeString(state.resolve("script.json"),
                "[{\"pending\": \"resp-1\", \"consent\": \"https://consent.example/abc?x=1&amp;y=2\"},"
                        + " {\"sign\": \"ondemand\"}]");
        Process serve = new ProcessBuilder("/usr/bin/python3", peer, "serve", keys.toString(), state.toString())
                .redirectError(ProcessBuilder.Redirect.DISCARD).start();
        try {
            BufferedReader out = new BufferedReader(new InputStreamReader(serve.getInputStream(), StandardCharsets.UTF_8));
            int port = Integer.parseInt(out.readLine().trim());
            long stepUp = NativeTest.newStepUp();
            List<String> urls = new CopyOnWriteArrayList<>();
            List<Thread> threads = new CopyOnWriteArrayList<>();
            ConsentRequiredHandler handler = url -> {
                urls.add(url);
                threads.add(Thread.currentThread());
            };
            Method add = Class.forName("com.vorlex.crypto.providers.swisscomsigsrv.StepUp")
                    .getDeclaredMethod("addConsentRequiredHandlerNative", long.class, Object.class);
            add.setAccessible(true);
            long token = (long) add.invoke(null, stepUp, handler);
            assertNotEquals(0, token);
            String url = "http://127.0.0.1:" + port + "/ais";
            String doc = Fixtures.path("sig/plain.pdf");
            assertEquals(1, NativeTest.signWithStepUp(stepUp, url, doc, false), NativeBase.getLastErrorMessage());
            assertEquals(List.of("https://consent.example/abc?x=1&y=2"), urls);
            assertEquals(Thread.currentThread(), threads.get(0));
            Files.writeString(state.resolve("script.json"), "[{\"times\": 2, \"sign\": \"ondemand\"},"
                    + " {\"pending\": \"resp-2\", \"consent\": \"https://consent.example/2\"}, {\"sign\": \"ondemand\"}]");
            assertEquals(1, NativeTest.signWithStepUp(stepUp, url, doc, true), NativeBase.getLastErrorMessage());
            assertEquals(2, urls.size(), urls.toString());
            assertEquals("https://consent.example/2", urls.get(1));
            assertNotEquals(Thread.currentThread(), threads.get(1));
            Method remove = Class.forName("com.vorlex.crypto.providers.swisscomsigsrv.StepUp")
                    .getDeclaredMethod("removeConsentRequiredHandlerNative", long.class, long.class);
            remove.setAccessible(true);
            assertTrue((boolean) remove.invoke(null, stepUp, token));
            NativeTest.release(stepUp);
        } finally {
            serve.getOutputStream().close();
            serve.destroy();
            serve.waitFor();
        }
    }
}
