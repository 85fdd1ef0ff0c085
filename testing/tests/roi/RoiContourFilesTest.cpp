// Contour files and object records of the four kinds: files written from the
// layout in Python load, the library's own files and records are left for
// the Python reader and read back through the factory.
#include "ContourTestUtil.h"
#include "CcObjectStream.h"
#include "CcRoiRect.h"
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

// A contour that was never drawn is stored with count 0 and no points; what
// is written with success reads back: the file, and an image record whose
// list holds a rectangle and such a contour (list, image and pixels).
TEST(RoiContourFiles, NeverDrawnContoursReadBack)
{
    const std::string path = TempPath("never_drawn.roi");
    for (size_t k = 0; k < 4; ++k) {
        const int kind = kContourKinds[k];
        SCOPED_TRACE(kClassNames[k]);
        auto empty = MakeContour(kind);
        empty->SetName("never drawn");
        ASSERT_EQ(CC_OK, empty->SaveToFile(path.c_str()));
        // The header alone: version 1.0, the kind, count 0, the name.
        const std::vector<uint8_t> file = ReadFileBytes(path);
        ASSERT_EQ(272u, file.size());
        int32_t head[3];
        std::memcpy(head, file.data(), sizeof(head));
        EXPECT_EQ(0x3F800000, head[0]);
        EXPECT_EQ(kind, head[1]);
        EXPECT_EQ(0, head[2]);
        // Loaded over a contour with points, it leaves none.
        auto loaded = MakeContour(kind);
        ASSERT_EQ(CC_OK, SetPoints(*loaded, {1, 2, 3, 4}));
        ASSERT_EQ(CC_OK, loaded->LoadFromFile(path.c_str()));
        EXPECT_STREQ("never drawn", loaded->GetNamePtr());
        EXPECT_EQ(std::vector<int>(), PointsOf(*loaded));
        EXPECT_EQ(nullptr, loaded->PrepareSpans());

        CcGrayImage256 img;
        ASSERT_EQ(CC_OK, img.CreateBlank(3, 5, 0, "held"));
        unsigned char* px = static_cast<unsigned char*>(img.GetBits());
        for (int i = 0; i < 15; ++i) px[i] = static_cast<unsigned char>(i * 17);
        CcRoiRect* rect = new CcRoiRect;
        const stImageRect box = {1, 2, 3, 0};
        rect->SetData(&box);
        ASSERT_EQ(CC_OK, img.GetObjectList()->AddTail(rect));
        ASSERT_EQ(CC_OK, img.GetObjectList()->AddTail(MakeContour(kind).release()));
        VectorStream out;
        ASSERT_EQ(CC_OK, out.WriteObject(&img));
        VectorStream in(out.bytes);
        CcObject* o = nullptr;
        ASSERT_EQ(CC_OK, in.ReadNewObject(&o));
        std::unique_ptr<CcImage> back(static_cast<CcImage*>(o));
        EXPECT_EQ(in.bytes.size(), in.pos);
        int h = 0, w = 0;
        back->GetSize(&h, &w);
        ASSERT_EQ(15, h * w);
        EXPECT_EQ(0, std::memcmp(px, back->GetBits(), 15));
        CcList* list = back->GetObjectList();
        ASSERT_EQ(2, list->GetCount());
        CcRoi* first = static_cast<CcRoi*>(list->GetAt(0));
        CcRoi* second = static_cast<CcRoi*>(list->GetAt(1));
        EXPECT_EQ(CC_ROI_RECT, first->GetKind());
        EXPECT_EQ(0, std::memcmp(&box, first->GetData(), sizeof(box)));
        EXPECT_EQ(kind, second->GetKind());
        EXPECT_EQ(std::vector<int>(), PointsOf(*second));
        // The contour keeps the colour it was written with (the normal pen's).
        uint8_t normal[3];
        CcRoi::GetNormalColor(normal);
        const stImageFreeHand* rec = static_cast<const stImageFreeHand*>(second->GetData());
        EXPECT_EQ(std::vector<int>({normal[2], normal[1], normal[0]}), std::vector<int>({rec->R, rec->G, rec->B}));
    }
    DeleteFileA(path.c_str());
}
