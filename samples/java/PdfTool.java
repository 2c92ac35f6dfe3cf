// PdfTool: a few jobs of the Vorlex SDK from Java, through the binding in vorlex.jar.
//
//   javac -cp vorlex.jar -d classes PdfTool.java
//   java -cp vorlex.jar:classes -Djava.library.path=DIR_OF_libVorlexSdk.so PdfTool COMMAND ...
//
//   PdfTool info FILE                       page count, title and signature fields
//   PdfTool text FILE                       the text of every page
//   PdfTool sign IN OUT P12 PASSWORD        an invisible signature with a PKCS#12 file
//   PdfTool render IN OUT.png PAGE DPI      one page as a PNG image
//
// Exit status: 0 done, 2 wrong command line, 3 a file could not be read or written,
// 4 the library failed the job (its message on stderr).

import com.vorlex.FileStream;
import com.vorlex.MemoryStream;
import com.vorlex.crypto.providers.builtin.Provider;
import com.vorlex.crypto.providers.builtin.SignatureConfiguration;
import com.vorlex.extraction.Extractor;
import com.vorlex.geometry.units.Resolution;
import com.vorlex.internal.VorlexException;
import com.vorlex.pdf.Document;
import com.vorlex.pdf.Metadata;
import com.vorlex.pdf.SignatureField;
import com.vorlex.pdf.SignatureFieldList;
import com.vorlex.pdf2image.Converter;
import com.vorlex.pdf2image.PngImageOptions;
import com.vorlex.pdf2image.RenderPageAtResolution;
import com.vorlex.pdf2image.profiles.Viewing;
import com.vorlex.sign.Signer;
import java.io.IOException;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.text.Normalizer;

public final class PdfTool {
    private PdfTool() {
    }

    public static void main(String[] args) {
        int status;
        try {
            status = run(args);
        } catch (VorlexException e) {
            System.err.println("PdfTool: " + e.getMessage() + " (error " + e.getCode() + ")");
            status = 4;
        } catch (IOException e) {
            System.err.println("PdfTool: " + e.getMessage());
            status = 3;
        }
        System.exit(status);
    }

    private static int run(String[] args) throws IOException {
        String command = args.length > 0 ? args[0] : "";
        switch (command) {
        case "info":
            if (args.length != 2)
                break;
            info(args[1]);
            return 0;
        case "text":
            if (args.length != 2)
                break;
            text(args[1]);
            return 0;
        case "sign":
            if (args.length != 5)
                break;
            sign(args[1], args[2], args[3], args[4]);
            return 0;
        case "render":
            if (args.length != 5)
                break;
            render(args[1], args[2], Integer.parseInt(args[3]), Double.parseDouble(args[4]));
            return 0;
        default:
            break;
        }
        System.err.println("usage: PdfTool info FILE | text FILE | sign IN OUT P12 PASSWORD"
                + " | render IN OUT.png PAGE DPI");
        return 2;
    }

    private static void info(String path) throws IOException {
        try (FileStream stream = new FileStream(path, FileStream.Mode.READ_ONLY);
                Document document = Document.open(stream, null);
                Metadata metadata = document.getMetadata();
                SignatureFieldList fields = document.getSignatureFields()) {
            System.out.println("Pages:       " + document.getPageCount());
            System.out.println("Title:       " + orEmpty(metadata.getTitle()));
            System.out.println("Signatures:  " + fields.size());
            for (int i = 0; i < fields.size(); ++i) {
                try (SignatureField field = fields.get(i)) {
                    System.out.println("  " + field.getFieldName());
                }
            }
        }
    }

    // The extractor writes UTF-8 into a stream that it can also read and seek: a memory
    // stream, printed afterwards. A console that cannot show the text (the "C" locale)
    // gets its compatibility forms, a ligature as its letters.
    private static void text(String path) throws IOException {
        MemoryStream out = new MemoryStream();
        try (FileStream stream = new FileStream(path, FileStream.Mode.READ_ONLY);
                Document document = Document.open(stream, null);
                Extractor extractor = new Extractor()) {
            extractor.extractText(document, out, null, null, null);
        }
        String text = new String(out.toByteArray(), StandardCharsets.UTF_8);
        if (!Charset.defaultCharset().newEncoder().canEncode(text))
            text = Normalizer.normalize(text, Normalizer.Form.NFKC);
        System.out.print(text);
        System.out.flush();
    }

    // The signed document is written into OUT, which must be readable as well: the signer
    // opens its result from it.
    private static void sign(String in, String outPath, String p12, String password) throws IOException {
        try (FileStream input = new FileStream(in, FileStream.Mode.READ_ONLY);
                FileStream key = new FileStream(p12, FileStream.Mode.READ_ONLY);
                FileStream output = new FileStream(outPath, FileStream.Mode.READ_WRITE_NEW);
                Document document = Document.open(input, null);
                Provider provider = new Provider();
                SignatureConfiguration signature = provider.createSignatureFromCertificate(key, password);
                Signer signer = new Signer()) {
            signature.setReason("Approved from Java");
            try (Document signed = signer.sign(document, signature, output, null)) {
                System.out.println("signed by " + signature.getName() + ", " + signed.getPageCount() + " pages");
            }
        }
    }

    private static void render(String in, String outPath, int page, double dpi) throws IOException {
        try (FileStream input = new FileStream(in, FileStream.Mode.READ_ONLY);
                FileStream output = new FileStream(outPath, FileStream.Mode.READ_WRITE_NEW);
                Document document = Document.open(input, null);
                Viewing profile = new Viewing();
                PngImageOptions png = new PngImageOptions();
                RenderPageAtResolution resolution = new RenderPageAtResolution(new Resolution(dpi, dpi));
                Converter converter = new Converter()) {
            profile.setImageOptions(png);
            profile.setImageSectionMapping(resolution);
            // The image document reads the output again; it is closed before the file.
            try (com.vorlex.image.Document image = converter.convertPage(document, output, profile, page)) {
                System.out.println("page " + page + " of " + document.getPageCount() + " at " + dpi + " dpi, "
                        + image.getClass().getSimpleName());
            }
        }
    }

    private static String orEmpty(String text) {
        return text == null ? "" : text;
    }
}
