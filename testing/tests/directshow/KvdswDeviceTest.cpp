// Registration, the device list, opening and closing, and the capture graph.
#include "DswFixture.h"
#include "CallTable.h"

using namespace dsw;

TEST(DswDevices, SmokeOpenDefault)
{
    host::Watchdog dog(60000, "smoke");
    Plugin p;
    ASSERT_EQ(p.Create(), S_OK);
    long count = -1;
    EXPECT_EQ(p.dev->get_DeviceCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(p.Open(L"KV Test Camera"), S_OK) << p.Text();
}
