package com.vorlex;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;

/**
 * Every exported C function of the document, signing (the crypto providers included),
 * validation, PDF/A, optimization, rendering, image and assembly families is reached by a
 * public Java method: the C headers give the functions, the JNI sources the natives that
 * call each, and the Java sources the public and protected methods (or what they call in
 * their class) that call the natives; protected ones are the hooks the base classes'
 * public methods call. An A function counts through its W twin. The test prints the
 * whole table.
 */
class ApiCoverageTest {
    private static final Pattern FAMILY = Pattern.compile(
            "^Vorlex(Pdf|Sign|CryptoProviders|SignatureValidation|PdfA|Optimization|Pdf2Image|Image|Image2Pdf|DocumentAssembly)"
                    + "[A-Za-z0-9]*_\\w+$");
    private static final Pattern EXPORT = Pattern.compile("VORLEX_API[^;{]*?\\b(Vorlex\\w+)\\s*\\(");
    private static final Pattern JNI = Pattern.compile("JNIEXPORT[^\\n]*?\\b(Java_com_vorlex_\\w+)\\s*\\(");
    private static final Pattern CALL = Pattern.compile("\\b(Vorlex\\w+)\\b");
    private static final Pattern NATIVE = Pattern.compile("\\bnative\\s+[\\w<>\\[\\]., ?]+?\\s+(\\w+)\\s*\\(");
    private static final Pattern METHOD = Pattern.compile(
            "(?m)^\\s*((?:public|protected|private|static|final|synchronized|abstract|default|\\s)*)"
                    + "(?:<[^>]+>\\s*)?[\\w<>\\[\\]., ?]+\\s+(\\w+)\\s*\\([^;{]*\\)\\s*(?:throws [\\w., ]+)?\\{");

    static Path root() {
        String tests = System.getenv("VORLEX_JAVA_TESTS");
        Assumptions.assumeTrue(tests != null, "VORLEX_JAVA_TESTS names the binding's tests folder");
        return Paths.get(tests).toAbsolutePath().getParent().getParent().getParent();
    }

    static String read(Path p) {
        try {
            return Files.readString(p);
        } catch (IOException e) {
            throw new RuntimeException(e);
        }
    }

    static List<Path> files(Path dir, String suffix) throws IOException {
        try (Stream<Path> s = Files.walk(dir)) {
            return s.filter(p -> p.toString().endsWith(suffix)).sorted().collect(Collectors.toList());
        }
    }

    /** The index of the brace that closes the one at open. */
    static int closing(String text, int open) {
        int depth = 0;
        for (int i = open; i < text.length(); ++i) {
            char c = text.charAt(i);
            if (c == '{')
                ++depth;
            else if (c == '}' && --depth == 0)
                return i;
        }
        return text.length() - 1;
    }

    @Test
    void everyFamilyFunctionHasAPublicJavaMethod() throws IOException {
        Path root = root();
        Set<String> functions = new HashSet<>();
        for (Path h : files(root.resolve("native/c_api/include"), ".h")) {
            Matcher m = EXPORT.matcher(read(h));
            while (m.find())
                if (FAMILY.matcher(m.group(1)).matches())
                    functions.add(m.group(1));
        }
        // The C functions each native calls.
        Map<String, Set<String>> natives = new HashMap<>();
        for (Path c : files(root.resolve("native/java/jni"), ".cpp")) {
            String text = read(c);
            Matcher m = JNI.matcher(text);
            while (m.find()) {
                int open = text.indexOf('{', m.end());
                String body = text.substring(open, closing(text, open));
                Set<String> called = new HashSet<>();
                Matcher call = CALL.matcher(body);
                while (call.find())
                    called.add(call.group(1));
                natives.put(m.group(1), called);
            }
        }
        // The natives a public method reaches, directly or through the methods of its class it calls.
        Map<String, String> reachedBy = new HashMap<>();
        Path sources = root.resolve("native/java/src/main/java");
        for (Path j : files(sources, ".java")) {
            String text = read(j);
            String cls = sources.relativize(j).toString().replace('/', '_').replaceAll("\\.java$", "");
            Set<String> declared = new HashSet<>();
            Matcher n = NATIVE.matcher(text);
            while (n.find())
                declared.add(n.group(1));
            Map<String, String> bodies = new HashMap<>();
            Set<String> publicMethods = new HashSet<>();
            Matcher m = METHOD.matcher(text);
            while (m.find()) {
                String name = m.group(2);
                if (List.of("if", "for", "while", "switch", "catch", "synchronized", "try").contains(name))
                    continue;
                int open = m.end() - 1;
                bodies.merge(name, text.substring(open, closing(text, open)), String::concat);
                // Protected methods are the hooks public methods of the base classes call (onClose).
                if (m.group(1).contains("public") || m.group(1).contains("protected"))
                    publicMethods.add(name);
            }
            Set<String> reached = new HashSet<>(publicMethods);
            for (boolean grown = true; grown;) {
                grown = false;
                for (Map.Entry<String, String> e : bodies.entrySet())
                    if (!reached.contains(e.getKey()) && reached.stream().anyMatch(r -> calls(bodies.get(r), e.getKey())))
                        grown = reached.add(e.getKey());
            }
            for (String nat : declared)
                for (String r : reached)
                    if (calls(bodies.get(r), nat))
                        reachedBy.putIfAbsent("Java_" + cls + "_" + nat, cls.replace('_', '.') + "." + r);
        }
        Map<String, String> table = new TreeMap<>();
        for (Map.Entry<String, Set<String>> e : natives.entrySet()) {
            String method = reachedBy.get(e.getKey());
            if (method != null)
                for (String f : e.getValue())
                    table.putIfAbsent(f, method);
        }
        List<String> missing = new ArrayList<>();
        StringBuilder listing = new StringBuilder();
        for (String f : new TreeMap<>(functions.stream().collect(Collectors.toMap(x -> x, x -> x))).keySet()) {
            String twin = f.endsWith("A") ? f.substring(0, f.length() - 1) + "W" : f;
            String method = table.containsKey(f) ? table.get(f) : table.get(twin);
            listing.append(f).append(" -> ").append(method == null ? "(none)" : method).append('\n');
            if (method == null)
                missing.add(f);
        }
        System.out.print(listing);
        System.out.println(functions.size() + " family functions, " + missing.size() + " without a public method");
        assertTrue(functions.size() > 400, "the headers were read: " + functions.size());
        assertTrue(missing.isEmpty(), "C functions no public Java method reaches:\n  " + String.join("\n  ", missing));
    }

    static boolean calls(String body, String name) {
        return body != null && Pattern.compile("\\b" + Pattern.quote(name) + "\\s*\\(").matcher(body).find();
    }
}
