// SPDX-License-Identifier: GPL-3.0-or-later
/* A stand-in for the vendor D2XX library, loaded by the d2xx backend tests.
 * Each device is an in-memory loopback: what is written can be read back.
 * The settings each call receives are kept so tests can check they arrived
 * unchanged, and a few controls make the library answer with failures.
 *
 * Built twice: as the full library, and with FAKE_D2XX_WITHOUT_DRIVER_VERSION
 * as a library that lacks one function. */
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif
#include <stdint.h>
#include <string.h>

// Size of the device table; FT_Open refuses any number from 4 up, even when the "devices" control
// reports more.
#define FAKE_MAX_DEVICES 4
// A device's loopback holds at most this many unread bytes; FT_Write stores only what fits and
// reports that count.
#define FAKE_QUEUE_SIZE 4096

/* Status numbers of the library. */
enum {
    FAKE_OK = 0,
    FAKE_INVALID_HANDLE = 1,
    FAKE_DEVICE_NOT_FOUND = 2,
    FAKE_DEVICE_NOT_OPENED = 3,
    FAKE_INVALID_PARAMETER = 6,
    FAKE_INVALID_BAUD_RATE = 7,
};

#define FAKE_DRIVER_VERSION 0x00021234u
// FT_GetStatus writes this same value into its event word on every call.
#define FAKE_EVENT_WORD 0x5Au

// FT_Open hands out the address of one of these entries as the handle and zeroes it first, so
// every setting, counter and the queue start at zero on each open.
struct fake_device {
    int open;
    unsigned char queue[FAKE_QUEUE_SIZE];
    // Number of unread bytes at the front of queue: FT_Write appends after them and FT_Read takes
    // from the front.
    unsigned len;
    unsigned long baud;
    unsigned char bits, stop_bits, parity, latency;
    unsigned long read_timeout, write_timeout;
    // Mask of the most recent accepted FT_Purge.
    unsigned long last_purge;
    long resets;
    /* FT_SetEventNotification: the event signalled when bytes are queued. */
    unsigned long event_mask;
    void* event;
    // Counts the writes that signalled the event.
    long signals;
};

#ifndef _WIN32
/* The receive event as the library's documentation lays it out for Linux;
   on Windows the parameter is an event HANDLE the library sets. */
struct event_handle {
    // FT_Write locks mutex and broadcasts cond; value is never touched here.
    pthread_cond_t cond;
    pthread_mutex_t mutex;
    int value;
};
#endif

static struct fake_device devices[FAKE_MAX_DEVICES];
// Both the count FT_CreateDeviceInfoList reports and the bound FT_Open checks; it starts at 2 and
// the "devices" control changes it.
static long device_count = 2;
static long list_status = FAKE_OK;
// When nonzero, every FT_Read returns it with zero bytes reported and leaves the queue as it was.
static long read_status = FAKE_OK;
/* Nonzero: words written through pointers are 64 bits wide, as a library
 * built with a 64-bit ULONG would write them. */
static long wide_words = 0;

// Writes v through an untyped pointer, 4 bytes wide or 8 when wide_words is set, so with
// wide_words a caller's word needs room for 8 bytes; memcpy keeps unaligned targets working.
static void put_word(void* p, unsigned v) {
    if (wide_words) {
        uint64_t w = v;
        memcpy(p, &w, sizeof w);
    } else {
        uint32_t w = v;
        memcpy(p, &w, sizeof w);
    }
}

// A handle counts only when it is the address of a table entry that is open, so a closed device's
// handle fails too; callers turn 0 into FAKE_INVALID_HANDLE.
static struct fake_device* device_of(void* handle) {
    for (int i = 0; i < FAKE_MAX_DEVICES; ++i) {
        if (handle == &devices[i] && devices[i].open) return &devices[i];
    }
    return 0;
}

/* ---- test controls (not part of the vendor API) ---- */

void fake_d2xx_control(const char* key, long value) {
    // Unknown keys change nothing.
    if (strcmp(key, "devices") == 0) device_count = value;
    if (strcmp(key, "list_status") == 0) list_status = value;
    if (strcmp(key, "read_status") == 0) read_status = value;
    if (strcmp(key, "wide_words") == 0) wide_words = value;
}

// Gives -1 for an index outside the table or an unknown key; a closed device's settings stay
// readable until its next FT_Open clears them.
long fake_d2xx_query(int index, const char* key) {
    if (index < 0 || index >= FAKE_MAX_DEVICES) return -1;
    const struct fake_device* d = &devices[index];
    if (strcmp(key, "open") == 0) return d->open;
    if (strcmp(key, "baud") == 0) return (long)d->baud;
    if (strcmp(key, "bits") == 0) return d->bits;
    if (strcmp(key, "stop_bits") == 0) return d->stop_bits;
    if (strcmp(key, "parity") == 0) return d->parity;
    if (strcmp(key, "latency") == 0) return d->latency;
    if (strcmp(key, "read_timeout") == 0) return (long)d->read_timeout;
    if (strcmp(key, "write_timeout") == 0) return (long)d->write_timeout;
    if (strcmp(key, "last_purge") == 0) return (long)d->last_purge;
    if (strcmp(key, "resets") == 0) return d->resets;
    if (strcmp(key, "event_mask") == 0) return (long)d->event_mask;
    if (strcmp(key, "has_event") == 0) return d->event != 0;
    if (strcmp(key, "signals") == 0) return d->signals;
    return -1;
}

/* ---- the library's functions ---- */

unsigned long FT_CreateDeviceInfoList(void* num_devs) {
    // On a forced failure the count is not written.
    if (list_status != FAKE_OK) return (unsigned long)list_status;
    put_word(num_devs, (unsigned)device_count);
    return FAKE_OK;
}

unsigned long FT_Open(int number, void** handle) {
    // With device_count 10, number 4 is still not found because the table has 4 entries.
    if (number < 0 || number >= device_count || number >= FAKE_MAX_DEVICES) {
        return FAKE_DEVICE_NOT_FOUND;
    }
    struct fake_device* d = &devices[number];
    // A second open of the same number is refused and *handle is left unwritten.
    if (d->open) return FAKE_DEVICE_NOT_OPENED;
    memset(d, 0, sizeof *d);
    d->open = 1;
    *handle = d;
    return FAKE_OK;
}

unsigned long FT_Close(void* handle) {
    struct fake_device* d = device_of(handle);
    if (!d) return FAKE_INVALID_HANDLE;
    // Only the open flag is cleared; queue and settings survive until the next FT_Open.
    d->open = 0;
    return FAKE_OK;
}

unsigned long FT_ResetDevice(void* handle) {
    struct fake_device* d = device_of(handle);
    if (!d) return FAKE_INVALID_HANDLE;
    d->resets++;
    d->len = 0;
    return FAKE_OK;
}

unsigned long FT_SetBaudRate(void* handle, unsigned long baud) {
    struct fake_device* d = device_of(handle);
    if (!d) return FAKE_INVALID_HANDLE;
    // Rates outside 183..3000000 are refused and the previous rate stays.
    if (baud < 183 || baud > 3000000) return FAKE_INVALID_BAUD_RATE;
    d->baud = baud;
    return FAKE_OK;
}

unsigned long FT_SetDataCharacteristics(void* handle, unsigned char bits, unsigned char stop,
                                        unsigned char parity) {
    struct fake_device* d = device_of(handle);
    if (!d) return FAKE_INVALID_HANDLE;
    // Any one bad value refuses the call and leaves all three settings as they were.
    if ((bits != 7 && bits != 8) || (stop != 0 && stop != 2) || parity > 4) {
        return FAKE_INVALID_PARAMETER;
    }
    d->bits = bits;
    d->stop_bits = stop;
    d->parity = parity;
    return FAKE_OK;
}

unsigned long FT_SetTimeouts(void* handle, unsigned long read_ms, unsigned long write_ms) {
    struct fake_device* d = device_of(handle);
    if (!d) return FAKE_INVALID_HANDLE;
    // Only stored for queries: FT_Read never waits.
    d->read_timeout = read_ms;
    d->write_timeout = write_ms;
    return FAKE_OK;
}

unsigned long FT_SetLatencyTimer(void* handle, unsigned char ms) {
    struct fake_device* d = device_of(handle);
    if (!d) return FAKE_INVALID_HANDLE;
    if (ms < 2) return FAKE_INVALID_PARAMETER;
    d->latency = ms;
    return FAKE_OK;
}

unsigned long FT_Write(void* handle, void* buffer, unsigned long n, void* written) {
    struct fake_device* d = device_of(handle);
    if (!d) return FAKE_INVALID_HANDLE;
    // Example: with 4000 bytes queued and n 200, room is 96, so 96 bytes are stored and reported.
    unsigned long room = FAKE_QUEUE_SIZE - d->len;
    unsigned long take = n < room ? n : room;
    memcpy(d->queue + d->len, buffer, take);
    d->len += (unsigned)take;
    put_word(written, (unsigned)take);
    /* A loopback: what is written has arrived. */
    if (take > 0 && (d->event_mask & 1) && d->event) {
#ifdef _WIN32
        SetEvent((HANDLE)d->event);
#else
        struct event_handle* e = (struct event_handle*)d->event;
        pthread_mutex_lock(&e->mutex);
        pthread_cond_broadcast(&e->cond);
        pthread_mutex_unlock(&e->mutex);
#endif
        d->signals++;
    }
    return FAKE_OK;
}

unsigned long FT_Read(void* handle, void* buffer, unsigned long n, void* returned) {
    struct fake_device* d = device_of(handle);
    if (!d) return FAKE_INVALID_HANDLE;
    if (read_status != FAKE_OK) {
        put_word(returned, 0);
        return (unsigned long)read_status;
    }
    // Takes what is queued, up to n, without waiting: with 5 queued and n 2, 2 are returned and
    // the other 3 are moved to the front.
    unsigned long take = n < d->len ? n : d->len;
    memcpy(buffer, d->queue, take);
    // Source and target overlap, hence memmove.
    memmove(d->queue, d->queue + take, d->len - take);
    d->len -= (unsigned)take;
    put_word(returned, (unsigned)take);
    return FAKE_OK;
}

unsigned long FT_GetStatus(void* handle, void* rx, void* tx, void* event) {
    struct fake_device* d = device_of(handle);
    if (!d) return FAKE_INVALID_HANDLE;
    put_word(rx, d->len);
    put_word(tx, 0);
    put_word(event, FAKE_EVENT_WORD);
    return FAKE_OK;
}

unsigned long FT_Purge(void* handle, unsigned long mask) {
    struct fake_device* d = device_of(handle);
    if (!d) return FAKE_INVALID_HANDLE;
    // Masks 1 to 3 are accepted; only bit 0 empties the queue, so mask 2 is just recorded.
    if (mask == 0 || mask > 3) return FAKE_INVALID_PARAMETER;
    d->last_purge = mask;
    if (mask & 1) d->len = 0;
    return FAKE_OK;
}

unsigned long FT_SetEventNotification(void* handle, unsigned long mask, void* param) {
    struct fake_device* d = device_of(handle);
    if (!d) return FAKE_INVALID_HANDLE;
    d->event_mask = mask;
    // A mask without bit 0 or a null param stops FT_Write from signalling.
    d->event = param;
    return FAKE_OK;
}

#ifndef FAKE_D2XX_WITHOUT_DRIVER_VERSION
// Left out of the build made with FAKE_D2XX_WITHOUT_DRIVER_VERSION.
unsigned long FT_GetDriverVersion(void* handle, void* version) {
    struct fake_device* d = device_of(handle);
    if (!d) return FAKE_INVALID_HANDLE;
    put_word(version, FAKE_DRIVER_VERSION);
    return FAKE_OK;
}
#endif
