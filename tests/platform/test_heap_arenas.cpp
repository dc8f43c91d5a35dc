#include "platform/heap_arenas.h"

#include <QtTest>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <thread>
#include <vector>

using namespace varnholt;

class TestHeapArenas : public QObject
{
    Q_OBJECT

private slots:
    // mallinfo2 counts the main heap only: what a worker keeps shows there once there is one heap.
    void worker_allocates_from_the_one_heap()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer brings an allocator of its own, without glibc's heaps");
#endif
        constexpr int BLOCKS = 64;
        constexpr size_t BLOCK = 16 * 1024; // well below the size glibc maps on its own
        const size_t before = mallinfo2().uordblks;
        std::vector<std::unique_ptr<char[]>> kept;
        std::thread worker([&kept] {
            for (int i = 0; i < BLOCKS; ++i) {
                kept.push_back(std::make_unique<char[]>(BLOCK));
                std::memset(kept.back().get(), 1, BLOCK);
            }
        });
        worker.join();
        const size_t after = mallinfo2().uordblks;
        QVERIFY2(after >= before + BLOCKS * BLOCK, qPrintable(QString::number(qint64(after - before))));
    }
};

// Before QtTest starts any thread of its own, as the program does first thing.
int main(int argc, char** argv)
{
    // AddressSanitizer's allocator takes no glibc heap settings.
#if !defined(__SANITIZE_ADDRESS__)
    if (!use_one_heap_arena())
        return 1;
#endif
    TestHeapArenas test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_heap_arenas.moc"
