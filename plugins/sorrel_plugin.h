/* Sorrel plug-in ABI: loadable log destinations ("LogTypeProc") and test filters
 * ("FilterTypeProc"). A plug-in is a shared library exporting one of those entry
 * points with C linkage. Every value that may carry a pointer is pointer-sized. */
#ifndef SORREL_PLUGIN_H
#define SORREL_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Destination messages (first argument of a destination procedure).
 *
 * Threads. Install, restore, paths, save, end, setup, capabilities and verdict arrive
 * on the user-interface thread, outside any run; so do the records (start and end of
 * run and case, not executed) and configuration blocks. Raw text arrives under the
 * harness's log lock, never two at once: on the user-interface thread for lines a
 * case logged on its worker thread (queued, then delivered), otherwise on the thread
 * that logged it. A summary arrives on the thread that logged it, which may be a
 * worker while the user-interface thread delivers raw text. Commit, deferral and
 * discard arrive on the thread that asked for them, which may be a worker. State
 * touched by both threads needs the destination's own lock. */
enum {
    SORREL_LOG_INSTALL = 1,        /* second: SorrelInfoBlock*; privateData is a uintptr_t* to fill; non-zero refuses */
    SORREL_LOG_RESTORE = 2,        /* second: SorrelInfoBlock* (text = profile file, moduleName = section) */
    SORREL_LOG_PATHS = 3,          /* second: source path, third: destination path */
    SORREL_LOG_START_RUN = 4,      /* third: logrecord_tag* */
    SORREL_LOG_CONFIG = 5,         /* second: title text or 0, third: name/value pair list */
    SORREL_LOG_START_CASE = 6,     /* third: logrecord_tag* */
    SORREL_LOG_NOT_RUN = 7,        /* third: logrecord_tag* */
    SORREL_LOG_RAW = 8,            /* second: text, third: pointer to the text's final CR */
    SORREL_LOG_END_CASE = 9,       /* second: result code, third: logrecord_tag* */
    SORREL_LOG_SUMMARY = 10,       /* second: text, third: pointer to the text's final CR */
    SORREL_LOG_END_RUN = 11,       /* second: run status, third: logrecord_tag*; answer: non-zero when the
                                      destination could not write all of this run's output (it says why) */
    SORREL_LOG_SAVE = 12,          /* second: SorrelInfoBlock* (text = profile file, moduleName = section) */
    SORREL_LOG_END = 13,           /* second: SorrelInfoBlock* */
    SORREL_LOG_SETUP = 14,         /* second: instance, third: owner window */
    SORREL_LOG_CAPS = 15,          /* answer: capability bits below */
    SORREL_LOG_VERDICT = 16,       /* second: 0 PASS, 4 PENDING, 1 anything else; answer: exit code */
    SORREL_LOG_COMMIT = 17,
    SORREL_LOG_DEFER = 18,         /* third: on (non-zero) or off */
    SORREL_LOG_DISCARD = 19
};

/* Destination capability bits (answer to SORREL_LOG_CAPS). */
enum {
    SORREL_LOGCAP_LINE_ENDS = 0x1, /* wants each text with its final CR LF */
    SORREL_LOGCAP_SETUP = 0x2      /* has a setup dialog */
};

/* Filter messages. */
enum {
    SORREL_FILTER_QUERY0 = 0,
    SORREL_FILTER_QUERY1 = 1,      /* asked before each case; zero refuses the case */
    SORREL_FILTER_CONFIGURE = 2,   /* info: instance, record: owner window */
    SORREL_FILTER_INSTALL = 3,     /* privateData is a uintptr_t* to fill; non-zero refuses */
    SORREL_FILTER_END = 4,
    SORREL_FILTER_CONFIG_MSG = 7,  /* record.extraList holds the configuration pair list */
    SORREL_FILTER_CAPS = 15
};

/* Filter capability bits. */
enum {
    SORREL_FILTERCAP_CONFIGURE = 0x1,
    SORREL_FILTERCAP_QUERY0 = 0x2,
    SORREL_FILTERCAP_QUERY1 = 0x4
};

/* Requests of the library entry points "LogTypeProc" and "FilterTypeProc". */
enum {
    SORREL_TYPE_PROCEDURE = 0,     /* answer: the message procedure */
    SORREL_TYPE_INIT = 1,          /* asked, answer ignored */
    SORREL_TYPE_NAME = 2,          /* copy the default display name into the buffer (512 bytes) */
    SORREL_TYPE_LEVEL = 3,         /* answer: default level (log types only) */
    SORREL_TYPE_NUMBER = 4         /* answer: default log type number (log types only) */
};

/* The record passed with start/end of run, start/end of case and not-executed messages. */
typedef struct logrecord_tag {
    char* szText;       /* record text ending in CR LF */
    char* pEnd;         /* the CR of the text's last CR LF */
    const char* szName; /* module name, case full name or item name */
    uint32_t dwIDMinor;
    const char* szCaseID;
    const char* szTime;
    uint32_t dwIDMajor;
} logrecord_tag;

/* Passed with install, settings, end and filter messages. */
typedef struct SorrelInfoBlock {
    void* instance;
    void* mainWindow;
    const char* text;       /* default profile path, or the profile file for settings messages */
    const char* moduleName; /* module name, or the profile section for settings messages */
    const char* ownName;    /* the destination's or filter's display name */
} SorrelInfoBlock;

/* Passed with filter queries and the configuration message. */
typedef struct SorrelFilterQuery {
    uint32_t idMinor;
    char* caseId;
    char* fullName;
    char* extraList;        /* name/value pair list or 0 */
    uint32_t count;         /* entries in the run list */
    uint32_t flags;         /* the harness flag word */
    uint32_t position;      /* position in the pass */
} SorrelFilterQuery;

typedef intptr_t (*SorrelLogProc)(uint32_t message, uintptr_t privateData, uintptr_t second, intptr_t third);
typedef intptr_t (*SorrelFilterProc)(uint32_t message, uintptr_t privateData, uintptr_t info, uintptr_t record);
typedef intptr_t (*SorrelTypeProc)(uint32_t request, void* buffer);

#ifdef __cplusplus
}
#endif

#endif /* SORREL_PLUGIN_H */
