// First-fit memory partitions over caller-given arenas.
//
// Every block starts with a header: the header of the block physically before
// it, its size (header included) with the free flag in the lowest bit, and a
// check word derived from both, so that a header overwritten by a stray write
// is recognised by memPartFree and memPartWalk. A free block carries its list
// node (next, previous) after the header. The arena ends with a header-only
// block that is never free, so coalescing stops there.
#include "vxworks/memPartLib.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cerrno>
#include <list>
#include <mutex>

#include "vxworks/console.h"
#include "vxworks/kernelCore.h"

// The sanitizers' allocator statistics, present only in a sanitized build: their
// allocator replaces the C library's, whose own statistics then stay empty.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

constexpr uintptr_t kGrain = 16;  // block sizes and user memory are 16-byte aligned
constexpr uint32_t kFreeFlag = 1;
constexpr uint32_t kCheckSeed = 0x5a17c0deu;
constexpr uint32_t kPartMagic = 0x6d656d50u;
constexpr unsigned kSysPartSize = 32u << 20;

struct BlockHeader {
    BlockHeader* prevPhys;
    uint32_t sizeFlags;
    uint32_t check;
};
static_assert(sizeof(BlockHeader) == kGrain);

struct FreeNode {
    FreeNode* next;
    FreeNode* prev;
};

constexpr uintptr_t kBlockHeader = sizeof(BlockHeader);
// Smallest block: a header and room for the list node once it is freed.
constexpr uintptr_t kMinBlock = kBlockHeader + kGrain;

uintptr_t alignUp(uintptr_t v, uintptr_t a) { return (v + a - 1) & ~(a - 1); }
uintptr_t alignDown(uintptr_t v, uintptr_t a) { return v & ~(a - 1); }

uint32_t checkWord(const BlockHeader* h)
{
    uintptr_t prev = reinterpret_cast<uintptr_t>(h->prevPhys);
    return kCheckSeed ^ h->sizeFlags ^ static_cast<uint32_t>(prev) ^ static_cast<uint32_t>(prev >> 32);
}

void seal(BlockHeader* h) { h->check = checkWord(h); }
bool sealed(const BlockHeader* h) { return h->check == checkWord(h); }

uintptr_t sizeOf(const BlockHeader* h) { return h->sizeFlags & ~kFreeFlag; }
bool isFree(const BlockHeader* h) { return (h->sizeFlags & kFreeFlag) != 0; }

void setBlock(BlockHeader* h, BlockHeader* prevPhys, uintptr_t size, bool free)
{
    h->prevPhys = prevPhys;
    h->sizeFlags = static_cast<uint32_t>(size) | (free ? kFreeFlag : 0);
    seal(h);
}

void setPrevPhys(BlockHeader* h, BlockHeader* prevPhys)
{
    h->prevPhys = prevPhys;
    seal(h);
}

BlockHeader* nextPhys(BlockHeader* h)
{
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<char*>(h) + sizeOf(h));
}

FreeNode* nodeOf(BlockHeader* h) { return reinterpret_cast<FreeNode*>(h + 1); }
BlockHeader* blockOf(FreeNode* n) { return reinterpret_cast<BlockHeader*>(n) - 1; }

}  // namespace

struct mem_part {
    uint32_t magic = kPartMagic;
    std::recursive_mutex lock;
    char* begin = nullptr;  // first block
    char* end = nullptr;    // the closing header-only block
    FreeNode* head = nullptr;
    FreeNode* tail = nullptr;
    uint32_t bytesAlloc = 0;
    uint32_t blocksAlloc = 0;

    bool contains(const void* p) const
    {
        auto a = static_cast<const char*>(p);
        return a >= begin && a < end;
    }

    void unlink(BlockHeader* h)
    {
        FreeNode* n = nodeOf(h);
        (n->prev ? n->prev->next : head) = n->next;
        (n->next ? n->next->prev : tail) = n->prev;
    }

    void pushFront(BlockHeader* h)
    {
        FreeNode* n = nodeOf(h);
        n->prev = nullptr;
        n->next = head;
        (head ? head->prev : tail) = n;
        head = n;
    }

    // A block from memPartFree's caller: inside the arena, aligned, with an intact
    // header that its follower links back to. A header merged into a neighbour
    // fails the last test, so a second free of the same block is refused.
    BlockHeader* validBlock(const char* user) const
    {
        if (!contains(user) || reinterpret_cast<uintptr_t>(user) % kGrain != 0 || user - begin < static_cast<ptrdiff_t>(kBlockHeader)) {
            return nullptr;
        }
        auto h = reinterpret_cast<BlockHeader*>(const_cast<char*>(user) - kBlockHeader);
        if (!sealed(h) || sizeOf(h) < kMinBlock || reinterpret_cast<char*>(h) + sizeOf(h) > end) {
            return nullptr;
        }
        const BlockHeader* after = reinterpret_cast<const BlockHeader*>(reinterpret_cast<char*>(h) + sizeOf(h));
        return sealed(after) && after->prevPhys == h ? h : nullptr;
    }

    void* allocate(uintptr_t nBytes, uintptr_t alignment);
    STATUS release(char* user);
};

namespace {

bool validPart(PART_ID part) { return part != nullptr && part->magic == kPartMagic; }

// Partitions live as long as the process, as on the sensor, which has no call to delete one.
mem_part* newPartition()
{
    static std::mutex registryLock;
    static std::list<mem_part> registry;
    std::lock_guard guard(registryLock);
    return &registry.emplace_back();
}

}  // namespace

// Carves the allocated block from the high end of the first free block that
// holds it, so the free block usually keeps its place in the list.
void* mem_part::allocate(uintptr_t nBytes, uintptr_t alignment)
{
    if (nBytes > UINT32_MAX) {
        return nullptr;
    }
    uintptr_t need = alignUp(nBytes, kGrain) + kBlockHeader;
    if (need < kMinBlock) {
        need = kMinBlock;
    }
    for (FreeNode* n = head; n != nullptr; n = n->next) {
        BlockHeader* freeBlock = blockOf(n);
        uintptr_t start = reinterpret_cast<uintptr_t>(freeBlock);
        uintptr_t stop = start + sizeOf(freeBlock);
        if (stop - start < need) {
            continue;
        }
        uintptr_t at = alignDown(stop - need + kBlockHeader, alignment) - kBlockHeader;
        if (at < start) {
            continue;
        }
        uintptr_t lead = at - start;
        if (lead != 0 && lead < kMinBlock) {
            // Too small a remainder to stay a free block: take the whole front if it is aligned too.
            if (lead % alignment != 0) {
                continue;
            }
            at = start;
            lead = 0;
        }
        uintptr_t size = need;
        uintptr_t tail = stop - (at + need);
        if (tail < kMinBlock) {
            size += tail;
            tail = 0;
        }

        BlockHeader* after = reinterpret_cast<BlockHeader*>(stop);
        BlockHeader* prevOfBlock = freeBlock->prevPhys;
        if (lead == 0) {
            unlink(freeBlock);
        } else {
            setBlock(freeBlock, freeBlock->prevPhys, lead, true);
            prevOfBlock = freeBlock;
        }
        auto block = reinterpret_cast<BlockHeader*>(at);
        setBlock(block, prevOfBlock, size, false);
        BlockHeader* follower = block;
        if (tail != 0) {
            auto rest = reinterpret_cast<BlockHeader*>(at + size);
            setBlock(rest, block, tail, true);
            pushFront(rest);
            follower = rest;
        }
        setPrevPhys(after, follower);
        bytesAlloc += static_cast<uint32_t>(size);
        ++blocksAlloc;
        return block + 1;
    }
    return nullptr;
}

STATUS mem_part::release(char* user)
{
    BlockHeader* h = validBlock(user);
    if (h == nullptr || isFree(h)) {
        return ERROR;
    }
    bytesAlloc -= static_cast<uint32_t>(sizeOf(h));
    --blocksAlloc;

    uintptr_t size = sizeOf(h);
    BlockHeader* after = nextPhys(h);
    if (isFree(after)) {
        unlink(after);
        size += sizeOf(after);
        after = nextPhys(after);
    }
    BlockHeader* prev = h->prevPhys;
    if (prev != nullptr && isFree(prev)) {
        setBlock(prev, prev->prevPhys, sizeOf(prev) + size, true);
        setPrevPhys(after, prev);
        return OK;
    }
    setBlock(h, prev, size, true);
    pushFront(h);
    setPrevPhys(after, h);
    return OK;
}

PART_ID memPartCreate(char* pool, unsigned poolSize)
{
    if (pool == nullptr) {
        return nullptr;
    }
    uintptr_t first = alignUp(reinterpret_cast<uintptr_t>(pool), kGrain);
    uintptr_t last = alignDown(reinterpret_cast<uintptr_t>(pool) + poolSize, kGrain);
    if (last < first + kMinBlock + kBlockHeader) {
        return nullptr;
    }
    mem_part* part = newPartition();
    part->begin = reinterpret_cast<char*>(first);
    part->end = reinterpret_cast<char*>(last - kBlockHeader);
    auto block = reinterpret_cast<BlockHeader*>(part->begin);
    setBlock(block, nullptr, static_cast<uintptr_t>(part->end - part->begin), true);
    part->pushFront(block);
    setBlock(reinterpret_cast<BlockHeader*>(part->end), block, kBlockHeader, false);
    return part;
}

void* memPartAlloc(PART_ID part, unsigned nBytes)
{
    return memPartAlignedAlloc(part, nBytes, kGrain);
}

void* memPartAlignedAlloc(PART_ID part, unsigned nBytes, unsigned alignment)
{
    if (!validPart(part) || alignment == 0 || (alignment & (alignment - 1)) != 0) {
        errno = EINVAL;
        return nullptr;
    }
    vxk::RecordedLock guard(part->lock);
    void* p = part->allocate(nBytes, alignment < kGrain ? kGrain : alignment);
    if (p == nullptr) {
        errno = ENOMEM;
    }
    return p;
}

STATUS memPartFree(PART_ID part, char* block)
{
    if (!validPart(part)) {
        return ERROR;
    }
    if (block == nullptr) {
        return OK;
    }
    vxk::RecordedLock guard(part->lock);
    return part->release(block);
}

int memPartFindMax(PART_ID part)
{
    MEM_PART_STATS stats;
    if (memPartInfoGet(part, &stats) != OK) {
        return 0;
    }
    return static_cast<int>(stats.maxBlockSizeFree);
}

STATUS memPartInfoGet(PART_ID part, MEM_PART_STATS* stats)
{
    if (!validPart(part) || stats == nullptr) {
        return ERROR;
    }
    MEM_PART_STATS counted{};
    {
        vxk::RecordedLock guard(part->lock);
        uintptr_t largest = 0;
        for (FreeNode* n = part->head; n != nullptr; n = n->next) {
            uintptr_t size = sizeOf(blockOf(n));
            counted.numBytesFree += static_cast<uint32_t>(size);
            ++counted.numBlocksFree;
            largest = size > largest ? size : largest;
        }
        // The largest request that would succeed, not the block's size with its header.
        counted.maxBlockSizeFree = largest == 0 ? 0 : static_cast<uint32_t>(largest - kBlockHeader);
        counted.numBytesAlloc = part->bytesAlloc;
        counted.numBlocksAlloc = part->blocksAlloc;
    }
    // Written with the partition unlocked: a bad pointer faults with nothing held.
    *stats = counted;
    return OK;
}

STATUS memPartShow(PART_ID part, int type)
{
    MEM_PART_STATS s;
    if (memPartInfoGet(part, &s) != OK) {
        return ERROR;
    }
    conPrintf("partition %p\n", static_cast<void*>(part));
    conPrintf("  free:      %10u bytes in %u blocks, largest request %u bytes\n", s.numBytesFree, s.numBlocksFree,
              s.maxBlockSizeFree);
    conPrintf("  allocated: %10u bytes in %u blocks\n", s.numBytesAlloc, s.numBlocksAlloc);
    if (type != 0) {
        conPrintf("  free list:\n");
        vxk::RecordedLock guard(part->lock);
        for (FreeNode* n = part->head; n != nullptr; n = n->next) {
            conPrintf("    %p %10u bytes\n", static_cast<void*>(blockOf(n) + 1), static_cast<unsigned>(sizeOf(blockOf(n))));
        }
    }
    return OK;
}

namespace {

// The user memory after a header, or null; computed on the address alone, as
// a damaged header's link may point anywhere.
const void* userMemoryOf(const BlockHeader* h)
{
    return h == nullptr ? nullptr : reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(h) + kBlockHeader);
}

// Visits the blocks in address order (visit may be null; its false ends the
// visits, not the checks) and counts them and the free ones. The caller holds
// the partition's lock. Every link is checked before it is followed, so a
// damaged partition ends the walk instead of the process. With reportBreak,
// a visitor still visiting is shown the block where the walk broke off.
STATUS walkBlocks(PART_ID part, bool (*visit)(const MEM_BLOCK_INFO&, void*), void* context, uint32_t& blocks,
                  uint32_t& freeBlocks, bool reportBreak = false)
{
    auto h = reinterpret_cast<BlockHeader*>(part->begin);
    BlockHeader* before = nullptr;
    bool visiting = visit != nullptr;
    blocks = freeBlocks = 0;
    auto broken = [&] {
        if (visiting && reportBreak) {
            visit(MEM_BLOCK_INFO{h + 1, 0, false, userMemoryOf(h->prevPhys), false}, context);
        }
        return ERROR;
    };
    while (reinterpret_cast<char*>(h) != part->end) {
        if (!sealed(h) || h->prevPhys != before || sizeOf(h) < kMinBlock || sizeOf(h) % kGrain != 0 ||
            sizeOf(h) > static_cast<uintptr_t>(part->end - reinterpret_cast<char*>(h))) {
            return broken();
        }
        if (isFree(h)) {
            if (before != nullptr && isFree(before)) {
                return broken();  // neighbours that free should have merged
            }
            ++freeBlocks;
        }
        ++blocks;
        if (visiting) {
            MEM_BLOCK_INFO info{h + 1, static_cast<uint32_t>(sizeOf(h)), isFree(h), userMemoryOf(before), true};
            visiting = visit(info, context);
        }
        before = h;
        h = nextPhys(h);
    }
    return sealed(h) && h->prevPhys == before && sizeOf(h) == kBlockHeader && !isFree(h) ? OK : broken();
}

// A free-list node whose block header may be read: inside the arena, aligned, sealed.
bool readableNode(PART_ID part, const FreeNode* n)
{
    const uintptr_t header = reinterpret_cast<uintptr_t>(n) - kBlockHeader;
    const auto b = reinterpret_cast<const BlockHeader*>(header);
    return n != nullptr && part->contains(b) && header % kGrain == 0 && sealed(b);
}

}  // namespace

// Walks the blocks in address order, then checks that the free list holds
// exactly the free blocks met on the way.
STATUS memPartWalk(PART_ID part, bool (*visit)(const MEM_BLOCK_INFO&, void*), void* context)
{
    if (!validPart(part)) {
        return ERROR;
    }
    vxk::RecordedLock guard(part->lock);
    uint32_t blocks = 0;
    uint32_t freeBlocks = 0;
    if (walkBlocks(part, visit, context, blocks, freeBlocks) != OK) {
        return ERROR;
    }
    FreeNode* prev = nullptr;
    uint32_t listed = 0;
    for (FreeNode* n = part->head; n != nullptr; n = n->next) {
        if (++listed > freeBlocks || !readableNode(part, n) || !isFree(blockOf(n)) || n->prev != prev) {
            return ERROR;
        }
        prev = n;
    }
    return listed == freeBlocks && part->tail == prev ? OK : ERROR;
}

STATUS memPartWalkLists(PART_ID part, bool (*visitBlock)(const MEM_BLOCK_INFO&, void*),
                        bool (*visitNode)(const MEM_FREE_NODE_INFO&, void*), void* context, const void** tail)
{
    if (!validPart(part)) {
        return ERROR;
    }
    vxk::RecordedLock guard(part->lock);
    if (tail != nullptr) {
        *tail = part->tail;
    }
    uint32_t blocks = 0;
    uint32_t freeBlocks = 0;
    const STATUS blocksHold = walkBlocks(part, visitBlock, context, blocks, freeBlocks, true);
    if (blocksHold != OK) {
        // The blocks past the break were not counted: bound the list by what the arena could hold.
        blocks = static_cast<uint32_t>((part->end - part->begin) / kMinBlock);
    }
    // Every node is a block of its own: a list longer than the blocks runs in a circle.
    uint32_t listed = 0;
    for (FreeNode* n = part->head; n != nullptr; n = n->next) {
        if (!readableNode(part, n)) {
            if (visitNode != nullptr) {
                visitNode(MEM_FREE_NODE_INFO{n, nullptr, 0, false, false}, context);
            }
            return ERROR;
        }
        if (++listed > blocks) {
            return ERROR;
        }
        const BlockHeader* b = blockOf(n);
        if (visitNode != nullptr &&
            !visitNode(MEM_FREE_NODE_INFO{n, n->prev, static_cast<uint32_t>(sizeOf(b)), isFree(b), true}, context)) {
            break;
        }
    }
    return blocksHold;
}

namespace {

// The system partition's arena is reserved, not committed: pages are only
// backed when touched, so a realistic size costs nothing up front.
PART_ID createSystemPartition()
{
    void* arena = mmap(nullptr, kSysPartSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (arena == MAP_FAILED) {
        return nullptr;
    }
    return memPartCreate(static_cast<char*>(arena), kSysPartSize);
}

}  // namespace

PART_ID memSysPartId = createSystemPartition();

uint32_t memSysHeapBytesUsed()
{
    size_t bytes = 0;
    if (__sanitizer_get_current_allocated_bytes != nullptr) {
        bytes = __sanitizer_get_current_allocated_bytes();
    } else {
        const struct mallinfo2 info = mallinfo2();
        bytes = info.uordblks + info.hblkhd;
    }
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}
