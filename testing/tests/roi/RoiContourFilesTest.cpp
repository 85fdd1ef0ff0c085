// Contour files and object records of the four kinds: files written from the
// layout in Python load, the library's own files and records are left for
// the Python reader and read back through the factory.
#include "ContourTestUtil.h"
#include "CcObjectStream.h"
#include "VectorStream.h"

namespace {

const std::string kOut = kRoiData + "out\\";

const char* const kClassNames[] = {"CcRoiPolyFreeHand", "CcRoiFreeHand", "CcRoiPolyLine", "CcRoiFreeHandLine"};

// The points every kind is saved with and the Python files hold (the Python
// side knows them too): kind k adds k to each x.
std::vector<int> SavedPoints(int kind) { return {1 + kind, 2, 3 + kind, -4, -5 + kind, 600000}; }

} // namespace

TEST(RoiContourFiles, PythonFilesLoadAndOwnFilesAndRecordsRoundTrip)
{
    CreateDirectoryA(kRoiData.c_str(), nullptr);
    CreateDirectoryA(kOut.c_str(), nullptr);
    ContourScene s;
    MemoryDc mem(40, 40);
    for (size_t k = 0; k < 4; ++k) {
        const int kind = kContourKinds[k];
        const std::string cls = kClassNames[k];
        SCOPED_TRACE(cls);
        CcObject* made = nullptr;
        ASSERT_EQ(CC_OK, CcObjectStream::CreateObject(cls.c_str(), &made));
        std::unique_ptr<CcRoi> roi(static_cast<CcRoi*>(made));
        ASSERT_EQ(kind, roi->GetKind());

        // The file Python wrote.
        ASSERT_EQ(CC_OK, roi->LoadFromFile((kRoiData + "contour_" + cls + ".roi").c_str()));
        EXPECT_EQ("python " + cls, std::string(roi->GetNamePtr()));
        EXPECT_EQ(SavedPoints(kind), PointsOf(*roi));
        // A file of another contour kind is refused.
        const char* otherClass = kClassNames[(k + 1) % 4];
        EXPECT_EQ(CC_ERROR, roi->LoadFromFile((kRoiData + "contour_" + otherClass + ".roi").c_str()));
        EXPECT_EQ(SavedPoints(kind), PointsOf(*roi));

        // Our own file and record, with the colour of the selected pen the
        // contour was last drawn with.
        roi->SetName(("saved " + cls).c_str());
        ASSERT_EQ(CC_OK, roi->DrawToDC(mem.Dc(), s.Wnd(), 0, 0, 1, s.img.get(), 1, CC_PEN_SELECTED));
        const std::string file = kOut + "saved_" + cls + ".roi";
        ASSERT_EQ(CC_OK, roi->SaveToFile(file.c_str()));
        VectorStream out;
        ASSERT_EQ(CC_OK, out.WriteObject(roi.get()));
        WriteFileBytes(kOut + "record_" + cls + ".bin", out.bytes);

        auto loaded = MakeContour(kind);
        ASSERT_EQ(CC_OK, loaded->LoadFromFile(file.c_str()));
        EXPECT_EQ(SavedPoints(kind), PointsOf(*loaded));
        VectorStream in(out.bytes);
        CcObject* o = nullptr;
        ASSERT_EQ(CC_OK, in.ReadNewObject(&o));
        std::unique_ptr<CcRoi> back(static_cast<CcRoi*>(o));
        EXPECT_EQ(kind, back->GetKind());
        EXPECT_EQ("saved " + cls, std::string(back->GetNamePtr()));
        EXPECT_EQ(SavedPoints(kind), PointsOf(*back));
        const stImageFreeHand* rec = static_cast<const stImageFreeHand*>(back->GetData());
        EXPECT_EQ(std::vector<int>({255, 0, 0}), std::vector<int>({rec->R, rec->G, rec->B}));
        EXPECT_EQ(in.bytes.size(), in.pos);
    }
}
