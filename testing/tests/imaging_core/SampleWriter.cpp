// Writes the library's stored forms into a folder for the Python reader:
// BMP files, a bag body and record, a list record, ".cal" files.
#include "SampleFiles.h"
#include "TempFile.h"
#include <cstdio>
#include <string>

// Builds each sample object in memory, stores it under the folder named by the first argument and
// returns an exit code. The DIB and calibration saves go through check, which reports a failure
// and carries on, so one run names each of them that failed. The bag and list forms are serialised
// to byte vectors first and written as plain files. The result is 2 without a folder argument, 1
// after a failed check and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: imaging_core_samples <folder>\n");
        return 2;
    }
    std::string dir = std::string(argv[1]) + "\\";
    // The result is ignored because the folder may already exist.
    CreateDirectoryA(argv[1], nullptr);
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };

    // Widths 10 (8-bit) and 5 (24-bit, 15 bytes a row) are not multiples of four bytes, so their
    // BMP rows need padding; the 16-pixel widths need none.
    HGLOBAL h = nullptr;
    void* dib = samples::Dib8(10, 3, false, &h);
    check(dib && SaveDib8(dib, (dir + "lib8_w10.bmp").c_str()) == CC_OK, "lib8_w10.bmp");
    samples::FreeDib(h);
    dib = samples::Dib8(16, 8, true, &h);
    check(dib && SaveDib8(dib, (dir + "lib8_w16.bmp").c_str()) == CC_OK, "lib8_w16.bmp");
    samples::FreeDib(h);
    dib = samples::Dib24(16, 8, &h);
    check(dib && SaveDib24(dib, (dir + "lib24_w16.bmp").c_str()) == CC_OK, "lib24_w16.bmp");
    samples::FreeDib(h);
    dib = samples::Dib24(5, 3, &h);
    check(dib && SaveDib24(dib, (dir + "lib24_w5.bmp").c_str()) == CC_OK, "lib24_w5.bmp");
    samples::FreeDib(h);

    auto bag = samples::Bag();
    TempFile::WriteFileBytes(dir + "bag_body.bin", samples::Body(*bag));
    TempFile::WriteFileBytes(dir + "bag_record.bin", samples::Record(*bag));
    auto list = samples::List();
    TempFile::WriteFileBytes(dir + "list_record.bin", samples::Record(*list));

    auto cal = samples::Calibration();
    check(cal->SaveToFile((dir + "cal_map.cal").c_str()) == CC_OK, "cal_map.cal");
    CcCalibration plain;
    plain.SetName("calB");
    check(plain.SaveToFile((dir + "cal_nomap.cal").c_str()) == CC_OK, "cal_nomap.cal");
    return failures ? 1 : 0;
}
