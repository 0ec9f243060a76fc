// Any bytes as a heap image file, and the runtime's own image patched by
// them, sealed again or not: the reader must refuse what it cannot take
// without reading outside the file, and take the whole image as it is.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "boot/heap_image.h"
#include "tests/fuzz/target.h"

namespace vek::fuzz {
namespace {

// The image with bytes overwritten: each pair of input bytes names a
// position (as a fraction of the first pages, where the header, the run
// table and the saved values lie) and its new byte; an odd-sized input also
// cuts the end off by its last byte, in pages. The copy is made in the same
// buffer every time (a fresh allocation of the image's megabytes at every
// input costs the sanitizer build more than the reading does), and ends
// where the buffer ends, so that a read past the image's end is still
// caught.
std::span<uint8_t> patched(const std::vector<uint8_t>& good, const uint8_t* data, size_t size) {
    static std::vector<uint8_t> buffer(good.size());
    size_t cut = size % 2 == 1 ? std::min<size_t>(good.size(), size_t(data[size - 1]) * 4096) : 0;
    std::span<uint8_t> image(buffer.data() + cut, good.size() - cut);
    std::copy_n(good.begin(), image.size(), image.begin());
    size_t head = std::min<size_t>(good.size(), 16384);
    for (size_t i = 0; i + 1 < size; i += 2)
        if (size_t at = data[i] * head / 256; at < image.size()) image[at] = data[i + 1];
    return image;
}

// The runtime's own image, checked once: the heap does not change while the
// target runs, since no Vek code runs.
std::vector<uint8_t> own_image() {
    std::vector<uint8_t> image = boot::heap_image::contents();
    if (!boot::heap_image::acceptable(image)) throw std::logic_error("the runtime's own image is refused");
    return image;
}

}  // namespace

void run_one(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> good = own_image();
    boot::heap_image::acceptable({data, size});
    std::span<uint8_t> image = patched(good, data, size);
    boot::heap_image::acceptable(image);
    boot::heap_image::seal(image);
    boot::heap_image::acceptable(image);
}

}  // namespace vek::fuzz
