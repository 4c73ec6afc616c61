// Linked into the exe only, like lean_cxxrt.cpp. The posix-thread MinGW
// libgcc and libstdc++ (the unwinder's object lock and once-flags, emulated
// thread-locals, the exception pool's lock, the guards of function-local
// statics) and std::mutex call these nine pthread functions. Taken from
// winpthread they bring its whole thread machinery along (about 32 KB on
// i686); here they are small wrappers over the system's own locks (Vista
// and later, as the manifest says).
//
// The types are winpthread's (<pthread.h>): a mutex or condition is one
// pointer-sized word holding a static initializer (-1 normal, -2
// error-checking, -3 recursive) until its first use puts the address of a
// block there, as winpthread does. std::mutex never destroys its mutex (its
// destructor is trivial), so its block lives on, as winpthread's does.
//
// Any other pthread function the exe comes to need is still taken from
// winpthread; one that shares an object file with these (the mutex
// attributes, say) then fails the link with a duplicate definition, so a
// mix of the two never goes unnoticed.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <pthread.h>

#include <cerrno>
#include <cstdlib>

namespace {

// Zero bytes are an unlocked, unowned normal mutex and a condition nobody
// waits on (SRWLOCK_INIT, CONDITION_VARIABLE_INIT): calloc makes them.
struct MutexBlock {
    SRWLOCK lock;
    DWORD owner;       // thread id while held
    unsigned depth;    // times held by the owner
    int kind;          // PTHREAD_MUTEX_NORMAL, _ERRORCHECK or _RECURSIVE
};

struct CondBlock {
    CONDITION_VARIABLE cond;
};

template <class Block>
Block* NewBlock() {
    return static_cast<Block*>(std::calloc(1, sizeof(Block)));
}

bool Unset(intptr_t word) { return word >= -3 && word <= 0; }

int KindOf(intptr_t initializer) {
    if (initializer == -2) return PTHREAD_MUTEX_ERRORCHECK;
    if (initializer == -3) return PTHREAD_MUTEX_RECURSIVE;
    return PTHREAD_MUTEX_NORMAL;
}

// The block the word names, made at first use; another thread that makes
// one at the same moment loses the race and frees its own.
template <class Block, class Make>
Block* BlockOf(intptr_t* word, Make make) {
    intptr_t seen = __atomic_load_n(word, __ATOMIC_ACQUIRE);
    if (!Unset(seen)) return reinterpret_cast<Block*>(seen);
    Block* fresh = make(seen);
    if (!fresh) std::abort();   // no memory for a lock: nothing sensible is left to do
    if (__atomic_compare_exchange_n(word, &seen, reinterpret_cast<intptr_t>(fresh), false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
        return fresh;
    std::free(fresh);
    return reinterpret_cast<Block*>(seen);
}

MutexBlock* MutexOf(pthread_mutex_t* m) {
    return BlockOf<MutexBlock>(m, [](intptr_t seen) {
        auto* b = NewBlock<MutexBlock>();
        if (b) b->kind = KindOf(seen);
        return b;
    });
}

CondBlock* CondOf(pthread_cond_t* c) {
    return BlockOf<CondBlock>(c, [](intptr_t) { return NewBlock<CondBlock>(); });
}

// Thread-local keys on fiber-local storage, whose callback the system calls
// as each thread ends, as POSIX does the key's destructor. A callback gets
// only the value, so each key has its own.
constexpr int kMaxKeys = 4;
void (*g_keyDestructors[kMaxKeys])(void*);
LONG g_keyCount = 0;

template <int N>
void NTAPI KeyCallback(void* value) {
    if (value && g_keyDestructors[N]) g_keyDestructors[N](value);
}

constexpr PFLS_CALLBACK_FUNCTION kKeyCallbacks[kMaxKeys] = {KeyCallback<0>, KeyCallback<1>, KeyCallback<2>,
                                                            KeyCallback<3>};

}  // namespace

extern "C" {

int pthread_mutex_init(pthread_mutex_t* m, const pthread_mutexattr_t* attr) {
    auto* b = NewBlock<MutexBlock>();
    if (!b) return ENOMEM;
    if (attr) b->kind = int(*attr & 3);
    *m = reinterpret_cast<intptr_t>(b);
    return 0;
}

int pthread_mutex_destroy(pthread_mutex_t* m) {
    if (!Unset(*m)) std::free(reinterpret_cast<MutexBlock*>(*m));
    *m = PTHREAD_MUTEX_INITIALIZER;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* m) {
    MutexBlock* b = MutexOf(m);
    const DWORD self = ::GetCurrentThreadId();
    if (__atomic_load_n(&b->owner, __ATOMIC_RELAXED) == self) {
        // Held by this very thread: only a recursive mutex takes it again;
        // the others say so rather than hang.
        if (b->kind != PTHREAD_MUTEX_RECURSIVE) return EDEADLK;
        ++b->depth;
        return 0;
    }
    ::AcquireSRWLockExclusive(&b->lock);
    __atomic_store_n(&b->owner, self, __ATOMIC_RELAXED);
    b->depth = 1;
    return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* m) {
    const intptr_t word = __atomic_load_n(m, __ATOMIC_ACQUIRE);
    if (Unset(word)) return EPERM;
    auto* b = reinterpret_cast<MutexBlock*>(word);
    if (__atomic_load_n(&b->owner, __ATOMIC_RELAXED) != ::GetCurrentThreadId()) return EPERM;
    if (--b->depth) return 0;
    __atomic_store_n(&b->owner, 0, __ATOMIC_RELAXED);
    ::ReleaseSRWLockExclusive(&b->lock);
    return 0;
}

int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    CondBlock* cb = CondOf(c);
    const intptr_t word = __atomic_load_n(m, __ATOMIC_ACQUIRE);
    if (Unset(word)) return EPERM;
    auto* b = reinterpret_cast<MutexBlock*>(word);
    const DWORD self = ::GetCurrentThreadId();
    if (__atomic_load_n(&b->owner, __ATOMIC_RELAXED) != self) return EPERM;
    // The wait lets go of the lock however often it is held, and takes it
    // back as often.
    const unsigned depth = b->depth;
    __atomic_store_n(&b->owner, 0, __ATOMIC_RELAXED);
    ::SleepConditionVariableSRW(&cb->cond, &b->lock, INFINITE, 0);
    __atomic_store_n(&b->owner, self, __ATOMIC_RELAXED);
    b->depth = depth;
    return 0;
}

int pthread_cond_broadcast(pthread_cond_t* c) {
    ::WakeAllConditionVariable(&CondOf(c)->cond);
    return 0;
}

// 0 not run, 1 running, 2 done.
int pthread_once(pthread_once_t* once, void (*init)(void)) {
    if (__atomic_load_n(once, __ATOMIC_ACQUIRE) == 2) return 0;
    pthread_once_t expected = 0;
    if (__atomic_compare_exchange_n(once, &expected, pthread_once_t(1), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        init();
        __atomic_store_n(once, 2, __ATOMIC_RELEASE);
        return 0;
    }
    // Another thread runs it now (a few instructions: the runtime's own
    // set-ups); wait for its end.
    for (unsigned spins = 0; __atomic_load_n(once, __ATOMIC_ACQUIRE) != 2; ++spins) ::Sleep(spins < 64 ? 0 : 1);
    return 0;
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
    const LONG n = ::InterlockedIncrement(&g_keyCount) - 1;
    if (n >= kMaxKeys) return EAGAIN;
    g_keyDestructors[n] = destructor;
    const DWORD index = ::FlsAlloc(kKeyCallbacks[n]);
    if (index == FLS_OUT_OF_INDEXES) return EAGAIN;
    *key = index;
    return 0;
}

// The thread's last error is kept: a read of a thread-local may come
// between a failed call and the look at its error.
void* pthread_getspecific(pthread_key_t key) {
    const DWORD error = ::GetLastError();
    void* value = ::FlsGetValue(key);
    ::SetLastError(error);
    return value;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
    const DWORD error = ::GetLastError();
    const BOOL ok = ::FlsSetValue(key, const_cast<void*>(value));
    ::SetLastError(error);
    return ok ? 0 : ENOMEM;
}

}  // extern "C"
