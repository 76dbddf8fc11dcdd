// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the platform layer that read the same on every system.
#include "platform/platform.h"

namespace zjig::platform {

const char* notRegularReason(FileKind kind) {
    switch (kind) {
        case FileKind::Directory:
            return "is a directory, not a file";
        case FileKind::Pipe:
            return "is a pipe (FIFO), not a regular file";
        case FileKind::Device:
            return "is a device node, not a regular file";
        case FileKind::Socket:
            return "is a socket, not a regular file";
        case FileKind::Regular:
        case FileKind::Other:
            break;
    }
    return "is not a regular file";
}

void closeFile(int fd) {
    int ignored = 0;
    closeFile(fd, ignored);
}

}  // namespace zjig::platform
