// Change-of-state reads: the time-out, a change delivered by the library's
// thread, failures on the way, two reads on two threads, a notification
// storm under a watchdog, and the stand-in's own delivery guarantee.
#include "DioFixture.h"
#include <atomic>
#include <functional>
#include <thread>

using namespace dio;
using Lines = std::vector<std::string>;

namespace {

// The log of an event-mode read up to the started operation. Tests append the calls they expect
// after it, so a change in this order shows up in all of them.
const Lines kEventReadStart = {"DaqSelectMode in 800", "DaqInstallNotifyHandler in handler 0",
                               "DaqCommitSettings in", "DaqBeginOperation in"};

// The first list is taken by value, so the shared constant is copied before anything is appended.
Lines Concat(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs fn on a thread of its own; Join waits at most ms.
class Worker {
public:
    template <class F>
    explicit Worker(F fn) : m_fn(fn)
    {
        // The thread may run before the constructor returns. That works because m_fn is already
        // initialised when the constructor body starts.
        m_thread = CreateThread(nullptr, 0, &Worker::Run, this, 0, nullptr);
    }
    ~Worker()
    {
        // The wait has no limit because fn often holds references to the test's locals. Declare
        // those locals before the Worker, so that they are destroyed after the thread has ended.
        if (m_thread) {
            WaitForSingleObject(m_thread, INFINITE);
            CloseHandle(m_thread);
        }
    }
    // False means either that the time ran out or that no thread could be created. The handle
    // stays open, so Join can be called again and the destructor still waits.
    bool Join(DWORD ms) { return m_thread && WaitForSingleObject(m_thread, ms) == WAIT_OBJECT_0; }
    HANDLE Handle() const { return m_thread; }

private:
    static DWORD WINAPI Run(void* self)
    {
        static_cast<Worker*>(self)->m_fn();
        return 0;
    }
    std::function<void()> m_fn;
    HANDLE m_thread = nullptr;
};

// Ends the process when a test hangs: a hang is a failure, not a stuck run.
class Watchdog {
public:
    explicit Watchdog(DWORD ms)
        : m_done(CreateEventA(nullptr, TRUE, FALSE, nullptr)), m_worker([this, ms] {
              if (WaitForSingleObject(m_done, ms) == WAIT_TIMEOUT) {
                  fprintf(stderr, "watchdog: the test hung\n");
                  // TerminateProcess skips the C runtime's normal exit work, so the message is
                  // flushed by hand.
                  fflush(stderr);
                  TerminateProcess(GetCurrentProcess(), 3);
              }
          })
    {
    }
    ~Watchdog()
    {
        // The order matters: the signal releases the worker, the join makes sure it has stopped
        // using the event, and only then may the handle be closed.
        SetEvent(m_done);
        m_worker.Join(INFINITE);
        CloseHandle(m_done);
    }

private:
    HANDLE m_done;
    Worker m_worker;
};

// Each test starts with DIO-Alpha open in event mode and an empty log. The board value 0x77 is a
// marker: a read that assigns the board value leaves 0 there, and a read that does not leaves
// 0x77.
class EventReadTest : public DioTest {
protected:
    void SetUp() override
    {
        DioTest::SetUp();
        ASSERT_EQ(p.Open(L"DIO-Alpha"), S_OK);
        ASSERT_EQ(p.io->put_InputEventMode(1), S_OK);
        QnSimSetBoardValue("DIO-Alpha", 0x77);
        QnSimClearLog();
    }
};

}  // namespace

TEST_F(EventReadTest, NoChangeTimesOutAfterTheTimeout)
{
    // Declared first, so it is destroyed last and still guards the unlimited waits in the
    // destructors of any Worker declared below it.
    Watchdog dog(30000);
    // A change before the read starts is not seen.
    QnSimSetInputs("DIO-Alpha", 42);
    ASSERT_EQ(p.io->put_InputTimeout(100), S_OK);
    QnSimClearLog();
    long value = -5;
    const double t0 = NowMs();
    EXPECT_EQ(p.io->ReadInputs(&value, 0), kTimedOut);
    const double elapsed = NowMs() - t0;
    // The lower bound allows 10 ms for coarse timers under the 100 ms time-out, and the upper one
    // leaves room for a busy machine.
    EXPECT_GE(elapsed, 90.0);
    EXPECT_LT(elapsed, 3000.0);
    EXPECT_EQ(value, -5);
    EXPECT_EQ(p.Text(), kTimedOutText);
    // The operation was ended; the board value was not cleared.
    EXPECT_EQ(TakeLog(), Concat(kEventReadStart, {"DaqEndOperation in"}));
    EXPECT_FALSE(QnSimOperationRunning("DIO-Alpha"));
    EXPECT_EQ(QnSimGetBoardValue("DIO-Alpha"), 0x77);

    // The next immediate read puts the inputs back into single-value mode.
    ASSERT_EQ(p.io->put_InputEventMode(0), S_OK);
    QnSimClearLog();
    EXPECT_EQ(p.io->ReadInputs(&value, 0), S_OK);
    // The 42 set before the timed-out read is still on the lines. An immediate read returns the
    // present state, while an event read answers only a change.
    EXPECT_EQ(value, 42);
    EXPECT_EQ(TakeLog(), (Lines{"DaqSelectMode in 801", "DaqCommitSettings in", "DaqReadPort in 0 1.0"}));
}

TEST_F(EventReadTest, ChangeDuringTheReadAnswersBits16To23)
{
    Watchdog dog(60000);
    struct Note {
        UINT message;
        LPARAM lParam;
    };
    // The value is taken from bits 16 to 23 of lParam: 0x7F2AFFFF shifted right by 16 is 0x7F2A,
    // and its low byte 0x2A is 42. The sign-bit row goes through LONG so that it is sign-extended
    // where LPARAM is 64 bits wide. In the last row the first message carries 0x11, so an answer
    // of 17 would mean that the message number was ignored.
    struct Case {
        const char* name;
        std::vector<Note> notes;  // empty: the inputs change to 42
    } cases[] = {
        {"input change", {}},
        {"bits 16 to 23 only", {{DAQ_MSG_INPUT_CHANGE, 0x002A0000}}},
        {"other bits set", {{DAQ_MSG_INPUT_CHANGE, 0x7F2AFFFF}}},
        {"sign bit set", {{DAQ_MSG_INPUT_CHANGE, static_cast<LPARAM>(static_cast<LONG>(0xFF2A8001))}}},
        {"other message first", {{DAQ_MSG_INPUT_CHANGE - 1, 0x00110000}, {DAQ_MSG_INPUT_CHANGE, 0x002A0000}}},
    };
    ASSERT_EQ(p.io->put_InputTimeout(10000), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QnSimSetBoardValue("DIO-Alpha", 0x77);
        QnSimClearLog();
        Worker change([&c] {
            // The change must come after the operation has started, since an earlier one is not
            // seen and the read would run into its time-out.
            if (!WaitUntilRunning("DIO-Alpha")) return;
            if (c.notes.empty()) QnSimSetInputs("DIO-Alpha", 42);
            for (const Note& n : c.notes) {
                QnSimPostNotification("DIO-Alpha", n.message, n.lParam);
                QnSimFlush();
            }
        });
        long value = -1;
        const double t0 = NowMs();
        EXPECT_EQ(p.io->ReadInputs(&value, 0), S_OK);
        // Finishing below the 10000 ms time-out shows that the notification ended the read.
        EXPECT_LT(NowMs() - t0, 9000.0);
        EXPECT_EQ(value, 42);
        EXPECT_EQ(p.Text(), kSucceeded);
        // A successful event read clears the board value from 0x77 to 0, and the log below shows
        // that this happens only after the operation has ended.
        EXPECT_EQ(QnSimGetBoardValue("DIO-Alpha"), 0);
        EXPECT_EQ(TakeLog(), Concat(kEventReadStart, {"DaqEndOperation in", "DaqAssignBoardValue 0 0 0 0 0 0"}));
        EXPECT_TRUE(change.Join(10000));
    }
}

TEST_F(EventReadTest, TimeoutOfMinusOneWaitsWithoutLimit)
{
    Watchdog dog(30000);
    // Converted to a DWORD, -1 has the same bits as INFINITE.
    ASSERT_EQ(p.io->put_InputTimeout(-1), S_OK);
    Worker change([] {
        if (!WaitUntilRunning("DIO-Alpha")) return;
        Sleep(300);
        QnSimSetInputs("DIO-Alpha", 9);
    });
    long value = -1;
    const double t0 = NowMs();
    EXPECT_EQ(p.io->ReadInputs(&value, 0), S_OK);
    // The 300 ms pause starts only once the operation runs, which is after t0, so a shorter read
    // cannot have waited for the change.
    EXPECT_GE(NowMs() - t0, 250.0);
    EXPECT_EQ(value, 9);
}

TEST_F(EventReadTest, LibraryFailuresEndWithTheLibraryText)
{
    Watchdog dog(60000);
    QnSimSetErrorText(66, "Injected failure 66.");
    // The log marks a failed call with this suffix. The lookup of the error text follows it, with
    // the code and the buffer size.
    const std::string fail = " !66";
    const std::string describe = "DaqDescribeError 66 2000";
    struct Case {
        const char* function;
        bool change;  // the inputs change during the read
        // Each expected log stops at the failing call and the text lookup: no later step is tried,
        // and an operation that failed to begin is not ended.
        Lines log;
    } cases[] = {
        {"DaqSelectMode", false, {"DaqSelectMode in 800" + fail, describe}},
        {"DaqInstallNotifyHandler", false,
         {"DaqSelectMode in 800", "DaqInstallNotifyHandler in handler 0" + fail, describe}},
        {"DaqCommitSettings", false,
         {"DaqSelectMode in 800", "DaqInstallNotifyHandler in handler 0", "DaqCommitSettings in" + fail, describe}},
        {"DaqBeginOperation", false,
         {"DaqSelectMode in 800", "DaqInstallNotifyHandler in handler 0", "DaqCommitSettings in",
          "DaqBeginOperation in" + fail, describe}},
        // A failing end replaces the time-out.
        {"DaqEndOperation", false, Concat(kEventReadStart, {"DaqEndOperation in" + fail, describe})},
        {"DaqAssignBoardValue", true,
         Concat(kEventReadStart, {"DaqEndOperation in", "DaqAssignBoardValue 0 0 0 0 0 0" + fail, describe})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // Rows without a change must run out of time to reach DaqEndOperation, so they wait only
        // 50 ms. The row with a change gets ample time for it to arrive.
        ASSERT_EQ(p.io->put_InputTimeout(c.change ? 10000 : 50), S_OK);
        QnSimFailCall(c.function, 0, 66);
        QnSimClearLog();
        Worker change([&c] {
            if (c.change && WaitUntilRunning("DIO-Alpha")) QnSimSetInputs("DIO-Alpha", 42);
        });
        long value = -1;
        EXPECT_EQ(p.io->ReadInputs(&value, 0), E_FAIL);
        EXPECT_EQ(value, -1);
        EXPECT_EQ(p.Text(), "Injected failure 66.");
        EXPECT_EQ(TakeLog(), c.log);
        EXPECT_EQ(QnSimGetBoardValue("DIO-Alpha"), 0x77);
        // The three handles are the board and its input and output subsystems. A failed read gives
        // none of them back.
        EXPECT_EQ(QnSimOpenHandles(), 3);
        EXPECT_TRUE(change.Join(10000));
        // Closing gives everything back, even an operation the library failed to end.
        EXPECT_EQ(p.dev->CloseDevice(), S_OK);
        EXPECT_EQ(QnSimOpenHandles(), 0);
        // Event mode outlives close and open, so the next row does not set it again.
        ASSERT_EQ(p.Open(L"DIO-Alpha"), S_OK);
    }
    QnSimClearLog();
}

TEST_F(EventReadTest, AReadEndingOnAnotherThreadLeavesTheLaterWaitInPlace)
{
    // B's read on DIO-Beta starts first and times out after 300 ms, while this thread's read on
    // DIO-Alpha is still waiting. If the end of B's read disturbed the later wait, the 42 would
    // not arrive and this read would time out too.
    Watchdog dog(60000);
    // Thread B waits on the other board with a short time-out and starts first.
    HRESULT bResult = S_OK;
    Worker b([&bResult] {
        CoInitialize(nullptr);
        {
            Plugin q;
            if (SUCCEEDED(q.Create()) && SUCCEEDED(q.Open(L"DIO-Beta")) && SUCCEEDED(q.io->put_InputEventMode(1)) &&
                SUCCEEDED(q.io->put_InputTimeout(300))) {
                long v = 0;
                bResult = q.io->ReadInputs(&v, 0);
            } else {
                // A code other than kTimedOut, so a failed set-up cannot pass for the expected
                // time-out.
                bResult = E_UNEXPECTED;
            }
        }
        CoUninitialize();
    });
    ASSERT_TRUE(WaitUntilRunning("DIO-Beta"));
    // The change on this thread's board comes only after B's read has ended.
    HANDLE bThread = b.Handle();
    Worker change([bThread] {
        if (!WaitUntilRunning("DIO-Alpha")) return;
        // A thread handle stays signalled after the thread ends, so this also returns if B
        // finished earlier. The handle is still open here because b is declared before change and
        // so is destroyed after it.
        WaitForSingleObject(bThread, INFINITE);
        QnSimSetInputs("DIO-Alpha", 42);
    });
    ASSERT_EQ(p.io->put_InputTimeout(5000), S_OK);
    long value = -1;
    EXPECT_EQ(p.io->ReadInputs(&value, 0), S_OK);
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(b.Join(10000));
    EXPECT_EQ(bResult, kTimedOut);
    EXPECT_TRUE(change.Join(10000));
    QnSimClearLog();
}

TEST(DioStress, NotificationsWhileReadsTimeOut)
{
    Watchdog dog(120000);
    QnSimReset();
    std::atomic<bool> stop{false};
    std::atomic<long> ok{0}, timedOut{0}, wrong{0};
    std::atomic<long> badValue{0};

    auto reader = [&](const wchar_t* board, unsigned seed) {
        // board and seed are copied because they are parameters of the outer lambda and are gone
        // once it returns. The counters are locals of the test and outlive both readers, so
        // references to them will do.
        return [&, board, seed] {
            CoInitialize(nullptr);
            {
                Plugin q;
                if (FAILED(q.Create()) || FAILED(q.Open(board)) || FAILED(q.io->put_InputEventMode(1))) {
                    ++wrong;
                } else {
                    unsigned r = seed;
                    const double end = NowMs() + 1500;
                    while (NowMs() < end) {
                        // A simple generator with a fixed seed for each board, whose unsigned
                        // overflow wraps by definition. The upper bits are used because the low
                        // ones repeat quickly; they give time-outs of 0 to 3 ms, so changes and
                        // time-outs fall close together.
                        r = r * 1103515245u + 12345u;
                        q.io->put_InputTimeout(static_cast<long>((r >> 16) % 4));
                        long v = -1;
                        const HRESULT hr = q.io->ReadInputs(&v, 0);
                        if (hr == S_OK) {
                            ++ok;
                            // The writer masks its values to eight bits, so anything outside 0 to
                            // 255 was not read from the inputs.
                            if (v < 0 || v > 255) ++badValue;
                        } else if (hr == kTimedOut) {
                            ++timedOut;
                        } else {
                            ++wrong;
                        }
                    }
                }
            }
            CoUninitialize();
        };
    };
    Worker fire([&] {
        long i = 0;
        while (!stop) {
            QnSimSetInputs("DIO-Alpha", i & 0xFF);
            // Each value differs from the one before it, so the inputs keep changing: 36 * 7 is
            // 252, and 37 * 7 is 259, which the mask turns into 3.
            QnSimSetInputs("DIO-Beta", (i * 7) & 0xFF);
            ++i;
            if ((i & 63) == 0) Sleep(0);
        }
    });
    {
        Worker a(reader(L"DIO-Alpha", 1));
        Worker b(reader(L"DIO-Beta", 2));
        EXPECT_TRUE(a.Join(90000));
        EXPECT_TRUE(b.Join(90000));
    }
    stop = true;
    EXPECT_TRUE(fire.Join(10000));
    QnSimFlush();

    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(badValue.load(), 0);
    EXPECT_GT(ok.load() + timedOut.load(), 20);
    EXPECT_GT(QnSimDelivered(), 0);
    EXPECT_EQ(QnSimOpenHandles(), 0);
    // With a null block pointer the whole process heap is checked, which can reveal damage that no
    // return value shows.
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
    ::testing::Test::RecordProperty("reads_ok", static_cast<int>(ok.load()));
    ::testing::Test::RecordProperty("reads_timed_out", static_cast<int>(timedOut.load()));
    QnSimReset();
}

// The plug-in relies on the stand-in never calling a handler once
// DaqEndOperation has returned; checked here against the library directly.
namespace {
// Atomic because the handler runs on the library's thread while the test reads the counts on its
// own.
std::atomic<long> g_handled{0};
std::atomic<long> g_otherMessages{0};
LRESULT __stdcall CountingHandler(UINT message, WPARAM, LPARAM)
{
    if (message == DAQ_MSG_INPUT_CHANGE) ++g_handled;
    else ++g_otherMessages;
    return 0;
}
}  // namespace

TEST(QndaapiStandin, NoNotificationAfterEndOperationReturns)
{
    Watchdog dog(60000);
    QnSimReset();
    DAQ_BOARD board = nullptr;
    DAQ_SUBSYSTEM in = nullptr;
    ASSERT_EQ(DaqOpenBoard("DIO-Alpha", &board), 0u);
    ASSERT_EQ(DaqAcquireSubsystem(board, DAQ_KIND_DIGITAL_INPUT, 0, &in), 0u);
    EXPECT_EQ(QnSimPostNotification("DIO-Alpha", DAQ_MSG_INPUT_CHANGE, 0), 0);  // nothing runs yet
    ASSERT_EQ(DaqSelectMode(in, DAQ_MODE_CONTINUOUS), 0u);
    ASSERT_EQ(DaqInstallNotifyHandler(in, CountingHandler, 0), 0u);
    ASSERT_EQ(DaqCommitSettings(in), 0u);
    long port = 0;
    // A port read is refused in continuous mode, which is why an immediate read after an event
    // read has to select the single-value mode first.
    EXPECT_EQ(DaqReadPort(in, &port, 0, 1.0), QNSIM_ERR_WRONG_MODE);

    std::atomic<bool> stop{false};
    Worker fire([&] {
        long i = 0;
        while (!stop) QnSimSetInputs("DIO-Alpha", ++i);
    });
    for (int round = 0; round < 20; ++round) {
        // Taken before the operation begins, so the five calls awaited below belong to this round
        // and the end falls into a running stream of notifications.
        const long before = g_handled;
        ASSERT_EQ(DaqBeginOperation(in), 0u);
        while (g_handled < before + 5) Sleep(0);
        ASSERT_EQ(DaqEndOperation(in), 0u);
        const long atEnd = g_handled;
        // The writer goes on changing the inputs during this pause, so a handler call after the
        // end would raise the count.
        Sleep(5);
        EXPECT_EQ(g_handled.load(), atEnd) << "round " << round;
    }
    stop = true;
    EXPECT_TRUE(fire.Join(10000));
    EXPECT_EQ(g_otherMessages.load(), 0);
    EXPECT_EQ(DaqFreeSubsystem(in), 0u);
    EXPECT_EQ(DaqCloseBoard(board), 0u);
    EXPECT_EQ(QnSimOpenHandles(), 0);
    QnSimReset();
}
