import com.vorlex.FileStream;
import com.vorlex.internal.VorlexException;
import com.vorlex.optimization.Optimizer;
import com.vorlex.optimization.profiles.Web;
import com.vorlex.pdf.Document;
import com.vorlex.pdf.Metadata;

/** Opens a PDF, prints its page count and title, and writes a copy optimized for the web.
 *  java -cp vorlex.jar:. QuickStart IN OUT */
public class QuickStart {
    public static void main(String[] args) throws Exception {
        // Every object over a handle is AutoCloseable; a failed call throws VorlexException.
        try (FileStream in = new FileStream(args[0], FileStream.Mode.READ_ONLY);
             Document document = Document.open(in, null);
             FileStream out = new FileStream(args[1], FileStream.Mode.READ_WRITE_NEW);
             Web profile = new Web();
             Optimizer optimizer = new Optimizer();
             Metadata metadata = document.getMetadata();
             Document optimized = optimizer.optimizeDocument(document, out, profile, null)) {
            System.out.println("Pages: " + document.getPageCount());
            System.out.println("Title: " + metadata.getTitle());
            System.out.println("Optimized pages: " + optimized.getPageCount());
        } catch (VorlexException e) {
            System.err.println("failed: " + e.getMessage() + " (error " + e.getCode() + ")");
            System.exit(1);
        }
    }
}
