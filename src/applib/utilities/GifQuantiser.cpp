#include "GifQuantiser.h"

#include <libimagequant.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace kestro {

namespace {

// Every block the quantiser allocates while one picture is quantised, freed
// with the picture. libimagequant 2.17 loses blocks of its own: for a picture
// over 2048 x 2048 pixels it converts rows one at a time into a row buffer,
// which it allocates again, without freeing the last one, each time it
// prepares the picture (at creation, for the histogram, for the remap), so
// two buffers of every such frame outlive it. Whatever the library still
// holds once its objects are destroyed goes with the arena.
class Arena {
public:
    Arena() { _head.prev = _head.next = &_head; }
    ~Arena()
    {
        Block *b = _head.next;
        while (b != &_head) {
            Block *next = b->next;
            std::free(b);
            b = next;
        }
    }
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;

    // The library's allocator is a pair of plain functions; the arena they
    // fill is the one the calling thread has open.
    class Scope {
    public:
        explicit Scope(Arena &arena) : _previous(current) { current = &arena; }
        ~Scope() { current = _previous; }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        Arena *_previous;
    };

    static void *allocate(size_t size)
    {
        auto *b = static_cast<Block *>(std::malloc(sizeof(Block) + size));
        if (!b)
            return nullptr;
        b->arena = current;
        b->prev = b->next = nullptr;
        if (b->arena)
            b->arena->link(b);
        return b + 1;
    }

    static void release(void *p)
    {
        if (!p)
            return;
        Block *b = static_cast<Block *>(p) - 1;
        if (b->arena)
            b->arena->unlink(b);
        std::free(b);
    }

private:
    // The header keeps the block's data as aligned as malloc's own (the
    // quantiser's vector code needs 16 bytes).
    struct alignas(std::max_align_t) Block {
        Block *prev;
        Block *next;
        Arena *arena;
    };
    static_assert(sizeof(Block) % 16 == 0);

    void link(Block *b)
    {
        const std::lock_guard lock(_mutex);
        b->prev = &_head;
        b->next = _head.next;
        _head.next->prev = b;
        _head.next = b;
    }
    void unlink(Block *b)
    {
        const std::lock_guard lock(_mutex);
        b->prev->next = b->next;
        b->next->prev = b->prev;
    }

    static thread_local Arena *current;
    std::mutex _mutex; // worker threads of the library may free what this thread allocated
    Block _head{};
};

thread_local Arena *Arena::current = nullptr;

// The quantiser spreads its work over OpenMP threads, one per core unless
// told otherwise; the bound is set on the calling thread for the call and
// then put back. The functions are those of the OpenMP runtime the library
// itself brought into the process (none when it was built without one).
class ThreadBound {
public:
    explicit ThreadBound(int threads)
    {
        static const Runtime runtime;
        if (threads <= 0 || !runtime.set || !runtime.get)
            return;
        _set = runtime.set;
        _previous = runtime.get();
        _set(threads);
    }
    ~ThreadBound()
    {
        if (_set)
            _set(_previous);
    }
    ThreadBound(const ThreadBound &) = delete;
    ThreadBound &operator=(const ThreadBound &) = delete;

private:
    struct Runtime {
        Runtime()
            : set(reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
            , get(reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "omp_get_max_threads")))
        {
        }
        void (*set)(int);
        int (*get)();
    };
    void (*_set)(int) = nullptr;
    int _previous = 0;
};

struct LiqDeleter {
    void operator()(liq_attr *p) const { liq_attr_destroy(p); }
    void operator()(liq_image *p) const { liq_image_destroy(p); }
    void operator()(liq_result *p) const { liq_result_destroy(p); }
};

// The library's part, on the RGBA rows given; its objects are destroyed
// before the arena they live in.
bool quantiseRows(QImage &rgba, int speed, int threads, GifQuantiser::Frame &out)
{
    const int w = rgba.width();
    const int h = rgba.height();
    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create_with_allocator(&Arena::allocate, &Arena::release));
    // The speed is set before the thread bound: at speeds 6 and 7 the library
    // keeps its dither map only when it may use several threads, and the
    // bound must not change the picture.
    if (!attr || liq_set_speed(attr.get(), speed) != LIQ_OK)
        return false;
    const ThreadBound bound(threads);
    // The quantiser reads the rows in place; 4-byte pixels leave no row padding.
    std::vector<void *> rows(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[size_t(y)] = rgba.scanLine(y);
    std::unique_ptr<liq_image, LiqDeleter> image(liq_image_create_rgba_rows(attr.get(), rows.data(), w, h, 0));
    if (!image)
        return false;
    liq_result *raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK || !raw)
        return false;
    std::unique_ptr<liq_result, LiqDeleter> result(raw);

    std::vector<std::uint8_t> indexes(size_t(w) * size_t(h), 0);
    if (liq_write_remapped_image(result.get(), image.get(), indexes.data(), indexes.size()) != LIQ_OK)
        return false;
    // Read after remapping, which may refine the palette.
    const liq_palette *palette = liq_get_palette(result.get());
    if (!palette || palette->count == 0)
        return false;

    GifQuantiser::Frame frame;
    frame.width = w;
    frame.height = h;
    frame.indexes = std::move(indexes);
    frame.palette.reserve(palette->count);
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color &c = palette->entries[i];
        const bool clear = c.a < 128;
        frame.palette.push_back(clear ? 0 : qRgb(c.r, c.g, c.b));
        if (clear && frame.transparent < 0)
            frame.transparent = int(i);
    }
    out = std::move(frame);
    return true;
}

} // namespace

bool GifQuantiser::quantise(const QImage &picture, int speed, int threads, Frame &out)
{
    if (picture.isNull())
        return false;
    QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    const int w = rgba.width();
    const int h = rgba.height();
    // GIF has one transparent colour and no partial alpha: settle each pixel
    // either way first, so all see-through pixels share one palette entry.
    for (int y = 0; y < h; ++y) {
        uchar *row = rgba.scanLine(y);
        for (int x = 0; x < w; ++x) {
            uchar *px = row + 4 * x;
            if (px[3] < 128)
                px[0] = px[1] = px[2] = px[3] = 0;
            else
                px[3] = 255;
        }
    }
    Arena arena;
    const Arena::Scope scope(arena);
    return quantiseRows(rgba, speed, threads, out);
}

} // namespace kestro
