// The result of every operation of Lintrove. _Net_GetErrorMsg gives the text for the user.
#pragma once

#include <cstdint>

namespace vantrel::netlib {

enum NetErrorCode : std::int32_t {
    NET_OK = 0,
    NET_ERR_FAILED = -1,
    NET_ERR_SEND = -2,
    NET_ERR_RECEIVE = -3,
    NET_ERR_CONNECT = -4,
    NET_ERR_BAD_ARGUMENT = -5,
    NET_ERR_NO_FILE = -6,
    NET_ERR_TIMEOUT = -7,
    NET_ERR_REPEATED = -8,
    NET_ERR_NOT_FREED = -9,
    NET_ERR_NOT_CONNECTED = -10,
    NET_ERR_NO_DATA = -11,
    NET_ERR_BAD_TORRENT = -12,
    NET_ERR_DISK_FULL = -13,
    NET_ERR_CREATE_TASK = -14,
    NET_ERR_BUFFER_SMALL = -15,
    NET_ERR_FILE_EXISTS = -16,
    NET_ERR_TASK_EXISTS = -17,
    NET_ERR_VERSION = -18,
    NET_ERR_CHANNEL_DELETED = -19,
    NET_ERR_ANTI_LEECH = -20,
    NET_ERR_NOT_P2P = -21,
    NET_ERR_CREATE_LOCAL_FILE = -22,
    NET_ERR_EXPORT_EMPTY = -23,
    NET_ERR_UNDEFINED = -24,
};

}  // namespace vantrel::netlib
