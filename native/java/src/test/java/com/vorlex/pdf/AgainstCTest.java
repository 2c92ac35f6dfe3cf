package com.vorlex.pdf;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;

import com.vorlex.MemoryStream;
import com.vorlex.geometry.units.Rectangle;
import com.vorlex.internal.NativeBase;
import com.vorlex.testing.Fixtures;
import com.vorlex.testing.NativeTest;
import java.time.OffsetDateTime;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** Each getter's answer is its C function's on the same file (read by the C API's own path descriptor). */
class AgainstCTest {
    static {
        NativeBase.load();
    }

    static String text(String s) {
        return s == null ? "<null>" : s;
    }

    static String date(OffsetDateTime d) {
        if (d == null)
            return "<null>";
        int total = d.getOffset().getTotalSeconds();
        int sign = total < 0 ? -1 : 1;
        int abs = Math.abs(total) / 60;
        return d.getYear() + "-" + d.getMonthValue() + "-" + d.getDayOfMonth() + " " + d.getHour() + ":"
                + d.getMinute() + ":" + d.getSecond() + " " + sign + " " + abs / 60 + " " + abs % 60;
    }

    static String box(Rectangle r) {
        if (r == null)
            return "<null>";
        return fmt(r.x()) + " " + fmt(r.y()) + " " + fmt(r.width()) + " " + fmt(r.height());
    }

    static String fmt(double v) {
        return v == Math.rint(v) ? String.valueOf((long) v) : String.valueOf(v);
    }

    @ParameterizedTest
    @ValueSource(strings = {"meta.pdf", "utc.pdf", "bare.pdf", "lin.pdf", "sig/approval.pdf", "sig/two-signatures.pdf",
            "sig/certified-p2.pdf", "sig/timestamp.pdf", "sig/signed-and-unsigned.pdf", "sig/rotated.pdf",
            "sig/invisible.pdf"})
    void gettersAnswerWhatTheirCFunctionsAnswer(String name) {
        String c = NativeTest.cDocumentFacts(Fixtures.path(name));
        assertNotNull(c, name);
        long h = Document.openNative(new MemoryStream(Fixtures.bytes(name)), null);
        assertNotEquals(0, h);
        List<String> j = new ArrayList<>();
        j.add(String.valueOf(Document.getPageCountNative(h)));
        Integer conformance = Document.getConformanceNative(h);
        j.add(conformance == null ? "<null>" : conformance.toString());
        j.add(Document.getIsLinearizedNative(h) ? "1" : "0");
        j.add(Document.getIsSignedNative(h) ? "1" : "0");
        j.add(String.valueOf(Document.getXfaNative(h)));
        long m = Document.getMetadataNative(h);
        j.add(text(Metadata.getTitleNative(m)));
        j.add(text(Metadata.getAuthorNative(m)));
        j.add(text(Metadata.getSubjectNative(m)));
        j.add(text(Metadata.getKeywordsNative(m)));
        j.add(text(Metadata.getCreatorNative(m)));
        j.add(text(Metadata.getProducerNative(m)));
        j.add(date(Metadata.getCreationDateNative(m)));
        j.add(date(Metadata.getModificationDateNative(m)));
        MetadataSettingsTestAccess.release(m);
        long list = Document.getSignatureFieldsNative(h);
        int n = SignatureFieldList.sizeNative(list);
        for (int i = 0; i < n; i++) {
            long f = SignatureFieldList.getNative(list, i);
            int type = SignatureField.getType(f);
            j.add(String.valueOf(type));
            j.add(text(SignatureField.getFieldNameNative(f)));
            j.add(String.valueOf(SignatureField.getPageNumberNative(f)));
            j.add(box(SignatureField.getBoundingBoxNative(f)));
            if (type != 1) {
                j.add(text(SignedSignatureField.getNameNative(f)));
                j.add(date(SignedSignatureField.getDateNative(f)));
            }
            if (type == 4 || type == 5) {
                j.add(text(Signature.getReasonNative(f)));
                j.add(text(Signature.getLocationNative(f)));
                j.add(text(Signature.getContactInfoNative(f)));
            }
            MetadataSettingsTestAccess.release(f);
        }
        MetadataSettingsTestAccess.release(list);
        Document.close(h);
        assertEquals(c, String.join("\n", j) + "\n", name);
    }
}
