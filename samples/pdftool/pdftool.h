/* vorlex_pdftool: what the subcommands share. Each subcommand is a function over the
 * public C API that takes the words after its name and returns the exit status. */
#ifndef VORLEX_PDFTOOL_H
#define VORLEX_PDFTOOL_H

#include <vorlex_sdk.h>

#include <stddef.h>

/* Exit statuses, the same for every subcommand and every kind of failure (the --help texts
 * and the man page list them). */
enum {
    kExitOk = 0,       /* the job is done */
    kExitNo = 1,       /* the job ran and the answer is no: a signature that is not valid,
                          a file that does not conform, nothing that ltv could add */
    kExitUsage = 2,    /* the command line is wrong, also a page the input does not have */
    kExitIo = 3,       /* a file could not be opened, created or written */
    kExitInput = 4,    /* an input is not a readable PDF or image file */
    kExitPassword = 5, /* a password is missing or wrong (document, key file, token PIN) */
    kExitLibrary = 6,  /* the library refused or failed the job for another reason */
    kExitServer = 7,   /* a server (time-stamp authority) could not be reached or refused */
    kExitChanged = 8   /* verify: every signature is valid, but the file was changed after
                          the last one (no signature covers the file as it is) */
};

typedef struct TCommand {
    const char* szName;
    const char* szSummary;
    const char* szHelp; /* usage and options, printed by "COMMAND --help" */
    int (*pfRun)(int argc, char** argv);
} TCommand;

/* The subcommands, one table per family file. */
int Cmd_Info(int argc, char** argv);
int Cmd_Text(int argc, char** argv);
int Cmd_Merge(int argc, char** argv);
int Cmd_Sign(int argc, char** argv);
int Cmd_Certify(int argc, char** argv);
int Cmd_Timestamp(int argc, char** argv);
int Cmd_Ltv(int argc, char** argv);
int Cmd_Verify(int argc, char** argv);
int Cmd_PdfaValidate(int argc, char** argv);
int Cmd_PdfaConvert(int argc, char** argv);
int Cmd_Optimize(int argc, char** argv);
int Cmd_Render(int argc, char** argv);
int Cmd_Img2Pdf(int argc, char** argv);
int Cmd_Obfuscate(int argc, char** argv);

extern const char* g_szCommand; /* the running subcommand, for messages */

/* ---- Messages and statuses ---- */

/* Prints "COMMAND: THING: the library's message (error N)" and returns the exit status that
 * the thread's last error maps to. THING is what failed: a file, a URL, an option (never
 * the command's name, which starts the line already). */
int Fail(const char* szThing);
/* The failure of a job from IN into OUT: names OUT when writing failed, else IN. */
int FailJob(const char* szIn, const char* szOut);
/* Whether the last error is the library's failure to write an output (a full disk). */
int IsWriteFailure(void);
/* Whether the last error is an I/O error of the output: any but a failed read of an input. */
int IsOutputFailure(void);
/* As Fail, with the tool's own text in place of the library's message. */
int FailWith(const char* szThing, const char* szText);
/* A password error of THING (the last error's code is eVorlex_Error_Password): names the
 * option that gives the password, and whether one was given. Returns kExitPassword. */
int FailPassword(const char* szThing, const char* szOption, int bGiven);
/* "COMMAND: cannot open PATH: reason" for a file that the library could not open (the
 * reason from the library's message). Returns kExitIo. */
int FailOpen(const char* szPath);
/* Whether the page range FIRST..LAST (0 for "not given") lies in a document of nPages
 * pages; else says so, naming the file and the range, and returns kExitUsage. */
int CheckPages(const char* szPath, int nPages, int iFirst, int iLast, const char* szRange);
/* The exit status of a library error code. */
int StatusOf(TVorlex_ErrorCode iCode);
/* Prints "COMMAND: message" on stderr (printf format). */
void Say(const char* szFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
/* Prints the message and the hint to "--help"; returns kExitUsage. */
int UsageError(const char* szFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/* ---- The command line ---- */

/* The words of a subcommand: options (--name VALUE or --name=VALUE, flags) in any order
 * among the operands; "--" ends the options. */
typedef struct TArgs {
    int argc;
    char** argv;
    int i;              /* the word being looked at */
    const char* szArg;  /* the option's name part */
    const char* szValue; /* the value after '=', if any */
    int bOnlyOperands;   /* after "--" */
    int bError;
} TArgs;

void Args_Init(TArgs* pArgs, int argc, char** argv);
/* The next word: 1 with an option in szArg, 2 with an operand in *pszOperand, 0 at the end. */
int Args_Next(TArgs* pArgs, const char** pszOperand);
/* Whether the option being looked at is szName (no value). */
int Args_Flag(TArgs* pArgs, const char* szName);
/* Whether the option is szName; its value in *pszValue (a usage error when missing). */
int Args_Value(TArgs* pArgs, const char* szName, const char** pszValue);
/* Whether the option being looked at is --help or -h. */
int Args_IsHelp(TArgs* pArgs);
/* Prints the subcommand's help on stdout. */
int PrintCommandHelp(const char* szName);

int ParsePositive(const char* szText, const char* szWhat, int* pValue);
int ParseNumber(const char* szText, const char* szWhat, double dMin, double dMax, double* pValue);
/* A conformance name ("2b", "PDF/A-2b", "pdfa-2b", "1.7"); 0 when it names none. */
TVorlexPdf_Conformance ParseConformance(const char* szText);
const char* ConformanceName(TVorlexPdf_Conformance iConformance);

/* ---- Files ---- */

/* A document opened from a file; both stay open until CloseInput. */
typedef struct TInput {
    TVorlexSys_StreamDescriptor stream;
    TVorlexPdf_Document* pDocument;
} TInput;

/* 0 or the exit status (the message printed, naming the file and, for an encrypted file,
 * the option --password). */
int OpenInput(TInput* pInput, const char* szPath, const char* szPassword);
void CloseInput(TInput* pInput);

/* An output file written under a temporary name beside it and renamed over the path only
 * when the job succeeds, so that a failed job leaves the path as it was (also when it is
 * the input). */
typedef struct TOutput {
    TVorlexSys_StreamDescriptor stream;
    char* szPath;
    char* szTemporary;
    int bOpen;                  /* the stream is not closed yet */
    struct TTemporary* pEntry;  /* the temporary file's entry in the list a signal removes */
} TOutput;

/* A failure to create the temporary file names the path: that is the file the user asked
 * for and the folder that refused it. A path naming a folder is refused at once. */
int CreateOutput(TOutput* pOutput, const char* szPath);
/* Closes the stream and keeps the temporary file, to be renamed or removed later by
 * FinishOutput (a job of several files renames them only once all are made). */
void CloseOutput(TOutput* pOutput);
/* Closes the stream; renames it over the path when bKeep (0 or the exit status), else
 * removes it. */
int FinishOutput(TOutput* pOutput, int bKeep);
/* Has a signal that ends the tool (SIGTERM, SIGINT, SIGHUP, SIGPIPE) remove the
 * temporary files first; signals the tool was started ignoring stay ignored. */
void RemoveTemporariesOnSignal(void);

/* The size of a file in bytes, -1 when it cannot be read. */
long long FileSize(const char* szPath);
/* Whether the path ends with the extension (case-insensitive, with the dot). */
int HasExtension(const char* szPath, const char* szExtension);

/* ---- Progress on a terminal ---- */

/* Long jobs tell how far they are on stderr, only when stderr is a terminal: a line that
 * is written over ("JOB: page 3 of 500, 12 s", or the seconds so far for one long library
 * call that tells nothing of its pages) and cleared at the end. */
void Progress_Begin(const char* szJob);
void Progress_Step(int iDone, int nTotal, const char* szUnit);
void Progress_End(void);
/* Whether stderr is a terminal (progress is shown only then). */
int Progress_IsTerminal(void);

#endif
