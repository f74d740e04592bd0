/* The entry points of an INMOD and notify-exit module as the `fastload` stand-in calls them. Plain C, so a
 * module needs nothing but this header (and platform/moduleexport.h, which it includes). One module may
 * serve both roles: `fastload` loads the file named by `NOTIFY ... EXIT path` and by
 * `DEFINE ... INMOD=path` (the same file is loaded once).
 *
 * Notify exit:
 *   int ombrix_notify(int event, const char *text, const int64_t *counts);
 *     `text` is the NOTIFY statement's TEXT (without its quotes), for every event. `counts` is NULL for
 *     OMBRIX_NOTIFY_INITIALIZE and otherwise points at OMBRIX_COUNT_TOTAL counts in the order of the
 *     OMBRIX_COUNT_* indices below. Returns 0 when the event was handled; any other value is a failure,
 *     whose text ombrix_last_error() gives. A failed INITIALIZE ends the job (return code 12).
 *
 * INMOD (records in, one call per record):
 *   void *ombrix_inmod_open(void);
 *     Prepares reading; NULL on failure (cause in ombrix_last_error()).
 *   int ombrix_inmod_read(void *ctx, unsigned char *buf, int capacity, int *length);
 *     OMBRIX_INMOD_RECORD: *length bytes of the next record were copied to buf (never more than capacity);
 *     OMBRIX_INMOD_END: no more records; OMBRIX_INMOD_ERROR: reading failed (ombrix_last_error()).
 *     A read never blocks without limit when the record source has gone.
 *   void ombrix_inmod_close(void *ctx);
 *
 *   const char *ombrix_last_error(void);
 *     The text of the last failure of this module in this thread; never NULL.
 *
 * All calls come from one thread of `fastload`.
 */
#ifndef OMBRIX_INMODINTERFACE_H
#define OMBRIX_INMODINTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum OmbrixNotifyEvent {
    OMBRIX_NOTIFY_INITIALIZE = 1,  /* the NOTIFY statement ran; counts NULL */
    OMBRIX_NOTIFY_PHASE1_END = 2,  /* end of the acquisition phase (all records read) */
    OMBRIX_NOTIFY_PHASE2_END = 3,  /* end of the application phase (END LOADING done) */
    OMBRIX_NOTIFY_EXIT = 4         /* the job ends; counts hold the final values and the return code */
};

enum OmbrixCountIndex {
    OMBRIX_COUNT_RECORDS_READ = 0,
    OMBRIX_COUNT_RECORDS_SKIPPED = 1,
    OMBRIX_COUNT_RECORDS_REJECTED = 2,
    OMBRIX_COUNT_RECORDS_SENT = 3,
    OMBRIX_COUNT_RECORDS_LOADED = 4,
    OMBRIX_COUNT_ERROR_TABLE1 = 5,
    OMBRIX_COUNT_ERROR_TABLE2 = 6,
    OMBRIX_COUNT_HIGHEST_RETURN_CODE = 7,
    OMBRIX_COUNT_TOTAL = 8
};

enum OmbrixInmodResult {
    OMBRIX_INMOD_RECORD = 0,
    OMBRIX_INMOD_END = 1,
    OMBRIX_INMOD_ERROR = -1
};

/* Names `fastload` resolves. */
#define OMBRIX_NOTIFY_SYMBOL "ombrix_notify"
#define OMBRIX_INMOD_OPEN_SYMBOL "ombrix_inmod_open"
#define OMBRIX_INMOD_READ_SYMBOL "ombrix_inmod_read"
#define OMBRIX_INMOD_CLOSE_SYMBOL "ombrix_inmod_close"
#define OMBRIX_LAST_ERROR_SYMBOL "ombrix_last_error"

typedef int (*OmbrixNotifyFunction)(int event, const char *text, const int64_t *counts);
typedef void *(*OmbrixInmodOpenFunction)(void);
typedef int (*OmbrixInmodReadFunction)(void *ctx, unsigned char *buf, int capacity, int *length);
typedef void (*OmbrixInmodCloseFunction)(void *ctx);
typedef const char *(*OmbrixLastErrorFunction)(void);

#include "platform/moduleexport.h"

#ifdef __cplusplus
}
#endif

#endif
