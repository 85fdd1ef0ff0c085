// Four-point perspective calibration of an image plane: image-to-world
// transform, per-pixel area map, units, ".cal" files.
#pragma once
#include "CcObject.h"
#include <cstdint>

#pragma pack(push, 1)
// Header of a ".cal" file; a version-1 file ends its header at imagePoints.
struct CcCalibrationFileHeader {
    int32_t type;
    int32_t version;
    char name[260];
    char units[80];
    float matrix[9];
    int32_t mapWidth;
    int32_t mapHeight;
    float imagePoints[8];
    float worldPoints[8];
};
#pragma pack(pop)
static_assert(sizeof(CcCalibrationFileHeader) == 456, "calibration file header is 456 bytes");

class CcCalibration : public CcObject {
public:
    CcCalibration();
    ~CcCalibration() override;

    int Calibrate(const float imagePoints[8], const float worldPoints[8], int count, int width, int height);
    int ImageToWorld(const float point[2], float result[2]);
    int ImageToWorldXY(float x, float y, float* X, float* Y);
    int WorldToImage(float X, float Y, float* x, float* y);
    float GetPixelArea(int x, int y);
    int GetSize(int* width, int* height);
    char* GetUnits() { return m_units; }
    int SetUnits(const char* text);
    int GetModel() const { return m_model; }
    int GetFileVersion() const { return m_fileVersion; }
    float* GetImagePoints() { return m_imagePoints; }
    float* GetWorldPoints() { return m_worldPoints; }
    const float* GetMatrix() const { return m_matrix; }

    // Without a path, a file dialog asks for one.
    int SaveToFile(const char* path);
    int LoadFromFile(const char* path);

protected:
    void FreeMap();
    // A map of width × height floats (an existing one of another size is
    // freed first); false when it cannot be allocated.
    bool EnsureMap(int width, int height);

    int m_model;
    int m_fileVersion;
    float m_matrix[9];
    char m_units[80];
    int m_mapWidth;
    int m_mapHeight;
    HGLOBAL m_mapBlock;
    float* m_map;
    float m_imagePoints[8];
    float m_worldPoints[8];
};
