package com.vorlex.testing;

import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/** The fixture documents, made once per run by java_fixtures.py, and the peer tools. */
public final class Fixtures {
    private static Path folder;

    private Fixtures() {
    }

    public static synchronized Path folder() {
        if (folder == null) {
            assumeTrue(new File("/usr/bin/python3").canExecute(), "needs /usr/bin/python3 with pikepdf and reportlab");
            try {
                String tmp = System.getenv("PDFTMPDIR");
                Path dir = Files.createTempDirectory(Path.of(tmp != null ? tmp : System.getProperty("java.io.tmpdir")),
                        "fixtures");
                String script = System.getenv("VORLEX_JAVA_TESTS") + "/java_fixtures.py";
                Result r = run("/usr/bin/python3", script, dir.toString());
                assumeTrue(r.code == 0, "fixtures could not be made: " + r.err);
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

    public static final class Result {
        public final int code;
        public final String out;
        public final String err;

        Result(int code, String out, String err) {
            this.code = code;
            this.out = out;
            this.err = err;
        }
    }

    public static Result run(String... command) {
        try {
            Process p = new ProcessBuilder(command).start();
            p.getOutputStream().close();
            byte[] out = p.getInputStream().readAllBytes();
            byte[] err = p.getErrorStream().readAllBytes();
            int code = p.waitFor();
            return new Result(code, new String(out, StandardCharsets.UTF_8), new String(err, StandardCharsets.UTF_8));
        } catch (IOException | InterruptedException e) {
            throw new RuntimeException(e);
        }
    }

    /** The value of a "Key: value" line of a tool's output, null when there is none. */
    public static String field(String output, String key) {
        for (String line : output.split("\n"))
            if (line.startsWith(key + ":"))
                return line.substring(key.length() + 1).trim();
        return null;
    }
}
