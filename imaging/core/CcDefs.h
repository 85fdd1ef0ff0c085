// Result codes and object type ids shared by the whole imaging library.
#pragma once

// Results of every library operation that returns int.
enum {
    CC_OK = 0,
    CC_ERROR = -1,
    CC_ERR_NULLARG = -2,
    CC_ERR_LENGTH = -3,
    CC_ERR_MAGIC = -4,
    CC_ERR_NOMEMORY = -5,
    CC_ERR_NOTFOUND = -7,
    CC_ERR_MISMATCH = -8
};

// Type ids, set by each class's constructor.
enum {
    CC_TYPE_OBJECT = 0,
    CC_TYPE_IMAGE = 1,
    CC_TYPE_ROI = 2,
    CC_TYPE_CURVE = 3,
    CC_TYPE_GRAPH = 4,
    CC_TYPE_LIST = 5,
    CC_TYPE_CALIBRATION = 6,
    CC_TYPE_NUMBER = 7,
    CC_TYPE_STRING = 8
};

// Longest name an object can hold, with its NUL.
#define CC_NAME_SIZE 260
