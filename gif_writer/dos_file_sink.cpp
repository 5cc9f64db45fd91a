#include "gif_writer/dos_file_sink.h"

namespace rastova {

ByteSink dos_file_sink(platform::DosFiles& files, platform::FileHandle handle) {
    return {
        [&files, handle](std::span<const uint8_t> bytes) { files.write(handle, bytes.data(), bytes.size()); },
        [&files, handle](size_t distance, uint8_t value) {
            const int64_t end = files.tell(handle);
            files.seek(handle, end - static_cast<int64_t>(distance));
            files.write(handle, &value, 1);
            files.seek(handle, end);
        },
    };
}

}  // namespace rastova
