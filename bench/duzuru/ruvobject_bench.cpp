// Taking and giving back a reference: counted objects against std::shared_ptr copies.
// Both sides skip the locked instructions while the process has a single thread, so
// each single-threaded pair runs twice: before any thread exists and after the
// contended runs (".../AfterThreads"), when every count change is atomic.
#include <duzuru/core/ruvobject.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class CCounted : public RUV::CObject {
protected:
    bool OnIsValid() const override { return true; }
};

struct SPlain {
    int n = 0;
};

// One AddRef and one Release that leaves the count at 2 or more (the common path).
void BM_CObject_AddRefRelease(benchmark::State& state)
{
    RUV::CObjectPtr<CCounted> owner(new CCounted);
    owner->AddRef();
    CCounted* p = owner;
    for (auto _ : state) {
        p->AddRef();
        p->Release();
        benchmark::DoNotOptimize(p);
    }
    owner->Release();
}
BENCHMARK(BM_CObject_AddRefRelease);

void BM_SharedPtr_CopyDestroy(benchmark::State& state)
{
    auto owner = std::make_shared<SPlain>();
    for (auto _ : state) {
        std::shared_ptr<SPlain> copy(owner);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SharedPtr_CopyDestroy);

// The same through the smart pointers.
void BM_CObjectPtr_CopyDestroy(benchmark::State& state)
{
    RUV::CObjectPtr<CCounted> owner(new CCounted);
    RUV::CObjectPtr<CCounted> second(owner);
    for (auto _ : state) {
        RUV::CObjectPtr<CCounted> copy(owner);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CObjectPtr_CopyDestroy);

// Creating and destroying one object through its first and last reference.
void BM_CObject_CreateDestroy(benchmark::State& state)
{
    for (auto _ : state) {
        RUV::CObjectPtr<CCounted> p(new CCounted);
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_CObject_CreateDestroy);

void BM_SharedPtr_CreateDestroy(benchmark::State& state)
{
    for (auto _ : state) {
        auto p = std::make_shared<SPlain>();
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_SharedPtr_CreateDestroy);

// Copies from several threads at once: the count's cache line is contended.
void BM_CObjectPtr_CopyDestroyShared(benchmark::State& state)
{
    static RUV::CObjectPtr<CCounted>* s_pOwner;
    if (state.thread_index() == 0) {
        s_pOwner = new RUV::CObjectPtr<CCounted>(new CCounted);
        (*s_pOwner)->AddRef();
    }
    for (auto _ : state) {
        RUV::CObjectPtr<CCounted> copy(*s_pOwner);
        benchmark::DoNotOptimize(copy);
    }
    if (state.thread_index() == 0) {
        (*s_pOwner)->Release();
        delete s_pOwner;
    }
}
BENCHMARK(BM_CObjectPtr_CopyDestroyShared)->Threads(4);

void BM_SharedPtr_CopyDestroyShared(benchmark::State& state)
{
    static std::shared_ptr<SPlain>* s_pOwner;
    if (state.thread_index() == 0)
        s_pOwner = new std::shared_ptr<SPlain>(std::make_shared<SPlain>());
    for (auto _ : state) {
        std::shared_ptr<SPlain> copy(*s_pOwner);
        benchmark::DoNotOptimize(copy);
    }
    if (state.thread_index() == 0)
        delete s_pOwner;
}
BENCHMARK(BM_SharedPtr_CopyDestroyShared)->Threads(4);

// The same single-threaded pairs once the process has had other threads.
BENCHMARK(BM_CObject_AddRefRelease)->Name("BM_CObject_AddRefRelease/AfterThreads");
BENCHMARK(BM_SharedPtr_CopyDestroy)->Name("BM_SharedPtr_CopyDestroy/AfterThreads");
BENCHMARK(BM_CObjectPtr_CopyDestroy)->Name("BM_CObjectPtr_CopyDestroy/AfterThreads");
BENCHMARK(BM_CObject_CreateDestroy)->Name("BM_CObject_CreateDestroy/AfterThreads");
BENCHMARK(BM_SharedPtr_CreateDestroy)->Name("BM_SharedPtr_CreateDestroy/AfterThreads");

} // namespace
