#pragma once
// Records of the session's option and picture requests.
#include <cstddef>
#include <cstdint>

// pData of 5122 (48 bytes). The name and data pointers are the caller's and must stay
// valid until the session has taken the request.
struct SDevOptionRecord {
    int32_t reserved;
    int32_t subOp;       // EDOPT_*
    int32_t type;        // channel, serial channel type or device command id
    int32_t value;       // receiver of serial data (5, 8) or a mode (9, 10)
    int32_t timeoutMs;
    const char* name;    // file path (3) or command name (9, 10)
    const void* data;    // bytes to write (8) or command body (9, 10)
    int32_t dataLen;
    int32_t userSeq;
};
static_assert(sizeof(SDevOptionRecord) == 48, "option record layout");

enum {
    EDOPT_STORAGEMANAGE = 1,
    EDOPT_DEV_SNAP = 3,
    EDOPT_OPEN_TRANSCOM = 5,
    EDOPT_CLOSE_TRANSCOM = 6,
    EDOPT_TRANSCOM_WRITE = 8,
    EDOPT_DEV_CMD = 9,
    EDOPT_DEV_CMD2 = 10,
};

// Head of pData of 5133; the command body follows at byte 20.
struct SPictureRequestHead {
    int32_t cmdId;
    int32_t reserved1;
    int32_t reserved2;
    int32_t timeoutMs;
    int32_t bodyLen;
};
static_assert(sizeof(SPictureRequestHead) == 20, "picture request layout");

// Result of a device command option (5140) from the device's answer body: its "Ret" itself
// when value (the record's fourth integer) is 2, 0 for "Ret" 100, else -100000; -100000 too
// for a body without a "Ret" of 0 to 100. *ok tells whether the body is passed on.
int OptionReplyResult(const char* body, size_t len, int value, bool* ok);

// Integer attribute of the session holding the receiver of serial data.
enum { EDEV_ATTR_TRANSCOM_RECEIVER = 123780 };
