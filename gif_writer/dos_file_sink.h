// The encoder's output written to an open DOS file at its current position.
#pragma once

#include "gif_writer/lzw_encoder.h"
#include "platform/dos/files.h"

namespace rastova {

// A byte already written is mended by going back to it and returning to
// the end: the count byte of a sub-block split across two writes.
ByteSink dos_file_sink(platform::DosFiles& files, platform::FileHandle handle);

}  // namespace rastova
