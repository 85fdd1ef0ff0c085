// The board settings block of the KVAQN plug-in's settings file: the current
// input's eight frame values and 48 board properties of the control, each
// read through one getter slot of IKvaqnControl and restored through its
// setter slot in a fixed order.
#pragma once
#include <cstddef>
#include <cstdint>

// Marks a property whose getter failed; it is not restored.
const int32_t SETTING_UNSET = 0x40000000;
const int16_t SETTING_UNSET_16 = 0x4000;

struct BOARD_SETTINGS {
    int32_t frame[8];      // left, top, width, height, H scale, V scale, image type, frame type
    uint8_t unused[12];
    uint8_t fields[264];   // the board properties at byte 44 on, see BoardSettingRows
};
static_assert(sizeof(BOARD_SETTINGS) == 308, "BOARD_SETTINGS is 308 bytes");
static_assert(offsetof(BOARD_SETTINGS, fields) == 44, "board properties start at byte 44");

struct BoardSettingRow {
    uint16_t offset;       // byte offset in BOARD_SETTINGS
    uint8_t size;          // 4: int32, 2: 16-bit value
    uint8_t getterSlot;
    uint8_t setterSlot;    // 0: saved, never restored
    uint8_t applyStep;     // 0: never restored
};

const int kBoardSettingCount = 48;
extern const BoardSettingRow BoardSettingRows[kBoardSettingCount];

// The apply step that sets the write guard to 0 before the guarded fields,
// and the guard's setter slot.
const int kWriteGuardClearStep = 21;
const int kWriteGuardSetterSlot = 176;
const int kLastApplyStep = 47;

// Board model string, settings file extension and description of a device
// type; null model for a type not in the table.
struct BoardModel {
    long deviceType;
    const char* model;
    const wchar_t* extension;
    const wchar_t* description;
};
const BoardModel& FindBoardModel(long deviceType);
// The same for the digital-I/O settings file (model string unused).
const BoardModel& FindDioModel(long deviceType);

// The settings file: header, version word, block.
const int kBoardHeaderSize = 40;
const int32_t kBoardConfigVersion = 2;
const int kOldLayoutTrailingValues = 6;

// The settings file as written (little-endian): the open board's model
// string padded with NUL bytes, the version word and the block. A file of
// another version has the older layout: the same, then six int32 (frame
// width, height, H scale, V scale, image type, frame type).
struct BoardConfigFile {
    char model[kBoardHeaderSize];
    int32_t version;
    BOARD_SETTINGS settings;
};
static_assert(sizeof(BoardConfigFile) == 352, "BoardConfigFile is 352 bytes");
static_assert(offsetof(BoardConfigFile, settings) == 44, "the block follows header and version");

// The digital-I/O settings file: model string, version word, line
// configuration word.
struct DioConfigFile {
    char model[kBoardHeaderSize];
    int32_t version;
    int32_t lineConfig;
};
static_assert(sizeof(DioConfigFile) == 48, "DioConfigFile is 48 bytes");

// Whole-count stream transfers: fewer bytes than asked is a failure too.
struct IStream;
bool WriteAll(IStream* stream, const void* data, unsigned long size);
bool ReadAll(IStream* stream, void* data, unsigned long size);
