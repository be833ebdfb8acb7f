/*
 * Keeps chosen planes in memory or in a scratch file and hands their rows back in any order.
 * store_open gives each wanted plane a slot and picks the place; store_band and store_put_row
 * write at the slot's offset; store_source lets a Picture read through stored_row. On disk, reads
 * go through one window of rows per slot. Bands belong before reading, since only store_put_row
 * drops a window.
 */
#include "host/plane_store.h"

#include <algorithm>
#include <new>

namespace {

// Rows read back from disk at a time, for all kept planes together.
const size_t window_bytes = 8 * 1024 * 1024;

int64_t plane_bytes(const PlaneStore &store)
{
    // Also the distance between slots in the scratch file; widened before multiplying so that
    // large planes don't overflow 32 bits.
    return (int64_t)store.rows * (int64_t)store.row_bytes;
}

const uint8_t *row_in_memory(PlaneStore *store, int slot, int y)
{
    return store->kept[(size_t)slot].data() + (size_t)y * store->row_bytes;
}

// A miss loads a window starting at y, which suits reading downwards. Each slot has its own
// window, so going from plane to plane within a row evicts nothing.
const uint8_t *row_on_disk(PlaneStore *store, int slot, int y)
{
    std::vector<uint8_t> &window = store->windows[(size_t)slot];
    int32_t &top = store->window_top[(size_t)slot];
    if (top < 0 || y < top || y >= top + store->window_rows) {
        // The last window is cut at the plane's end: with 250 rows and windows of 100, a miss at y
        // = 230 reads 20 rows.
        int32_t count = std::min(store->window_rows, store->rows - y);
        int64_t at = slot * plane_bytes(*store) + (int64_t)y * (int64_t)store->row_bytes;
        if (scratch_read(&store->scratch, at, window.data(),
                         (size_t)count * store->row_bytes) != 0) {
            // After a failed read the window's contents can't be relied on, so the next call must
            // read again.
            top = -1;
            return nullptr;
        }
        top = y;
    }
    return window.data() + (size_t)(y - top) * store->row_bytes;
}

const uint8_t *stored_row(void *context, int plane, int y)
{
    PlaneStore *store = (PlaneStore *)context;
    if (plane < 0 || (size_t)plane >= store->slot_of.size() || y < 0 || y >= store->rows)
        return nullptr;
    int slot = store->slot_of[(size_t)plane];
    if (slot < 0)
        return nullptr;
    return store->on_disk ? row_on_disk(store, slot, y) : row_in_memory(store, slot, y);
}

}  // namespace

std::string store_open(PlaneStore *store, const std::vector<int> &wanted, int planes,
                       int32_t rows, size_t row_bytes, int64_t budget, const std::string &folder)
{
    store->slot_of.assign((size_t)(planes > 0 ? planes : 0), -1);
    int slots = 0;
    // Duplicates and planes out of range get no slot. Wanted {3, 0, 3} of 4 planes gives slot_of
    // {1, -1, -1, 0} and two slots.
    for (int p : wanted)
        if (p >= 0 && p < planes && store->slot_of[(size_t)p] < 0)
            store->slot_of[(size_t)p] = slots++;
    store->rows = rows;
    store->row_bytes = row_bytes;
    // Taken as a double because the product of three large counts could overflow an integer.
    double total = (double)slots * (double)rows * (double)row_bytes;
    store->on_disk = total > (double)budget;
    if (!store->on_disk) {
        try {
            store->kept.resize((size_t)slots);
            for (std::vector<uint8_t> &plane : store->kept)
                plane.resize((size_t)plane_bytes(*store));
            return "";
        } catch (const std::bad_alloc &) {
            // Within the budget, yet not to be had: the disk holds them.
            std::vector<std::vector<uint8_t>>().swap(store->kept);
            store->on_disk = true;
        }
    }
    try {
        // The + 1 keeps the divisor above zero. Four slots of 4000-byte rows give 8388608 / 16001
        // = 524 rows, then held between 1 and the plane's height, so even a huge row gets a
        // window.
        size_t per_window = window_bytes / ((size_t)(slots > 0 ? slots : 1) * row_bytes + 1);
        store->window_rows = (int32_t)std::max<size_t>(1, std::min<size_t>(per_window, rows));
        store->windows.resize((size_t)slots);
        for (std::vector<uint8_t> &window : store->windows)
            window.resize((size_t)store->window_rows * row_bytes);
        store->window_top.assign((size_t)slots, -1);
    } catch (const std::bad_alloc &) {
        store_close(store);
        return "out of memory";
    }
    char why[256];
    if (scratch_open(folder.c_str(), &store->scratch, why, sizeof why) != 0) {
        store_close(store);
        return std::string("cannot make a scratch file for the planes in ") + folder + ": " +
               why;
    }
    return "";
}

std::string store_band(PlaneStore *store, const Band &band)
{
    if (band.plane < 0 || (size_t)band.plane >= store->slot_of.size())
        return "";
    int slot = store->slot_of[(size_t)band.plane];
    if (slot < 0)
        return "";
    if (band.row_bytes != store->row_bytes || band.rows != store->rows)
        return "the planes changed their size";
    // bottom is exclusive: top 10 and bottom 14 are 4 rows.
    size_t size = (size_t)(band.bottom - band.top) * store->row_bytes;
    size_t at = (size_t)band.top * store->row_bytes;
    if (!store->on_disk) {
        std::copy(band.data, band.data + size, store->kept[(size_t)slot].data() + at);
        return "";
    }
    if (scratch_write(&store->scratch, slot * plane_bytes(*store) + (int64_t)at, band.data,
                      size) != 0)
        return "cannot write the planes' scratch file";
    return "";
}

std::string store_put_row(PlaneStore *store, int plane, int32_t y, const uint8_t *row)
{
    if (plane < 0 || (size_t)plane >= store->slot_of.size() || y < 0 || y >= store->rows)
        return "";
    int slot = store->slot_of[(size_t)plane];
    if (slot < 0)
        return "";
    int64_t at = (int64_t)y * (int64_t)store->row_bytes;
    if (!store->on_disk) {
        std::copy(row, row + store->row_bytes, store->kept[(size_t)slot].data() + at);
        return "";
    }
    // Dropped before the write, so that a failed write leaves no old row to be served either.
    store->window_top[(size_t)slot] = -1;     // what the window held of it is stale
    if (scratch_write(&store->scratch, slot * plane_bytes(*store) + at, row, store->row_bytes) != 0)
        return "cannot write the planes' scratch file";
    return "";
}

PlaneSource store_source(PlaneStore *store)
{
    // The source holds a bare pointer, so the store must stay in place and open while rows are
    // read.
    return PlaneSource{stored_row, store};
}

void store_close(PlaneStore *store)
{
    // Runs for stores kept in memory too, so scratch_close has to accept a file that was never
    // opened.
    scratch_close(&store->scratch);
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<std::vector<uint8_t>>().swap(store->kept);
    std::vector<std::vector<uint8_t>>().swap(store->windows);
    store->window_top.clear();
}
