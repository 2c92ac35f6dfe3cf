package com.vorlex.testing;

import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * The signing suites' fixtures, made once per run by the crypto provider C test's script
 * (keys and certificates by openssl, PKCS#12 archives, a SoftHSM 2 token filled by
 * pkcs11-tool, an NSS database that trusts the CA, plain.pdf), pdfsig's verdicts, the
 * loopback stand-ins of the remote services and the natives reached by reflection.
 */
public final class SignKit {
    private static Path folder;

    private SignKit() {
    }

    public static String source(String relative) {
        return Path.of(System.getenv("VORLEX_JAVA_TESTS"), "..", "..", "..", relative).normalize().toString();
    }

    public static synchronized Path folder() {
        if (folder == null) {
            assumeTrue(new java.io.File("/usr/bin/python3").canExecute(), "needs /usr/bin/python3");
            try {
                Path dir = Files.createTempDirectory(Path.of(System.getenv("PDFTMPDIR")), "signkit");
                Fixtures.Result r = Fixtures.run("/usr/bin/python3",
                        source("native/c_api/tests/sign/sign_providers_c_fixtures.py"), dir.toString());
                assumeTrue(r.code == 0, "needs openssl, softhsm2-util, pkcs11-tool and certutil: " + r.err);
                folder = dir;
            } catch (IOException e) {
                throw new RuntimeException(e);
            }
        }
        return folder;
    }

    public static String path(String name) {
        return folder().resolve(name).toString();
    }

    public static byte[] bytes(String name) {
        try {
            return Files.readAllBytes(folder().resolve(name));
        } catch (IOException e) {
            throw new RuntimeException(e);
        }
    }

    public static Path write(String name, byte[] data) {
        try {
            return Files.write(folder().resolve(name), data);
        } catch (IOException e) {
            throw new RuntimeException(e);
        }
    }

    /** pdfsig's count of signatures, of valid ones and of trusted ones (NSS database of the fixtures). */
    public static int[] pdfsig(Path file) {
        assumeTrue(new java.io.File("/usr/bin/pdfsig").canExecute(), "needs pdfsig");
        Fixtures.Result r = Fixtures.run("pdfsig", "-nssdir", "sql:" + folder().resolve("nss"), file.toString());
        int[] n = new int[3];
        for (String line : (r.out + r.err).split("\n")) {
            if (line.startsWith("Signature #"))
                n[0]++;
            if (line.contains("Signature Validation: Signature is Valid."))
                n[1]++;
            if (line.contains("Certificate Validation: Certificate is Trusted."))
                n[2]++;
        }
        return n;
    }

    /** A static native of the class by its (unique) name. */
    public static Object call(String cls, String method, Object... args) {
        try {
            for (Method m : Class.forName(cls).getDeclaredMethods()) {
                if (m.getName().equals(method) && m.getParameterCount() == args.length
                        && java.lang.reflect.Modifier.isNative(m.getModifiers())) {
                    m.setAccessible(true);
                    return m.invoke(null, args);
                }
            }
            throw new IllegalArgumentException("no native " + cls + "." + method);
        } catch (InvocationTargetException e) {
            if (e.getCause() instanceof RuntimeException)
                throw (RuntimeException) e.getCause();
            throw new RuntimeException(e.getCause());
        } catch (ReflectiveOperationException e) {
            throw new RuntimeException(e);
        }
    }

    /** A loopback stand-in: "make" into a folder once, then "serve" on a free port until closed. */
    public static final class Peer implements AutoCloseable {
        private final Process process;
        public final int port;
        public final Path state;

        public Peer(String script, String... extra) throws IOException {
            this(script, false, extra);
        }

        /** With logFile the second serve argument is a log file in the state folder (the time-stamp authority's). */
        public Peer(String script, boolean logFile, String... extra) throws IOException {
            Path dir = Files.createTempDirectory(Path.of(System.getenv("PDFTMPDIR")), "peer");
            Path keys = dir.resolve("keys");
            state = dir.resolve("state");
            Files.createDirectories(state);
            Fixtures.Result made = Fixtures.run("/usr/bin/python3", script, "make", keys.toString());
            assumeTrue(made.code == 0, "the stand-in needs openssl, cryptography and asn1crypto: " + made.err);
            String[] command = new String[5 + extra.length];
            command[0] = "/usr/bin/python3";
            command[1] = script;
            command[2] = "serve";
            command[3] = keys.toString();
            command[4] = logFile ? state.resolve("log").toString() : state.toString();
            System.arraycopy(extra, 0, command, 5, extra.length);
            process = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.DISCARD).start();
            BufferedReader out = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
            port = Integer.parseInt(out.readLine().trim());
        }

        public String url(String path) {
            return "http://127.0.0.1:" + port + path;
        }

        public void script(String json) throws IOException {
            Files.writeString(state.resolve("script.json"), json);
        }

        @Override
        public void close() throws IOException {
            process.getOutputStream().close();
            process.destroy();
            try {
                process.waitFor();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
    }
}
