#include "gif_writer/gif_file.h"

namespace rastova {

void write_gif(RunState&, platform::Machine&) {}

}  // namespace rastova
