// Board detection from the QNIMG driver services under
// HKLM\System\CurrentControlSet\Services (prefix-wide state: this program
// runs alone), the host's whole call order from the listed name to a frame,
// and a plug-in whose control is not registered.
#include "KvaqnFixture.h"
#include <sddl.h>
#include <functional>

using namespace kvaqn;

namespace {

// The helpers take paths relative to this key and prepend it themselves, so no caller passes a
// full path.
const char kServices[] = "System\\CurrentControlSet\\Services";

// One value to write: name, type and bytes.
struct Value {
    std::string name;
    DWORD type;
    // Raw bytes, so a case can store a value whose size or type does not fit its name, such as a
    // two-byte Enable.
    std::vector<BYTE> data;
};

Value Dword(const char* name, DWORD v)
{
    // Copies the four bytes as they lie in memory, low byte first on Windows: 1 is stored as 01 00
    // 00 00.
    return Value{name, REG_DWORD, std::vector<BYTE>(reinterpret_cast<BYTE*>(&v), reinterpret_cast<BYTE*>(&v) + 4)};
}
Value Text(const char* name, const char* text)
{
    // The terminating zero is counted in, since a REG_SZ value is stored with it.
    return Value{name, REG_SZ, std::vector<BYTE>(text, text + strlen(text) + 1)};
}

// Writes key (below the services key) with its values.
void WriteKey(const std::string& key, const std::vector<Value>& values)
{
    HKEY h = nullptr;
    // Creates missing parent keys too, so writing "KvqTestA\\KV-A0" alone also yields a KvqTestA
    // key, but without a QNIMG value. A failed assertion leaves only this function; the calling
    // test goes on.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kServices) + "\\" + key).c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS)
        << key;
    for (const Value& v : values)
        RegSetValueExA(h, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
    RegCloseKey(h);
}

// A QNIMG service with its boards (each enabled with the DWORD given).
void Service(const std::string& name, const std::vector<std::pair<std::string, DWORD>>& boards, bool mono = false)
{
    std::vector<Value> values = {Text("QNIMG", "")};
    if (mono) values.push_back(Dword("MONO", 1));
    WriteKey(name, values);
    // Boards are subkeys of the service. With an empty list only the service key and its own
    // values are written, which lets a case add board keys by hand.
    for (const auto& b : boards) WriteKey(name + "\\" + b.first, {Dword("Enable", b.second)});
}

// Gives key (below the services key) the access list sddl.
bool SetKeyAccess(const std::string& key, const char* sddl)
{
    HKEY h = nullptr;
    // Asks for WRITE_DAC alone, because kUnreadable denies the read rights and a wider request
    // would be refused. This is what makes it possible to undo that list later.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kServices) + "\\" + key).c_str(), 0, WRITE_DAC, &h) !=
        ERROR_SUCCESS)
        return false;
    PSECURITY_DESCRIPTOR sd = nullptr;
    bool done = ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr) &&
                RegSetKeySecurity(h, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
    // The conversion allocates the descriptor with LocalAlloc. If it failed, sd is still null,
    // which LocalFree accepts.
    LocalFree(sd);
    RegCloseKey(h);
    return done;
}
// Nobody may read the key; it may still be given another access list and
// deleted.
const char kUnreadable[] = "D:(D;;KR;;;WD)(A;;KA;;;WD)";
// Full access for everyone, put back before a delete.
const char kReadable[] = "D:(A;;KA;;;WD)";

// The services the tests write all start with this, so they can be removed.
const char kPrefix[] = "KvqTest";

// Works in two passes: names are collected first and deleted afterwards, because deleting during
// the enumeration would shift the indexes and skip keys.
void RemoveTestServices()
{
    HKEY services = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServices, 0, KEY_ALL_ACCESS, &services) != ERROR_SUCCESS) return;
    std::vector<std::string> ours;
    // A registry key name has at most 255 characters, plus the terminating zero.
    char name[256];
    for (DWORD i = 0;; ++i) {
        // The call overwrites n with the length of the name it found, so the buffer size must be
        // set again in each round.
        DWORD n = sizeof(name);
        LONG e = RegEnumKeyExA(services, i, name, &n, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS) break;
        if (e == ERROR_SUCCESS && strncmp(name, kPrefix, strlen(kPrefix)) == 0) ours.push_back(name);
    }
    for (const std::string& s : ours) {
        // Deleting a tree has to enumerate its subkeys, which a key still carrying kUnreadable
        // would refuse.
        SetKeyAccess(s, kReadable);
        RegDeleteTreeA(services, s.c_str());
    }
    RegCloseKey(services);
}

// Reads the list as a host does, by count and then by index, and checks that the first index past
// the end is refused: with two boards, 0 and 1 give names and 2 gives kBadDeviceId.
std::vector<std::string> ListedNames()
{
    Plugin q;
    EXPECT_EQ(q.Create(false), S_OK);
    // If the count call fails without setting it, -1 keeps the loop from running.
    long count = -1;
    EXPECT_EQ(q.dev->get_DeviceCount(&count), S_OK);
    std::vector<std::string> names;
    for (long i = 0; i < count; ++i) {
        Bstr name;
        EXPECT_EQ(q.dev->GetDeviceName(name.Put(), i), S_OK);
        names.push_back(host::Narrow(name));
    }
    Bstr none;
    EXPECT_EQ(q.dev->GetDeviceName(none.Put(), count), kBadDeviceId);
    return names;
}

class KvaqnRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        watchdog = std::make_unique<host::Watchdog>(60000, "a KVAQN registry test");
        // Clears services left behind by a run that ended before its TearDown.
        RemoveTestServices();
        KvqSimReset();
    }
    void TearDown() override
    {
        RemoveTestServices();
        KvqSimReset();
        watchdog.reset();
    }
    std::unique_ptr<host::Watchdog> watchdog;
};

struct ScanCase {
    const char* what;
    std::function<void()> write;
    // The expected names in listing order; whole vectors are compared, so order counts.
    std::vector<std::string> names;
};

}  // namespace

TEST_F(KvaqnRegistryTest, BoardsAreTheEnabledSubkeysOfQnimgServices)
{
    // 7 characters of prefix, the B and 32 x make 40. The B places the name between KvqTestA and
    // KvqTestC, so the case shows that the scan goes on after skipping it.
    const std::string longService = std::string(kPrefix) + "B" + std::string(40 - strlen(kPrefix) - 1, 'x');
    const ScanCase cases[] = {
        {"none", [] {}, {}},
        {"enabled", [] { Service("KvqTestA", {{"KV-A0", 1}, {"KV-A1", 7}}); }, {"KV-A0", "KV-A1"}},
        {"disabled", [] { Service("KvqTestA", {{"KV-A0", 0}, {"KV-A1", 1}}); }, {"KV-A1"}},
        {"no Enable", [] {
             Service("KvqTestA", {{"KV-A1", 1}});
             WriteKey("KvqTestA\\KV-A0", {Text("Other", "1")});
         }, {"KV-A1"}},
        {"Enable of two bytes", [] {
             Service("KvqTestA", {});
             WriteKey("KvqTestA\\KV-A0", {Value{"Enable", REG_BINARY, {1, 0}}});
             // Also REG_BINARY, yet listed: the two-byte value above is refused for its size and
             // not for its type.
             WriteKey("KvqTestA\\KV-A1", {Value{"Enable", REG_BINARY, {1, 0, 0, 0}}});
         }, {"KV-A1"}},
        {"Enum skipped", [] { Service("KvqTestA", {{"Enum", 1}, {"KV-A0", 1}}); }, {"KV-A0"}},
        // Only the exact spelling is skipped (a registry key has one spelling).
        {"ENUM is a board", [] { Service("KvqTestA", {{"ENUM", 1}}); }, {"ENUM"}},
        {"QNIMG with MONO", [] { Service("KvqTestA", {{"KV-A0", 1}}, true); }, {}},
        {"not a QNIMG service", [] { WriteKey("KvqTestA\\KV-A0", {Dword("Enable", 1)}); }, {}},
        {"eleven boards", [] {
             std::vector<std::pair<std::string, DWORD>> boards;
             for (int i = 0; i < 11; ++i) boards.push_back({"KV-" + std::string(1, static_cast<char>('a' + i)), 1});
             Service("KvqTestA", boards);
         }, {"KV-a", "KV-b", "KV-c", "KV-d", "KV-e", "KV-f", "KV-g", "KV-h", "KV-i", "KV-j", "KV-k"}},
        {"long service name between two services", [&] {
             Service("KvqTestA", {{"KV-A0", 1}});
             Service(longService, {{"KV-long", 1}});
             Service("KvqTestC", {{"KV-C0", 1}});
         }, {"KV-A0", "KV-C0"}},
        {"unreadable service between two services", [] {
             Service("KvqTestA", {{"KV-A0", 1}});
             Service("KvqTestB", {{"KV-B0", 1}});
             Service("KvqTestC", {{"KV-C0", 1}});
             // Set last, after the board keys below the service are written.
             ASSERT_TRUE(SetKeyAccess("KvqTestB", kUnreadable));
             HKEY h = nullptr;
             // Confirms that the access list really blocks reading for this account; otherwise the
             // case would prove nothing.
             ASSERT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kServices) + "\\KvqTestB").c_str(), 0,
                                     KEY_QUERY_VALUE, &h),
                       ERROR_SUCCESS) << "the key is readable";
         }, {"KV-A0", "KV-C0"}},
        {"long board name", [] {
             // The middle name is 4 + 36 = 40 characters, one more than the 39 that the next case
             // shows to fit.
             Service("KvqTestA", {{"KV-A0", 1}, {"KV-B" + std::string(36, 'y'), 1}, {"KV-C0", 1}});
         }, {"KV-A0", "KV-C0"}},
        {"39 characters fit", [] { Service("KvqTestA", {{"KV-" + std::string(36, 'z'), 1}}); },
         {"KV-" + std::string(36, 'z')}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        EXPECT_EQ(ListedNames(), c.names);
        // The cases reuse the same service names, so each must start with none of them present.
        RemoveTestServices();
    }
    EXPECT_TRUE(host::HeapsValid());
}

TEST_F(KvaqnRegistryTest, TheHostOpensAListedBoardAndGrabs)
{
    Service("KvqTestA", {{"KV4461-0", 1}});
    AddBoard("KV4461-0", Profile(42));
    Plugin q;
    ASSERT_EQ(q.CreateSource(CLSID_Kvaqn, true, true), S_OK) << q.Text();
    long caps = 0;
    EXPECT_EQ(q.dev->get_DeviceCaps(&caps), S_OK);
    EXPECT_EQ(caps, DEVCAP_IMAGE_SOURCE);
    long w = q.Get(&IImageSource::get_FrameWidth), h = q.Get(&IImageSource::get_FrameHeight);
    std::vector<uint8_t> out;
    // The buffer holds one byte per pixel, hence width times height.
    EXPECT_EQ(q.Grab(out, static_cast<size_t>(w * h)), S_OK) << q.Text();
    // The stand-in's pattern, bottom row first in its memory.
    EXPECT_EQ(out[0], static_cast<uint8_t>(3 * (h - 1)));
    // The last output row is row 0 in the board's memory, so column 5 holds 5. The first output
    // row is memory row h - 1, whose value wraps at 256: a height of 480 would give 3 * 479 =
    // 1437, stored as 157.
    EXPECT_EQ(out[static_cast<size_t>(w * (h - 1) + 5)], 5);
    EXPECT_EQ(q.dev->CloseDevice(), S_OK);
    EXPECT_EQ(q.dev->Uninitialize(0), S_OK);
}

TEST_F(KvaqnRegistryTest, WithoutTheControlOnlyTheListWorks)
{
    HMODULE standin = GetModuleHandleA("KvaqnStandin.dll");
    ASSERT_TRUE(standin);
    typedef HRESULT(STDAPICALLTYPE * Register)();
    Register unreg = reinterpret_cast<Register>(reinterpret_cast<void*>(GetProcAddress(standin, "DllUnregisterServer")));
    Register reg = reinterpret_cast<Register>(reinterpret_cast<void*>(GetProcAddress(standin, "DllRegisterServer")));
    ASSERT_TRUE(unreg && reg);
    Service("KvqTestA", {{"KV-A0", 1}});
    ASSERT_EQ(unreg(), S_OK);
    Plugin q;
    // Results are only stored while the control is unregistered, since leaving here would take it
    // away from later tests too.
    HRESULT created = q.Create(false);
    HRESULT init = created == S_OK ? q.dev->Initialize(0) : created;
    std::string initText = created == S_OK ? q.Text() : "";
    ASSERT_EQ(reg(), S_OK);  // back before any assertion can leave
    ASSERT_EQ(created, S_OK);
    EXPECT_EQ(init, kCreateFailed);
    EXPECT_EQ(initText, kCreateFailedText);
    long v = 0;
    // The control is registered again by now, but the failed Initialize left this object without
    // one, and neither this call nor Open fetches it.
    EXPECT_EQ(q.src->get_SourceCaps(&v), kNoControl);
    EXPECT_EQ(q.Text(), kNoControlText);
    EXPECT_EQ(q.Open("KV-A0"), kNoControl);
    // Counting and naming boards need only the registry, so they work without a control.
    EXPECT_EQ(q.dev->get_DeviceCount(&v), S_OK);
    EXPECT_EQ(v, 1);
    Bstr name;
    EXPECT_EQ(q.dev->GetDeviceName(name.Put(), 0), S_OK);
    EXPECT_EQ(host::Narrow(name), "KV-A0");
    // None of the refused calls may have created a control object.
    EXPECT_EQ(KvqSimObjects(), 0);
    // Registered again, the same object gets its control.
    EXPECT_EQ(q.dev->Initialize(0), S_OK);
    EXPECT_EQ(KvqSimObjects(), 1);
}
