package com.vorlex.testing;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vorlex.internal.NativeBase;
import com.vorlex.internal.NativeObject;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Supplier;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Every get/set native pair of the option and profile classes, on a live handle: what a
 * setter accepted its getter answers, a refused value leaves an error code and no Java
 * exception, and handle 0 fails the same way.
 */
class OptionsRoundTripTest {
    static {
        NativeBase.load();
    }

    static final class Case {
        final Class<?> owner;
        final Supplier<NativeObject> make;

        Case(Class<?> owner, Supplier<NativeObject> make) {
            this.owner = owner;
            this.make = make;
        }

        @Override
        public String toString() {
            return owner.getName();
        }
    }

    static Stream<Case> cases() {
        List<Case> c = new ArrayList<>();
        c.add(new Case(com.vorlex.documentassembly.PageCopyOptions.class, com.vorlex.documentassembly.PageCopyOptions::new));
        c.add(new Case(com.vorlex.documentassembly.DocumentCopyOptions.class,
                com.vorlex.documentassembly.DocumentCopyOptions::new));
        c.add(new Case(com.vorlex.optimization.ImageRecompressionOptions.class,
                () -> new com.vorlex.optimization.profiles.Web().getImageRecompressionOptions()));
        c.add(new Case(com.vorlex.optimization.FontOptions.class,
                () -> new com.vorlex.optimization.profiles.Print().getFontOptions()));
        c.add(new Case(com.vorlex.optimization.RemovalOptions.class,
                () -> new com.vorlex.optimization.profiles.Archive().getRemovalOptions()));
        c.add(new Case(com.vorlex.optimization.profiles.Profile.class, com.vorlex.optimization.profiles.Mrc::new));
        c.add(new Case(com.vorlex.optimization.profiles.Web.class, com.vorlex.optimization.profiles.Web::new));
        c.add(new Case(com.vorlex.optimization.profiles.MinimalFileSize.class,
                com.vorlex.optimization.profiles.MinimalFileSize::new));
        c.add(new Case(com.vorlex.optimization.profiles.Mrc.class, com.vorlex.optimization.profiles.Mrc::new));
        c.add(new Case(com.vorlex.pdf2image.ContentOptions.class,
                () -> new com.vorlex.pdf2image.profiles.Viewing().getContentOptions()));
        c.add(new Case(com.vorlex.pdf2image.FaxImageOptions.class,
                () -> new com.vorlex.pdf2image.profiles.Fax().getImageOptions()));
        c.add(new Case(com.vorlex.pdf2image.TiffJpegImageOptions.class, com.vorlex.pdf2image.TiffJpegImageOptions::new));
        c.add(new Case(com.vorlex.pdf2image.TiffLzwImageOptions.class, com.vorlex.pdf2image.TiffLzwImageOptions::new));
        c.add(new Case(com.vorlex.pdf2image.TiffFlateImageOptions.class, com.vorlex.pdf2image.TiffFlateImageOptions::new));
        c.add(new Case(com.vorlex.pdf2image.PngImageOptions.class, com.vorlex.pdf2image.PngImageOptions::new));
        c.add(new Case(com.vorlex.pdf2image.JpegImageOptions.class, com.vorlex.pdf2image.JpegImageOptions::new));
        c.add(new Case(com.vorlex.image2pdf.ShrinkToFit.class, com.vorlex.image2pdf.ShrinkToFit::new));
        c.add(new Case(com.vorlex.image2pdf.profiles.Default.class, com.vorlex.image2pdf.profiles.Default::new));
        c.add(new Case(com.vorlex.image2pdf.profiles.Archive.class, com.vorlex.image2pdf.profiles.Archive::new));
        c.add(new Case(com.vorlex.extraction.TextOptions.class, com.vorlex.extraction.TextOptions::new));
        c.add(new Case(com.vorlex.obfuscation.profiles.EBill.class, com.vorlex.obfuscation.profiles.EBill::new));
        return c.stream();
    }

    static Object call(Method m, Object... args) {
        try {
            return m.invoke(null, args);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(m + " threw", e);
        }
    }

    static void accepted(Method get, Method set, long h, Object value, Object... setArgs) {
        Object[] args = new Object[setArgs.length + 1];
        args[0] = h;
        System.arraycopy(setArgs, 0, args, 1, setArgs.length);
        if ((Boolean) call(set, args))
            assertEquals(value, call(get, h), set.getName() + " " + value);
        else
            assertNotEquals(0, NativeBase.getLastErrorCode(), set.getName() + " " + value + " refused without a code");
    }

    @ParameterizedTest
    @MethodSource("cases")
    void everySetterIsReadBackByItsGetter(Case c) throws ReflectiveOperationException {
        int pairs = 0;
        try (NativeObject o = c.make.get()) {
            long h = o.getHandle();
            for (Method set : c.owner.getDeclaredMethods()) {
                String n = set.getName();
                if (!Modifier.isNative(set.getModifiers()) || !n.startsWith("set") || !n.endsWith("Native"))
                    continue;
                Method get;
                try {
                    get = c.owner.getDeclaredMethod("get" + n.substring(3), long.class);
                } catch (NoSuchMethodException e) {
                    continue;
                }
                get.setAccessible(true);
                set.setAccessible(true);
                Class<?>[] p = set.getParameterTypes();
                pairs++;
                if (p.length == 2 && p[1] == boolean.class) {
                    boolean v = (Boolean) call(get, h);
                    assertTrue((Boolean) call(set, h, !v), n);
                    assertEquals(!v, call(get, h), n);
                    assertTrue((Boolean) call(set, h, v), n);
                } else if (p.length == 2 && p[1] == int.class) {
                    int v = (Integer) call(get, h);
                    assertTrue((Boolean) call(set, h, v), n + " of its own value " + v);
                    for (int x : new int[] {0, 1, 2, 3, 50, 0x1701, -1})
                        accepted(get, set, h, x, x);
                } else if (p.length == 2 && p[1] == double.class) {
                    for (double x : new double[] {0.5, 1.0, 96.0, -2.0})
                        accepted(get, set, h, x, x);
                } else if (p.length == 2 && p[1] == Double.class) {
                    assertTrue((Boolean) call(set, h, (Double) null), n);
                    assertNull(call(get, h), n);
                    for (double x : new double[] {2.0, 96.0, -3.0})
                        accepted(get, set, h, x, x);
                } else if (p.length == 3 && p[1] == int.class && p[2] == boolean.class) {
                    assertTrue((Boolean) call(set, h, 2, true), n);
                    assertNull(call(get, h), n);
                    for (int x : new int[] {1, 2, 3, 9})
                        accepted(get, set, h, x, x, false);
                } else if (p.length == 2 && p[1] == String.class) {
                    accepted(get, set, h, "en-GB", "en-GB");
                    accepted(get, set, h, "\u00e9\u20ac\ud83d\ude00 long text beyond the frame", "\u00e9\u20ac\ud83d\ude00 long text beyond the frame");
                } else {
                    pairs--;
                    continue;
                }
                // A closed object's handle 0: no exception, the C error.
                NativeBase.setLastError(0, null);
                Object[] zeroArgs = new Object[p.length];
                zeroArgs[0] = 0L;
                for (int i = 1; i < p.length; i++) {
                    if (p[i] == boolean.class)
                        zeroArgs[i] = Boolean.FALSE;
                    else if (p[i] == int.class)
                        zeroArgs[i] = Integer.valueOf(1);
                    else if (p[i] == double.class)
                        zeroArgs[i] = Double.valueOf(1.0);
                }
                assertFalse((Boolean) call(set, zeroArgs), n + " on handle 0");
                assertNotEquals(0, NativeBase.getLastErrorCode(), n + " on handle 0");
            }
        }
        assertTrue(pairs > 0, c.owner + " has no pairs");
    }
}
